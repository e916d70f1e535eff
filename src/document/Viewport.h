// The view of a paper in its window: the zoom step, the rotation and the shift that place the
// composite in the window, and the window-sized buffers that a rotated or resampled view is
// drawn into. The paper owns one; the drawing window drives it and paints what it prepares.
#pragma once

#include <cstdint>
#include <memory>

#include "pixel/DibCore.h"
#include "pixel/ScaleImage.h"

namespace tintara {

// The zoom steps of the view, index -8..9 (0 = 100 %); an index outside reads as 100 %.
double ZoomFactorOf(int32_t index);
// The steps whose factor is a whole number: they may be stretched directly even when the
// display is antialiased.
bool IsWholeZoom(int32_t index);

// What the window shows after Paint: a buffer to copy 1:1, or the composite to stretch.
struct PaintSource {
  enum Kind { kNothing, kViewBuffer, kPlainBuffer, kCompositeStretched } kind = kNothing;
  TRect windowRect;  // the part of the window to update
  double factor = 1.0;
  double originX = 0, originY = 0;  // window position of paper (0, 0) when stretched
};

// What the view draws from: the paper's composite and how its transparent parts show.
struct ViewSource {
  const TTC& composite;
  TSize paper;
  bool paperColorOn;    // the composite is opaque
  bool checker;         // transparent parts over the checker, else over white
  uint32_t background;  // the window's own colour, where the view leaves the paper
};

class CViewport {
 public:
  static constexpr int32_t kMinZoomIndex = -8;
  static constexpr int32_t kMaxZoomIndex = 9;

  CViewport();
  ~CViewport();
  CViewport(const CViewport&) = delete;
  CViewport& operator=(const CViewport&) = delete;

  // False when the scaler of the antialiased view could not be made.
  bool Created() const { return scaler_ != nullptr; }

  // --- zoom ----------------------------------------------------------------------------------
  int32_t ZoomIndex() const { return zoomIndex_; }
  double ZoomFactor() const { return ZoomFactorOf(zoomIndex_); }
  bool CanZoomIn() const { return zoomIndex_ < kMaxZoomIndex; }
  bool CanZoomOut() const { return zoomIndex_ > kMinZoomIndex; }
  bool ZoomIn();
  bool ZoomOut();
  // Clamped to the steps.
  void SetZoomIndex(int32_t k);

  // --- rotation ------------------------------------------------------------------------------
  // Folds the angle into (-360, 0]; quarter turns get exact sines and cosines. False (and
  // nothing changed) for an angle that is not a number.
  bool SetViewAngle(double degrees);
  bool SetViewAngleRadians(double radians);
  float ViewAngle() const { return viewAngle_; }              // radians
  float NormalisedAngle() const { return normalisedAngle_; }  // degrees, (-360, 0]
  float Sine() const { return sine_; }
  float Cosine() const { return cosine_; }
  bool IsRotated() const { return normalisedAngle_ != 0.0f; }

  // --- placement -----------------------------------------------------------------------------
  // Moves the rotated view's centre by a window distance, turned by the view angle.
  void ShiftView(double dx, double dy);
  float ShiftX() const { return shiftX_; }
  float ShiftY() const { return shiftY_; }
  // Centres the rotated view on a paper point.
  void SetShift(float x, float y) { shiftX_ = x, shiftY_ = y; }
  // The window point the unrotated view is anchored to, and the paper point shown there.
  void SetViewOrigin(int32_t x, int32_t y) { origin_ = {x, y}; }
  void SetViewAnchor(int32_t x, int32_t y) { anchor_ = {x, y}; }
  TPoint Origin() const { return origin_; }
  TPoint Anchor() const { return anchor_; }
  // The paper point at the centre of a window of this client size.
  TPoint ViewCenter(int32_t clientWidth, int32_t clientHeight) const;

  // --- display -------------------------------------------------------------------------------
  bool Antialiased() const { return antialiased_; }
  void SetAntialiased(bool on) { antialiased_ = on; }
  // Whether the unrotated view may stretch the composite directly at this zoom.
  bool FastPathAllowed() const;
  // Rebuilds the display buffer for a window of the given client size (rotated or
  // resampled views only; the fast path draws from the composite itself).
  void Refresh(const ViewSource& source, int32_t clientWidth, int32_t clientHeight);
  // Prepares the pixels of `windowRect` and says what the window draws.
  PaintSource Paint(const ViewSource& source, const TRect& windowRect, int32_t clientWidth,
                    int32_t clientHeight);
  const TTC& ViewBuffer() const { return viewBuffer_; }
  const TTC& PlainBuffer() const { return plainBuffer_; }
  // The full repaint after a change of the layer list starts from grey where nothing is drawn.
  void GreyPlainBuffer();
  int64_t BufferBytes() const { return viewBuffer_.ByteSize() + plainBuffer_.ByteSize(); }

 private:
  void RefreshAntialiased(const TTC& composite, TPoint centre, uint32_t background);

  TPoint origin_, anchor_;
  int32_t zoomIndex_ = 0;
  float viewAngle_ = 0;
  float shiftX_ = 0, shiftY_ = 0;
  float normalisedAngle_ = 0;
  float sine_ = 0, cosine_ = 1.0f;
  bool antialiased_ = false;
  TTC viewBuffer_;
  TTC plainBuffer_;
  std::unique_ptr<CScaleImageTMTC> scaler_;
};

}  // namespace tintara
