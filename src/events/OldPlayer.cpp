/*
 * Replays an old event stream onto a paper, one step at a time. Start checks the buffer, detaches
 * the paper's journal, sets level 0 and the title, then runs a first step that must create the
 * paper. Each later Step either feeds one sample of the pending stroke to the stroke drawer, or
 * reads past marker packets to the next packet and applies it. Apply decodes the packet and hands
 * it, by record type and code, to the paper or to ApplyLayer, ApplyLayerValue or FillRect.
 * Operations with no replay here, and strokes when no drawer was given, are counted as skipped
 * instead of failing.
 */
#include "events/OldPlayer.h"

#include <algorithm>

#include "document/BlendModes.h"
#include "document/Paper.h"
#include "platform/Debug.h"

namespace tintara {

namespace {

// The transforms of the old codes, of one layer and of every visible layer, as the paper
// numbers them.
struct OldTransform {
  // The old packet code that TransformKind matches.
  uint16_t code;
  // The undo kind handed to TPaper::TransformLayer or TransformVisible.
  int32_t kind;
};
constexpr OldTransform kOldTransforms[] = {
    {kOldFlipTB, undo::kFlipTB},
    {kOldFlipLR, undo::kFlipLR},
    {kOldRotate180, undo::kRotate180},
    {kOldNegative, undo::kNegative},
    {kOldVisibleFlipTB, undo::kVisibleFlipTB},
    {kOldVisibleFlipLR, undo::kVisibleFlipLR},
    {kOldVisibleRotate180, undo::kVisibleRotate180},
    {kOldVisibleNegative, undo::kVisibleNegative},
};

// Linear scan of the eight rows. Any other code gives -1, and Apply calls this on unrelated codes
// too when it tests for a visible-layer transform.
int32_t TransformKind(uint16_t code) {
  for (const OldTransform& t : kOldTransforms)
    if (t.code == code) return t.kind;
  return -1;
}

}  // namespace

CEventOldPlayer::CEventOldPlayer(TPaper& paper, TFlowImage& flow, TEventPacket& packets,
                                 IOldReplayStroke* stroke)
    : paper_(paper), flow_(flow), packets_(packets), stroke_(stroke) {}

// The first two returns leave the paper untouched and the player unstarted. A first step that
// fails, or that leaves the paper without layers, also gives 1.
int32_t CEventOldPlayer::Start(const std::string& title, bool render) {
  // The buffer holds a checked stream; checking it again tells whether it is protected.
  OldStreamInfo info;
  if (!CheckOldStream(packets_.Bytes(), &info)) return 1;
  protected_ = info.isProtected;
  // protected_ is set before this refusal, so Protected() answers even after a 5.
  if (protected_ && render) return 5;
  // Old streams cannot be continued: the paper replays them unrecorded, at level 0.
  paper_.SetJournal(nullptr);
  paper_.SetLevel(0);
  paper_.SetTitle(title);
  cursor_ = 0;
  skipped_.Clear();
  ended_ = failed_ = inStroke_ = false;
  started_ = true;
  // Only kOldPaper, or kOldImageResize2 on an empty paper, can succeed here. An empty buffer ends
  // at once with no layers and gives 1.
  const StepResult first = Step();
  if (first == StepResult::kFailed || paper_.LayerCount() == 0) return 1;
  return 0;
}

int32_t CEventOldPlayer::ProgressPercent() const {
  const size_t total = packets_.Bytes().size();
  // The cursor is capped at the length and the product is taken in 64 bits, so 150 of 600 bytes
  // gives 25. An empty buffer reports 100.
  return total == 0 ? 100 : int32_t(uint64_t(std::min(cursor_, total)) * 100 / total);
}

StepResult CEventOldPlayer::Finish(bool failed) {
  // Closes a stroke left open by Stop or by a failure partway through a stroke. End's result does
  // not change the outcome.
  if (inStroke_ && !strokeSkipped_ && stroke_) stroke_->End();
  inStroke_ = false;
  ended_ = true;
  failed_ = failed;
  paper_.SetReplaying(false);
  if (skipped_.Total() > 0)
    DebugOutF("old replay: %d packets stepped over: %s", int(skipped_.Total()), SkippedSummary().c_str());
  return failed ? StepResult::kFailed : StepResult::kEnded;
}

void CEventOldPlayer::Stop() {
  // Does nothing before Start or after the replay has ended.
  if (ended_ || !started_) return;
  // What comes after the read position is dropped with the replay.
  std::vector<uint8_t> kept(packets_.Bytes().begin(),
                            packets_.Bytes().begin() + std::min(cursor_, packets_.Bytes().size()));
  // The end code is appended low byte first, after the last packet that was read.
  kept.push_back(uint8_t(kOldEndCode & 0xFF));
  kept.push_back(uint8_t(kOldEndCode >> 8));
  if (!packets_.Check(kept)) packets_.Reset();
  // A stop counts as a normal end, not a failure.
  Finish(false);
}

StepResult CEventOldPlayer::Step() {
  if (!started_ || ended_) return failed_ ? StepResult::kFailed : StepResult::kEnded;
  paper_.SetReplaying(true);
  // One sample of the stroke in progress.
  if (inStroke_) {
    // sampleAt_ starts at 1 because Begin already received sample 0, so a stroke of n samples
    // takes n - 1 more steps. A skipped stroke is stepped through the same way.
    if (sampleAt_ < strokeRecord_.samples.size()) {
      if (!strokeSkipped_ && stroke_ && !stroke_->Sample(strokeRecord_.samples[sampleAt_]))
        return Finish(true);
      ++sampleAt_;
      return StepResult::kContinued;
    }
    inStroke_ = false;
    // After the last sample the stroke is closed, and the same call goes on to the next packet.
    if (!strokeSkipped_ && stroke_ && !stroke_->End()) return Finish(true);
  }
  const std::span<const uint8_t> bytes = packets_.Bytes();
  OldPacketView p;
  // Markers carry no operation: a step always replays something.
  do {
    // Reaching the end of the buffer without an end code still counts as a normal end.
    if (cursor_ >= bytes.size()) return Finish(false);
    // A packet that cannot be framed fails the replay. cursor_ stays in front of it.
    if (ReadOldPacketAt(bytes, cursor_, p) != FrameStatus::Ok) return Finish(true);
    cursor_ = p.end();
  } while (IsOldMarker(p.code));
  if (p.code == kOldEndCode) return Finish(false);
  bool skipped = false;
  if (!Apply(p, skipped)) {
    DebugOutF("old replay: code %u at %zu could not be replayed", unsigned(p.code), p.offset);
    return Finish(true);
  }
  if (skipped) {
    skipped_.Add(p.code);
    DebugOutF("old replay: code %u is not replayed by this build", unsigned(p.code));
  }
  return StepResult::kContinued;
}

StepResult CEventOldPlayer::RunToEnd(int64_t stepBudget) {
  StepResult r = StepResult::kContinued;
  // A negative budget means no limit, and 0 runs no step and returns kContinued. A budget of 3
  // runs at most three steps and stops early on an end or a failure.
  for (int64_t n = 0; stepBudget < 0 || n < stepBudget; ++n) {
    r = Step();
    if (r != StepResult::kContinued) break;
  }
  return r;
}

bool CEventOldPlayer::FillRect(int32_t layer, const SPixRect& paperRect, bool neutral, uint32_t colour) {
  CLayerData* l = paper_.Layer(layer);
  if (!l || !l->pixels) return false;
  // The paper-space rectangle is mapped into the layer's coordinates and clipped to its pixel
  // store. An empty result succeeds without opening an edit.
  const SPixRect store = Intersect(paper_.ToLayer(layer, paperRect), l->pixels->Bounds());
  if (store.IsEmpty()) return true;
  paper_.BeginEdit(layer, ToTRect(store));
  // Alpha is forced to full and only the low 24 bits of the colour are kept, so 0x12345678 becomes
  // 0xFF345678. The neutral colour follows the layer's blend mode.
  const uint32_t value = 0xFF000000u | ((neutral ? NeutralColor(l->Mode()) : colour) & 0x00FFFFFFu);
  if (!l->pixels->MaskedSet(store, 0xFFFFFFFFu, value)) return false;
  paper_.FinishWholeLayerEdit(flow_, layer);
  return true;
}

// `layer` is the layer the code works on, for kOldAddLayer the new layer's blend mode.
bool CEventOldPlayer::ApplyLayer(uint16_t code, int32_t layer) {
  TPaper& p = paper_;
  switch (code) {
    case kOldAddLayer:
      if (!p.ActivateLayer(flow_, p.TopIndex())) return false;
      return p.NewLayer(flow_, layer, NeutralColor(layer), "") >= 0;
    case kOldDeleteLayer:
      return p.DeleteLayer(flow_, layer);
    case kOldDuplicateLayer: {
      // The copy is taken from the active layer, and the packet's layer argument is not used.
      const int32_t copy = p.DuplicateLayer(flow_, p.ActiveIndex());
      if (copy < 0) return false;
      if (copy != p.TopIndex() && p.MoveLayer(flow_, p.TopIndex(), copy) < 0) return false;
      return p.ActivateLayer(flow_, p.TopIndex());
    }
    case kOldMergeDown:
      return p.MergeDown(flow_, layer, true);
    case kOldUndoLayerStep:
      // Nothing to undo is accepted, as long as the layer index exists.
      return p.UndoLayerStep(flow_, layer) || p.IsValidIndex(layer);  // nothing to undo is no fault
    case kOldActivateLayer:
      return p.ActivateLayer(flow_, layer);
    // The other layers take the target's old visibility and the target takes the opposite. A
    // visible target among hidden layers ends hidden, with the rest shown.
    case kOldSwapVisibility: {
      if (!p.IsValidIndex(layer)) return false;
      const bool visible = p.Layer(layer)->visible;
      for (int32_t i = 0; i < p.LayerCount(); ++i)
        if (i != layer) p.SetLayerVisible(i, visible);
      p.SetLayerVisible(layer, !visible);
      p.RecompositeAll(true);
      return true;
    }
    case kOldFlipTB:
    case kOldFlipLR:
    case kOldRotate180:
    case kOldNegative:
      return p.TransformLayer(flow_, layer, TransformKind(code));
    case kOldClearLayer:
      // A neutral fill of the whole paper rectangle, which FillRect clips to the layer.
      return FillRect(layer, p.Bounds(), true, 0);
    case kOldClearLayerUndo:
      return p.ClearLayerUndo(layer);
    default:
      return false;
  }
}

bool CEventOldPlayer::ApplyLayerValue(uint16_t code, const OldLayerValueRecord& r) {
  TPaper& p = paper_;
  if (!p.IsValidIndex(r.layer)) return false;
  switch (code) {
    case kOldMoveLayer:
      // Moving a layer onto its own index succeeds without a call. This return also skips the
      // recomposite below.
      return r.value == r.layer || p.MoveLayer(flow_, r.value, r.layer) >= 0;
    case kOldLayerVisible:
      // Only the value 1 shows the layer; 0, 2 or any other value hides it.
      p.SetLayerVisible(r.layer, r.value == 1);
      break;
    case kOldLayerOpacity:
      p.SetLayerOpacity(r.layer, r.value);
      break;
    default:
      // Any other code carrying this record sets the blend mode.
      p.SetLayerMode(r.layer, r.value);
      break;
  }
  // An attribute that already had the value changes nothing, and that is no fault.
  p.RecompositeAll(true);
  return true;
}

bool CEventOldPlayer::Apply(const OldPacketView& packet, bool& skipped) {
  OldRecord record;
  if (DecodeOldRecord(packet, record) != DecodeStatus::Ok) return false;
  TPaper& p = paper_;
  const uint16_t code = packet.code;
  // The first packet creates the paper; on a picture that exists it is passed over.
  if (code == kOldPaper || (code == kOldImageResize2 && p.LayerCount() == 0)) {
    if (p.LayerCount() > 0) return true;
    const auto& r = std::get<OldPaperSizeRecord>(record);
    return p.NewPaper(p.Title(), flow_, false, false, 96, {r.width, r.height});
  }
  // Every later packet needs a paper, so one that arrives before it fails the replay.
  if (p.LayerCount() == 0) return false;
  if (auto* r = std::get_if<OldStrokeRecord>(&record)) {
    // The record is kept in the player because its samples are fed over the following steps.
    strokeRecord_ = std::move(*r);
    sampleAt_ = 1;
    inStroke_ = true;
    strokeSkipped_ = stroke_ == nullptr;
    skipped = strokeSkipped_;
    return strokeSkipped_ ||
           stroke_->Begin(strokeRecord_.head, strokeRecord_.code, strokeRecord_.samples.front());
  }
  if (auto* r = std::get_if<OldLineRecord>(&record)) {
    skipped = stroke_ == nullptr;
    return skipped || stroke_->Line(r->head, r->penKind, r->from, r->to);
  }
  if (auto* r = std::get_if<OldLayerRecord>(&record)) return ApplyLayer(code, r->layer);
  if (auto* r = std::get_if<OldLayerValueRecord>(&record)) return ApplyLayerValue(code, *r);
  if (auto* r = std::get_if<OldLayerColourRecord>(&record))
    return FillRect(r->layer, p.Bounds(), false, r->colour);
  if (auto* r = std::get_if<OldRectRecord>(&record)) {
    // The corners may come in either order: left 10 and right 4 give x 4 and width 6.
    const SPixRect rect{std::min(r->left, r->right), std::min(r->top, r->bottom),
                        std::abs(int32_t(r->right) - r->left), std::abs(int32_t(r->bottom) - r->top)};
    return FillRect(r->layer, rect, code == kOldNeutralRect, r->colour);
  }
  if (auto* r = std::get_if<OldPaperSizeRecord>(&record)) {
    // Only kOldCanvasResize uses the anchor. Other codes carrying this record resample.
    if (code == kOldCanvasResize)
      return p.ResizeCanvas(flow_, {r->width, r->height}, false, false, r->anchor);
    // These streams name no method: their image resize is the area-averaging one, as the
    // resolution change of the menu does it.
    return p.ResampleImage(flow_, {r->width, r->height}, TPaper::kAreaResample);
  }
  if (auto* r = std::get_if<OldPaperColourRecord>(&record)) {
    p.SetPaperColor(r->colour, false);
    return true;
  }
  if (code == kOldClearUndo) {
    p.ClearUndo();
    return true;
  }
  if (undo::IsVisibleTransform(TransformKind(code))) return p.TransformVisible(flow_, TransformKind(code));
  if (code == kOldRotatePicture || code == kOldRotatePictureBack)
    return p.RotatePicture(flow_, code == kOldRotatePicture);
  if (auto* r = std::get_if<OldLayerOffsetRecord>(&record))
    return p.MoveLayerContents(flow_, r->layer, r->offset.x, r->offset.y);
  // Merging the visible layers (a first-generation operation of its own) and the polygon
  // selection and fill are not replayed by this build.
  skipped = true;
  return true;
}

}  // namespace tintara
