/*
 * Checks the tiled colour image (CBlockVMTC, 32-bit pixels in 32 x 32 tiles) and the tiled channel
 * image (CBlockVCH, 8-bit pixels in 64 x 64 tiles) against flat buffers (TMTC, TChannel) that are
 * driven through the same operations, plus hand-picked cases for tile state. Each tile record
 * either holds 4096 bytes of memory or is empty and stands for its whole tile with one `fill`
 * value. The tests check that uniform writes keep tiles empty, that Compact frees tiles that
 * became uniform, that MemoryUsed always equals 4096 per allocated tile, and that the dirty region
 * covers every tile with content. Other tests cover the SDirtyRegion merge rules and the
 * one-warning-per-operation behaviour when allocation fails, using RecordingNotifySink and
 * ScopedAllocFailure.
 */
#include <gtest/gtest.h>

#include <random>

#include "PixelTestUtil.h"
#include "pixel/BlockImage.h"
#include "pixel/ChannelOps.h"
#include "pixel/ColorOps.h"
#include "platform/Memory.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::Dump;
using test::Dump8;
using test::Grid;

// Walks every tile record row by row and adds up its `allocated` value; compared with MemoryUsed,
// it pins the accounting to exactly 4096 bytes per allocated tile.
int32_t CountAllocated(const CBlockImage& img) {
  int32_t n = 0;
  for (int32_t r = 0; r < img.TilesDown(); ++r)
    for (int32_t c = 0; c < img.TilesAcross(); ++c) n += img.TileAtIndex(c, r)->allocated;
  return n;
}

// Reads the whole image into a flat buffer of the same size. The `false` flag makes empty tiles
// with alpha 0 be written too (see ReadRectSkipsEmptyTransparentTiles), so the buffer ends up
// matching every pixel.
TMTC ReadAll(const CBlockVMTC& img) {
  TMTC out(img.Width(), img.Height());
  img.ReadRect(out, {0, 0}, false, 255, img.Bounds());
  return out;
}

// The channel form of ReadAll, with the same full-opacity, nothing-skipped read.
TChannel ReadAll8(const CBlockVCH& img) {
  TChannel out(img.Width(), img.Height());
  img.ReadRect(out, {0, 0}, false, 255, img.Bounds());
  return out;
}

// Every tile that holds anything lies inside the region.
void ExpectRegionCovers(const CBlockVMTC& img) {
  for (int32_t r = 0; r < img.TilesDown(); ++r)
    for (int32_t c = 0; c < img.TilesAcross(); ++c) {
      const STileRec* t = img.TileAtIndex(c, r);
      // A tile counts as holding something when it has memory or its fill has a nonzero alpha
      // byte; empty, fully transparent tiles may lie outside the region.
      if (t->allocated || (t->fill >> 24)) {
        // Only the tile's top-left corner is tested, which is enough for a region built from whole
        // tiles.
        ASSERT_TRUE(img.Region().Contains(t->x0, t->y0)) << c << "," << r;
      }
    }
  // The region keeps at most four rectangles, however scattered the content is.
  ASSERT_LE(img.Region().count, 4);
}

// Origins run from 8 pixels before to 8 past each edge, and sizes from 0 to 70, so rectangles are
// often empty, hang off an edge or span more than two 32-pixel tiles, which exercises clipping and
// tile seams.
SPixRect RandomRect(std::mt19937& rng, int32_t w, int32_t h) {
  std::uniform_int_distribution<int32_t> xs(-8, w + 8), ys(-8, h + 8), sz(0, 70);
  return {xs(rng), ys(rng), sz(rng), sz(rng)};
}

uint32_t RandomPixel(std::mt19937& rng) {
  // Few distinct values so that whole tiles often become uniform.
  static const uint32_t kValues[] = {0x00FFFFFF, 0xFF000000, 0x80FF8040, 0x00000000, 0xFFFFFFFF};
  // Three draws in four take a value from the table and the rest a fully random pixel.
  if (rng() % 4) return kValues[rng() % 5];
  return rng();
}

// Parameterised by image width and height.
class ColourModel : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(ColourModel, RandomOperationsMatchAFlatReference) {
  const auto [w, h] = GetParam();
  // The seed comes from the size, so each instantiation repeats the same sequence of operations.
  std::mt19937 rng(w * 7919 + h);
  // `other` is larger by 5 x 3, so copies and blends from it reach past the edges of `img`.
  CBlockVMTC img(w, h), other(w + 5, h + 3);
  ASSERT_TRUE(img.IsValid());
  TMTC ref(w, h), otherRef(w + 5, h + 3);
  // A new block image has every tile at kDefaultFill, so both references start from that value.
  FillAll(ref, CBlockVMTC::kDefaultFill);
  FillAll(otherRef, CBlockVMTC::kDefaultFill);
  // Give the second image some content of its own.
  for (int i = 0; i < 20; ++i) {
    const SPixRect r = RandomRect(rng, w, h);
    const uint32_t v = RandomPixel(rng);
    // A mask of all ones replaces every channel.
    other.MaskedSet(r, 0xFFFFFFFF, v);
    MaskedWrite(otherRef, r, v, 0xFFFFFFFF);
  }
  TMTC buf(40, 40);
  for (int step = 0; step < 3000; ++step) {
    // Picks one of ten operations; each one is applied to the block image and to its flat
    // reference.
    const int op = int(rng() % 10);
    const SPixRect r = RandomRect(rng, w, h);
    // `at` runs from -5 to w + 4 across and from -5 to h + 4 down, so destinations also start
    // outside the image.
    const TPoint at{int32_t(rng() % uint32_t(w + 10)) - 5, int32_t(rng() % uint32_t(h + 10)) - 5};
    switch (op) {
      case 0: {  // WriteRect from a flat buffer, sometimes with opacity
        for (int32_t y = 0; y < 40; ++y)
          for (int32_t x = 0; x < 40; ++x) *buf.Pixel(x, y) = (x + y) % 7 ? RandomPixel(rng) : 0xFF123456;
        // Half the time full opacity; otherwise a random byte, which can also be 0 or 255.
        const uint8_t opacity = rng() % 2 ? 255 : uint8_t(rng());
        // The source rectangle can start at -5 and end past the 40 x 40 buffer, so the source side
        // is clipped as well.
        const SPixRect src{int32_t(rng() % 20) - 5, int32_t(rng() % 20) - 5, int32_t(rng() % 45),
                           int32_t(rng() % 45)};
        img.WriteRect(buf, at, opacity, src);
        CopyRectWeighted(ref, at, buf, src, opacity);
        break;
      }
      case 1: {
        // Chooses the colour channels only, alpha only, or all four.
        const uint32_t mask = rng() % 2 ? 0x00FFFFFF : (rng() % 2 ? 0xFF000000 : 0xFFFFFFFF);
        const uint32_t v = RandomPixel(rng);
        img.MaskedSet(r, mask, v);
        MaskedWrite(ref, r, v, mask);
        break;
      }
      case 2: {
        // Half the time only the alpha byte is flipped.
        const uint32_t v = rng() % 2 ? 0xFF000000 : rng();
        img.Xor(r, v);
        XorRect(ref, r, v);
        break;
      }
      case 3:
        // A full fill happens in only one of eight op-3 draws, so content builds up between fills.
        if (rng() % 8 == 0) {
          const uint32_t v = RandomPixel(rng);
          img.FillAll(v);
          FillAll(ref, v);
        }
        break;
      case 4: {
        // x runs from -2 to w + 1; the reference is updated only inside the image, so SetPixel
        // must ignore the outside points.
        const int32_t x = int32_t(rng() % uint32_t(w + 4)) - 2, y = int32_t(rng() % uint32_t(h + 4)) - 2;
        const uint32_t v = RandomPixel(rng);
        img.SetPixel(x, y, v);
        if (x >= 0 && y >= 0 && x < w && y < h) *ref.Pixel(x, y) = v;
        break;
      }
      case 5:
        // Copies rectangle r of `other` so that its corner lands at `at`.
        img.CopyFrom(other, at, r);
        CopyRect(ref, at, otherRef, r);
        break;
      case 6: {
        // The factor is 255 half the time and otherwise random.
        const uint8_t opacity = uint8_t(rng()), factor = rng() % 2 ? 255 : uint8_t(rng());
        img.BlendFrom(other, at, BlendNormal, opacity, factor, r);
        CopyRectAlphaScaled(ref, at, otherRef, r, BlendNormal, opacity, factor);
        break;
      }
      case 7:
        // Compact changes no pixel values; the comparison after it checks that freeing uniform
        // tiles loses nothing.
        img.Compact();
        break;
      case 8: {  // another primitive, through the general path
        const uint8_t opacity = uint8_t(rng()), factor = uint8_t(rng());
        img.BlendFrom(other, at, BlendMultiply, opacity, factor, r);
        CopyRectAlphaScaled(ref, at, otherRef, r, BlendMultiply, opacity, factor);
        break;
      }
      case 9: {  // a merge that is plain addition, with the alpha factor
        const uint8_t opacity = uint8_t(rng()), factor = uint8_t(rng());
        // A captureless lambda adapts BlendAdd to the merge signature; the second member, the
        // context pointer, is null and the lambda ignores it.
        const MergeFn add{[](uint32_t* p, uint32_t s, uint8_t t, const void*) { BlendAdd(p, s, t); },
                          nullptr};
        img.MergeFrom(other, at, add, opacity, factor, r);
        CopyRectAlphaScaled(ref, at, otherRef, r, BlendAdd, opacity, factor);
        break;
      }
    }
    // The whole image is compared after every step, and the message names the step and operation
    // that first differ.
    ASSERT_EQ(Dump(ReadAll(img)), Dump(ref)) << "step " << step << " op " << op;
    // Memory accounting must match the allocated tiles exactly after every operation, Compact
    // included.
    ASSERT_EQ(img.MemoryUsed(), int64_t(CountAllocated(img)) * 4096) << "step " << step;
    ExpectRegionCovers(img);
  }
}

