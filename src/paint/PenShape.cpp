/*
 * Builds the dab mask grids. SetupGrid (or BuildAligned itself) sizes three equal grids, then
 * FillConic, FillBitmap or FillAligned writes each cell's distance and coverage. Keep turns them
 * into mask values through RebuildMask and stores the key. Each Build call first compares its key
 * with the held one and returns at once on a match, so repeated dabs of one size cost nothing. Any
 * failure goes through Fail, which zeroes the grid size so that Sample returns 0 until a build
 * succeeds.
 */
#include "paint/PenShape.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "pixel/PixelTypes.h"
#include "pixel/ScaleImage.h"

namespace tintara {
namespace {

// 1.0 in 16.16 fixed point.
constexpr int64_t kOne = 65536;
constexpr double kDegree = std::numbers::pi / 180.0;

// Rounds toward negative infinity for positive b, unlike C++ division: FloorDiv64(-1, 65536) is
// -1, not 0. CeilDiv64 gets the ceiling by negating both sides.
int64_t FloorDiv64(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv64(int64_t a, int64_t b) { return -FloorDiv64(-a, b); }

// The clamp keeps the cast inside uint32_t, so distances beyond about 61035 (4e9 / 65536) all
// saturate to one value.
uint32_t ToFixed(double v) { return uint32_t(std::clamp(v * 65536.0, 0.0, 4.0e9)); }
uint32_t CoverageToFixed(double share) {
  return uint32_t(std::nearbyint(std::clamp(share, 0.0, 1.0) * 65536.0));
}

double Cross(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }

// Signed area of the triangle (origin, a, b) inside the disc of radius r.
double TriangleDiscArea(const double* a, const double* b, double r) {
  // Walks the edge a + t·d. |a + t·d|² = r² gives A t² + 2 B t + C = 0 with roots t1 ≤ t2. With no
  // real root, or both roots off [0, 1], the edge misses the disc and the piece is a circular
  // sector. Otherwise the piece is sector (a to p1), straight triangle (p1 to p2) and sector (p2
  // to b). When a is inside, u clamps to 0, p1 equals a and the first sector is 0.
  const double r2 = r * r;
  const double aa = a[0] * a[0] + a[1] * a[1], bb = b[0] * b[0] + b[1] * b[1];
  auto sector = [r2](const double* u, const double* v) {
    return 0.5 * r2 * std::atan2(Cross(u, v), u[0] * v[0] + u[1] * v[1]);
  };
  if (aa <= r2 && bb <= r2) return 0.5 * Cross(a, b);
  const double d[2] = {b[0] - a[0], b[1] - a[1]};
  const double A = d[0] * d[0] + d[1] * d[1];
  // A degenerate edge (a equal to b) adds no area.
  if (A <= 0) return 0;
  const double B = a[0] * d[0] + a[1] * d[1], C = aa - r2;
  const double disc = B * B - A * C;
  if (disc <= 0) return sector(a, b);
  const double s = std::sqrt(disc);
  const double t1 = (-B - s) / A, t2 = (-B + s) / A;
  if (t2 <= 0 || t1 >= 1) return sector(a, b);
  const double u = std::max(t1, 0.0), w = std::min(t2, 1.0);
  const double p1[2] = {a[0] + u * d[0], a[1] + u * d[1]};
  const double p2[2] = {a[0] + w * d[0], a[1] + w * d[1]};
  return sector(a, p1) + 0.5 * Cross(p1, p2) + sector(p2, b);
}

// Length of [a0, a1] inside [b0, b1].
double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

// Adds the signed pieces of every edge; abs makes the result independent of the winding order.
double PolygonDiscArea(const double (*pts)[2], int n, double r) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += TriangleDiscArea(pts[i], pts[(i + 1) % n], r);
  return std::abs(sum);
}

void CPenShape::SetSwitches(bool rim, bool density, bool table) {
  const bool gridChanged = rim != rimOn_;
  const bool maskChanged = density != densityOn_ || table != tableOn_;
  rimOn_ = rim;
  densityOn_ = density;
  tableOn_ = table;
  // The coverage grid depends on the rim switch; the rest only on the mask values.
  if (gridChanged)
    key_.valid = false;
  else if (maskChanged && key_.valid)
    RebuildMask();
}

// Masking off low bits floors the radius, so nearby radii share a key and hit the cache. 10.3 px
// is 675020 in 16.16, and clearing the low 15 bits gives 655360 (10.0). 2.2 px floors to 2.125.
// Exactly 10.0 px takes the quarter-pixel branch.
int64_t CPenShape::QuantiseRadius(int64_t r) {
  if (r > 10 * kOne) return r & ~int64_t(kOne / 2 - 1);
  if (r < 3 * kOne) return std::max(r & ~int64_t(kOne / 8 - 1), kOne / 16);
  return r & ~int64_t(kOne / 4 - 1);
}

// Extent 0 to 3 gives at least 2, 4 to 6 gives 5, 7 gives 4, 8 to 25 gives 2, and 26 upward gives
// 1. That keeps a grid side at or below about 50 cells.
int32_t CPenShape::FactorFor(int32_t a) {
  if (a <= 3) return std::max(a, 2);
  if (a <= 7) return std::min(30 / a, 5);
  if (a <= 49) return std::min(50 / a, 2);
  return 1;
}

// The mask is rebuilt before the key is stored, so a matching key always means a filled mask.
bool CPenShape::Keep(const Key& key) {
  RebuildMask();
  ++builds_;
  key_ = key;
  return true;
}

bool CPenShape::Fail() {
  key_.valid = false;
  gridW_ = gridH_ = 0;
  return false;
}

// All three grids get the same size; RebuildMask relies on this by checking that mask_ and rim_
// sizes agree.
bool CPenShape::Allocate() {
  const size_t n = size_t(gridW_) * size_t(gridH_);
  try {
    distance_.assign(n, 0);
    rim_.assign(n, 0);
    mask_.assign(n, 0);
  } catch (const std::bad_alloc&) {
    // No grid is left behind that Sample could read past.
    distance_ = Grid();
    rim_ = Grid();
    mask_ = Grid();
    return Fail();
  }
  return true;
}

// The dab centre sits at 0.5, the middle of pixel 0. For hw = 2.5 px: left = -2.0 and right = 3.0,
// so fl = -2, pixW = 5 and cx16 = 2.5. The factor for 5 is 5, giving 25 grid columns.
bool CPenShape::SetupGrid(int64_t hw16, int64_t hh16) {
  hw16_ = hw16;
  hh16_ = hh16;
  const int64_t left = kOne / 2 - hw16, right = kOne / 2 + hw16;
  const int64_t top = kOne / 2 - hh16, bottom = kOne / 2 + hh16;
  const int64_t fl = FloorDiv64(left, kOne), ft = FloorDiv64(top, kOne);
  pixW_ = int32_t(CeilDiv64(right, kOne) - fl);
  pixH_ = int32_t(CeilDiv64(bottom, kOne) - ft);
  // A rectangle that starts left of or above 0 moves by whole pixels so that it starts at 0.
  cx16_ = kOne / 2 - fl * kOne;
  cy16_ = kOne / 2 - ft * kOne;
  factor_ = FactorFor(std::max(pixW_, pixH_));
  gridW_ = pixW_ * factor_;
  gridH_ = pixH_ * factor_;
  return Allocate();
}

// Each cell offset is rotated and its y scaled by k, which makes the ellipse a circle of radius r.
// The pixel square's corners go through the same transform, and reach is the farthest corner. A
// cell whose centre lies more than r + reach away cannot touch the outline. Transformed areas are
// k times larger, hence areaScale.
void CPenShape::FillConic(double r, double aspect, double angleDeg) {
  const bool round = aspect >= 100.0;
  const double k = round ? 1.0 : 100.0 / aspect;
  const double c = round ? 1.0 : std::cos(angleDeg * kDegree), s = round ? 0.0 : std::sin(angleDeg * kDegree);
  // Corner offsets of the pixel square in the outline's own frame, where it is a circle.
  double corner[4][2];
  const double offs[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  double reach = 0;
  for (int i = 0; i < 4; ++i) {
    corner[i][0] = offs[i][0] * c - offs[i][1] * s;
    corner[i][1] = (offs[i][0] * s + offs[i][1] * c) * k;
    reach = std::max(reach, std::hypot(corner[i][0], corner[i][1]));
  }
  const double areaScale = 1.0 / k;  // frame area -> pixel area
  const double cx = double(cx16_) / kOne, cy = double(cy16_) / kOne, f = factor_;
  for (int32_t gy = 0; gy < gridH_; ++gy) {
    const double dy = (gy + 0.5) / f - cy;
    for (int32_t gx = 0; gx < gridW_; ++gx) {
      const double dx = (gx + 0.5) / f - cx;
      const double ex = round ? dx : dx * c - dy * s;
      const double ey = round ? dy : (dx * s + dy * c) * k;
      const double centre = std::hypot(ex, ey);
      const size_t i = size_t(gy) * size_t(gridW_) + size_t(gx);
      // Distance is relative to the outline: 1.0 (65536) lies on it.
      distance_[i] = ToFixed(centre / r);
      double share;
      if (!rimOn_) {
        share = centre <= r ? 1.0 : 0.0;
      } else if (centre - reach >= r) {
        share = 0.0;
      } else {
        double pts[4][2];
        bool inside = true;
        for (int j = 0; j < 4; ++j) {
          pts[j][0] = ex + corner[j][0];
          pts[j][1] = ey + corner[j][1];
          inside = inside && pts[j][0] * pts[j][0] + pts[j][1] * pts[j][1] <= r * r;
        }
        // All four corners inside the disc means the convex square lies wholly inside it.
        share = inside ? 1.0 : PolygonDiscArea(pts, 4, r) * areaScale;
      }
      rim_[i] = CoverageToFixed(share);
    }
  }
}

// An empty or failed grid set has mismatched sizes and is skipped. Distances clamp to 1.0, so the
// table index runs from 0 to last; d = 0.5 (32768) picks entry last / 2. With the table switch
// off, the squared distance indexes SqrtTable. Without the rim, coverage is 0 or 65536, and times
// 255 gives 0 or 255.0 in 16.16.
void CPenShape::RebuildMask() {
  if (mask_.size() != rim_.size()) return;
  const bool useDensity = densityOn_ && density_ && density_->IsValid();
  const int64_t last = useDensity ? density_->Last() : 0;
  const uint32_t* table = useDensity ? (tableOn_ ? density_->Table() : density_->SqrtTable()) : nullptr;
  for (size_t i = 0; i < mask_.size(); ++i) {
    int64_t dens = 255 * kOne;
    if (table) {
      int64_t d = std::min<int64_t>(distance_[i], kOne);
      if (!tableOn_) d = (d * d) >> 16;
      dens = table[size_t((d * last) >> 16)];
    }
    mask_[i] = rimOn_ ? uint32_t((dens * int64_t(rim_[i])) >> 16) : uint32_t(int64_t(rim_[i]) * 255);
  }
}

bool CPenShape::BuildRound(int64_t radius16) {
  const int64_t r16 = QuantiseRadius(radius16);
  if (r16 > int64_t(kMaxRadius) * kOne) return Fail();
  const Key key{.valid = true, .kind = Kind::kRound, .radius16 = r16};
  if (key_ == key) return true;
  // The key is dropped before the grids change, so a failed allocation leaves the builder invalid
  // rather than describing stale grids.
  key_.valid = false;
  if (!SetupGrid(r16, r16)) return false;
  FillConic(double(r16) / kOne, 100.0, 0.0);
  return Keep(key);
}

bool CPenShape::BuildEllipse(int64_t radius16, double aspect, double angleDeg) {
  // Written as a negated test, so a NaN aspect also takes the round path.
  if (!(aspect < 100.0)) return BuildRound(radius16);
  aspect = std::max(aspect, 1.0);
  const int64_t r16 = std::max<int64_t>(radius16, kOne / 16);
  if (r16 > int64_t(kMaxRadius) * kOne) return Fail();
  const Key key{.valid = true, .kind = Kind::kEllipse, .radius16 = r16, .aspect = aspect, .angle = angleDeg};
  if (key_ == key) return true;
  key_.valid = false;
  const double r = double(r16) / kOne, a = r, b = r * aspect / 100.0;
  const double c = std::cos(angleDeg * kDegree), s = std::sin(angleDeg * kDegree);
  // These are the half extents of the rotated ellipse's bounding box, plus 2 pixels of margin for
  // the rim cells.
  const double hw = std::sqrt(a * a * c * c + b * b * s * s) + 2.0;
  const double hh = std::sqrt(a * a * s * s + b * b * c * c) + 2.0;
  if (!SetupGrid(int64_t(hw * kOne), int64_t(hh * kOne))) return false;
  FillConic(r, aspect, angleDeg);
  return Keep(key);
}

// The key holds the tip's serial and size percent instead of a radius, so a changed bitmap or size
// forces a rebuild.
bool CPenShape::BuildBitmap(const CPenShapeObj& tip) {
  if (!tip.HasBitmap()) return Fail();
  const double aspect = std::clamp(tip.params.AspectPercent(), 1.0, 100.0);
  const double angleDeg = tip.params.AngleDegrees();
  const Key key{.valid = true,
                .kind = Kind::kBitmap,
                .aspect = aspect,
                .angle = angleDeg,
                .serial = tip.Serial(),
                .size = tip.SizePercent()};
  if (key_ == key) return true;
  key_.valid = false;
  const double sc = tip.SizePercent() / 100.0;
  const double hx = tip.bitmap.Width() * sc / 2.0, hy = tip.bitmap.Height() * sc / 2.0 * aspect / 100.0;
  const double c = std::cos(angleDeg * kDegree), s = std::sin(angleDeg * kDegree);
  // This is the bounding box of the rotated, aspect-squashed bitmap rectangle.
  const double hw = std::abs(hx * c) + std::abs(hy * s), hh = std::abs(hx * s) + std::abs(hy * c);
  if (hw > kMaxRadius || hh > kMaxRadius) return Fail();
  if (!SetupGrid(int64_t(hw * kOne), int64_t(hh * kOne))) return false;
  FillBitmap(tip);
  return Keep(key);
}

// Each cell centre is mapped back into bitmap coordinates by undoing the rotation, the aspect
// stretch and the size scale. The footprint of one dab pixel there is then sampled over the 1×1
// target. A sampled value of 0 gives full coverage and 65536 gives none. Distance is measured
// against the half diagonal of the scaled bitmap.
void CPenShape::FillBitmap(const CPenShapeObj& tip) {
  const TChannel& bmp = tip.bitmap;
  const double W = bmp.Width(), H = bmp.Height();
  const double sc = tip.SizePercent() / 100.0;
  const double k = 100.0 / std::clamp(tip.params.AspectPercent(), 1.0, 100.0);
  const double ang = tip.params.AngleDegrees() * kDegree;
  const double c = std::cos(ang), s = std::sin(ang);
  const double halfDiag = std::hypot(sc * W / 2.0, sc * H / 2.0);
  // One dab pixel seen in the bitmap: 1 / scale wide, stretched like the minor axis.
  const double fx = 0.5 / sc, fy = 0.5 / sc * k;
  const double fullArea = (2 * fx) * (2 * fy);
  TMTC one(1, 1);
  uint32_t& value = *one.Pixel(0, 0);
  CScaleImageCH_fixp view(&bmp, &one);
  const double cx = double(cx16_) / kOne, cy = double(cy16_) / kOne, f = factor_;
  for (int32_t gy = 0; gy < gridH_; ++gy) {
    const double dy = (gy + 0.5) / f - cy;
    for (int32_t gx = 0; gx < gridW_; ++gx) {
      const double dx = (gx + 0.5) / f - cx;
      const double ex = dx * c - dy * s, ey = (dx * s + dy * c) * k;
      const size_t i = size_t(gy) * size_t(gridW_) + size_t(gx);
      distance_[i] = ToFixed(halfDiag > 0 ? std::hypot(ex, ey) / halfDiag : 0.0);
      const double bx = ex / sc + W / 2.0, by = ey / sc + H / 2.0;
      const double x0 = bx - fx, x1 = bx + fx, y0 = by - fy, y1 = by + fy;
      // Outside the bitmap counts as no ink, so a footprint half off the edge gets half.
      const double inside = Overlap(x0, x1, 0, W) * Overlap(y0, y1, 0, H) / fullArea;
      double share = 0;
      if (inside > 0) {
        // The value is reset before each sample, so a refused sample cannot reuse the previous
        // cell's value; share then stays 0.
        value = kOne;
        if (view.SampleFootprint(0, 0, int64_t(x0 * kOne), int64_t(y0 * kOne), int64_t(x1 * kOne),
                                 int64_t(y1 * kOne)))
          share = (1.0 - double(value) / kOne) * inside;
      }
      // Without the rim, a cell is inked only when at least half of its footprint is covered.
      if (!rimOn_) share = share >= 0.5 ? 1.0 : 0.0;
      rim_[i] = CoverageToFixed(share);
    }
  }
}

// The key holds the 16.16 position, so the cache only hits when a dab lands on exactly the same
// sub-pixel spot. Round masks store angle 0 so that the angle does not split their keys.
bool CPenShape::BuildAligned(int64_t x16, int64_t y16, bool minorAxis, int64_t radius16, double aspect,
                             double angleDeg) {
  aspect = std::clamp(aspect, 1.0, 100.0);
  const int64_t r16 = std::max<int64_t>(radius16, 1);
  if (r16 > int64_t(kMaxRadius) * kOne) return Fail();
  const Key key{.valid = true,
                .kind = Kind::kAligned,
                .radius16 = r16,
                .aspect = aspect,
                .angle = aspect < 100.0 ? angleDeg : 0.0,
                .x16 = x16,
                .y16 = y16,
                .minorAxis = minorAxis};
  if (key_ == key) return true;
  key_.valid = false;
  const double r = double(r16) / kOne, a = r, b = r * aspect / 100.0;
  const double c = std::cos(key.angle * kDegree), s = std::sin(key.angle * kDegree);
  double hw = std::sqrt(a * a * c * c + b * b * s * s), hh = std::sqrt(a * a * s * s + b * b * c * c);
  if (r < 0.5) hw = hh = std::max(r, 0.5);  // the single span still needs its pixel row
  const double x = double(x16) / kOne, y = double(y16) / kOne;
  // The grid sits on the image's own pixels: cell (0, 0) is pixel (x0, y0).
  const int64_t x0 = int64_t(std::floor(x - hw)), y0 = int64_t(std::floor(y - hh));
  const int64_t x1 = int64_t(std::ceil(x + hw)), y1 = int64_t(std::ceil(y + hh));
  hw16_ = int64_t(hw * kOne);
  hh16_ = int64_t(hh * kOne);
  pixW_ = int32_t(std::max<int64_t>(x1 - x0, 1));
  pixH_ = int32_t(std::max<int64_t>(y1 - y0, 1));
  cx16_ = x16 - x0 * kOne;
  cy16_ = y16 - y0 * kOne;
  factor_ = 1;
  gridW_ = pixW_;
  gridH_ = pixH_;
  if (!Allocate()) return false;
  FillAligned(x - double(x0), y - double(y0), minorAxis, r, key.aspect, key.angle);
  return Keep(key);
}

// Distances cover every cell. With the rim on, coverage instead comes from chords: each row (or
// column) crossing the outline contributes one span, and each pixel under the span gets its
// overlap times the line's weight.
void CPenShape::FillAligned(double x, double y, bool minorAxis, double r, double aspect, double angleDeg) {
  const double k = 100.0 / aspect;
  const double c = std::cos(angleDeg * kDegree), s = std::sin(angleDeg * kDegree);
  for (int32_t gy = 0; gy < gridH_; ++gy) {
    const double dy = gy + 0.5 - y;
    for (int32_t gx = 0; gx < gridW_; ++gx) {
      const double dx = gx + 0.5 - x;
      const double ex = dx * c - dy * s, ey = (dx * s + dy * c) * k;
      const double d = std::hypot(ex, ey) / r;
      const size_t i = size_t(gy) * size_t(gridW_) + size_t(gx);
      distance_[i] = ToFixed(d);
      // Without the rim the pixel is in or out by its centre; no spans are needed.
      if (!rimOn_) rim_[i] = d <= 1.0 ? uint32_t(kOne) : 0u;
    }
  }
  if (!rimOn_) return;
  // Cells outside the grid are ignored, and the maximum is kept, so spans that meet in one cell do
  // not add up past full coverage.
  auto put = [&](int32_t gx, int32_t gy, double share) {
    if (gx < 0 || gy < 0 || gx >= gridW_ || gy >= gridH_) return;
    uint32_t& cell = rim_[size_t(gy) * size_t(gridW_) + size_t(gx)];
    cell = std::max(cell, CoverageToFixed(share));
  };
  // One span [from, to] along the major coordinate in line `line` of the minor one.
  auto span = [&](int32_t line, double from, double to, double weight) {
    for (int32_t p = int32_t(std::floor(from)); p < int32_t(std::ceil(to)); ++p) {
      const double share = Overlap(p, p + 1.0, from, to) * weight;
      if (minorAxis)
        put(line, p, share);
      else
        put(p, line, share);
    }
  };
  const double along = minorAxis ? y : x, across = minorAxis ? x : y;
  if (r < 0.5) {
    // A sub-half-pixel dab becomes one span of length 2r at half weight. With r = 0.25, a pixel
    // holding the whole span gets 0.5 × 0.5 = 0.25.
    span(int32_t(std::floor(across)), along - r, along + r, 0.5);
    return;
  }
  // The outline as a quadratic along the span direction at an offset t across it:
  // A q^2 + 2 B t q + C t^2 <= r^2 (q the offset along the span).
  const double A = minorAxis ? s * s + k * k * c * c : c * c + k * k * s * s;
  const double B = s * c * (k * k - 1.0);
  const double C = minorAxis ? c * c + k * k * s * s : s * s + k * k * c * c;
  // Half extent across the spans: the largest |t| for which the chord exists.
  const double reach = r * std::sqrt(A / (A * C - B * B));
  const int32_t lines = minorAxis ? gridW_ : gridH_;
  for (int32_t line = 0; line < lines; ++line) {
    const double lo = std::max(double(line), across - reach), hi = std::min(line + 1.0, across + reach);
    if (hi <= lo) continue;
    const double weight = hi - lo;
    // The chord at the line's centre; where that centre lies on or beyond the outline's extent
    // (an end line) there is no chord there, so the middle of the line's part inside is used.
    const double centre = line + 0.5 - across;
    const double t = std::abs(centre) < reach ? centre : (lo + hi) / 2.0 - across;
    const double disc = B * B * t * t - A * (C * t * t - r * r);
    if (disc <= 0) continue;
    const double root = std::sqrt(disc);
    // The two roots are the chord's ends, as offsets along the span from the centre.
    const double q0 = (-B * t - root) / A, q1 = (-B * t + root) / A;
    span(line, along + q0, along + q1, weight);
  }
}

}  // namespace tintara
