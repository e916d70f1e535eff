/*
 * Holds one picture's paper, flow image, event stream and recorder, and drives its loading,
 * replaying and saving. Paper operations reach the recorder through the Journal, which also marks
 * the picture modified; live strokes reach the recorder through strokeLink_. NewPicture and
 * OpenNative attach the journal so that edits are recorded, while OpenImage and OpenPsd leave it
 * off. A replay starts with StartReplay or StartOldReplay, which reset the replay clock and build
 * a player. The window's timer then calls StepReplay until the stream ends, stalls or is stopped,
 * and FinishReplay runs once at that end, handing the picture back to recording when the
 * current-generation player allows it.
 */
#include "app/PictureDocument.h"

#include <algorithm>
#include <filesystem>

#include "app/ShellRules.h"
#include "events/EventFile.h"
#include "events/PictureFile.h"
#include "pixel/ColorOps.h"

namespace tintara {

namespace {

namespace fs = std::filesystem;

// A resolution the paper accepts for an image that carries none.
constexpr int32_t kFallbackDpi = 72;

// The file name without its folder and extension becomes the picture's title.
std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

}  // namespace

// ownPen_ is declared before pen_, so it already exists when pen_ binds to it. The stroke members
// declared after pen_ use whichever pen was chosen.
CPictureDocument::CPictureDocument(IPaperHost* host, const PaperSettings& settings, CLivePen* pen)
    : paper_(host, settings),
      ownPen_(pen ? nullptr : std::make_unique<CLivePen>()),
      pen_(pen ? *pen : *ownPen_) {
  // Live strokes report to the recorder through strokeLink_.
  strokes_.SetRecorder(&strokeLink_);
}

PointerResult CPictureDocument::StrokeSample(const tintara::StrokeSample& s, double zoomFactor,
                                             int32_t zoomStep) {
  // No stroke is drawn while a replay owns the paper or before the paper is set up.
  if (Replaying() || !paper_.Initialised()) return PointerResult::kIgnored;
  if (!strokes_.Running()) {
    // The pen's manager settings as the user has them now; a stroke keeps its own.
    strokes_.SetParams(pen_.params);
    strokes_.SetInterpolationMode(pen_.interpolation);
  }
  PointerState state;
  state.zoomFactor = zoomFactor;
  state.zoomStep = zoomStep;
  // The stroke is recorded only while the event stream records.
  const PointerResult r = strokes_.PointerSample(s, state, events_.Recording());
  // Only samples that drew mark the picture modified; dropped samples do not.
  if (r == PointerResult::kBegan || r == PointerResult::kContinued) modified = true;
  return r;
}

bool CPictureDocument::StrokeUp(float x, float y) {
  if (!strokes_.Running()) return false;
  PointerState state;
  // Pen-up takes the zoom from the paper's viewport, not from the caller.
  state.zoomFactor = paper_.Viewport().ZoomFactor();
  state.zoomStep = paper_.Viewport().ZoomIndex();
  return strokes_.PointerUp(x, y, state, events_.Recording());
}

CPictureDocument::~CPictureDocument() {
  // The players and the journal go before the paper that points at them.
  player_.reset();
  oldPlayer_.reset();
  // journal_ is declared after paper_, so it is destroyed before the paper; the paper drops its
  // pointer to it first.
  paper_.SetJournal(nullptr);
}

// True only while recording and with at least one committed entry.
bool CPictureDocument::HasEvents() const { return events_.Recording() && events_.CommittedLength() > 0; }

bool CPictureDocument::NewPicture(const std::string& title, int32_t width, int32_t height, int32_t dpi,
                                  bool transparent) {
  if (!paper_.Created()) return false;
  paper_.SetLevel(paper_.Settings().strokeLevel);
  // Recording starts and the journal is attached before the paper is made, so the creation is the
  // stream's first operation. On failure both are undone, so no half-started stream is left.
  if (!recorder_.StartRecording(paper_.Settings().undoMax)) return false;
  paper_.SetJournal(&journal_);
  if (!paper_.NewPaper(title, flow_, transparent, false, dpi, {width, height})) {
    paper_.SetJournal(nullptr);
    recorder_.StopAndClear();
    return false;
  }
  // Layer 0 becomes the active layer of the new picture.
  paper_.ActivateLayer(flow_, 0);
  modified = false;
  return true;
}

NativeLoadResult CPictureDocument::OpenNative(const std::string& file) {
  bool appending = false;
  // The loader receives the recorder and reports through appending whether recording carries on
  // after the file's events.
  NativeLoadResult r = LoadPicture(file, paper_, flow_, recorder_, true, &appending);
  if (r.opened) {
    // The journal is attached only when the file opened. appending_ is taken either way and stays
    // false unless the loader set it.
    paper_.SetJournal(&journal_);
    paper_.SetTitle(StemOf(file));
    modified = false;
  }
  appending_ = appending;
  return r;
}

GfxResult CPictureDocument::OpenImage(const std::string& file) {
  if (!paper_.Created()) return GfxResult::NoMemory;
  std::string ext = fs::path(file).extension().string();
  // The extension is lower-cased so ".PNG" and ".Png" match. Any other extension stays
  // Unsupported.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  GraphicsImage image;
  GfxResult r = GfxResult::Unsupported;
  if (ext == ".bmp")
    r = bmpGetImage(file, image);
  else if (ext == ".jpg" || ext == ".jpeg")
    r = jpegGetImage(file, image);
  else if (ext == ".png")
    r = pngGetImage(file, image);
  if (r != GfxResult::Ok) return r;
  const int32_t w = image.pixels.Width(), h = image.pixels.Height();
  paper_.SetLevel(paper_.Settings().strokeLevel);
  // An image without a resolution gets 72 dpi.
  if (!paper_.NewPaper(StemOf(file), flow_, false, false, image.dpi > 0 ? image.dpi : kFallbackDpi, {w, h}))
    return GfxResult::NoMemory;
  CLayerData* layer = paper_.Layer(0);
  // The copy below needs layer 0 held by the flow and a work image at least as large as the image.
  if (!layer || !flow_.Holds(*layer) || flow_.work.Width() < w || flow_.work.Height() < h)
    return GfxResult::NoMemory;
  CopyRect(flow_.work, {0, 0}, image.pixels, image.pixels.Bounds());
  // The journal is not attached here, so filling layer 0 is not recorded.
  paper_.CommitRect(flow_, 0, true, {0, 0, w, h});
  paper_.FinishWholeLayerEdit(flow_, 0);
  paper_.InvalidateView(false);
  modified = false;
  return GfxResult::Ok;
}

PsdLoadResult CPictureDocument::OpenPsd(const std::string& file) {
  if (!paper_.Created()) return {kFileNoMemory, 0, false};
  paper_.SetLevel(paper_.Settings().strokeLevel);
  PsdLoadResult r = LoadPsdFile(file, paper_, flow_);
  if (r.opened) {
    paper_.SetTitle(StemOf(file));
    paper_.InvalidateView(false);
    modified = false;
  }
  return r;
}

int32_t CPictureDocument::StartReplay(const std::string& file, bool batch) {
  // 1 is the code for a paper that was never created.
  if (!paper_.Created()) return 1;
  const int32_t loaded = LoadEventFile(file, events_);
  if (loaded != 0) return loaded;
  // The stroke engine is built first because the player takes a pointer to it.
  replayStrokes_ = std::make_unique<CReplayStrokeEngine>(paper_, flow_);
  player_ = std::make_unique<CEventPlayer>(paper_, flow_, events_, replayStrokes_.get());
  BeginReplayClock();
  // The starting colour, low 24 bits only, so that TakeReplayColour reports only later changes.
  replayColour_ = replayStrokes_->Stroke().Colour() & 0x00FFFFFF;
  const int32_t started = player_->Start(StemOf(file), batch);
  if (started != 0) {
    // Both are dropped on failure, so Replaying() is false again.
    player_.reset();
    replayStrokes_.reset();
    return started;
  }
  paper_.SetTitle(StemOf(file));
  // The stream forgets its protection when it cannot be continued; the paper keeps it.
  if (events_.protectedStream) paper_.MarkProtectedReplay();
  // A stream that ends at its first step is finished at once.
  if (player_->Ended()) FinishReplay();
  return 0;
}

int32_t CPictureDocument::StartOldReplay(const std::string& file, bool batch) {
  if (!paper_.Created()) return 1;
  // 2 marks a file the packet reader could not load.
  if (!oldPackets_.Load(file)) return 2;
  oldPlayer_ = std::make_unique<CEventOldPlayer>(paper_, flow_, oldPackets_);
  BeginReplayClock();
  const int32_t started = oldPlayer_->Start(StemOf(file), batch);
  if (started != 0) {
    oldPlayer_.reset();
    return started;
  }
  paper_.SetTitle(StemOf(file));
  if (oldPlayer_->Protected()) paper_.MarkProtectedReplay();
  if (oldPlayer_->Ended()) FinishReplay();
  return 0;
}

int32_t CPictureDocument::ReplayToEnd(const std::string& file, bool old) {
  const int32_t started = old ? StartOldReplay(file, false) : StartReplay(file, false);
  if (started != 0) return started;
  // end stays kEnded when the start already reached the end.
  StepResult end = StepResult::kEnded;
  bool incomplete = false;
  if (old) {
    if (!oldPlayer_->Ended()) end = oldPlayer_->RunToEnd();
    // A packet the old player could not replay ends it early: the picture is not the stream's.
    incomplete = oldPlayer_->Incomplete() || oldPlayer_->Failed();
  } else {
    if (!player_->Ended()) end = player_->RunToEnd();
    incomplete = player_->Incomplete();
  }
  FinishReplay();
  // An incomplete stream reports -1 even when the steps ended; this outranks the 6 of a failed
  // run.
  if (incomplete) return -1;
  return end == StepResult::kEnded ? 0 : 6;
}

void CPictureDocument::PauseReplay() {
  // Only the current-generation player pauses; a first-generation replay ignores the call.
  if (Replaying() && player_) player_->Pause();
}

void CPictureDocument::ResumeReplay() {
  if (Replaying() && player_) player_->Resume();
}

void CPictureDocument::StopReplay() {
  if (!Replaying()) return;
  // interrupted_ changes the caption shown after the end.
  interrupted_ = true;
  if (oldPlayer_) {
    oldPlayer_->Stop();
  } else if (player_->InStroke() && !stalled_) {
    player_->FinishStroke();
  }
  FinishReplay();
}

void CPictureDocument::BeginReplayClock() {
  // The times read -1 until set: StepReplay sets the start on its first call and records the time
  // of each step.
  replayDone_ = stalled_ = interrupted_ = false;
  replayed_ = true;
  replayStartMs_ = lastStepMs_ = lastCaptionMs_ = replayEndMs_ = -1;
}

void CPictureDocument::FinishReplay() {
  // replayDone_ turns a second call into a no-op, such as the one ReplayToEnd makes after
  // StartReplay has already finished a stream.
  if (replayDone_) return;
  replayDone_ = true;
  // The end is the last step's time, or -1 when no step ran.
  replayEndMs_ = lastStepMs_;
  // A first-generation stream is not continued: the picture goes on without recording.
  if (player_) {
    // The player decides whether recording continues. The journal is attached either way, so later
    // operations reach the recorder.
    appending_ = player_->EnterAppendMode(recorder_);
    paper_.SetJournal(&journal_);
  }
  paper_.RecompositeAll(true);
  paper_.InvalidateView(false);
}

ReplayTick CPictureDocument::StepReplay(bool wait, int64_t nowMs) {
  if (!Replaying()) return ReplayTick::kIdle;
  if (replayStartMs_ < 0) replayStartMs_ = nowMs;
  // Pacing: with the last step at 100 ms and now at 115 ms, a current replay waits (15 < 20) while
  // a first-generation one steps (15 >= 8).
  if (wait && lastStepMs_ >= 0 && nowMs - lastStepMs_ < (oldPlayer_ ? 8 : 20)) return ReplayTick::kIdle;
  // The time is stored before the stalled and paused tests, so those calls are paced too.
  lastStepMs_ = nowMs;
  if (stalled_) return ReplayTick::kFailed;
  // Pausing applies only to the current-generation player.
  if (player_ && player_->Paused()) return ReplayTick::kIdle;
  const StepResult r = player_ ? player_->Step(wait) : oldPlayer_->Step();
  if (r == StepResult::kEnded) {
    FinishReplay();
    return ReplayTick::kEnded;
  }
  if (r == StepResult::kFailed) {
    // A first-generation replay ends at a packet it cannot replay; the current one stalls
    // there so the user sees where it stopped.
    if (oldPlayer_) {
      FinishReplay();
      return ReplayTick::kEnded;
    }
    stalled_ = true;
    paper_.InvalidateView(false);
    return ReplayTick::kFailed;
  }
  paper_.InvalidateView(false);
  // kIdle from the player passes through; any other result counts as running.
  return r == StepResult::kIdle ? ReplayTick::kIdle : ReplayTick::kRunning;
}

std::optional<uint32_t> CPictureDocument::TakeReplayColour() {
  if (!replayStrokes_ || !Replaying()) return std::nullopt;
  // The top byte is masked off so that only changes to the colour count.
  const uint32_t colour = replayStrokes_->Stroke().Colour() & 0x00FFFFFF;
  if (colour == replayColour_) return std::nullopt;
  replayColour_ = colour;
  return colour;
}

int32_t CPictureDocument::ReplayProgress() const {
  if (player_) return player_->ProgressPercent();
  // 100 when no replay was started.
  return oldPlayer_ ? oldPlayer_->ProgressPercent() : 100;
}

bool CPictureDocument::ReplayCaptionDue(int64_t nowMs) {
  // The first call is always due; after that, a call is due once 1000 ms have passed.
  if (lastCaptionMs_ >= 0 && nowMs - lastCaptionMs_ < 1000) return false;
  lastCaptionMs_ = nowMs;
  return true;
}

std::string CPictureDocument::ReplayCaption(int64_t nowMs) const {
  if (!replayed_) return {};
  const std::string& name = paper_.Title();
  // Example: a replay that ended at its start ran no step, so start and end are -1. start becomes
  // now, and the elapsed time is max(-1, now) - now = 0.
  const int64_t start = replayStartMs_ < 0 ? nowMs : replayStartMs_;
  const int32_t ms =
      int32_t(std::max<int64_t>(0, (Replaying() ? nowMs : std::max(replayEndMs_, start)) - start));
  // A first-generation replay has a single caption form. Otherwise the order is: ended, stalled,
  // paused, running.
  if (oldPlayer_) return shell::OldReplayCaption(name, Replaying(), interrupted_, ReplayProgress(), ms);
  if (!Replaying()) return shell::ReplayEndCaption(name, interrupted_, appending_, ms);
  if (stalled_) return shell::ReplayStalledCaption(name, ReplayProgress(), ms);
  if (ReplayPaused()) return shell::ReplayPausedCaption(name, ReplayProgress(), ms);
  return shell::ReplayRunningCaption(name, ReplayProgress(), ms);
}

NativeSaveResult CPictureDocument::SaveNative(const std::string& file) {
  NativeSaveResult r = SavePicture(file, paper_, &recorder_);
  // Clearing replayed_ empties the replay caption after a save.
  if (r.saved) modified = replayed_ = false;
  return r;
}

GfxResult CPictureDocument::SaveFlat(const std::string& file, shell::FileKind kind, const JpegOptions* jpeg) {
  TTC picture;
  if (!paper_.FlatPicture(picture)) return GfxResult::NoMemory;
  const DibHeader header = MakeDibHeader(paper_.Width(), paper_.Height(), paper_.Dpi());
  switch (kind) {
    case shell::kKindBmp:
      return bmpSaveImage(file, header, picture);
    case shell::kKindJpg:
      // Null JPEG options mean the defaults.
      return jpegSaveImage(file, header, picture, jpeg ? *jpeg : JpegOptions{});
    case shell::kKindPng:
      return pngSaveImage(file, header, picture);
    default:
      return GfxResult::Unsupported;
  }
}

int32_t CPictureDocument::SavePsd(const std::string& file, int32_t version) {
  return SavePsdFile(file, paper_, version, true);
}

GfxResult CPictureDocument::SaveLayer(const std::string& file, int32_t index, bool png) {
  CLayerData* layer = paper_.Layer(index);
  if (!layer || !layer->pixels) return GfxResult::BadArgument;
  TMTC out;
  // The output has the paper's size, whatever the size of the layer's store.
  if (!out.Resize(paper_.Width(), paper_.Height())) return GfxResult::NoMemory;
  // The store read at the layer's view position: the part the paper shows.
  layer->pixels->ReadRect(out, {0, 0}, false, 255,
                          {layer->viewX, layer->viewY, paper_.Width(), paper_.Height()});
  const DibHeader header = MakeDibHeader(paper_.Width(), paper_.Height(), paper_.Dpi());
  return png ? pngSaveImage(file, header, out) : bmpSaveImage(file, header, out);
}

int32_t CPictureDocument::SaveEvents(const std::string& file, bool guarded) {
  const int32_t r = SaveEventFile(file, paper_, recorder_, false, guarded);
  // A saved event file clears the replay caption but leaves the modified flag as it is.
  if (r == 0) replayed_ = false;
  return r;
}

}  // namespace tintara
