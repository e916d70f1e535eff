/*
 * Turns the pen state a stroke depends on into state records, and replays recorded strokes with a
 * private stroke, renderer and stroke manager. BrushPenSet snapshots the brush engine's settings
 * (Of), splits them into six blocks (Encode), rebuilds them one block at a time (Take) and hands
 * them to a renderer and manager (ApplyTo). CStrokeToolState writes the pen records.
 * CReplayStrokeEngine::State feeds state records into its stroke and pen set and marks each
 * pen-set block seen; Replays checks those marks, and Begin applies the pen set before starting a
 * brush stroke.
 */
#include "events/StrokeReplay.h"

#include "events/EventRecords.h"

namespace tintara {

namespace {

// Encodes into a fresh buffer and writes it; false when either the encoding or the write fails, so
// callers chained with && stop at the first failure.
bool WriteState(CEventMngr& events, const auto& record) {
  std::vector<uint8_t> bytes;
  return Encode(record, bytes) && events.WriteStateRecord(bytes);
}

// kPathEngine4 is both a shape start and a brush start; kPathEngine2 is a shape drawn by the dab
// engine, kStrokeEngine4 a free brush-engine stroke.
bool IsShapeStart(PacketCode c) { return c == packet::kPathEngine2 || c == packet::kPathEngine4; }
bool IsBrushStart(PacketCode c) { return c == packet::kStrokeEngine4 || c == packet::kPathEngine4; }

// The pen set's blocks in their order, with the bytes each must hold.
constexpr PacketCode kPenSetCodes[6] = {packet::kPenSetHead,   packet::kPenSetEffects,
                                        packet::kPenSetTip,    packet::kPenSetTipMinimum,
                                        packet::kPenSetStroke, packet::kPenSetStrokeTail};
// Minimum sizes, index for index with kPenSetCodes; Take rejects shorter blocks and ignores extra
// bytes.
constexpr size_t kPenSetLengths[6] = {8, 12, 12, 8, 16, 16};

// The index doubles as the block's bit in penSetBlocks_, so 0x3F means all six were taken.
int32_t PenSetSlot(PacketCode code) {
  for (int32_t i = 0; i < 6; ++i)
    if (kPenSetCodes[i] == code) return i;
  return -1;
}

// The stroke settings are split over the last two blocks: rebuilt from both.
bool TakeStrokeSettings(StrokeParams& stroke, const std::vector<uint8_t>& bytes, bool first) {
  // Serialising the current settings gives a buffer of the full size; the block's bytes overwrite
  // their part and the merged bytes are parsed back.
  std::vector<uint8_t> settings;
  {
    ByteWriter w(settings);
    stroke.Write(w);
  }
  // The first block fills bytes 0..15, the tail bytes 16..23; the tail's 8 padding bytes are
  // dropped. Take has already checked that both blocks hold at least 16 bytes.
  const size_t at = first ? 0 : 16, n = first ? 16 : 8;
  std::copy(bytes.begin(), bytes.begin() + ptrdiff_t(n), settings.begin() + ptrdiff_t(at));
  ByteReader sr(settings.data(), settings.size());
  // Parsed into a fresh value, so a failed parse leaves `stroke` as it was.
  StrokeParams p;
  if (!p.Read(sr)) return false;
  stroke = p;
  return true;
}

// Decodes a state record as R and hands it to `take`.
template <class R, class Take>
bool TakeRecord(const PacketView& p, Take&& take) {
  // `take` runs only after a clean decode, so a malformed record changes nothing.
  R r;
  if (Decode(p, r) != DecodeStatus::Ok) return false;
  take(r);
  return true;
}

}  // namespace

// Interpolation and the stroke settings come from the manager, everything else from the renderer.
BrushPenSet BrushPenSet::Of(const CPenRender& render, const CStrokeMngr& mngr) {
  BrushPenSet s;
  s.head = render.BrushHead();
  s.interpolation = mngr.InterpolationMode();
  s.bitmapTip = render.HasBitmapTip();
  s.hardEdge = render.HardEdge();
  s.pressureOpacity = render.PressureOpacity();
  s.density = render.Density();
  s.tip = render.TipParams();
  s.stroke = mngr.Params();
  return s;
}

std::array<ParamBlockRecord, 6> BrushPenSet::Encode() const {
  std::array<std::vector<uint8_t>, 6> b;
  {
    ByteWriter w(b[0]);
    w.u8(head.mode), w.u8(head.variant), w.u8(head.pixelAligned), w.u8(head.channel);
    w.u8(interpolation);
    // One byte of flags: bit 0 bitmap tip, bit 1 hard edge, bit 2 pressure opacity, matching what
    // Take reads back.
    w.u8(uint8_t((bitmapTip ? 1 : 0) | (hardEdge ? 2 : 0) | (pressureOpacity ? 4 : 0)));
    w.u8(density.curve), w.u8(0);
  }
  {
    ByteWriter w(b[1]);
    // The zero word pads the effects so the flattening falls on byte 8.
    w.u16(head.effect1), w.u16(head.effect2), w.u16(head.effect3), w.u16(0);
    w.i32(density.flattening);
  }
  {
    ByteWriter w(b[2]);
    w.i32(tip.radius100), w.i32(tip.aspect), w.i32(tip.angle);
  }
  {
    ByteWriter w(b[3]);
    w.i32(tip.minimum), w.i32(density.floor);
  }
  std::vector<uint8_t> settings;
  {
    ByteWriter w(settings);
    stroke.Write(w);
  }
  // The serialised settings are split: the first 16 bytes here, the rest into the tail, padded
  // with zeros to 16 bytes.
  b[4].assign(settings.begin(), settings.begin() + 16);
  b[5].assign(settings.begin() + 16, settings.end());
  b[5].resize(16, 0);
  std::array<ParamBlockRecord, 6> out;
  for (size_t i = 0; i < 6; ++i) {
    out[i].code = kPenSetCodes[i];
    out[i].bytes = std::move(b[i]);
  }
  return out;
}

bool BrushPenSet::Take(const ParamBlockRecord& block) {
  const int32_t slot = PenSetSlot(block.code);
  // Rejects unknown codes and blocks shorter than their slot's length, before any field changes.
  if (slot < 0 || block.bytes.size() < kPenSetLengths[size_t(slot)]) return false;
  ByteReader r(block.bytes.data(), block.bytes.size());
  const PacketCode code = block.code;
  if (code == packet::kPenSetHead) {
    head.mode = r.u8(), head.variant = r.u8(), head.pixelAligned = r.u8(), head.channel = r.u8();
    interpolation = r.u8();
    const uint8_t flags = r.u8();
    bitmapTip = flags & 1, hardEdge = flags & 2, pressureOpacity = flags & 4;
    density.curve = r.u8();
    // Clamped after both head blocks, since either may arrive without the other.
    head = SPenBrushHead::Clamped(head);
  } else if (code == packet::kPenSetEffects) {
    head.effect1 = r.u16(), head.effect2 = r.u16(), head.effect3 = r.u16();
    // Skips the padding word.
    r.u16();
    density.flattening = r.i32();
    head = SPenBrushHead::Clamped(head);
  } else if (code == packet::kPenSetTip) {
    tip.radius100 = r.i32(), tip.aspect = r.i32(), tip.angle = r.i32();
  } else if (code == packet::kPenSetTipMinimum) {
    tip.minimum = r.i32(), density.floor = r.i32();
  } else if (!TakeStrokeSettings(stroke, block.bytes, code == packet::kPenSetStroke)) {
    return false;
  }
  // Catches a read past the end; stroke blocks never read from r, so for them this always passes.
  if (!r.ok()) return false;
  // Tip and density are re-clamped after every block, whichever one changed them.
  tip = PenTipParams::Clamped(tip);
  density = DensityProfile::Clamped(density);
  return true;
}

// bitmapTip is not passed on; Replays turns away brush strokes whose set has a bitmap tip.
void BrushPenSet::ApplyTo(CPenRender& render, CStrokeMngr& mngr) const {
  render.SetBrushHead(head);
  render.SetTipParams(tip);
  render.SetDensityProfile(density);
  render.SetHardEdge(hardEdge);
  render.SetPressureOpacity(pressureOpacity);
  mngr.SetParams(stroke);
  mngr.SetInterpolationMode(interpolation);
}

bool CStrokeToolState::WriteToolState(CEventMngr& events) {
  const TStroke& st = stroke_;
  // Bits 0, 1 and 2 are the size, transparency and edge pressure switches, as State reads them
  // back.
  const FlagWordRecord switches{
      packet::kPressureSwitches,
      uint16_t((st.IfSize() ? 1 : 0) | (st.IfTransparency() ? 2 : 0) | (st.IfEdge() ? 4 : 0))};
  const MainPenRecord pen{
      .colour = st.Colour() & 0x00FFFFFF, .penKind = uint8_t(st.Kind()), .opaque = st.Opacity()};
  const PenSizeRecord size{.width = st.Width(), .min = st.Min()};
  const PenValuesRecord values{.effect = st.Effect(),
                               .env = st.Env(),
                               .speed = st.Speed(),
                               .gamma = st.Gamma(),
                               .spacing = st.StoredSpacing(),
                               .airMap = uint8_t(st.AirMap())};
  if (!(WriteState(events, switches) && WriteState(events, pen) && WriteState(events, size) &&
        WriteState(events, values)))
    return false;
  // Without both a renderer and a manager, only the four old records are written, and that counts
  // as success.
  if (!render_ || !mngr_) return true;
  // The pen set, in the order of its codes: the pen colours after the head, the tool
  // switches before the stroke settings' tail.
  const std::array<ParamBlockRecord, 6> blocks = BrushPenSet::Of(*render_, *mngr_).Encode();
  const PenColoursRecord colours{.mainColour = st.Colour() & 0x00FFFFFF,
                                 .subColour = st.Background() & 0x00FFFFFF};
  const FlagWordRecord uses{packet::kToolSwitches,
                            uint16_t((st.UseGradation() ? 1 : 0) | (st.UseTone() ? 2 : 0))};
  // Each write runs only if the ones before it succeeded.
  return WriteState(events, blocks[0]) && WriteState(events, colours) && WriteState(events, blocks[1]) &&
         WriteState(events, blocks[2]) && WriteState(events, blocks[3]) && WriteState(events, blocks[4]) &&
         WriteState(events, uses) && WriteState(events, blocks[5]);
}

// Members are built in declaration order (stroke_, render_, renderer_, mngr_, replay_), and each
// one here uses those before it; reordering the fields would pass objects that are not yet built.
CReplayStrokeEngine::CReplayStrokeEngine(TPaper& paper, TFlowImage& flow)
    : renderer_(render_), mngr_(paper, flow, stroke_, renderer_), replay_(mngr_) {}

bool CReplayStrokeEngine::Replays(PacketCode start) const {
  // Screentones and gradations are not in the stream yet: a stroke that paints with them
  // would come out as plain colour.
  if (stroke_.UseTone() || stroke_.UseGradation()) return false;
  // The first two pen engines draw by rules of their own that this build does not have; the
  // newer engine's rules would draw a different stroke.
  if (start == packet::kStrokeEngine0 || start == packet::kPathEngine0 || start == packet::kStrokeEngine1 ||
      start == packet::kPathEngine1)
    return false;
  // A brush start needs all six blocks (0x3F) seen at some point. Example: only head and tip taken
  // gives 0x05, so the stroke is skipped. The mask is never cleared here.
  return !IsBrushStart(start) || (penSetBlocks_ == 0x3F && !penSet_.bitmapTip);
}

bool CReplayStrokeEngine::Begin(PacketCode start, int32_t layer, int32_t) {
  // Brush starts use the stroke manager, with the pen set applied first; all other starts draw
  // with dabs.
  const StrokeEngine engine = IsBrushStart(start) ? StrokeEngine::kManager : StrokeEngine::kDabs;
  if (engine == StrokeEngine::kManager) penSet_.ApplyTo(render_, mngr_);
  return replay_.Start(engine, layer, IsShapeStart(start));
}

bool CReplayStrokeEngine::Sample(const PacketSample& s) { return replay_.Sample({s.x, s.y, s.pressure}); }

bool CReplayStrokeEngine::End() { return replay_.Finish(); }

bool CReplayStrokeEngine::State(const PacketView& p) {
  const PacketCode code = p.code;
  if (code == packet::kSubColour)
    return TakeRecord<ColourRecord>(p, [&](const ColourRecord& r) { stroke_.SetBackground(r.colour); });
  if (code == packet::kSwitches)
    return TakeRecord<FlagWordRecord>(p, [&](const FlagWordRecord& r) {
      // Bit 1 of the same word is read by the state handler for the selection; here only the tone
      // (2) and gradation (8) bits matter.
      stroke_.SetUseTone((r.flags & 2) != 0);
      stroke_.SetUseGradation((r.flags & 8) != 0);
    });
  if (code == packet::kPressureSwitches)
    return TakeRecord<FlagWordRecord>(p, [&](const FlagWordRecord& r) {
      stroke_.SetIfSize((r.flags & 1) != 0);
      stroke_.SetIfTransparency((r.flags & 2) != 0);
      stroke_.SetIfEdge((r.flags & 4) != 0);
    });
  if (code == packet::kMainPen)
    return TakeRecord<MainPenRecord>(p, [&](const MainPenRecord& r) {
      stroke_.SetColour(r.colour);
      stroke_.SetKind(r.penKind);
      stroke_.SetOpacity(r.opaque);
    });
  if (code == packet::kPenSize)
    return TakeRecord<PenSizeRecord>(p, [&](const PenSizeRecord& r) {
      stroke_.SetWidth(r.width);
      stroke_.SetMin(r.min);
    });
  if (code == packet::kPenValues)
    return TakeRecord<PenValuesRecord>(p, [&](const PenValuesRecord& r) {
      stroke_.SetEffect(r.effect);
      stroke_.SetEnv(r.env);
      stroke_.SetSpeed(r.speed);
      stroke_.SetGamma(r.gamma);
      stroke_.SetSpacing(r.spacing);
      stroke_.SetAirMap(r.airMap);
    });
  // A block's bit is set only after it decodes and Take accepts it.
  if (const int32_t slot = PenSetSlot(code); slot >= 0) {
    ParamBlockRecord r;
    if (Decode(p, r) != DecodeStatus::Ok || !penSet_.Take(r)) return false;
    penSetBlocks_ |= uint8_t(1u << slot);
  }
  return true;  // the rest belongs to the tools that use it
}

}  // namespace tintara
