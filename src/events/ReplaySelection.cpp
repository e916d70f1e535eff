// Replay of the selection operations: masks made, removed, cleared, inverted, copied,
// activated, reordered and renamed, the selection moved, combined, shown, enabled and taken
// from a layer, and rectangle selections. Cutting outside, growing and shrinking, layers
// from the selection, the ellipse and lasso selections, select all and the copy of a layer
// mask are not replayed yet.
#include "document/Paper.h"
#include "events/ReplayHandlers.h"

namespace tintara {
namespace {

bool NewMask(ReplayTarget& t, const LayerArgRecord& r) { return t.paper.NewSelectionMask(r.arg) >= 0; }

bool DuplicateMask(ReplayTarget& t, const LayerArgRecord& r) {
  return t.MaskOk(r.arg) && t.paper.DuplicateMask(r.arg) >= 0;
}

bool RemoveMask(ReplayTarget& t, const LayerArgRecord& r) {
  return t.MaskOk(r.arg) && t.paper.RemoveSelectionMask(r.arg);
}

bool ClearSelection(ReplayTarget& t, const LayerArgRecord& r) {
  return t.MaskOk(r.arg) && t.paper.ClearSelection(r.arg);
}

bool InvertMask(ReplayTarget& t, const LayerArgRecord& r) {
  return t.MaskOk(r.arg) && t.paper.InvertSelection(r.arg);
}

bool ActivateMask(ReplayTarget& t, const LayerArgRecord& r) {
  return t.MaskOk(r.arg) && t.paper.ActivateMask(r.arg);
}

bool MoveMask(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.MaskOk(r.arg) && t.paper.MoveMask(r.arg, r.a);
}

bool MoveSelection(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.MaskOk(r.arg) && t.paper.MoveSelection(r.arg, r.a, r.b);
}

bool CombineMasks(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.MaskOk(r.arg) && t.MaskOk(r.a) && r.b >= 0 && r.b <= 3 &&
         t.paper.CombineMasks(r.arg, r.a, CombineMode(r.b));
}

bool SelectionVisible(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.paper.SetSelectionVisible(r.b != 0);
}

bool SelectionEnabled(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.paper.SetSelectionEnabled(r.EnabledFlag() != 0);
}

bool MaskFromLayer(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.LayerOk(r.layer) && t.paper.SelectionFromLayer(r.layer, r.a != 0, r.b != 0) >= 0;
}

bool RenameMask(ReplayTarget& t, const IndexTextRecord& r) {
  return t.MaskOk(r.index) && t.paper.RenameMask(r.index, r.text);
}

bool SelectRect(ReplayTarget& t, const ShapeSelectionRecord& r) {
  return t.MaskOk(r.mask) && r.mode <= 3 &&
         t.paper.SelectRect(r.mask, {r.from.x, r.from.y, r.to.x - r.from.x, r.to.y - r.from.y},
                            CombineMode(r.mode));
}

constexpr HandlerRow kSelectionHandlers[] = {
    {packet::kNewMask, Decoded<NewMask>},
    {packet::kDuplicateMask, Decoded<DuplicateMask>},
    {packet::kRemoveMask, Decoded<RemoveMask>},
    {packet::kClearSelection, Decoded<ClearSelection>},
    {packet::kInvertMask, Decoded<InvertMask>},
    {packet::kActivateMask, Decoded<ActivateMask>},
    {packet::kMoveMask, Decoded<MoveMask>},
    {packet::kMoveSelection, Decoded<MoveSelection>},
    {packet::kCombineMasks, Decoded<CombineMasks>},
    {packet::kSelectionVisible, Decoded<SelectionVisible>},
    {packet::kSelectionEnabled, Decoded<SelectionEnabled>},
    {packet::kMaskFromLayer, Decoded<MaskFromLayer>},
    {packet::kRenameMask, Decoded<RenameMask>},
    {packet::kSelectRect, Decoded<SelectRect>},
};

}  // namespace

std::span<const HandlerRow> SelectionHandlers() { return kSelectionHandlers; }

}  // namespace tintara
