// The renderers behind the stroke manager: the brush engine's dab goes to CPenRender; the
// old-pen engine's nine kinds and the legacy engine's five have their own dab routines here,
// written through the same per-pixel write functions.
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <vector>

#include "document/Layer.h"
#include "paint/StrokeMngr.h"
#include "pixel/Arith.h"
#include "pixel/ColorOps.h"

namespace tintara {
namespace {

uint8_t ByteOf(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

// The pixel rectangle around a disc of radius r at (x, y), clipped to the image.
SPixRect DiscBox(double x, double y, double r, const SPixRect& clip) {
  const double lo = -1.0e8, hi = 1.0e8;
  const int32_t l = int32_t(std::clamp(std::floor(x - r), lo, hi));
  const int32_t t = int32_t(std::clamp(std::floor(y - r), lo, hi));
  const int32_t rr = int32_t(std::clamp(std::ceil(x + r), lo, hi));
  const int32_t b = int32_t(std::clamp(std::ceil(y + r), lo, hi));
  return Intersect({l, t, rr - l + 1, b - t + 1}, clip);
}

// An anti-aliased disc: pixels wholly inside get 255, rim pixels the share of their n x n
// sub-samples inside; with `soft` (radius 3 or more) the coverage also falls as
// 255 - d^2 x 255 / r^2 with the pixel-centre distance d. f(x, y, coverage) per pixel.
template <class F>
void Disc(double x, double y, double r, int32_t n, bool soft, const SPixRect& clip, F&& f) {
  if (!(r > 0)) return;
  const SPixRect box = DiscBox(x, y, r, clip);
  const double r2 = r * r;
  const bool softened = soft && r >= 3;
  for (int32_t py = box.y; py < box.Bottom(); ++py)
    for (int32_t px = box.x; px < box.Right(); ++px) {
      auto inside = [&](double sx, double sy) { return (sx - x) * (sx - x) + (sy - y) * (sy - y) <= r2; };
      int32_t cov;
      if (inside(px, py) && inside(px + 1, py) && inside(px, py + 1) && inside(px + 1, py + 1)) {
        cov = 255;
      } else {
        int32_t count = 0;
        for (int32_t j = 0; j < n; ++j)
          for (int32_t i = 0; i < n; ++i) count += inside(px + (i + 0.5) / n, py + (j + 0.5) / n);
        if (count == 0) continue;
        cov = count * 255 / (n * n);
      }
      if (softened) {
        const double dx = px + 0.5 - x, dy = py + 0.5 - y;
        cov = cov * int32_t(std::max(0.0, 255.0 - (dx * dx + dy * dy) * 255.0 / r2)) / 255;
      }
      if (cov > 0) f(px, py, uint8_t(cov));
    }
}

// Every pixel whose centre lies within r of (x, y), with its centre distance.
template <class F>
void Radial(double x, double y, double r, const SPixRect& clip, F&& f) {
  if (!(r > 0)) return;
  const SPixRect box = DiscBox(x, y, r, clip);
  for (int32_t py = box.y; py < box.Bottom(); ++py)
    for (int32_t px = box.x; px < box.Right(); ++px) {
      const double d = std::hypot(px + 0.5 - x, py + 0.5 - y);
      if (d < r) f(px, py, d);
    }
}

// A one-pixel-wide anti-aliased span of half length r through (x, y), vertical or
// horizontal: along it each pixel is covered by the share of the span inside it (counted
// with `samples` sub-samples), across it the weight is split between the two pixels nearest
// the centre line.
template <class F>
void Span(double x, double y, double r, bool vertical, int32_t samples, const SPixRect& clip, F&& f) {
  if (!(r > 0) || samples <= 0) return;
  const double along0 = (vertical ? y : x) - r;
  const double across = (vertical ? x : y) - 0.5;
  const double a0 = std::floor(across), fa = across - a0;
  const double step = 2 * r / samples;
  int64_t cell = int64_t(std::floor(along0 + 0.5 * step));
  int32_t count = 0;
  auto flush = [&](int64_t c, int32_t n) {
    if (n == 0) return;
    const double share = std::min(1.0, n * step);
    for (int32_t k = 0; k < 2; ++k) {
      const uint8_t cov = ByteOf(255.0 * share * (k == 0 ? 1.0 - fa : fa));
      if (!cov) continue;
      const double cross = a0 + k;
      const double px = vertical ? cross : double(c), py = vertical ? double(c) : cross;
      if (px < clip.x || py < clip.y || px >= clip.Right() || py >= clip.Bottom()) continue;
      f(int32_t(px), int32_t(py), cov);
    }
  };
  for (int32_t i = 0; i < samples; ++i) {
    const int64_t c = int64_t(std::floor(along0 + (i + 0.5) * step));
    if (c != cell) {
      flush(cell, count);
      cell = c;
      count = 0;
    }
    ++count;
  }
  flush(cell, count);
}

}  // namespace

struct CStrokeRenderer::OldPen {
  struct Sum {
    int64_t a, r, g, b;
  };
  std::vector<Sum> table;
  TMTC source;
  SPixRect sourceRect;

