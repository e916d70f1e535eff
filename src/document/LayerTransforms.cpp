#include "document/LayerTransforms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <new>
#include <numbers>

#include "document/Paper.h"
#include "document/PaperUndo.h"
#include "pixel/ScaleImage.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

// What a place of a new store holds when nothing lands on it, and what a read beyond the old
// store gives: the mode's neutral colour at alpha 0, as a fresh layer starts.
uint32_t EmptyPixel(const CLayerData& l) { return NeutralColor(l.Mode()) & 0x00FFFFFF; }

// A layer to stand in for `old` with a store of W x H over a paper of w x h: the same index and
// id (undo records find it), the old attributes and the mode's neutral fill.
std::unique_ptr<CLayerData> NewStore(const CLayerData& old, int64_t W, int64_t H, int32_t w, int32_t h) {
  if (W < 1 || H < 1 || W > kMaxStoreSide || H > kMaxStoreSide) return nullptr;
  auto n = std::make_unique<CLayerData>(old.index, old.ownUndo != nullptr);
  if (!n->CreatePixels(int32_t(W), int32_t(H), old.mode)) return nullptr;
  n->CopyAttributes(old);
  n->id = old.id;
  n->viewWidth = w;
  n->viewHeight = h;
  return n;
}

// Every build ends here, once its view is placed.
std::unique_ptr<CLayerData> Finished(std::unique_ptr<CLayerData> n) {
  n->pixels->Compact();
  n->FitThumbnail(kThumbnailSide, kThumbnailSide);
  n->RenderThumbnail();
  return n;
}

// A turn in 16.16 with both factors cut to 8 fractional bits before the products, as the
// recorded pictures were turned; a 64-bit product then holds any store position.
struct Turn {
  int64_t c8, s8;
  Turn(int64_t c, int64_t s) : c8(c >> 8), s8(s >> 8) {}
  int64_t X(int64_t x, int64_t y) const { return c8 * (x >> 8) - s8 * (y >> 8); }
  int64_t Y(int64_t x, int64_t y) const { return s8 * (x >> 8) + c8 * (y >> 8); }
};

// One axis of the turned store: its size and where the paper starts in it.
struct StoreAxis {
  int64_t size, offset;
};

// From half the paper side (16.16) and the extremes of the turned corners about the paper's
// centre. The 8-bit factors turn the content slightly off the corners' turn, up to about
// radius / 128 pixels, so the store is widened by `margin` on each side: sampling is relative to
// the centres, so the pixels keep their values and only nothing is cut.
StoreAxis TurnedAxis(int64_t half, int64_t lo, int64_t hi, int32_t side, int64_t margin) {
  StoreAxis s{std::max<int64_t>(Div16(half + hi), side), 0};
  // Content reaching past the paper's near edge puts the paper further into the store. (Content
  // entirely beyond the far edge keeps the paper at the store's start, so the store covers it.)
  if (lo <= -half) s = {std::max<int64_t>(Div16(hi - lo), side), Div16(-lo - half)};
  s.size = std::max(side + s.offset, s.size);
  return {s.size + 2 * margin, s.offset + margin};
}

// One axis of a bilinear read at the 16.16 source position f of a pixel centre: the first
// column (row) and the weights of it and of the next. The column is o div 65536, truncated
// toward zero as the recorded pictures have it: left of (above) the first column's centre the
// pair sits one pixel further in, so the left and top edges reach one pixel further out.
struct Axis {
  int32_t first;
  int32_t near, far;
};
inline Axis AxisAt(int64_t f) {
  const int64_t o = f - 32768, m = (f + 32767) & ~int64_t(0xFFFF);
  const int32_t first = int32_t(Div16(o));
  if (m == o) return {first, 65536, 0};
  return {first, int32_t(m - o), int32_t(o - m + 65536)};
}

