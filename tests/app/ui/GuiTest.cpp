// The windows under the offscreen platform: start-up, the file commands, picture windows, the
// window and recent lists, drops, and the single-instance hand-over with real second processes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OffscreenMain.h"
#include "app/AppProfile.h"
#include "app/Export.h"
#include "app/PictureDocument.h"
#include "app/ShellRules.h"
#include "app/ui/DrawWindow.h"
#include "app/ui/MainForm.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/dialogs/NewWindow.h"
#include "events/EventFile.h"
#include "events/EventMngr.h"
#include "events/OldPackets.h"
#include "events/Packets.h"
#include "files/GraphicsLib.h"
#include "pixel/Arith.h"
#include "pixel/ColorOps.h"
#include "platform/FileIO.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` or the time is up.
template <typename F>
bool WaitFor(F done, int ms = 10000) {
  // The condition is checked before each round, so one that already holds returns true at once
  // without running the loop; otherwise events are served in rounds of at most 20 ms until it
  // holds or more than `ms` have passed, and then false is returned for the caller to assert on.
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    // Serving the loop here is what lets timers, socket traffic and queued window opens make
    // progress while a test waits.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Fixtures through the engine.
void MakeTci(const std::string& path, int32_t w, int32_t h, uint32_t layerColour) {
  // The document has no owner and default paper settings. One filled layer is added to the new
  // picture, and later tests read such a file back with a layer count of 2. An ASSERT failing
  // inside this void helper leaves only the helper, so the calling test goes on.
  CPictureDocument doc(nullptr, PaperSettings{});
  ASSERT_TRUE(doc.NewPicture("fixture", w, h, 72, false));
  ASSERT_GE(doc.Paper().NewLayer(doc.Flow(), kModeNormal, layerColour, "fill"), 0);
  ASSERT_TRUE(doc.SaveNative(path).saved);
}

// A PNG whose upper half is red and lower half blue: a flipped display shows it upside down.
void MakeTwoBandPng(const std::string& path, int32_t w, int32_t h) {
  // With h/2 rows of red and h - h/2 rows of blue, an odd height still fills every row: for h = 7
  // that is 3 red rows and 4 blue ones.
  TMTC px(w, h);
  FillRect(px, {0, 0, w, h / 2}, 0xFFFF0000u);
  FillRect(px, {0, h / 2, w, h - h / 2}, 0xFF0000FFu);
  // The header gives the picture 72 dpi; only a result of Ok counts as a written fixture.
  ASSERT_EQ(pngSaveImage(path, MakeDibHeader(w, h, 72), px), GfxResult::Ok);
}

// Each test gets a fresh folder, a profile and a main window built without a settings store.
// Warnings, questions and given answers go through `notes_`, and information messages are
// collected in `infos_`.
class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test and removed first, so files left by an earlier
    // run or by another test cannot change the outcome.
    dir_ = test::OffscreenRoot() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The hook captures this fixture, so TearDown removes it again before the fixture is
    // destroyed.
    SetInformationHook([this](std::string_view t) { infos_.emplace_back(t); });
    form_ = std::make_unique<TMainForm>(profile_, nullptr);
    form_->resize(900, 700);
    // Any JPEG save takes its options from this stub, which accepts at once instead of showing a
    // modal options box.
    form_->jpegDialog = [](JpegOptions&) { return true; };
  }
  void TearDown() override {
    // Nothing may ask any more: the windows go without questions.
    for (TDrawWindow* w : form_->DrawWindows()) w->Doc().modified = false;
    // The form goes before the information hook is cleared, so messages sent while its windows
    // close still land in `infos_`.
    form_.reset();
    SetInformationHook({});
  }
  // Joins a file name onto the test's own folder with a slash.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The next file dialog answers with `path`.
  void AnswerDialog(const std::string& path) {
    // The handler stays installed until it is replaced. Every request is recorded, so tests can
    // check the filters, default suffix and proposed name, and every answer is `path` with filter
    // index 0.
    form_->fileDialog = [this, path](const FileDialogRequest& r) {
      requests_.push_back(r);
      return FileDialogAnswer{QString::fromStdString(path), 0};
    };
  }

  // The test's own folder, empty at the start of each test.
  std::string dir_;
  // The form holds this profile by reference; it is declared before `form_`, so it is destroyed
  // after the form.
  CAppProfile profile_;
  // It records warnings and questions and hands out the queued `answers` in order; being declared
  // before `form_`, it outlives the form.
  RecordingNotifySink notes_;
  // Information messages in the order they arrived, so `back()` is the latest one.
  std::vector<std::string> infos_;
  // Every file dialog request seen by the handler that AnswerDialog installs.
  std::vector<FileDialogRequest> requests_;
  // Declared last, so it is destroyed before every other member it uses.
  std::unique_ptr<TMainForm> form_;
};

// --- start-up ----------------------------------------------------------------------------------

TEST_F(Gui, StartsWithItsTitleAndPanels) {
  // The caption is checked before show(); the render variant of the title has one more word at its
  // end.
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Tintara4.06 Deva"));
  EXPECT_EQ(TMainForm::MainTitle(true), QString::fromUtf8("Tintara4.06 Deva Render!"));
  form_->show();
  // A fresh window shows zoom 100 % and rotation 0.0° before any picture is open.
  EXPECT_EQ(form_->Panel(shell::kZoomPanel)->text(), QStringLiteral("100%"));
  EXPECT_EQ(form_->Panel(shell::kRotationPanel)->text(), QString::fromUtf8("0.0°"));
  QStringList menus;
  for (QAction* a : form_->menuBar()->actions()) menus << a->text();
  // Menu captions carry their mnemonic, so the comparison includes the "(&F)" form.
  EXPECT_TRUE(menus.contains(QString::fromUtf8("ファイル(&F)")));
  EXPECT_TRUE(menus.contains(QString::fromUtf8("ウインドウ(&W)")));
  // Asserted first, so the shortcut check below never reads through a null action.
  ASSERT_NE(form_->Action("actFileNew"), nullptr);
  EXPECT_EQ(form_->Action("actFileNew")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(form_->Action("actFileSave")->text(), QString::fromUtf8("上書き保存(&S)"));
}

// The files given at start-up are held until the main window is first shown, then opened in the
// given order.
TEST_F(Gui, CommandLineFilesOpenAtTheFirstShow) {
  const std::string a = Path("a.tci"), b = Path("b.png");
  MakeTci(a, 16, 16, 0xFF000000u);
  MakeTwoBandPng(b, 8, 8);
  form_->SetStartupFiles({a, b});
  // Running the loop before show() shows that a pending event alone opens nothing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(form_->DrawWindows().empty());  // not before the window is shown
  form_->show();
  // The opens run after the show, so the test waits for both windows; the order of DrawWindows
  // matches the order of the list.
  ASSERT_TRUE(WaitFor([&] { return form_->DrawWindows().size() == 2; }));
  EXPECT_EQ(form_->DrawWindows()[0]->Doc().path, a);
  EXPECT_EQ(form_->DrawWindows()[1]->Doc().path, b);
  // Showing it again opens nothing more.
  form_->hide();
  form_->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->DrawWindows().size(), 2u);
}

// The resource table is global, so it is set back to an empty table at the end. The checks are
// EXPECTs, so that reset still runs when one fails.
TEST(ResourceTexts, CaptionsAndHintsOfTheCommands) {
  shell::ResourceTable t;
  t.texts["actFileOpen"] = "&Open...";
  t.texts["actFileOpen.hint"] = "Opens a picture";
  shell::SetResourceTable(t);
  CAppProfile profile;
  RecordingNotifySink notes;
  {
    // The form is scoped so it is destroyed before the table is cleared. A key with ".hint" fills
    // the status tip, and a command absent from the table keeps its built-in caption.
    TMainForm form(profile, nullptr);
    EXPECT_EQ(form.Action("actFileOpen")->text(), QStringLiteral("&Open..."));
    EXPECT_EQ(form.Action("actFileOpen")->statusTip(), QStringLiteral("Opens a picture"));
    EXPECT_EQ(form.Action("actFileNew")->text(), QString::fromUtf8("新規作成(&N)..."));
  }
  shell::SetResourceTable({});
}

TEST_F(Gui, CommandsFollowTheActivePicture) {
  form_->show();
  // Enabled states are worked out by UpdateCommands, so the test calls it after each change before
  // reading them.
  form_->UpdateCommands();
  // Without a picture only the commands that need none are on.
  EXPECT_TRUE(form_->Action("actFileNew")->isEnabled());
  EXPECT_FALSE(form_->Action("actFileSaveAs")->isEnabled());
  EXPECT_FALSE(form_->Action("actViewZoomIn")->isEnabled());
  TDrawWindow* w = form_->NewPicture(64, 64, 72, false);
  ASSERT_NE(w, nullptr);
  form_->UpdateCommands();
  // An untitled picture: Save As is the way to give it a file.
  EXPECT_FALSE(form_->Action("actFileSave")->isEnabled());
  EXPECT_TRUE(form_->Action("actFileSaveAs")->isEnabled());
  EXPECT_FALSE(form_->Action("actEditUndo")->isEnabled());
  // A new layer is a recorded step, which turns on Undo and Save Event.
  ASSERT_GE(w->Paper().NewLayer(w->Doc().Flow(), kModeNormal, 0xFF102030u, ""), 0);
  form_->UpdateCommands();
  EXPECT_TRUE(form_->Action("actEditUndo")->isEnabled());
  EXPECT_TRUE(form_->Action("actFileSaveEvent")->isEnabled());
  // The zoom commands and the panel.
  form_->Action("actViewZoomIn")->trigger();
  form_->RefreshStatus();
  EXPECT_EQ(form_->Panel(shell::kZoomPanel)->text(), QStringLiteral("125%"));
  form_->Action("actViewZoomCancel")->trigger();
  form_->RefreshStatus();
  EXPECT_EQ(form_->Panel(shell::kZoomPanel)->text(), QStringLiteral("100%"));
}

