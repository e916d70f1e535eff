#include "events/Player.h"

#include <cassert>
#include <cstdio>
#include <iterator>
#include <unordered_map>

#include "document/Paper.h"
#include "events/Recorder.h"
#include "platform/Debug.h"
#include "platform/Notify.h"

namespace tintara {

const char* ReplayStartMessage(int32_t code) {
  static constexpr const char* kMessages[] = {
      "何らかのエラーによりイベント再生の開始に失敗しました!",
      "ファイルエラーによりイベント再生の開始に失敗しました!",
      "パケットチェックエラーによりイベント再生の開始に失敗しました!",
      "バージョンエラーによりイベント再生の開始に失敗しました!",
      "保護エラーによりイベント再生の開始に失敗しました!",
  };
  return code >= 1 && code <= int32_t(std::size(kMessages)) ? kMessages[code - 1] : "";
}

namespace {

// The handlers of every family by code, built once from their tables.
ReplayHandler FindHandler(PacketCode code) {
  static const std::unordered_map<uint16_t, ReplayHandler> index = [] {
    std::unordered_map<uint16_t, ReplayHandler> m;
    for (std::span<const HandlerRow> rows :
         {StateHandlers(), PaperHandlers(), LayerHandlers(), GroupHandlers(), FillHandlers(),
          SelectionHandlers(), PasteHandlers()})
      for (const HandlerRow& row : rows) {
        [[maybe_unused]] const bool once =
            m.emplace(uint16_t(row.code.kind << 8 | row.code.sub), row.handler).second;
        assert(once && "a code has one handler");
      }
    return m;
  }();
  const auto it = index.find(uint16_t(code.kind << 8 | code.sub));
  return it == index.end() ? nullptr : it->second;
}

}  // namespace

bool ReplayTarget::LayerOk(int32_t i) const { return paper.IsValidIndex(i); }
bool ReplayTarget::MaskOk(int32_t i) const { return paper.Masks().At(i) != nullptr; }
bool ReplayTarget::StrokeState(const PacketView& p) const { return !stroke || stroke->State(p); }

bool ReplayTarget::ActivateWanted() {
  if (paper.LayerCount() == 0) return true;
  if (wantedLayer >= 0) {
    if (!LayerOk(wantedLayer)) return false;
    if (wantedLayer != paper.ActiveIndex()) paper.ActivateLayer(flow, wantedLayer);
  }
  if (wantedMask >= 0) {
    if (!MaskOk(wantedMask)) return false;
    if (wantedMask != paper.Masks().ActiveIndex()) paper.MaskList().Activate(wantedMask);
  }
  return true;
}

CEventPlayer::CEventPlayer(TPaper& paper, TFlowImage& flow, CEventMngr& events, IReplayStroke* stroke)
    : paper_(paper), flow_(flow), events_(events), stroke_(stroke), target_{paper,  flow, events,
                                                                            stroke, "",   kDefaultAppVersion,
                                                                            false} {}

int32_t CEventPlayer::Start(const std::string& title, bool render) {
  target_.title = title;
  if (events_.version > kEventFormatVersion) return 4;
  if (!events_.CopyOut(events_.CommittedLength(), stream_)) return 1;
  // The protect bit over the whole stream; a stream that cannot be walked is refused.
  const MarkResult mark = MarkStateRecords(stream_, kProtectBit, false, true);
  if (!mark.walked) return 3;
  if (mark.found && render) return 5;
  events_.protectedStream = events_.protectedStream || mark.found;
  // The ring follows the paper's undo depth, so that after append mode every undo step of
  // the replayed history has its group.
  if (!events_.SetupRing(CEventMngr::RingCapacityFor(paper_.Settings().undoMax))) return 1;
  events_.ClearRing();
  events_.ToneIds().RemoveAll();
  events_.NibIds().RemoveAll();
  events_.SetState(EventState::kReplaying);
  cursor_ = groupStart_ = lastGroupEnd_ = 0;
  replayedGroups_ = 0;
  target_.appVersion = kDefaultAppVersion;
  skipped_.Clear();
  target_.wantedLayer = target_.wantedMask = -1;
  paused_ = ended_ = failed_ = endMarker_ = inStroke_ = cutStroke_ = false;
  // The first step must create the paper.
  PacketView first;
  size_t at = 0;
  while (ReadPacketAt(stream_, at, first) == FrameStatus::Ok && IsStateRecord(first.code)) at = first.end();
  if (at >= stream_.size() || !(first.code == packet::kPaperCreate || first.code == packet::kPaperCreateOld))
    return 1;
  started_ = true;
  if (Step(false) != StepResult::kContinued && !ended_) return 1;
  return 0;
}

int32_t CEventPlayer::ProgressPercent() const {
  const uint32_t total = events_.GroupCount();
  return total == 0 ? 100 : int32_t(uint64_t(replayedGroups_) * 100 / total);
}

bool CEventPlayer::ReadNext(PacketView& p) {
  if (ReadPacketAt(stream_, cursor_, p) != FrameStatus::Ok) return false;
  cursor_ = p.end();
  return true;
}

void CEventPlayer::GroupDone() {
  // A replayed operation that left no undo record (a canvas change runs in place) cannot be
  // stepped back over: the history starts after it, in the lists and in the stream alike.
  const int32_t now = paper_.UndoManager() ? paper_.UndoManager()->UndoCount() : 0;
  if (target_.keepsNoStep) {
    target_.keepsNoStep = false;
    events_.NoteGroup(uint32_t(groupStart_));
    events_.JoinLastGroup();
    ++replayedGroups_;
    groupStart_ = lastGroupEnd_ = cursor_;
    return;
  }
  if (paper_.UndoManager() && paper_.UndoManager()->CanUndo() && now == undoBefore_ && !endMarker_) {
    paper_.UndoManager()->ClearAll();
    events_.ClearRing();
  }
  events_.NoteGroup(uint32_t(groupStart_));
  ++replayedGroups_;
  groupStart_ = lastGroupEnd_ = cursor_;
}

void CEventPlayer::StepOver(PacketCode code) {
  DebugOutF("replay: no operation for packet (%d,%d) here; stepped over", code.kind, code.sub);
  skipped_.Add(uint32_t(code.kind) << 8 | code.sub);
}

std::string CSkippedPackets::Summary(bool firstGeneration) const {
  std::string text;
  char item[48];
  for (const auto& [code, count] : byCode_) {
    const char* comma = text.empty() ? "" : ", ";
    if (firstGeneration)
      std::snprintf(item, sizeof item, "%s%u x%d", comma, unsigned(code), int(count));
    else
      std::snprintf(item, sizeof item, "%s(%u,%u) x%d", comma, unsigned(code >> 8), unsigned(code & 0xFF),
                    int(count));
    text += item;
  }
  return text;
}

StepResult CEventPlayer::Step(bool slowSampling) {
  if (!started_ || failed_) return StepResult::kFailed;
  if (ended_) return StepResult::kEnded;
  if (paused_) return StepResult::kIdle;
  const bool wasReplaying = paper_.IsReplaying();
  IPaperJournal* journal = paper_.JournalSink();
  paper_.SetReplaying(true);
  paper_.SetJournal(nullptr);
  const StepResult result = ReplayStep(slowSampling);
  paper_.SetReplaying(wasReplaying);
  paper_.SetJournal(journal);
  const bool stalls = result == StepResult::kFailed && !failed_;
  if (stalls) {
    failed_ = true;
    DebugOutF("replay: the packet at 0x%zx failed; the replay stalls there", size_t(cursor_));
  }
  if (result == StepResult::kEnded) {
    ended_ = true;
    events_.SetState(EventState::kStopped);
  }
  if ((result == StepResult::kEnded || stalls) && skipped_.Total() > 0)
    DebugOutF("replay: %d operations stepped over: %s", int(skipped_.Total()), SkippedSummary().c_str());
  return result;
}

StepResult CEventPlayer::ReplayStep(bool slowSampling) {
  if (inStroke_) return ContinueStroke(slowSampling);
  undoBefore_ = paper_.UndoManager() ? paper_.UndoManager()->UndoCount() : 0;
  // The state records up to the next operation.
  PacketView p;
  for (;;) {
    // A stream without an end marker ends on its last packet boundary.
    if (cursor_ >= stream_.size()) return StepResult::kEnded;
    if (!ReadNext(p)) return StepResult::kFailed;
    if (!IsStateRecord(p.code)) break;
    if (!ApplyState(p)) return StepResult::kFailed;
  }
  if (p.code == packet::kEndMarker) {
    endMarker_ = true;
    GroupDone();
    return StepResult::kEnded;
  }
  // The operation works on the layer and mask the stream last named.
  if (!target_.ActivateWanted()) return StepResult::kFailed;
  if (IsStrokeStart(p.code)) return BeginStroke(p, slowSampling);
  // Sample blocks belong to a stroke; one out of place means the stream lost its step.
  if (IsSampleBlock(p.code) || !ApplyOperation(p)) return StepResult::kFailed;
  GroupDone();
  return StepResult::kContinued;
}

StepResult CEventPlayer::BeginStroke(const PacketView& p, bool slowSampling) {
  LayerArgRecord r;
  if (Decode(p, r) != DecodeStatus::Ok) return StepResult::kFailed;
  const bool replayable = stroke_ != nullptr && stroke_->Replays(p.code);
  strokeSkipped_ = !replayable || !stroke_->Begin(p.code, r.layer, r.arg);
  if (strokeSkipped_ && replayable) return StepResult::kFailed;
  if (strokeSkipped_) StepOver(p.code);
  inStroke_ = true;
  lastBlock_ = false;
  samples_.clear();
  sampleAt_ = 0;
  return ContinueStroke(slowSampling);
}

StepResult CEventPlayer::ContinueStroke(bool slowSampling) {
  if (!StrokeStep(slowSampling)) return StepResult::kFailed;
  if (!inStroke_) GroupDone();
  return ended_ ? StepResult::kEnded : StepResult::kContinued;
}

StepResult CEventPlayer::RunToEnd(int64_t stepBudget) {
  StepResult r = StepResult::kContinued;
  for (int64_t n = 0; stepBudget < 0 || n < stepBudget; ++n) {
    r = Step(false);
    if (r != StepResult::kContinued) break;
  }
  return r;
}

bool CEventPlayer::StrokeStep(bool slowSampling) {
  for (;;) {
    while (sampleAt_ < samples_.size()) {
      const PacketSample& s = samples_[sampleAt_++];
      if (!strokeSkipped_ && !stroke_->Sample(s)) return false;
      if (slowSampling && (sampleAt_ < samples_.size() || !lastBlock_)) return true;
    }
    if (lastBlock_) {
      inStroke_ = false;
      return strokeSkipped_ || stroke_->End();
    }
    PacketView p;
    if (!ReadNext(p)) return false;
    if (p.code == packet::kEndMarker) {
      // The recording stopped inside a stroke: it ends here. The stroke's group was never
      // closed, so the stream cannot be continued after it.
      inStroke_ = false;
      endMarker_ = true;
      ended_ = true;
      cutStroke_ = true;
      return strokeSkipped_ || stroke_->End();
    }
    SampleBlockRecord block;
    if (!IsSampleBlock(p.code) || Decode(p, block) != DecodeStatus::Ok) return false;
    samples_ = std::move(block.samples);
    sampleAt_ = 0;
    lastBlock_ = block.IsLast();
  }
}

bool CEventPlayer::FinishStroke() {
  while (inStroke_)
    if (!StrokeStep(false)) return false;
  GroupDone();
  return true;
}

// --- state records and operations -----------------------------------------------------------

bool CEventPlayer::ApplyState(const PacketView& p) {
  if (p.code.kind == packet::kInfo.kind) {
    InfoRecord info;
    return Decode(p, info) == DecodeStatus::Ok;  // the time record is kept by the file only
  }
  if (const ReplayHandler handler = FindHandler(p.code)) return handler(target_, p);
  AnyRecord r;
  return DecodeRecord(p, r) == DecodeStatus::Ok && target_.StrokeState(p);
}

bool CEventPlayer::ApplyOperation(const PacketView& p) {
  target_.steppedOver = target_.keepsNoStep = false;
  const ReplayHandler handler = FindHandler(p.code);
  if (handler && !handler(target_, p)) return false;
  if (handler && !target_.steppedOver) return true;
  // An operation this build does not have is still checked: a packet that would not
  // replay anywhere fails here too.
  AnyRecord r;
  if (DecodeRecord(p, r) != DecodeStatus::Ok) return false;
  StepOver(p.code);
  return true;
}

// --- append mode ---------------------------------------------------------------------------------

bool CEventPlayer::EnterAppendMode(CPaperRecorder& recorder) {
  const bool can = !events_.protectedStream && !Incomplete() && !failed_ && !cutStroke_ &&
                   (events_.State() == EventState::kReplaying || events_.State() == EventState::kStopped);
  if (!can) {
    if (!events_.protectedStream) ShowWarning(kAppendFailedText);
    recorder.StopAndClear();
    return false;
  }
  if (inStroke_) FinishStroke();
  // Everything after the point where replay ended is dropped.
  events_.Truncate(uint32_t(lastGroupEnd_), replayedGroups_);
  if (endMarker_) events_.DropLastGroup();
  events_.ForgetStateCopies();
  events_.ToneIds().RemoveAll();
  events_.NibIds().RemoveAll();
  events_.SetState(EventState::kRecording);
  started_ = false;
  if (!recorder.RecordStart()) return false;
  // The new start marker is no step of the replayed undo history: undoing the last replayed
  // operation takes the marker with it, so the stream stays one group per undo record.
  events_.JoinLastGroup();
  return true;
}

}  // namespace tintara
