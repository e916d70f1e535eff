/*
 * Turns each paper operation into packets on the event manager's stream, after the journal reports
 * it, when the paper already shows its result. An ordinary operation becomes one group:
 * uncommitted base-state records (the state captured by BeginOperation, or captured now), then the
 * operation's packet written with commit. A new picture commits its creation packet alone, then
 * RecordStart adds base state, the recording time and a committed start marker. A stroke writes
 * base state, tool state and a start record, sends samples in blocks, and commits with its last
 * block. A failed write ends recording through Abort; the undo hooks keep the manager's undo and
 * redo groups in step with the paper's undo steps.
 */
#include "events/Recorder.h"

#include <algorithm>
#include <bit>

#include "document/Paper.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

// Clamps into 0..0xFFFF; a negative value saturates high, not low: -1 and 70000 both give 0xFFFF,
// and 5 stays 5.
uint16_t U16(int32_t v) { return uint16_t(v < 0 ? 0xFFFF : v > 0xFFFF ? 0xFFFF : v); }

// The layer flags byte of the attribute records: visible, mask protection, dither.
uint8_t LayerFlags(const CLayerData& l) {
  // Visible with dither on gives 0x11; protection alone gives 0x02.
  return uint8_t((l.visible ? 1 : 0) | (l.protectAlpha ? 2 : 0) | (l.ditherOn ? 0x10 : 0));
}

// Where a field of an operation's packet comes from.
enum class From : uint8_t {
  kZero,
  kOne,
  kLayer,  // the operation's layer
  kActiveLayer,
  kActiveMask,
  kValue0,  // the operation's own numbers
  kValue1,
  kValue2,
  kKeepAlphaMerge,  // the merge option of a flatten that keeps transparency
};

// An operation as the journal reports it; the paper already shows its result.
struct JournalOp {
  PaperOp op;
  const TPaper& paper;
  int32_t layer;
  // May hold fewer numbers than an encoder reads; Value gives 0 past the end, so a short list
  // encodes zeros rather than failing.
  std::span<const int32_t> values;

  int32_t Value(size_t i) const { return i < values.size() ? values[i] : 0; }
  // Null for an index the paper does not hold; every encoder that needs the layer then returns
  // false, and the operation ends the recording.
  const CLayerData* Layer() const { return paper.Layer(layer); }
  int32_t Field(From f) const {
    switch (f) {
      case From::kZero:
        return 0;
      case From::kOne:
        return 1;
      case From::kLayer:
        return layer;
      case From::kActiveLayer:
        return paper.ActiveIndex();
      case From::kActiveMask:
        return paper.Masks().ActiveIndex();
      case From::kValue0:
        return Value(0);
      case From::kValue1:
        return Value(1);
      case From::kValue2:
        return Value(2);
      case From::kKeepAlphaMerge:
        // A fixed word, not read from the paper.
        return 0x30003;
    }
    return 0;
  }
};

// The operations whose packet is an index record: a layer or mask index and an argument
// (LayerArgRecord), with two values (LayerArgsRecord), or the layer with its attributes
// (LayerAttrRecord), as the catalogue lays the code out.
struct IndexPacket {
  PaperOp op;
  PacketCode code;
  // Fields a row does not name stay zero.
  From index, arg = From::kZero, a = From::kZero, b = From::kZero;
};