// The four pixels (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1): one tile lookup when they
// share a tile, else each checked against the store's size on its own.
inline void ReadQuad(const CBlockVMTC& s, uint32_t outside, int32_t x, int32_t y, uint32_t q[4]) {
  const int32_t mask = s.TileMask();
  if (x >= 0 && y >= 0 && x + 1 < s.Width() && y + 1 < s.Height() && (x & mask) != mask &&
      (y & mask) != mask) {
    const STileRec& t = s.Tile(x >> s.TileShift(), y >> s.TileShift());
    if (!t.allocated) {
      q[0] = q[1] = q[2] = q[3] = t.fill;
      return;
    }
    const uint32_t* r0 = reinterpret_cast<const uint32_t*>(t.view->Row8(y & mask)) + (x & mask);
    const uint32_t* r1 = reinterpret_cast<const uint32_t*>(t.view->Row8((y & mask) + 1)) + (x & mask);
    q[0] = r0[0], q[1] = r0[1], q[2] = r1[0], q[3] = r1[1];
    return;
  }
  q[0] = s.PixelOr(x, y, outside), q[1] = s.PixelOr(x + 1, y, outside);
  q[2] = s.PixelOr(x, y + 1, outside), q[3] = s.PixelOr(x + 1, y + 1, outside);
}

// Each channel weighted straight (not premultiplied); the weights add up to 65536, so four
// equal pixels give that pixel exactly.
inline uint32_t Bilinear(const uint32_t q[4], const Axis& ax, const Axis& ay) {
  const int32_t w00 = int32_t((int64_t(ax.near) * ay.near) >> 16);
  const int32_t w10 = int32_t((int64_t(ax.far) * ay.near) >> 16);
  const int32_t w01 = int32_t((int64_t(ax.near) * ay.far) >> 16);
  const int32_t w[4] = {w00, w10, w01, 65536 - w00 - w10 - w01};
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += int32_t(q[k] >> shift & 0xFF) * w[k];
    out |= uint32_t(std::clamp(sum, 0, 0xFF0000) >> 16) << shift;
  }
  return out;
}

}  // namespace

std::unique_ptr<CLayerData> Rotated90Copy(int32_t w, int32_t h, const CLayerData& L, bool clockwise) {
  if (!L.pixels) return nullptr;
  const int64_t sw = L.pixels->Width(), sh = L.pixels->Height();
  // Where the paper lies in the turned store, about the paper's centre.
  int64_t x = clockwise ? sh - L.viewY - h : L.viewY;
  int64_t y = clockwise ? L.viewX : sw - L.viewX - w;
  x += h / 2 - w / 2;
  y += w / 2 - h / 2;
  // A paper reaching before the turned store moves the store into the new one instead.
  const int64_t ox = std::max<int64_t>(-x, 0), oy = std::max<int64_t>(-y, 0);
  x = std::max<int64_t>(x, 0);
  y = std::max<int64_t>(y, 0);
  int64_t W = std::max<int64_t>(w, sh + ox), H = std::max<int64_t>(h, sw + oy);
  W += std::max<int64_t>(w + x - W, 0);
  H += std::max<int64_t>(h + y - H, 0);
  std::unique_ptr<CLayerData> n = NewStore(L, W, H, w, h);
  if (!n || !L.pixels->Rotate90(*n->pixels, clockwise, int32_t(ox), int32_t(oy))) return nullptr;
  n->viewX = int32_t(x);
  n->viewY = int32_t(y);
  return Finished(std::move(n));
}