  // The layer's pixels of `need` (edges repeated beyond the layer) into `source`.
  bool ReadLayer(const SPenSurface& s, const SPixRect& need) {
    if (!s.work) return false;
    if ((source.Width() < need.width || source.Height() < need.height) &&
        !source.Resize(std::max(source.Width(), need.width), std::max(source.Height(), need.height)))
      return false;
    const SPixRect inside = Intersect(need, s.LayerBounds());
    if (inside.IsEmpty()) return false;
    TMTC tmp;
    if (!tmp.Resize(inside.width, inside.height)) return false;
    s.ReadLayer(tmp, inside);
    for (int32_t y = 0; y < need.height; ++y)
      for (int32_t x = 0; x < need.width; ++x)
        source.Row32(y)[x] =
            ClampedPixel(tmp, int64_t(need.x) + x - inside.x, int64_t(need.y) + y - inside.y);
    sourceRect = need;
    return true;
  }
  uint32_t At(int32_t x, int32_t y) const { return source.Row32(y - sourceRect.y)[x - sourceRect.x]; }

  // Sums of the (2k + 1)^2 square of layer pixels around every pixel of `box`, through a
  // summed-area table; `weighted`: channels weighted by alpha.
  bool Prepare(const SPenSurface& s, const SPixRect& box, int32_t k, bool weighted) {
    const SPixRect need{box.x - k, box.y - k, box.width + 2 * k, box.height + 2 * k};
    if (!ReadLayer(s, need)) return false;
    const size_t w = size_t(need.width) + 1, h = size_t(need.height) + 1;
    try {
      table.assign(w * h, Sum{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (size_t y = 1; y < h; ++y)
      for (size_t x = 1; x < w; ++x) {
        const uint32_t p = source.Row32(int32_t(y - 1))[x - 1];
        const int64_t a = weighted ? p >> 24 : 1;
        Sum v{int64_t(p >> 24), a * (p >> 16 & 0xFF), a * (p >> 8 & 0xFF), a * (p & 0xFF)};
        const Sum& up = table[(y - 1) * w + x];
        const Sum& left = table[y * w + x - 1];
        const Sum& diag = table[(y - 1) * w + x - 1];
        table[y * w + x] = {v.a + up.a + left.a - diag.a, v.r + up.r + left.r - diag.r,
                            v.g + up.g + left.g - diag.g, v.b + up.b + left.b - diag.b};
      }
    return true;
  }
  Sum Window(int32_t px, int32_t py, int32_t k) const {
    const size_t w = size_t(sourceRect.width) + 1;
    const size_t x0 = size_t(px - k - sourceRect.x), y0 = size_t(py - k - sourceRect.y);
    const size_t x1 = x0 + size_t(2 * k + 1), y1 = y0 + size_t(2 * k + 1);
    const Sum &a = table[y1 * w + x1], &b = table[y0 * w + x1], &c = table[y1 * w + x0],
              &d = table[y0 * w + x0];
    return {a.a - b.a - c.a + d.a, a.r - b.r - c.r + d.r, a.g - b.g - c.g + d.g, a.b - b.b - c.b + d.b};
  }
  // The mean colour of the window around (px, py): plain, or (weighted) the channels weighted
  // by alpha with the mean alpha; false for a weighted window without alpha.
  bool Mean(int32_t px, int32_t py, int32_t k, bool weighted, uint32_t& c) const {
    const Sum m = Window(px, py, k);
    const int64_t n = int64_t(2 * k + 1) * (2 * k + 1);
    if (!weighted) {
      c = uint32_t(m.r / n) << 16 | uint32_t(m.g / n) << 8 | uint32_t(m.b / n);
      return true;
    }
    if (m.a == 0) return false;
    c = uint32_t(m.a / n) << 24 | uint32_t(std::min<int64_t>(m.r / m.a, 255)) << 16 |
        uint32_t(std::min<int64_t>(m.g / m.a, 255)) << 8 | uint32_t(std::min<int64_t>(m.b / m.a, 255));
    return true;
  }
};

// One dab of the old engines: the buffers it writes and whether it wrote anything.
struct CStrokeRenderer::Dab {
  const SPenSurface& s;
  CPenWriter& writer;
  TMTC& work;
  SPixRect clip;
  float x, y;
  bool any = false;

  void Colour(int32_t px, int32_t py, uint8_t cov, uint32_t c) {
    writer.WriteColour(work.Row32(py) + px, px, py, cov, c);
    any = true;
  }
  // The coverage channel ends where its buffer does.
  void Channel(int32_t px, int32_t py, uint8_t cov, uint8_t value) {
    if (!s.coverage || px >= s.coverage->Width() || py >= s.coverage->Height()) return;
    CPenWriter::WriteChannelPlain(s.coverage->Row8(py) + px, cov, value);
    any = true;
  }
};

CStrokeRenderer::CStrokeRenderer(CPenRender& render) : render_(render), old_(std::make_unique<OldPen>()) {}
CStrokeRenderer::~CStrokeRenderer() = default;

void CStrokeRenderer::SetMinorAxis(bool on) {
  minorAxis_ = on;
  render_.SetMinorAxis(on);
}

namespace {

// The running watercolour channels, whether the stroke keeps them as floats or in 16.16.
template <class T>
void SetRunning(T& running, uint32_t value) {
  if constexpr (std::is_integral_v<T>)
    running = T(value << 16);
  else
    running = T(value);
}
template <class T>
double Running(T running) {
  if constexpr (std::is_integral_v<T>)
    return running / 65536.0;
  else
    return running;
}
// Each channel moves towards the sample by at most `step`.
template <class T>
void Follow(T& running, uint32_t sample, double step) {
  const double now = Running(running), d = double(sample) - now;
  const double next = std::abs(d) < step ? double(sample) : now + (d > 0 ? step : -step);
  if constexpr (std::is_integral_v<T>)
    running = T(std::lround(next * 65536.0));
  else
    running = T(next);
}

// The watercolour start: the mean of the 11 x 11 pixels around the start position, mixed
// with the pen colour by the canvas influence (0..100).
void PickUpColour(SPenStrokeState& st, const TMTC& work, float x, float y, double influence) {
  st.pickedColour = CanvasColourAt(work, x, y);
  SetRunning(st.runningR, st.pickedColour >> 16);
  SetRunning(st.runningG, st.pickedColour >> 8 & 0xFF);
  SetRunning(st.runningB, st.pickedColour & 0xFF);
  st.startColour = LerpRgb(st.pickedColour, st.colour, uint32_t(influence * 255 / 100));
  st.currentColour = st.startColour;
}

// One watercolour mix: towards the start colour along the change length, then towards the
// four surrounding samples at distance `reach`.
// `reach`: the samples lie at (x, y + reach), (x, y - reach), (x + reach, y), (x - reach, y);
// `nearSide` moves the upper and left ones two pixels in, as the old pens have always sampled
// (y - r + 1 beside y + r + 1).
uint32_t MixWatercolour(SPenStrokeState& st, const TMTC& work, double x, double y, double reach,
                        double changeLength, double surround, bool nearSide) {
  const double f = changeLength > 0 ? std::min(double(st.travelled) / changeLength, 1.0) : 1.0;
  uint32_t current = LerpRgb(st.colour, st.startColour, uint32_t(std::max(0.0, f * 255.0)));
  const double back = nearSide ? reach - 2 : reach;
  const double pts[4][2] = {{x, y + reach}, {x, y - back}, {x + reach, y}, {x - back, y}};
  uint32_t sr = 0, sg = 0, sb = 0;
  for (const auto& p : pts) {
    const uint32_t c = ClampedPixel(work, int64_t(std::floor(p[0])), int64_t(std::floor(p[1])));
    sr += c >> 16 & 0xFF, sg += c >> 8 & 0xFF, sb += c & 0xFF;
  }
  const double step = surround / 10.0;
  Follow(st.runningR, sr >> 2, step);
  Follow(st.runningG, sg >> 2, step);
  Follow(st.runningB, sb >> 2, step);
  const uint32_t running = uint32_t(ByteOf(Running(st.runningR))) << 16 |
                           uint32_t(ByteOf(Running(st.runningG))) << 8 | ByteOf(Running(st.runningB));
  current = LerpRgb(running, current, uint32_t(surround * 2.55));
  st.currentColour = current;
  return current;
}

}  // namespace

void CStrokeRenderer::BeginStroke(StrokeEngine engine, TStroke& stroke, const SPenSurface& s, float x,
                                  float y) {
  render_.SetStroke(&stroke.pen);
  if (engine == StrokeEngine::kManager) {
    render_.BeginStroke(s, x, y);
    return;
  }
  // The renderer takes the colours and the write functions; with a channel head it runs no
  // brush start routine. The brush stays as it was.
  const SPenBrushHead head = render_.BrushHead();
  SPenBrushHead channel;
  channel.channel = 1;
  render_.SetBrushHead(channel);
  render_.BeginStroke(s, x, y);
  render_.SetBrushHead(head);
  render_.SelectAirMap(stroke.AirMap());
  SPenStrokeState& st = stroke.pen;
  switch (stroke.Kind()) {
    case kPenWatercolour:
      if (s.work && s.work->IsValid()) PickUpColour(st, *s.work, x, y, stroke.Effect());
      break;
    case kPenRub:
      if (engine == StrokeEngine::kDirect) break;
      st.penBuffers[0].Reset();
      st.penBuffers[1].Reset();
      if (s.work) st.penBuffers[0].Capture(*s.work, x, y, stroke.Width());
      st.fingerCount = 0;
      st.lastX = int32_t(x), st.lastY = int32_t(y);
      break;
    case kPenDarken:
    case kPenLighten:
      render_.Writer().BuildLightnessCurve(stroke.Kind() == kPenLighten, int32_t(stroke.Effect()));
      break;
    default:
      break;
  }
}

bool CStrokeRenderer::UsesChannel(StrokeEngine engine, const TStroke& stroke) const {
  if (engine == StrokeEngine::kManager) return render_.BrushHead().channel != 0;
  return stroke.Kind() == kPenPencil || (engine == StrokeEngine::kDirect && stroke.Kind() == kPenBlur2);
}

void CStrokeRenderer::Composite(StrokeEngine engine, const SPenSurface& s, TStroke& stroke,
                                const SPixRect& rect) {
  const bool legacy = engine == StrokeEngine::kDirect;
  if (!(legacy && stroke.Kind() == kPenBlur2)) {
    render_.CompositeChannel(s, rect, stroke.EffectiveOpacityByte(legacy));
    return;
  }
  // The legacy second blur: where the coverage is 2 or more, a 3 x 3 mean of the layer pixels
  // whose centre weighs less the stronger the coverage.
  if (!s.work || !s.coverage) return;
  const SPixRect r = Intersect(Intersect(rect, s.work->Bounds()), s.coverage->Bounds());
  if (r.IsEmpty() || !old_->ReadLayer(s, {r.x - 1, r.y - 1, r.width + 2, r.height + 2})) return;
  for (int32_t y = r.y; y < r.Bottom(); ++y) {
    const uint8_t* c = s.coverage->Row8(y);
    uint32_t* out = s.work->Row32(y);
    for (int32_t x = r.x; x < r.Right(); ++x) {
      if (c[x] < 2) {
        out[x] = old_->At(x, y);
        continue;
      }
      const int32_t centre = 32 - std::min<int32_t>(c[x], 31);
      int64_t sr = 0, sg = 0, sb = 0;
      for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i) {
          const uint32_t p = old_->At(x + i, y + j);
          const int32_t w = (i == 0 && j == 0) ? centre : 1;
          sr += w * (p >> 16 & 0xFF), sg += w * (p >> 8 & 0xFF), sb += w * (p & 0xFF);
        }
      const int32_t total = centre + 8;
      out[x] = 0xFF000000u | uint32_t(sr / total) << 16 | uint32_t(sg / total) << 8 | uint32_t(sb / total);
    }
  }
}

namespace {
// The air map's coverage at centre distance d of a dab of radius r, scaled by alpha.
uint8_t AirWeight(const uint32_t* air, double d, double r, double alpha) {
  const uint32_t m = air[std::clamp(int32_t(d * 2047.0 / r), 0, 2047)];
  return uint8_t((uint64_t(m) * uint64_t(alpha * 65536.0)) >> 32);
}
}  // namespace

bool CStrokeRenderer::OldPenDab(const SPenSurface& s, TStroke& stroke, float x, float y, float size,
                                float pressure) {
  if (!s.work || !s.work->IsValid() || !std::isfinite(x) || !std::isfinite(y)) return false;
  SPenStrokeState& st = stroke.pen;
  Dab d{s, render_.Writer(), *s.work, s.work->Bounds(), x, y};
  const double r = size;
  const double alpha = std::clamp(double(st.opacity) * pressure, 0.0, 1.0);
  const uint32_t* air = render_.AirMap();
  // The air map's kinds: the colour at each pixel, at the air map's coverage.
  auto airDab = [&](auto colourAt) {
    Radial(x, y, r, d.clip, [&](int32_t px, int32_t py, double dist) {
      const uint8_t cov = AirWeight(air, dist, r, alpha);
      if (cov) d.Colour(px, py, cov, colourAt(px, py));
    });
  };
  switch (stroke.Kind()) {
    case kPenPencil:
      return OldPencil(d, stroke, r, pressure);
    case kPenWatercolour: {
      const uint32_t c =
          MixWatercolour(st, d.work, x, y, r + 1, stroke.Speed() * stroke.Width() * 2.0, stroke.Env(), true);
      const uint8_t t = ByteOf(alpha * 0.35 * 255.0);
      if (t == 0) return false;
      Disc(x, y, r, 4, stroke.IfEdge(), d.clip,
           [&](int32_t px, int32_t py, uint8_t cov) { d.Colour(px, py, Mul8(cov, t), c); });
      break;
    }
    case kPenBlur:
      return OldBlur(d, stroke, r, alpha);
    case kPenEraser: {
      const uint8_t t = ByteOf(alpha * 255.0);
      if (t == 0) return false;
      BlendSwap swap(d.writer, st.protectTransparency ? PenBlend::kKeepAlpha : PenBlend::kErase);
      Disc(x, y, r, 4, stroke.IfEdge(), d.clip,
           [&](int32_t px, int32_t py, uint8_t cov) { d.Colour(px, py, Mul8(cov, t), st.neutralColour); });
      break;
    }
    case kPenAirbrush:
      airDab([&](int32_t, int32_t) { return st.colour; });
      break;
    case kPenRub: {
      const int32_t tx = int32_t(x), ty = int32_t(y);
      if (tx != st.lastX || ty != st.lastY) {
        st.penBuffers[st.fingerCount % 2 == 0 ? 1 : 0].Capture(d.work, x, y, r);
        ++st.fingerCount;
        st.lastX = tx, st.lastY = ty;
      }
      if (st.fingerCount <= 0) return false;
      const CPenTC& buffer = st.penBuffers[st.fingerCount % 2 == 1 ? 0 : 1];
      BlendSwap swap(d.writer, st.protectTransparency ? PenBlend::kKeepAlpha : PenBlend::kCarry);
      airDab([&](int32_t px, int32_t py) {
        uint32_t p;
        if (!buffer.At(px - tx, py - ty, p) || (p >> 24) == 0) p = st.neutralColour & 0x00FFFFFFu;
        return p;
      });
      break;
    }
    case kPenDarken:
    case kPenLighten: {
      BlendSwap swap(d.writer, PenBlend::kLightness);
      airDab([&](int32_t, int32_t) { return st.colour; });
      break;
    }
    default:  // the second blur draws only under the legacy engine
      return false;
  }
  return d.any;
}

bool CStrokeRenderer::OldPencil(Dab& d, const TStroke& stroke, double r, float pressure) {
  if (!d.s.coverage || !d.s.coverage->IsValid()) return false;
  const uint8_t value = ByteOf(255.0 * pressure);
  auto put = [&](int32_t px, int32_t py, uint8_t cov) { d.Channel(px, py, cov, value); };
  if (r < 3) {
    // Thin pencils draw one-pixel lines: spans along both axes for the first five dabs,
    // so that the start has no gap, then along the segment's major axis, where the
    // spans of neighbouring dabs join (spans across it leave gaps between the dabs).
    if (stroke.dabCount >= 5) {  // five dabs before this one
      Span(d.x, d.y, r, minorAxis_, 64, d.clip, put);
    } else {
      Span(d.x, d.y, r, true, 64, d.clip, put);
      Span(d.x, d.y, r, false, 64, d.clip, put);
    }
  } else {
    Disc(d.x, d.y, r, 5, false, d.clip, put);
  }
  return d.any;
}

bool CStrokeRenderer::OldBlur(Dab& d, const TStroke& stroke, double r, double alpha) {
  // A kernel of radius 0 is the pixel itself: the dab changes nothing.
  const int32_t k = int32_t(r * stroke.Effect() / 100.0);
  if (k <= 0) return false;
  const SPixRect box = DiscBox(d.x, d.y, r, d.clip);
  if (box.IsEmpty()) return false;
  const bool protect = stroke.pen.protectTransparency;
  if (!old_->Prepare(d.s, box, k, !protect)) return false;
  const uint8_t t = ByteOf(alpha * 255.0);
  BlendSwap swap(d.writer, protect ? PenBlend::kKeepAlpha : PenBlend::kCarry);
  Radial(d.x, d.y, r, d.clip, [&](int32_t px, int32_t py, double dist) {
    const uint8_t cov = Mul8(ByteOf(255.0 - dist * 255.0 / r), t);
    uint32_t c;
    if (cov != 0 && old_->Mean(px, py, k, !protect, c)) d.Colour(px, py, cov, c);
  });
  return d.any;
}

bool CStrokeRenderer::LegacyDab(const SPenSurface& s, TStroke& stroke, float x, float y, float pressure) {
  if (!s.work || !s.work->IsValid() || !std::isfinite(x) || !std::isfinite(y)) return false;
  SPenStrokeState& st = stroke.pen;
  Dab d{s, render_.Writer(), *s.work, s.work->Bounds(), x, y};
  const double W = stroke.Width();
  auto channel = [&](uint8_t value) {
    return [&, value](int32_t px, int32_t py, uint8_t cov) { d.Channel(px, py, cov, value); };
  };
  auto colour = [&](uint32_t c, uint8_t t) {
    return [&, c, t](int32_t px, int32_t py, uint8_t cov) {
      if (const uint8_t k = Mul8(cov, t)) d.Colour(px, py, k, c);
    };
  };
  const uint8_t alpha = ByteOf(255.0 * (stroke.IfTransparency() ? pressure : 1.0));
  switch (stroke.Kind()) {
    case kPenPencil: {
      if (!s.coverage || !s.coverage->IsValid()) return false;
      const double R = stroke.PressureSize(pressure);
      if (R > 1) Disc(x, y, R, 5, false, d.clip, channel(alpha));
      if (R < 8) Span(x, y, R, !minorAxis_, 64, d.clip, channel(alpha));
      break;
    }
    case kPenWatercolour: {
      const double R = stroke.IfSize() ? W / 3 + pressure * 2 * W / 3 : W;
      const uint32_t c =
          MixWatercolour(st, d.work, x, y, R + 1, stroke.Speed() * W * 2.0, stroke.Env(), false);
      Disc(x, y, R, 4, stroke.IfEdge(), d.clip,
           colour(c, ByteOf(255.0 * 0.35 * (stroke.IfTransparency() ? pressure : 1.0))));
      break;
    }
    case kPenBlur: {
      const int32_t k = int32_t(W * stroke.Effect() / 100.0);
      if (k <= 0) return false;  // the pixel itself: nothing changes
      const SPixRect box = DiscBox(x, y, W, d.clip);
      if (box.IsEmpty() || !old_->Prepare(s, box, k, false)) return false;
      const double r2 = W * W;
      Disc(x, y, W, 4, false, d.clip, [&](int32_t px, int32_t py, uint8_t cov) {
        const double dx = px + 0.5 - x, dy = py + 0.5 - y;
        const uint8_t weight = Mul8(cov, ByteOf(255.0 - (dx * dx + dy * dy) * 255.0 / r2));
        uint32_t c;
        if (weight && old_->Mean(px, py, k, false, c)) d.Colour(px, py, weight, c);
      });
      break;
    }
    case kPenEraser:
      Disc(x, y, W, 4, stroke.IfEdge(), d.clip, colour(st.neutralColour, alpha));
      break;
    case kPenBlur2:
      if (!s.coverage || !s.coverage->IsValid()) return false;
      Disc(x, y, W, 4, true, d.clip, channel(uint8_t(std::clamp(int32_t(pressure * 32), 0, 32))));
      break;
    default:
      return false;
  }
  return d.any;
}

}  // namespace tintara