// Searched before kOpEncoders, first match wins. For kMoveLayer on layer 4 with values {2}, the
// record gets index 4 and arg 2.
constexpr IndexPacket kIndexPackets[] = {
    {PaperOp::kFlattenVisible, packet::kFlatten, From::kZero, From::kZero, From::kOne},
    {PaperOp::kFlattenVisibleKeepAlpha, packet::kFlatten, From::kOne, From::kZero, From::kKeepAlphaMerge},
    {PaperOp::kShowAll, packet::kShowAll, From::kOne},
    {PaperOp::kHideAll, packet::kShowAll, From::kZero},
    {PaperOp::kShowOnly, packet::kShowOnly, From::kLayer},
    {PaperOp::kInvertVisibility, packet::kInvertVisibility, From::kActiveLayer},
    {PaperOp::kDeleteLayer, packet::kDeleteLayer, From::kLayer},
    {PaperOp::kDuplicateLayer, packet::kDuplicateLayer, From::kLayer},
    {PaperOp::kMoveLayer, packet::kMoveLayer, From::kLayer, From::kValue0},
    {PaperOp::kMergeDownOld, packet::kMergeDown, From::kLayer},
    {PaperOp::kRemoveOutside, packet::kLayerCutOutside, From::kLayer},
    {PaperOp::kFillAlpha, packet::kLayerMaskFill, From::kLayer, From::kOne},
    {PaperOp::kClearAlpha, packet::kLayerMaskFill, From::kLayer},
    {PaperOp::kInvertAlpha, packet::kLayerMaskInvert, From::kLayer},
    {PaperOp::kClearLayer, packet::kClearLayer, From::kLayer},
    {PaperOp::kLayerPosition, packet::kLayerPosition, From::kLayer, From::kZero, From::kValue0,
     From::kValue1},
    {PaperOp::kLayerMode, packet::kLayerMode, From::kLayer},
    {PaperOp::kLayerOpacity, packet::kLayerOpacity, From::kLayer},
    {PaperOp::kLayerVisible, packet::kLayerVisible, From::kLayer},
    {PaperOp::kLayerProtectAlpha, packet::kLayerProtectAlpha, From::kLayer},
    {PaperOp::kDeleteGroup, packet::kDeleteGroup, From::kLayer, From::kZero, From::kValue0},
    {PaperOp::kMoveGroup, packet::kMoveGroup, From::kLayer, From::kValue0, From::kValue0},
    {PaperOp::kMergeGroup, packet::kMergeGroup, From::kLayer, From::kValue0},
    {PaperOp::kDissolveGroup, packet::kDissolveGroup, From::kLayer},
    {PaperOp::kNewMask, packet::kNewMask, From::kActiveLayer, From::kValue0},
    {PaperOp::kDuplicateMask, packet::kDuplicateMask, From::kActiveLayer, From::kValue0},
    {PaperOp::kRemoveMask, packet::kRemoveMask, From::kActiveLayer, From::kValue0},
    {PaperOp::kClearSelection, packet::kClearSelection, From::kActiveLayer, From::kValue0},
    {PaperOp::kInvertMask, packet::kInvertMask, From::kActiveLayer, From::kValue0},
    {PaperOp::kActivateMask, packet::kActivateMask, From::kActiveLayer, From::kValue0},
    {PaperOp::kMoveMask, packet::kMoveMask, From::kActiveLayer, From::kValue0, From::kValue1},
    {PaperOp::kMoveSelection, packet::kMoveSelection, From::kActiveLayer, From::kValue0, From::kValue1,
     From::kValue2},
    {PaperOp::kCombineMasks, packet::kCombineMasks, From::kActiveLayer, From::kValue0, From::kValue1,
     From::kValue2},
    {PaperOp::kSelectionVisible, packet::kSelectionVisible, From::kActiveLayer, From::kActiveMask,
     From::kZero, From::kValue0},
    {PaperOp::kMaskFromLayer, packet::kMaskFromLayer, From::kLayer, From::kValue0, From::kValue1,
     From::kValue2},
    {PaperOp::kRotateLayer90, packet::kLayerRotate90, From::kLayer},
    {PaperOp::kRotateLayer270, packet::kLayerRotate270, From::kLayer},
    {PaperOp::kScaleLayer, packet::kLayerFreeScale, From::kLayer, From::kZero, From::kValue0, From::kValue1},
};

bool EncodeArg(PacketCode code, int32_t index, int32_t arg, std::vector<uint8_t>& out) {
  return Encode(LayerArgRecord{.code = code, .layer = U16(index), .arg = U16(arg)}, out);
}

// The catalogue's layout for the code picks the record, not the row. A code that is not kLayerArg
// or kLayerArgs, including one the catalogue lacks, is written as the layer's attributes and fails
// when the layer is missing.
bool EncodeIndexPacket(const IndexPacket& row, const JournalOp& o, std::vector<uint8_t>& out) {
  const PacketDef* layout = FindPacket(row.code);
  const uint16_t index = U16(o.Field(row.index)), arg = U16(o.Field(row.arg));
  if (layout && layout->record == RecordType::kLayerArg) return EncodeArg(row.code, index, arg, out);
  if (layout && layout->record == RecordType::kLayerArgs)
    return Encode(LayerArgsRecord{row.code, index, arg, o.Field(row.a), o.Field(row.b)}, out);
  const CLayerData* l = o.Layer();
  return l && Encode(LayerAttrRecord{row.code, index, l->mode, l->opacity, LayerFlags(*l)}, out);
}

