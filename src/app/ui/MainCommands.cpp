// The main window's commands: the operations of the command table's entries, the menus built
// from the table, and the enabling that the table's rules decide.
#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

#include "app/ui/MainForm.h"
#include "app/ui/ShellCore.h"
#include "app/ui/dialogs/TransformDialogs.h"
#include "app/ui/palettes/LayerWindow.h"
#include "app/ui/palettes/ToolsWindow.h"
#include "document/BlendModes.h"

namespace tintara {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A command on the active picture window; without one it does nothing.
template <class F>
std::function<void()> OnActive(TMainForm& form, F f) {
  // The active picture window is looked up each time the command runs, not when the command is
  // built, so one handler serves whichever window is active at that moment; f is copied into the
  // closure and the form is held by reference.
  return [&form, f] {
    if (TDrawWindow* w = form.ActiveDrawWindow()) f(*w);
  };
}

// The same, repainting the window after the change.
template <class F>
std::function<void()> ChangingActive(TMainForm& form, F f) {
  // The repaint comes after f returns and only when OnActive found a window; it happens even when
  // f changed nothing, as with a cancelled dialog.
  return OnActive(form, [f](TDrawWindow& w) {
    f(w);
    w.InvalidateView(false);
  });
}

}  // namespace

// Returns nullptr for a name that never got an action; AddCommandsTo and BuildMenus rely on that
// to skip a command or to see that one already exists.
QAction* TMainForm::Action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QAction* TMainForm::AddTableCommand(QMenu* menu, const shell::CommandEntry& c, std::function<void()> run) {
  // Captions and hints may come from the interface module; the rules from the command table.
  auto* a = new QAction(Q(shell::Text(c.name, c.caption)), this);
  a->setObjectName(Q(c.name));
  if (!c.shortcut.empty()) a->setShortcut(QKeySequence(Q(c.shortcut)));
  // The hint is looked up under the command name plus ".hint", for example "actFileSave.hint",
  // with the table's hint as the fallback; an empty result sets no status tip.
  if (const std::string hint = shell::Text(c.name + ".hint", c.hint); !hint.empty()) a->setStatusTip(Q(hint));
  a->setCheckable(c.checkable);
  // The handler is moved into the slot; the triggered signal's checked flag is dropped, so a
  // checkable command's state comes only from its checked rule.
  connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
  // A command on no menu of the main window still takes its keys here.
  if (menu)
    menu->addAction(a);
  else
    addAction(a);
  // Each command name maps to one action here; Action() and all later lookups by name go through
  // this map.
  actions_[c.name] = a;
  // The rule keeps only the name: the context is rebuilt from the form at every evaluation, so
  // enabling always follows the current active window and its state.
  enabledRules_[a] = [this, name = c.name] { return shell::CommandEnabled(name, shell::ContextOf(*this)); };
  if (c.checkable)
    checkedRules_[a] = [this, name = c.name] { return shell::CommandChecked(name, shell::ContextOf(*this)); };
  return a;
}

// States are refreshed first so the menu opens with current enabling; the same QAction objects are
// added, so a command shared with another menu keeps one state.
void TMainForm::AddCommandsTo(QMenu& menu, const std::vector<shell::CommandEntry>& commands) {
  UpdateCommands();
  for (const shell::CommandEntry& c : commands) {
    QAction* a = Action(c.name);
    if (!a) continue;  // its operation does not exist in this build
    // A separator is added only after an entry, so the menu never begins with one.
    if (c.separatorBefore && !menu.isEmpty()) menu.addSeparator();
    menu.addAction(a);
  }
}

void TMainForm::UpdateCommands() {
  // Every stored rule is evaluated on each call; actions without a rule, such as the palette
  // toggles made in BuildMenus, are never touched here.
  for (auto& [a, rule] : enabledRules_) a->setEnabled(rule());
  for (auto& [a, rule] : checkedRules_) a->setChecked(rule());
}

