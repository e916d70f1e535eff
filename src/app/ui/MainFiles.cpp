// The main window's file operations: the file dialogs, the general open operation, the saves
// by kind, the event files, and the recent-file list they all keep.
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QMenu>
#include <QSpinBox>

#include <filesystem>

#include "app/ui/MainForm.h"
#include "app/ui/MessageBoxes.h"
#include "app/ui/ShellCore.h"
#include "app/ui/dialogs/NewWindow.h"
#include "events/EventFile.h"
#include "platform/Strings.h"

namespace tintara {

namespace {

namespace fs = std::filesystem;

// This overload reads a C string as UTF-8; the other takes std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Returns the absolute folder with a trailing slash, for example "/home/u/pic.tci" gives
// "/home/u/"; a relative path is resolved against the current directory.
std::string FolderOf(const QString& path) { return QFileInfo(path).absolutePath().toStdString() + "/"; }

}  // namespace

// --- recent files -----------------------------------------------------------------------------

void TMainForm::RebuildRecentMenu() {
  // Without a file menu no recent entries are shown.
  if (!fileMenu_) return;
  for (QAction* a : recentActions_) {
    fileMenu_->removeAction(a);
    // deleteLater is needed because a recent entry's own trigger can reach here through OpenFile
    // and AddRecent; deleting that action at once would destroy it while its signal is still
    // running.
    a->deleteLater();
  }
  recentActions_.clear();
  int n = 0;
  for (const std::string& p : recent_.Paths()) {
    // Entries are numbered from 1 with a mnemonic, so "&1 /x/pic.tci" is chosen with Alt+1, in the
    // order recent_.Paths() gives.
    auto* a = new QAction(QStringLiteral("&%1 %2").arg(++n).arg(Q(p)), fileMenu_);
    a->setData(Q(p));
    // The path is captured by value, so it is still valid after the menu is rebuilt.
    connect(a, &QAction::triggered, this, [this, p] {
      // Keeping a changed window open instead of reloading it is no failure of the file.
      bool kept = false;
      if (!OpenFile(p, &kept) && !kept) RemoveRecent(p);
    });
    // With a null exitSeparator_, Qt appends the entry at the end of the menu.
    fileMenu_->insertAction(exitSeparator_, a);
    recentActions_.push_back(a);
  }
}

void TMainForm::SaveRecent() {
  // Without a store the list lives only in memory for this run.
  if (store_) recent_.Save(*store_);
}

void TMainForm::AddRecent(const std::string& path) {
  recent_.Add(path);
  SaveRecent();
  RebuildRecentMenu();
}

void TMainForm::RemoveRecent(const std::string& path) {
  // Nothing is saved or rebuilt when Remove reports the path was not in the list.
  if (recent_.Remove(path)) {
    SaveRecent();
    RebuildRecentMenu();
  }
}

// --- dialogs ----------------------------------------------------------------------------------

FileDialogAnswer TMainForm::AskFile(const FileDialogRequest& r) {
  // When the fileDialog callback is set, it answers instead of any dialog.
  if (fileDialog) return fileDialog(r);
  FileDialogAnswer answer;
  QFileDialog dialog(this, r.caption, r.folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(r.filters);
  // An index outside the list, such as -1, leaves the dialog's first filter chosen.
  if (r.filterIndex >= 0 && r.filterIndex < r.filters.size())
    dialog.selectNameFilter(r.filters[r.filterIndex]);
  // The suffix is applied inside the dialog, so that its overwrite question sees the real name.
  dialog.setDefaultSuffix(r.defaultSuffix);
  // A name typed without extension takes the chosen filter's own (the default one for "*.*").
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &r](const QString& filter) {
    // Example: "Pictures (*.tci *.png)" gives "*.tci" and so the suffix "tci"; "All (*.*)" gives
    // "*", which contains a star, so the request's default suffix is used; a filter with no "(" is
    // read from its start.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const QString first = filter.mid(open + 1).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(')'));
    const QString ext = first.startsWith(QStringLiteral("*.")) ? first.mid(2) : QString();
    dialog.setDefaultSuffix(ext.isEmpty() || ext.contains(QLatin1Char('*')) ? r.defaultSuffix : ext);
  });
  if (!r.proposedName.isEmpty()) dialog.selectFile(r.proposedName);
  // An empty path in the answer means cancelled; AskPath relies on this.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
  answer.path = dialog.selectedFiles().front();
  // indexOf gives -1 when the chosen filter is not among the request's filters.
  answer.filterIndex = int(r.filters.indexOf(dialog.selectedNameFilter()));
  return answer;
}