TEST_F(Gui, ZoomPanelOffersTheStepsAndHintsKeepThePanels) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(64, 64, 72, false);
  ASSERT_NE(w, nullptr);
  QMenu* steps = form_->ZoomMenu();
  // The menu runs from the largest step to the smallest, while the viewport's zoom index counts up
  // from 100 % at 0, so the fourth entry (300 %) is zoom index 6.
  ASSERT_EQ(steps->actions().size(), 18);
  EXPECT_EQ(steps->actions().front()->text(), QStringLiteral("800%"));
  EXPECT_EQ(steps->actions().back()->text(), QStringLiteral("6%"));
  steps->actions()[3]->trigger();  // 300 %
  EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), 6);
  EXPECT_EQ(form_->Panel(shell::kZoomPanel)->text(), QStringLiteral("300%"));
  // A status tip goes to the message panel, and the zoom panel stays visible beside it.
  QStatusTipEvent tip(QStringLiteral("a hint"));
  QApplication::sendEvent(form_.get(), &tip);
  EXPECT_EQ(form_->Panel(shell::kMessagePanel)->text(), QStringLiteral("a hint"));
  EXPECT_TRUE(form_->Panel(shell::kZoomPanel)->isVisible());
}

// --- new picture ---------------------------------------------------------------------------------

TEST_F(Gui, NewPictureDialogChecksItsValues) {
  // The dialog is checked on its own; the empty size is passed as given.
  TNewWindow dialog(profile_, QSize());
  struct Case {
    const char *w, *h, *dpi;
    bool accepted;
  } cases[] = {
      {"", "64", "72", false},    // a box left empty
      {"7", "64", "72", false},   // below 8 pixels
      {"64", "64", "50", false},  // resolution below 72
      {"64", "48", "96", true},
  };
  // Warnings and the result are reset for every case, so an accept in an earlier case cannot make
  // a later one pass.
  for (const Case& c : cases) {
    notes_.warnings.clear();
    dialog.setResult(QDialog::Rejected);
    dialog.WidthEdit()->setText(QString::fromUtf8(c.w));
    dialog.HeightEdit()->setText(QString::fromUtf8(c.h));
    dialog.ResolutionEdit()->setText(QString::fromUtf8(c.dpi));
    // accept() runs the checks: bad input leaves the result Rejected and gives exactly one kind of
    // outcome, a warning.
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.w << "x" << c.h << "@" << c.dpi;
    EXPECT_EQ(notes_.warnings.empty(), c.accepted) << c.w;
  }
  // Values hold the last accepted case, 64 x 48 at 96 dpi, since the rejected ones change nothing.
  EXPECT_EQ(dialog.Values().width, 64);
  EXPECT_EQ(dialog.Values().height, 48);
  EXPECT_EQ(dialog.Values().dpi, 96);
  // A change of unit converts the sizes shown: 64 px at 96 dpi = 0.67 in.
  dialog.UnitBox()->setCurrentIndex(1);
  EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("0.67"));
  // The typed-value check speaks while typing.
  dialog.WidthEdit()->setText(QStringLiteral("abc"));
  emit dialog.WidthEdit()->textEdited(QStringLiteral("abc"));
  EXPECT_EQ(dialog.TypingNote()->text(), QString::fromUtf8("不正な文字により数値を読みとれません！"));

  // The dialog's values go to NewPicture with its last flag set, and the new picture still counts
  // as unchanged.
  TDrawWindow* w =
      form_->NewPicture(dialog.Values().width, dialog.Values().height, dialog.Values().dpi, true);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Paper().Width(), 64);
  EXPECT_EQ(w->Paper().Height(), 48);
  EXPECT_FALSE(w->Doc().modified);
}

// --- open and save ---------------------------------------------------------------------------------

TEST_F(Gui, OpensAPictureFileAndListsItFirst) {
  const std::string file = Path("pic.tci");
  MakeTci(file, 64, 64, 0xFF2040C0u);
  form_->show();
  // On failure the first warning is printed, so the reason shows in the test log.
  TDrawWindow* w = form_->OpenFile(file);
  ASSERT_NE(w, nullptr) << (notes_.warnings.empty() ? "" : notes_.warnings.front());
  EXPECT_EQ(w->Paper().Width(), 64);
  // Two layers: the picture's first one plus the filled layer that MakeTci added.
  EXPECT_EQ(w->Paper().LayerCount(), 2);
  EXPECT_EQ(w->windowTitle(), QString::fromStdString(file));
  ASSERT_FALSE(form_->Recent().Paths().empty());
  EXPECT_EQ(form_->Recent().Paths().front(), file);
  // The same path again activates the open window rather than opening a second one.
  EXPECT_EQ(form_->OpenFile(file), w);
  EXPECT_EQ(form_->DrawWindows().size(), 1u);
}

TEST_F(Gui, OpenDialogRemembersItsFolderAndFilter) {
  const std::string file = Path("dlg.tci");
  MakeTci(file, 16, 16, 0xFF000000u);
  // The profile keeps the filter one higher than the dialog: 2 here becomes filterIndex 1 in the
  // request, and the answer's 4 is stored back as 5.
  profile_.fileIO.pictLoadExtIdx = 2;
  form_->fileDialog = [&](const FileDialogRequest& r) {
    requests_.push_back(r);
    return FileDialogAnswer{QString::fromStdString(file), 4};
  };
  form_->show();
  // A double click on the empty frame opens the dialog.
  QWidget* frame = form_->Mdi()->viewport();
  // A left double click on the empty frame of the window area is what brings up the open dialog.
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), frame->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &click);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].filterIndex, 1);
  EXPECT_EQ(requests_[0].filters.size(), 8);
  EXPECT_EQ(requests_[0].filters[1], QString::fromUtf8("Tintara 纸张图像 (*.tci) (*.tci)"));
  EXPECT_EQ(requests_[0].defaultSuffix, QStringLiteral("tci"));
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  // The folder of the chosen file is kept with a trailing slash for the next open.
  EXPECT_EQ(profile_.fileIO.loadPath, dir_ + "/");
  EXPECT_EQ(profile_.fileIO.pictLoadExtIdx, 5);
}

// Every case must fail with its own warning and leave no window. A case with empty content writes
// no file, so "missing.tci" is a path that does not exist.
TEST_F(Gui, OpenFailuresSayWhy) {
  struct Case {
    std::string name, content, warning;
  } cases[] = {
      {"missing.tci", "", "ファイルが見つかりません！\r\n    路径 = " + Path("missing.tci")},
      {"notes.txt", "x", Path("notes.txt") + " は未対応の形式です"},
      {"broken.te4", "not events", "イベントファイルとして開くことができません!"},
      // First-generation pictures are told apart by their first four bytes; this build has no
      // reader for the well-formed ones.
      {"other.vud", "WPB3....", "未知の形式です！"},
      {"short.vud", "WP", "未知の形式です！"},
      {"old.vud", "WPB2....", Path("old.vud") + " は未対応の形式です"},
      {"older.vud", "WPB ....", Path("older.vud") + " は未対応の形式です"},
  };
  for (const Case& c : cases) {
    notes_.warnings.clear();
    // fputs writes the text without its terminating zero, so the file holds exactly the characters
    // given.
    if (!c.content.empty()) {
      FILE* f = std::fopen(Path(c.name).c_str(), "wb");
      std::fputs(c.content.c_str(), f);
      std::fclose(f);
    }
    // The file is checked by its content and extension; ".vud" files shorter than four bytes count
    // as unknown, like an unmatched mark.
    EXPECT_EQ(form_->OpenFile(Path(c.name)), nullptr) << c.name;
    ASSERT_FALSE(notes_.warnings.empty()) << c.name;
    EXPECT_EQ(notes_.warnings.back(), c.warning);
    EXPECT_TRUE(form_->DrawWindows().empty()) << c.name;
  }
}

TEST_F(Gui, ShowsTheImageTheRightWayUp) {
  const std::string file = Path("bands.png");
  MakeTwoBandPng(file, 64, 64);
  form_->show();
  TDrawWindow* w = form_->OpenFile(file);
  ASSERT_NE(w, nullptr);
  // Maximised, the view is larger than the 64 x 64 picture, so the picture sits centred with frame
  // around it.
  w->showMaximized();
  QCoreApplication::processEvents();
  const QImage shot = w->View().viewport()->grab().toImage();
  // The picture sits centred in the view at 100 %.
  const int cx = shot.width() / 2, cy = shot.height() / 2;
  // At 100 % the picture spans cy - 32 to cy + 32, so 16 pixels above and below the centre fall in
  // the red and the blue band.
  EXPECT_EQ(QColor(shot.pixel(cx, cy - 16)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(cx, cy + 16)), QColor(0, 0, 255));
  // Zoomed in, the composite is stretched; zoomed out, the paper's own view buffer is drawn.
  // Both stay upright.
  for (bool in : {true, false}) {
    // Each run starts again from 100 % so that exactly one step is taken in or out.
    w->ZoomActual();
    in ? w->ZoomIn() : w->ZoomOut();
    QCoreApplication::processEvents();
    const QImage zoomed = w->View().viewport()->grab().toImage();
    // 12 pixels from the centre stays inside each band after one step in either direction.
    EXPECT_EQ(QColor(zoomed.pixel(cx, cy - 12)), QColor(255, 0, 0)) << in;
    EXPECT_EQ(QColor(zoomed.pixel(cx, cy + 12)), QColor(0, 0, 255)) << in;
  }
}