// 1 x 1 is a single partial tile, 33 x 65 has one-pixel edge tiles, 1000 x 1 is one long tile row,
// and 70 x 40 has partial tiles on both edges.
INSTANTIATE_TEST_SUITE_P(Sizes, ColourModel,
                         ::testing::Values(std::pair{1, 1}, std::pair{33, 65}, std::pair{1000, 1},
                                           std::pair{70, 40}));

// Parameterised by image width and height, like ColourModel.
class ChannelModel : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

// The same randomized comparison for the 8-bit channel image with eight operations.
TEST_P(ChannelModel, RandomOperationsMatchAFlatReference) {
  const auto [w, h] = GetParam();
  // The seed depends on the size, as in the colour test.
  std::mt19937 rng(w * 31 + h);
  // `other` is larger by 7 x 1, so copies from it reach past the right and bottom edges.
  CBlockVCH img(w, h), other(w + 7, h + 1);
  ASSERT_TRUE(img.IsValid());
  // No fill is applied to the references: channel tiles start at fill 0 (see GeometryOfBothKinds),
  // so this comparison requires TChannel to start at zero.
  TChannel ref(w, h), otherRef(w + 7, h + 1);
  for (int i = 0; i < 20; ++i) {
    const SPixRect r = RandomRect(rng, w, h);
    // Two values in three are 0 or 255, which often makes whole tiles uniform; the rest are random
    // bytes.
    const uint8_t v = uint8_t(rng() % 3 ? (rng() % 2) * 255 : rng());
    other.MaskedSet(r, 0xFF, v);
    FillRect8(otherRef, r, v);
  }
  TChannel buf(40, 40);
  for (int step = 0; step < 3000; ++step) {
    // Eight operations here; there is no weighted BlendFrom or MergeFrom case.
    const int op = int(rng() % 8);
    const SPixRect r = RandomRect(rng, w, h);
    const TPoint at{int32_t(rng() % uint32_t(w + 10)) - 5, int32_t(rng() % uint32_t(h + 10)) - 5};
    const uint8_t v = uint8_t(rng() % 3 ? (rng() % 2) * 255 : rng());
    switch (op) {
      case 0: {
        for (int32_t y = 0; y < 40; ++y)
          for (int32_t x = 0; x < 40; ++x) buf.Row8(y)[x] = uint8_t(rng() % 3 ? 0 : rng());
        const uint8_t opacity = rng() % 2 ? 255 : uint8_t(rng());
        // The source rectangle starts at the buffer origin and is 0 to 44 pixels per side, so only
        // its far edge is clipped.
        const SPixRect src{0, 0, int32_t(rng() % 45), int32_t(rng() % 45)};
        img.WriteRect(buf, at, opacity, src);
        // At full opacity the expected result is a plain copy; otherwise the reference is a
        // ChannelCover pass with that opacity.
        if (opacity == 255)
          CopyRect8(ref, at, buf, src);
        else
          ApplyChannelProc(ref, at, buf, src, ChannelCover, opacity);
        break;
      }
      case 1: {
        // 0x0F limits the write to the low four bits.
        const uint8_t mask = rng() % 2 ? 0xFF : 0x0F;
        img.MaskedSet(r, mask, v);
        // The reference keeps the bits of *p outside m and takes those of s inside m; for example
        // p = 0xAB, s = 0x12 and m = 0x0F give 0xA2.
        ApplyChannelProcConst(
            ref, r, [](uint8_t* p, uint8_t s, uint8_t m) { *p = uint8_t((s & m) | (*p & ~m)); }, v, mask);
        break;
      }
      case 2:
        img.Xor(r, v);
        XorRect8(ref, r, v);
        break;
      case 3:
        if (rng() % 8 == 0) {
          img.FillAll(v);
          FillAll8(ref, v);
        }
        break;
      case 4: {
        const int32_t x = int32_t(rng() % uint32_t(w + 4)) - 2, y = int32_t(rng() % uint32_t(h + 4)) - 2;
        img.SetPixel(x, y, v);
        if (x >= 0 && y >= 0 && x < w && y < h) ref.Row8(y)[x] = v;
        break;
      }
      case 5:
        img.CopyFrom(other, at, r);
        CopyRect8(ref, at, otherRef, r);
        break;
      case 6:
        // Channel maximum with full opacity and factor, matched by a plain ChannelMax pass.
        img.BlendFrom(other, at, ChannelMax, 255, 255, r);
        ApplyChannelProc(ref, at, otherRef, r, ChannelMax, 255);
        break;
      case 7:
        img.Compact();
        break;
    }
    // The whole image is compared after every step, with the step and operation in the message.
    ASSERT_EQ(Dump8(ReadAll8(img)), Dump8(ref)) << "step " << step << " op " << op;
    ASSERT_EQ(img.MemoryUsed(), int64_t(CountAllocated(img)) * 4096) << "step " << step;
  }
}