// The operations whose packet takes a small function of its own.

bool NewPicture(const JournalOp& o, std::vector<uint8_t>& out) {
  // width, height, dpi, then height and width again, and the two switches
  return Encode(PaperCreateRecord{.width = o.Value(0),
                                  .height = o.Value(1),
                                  .a = o.Value(4),
                                  .b = o.Value(1),
                                  .c = o.Value(0),
                                  .flag1 = uint8_t(o.Value(2) ? 0xFF : 0),
                                  .flag2 = uint8_t(o.Value(3) ? 0xFF : 0)},
                out);
}

bool PaperColour(const JournalOp& o, std::vector<uint8_t>& out) {
  // The colour is the second number, not the first, and only its low 24 bits are kept.
  return Encode(PaperColourRecord{.colour = uint32_t(o.Value(1)) & 0x00FFFFFF}, out);
}

bool CanvasResize(const JournalOp& o, std::vector<uint8_t>& out) {
  // Anchors are cut to a byte; width and height go whole.
  return Encode(CanvasResizeRecord{.anchorX = uint8_t(o.Value(2)),
                                   .anchorY = uint8_t(o.Value(3)),
                                   .width = o.Value(0),
                                   .height = o.Value(1)},
                out);
}

bool ImageResize(const JournalOp& o, std::vector<uint8_t>& out) {
  const PacketCode code = o.op == PaperOp::kChangeResolution ? packet::kResolution : packet::kImageResize;
  // Resample and resolution change share one record; only the code differs. The third number is
  // clamped to 16 bits.
  return Encode(ResizeRecord{code, U16(o.Value(2)), o.Value(0), o.Value(1)}, out);
}

bool Crop(const JournalOp& o, std::vector<uint8_t>& out) {
  // The values are x, y, width and height; the record stores edges. x 10, y 20, width 100, height
  // 50 give right 110 and bottom 70.
  const int32_t x = o.Value(0), y = o.Value(1);
  return Encode(
      CropRecord{
          .layer = U16(o.layer), .left = x, .top = y, .right = x + o.Value(2), .bottom = y + o.Value(3)},
      out);
}

bool MoveContents(const JournalOp& o, std::vector<uint8_t>& out) {
  return Encode(LayerShiftRecord{.layer = U16(o.layer), .x = o.Value(0), .y = o.Value(1)}, out);
}

bool RotatePicture(const JournalOp& o, std::vector<uint8_t>& out) {
  // Any nonzero first value selects the 90 code; zero selects 270.
  return Encode(EmptyRecord{o.Value(0) ? packet::kRotatePicture90 : packet::kRotatePicture270}, out);
}

bool TransformVisible(const JournalOp& o, std::vector<uint8_t>& out) {
  EmptyRecord r;
  // Only transform kinds that undo counts as visible-picture transforms, and that TransformCode
  // maps, are encoded; any other kind yields false.
  return undo::IsVisibleTransform(o.Value(0)) && TransformCode(o.Value(0), r.code) && Encode(r, out);
}

// The angle goes as the float32 the layer was turned by.
bool RotateLayer(const JournalOp& o, std::vector<uint8_t>& out) {
  // The first value carries the float's bits inside an int32, so they are reinterpreted, not
  // converted.
  return Encode(LayerRotateRecord{.layer = U16(o.layer), .angle = std::bit_cast<float>(o.Value(0))}, out);
}

bool TransformLayer(const JournalOp& o, std::vector<uint8_t>& out) {
  PacketCode code;
  // The layer transform's code comes from its kind, written as a layer and argument record with
  // argument 0.
  return undo::IsLayerTransform(o.Value(0)) && TransformCode(o.Value(0), code) &&
         EncodeArg(code, o.layer, 0, out);
}

