// Scaled views: resampling one image into another by exact area averaging. Every
// destination pixel is the average of the source area it covers, partial source pixels
// weighted by the covered fraction. Positions are 16.16 fixed point; only the weighted
// accumulation and the final division are floating point.
//
// One template serves every pair of images: the source and destination kinds say where the
// pixels live, the store how an average becomes a pixel. The averaging walk is compiled once
// per pair, so no virtual call happens per source pixel.
#pragma once

#include <cstdint>

#include "pixel/BlockImage.h"
#include "pixel/DibCore.h"
#include "pixel/PixelTypes.h"

namespace tintara {

class CScaleImage {
 public:
  CScaleImage() = default;
  virtual ~CScaleImage() = default;
  CScaleImage(const CScaleImage&) = delete;
  CScaleImage& operator=(const CScaleImage&) = delete;

  // Clips both rectangles to their images (false when either is empty), sets the steps and
  // fills the destination rectangle.
  bool Scale(const SPixRect& sourceRect, const SPixRect& destinationRect);
  // Writes the area average of a 16.16 source footprint (x0, y0) - (x1, y1) into destination
  // pixel (dx, dy); false (pixel untouched) when the footprint misses the source.
  bool SampleFootprint(int32_t dx, int32_t dy, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

  int32_t SourceWidth() const { return sourceWidth_; }
  int32_t SourceHeight() const { return sourceHeight_; }
  int32_t DestinationWidth() const { return destinationWidth_; }
  int32_t DestinationHeight() const { return destinationHeight_; }
  const SPixRect& SourceRect() const { return sourceRect_; }
  const SPixRect& DestinationRect() const { return destinationRect_; }
  int32_t StepX() const { return stepX_; }
  int32_t StepY() const { return stepY_; }

 protected:
  // Fill the clipped destination rectangle / one footprint, with the subclass's pixels.
  virtual bool FillDestination() = 0;
  virtual bool AverageInto(int32_t dx, int32_t dy, int64_t x0, int64_t y0, int64_t x1, int64_t y1) = 0;
  virtual bool Ready() const = 0;

  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t destinationWidth_ = 0;
  int32_t destinationHeight_ = 0;
  SPixRect sourceRect_;
  SPixRect destinationRect_;
  int32_t stepX_ = 0x10000;
  int32_t stepY_ = 0x10000;
};

// --- where the pixels live ----------------------------------------------------------------

// A flat buffer of T (uint32_t colour, uint8_t channel); Image is const for a source.
template <class T, class Image>
struct SDibPixels {
  Image* image;
  SDibPixels(Image* i) : image(i) {}  // implicit: callers pass the buffer itself

  bool Ready() const { return image && image->IsValid() && image->BytesPerPixel() == int32_t(sizeof(T)); }
  int32_t Width() const { return image ? image->Width() : 0; }
  int32_t Height() const { return image ? image->Height() : 0; }
  T* Row(int32_t y) const { return reinterpret_cast<T*>(image->Row8(y)); }
  T Read(int32_t x, int32_t y) const { return Row(y)[x]; }
  bool Write(int32_t x, int32_t y, T v) const {
    Row(y)[x] = v;
    return true;
  }
  template <class F>
  bool ModifyRows(const SPixRect& r, F&& f) const {
    for (int32_t y = r.y; y < r.Bottom(); ++y) f(Row(y) + r.x, r.width, r.x, y);
    return true;
  }
};

// A block image (CBlockVMTC, CBlockVCH): sources read without allocating (empty tiles read as
// their fill), destination tiles allocated on write.
template <class Image>
struct SBlockPixels {
  Image* image;
  SBlockPixels(Image* i) : image(i) {}  // implicit: callers pass the image itself

  bool Ready() const { return image && image->IsValid(); }
  int32_t Width() const { return image ? image->Width() : 0; }
  int32_t Height() const { return image ? image->Height() : 0; }
  auto Read(int32_t x, int32_t y) const { return image->GetPixel(x, y); }
  bool Write(int32_t x, int32_t y, auto v) const { return image->SetPixel(x, y, v); }
  template <class F>
  bool ModifyRows(const SPixRect& r, F&& f) const {
    return image->ModifyRows(r, f);
  }
};

// --- how an average becomes a pixel ---------------------------------------------------------
// acc holds the weighted channel sums (R, G, B, A; a channel has one), area the footprint's.

// (acc + 0.01) / area per channel (the 0.01 scaled down with a footprint smaller than a
// pixel), rounded to nearest, clamped to 0..255.
uint32_t StoreColour(const double* acc, double area);
// acc / area rounded to nearest, clamped to 0..255.
uint8_t Store8(const double* acc, double area);
// acc / (area * 255) as 16.16, rounded, clamped to 0..0x10000.
uint32_t StoreFixed(const double* acc, double area);

template <class Source, class Destination, auto Store>
class TScaleImage final : public CScaleImage {
 public:
  TScaleImage(Source source, Destination destination) : source_(source), destination_(destination) {
    SetImages(source, destination);
  }
  // Replaces both images and takes their sizes (the paper does so before every refresh).
  void SetImages(Source source, Destination destination) {
    source_ = source;
    destination_ = destination;
    sourceWidth_ = source.Width();
    sourceHeight_ = source.Height();
    destinationWidth_ = destination.Width();
    destinationHeight_ = destination.Height();
  }

 private:
  bool FillDestination() override;
  bool AverageInto(int32_t dx, int32_t dy, int64_t x0, int64_t y0, int64_t x1, int64_t y1) override;
  bool Ready() const override { return source_.Ready() && destination_.Ready(); }

  Source source_;
  Destination destination_;
};

// Colour buffers (TMTC or TTC).
using CScaleImageTMTC =
    TScaleImage<SDibPixels<uint32_t, const CDibCore>, SDibPixels<uint32_t, CDibCore>, StoreColour>;
// 8-bit buffers (TChannel).
using CScaleImageCH = TScaleImage<SDibPixels<uint8_t, const CDibCore>, SDibPixels<uint8_t, CDibCore>, Store8>;
// An 8-bit buffer into 16.16 values held in a 32-bit buffer.
using CScaleImageCH_fixp =
    TScaleImage<SDibPixels<uint8_t, const CDibCore>, SDibPixels<uint32_t, CDibCore>, StoreFixed>;
// Colour block images.
using CScaleLayerImage = TScaleImage<SBlockPixels<const CBlockVMTC>, SBlockPixels<CBlockVMTC>, StoreColour>;
// Mask block images.
using CScaleMaskImage = TScaleImage<SBlockPixels<const CBlockVCH>, SBlockPixels<CBlockVCH>, Store8>;

}  // namespace tintara