TEST_F(Gui, SavesAndReopens) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(64, 64, 72, false);
  ASSERT_NE(w, nullptr);
  ASSERT_GE(w->Paper().NewLayer(w->Doc().Flow(), kModeNormal, 0xFF30A050u, "green"), 0);
  // A new layer marks the picture changed; a successful Save As clears that again.
  EXPECT_TRUE(w->Doc().modified);
  const std::string file = Path("saved.tci");
  AnswerDialog(file);
  // Save As takes its file from the dialog stub; the one recorded request shows the native suffix
  // and a first filter ending in "(*.tci)".
  ASSERT_TRUE(form_->SaveAs(*w));
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].defaultSuffix, QStringLiteral("tci"));
  EXPECT_TRUE(requests_[0].filters.front().endsWith(QStringLiteral("(*.tci)")));
  EXPECT_FALSE(w->Doc().modified);
  EXPECT_EQ(infos_.back(), file + " として保存しました");
  // Overwriting asks first; No leaves the file as it is.
  notes_.answers = {ConfirmAnswer::No};
  EXPECT_FALSE(form_->Save(*w));
  EXPECT_EQ(notes_.questions.back(), "上書き保存してよろしいですか？\r    path = " + file);
  notes_.answers = {ConfirmAnswer::Yes};
  EXPECT_TRUE(form_->Save(*w));
  EXPECT_EQ(infos_.back(), "上書き保存しました (" + file + ")");
  // Closing is finished by the event loop, so the test waits until the list of picture windows is
  // empty before opening again.
  w->close();
  ASSERT_TRUE(WaitFor([&] { return form_->DrawWindows().empty(); }));
  TDrawWindow* again = form_->OpenFile(file);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Paper().LayerCount(), 2);
  // The layer's name comes back from the file, which shows that it was written.
  EXPECT_EQ(again->Paper().Layer(1)->name, "green");
}

TEST_F(Gui, TheProgramsSaveDialogAddsTheSuffix) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  // The real dialog is used here, so the save folder comes from the profile.
  profile_.fileIO.savePath = dir_ + "/";
  QString folder;
  // SaveAs blocks in the modal dialog's own loop; this zero-time timer runs inside that loop,
  // finds the dialog and answers it. An ASSERT in the lambda leaves only the lambda.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    folder = dialog->directory().absolutePath();
    // A name typed without an extension; the dialog adds the default suffix, giving "typed.tci".
    dialog->selectFile(QString::fromStdString(Path("typed")));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ASSERT_TRUE(form_->SaveAs(*w));
  EXPECT_EQ(folder.toStdString(), dir_);
  EXPECT_EQ(w->Doc().path, Path("typed.tci"));
  EXPECT_TRUE(fs::exists(Path("typed.tci")));
}

TEST_F(Gui, FlatSavesOfATransparentPictureAreOverWhite) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  // With the paper colour off the picture is transparent; a flat save composes it over white
  // without changing the picture.
  w->Paper().SetPaperColorOn(false);
  const std::string bmp = Path("flat.bmp");
  ASSERT_TRUE(form_->SaveByKind(*w, bmp, true));
  EXPECT_EQ(infos_.back(), "画像をビットマップで保存しました");
  EXPECT_EQ(w->Paper().PaperColorOn(), 0);  // the picture itself stays transparent
  GraphicsImage img;
  ASSERT_EQ(bmpGetImage(bmp, img), GfxResult::Ok);
  // Only the colour bits are compared, so any alpha in the file does not matter.
  EXPECT_EQ(*img.pixels.Pixel(3, 3) & 0x00FFFFFFu, 0x00FFFFFFu);
  // PNG and JPEG the same way; an unknown extension is refused with its message.
  EXPECT_TRUE(form_->SaveByKind(*w, Path("flat.png"), true));
  EXPECT_EQ(infos_.back(), "PNG形式で画像を保存しました");
  EXPECT_TRUE(form_->SaveByKind(*w, Path("flat.jpg"), true));
  EXPECT_EQ(infos_.back(), "画像をJPEGで保存しました");
  // The kind is chosen by the extension; ".gif" is refused with the unsupported-kind warning.
  EXPECT_FALSE(form_->SaveByKind(*w, Path("flat.gif"), true));
  EXPECT_EQ(notes_.warnings.back(), Path("flat.gif") + " は未対応の形式です");
}

TEST_F(Gui, AutomaticBmpNamesSkipUsedNumbers) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  profile_.fileIO.savePath = dir_ + "/";
  // The automatic name is year-month-day- plus a number, unpadded, as std::to_string writes it:
  // for example 2 and 7 give "-2-7-".
  const QDate d = QDate::currentDate();
  const std::string stem = dir_ + "/" + std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" +
                           std::to_string(d.day()) + "-";
  // Empty files numbered 0 and 1 already exist, so the first free number is 2 and that file must
  // be written with content.
  for (int i = 0; i < 2; ++i) {
    FILE* f = std::fopen((stem + std::to_string(i) + ".bmp").c_str(), "wb");
    std::fclose(f);
  }
  ASSERT_TRUE(form_->SaveAutoBmp(*w));
  EXPECT_TRUE(fs::file_size(stem + "2.bmp") > 0);
}

// --- event files -------------------------------------------------------------------------------------

TEST_F(Gui, ReplaysAnEventFileOnTheTick) {
  form_->show();
  TDrawWindow* w = form_->OpenFile(TINTARA_EXAMPLES_DIR "/first.te4");
  ASSERT_NE(w, nullptr) << (notes_.warnings.empty() ? "" : notes_.warnings.front());
  // The replay advances on the form's ticks, so the wait allows up to 20 s for the example to
  // finish.
  ASSERT_TRUE(WaitFor([&] { return !w->ReplayRunning(); }, 20000));
  // Once replayed, the picture keeps recording on top of the replayed events, which is why Save
  // Event is on again.
  EXPECT_TRUE(w->Doc().Appending()) << (notes_.warnings.empty() ? "" : notes_.warnings.front());
  EXPECT_EQ(w->Paper().Width(), 320);
  EXPECT_EQ(w->Paper().Height(), 240);
  EXPECT_GE(w->Paper().LayerCount(), 5);
  // After the replay the picture records on: its events can be saved again.
  form_->UpdateCommands();
  EXPECT_TRUE(form_->Action("actFileSaveEvent")->isEnabled());
  AnswerDialog(Path("again.te4"));
  // The events are written with the second argument false, then replayed in a new window and
  // compared by layer count.
  ASSERT_TRUE(form_->SaveEvent(*w, false));
  TDrawWindow* replay = form_->OpenFile(Path("again.te4"));
  ASSERT_NE(replay, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !replay->ReplayRunning(); }, 20000));
  EXPECT_EQ(replay->Paper().LayerCount(), w->Paper().LayerCount());
}

TEST_F(Gui, ReplaysAFirstGenerationEventFileWithoutTakingItsName) {
  // Paper 8 x 6 with a paper colour and one filled rectangle, then the end.
  std::vector<uint8_t> bytes;
  // Each record is appended to `bytes` in turn: paper size, paper colour, one rectangle, then the
  // end record.
  ASSERT_TRUE(EncodeOld(OldPaperSizeRecord{512, 8, 6}, bytes));
  ASSERT_TRUE(EncodeOld(OldPaperColourRecord{513, 0x00102030}, bytes));
  ASSERT_TRUE(EncodeOld(OldRectRecord{296, 0, 1, 1, 4, 3, 0x00112233}, bytes));
  ASSERT_TRUE(EncodeOld(OldEmptyRecord{kOldEndCode}, bytes));
  const std::string file = Path("old.zov");
  // The whole stream is written at once, so the open never sees a part-written file.
  ASSERT_TRUE(WriteFileAtomic(file, bytes.data(), bytes.size()));
  form_->show();
  TDrawWindow* w = form_->OpenFile(file);
  ASSERT_NE(w, nullptr) << (notes_.warnings.empty() ? "" : notes_.warnings.front());
  form_->UpdateCommands();
  // The replay may already be done after OpenFile, so the Play/Pause check only applies while it
  // still runs.
  if (w->ReplayRunning()) {
    EXPECT_FALSE(form_->Action("actEventPlayPause")->isEnabled());
  }
  ASSERT_TRUE(WaitFor([&] { return !w->ReplayRunning(); }));
  EXPECT_EQ(w->Paper().Width(), 8);
  EXPECT_EQ(w->Paper().Height(), 6);
  // The window keeps no path (Save goes to Save As), but the picture is titled by the file,
  // which is remembered among the recent ones.
  EXPECT_TRUE(w->Doc().path.empty());
  EXPECT_EQ(w->Paper().Title(), file);
  EXPECT_EQ(form_->Recent().Paths(), (std::vector<std::string>{file}));
  form_->UpdateCommands();
  EXPECT_FALSE(form_->Action("actFileSave")->isEnabled());
  AnswerDialog(Path("layer.png"));
  ASSERT_TRUE(form_->SaveLayer(*w));
  // The proposed layer name is the picture title's stem, "old", joined to the layer's name; an
  // untitled picture gets the layer name alone.
  EXPECT_EQ(requests_.back().proposedName, QString::fromUtf8("old_图层-0"));
}

