/*
 * Maps each old code to its packet size and record type through one range table, then builds on
 * it. It frames packets in a byte stream, reads and writes the two payloads that carry a count
 * (strokes and polygons), and decodes or encodes any record by its type. A growable buffer holds
 * the stream. CheckOldStream walks a whole stream, requiring a size-creating first packet, an end
 * code and either all or none of the protection markers. TEventPacket keeps a checked stream and
 * writes it back without its markers, or with a freshly shuffled set.
 */
#include "events/OldPackets.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "pixel/Random.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"

namespace tintara {
namespace {

using T = OldRecordType;

// Whole packet size = size + per * (uint16 count at payload offset countAt), and the
// record type of the codes first..last.
struct OldSizeRow {
  // Inclusive range of codes that share this row.
  uint16_t first, last;
  uint16_t size;
  // Payload offset of the uint16 count; the size is fixed when this is negative.
  int8_t countAt;  // -1: fixed size
  uint8_t per;
  OldRecordType record;
};

// Sizes include the 2-byte code. The stroke row is 2 code + 17 head + 6 first sample + 2 count =
// 27, with the count at 17 + 6 = 23. A polygon fill is 2 + 1 layer + 3 colour + 2 count = 8, with
// the count at 4.
constexpr OldSizeRow kOldSizes[] = {
    {kOldStroke, kOldStrokeLast, 27, 23, 6, T::kStroke},  // head 17, first sample 6, then the count
    {kOldAddLayer, kOldDeleteLayer, 3, -1, 0, T::kLayer},
    {kOldMergeVisible, kOldMergeVisible, 2, -1, 0, T::kEmpty},
    {kOldDuplicateLayer, kOldDuplicateLayer, 3, -1, 0, T::kLayer},
    {kOldMoveLayer, kOldMoveLayer, 4, -1, 0, T::kLayerValue},
    {kOldMergeDown, kOldMergeDown, 3, -1, 0, T::kLayer},
    {kOldUndoLayerStep, kOldActivateLayer, 3, -1, 0, T::kLayer},
    {kOldLayerVisible, kOldLayerMode, 4, -1, 0, T::kLayerValue},
    {kOldSwapVisibility, kOldSwapVisibility, 3, -1, 0, T::kLayer},
    {kOldFlipTB, kOldClearLayer, 3, -1, 0, T::kLayer},
    {kOldFillLayer, kOldFillLayer, 6, -1, 0, T::kLayerColour},
    {kOldShiftLayer, kOldShiftLayer, 7, -1, 0, T::kLayerOffset},
    {kOldNeutralRect, kOldNeutralRect, 11, -1, 0, T::kRect},
    {kOldColourRect, kOldColourRect, 14, -1, 0, T::kRect},
    {kOldPolygonSelection, kOldPolygonSelection, 5, 1, 4, T::kPolygon},
    {kOldPolygonFill, kOldPolygonFill, 8, 4, 4, T::kPolygon},
    {kOldLine, kOldLine, 29, -1, 0, T::kLine},
    {kOldPaper, kOldPaper, 6, -1, 0, T::kPaperSize},
    {kOldPaperColour, kOldPaperColour, 5, -1, 0, T::kPaperColour},
    {kOldCanvasResize, kOldCanvasResize, 7, -1, 0, T::kPaperSize},
    {kOldImageResize, kOldImageResize, 6, -1, 0, T::kPaperSize},
    {kOldRotatePicture, kOldClearUndo, 2, -1, 0, T::kEmpty},
    {kOldClearLayerUndo, kOldClearLayerUndo, 3, -1, 0, T::kLayer},
    {kOldImageResize2, kOldImageResize2, 6, -1, 0, T::kPaperSize},
    {kOldVisibleFlipTB, kOldVisibleNegative, 2, -1, 0, T::kEmpty},
    {kOldProtectFirst, kOldMarkerLast, 2, -1, 0, T::kEmpty},
    {kOldEndCode, kOldEndCode, 2, -1, 0, T::kEmpty},
};

// Linear scan where the first matching range wins; codes in the gaps, such as 262..271, find no
// row.
const OldSizeRow* FindOldRow(uint16_t code) {
  for (const OldSizeRow& row : kOldSizes)
    if (code >= row.first && code <= row.last) return &row;
  return nullptr;
}

}  // namespace

// `type` is left untouched for an unknown code.
bool OldRecordTypeOf(uint16_t code, OldRecordType& type) {
  const OldSizeRow* row = FindOldRow(code);
  if (row) type = row->record;
  return row != nullptr;
}

bool IsKnownOldCode(uint16_t code) { return FindOldRow(code) != nullptr; }

// For example, a polygon selection whose count is 3 gives 5 + 4 * 3 = 17 bytes. The reader is
// bounded by `available`, so a count cut off by the stream's end makes r.ok() fail.
int64_t OldPacketSize(uint16_t code, const uint8_t* payload, size_t available) {
  const OldSizeRow* row = FindOldRow(code);
  if (!row) return -1;
  if (row->countAt < 0) return row->size;
  ByteReader r(payload, available);
  r.skip(size_t(row->countAt));
  const uint16_t n = r.u16();
  if (!r.ok()) return -1;
  return int64_t(row->size) + int64_t(row->per) * n;
}

// `out` is reset first so a failed read still reports the offset. The bounds test comes before the
// subtraction so that it cannot wrap.
FrameStatus ReadOldPacketAt(std::span<const uint8_t> stream, size_t offset, OldPacketView& out) {
  out = OldPacketView{};
  out.offset = offset;
  if (offset > stream.size() || stream.size() - offset < 2) return FrameStatus::Truncated;
  ByteReader r(stream.data() + offset, 2);
  out.code = r.u16();
  out.payload = stream.data() + offset + 2;
  const size_t available = stream.size() - offset - 2;
  if (!IsKnownOldCode(out.code)) return FrameStatus::UnknownCode;
  const int64_t size = OldPacketSize(out.code, out.payload, available);
  if (size < 0) return FrameStatus::Truncated;  // its count field is cut off
  // Every row's size is at least 2, so `size - 2` never wraps.
  if (uint64_t(size) - 2 > available) return FrameStatus::Truncated;
  out.length = size_t(size) - 2;
  return FrameStatus::Ok;
}

// ---- payloads with counts

bool OldStrokeRecord::Write(ByteWriter& w) const {
  // The count holds only the samples after the first. An empty stroke has no first sample to
  // write, and more than 65536 samples would overflow the uint16.
  if (samples.empty() || samples.size() - 1 > 0xFFFF) return false;
  FieldWriter f(w);
  OldStrokeHead::Fields(head, f);
  auto sample = [&](const OldSample& s) { w.i16(s.x), w.i16(s.y), w.i16(s.pressure); };
  sample(samples[0]);
  // The count sits between the first sample and the rest, at payload offset 23 as the table
  // expects.
  w.u16(uint16_t(samples.size() - 1));
  for (size_t i = 1; i < samples.size(); ++i) sample(samples[i]);
  return f.ok();
}

bool OldStrokeRecord::Read(ByteReader& r) {
  FieldReader f(r);
  OldStrokeHead::Fields(head, f);
  auto sample = [&]() { return OldSample{r.i16(), r.i16(), r.i16()}; };
  OldSample first = sample();
  const uint16_t n = r.u16();
  // The payload must end exactly after the n samples of 6 bytes; a short or trailing payload is
  // rejected. `head` may already be overwritten at that point, while `samples` is not.
  if (!f.ok() || uint64_t(n) * 6 != r.left()) return false;
  samples.clear();
  samples.reserve(size_t(n) + 1);
  samples.push_back(first);
  for (uint16_t i = 0; i < n; ++i) samples.push_back(sample());
  return r.ok();
}

bool OldPolygonRecord::Write(ByteWriter& w) const {
  if (points.size() > 0xFFFF) return false;
  FieldWriter f(w);
  f.u8(layer);
  // Only the fill carries a colour, which matches the 3-byte gap between its table size and the
  // selection's.
  if (code == kOldPolygonFill) f.oldColour(colour);
  f.u16(uint16_t(points.size()));
  for (const OldPoint& p : points) f.i16(p.x), f.i16(p.y);
  return f.ok();
}

bool OldPolygonRecord::Read(ByteReader& r) {
  FieldReader f(r);
  f.u8(layer);
  if (code == kOldPolygonFill) f.oldColour(colour);
  uint16_t n = 0;
  f.u16(n);
  // The same exact-length rule as strokes, at 4 bytes per point.
  if (!f.ok() || uint64_t(n) * 4 != r.left()) return false;
  points.resize(n);
  for (OldPoint& p : points) f.i16(p.x), f.i16(p.y);
  return f.ok();
}

// ---- any old record

DecodeStatus DecodeOldRecord(const OldPacketView& p, OldRecord& out) {
  OldRecordType type;
  if (!OldRecordTypeOf(p.code, type)) return DecodeStatus::WrongCode;
  // The type's numeric value picks the variant alternative, which depends on OldRecordType
  // following OldRecord's order.
  return detail::DecodeAlternative(size_t(type), out, [&](auto& r) { return DecodeOld(p, r); });
}

bool EncodeOldRecord(const OldRecord& r, std::vector<uint8_t>& out) {
  // Each alternative's EncodeOld refuses a code that does not belong to its type.
  return std::visit([&](const auto& rec) { return EncodeOld(rec, out); }, r);
}

// ---- the buffer

TMyMemory::TMyMemory(size_t initialCapacity) : step_(initialCapacity ? initialCapacity : 1) {
  // If the allocation fails, the capacity stays 0 and a later Reserve tries to grow from nothing.
  data_.reset(static_cast<uint8_t*>(MemAlloc(step_)));
  if (data_) capacity_ = step_;
}

bool TMyMemory::Reserve(size_t need) {
  if (need <= capacity_) return true;
  if (need > kMaxBlockBytes) return false;
  // Grows by at least one step. With a capacity of 256000, a need of 300000 gives 512000, and a
  // need of 900000 gives 256000 + 644000 = 900000.
  size_t grown = capacity_ + std::max(step_, need - capacity_);
  // When a whole step would pass the limit, it grows only to the exact need.
  if (grown > kMaxBlockBytes) grown = need;
  void* p = MemRealloc(data_.get(), capacity_, grown);
  if (!p) return false;
  (void)data_.release();  // realloc took the old block over
  data_.reset(static_cast<uint8_t*>(p));
  capacity_ = grown;
  return true;
}

bool TMyMemory::Append(const uint8_t* data, size_t n) {
  if (n == 0) return true;
  // Comparing against the remaining room avoids overflowing `size_ + n`; this relies on `size_`
  // staying at or below kMaxBlockBytes, which Reserve enforces.
  if (n > kMaxBlockBytes - size_ || !Reserve(size_ + n)) return false;
  std::copy(data, data + n, data_.get() + size_);
  size_ += n;
  return true;
}

// ---- the check

bool CheckOldStream(std::span<const uint8_t> stream, OldStreamInfo* info, size_t* streamEnd) {
  // Results are written to the caller only once the whole walk succeeds.
  OldStreamInfo found;
  // Repeated markers are counted once.
  std::array<bool, kOldProtectMarkers> seen{};
  int markers = 0;
  bool created = false;  // the first packet other than a marker was seen (and creates the paper)
  size_t offset = 0;
  for (;;) {
    OldPacketView p;
    // Running out of data before the end code shows up as Truncated; an unknown code also fails.
    if (ReadOldPacketAt(stream, offset, p) != FrameStatus::Ok) return false;  // includes: no end code
    offset = p.end();
    if (IsOldMarker(p.code)) {
      // Markers 784..895 are accepted but never counted.
      if (p.code <= kOldProtectLast && !seen[p.code - kOldProtectFirst]) {
        seen[p.code - kOldProtectFirst] = true;
        ++markers;
      }
      continue;
    }
    if (!created) {
      // Also a stream of only the end code fails here.
      if (p.code != kOldPaper && p.code != kOldImageResize2) return false;
      created = true;
    }
    // The end code is not counted; any bytes after it are ignored, and `offset` then points just
    // past it.
    if (p.code == kOldEndCode) break;
    if (IsOldSizeCode(p.code)) {
      OldPaperSizeRecord size;
      // A size packet that does not decode rejects the whole stream.
      if (DecodeOld(p, size) != DecodeStatus::Ok) return false;
      found.maxWidth = std::max(found.maxWidth, int(size.width));
      found.maxHeight = std::max(found.maxHeight, int(size.height));
    }
    ++found.packets;
  }
  // A partial set of protection markers rejects the stream.
  if (markers != 0 && markers != kOldProtectMarkers) return false;
  found.isProtected = markers == kOldProtectMarkers;
  if (info) *info = found;
  if (streamEnd) *streamEnd = offset;
  return true;
}

void TEventPacket::Reset() {
  buffer_.Clear();
  packetCount_ = 0;
  strokeInProgress_ = false;
}

bool TEventPacket::Check(std::span<const uint8_t> stream, OldStreamInfo* info) {
  OldStreamInfo found;
  size_t end = 0;
  if (!CheckOldStream(stream, &found, &end)) return false;
  // Room first, so that a stream that cannot be held leaves the old one in place.
  if (!buffer_.Reserve(end)) return false;
  // Reset only zeroes the size, so the capacity just reserved is kept.
  Reset();
  if (!buffer_.Append(stream.data(), end)) return false;  // cannot fail after the reserve
  packetCount_ = found.packets;
  if (info) *info = found;
  return true;
}

bool TEventPacket::Load(const std::string& path, OldStreamInfo* info, uint64_t maxBytes) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // Checking the measured size first avoids reading an oversized file at all.
  if (ec || size > maxBytes) return false;
  std::vector<uint8_t> bytes;
  // The file may have grown since it was measured.
  if (!ReadWholeFile(path, bytes) || bytes.size() > maxBytes) return false;
  return Check(bytes, info);
}

