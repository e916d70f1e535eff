#include "app/ui/GuiMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/AppProfile.h"
#include "app/ShellRules.h"
#include "app/ui/DrawWindow.h"
#include "app/ui/MainForm.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/QtSettingsStore.h"
#include "app/ui/SingleInstance.h"

namespace tintara {

namespace {

// A session that ends (SIGTERM, SIGHUP) closes the windows as the user would, so the
// settings are saved; the handler only raises a flag that the event loop looks at.
std::atomic<bool> gEndRequested{false};
extern "C" void RequestEnd(int) { gEndRequested = true; }

// Without any display Qt would abort: says what can be done instead.
bool NoDisplay(const std::vector<std::string>& warnings) {
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
      !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    return false;
  for (const std::string& w : warnings) std::fprintf(stderr, "tintara: %s\n", w.c_str());
  std::fputs(
      "tintara: no display to open the windows on (DISPLAY and WAYLAND_DISPLAY are unset);\n"
      "         -render or -viewer replay an event file without one, -export converts a picture\n",
      stderr);
  return true;
}

// The message boxes stand in for the notify sink while the windows run.
class BoxesInstalled {
 public:
  BoxesInstalled() : previous_(SetNotifySink(&boxes_)) {}
  ~BoxesInstalled() { SetNotifySink(previous_); }
  CQtNotifySink& Boxes() { return boxes_; }

 private:
  CQtNotifySink boxes_;
  INotifySink* previous_;
};

// The interface texts of the companion module beside the program, when there is one; false
// when it is there but cannot be used (the program ends).
bool LoadInterfaceTexts(CAppProfile& profile) {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  const std::string module =
      (program.absolutePath() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".enu"))
          .toStdString();
  shell::ResourceTable texts;
  switch (shell::LoadResourceModule(module, texts)) {
    case shell::ResourceLoad::kUnreadable:
      ShowWarning(shell::ResourceFailedMessage(module));
      return false;
    case shell::ResourceLoad::kLoaded:
      shell::SetResourceTable(std::move(texts));
      profile.Env().languageGroup = kLanguageOther;
      return true;
    case shell::ResourceLoad::kAbsent:
      break;
  }
  return true;
}

// The main window where the last run left it, or at its first size.
void PlaceMainWindow(TMainForm& form, const WindowSettings& ws) {
  if (ws.mainWinW >= CAppProfile::kMinMainWinSize && ws.mainWinH >= CAppProfile::kMinMainWinSize)
    form.setGeometry(ws.mainWinX, ws.mainWinY, ws.mainWinW, ws.mainWinH);
  else
    form.resize(1024, 720);
}

void ShowMainWindow(TMainForm& form, const WindowSettings& ws) {
  if (ws.mainWinMax) {
    // Without a window manager nobody maximises: the window takes the screen itself.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      form.setGeometry(screen->availableGeometry());
    form.showMaximized();
  } else
    form.show();
}

// The main window's place for the next start.
void RememberMainWindow(const TMainForm& form, WindowSettings& ws) {
  ws.mainWinMax = form.isMaximized();
  if (form.isMaximized() || form.isMinimized()) return;
  const QRect g = form.geometry();
  ws.mainWinX = g.x();
  ws.mainWinY = g.y();
  ws.mainWinW = g.width();
  ws.mainWinH = g.height();
}

// The main window over the loaded profile, from its first show to the end of the message loop.
int RunMainWindow(QApplication& app, CAppProfile& profile, CQtSettingsStore& store, CQtNotifySink& boxes,
                  const StartupOptions& options, const InstanceStart& instance) {
  TMainForm form(profile, &store, options.Render());
  boxes.SetMainWindow(&form);
  PlaceMainWindow(form, profile.window);
  if (instance.server) {
    instance.server->openFile = [&form](const std::string& path) { return form.OpenFile(path) != nullptr; };
    instance.server->activate = [&form] { form.BringToFront(); };
  }
  // Made absolute, so that the recent list and the windows name them from anywhere.
  std::vector<std::string> files;
  for (const std::string& f : options.files)
    files.push_back(QFileInfo(QString::fromStdString(f)).absoluteFilePath().toStdString());
  form.SetStartupFiles(files);
  std::signal(SIGTERM, RequestEnd);
  std::signal(SIGHUP, RequestEnd);
  QTimer endWatch;
  QObject::connect(&endWatch, &QTimer::timeout, &form, [&form] {
    if (gEndRequested.exchange(false)) form.close();
  });
  endWatch.start(100);
  form.RestorePaletteLayout();
  ShowMainWindow(form, profile.window);
  const int status = app.exec();
  form.SaveAtExit();
  RememberMainWindow(form, profile.window);
  boxes.SetMainWindow(nullptr);
  return status;
}

}  // namespace

int RunGui(int argc, char** argv, const StartupOptions& options, const std::vector<std::string>& warnings) {
  if (NoDisplay(warnings)) return 2;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tintara4.0"));
  BoxesInstalled boxes;
  // A palette display shows pictures badly; the user may still go on.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() < 15)
    if (AskConfirm(shell::PaletteDisplayQuestion(), ConfirmButtons::YesNo) != ConfirmAnswer::Yes) return 0;
  for (const std::string& w : warnings) ShowWarning(w);

  // One interactive instance per user: a later start hands its files over and ends.
  const InstanceStart instance = StartSingleInstance(options.files, &app);
  if (instance.handedOver) return 0;

  AppEnvironment env = GatherEnvironment();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    env.screenWidth = screen->geometry().width();
    env.screenHeight = screen->geometry().height();
  }
  CAppProfile profile(env);
  CQtSettingsStore store(CQtSettingsStore::DefaultPath());
  profile.LoadAll(store);
  if (!LoadInterfaceTexts(profile)) return 1;
  const int status = RunMainWindow(app, profile, store, boxes.Boxes(), options, instance);
  profile.SaveAll(store);
  store.Sync();
  return status;
}

}  // namespace tintara