// Handlers are collected first; actions exist only for names that have both a table entry and a
// handler, and a later step skips any name an earlier step already made an action for.
void TMainForm::BuildMenus() {
  // Commands are listed, captioned and enabled by the shell's command table; the Qt side only
  // gives each its operation.
  shell::CommandHandlers run;
  AddFileCommands(run);
  AddLayerCommands(run);
  AddSelectCommands(run);
  AddEventCommands(run);
  AddViewCommands(run);
  // Each record is captured by reference, so palettes_ has to keep these records in place for as
  // long as the actions live.
  for (const PaletteRecord& p : palettes_.Records()) run[p.command] = [this, &p] { TogglePalette(p); };
  AddMenuBar(run);
  // The layer and selection windows' commands that no main menu holds.
  std::vector<shell::CommandEntry> paletteCommands = shell::LayerWindowCommands();
  for (const shell::CommandEntry& c : shell::SelectWindowCommands()) paletteCommands.push_back(c);
  for (const shell::CommandEntry& c : paletteCommands) {
    auto it = run.find(c.name);
    // A command already on a main menu keeps that action; one without a handler gets none.
    if (Action(c.name) || it == run.end()) continue;
    AddTableCommand(nullptr, c, it->second);
  }
  // Palette toggles on no menu (the tool box's) are still commands of the window.
  for (const PaletteRecord& p : palettes_.Records()) {
    // These toggles get no shortcut, hint, or enabled rule.
    if (Action(p.command)) continue;
    auto* a = new QAction(
        QString::fromUtf8(p.window == palettes_.tool ? shell::kShowToolBoxCaption : p.caption), this);
    a->setObjectName(QString::fromUtf8(p.command));
    connect(a, &QAction::triggered, this, [this, &p] { TogglePalette(p); });
    addAction(a);
    actions_[p.command] = a;
  }
  if (windowMenu_) {
    windowMenu_->addSeparator();
    // This slot is connected after AddMenuBar's UpdateCommands connection, so on each opening the
    // commands are refreshed first and RebuildWindowMenu runs second.
    connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::RebuildWindowMenu);
  }
}

void TMainForm::AddMenuBar(const shell::CommandHandlers& run) {
  for (const shell::MenuEntry& menu : shell::Menus()) {
    QMenu* m = menuBar()->addMenu(Q(menu.caption));
    if (menu.isFile) fileMenu_ = m;
    // If several menus carry the same flag, the last one wins.
    if (menu.isWindow) windowMenu_ = m;
    std::map<std::string, QMenu*> submenus;
    for (const shell::CommandEntry& c : menu.commands) {
      auto it = run.find(c.name);
      if (it == run.end()) continue;  // its operation does not exist in this build
      QMenu* target = m;
      if (!c.submenu.empty()) {
        // Taking the map entry by reference creates a null slot on first use, so each submenu
        // caption is created once per top menu, at the place of its first command.
        QMenu*& sub = submenus[c.submenu];
        if (!sub) {
          sub = m->addMenu(Q(c.submenu));
          connect(sub, &QMenu::aboutToShow, this, &TMainForm::UpdateCommands);
        }
        target = sub;
      }
      if (c.separatorBefore) target->addSeparator();
      // This separator is added to the top menu, not to a submenu; RebuildRecentMenu inserts the
      // recent files just before it.
      if (c.name == "actCloseApp") exitSeparator_ = m->addSeparator();
      AddTableCommand(target, c, it->second);
    }
    // Menus refresh their commands as they open, besides the tick.
    connect(m, &QMenu::aboutToShow, this, &TMainForm::UpdateCommands);
  }
}

void TMainForm::AddFileCommands(shell::CommandHandlers& run) {
  run["actFileNew"] = [this] { RunNewPictureDialog(); };
  run["actFileOpen"] = [this] { RunOpenDialog(); };
  // An already open, modified window makes OpenFile ask about reloading; an unsaved picture has an
  // empty path, which OpenFile reports as not found.
  run["actFileReopen"] = OnActive(*this, [this](TDrawWindow& w) { OpenFile(w.Doc().path); });
  run["actFileSave"] = OnActive(*this, [this](TDrawWindow& w) { Save(w); });
  run["actFileSaveAs"] = OnActive(*this, [this](TDrawWindow& w) { SaveAs(w); });
  run["actFileClose"] = OnActive(*this, [](TDrawWindow& w) { w.close(); });
  run["actSaveAutoBmp"] = OnActive(*this, [this](TDrawWindow& w) { SaveAutoBmp(w); });
  run["actCloseApp"] = [this] { close(); };
  // Undo and redo work on the document's flow and then repaint through ChangingActive.
  run["actEditUndo"] = ChangingActive(*this, [](TDrawWindow& w) { w.Paper().Undo(w.Doc().Flow()); });
  run["actEditRedo"] = ChangingActive(*this, [](TDrawWindow& w) { w.Paper().Redo(w.Doc().Flow()); });
  run["actEditUndoClear"] = OnActive(*this, [](TDrawWindow& w) { w.Paper().ClearUndoAsked(); });
  run["actLayerSave"] = OnActive(*this, [this](TDrawWindow& w) { SaveLayer(w); });
  run["actEditChgResoPaper"] = ChangingActive(*this, [this](TDrawWindow& w) { ChangeResolution(w); });
}