// Always with its name: default names come from a counter that undone additions have moved
// on, which a replay of the stream would not.
bool AddLayer(const JournalOp& o, std::vector<uint8_t>& out) {
  // The name is read from the paper after the addition. The flags reuse bit 2 of LayerFlags for
  // alpha protection; c and d are written as fixed values.
  const CLayerData* l = o.Layer();
  return l && Encode(AddNamedLayerRecord{.index = U16(o.layer),
                                         .a = o.Value(0),
                                         .b = o.Value(1),
                                         .c = 1,
                                         .d = 255,
                                         .flags = uint16_t(l->protectAlpha ? 2 : 0),
                                         .name = l->name},
                     out);
}

// The merge of the current menu entry and its key carries a value; the older entry's
// record does not.
bool MergeDown(const JournalOp& o, std::vector<uint8_t>& out) {
  // Only the layer is set; the record's other fields keep their defaults.
  return Encode(LayerArgValueRecord{.layer = U16(o.layer)}, out);
}

// The colour is all these fills take; the point and the two floats stay zero.
bool SelectionFill(const JournalOp& o, std::vector<uint8_t>& out) {
  // The operation picks the code; the fill value keeps the low 24 bits of the first number.
  const PacketCode code = o.op == PaperOp::kFillSelection ? packet::kFillSelection : packet::kDeleteSelection;
  return Encode(FillRecord{.code = code, .layer = U16(o.layer), .value = uint32_t(o.Value(0)) & 0x00FFFFFF},
                out);
}

// The dither's seed travels along, so that a replay draws the same pattern (and bakes the
// same pixels when the layer is flattened or merged).
bool LayerDither(const JournalOp& o, std::vector<uint8_t>& out) {
  // Both the attributes and the seed are read after the operation, so the record holds the state
  // the layer ended with.
  const CLayerData* l = o.Layer();
  return l && Encode(LayerAttrDitherRecord{.layer = U16(o.layer),
                                           .blendMode = l->mode,
                                           .opacity = l->opacity,
                                           .flags = LayerFlags(*l),
                                           .ditherAmount = l->ditherAmount,
                                           .value = int32_t(l->random.current)},
                     out);
}

// The name is taken from the paper, so it is the name after the rename.
bool LayerName(const JournalOp& o, std::vector<uint8_t>& out) {
  const CLayerData* l = o.Layer();
  return l && Encode(IndexTextRecord{packet::kLayerName, U16(o.layer), l->name}, out);
}

bool GroupMembership(const JournalOp& o, std::vector<uint8_t>& out) {
  if (!o.Layer()) return false;
  GroupMembershipRecord r;
  r.code = o.op == PaperOp::kGroupIn ? packet::kGroupIn : packet::kGroupOut;
  r.layer = U16(o.layer);
  // Covers the layer and its children. The walk stops early at the first index the paper lacks.
  const int32_t n = o.paper.Layers().ChildCount(o.layer) + 1;
  for (int32_t k = 0; k < n && o.paper.IsValidIndex(o.layer + k); ++k) {
    // Levels are clamped to a byte and pushed to both lists alike. For layer 3 with two children
    // at levels 1, 2 and 2, both lists become {1, 2, 2}, as after the move.
    const uint8_t level = uint8_t(std::clamp(o.paper.Layer(o.layer + k)->groupLevel, 0, 255));
    r.first.push_back(level);
    r.second.push_back(level);
  }
  return Encode(r, out);
}

bool SelectionEnabled(const JournalOp& o, std::vector<uint8_t>& out) {
  // The layer and mask come from the paper's active ones, not from the operation; the first value
  // sets only the enabled flag.
  LayerArgsRecord r{packet::kSelectionEnabled, U16(o.paper.ActiveIndex()),
                    U16(o.paper.Masks().ActiveIndex())};
  r.SetEnabledFlag(o.Value(0) ? 1 : 0);
  return Encode(r, out);
}

bool RenameMask(const JournalOp& o, std::vector<uint8_t>& out) {
  // The first value is the mask index; a mask the paper lacks fails the encode.
  const CMaskData* m = o.paper.Masks().At(o.Value(0));
  return m && Encode(IndexTextRecord{packet::kRenameMask, U16(o.Value(0)), m->displayName}, out);
}

bool SelectRect(const JournalOp& o, std::vector<uint8_t>& out) {
  // Values are mask, mode, then the two corners (x, y) in that order; the layer is the active one.
  return Encode(ShapeSelectionRecord{.layer = U16(o.paper.ActiveIndex()),
                                     .mask = U16(o.Value(0)),
                                     .mode = uint8_t(o.Value(1)),
                                     .from = {o.Value(2), o.Value(3)},
                                     .to = {o.Value(4), o.Value(5)}},
                out);
}

