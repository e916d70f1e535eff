// Replay of the layer-group operations: membership, deleting, moving, merging and
// dissolving a group, and the display toggle (a group opened or closed in the layer window,
// which changes nothing in the picture). The group options of the layer options dialog are
// stepped over: their values have no meaning in this build.
#include "document/Paper.h"
#include "events/ReplayHandlers.h"

namespace tintara {
namespace {

bool In(ReplayTarget& t, const GroupMembershipRecord& r) { return t.paper.GroupIn(t.flow, r.layer); }
bool Out(ReplayTarget& t, const GroupMembershipRecord& r) { return t.paper.GroupOut(t.flow, r.layer); }
bool Delete(ReplayTarget& t, const LayerArgsRecord& r) { return t.paper.DeleteGroup(t.flow, r.layer); }
bool Move(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.paper.MoveGroup(t.flow, r.arg, r.layer) >= 0;
}
bool Merge(ReplayTarget& t, const LayerArgsRecord& r) { return t.paper.MergeGroup(t.flow, r.layer); }
bool Dissolve(ReplayTarget& t, const LayerArgsRecord& r) { return t.paper.DissolveGroup(t.flow, r.layer); }

// Whether a group shows its members in the layer window is the window's own business.
bool DisplayToggle(ReplayTarget& t, const GroupDisplayRecord&) {
  t.keepsNoStep = true;
  return true;
}

constexpr HandlerRow kGroupHandlers[] = {
    {packet::kGroupIn, OnLayer<In>},
    {packet::kGroupOut, OnLayer<Out>},
    {packet::kDeleteGroup, OnLayer<Delete>},
    {packet::kMoveGroup, OnLayer<Move>},
    {packet::kMergeGroup, OnLayer<Merge>},
    {packet::kDissolveGroup, OnLayer<Dissolve>},
    {packet::kGroupDisplay, OnLayer<DisplayToggle>},
};

}  // namespace

std::span<const HandlerRow> GroupHandlers() { return kGroupHandlers; }

}  // namespace tintara