void TMainForm::AddLayerCommands(shell::CommandHandlers& run) {
  // The operations on the active layer that repaint through the paper itself.
  using ActiveLayerOp = bool (TPaper::*)(TFlowImage&, int32_t);
  // Every entry has the same member function signature, so one loop can bind them all; their bool
  // results are dropped.
  const std::pair<const char*, ActiveLayerOp> onActive[] = {
      {"actLayerMaskNega", &TPaper::InvertAlpha}, {"actLayerMaskFill", &TPaper::FillAlpha},
      {"actLayerMaskClear", &TPaper::ClearAlpha}, {"actLayerCutOutside", &TPaper::RemoveOutsidePaper},
      {"actLayerGroupIn", &TPaper::GroupIn},      {"actLayerGroupOut", &TPaper::GroupOut},
      {"actLayerGroupBind", &TPaper::MergeGroup}, {"actLayerGroupDel", &TPaper::DeleteGroup},
  };
  for (const auto& [name, op] : onActive)
    run[name] = OnActive(
        *this, [op = op](TDrawWindow& w) { (w.Paper().*op)(w.Doc().Flow(), w.Paper().ActiveIndex()); });
  run["actDeleteCurLayer"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().DeleteLayer(w.Doc().Flow(), w.Paper().ActiveIndex()); });
  run["actLayerDuplicate"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().DuplicateLayer(w.Doc().Flow(), w.Paper().ActiveIndex()); });
  run["actLayerBindBelow"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().MergeDown(w.Doc().Flow(), w.Paper().ActiveIndex(), false); });
  // The older entry merges the same way; its record is the older one.
  run["actLayerBindLower"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().MergeDown(w.Doc().Flow(), w.Paper().ActiveIndex(), true); });
  // These use OnActive, so the window gets no repaint from here.
  const std::pair<const char*, int32_t> visibleTransforms[] = {{"actVisFlipLR", undo::kVisibleFlipLR},
                                                               {"actVisFlipTB", undo::kVisibleFlipTB},
                                                               {"actVisRot180", undo::kVisibleRotate180},
                                                               {"actVisNeg", undo::kVisibleNegative}};
  for (const auto& [name, kind] : visibleTransforms)
    run[name] =
        OnActive(*this, [kind = kind](TDrawWindow& w) { w.Paper().TransformVisible(w.Doc().Flow(), kind); });
  // The true pass binds actAllRot90 and the false pass binds actAllRot270.
  for (const bool clockwise : {true, false})
    run[clockwise ? "actAllRot90" : "actAllRot270"] = ChangingActive(
        *this, [clockwise](TDrawWindow& w) { w.Paper().RotatePicture(w.Doc().Flow(), clockwise); });
  // The two flatten commands differ only in FlattenVisible's flag.
  run["actLayerBindAll"] =
      ChangingActive(*this, [](TDrawWindow& w) { w.Paper().FlattenVisible(w.Doc().Flow(), false); });
  run["actLayerBindAllTP"] =
      ChangingActive(*this, [](TDrawWindow& w) { w.Paper().FlattenVisible(w.Doc().Flow(), true); });
  run["actLayerVisAll"] = OnActive(*this, [](TDrawWindow& w) { w.Paper().ShowAll(true); });
  run["actLayerHideAll"] = OnActive(*this, [](TDrawWindow& w) { w.Paper().ShowAll(false); });
  run["actLayerVisOnly"] =
      OnActive(*this, [](TDrawWindow& w) { w.Paper().ShowOnly(w.Paper().ActiveIndex()); });
  run["actLayerVisFlip"] = OnActive(*this, [](TDrawWindow& w) { w.Paper().InvertVisibility(); });
  AddLayerTransformCommands(run);
  // The layer window's own commands.
  const std::pair<const char*, int32_t> creates[] = {{"actCreateLayerStd", kModeNormal},
                                                     {"actCreateLayerMul", kModeMultiply},
                                                     {"actCreateLayerAdd", kModeAdd},
                                                     {"actCreateLayerSub", kModeSubtract}};
  for (const auto& [name, mode] : creates)
    run[name] = ChangingActive(*this, [mode = mode](TDrawWindow& w) {
      // Filled with its mode's neutral colour, clear.
      w.Paper().NewLayer(w.Doc().Flow(), mode, NeutralColor(mode) & 0x00FFFFFF, std::string());
    });
  run["actProtectLayerMask"] = OnActive(*this, [](TDrawWindow& w) {
    // Without an active layer the command does nothing; otherwise it flips that layer's
    // protectAlpha.
    if (const CLayerData* l = w.Paper().ActiveLayer())
      w.Paper().SetLayerProtectAlpha(w.Paper().ActiveIndex(), !l->protectAlpha);
  });
  // This needs no picture window; the layer palette handles the request itself.
  run["actLayerCreate"] = [this] { palettes_.layer->NewLayerAsked(); };
  run["actLayerShowInfo"] =
      OnActive(*this, [this](TDrawWindow& w) { palettes_.layer->SettingsAsked(w.Paper().ActiveIndex()); });
}