// An operation's own encode function, used when no index row matches.
struct OpEncoder {
  PaperOp op;
  bool (*encode)(const JournalOp& o, std::vector<uint8_t>& out);
};

constexpr OpEncoder kOpEncoders[] = {
    {PaperOp::kNewPicture, NewPicture},
    {PaperOp::kPaperColor, PaperColour},
    {PaperOp::kResizeCanvas, CanvasResize},
    {PaperOp::kResampleImage, ImageResize},
    {PaperOp::kChangeResolution, ImageResize},
    {PaperOp::kCrop, Crop},
    {PaperOp::kRotatePicture, RotatePicture},
    {PaperOp::kMoveContents, MoveContents},
    {PaperOp::kTransformVisible, TransformVisible},
    {PaperOp::kTransformLayer, TransformLayer},
    {PaperOp::kRotateLayer, RotateLayer},
    {PaperOp::kAddLayer, AddLayer},
    {PaperOp::kMergeDown, MergeDown},
    {PaperOp::kFillSelection, SelectionFill},
    {PaperOp::kDeleteSelection, SelectionFill},
    {PaperOp::kLayerDither, LayerDither},
    {PaperOp::kLayerName, LayerName},
    {PaperOp::kGroupIn, GroupMembership},
    {PaperOp::kGroupOut, GroupMembership},
    {PaperOp::kSelectionEnabled, SelectionEnabled},
    {PaperOp::kRenameMask, RenameMask},
    {PaperOp::kSelectRect, SelectRect},
};

}  // namespace

// With no tool source given, the recorder's own defaults_ answer every tool query.
CPaperRecorder::CPaperRecorder(TPaper& paper, CEventMngr& events, IToolStateSource* tools)
    : paper_(paper), events_(events), tools_(tools ? tools : &defaults_) {}

// A state-kind record that does not commit goes to the state record path. Everything else, and any
// committing write, goes through WritePacket.
bool CPaperRecorder::WriteRecord(const auto& record, bool commit) {
  std::vector<uint8_t> bytes;
  if (!Encode(record, bytes)) return false;
  if (record.code.kind == packet::kStateKind && !commit) return events_.WriteStateRecord(bytes);
  return events_.WritePacket(bytes, commit);
}

bool CPaperRecorder::StartRecording(int32_t undoMax) {
  // Clears the manager's stream and sizes its ring from the undo depth before anything is written;
  // either failure leaves recording off.
  if (!events_.Reset() || !events_.SetupRing(CEventMngr::RingCapacityFor(undoMax))) return false;
  events_.SetState(EventState::kRecording);
  hasBegun_ = false;
  inStroke_ = false;
  // A fresh recording starts with the app version, uncommitted, so it joins the first group.
  return WriteRecord(AppVersionRecord{}, false);
}

CPaperRecorder::BaseState CPaperRecorder::Capture() const {
  BaseState b;
  b.paperColour = paper_.PaperColor() & 0x00FFFFFF;
  b.subColour = tools_->SubColour() & 0x00FFFFFF;
  // The paper's display of its colour and of the pattern behind it changes the composite.
  b.canvasFlags = uint8_t((paper_.PaperColorOn() ? 0 : 1) | (paper_.ShowChecker() ? 2 : 0));
  b.geometry = tools_->GradationGeometry();
  b.mode = tools_->GradationMode();
  b.activeLayer = U16(paper_.ActiveIndex());
  b.activeMask = U16(paper_.Masks().ActiveIndex());
  const CLayerData* l = paper_.ActiveLayer();
  // Selection enabled 1, tone 2, active layer's alpha protection 4, gradation 8; selection with
  // gradation gives 9.
  b.switches = uint16_t((paper_.SelectionEnabled() ? 1 : 0) | (tools_->UseTone() ? 2 : 0) |
                        (l && l->protectAlpha ? 4 : 0) | (tools_->UseGradation() ? 8 : 0));
  return b;
}

