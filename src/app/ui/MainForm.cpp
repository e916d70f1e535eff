#include "app/ui/MainForm.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QUrl>

#include <algorithm>

#include "app/ui/TabletInput.h"
#include "app/ui/palettes/BrushWindows.h"
#include "app/ui/palettes/OptWindow.h"
#include "app/ui/palettes/ToolsWindow.h"

namespace tintara {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SamePath(const std::string& a, const std::string& b) {
  return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) == 0;
}

constexpr int kTickMs = 30;

}  // namespace

QString TMainForm::MainTitle(bool renderRun) { return Q(shell::MainTitle(renderRun)); }

TMainForm::TMainForm(CAppProfile& profile, ISettingsStore* store, bool renderRun, QWidget* parent)
    : QMainWindow(parent), profile_(profile), store_(store), renderRun_(renderRun) {
  setWindowTitle(MainTitle(renderRun));
  setAcceptDrops(true);
  mdi_ = new QMdiArea(this);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  CreateStatusBar();
  mdi_->viewport()->installEventFilter(this);
  if (store_) recent_.Load(*store_);
  colours_.Create(pen_.stroke, profile_);
  // The pen starts as the first brush of the set.
  brushes_.FillDefault();
  tips_.FillBuiltIn();
  if (const CPenMethodObj* first = brushes_.Current()) ApplyBrushToPen(*this, *first);
  tablet_ = new TTabletInput(*this, profile_.config.ignoreTablet);
  modes_.toolAvailable = [](int32_t tool) {
    const std::vector<int32_t>& offered = TToolsWindow::OfferedTools();
    return std::find(offered.begin(), offered.end(), tool) != offered.end();
  };
  modes_.onChanged = [this] { ToolChanged(); };
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
  CreatePalettes();
  BuildMenus();
  RebuildRecentMenu();
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
    RefreshStatus();
    UpdateCommands();
    TellPalettes(ActiveDrawWindow());
  });
  connect(&tick_, &QTimer::timeout, this, &TMainForm::Tick);
  tick_.start(kTickMs);
  RefreshStatus();
}

TMainForm::~TMainForm() {
  // The picture windows go with the MDI area after this body: nothing may call back meanwhile.
  tick_.stop();
  disconnect(mdi_, nullptr, this, nullptr);
  // They share the pen and the tool modes this window owns: they go while those still exist.
  for (TDrawWindow* w : DrawWindows()) delete w;
  // The palettes listen to the colour manager, a member that goes before the child widgets.
  for (const PaletteRecord& p : palettes_.Records()) delete p.window->Dock();
  palettes_.Clear();
}

void TMainForm::CreateStatusBar() {
  using namespace shell;
  // Zoom and rotation (raised: a click offers their steps), the picture window's own, messages.
  static constexpr int kWidths[kMessagePanel] = {50, 50, 100};
  for (int i = 0; i < kPanelCount; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setTextFormat(Qt::PlainText);
    if (i == kMessagePanel) {
      panels_[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      statusBar()->addWidget(panels_[i], 1);
      continue;
    }
    panels_[i]->setMinimumWidth(kWidths[i]);
    panels_[i]->setAlignment(Qt::AlignCenter);
    if (i != kWindowPanel) {
      panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Raised);
      panels_[i]->installEventFilter(this);
    }
    statusBar()->addWidget(panels_[i]);
  }
}

// --- what the picture windows ask of it ------------------------------------------------------

void TMainForm::ViewChanged(TDrawWindow& w) {
  w.RefreshCaption();
  RefreshStatus();
}

void TMainForm::ReplayEnded(TDrawWindow& w) {
  w.View().Relayout();
  ShowMessage(w.windowTitle());
  RefreshStatus();
}

void TMainForm::CycleWindows(bool next) {
  if (next)
    mdi_->activateNextSubWindow();
  else
    mdi_->activatePreviousSubWindow();
}

void TMainForm::ShowMessage(const QString& text) { panels_[shell::kMessagePanel]->setText(text); }