void TMainForm::AddLayerTransformCommands(shell::CommandHandlers& run) {
  // One loop binds both directions: true is actLayerRot90 and false is actLayerRot270.
  for (const auto& [name, clockwise] : {std::pair{"actLayerRot90", true}, {"actLayerRot270", false}})
    run[name] = ChangingActive(*this, [clockwise = clockwise](TDrawWindow& w) {
      w.Paper().RotateLayer90(w.Doc().Flow(), w.Paper().ActiveIndex(), true, clockwise);
    });
  run["actLayerRotate"] = ChangingActive(*this, [this](TDrawWindow& w) {
    TRotOptDlg dialog(this);
    // A cancelled dialog rotates nothing, but ChangingActive still repaints.
    if (dialog.exec() == QDialog::Accepted)
      w.Paper().RotateLayer(w.Doc().Flow(), w.Paper().ActiveIndex(), true, dialog.Angle());
  });
  run["actLayerZoom"] = ChangingActive(*this, [this](TDrawWindow& w) {
    const CLayerData* l = w.Paper().ActiveLayer();
    // A missing layer or a layer without pixels ends the command before any dialog opens.
    if (!l || !l->pixels) return;
    const int32_t width = l->pixels->Width(), height = l->pixels->Height();
    TResoWindow dialog(this);
    dialog.Setup(shell::kLayerResizeTitle, l->name, width, height);
    // OK with the size as it was changes nothing.
    if (dialog.exec() == QDialog::Accepted && (dialog.NewWidth() != width || dialog.NewHeight() != height))
      w.Paper().ScaleLayer(w.Doc().Flow(), w.Paper().ActiveIndex(), true,
                           {dialog.NewWidth(), dialog.NewHeight()});
  });
}

void TMainForm::ChangeResolution(TDrawWindow& w) {
  TPaper& p = w.Paper();
  // A saved picture is named by its file name, for example "/a/b/pic.tci" gives "pic.tci"; an
  // unsaved one uses the paper's title.
  const std::string name =
      w.Doc().path.empty() ? p.Title() : std::filesystem::path(w.Doc().path).filename().string();
  TResoWindow dialog(this);
  dialog.Setup(shell::kResizeTitle, name, p.Width(), p.Height());
  // Cancelling or keeping both dimensions leaves the picture untouched.
  if (dialog.exec() != QDialog::Accepted ||
      (dialog.NewWidth() == p.Width() && dialog.NewHeight() == p.Height()))
    return;
  // The smooth method, recorded and undoable like every canvas change.
  if (!p.ChangeResolution(w.Doc().Flow(), {dialog.NewWidth(), dialog.NewHeight()})) return;
  // The caption and window size are refreshed only after a successful change; ChangingActive
  // repaints in every case.
  w.RefreshCaption();
  FitWindow(w);
}