bool CPaperRecorder::WriteBaseState(const BaseState& b) {
  // Every record is written uncommitted, so the base state joins the group that the next
  // committing packet closes. A failure returns at once and leaves earlier records pending.
  if (!WriteRecord(AppVersionRecord{}, false)) return false;
  ColourRecord paperColour;
  paperColour.code = packet::kPaperColourState;
  paperColour.colour = b.paperColour;
  if (!WriteRecord(paperColour, false)) return false;
  ColourRecord sub;
  sub.code = packet::kSubColour;
  sub.colour = b.subColour;
  sub.flags = b.canvasFlags;
  if (!WriteRecord(sub, false)) return false;
  if (!WriteRecord(b.geometry, false)) return false;
  if (!WriteRecord(b.mode, false)) return false;
  LayerArgRecord active;
  active.code = packet::kActiveLayer;
  active.layer = b.activeLayer;
  active.arg = b.activeMask;
  if (!WriteRecord(active, false)) return false;
  FlagWordRecord switches;
  switches.code = packet::kSwitches;
  switches.flags = b.switches;
  return WriteRecord(switches, false);
}

bool CPaperRecorder::RecordStart() {
  if (!events_.Recording()) return false;
  // A failure drops the pending base state through Rollback, so no half group stays.
  if (!WriteBaseState() || !WriteRecord(InfoRecord::RecordingTime(GetSystemTime()), false)) {
    events_.Rollback();
    return false;
  }
  EmptyRecord start;
  start.code = packet::kStartMarker;
  // Every segment after a start marker defines again what it uses.
  events_.ToneIds().RemoveAll();
  events_.NibIds().RemoveAll();
  // The start marker commits, closing the group of base state and time.
  if (!WriteRecord(start, true)) {
    events_.Rollback();
    return false;
  }
  return true;
}

bool CPaperRecorder::RecordStop() {
  // A stroke in progress owns the pending group: the marker would close it half-written.
  if (!events_.Recording() || inStroke_) return false;
  EmptyRecord end;
  end.code = packet::kEndMarker;
  if (!WriteRecord(end, true)) {
    events_.Rollback();
    return false;
  }
  // Set only after the marker is written, so a failed stop leaves the state unchanged.
  events_.SetState(EventState::kStopped);
  return true;
}

void CPaperRecorder::StopAndClear() {
  events_.Reset();
  inStroke_ = false;
  samples_.clear();
}

void CPaperRecorder::Abort() {
  // Drops what the failed operation had pending before the warning and the reset of the stream.
  events_.Rollback();
  ShowWarning(kEventRecordingEndedText);
  DebugOut("event recording ended: an operation's packet could not be written");
  StopAndClear();
}

// --- operations --------------------------------------------------------------------------------

void CPaperRecorder::BeginOperation() {
  // Inside a stroke the capture is skipped. Otherwise it is held for the next Operation, which
  // uses it once.
  if (!events_.Recording() || inStroke_) return;
  begun_ = Capture();
  hasBegun_ = true;
}

bool CPaperRecorder::EncodeOperation(PaperOp op, int32_t layer, std::span<const int32_t> values,
                                     std::vector<uint8_t>& out) const {
  const JournalOp o{op, paper_, layer, values};
  // Index rows are checked first, so an op listed in both tables is always encoded from its row.
  for (const IndexPacket& row : kIndexPackets)
    if (row.op == op) return EncodeIndexPacket(row, o, out);
  for (const OpEncoder& row : kOpEncoders)
    if (row.op == op) return row.encode(o, out);
  // No encoder for the op: Operation then ends the recording.
  return false;  // painting steps: the tools record themselves
}

