// The main window's palettes: made and docked in the designed arrangement, shown and hidden
// by their commands, and their arrangement kept between runs — Qt's own state in the settings
// store, and the profile's visibility, floating places and docking records beside it.
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>

#include <algorithm>

#include "app/ui/MainForm.h"
#include "app/ui/palettes/BrushWindows.h"
#include "app/ui/palettes/ColorWindows.h"
#include "app/ui/palettes/PenTipWindows.h"
#include "app/ui/palettes/PenWindow.h"
#include "app/ui/palettes/ToolsWindow.h"
#include "platform/SettingsStore.h"

namespace tintara {

namespace {
constexpr const char* kDockStateKey = "docking";
constexpr const char* kDockStateName = "qtState";
}  // namespace

void TMainForm::CreatePalettes() {
  // Made in the program's fixed order, then docked in the order of the designed arrangement.
  palettes_.Create(*this);
  palettes_.penMethodList->LoadShortcuts(profile_.brush);
  for (const PaletteRecord& p : palettes_.Records()) DockPalette(p);
  // The designed arrangement: related palettes share a tabbed site, so that all of them fit
  // a common screen; a stored arrangement replaces it.
  const TPaletteWindow* sites[][4] = {{palettes_.penMethodList, palettes_.penShapeList},
                                      {palettes_.penMethod, palettes_.penShape, palettes_.pen},
                                      {palettes_.gcol, palettes_.rgb, palettes_.hsv, palettes_.pal}};
  for (const auto& site : sites) {
    QDockWidget* first = site[0]->Dock();
    for (const TPaletteWindow* other : site)
      if (other && other != site[0]) tabifyDockWidget(first, other->Dock());
    first->raise();
  }
}

void TMainForm::DockPalette(const PaletteRecord& p) {
  auto* dock = new QDockWidget(QString::fromUtf8(p.caption), this);
  dock->setObjectName(QString::fromUtf8(p.prefix));
  dock->setWidget(p.window);
  dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                    QDockWidget::DockWidgetFloatable);
  addDockWidget(p.area, dock);
  // The tool box's command is on no menu: it is not closed from its title bar.
  if (p.window == palettes_.tool)
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  p.window->SetDock(dock);
  p.window->ActiveChanged(ActiveDrawWindow());
}

void TMainForm::TogglePalette(const PaletteRecord& p) {
  QDockWidget* dock = p.window->Dock();
  // In a tabbed site its tab becomes the active one first; then it is shown or hidden.
  dock->raise();
  dock->setVisible(!dock->isVisible());
  if (dock->isVisible()) dock->raise();
}

std::vector<DockSiteRecord> TMainForm::DockingSites() const {
  const QList<QTabBar*> bars = findChildren<QTabBar*>(Qt::FindDirectChildrenOnly);
  std::vector<const PaletteRecord*> placed;
  auto recordOf = [this](const QDockWidget* dock) -> const PaletteRecord* {
    for (const PaletteRecord& p : palettes_.Records())
      if (p.window->Dock() == dock) return &p;
    return nullptr;
  };
  std::vector<DockSiteRecord> sites;
  for (const PaletteRecord& p : palettes_.Records()) {
    if (std::find(placed.begin(), placed.end(), &p) != placed.end()) continue;
    std::vector<const PaletteRecord*> group = {&p};
    if (!p.window->Dock()->isFloating())
      for (const QDockWidget* other : tabifiedDockWidgets(p.window->Dock()))
        if (const PaletteRecord* e = recordOf(other)) group.push_back(e);
    // Tab order and the active tab come from the tab bar that holds the group: the one with
    // most of its members (at exit the window is closed and no bar is visible any more).
    // Hidden members are not on it and follow in their own order.
    std::vector<const PaletteRecord*> ordered;
    int32_t active = 0;
    if (group.size() > 1)
      for (const QTabBar* bar : bars) {
        std::vector<const PaletteRecord*> onBar;
        int32_t current = -1;
        for (int i = 0; i < bar->count(); ++i)
          for (const PaletteRecord* e : group)
            if (e->window->Dock()->windowTitle() == bar->tabText(i)) {
              if (i == bar->currentIndex()) current = int32_t(onBar.size());
              onBar.push_back(e);
            }
        if (onBar.size() <= ordered.size()) continue;
        ordered = onBar;
        active = std::max(current, 0);
      }
    for (const PaletteRecord* e : group)
      if (std::find(ordered.begin(), ordered.end(), e) == ordered.end()) ordered.push_back(e);
    DockSiteRecord site;
    const QDockWidget* shown = ordered[size_t(active)]->window->Dock();
    QRect bounds =
        shown->isFloating() ? shown->frameGeometry() : QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size());
    if (bounds.isEmpty()) bounds.setSize(shown->sizeHint().expandedTo(QSize(1, 1)));
    site.x = bounds.x();
    site.y = bounds.y();
    site.w = bounds.width();
    site.h = bounds.height();
    site.active = active;
    site.visible = false;
    for (const PaletteRecord* e : ordered) {
      site.clients.push_back(e->number);
      site.visible = site.visible || !e->window->Dock()->isHidden();
      placed.push_back(e);
    }
    sites.push_back(std::move(site));
  }
  return sites;
}

