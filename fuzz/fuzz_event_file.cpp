// Event files: any bytes are read as a stored stream (the reader cross-checks every size
// before it allocates), and a stream that is accepted is replayed into a small paper with a
// bounded number of steps. Nothing may touch memory it does not own; a replay may fail but
// never crash.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SilentSink.h"
#include "document/Paper.h"
#include "events/EventFile.h"
#include "events/Player.h"

namespace {

int32_t Int32At(const uint8_t* v) {
  return int32_t(uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24);
}

// Pictures of the fuzzed streams stay small, so one input never asks for gigabytes: sizes
// (of the paper, the canvas changes and a scaled layer) and layer offsets (which make merges
// build stores that reach them) are kept in bounds.
bool SmallPictures(std::span<const uint8_t> stream) {
  namespace packet = tintara::packet;
  struct Limit {
    tintara::PacketCode code;
    size_t offset;  // of two int32 values in the payload
    int32_t low, high;
  };
  static constexpr Limit kLimits[] = {
      {packet::kPaperCreateOld, 0, INT32_MIN, 64},    {packet::kPaperCreate, 0, INT32_MIN, 64},
      {packet::kCanvasResize, 2, INT32_MIN, 64},      {packet::kImageResize, 2, INT32_MIN, 64},
      {packet::kResolution, 2, INT32_MIN, 64},        {packet::kLayerFreeScale, 4, INT32_MIN, 64},
      {packet::kLayerPosition, 4, -256, 256},         {packet::kMoveContents, 4, -256, 256},
      {packet::kMoveContentsWithFlags, 4, -256, 256},
  };
  size_t at = 0;
  tintara::PacketView p;
  while (at < stream.size() && tintara::ReadPacketAt(stream, at, p) == tintara::FrameStatus::Ok) {
    for (const Limit& l : kLimits) {
      if (!(p.code == l.code)) continue;
      if (p.length < l.offset + 8) return false;
      for (size_t k = 0; k < 2; ++k) {
        const int32_t n = Int32At(p.payload + l.offset + 4 * k);
        if (n < l.low || n > l.high) return false;
      }
    }
    at = p.end();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tintara::fuzz::Silence();
  tintara::CEventMngr events;
  size_t pos = 0;
  if (tintara::ReadEvents(std::span<const uint8_t>(data, size), pos, events) != tintara::kEvOk) return 0;
  std::vector<uint8_t> stream;
  if (!events.CopyOut(events.CommittedLength(), stream) || !SmallPictures(stream)) return 0;
  tintara::TPaper paper;
  tintara::TFlowImage flow(paper);
  tintara::CEventPlayer player(paper, flow, events);
  if (player.Start("fuzz", false) != 0) return 0;
  player.RunToEnd(200);
  return 0;
}
