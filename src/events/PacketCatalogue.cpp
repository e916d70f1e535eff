/*
 * Finds the catalogue row of a two-byte packet code and works out payload lengths from that row's
 * rule. On first lookup, a table of 65536 one-byte slots, indexed by kind << 8 | sub, is filled
 * from kCatalogue with row indices, and kNoRow marks codes that are absent. A row marked anySub
 * claims all 256 subs of its kind. PacketLength finds the row, reads the length field from the
 * payload when the rule names one, and returns base + times * field.
 */
#include "events/PacketCatalogue.h"

#include <algorithm>
#include <array>

#include "pixel/ByteIO.h"

namespace tintara {
namespace {

using namespace packet;

// Every valid code; a code not listed is invalid.
constexpr const PacketDef* kCatalogue[] = {
    // Kind 0
    &kAppVersion, &kPaperColourState, &kSubColour, &kGradGeometry, &kGradMode, &kActiveLayer, &kSwitches,
    &kPressureSwitches, &kMainPen, &kPenSize, &kPenValues, &kFont, &kText, &kToneDefinition, &kToneSelect,
    &kGradStops, &kNibDefinition, &kNibSelect, &kPenSetHead, &kPenColours, &kPenSetEffects, &kPenSetTip,
    &kPenSetTipMinimum, &kPenSetStroke, &kToolSwitches, &kPenSetStrokeTail, &kTexture1, &kTexture2,
    &kColourRange,
    // Kind 1
    &kInfo,
    // Kind 2
    &kPaperCreateOld, &kPaperColour, &kCanvasResize, &kImageResize, &kRotatePicture90, &kRotatePicture270,
    &kCrop, &kFlattenOld, &kPaperCreate, &kResolution, &kFlatten, &kVisibleFlipLR, &kVisibleFlipTB,
    &kVisibleRotate180, &kVisibleNegative, &kShowAll, &kShowOnly, &kInvertVisibility, &kStartMarker,
    &kEndMarker,
    // Kind 4
    &kAddLayer, &kDeleteLayer, &kClearLayer, &kDuplicateLayer, &kMoveLayer, &kMergeDown, &kLayerPosition,
    &kLayerOption, &kLayerCutOutside, &kLayerCut, &kMergeDownWithValue, &kAddNamedLayer, &kMoveContents,
    &kMoveContentsWithFlags, &kLayerMode, &kLayerOpacity, &kLayerVisible, &kLayerName, &kLayerProtectAlpha,
    &kLayerDither, &kLayerMaskFill, &kLayerMaskInvert, &kLayerFlipLR, &kLayerFlipTB, &kLayerRotate180,
    &kLayerNegative, &kLayerRotate90, &kLayerRotate270, &kLayerFreeRotate, &kLayerFreeScale,
    &kLayerFlipLRWithFlag, &kLayerFlipTBWithFlag, &kLayerRotate180WithFlag, &kLayerNegativeWithFlag,
    // Kind 5
    &kGroupIn, &kGroupOut, &kDeleteGroup, &kGroupOptions, &kGroupOptions2, &kMoveGroup, &kMergeGroup,
    &kDissolveGroup, &kGroupDisplay,
    // Kind 6
    &kFillSelection, &kRectFill, &kGradationFill, &kEllipseFillOld, &kPolygonFill, &kDeleteSelection,
    &kEllipseFill,
    // Kind 10
    &kNewMask, &kRemoveMask, &kClearSelection, &kInvertMask, &kDuplicateMask, &kActivateMask,
    &kSelectionCutOutside, &kMoveMask, &kMoveSelection, &kCombineMasks, &kInflateSelection,
    &kLayerFromSelection, &kRenameMask, &kSelectionVisible, &kSelectionEnabled, &kSelectRect,
    &kSelectEllipseOld, &kSelectLasso, &kSelectEllipse, &kSelectAll, &kSelectLayerMask, &kMaskFromLayer,
    &kSplitLayer, &kInflateSelection2, &kDeflateSelection2,
    // Kinds 12 and 13
    &kPasteNewLayer, &kPasteIntoLayer, &kMaskFill, &kMaskFillWithMode, &kMaskDraw, &kMaskDraw2, &kTextFill,
    &kTextSelection, &kColourRangeSelection,
    // Stroke starts
    &kStrokeEngine0, &kPathEngine0, &kStrokeEngine1, &kPathEngine1, &kStrokeEngine2, &kPathEngine2,
    &kStrokeEngine4, &kPathEngine4,
    // Kinds 17 and 18
    &kSamples, &kLastSamples,
    // Filters
    &kFilterBlur, &kFilterBlurStrong, &kFilterSharp, &kFilterSharpStrong, &kFilterSharp4,
    &kFilterSharpStrong4, &kFilterMono, &kFilterDensity2AlphaOld, &kFilterFindEdge, &kFilterSolarization,
    &kFilterBlurMove, &kFilterBlurMove4, &kFilterSharpCustom, &kFilterSharpCustom4, &kFilterContrast,
    &kFilterPoster, &kFilterNoize, &kFilterMosaic, &kFilterMosaic4, &kFilterPoster4, &kFilterGauss,
    &kFilterEmboss, &kFilterMonotone, &kFilterPolar, &kFilterRotate4, &kFilterDensity2Alpha, &kFilterBlurZoom,
    &kFilterGammaOld, &kFilterHLS, &kFilterGamma4, &kFilterNoise4, &kFilterTwist, &kFilterTile,
    &kFilterHalftone, &kFilterEmboss4, &kFilterZoom4, &kFilterDifuse, &kFilterHLS4, &kFilterContrast4,
    &kFilterLevel, &kFilterWave, &kFilterCloud, &kFilterRock, &kFilterLevels4, &kFilterBlock};

constexpr uint8_t kNoRow = 0xFF;
// Row indices must stay below the empty marker, or a real row could read as "no row".
static_assert(std::size(kCatalogue) < kNoRow);

// kind << 8 | sub -> index into kCatalogue, built once from the rows.
struct CatalogueIndex {
  // One byte per possible code, which is 64 KiB.
  std::array<uint8_t, 65536> row;
  CatalogueIndex() {
    row.fill(kNoRow);
    // Rows are written in list order, so if two rows claimed the same slot the later one would
    // win.
    for (size_t r = 0; r < std::size(kCatalogue); ++r) {
      const PacketDef& def = *kCatalogue[r];
      const size_t kind = size_t(def.kind) << 8;
      if (def.anySub)
        std::fill_n(row.begin() + std::ptrdiff_t(kind), 256, uint8_t(r));
      else
        row[kind | def.sub] = uint8_t(r);
    }
  }
};

}  // namespace

const PacketDef* FindPacket(PacketCode code) {
  // A function-local static is built once, on the first call. C++ guarantees that this
  // initialisation happens only once even with concurrent first calls.
  static const CatalogueIndex index;
  const uint8_t r = index.row[size_t(code.kind) << 8 | code.sub];
  return r == kNoRow ? nullptr : kCatalogue[r];
}

int64_t PacketLength(PacketCode code, const uint8_t* payload, size_t available) {
  const PacketDef* def = FindPacket(code);
  // An unknown code has no rule, so -1.
  if (!def) return -1;
  const LengthRule& rule = def->length;
  uint64_t field = 0;
  switch (rule.field) {
    case LengthField::kNone:
      break;
    case LengthField::kSub:
      // The sub byte is the count. kSamples with sub 5 gives 0 + 12 * 5 = 60.
      field = code.sub;
      break;
    case LengthField::kU16:
    case LengthField::kU32: {
      // The reader is bounded by `available`, so a length field lying past it makes r.ok() false
      // instead of reading beyond the payload.
      ByteReader r(payload, available);
      r.skip(rule.at);
      field = rule.field == LengthField::kU16 ? r.u16() : r.u32();
      // For example, kText with no payload bytes available gives -1, because its 2-byte field at
      // offset 0 cannot be read.
      if (!r.ok()) return -1;
      break;
    }
  }
  // Computed in 64 bits, so even a uint32 field times 255 plus the base cannot wrap.
  // kToneDefinition with the value 100 at offset 156 gives 160 + 100 = 260.
  return int64_t(uint64_t(rule.base) + uint64_t(rule.times) * field);
}

}  // namespace tintara
