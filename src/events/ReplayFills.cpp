// Replay of the fills: the selection fills. The shape, gradation and polygon fills belong to
// the tools and are not replayed yet.
#include "document/Paper.h"
#include "events/ReplayHandlers.h"

namespace tintara {
namespace {

bool FillSelection(ReplayTarget& t, const FillRecord& r) {
  return t.paper.FillSelection(t.flow, r.layer, r.value & 0x00FFFFFF);
}

bool DeleteSelection(ReplayTarget& t, const FillRecord& r) {
  return t.paper.DeleteSelection(t.flow, r.layer, r.value & 0x00FFFFFF);
}

constexpr HandlerRow kFillHandlers[] = {
    {packet::kFillSelection, OnLayer<FillSelection>},
    {packet::kDeleteSelection, OnLayer<DeleteSelection>},
};

}  // namespace

std::span<const HandlerRow> FillHandlers() { return kFillHandlers; }

}  // namespace tintara
