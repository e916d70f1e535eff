// The packet catalogue: every code of the event stream by name, with the rule that gives its
// payload length and the record type that lays its payload out. Framing, the records, the
// recorder and the player all read their codes from here, so a code is written as a number
// once, in this file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/Undo.h"

namespace tintara {

// A code is a kind byte and a sub byte. FindPacket joins them as kind << 8 | sub.
struct PacketCode {
  uint8_t kind = 0;
  uint8_t sub = 0;
  // The defaulted comparison checks both bytes. IsStrokeStart and TransformKind rely on it.
  bool operator==(const PacketCode&) const = default;
};

// One enumerator per record struct of EventRecords.h, in the order of AnyRecord.
enum class RecordType : uint8_t {
  kAppVersion,
  // Used by kPaperColourState and kSubColour, both fixed at 4 bytes.
  kColour,
  kGradGeometry,
  kGradMode,
  // Every row with this layout has a fixed 4-byte payload, from kActiveLayer through the layer and
  // mask operations to the eight stroke starts.
  kLayerArg,
  // Used at 2 bytes by kSwitches and kPressureSwitches but at 4 by kToolSwitches: the record type
  // does not fix the length, the row's LengthRule does.
  kFlagWord,
  kMainPen,
  kPenSize,
  kPenValues,
  kFont,
  kText,
  kToneDefinition,
  kToneSelect,
  kGradStops,
  kNibDefinition,
  kNibSelect,
  // Shared by six pen-set rows whose fixed lengths are 8, 12 or 16.
  kParamBlock,
  kPenColours,
  // Used by both texture rows, whose length is 22 plus a uint32 at offset 12.
  kImageObject,
  kColourRange,
  kInfo,
  kPaperCreateOld,
  kPaperCreate,
  kPaperColour,
  kCanvasResize,
  // Shared by kImageResize and kResolution, both fixed at 10 bytes.
  kResize,
  // Every row with this layout has a zero-length payload.
  kEmpty,
  kCrop,
  // The layout of many fixed 12-byte rows across kinds 2, 4, 5 and 10.
  kLayerArgs,
  kAddLayer,
  kAddNamedLayer,
  kLayerArgValue,
  kLayerOption,
  kLayerRotate,
  kLayerFlagOp,
  // Used by both move-contents rows and both group-option rows, each 20 bytes.
  kLayerShift,
  kLayerAttr,
  kLayerAttrDither,
  kIndexText,
  kGroupMembership,
  kGroupDisplay,
  kFill,
  kPolygonFill,
  kShapeSelection,
  kLassoSelection,
  kPaste,
  kMaskDrawing,
  // The layout of kinds 17 and 18, whose length is counted by the sub.
  kSampleBlock,
  // Shared by all filter rows of kinds 32 to 35. Their fixed lengths rise by kind: 4, 12, 20 and
  // 28.
  kFilter,
  kFilterBlock,
};

// A payload's length: base + times * (the length field), the field being absent, a
// little-endian uint16 or uint32 at payload offset `at`, or the sub byte itself.
enum class LengthField : uint8_t { kNone, kU16, kU32, kSub };

struct LengthRule {
  // Bytes present whatever the field holds.
  uint32_t base = 0;
  // Where the variable count comes from. With kNone, only base counts.
  LengthField field = LengthField::kNone;
  // Payload offset of a kU16 or kU32 field. A uint8_t, so it reaches at most 255. Unused for kNone
  // and kSub.
  uint8_t at = 0;
  // Bytes per unit of the field. It is multiplied with the field in PacketLength, so 1 makes the
  // field a plain byte count.
  uint8_t times = 1;
};

// One row of the catalogue: a code (for a family, every sub of its kind), the rule of its
// payload length and the record type that lays the payload out. The row's name is its code's.
struct PacketDef : PacketCode {
  // Evaluated by PacketLength.
  LengthRule length;
  // Names the layout the decoder uses for this row's payload.
  RecordType record;
  // When true, the row's own sub (0 in every such row here) is ignored and the row stands for all
  // 256 subs of its kind in FindPacket.
  bool anySub = false;
};

namespace packet {

// times is irrelevant here because kNone reads no field.
constexpr LengthRule Fixed(uint32_t n) { return {n, LengthField::kNone, 0, 1}; }
// kPolygonFill uses PlusU16(4, 2, 8): a count of 3 at offset 2 gives 4 + 8 * 3 = 28 bytes.
constexpr LengthRule PlusU16(uint32_t base, uint8_t at, uint8_t times = 1) {
  return {base, LengthField::kU16, at, times};
}
// A uint32 field always counts single bytes.
constexpr LengthRule PlusU32(uint32_t base, uint8_t at) { return {base, LengthField::kU32, at, 1}; }
// Base 0, so sub 0 means an empty payload.
constexpr LengthRule TimesSub(uint8_t times) { return {0, LengthField::kSub, 0, times}; }
inline constexpr bool kAnySub = true;

// Kind 0: state records. The event manager keeps its copies of them by sub.
inline constexpr uint8_t kStateKind = 0;
inline constexpr PacketDef kAppVersion{{0, 0}, Fixed(12), RecordType::kAppVersion};
inline constexpr PacketDef kPaperColourState{{0, 2}, Fixed(4), RecordType::kColour};
inline constexpr PacketDef kSubColour{{0, 3}, Fixed(4), RecordType::kColour};
inline constexpr PacketDef kGradGeometry{{0, 4}, Fixed(16), RecordType::kGradGeometry};
inline constexpr PacketDef kGradMode{{0, 5}, Fixed(12), RecordType::kGradMode};
inline constexpr PacketDef kActiveLayer{{0, 8}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kSwitches{{0, 12}, Fixed(2), RecordType::kFlagWord};
inline constexpr PacketDef kPressureSwitches{{0, 13}, Fixed(2), RecordType::kFlagWord};
inline constexpr PacketDef kMainPen{{0, 16}, Fixed(8), RecordType::kMainPen};
inline constexpr PacketDef kPenSize{{0, 17}, Fixed(8), RecordType::kPenSize};
inline constexpr PacketDef kPenValues{{0, 18}, Fixed(22), RecordType::kPenValues};
inline constexpr PacketDef kFont{{0, 32}, Fixed(68), RecordType::kFont};
// A uint16 at offset 0 plus that many bytes: the value 5 gives 7.
inline constexpr PacketDef kText{{0, 33}, PlusU16(2, 0), RecordType::kText};
inline constexpr PacketDef kToneDefinition{{0, 36}, PlusU32(160, 156), RecordType::kToneDefinition};
inline constexpr PacketDef kToneSelect{{0, 37}, Fixed(20), RecordType::kToneSelect};
// A uint16 at offset 6, one byte per unit: the value 3 gives 15.
inline constexpr PacketDef kGradStops{{0, 40}, PlusU16(12, 6), RecordType::kGradStops};
inline constexpr PacketDef kNibDefinition{{0, 44}, PlusU32(40, 36), RecordType::kNibDefinition};
inline constexpr PacketDef kNibSelect{{0, 45}, Fixed(24), RecordType::kNibSelect};
inline constexpr PacketDef kPenSetHead{{0, 48}, Fixed(8), RecordType::kParamBlock};
inline constexpr PacketDef kPenColours{{0, 50}, Fixed(8), RecordType::kPenColours};
inline constexpr PacketDef kPenSetEffects{{0, 52}, Fixed(12), RecordType::kParamBlock};
inline constexpr PacketDef kPenSetTip{{0, 53}, Fixed(12), RecordType::kParamBlock};
inline constexpr PacketDef kPenSetTipMinimum{{0, 56}, Fixed(8), RecordType::kParamBlock};
inline constexpr PacketDef kPenSetStroke{{0, 57}, Fixed(16), RecordType::kParamBlock};
inline constexpr PacketDef kToolSwitches{{0, 58}, Fixed(4), RecordType::kFlagWord};
inline constexpr PacketDef kPenSetStrokeTail{{0, 60}, Fixed(16), RecordType::kParamBlock};
inline constexpr PacketDef kTexture1{{0, 128}, PlusU32(22, 12), RecordType::kImageObject};
inline constexpr PacketDef kTexture2{{0, 129}, PlusU32(22, 12), RecordType::kImageObject};
inline constexpr PacketDef kColourRange{{0, 136}, PlusU32(4, 0), RecordType::kColourRange};

// Kind 1: info records, any sub; 17 is the time recording started.
inline constexpr PacketDef kInfo{{1, 0}, PlusU32(4, 0), RecordType::kInfo, kAnySub};
// A bare code without a row. FindPacket returns kInfo for it.
inline constexpr PacketCode kRecordingTime{1, 17};

// Kind 2: paper-wide operations.
inline constexpr PacketDef kPaperCreateOld{{2, 0}, Fixed(16), RecordType::kPaperCreateOld};
inline constexpr PacketDef kPaperColour{{2, 1}, Fixed(4), RecordType::kPaperColour};
inline constexpr PacketDef kCanvasResize{{2, 2}, Fixed(10), RecordType::kCanvasResize};
inline constexpr PacketDef kImageResize{{2, 3}, Fixed(10), RecordType::kResize};
// Both picture rotations carry no payload.
inline constexpr PacketDef kRotatePicture90{{2, 4}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kRotatePicture270{{2, 5}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kCrop{{2, 6}, Fixed(18), RecordType::kCrop};
inline constexpr PacketDef kFlattenOld{{2, 7}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kPaperCreate{{2, 8}, Fixed(28), RecordType::kPaperCreate};
inline constexpr PacketDef kResolution{{2, 9}, Fixed(10), RecordType::kResize};
inline constexpr PacketDef kFlatten{{2, 10}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kVisibleFlipLR{{2, 16}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kVisibleFlipTB{{2, 17}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kVisibleRotate180{{2, 18}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kVisibleNegative{{2, 19}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kShowAll{{2, 24}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kShowOnly{{2, 25}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kInvertVisibility{{2, 26}, Fixed(4), RecordType::kLayerArg};
// The two markers use the highest subs of kind 2 and carry no payload.
inline constexpr PacketDef kStartMarker{{2, 254}, Fixed(0), RecordType::kEmpty};
inline constexpr PacketDef kEndMarker{{2, 255}, Fixed(0), RecordType::kEmpty};

// Kind 4: layer operations.
inline constexpr PacketDef kAddLayer{{4, 0}, Fixed(14), RecordType::kAddLayer};
inline constexpr PacketDef kDeleteLayer{{4, 1}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kClearLayer{{4, 2}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kDuplicateLayer{{4, 3}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kMoveLayer{{4, 4}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kMergeDown{{4, 5}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerPosition{{4, 6}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kLayerOption{{4, 7}, Fixed(12), RecordType::kLayerOption};
inline constexpr PacketDef kLayerCutOutside{{4, 8}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerCut{{4, 9}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kMergeDownWithValue{{4, 10}, Fixed(12), RecordType::kLayerArgValue};
// 42 bytes plus a uint16 at offset 40, one byte per unit.
inline constexpr PacketDef kAddNamedLayer{{4, 11}, PlusU16(42, 40), RecordType::kAddNamedLayer};
inline constexpr PacketDef kMoveContents{{4, 12}, Fixed(20), RecordType::kLayerShift};
inline constexpr PacketDef kMoveContentsWithFlags{{4, 13}, Fixed(20), RecordType::kLayerShift};
inline constexpr PacketDef kLayerMode{{4, 16}, Fixed(6), RecordType::kLayerAttr};
inline constexpr PacketDef kLayerOpacity{{4, 17}, Fixed(6), RecordType::kLayerAttr};
inline constexpr PacketDef kLayerVisible{{4, 18}, Fixed(6), RecordType::kLayerAttr};
// Shares its rule and layout with kRenameMask: 4 plus a uint16 at offset 2.
inline constexpr PacketDef kLayerName{{4, 19}, PlusU16(4, 2), RecordType::kIndexText};
inline constexpr PacketDef kLayerProtectAlpha{{4, 20}, Fixed(6), RecordType::kLayerAttr};
inline constexpr PacketDef kLayerDither{{4, 21}, Fixed(18), RecordType::kLayerAttrDither};
inline constexpr PacketDef kLayerMaskFill{
    {4, 24}, Fixed(4), RecordType::kLayerArg};  // fills or clears, by the argument
inline constexpr PacketDef kLayerMaskInvert{{4, 25}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerFlipLR{{4, 32}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerFlipTB{{4, 33}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerRotate180{{4, 34}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerNegative{{4, 35}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerRotate90{{4, 36}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerRotate270{{4, 37}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kLayerFreeRotate{{4, 38}, Fixed(12), RecordType::kLayerRotate};
inline constexpr PacketDef kLayerFreeScale{{4, 39}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kLayerFlipLRWithFlag{{4, 48}, Fixed(12), RecordType::kLayerFlagOp};
inline constexpr PacketDef kLayerFlipTBWithFlag{{4, 49}, Fixed(12), RecordType::kLayerFlagOp};
inline constexpr PacketDef kLayerRotate180WithFlag{{4, 50}, Fixed(12), RecordType::kLayerFlagOp};
inline constexpr PacketDef kLayerNegativeWithFlag{{4, 51}, Fixed(12), RecordType::kLayerFlagOp};

// Kind 5: layer groups.
inline constexpr PacketDef kGroupIn{{5, 0}, PlusU32(24, 12), RecordType::kGroupMembership};
inline constexpr PacketDef kGroupOut{{5, 1}, PlusU32(24, 12), RecordType::kGroupMembership};
inline constexpr PacketDef kDeleteGroup{{5, 8}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kGroupOptions{{5, 9}, Fixed(20), RecordType::kLayerShift};
inline constexpr PacketDef kGroupOptions2{{5, 10}, Fixed(20), RecordType::kLayerShift};
inline constexpr PacketDef kMoveGroup{{5, 11}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kMergeGroup{{5, 12}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kDissolveGroup{{5, 13}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kGroupDisplay{{5, 16}, Fixed(12), RecordType::kGroupDisplay};

// Kind 6: fills.
inline constexpr PacketDef kFillSelection{{6, 0}, Fixed(22), RecordType::kFill};
inline constexpr PacketDef kRectFill{{6, 1}, Fixed(22), RecordType::kFill};
inline constexpr PacketDef kGradationFill{{6, 2}, Fixed(22), RecordType::kFill};
inline constexpr PacketDef kEllipseFillOld{{6, 3}, Fixed(22), RecordType::kFill};
// The uint16 at offset 2 counts 8-byte units.
inline constexpr PacketDef kPolygonFill{{6, 4}, PlusU16(4, 2, 8), RecordType::kPolygonFill};
inline constexpr PacketDef kDeleteSelection{{6, 5}, Fixed(22), RecordType::kFill};
inline constexpr PacketDef kEllipseFill{{6, 6}, Fixed(22), RecordType::kFill};

// Kind 10: selection operations.
inline constexpr PacketDef kNewMask{{10, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kRemoveMask{{10, 1}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kClearSelection{{10, 2}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kInvertMask{{10, 3}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kDuplicateMask{{10, 4}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kActivateMask{{10, 5}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kSelectionCutOutside{{10, 6}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kMoveMask{{10, 7}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kMoveSelection{{10, 8}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kCombineMasks{{10, 9}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kInflateSelection{{10, 10}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kLayerFromSelection{{10, 11}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kRenameMask{{10, 12}, PlusU16(4, 2), RecordType::kIndexText};
inline constexpr PacketDef kSelectionVisible{{10, 13}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kSelectionEnabled{{10, 14}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kSelectRect{{10, 16}, Fixed(22), RecordType::kShapeSelection};
inline constexpr PacketDef kSelectEllipseOld{{10, 17}, Fixed(22), RecordType::kShapeSelection};
// As with the polygon fill, but the count sits at offset 6 over a base of 8: 2 units give 24
// bytes.
inline constexpr PacketDef kSelectLasso{{10, 18}, PlusU16(8, 6, 8), RecordType::kLassoSelection};
inline constexpr PacketDef kSelectEllipse{{10, 19}, Fixed(22), RecordType::kShapeSelection};
inline constexpr PacketDef kSelectAll{{10, 20}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kSelectLayerMask{{10, 21}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kMaskFromLayer{{10, 22}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kSplitLayer{{10, 24}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kInflateSelection2{{10, 25}, Fixed(12), RecordType::kLayerArgs};
inline constexpr PacketDef kDeflateSelection2{{10, 26}, Fixed(12), RecordType::kLayerArgs};

// Kind 12: pastes; kind 13: mask-channel drawings.
inline constexpr PacketDef kPasteNewLayer{{12, 1}, PlusU32(22, 12), RecordType::kPaste};
inline constexpr PacketDef kPasteIntoLayer{{12, 2}, PlusU32(22, 12), RecordType::kPaste};
// The mask-drawing rows take one of two rules: 54 plus a uint32 at 42, or 72 plus a uint32 at 60.
inline constexpr PacketDef kMaskFill{{13, 0}, PlusU32(54, 42), RecordType::kMaskDrawing};
inline constexpr PacketDef kMaskFillWithMode{{13, 1}, PlusU32(54, 42), RecordType::kMaskDrawing};
inline constexpr PacketDef kMaskDraw{{13, 2}, PlusU32(72, 60), RecordType::kMaskDrawing};
inline constexpr PacketDef kMaskDraw2{{13, 3}, PlusU32(72, 60), RecordType::kMaskDrawing};
inline constexpr PacketDef kTextFill{{13, 16}, PlusU32(54, 42), RecordType::kMaskDrawing};
inline constexpr PacketDef kTextSelection{{13, 17}, PlusU32(54, 42), RecordType::kMaskDrawing};
inline constexpr PacketDef kColourRangeSelection{{13, 32}, PlusU32(54, 42), RecordType::kMaskDrawing};

// Stroke starts: the kind picks the pen engine; "path" strokes are laid along a shape.
inline constexpr PacketDef kStrokeEngine0{{16, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kPathEngine0{{20, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kStrokeEngine1{{21, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kPathEngine1{{22, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kStrokeEngine2{{23, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kPathEngine2{{24, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kStrokeEngine4{{48, 0}, Fixed(4), RecordType::kLayerArg};
inline constexpr PacketDef kPathEngine4{{49, 0}, Fixed(4), RecordType::kLayerArg};
// Initialising PacketCode elements from the PacketDef rows copies only their kind and sub.
inline constexpr PacketCode kStrokeStarts[] = {kStrokeEngine0, kPathEngine0, kStrokeEngine1, kPathEngine1,
                                               kStrokeEngine2, kPathEngine2, kStrokeEngine4, kPathEngine4};

// Kinds 17 and 18: sample blocks, any sub; the sub counts the samples.
inline constexpr PacketDef kSamples{{17, 0}, TimesSub(12), RecordType::kSampleBlock, kAnySub};
inline constexpr PacketDef kLastSamples{{18, 0}, TimesSub(12), RecordType::kSampleBlock, kAnySub};

// Filters: kind 32 carries no values, 33, 34 and 35 two, four and six; the sub is the
// filter's code. Kind 38 takes a block of any filter code.
inline constexpr PacketDef kFilterBlur{{32, 0}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterBlurStrong{{32, 1}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterSharp{{32, 8}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterSharpStrong{{32, 9}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterSharp4{{32, 12}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterSharpStrong4{{32, 13}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterMono{{32, 20}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterDensity2AlphaOld{
    {32, 52}, Fixed(4), RecordType::kFilter};  // replayed as kFilterDensity2Alpha
inline constexpr PacketDef kFilterFindEdge{{32, 53}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterSolarization{{32, 56}, Fixed(4), RecordType::kFilter};
inline constexpr PacketDef kFilterBlurMove{{33, 2}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterBlurMove4{{33, 4}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterSharpCustom{{33, 10}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterSharpCustom4{{33, 14}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterContrast{{33, 18}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterPoster{{33, 21}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterNoize{{33, 22}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterMosaic{{33, 23}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterMosaic4{{33, 26}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterPoster4{{33, 27}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterGauss{{33, 32}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterEmboss{{33, 34}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterMonotone{{33, 49}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterPolar{{33, 55}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterRotate4{{33, 58}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterDensity2Alpha{{33, 63}, Fixed(12), RecordType::kFilter};
inline constexpr PacketDef kFilterBlurZoom{{34, 3}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterGammaOld{
    {34, 17}, Fixed(20), RecordType::kFilter};  // replayed as kFilterGamma4
inline constexpr PacketDef kFilterHLS{{34, 19}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterGamma4{{34, 24}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterNoise4{{34, 25}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterTwist{{34, 33}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterTile{{34, 36}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterHalftone{{34, 48}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterEmboss4{{34, 50}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterZoom4{{34, 57}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterDifuse{{34, 59}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterHLS4{{34, 61}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterContrast4{{34, 62}, Fixed(20), RecordType::kFilter};
inline constexpr PacketDef kFilterLevel{{35, 16}, Fixed(28), RecordType::kFilter};
inline constexpr PacketDef kFilterWave{{35, 35}, Fixed(28), RecordType::kFilter};
inline constexpr PacketDef kFilterCloud{{35, 37}, Fixed(28), RecordType::kFilter};
inline constexpr PacketDef kFilterRock{{35, 38}, Fixed(28), RecordType::kFilter};
inline constexpr PacketDef kFilterLevels4{{35, 60}, Fixed(28), RecordType::kFilter};
// Every sub of kind 38 reads as 50 plus a uint16 at offset 4.
inline constexpr PacketDef kFilterBlock{{38, 0}, PlusU16(50, 4), RecordType::kFilterBlock, kAnySub};
// This code and the three after it have no row of their own. FindPacket finds them through
// kFilterBlock's kAnySub.
inline constexpr PacketCode kFilterLighting{38, 39};
inline constexpr PacketCode kFilterFloor{38, 40};
inline constexpr PacketCode kFilterCustom55{38, 51};
inline constexpr PacketCode kFilterGradateMap{38, 54};

}  // namespace packet

// State and info records belong to the operation that follows them.
constexpr bool IsStateRecord(PacketCode c) {
  // Any sub of kind 0 or kind 1 qualifies.
  return c.kind == packet::kStateKind || c.kind == packet::kInfo.kind;
}
constexpr bool IsStrokeStart(PacketCode c) {
  // Compares kind and sub, so {16, 1} is not a stroke start although kind 16 is.
  for (PacketCode s : packet::kStrokeStarts)
    if (c == s) return true;
  return false;
}
constexpr bool IsSampleBlock(PacketCode c) {
  // Only the kind is tested, because these rows take every sub.
  return c.kind == packet::kSamples.kind || c.kind == packet::kLastSamples.kind;
}

// The packet each layer transform is recorded as, by its undo kind: the transforms of one
// layer, then the same four on every visible layer.
struct TransformPacket {
  // The undo kind, as used by the document's transform calls.
  int32_t kind;
  // The packet that records it.
  PacketCode code;
};
// The per-layer part holds five entries, the fifth being alpha inversion recorded as
// kLayerMaskInvert, which has no visible-layer counterpart. A lookup in either direction takes the
// first matching row.
inline constexpr TransformPacket kTransformPackets[] = {
    {undo::kFlipLR, packet::kLayerFlipLR},
    {undo::kFlipTB, packet::kLayerFlipTB},
    {undo::kRotate180, packet::kLayerRotate180},
    {undo::kNegative, packet::kLayerNegative},
    {undo::kInvertAlpha, packet::kLayerMaskInvert},
    {undo::kVisibleFlipLR, packet::kVisibleFlipLR},
    {undo::kVisibleFlipTB, packet::kVisibleFlipTB},
    {undo::kVisibleRotate180, packet::kVisibleRotate180},
    {undo::kVisibleNegative, packet::kVisibleNegative},
};
// The transform's packet; false when the kind has none.
constexpr bool TransformCode(int32_t kind, PacketCode& code) {
  for (const TransformPacket& t : kTransformPackets)
    if (t.kind == kind) return code = t.code, true;
  return false;
}
// The undo kind a transform packet replays; -1 for another code.
constexpr int32_t TransformKind(PacketCode code) {
  for (const TransformPacket& t : kTransformPackets)
    if (t.code == code) return t.kind;
  return -1;
}

// The row of a code; nullptr for a code that is not in the catalogue (an invalid code).
const PacketDef* FindPacket(PacketCode code);
// True for a code that has a row, and also for any sub of a kAnySub kind.
inline bool IsKnownPacketCode(uint8_t kind, uint8_t sub) { return FindPacket({kind, sub}) != nullptr; }

// Payload length of a packet with this code whose payload starts at `payload`, of which
// `available` bytes can be read. -1 for a code that is not in the catalogue and for a length
// field that lies beyond `available`. The result may exceed `available`; whether the
// packet fits is the caller's question.
int64_t PacketLength(PacketCode code, const uint8_t* payload, size_t available);
inline int64_t PacketLength(uint8_t kind, uint8_t sub, const uint8_t* payload, size_t available) {
  // Forwards to the PacketCode form, with the same -1 results.
  return PacketLength(PacketCode{kind, sub}, payload, available);
}

}  // namespace tintara
