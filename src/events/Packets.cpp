/*
 * Frames packets in a byte stream from their two code bytes and the catalogue's length, and walks
 * a whole stream packet by packet, stopping with a shown warning at the first packet that cannot
 * be framed. ReadPacketAt is the single framing step. WalkPackets calls it from offset 0 and moves
 * to each packet's end. ValidatePackets and MarkStateRecords share that walk: the first passes an
 * empty visitor, the second collects the switches records' flag words and then tests, sets or
 * clears one bit in them.
 */
#include "events/Packets.h"

#include <cstdio>
#include <vector>

#include "pixel/ByteIO.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

// The two halves are joined by a carriage return; snprintf cuts any text longer than the 159
// characters the buffer holds.
std::string UnknownPacketText(const WalkFailure& f) {
  char text[160];
  std::snprintf(text, sizeof text, "unknown packet at 0x%zx(0x%x,0x%x)\rlast code at 0x%zx(0x%x,0x%x)",
                f.payloadOffset, unsigned(f.code.kind), unsigned(f.code.sub), f.codeOffset,
                unsigned(f.previous.kind), unsigned(f.previous.sub));
  return text;
}

}  // namespace

FrameStatus ReadPacketAt(std::span<const uint8_t> stream, size_t offset, PacketView& out) {
  out = PacketView{};
  out.offset = offset;
  // Testing offset > size first keeps the subtraction from wrapping. With size 5 and offset 4 only
  // one byte is left, so the kind is read, the sub stays default and the result is Truncated.
  if (offset > stream.size() || stream.size() - offset < 2) {
    if (offset < stream.size()) out.code.kind = stream[offset];
    return FrameStatus::Truncated;
  }
  out.code = {stream[offset], stream[offset + 1]};
  const size_t payloadAt = offset + 2;
  out.payload = stream.data() + payloadAt;
  const size_t available = stream.size() - payloadAt;
  // Unknown codes are rejected before PacketLength is asked, so the length step only ever sees
  // catalogued codes.
  if (!FindPacket(out.code)) return FrameStatus::UnknownCode;
  const int64_t n = PacketLength(out.code, out.payload, available);
  // Compared in 64 bits: a huge length field must not wrap around to a small end.
  if (n < 0 || uint64_t(n) > uint64_t(available)) return FrameStatus::Truncated;
  out.length = size_t(n);
  return FrameStatus::Ok;
}

namespace {

// The one walk behind validation and the state-record marks. `visit` sees every packet
// that was framed.
template <class Visit>
bool WalkPackets(std::span<const uint8_t> stream, WalkFailure* failure, Visit&& visit) {
  size_t offset = 0;
  PacketCode previous;
  // Every Ok packet ends inside the stream, so offset lands exactly on size when the stream frames
  // to its end.
  while (offset < stream.size()) {
    PacketView p;
    if (ReadPacketAt(stream, offset, p) != FrameStatus::Ok) {
      WalkFailure f;
      // Filled as offset + 2 even when the code itself was cut short.
      f.payloadOffset = offset + 2;
      f.code = p.code;
      f.codeOffset = offset;
      f.previous = previous;
      f.message = UnknownPacketText(f);
      ShowWarning(f.message);
      if (failure) *failure = std::move(f);
      return false;
    }
    visit(p);
    previous = p.code;
    offset = p.end();
  }
  return true;
}

}  // namespace

bool ValidatePackets(std::span<const uint8_t> stream, WalkFailure* failure) {
  return WalkPackets(stream, failure, [](const PacketView&) {});
}

MarkResult MarkStateRecords(std::span<uint8_t> stream, int bit, bool set, bool testOnly) {
  MarkResult result;
  if (bit < 0 || bit > 15) {
    result.badBit = true;
    return result;
  }
  // Bit 15, the protect bit, gives mask 0x8000.
  const uint16_t mask = uint16_t(1u << bit);
  std::vector<size_t> flagWords;  // stream offsets of the switches' flag words
  // Offsets are only collected during the walk, so no byte changes unless the whole stream frames.
  result.walked = WalkPackets(stream, nullptr, [&](const PacketView& p) {
    if (p.code == packet::kSwitches) flagWords.push_back(p.offset + 2);
  });
  if (!result.walked) return result;
  for (size_t at : flagWords) {
    ByteReader r(stream.data() + at, 2);
    const uint16_t flags = r.u16();
    // found reflects the flags as they were before this call's change.
    if (flags & mask) result.found = true;
    if (testOnly) continue;
    // Setting bit 15 turns 0x0001 into 0x8001, and clearing it turns that back into 0x0001.
    BytePatcher(stream.data() + at, 2).u16(0, set ? uint16_t(flags | mask) : uint16_t(flags & ~mask));
  }
  return result;
}

}  // namespace tintara