void CPaperRecorder::Operation(PaperOp op, int32_t layer, std::span<const int32_t> values) {
  if (!events_.Recording()) return;
  // A new picture gets no base state before it; its creation packet commits alone, and RecordStart
  // follows.
  if (op == PaperOp::kNewPicture) {
    // The picture's first group: the app version and the creation; then the start marker.
    std::vector<uint8_t> bytes;
    if (!EncodeOperation(op, layer, values, bytes) || !events_.WritePacket(bytes, true) || !RecordStart())
      Abort();
    return;
  }
  std::vector<uint8_t> bytes;
  bool ok;
  try {
    ok = EncodeOperation(op, layer, values, bytes);
    if (!ok) DebugOut("no event packet for this operation");
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // The state the operation started from, then the operation itself, as one group.
  ok = ok && WriteBaseState(hasBegun_ ? begun_ : Capture());
  hasBegun_ = false;
  if (!ok || !events_.WritePacket(bytes, true)) Abort();
}

// --- strokes ----------------------------------------------------------------------------------

// The stroke is drawn and its undo record pushed whatever the stream holds, so a stroke
// whose packets cannot be written ends the recording like any other operation.
bool CPaperRecorder::StrokeBegin(int32_t layer, bool path, float pressure, float x, float y) {
  if (!events_.Recording()) return false;
  // Cleared first, so a failed start leaves no stroke open and StrokeSample refuses samples.
  inStroke_ = false;
  if (!WriteBaseState() || !tools_->WriteToolState(events_)) {
    Abort();
    return false;
  }
  LayerArgRecord start;
  const bool manager = paper_.Engine() == StrokeEngine::kManager;
  // Engine and path choose among four start codes.
  start.code = manager ? (path ? packet::kPathEngine4 : packet::kStrokeEngine4)
                       : (path ? packet::kPathEngine2 : packet::kStrokeEngine2);
  start.layer = U16(layer);
  start.arg = U16(paper_.Masks().ActiveIndex());
  if (!WriteRecord(start, false)) {
    Abort();
    return false;
  }
  samples_.clear();
  // The first sample is held back and goes out with the first block.
  samples_.push_back({x, y, pressure});
  inStroke_ = true;
  return true;
}

bool CPaperRecorder::StrokeSample(float pressure, float x, float y) {
  if (!inStroke_) return false;
  // Holds at most kMaxSamplesPerBlock samples. The sample after a full buffer writes the buffer as
  // a non-final, uncommitted block, then starts the next buffer.
  if (int32_t(samples_.size()) == kMaxSamplesPerBlock) {
    if (!WriteRecord(SampleBlockRecord::Make(false, samples_), false)) {
      Abort();
      return false;
    }
    samples_.clear();
  }
  // The buffer is never empty after this, so the final block always holds at least one sample.
  samples_.push_back({x, y, pressure});
  return true;
}

bool CPaperRecorder::StrokeEnd() {
  if (!inStroke_) return false;
  // Cleared before writing, so a failed last block does not leave the stroke open.
  inStroke_ = false;
  // The last block is flagged as last and commits, closing the stroke's group.
  if (!WriteRecord(SampleBlockRecord::Make(true, samples_), true)) {
    Abort();
    return false;
  }
  samples_.clear();
  return true;
}

// --- undo and redo -----------------------------------------------------------------------------

void CPaperRecorder::BeforeUndoStep(bool redo, int32_t undoCount, int32_t redoCount) {
  if (!events_.Recording()) return;
  if (!redo) {
    // The manager holds fewer undo groups than the paper would undo. The paper's undo manager is
    // trimmed, and a second warning follows if the manager is still short.
    if (events_.UndoDepth() < undoCount) {
      ShowWarning(kEventStateFixedText);
      if (paper_.UndoManager()) paper_.UndoManager()->Trim();
      if (events_.UndoDepth() < (paper_.UndoManager() ? paper_.UndoManager()->UndoCount() : 0))
        ShowWarning(kEventProblemText);
    }
  } else if (events_.RedoDepth() < redoCount) {
    ShowWarning(kEventProblemText);
  }
}

void CPaperRecorder::AfterUndoStep(bool redo) {
  if (!events_.Recording()) return;
  // The manager's group follows the paper's step; a failure only warns, and recording goes on.
  if (redo ? !events_.RedoGroup() : !events_.UndoGroup())
    ShowWarning(redo ? kEventRedoFailedText : kEventUndoFailedText);
}

void CPaperRecorder::DroppedUndoStep(bool redo) {
  if (!events_.Recording()) return;
  // A dropped redo forgets all redo groups; a dropped undo step drops the last group.
  if (redo)
    events_.ForgetRedo();
  else
    events_.DropLastGroup();
}

// The new depth goes straight to the manager; its result is returned unchanged.
bool CPaperRecorder::ResizeUndoWindow(int32_t depth) { return events_.ResizeRing(depth); }

void CPaperRecorder::ClearUndoWindow() { events_.ClearRing(); }

void CPaperRecorder::ClearRedoWindow() { events_.ForgetRedo(); }

}  // namespace tintara
