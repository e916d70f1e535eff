/*
 * Implements the flat pixel buffers. The base class sets a buffer to empty. TMTC and TTC both
 * resize through ResizeImpl, which allocates one packed block and then a table of 32-bit row
 * offsets into it; the only difference is that TTC's table runs bottom-up. TChannel does the same
 * with one byte per pixel. A global hook, installed through SetTextDrawHook, receives text drawn
 * into a TTC.
 */
#include "pixel/DibCore.h"

#include <cstring>
#include <utility>

#include "platform/Debug.h"

namespace tintara {

void CDibCore::Init() {
  width_ = height_ = 0;
  bits_ = nullptr;
  rowTable_ = nullptr;
}

// Resets the fields only; the owning subclasses release their memory before calling this.
void CDibCore::Free() { Init(); }

// --- TMTC -------------------------------------------------------------------------

TMTC::TMTC(const CDibCore& other) {
  // Any other pixel size is refused, leaving an empty buffer.
  if (!other.IsValid() || other.BytesPerPixel() != 4) return;
  if (!Resize(other.Width(), other.Height())) return;
  // Rows are read through the source's row table, so a bottom-up source keeps its visual row order
  // in this top-down copy.
  for (int32_t y = 0; y < height_; ++y) std::memcpy(Row8(y), other.Row8(y), size_t(width_) * 4);
}

TMTC::TMTC(const uint8_t* rows, int64_t stride, int32_t width, int32_t height) {
  if (!rows || !Resize(width, height)) return;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(Row8(y), rows + stride * y, size_t(width) * 4);
    uint32_t* p = Row32(y);
    // Sets each alpha byte to 255, so the copied pixels are opaque whatever the bitmap held.
    for (int32_t x = 0; x < width; ++x) p[x] |= 0xFF000000u;
  }
}

void TMTC::TakeFrom(TMTC& other) noexcept {
  block_ = std::move(other.block_);
  rows_ = std::move(other.rows_);
  // The other buffer's byte count is zeroed so that ResizeImpl cannot reuse a block it no longer
  // owns.
  blockBytes_ = std::exchange(other.blockBytes_, 0);
  TakeLayout(other);
}

void TMTC::Free() {
  block_.reset();
  rows_.reset();
  blockBytes_ = 0;
  Init();
}

bool TMTC::BuildRows(bool bottomUp) {
  rows_ = MemAllocArray<int32_t>(size_t(height_));
  if (!rows_) return false;
  const int64_t rowBytes = int64_t(width_) * 4;
  // With width 3 and height 2, rows are 12 bytes apart. Bottom-up gives offsets {12, 0}, so row 0
  // is last in memory; top-down gives {0, 12}.
  for (int32_t y = 0; y < height_; ++y) rows_.get()[y] = int32_t(rowBytes * (bottomUp ? height_ - 1 - y : y));
  rowTable_ = rows_.get();
  return true;
}

bool TMTC::ResizeImpl(int32_t width, int32_t height, bool bottomUp, std::string_view failureLine) {
  // Resizing to the same size returns at once, and the pixels are kept rather than cleared.
  if (IsValid() && width == width_ && height == height_) return true;
  if (width < 1 || height < 1) {
    Free();
    return false;
  }
  size_t bytes = 0;
  // Row offsets are 32-bit, so the block must stay below 2 GiB.
  if (width > kMaxBufferSide || height > kMaxBufferSide ||
      !CheckedBytes(uint64_t(width), uint64_t(height), 4, 0x7FFFFFFFu, &bytes)) {
    Free();
    DebugOut(failureLine);
    return false;
  }
  // A block of equal byte count is reused: 4x6 to 6x4 keeps the same 96 bytes and the old pixel
  // contents.
  if (!(block_ && bytes == blockBytes_)) {
    block_.reset();
    blockBytes_ = 0;
    block_.reset(static_cast<uint8_t*>(MemAlloc(bytes)));
    if (!block_) {
      Free();
      DebugOut(failureLine);
      return false;
    }
    blockBytes_ = bytes;
  }
  rows_.reset();
  // The buffer reads as invalid until BuildRows succeeds.
  rowTable_ = nullptr;
  width_ = width;
  height_ = height;
  bits_ = block_.get();
  if (!BuildRows(bottomUp)) {
    Free();
    DebugOut(failureLine);
    return false;
  }
  return true;
}

bool TMTC::Resize(int32_t width, int32_t height) {
  return ResizeImpl(width, height, false, "TMTC::Resize: caught an exception!\n");
}

// --- TTC --------------------------------------------------------------------------

bool TTC::Resize(int32_t width, int32_t height) {
  // Sizes below 1 become 1, so a TTC never fails for being empty.
  return ResizeImpl(width < 1 ? 1 : width, height < 1 ? 1 : height, true,
                    "TTC::Resize: caught an exception!\n");
}

namespace {
TextDrawHook g_textHook = nullptr;
}

// Returns the previous hook so that a caller can put it back.
TextDrawHook SetTextDrawHook(TextDrawHook hook) { return std::exchange(g_textHook, hook); }

void DrawTextInto(TTC& target, const TRect& rect, std::string_view utf8, const TextStyle& style,
                  uint32_t colorRef, uint32_t flags) {
  // Does nothing when no hook is installed. Flags of 0 are replaced by the default.
  if (g_textHook && target.IsValid())
    g_textHook(target, rect, utf8, style, colorRef, flags ? flags : 0x8026u);
}

// --- TChannel ---------------------------------------------------------------------

void TChannel::TakeFrom(TChannel& other) noexcept {
  block_ = std::move(other.block_);
  rows_ = std::move(other.rows_);
  TakeLayout(other);
}

void TChannel::Free() {
  block_.reset();
  rows_.reset();
  Init();
}

bool TChannel::Resize(int32_t width, int32_t height) {
  if (IsValid() && width == width_ && height == height_) return true;
  // Unlike the colour buffers, the old block is always released first, so a failed resize leaves
  // the buffer empty.
  Free();
  if (width < 1 || height < 1) return false;
  size_t bytes = 0;
  if (width > kMaxBufferSide || height > kMaxBufferSide ||
      !CheckedBytes(uint64_t(width), uint64_t(height), 0x7FFFFFFFu, &bytes)) {
    DebugOut("TChannel::Resize: caught an exception!\n");
    return false;
  }
  block_.reset(static_cast<uint8_t*>(MemAlloc(bytes)));
  rows_ = MemAllocArray<int32_t>(size_t(height));
  if (!block_ || !rows_) {
    Free();
    DebugOut("TChannel::Resize: caught an exception!\n");
    return false;
  }
  width_ = width;
  height_ = height;
  // One byte per pixel, bottom-up: width 5 and height 3 give offsets {10, 5, 0}.
  for (int32_t y = 0; y < height; ++y) rows_.get()[y] = int32_t(int64_t(width) * (height - 1 - y));
  bits_ = block_.get();
  rowTable_ = rows_.get();
  return true;
}

}  // namespace tintara