bool TMainForm::AskJpeg(JpegOptions& o) {
  if (jpegDialog) return jpegDialog(o);
  // In a batch run no dialog opens and the options stay as the caller filled them.
  if (TDrawWindow::BatchRun()) return true;
  QDialog dialog(this);
  dialog.setWindowTitle(Q("JPEG"));
  auto* quality = new QSpinBox(&dialog);
  quality->setRange(kJpegValueMin, kJpegValueMax);
  quality->setValue(profile_.fileIO.jpegQuality);
  auto* form = new QFormLayout(&dialog);
  form->addRow(Q(shell::kJpegQualityLabel), quality);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return false;
  // A quality the check rejects ends the save like a cancel.
  if (!CheckJpegOptionValues(quality->value(), 0)) return false;
  o.quality = quality->value();
  // The accepted quality becomes the profile's default for the next JPEG save; the progressive
  // setting is not changed here.
  profile_.fileIO.jpegQuality = o.quality;
  return true;
}

void TMainForm::RunNewPictureDialog() {
  const QImage clip = QApplication::clipboard()->image();
  // The dialog gets the clipboard picture's size, or an empty QSize when the clipboard holds no
  // image.
  TNewWindow dialog(profile_, clip.isNull() ? QSize() : clip.size(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const NewPictureValues& v = dialog.Values();
  NewPicture(v.width, v.height, v.dpi, dialog.Transparent());
}

std::string TMainForm::AskPath(FileDialogRequest r, std::string& folder, int32_t* filterIndex) {
  // The request is a copy, so setting its folder leaves the caller's value alone.
  r.folder = Q(folder);
  // The profile stores filter indices from 1 and the dialog counts from 0: a stored 2 selects
  // filter 1, and choosing filter 2 stores 3.
  if (filterIndex) r.filterIndex = *filterIndex - 1;
  const FileDialogAnswer a = AskFile(r);
  if (a.path.isEmpty()) return {};
  // The folder and the filter are remembered only when a file was chosen; a cancel keeps the last
  // folder.
  folder = FolderOf(a.path);
  if (filterIndex && a.filterIndex >= 0) *filterIndex = a.filterIndex + 1;
  return a.path.toStdString();
}

void TMainForm::RunOpenDialog() {
  const std::string path = AskPath(
      {.caption = Q(shell::kOpenCaption), .defaultSuffix = Q("tci"), .filters = shell::PictureOpenFilters()},
      profile_.fileIO.loadPath, &profile_.fileIO.pictLoadExtIdx);
  if (!path.empty()) OpenFile(path);
}

// --- open ---------------------------------------------------------------------------------------

void TMainForm::Remembered(TDrawWindow& w, const std::string& path, const std::string& title) {
  // The path may be empty while the title is a path, as with first-generation event files; the
  // recent list records the title.
  w.Doc().path = path;
  w.Doc().titled = true;
  w.Paper().SetTitle(title);
  w.RefreshCaption();
  AddRecent(title);
}

TDrawWindow* TMainForm::NewPicture(int32_t width, int32_t height, int32_t dpi, bool transparent) {
  TDrawWindow* w = CreateDrawWindow();
  // A failed document leaves a window that was never shown; deleting it, or a null pointer, needs
  // no question.
  if (!w || !w->Doc().NewPicture(NextDefaultTitle(), width, height, dpi, transparent)) {
    delete w;
    ShowWarning(shell::kNewWindowFailedText);
    return nullptr;
  }
  w->RefreshCaption();
  // The profile's maximise setting applies only when DrawWindows() holds a single window, as for
  // the first picture.
  if (DrawWindows().size() == 1 && profile_.window.childWinMax)
    w->showMaximized();
  else
    w->show();
  FitWindow(*w, true);
  ActivateWindow(w);
  return w;
}

TDrawWindow* TMainForm::OpenFile(const std::string& path, bool* kept) {
  if (kept) *kept = false;
  // This check also catches the empty path of an unsaved picture passed by Reopen.
  if (!fs::exists(fs::path(path))) {
    ShowWarning(shell::NotFoundMessage(path));
    return nullptr;
  }
  if (TDrawWindow* open = FindByPath(path)) {
    ActivateWindow(open);
    // An unchanged window already showing this file is activated and returned without reloading.
    if (!open->Doc().modified) return open;
    if (AskConfirm(shell::ReloadQuestion(open->Paper().Title()), ConfirmButtons::YesNo) !=
        ConfirmAnswer::Yes) {
      if (kept) *kept = true;
      return nullptr;
    }
    // Clearing modified before closing lets the window close without asking again; the file is
    // then read fresh from disk.
    open->Doc().modified = false;
    open->close();
  }
  const shell::FileKind kind = shell::FileKindOf(path);
  // A .vud file without the first-generation header is reported as an unknown format; one with the
  // header is reported as unsupported just below.
  if (kind == shell::kKindVud && !shell::HasFirstGenerationHeader(path)) {
    ShowWarning(shell::kUnknownFormatText);
    return nullptr;
  }
  // A well-formed first-generation picture has no reader in this build.
  if (kind == shell::kKindNone || kind == shell::kKindVud) {
    ShowWarning(shell::UnsupportedMessage(path));
    return nullptr;
  }
  TDrawWindow* w = CreateDrawWindow();
  if (!w) {
    ShowWarning(shell::kNewWindowFailedText);
    return nullptr;
  }
  bool ok = false;
  if (kind == shell::kKindTci) {
    const NativeLoadResult r = w->Doc().OpenNative(path);
    // The file counts as opened only when the load succeeded and the status is 0.
    ok = r.opened && r.status == 0;
    if (!ok) ShowWarning(OpenFailedMessage(path, r.status));
  } else if (kind == shell::kKindPsd) {
    // Damage the reader met has been shown; the picture opens with what could be read.
    const PsdLoadResult r = w->Doc().OpenPsd(path);
    ok = r.opened && r.status == 0;
    if (!ok) ShowWarning(OpenFailedMessage(path, r.status));
  } else if (shell::IsFlatImage(kind)) {
    const GfxResult r = w->Doc().OpenImage(path);
    ok = r == GfxResult::Ok;
    if (!ok) ShowWarning(shell::ImageOpenFailedMessage(path, ResultCode(r)));
  } else if (kind == shell::kKindZov) {
    // Replays get the batch flag so they can run without user interaction.
    ok = w->Doc().StartOldReplay(path, TDrawWindow::BatchRun()) == 0;
    if (!ok) ShowWarning(shell::kNotEventFileText);
  } else {
    ok = w->Doc().StartReplay(path, TDrawWindow::BatchRun()) == 0;
    if (!ok) ShowWarning(shell::kNotEventFileText);
  }
  if (!ok) {
    // Never shown: it goes at once, without a question.
    delete w;
    return nullptr;
  }
  w->show();
  // A first-generation event file is no file of this picture: the window does not keep its
  // path, but it is titled by it and remembered in the recent list like any other.
  Remembered(*w, kind == shell::kKindZov ? std::string() : path, path);
  FitWindow(*w, true);
  ActivateWindow(w);
  return w;
}

void TMainForm::OpenDropped(const std::vector<std::string>& paths) {
  // Missing files are warned about and skipped; a failed open gets this drop warning after
  // OpenFile's own.
  for (const std::string& p : paths) {
    if (!fs::exists(fs::path(p))) {
      ShowWarning(shell::NotFoundMessage(p));
      continue;
    }
    if (!OpenFile(p)) ShowWarning(shell::DropOpenFailedMessage(p));
  }
  // The main window comes forward even when nothing opened.
  BringToFront();
}

TDrawWindow* TMainForm::OpenEvent() {
  const std::string path = AskPath({.caption = Q(shell::kOpenEventCaption),
                                    .defaultSuffix = Q("te4"),
                                    .filters = shell::EventOpenFilters()},
                                   profile_.fileIO.eventPath, &profile_.fileIO.eventLoadExtIdx);
  if (path.empty()) return nullptr;
  if (!fs::exists(fs::path(path))) {
    ShowWarning(shell::NotFoundMessage(path));
    return nullptr;
  }
  // Only event streams go on to OpenFile, which would otherwise open other kinds as pictures.
  if (!shell::IsEventStream(shell::FileKindOf(path))) {
    ShowWarning(shell::kNotEventFileText);
    return nullptr;
  }
  return OpenFile(path);
}

// --- save ---------------------------------------------------------------------------------------

bool TMainForm::SaveByKind(TDrawWindow& w, const std::string& path, bool messages, std::string* done,
                           bool* cancelled) {
  // cancelled is set only when the JPEG dialog is refused.
  if (cancelled) *cancelled = false;
  const shell::FileKind kind = shell::FileKindOf(path);
  std::string success, failure;
  bool ok = false;
  switch (kind) {
    case shell::kKindTci: {
      const NativeSaveResult r = w.Doc().SaveNative(path);
      ok = r.saved;
      success = shell::SavedAsMessage(path);
      break;
    }
    case shell::kKindPsd: {
      // The PSD version comes from the profile.
      const int32_t s = w.Doc().SavePsd(path, profile_.fileIO.psdSaveVer);
      ok = s == 0;
      success = shell::SavedAsMessage(path);
      if (!ok) failure = PsdSaveFailedMessage(s);
      break;
    }
    case shell::kKindBmp:
      ok = w.Doc().SaveFlat(path, kind, nullptr) == GfxResult::Ok;
      success = shell::kSavedBmpText;
      break;
    case shell::kKindJpg: {
      JpegOptions o;
      o.quality = profile_.fileIO.jpegQuality;
      o.progressive = profile_.fileIO.jpegUseProgressive ? 1 : 0;
      // JPEG options start from the profile, and the dialog may change the quality.
      if (!AskJpeg(o)) {  // a cancelled dialog shows nothing
        if (cancelled) *cancelled = true;
        return false;
      }
      ok = w.Doc().SaveFlat(path, kind, &o) == GfxResult::Ok;
      success = shell::kSavedJpegText;
      break;
    }
    case shell::kKindPng:
      ok = w.Doc().SaveFlat(path, kind, nullptr) == GfxResult::Ok;
      success = shell::SavedFormatMessage("PNG");
      break;
    case shell::kKindVud:
      // .vud files are never written.
      failure = shell::kCannotSaveFormatText;
      break;
    default:
      failure = shell::UnsupportedMessage(path);
  }
  // Without messages the caller reports the outcome in its own words.
  if (messages) {
    if (ok)
      ShowInformation(success);
    else
      ShowWarning(failure.empty() ? shell::SaveFailedMessage(path) : failure);
  }
  if (ok) {
    // Only a native save clears modified; after any other kind the picture still counts as
    // changed.
    if (kind == shell::kKindTci) w.Doc().modified = false;
    // Every successful kind is added to the recent list, and its success text goes to done when
    // asked for.
    AddRecent(path);
    if (done) *done = success;
  }
  return ok;
}

bool TMainForm::Save(TDrawWindow& w) {
  const std::string path = w.Doc().path;
  // A picture without a path goes to Save As.
  if (path.empty()) return SaveAs(w);
  if (!profile_.fileIO.silentFileIO &&
      AskConfirm(shell::OverwriteQuestion(path), ConfirmButtons::YesNo) != ConfirmAnswer::Yes)
    return false;
  bool cancelled = false;
  // Messages are off so the overwrite wording replaces the generic one; a cancelled JPEG dialog
  // ends silently.
  if (!SaveByKind(w, path, false, nullptr, &cancelled)) {
    if (!cancelled) ShowWarning(shell::kOverwriteFailedText);
    return false;
  }
  const std::string done = shell::OverwrittenMessage(path);
  // In silent mode the result goes through ShowMessage instead of an information box.
  if (profile_.fileIO.silentFileIO)
    ShowMessage(Q(done));
  else
    ShowInformation(done);
  return true;
}

bool TMainForm::SaveAs(TDrawWindow& w) {
  // The proposed name is the title's stem, for example "/x/pic.tci" gives "pic"; no filter index
  // is passed, so the chosen filter is not remembered.
  const std::string path = AskPath({.save = true,
                                    .caption = Q(shell::kSaveAsCaption),
                                    .proposedName = Q(fs::path(w.Paper().Title()).stem().string()),
                                    .defaultSuffix = Q("tci"),
                                    .filters = shell::PictureSaveFilters()},
                                   profile_.fileIO.savePath);
  const bool ok = !path.empty() && SaveByKind(w, path, true);
  if (ok) {
    w.Doc().path = path;
    w.Doc().titled = true;
    // After a save the title becomes the full path.
    w.Paper().SetTitle(path);
  }
  // The caption is refreshed whether the save succeeded or not.
  w.RefreshCaption();
  return ok;
}

bool TMainForm::SaveAutoBmp(TDrawWindow& w) {
  const QDate today = QDate::currentDate();
  // The path is built from the save folder and today's date without a dialog; its kind, and so the
  // writer, follows from the extension.
  const std::string path =
      shell::AutoBmpPath(profile_.fileIO.savePath, today.year(), today.month(), today.day());
  return SaveByKind(w, path, true);
}

bool TMainForm::SaveLayer(TDrawWindow& w) {
  // An untitled picture passes an empty stem to LayerSaveName.
  const std::string stem = w.Doc().titled ? fs::path(w.Paper().Title()).stem().string() : std::string();
  const std::string path = AskPath({.save = true,
                                    .caption = Q(shell::kSaveLayerCaption),
                                    .proposedName = Q(shell::LayerSaveName(stem, w.Paper().ActiveIndex())),
                                    .defaultSuffix = Q("png"),
                                    .filters = shell::LayerSaveFilters()},
                                   profile_.fileIO.savePath);
  if (path.empty()) return false;
  const shell::FileKind kind = shell::FileKindOf(path);
  // Only BMP and PNG are accepted; any other choice is reported by its extension, for example
  // ".jpg".
  if (kind != shell::kKindBmp && kind != shell::kKindPng) {
    ShowWarning(shell::UnsupportedMessage(fs::path(path).extension().string()));
    return false;
  }
  // The flag passed is true only for PNG.
  const GfxResult g = w.Doc().SaveLayer(path, w.Paper().ActiveIndex(), kind == shell::kKindPng);
  if (g == GfxResult::Ok) {
    ShowInformation(shell::kLayerSavedText);
    return true;
  }
  ShowWarning(g == GfxResult::NoMemory ? std::string(kOutOfMemoryText)
                                       : std::string(shell::kLayerSaveFailedText));
  return false;
}

bool TMainForm::SaveEvent(TDrawWindow& w, bool guarded) {
  // A guarded save asks first, and a refusal ends it before the file dialog.
  if (guarded && AskConfirm(shell::GuardQuestion(), ConfirmButtons::YesNo) != ConfirmAnswer::Yes)
    return false;
  const std::string path = AskPath({.save = true,
                                    .caption = Q(shell::kSaveEventCaption),
                                    .proposedName = Q(fs::path(w.Paper().Title()).stem().string() + ".te4"),
                                    .defaultSuffix = Q("te4"),
                                    .filters = shell::EventSaveFilters()},
                                   profile_.fileIO.eventPath);
  if (path.empty()) return false;
  const int32_t result = w.Doc().SaveEvents(path, guarded);
  // A refused protection has said why already.
  if (result == kEvProtectRefused) return false;
  if (result != kEvOk) {
    ShowWarning(shell::SaveFailedMessage(path));
    return false;
  }
  return true;
}

bool TMainForm::StopRecording(TDrawWindow& w) {
  // Only OK continues; Cancel keeps the recording.
  if (AskConfirm(shell::kStopRecordingQuestion, ConfirmButtons::OkCancel) != ConfirmAnswer::Ok) return false;
  // The events go for good: when the user wants them kept, a save that does not happen
  // leaves the recording as it was.
  if (AskConfirm(shell::kSaveEventsFirstQuestion, ConfirmButtons::YesNo) == ConfirmAnswer::Yes &&
      !SaveEvent(w, false))
    return false;
  // A No to the save question reaches here without saving.
  w.Doc().Recorder().StopAndClear();
  return true;
}

void TMainForm::OpenStartupFiles() {
  // Files open in order and each failure is reported by OpenFile; clearing the list means a second
  // call opens nothing.
  for (const std::string& f : startupFiles_) OpenFile(f);
  startupFiles_.clear();
  BringToFront();
}

}  // namespace tintara
