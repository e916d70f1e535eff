// Replay of the layer operations: adding, deleting, clearing, duplicating, moving and
// merging layers, their masks, transforms (flips, quarter turns, free rotation, scaling),
// position and the moves of their contents, attributes and names. A flag or flags that the
// operation would pass on, other than 0, have no meaning in this build: such a packet is
// stepped over. Cuts are not replayed yet.
#include "document/Paper.h"
#include "events/ReplayHandlers.h"
#include "pixel/Random.h"

namespace tintara {
namespace {

// The new layer must land where the recording put it; bit 1 of the flags protects its mask.
bool AddLayer(ReplayTarget& t, int32_t index, int32_t mode, int32_t colour, uint16_t flags,
              const std::string& name) {
  const int32_t at = t.paper.NewLayer(t.flow, mode, uint32_t(colour), name);
  if (at < 0 || at != index) return false;
  if (flags & 2) t.paper.Layer(at)->protectAlpha = 1;
  return true;
}

bool Add(ReplayTarget& t, const AddLayerRecord& r) { return AddLayer(t, r.index, r.a, r.b, r.flags, ""); }

bool AddNamed(ReplayTarget& t, const AddNamedLayerRecord& r) {
  return !r.name.empty() && AddLayer(t, r.index, r.a, r.b, r.flags, r.name);
}

bool Delete(ReplayTarget& t, const LayerArgRecord& r) { return t.paper.DeleteLayer(t.flow, r.layer); }
bool Clear(ReplayTarget& t, const LayerArgRecord& r) { return t.paper.ClearLayer(t.flow, r.layer); }
bool Duplicate(ReplayTarget& t, const LayerArgRecord& r) {
  return t.paper.DuplicateLayer(t.flow, r.layer) >= 0;
}
bool Move(ReplayTarget& t, const LayerArgRecord& r) { return t.paper.MoveLayer(t.flow, r.arg, r.layer) >= 0; }
// The older menu entry's merge, and the current one with its value: the same merge.
bool MergeDown(ReplayTarget& t, const LayerArgRecord& r) { return t.paper.MergeDown(t.flow, r.layer, true); }

bool MergeDownWithValue(ReplayTarget& t, const LayerArgValueRecord& r) {
  return t.paper.MergeDown(t.flow, r.layer, false);
}

bool CutOutside(ReplayTarget& t, const LayerArgRecord& r) {
  return t.paper.RemoveOutsidePaper(t.flow, r.layer);
}

bool MaskFill(ReplayTarget& t, const LayerArgRecord& r) {
  return r.arg ? t.paper.FillAlpha(t.flow, r.layer) : t.paper.ClearAlpha(t.flow, r.layer);
}

bool MaskInvert(ReplayTarget& t, const LayerArgRecord& r) { return t.paper.InvertAlpha(t.flow, r.layer); }

bool Transform(ReplayTarget& t, const PacketView& p) {
  LayerArgRecord r;
  return Decode(p, r) == DecodeStatus::Ok && t.LayerOk(r.layer) &&
         t.paper.TransformLayer(t.flow, r.layer, TransformKind(p.code));
}

// The flagged forms replay as the plain ones while the flag is 0.
bool TransformWithFlag(ReplayTarget& t, const LayerFlagOpRecord& r) {
  if (r.flag != 0) {
    t.steppedOver = true;
    return true;
  }
  // The four flagged codes follow the four plain ones in the same order.
  const PacketCode plain{r.code.kind,
                         uint8_t(r.code.sub - packet::kLayerFlipLRWithFlag.sub + packet::kLayerFlipLR.sub)};
  return t.paper.TransformLayer(t.flow, r.layer, TransformKind(plain));
}

// The turned and scaled layers keep no undo record in a replay.
bool QuarterTurn(ReplayTarget& t, const LayerArgRecord& r) {
  return t.paper.RotateLayer90(t.flow, r.layer, false, r.code == packet::kLayerRotate90);
}
bool FreeRotate(ReplayTarget& t, const LayerRotateRecord& r) {
  return t.paper.RotateLayer(t.flow, r.layer, false, r.angle);
}
bool FreeScale(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.paper.ScaleLayer(t.flow, r.layer, false, {r.a, r.b});
}

bool Position(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.paper.SetLayerPosition(t.flow, r.layer, r.a, r.b);
}

bool MoveContents(ReplayTarget& t, const LayerShiftRecord& r) {
  if (r.flags != 0) {
    t.steppedOver = true;
    return true;
  }
  return t.paper.MoveLayerContents(t.flow, r.layer, r.x, r.y);
}

// Only the option that removes what lies outside the paper is replayed.
bool Option(ReplayTarget& t, const LayerOptionRecord& r) {
  if (r.option1 == 0) {
    t.steppedOver = true;
    return true;
  }
  return t.paper.RemoveOutsidePaper(t.flow, r.layer);
}

bool Mode(ReplayTarget& t, const LayerAttrRecord& r) { return t.paper.SetLayerMode(r.layer, r.blendMode); }
bool Opacity(ReplayTarget& t, const LayerAttrRecord& r) {
  return t.paper.SetLayerOpacity(r.layer, r.opacity);
}
bool Visible(ReplayTarget& t, const LayerAttrRecord& r) {
  return t.paper.SetLayerVisible(r.layer, (r.flags & 1) != 0);
}
bool ProtectAlpha(ReplayTarget& t, const LayerAttrRecord& r) {
  return t.paper.SetLayerProtectAlpha(r.layer, (r.flags & 2) != 0);
}

// The seed travels with the dither, so that the replay draws the same pattern.
bool Dither(ReplayTarget& t, const LayerAttrDitherRecord& r) {
  Seed(t.paper.Layer(r.layer)->random, uint32_t(r.value), 0, 255);
  return t.paper.SetLayerDither(r.layer, (r.flags & 0x10) != 0, r.ditherAmount);
}

bool Name(ReplayTarget& t, const IndexTextRecord& r) {
  return t.LayerOk(r.index) && t.paper.SetLayerName(r.index, r.text);
}

constexpr HandlerRow kLayerHandlers[] = {
    {packet::kAddLayer, Decoded<Add>},
    {packet::kAddNamedLayer, Decoded<AddNamed>},
    {packet::kDeleteLayer, OnLayer<Delete>},
    {packet::kClearLayer, OnLayer<Clear>},
    {packet::kDuplicateLayer, OnLayer<Duplicate>},
    {packet::kMoveLayer, OnLayer<Move>},
    {packet::kMergeDown, OnLayer<MergeDown>},
    {packet::kMergeDownWithValue, OnLayer<MergeDownWithValue>},
    {packet::kLayerMaskFill, OnLayer<MaskFill>},
    {packet::kLayerMaskInvert, OnLayer<MaskInvert>},
    {packet::kLayerFlipLR, Transform},
    {packet::kLayerFlipTB, Transform},
    {packet::kLayerRotate180, Transform},
    {packet::kLayerNegative, Transform},
    {packet::kLayerRotate90, OnLayer<QuarterTurn>},
    {packet::kLayerRotate270, OnLayer<QuarterTurn>},
    {packet::kLayerFreeRotate, OnLayer<FreeRotate>},
    {packet::kLayerFreeScale, OnLayer<FreeScale>},
    {packet::kLayerPosition, OnLayer<Position>},
    {packet::kLayerOption, OnLayer<Option>},
    {packet::kLayerCutOutside, OnLayer<CutOutside>},
    {packet::kMoveContents, OnLayer<MoveContents>},
    {packet::kMoveContentsWithFlags, OnLayer<MoveContents>},
    {packet::kLayerFlipLRWithFlag, OnLayer<TransformWithFlag>},
    {packet::kLayerFlipTBWithFlag, OnLayer<TransformWithFlag>},
    {packet::kLayerRotate180WithFlag, OnLayer<TransformWithFlag>},
    {packet::kLayerNegativeWithFlag, OnLayer<TransformWithFlag>},
    {packet::kLayerMode, OnLayer<Mode>},
    {packet::kLayerOpacity, OnLayer<Opacity>},
    {packet::kLayerVisible, OnLayer<Visible>},
    {packet::kLayerProtectAlpha, OnLayer<ProtectAlpha>},
    {packet::kLayerDither, OnLayer<Dither>},
    {packet::kLayerName, Decoded<Name>},
};

}  // namespace

std::span<const HandlerRow> LayerHandlers() { return kLayerHandlers; }

}  // namespace tintara