TEST_F(Gui, ReplayingWindowsPauseAndStop) {
  form_->show();
  TDrawWindow* w = form_->OpenFile(TINTARA_EXAMPLES_DIR "/first.te4");
  ASSERT_NE(w, nullptr);
  // OpenFile only starts the replay; the steps come with later ticks, so it is still running here.
  ASSERT_TRUE(w->ReplayRunning());
  form_->UpdateCommands();
  // While it replays the picture is not edited or saved.
  EXPECT_FALSE(form_->Action("actFileSaveAs")->isEnabled());
  EXPECT_FALSE(form_->Action("actLayerDuplicate")->isEnabled());
  EXPECT_TRUE(form_->Action("actViewZoomIn")->isEnabled());
  EXPECT_FALSE(form_->Action("actEventPlayResume")->isEnabled());
  form_->Action("actEventPlayPause")->trigger();
  EXPECT_TRUE(w->Doc().ReplayPaused());
  const int before = w->Doc().ReplayProgress();
  // Ticks while paused leave the progress where it was.
  for (int i = 0; i < 5; ++i) form_->Tick();
  EXPECT_EQ(w->Doc().ReplayProgress(), before);
  form_->UpdateCommands();
  EXPECT_TRUE(form_->Action("actEventPlayResume")->isEnabled());
  EXPECT_NE(w->windowTitle().toStdString().find(" : 一時停止"), std::string::npos)
      << w->windowTitle().toStdString();
  // The stop is asked at the next step; No goes on replaying, Yes ends it as interrupted.
  form_->Action("actEventPlayStop")->trigger();
  EXPECT_TRUE(w->ReplayRunning());
  notes_.answers = {ConfirmAnswer::No};
  form_->Tick();
  ASSERT_EQ(notes_.questions.size(), 1u);
  EXPECT_EQ(notes_.questions.back(), "イベント再生の途中ですが、再生を終了しますか?");
  EXPECT_TRUE(w->ReplayRunning());
  form_->Action("actEventPlayStop")->trigger();
  notes_.answers = {ConfirmAnswer::Yes};
  form_->Tick();
  EXPECT_FALSE(w->ReplayRunning());
  const std::string caption = w->windowTitle().toStdString();
  // An interrupted replay's caption names the file, the interruption with its time in ms and then
  // append mode.
  EXPECT_NE(caption.find("first.te4 : イベント再生中断 ("), std::string::npos) << caption;
  EXPECT_NE(caption.find("ms) : 追記モード"), std::string::npos) << caption;
}

TEST_F(Gui, ReplayWithWaitsTakesOneStepPerTick) {
  form_->show();
  // With waits on, each Tick does a single step, so three ticks do not finish the example and the
  // replay is still running.
  form_->Action("actEventWait")->trigger();
  form_->UpdateCommands();
  EXPECT_TRUE(profile_.config.eventWait);
  EXPECT_TRUE(form_->Action("actEventWait")->isChecked());
  TDrawWindow* w = form_->OpenFile(TINTARA_EXAMPLES_DIR "/first.te4");
  ASSERT_NE(w, nullptr);
  form_->Tick();
  form_->Tick();
  form_->Tick();
  EXPECT_TRUE(w->ReplayRunning());
  // Switching waits off again lets the replay run to its end within WaitFor.
  form_->Action("actEventWait")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w->ReplayRunning(); }));
}

TEST_F(Gui, DisplaySwitchesAreCheckedWhileOn) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(32, 32, 72, false);
  ASSERT_NE(w, nullptr);
  // Each case reads one display switch of the picture, so triggering the action must flip the
  // state and its check mark must follow it.
  struct Case {
    const char* action;
    std::function<bool()> on;
  } cases[] = {
      {"actShowGrid", [&] { return w->Paper().GridOn(); }},
      {"actEditVisCanvasColor", [&] { return w->Paper().PaperColorOn(); }},
      {"actEditVisBGPattern", [&] { return w->Paper().ShowChecker(); }},
      {"actViewAntiAlias", [&] { return w->Paper().Viewport().Antialiased(); }},
  };
  for (const Case& c : cases) {
    QAction* a = form_->Action(c.action);
    ASSERT_NE(a, nullptr) << c.action;
    const bool before = c.on();
    a->trigger();
    form_->UpdateCommands();
    EXPECT_NE(c.on(), before) << c.action;
    EXPECT_EQ(a->isChecked(), c.on()) << c.action;
  }
  // Recording stops on request: the events can no longer be saved from this picture.
  form_->UpdateCommands();
  ASSERT_TRUE(form_->Action("actEventRecStop")->isEnabled());
  // Stopping the recording ends it for this picture, so Save Event goes off.
  form_->Action("actEventRecStop")->trigger();
  form_->UpdateCommands();
  EXPECT_FALSE(form_->Action("actFileSaveEvent")->isEnabled());
}

// --- closing --------------------------------------------------------------------------------------

TEST_F(Gui, ClosingAChangedPictureAsks) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(64, 64, 72, false);
  ASSERT_NE(w, nullptr);
  ASSERT_GE(w->Paper().NewLayer(w->Doc().Flow(), kModeNormal, 0xFF102030u, ""), 0);
  // The question names the picture's title in quotes.
  const std::string question = "\"" + w->Paper().Title() + "\" は変更されています。\r保存しますか？";
  notes_.answers = {ConfirmAnswer::Cancel};
  EXPECT_FALSE(w->close());
  ASSERT_EQ(notes_.questions.size(), 1u);
  EXPECT_EQ(notes_.questions[0], question);
  // Yes with a cancelled Save As keeps the window too.
  notes_.answers = {ConfirmAnswer::Yes};
  // An empty answer is a cancelled dialog: Yes then leads to no save, and the window stays.
  form_->fileDialog = [](const FileDialogRequest&) { return FileDialogAnswer{}; };
  EXPECT_FALSE(w->close());
  // The main window's close asks the same and stays when told to.
  notes_.answers = {ConfirmAnswer::Cancel};
  // The main window's close asks about each changed picture, and Cancel keeps both the form and
  // the picture.
  EXPECT_FALSE(form_->close());
  EXPECT_EQ(form_->DrawWindows().size(), 1u);
  notes_.answers = {ConfirmAnswer::No};
  EXPECT_TRUE(w->close());
  // Four questions so far: Cancel, Yes with the cancelled save, the main window's Cancel, and No.
  EXPECT_EQ(notes_.questions.size(), 4u);
  // An unchanged picture closes without a question.
  TDrawWindow* clean = form_->NewPicture(64, 64, 72, false);
  ASSERT_NE(clean, nullptr);
  // An unchanged picture closes without a question, so the count stays at four.
  EXPECT_TRUE(clean->close());
  EXPECT_EQ(notes_.questions.size(), 4u);
}

TEST_F(Gui, ReopeningAChangedPictureAsksBeforeDiscarding) {
  const std::string file = Path("re.tci");
  MakeTci(file, 32, 32, 0xFF000000u);
  form_->show();
  TDrawWindow* w = form_->OpenFile(file);
  ASSERT_NE(w, nullptr);
  ASSERT_GE(w->Paper().NewLayer(w->Doc().Flow(), kModeNormal, 0xFF102030u, ""), 0);
  notes_.answers = {ConfirmAnswer::No};
  // Opening the path of a changed open picture asks before discarding; No returns null and keeps
  // the window as it is.
  EXPECT_EQ(form_->OpenFile(file), nullptr);
  // Three layers: the two from the file plus the one added here.
  EXPECT_EQ(w->Paper().LayerCount(), 3);  // the changes stay
  EXPECT_EQ(notes_.questions.back(),
            w->Paper().Title() + "\rに加えられた変更を破棄して再読込していいですか?");
  // The same answer through the recent list keeps the entry: the file itself is fine.
  QAction* entry = nullptr;
  // Recent entries in the File menu carry their path in data(), which is how this one is found.
  for (QAction* a : form_->FileMenu()->actions())
    if (a->data().toString() == QString::fromStdString(file)) entry = a;
  ASSERT_NE(entry, nullptr);
  notes_.answers = {ConfirmAnswer::No};
  entry->trigger();
  EXPECT_EQ(form_->Recent().Paths(), (std::vector<std::string>{file}));
  EXPECT_EQ(w->Paper().LayerCount(), 3);
  notes_.answers = {ConfirmAnswer::Yes};
  // Yes reloads into a fresh window with the file's two layers; the old window goes through the
  // event loop, hence the wait for a single window.
  TDrawWindow* fresh = form_->OpenFile(file);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Paper().LayerCount(), 2);
  ASSERT_TRUE(WaitFor([&] { return form_->DrawWindows().size() == 1; }));
}

// --- lists and drops -------------------------------------------------------------------------------