// Here 130 x 70 gives three tile columns of 64, 64 and 2 pixels and two rows of 64 and 6.
INSTANTIATE_TEST_SUITE_P(Sizes, ChannelModel,
                         ::testing::Values(std::pair{1, 1}, std::pair{33, 65}, std::pair{1000, 1},
                                           std::pair{130, 70}));

// 33 x 65 in 32-pixel tiles needs ceil(33 / 32) = 2 columns and ceil(65 / 32) = 3 rows.
TEST(BlockImage, GeometryOfBothKinds) {
  CBlockVMTC c(33, 65);
  EXPECT_EQ(c.TilesAcross(), 2);
  EXPECT_EQ(c.TilesDown(), 3);
  // 32 x 32 pixels at 4 bytes each is 4096 bytes.
  EXPECT_EQ(c.TileBytes(), 4096);
  // The last tile starts at (32, 64), and only one column and one row of it lie inside the image.
  const STileRec* edge = c.TileAtIndex(1, 2);
  EXPECT_EQ(edge->x0, 32);
  EXPECT_EQ(edge->y0, 64);
  EXPECT_EQ(edge->clippedWidth, 1);
  EXPECT_EQ(edge->clippedHeight, 1);
  EXPECT_EQ(edge->fill, 0x00FFFFFFu);  // every tile starts with the default fill
  EXPECT_EQ(c.MemoryUsed(), 0);
  // Channel tiles are 64 x 64 (1 << 6) at one byte, which is again 4096 bytes; 65 wide needs two
  // columns and 64 high needs one row.
  CBlockVCH m(65, 64);
  EXPECT_EQ(m.TileWidth(), 64);
  EXPECT_EQ(m.TileShift(), 6);
  EXPECT_EQ(m.TilesAcross(), 2);
  EXPECT_EQ(m.TilesDown(), 1);
  // The channel default fill is 0, while the colour default is 0x00FFFFFF.
  EXPECT_EQ(m.TileAtIndex(0, 0)->fill, 0u);
  EXPECT_EQ(m.TileBytes(), 4096);
}

// Each case runs on a fresh 40 x 40 image, which has 2 x 2 tiles: columns of 32 and 8 pixels and
// rows of 32 and 8 pixels.
TEST(BlockImage, TileStateTransitions) {
  struct Case {
    const char* name;
    void (*run)(CBlockVMTC&);
    int32_t allocated;  // tiles allocated afterwards
    uint32_t fill00;    // fill of tile (0, 0)
  };
  const Case kCases[] = {
      {"new image", [](CBlockVMTC&) {}, 0, 0x00FFFFFF},
      {"one value over a whole tile keeps it empty",
       [](CBlockVMTC& i) {
         // One value over all of tile (0, 0) just replaces its fill.
         i.MaskedSet({0, 0, 32, 32}, 0xFFFFFFFF, 0xFF102030);
       },
       0, 0xFF102030},
      {"the same value over 31 x 32 allocates",
       [](CBlockVMTC& i) {
         // One column is missed, so the tile is no longer uniform; it allocates and its fill field
         // stays at the default.
         i.MaskedSet({0, 0, 31, 32}, 0xFFFFFFFF, 0xFF102030);
       },
       1, 0x00FFFFFF},
      {"alpha only over a whole tile",
       [](CBlockVMTC& i) {
         // An alpha-only mask changes just the fill's top byte: 0x00FFFFFF becomes 0x7FFFFFFF.
         i.MaskedSet({0, 0, 32, 32}, 0xFF000000, 0x7F000000);
       },
       0, 0x7FFFFFFF},
      {"xor over a whole tile",
       [](CBlockVMTC& i) {
         // XOR is applied to the fill itself: 0x00FFFFFF ^ 0x00FF0000 = 0x0000FFFF.
         i.Xor({0, 0, 32, 32}, 0x00FF0000);
       },
       0, 0x0000FFFF},
      {"a pixel allocates", [](CBlockVMTC& i) { i.SetPixel(3, 4, 0); }, 1, 0x00FFFFFF},
      {"FillAll keeps allocations",
       [](CBlockVMTC& i) {
         i.SetPixel(3, 4, 0);
         // FillAll leaves the allocated tile's memory in place, so the fill field of tile (0, 0)
         // stays at the default.
         i.FillAll(0xFF000000);
       },
       1, 0x00FFFFFF},
      {"until Compact frees them",
       [](CBlockVMTC& i) {
         i.SetPixel(3, 4, 0);
         i.FillAll(0xFF000000);
         // Compact returns the number of tiles it freed; the freed tile takes the filled value as
         // its fill.
         EXPECT_EQ(i.Compact(), 1);
       },
       0, 0xFF000000},
      {"an edge tile is uniform by its visible part",
       [](CBlockVMTC& i) {
         // Tile (1, 0) shows x 32..39 only; its memory beyond keeps the old fill.
         i.SetPixel(33, 0, 0x11);
         // This covers the whole visible 8 x 32 part of tile (1, 0). Compact judges uniformity by
         // that part alone, frees the tile and keeps 0x22 as its fill.
         i.MaskedSet({32, 0, 8, 32}, 0xFFFFFFFF, 0x22);
         EXPECT_EQ(i.Compact(), 1);
         EXPECT_EQ(i.TileAtIndex(1, 0)->fill, 0x22u);
       },
       0, 0x00FFFFFF},
      {"copy of an empty tile over an allocated one frees it",
       [](CBlockVMTC& i) {
         i.SetPixel(0, 0, 5);
         CBlockVMTC blank(40, 40);
         // Copying every tile from a blank image of the same size replaces the allocated tile with
         // an empty one and releases its memory.
         i.CopyAllTiles(blank);
       },
       0, 0x00FFFFFF},
  };
  // Each case checks the allocated count, the memory used and the fill of tile (0, 0).
  for (const auto& c : kCases) {
    CBlockVMTC img(40, 40);
    c.run(img);
    EXPECT_EQ(CountAllocated(img), c.allocated) << c.name;
    EXPECT_EQ(img.MemoryUsed(), c.allocated * 4096) << c.name;
    EXPECT_EQ(img.TileAtIndex(0, 0)->fill, c.fill00) << c.name;
  }
}