std::unique_ptr<CLayerData> RotatedCopy(int32_t w, int32_t h, const CLayerData& L, float angle) {
  if (!L.pixels || !std::isfinite(angle)) return nullptr;
  const CBlockVMTC& src = *L.pixels;
  const int64_t a = int64_t(w) * 32768, b = int64_t(h) * 32768;  // half the paper
  // The angle in radians is rounded once to float32, as the picture stores it.
  const double theta = float(double(angle) * std::numbers::pi / 180.0);
  const int64_t s = int64_t(std::nearbyint(std::sin(theta) * 65536.0));
  const int64_t c = int64_t(std::nearbyint(std::cos(theta) * 65536.0));
  const Turn forward(c, s), back(c, -s);
  // The layer's corners about the paper's centre, turned.
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  double radius = 0;
  for (int64_t x : {-int64_t(L.viewX) * 65536 - a, (src.Width() - int64_t(L.viewX)) * 65536 - a})
    for (int64_t y : {-int64_t(L.viewY) * 65536 - b, (src.Height() - int64_t(L.viewY)) * 65536 - b}) {
      const int64_t tx = forward.X(x, y), ty = forward.Y(x, y);
      minX = std::min(minX, tx), maxX = std::max(maxX, tx);
      minY = std::min(minY, ty), maxY = std::max(maxY, ty);
      radius = std::max(radius, std::hypot(double(x), double(y)) / 65536.0);
    }
  const int64_t margin = int64_t(std::ceil(radius / 128.0)) + 2;
  const StoreAxis across = TurnedAxis(a, minX, maxX, w, margin), down = TurnedAxis(b, minY, maxY, h, margin);
  std::unique_ptr<CLayerData> n = NewStore(L, across.size, down.size, w, h);
  if (!n) return nullptr;
  // Every pixel maps back about the two centres: the paper's in the new store and in the old.
  const int64_t dx = across.offset * 65536 + a, dy = down.offset * 65536 + b;
  const int64_t sx = int64_t(L.viewX) * 65536 + a, sy = int64_t(L.viewY) * 65536 + b;
  auto sourceOf = [&](int64_t X, int64_t Y) {
    const int64_t u = X * 65536 - dx + 32768, v = Y * 65536 - dy + 32768;
    return std::pair{sx + back.X(u, v), sy + back.Y(u, v)};
  };
  const uint32_t outside = EmptyPixel(L);
  // The map is affine and the columns grow with the position, so a piece reads no column or
  // row beyond those its corners read.
  auto uniform = [&](const SPixRect& p, uint32_t& value) {
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (int32_t X : {p.x, p.Right() - 1})
      for (int32_t Y : {p.y, p.Bottom() - 1}) {
        const auto [fx, fy] = sourceOf(X, Y);
        const int32_t cx = AxisAt(fx).first, cy = AxisAt(fy).first;
        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
      }
    return src.UniformOver({x0, y0, x1 - x0 + 2, y1 - y0 + 2}, outside, value);
  };
  // Along a row the shifted position grows by exactly 256 per pixel, so the source position
  // steps by a constant.
  const int64_t stepX = back.c8 * 256, stepY = back.s8 * 256;
  auto rows = [&](uint32_t* row, int32_t count, int32_t X, int32_t Y) {
    auto [fx, fy] = sourceOf(X, Y);
    for (int32_t k = 0; k < count; ++k, fx += stepX, fy += stepY) {
      const Axis ax = AxisAt(fx), ay = AxisAt(fy);
      uint32_t q[4];
      ReadQuad(src, outside, ax.first, ay.first, q);
      row[k] = Bilinear(q, ax, ay);
    }
  };
  if (!n->pixels->ComputeRows(n->pixels->Bounds(), uniform, rows)) return nullptr;
  n->viewX = int32_t(across.offset);
  n->viewY = int32_t(down.offset);
  return Finished(std::move(n));
}

std::unique_ptr<CLayerData> ScaledCopy(int32_t w, int32_t h, const CLayerData& L, int32_t width,
                                       int32_t height) {
  if (!L.pixels || width < 1 || height < 1 || width > kMaxStoreSide || height > kMaxStoreSide) return nullptr;
  // The view position scales with the store, so the layer scales about the paper's corner.
  const int64_t vx = int64_t(width) * L.viewX / L.pixels->Width();
  const int64_t vy = int64_t(height) * L.viewY / L.pixels->Height();
  std::unique_ptr<CLayerData> n =
      NewStore(L, vx + std::max<int64_t>(w, width - vx), vy + std::max<int64_t>(h, height - vy), w, h);
  if (!n) return nullptr;
  CScaleLayerImage scaler(L.pixels.get(), n->pixels.get());
  if (!scaler.Scale(L.pixels->Bounds(), {0, 0, width, height})) return nullptr;
  n->viewX = int32_t(vx);
  n->viewY = int32_t(vy);
  return Finished(std::move(n));
}