TEST_F(Gui, WindowListShowsEveryPictureAndChecksTheActiveOne) {
  form_->show();
  TDrawWindow* a = form_->NewPicture(32, 32, 72, false);
  TDrawWindow* b = form_->NewPicture(32, 32, 72, false);
  ASSERT_TRUE(a && b);
  form_->RebuildWindowMenu();
  std::vector<QAction*> entries;
  for (QAction* x : form_->WindowMenu()->actions())
    if (x->isCheckable() && x->objectName().isEmpty()) entries.push_back(x);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0]->text().endsWith(a->windowTitle()));
  EXPECT_FALSE(entries[0]->isChecked());
  // The picture made last is the active one, so only its entry is checked.
  EXPECT_TRUE(entries[1]->isChecked());
  entries[0]->trigger();
  EXPECT_EQ(form_->ActiveDrawWindow(), a);
  form_->UpdateCommands();
  EXPECT_TRUE(form_->Action("actWindowCascade")->isEnabled());
}

TEST_F(Gui, RecentEntryOfADeletedFileGoesWithItsWarning) {
  const std::string keep = Path("keep.tci"), gone = Path("gone.tci");
  MakeTci(keep, 16, 16, 0xFF000000u);
  MakeTci(gone, 16, 16, 0xFF000000u);
  form_->show();
  ASSERT_NE(form_->OpenFile(keep), nullptr);
  ASSERT_NE(form_->OpenFile(gone), nullptr);
  // The newest file stands first in the recent list.
  ASSERT_EQ(form_->Recent().Paths(), (std::vector<std::string>{gone, keep}));
  // The windows are closed first, so the entry really tries to open the file and does not just
  // activate an open window.
  for (TDrawWindow* w : form_->DrawWindows()) w->close();
  fs::remove(gone);
  QAction* entry = nullptr;
  for (QAction* a : form_->FileMenu()->actions())
    if (a->data().toString() == QString::fromStdString(gone)) entry = a;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_FALSE(notes_.warnings.empty());
  EXPECT_EQ(notes_.warnings.back(), "ファイルが見つかりません！\r\n    路径 = " + gone);
  // A missing file gives its warning and loses its recent entry, while the others stay.
  EXPECT_EQ(form_->Recent().Paths(), (std::vector<std::string>{keep}));
  int listed = 0;
  // Only actions with a path in data() are recent entries, so exactly one must be left.
  for (QAction* a : form_->FileMenu()->actions()) listed += a->data().toString().isEmpty() ? 0 : 1;
  EXPECT_EQ(listed, 1);
}

TEST_F(Gui, DroppedFilesOpen) {
  const std::string file = Path("drop.png");
  MakeTwoBandPng(file, 16, 16);
  form_->show();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file)),
                QUrl::fromLocalFile(QString::fromStdString(Path("nothing.png")))});
  const QPoint inside = form_->Mdi()->geometry().center();
  // The drag must be accepted on entering, or no drop would follow.
  QDragEnterEvent enter(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(inside), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &drop);
  // Every dropped file is tried: the existing one opens and the missing one gives the not-found
  // warning.
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  EXPECT_EQ(form_->DrawWindows()[0]->Doc().path, file);
  ASSERT_EQ(notes_.warnings.size(), 1u);
  EXPECT_EQ(notes_.warnings[0], "ファイルが見つかりません！\r\n    路径 = " + Path("nothing.png"));
  // A dropped file that exists but does not open says so after its own reason.
  notes_.warnings.clear();
  FILE* f = std::fopen(Path("bad.png").c_str(), "wb");
  std::fputs("not a png", f);
  std::fclose(f);
  // A file that exists but cannot be read gives two warnings: first the reader's own reason, then
  // the dropped-file message.
  form_->OpenDropped({Path("bad.png")});
  ASSERT_EQ(notes_.warnings.size(), 2u);
  EXPECT_EQ(notes_.warnings[1], "画像ファイルを開くことができませんでした！\r    path = " + Path("bad.png"));
  EXPECT_EQ(form_->DrawWindows().size(), 1u);
}

// --- the picture window's view ------------------------------------------------------------------

TEST_F(Gui, WheelAndKeysZoomAboutTheCentre) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(64, 64, 72, false);
  ASSERT_NE(w, nullptr);
  QWidget* vp = w->View().viewport();
  auto wheel = [&](int delta) {
    // Only the vertical angle delta is set; a negative value is the wheel turned toward the user.
    QWheelEvent e(QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    return e.isAccepted();
  };
  // Toward the user zooms in; touchpad deltas count once they add up to a notch.
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), 1);
  // Half a notch (-60) is not handled and changes nothing, but it is kept, so a second half
  // completes a full notch and zooms in.
  EXPECT_FALSE(wheel(-60));
  EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), 1);
  EXPECT_TRUE(wheel(-60));
  EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), 2);
  EXPECT_TRUE(wheel(120));
  EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), 1);
  // At the largest step the wheel is not handled.
  w->Paper().Viewport().SetZoomIndex(9);
  EXPECT_FALSE(wheel(-120));
  EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), 9);
  w->ZoomActual();
  struct Key {
    int key;
    Qt::KeyboardModifiers mods;
    int32_t zoomAfter;
  } keys[] = {
      {Qt::Key_Equal, Qt::ControlModifier, 1}, {Qt::Key_F5, Qt::NoModifier, 2},
      {Qt::Key_Minus, Qt::ControlModifier, 1}, {Qt::Key_F6, Qt::NoModifier, 0},
      {Qt::Key_Equal, Qt::NoModifier, 0},  // without Ctrl "=" is no zoom key
  };
  for (const Key& k : keys) {
    QKeyEvent e(QEvent::KeyPress, k.key, k.mods);
    QApplication::sendEvent(&w->View(), &e);
    EXPECT_EQ(w->Paper().Viewport().ZoomIndex(), k.zoomAfter) << k.key;
  }
  // The zoom keeps the paper point at the centre in place: the picture stays centred.
  w->showMaximized();
  QCoreApplication::processEvents();
  // After four steps in, the paper point under the view's centre, (centre - origin) / zoom, must
  // still be the middle of the 64 x 64 paper, 32, within one pixel.
  for (int i = 0; i < 4; ++i) w->ZoomIn();
  const QSize c = w->View().DeviceClient();
  const double z = w->Paper().Viewport().ZoomFactor();
  EXPECT_NEAR((c.width() / 2.0 - w->Paper().Viewport().Origin().x) / z, 32, 1.0);
  EXPECT_NEAR((c.height() / 2.0 - w->Paper().Viewport().Origin().y) / z, 32, 1.0);
}

TEST_F(Gui, SelectionKeysChangeThePictureOnlyWhenItMayBeEdited) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(32, 32, 72, false);
  ASSERT_NE(w, nullptr);
  // A selection mask must exist before the selection can be switched on and off.
  ASSERT_GE(w->Paper().NewSelectionMask(-1), 0);
  auto press = [&](TDrawWindow* target, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&target->View(), &e);
  };
  const uint8_t enabled = w->Paper().SelectionEnabled(), visible = w->Paper().SelectionVisible();
  // Ctrl+Shift+E flips the selection on or off and Ctrl+Shift+H flips its visibility; both are
  // recorded steps, so Undo becomes possible.
  press(w, Qt::Key_E);
  EXPECT_NE(w->Paper().SelectionEnabled(), enabled);
  press(w, Qt::Key_H);
  EXPECT_NE(w->Paper().SelectionVisible(), visible);
  EXPECT_TRUE(w->Paper().CanUndoNow());  // recorded steps
  // Ctrl+Shift+S is Save As.
  AnswerDialog(Path("keys.tci"));
  press(w, Qt::Key_S);
  EXPECT_EQ(w->Doc().path, Path("keys.tci"));
  // While a window replays its picture is not changed from the keyboard.
  TDrawWindow* replay = form_->OpenFile(TINTARA_EXAMPLES_DIR "/first.te4");
  ASSERT_NE(replay, nullptr);
  ASSERT_TRUE(replay->ReplayRunning());
  // Paused or not, a replaying window refuses edits from the keyboard, so the selection state
  // stays as it was.
  form_->Action("actEventPlayPause")->trigger();
  const uint8_t before = replay->Paper().SelectionEnabled();
  press(replay, Qt::Key_E);
  EXPECT_EQ(replay->Paper().SelectionEnabled(), before);
  EXPECT_FALSE(replay->MayEdit());
}

TEST_F(Gui, CtrlF6StepsThroughThePictures) {
  form_->show();
  TDrawWindow* a = form_->NewPicture(32, 32, 72, false);
  TDrawWindow* b = form_->NewPicture(32, 32, 72, false);
  ASSERT_TRUE(a && b);
  // The picture made last is active, so the next picture after it in the cycle is the first one.
  ASSERT_EQ(form_->ActiveDrawWindow(), b);
  QKeyEvent e(QEvent::KeyPress, Qt::Key_F6, Qt::ControlModifier);
  QApplication::sendEvent(&b->View(), &e);
  EXPECT_EQ(form_->ActiveDrawWindow(), a);
  // With Ctrl, F6 changes windows and does not zoom out as F6 alone does.
  EXPECT_EQ(a->Paper().Viewport().ZoomIndex(), 0);  // Ctrl+F6 is no zoom
}

// --- a picture window and its owner ---------------------------------------------------------------