// One visible pixel still takes a whole 32 x 32 tile of memory once it is allocated.
TEST(BlockImage, OnePixelImageUsesOneFullTile) {
  CBlockVMTC img(1, 1);
  ASSERT_EQ(img.TileCount(), 1);
  EXPECT_EQ(img.TileAtIndex(0, 0)->clippedWidth, 1);
  ASSERT_TRUE(img.SetPixel(0, 0, 0xFF00FF00));
  EXPECT_EQ(img.MemoryUsed(), 4096);
  EXPECT_EQ(img.GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(img.GetPixel(-5, 7), 0xFF00FF00u);  // clamped
  // The single visible pixel is trivially uniform, so Compact frees the tile and its value
  // survives as the fill.
  EXPECT_EQ(img.Compact(), 1);
  EXPECT_EQ(img.GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(img.MemoryUsed(), 0);
}

// Tile 0 is empty and transparent, and tile 1 is empty and opaque black.
TEST(BlockImage, ReadRectSkipsEmptyTransparentTilesAndBlendsFillsWithOpacity) {
  CBlockVMTC img(64, 32);
  img.MaskedSet({0, 0, 32, 32}, 0xFFFFFFFF, 0x00123456);   // tile 0: empty, alpha 0
  img.MaskedSet({32, 0, 32, 32}, 0xFFFFFFFF, 0xFF000000);  // tile 1: empty, opaque black
  TMTC buf(64, 32);
  FillAll(buf, 0xFF808080);
  // With the skip flag set, tile 0 leaves the buffer untouched and tile 1 writes its fill.
  img.ReadRect(buf, {0, 0}, true, 255, img.Bounds());
  EXPECT_EQ(*buf.Pixel(5, 5), 0xFF808080u);  // untouched
  EXPECT_EQ(*buf.Pixel(40, 5), 0xFF000000u);
  // Without the flag, the transparent fill is written as well.
  img.ReadRect(buf, {0, 0}, false, 255, img.Bounds());
  EXPECT_EQ(*buf.Pixel(5, 5), 0x00123456u);
  // With opacity a fill blends like allocated pixels would.
  FillAll(buf, 0xFF808080);
  // The source rectangle's corner (32, 0) lands at buffer point (0, 0), so buf's (0, 0) shows tile
  // 1 blended at opacity 128.
  img.ReadRect(buf, {0, 0}, false, 128, {32, 0, 32, 32});
  // Allocates tile 1 with the same colour, so the next read goes through real pixels rather than
  // the fill.
  img.SetPixel(33, 0, 0xFF000000);  // allocate tile 1 with the same colour
  TMTC buf2(64, 32);
  FillAll(buf2, 0xFF808080);
  img.ReadRect(buf2, {0, 0}, false, 128, {32, 0, 32, 32});
  // The fill path and the allocated path must blend to the same result.
  EXPECT_EQ(*buf.Pixel(0, 0), *buf2.Pixel(0, 0));
  EXPECT_EQ(*buf.Pixel(0, 0), 0xFF3F3F3Fu);  // Lerp8(0, 0x80, 128) = 63
}

TEST(BlockImage, CopyTileRectSnapsOutwardToTheGrid) {
  CBlockVMTC src(128, 64), dst(128, 64);
  src.MaskedSet(src.Bounds(), 0xFFFFFFFF, 0xFF0000FF);
  src.SetPixel(33, 1, 0xFF00FF00);
  // A rectangle from x = 40 to 70 copies the tiles from 32 to 96.
  dst.CopyTileRect(src, {40, 10}, {40, 10, 30, 5});
  // The snapped rectangle covers x 32..95 and y 0..31, so its corner pixel (32, 0) is copied even
  // though it lies outside the requested area.
  EXPECT_EQ(dst.GetPixel(32, 0), 0xFF0000FFu);
  EXPECT_EQ(dst.GetPixel(33, 1), 0xFF00FF00u);
  EXPECT_EQ(dst.GetPixel(95, 31), 0xFF0000FFu);
  // x = 31 and x = 96 lie just outside the snapped columns and keep the default fill.
  EXPECT_EQ(dst.GetPixel(31, 0), 0x00FFFFFFu);
  EXPECT_EQ(dst.GetPixel(96, 0), 0x00FFFFFFu);
  // y = 32 lies below the single snapped tile row.
  EXPECT_EQ(dst.GetPixel(40, 32), 0x00FFFFFFu);
  EXPECT_EQ(CountAllocated(dst), 1);  // the copied allocated tile; the others are fills
  // An offset off the grid copies the snapped rectangle pixel by pixel.
  CBlockVMTC moved(128, 64);
  // The destination is shifted 5 pixels from the source corner, which is not a multiple of 32, so
  // whole tiles cannot be moved.
  moved.CopyTileRect(src, {45, 10}, {40, 10, 30, 5});
  // Source pixel (33, 1) lands 5 pixels to the right.
  EXPECT_EQ(moved.GetPixel(38, 1), 0xFF00FF00u);
}

// Five far-apart points exceed the four-rectangle limit, so two of them must share a merged
// rectangle.
TEST(BlockImage, RegionOfFiveFarCornersStaysWithinFourRectangles) {
  CBlockVMTC img(1000, 1000);
  const TPoint points[] = {{0, 0}, {999, 0}, {0, 999}, {999, 999}, {500, 500}};
  for (auto p : points) img.SetPixel(p.x, p.y, 0xFF000000);
  EXPECT_EQ(img.Region().count, 4);
  // Merging may grow rectangles, but every point must stay covered.
  for (auto p : points) EXPECT_TRUE(img.Region().Contains(p.x, p.y)) << p.x << "," << p.y;
  // Filling with the default (alpha 0) and compacting leaves no tile with memory or visible alpha,
  // so the region empties.
  img.FillAll(0x00FFFFFF);
  img.Compact();
  EXPECT_EQ(img.Region().count, 0);
}

// TRect here is {left, top, right, bottom}, unlike SPixRect's {x, y, width, height}: {-10, -10,
// 20, 20} is clipped to {0, 0, 20, 20}.
TEST(DirtyRegion, AddRules) {
  struct Case {
    const char* name;
    std::vector<TRect> adds;
    std::vector<TRect> expected;
  };
  const Case kCases[] = {
      {"clipped to the image", {{-10, -10, 20, 20}}, {{0, 0, 20, 20}}},
      {"touching rectangles merge", {{0, 0, 32, 32}, {32, 0, 64, 32}}, {{0, 0, 64, 32}}},
      {"overlap merges into the first", {{0, 0, 10, 10}, {50, 50, 60, 60}, {5, 5, 55, 55}}, {{0, 0, 60, 60}}},
      {"four apart are kept",
       {{0, 0, 10, 10}, {90, 0, 100, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}},
       {{0, 0, 10, 10}, {90, 0, 100, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}}},
      {"a fifth merges into the nearest",
       {{0, 0, 10, 10}, {90, 0, 100, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}, {20, 20, 30, 30}},
       {{0, 0, 30, 30}, {90, 0, 100, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}}},
      // {20,0,30,10} is 10 from both {40,0,60,20} (stored first) and {0,0,10,10}.
      {"ties go to the smaller rectangle",
       {{40, 0, 60, 20}, {0, 0, 10, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}, {20, 0, 30, 10}},
       {{40, 0, 60, 20}, {0, 0, 30, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}}},
      {"a merge that bridges two merges them too",
       {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}, {9, 0, 21, 5}},
       {{0, 0, 30, 10}, {0, 90, 10, 100}, {90, 90, 100, 100}}},
  };
  for (const auto& c : kCases) {
    SDirtyRegion reg;
    // Reset empties the region and sets the 100 x 100 bounds used for clipping.
    reg.Reset(100, 100);
    for (auto r : c.adds) reg.Add(r);
    ASSERT_EQ(reg.count, int32_t(c.expected.size())) << c.name;
    // Rectangles are compared by index, so a merge must keep the grown rectangle in the slot it
    // already had.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(reg.rects[i], c.expected[i]) << c.name << " " << i;
  }
}

// Resizing discards all content and tile memory, whatever the old image held.
TEST(BlockImage, ResizeStartsOverWithTheDefaultFill) {
  CBlockVMTC img(64, 64);
  img.SetPixel(5, 5, 0xFF000000);
  img.MaskedSet({32, 32, 32, 32}, 0xFFFFFFFF, 0xFF00FF00);
  ASSERT_TRUE(img.Resize(200, 100));
  EXPECT_EQ(img.Width(), 200);
  // ceil(200 / 32) = 7 tile columns.
  EXPECT_EQ(img.TilesAcross(), 7);
  EXPECT_EQ(img.MemoryUsed(), 0);
  EXPECT_EQ(img.GetPixel(5, 5), 0x00FFFFFFu);
  EXPECT_EQ(img.GetPixel(40, 40), 0x00FFFFFFu);
  // The region is emptied and takes the new width, and it still tracks writes afterwards.
  EXPECT_EQ(img.Region().count, 0);
  EXPECT_EQ(img.Region().width, 200);
  img.SetPixel(150, 90, 0xFF000000);
  EXPECT_TRUE(img.Region().Contains(150, 90));
  // An image made empty and sized later works like one made with a size.
  CBlockVMTC later;
  EXPECT_FALSE(later.IsValid());
  ASSERT_TRUE(later.Resize(40, 40));
  EXPECT_EQ(later.TileBytes(), 4096);
  EXPECT_EQ(later.GetPixel(0, 0), 0x00FFFFFFu);
  EXPECT_TRUE(later.SetPixel(1, 1, 7));
  CBlockVCH mask;
  ASSERT_TRUE(mask.Resize(100, 10));
  // A channel image sized later still uses 64-pixel tiles.
  EXPECT_EQ(mask.TileWidth(), 64);
  EXPECT_TRUE(mask.SetPixel(99, 9, 3));
  EXPECT_EQ(mask.GetPixel(99, 9), 3);
}

// Incremental region updates after a bulk fill change and a Compact must equal a region rebuilt
// from scratch.
TEST(BlockImage, RegionAfterABulkOperationIsTheRebuild) {
  CBlockVMTC img(300, 300);
  std::mt19937 rng(9);
  for (int i = 0; i < 40; ++i) img.SetPixel(int32_t(rng() % 300), int32_t(rng() % 300), 0xFF000000);
  img.MaskedSet({0, 0, 96, 64}, 0xFFFFFFFF, 0x00FFFFFF);  // frees nothing but changes fills
  img.Compact();
  // Copies the region before RebuildRegion replaces it.
  const SDirtyRegion after = img.Region();
  img.RebuildRegion();
  ASSERT_EQ(after.count, img.Region().count);
  // Rectangles must match in order, not just as a set.
  for (int i = 0; i < after.count; ++i) EXPECT_EQ(after.rects[i], img.Region().rects[i]) << i;
}

TEST(BlockImage, AllocationFailuresOfOtherOperations) {
  RecordingNotifySink sink;
  CBlockVMTC img(64, 64), src(64, 64);
  CBlockVCH mask(100, 100);
  src.SetPixel(1, 1, 0xFF112233);
  src.SetPixel(40, 40, 0xFF112233);
  {
    // Inside this scope every allocation fails, since none is let through.
    ScopedAllocFailure fail(0);
    EXPECT_FALSE(img.SetPixel(3, 3, 1));  // outside an operation the box comes at once
    // The warning is recorded at once.
    EXPECT_EQ(sink.warnings.size(), 1u);
    EXPECT_FALSE(img.BlendFrom(src, {0, 0}, BlendNormal, 255, 255, src.Bounds()));
    // A 10 x 10 area covers only part of a tile, so it needs memory and fails.
    EXPECT_FALSE(img.MaskedSet({0, 0, 10, 10}, 0xFFFFFFFF, 5));
    EXPECT_FALSE(img.CopyFrom(src, {0, 0}, src.Bounds()));
    uint8_t row[64] = {};
    EXPECT_EQ(img.WriteRowChannel(3, 0, row, 64), 0);  // nothing could be written
    // A failing channel image warns like a colour one.
    EXPECT_FALSE(mask.SetPixel(0, 0, 1));
    // Fill-only work still succeeds without memory.
    EXPECT_TRUE(img.MaskedSet({0, 0, 32, 32}, 0xFFFFFFFF, 9));
    // Every colour tile is still a fill, so the mask tiles can stay fills too.
    EXPECT_TRUE(mask.FromAlpha(img));
  }
  EXPECT_EQ(sink.warnings.size(), 6u);  // one per failed operation
  // None of the failed operations left memory behind.
  EXPECT_EQ(img.MemoryUsed(), 0);
  // 9 is the fill set by the fill-only MaskedSet.
  EXPECT_EQ(img.GetPixel(0, 0), 9u);
}

TEST(BlockImage, MisalignedCopiesOfEmptyTilesStayFills) {
  CBlockVMTC src(96, 96), dst(96, 96);
  src.MaskedSet(src.Bounds(), 0xFFFFFFFF, 0x80102030);
  // The offset of 16 misaligns the grids, so each destination tile overlaps up to four source
  // tiles.
  ASSERT_TRUE(dst.CopyFrom(src, {16, 16}, src.Bounds()));
  // Tile (1, 1) of the destination lies over four empty source tiles with one fill.
  EXPECT_FALSE(dst.TileAtIndex(1, 1)->allocated);
  EXPECT_EQ(dst.TileAtIndex(1, 1)->fill, 0x80102030u);
  EXPECT_EQ(dst.GetPixel(16, 16), 0x80102030u);
  // (15, 15) lies before the copied area, which starts at (16, 16).
  EXPECT_EQ(dst.GetPixel(15, 15), 0x00FFFFFFu);
  CBlockVMTC blended(96, 96);
  ASSERT_TRUE(blended.BlendFrom(src, {16, 16}, BlendNormal, 255, 128, src.Bounds()));
  // Tile (2, 2) lies over uniform source fills only, so blending it leaves one value and needs no
  // memory.
  EXPECT_FALSE(blended.TileAtIndex(2, 2)->allocated);
}

TEST(BlockImage, BadRequestsAreRefusedQuietly) {
  CBlockVMTC img(40, 40);
  // A 40 x 40 image has tile indexes 0 and 1 only, so index 2 and -1 give null.
  EXPECT_EQ(img.TileAtIndex(2, 0, true), nullptr);
  EXPECT_EQ(img.TileAtIndex(-1, 0, false), nullptr);
  // TileAt takes pixel coordinates, and x = 40 is past the width.
  EXPECT_EQ(img.TileAt(40, 0, true), nullptr);
  EXPECT_EQ(img.PixelAddress(-1, 3, true), nullptr);
  EXPECT_EQ(img.PixelAddress(3, 3, false), nullptr);  // empty tile, not allocating
  // With the flag set the empty tile is allocated and an address is returned.
  EXPECT_NE(img.PixelAddress(3, 3, true), nullptr);
  EXPECT_FALSE(img.SetPixel(40, 0, 1));
  EXPECT_FALSE(img.SetPixel(0, -1, 1));
  const uint8_t row[64] = {1, 2, 3};
  uint8_t out[64] = {};
  // The arguments are row, channel index, data and count: channel 4 does not exist.
  EXPECT_EQ(img.WriteRowChannel(0, 4, row, 40), 0);
  // Rows -1 and 40 lie outside the 40-pixel height.
  EXPECT_EQ(img.WriteRowChannel(-1, 0, row, 40), 0);
  EXPECT_EQ(img.WriteRowChannel(40, 0, row, 40), 0);
  // Channel indexes -1 and 4 are refused for reading too.
  EXPECT_EQ(img.ReadRowChannel(0, -1, out, 40), 0);
  EXPECT_EQ(img.ReadRowChannel(0, 4, out, 40), 0);
  // Rows 40 and -1 are refused for reading too.
  EXPECT_EQ(img.ReadRowChannel(40, 0, out, 40), 0);
  EXPECT_EQ(img.ReadRowChannel(-1, 0, out, 40), 0);
  // A buffer of the wrong pixel size is not read or written.
  TChannel bytes(40, 40);
  // An 8-bit buffer passed to the colour image's ReadRect.
  img.ReadRect(bytes, {0, 0}, false, 255, img.Bounds());
  EXPECT_FALSE(img.WriteRect(bytes, {0, 0}, 255, bytes.Bounds()));
  // Row 40 is past the height.
  EXPECT_EQ(img.WriteRowBits(40, row, 8), 0);
  // 64 values requested but only 40 fit in the row, and the call reports 40.
  EXPECT_EQ(img.WriteRowChannel(5, 2, row, 64), 40);  // cut to the width
  EXPECT_EQ(img.ReadRowChannel(5, 2, out, 64), 40);
  EXPECT_EQ(out[2], 3);
  // Channel 2 is bits 16..23: the default 0x00FFFFFF with 2 there becomes 0x0002FFFF.
  EXPECT_EQ(img.GetPixel(1, 5), 0x0002FFFFu);
}

TEST(BlockImage, ImpossiblyLargeImagesFailCleanly) {
  // 2^20 / 32 = 32768 tiles per side, which is 2^30 records.
  CBlockVMTC huge(1 << 20, 1 << 20);  // a billion tile records
  EXPECT_FALSE(huge.IsValid());
  // A failed image reports width 0.
  EXPECT_EQ(huge.Width(), 0);
  CBlockVMTC zero(0, 5);
  EXPECT_FALSE(zero.IsValid());
  CBlockVCH neg(-3, 5);
  EXPECT_FALSE(neg.IsValid());
  // Operations on an invalid image do nothing.
  EXPECT_FALSE(huge.SetPixel(0, 0, 1));
  EXPECT_EQ(huge.GetPixel(0, 0), 0u);
  // FillAll on an invalid image must not fault.
  huge.FillAll(1);
  EXPECT_EQ(huge.Compact(), 0);
  {
    // With no allocation allowed, even a small image cannot get its tile records and stays
    // invalid.
    ScopedAllocFailure fail(0);
    CBlockVMTC refused(100, 100);
    EXPECT_FALSE(refused.IsValid());
  }
}

// 96 x 32 is three tiles in one row.
TEST(BlockImage, FailedTileAllocationsShowOneMessageAndSkipTheirPieces) {
  RecordingNotifySink sink;
  CBlockVMTC img(96, 32);
  TMTC buf(96, 32);
  FillAll(buf, 0xFF010203);
  {
    // Exactly one allocation succeeds in this scope.
    ScopedAllocFailure fail(1);  // the first tile gets memory, the other two do not
    // WriteRect reports failure because some pieces could not be written.
    EXPECT_FALSE(img.WriteRect(buf, {0, 0}, 255, buf.Bounds()));
    EXPECT_EQ(fail.FailedCount(), 2);
  }
  // Two failed tiles within one operation give a single warning.
  ASSERT_EQ(sink.warnings.size(), 1u);
  // The exact message text is checked.
  EXPECT_EQ(sink.warnings[0],
            "メモリ不足により障害が発生しました！\r以降動作が不安定になるかもしれません...");
  EXPECT_EQ(CountAllocated(img), 1);
  // The first tile, which got memory, was written.
  EXPECT_EQ(img.GetPixel(0, 0), 0xFF010203u);
  EXPECT_EQ(img.GetPixel(40, 0), 0x00FFFFFFu);  // skipped, unchanged
  // Outside the failure scope the same write succeeds and adds no warning.
  EXPECT_TRUE(img.WriteRect(buf, {0, 0}, 255, buf.Bounds()));
  EXPECT_EQ(sink.warnings.size(), 1u);
}

TEST(BlockImage, QuarterTurns) {
  CBlockVMTC img(3, 2);
  uint32_t v = 1;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) img.SetPixel(x, y, v++);  // 1 2 3 / 4 5 6
  TMTC cw(2, 3), ccw(2, 3);
  // The turn goes into a flat 2 x 3 buffer. Clockwise, the first output row is the left column
  // read bottom up: 4, 1.
  img.Rotate90(cw, true);
  img.Rotate90(ccw, false);
  EXPECT_EQ(Dump(cw), (Grid{{4, 1}, {5, 2}, {6, 3}}));
  EXPECT_EQ(Dump(ccw), (Grid{{3, 6}, {2, 5}, {1, 4}}));  // a rotation, not a transpose
  CBlockVMTC target(4, 4);
  // The turned 2 x 3 block is placed with its corner at (1, 1) of a larger block image; for
  // example, target (2, 3) is cw(1, 2) = 3.
  ASSERT_TRUE(img.Rotate90(target, true, 1, 1));
  EXPECT_EQ(target.GetPixel(1, 1), 4u);
  EXPECT_EQ(target.GetPixel(2, 3), 3u);
  // Pixels outside the placed block keep the default fill.
  EXPECT_EQ(target.GetPixel(0, 0), 0x00FFFFFFu);
}

