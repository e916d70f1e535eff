/*
 * Turns the text of the size and angle dialogs' edit boxes into numbers and checks them, returning
 * the first failing message, or nothing on success. Parse accepts only a whole box, with spaces
 * allowed around the number. Every validator tests in the same order: blank boxes first, then
 * whether the text is a number, then the ranges, so the messages come in that order. Sizes go
 * through ToPixels with the typed resolution, so the limits of 8..10000 pixels and 72..600 dpi
 * apply in pixels whatever the unit. The size dialog takes its limits from ResizeLimits, which
 * raises them to an old side that exceeds them.
 */
#include "app/NewPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tintara {
namespace {

// Bounds in pixels and pixels per inch, shared by the new-picture and size checks. ResizeLimits
// raises the side bound to an old side above it.
constexpr int32_t kMinSide = 8, kMaxSide = 10000, kMinDpi = 72, kMaxDpi = 600;

// The format attribute lets the compiler check the arguments against the format string. vsnprintf
// cuts output beyond 511 characters and always terminates the buffer.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// A number in the whole text, or nothing.
std::optional<double> Parse(const std::string& text) {
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  // A box of spaces only ends here as nothing rather than as a number.
  if (!*begin) return std::nullopt;
  char* end = nullptr;
  // strtod must use up everything before any trailing spaces: "12px" stops at 'p' and is rejected,
  // " 12 " passes, and "inf" or "nan" fail the finiteness test.
  const double v = std::strtod(begin, &end);
  while (end && *end == ' ') ++end;
  if (end == begin || (end && *end) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Only spaces count as blank, and an empty string is blank too.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Example: 2 inches at 300 dpi give 600, and 10 cm at 254 dpi give 1000. The clamp keeps the cast
// to int32 defined for huge typed values.
int32_t ToPixels(double value, SizeUnit unit, int32_t dpi) {
  double px = value;
  if (unit == SizeUnit::kInch) px = value * dpi;
  if (unit == SizeUnit::kCm) px = value * dpi / 2.54;
  px = std::nearbyint(px);
  return int32_t(std::clamp(px, -2e9, 2e9));
}

double FromPixels(int32_t pixels, SizeUnit unit, int32_t dpi) {
  // A resolution of zero or below cannot divide, so the pixel count comes back unchanged in every
  // unit.
  if (unit == SizeUnit::kPixel || dpi <= 0) return pixels;
  if (unit == SizeUnit::kInch) return double(pixels) / dpi;
  return double(pixels) * 2.54 / dpi;
}

void ChangeUnit(double& width, double& height, SizeUnit from, SizeUnit to, int32_t dpi) {
  // (n + 1) & ~1 rounds up to even: 215 becomes 216, and 216 stays 216. Example: 3 inches at 72
  // dpi, changed to cm, give 216 pixels, then 216 x 2.54 / 72 = 7.62.
  const int32_t w = (ToPixels(width, from, dpi) + 1) & ~1;
  const int32_t h = (ToPixels(height, from, dpi) + 1) & ~1;
  width = FromPixels(w, to, dpi);
  height = FromPixels(h, to, dpi);
}

std::string FormatSize(double value, SizeUnit unit) {
  // Pixels round to a whole number; the other units keep two decimals, as in 7.62.
  if (unit == SizeUnit::kPixel) return Format("%d", int32_t(std::nearbyint(value)));
  return Format("%4.2f", value);
}

std::optional<std::string> CheckTypedValue(const std::string& text, SizeUnit unit) {
  // A blank box is allowed while typing, and the check on OK reports it. Negative pixels pass here
  // and fail the range check on OK.
  if (Blank(text)) return std::nullopt;
  const std::optional<double> v = Parse(text);
  if (!v) return std::string("不正な文字により数値を読みとれません！");
  if (unit != SizeUnit::kPixel && *v < 0) return std::string("正の数値を入力して下さい！");
  return std::nullopt;
}

std::optional<std::string> ValidateNewPicture(const std::string& width, const std::string& height,
                                              const std::string& resolution, SizeUnit unit,
                                              NewPictureValues& out) {
  const char* kWidth = "幅";
  const char* kHeight = "高さ";
  const char* kResolution = "解像度";
  if (Blank(width)) return Format("%sが必要です！", kWidth);
  if (Blank(height)) return Format("%sが必要です！", kHeight);
  if (Blank(resolution)) return Format("%sが必要です！", kResolution);
  const std::optional<double> w = Parse(width), h = Parse(height), r = Parse(resolution);
  if (!w || !h || !r) return std::string("不正な文字により数値を読みとれません！");
  // The resolution is clamped before rounding so the cast stays in range. The sizes convert with
  // it even when it is out of range, so a size message comes before a resolution message. Example:
  // 20 inches at 600 dpi give 12000 pixels and fail the width check.
  const int32_t dpi = int32_t(std::nearbyint(std::clamp(*r, -1e9, 1e9)));
  const int32_t pw = ToPixels(*w, unit, dpi), ph = ToPixels(*h, unit, dpi);
  if (pw < kMinSide || pw > kMaxSide)
    return Format("%s(%d) は %d ～ %d にしてください！", kWidth, pw, kMinSide, kMaxSide);
  if (ph < kMinSide || ph > kMaxSide)
    return Format("%s(%d) は %d ～ %d にしてください！", kHeight, ph, kMinSide, kMaxSide);
  if (dpi < kMinDpi || dpi > kMaxDpi)
    return Format("%sは %d ～ %d にしてください！", kResolution, kMinDpi, kMaxDpi);
  // out is written only when every check has passed.
  out = {pw, ph, dpi};
  return std::nullopt;
}

std::string NextDefaultTitle() {
  // The counter is shared by every caller in the program and gives 1 on the first call.
  static int32_t counter = 0;
  return Format("无标题-%d", ++counter);
}

// --- the size dialog ---------------------------------------------------------------------------

int32_t ResizeLimits::MaxWidth() const { return std::max(kMaxSide, oldWidth); }
// An old side above 10000 raises the limit to itself, so the dialog can keep that side.
int32_t ResizeLimits::MaxHeight() const { return std::max(kMaxSide, oldHeight); }
// 1000000 / old side is the percentage that brings the side to 10000: an old side of 640 gives
// 1562, and 640 x 1562 / 100 = 9996. The inner max avoids a division by zero.
int32_t ResizeLimits::MaxWidthPercent() const { return std::max(100, 1000000 / std::max(oldWidth, 1)); }
int32_t ResizeLimits::MaxHeightPercent() const { return std::max(100, 1000000 / std::max(oldHeight, 1)); }
int32_t ResizeLimits::HeightFor(int32_t width) const {
  // The product is taken in 64 bits and truncated: an old 640 x 480 with width 800 gives 600.
  return int32_t(int64_t(width) * oldHeight / std::max(oldWidth, 1));
}
int32_t ResizeLimits::WidthFor(int32_t height) const {
  return int32_t(int64_t(height) * oldWidth / std::max(oldHeight, 1));
}

std::string ResizeCaption(const std::string& caption, const std::string& name, const ResizeLimits& limits) {
  return Format("%s - %s  w%04d x h%04d", caption.c_str(), name.c_str(), limits.oldWidth, limits.oldHeight);
}

std::optional<std::string> ValidateResize(const std::string& width, const std::string& height, bool percent,
                                          const ResizeLimits& limits, int32_t& newWidth, int32_t& newHeight) {
  const char* kWidth = "幅";
  const char* kHeight = "高さ";
  if (Blank(width)) return Format("%sが必要です！", percent ? "幅%" : kWidth);
  if (Blank(height)) return Format("%sが必要です！", percent ? "高さ%" : kHeight);
  const std::optional<double> w = Parse(width), h = Parse(height);
  if (!w || !h) return std::string("不正な文字により数値を読みとれません！");
  // Fractions are cut toward zero after a clamp that keeps the cast defined, so 49.9 becomes 49.
  auto whole = [](double v) { return int64_t(std::clamp(v, -1e9, 1e9)); };
  int64_t x = whole(*w), y = whole(*h);
  if (percent) {
    const int32_t maxW = limits.MaxWidthPercent(), maxH = limits.MaxHeightPercent();
    if (x < 2 || x > maxW) return Format("%sは %d%% ～ %d%% にしてください！", kWidth, 2, maxW);
    if (y < 2 || y > maxH) return Format("%sは %d%% ～ %d%% にしてください！", kHeight, 2, maxH);
    // Percentages turn into pixels with truncation: 50% of an old width of 641 gives 320.
    x = x * limits.oldWidth / 100;
    y = y * limits.oldHeight / 100;
  }
  // A side may keep its old value whatever it is; any other lies within 8..the limit.
  auto fits = [](int64_t v, int32_t old, int32_t max) { return v == old || (v >= kMinSide && v <= max); };
  // One message covers both sides and names the larger of the two limits.
  if (!fits(x, limits.oldWidth, limits.MaxWidth()) || !fits(y, limits.oldHeight, limits.MaxHeight()))
    return Format("%sは %d ～ %d にしてください！", "ｻｲｽﾞ", kMinSide,
                  std::max(limits.MaxWidth(), limits.MaxHeight()));
  newWidth = int32_t(x);
  newHeight = int32_t(y);
  return std::nullopt;
}

// --- the rotation dialog -----------------------------------------------------------------------

bool AngleCharacterPasses(char32_t c) {
  // Control characters and DEL stand for editing keys such as backspace, which must reach the box.
  if (c < 0x20 || c == 0x7F) return true;  // editing keys
  return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::optional<std::string> ValidateAngle(const std::string& text, float& degrees) {
  constexpr int32_t kLimit = 10000;
  if (Blank(text)) return std::string("数値を入力して下さい！");
  const std::optional<double> v = Parse(text);
  if (!v) return std::string("不正な文字により数値を読みとれません！");
  // The range test uses the double, before it is narrowed to float.
  if (*v < -kLimit || *v > kLimit) return Format("%sは %d ～ %d にしてください！", "角度", -kLimit, kLimit);
  degrees = float(*v);
  return std::nullopt;
}

}  // namespace tintara