void TMainForm::ShowOption(const QString& text, std::optional<uint32_t> colour) {
  if (palettes_.ctrl)
    palettes_.ctrl->ShowReadout(text, colour);
  else
    panels_[shell::kWindowPanel]->setText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

bool TMainForm::TabletDrives() const { return tablet_ && tablet_->PenNear(); }

void TMainForm::TabletFocusLost() {
  if (tablet_) tablet_->Router().FocusLost();
}

// --- the tick and the status bar ---------------------------------------------------------------

void TMainForm::Tick() {
  // Only the active picture replays; the others wait where they are.
  if (TDrawWindow* w = ActiveDrawWindow()) {
    w->Tick(EventWait());
    if (const std::optional<uint32_t> colour = w->Doc().TakeReplayColour())
      colours_.SetMainColor(*colour, kOriginReplay);
    if (w->ReplayRunning() && panels_[shell::kMessagePanel]->text() != w->windowTitle())
      ShowMessage(w->windowTitle());
  }
  for (const PaletteRecord& p : palettes_.Records()) p.window->Tick();
  UpdateCommands();
  RefreshStatus();
}

void TMainForm::RefreshStatus() {
  TDrawWindow* w = ActiveDrawWindow();
  const double factor = w ? w->Paper().Viewport().ZoomFactor() : 1.0;
  const float angle = w ? w->Paper().Viewport().NormalisedAngle() : 0.0f;
  const QString zoom = Q(shell::ZoomPanelText(factor));
  const QString rotation = Q(shell::RotationPanelText(angle));
  QLabel* zoomPanel = panels_[shell::kZoomPanel];
  QLabel* rotationPanel = panels_[shell::kRotationPanel];
  if (zoomPanel->text() != zoom) zoomPanel->setText(zoom);
  if (rotationPanel->text() != rotation) rotationPanel->setText(rotation);
}

QMenu* TMainForm::ZoomMenu() {
  if (!zoomMenu_) {
    zoomMenu_ = new QMenu(this);
    for (int32_t step = 9; step >= -8; --step) {
      QAction* a = zoomMenu_->addAction(Q(shell::ZoomPanelText(ZoomFactorOf(step))));
      connect(a, &QAction::triggered, this, [this, step] {
        if (TDrawWindow* w = ActiveDrawWindow()) w->View().ZoomToStep(step);
        RefreshStatus();
      });
    }
  }
  return zoomMenu_;
}

QMenu* TMainForm::RotationMenu() {
  if (!rotationMenu_) {
    rotationMenu_ = new QMenu(this);
    // The angles as the panel shows them (the view turned the other way).
    for (int shown : {0, 15, 30, 45, 90, 135, 180, 225, 270, 315, 330, 345}) {
      QAction* a = rotationMenu_->addAction(Q(shell::RotationPanelText(float(-shown))));
      connect(a, &QAction::triggered, this, [this, shown] {
        if (TDrawWindow* w = ActiveDrawWindow()) w->View().RotateTo(-shown);
        RefreshStatus();
      });
    }
  }
  return rotationMenu_;
}

bool TMainForm::event(QEvent* e) {
  // Command hints go to the message panel, so the other panels stay in view.
  if (e->type() == QEvent::StatusTip) {
    ShowMessage(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  // A double click on the empty frame is the open command.
  if (watched == mdi_->viewport() && e->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    RunOpenDialog();
    return true;
  }
  // A click on the zoom or rotation panel offers its steps.
  for (const shell::StatusPanel panel : {shell::kZoomPanel, shell::kRotationPanel})
    if (watched == panels_[panel] && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && ActiveDrawWindow()) {
      QMenu* steps = panel == shell::kZoomPanel ? ZoomMenu() : RotationMenu();
      steps->popup(panels_[panel]->mapToGlobal(QPoint(0, 0)));
      return true;
    }
  return QMainWindow::eventFilter(watched, e);
}

// --- windows ----------------------------------------------------------------------------------

TDrawWindow* TMainForm::ActiveDrawWindow() const {
  return qobject_cast<TDrawWindow*>(mdi_->activeSubWindow());
}

std::vector<TDrawWindow*> TMainForm::DrawWindows() const {
  std::vector<TDrawWindow*> v;
  for (QMdiSubWindow* s : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (auto* w = qobject_cast<TDrawWindow*>(s)) v.push_back(w);
  return v;
}

void TMainForm::ActivateWindow(TDrawWindow* w) {
  if (!w) return;
  if (w->isMinimized()) w->showNormal();
  mdi_->setActiveSubWindow(w);
}

void TMainForm::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

TDrawWindow* TMainForm::CreateDrawWindow() {
  PaperSettings s;
  s.undoMax = profile_.config.undoMax;
  s.antialiasedDisplay = profile_.config.useZoomAntialias;
  DrawWindowContext context;
  context.modes = &modes_;
  context.config = &profile_.config;
  context.colours = &colours_;
  context.brushes = &brushes_;
  context.pen = &pen_;
  auto* w = new TDrawWindow(*this, s, context);
  if (!w->Paper().Created()) {
    delete w;
    return nullptr;
  }
  mdi_->addSubWindow(w);
  return w;
}

void TMainForm::FitWindow(TDrawWindow& w, bool placeNew) {
  if (w.isMaximized()) {
    w.View().viewport()->update();
    return;
  }
  if (w.isMinimized()) w.showNormal();
  const QSize client = mdi_->viewport()->size();
  // The frame around the view's contents (its scroll bars count as room for the picture).
  const QSize frame = w.size() - w.View().contentsRect().size();
  shell::WindowFitInput in;
  in.clientWidth = client.width();
  in.clientHeight = client.height();
  in.frameWidth = frame.width();
  in.frameHeight = frame.height();
  // Subwindow frames are as wide at the bottom as at the sides.
  in.borderWidth = in.borderHeight = frame.width() / 2;
  in.pictureWidth = w.Paper().Width();
  in.pictureHeight = w.Paper().Height();
  in.zoom = w.Paper().Viewport().ZoomFactor();
  in.x = w.x();
  in.y = w.y();
  if (placeNew) {
    if (DrawWindows().size() <= 1 || placed_ > 6) placed_ = 0;
    in.x = in.y = 24 * placed_++;
  }
  const shell::WindowFitResult r = shell::FitWindow(in);
  w.setGeometry(r.x, r.y, r.width, r.height);
}

void TMainForm::TileWindows(bool sideBySide) {
  // Side by side: one column each, as tall as the area; otherwise one row each, as wide.
  std::vector<TDrawWindow*> shown;
  for (TDrawWindow* w : DrawWindows())
    if (!w->isMinimized()) shown.push_back(w);
  if (shown.empty()) return;
  const QSize area = mdi_->viewport()->size();
  const int n = int(shown.size());
  for (int i = 0; i < n; ++i) {
    TDrawWindow* w = shown[size_t(i)];
    if (w->isMaximized()) w->showNormal();
    if (sideBySide) {
      const int x0 = area.width() * i / n, x1 = area.width() * (i + 1) / n;
      w->setGeometry(x0, 0, x1 - x0, area.height());
    } else {
      const int y0 = area.height() * i / n, y1 = area.height() * (i + 1) / n;
      w->setGeometry(0, y0, area.width(), y1 - y0);
    }
  }
}

TDrawWindow* TMainForm::FindByPath(const std::string& path) const {
  for (TDrawWindow* w : DrawWindows())
    if (!w->Doc().path.empty() && SamePath(w->Doc().path, path)) return w;
  return nullptr;
}

void TMainForm::RebuildWindowMenu() {
  for (QAction* a : windowActions_) {
    windowMenu_->removeAction(a);
    a->deleteLater();
  }
  windowActions_.clear();
  TDrawWindow* active = ActiveDrawWindow();
  int n = 0;
  for (TDrawWindow* w : DrawWindows()) {
    if (n == 9) break;
    auto* a = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()), windowMenu_);
    a->setCheckable(true);
    a->setChecked(w == active);
    connect(a, &QAction::triggered, this, [this, w] {
      for (TDrawWindow* open : DrawWindows())
        if (open == w) ActivateWindow(w);
    });
    windowMenu_->addAction(a);
    windowActions_.push_back(a);
  }
}

// --- frame events -------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* e) {
  // Each picture window asks about its own changes; one that stays open keeps the program.
  for (TDrawWindow* w : DrawWindows()) {
    if (!w->close()) {
      e->ignore();
      return;
    }
  }
  tick_.stop();
  QMainWindow::closeEvent(e);
}

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The command line's files open at the first show, not at an activation that a session
  // without a window manager never brings.
  if (!startupOpened_) {
    startupOpened_ = true;
    QTimer::singleShot(0, this, &TMainForm::OpenStartupFiles);
  }
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  e->acceptProposedAction();
  OpenDropped(paths);
}

}  // namespace tintara