TEST(BlockImage, QuarterTurnsOfEmptyTilesTakeNoMemory) {
  // 96 x 64: three tile columns, two rows. Only the tile at (0, 0) holds memory; the tile at
  // (1, 0) is empty with a fill of its own.
  CBlockVMTC img(96, 64);
  ASSERT_TRUE(img.SetPixel(1, 2, 0xFF112233));
  ASSERT_TRUE(img.SetPixel(30, 31, 0x80445566));
  // Writes the fill directly through the record pointer from the non-allocating lookup.
  img.TileAtIndex(1, 0, false)->fill = 0x40ABCDEF;
  // Both pixels lie in tile (0, 0), so one tile holds memory.
  ASSERT_EQ(CountAllocated(img), 1);
  for (bool clockwise : {true, false}) {
    SCOPED_TRACE(clockwise);
    // The target is 64 x 96: two tile columns and three rows.
    CBlockVMTC target(64, 96);
    ASSERT_TRUE(img.Rotate90(target, clockwise, 0, 0));
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 96; ++x) {
        // Clockwise maps (x, y) to (63 - y, x), so (1, 2) goes to (61, 1); counterclockwise maps
        // it to (y, 95 - x).
        const int32_t X = clockwise ? 63 - y : y, Y = clockwise ? x : 95 - x;
        ASSERT_EQ(target.GetPixel(X, Y), img.GetPixel(x, y)) << x << "," << y;
      }
    // The turned tiles: only the one with memory takes memory; the filled one keeps its fill.
    EXPECT_EQ(CountAllocated(target), 1);
    // Source tile (1, 0) covers x 32..63 and y 0..31. Clockwise that becomes column 1, row 1, and
    // counterclockwise column 0, row 1.
    const STileRec& filled = *target.TileAtIndex(clockwise ? 1 : 0, 1);
    EXPECT_FALSE(filled.allocated);
    EXPECT_EQ(filled.fill, 0x40ABCDEFu);
  }
}