// What a picture window asked of the window that holds it, in order.
class FakeOwner : public IDrawWindowOwner {
 public:
  // A Save As is recorded, and `saves` decides whether it counts as done.
  bool SaveAs(TDrawWindow&) override {
    calls.push_back("save as");
    return saves;
  }
  void ViewChanged(TDrawWindow&) override { calls.push_back("view changed"); }
  void ReplayEnded(TDrawWindow&) override { calls.push_back("replay ended"); }
  void CycleWindows(bool next) override { calls.push_back(next ? "next window" : "previous window"); }
  void ShowMessage(const QString& text) override { calls.push_back("message " + text.toStdString()); }
  void ShowOption(const QString& text, std::optional<uint32_t>) override {
    calls.push_back("option " + text.toStdString());
  }
  void FitWindow(TDrawWindow&) override { calls.push_back("fit"); }
  // The tablet is never the input here, so focus changes need no tablet handling.
  bool TabletDrives() const override { return false; }
  void TabletFocusLost() override {}

  // Every request from the window in the order it came, as short fixed texts.
  std::vector<std::string> calls;
  // What SaveAs answers; false acts like a save that did not happen.
  bool saves = true;
};

TEST(DrawWindowOwner, HearsTheWindowsKeysViewAndCloseQuestion) {
  RecordingNotifySink notes;
  FakeOwner owner;
  // The window has no parent; a QPointer shows when it has been deleted.
  QPointer<TDrawWindow> w = new TDrawWindow(owner, PaperSettings{});
  ASSERT_TRUE(w->Doc().NewPicture("solo", 64, 64, 72, false));
  w->show();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<std::string> calls;
  } keys[] = {
      {Qt::Key_F6, Qt::ControlModifier, {"next window"}},
      {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, {"previous window"}},
      {Qt::Key_F5, Qt::NoModifier, {"view changed"}},  // zoom in about the centre
      {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, {"save as"}},
  };
  // Each key press must make exactly the listed requests and no others, so the record is cleared
  // before each one.
  for (const auto& k : keys) {
    owner.calls.clear();
    QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
    QApplication::sendEvent(&w->View(), &press);
    EXPECT_EQ(owner.calls, k.calls) << k.key;
  }
  // A changed picture asks before it closes: Yes saves through the owner first, and a save that
  // does not happen keeps the window.
  w->Doc().modified = true;
  owner.calls.clear();
  owner.saves = false;
  notes.answers = {ConfirmAnswer::Yes};
  // Yes asks the owner to save; since that fails the close is refused, and the record holds only
  // the Save As.
  EXPECT_FALSE(w->close());
  EXPECT_EQ(owner.calls, std::vector<std::string>{"save as"});
  ASSERT_EQ(notes.questions.size(), 1u);
  EXPECT_EQ(notes.questions[0], "\"solo\" は変更されています。\r保存しますか？");
  owner.saves = true;
  notes.answers = {ConfirmAnswer::Yes};
  EXPECT_TRUE(w->close());
  // Posted deferred deletions are run by hand, so the closed window's deletion shows through the
  // QPointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST_F(Gui, NewWindowsFitTheirPictureAndStepDiagonally) {
  form_->show();
  QCoreApplication::processEvents();
  TDrawWindow* a = form_->NewPicture(64, 48, 72, false);
  TDrawWindow* b = form_->NewPicture(64, 48, 72, false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pos(), QPoint(0, 0));
  // A second window is placed 24 pixels right and down from the first.
  EXPECT_EQ(b->pos(), QPoint(24, 24));
  // The view has room for the picture plus a margin of 80.
  EXPECT_EQ(a->View().viewport()->width(), 64 + 80);
  EXPECT_EQ(a->View().viewport()->height(), 48 + 80);
  // A picture larger than the area: the window stays inside it.
  TDrawWindow* big = form_->NewPicture(4000, 3000, 72, false);
  ASSERT_NE(big, nullptr);
  const QRect area(QPoint(0, 0), form_->Mdi()->viewport()->size());
  // A 4000 x 3000 picture would be larger than the area, so its window is kept inside the window
  // area.
  EXPECT_TRUE(area.contains(big->geometry())) << big->geometry().width() << "x" << big->geometry().height();
}

TEST_F(Gui, OverwriteFailuresSpeakOnceAndACancelledDialogNotAtAll) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  const std::string jpeg = Path("a.jpg");
  AnswerDialog(jpeg);
  ASSERT_TRUE(form_->SaveAs(*w));
  ASSERT_TRUE(fs::exists(jpeg));
  // The write time is kept to show that the later save left the file untouched.
  const auto written = fs::last_write_time(jpeg);
  // Cancelling the JPEG options is the user's choice, not a failed save.
  form_->jpegDialog = [](JpegOptions&) { return false; };
  notes_.warnings.clear();
  notes_.answers = {ConfirmAnswer::Yes};
  EXPECT_FALSE(form_->Save(*w));
  EXPECT_TRUE(notes_.warnings.empty());
  EXPECT_EQ(fs::last_write_time(jpeg), written);
  // A kind that cannot be written gives the overwrite failure alone, not the kind's own text too.
  const struct { std::string name; } cases[] = {{"b.vud"}, {"c.xyz"}};
  for (const auto& c : cases) {
    // Setting the path by hand makes Save take the overwrite route for a kind that cannot be
    // written.
    w->Doc().path = Path(c.name);
    notes_.warnings.clear();
    notes_.answers = {ConfirmAnswer::Yes};
    EXPECT_FALSE(form_->Save(*w)) << c.name;
    // Exactly one warning, the general overwrite failure, and not the unsupported-kind text as
    // well.
    EXPECT_EQ(notes_.warnings, (std::vector<std::string>{"上書き保存に失敗しました！"})) << c.name;
  }
}

TEST_F(Gui, EventOpenAsksForAnExistingFileFirst) {
  AnswerDialog(Path("missing.txt"));
  // The chosen file must exist before it is read; otherwise the not-found warning is given and
  // nothing opens.
  EXPECT_EQ(form_->OpenEvent(), nullptr);
  EXPECT_EQ(notes_.warnings,
            (std::vector<std::string>{"ファイルが見つかりません！\r\n    路径 = " + Path("missing.txt")}));
  FILE* f = std::fopen(Path("there.txt").c_str(), "wb");
  std::fputs("x", f);
  std::fclose(f);
  AnswerDialog(Path("there.txt"));
  EXPECT_EQ(form_->OpenEvent(), nullptr);
  // An existing file that is not an event stream is refused with its own warning.
  EXPECT_EQ(notes_.warnings.back(), "イベントファイルとして開くことができません!");
}

TEST_F(Gui, ARefusedProtectedSaveGivesItsOwnWarningOnly) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  // The stream in memory carries the protection mark already.
  CEventMngr& events = w->Doc().Events();
  std::vector<uint8_t> bytes;
  // The committed events are copied out, marked with the protection bit and written back, so the
  // stream in memory is protected already.
  ASSERT_TRUE(events.CopyOut(events.CommittedLength(), bytes));
  ASSERT_TRUE(MarkStateRecords(bytes, kProtectBit, true, false).walked);
  ASSERT_TRUE(events.Overwrite(0, bytes));
  notes_.answers = {ConfirmAnswer::Yes};
  AnswerDialog(Path("g.te4"));
  // A protected save of a stream already protected is refused with that warning alone and writes
  // no file.
  EXPECT_FALSE(form_->SaveEvent(*w, true));
  EXPECT_EQ(notes_.warnings, (std::vector<std::string>{kAlreadyProtectedText}));
  EXPECT_FALSE(fs::exists(Path("g.te4")));
}

TEST_F(Gui, StoppingTheRecordingAsksAndOffersASaveFirst) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  CEventMngr& events = w->Doc().Events();
  // A new picture records from the start.
  ASSERT_TRUE(events.Recording());
  const struct {
    const char* what;
    std::vector<ConfirmAnswer> answers;
    const char* dialogAnswer;  // nullptr: the save dialog is cancelled
    bool stops;
  } cases[] = {
      {"cancelled", {ConfirmAnswer::Cancel}, nullptr, false},
      {"save cancelled", {ConfirmAnswer::Ok, ConfirmAnswer::Yes}, nullptr, false},
      {"saved", {ConfirmAnswer::Ok, ConfirmAnswer::Yes}, "kept.te4", true},
  };
  for (const auto& c : cases) {
    notes_.answers = c.answers;
    notes_.questions.clear();
    // The handler answers with the case's file, or an empty answer for a cancelled dialog.
    form_->fileDialog = [&](const FileDialogRequest&) {
      return FileDialogAnswer{c.dialogAnswer ? QString::fromStdString(Path(c.dialogAnswer)) : QString(), 0};
    };
    EXPECT_EQ(form_->StopRecording(*w), c.stops) << c.what;
    EXPECT_EQ(events.Recording(), !c.stops) << c.what;
    ASSERT_FALSE(notes_.questions.empty());
    EXPECT_EQ(notes_.questions.front(),
              "イベント記録を終了します。\r一度終了すると、記録を再開することはできません!");
  }
  // After the stop is confirmed the second question offers to save the events.
  EXPECT_EQ(notes_.questions.back(), "今までのイベントを保存しますか?");
  EXPECT_TRUE(fs::exists(Path("kept.te4")));
  form_->UpdateCommands();
  EXPECT_FALSE(form_->Action("actEventRecStop")->isEnabled());
  // Answering No stops without a save.
  TDrawWindow* other = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(other, nullptr);
  notes_.answers = {ConfirmAnswer::Ok, ConfirmAnswer::No};
  // With No to the save offer no dialog may appear; this handler fails the test if one does.
  form_->fileDialog = [](const FileDialogRequest&) -> FileDialogAnswer {
    ADD_FAILURE() << "no save was wanted";
    return {};
  };
  EXPECT_TRUE(form_->StopRecording(*other));
  EXPECT_FALSE(other->Doc().Events().Recording());
}