void TMainForm::ApplyDockingSites(const std::vector<DockSiteRecord>& sites) {
  auto dockOf = [this](int32_t number) -> QDockWidget* {
    for (const PaletteRecord& p : palettes_.Records())
      if (p.number == number) return p.window->Dock();
    return nullptr;
  };
  for (const DockSiteRecord& site : NormalizeDockingLayout(sites)) {
    std::vector<QDockWidget*> docks;
    for (int32_t number : site.clients)
      if (QDockWidget* d = dockOf(number)) docks.push_back(d);
    if (docks.empty()) continue;
    for (size_t i = 1; i < docks.size(); ++i) {
      // A window that shared another site before leaves it for this one.
      if (dockWidgetArea(docks[i]) != dockWidgetArea(docks[0])) {
        removeDockWidget(docks[i]);
        addDockWidget(dockWidgetArea(docks[0]), docks[i]);
      }
      tabifyDockWidget(i == 1 ? docks[0] : docks[i - 1], docks[i]);
    }
    if (!site.visible)
      for (QDockWidget* d : docks) d->hide();
    const size_t active = std::min(size_t(site.active), docks.size() - 1);
    docks[active]->raise();
  }
}

void TMainForm::RestorePaletteLayout() {
  for (const PaletteRecord& p : palettes_.Records())
    if (p.keys.visible) p.window->Dock()->setVisible(profile_.window.*(p.keys.visible));
  // Settings of an older generation start from the designed arrangement: the stored one is
  // not read at all.
  if (profile_.LayoutWasReset()) return;
  std::string state;
  const bool restored =
      store_ &&
      store_->ReadString(std::string(kAppSettingsKey) + "\\" + kDockStateKey, kDockStateName, state) &&
      restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
  // Without Qt's arrangement (written by another build, or damaged) the sites of the records
  // group the palettes, and the floating places of the profile put the rest.
  if (!restored) {
    if (store_) ApplyDockingSites(LoadDockingLayout(*store_));
    PlaceFloatingPalettes();
  }
  // The tool box's command is on no menu: hidden, nothing would bring it back.
  palettes_.tool->Dock()->show();
  KeepFloatingPalettesOnScreen();
}

void TMainForm::PlaceFloatingPalettes() {
  const WindowSettings& s = profile_.window;
  for (const PaletteRecord& p : palettes_.Records()) {
    const PaletteKeys& k = p.keys;
    if (s.*(k.x) < 0 || s.*(k.y) < 0) continue;
    QDockWidget* dock = p.window->Dock();
    dock->setFloating(true);
    if (k.w && s.*(k.w) > 0 && s.*(k.h) > 0) dock->resize(s.*(k.w), s.*(k.h));
    dock->move(s.*(k.x), s.*(k.y));
  }
}

void TMainForm::KeepFloatingPalettesOnScreen() {
  // A palette partly off its screen is moved fully onto it; one left on a screen that is gone
  // comes back onto the one the main window is on.
  const QScreen* home = this->screen();
  if (!home) return;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const PaletteRecord& p : palettes_.Records()) {
    QDockWidget* dock = p.window->Dock();
    if (!dock->isFloating()) continue;
    QRect g = dock->frameGeometry();
    // It stays on the screen it mostly stands on; only one on no screen at all comes to the
    // main window's.
    QRect room = home->availableGeometry();
    int64_t best = 0;
    for (const QScreen* sc : screens) {
      const QRect common = sc->geometry().intersected(g);
      const int64_t area = int64_t(common.width()) * common.height();
      if (!common.isEmpty() && area > best) {
        best = area;
        room = sc->availableGeometry();
      }
    }
    g.setSize(g.size().boundedTo(room.size()));
    g.moveLeft(std::clamp(g.left(), room.left(), room.right() - g.width() + 1));
    g.moveTop(std::clamp(g.top(), room.top(), room.bottom() - g.height() + 1));
    if (g.topLeft() != dock->frameGeometry().topLeft()) dock->move(g.topLeft());
  }
}

void TMainForm::SaveAtExit() {
  // The colours first, then the arrangement and what each palette keeps of its own.
  colours_.SaveToProfile(profile_);
  SavePaletteLayout();
  palettes_.penMethodList->SaveShortcuts(profile_.brush);
}

void TMainForm::SavePaletteLayout() {
  WindowSettings& s = profile_.window;
  for (const PaletteRecord& p : palettes_.Records()) {
    const PaletteKeys& k = p.keys;
    const QDockWidget* dock = p.window->Dock();
    if (k.visible) s.*(k.visible) = !dock->isHidden();
    // A place is kept only for a floating palette; a docked one keeps none (-1).
    const bool floating = dock->isFloating();
    s.*(k.x) = floating ? dock->x() : -1;
    s.*(k.y) = floating ? dock->y() : -1;
    if (k.w) s.*(k.w) = floating ? dock->width() : -1;
    if (k.h) s.*(k.h) = floating ? dock->height() : -1;
    if (k.docked) s.*(k.docked) = !floating;
  }
  if (!store_) return;
  // The records first: writing them replaces the whole docking key, Qt's arrangement with it.
  const int32_t written = SaveDockingLayout(*store_, DockingSites());
  profile_.window.dockSiteCount = std::max(written, 0);
  store_->WriteString(std::string(kAppSettingsKey) + "\\" + kDockStateKey, kDockStateName,
                      saveState().toBase64().toStdString());
  for (const PaletteRecord& p : palettes_.Records()) p.window->SaveSettings(*store_);
}

void TMainForm::TellPalettes(TDrawWindow* active) {
  for (const PaletteRecord& p : palettes_.Records()) p.window->ActiveChanged(active);
}

void TMainForm::ToolChanged() {
  for (TDrawWindow* w : DrawWindows()) {
    // A cursor-key move belongs to the tool that began it.
    if (w->Tools().KeyMoving()) w->Tools().FinishKeyMove();
    w->Dispatch().RefreshCursor(0);
  }
  palettes_.tool->Follow();
}

}  // namespace tintara
