/*
 * Checks the new-picture, resize and rotation dialog rules as plain functions, with no window.
 * Each table-driven test passes the typed field texts and a unit or percent flag to a validator.
 * It expects either no message, with the converted values written to out-parameters, or exactly
 * one message: the first check that fails, in a fixed order. Unit conversion, size formatting, the
 * per-key typing check, default titles, the aspect helpers of ResizeLimits and the resize caption
 * are checked alongside.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/NewPicture.h"

namespace tintara {
namespace {

// Width is checked before height and height before resolution. The 8 to 10000 size range, counted
// after conversion, is checked before the 72 to 600 resolution range, which is why the 71 and 601
// cases sit exactly at both size limits.
TEST(NewPicture, ValidationMessagesInOrder) {
  struct Case {
    const char *w, *h, *r;
    SizeUnit unit;
    const char* message;  // nullptr: accepted
  };
  // Inch and centimetre sizes are multiplied by the resolution. 0.02 in x 300 = 6 pixels, the
  // number the message shows; 2.54 cm at 100 dpi = 100 pixels.
  const Case kCases[] = {
      {"", "100", "72", SizeUnit::kPixel, "幅が必要です！"},
      {"100", " ", "72", SizeUnit::kPixel, "高さが必要です！"},
      {"100", "100", "", SizeUnit::kPixel, "解像度が必要です！"},
      {"", "", "", SizeUnit::kPixel, "幅が必要です！"},
      {"7", "100", "72", SizeUnit::kPixel, "幅(7) は 8 ～ 10000 にしてください！"},
      {"100", "10001", "72", SizeUnit::kPixel, "高さ(10001) は 8 ～ 10000 にしてください！"},
      {"8", "10000", "71", SizeUnit::kPixel, "解像度は 72 ～ 600 にしてください！"},
      {"8", "10000", "601", SizeUnit::kPixel, "解像度は 72 ～ 600 にしてください！"},
      {"2", "3", "300", SizeUnit::kInch, nullptr},  // 600 x 900
      {"0.02", "3", "300", SizeUnit::kInch, "幅(6) は 8 ～ 10000 にしてください！"},
      {"2.54", "25.4", "100", SizeUnit::kCm, nullptr},  // 100 x 1000
      {"abc", "100", "72", SizeUnit::kPixel, "不正な文字により数値を読みとれません！"},
      {"8", "10000", "72", SizeUnit::kPixel, nullptr},
  };
  for (const auto& c : kCases) {
    NewPictureValues v;
    // The loop only fills v; the converted values are checked once, after the loop, for the
    // accepted inch case.
    const auto msg = ValidateNewPicture(c.w, c.h, c.r, c.unit, v);
    if (c.message) {
      ASSERT_TRUE(msg.has_value()) << c.w << " " << c.h << " " << c.r;
      EXPECT_EQ(*msg, c.message);
    } else {
      // The streamed *msg is evaluated only when the expectation fails, that is, only when a
      // message is present.
      EXPECT_FALSE(msg.has_value()) << *msg;
    }
  }
  NewPictureValues v;
  // The optional converts to bool, so false means accepted; the out values are the pixel sizes
  // after conversion and the resolution as typed.
  ASSERT_FALSE(ValidateNewPicture("2", "3", "300", SizeUnit::kInch, v));
  EXPECT_EQ(v.width, 600);
  EXPECT_EQ(v.height, 900);
  EXPECT_EQ(v.dpi, 300);
}

TEST(NewPicture, UnitsConvertAndRoundToEvenSizes) {
  // ToPixels rounds half to even, so 0.5 px gives 0 and 1.5 px gives 2; 3 in x 72 = 216, and 1 cm
  // at 254 dpi = 100.
  EXPECT_EQ(ToPixels(3, SizeUnit::kInch, 72), 216);
  EXPECT_EQ(ToPixels(1, SizeUnit::kCm, 254), 100);
  EXPECT_EQ(ToPixels(0.5, SizeUnit::kPixel, 72), 0);  // ties to even
  EXPECT_EQ(ToPixels(1.5, SizeUnit::kPixel, 72), 2);
  double w = 101, h = 50;
  // ChangeUnit rewrites w and h in place, so converting back to pixels yields 102, not the 101
  // first given.
  ChangeUnit(w, h, SizeUnit::kPixel, SizeUnit::kInch, 100);  // 101 -> 102 pixels first
  EXPECT_DOUBLE_EQ(w, 1.02);
  EXPECT_DOUBLE_EQ(h, 0.5);
  // Inches and centimetres print with two decimals, pixels with none.
  EXPECT_EQ(FormatSize(w, SizeUnit::kInch), "1.02");
  EXPECT_EQ(FormatSize(0.5, SizeUnit::kCm), "0.50");
  EXPECT_EQ(FormatSize(102, SizeUnit::kPixel), "102");
  ChangeUnit(w, h, SizeUnit::kInch, SizeUnit::kPixel, 100);
  EXPECT_DOUBLE_EQ(w, 102);
  EXPECT_DOUBLE_EQ(h, 50);
}

TEST(NewPicture, TypingChecksAndTitles) {
  // An empty field passes the typing check; only unreadable text and negative numbers are refused.
  EXPECT_FALSE(CheckTypedValue("12", SizeUnit::kPixel));
  EXPECT_FALSE(CheckTypedValue("", SizeUnit::kInch));
  EXPECT_EQ(*CheckTypedValue("1x", SizeUnit::kInch), "不正な文字により数値を読みとれません！");
  EXPECT_EQ(*CheckTypedValue("-2", SizeUnit::kCm), "正の数値を入力して下さい！");
  // Successive default titles share the prefix but differ; rfind(prefix, 0) == 0 is a starts-with
  // test.
  const std::string a = NextDefaultTitle(), b = NextDefaultTitle();
  EXPECT_EQ(a.rfind("无标题-", 0), 0u);
  EXPECT_NE(a, b);
}

// In pixel mode both sides share one size message. In percent mode an empty field has its own
// percent message, and the percent range is given per side.
TEST(SizeDialog, ValidationMessagesInOrder) {
  struct Case {
    const char *w, *h;
    bool percent;
    int32_t oldW, oldH;
    const char* message;  // nullptr: accepted with the size below
    int32_t newW, newH;
  };
  // Percent sizes are truncated: 50% of 640 = 320, 33% of 480 = 158.4 -> 158, and 2% gives 12 x 9.
  // With an old width of 300, 2% passes the percent check, but the resulting 6 px fails the pixel
  // range.
  const Case kCases[] = {
      {"", "100", false, 640, 480, "幅が必要です！"},
      {"100", "", false, 640, 480, "高さが必要です！"},
      {" ", "50", true, 640, 480, "幅%が必要です！"},
      {"50", "", true, 640, 480, "高さ%が必要です！"},
      {"7", "100", false, 640, 480, "ｻｲｽﾞは 8 ～ 10000 にしてください！"},
      {"10001", "100", false, 640, 480, "ｻｲｽﾞは 8 ～ 10000 にしてください！"},
      {"100", "7", false, 640, 480, "ｻｲｽﾞは 8 ～ 10000 にしてください！"},
      {"8", "10000", false, 640, 480, nullptr, 8, 10000},
      // 1000000 div 640 = 1562, div 480 = 2083.
      {"1", "100", true, 640, 480, "幅は 2% ～ 1562% にしてください！"},
      {"1563", "100", true, 640, 480, "幅は 2% ～ 1562% にしてください！"},
      {"100", "2084", true, 640, 480, "高さは 2% ～ 2083% にしてください！"},
      {"50", "33", true, 640, 480, nullptr, 320, 158},  // 33 x 480 div 100
      {"2", "2", true, 640, 480, nullptr, 12, 9},
      {"2", "2", true, 300, 480, "ｻｲｽﾞは 8 ～ 10000 にしてください！"},  // 6 x 9
      // A store beyond the usual limit may keep its size, in pixels or as 100 %, and shrink.
      {"12000", "300", false, 12000, 300, nullptr, 12000, 300},
      {"100", "100", true, 12000, 300, nullptr, 12000, 300},
      {"12001", "300", false, 12000, 300, "ｻｲｽﾞは 8 ～ 12000 にしてください！"},
      {"6000", "150", false, 12000, 300, nullptr, 6000, 150},
      {"5", "300", false, 5, 300, nullptr, 5, 300},  // a side below 8 kept as it is
      {"x", "100", false, 640, 480, "不正な文字により数値を読みとれません！"},
  };
  for (const Case& c : kCases) {
    int32_t w = -1, h = -1;
    // The limits come from the old size, which can lift the pixel maximum to the old side, as with
    // 12000.
    const ResizeLimits limits{c.oldW, c.oldH};
    const std::optional<std::string> m = ValidateResize(c.w, c.h, c.percent, limits, w, h);
    SCOPED_TRACE(std::string(c.w) + " x " + c.h + (c.percent ? " %" : ""));
    if (c.message) {
      EXPECT_EQ(m.value_or("accepted"), c.message);
    } else {
      EXPECT_FALSE(m) << *m;
      EXPECT_EQ(w, c.newW);
      EXPECT_EQ(h, c.newH);
    }
  }
}

TEST(SizeDialog, AspectCaptionAndLimits) {
  const ResizeLimits l{640, 480};
  // HeightFor and WidthFor scale by the old ratio and truncate, so 100 x 640 div 480 = 133.3 gives
  // 133.
  EXPECT_EQ(l.HeightFor(320), 240);
  EXPECT_EQ(l.HeightFor(333), 249);  // 333 x 480 div 640 = 249.75
  EXPECT_EQ(l.WidthFor(100), 133);
  EXPECT_EQ(l.MaxWidth(), 10000);
  // An old side above 10000 becomes the pixel maximum. The percent maximum stays at 100 even
  // though 1000000 div 20000 is 50.
  EXPECT_EQ(ResizeLimits({20000, 30}).MaxWidth(), 20000);
  EXPECT_EQ(ResizeLimits({20000, 30}).MaxWidthPercent(), 100);
  // Sizes are zero-padded to four digits; a five-digit side prints in full.
  EXPECT_EQ(ResizeCaption("レイヤ解像度変更", "レイヤ1", l), "レイヤ解像度変更 - レイヤ1  w0640 x h0480");
  EXPECT_EQ(ResizeCaption("解像度変更", "a.te4", {12345, 7}), "解像度変更 - a.te4  w12345 x h0007");
}

TEST(RotationDialog, AngleChecksAndTyping) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: accepted as `degrees`
    float degrees;
  };
  // Blank text asks for a number, and a lone minus or a minus inside the number is a parse error.
  // The range -10000 to 10000 includes both ends.
  const Case kCases[] = {
      {"", "数値を入力して下さい！"},
      {"  ", "数値を入力して下さい！"},
      {"1-2", "不正な文字により数値を読みとれません！"},
      {"-", "不正な文字により数値を読みとれません！"},
      {"-10000", nullptr, -10000.0f},
      {"10000", nullptr, 10000.0f},
      {"-10000.5", "角度は -10000 ～ 10000 にしてください！"},
      {"10001", "角度は -10000 ～ 10000 にしてください！"},
      {"22.5", nullptr, 22.5f},
      {"0", nullptr, 0.0f},
  };
  for (const Case& c : kCases) {
    // d starts at a value that no case accepts, so an accepted case proves the validator wrote it.
    float d = 123.0f;
    const std::optional<std::string> m = ValidateAngle(c.text, d);
    if (c.message) {
      EXPECT_EQ(m.value_or("accepted"), c.message) << c.text;
    } else {
      EXPECT_FALSE(m) << c.text;
      EXPECT_EQ(d, c.degrees) << c.text;
    }
  }
  // Digits, minus, dot, backspace and 0x7F pass the per-key filter; plus, the exponent letter,
  // space, comma and non-ASCII characters are refused.
  for (char32_t c : {U'0', U'9', U'-', U'.', U'\b', char32_t(0x7F)})
    EXPECT_TRUE(AngleCharacterPasses(c)) << int(c);
  for (char32_t c : {U'a', U'+', U' ', U'e', U',', U'あ'}) EXPECT_FALSE(AngleCharacterPasses(c)) << int(c);
}

}  // namespace
}  // namespace tintara