TEST_F(Gui, TilingPutsThePicturesSideBySideOrAboveEachOther) {
  form_->show();
  TDrawWindow* a = form_->NewPicture(32, 32, 72, false);
  TDrawWindow* b = form_->NewPicture(32, 32, 72, false);
  ASSERT_TRUE(a && b);
  const QSize area = form_->Mdi()->viewport()->size();
  // A vertical tile splits the width and gives the rest to the second window: 901 pixels wide
  // gives 450 and 451.
  form_->Action("actWindowTileVertical")->trigger();
  EXPECT_EQ(a->geometry(), QRect(0, 0, area.width() / 2, area.height()));
  EXPECT_EQ(b->geometry(), QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height()));
  form_->Action("actWindowTileHorizontal")->trigger();
  EXPECT_EQ(a->geometry(), QRect(0, 0, area.width(), area.height() / 2));
  // A horizontal tile splits the height the same way.
  EXPECT_EQ(b->geometry(), QRect(0, area.height() / 2, area.width(), area.height() - area.height() / 2));
}

TEST_F(Gui, RotationPanelOffersAnglesAndTurnsTheView) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(64, 48, 72, false);
  ASSERT_NE(w, nullptr);
  QMenu* angles = form_->RotationMenu();
  ASSERT_FALSE(angles->actions().isEmpty());
  EXPECT_EQ(angles->actions().front()->text(), QString::fromUtf8("0.0°"));
  QAction* quarter = nullptr;
  for (QAction* a : angles->actions())
    if (a->text() == QString::fromUtf8("90.0°")) quarter = a;
  ASSERT_NE(quarter, nullptr);
  quarter->trigger();
  // The entry captioned 90.0° sets the viewport's angle to -90, the opposite sign to the caption.
  EXPECT_EQ(w->Paper().Viewport().NormalisedAngle(), -90.0f);
  EXPECT_EQ(form_->Panel(shell::kRotationPanel)->text(), QString::fromUtf8("90.0°"));
  // The turned view still shows the picture: its middle is the paper, not the frame colour.
  const QImage shown = w->View().viewport()->grab().toImage();
  const QColor frame = w->View().palette().color(QPalette::Dark);
  // The centre of the turned view must differ from the frame colour (the palette's Dark colour),
  // so the picture is still drawn.
  EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2), frame);
  angles->actions().front()->trigger();
  EXPECT_EQ(w->Paper().Viewport().NormalisedAngle(), 0.0f);
  EXPECT_EQ(form_->Panel(shell::kRotationPanel)->text(), QString::fromUtf8("0.0°"));
}

TEST_F(Gui, LayerAndEventSavesProposeTheirNames) {
  form_->show();
  TDrawWindow* w = form_->NewPicture(16, 16, 72, false);
  ASSERT_NE(w, nullptr);
  AnswerDialog(Path("layer.png"));
  ASSERT_TRUE(form_->SaveLayer(*w));
  // An untitled picture proposes the layer name alone; the suffix defaults to PNG.
  EXPECT_EQ(requests_.back().proposedName, QString::fromUtf8("图层-0"));
  EXPECT_EQ(requests_.back().defaultSuffix, QStringLiteral("png"));
  EXPECT_EQ(infos_.back(), "レイヤを保存しました");
  GraphicsImage img;
  ASSERT_EQ(pngGetImage(Path("layer.png"), img), GfxResult::Ok);
  EXPECT_EQ(img.pixels.Width(), 16);
  AnswerDialog(Path("titled.tci"));
  ASSERT_TRUE(form_->SaveAs(*w));
  AnswerDialog(Path("layer.tga"));
  // A TGA layer save is refused with a warning that names the extension, not the path.
  EXPECT_FALSE(form_->SaveLayer(*w));
  EXPECT_EQ(requests_.back().proposedName, QString::fromUtf8("titled_图层-0"));
  EXPECT_EQ(notes_.warnings.back(), ".tga は未対応の形式です");
  // A protected event save asks first; No writes nothing.
  notes_.answers = {ConfirmAnswer::No};
  AnswerDialog(Path("guarded.te4"));
  // A protected event save asks first; No writes nothing.
  EXPECT_FALSE(form_->SaveEvent(*w, true));
  EXPECT_FALSE(fs::exists(Path("guarded.te4")));
  notes_.answers = {ConfirmAnswer::Yes};
  ASSERT_TRUE(form_->SaveEvent(*w, true));
  // The proposed event name is the picture's file stem with ".te4".
  EXPECT_EQ(requests_.back().proposedName,
            QString::fromStdString(fs::path(Path("titled.te4")).stem().string() + ".te4"));
  // The protected copy replays in a window but can no longer be saved from it.
  TDrawWindow* replay = form_->OpenFile(Path("guarded.te4"));
  ASSERT_NE(replay, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !replay->ReplayRunning(); }));
  form_->UpdateCommands();
  // A picture replayed from a protected stream knows its source, and both Save As and Save Event
  // stay off for it.
  EXPECT_TRUE(replay->Doc().FromProtectedStream());
  EXPECT_FALSE(form_->Action("actFileSaveAs")->isEnabled());
  EXPECT_FALSE(form_->Action("actFileSaveEvent")->isEnabled());
}

// --- message boxes ----------------------------------------------------------------------------------

TEST(MessageBoxText, LineBreaksOnlyInTheBox) {
  // A bare CR and a CR LF both become one line feed for the box, and markup is left as it is.
  EXPECT_EQ(BoxText("a\rb\r\nc"), QStringLiteral("a\nb\nc"));
  EXPECT_EQ(BoxText("<b>x</b>"), QStringLiteral("<b>x</b>"));
  EXPECT_EQ(WarningCaption(), QString::fromUtf8("警告 (Tintara)"));
  // Each button set has its non-committal answer: No for Yes/No, and Cancel when Cancel is
  // offered.
  EXPECT_EQ(SafeAnswer(ConfirmButtons::YesNo), ConfirmAnswer::No);
  EXPECT_EQ(SafeAnswer(ConfirmButtons::YesNoCancel), ConfirmAnswer::Cancel);
  EXPECT_EQ(SafeAnswer(ConfirmButtons::OkCancel), ConfirmAnswer::Cancel);
}

TEST(MessageBoxes, WarningBoxIsPlainTextWithItsCaption) {
  // The real notify sink is put in place for this test and the previous one is restored after the
  // box.
  CQtNotifySink sink;
  INotifySink* old = SetNotifySink(&sink);
  QString caption, text;
  Qt::TextFormat format = Qt::RichText;
  // ShowWarning blocks in the box's own loop; this timer reads the box from inside that loop and
  // closes it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    format = box->textFormat();
    box->accept();
  });
  ShowWarning("<b>/tmp/a&b.tci</b>\rfailed");
  SetNotifySink(old);
  EXPECT_EQ(caption, QString::fromUtf8("警告 (Tintara)"));
  EXPECT_EQ(text, QStringLiteral("<b>/tmp/a&b.tci</b>\nfailed"));
  // Plain text shows the markup as written, so a path with "<" or "&" cannot be read as
  // formatting.
  EXPECT_EQ(format, Qt::PlainText);
}

// --- two processes ------------------------------------------------------------------------------------

class TwoProcesses : public Gui {
 protected:
  // Runs the program to its end, letting this process's event loop serve the socket meanwhile.
  int Run(const QStringList& args, const QString& workDir, int ms = 30000) {
    // The program is waited for through WaitFor rather than by blocking, so this process can still
    // serve its socket while the child talks to it. -1 means it never started, -2 that it was
    // killed after `ms`; otherwise it gives the exit code, and stderr is kept for messages.
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(TINTARA_EXE), args);
    if (!p.waitForStarted(5000)) return -1;
    if (!WaitFor([&] { return p.state() == QProcess::NotRunning; }, ms)) {
      p.kill();
      p.waitForFinished();
      return -2;
    }
    output_ = p.readAllStandardError().toStdString();
    return p.exitCode();
  }
  std::string output_;
};

TEST_F(TwoProcesses, SecondStartHandsRelativePathsOverInOrder) {
  MakeTci(Path("one.tci"), 16, 16, 0xFF000000u);
  MakeTci(Path("two.tci"), 24, 24, 0xFF000000u);
  // This process plays the running instance: the second process finds its socket and hands its
  // files over.
  CInstanceServer server;
  ASSERT_TRUE(server.Listen(InstanceServerPath()));
  server.openFile = [this](const std::string& p) { return form_->OpenFile(p) != nullptr; };
  int activations = 0;
  server.activate = [&] { ++activations; };
  form_->show();
  // The second start runs in the test folder, so its relative names become full paths there; it
  // must end with 0 once they are handed over.
  EXPECT_EQ(Run({QStringLiteral("one.tci"), QStringLiteral("two.tci")}, QString::fromStdString(dir_)), 0)
      << output_;
  ASSERT_TRUE(WaitFor([&] { return form_->DrawWindows().size() == 2; }));
  const std::vector<TDrawWindow*> windows = form_->DrawWindows();
  EXPECT_EQ(windows[0]->Doc().path, Path("one.tci"));
  EXPECT_EQ(windows[1]->Doc().path, Path("two.tci"));
  // The hand-over also asks the running instance to come to the front at least once.
  EXPECT_GE(activations, 1);
}

