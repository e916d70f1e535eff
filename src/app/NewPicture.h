// The numbers of the dialogs that ask for a size or an angle, without the dialogs themselves:
// the new picture's units, conversions and checks on OK; the size dialog that scales a layer or
// resamples the picture; the angle of a free layer rotation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tintara {

enum class SizeUnit : uint8_t { kPixel = 0, kInch = 1, kCm = 2 };

// pixels = value, value * dpi or value * dpi / 2.54, rounded to nearest (ties to even).
int32_t ToPixels(double value, SizeUnit unit, int32_t dpi);
double FromPixels(int32_t pixels, SizeUnit unit, int32_t dpi);
// A change of unit: both sizes to pixels, each rounded up to an even number, then to the new unit.
void ChangeUnit(double& width, double& height, SizeUnit from, SizeUnit to, int32_t dpi);
// As the edit boxes show a value: whole pixels, or inches and centimetres with "%4.2f".
std::string FormatSize(double value, SizeUnit unit);

// While typing: the message for a text that cannot be a size in this unit, if any.
std::optional<std::string> CheckTypedValue(const std::string& text, SizeUnit unit);

struct NewPictureValues {
  int32_t width = 0, height = 0, dpi = 0;  // in pixels and pixels per inch
};
// The checks on OK, in order: something in every box, sizes 8..10000 pixels, resolution
// 72..600. Returns the message of the first that fails, or the values.
std::optional<std::string> ValidateNewPicture(const std::string& width, const std::string& height,
                                              const std::string& resolution, SizeUnit unit,
                                              NewPictureValues& out);

// "无标题-%d" with a counter that rises for every default title.
std::string NextDefaultTitle();

// --- the size dialog ---------------------------------------------------------------------------

// The old size the size dialog starts from and the limits its boxes follow. A side may stay at
// its old value even where that exceeds the usual limit of 10000 (a turned layer's store can).
struct ResizeLimits {
  int32_t oldWidth = 640, oldHeight = 480;
  int32_t MaxWidth() const;
  int32_t MaxHeight() const;
  // The largest percentages that keep each side within its limit (1000000 div the old side),
  // never below 100.
  int32_t MaxWidthPercent() const;
  int32_t MaxHeightPercent() const;
  // With the aspect ratio fixed: the other side, old height x width div old width and back.
  int32_t HeightFor(int32_t width) const;
  int32_t WidthFor(int32_t height) const;
};

// "%s - %s  w%04d x h%04d": the dialog's caption, the name, the old width and height.
std::string ResizeCaption(const std::string& caption, const std::string& name, const ResizeLimits& limits);

// The checks on OK of the page shown (pixels, or percentages of the old size), in order: both
// boxes filled, percentages within 2..the largest, the size within 8..the limit (or the old
// side). Returns the message of the first that fails, or the new size.
std::optional<std::string> ValidateResize(const std::string& width, const std::string& height, bool percent,
                                          const ResizeLimits& limits, int32_t& newWidth, int32_t& newHeight);

// --- the rotation dialog -----------------------------------------------------------------------

// Whether a typed character reaches the angle box: digits, "-" and "." do, and so do keys that
// are no character (editing keys).
bool AngleCharacterPasses(char32_t c);
// The checks on OK: something typed, a number, within -10000..10000 degrees.
std::optional<std::string> ValidateAngle(const std::string& text, float& degrees);

}  // namespace tintara
