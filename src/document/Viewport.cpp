/*
 * Holds the zoom step, the view angle with its sine and cosine, the rotated view's shift and the
 * unrotated origin and anchor, and turns them into pixels for the window. Refresh fills
 * viewBuffer_ only for rotated or resampled views, by a rotated nearest copy or an antialiased
 * footprint average. Paint reads the same state to pick the window's source: the view buffer, the
 * composite stretched, or plainBuffer_ filled by nearest sampling. For the view-buffer kind,
 * Refresh must have run with the current state before Paint.
 */
#include "document/Viewport.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "pixel/ColorOps.h"
#include "platform/Debug.h"

namespace tintara {
namespace {

// Index k reads entry k + 8, so index -8 gives 0.06001, index 0 gives 1.0 and index 9 gives 8.0.
constexpr double kZoomSteps[18] = {0.06001, 0.1, 0.15, 0.25, 0.333, 0.5, 0.666, 0.75, 1.0,
                                   1.25,    1.5, 1.75, 2.0,  2.5,   3.0, 4.0,   6.0,  8.0};
constexpr double kPi = 3.14159265358979323846;

// The display's checker: 8 x 8 cells, odd cells light.
void CheckerStep(CDibCore& buf, const SPixRect& rect, int32_t originX, int32_t originY, bool checker) {
  // The checker cells are counted from originX and originY, so the pattern keeps its place
  // relative to that point.
  if (checker)
    UnderChecker(buf, rect, originX, originY, 8, 8, 0x00E0E0E0, 0x00C8C8C8);
  else
    UnderColour(buf, rect, 0x00FFFFFF);
}

}  // namespace

double ZoomFactorOf(int32_t index) {
  // An index outside -8..9 would read past the table, so it falls back to 1.0.
  if (index < CViewport::kMinZoomIndex || index > CViewport::kMaxZoomIndex) return 1.0;
  return kZoomSteps[index - CViewport::kMinZoomIndex];
}

bool IsWholeZoom(int32_t index) {
  // These indices give 1.0, 2.0, 3.0, 4.0, 6.0 and 8.0; index 5 gives 2.5 and is left out.
  return index == 0 || index == 4 || index == 6 || index == 7 || index == 8 || index == 9;
}

CViewport::CViewport() {
  viewBuffer_.contextFlag = plainBuffer_.contextFlag = 1;
  try {
    // A failed allocation leaves scaler_ null, which Created() reports; the viewport is still
    // built.
    scaler_ = std::make_unique<CScaleImageTMTC>(nullptr, &viewBuffer_);
  } catch (const std::bad_alloc&) {
    DebugOut("failed to create viewScaler!");
  }
}

CViewport::~CViewport() = default;

bool CViewport::ZoomIn() {
  if (!CanZoomIn()) return false;
  ++zoomIndex_;
  return true;
}

bool CViewport::ZoomOut() {
  if (!CanZoomOut()) return false;
  --zoomIndex_;
  return true;
}

void CViewport::SetZoomIndex(int32_t k) { zoomIndex_ = std::clamp(k, kMinZoomIndex, kMaxZoomIndex); }

bool CViewport::SetViewAngle(double degrees) {
  if (!std::isfinite(degrees)) return false;
  // Fold into (-360, 0].
  double folded = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its input, so 450 gives 90, which becomes -270, while -30 stays -30.
  if (folded > 0) folded -= 360.0;
  // A tiny positive angle would round to -360 itself (in double or in the stored float).
  if (folded <= -360.0 || float(folded) <= -360.0f) folded = 0;
  if (folded == 0) folded = 0;  // no negative zero
  normalisedAngle_ = float(folded);
  viewAngle_ = float(folded * kPi / 180.0);
  // Quarter turns get exact values, because sin and cos of a rounded pi would leave small nonzero
  // terms.
  if (folded == 0) {
    sine_ = 0, cosine_ = 1;
  } else if (folded == -90) {
    sine_ = -1, cosine_ = 0;
  } else if (folded == -180) {
    sine_ = 0, cosine_ = -1;
  } else if (folded == -270) {
    sine_ = 1, cosine_ = 0;
  } else {
    sine_ = float(std::sin(folded * kPi / 180.0));
    cosine_ = float(std::cos(folded * kPi / 180.0));
  }
  return true;
}

bool CViewport::SetViewAngleRadians(double radians) {
  if (!std::isfinite(radians)) return false;
  return SetViewAngle(radians * 180.0 / kPi);
}

void CViewport::ShiftView(double dx, double dy) {
  // The window delta is turned by the view angle into paper axes: at -90 degrees (sine -1, cosine
  // 0), dx = 10 adds -10 to shiftY_ and nothing to shiftX_.
  shiftX_ += float(dx * cosine_ - dy * sine_);
  shiftY_ += float(dx * sine_ + dy * cosine_);
}

TPoint CViewport::ViewCenter(int32_t clientWidth, int32_t clientHeight) const {
  // A rotated view is centred on its shift. An unrotated one maps the window centre back through
  // origin, zoom and anchor: 800 x 600, origin (0, 0), zoom 2, anchor (100, 50) gives (300, 200).
  if (IsRotated()) return {int32_t(std::nearbyint(shiftX_)), int32_t(std::nearbyint(shiftY_))};
  const double z = ZoomFactor();
  return {int32_t((clientWidth / 2.0 - origin_.x) / z) + anchor_.x,
          int32_t((clientHeight / 2.0 - origin_.y) / z) + anchor_.y};
}

bool CViewport::FastPathAllowed() const {
  // Index 0 and above means a factor of at least 1.
  return zoomIndex_ >= 0 && (!antialiased_ || IsWholeZoom(zoomIndex_));
}

void CViewport::Refresh(const ViewSource& source, int32_t clientWidth, int32_t clientHeight) {
  // With nothing rotated and the fast path allowed, Paint draws from the composite, so the buffer
  // is not rebuilt.
  if (FastPathAllowed() && !IsRotated()) return;
  if (!viewBuffer_.Resize(clientWidth, clientHeight) || !source.composite.IsValid()) return;
  // Outside the paper the window's own background shows (opaque, so the checker leaves it).
  const uint32_t background = source.background | 0xFF000000u;
  const TPoint centre = ViewCenter(clientWidth, clientHeight);
  if (!antialiased_)
    RotatedCopy(viewBuffer_, viewBuffer_.Bounds(), source.composite, centre.x, centre.y, 1.0 / ZoomFactor(),
                cosine_, sine_, background);
  else
    RefreshAntialiased(source.composite, centre, background);
  // An opaque composite needs no checker; otherwise its transparent parts are laid over the
  // checker or white.
  if (!source.paperColorOn) CheckerStep(viewBuffer_, viewBuffer_.Bounds(), 0, 0, source.checker);
}

void CViewport::RefreshAntialiased(const TTC& composite, TPoint centre, uint32_t background) {
  // Each buffer pixel averages its footprint of 1/zoom by 1/zoom, rotated about the centre.
  const double c = cosine_, s = sine_;
  // Values are 16.16 fixed point: g is one buffer pixel's footprint in paper units, 32768 (half a
  // paper pixel) at zoom 2.
  const int64_t g = int64_t(std::nearbyint(65536.0 / ZoomFactor()));
  const int64_t cs = int64_t(std::nearbyint(c * 65536.0)), sn = int64_t(std::nearbyint(s * 65536.0));
  const int64_t w = viewBuffer_.Width(), h = viewBuffer_.Height();
  const int64_t cx = int64_t(centre.x) << 16, cy = int64_t(centre.y) << 16;
  scaler_->SetImages(&composite, &viewBuffer_);
  for (int64_t y = 0; y < h; ++y) {
    uint32_t* out = viewBuffer_.Row32(int32_t(y));
    // Pixel centres are measured from the buffer centre and scaled by g: at zoom 1 with h = 4, row
    // 0 gives -98304, that is -1.5 paper pixels.
    const int64_t dy = ((y * 65536 + 32768 - h * 32768) * g) >> 16;
    for (int64_t x = 0; x < w; ++x) {
      const int64_t dx = ((x * 65536 + 32768 - w * 32768) * g) >> 16;
      // Subtracting g / 2 makes u..u + g the footprint box around the rotated centre point.
      const int64_t u = ((dx * cs - dy * sn) >> 16) + cx - g / 2;
      const int64_t v = ((dx * sn + dy * cs) >> 16) + cy - g / 2;
      // A footprint the scaler cannot sample shows the window background.
      if (!scaler_->SampleFootprint(int32_t(x), int32_t(y), u, v, u + g, v + g)) out[x] = background;
    }
  }
}

PaintSource CViewport::Paint(const ViewSource& source, const TRect& windowRect, int32_t clientWidth,
                             int32_t clientHeight) {
  PaintSource src;
  const double z = ZoomFactor();
  // Where the paper lies in the window when unrotated.
  const double ox = origin_.x - z * anchor_.x, oy = origin_.y - z * anchor_.y;
  src.factor = z;
  src.originX = ox;
  src.originY = oy;
  // These views show viewBuffer_, which Refresh prepared.
  if (!FastPathAllowed() || IsRotated()) {
    src.kind = PaintSource::kViewBuffer;
    src.windowRect = windowRect;
    return src;
  }
  const int32_t width = source.paper.width, height = source.paper.height;
  const SPixRect paperInWindow{int32_t(std::floor(ox)), int32_t(std::floor(oy)),
                               int32_t(std::ceil(width * z)), int32_t(std::ceil(height * z))};
  const SPixRect r = Intersect(ToPixRect(windowRect), paperInWindow);
  // When the window rectangle misses the paper, kind stays kNothing.
  if (r.IsEmpty()) return src;
  src.windowRect = ToTRect(r);
  // An opaque composite needs no checker, so the window stretches it directly.
  if (source.paperColorOn) {
    src.kind = PaintSource::kCompositeStretched;
    return src;
  }
  if ((plainBuffer_.Width() != clientWidth || plainBuffer_.Height() != clientHeight) &&
      !plainBuffer_.Resize(clientWidth, clientHeight))
    return src;
  // Nearest pixel at the exact zoom factor, sampled at pixel centres, as the stretched path
  // places it.
  std::vector<int32_t> column(size_t(r.width));
  for (int32_t x = r.x; x < r.Right(); ++x)
    column[size_t(x - r.x)] = std::clamp(int32_t(std::floor((x + 0.5 - ox) / z)), 0, width - 1);
  for (int32_t y = r.y; y < r.Bottom(); ++y) {
    const uint32_t* from =
        source.composite.Row32(std::clamp(int32_t(std::floor((y + 0.5 - oy) / z)), 0, height - 1));
    uint32_t* to = plainBuffer_.Row32(y) + r.x;
    for (int32_t k = 0; k < r.width; ++k) to[k] = from[column[size_t(k)]];
  }
  // The checker is anchored at the paper's window corner so it moves with the paper.
  CheckerStep(plainBuffer_, r, paperInWindow.x, paperInWindow.y, source.checker);
  src.kind = PaintSource::kPlainBuffer;
  return src;
}

void CViewport::GreyPlainBuffer() {
  // An unallocated buffer is left untouched.
  if (plainBuffer_.IsValid()) FillRect(plainBuffer_, plainBuffer_.Bounds(), 0x00808080);
}

}  // namespace tintara