TEST_F(TwoProcesses, ASlowOrAskingOpenDoesNotKeepTheSecondStartWaiting) {
  CInstanceServer server;
  ASSERT_TRUE(server.Listen(InstanceServerPath()));
  QProcess second;
  std::vector<std::string> opened;
  bool endedWhileOpening = false;
  // The first path's open takes as long as a question box the user leaves open.
  server.openFile = [&](const std::string& path) {
    opened.push_back(path);
    if (opened.size() == 1)
      endedWhileOpening = WaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000);
    return true;
  };
  second.setWorkingDirectory(QString::fromStdString(dir_));
  second.start(QStringLiteral(TINTARA_EXE), {QStringLiteral("x.tci"), QStringLiteral("y.tci")});
  ASSERT_TRUE(second.waitForStarted(5000));
  ASSERT_TRUE(WaitFor([&] { return opened.size() == 2; }, 20000));
  EXPECT_TRUE(endedWhileOpening);
  EXPECT_EQ(second.exitCode(), 0);
  // Both paths arrive whole and in the order given on the command line.
  EXPECT_EQ(opened, (std::vector<std::string>{Path("x.tci"), Path("y.tci")}));
}

TEST_F(TwoProcesses, RenderRunNeverAsksTheRunningInstance) {
  CInstanceServer server;
  ASSERT_TRUE(server.Listen(InstanceServerPath()));
  int asked = 0;
  server.openFile = [&](const std::string&) { return ++asked, true; };
  server.activate = [&] { ++asked; };
  fs::copy_file(TINTARA_EXAMPLES_DIR "/first.te4", Path("first.te4"));
  fs::create_directories(Path("out"));
  // A render run is expected to end with 8 and to write its picture into the -O folder.
  EXPECT_EQ(Run({QStringLiteral("-render"), QString::fromStdString("-O" + Path("out")),
                 QStringLiteral("first.te4")},
                QString::fromStdString(dir_)),
            8)
      << output_;
  // No open and no activation reached the listening server.
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(fs::exists(Path("out/first.bmp")));
}

TEST_F(TwoProcesses, StartsWithTheCommandLineFileAndSavesTheSettingsAtTheEnd) {
  MakeTci(Path("start.tci"), 16, 16, 0xFF000000u);
  // The settings file under the configuration folder is removed first, so anything found there was
  // written by this run.
  const std::string conf = std::string(getenv("XDG_CONFIG_HOME")) + "/Norvane/Tintara4 Deva.conf";
  fs::remove(conf);
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir_));
  p.start(QStringLiteral(TINTARA_EXE), {QStringLiteral("start.tci")});
  ASSERT_TRUE(p.waitForStarted(5000));
  // It answers as the interactive instance once it runs (its files open at its first show).
  ASSERT_TRUE(WaitFor(
      [&] {
        // Polled until the new process answers a hand-over with no files, or ends; the assertion
        // below tells the two outcomes apart.
        return p.state() != QProcess::Running ||
               HandOverToRunningInstance(InstanceServerPath(), {}, 500) == HandOverResult::kHandedOver;
      },
      20000));
  ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
  // terminate() ends it as a session end would, so it must still leave with code 0 after writing
  // its settings.
  p.terminate();  // the end of a session: the windows close as the user would close them
  ASSERT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  // The recent list, written with the rest of the settings, names the opened file.
  FILE* f = std::fopen(conf.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Up to 64 KiB of the settings file is read and cut down to the bytes actually read.
  std::string text(1 << 16, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  EXPECT_NE(text.find("[fileMRU]"), std::string::npos) << text;
  EXPECT_NE(text.find(Path("start.tci")), std::string::npos) << text;
  EXPECT_NE(text.find("[window]"), std::string::npos) << text;
}

TEST_F(TwoProcesses, BatchRunTellsTheCallerNamedByW) {
  // The numbered server path plays the caller that -W names.
  CInstanceServer caller(0);
  ASSERT_TRUE(caller.Listen(NotifyServerPath(77)));
  std::vector<uint32_t> heard;
  caller.outcome = [&](uint32_t code) { heard.push_back(code); };
  fs::copy_file(TINTARA_EXAMPLES_DIR "/first.te4", Path("w.te4"));
  fs::create_directories(Path("out"));
  const QString out = QString::fromStdString("-O" + Path("out"));
  struct Case {
    QStringList args;
    int code;
  } cases[] = {
      {{QStringLiteral("-render"), QStringLiteral("-W77"), out, QStringLiteral("w.te4")}, 8},
      {{QStringLiteral("-viewer"), QStringLiteral("-W77"), QStringLiteral("w.te4")}, 13},
      {{QStringLiteral("-render"), QStringLiteral("-W77"), out, QStringLiteral("missing.te4")}, 10},
  };
  for (const Case& c : cases) {
    heard.clear();
    EXPECT_EQ(Run(c.args, QString::fromStdString(dir_)), c.code) << output_;
    ASSERT_TRUE(WaitFor([&] { return !heard.empty(); }, 5000)) << c.code;
    // One more round of the loop catches a second report if one was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, std::vector<uint32_t>{uint32_t(c.code)});  // exactly once
  }
}

TEST_F(TwoProcesses, WithoutADisplayItSaysSoInsteadOfAborting) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With no display variables and no platform set, the program has no screen to use.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TINTARA_EXE), {QStringLiteral("x.tci")});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  // It must end normally with code 2 and say "no display" on stderr rather than crash.
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().contains("no display"));
}

TEST_F(TwoProcesses, StaleSocketFileStillAllowsANormalStart) {
  // A socket file nobody listens on, as a killed instance leaves it.
  const QString path = InstanceServerPath();
  {
    // bind() creates the socket file, and closing without listen() leaves a file that nobody
    // answers.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    // addr{} zeroes the whole address, so a path shorter than sun_path stays terminated.
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd);
  }
  ASSERT_TRUE(QFileInfo::exists(path));
  QProcess first;
  first.setWorkingDirectory(QString::fromStdString(dir_));
  first.start(QStringLiteral(TINTARA_EXE), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  // It listens where the stale file was and answers as the interactive instance.
  const bool answered = WaitFor(
      [&] {
        return first.state() != QProcess::Running ||
               HandOverToRunningInstance(path, {}, 500) == HandOverResult::kHandedOver;
      },
      20000);
  const bool running = first.state() == QProcess::Running;
  // The process is killed before the checks, so it never outlives a failing one.
  first.kill();
  first.waitForFinished();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(running) << first.readAllStandardError().toStdString();
}

TEST(BatchNotify, TheCallerHearsTheOutcomeCode) {
  CInstanceServer caller(0);
  // The numbered path is what the sender reaches for number 4711.
  ASSERT_TRUE(caller.Listen(NotifyServerPath(4711)));
  std::vector<uint32_t> heard;
  caller.outcome = [&](uint32_t code) { heard.push_back(code); };
  bool sent = false;
  // The sender waits for its bytes to go out while this loop serves the caller's side.
  QTimer::singleShot(0, [&] { sent = SendBatchOutcome(4711, 11); });
  ASSERT_TRUE(WaitFor([&] { return !heard.empty(); }, 5000));
  EXPECT_TRUE(sent);
  EXPECT_EQ(heard, std::vector<uint32_t>{11});
  // Nobody listening under another number: the run goes on without telling anyone.
  EXPECT_FALSE(SendBatchOutcome(4712, 8, 200));
}

TEST(Frames, SplitAtTheirBoundaries) {
  QByteArray stream = EncodeFrame(FrameType::kOpen, QByteArrayLiteral("/a/b.tci")) +
                      EncodeFrame(FrameType::kQuery, EncodeInt(0));
  // Seven bytes are less than the first frame, so TakeFrame takes nothing and leaves the buffer as
  // it was.
  QByteArray part = stream.left(7);
  FrameType t;
  QByteArray payload;
  EXPECT_FALSE(TakeFrame(part, t, payload));  // incomplete: nothing taken
  EXPECT_EQ(part.size(), 7);
  // Whole frames are taken from the front in order, and the buffer is empty after the last one.
  ASSERT_TRUE(TakeFrame(stream, t, payload));
  EXPECT_EQ(t, FrameType::kOpen);
  EXPECT_EQ(payload, QByteArrayLiteral("/a/b.tci"));
  ASSERT_TRUE(TakeFrame(stream, t, payload));
  EXPECT_EQ(t, FrameType::kQuery);
  EXPECT_TRUE(stream.isEmpty());
  // The identity reads as the four characters in memory order.
  EXPECT_EQ(EncodeInt(kIdentityInteractive), QByteArrayLiteral("TT40"));
  EXPECT_EQ(EncodeInt(kIdentityViewer), QByteArrayLiteral("TTUw"));
  EXPECT_EQ(EncodeInt(kIdentityRender), QByteArrayLiteral("TTRe"));
}

}  // namespace
}  // namespace tintara
