/*
 * Keeps an event stream in fixed 64 KiB segments addressed by one 32-bit offset: offset / S picks
 * the segment and offset % S the byte in it, and Append, ReadAt and Overwrite split every copy at
 * segment edges that way. write_ is the end of what has been written and committed_ the end of the
 * last closed group, so failures and Rollback return to a known point. Commit feeds each group's
 * start into the ring, which the undo, redo and drop calls use to move both positions. ForgetRange
 * keeps the state-copy bits and the tone and nib id maps in step with the bytes taken off.
 */
#include "events/EventMngr.h"

#include <algorithm>
#include <cstring>

#include "platform/Debug.h"
#include "platform/Notify.h"

namespace tintara {

namespace {
constexpr uint32_t S = kEventSegmentSize;
}  // namespace

CEventMngr::CEventMngr(uint32_t sizeHint) {
  // Reserves slots for the segments a stream of sizeHint bytes needs, and never fewer than 10; the
  // default 1048576 / 65536 gives 16. Reset then makes the first segment.
  segments_.reserve(std::max<size_t>((size_t(sizeHint) + S - 1) / S, 10));
  toneIds_.Create(64);
  nibIds_.Create(64);
  Reset();
}

bool CEventMngr::EnsureCapacity(uint64_t end) {
  // The readers refuse a stream of kMaxEventStream bytes or more; nothing longer is written.
  if (end >= kMaxEventStream) return false;
  try {
    // Grows by whole segments until they cover end: an end of 70000 needs two segments (131072
    // bytes). Segments added before a failure stay as spare room, since write_ does not move.
    while (uint64_t(segments_.size()) * S < end) {
      CMemSeg seg(S);
      if (!seg.IsValid()) return false;
      segments_.push_back(std::move(seg));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CEventMngr::Append(const uint8_t* data, size_t n) {
  if (n == 0) return true;
  if (!EnsureCapacity(uint64_t(write_) + n)) return false;
  size_t done = 0;
  while (done < n) {
    // Each pass copies up to the end of the current segment: 10 bytes at write_ 65530 go as 6 into
    // segment 0 at 65530 and 4 into segment 1 at 0.
    const uint32_t at = write_ + uint32_t(done);
    CMemSeg& seg = segments_[at / S];
    const uint32_t in = at % S;
    const uint32_t piece = uint32_t(std::min<size_t>(n - done, S - in));
    std::memcpy(seg.Memory() + in, data + done, piece);
    done += piece;
  }
  write_ += uint32_t(n);
  return true;
}

bool CEventMngr::ReadAt(uint32_t offset, void* out, uint32_t n) const {
  // The sum is taken in 64 bits so that offset + n cannot wrap past the check; pending
  // (uncommitted) bytes below write_ can be read.
  if (uint64_t(offset) + n > write_) return false;
  uint8_t* to = static_cast<uint8_t*>(out);
  uint32_t done = 0;
  while (done < n) {
    const uint32_t at = offset + done;
    const uint32_t in = at % S;
    const uint32_t piece = std::min(n - done, S - in);
    std::memcpy(to + done, segments_[at / S].Memory() + in, piece);
    done += piece;
  }
  return true;
}

bool CEventMngr::CopyOut(uint32_t length, std::vector<uint8_t>& out) const {
  if (length > write_) return false;
  try {
    out.resize(length);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  // A length of 0 gives an empty vector and true without reading.
  return length == 0 || ReadAt(0, out.data(), length);
}

bool CEventMngr::Overwrite(uint32_t offset, std::span<const uint8_t> bytes) {
  // Overwrite only replaces existing bytes and never extends the stream.
  if (uint64_t(offset) + bytes.size() > write_) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const uint32_t at = offset + uint32_t(done);
    const uint32_t in = at % S;
    const uint32_t piece = uint32_t(std::min<size_t>(bytes.size() - done, S - in));
    std::memcpy(segments_[at / S].Memory() + in, bytes.data() + done, piece);
    done += piece;
  }
  return true;
}

bool CEventMngr::Reset() {
  segments_.clear();
  write_ = committed_ = groups_ = 0;
  ring_.Clear();
  cacheBits_.reset();
  toneIds_.RemoveAll();
  nibIds_.RemoveAll();
  state_ = EventState::kIdle;
  version = kEventFormatVersion;
  headerFlags = 0;
  protectedStream = false;
  return EnsureCapacity(1);
}

bool CEventMngr::Load(std::span<const uint8_t> bytes, uint32_t groups) {
  // A failed Load resets again, so the manager holds an empty stream rather than part of the
  // bytes.
  if (!Reset() || !Append(bytes.data(), bytes.size())) {
    Reset();
    return false;
  }
  // Every loaded byte counts as committed; the group count comes from the caller and is not
  // counted here.
  committed_ = write_;
  groups_ = groups;
  return true;
}

void CEventMngr::Truncate(uint32_t length, uint32_t groups) {
  if (length > write_) return;
  write_ = committed_ = length;
  groups_ = groups;
  // Keeps the segments that cover length, at least one: 65536 keeps 1, 65537 keeps 2. The ring and
  // the state caches are left as they are.
  const size_t keep = std::max<size_t>((size_t(length) + S - 1) / S, 1);
  if (segments_.size() > keep) segments_.resize(keep);
}

bool CEventMngr::WritePacket(std::span<const uint8_t> packet, bool commit) {
  const uint32_t start = write_;
  bool ok;
  try {
    ok = Append(packet.data(), packet.size());
  } catch (const std::exception&) {
    ShowWarning(kEventExceptionText);
    ok = false;
  }
  if (!ok) {
    // Restoring write_ here also covers an exception thrown part way through Append.
    write_ = start;
    return false;
  }
  if (commit) Commit();
  return true;
}

void CEventMngr::Commit() {
  // The old committed length becomes the new group's start: committed 100 and write 180 close the
  // group [100, 180) and note 100 on the ring.
  const uint32_t start = committed_;
  committed_ = write_;
  ++groups_;
  NoteGroup(start);
}

void CEventMngr::NoteGroup(uint32_t start) {
  if (!ring_.Valid()) return;
  if (ring_.BackCount() == 0) {
    // The first group of a stream (or of a cleared window) takes the current slot.
    ring_.DiscardForward();
    ring_.ReplaceCurrent(start);
  } else {
    ring_.Push(start);
  }
}

void CEventMngr::ForgetRange(uint32_t from, uint32_t to) {
  if (to <= from) return;
  // The range is copied out whole and walked packet by packet, stopping at the first packet that
  // fails to frame. A definition's id is its first four payload bytes, little-endian, or 0 when
  // the payload is shorter.
  std::vector<uint8_t> bytes(to - from);
  if (!ReadAt(from, bytes.data(), uint32_t(bytes.size()))) return;
  size_t at = 0;
  PacketView p;
  while (at < bytes.size() && ReadPacketAt(bytes, at, p) == FrameStatus::Ok) {
    if (p.code.kind == packet::kStateKind) {
      cacheBits_.reset(p.code.sub);
      uint32_t id = 0;
      if (p.length >= 4)
        id = uint32_t(p.payload[0]) | uint32_t(p.payload[1]) << 8 | uint32_t(p.payload[2]) << 16 |
             uint32_t(p.payload[3]) << 24;
      if (p.code == packet::kToneDefinition) toneIds_.RemoveKey(id);
      if (p.code == packet::kNibDefinition) nibIds_.RemoveKey(id);
    }
    at = p.end();
  }
}

void CEventMngr::Rollback() {
  // Forgetting runs before write_ moves back, because ReadAt refuses bytes at or past write_.
  ForgetRange(committed_, write_);
  write_ = committed_;
}

bool CEventMngr::WriteStateRecord(std::span<const uint8_t> packet, bool* written) {
  if (written) *written = false;
  if (packet.size() < 2 || packet[0] != packet::kStateKind) return false;
  const uint8_t sub = packet[1];
  std::vector<uint8_t>& copy = cache_[sub];
  // A cached copy counts only while its bit is set; a record identical to it returns true with
  // `written` left false.
  if (cacheBits_.test(sub) && copy.size() == packet.size() &&
      std::equal(copy.begin(), copy.end(), packet.begin()))
    return true;
  if (!WritePacket(packet, false)) return false;
  try {
    copy.assign(packet.begin(), packet.end());
  } catch (const std::bad_alloc&) {
    cacheBits_.reset(sub);
    return true;  // written; the next operation simply writes it again
  }
  cacheBits_.set(sub);
  if (written) *written = true;
  return true;
}

void CEventMngr::SetStateCopy(std::span<const uint8_t> packet) {
  // Stores the copy without touching the stream; the bit is set only once the copy has been made.
  if (packet.size() < 2 || packet[0] != 0) return;
  try {
    cache_[packet[1]].assign(packet.begin(), packet.end());
    cacheBits_.set(packet[1]);
  } catch (const std::bad_alloc&) {
    cacheBits_.reset(packet[1]);
  }
}

bool CEventMngr::SetupRing(int32_t capacity) { return ring_.Setup(capacity, capacity); }

bool CEventMngr::ResizeRing(int32_t capacity) {
  // A ring not set up yet is set up with the new capacity instead of reconfigured.
  if (!ring_.Valid()) return SetupRing(capacity);
  return ring_.Reconfigure(capacity, capacity);
}

bool CEventMngr::UndoGroup() {
  if (groups_ == 0 || ring_.BackCount() <= 0) return false;
  // The end of the last group goes into the ring first, so that the group can be redone.
  if (ring_.ForwardCount() == 0) {
    // The pushed end is stepped back over, so the ring's current slot is again the last group's
    // start, which TakeOffLastGroup reads.
    if (!ring_.Push(committed_) || !ring_.StepBack()) return false;
  }
  return TakeOffLastGroup(true);
}

bool CEventMngr::RedoGroup() {
  if (ring_.ForwardCount() <= 1) return false;
  if (!ring_.StepForward()) return false;
  uint32_t end = 0;
  // The undone group's bytes stay in the segments, so moving both positions to the peeked end
  // brings it back; an end below committed_ or past the segments undoes the step forward.
  if (!ring_.Peek(1, end) || end < committed_ || end > uint32_t(segments_.size()) * S) {
    ring_.StepBack();
    return false;
  }
  committed_ = write_ = end;
  ++groups_;
  return true;
}

bool CEventMngr::DropLastGroup() {
  // Like UndoGroup, but the ring lets the start go, so the group cannot be redone.
  if (groups_ == 0 || ring_.BackCount() <= 0) return false;
  return TakeOffLastGroup(false);
}

bool CEventMngr::TakeOffLastGroup(bool redoable) {
  uint32_t a = 0;
  // The current ring slot is the last group's start; a start past committed_ is refused.
  // ForgetRange runs before the positions move back so that ReadAt can still reach the group's
  // bytes.
  if (!ring_.Current(&a) || a > committed_) return false;
  ForgetRange(a, committed_);
  if (redoable)
    ring_.StepBack();
  else
    ring_.Drop();
  committed_ = write_ = a;
  --groups_;
  return true;
}

}  // namespace tintara
