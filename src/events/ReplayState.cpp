// Replay of the state records: the app version, the paper colour and its display, the active
// layer and mask, the switches, and the ids of the tone and pen-shape definitions. The
// records the stroke keeps (pens, tones, gradation) go on to the replay stroke; a state
// record without a handler here is the stroke's alone.
#include "document/Paper.h"
#include "events/EventMngr.h"
#include "events/Player.h"
#include "events/ReplayHandlers.h"
#include "platform/Debug.h"

namespace tintara {
namespace {

// Below this app version the switches carry the active layer's mask protection.
constexpr int32_t kProtectionInSwitchesBefore = 206;

// A state record the paper takes and the replay stroke keeps as well.
template <auto Apply>
bool AlsoForStroke(ReplayTarget& t, const PacketView& p) {
  return Decoded<Apply>(t, p) && t.StrokeState(p);
}

bool AppVersion(ReplayTarget& t, const AppVersionRecord& r) {
  if (r.extFlags != 0) {
    DebugOut(kExtFlagsErrorText);
    return false;
  }
  t.appVersion = r.Version();
  return true;
}

bool PaperColour(ReplayTarget& t, const ColourRecord& r) {
  if ((t.paper.PaperColor() & 0x00FFFFFF) != r.colour) t.paper.SetPaperColor(r.colour, false);
  return true;
}

// The sub colour is the stroke's; the flags say how the paper shows its colour.
bool SubColour(ReplayTarget& t, const ColourRecord& r) {
  t.paper.SetCanvasDisplay((r.flags & 1) == 0, (r.flags & 2) != 0);
  return true;
}

// Remembered only: the operation that needs them activates them (a stream may carry the
// state before the paper is made).
bool ActiveLayer(ReplayTarget& t, const LayerArgRecord& r) {
  if (r.layer != kKeepCurrent) t.wantedLayer = r.layer;
  if (r.arg != kKeepCurrent) t.wantedMask = r.arg;
  return true;
}

bool Switches(ReplayTarget& t, const FlagWordRecord& r) {
  t.paper.RestoreSelectionSwitches(t.paper.SelectionVisible(), (r.flags & 1) != 0);
  // Older streams keep the active layer's mask protection here.
  if (t.appVersion < kProtectionInSwitchesBefore) {
    if (!t.ActivateWanted()) return false;
    if (CLayerData* l = t.paper.ActiveLayer()) l->protectAlpha = (r.flags & 4) ? 1 : 0;
  }
  return true;
}

// Definitions: the stroke re-creates them; the id map notes where each id is defined.
template <class R, uint32_t R::*Id, CMapDD& (CEventMngr::*Ids)()>
bool Definition(ReplayTarget& t, const PacketView& p) {
  R r;
  if (Decode(p, r) != DecodeStatus::Ok) return false;
  (t.events.*Ids)().SetAt(r.*Id, uint32_t(p.offset));
  return t.StrokeState(p);
}

// A selection naming a definition the stream never gave fails the packet.
template <class R, uint32_t R::*Id, CMapDD& (CEventMngr::*Ids)()>
bool Selection(ReplayTarget& t, const PacketView& p) {
  R r;
  return Decode(p, r) == DecodeStatus::Ok && (t.events.*Ids)().Lookup(r.*Id, nullptr) && t.StrokeState(p);
}

constexpr HandlerRow kStateHandlers[] = {
    {packet::kAppVersion, Decoded<AppVersion>},
    {packet::kPaperColourState, Decoded<PaperColour>},
    {packet::kSubColour, AlsoForStroke<SubColour>},
    {packet::kActiveLayer, Decoded<ActiveLayer>},
    {packet::kSwitches, AlsoForStroke<Switches>},
    {packet::kToneDefinition,
     Definition<ToneDefinitionRecord, &ToneDefinitionRecord::toneId, &CEventMngr::ToneIds>},
    {packet::kNibDefinition,
     Definition<NibDefinitionRecord, &NibDefinitionRecord::shapeId, &CEventMngr::NibIds>},
    {packet::kToneSelect, Selection<ToneSelectRecord, &ToneSelectRecord::toneId, &CEventMngr::ToneIds>},
    {packet::kNibSelect, Selection<NibSelectRecord, &NibSelectRecord::shapeId, &CEventMngr::NibIds>},
};

}  // namespace

std::span<const HandlerRow> StateHandlers() { return kStateHandlers; }

}  // namespace tintara
