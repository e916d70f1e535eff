/*
 * Keeps the main and sub colours in step with the stroke that holds them. It also derives an HSV
 * form of the main colour and the hue of the saturation-value square, and tells each observer, in
 * a fixed order, when either colour changes. Until Create has given it a stroke, MainColor and
 * SubColor answer from the manager's own copies. Every change goes through SetColor or SwapColors:
 * these write the stroke, recompute mainHsv_ unless the HSV window caused the change, move the
 * square's hue unless the hue bar or the square did, and end in RefreshWindows.
 */
#include "app/ColorMngr.h"

#include <algorithm>
#include <cstdio>

#include "app/AppProfile.h"
#include "paint/Stroke.h"

namespace tintara {

namespace {
// Colour comparisons and the colours written to the profile use only the 0x00RRGGBB bits; the top
// byte never counts.
constexpr uint32_t kLow24 = 0xFFFFFF;
// Used for full saturation and full value when the pure colour of a hue is built.
constexpr uint32_t kFull = 255u << 16;  // saturation and value 255 in 16.16
}  // namespace

int32_t HueBarHue(int32_t y, int32_t barHeight) {
  // A bar of one row would divide by zero in barHeight - 1.
  if (barHeight <= 1) return 0;
  y = std::clamp(y, 0, barHeight - 1);
  // The bottom row reaches 359 degrees. Example: a bar 181 rows high, y 90, gives 90 * 359 / 180 =
  // 179.5 degrees, which FixDiv returns in 16.16.
  return FixDiv(int64_t(y) * 359, barHeight - 1);
}

std::vector<std::string> ColorBoxTexts(uint32_t main) {
  std::vector<std::string> out;
  const char* formats[3] = {"R: %03d", "G: %03d", "B: %03d"};
  for (int i = 0; i < 3; ++i) {
    char text[16];
    // The shifts 16, 8 and 0 pick red, green and blue from 0x00RRGGBB. %03d pads each value, so
    // 0x0A0B0C gives "R: 010", "G: 011", "B: 012".
    std::snprintf(text, sizeof text, formats[i], int((main >> (16 - 8 * i)) & 0xFF));
    out.emplace_back(text);
  }
  return out;
}

void CColorMngr::Create(TStroke& stroke, const CAppProfile& profile) {
  stroke_ = &stroke;
  main_ = profile.color.fgCol;
  sub_ = profile.color.bgCol;
  mainHsv_ = RgbToHsv(main_);
  // -1 is a hue HueBarHue never returns, so the first pick on the hue bar after Create always
  // takes effect.
  wheelHue_ = -1;
  wheelColour_ = 0;
  stroke.SetColour(main_);
  stroke.SetBackground(sub_);
  mainInFront_ = 1;
}

void CColorMngr::SaveToProfile(CAppProfile& profile) const {
  profile.color.fgCol = MainColor() & kLow24;
  profile.color.bgCol = SubColor() & kLow24;
}

void CColorMngr::AddObserver(IColorObserver* o) {
  // A null observer, or one already listed, is not added, so each observer is told once per
  // notification.
  if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void CColorMngr::RemoveObserver(IColorObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

// With no stroke, before Create, the manager's own copies answer.
uint32_t CColorMngr::MainColor() const { return stroke_ ? stroke_->Colour() : main_; }
uint32_t CColorMngr::SubColor() const { return stroke_ ? stroke_->Background() : sub_; }

bool CColorMngr::SetColor(uint32_t colour, uint8_t origin, bool isMain) {
  // XOR compares only the low 24 bits, so colours that differ only in the top byte count as the
  // same.
  const bool changed = ((colour ^ (isMain ? MainColor() : SubColor())) & kLow24) != 0;
  // Other origins go on even when the colour is unchanged, so RefreshMain can repaint the windows
  // for the colour already set.
  if (origin == kOriginGeneral && !changed) return false;

  if (isMain) {
    main_ = colour;
    if (stroke_) stroke_->SetColour(colour);
  } else {
    sub_ = colour;
    if (stroke_) stroke_->SetBackground(colour);
  }
  // The HSV window keeps what was typed: a grey has no hue of its own.
  if (origin != kOriginHsvWindow) mainHsv_ = RgbToHsv(MainColor());

  // The square keeps its hue while the user picks in it; the hue bar has set it already.
  if (origin != kOriginSvSquare && origin != kOriginHueBar) SetWheelHue(mainHsv_.hue);

  RefreshWindows(origin, isMain);
  return changed;
}

void CColorMngr::SetMainHsv(const HsvColor& hsv, uint8_t origin) {
  mainHsv_ = hsv;
  // mainHsv_ is set first. With origin kOriginHsvWindow, SetColor keeps it as given; any other
  // origin replaces it with the HSV form of the resulting RGB.
  SetMainColor(HsvToRgb(hsv), origin);
}

void CColorMngr::SetMainHsvComponent(int32_t component, int32_t value) {
  HsvColor hsv = mainHsv_;
  switch (component) {
    case kHueComponent:
      // The degrees go into the integer part of 16.16; 200 becomes 200 << 16, and 400 is clamped
      // to 359 first.
      hsv.hue = std::clamp(value, 0, 359) << 16;
      break;
    case kSaturationComponent:
      hsv.saturation = uint32_t(std::clamp(value, 0, 255)) << 16;
      break;
    case kValueComponent:
      hsv.value = uint32_t(std::clamp(value, 0, 255)) << 16;
      break;
    default:
      // An unknown row changes nothing and tells no one.
      return;
  }
  SetMainHsv(hsv, kOriginHsvWindow);
}

void CColorMngr::SetMainFromWheel(const HsvColor& hsv, uint32_t colour) {
  mainHsv_ = hsv;
  SetWheelHue(hsv.hue);
  // Origin kOriginHueBar makes SetColor keep both the hsv just stored and the hue just set.
  SetColor(colour, kOriginHueBar, true);
}

void CColorMngr::HueBarPick(int32_t y, int32_t barHeight) {
  const int32_t hue = HueBarHue(y, barHeight);
  // A drag that stays on rows with the same hue does nothing.
  if (hue == wheelHue_) return;
  // Only the hue is replaced; the main colour's saturation and value stay.
  HsvColor hsv = RgbToHsv(MainColor());
  hsv.hue = hue;
  SetMainFromWheel(hsv, HsvToRgb(hsv));
}

void CColorMngr::SwapColors() {
  // The colours are the stroke's: exchange what it holds, not what was last set through here.
  const uint32_t main = MainColor(), sub = SubColor();
  main_ = sub;
  sub_ = main;
  if (stroke_) {
    stroke_->SetColour(main_);
    stroke_->SetBackground(sub_);
  }
  // The HSV form is rebuilt from the new main colour, so a hue typed in the HSV window for a grey
  // is replaced.
  mainHsv_ = RgbToHsv(MainColor());
  SetWheelHue(mainHsv_.hue);
  // Reported as a general change of the main colour.
  RefreshWindows(kOriginGeneral, true);
}

CColorMngr::BoxSquare CColorMngr::MainSquare() const {
  // mainInFront_ decides which colour's square sits at the front offset (10, 15); the other square
  // sits at (0, 0).
  return mainInFront_ ? BoxSquare{kBoxFrontX, kBoxFrontY} : BoxSquare{0, 0};
}

CColorMngr::BoxSquare CColorMngr::SubSquare() const {
  return mainInFront_ ? BoxSquare{0, 0} : BoxSquare{kBoxFrontX, kBoxFrontY};
}

bool CColorMngr::ColorBoxClick(int32_t x, int32_t y, bool leftButton) {
  // The box covers kBoxW by kBoxH, 40 by 40 pixels; right-button clicks and clicks outside the box
  // are refused.
  if (!leftButton || x < 0 || y < 0 || x >= kBoxW || y >= kBoxH) return false;
  auto inside = [&](BoxSquare s) {
    return x >= s.x && x < s.x + kBoxSquareW && y >= s.y && y < s.y + kBoxSquareH;
  };
  // Anywhere in the back square's rectangle counts, the part the front square covers too.
  if (inside(SubSquare())) mainInFront_ ^= 1;
  // Every accepted click swaps the colours, including a click on the front square.
  SwapColors();
  return true;
}

void CColorMngr::SetWheelHue(int32_t hue) {
  wheelHue_ = hue;
  // The square's reference colour is the hue at full saturation and value.
  wheelColour_ = HsvToRgb(hue, kFull, kFull);
  Notify([&](IColorObserver* o) { o->WheelHueChanged(wheelHue_, wheelColour_); });
}

// Observers are told in this order: colour box, RGB fields, HSV fields, gradation ends (sub colour
// first), palette, pick-mode window. Each Notify call works on a copy of the list, so an observer
// removed partway through is skipped.
void CColorMngr::RefreshWindows(uint8_t origin, bool isMain) {
  const uint32_t main = MainColor(), sub = SubColor();
  Notify([&](IColorObserver* o) { o->ColorBoxChanged(main, sub, mainInFront_ != 0, origin); });
  Notify([&](IColorObserver* o) { o->MainRgbChanged(main, origin); });
  Notify([&](IColorObserver* o) { o->MainHsvChanged(mainHsv_, origin); });
  Notify([&](IColorObserver* o) { o->GradationEndsChanged(sub, main); });
  Notify([&](IColorObserver* o) { o->PaletteMainChanged(main); });
  Notify([&](IColorObserver* o) { o->PickModeColorChanged(isMain); });
}

}  // namespace tintara