// UniformOver reports one value when every pixel of the rectangle agrees: empty tiles inside the
// image give their fill, and `outside` stands for pixels beyond the image.
TEST(BlockImage, UniformOverTellsOneValueOnlyWhenTheTilesAgree) {
  CBlockVMTC img(64, 64);  // 2 x 2 tiles of the default fill
  // Only tile (1, 1), at 32..63 x 32..63, gets a different fill.
  img.TileAtIndex(1, 1, false)->fill = 0x12345678;
  struct Case {
    const char* name;
    SPixRect rect;
    uint32_t outside;
    bool uniform;
    uint32_t value;
  };
  const Case cases[] = {
      {"inside one tile", {2, 2, 5, 5}, 0, true, 0x00FFFFFF},
      {"across two tiles of one fill", {20, 2, 30, 5}, 0, true, 0x00FFFFFF},
      {"across two fills", {20, 20, 30, 30}, 0, false, 0},
      {"beyond the image, agreeing", {-5, -5, 10, 10}, 0x00FFFFFF, true, 0x00FFFFFF},
      {"beyond the image, differing", {-5, -5, 10, 10}, 0, false, 0},
      {"wholly beyond the image", {100, 100, 4, 4}, 7, true, 7},
      {"the other fill alone", {40, 40, 10, 10}, 0, true, 0x12345678},
      {"empty", {3, 3, 0, 4}, 0, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t v = 0;
    // The out value is checked only when the call reports uniform.
    EXPECT_EQ(img.UniformOver(c.rect, c.outside, v), c.uniform) << c.name;
    if (c.uniform) EXPECT_EQ(v, c.value) << c.name;
  }
  // Uniformity is judged by tile state: an allocated tile is never uniform, even when it holds the
  // same value.
  ASSERT_TRUE(img.SetPixel(3, 3, 0x00FFFFFF));  // memory, though the value is the same
  uint32_t v = 0;
  EXPECT_FALSE(img.UniformOver({2, 2, 5, 5}, 0, v));
  // PixelOr reads the tiles and gives `outside` beyond the image, where GetPixel clamps.
  EXPECT_EQ(img.PixelOr(40, 40, 9), 0x12345678u);
  EXPECT_EQ(img.PixelOr(64, 40, 9), 9u);
  EXPECT_EQ(img.PixelOr(-1, 0, 9), 9u);
  // GetPixel clamps (64, 40) to (63, 40), which lies in tile (1, 1).
  EXPECT_EQ(img.GetPixel(64, 40), 0x12345678u);
}

TEST(BlockImage, FlipHorizontalAndAlphaTransfers) {
  CBlockVMTC img(40, 2);
  // Pixel x of row 0 gets both alpha and blue byte equal to x.
  for (int x = 0; x < 40; ++x) img.SetPixel(x, 0, uint32_t(x) << 24 | uint32_t(x));
  // The rectangle covers row 0 only.
  ASSERT_TRUE(img.FlipHorizontal({0, 0, 40, 1}));
  EXPECT_EQ(img.GetPixel(0, 0), 39u << 24 | 39u);
  EXPECT_EQ(img.GetPixel(39, 0), 0u);
  // Row 1 was outside the flip and keeps the default fill.
  EXPECT_EQ(img.GetPixel(0, 1), 0x00FFFFFFu);

  TChannel alpha(40, 2);
  // After the flip, alpha at (1, 0) is that of former pixel 38.
  img.AlphaTo(alpha, img.Bounds());
  EXPECT_EQ(GetPixel8(alpha, 1, 0), 38);
  // Row 1 has the default fill's alpha of 0.
  EXPECT_EQ(GetPixel8(alpha, 1, 1), 0);
  FillAll8(alpha, 200);
  // Replaces alpha in row 0 only, keeping the colour bytes.
  ASSERT_TRUE(img.AlphaFrom(alpha, {0, 0, 40, 1}));
  EXPECT_EQ(img.GetPixel(0, 0), 200u << 24 | 39u);
  EXPECT_EQ(img.GetPixel(0, 1), 0x00FFFFFFu);
  FillAll8(alpha, 9);
  // SwapAlpha exchanges the two sets of alpha: the buffer receives the image's 200 and 0, and the
  // image receives 9.
  ASSERT_TRUE(img.SwapAlpha(alpha));
  EXPECT_EQ(GetPixel8(alpha, 0, 0), 200);
  EXPECT_EQ(GetPixel8(alpha, 0, 1), 0);
  EXPECT_EQ(img.GetPixel(5, 1), 0x09FFFFFFu);
  TChannel wrong(10, 2);
  // The channel must match the image size.
  EXPECT_FALSE(img.SwapAlpha(wrong));
}

TEST(BlockImage, OpaqueBoundsIsTileGranular) {
  CBlockVMTC img(100, 100);
  SPixRect r;
  // With no visible content there are no bounds to report.
  EXPECT_FALSE(img.OpaqueBounds(r));
  // Alpha 1 at (40, 70) puts tile (1, 2), at 32..63 x 64..95, in the bounds.
  img.SetPixel(40, 70, 0x01000000);
  ASSERT_TRUE(img.OpaqueBounds(r));
  EXPECT_EQ(r, (SPixRect{32, 64, 32, 32}));
  // Edge tile (3, 0) shows x 96..99. The union with the earlier tile spans x 32..99 (width 68) and
  // y 0..95 (height 96).
  img.MaskedSet({96, 0, 4, 32}, 0xFF000000, 0xFF000000);  // an edge tile, fill-only
  ASSERT_TRUE(img.OpaqueBounds(r));
  EXPECT_EQ(r, (SPixRect{32, 0, 68, 96}));
  img.SetPixel(0, 99, 0x00000000);  // allocated but transparent: does not count
  ASSERT_TRUE(img.OpaqueBounds(r));
  // Tile (0, 3) is now allocated, but its only written pixel is transparent and the bounds still
  // start at x = 32.
  EXPECT_EQ(r.x, 32);
}

TEST(BlockImage, LoaderRowTransfers) {
  // 70 pixels wide gives three tiles per row: 32, 32 and 6 pixels.
  CBlockVMTC img(70, 2);
  uint8_t ramp[70];
  // The ramp ends at 69 * 3 = 207, which is the value checked at x = 69.
  for (int i = 0; i < 70; ++i) ramp[i] = uint8_t(i * 3);
  EXPECT_EQ(img.WriteRowChannel(1, 3, ramp, 70), 70);  // alpha, across three tiles
  // Only the alpha byte changed; the colour bytes keep the default 0xFFFFFF.
  EXPECT_EQ(img.GetPixel(69, 1), uint32_t(207) << 24 | 0x00FFFFFF);
  const uint8_t bits[9] = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0x01};  // 1010 0000 ... bit 71 is beyond
  // Bits are read most significant first, so 0xA0 sets pixels 0 and 2.
  EXPECT_EQ(img.WriteRowBits(0, bits, 70), 70);
  EXPECT_EQ(img.GetPixel(0, 0), 0x00000000u);  // set -> black, alpha kept (0)
  EXPECT_EQ(img.GetPixel(1, 0), 0x00FFFFFFu);
  EXPECT_EQ(img.GetPixel(2, 0), 0x00000000u);
  // Byte 8 holds pixels 64..71, and its bit 0x01 is pixel 71, so pixel 69 is clear.
  EXPECT_EQ(img.GetPixel(69, 0), 0x00FFFFFFu);
  uint8_t back[70];
  // Reading the alpha channel back gives the ramp unchanged.
  EXPECT_EQ(img.ReadRowChannel(1, 3, back, 70), 70);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 70), std::vector<uint8_t>(ramp, ramp + 70));
}

