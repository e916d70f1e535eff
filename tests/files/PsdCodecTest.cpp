// The pieces of the PSD codec: PackBits both ways, the blend keys, the text conversions and
// the channel rows in every compression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PsdTestUtil.h"
#include "files/PsdCodec.h"

namespace tintara {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

// Rows cover one byte, all literals, a two-byte run, short mixed runs, exactly 128 repeats (the
// longest single run), 129 repeats (which must split), a long zero row and 1000 bytes of noise.
TEST(PsdPackBits, RoundTripsRowsOfEveryShape) {
  std::vector<std::vector<uint8_t>> rows = {
      Bytes({7}),
      Bytes({1, 2, 3, 4, 5}),
      Bytes({9, 9}),
      Bytes({1, 1, 2, 2, 3, 3, 3}),
      std::vector<uint8_t>(128, 0x55),
      std::vector<uint8_t>(129, 0x55),
      std::vector<uint8_t>(300, 0),
  };
  std::vector<uint8_t> noise(1000);
  uint32_t seed = 5;
  // Each noise byte is bits 16 to 23 of the generator state, because the low bits of this kind of
  // generator repeat with a short period.
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  rows.push_back(noise);
  for (const auto& row : rows) {
    std::vector<uint8_t> packed;
    PackBitsRow(row.data(), int32_t(row.size()), packed);
    // Never more than one header byte per 128 literals over the row itself.
    EXPECT_LE(packed.size(), row.size() + (row.size() + 127) / 128);
    // The 0xEE fill makes a byte the unpacker never writes show up as a mismatch, except where the
    // row itself holds 0xEE.
    std::vector<uint8_t> back(row.size(), 0xEE);
    EXPECT_TRUE(UnpackBitsRow(packed.data(), packed.size(), back.data(), int32_t(back.size())));
    EXPECT_EQ(back, row) << row.size();
  }
  // For a run, the header 0x81 reads as -127 signed, giving 1 - (-127) = 128 copies of the next
  // byte.
  std::vector<uint8_t> packed;
  PackBitsRow(std::vector<uint8_t>(128, 4).data(), 128, packed);
  EXPECT_EQ(packed, Bytes({0x81, 4}));  // one run of 128: header -127
}

// complete is what UnpackBitsRow should return: true only when the input filled the whole row.
struct UnpackCase {
  const char* what;
  std::vector<uint8_t> in;
  int32_t width;
  std::vector<uint8_t> expected;
  bool complete;
};

// Tracing the first case: header 2 copies three literals (1, 2, 3), then 0xFE (-2) repeats 9 three
// times, for six bytes. In "short input", 0xFF writes two 6s, the input ends, and the last three
// bytes become zero with false returned.
TEST(PsdPackBits, UnpacksIntoExactlyTheRowWidth) {
  const UnpackCase cases[] = {
      {"literal then run", Bytes({2, 1, 2, 3, 0xFE, 9}), 6, Bytes({1, 2, 3, 9, 9, 9}), true},
      {"-128 does nothing", Bytes({0x80, 0, 5, 0x80}), 1, Bytes({5}), true},
      {"a run past the row is cut", Bytes({0x81, 7}), 4, Bytes({7, 7, 7, 7}), true},
      {"literals past the row are cut", Bytes({4, 1, 2, 3, 4, 5}), 3, Bytes({1, 2, 3}), true},
      {"short input is zero-filled", Bytes({0xFF, 6}), 5, Bytes({6, 6, 0, 0, 0}), false},
      {"a literal cut by the input", Bytes({3, 1, 2}), 4, Bytes({1, 2, 0, 0}), false},
      {"a run header without its byte", Bytes({0, 8, 0xFD}), 3, Bytes({8, 0, 0}), false},
  };
  for (const UnpackCase& c : cases) {
    // Prefilling with 0xEE proves that the zeros in the short-input cases are written by the
    // unpacker rather than left over.
    std::vector<uint8_t> out(size_t(c.width), 0xEE);
    EXPECT_EQ(UnpackBitsRow(c.in.data(), c.in.size(), out.data(), c.width), c.complete) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(PsdKeys, EveryModeHasItsKeyAndReadsBack) {
  const char* keys[] = {"mul ", "lddg", "fsub", "norm", "scrn", "over", "hLit", "sLit",
                        "diff", "smud", "dark", "lite", "idiv", "div ", "hue ", "sat ",
                        "colr", "lum ", "lbrn", "lLit", "vLit", "pLit"};
  // The key is built big-endian from the four characters, first character in the top byte, and the
  // table's index is the mode number, so "norm" at index 3 is mode 3.
  for (int32_t m = 0; m < 22; ++m) {
    const uint32_t key = uint32_t(uint8_t(keys[m][0])) << 24 | uint32_t(uint8_t(keys[m][1])) << 16 |
                         uint32_t(uint8_t(keys[m][2])) << 8 | uint8_t(keys[m][3]);
    EXPECT_EQ(PsdKeyOfMode(m), key) << m;
    EXPECT_EQ(ModeOfPsdKey(key), m) << keys[m];
  }
  // Keys without a counterpart here read as normal.
  for (const uint32_t key : {PsdKey("pass"), PsdKey("dkCl"), PsdKey("lgCl"), PsdKey("hMix"), PsdKey("fdiv"),
                             PsdKey("zzzz"), PsdKey("diss")})
    EXPECT_EQ(ModeOfPsdKey(key), 3);
  // Mode numbers outside 0 to 21 are written as the normal key.
  EXPECT_EQ(PsdKeyOfMode(22), PsdKey("norm"));
  EXPECT_EQ(PsdKeyOfMode(-1), PsdKey("norm"));
}

TEST(PsdText, ConvertsBetweenUtf8AndUtf16) {
  const std::string text = "レイヤ A \xF0\x9F\x8E\xA8";  // with a character outside the BMP
  const std::u16string units = Utf8ToUtf16(text);
  // "レイヤ" gives three units, " A " three more, and the character outside the BMP becomes a
  // surrogate pair at units 6 and 7.
  EXPECT_EQ(units.size(), 3u + 3u + 2u);
  EXPECT_EQ(units[6], char16_t(0xD83C));
  EXPECT_EQ(units[7], char16_t(0xDFA8));
  EXPECT_EQ(Utf16ToUtf8(units), text);
  // Lone surrogates, either half.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800)}), "\xEF\xBF\xBD");
}

TEST(PsdText, CutsOnCharacterBoundariesAndReadsBothEncodings) {
  EXPECT_EQ(CutUtf8("abc", 5), "abc");
  // The limit counts bytes, so a character that does not fit is dropped whole rather than split.
  EXPECT_EQ(CutUtf8("aあ", 3), "a");  // "あ" takes three bytes
  EXPECT_EQ(CutUtf8("aあ", 4), "aあ");
  EXPECT_EQ(CutUtf8(std::string(300, 'x'), 255).size(), 255u);
  EXPECT_EQ(PsdTextToUtf8("レイヤ"), "レイヤ");
  EXPECT_EQ(PsdTextToUtf8("\x83\x8C\x83\x43\x83\x84"), "レイヤ");  // the Japanese code page
}

TEST(PsdRowReader, DecodesEveryCompression) {
  const int32_t w = 37, h = 5;
  std::vector<uint8_t> plane;
  // The first ten columns are all 3, so the compressed forms contain runs, while the rest of each
  // row varies with x and y.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) plane.push_back(uint8_t(x < 10 ? 3 : x * 7 + y * 31));
  for (uint16_t compression = 0; compression <= 3; ++compression) {
    SCOPED_TRACE(compression);
    const std::vector<uint8_t> data = test::EncodePsdChannel(compression, plane, w, h);
    MemorySource source(data);
    PsdRowReader r;
    ASSERT_EQ(r.Begin(source, 0, data.size(), h, w), 0);
    std::vector<uint8_t> got(size_t(w * h));
    // Next writes one row of width w and returns true while the data holds up.
    for (int32_t y = 0; y < h; ++y) EXPECT_TRUE(r.Next(got.data() + y * w));
    EXPECT_EQ(got, plane);
    EXPECT_FALSE(r.Damaged());
  }
}

TEST(PsdRowReader, RefusesOrFlagsDamagedChannels) {
  const int32_t w = 16, h = 4;
  const std::vector<uint8_t> plane(size_t(w * h), 0x42);
  std::vector<uint8_t> row(static_cast<size_t>(w));
  {
    SCOPED_TRACE("unknown compression");
    // The first two bytes are the big-endian compression code; 4 is beyond 0 to 3.
    const std::vector<uint8_t> data = {0, 4, 1, 2};
    MemorySource s(data);
    PsdRowReader r;
    EXPECT_EQ(r.Begin(s, 0, data.size(), h, w), kFileBadDescriptor);
  }
  {
    SCOPED_TRACE("row counts add up to more than the data");
    std::vector<uint8_t> data = test::EncodePsdChannel(1, plane, w, h);
    // The two-byte row counts start after the two-byte compression code, so row 3's count sits at
    // 8 and its low byte at 9; raising it makes the counts exceed the data.
    data[2 + 2 * 3 + 1] = 0xFF;  // the last row's count
    MemorySource s(data);
    PsdRowReader r;
    EXPECT_EQ(r.Begin(s, 0, data.size(), h, w), kFileLayerRunSizes);
  }
  {
    SCOPED_TRACE("row counts cut off");
    // Compression 1 needs four two-byte counts, but only one follows.
    const std::vector<uint8_t> data = {0, 1, 0, 2};
    MemorySource s(data);
    PsdRowReader r;
    EXPECT_EQ(r.Begin(s, 0, data.size(), h, w), kFileShortRead);
  }
  for (const uint16_t compression : {uint16_t(0), uint16_t(2)}) {
    SCOPED_TRACE("data cut short, compression " + std::to_string(compression));
    std::vector<uint8_t> data = test::EncodePsdChannel(compression, plane, w, h);
    data.resize(data.size() / 2);
    MemorySource s(data);
    PsdRowReader r;
    ASSERT_EQ(r.Begin(s, 0, data.size(), h, w), 0);
    // Every row is still read after truncation; the damage is reported only through Damaged.
    for (int32_t y = 0; y < h; ++y) r.Next(row.data());
    EXPECT_TRUE(r.Damaged());
  }
  {
    SCOPED_TRACE("zip output is capped at the rows asked for");
    std::vector<uint8_t> twice = plane;
    twice.insert(twice.end(), plane.begin(), plane.end());
    // The stream holds 2h rows while Begin asks for h, so the reader must stop after h rows, and
    // the last row read is still all 0x42.
    const std::vector<uint8_t> data = test::EncodePsdChannel(2, twice, w, 2 * h);
    MemorySource s(data);
    PsdRowReader r;
    ASSERT_EQ(r.Begin(s, 0, data.size(), h, w), 0);
    for (int32_t y = 0; y < h; ++y) EXPECT_TRUE(r.Next(row.data()));
    EXPECT_EQ(row, std::vector<uint8_t>(size_t(w), 0x42));
  }
}

}  // namespace
}  // namespace tintara
