// The player's handlers: for each packet code it replays, a small function that decodes the
// packet, checks what it names and calls the paper operation the packet was recorded from
// (most are written as the replay of the decoded record, wrapped by Decoded or OnLayer).
// The handlers of an operation family sit together in a file of their own and are listed in
// its table; a code without a handler is stepped over by the player.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "events/EventRecords.h"

namespace tintara {

class TPaper;
class TFlowImage;
class CEventMngr;
class IReplayStroke;

// The app version of a stream before its app version record.
inline constexpr int32_t kDefaultAppVersion = 200;

// What a handler replays onto.
struct ReplayTarget {
  TPaper& paper;
  TFlowImage& flow;
  CEventMngr& events;
  IReplayStroke* stroke;                    // keeps the tool state of strokes; may be null
  std::string title;                        // of the paper a creation makes
  int32_t appVersion = kDefaultAppVersion;  // of the stream so far: old and new behaviour part by it
  // Set by a handler that finds no operation for its packet here: the packet is stepped
  // over rather than replayed.
  bool steppedOver = false;
  // Set by an operation that changes nothing the history keeps (the group display switch):
  // its packet joins the group before it instead of standing as an undo step of its own.
  bool keepsNoStep = false;
  // The layer and mask the last (0,8) record named; -1 for none (or "keep the current one").
  // A state record only remembers them: they may come before the paper exists.
  int32_t wantedLayer = -1, wantedMask = -1;

  bool LayerOk(int32_t i) const;
  bool MaskOk(int32_t i) const;
  // Before an operation that works on the active layer or mask: makes the ones the last (0,8)
  // named active where they differ. False when they name nothing the paper holds. Nothing
  // happens before the paper has layers.
  bool ActivateWanted();
  // Hands a state record on to the replay stroke; false when the stroke finds it bad.
  bool StrokeState(const PacketView& p) const;
};

// False: the packet failed.
using ReplayHandler = bool (*)(ReplayTarget& t, const PacketView& p);

struct HandlerRow {
  PacketCode code;
  ReplayHandler handler;
};

namespace detail {
template <class F>
struct ReplayedRecord;
template <class R>
struct ReplayedRecord<bool (*)(ReplayTarget&, const R&)> {
  using type = R;
};
}  // namespace detail

// A handler made of a function that replays one decoded record, `bool Apply(target, record)`:
// the packet is decoded first, and a packet that does not decode fails.
template <auto Apply>
bool Decoded(ReplayTarget& t, const PacketView& p) {
  typename detail::ReplayedRecord<decltype(Apply)>::type r;
  return Decode(p, r) == DecodeStatus::Ok && Apply(t, r);
}
// The same for records whose `layer` must name a layer of the paper.
template <auto Apply>
bool OnLayer(ReplayTarget& t, const PacketView& p) {
  typename detail::ReplayedRecord<decltype(Apply)>::type r;
  return Decode(p, r) == DecodeStatus::Ok && t.LayerOk(r.layer) && Apply(t, r);
}

// The families' tables.
std::span<const HandlerRow> StateHandlers();
std::span<const HandlerRow> PaperHandlers();
std::span<const HandlerRow> LayerHandlers();
std::span<const HandlerRow> GroupHandlers();
std::span<const HandlerRow> FillHandlers();
std::span<const HandlerRow> SelectionHandlers();
std::span<const HandlerRow> PasteHandlers();

}  // namespace tintara