bool TEventPacket::Serialize(bool protect, std::vector<uint8_t>& out) const {
  out.clear();
  // Requiring 48 packets makes step = 48 / 18 = 2 at least. When `protect` is false, the `packet %
  // step` test is never evaluated, so a step of 0 is harmless.
  if (protect && packetCount_ < kMinProtectedPackets) return false;
  std::array<uint16_t, kOldProtectMarkers> order;
  // Starts from the markers in code order, 768..783.
  for (int i = 0; i < kOldProtectMarkers; ++i) order[size_t(i)] = uint16_t(kOldProtectFirst + i);
  if (protect) {
    SRandomState rs;
    // Seeded from the clock; 65536 swaps of random pairs shuffle the order.
    Seed(rs, TimeGetTime(), 0, kOldProtectMarkers);
    for (int i = 0; i < 65536; ++i) {
      const uint32_t a = Draw(rs), b = Draw(rs);
      std::swap(order[a], order[b]);
    }
  }
  // One marker before every step-th packet; 16 * step < count, so all are placed.
  const int step = packetCount_ / 18;
  int placed = 0, packet = 0;
  try {
    ByteWriter w(out);
    const std::span<const uint8_t> stream = Bytes();
    size_t offset = 0;
    while (offset < stream.size()) {
      OldPacketView p;
      if (ReadOldPacketAt(stream, offset, p) != FrameStatus::Ok) return false;
      offset = p.end();
      // Markers already in the buffer are dropped and replaced.
      if (IsOldMarker(p.code)) continue;
      if (p.code == kOldEndCode) break;
      ++packet;
      // With 48 packets and step 2, markers go before packets 2, 4, …, 32.
      if (protect && placed < kOldProtectMarkers && packet % step == 0) w.u16(order[size_t(placed++)]);
      // Copies the whole packet, code included.
      w.bytes(stream.data() + p.offset, p.end() - p.offset);
    }
    if (protect && placed != kOldProtectMarkers) return false;
    w.u16(kOldEndCode);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  // An empty stream fails even though its end code was written.
  return packet > 0;
}

bool TEventPacket::Save(const std::string& path, bool protect) const {
  std::vector<uint8_t> bytes;
  // The file is written only if serialization succeeded.
  return Serialize(protect, bytes) && WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace tintara