TEST(BlockImage, ResampleAndBoxAverage) {
  CBlockVMTC src(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.SetPixel(x, y, uint32_t(x < 4 ? 0xFF000000 : 0) | uint32_t(x + 8 * y));
  CBlockVMTC small(2, 2);
  ASSERT_TRUE(src.Resample4x4(small));
  // The expected values match the 4 x 4 block means of x + 8y rounded down. Block (0, 0) has mean
  // 1.5 + 12 = 13.5 and expects 0x0D.
  EXPECT_EQ(small.GetPixel(0, 0), 0xFF00000Du);
  // The transparent right block still keeps its averaged colour byte, 17.
  EXPECT_EQ(small.GetPixel(1, 0), 0x00000011u);
  EXPECT_EQ(small.GetPixel(0, 1), 0xFF00002Du);
  EXPECT_EQ(small.GetPixel(1, 1), 0x00000031u);
  // A uniform source compacts the target to a fill.
  CBlockVMTC flat(64, 64), half(32, 32);
  flat.FillAll(0xFF336699);
  ASSERT_TRUE(flat.Resample4x4(half));
  // A uniform source leaves the target with no tile memory.
  EXPECT_EQ(half.MemoryUsed(), 0);
  EXPECT_EQ(half.GetPixel(3, 3), 0xFF336699u);

  CBlockVMTC box(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) box.SetPixel(x, y, uint32_t(x + 4 * y));
  TMTC thumb(2, 2);
  box.BoxAverageTo(thumb, box.Bounds(), thumb.Bounds());
  EXPECT_EQ(Dump(thumb), (Grid{{5, 6}, {11, 13}}));
  // A box of 4201 x 4201 white pixels sums past 32 bits in every channel.
  CBlockVMTC huge(4200, 4200);
  // An all-white image: every tile is a fill, and reading is expected to need no memory.
  huge.FillAll(0xFFFFFFFF);
  TMTC one(1, 1);
  huge.BoxAverageTo(one, huge.Bounds(), one.Bounds());
  // The average must be exactly white, so the channel sums cannot wrap.
  EXPECT_EQ(*one.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(ChannelImage, FromColourAlphaAndFillOutside) {
  CBlockVMTC colour(100, 70);
  colour.MaskedSet(colour.Bounds(), 0xFFFFFFFF, 0x80FFFFFF);  // all fills: alpha 128, white
  colour.SetPixel(70, 5, 0xFF000000);
  CBlockVCH mask(100, 70);
  // The mask value is alpha times luminance here: half-alpha white gives 128.
  ASSERT_TRUE(mask.FromColor(colour, false));
  EXPECT_EQ(mask.GetPixel(0, 0), 128);  // MulTab[128][255]
  EXPECT_EQ(mask.GetPixel(70, 5), 0);   // black: luminance 0
  // With the flag set the two expectations swap: 0 for the half-alpha white and 255 for opaque
  // black.
  ASSERT_TRUE(mask.FromColor(colour, true));
  EXPECT_EQ(mask.GetPixel(0, 0), 0);
  EXPECT_EQ(mask.GetPixel(70, 5), 255);
  // FromAlpha copies alpha straight through.
  ASSERT_TRUE(mask.FromAlpha(colour));
  EXPECT_EQ(mask.GetPixel(10, 10), 128);
  EXPECT_EQ(mask.GetPixel(70, 5), 255);
  // Uniform areas stay fill values: only the 64 x 64 tile holding (70, 5) has memory, and
  // the others never had any, even for a moment.
  EXPECT_EQ(mask.MemoryUsed(), 4096);
  {
    CBlockVMTC blank(200, 200);
    blank.MaskedSet(blank.Bounds(), 0xFFFFFFFF, 0x40FFFFFF);
    CBlockVCH m2(200, 200);
    // Every allocation fails in this scope, yet the conversion must succeed. FailedCount of 0
    // shows that none was even attempted.
    ScopedAllocFailure none(0);
    ASSERT_TRUE(m2.FromColor(blank, false));
    // Alpha 0x40 times the luminance of white gives 64.
    EXPECT_EQ(m2.GetPixel(199, 199), 64);
    EXPECT_EQ(none.FailedCount(), 0);
  }

  CBlockVCH m(10, 10);
  // {2, 3, 4, 5} keeps columns 2..5 and rows 3..7 at 0 and sets every other pixel to 9.
  EXPECT_TRUE(m.FillOutside({2, 3, 4, 5}, 9));
  EXPECT_EQ(Dump8(ReadAll8(m)), (Grid{
                                    {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                                    {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                                    {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                                    {9, 9, 0, 0, 0, 0, 9, 9, 9, 9},
                                    {9, 9, 0, 0, 0, 0, 9, 9, 9, 9},
                                    {9, 9, 0, 0, 0, 0, 9, 9, 9, 9},
                                    {9, 9, 0, 0, 0, 0, 9, 9, 9, 9},
                                    {9, 9, 0, 0, 0, 0, 9, 9, 9, 9},
                                    {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                                    {9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                                }));
  // A rectangle that covers the whole image leaves nothing outside, and the call reports false.
  EXPECT_FALSE(m.FillOutside({0, 0, 10, 10}, 1));
  // A rectangle larger than the image is refused the same way.
  EXPECT_FALSE(m.FillOutside({-5, -5, 30, 30}, 1));
}

TEST(BlockImage, CreateCopyAndMergeFrom) {
  CBlockVMTC a(50, 50);
  a.SetPixel(10, 10, 0xFF112233);
  // Columns 32..49 are all of tile (1, 1)'s visible width, so this stays a fill.
  a.MaskedSet({32, 32, 18, 18}, 0xFFFFFFFF, 0x40000000);
  CBlockVMTC b;
  // CreateCopy sizes the default-constructed image and copies both pixels and tile state.
  ASSERT_TRUE(b.CreateCopy(a));
  EXPECT_EQ(Dump(ReadAll(b)), Dump(ReadAll(a)));
  EXPECT_EQ(b.MemoryUsed(), a.MemoryUsed());
  // A merge that writes its weight into the pixel shows where it ran: every pixel of the
  // rectangle, fills included.
  MergeFn merge{[](uint32_t* p, uint32_t, uint8_t t, const void*) { *p = t; }, nullptr};
  // With factor 255 the weight passed to the merge is the opacity, 77, at every pixel of the
  // rectangle, whether it comes from a fill or from memory.
  ASSERT_TRUE(b.MergeFrom(a, {0, 0}, merge, 77, 255, {0, 0, 40, 40}));
  EXPECT_EQ(b.GetPixel(39, 39), 77u);
  EXPECT_EQ(b.GetPixel(10, 10), 77u);
  // (40, 40) lies outside the 40 x 40 rectangle and keeps its fill.
  EXPECT_EQ(b.GetPixel(40, 40), 0x40000000u);
  // A MergeFn with no function is refused.
  EXPECT_FALSE(b.MergeFrom(a, {0, 0}, MergeFn{}, 1, 255, a.Bounds()));
}

}  // namespace
}  // namespace tintara