void TMainForm::AddSelectCommands(shell::CommandHandlers& run) {
  run["actSelectInsert"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().NewSelectionMask(w.Paper().Masks().ActiveIndex() + 1); });
  run["actSelectRemove"] = ChangingActive(*this, [](TDrawWindow& w) { w.Paper().RemoveSelectionMask(-1); });
  run["actSelectDuplicate"] =
      ChangingActive(*this, [](TDrawWindow& w) { w.Paper().DuplicateMask(w.Paper().Masks().ActiveIndex()); });
  run["actSelectFromLayerValue"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().SelectionFromLayer(w.Paper().ActiveIndex(), true, false); });
  run["actSelectFromLayerMask"] = ChangingActive(
      *this, [](TDrawWindow& w) { w.Paper().SelectionFromLayer(w.Paper().ActiveIndex(), false, false); });
}

void TMainForm::AddEventCommands(shell::CommandHandlers& run) {
  run["actFileOpenEvent"] = [this] { OpenEvent(); };
  run["actFileSaveEvent"] = OnActive(*this, [this](TDrawWindow& w) { SaveEvent(w, false); });
  run["actFileSaveEventGuard"] = OnActive(*this, [this](TDrawWindow& w) { SaveEvent(w, true); });
  run["actEventPlayPause"] = OnActive(*this, [](TDrawWindow& w) {
    // The caption is refreshed after pausing or resuming, so it shows the new replay state.
    w.Doc().PauseReplay();
    w.RefreshCaption();
  });
  run["actEventPlayResume"] = OnActive(*this, [](TDrawWindow& w) {
    w.Doc().ResumeReplay();
    w.RefreshCaption();
  });
  run["actEventPlayStop"] = OnActive(*this, [](TDrawWindow& w) { w.RequestReplayStop(); });
  run["actEventRecStop"] = OnActive(*this, [this](TDrawWindow& w) { StopRecording(w); });
  // This only flips the configuration flag, so it works without any picture window.
  run["actEventWait"] = [this] { profile_.config.eventWait = !profile_.config.eventWait; };
}

void TMainForm::AddViewCommands(shell::CommandHandlers& run) {
  run["actShowGrid"] = OnActive(*this, [this](TDrawWindow& w) {
    // Turning the grid on uses the grid size stored in the profile.
    w.Paper().SetGrid(!w.Paper().GridOn(), profile_.config.gridW, profile_.config.gridH, true);
  });
  run["actEditVisCanvasColor"] =
      ChangingActive(*this, [](TDrawWindow& w) { w.Paper().SetPaperColorOn(!w.Paper().PaperColorOn()); });
  run["actEditVisBGPattern"] =
      ChangingActive(*this, [](TDrawWindow& w) { w.Paper().SetShowChecker(!w.Paper().ShowChecker()); });
  run["actViewZoomIn"] = OnActive(*this, [](TDrawWindow& w) { w.ZoomIn(); });
  run["actViewZoomOut"] = OnActive(*this, [](TDrawWindow& w) { w.ZoomOut(); });
  run["actViewZoomCancel"] = OnActive(*this, [](TDrawWindow& w) { w.ZoomActual(); });
  run["actWindowSizeFit"] = OnActive(*this, [this](TDrawWindow& w) { FitWindow(w); });
  run["actViewAntiAlias"] = ChangingActive(*this, [](TDrawWindow& w) {
    w.Paper().Viewport().SetAntialiased(!w.Paper().Viewport().Antialiased());
  });
  // The window-arrangement commands act on the MDI area and need no active window.
  run["actWindowCascade"] = [this] { mdi_->cascadeSubWindows(); };
  run["actWindowTileVertical"] = [this] { TileWindows(true); };
  run["actWindowTileHorizontal"] = [this] { TileWindows(false); };
  run["actWindowMinimizeAll"] = [this] {
    for (TDrawWindow* w : DrawWindows()) w->showMinimized();
  };
}

}  // namespace tintara