std::unique_ptr<CLayerData> FitStore(int32_t w, int32_t h, std::unique_ptr<CLayerData> layer) {
  if (!layer || !layer->pixels) return layer;
  CBlockVMTC& store = *layer->pixels;
  store.Compact();
  // The tiles that hold anything, in paper coordinates, widened to cover the paper.
  int64_t left = 0, top = 0, right = w, bottom = h;
  SPixRect content;
  if (store.OpaqueBounds(content)) {
    left = std::min<int64_t>(content.x - int64_t(layer->viewX), 0);
    top = std::min<int64_t>(content.y - int64_t(layer->viewY), 0);
    right = std::max<int64_t>(content.Right() - int64_t(layer->viewX), w);
    bottom = std::max<int64_t>(content.Bottom() - int64_t(layer->viewY), h);
  }
  const int64_t x = layer->viewX + left, y = layer->viewY + top;  // in the store
  const bool inside =
      x >= 0 && y >= 0 && layer->viewX + right <= store.Width() && layer->viewY + bottom <= store.Height();
  auto tiles = [](int64_t side) { return (side + 31) / 32; };
  if (inside && tiles(right - left) == store.TilesAcross() && tiles(bottom - top) == store.TilesDown())
    return layer;
  try {
    std::unique_ptr<CLayerData> n = NewStore(*layer, right - left, bottom - top, w, h);
    // The copy is clipped to the old store; beyond it the new store keeps its empty fill.
    if (!n || !n->pixels->CopyFrom(store, {0, 0},
                                   {int32_t(x), int32_t(y), int32_t(right - left), int32_t(bottom - top)}))
      return layer;
    n->viewX = int32_t(-left);
    n->viewY = int32_t(-top);
    return Finished(std::move(n));
  } catch (const std::bad_alloc&) {
    return layer;
  }
}

// --- the paper's operations ----------------------------------------------------------------

template <class Build>
bool TPaper::TransformCopy(TFlowImage& flow, int32_t i, bool record, PaperOp op,
                           std::initializer_list<int32_t> values, Build build) {
  BeginOp();
  const CLayerData* l = layers_.At(i);
  if (!l || !l->pixels) return false;
  WaitCursor busy;
  std::unique_ptr<CLayerData> copy;
  try {
    copy = build(*l);
  } catch (const std::bad_alloc&) {
    copy.reset();
  }
  if (!copy) {
    ShowWarning(kOutOfMemoryText);
    return false;
  }
  std::unique_ptr<CLayerData> old = layers_.Replace(i, FitStore(size_.width, size_.height, std::move(copy)));
  if (record) {
    Journal(op, i, values);
    if (Recording()) PushUndo(std::make_unique<SwapLayerRecord>(undo::kTransformLayer, std::move(old)));
  }
  LayersChanged(flow, ActiveIndex());
  return true;
}

bool TPaper::RotateLayer90(TFlowImage& flow, int32_t i, bool record, bool clockwise) {
  return TransformCopy(flow, i, record, clockwise ? PaperOp::kRotateLayer90 : PaperOp::kRotateLayer270, {},
                       [&](const CLayerData& l) { return Rotated90Copy(Width(), Height(), l, clockwise); });
}

bool TPaper::RotateLayer(TFlowImage& flow, int32_t i, bool record, float angle) {
  return TransformCopy(flow, i, record, PaperOp::kRotateLayer, {std::bit_cast<int32_t>(angle)},
                       [&](const CLayerData& l) { return RotatedCopy(Width(), Height(), l, angle); });
}

bool TPaper::ScaleLayer(TFlowImage& flow, int32_t i, bool record, TSize size) {
  return TransformCopy(
      flow, i, record, PaperOp::kScaleLayer, {size.width, size.height},
      [&](const CLayerData& l) { return ScaledCopy(Width(), Height(), l, size.width, size.height); });
}

}  // namespace tintara
