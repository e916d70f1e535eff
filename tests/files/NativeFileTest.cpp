/*
 * Tests the native picture file format end to end: saving and loading pictures through disk files
 * and in-memory sinks and sources, the exact byte layout of the header, layer, mask, run and
 * thumbnail blocks, and how damaged, truncated or oversized input maps to specific status codes
 * and warnings. The helpers Written and LoadBytes wrap WriteNativeFile and ReadNativeFile over
 * memory, so most tests need no disk. A RecordingNotifySink declared before a call collects the
 * warnings that call raises, and tests compare them exactly. Tests that use disk work inside a
 * ScratchDir and check which entries remain afterwards. Further tests cover the image block
 * scramble, thumbnail sizing, progress reporting and which contents a default save chooses.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "events/EventTestUtil.h"
#include "files/GfxTestUtil.h"
#include "files/GraphicsLibCompress.h"
#include "files/ImageBlock.h"
#include "files/NativeFile.h"
#include "files/NativeTestUtil.h"
#include "platform/FileIO.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::Get16;
using test::Get32;
using test::Put16;
using test::Put32;
using test::ScratchDir;
using test::WalkBlocks;

// Serialises the picture into memory with the given contents flags and fails the current test
// unless the writer reports a full save with kFileOk. The bytes are returned even when the
// expectations fail, so callers can still compare or parse them.
std::vector<uint8_t> Written(TPaper& p, uint32_t contents) {
  MemorySink sink;
  const NativeSaveResult r = WriteNativeFile(sink, p, contents);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.status, kFileOk);
  return sink.bytes;
}

// Bundles a destination paper, a flow image bound to it and the load result. Members are
// initialised in declaration order, so paper must stay declared before flow, which takes a
// reference to it.
struct Loaded {
  TPaper paper;
  TFlowImage flow{paper};
  NativeLoadResult result;
};

// Loads bytes as a native file into out, with no event data object and the title "loaded". Status
// and the opened flag land in out.result for the caller to check.
void LoadBytes(const std::vector<uint8_t>& bytes, Loaded& out) {
  MemorySource src(bytes);
  out.result = ReadNativeFile(src, out.paper, out.flow, nullptr, "loaded");
}

// Every content kind except events; a file saved with it holds layers, masks and a thumbnail.
constexpr uint32_t kAll = kNativeLayers | kNativeMasks | kNativeThumbnail;

// --- round trip ----------------------------------------------------------------------------

TEST(NativeRoundTrip, RichPictureComesBackExactThroughAFile) {
  // Collects warnings raised during both save and load; the test expects the list to stay empty.
  RecordingNotifySink notes;
  TPaper p;
  TFlowImage f(p);
  test::BuildRichPicture(p, f);
  ScratchDir dir;
  const std::string path = dir.File("rich.tci");
  // saved.contents reports which parts actually reached the file; comparing it with kAll shows
  // that nothing was dropped along the way.
  const NativeSaveResult saved = SaveNativeFile(path, p, kAll);
  ASSERT_TRUE(saved.saved);
  EXPECT_EQ(saved.status, kFileOk);
  EXPECT_EQ(saved.contents, kAll);
  Loaded l;
  l.result = LoadNativeFile(path, l.paper, l.flow);
  EXPECT_EQ(l.result.status, kFileOk);
  EXPECT_TRUE(l.result.opened);
  EXPECT_TRUE(notes.warnings.empty()) << notes.warnings.front();
  test::ExpectSamePicture(p, l.paper);
  // The loaded picture takes its title from the file name, not from anything stored inside the
  // file.
  EXPECT_EQ(l.paper.Title(), "rich.tci");
  // Saved again, the loaded picture gives the same bytes.
  std::vector<uint8_t> first;
  ASSERT_TRUE(ReadWholeFile(path, first));
  // The loaded copy, written again in memory, must match the file on disk byte for byte, so the
  // reader keeps every field the writer stores.
  EXPECT_EQ(Written(l.paper, kAll), first);
  // Only the target file remains in the directory after the save, so no side file is left beside
  // it.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"rich.tci"});
}

TEST(NativeRoundTrip, PartsLeftOutAreLeftOutOfTheFile) {
  TPaper p;
  TFlowImage f(p);
  test::BuildRichPicture(p, f);
  // Each case pairs a contents word with the block ids expected in the file.
  struct Case {
    uint32_t contents;
    std::vector<std::string> ids;  // distinct ids in order of first appearance
  } cases[] = {
      {kNativeLayers, {"TPIM", "TLYR", "TBIM"}},
      {kNativeLayers | kNativeThumbnail, {"TPIM", "TTNL", "TLYR", "TBIM"}},
      {kNativeLayers | kNativeMasks, {"TPIM", "TLYR", "TBIM", "TMSK", "TBMK"}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Written(p, c.contents);
    std::vector<std::string> ids;
    // Repeated ids are collapsed, so several layers still list TLYR once; the order shows the
    // thumbnail directly after the header and the mask blocks after all layer blocks.
    for (const auto& b : WalkBlocks(bytes))
      if (std::find(ids.begin(), ids.end(), b.id) == ids.end()) ids.push_back(b.id);
    EXPECT_EQ(ids, c.ids) << c.contents;
    // The header flags sit at offset 24. Their low four bits echo the contents word, while bits
    // 0x100 and 0x200 show whether layer and mask blocks are present.
    const uint32_t flags = Get32(bytes, 24);
    EXPECT_EQ(flags & 0xF, c.contents);
    EXPECT_EQ((flags & 0x100) != 0, (c.contents & kNativeLayers) != 0);
    EXPECT_EQ((flags & 0x200) != 0, (c.contents & kNativeMasks) != 0);
    EXPECT_EQ(flags & 0x30, (c.contents & kNativeMasks) ? 0x10u : 0u);  // shown, not enabled
    EXPECT_EQ(flags & 0xC0, 0x80u);                                     // checker, opaque paper
    Loaded l;
    LoadBytes(bytes, l);
    EXPECT_EQ(l.result.status, kFileOk);
    // Every case includes kNativeLayers, so the layer count must come back unchanged in each of
    // them.
    EXPECT_EQ(l.paper.LayerCount(), p.LayerCount());
    // Without masks the picture gets the one default mask of a new picture.
    EXPECT_EQ(l.paper.Masks().Count(), (c.contents & kNativeMasks) ? 4 : 1);
  }
}

TEST(NativeRoundTrip, LayersMovedFarOutsideTheirStoreKeepTheirPlace) {
  // Positions the paper accepts for a layer, far beyond the picture and its store.
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  // Layer 1 is placed at (50000, -45000), far outside its pixel store and the picture.
  ASSERT_TRUE(p.SetLayerPosition(f, 1, 50000, -45000));
  // The checks below show that the stored mask offset is the negation of this move: a move of
  // (-60000, 30) comes back as offset (60000, -30).
  ASSERT_TRUE(p.MoveSelection(0, -60000, 30));
  MemorySink sink;
  const NativeSaveResult r = WriteNativeFile(sink, p, kAll);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.status, kFileOk);
  Loaded l;
  LoadBytes(sink.bytes, l);
  EXPECT_EQ(l.result.status, kFileOk);
  EXPECT_EQ(l.paper.Layer(1)->viewX, 50000);
  EXPECT_EQ(l.paper.Layer(1)->viewY, -45000);
  EXPECT_EQ(l.paper.Masks().At(0)->offsetX, 60000);
  EXPECT_EQ(l.paper.Masks().At(0)->offsetY, -30);
}

TEST(NativeRoundTrip, ALayersDefaultFillComesBack) {
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  // Only layer 1 gets an unusual fill, so the checks below also show that fills are stored per
  // layer: layer 0 keeps its own fill.
  p.Layer(1)->pixels->SetDefaultFill(0x80402010u);
  MemorySink sink;
  ASSERT_TRUE(WriteNativeFile(sink, p, kAll).saved);
  Loaded l;
  LoadBytes(sink.bytes, l);
  ASSERT_EQ(l.result.status, kFileOk);
  EXPECT_EQ(l.paper.Layer(1)->pixels->DefaultFill(), 0x80402010u);
  EXPECT_EQ(l.paper.Layer(0)->pixels->DefaultFill(), p.Layer(0)->pixels->DefaultFill());
}

TEST(NativeRoundTrip, TransparentPaperAndNoLayersGetsADefaultLayer) {
  RecordingNotifySink notes;
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  // Turning the paper colour off gives the transparent-paper header flag checked below.
  p.SetCanvasDisplay(false, p.ShowChecker());
  // Only the thumbnail is requested, so the file has no layer blocks and no layer bit in its
  // flags.
  const std::vector<uint8_t> bytes = Written(p, kNativeThumbnail);
  EXPECT_EQ(Get32(bytes, 24), kNativeThumbnail | kNativeTransparentPaper);
  // The thumbnail is the last block: it is skipped (19), reported, and one layer is made.
  Loaded l;
  LoadBytes(bytes, l);
  EXPECT_EQ(l.result.status, kFileThumbnailSkipped);
  EXPECT_TRUE(l.result.opened);
  EXPECT_EQ(notes.warnings, std::vector<std::string>{"読み込み中にエラーが検出されました! (err=19)"});
  // With no layer block read, the reader makes exactly one layer, on transparent paper, so its
  // pixel at (5, 5) has alpha 0.
  ASSERT_EQ(l.paper.LayerCount(), 1);
  EXPECT_EQ(l.paper.PaperColorOn(), 0);
  EXPECT_EQ(l.paper.Layer(0)->pixels->GetPixel(5, 5) >> 24, 0u);  // transparent
}

// --- exact layout ----------------------------------------------------------------------------

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw) {
  // Compresses raw bytes with the graphics library. A failing compression fails the test but still
  // returns whatever was produced.
  std::vector<uint8_t> out;
  EXPECT_EQ(CompressToMemory(raw.data(), raw.size(), out), GfxResult::Ok);
  return out;
}

TEST(NativeLayout, HandBuiltFileLoads) {
  RecordingNotifySink notes;
  // 40 x 30 picture, one layer of store 64 x 40 (2 x 2 tiles) at view (24, 10), one mask.
  test::Bytes b;
  // Header: id, size 48, width 40, height 30, version 1, two 16-bit fields 4 and 6, then flags.
  // Selection bit 0x20 is set and 0x10 is clear, which loads as SelectionEnabled 1 and
  // SelectionVisible 0.
  b.text("TPIM").u32(48).i32(40).i32(30).u32(1).u16(4).u16(6).u32(0x1 | 0x2 | 0x100 | 0x200 | 0x20);
  // Paper colour, active layer 0, active mask 0, dpi 300, a zero field, layer count 1, layer name
  // counter 7, mask count 1, mask name counter 3, and 8 reserved zero bytes. Together with the id
  // and size word this makes 56 bytes.
  b.u32(0x00102030).u16(0).u16(0).u16(300).u16(0).u16(1).u16(7).u16(1).u16(3).zeros(8);
  // Layer "ab": normal (3), opacity 128, visible + protect + extended + dither.
  b.text("TLYR").u32(72 + 4).i32(0).u16(0x1 | 0x2 | 0x10 | 0x20).u8(3).u8(128);
  // Tile size 32 x 32, 2 columns and 2 rows, store 64 x 40, view position (24, 10), view size 40 x
  // 30. Rows are ceil(40 / 32) = 2, so the second tile row is only 8 pixels high.
  b.i32(32).i32(32).i32(2).i32(2).i32(64).i32(40).i32(24).i32(10).i32(40).i32(30);
  // Default fill, name length 3 ("ab" plus its zero), reader version 0, dither amount 77, group
  // level 2, two zero bytes, random seed 4242, 8 reserved zero bytes, then the name padded to 4
  // bytes.
  b.u32(0x00FFFFFF).u16(3).u16(0).u8(77).u8(2).u16(0).u32(4242).zeros(8).text("ab").zeros(2);
  // Run 1: tile 0 uniform red. Run 2: tile 1 painted (pixel i of the tile = 0xFF000000 | i).
  b.text("TBIM").u32(32 + 4).u32(32).u32(32).u32(2).u32(1).u32(0).u32(4).zeros(8).u32(0xFFFF0000);
  test::Bytes tile;
  // 1024 = 32 x 32 pixels in row-major order, so pixel (x, y) of the tile holds index y * 32 + x,
  // as the check at (39, 3) relies on.
  for (uint32_t i = 0; i < 1024; ++i) tile.u32(0xFF000000u | i);
  const std::vector<uint8_t> packed = Compressed(tile.b);
  // Rounds the compressed length up to a multiple of 4, e.g. 37 becomes 40, keeping the next block
  // on a 4-byte boundary.
  const uint32_t padded = uint32_t((packed.size() + 3) & ~size_t(3));
  // Kind 1 (compressed), 1 tile, the exact compressed byte count before padding, and 4096 expanded
  // bytes = 1024 pixels x 4.
  b.text("TBIM")
      .u32(32 + padded)
      .u32(32)
      .u32(32)
      .u32(1)
      .u32(1)
      .u32(uint32_t(packed.size()))
      .u32(4096)
      .zeros(8);
  b.append(packed).zeros(padded - packed.size());
  // Run 3: tiles 2 and 3 uniform, two values.
  b.text("TBIM").u32(32 + 8).u32(32).u32(32).u32(2).u32(2).u32(0).u32(8).zeros(8).u32(0x8000FF00).u32(0);
  // Mask "m": channel 64 x 64 (one tile) at offset (-3, 4), uniform 99.
  b.text("TMSK").u32(72 + 4).i32(0).u16(1).u16(0).i32(64).i32(64).i32(1).i32(1).i32(64).i32(64);
  // Offset (-3, 4), picture size 40 x 30, a zero selection word, name length 2, version 0, 16
  // reserved zero bytes, then "m" padded to 4 bytes.
  b.i32(-3).i32(4).i32(40).i32(30).u32(0).u16(2).u16(0).zeros(16).text("m").zeros(3);
  // A uniform mask run still keeps its value in a 32-bit slot: 4 expanded bytes for 1 tile, read
  // back as 99.
  b.text("TBMK").u32(32 + 4).u32(64).u32(64).u32(2).u32(1).u32(0).u32(4).zeros(8).u32(99);

  Loaded l;
  LoadBytes(b.b, l);
  // The first warning, if any, is streamed so that a failed load explains itself.
  ASSERT_EQ(l.result.status, kFileOk) << (notes.warnings.empty() ? "" : notes.warnings.front());
  const TPaper& p = l.paper;
  EXPECT_EQ(p.Width(), 40);
  EXPECT_EQ(p.Height(), 30);
  EXPECT_EQ(p.Dpi(), 300);
  EXPECT_EQ(p.PaperColor(), 0x00102030u);
  EXPECT_EQ(p.Layers().NameCounter(), 7);
  EXPECT_EQ(p.Masks().NameCounter(), 3);
  EXPECT_EQ(p.SelectionVisible(), 0);
  EXPECT_EQ(p.SelectionEnabled(), 1);
  ASSERT_EQ(p.LayerCount(), 1);
  const CLayerData& L = *p.Layer(0);
  EXPECT_EQ(L.name, "ab");
  EXPECT_EQ(L.mode, 3);
  EXPECT_EQ(L.opacity, 128);
  EXPECT_EQ(L.visible, 1);
  EXPECT_EQ(L.protectAlpha, 1);
  EXPECT_EQ(L.ditherOn, 1);
  EXPECT_EQ(L.ditherAmount, 77);
  EXPECT_EQ(L.random.seed, 4242u);
  EXPECT_EQ(L.groupLevel, 2);
  EXPECT_EQ(L.viewX, 24);
  EXPECT_EQ(L.viewY, 10);
  ASSERT_EQ(L.pixels->Width(), 64);
  ASSERT_EQ(L.pixels->Height(), 40);
  // (5, 5) falls in tile 0, (32, 0) is the first pixel of tile 1, and (63, 31) its last, index
  // 1023.
  EXPECT_EQ(L.pixels->GetPixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(L.pixels->GetPixel(32, 0), 0xFF000000u);
  EXPECT_EQ(L.pixels->GetPixel(32 + 7, 3), 0xFF000000u | (3 * 32 + 7));
  EXPECT_EQ(L.pixels->GetPixel(63, 31), 0xFF000000u | 1023);
  EXPECT_EQ(L.pixels->GetPixel(0, 39), 0x8000FF00u);
  EXPECT_EQ(L.pixels->GetPixel(63, 39), 0u);
  ASSERT_EQ(p.Masks().Count(), 1);
  const CMaskData& M = *p.Masks().At(0);
  EXPECT_EQ(M.displayName, "m");
  ASSERT_TRUE(M.HasChannel());
  EXPECT_EQ(M.offsetX, -3);
  EXPECT_EQ(M.offsetY, 4);
  EXPECT_EQ(M.channel->GetPixel(10, 10), 99);
}

TEST(NativeLayout, WriterFieldsFollowTheTables) {
  TPaper p;
  TFlowImage f(p);
  // A 65 x 33 picture at 96 dpi; its odd size gives partial tiles in both directions.
  ASSERT_TRUE(p.NewPaper("fixed", f, false, false, 96, {65, 33}));
  p.RestoreCanvas(0x00ABCDEF, p.ShowChecker());
  CLayerData& l = *p.Layer(0);
  l.name = "abc";
  l.opacity = 200;
  l.ditherAmount = 9;
  // Sets the layer's random seed; the check below finds 0x01020304 stored at offset 68 of the
  // head.
  Seed(l.random, 0x01020304, 0, 255);
  test::PaintNoise(*l.pixels, {0, 0, 64, 1}, 5);  // tiles 0 and 1 painted, tile 2 empty
  // A second layer in hard-light mode, whose empty name exercises the shortest name field.
  const int32_t top = p.AddLayer(1, {65, 33}, false, 255, kModeHardLight);
  p.Layer(top)->name = "";
  p.RecompositeAll(true);
  // Layers and thumbnail only, so the header flags carry no mask bit.
  const std::vector<uint8_t> b = Written(p, kNativeLayers | kNativeThumbnail);
  const auto blocks = WalkBlocks(b);
  // Header.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TPIM");
  EXPECT_EQ(Get32(b, 4), 48u);
  EXPECT_EQ(Get32(b, 8), 65u);
  EXPECT_EQ(Get32(b, 12), 33u);
  EXPECT_EQ(Get32(b, 16), 1u);
  EXPECT_EQ(Get16(b, 20), 4);
  EXPECT_EQ(Get16(b, 22), 6);
  // Layer bit, thumbnail bit, and 0x100 because layer blocks follow.
  EXPECT_EQ(Get32(b, 24), 0x1u | 0x4 | 0x100);
  EXPECT_EQ(Get32(b, 28), 0x00ABCDEFu);
  EXPECT_EQ(Get16(b, 32), 0);  // active layer
  EXPECT_EQ(Get16(b, 36), 96);
  // Offset 40 holds the layer count: the background plus the added layer.
  EXPECT_EQ(Get16(b, 40), 2);
  EXPECT_EQ(Get16(b, 42), p.Layers().NameCounter());
  // Bytes 48 to 55 are reserved and written as zeros.
  for (size_t i = 48; i < 56; ++i) EXPECT_EQ(b[i], 0) << i;
  // Thumbnail: 256 x 129 (65 x 33 fitted), scrambled colour pixels of the picture size.
  ASSERT_GE(blocks.size(), 2u);
  ASSERT_EQ(blocks[1].id, "TTNL");
  const size_t t = blocks[1].offset;
  // The thumbnail begins at 56, directly after the 8-byte id and size and the 48-byte header.
  EXPECT_EQ(t, 56u);
  // Descriptor fields: version 2 at +8, format 0 at +10, then group, stride and extra bytes.
  EXPECT_EQ(Get16(b, t + 8), 2);
  EXPECT_EQ(Get16(b, t + 10), 0);
  EXPECT_EQ(b[t + 12], 4);  // group
  EXPECT_EQ(b[t + 14], 3);  // stride
  EXPECT_EQ(b[t + 15], 0);  // extra
  // Source size 65 x 33, then the fitted size 256 x 129, where 33 x 256 / 65 = 129.97 is rounded
  // down to 129.
  EXPECT_EQ(Get32(b, t + 16), 65u);
  EXPECT_EQ(Get32(b, t + 20), 33u);
  EXPECT_EQ(Get32(b, t + 24), 256u);
  EXPECT_EQ(Get32(b, t + 28), 129u);
  // The expanded byte count is width x height x 4, one 32-bit pixel each.
  EXPECT_EQ(Get32(b, t + 36), 256u * 129 * 4);
  // The block size covers 40 bytes of descriptor plus the stored bytes rounded up to 4.
  EXPECT_EQ(blocks[1].size, 40 + ((Get32(b, t + 32) + 3) & ~3u));
  // Layers: "abc" (name length 4, no padding beyond the zero) and "" (1 byte + 3 of padding).
  std::vector<test::TestBlock> layers, runs;
  for (const auto& blk : blocks) {
    if (blk.id == "TLYR") layers.push_back(blk);
    if (blk.id == "TBIM") runs.push_back(blk);
    // Every block begins on a 4-byte boundary, and its id, size word and payload add up to a
    // multiple of 4.
    EXPECT_EQ(blk.offset % 4, 0u) << blk.id;
    EXPECT_EQ((8 + blk.size) % 4, 0u) << blk.id;
  }
  ASSERT_EQ(layers.size(), 2u);
  const size_t a = layers[0].offset;
  // "abc" and its zero fill exactly 4 bytes, so no padding is added beyond 72 + 4.
  EXPECT_EQ(layers[0].size, 72u + 4);
  EXPECT_EQ(Get32(b, a + 8), 0u);
  // Bit 0x1 marks a visible layer; the hidden top layer below carries 0x10 alone.
  EXPECT_EQ(Get16(b, a + 12), 0x1 | 0x10);
  EXPECT_EQ(b[a + 14], kModeNormal);
  EXPECT_EQ(b[a + 15], 200);
  EXPECT_EQ(Get32(b, a + 16), 32u);
  EXPECT_EQ(Get32(b, a + 20), 32u);
  EXPECT_EQ(Get32(b, a + 24), 3u);  // ceil(65 / 32)
  EXPECT_EQ(Get32(b, a + 28), 2u);  // ceil(33 / 32)
  EXPECT_EQ(Get32(b, a + 32), 65u);
  EXPECT_EQ(Get32(b, a + 36), 33u);
  // Offsets 48 and 52 hold the picture size, which a reader checks against the view.
  EXPECT_EQ(Get32(b, a + 48), 65u);
  EXPECT_EQ(Get32(b, a + 52), 33u);
  EXPECT_EQ(Get32(b, a + 56), 0x00FFFFFFu);
  // Name length counts the terminating zero: "abc" gives 4.
  EXPECT_EQ(Get16(b, a + 60), 4);
  EXPECT_EQ(Get16(b, a + 62), 0);  // normal needs no newer reader
  EXPECT_EQ(b[a + 64], 9);
  EXPECT_EQ(Get32(b, a + 68), 0x01020304u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[a + 80])), "abc");
  // Bytes 66 to 67 and 72 to 79 are zero padding around the seed.
  for (size_t i : {a + 66, a + 67}) EXPECT_EQ(b[i], 0) << i;
  for (size_t i = a + 72; i < a + 80; ++i) EXPECT_EQ(b[i], 0) << i;
  const size_t e = layers[1].offset;
  // An empty name is 1 zero byte plus 3 of padding, so the head keeps the size 72 + 4.
  EXPECT_EQ(layers[1].size, 72u + 4);
  EXPECT_EQ(Get32(b, e + 8), 1u);     // its place in the list
  EXPECT_EQ(Get16(b, e + 12), 0x10);  // hidden
  EXPECT_EQ(b[e + 14], kModeHardLight);
  // The empty name still stores length 1 for its zero.
  EXPECT_EQ(Get16(b, e + 60), 1);
  EXPECT_EQ(Get16(b, e + 62), 1);  // modes above 3 need reader version 1
  for (size_t i = e + 80; i < e + 84; ++i) EXPECT_EQ(b[i], 0);
  // Runs of the first layer: tiles 0-1 compressed, then tiles 2..5 uniform.
  ASSERT_GE(runs.size(), 3u);
  const size_t r0 = runs[0].offset, r1 = runs[1].offset;
  // A layer's runs follow its head directly.
  EXPECT_EQ(r0, a + 8 + layers[0].size);
  EXPECT_EQ(Get32(b, r0 + 8), 32u);
  EXPECT_EQ(Get32(b, r0 + 12), 32u);
  // Kind 1 (compressed) covering 2 tiles, so 2 x 4096 expanded bytes.
  EXPECT_EQ(Get32(b, r0 + 16), 1u);
  EXPECT_EQ(Get32(b, r0 + 20), 2u);
  EXPECT_EQ(Get32(b, r0 + 28), 2u * 4096);
  // The block size is the 32-byte run head plus the compressed bytes padded to 4.
  EXPECT_EQ(runs[0].size, 32 + ((Get32(b, r0 + 24) + 3) & ~3u));
  for (size_t i = r0 + 32; i < r0 + 40; ++i) EXPECT_EQ(b[i], 0) << i;
  std::vector<uint8_t> raw(8192);
  // The expanded tiles lie end to end, 4096 bytes each of row-major 32-bit pixels.
  ASSERT_EQ(Expand(&b[r0 + 40], Get32(b, r0 + 24), raw.data(), raw.size()), GfxResult::Ok);
  EXPECT_EQ(Get32(raw, 0), l.pixels->GetPixel(0, 0));
  // Offset 4096 + 4 * 5 is pixel (5, 0) of tile 1, i.e. (37, 0) in the layer; offset 4 * 32 is row
  // 1 of tile 0.
  EXPECT_EQ(Get32(raw, 4096 + 4 * 5), l.pixels->GetPixel(32 + 5, 0));
  EXPECT_EQ(Get32(raw, 4 * 32), l.pixels->GetPixel(0, 1));
  // Tile 2 closes row 0 of the 3 x 2 grid, and tiles 3 to 5 form row 1: 4 uniform tiles, 16
  // expanded bytes, no compressed bytes.
  EXPECT_EQ(Get32(b, r1 + 16), 2u);
  EXPECT_EQ(Get32(b, r1 + 20), 4u);
  EXPECT_EQ(Get32(b, r1 + 24), 0u);
  EXPECT_EQ(Get32(b, r1 + 28), 16u);
  EXPECT_EQ(runs[1].size, 32u + 16);
  // The first uniform value belongs to tile 2, which starts at x = 64.
  EXPECT_EQ(Get32(b, r1 + 40), l.pixels->GetPixel(64, 0));
}

TEST(NativeLayout, RunsAreCutAtSixteenPaintedTiles) {
  struct Case {
    int32_t paintedTiles;                             // in the first tile row
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // kind, tiles
  } cases[] = {
      {0, {{2, 60}}},                             // never painted: one uniform run
      {40, {{1, 16}, {1, 16}, {1, 8}, {2, 20}}},  // 40 painted tiles in a row
      {16, {{1, 16}, {2, 44}}},
      {17, {{1, 16}, {1, 1}, {2, 43}}},
  };
  for (const Case& c : cases) {
    TPaper p;
    TFlowImage f(p);
    // 60 tiles of 32 side by side in a single tile row.
    ASSERT_TRUE(p.NewPaper("runs", f, false, false, 72, {60 * 32, 32}));
    CLayerData& l = *p.Layer(0);
    // Paints the first paintedTiles tiles of row 0. With 0 the rectangle is empty and nothing is
    // painted.
    test::PaintNoise(*l.pixels, {0, 0, 32 * c.paintedTiles, 1}, 1);
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const std::vector<uint8_t> b = Written(p, kNativeLayers);
    for (const auto& blk : WalkBlocks(b))
      if (blk.id == "TBIM") runs.emplace_back(Get32(b, blk.offset + 16), Get32(b, blk.offset + 20));
    // Compressed runs stop at 16 tiles, e.g. 40 painted tiles give 16 + 16 + 8, while uniform runs
    // are not cut: 60, 44 and 43 tiles stay whole.
    EXPECT_EQ(runs, c.runs) << c.paintedTiles;
  }
}

TEST(NativeLayout, MaskFieldsFollowTheTables) {
  TPaper p;
  TFlowImage f(p);
  ASSERT_TRUE(p.NewPaper("masks", f, false, false, 72, {65, 33}));
  // Mask 0 keeps no channel; mask 1 has 70 x 65 (2 x 2 tiles of 64) at offset (-3, 5).
  const int32_t at = p.MaskList().InsertNew(1);
  CMaskData& m = *p.Masks().At(at);
  m.displayName = "ab";
  // 70 x 65 needs 2 x 2 tiles of 64.
  ASSERT_TRUE(m.CreateChannel(70, 65));
  m.offsetX = -3;
  m.offsetY = 5;
  // Row 1 gets values x + 1, so expanded byte 64 + 9 holds 10.
  for (int32_t x = 0; x < 64; ++x) m.channel->SetPixel(x, 1, uint8_t(x + 1));  // only tile 0 painted
  // Makes mask 1 active, the value expected at header offset 34.
  p.MaskList().Activate(at);
  // Selection hidden but enabled, so the flags carry 0x20 and not 0x10.
  p.RestoreSelectionSwitches(false, true);
  const std::vector<uint8_t> b = Written(p, kNativeLayers | kNativeMasks);
  EXPECT_EQ(Get32(b, 24), 0x1u | 0x2 | 0x20 | 0x100 | 0x200);
  EXPECT_EQ(Get16(b, 34), 1);  // active mask
  EXPECT_EQ(Get16(b, 44), 2);  // mask count
  EXPECT_EQ(Get16(b, 46), p.Masks().NameCounter());
  std::vector<test::TestBlock> heads, runs;
  for (const auto& blk : WalkBlocks(b)) {
    if (blk.id == "TMSK") heads.push_back(blk);
    if (blk.id == "TBMK") runs.push_back(blk);
  }
  ASSERT_EQ(heads.size(), 2u);
  // Without a channel: no runs, and only the picture size among the store fields.
  const size_t e = heads[0].offset;
  EXPECT_EQ(Get32(b, e + 8), 0u);
  EXPECT_EQ(Get16(b, e + 12), 0);
  // Offsets 16 to 44 (tile size, counts, store size, offset) are all zero for a mask without a
  // channel.
  for (size_t off = 16; off < 48; off += 4) EXPECT_EQ(Get32(b, e + off), 0u) << off;
  EXPECT_EQ(Get32(b, e + 48), 65u);
  EXPECT_EQ(Get32(b, e + 52), 33u);
  EXPECT_EQ(Get32(b, e + 56), 0u);
  // Mask 0 writes no runs, so the second head follows the first directly.
  EXPECT_EQ(heads[1].offset, e + 8 + heads[0].size);
  const size_t h = heads[1].offset;
  EXPECT_EQ(heads[1].size, 72u + 4);
  EXPECT_EQ(Get32(b, h + 8), 1u);
  EXPECT_EQ(Get16(b, h + 12), 1);  // runs follow
  EXPECT_EQ(Get16(b, h + 14), 0);
  EXPECT_EQ(Get32(b, h + 16), 64u);
  EXPECT_EQ(Get32(b, h + 20), 64u);
  EXPECT_EQ(Get32(b, h + 24), 2u);
  EXPECT_EQ(Get32(b, h + 28), 2u);
  EXPECT_EQ(Get32(b, h + 32), 70u);
  EXPECT_EQ(Get32(b, h + 36), 65u);
  EXPECT_EQ(int32_t(Get32(b, h + 40)), -3);
  EXPECT_EQ(Get32(b, h + 44), 5u);
  EXPECT_EQ(Get32(b, h + 48), 65u);
  EXPECT_EQ(Get32(b, h + 52), 33u);
  EXPECT_EQ(Get32(b, h + 56), 0u);  // a mask's store starts unselected
  // "ab" plus its zero gives a name length of 3.
  EXPECT_EQ(Get16(b, h + 60), 3);
  EXPECT_EQ(Get16(b, h + 62), 0);
  // Bytes 64 to 79 are reserved zeros in a mask head.
  for (size_t i = h + 64; i < h + 80; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[h + 80])), "ab");
  // Runs: tile 0 compressed (64 x 64 one-byte values), tiles 1..3 uniform.
  ASSERT_EQ(runs.size(), 2u);
  const size_t r0 = runs[0].offset, r1 = runs[1].offset;
  EXPECT_EQ(r0, h + 8 + heads[1].size);
  EXPECT_EQ(Get32(b, r0 + 8), 64u);
  EXPECT_EQ(Get32(b, r0 + 12), 64u);
  EXPECT_EQ(Get32(b, r0 + 16), 1u);
  EXPECT_EQ(Get32(b, r0 + 20), 1u);
  // One tile of 64 x 64 one-byte values gives 4096 expanded bytes.
  EXPECT_EQ(Get32(b, r0 + 28), 4096u);
  std::vector<uint8_t> raw(4096);
  ASSERT_EQ(Expand(&b[r0 + 40], Get32(b, r0 + 24), raw.data(), raw.size()), GfxResult::Ok);
  EXPECT_EQ(raw[64 + 9], 10);  // row 1, column 9
  // Row 0 of tile 0 was never painted, so it expands to 0.
  EXPECT_EQ(raw[9], 0);
  EXPECT_EQ(Get32(b, r1 + 8), 64u);
  EXPECT_EQ(Get32(b, r1 + 16), 2u);
  EXPECT_EQ(Get32(b, r1 + 20), 3u);
  EXPECT_EQ(Get32(b, r1 + 24), 0u);
  // Uniform mask tiles still take 4 bytes each: 3 tiles give 12.
  EXPECT_EQ(Get32(b, r1 + 28), 12u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Get32(b, r1 + 40 + 4 * i), 0u) << i;
}

// --- damaged files ---------------------------------------------------------------------------

std::vector<uint8_t> SmallFile() {
  // The small picture has two layers and two masks at 40 x 24; every damage test mutates a copy of
  // this file.
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  return Written(p, kAll);
}

TEST(NativeDamage, TruncationAnywhereIsReportedNeverCrashes) {
  const std::vector<uint8_t> full = SmallFile();
  // Tries every prefix shorter than the whole file, including the empty one.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    RecordingNotifySink notes;
    std::vector<uint8_t> part(full.begin(), full.begin() + std::ptrdiff_t(cut));
    Loaded l;
    LoadBytes(part, l);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_NE(l.result.status, kFileOk);
    // The file is opened only once the 56 bytes of id, size and header are present.
    EXPECT_EQ(l.result.opened, cut >= 56);
    if (cut < 56) {
      EXPECT_EQ(l.result.status, kFileShortRead);
      continue;
    }
    // A load that opened still leaves at least one layer, and its last warning names the final
    // status.
    EXPECT_GE(l.paper.LayerCount(), 1);
    ASSERT_FALSE(notes.warnings.empty());
    EXPECT_EQ(notes.warnings.back(),
              "読み込み中にエラーが検出されました! (err=" + std::to_string(l.result.status) + ")");
  }
}

// One damage: a label, a mutation of the good bytes, the expected status, whether the file counts
// as opened, and the exact warnings.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  int32_t status;
  bool opened;
  std::vector<std::string> warnings;
};

// Returns the offset of the n-th block (counting from 0) with the given id; n is counted down on
// each match. Without a match the test fails and 0 is returned, so any mutation then lands on the
// header.
size_t Nth(const std::vector<uint8_t>& file, const std::string& id, int n = 0) {
  for (const auto& b : WalkBlocks(file))
    if (b.id == id && n-- == 0) return b.offset;
  ADD_FAILURE() << "no block " << id;
  return 0;
}

TEST(NativeDamage, EachFaultHasItsCodeAndMessage) {
  const std::string err = "読み込み中にエラーが検出されました! (err=";
  // Header faults refuse the file before it is opened and raise no warning; later faults open it
  // and report both a block-specific message and the general one.
  const DamageCase cases[] = {
      {"missing header", [](auto& b) { b.erase(b.begin(), b.begin() + 56); }, kFileBadId, false, {}},
      {"header size", [](auto& b) { Put32(b, 4, 44); }, kFileBadSize, false, {}},
      {"version above 1", [](auto& b) { Put32(b, 16, 2); }, kFileNewerVersion, false, {}},
      {"10001 wide", [](auto& b) { Put32(b, 8, 10001); }, kFileTooLarge, false, {}},
      {"0 high", [](auto& b) { Put32(b, 12, 0); }, kFileTooLarge, false, {}},
      {"negative wide", [](auto& b) { Put32(b, 8, 0xFFFFFFF0u); }, kFileTooLarge, false, {}},
      {"block size past the end",
       [](auto& b) { Put32(b, Nth(b, "TMSK", 1) + 4, 0xFFFFFFF0u); },
       kFilePastEnd,
       true,
       {"ﾏｽｸの読み込みに失敗しました! (err=11)", err + "11)"}},
      {"layer count disagrees", [](auto& b) { Put16(b, 40, 3); }, kFileBadSize, true, {err + "17)"}},
      {"layer reader version 2",
       [](auto& b) { Put16(b, Nth(b, "TLYR", 1) + 62, 2); },
       kFileNewerVersion,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=12)", err + "12)"}},
      {"run tile count beyond the layer",
       [](auto& b) { Put32(b, Nth(b, "TBIM") + 20, 1000); },
       kFileLayerRunSizes,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=25)", err + "25)"}},
      {"run of zero tiles",
       [](auto& b) { Put32(b, Nth(b, "TBIM") + 20, 0); },
       kFileLayerRunCount,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=23)", err + "23)"}},
      {"run of unknown kind",
       [](auto& b) { Put32(b, Nth(b, "TBIM") + 16, 3); },
       kFileLayerRunKind,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=24)", err + "24)"}},
      {"compressed run that does not expand",
       [](auto& b) {
         const size_t r = Nth(b, "TBIM");
         ASSERT_EQ(Get32(b, r + 16), 1u);
         // Flips the first 8 compressed bytes so that expansion fails.
         for (size_t i = r + 40; i < r + 48; ++i) b[i] ^= 0x5A;
       },
       kFileLayerRunSizes,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=25)", err + "25)"}},
      {"run tile geometry",
       [](auto& b) { Put32(b, Nth(b, "TBIM") + 8, 64); },
       kFileLayerGeometry,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=22)", err + "22)"}},
      {"view narrower than the picture",
       [](auto& b) { Put32(b, Nth(b, "TLYR", 1) + 48, 39); },
       kFileLayerGeometry,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=22)", err + "22)"}},
      {"columns disagree with the store",
       [](auto& b) { Put32(b, Nth(b, "TLYR") + 24, 5); },
       kFileLayerGeometry,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=22)", err + "22)"}},
      {"view position far outside the store",
       [](auto& b) { Put32(b, Nth(b, "TLYR", 1) + 40, 0x40000000); },
       kFileLayerGeometry,
       true,
       {"ﾚｲﾔの読み込みに失敗しました! (err=22)", err + "22)"}},
      {"mask version",
       [](auto& b) { Put16(b, Nth(b, "TMSK") + 62, 1); },
       kFileNewerVersion,
       true,
       {"ﾏｽｸの読み込みに失敗しました! (err=12)", err + "12)"}},
      {"mask run count beyond the mask",
       [](auto& b) { Put32(b, Nth(b, "TBMK") + 20, 2); },
       kFileMaskRunSizes,
       true,
       {"ﾏｽｸの読み込みに失敗しました! (err=33)", err + "33)"}},
      {"run block outside a layer",
       [](auto& b) {
         test::Bytes x;
         // A well-formed run appended after the last mask, so no layer head precedes it.
         x.text("TBIM").u32(32 + 4).u32(32).u32(32).u32(2).u32(1).u32(0).u32(4).zeros(8).u32(0);
         b.insert(b.end(), x.b.begin(), x.b.end());
       },
       kFileStrayRun,
       true,
       {err + "2)"}},
      {"event data without a recorder to take it",
       [](auto& b) {
         test::Bytes x;
         // LoadBytes passes no event data object, so an event block cannot be taken.
         x.text("TEVP").u32(48).i32(40).i32(24).zeros(40);
         b.insert(b.end(), x.b.begin(), x.b.end());
       },
       kFileNoRecorder,
       true,
       {kEventBlockFailedText, err + "40)"}},
      {"two unknown blocks",
       [](auto& b) {
         test::Bytes x;
         // ABCD has a 4-byte payload and WXYZ none; one warning counts both and names the last id.
         x.text("ABCD").u32(4).u32(0).text("WXYZ").u32(0);
         b.insert(b.end(), x.b.begin(), x.b.end());
       },
       kFileBadId,
       true,
       {"2個の未知のデータブロックを無視しました!  (id = WXYZ)", err + "16)"}},
  };
  const std::vector<uint8_t> good = SmallFile();
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an untouched copy of the good file.
    std::vector<uint8_t> b = good;
    c.damage(b);
    RecordingNotifySink notes;
    Loaded l;
    LoadBytes(b, l);
    EXPECT_EQ(l.result.status, c.status);
    EXPECT_EQ(l.result.opened, c.opened);
    EXPECT_EQ(notes.warnings, c.warnings);
    // An opened file still keeps at least one layer and one mask.
    if (c.opened) {
      EXPECT_GE(l.paper.LayerCount(), 1);
      EXPECT_GE(l.paper.Masks().Count(), 1);
    }
  }
}

TEST(NativeDamage, ALayerThatFailsLeavesTheOthersAndTheActiveIndexIsClamped) {
  std::vector<uint8_t> b = SmallFile();
  Put16(b, Nth(b, "TLYR", 1) + 62, 2);  // the top layer is refused
  Put16(b, 32, 7);                      // the active layer beyond anything read
  Put16(b, 34, 9);                      // and the active mask
  RecordingNotifySink notes;
  Loaded l;
  LoadBytes(b, l);
  EXPECT_EQ(l.result.status, kFileNewerVersion);
  // Only the bottom layer survives once the top one is refused.
  ASSERT_EQ(l.paper.LayerCount(), 1);
  // The active layer 7 is clamped to 0, and the active mask 9 to 1, the last of the two masks.
  EXPECT_EQ(l.paper.ActiveIndex(), 0);
  EXPECT_EQ(l.paper.Masks().ActiveIndex(), 1);
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  // BuildSmallPicture gives the same pixels each time, so the surviving layer must match a fresh
  // build exactly.
  EXPECT_EQ(test::CountPixelDifferences(*p.Layer(0)->pixels, *l.paper.Layer(0)->pixels), 0);
}

// Faults after which the loop meets the rest of the damaged block as further blocks: the first
// failure is the result and the first message names it.
TEST(NativeDamage, SizesAndCountsOfHeadsAndRunsAreChecked) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t status;
    std::string firstWarning;
  } cases[] = {
      {"layer head shorter than its record", [](auto& b) { Put32(b, Nth(b, "TLYR", 1) + 4, 40); },
       kFileBadSize, "ﾚｲﾔの読み込みに失敗しました! (err=17)"},
      {"run block shorter than its head", [](auto& b) { Put32(b, Nth(b, "TBIM") + 4, 16); }, kFileBadSize,
       "ﾚｲﾔの読み込みに失敗しました! (err=17)"},
      {"uniform values beyond their block",
       [](auto& b) {
         const size_t r = Nth(b, "TBIM", 2);
         // Run 2 covers the four uniform tiles.
         ASSERT_EQ(Get32(b, r + 16), 2u);
         ASSERT_EQ(Get32(b, r + 20), 4u);
         // The size now leaves room for only two of the four 4-byte values.
         Put32(b, r + 4, 32 + 8);  // room for two of the four values
       },
       kFileLayerRunSizes, "ﾚｲﾔの読み込みに失敗しました! (err=25)"},
      {"compressed count of zero", [](auto& b) { Put32(b, Nth(b, "TBIM") + 24, 0); }, kFileLayerRunSizes,
       "ﾚｲﾔの読み込みに失敗しました! (err=25)"},
      {"compressed count beyond the block",
       [](auto& b) {
         const size_t r = Nth(b, "TBIM");
         // One byte more than the room after the 32-byte run head.
         Put32(b, r + 24, Get32(b, r + 4) - 32 + 1);
       },
       kFileLayerRunSizes, "ﾚｲﾔの読み込みに失敗しました! (err=25)"},
      {"expanded count that is not 4096 a tile",
       [](auto& b) {
         const size_t r = Nth(b, "TBIM");
         // Subtracting 4 leaves a count that no number of 4096-byte tiles makes.
         Put32(b, r + 28, Get32(b, r + 28) - 4);
       },
       kFileLayerRunSizes, "ﾚｲﾔの読み込みに失敗しました! (err=25)"},
      {"mask head shorter than its record", [](auto& b) { Put32(b, Nth(b, "TMSK") + 4, 64); }, kFileBadSize,
       "ﾏｽｸの読み込みに失敗しました! (err=17)"},
      {"mask tiles of 32", [](auto& b) { Put32(b, Nth(b, "TMSK") + 16, 32); }, kFileMaskGeometry,
       "ﾏｽｸの読み込みに失敗しました! (err=30)"},
      {"mask run tiles of 32", [](auto& b) { Put32(b, Nth(b, "TBMK") + 8, 32); }, kFileMaskGeometry,
       "ﾏｽｸの読み込みに失敗しました! (err=30)"},
      {"mask run of zero tiles", [](auto& b) { Put32(b, Nth(b, "TBMK") + 20, 0); }, kFileMaskRunCount,
       "ﾏｽｸの読み込みに失敗しました! (err=31)"},
      {"mask run of unknown kind", [](auto& b) { Put32(b, Nth(b, "TBMK") + 16, 7); }, kFileMaskRunKind,
       "ﾏｽｸの読み込みに失敗しました! (err=32)"},
  };
  const std::vector<uint8_t> good = SmallFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.damage(b);
    RecordingNotifySink notes;
    Loaded l;
    LoadBytes(b, l);
    EXPECT_EQ(l.result.status, c.status);
    EXPECT_TRUE(l.result.opened);
    ASSERT_FALSE(notes.warnings.empty());
    // The first warning names the first failure; the last one gives the overall status.
    EXPECT_EQ(notes.warnings.front(), c.firstWarning);
    EXPECT_EQ(notes.warnings.back(),
              "読み込み中にエラーが検出されました! (err=" + std::to_string(c.status) + ")");
  }
}

TEST(NativeDamage, MissingOrUnopenableFilesAreNotOpened) {
  ScratchDir dir;
  struct Case {
    std::string path;
    int32_t status;
  } cases[] = {{dir.File("none.tci"), kFileMissing}, {dir.File(""), kFileOpenFailed}};
  for (const auto& c : cases) {
    Loaded l;
    l.result = LoadNativeFile(c.path, l.paper, l.flow);
    EXPECT_EQ(l.result.status, c.status) << c.path;
    EXPECT_FALSE(l.result.opened);
  }
  // The message puts the path, a carriage return and the text with the error code together.
  EXPECT_EQ(OpenFailedMessage("/tmp/a.tci", 4), "/tmp/a.tci\rのオープンに失敗しました!  (err=4)");
}

TEST(NativeDamage, FieldsCannotDriveHugeAllocations) {
  // Sizes that would ask for gigabytes are refused before anything is allocated (the sanitizer
  // build would report an allocation that large).
  const std::vector<uint8_t> good = SmallFile();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t status;
  } cases[] = {
      {"compressed run of a million tiles",
       [](auto& b) {
         const size_t r = Nth(b, "TBIM");
         // The expanded count, 4,096,000,000, fits in 32 bits and agrees with the tile count, so
         // only a size bound can refuse the run.
         Put32(b, r + 20, 1000000);
         Put32(b, r + 28, 1000000u * 4096u);
       },
       kFileLayerRunSizes},
      {"store of 2^30 pixels",
       [](auto& b) {
         const size_t r = Nth(b, "TLYR");
         // Store width 2^30 with a matching column count of 2^30 / 32, so only the size limit
         // refuses it.
         Put32(b, r + 32, 1u << 30);
         Put32(b, r + 24, (1u << 30) / 32);
       },
       kFileLayerGeometry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.damage(b);
    RecordingNotifySink notes;
    Loaded l;
    LoadBytes(b, l);
    EXPECT_EQ(l.result.status, c.status);
    EXPECT_TRUE(l.result.opened);
  }
  // The preview reader checks the same thumbnail fields.
  std::vector<uint8_t> b = good;
  // A thumbnail that claims 0xFFFFFFFF expanded bytes.
  Put32(b, Nth(b, "TTNL") + 36, 0xFFFFFFFFu);
  MemorySource src(b);
  TMTC image;
  int32_t w = 0, h = 0;
  EXPECT_EQ(ReadThumbnailFrom(src, image, w, h), kFileBadSize);
}

// --- saving ------------------------------------------------------------------------------------

TEST(NativeSave, FailedWriteLeavesTheOldFileByteIdentical) {
  RecordingNotifySink notes;
  TPaper p;
  TFlowImage f(p);
  test::BuildRichPicture(p, f);
  ScratchDir dir;
  const std::string path = dir.File("pic.tci");
  const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  // The old content the failed save must leave untouched.
  ASSERT_TRUE(WriteFileAtomic(path, old.data(), old.size()));
  // Writes past 16 KiB fail as on a full disk (the limit stops the temporary file midway).
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, writing past the limit makes the write fail instead of ending the
  // process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16384;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const NativeSaveResult r = SaveNativeFile(path, p, kAll);
  // The limit and the signal are restored before any check, so a failing expectation cannot leave
  // them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.status, kFileShortWrite);
  std::vector<uint8_t> now;
  ASSERT_TRUE(ReadWholeFile(path, now));
  EXPECT_EQ(now, old);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pic.tci"});
  ASSERT_FALSE(notes.warnings.empty());
  // The first warning starts with the layer prefix and carries status 8, kFileShortWrite.
  EXPECT_EQ(notes.warnings.front().rfind("ﾚｲﾔ (\"", 0), 0u) << notes.warnings.front();
  EXPECT_NE(notes.warnings.front().find("の保存に失敗しました! (err=8)"), std::string::npos);
  // With room again the same save replaces the file.
  EXPECT_TRUE(SaveNativeFile(path, p, kAll).saved);
  ASSERT_TRUE(ReadWholeFile(path, now));
  EXPECT_EQ(now, Written(p, kAll));
}

TEST(NativeSave, ALayerTheFileCannotHoldFailsTheSaveAndIsCutOut) {
  RecordingNotifySink notes;
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  // A store wider than any picture a reader accepts.
  ASSERT_TRUE(p.Layer(1)->pixels->Create(kNativeMaxSide + 1, 40));
  MemorySink sink;
  const NativeSaveResult r = WriteNativeFile(sink, p, kAll);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.status, kFileLayerGeometry);
  // The warning names the failed layer "top" and status 22.
  EXPECT_EQ(notes.warnings, std::vector<std::string>{"ﾚｲﾔ (\"top\") の保存に失敗しました! (err=22)"});
  // The failed layer left nothing behind: the masks follow the first layer's runs directly.
  const auto blocks = WalkBlocks(sink.bytes);
  int layers = 0;
  for (const auto& b : blocks) layers += b.id == "TLYR";
  // The bytes of the failed layer were removed, leaving only the bottom layer's head.
  EXPECT_EQ(layers, 1);
  ScratchDir dir;
  const std::string path = dir.File("x.tci");
  EXPECT_FALSE(SaveNativeFile(path, p, kAll).saved);
  // A failed save to disk leaves no file at all.
  EXPECT_TRUE(dir.Entries().empty());
}

// A sink whose n-th write stops halfway, as on a full disk.
class FlakySink : public MemorySink {
 public:
  // failingWrite is the 1-based index of the write that fails.
  explicit FlakySink(int failingWrite) : failing_(failingWrite) {}
  bool Write(const void* data, size_t n) override {
    // Writes other than the chosen one pass through unchanged; the chosen one stores only half its
    // bytes and reports failure.
    if (++writes_ != failing_) return MemorySink::Write(data, n);
    MemorySink::Write(data, n / 2);
    return false;
  }

 private:
  int failing_, writes_ = 0;
};

TEST(NativeSave, AThumbnailThatCannotBeWrittenIsLeftOutALayerFailsTheSave) {
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  const std::string layer0 = p.Layer(0)->name;
  {
    // Write 2 is the thumbnail: cut out again, its flag cleared, the rest saved.
    RecordingNotifySink notes;
    FlakySink sink(2);
    const NativeSaveResult r = WriteNativeFile(sink, p, kAll);
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.status, kFileShortWrite);
    EXPECT_EQ(r.contents, kNativeLayers | kNativeMasks);
    // The partial thumbnail bytes were removed, so the bytes equal a save that never asked for
    // one.
    EXPECT_EQ(sink.bytes, Written(p, kNativeLayers | kNativeMasks));
    // Losing the thumbnail raises no warning; only the status tells of it.
    EXPECT_TRUE(notes.warnings.empty());
  }
  {
    // Write 3 is the first layer's head: the save fails and says which layer.
    RecordingNotifySink notes;
    FlakySink sink(3);
    const NativeSaveResult r = WriteNativeFile(sink, p, kAll);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.status, kFileShortWrite);
    EXPECT_EQ(notes.warnings,
              std::vector<std::string>{"ﾚｲﾔ (\"" + layer0 + "\") の保存に失敗しました! (err=8)"});
  }
}

// --- image blocks and thumbnails -------------------------------------------------------------

TEST(ImageBlock, AFailedWriteLeavesNoPartOfTheBlock) {
  // 3 x 2 pixels of 4 bytes each.
  std::vector<uint8_t> pixels(3 * 2 * 4, 0x42);
  ImageDescriptor d;
  d.width = 3;
  d.height = 2;
  FlakySink sink(2);
  // This is write 1, so the block's first write, number 2, is the one that fails.
  ASSERT_TRUE(sink.Write("TPIM", 4));
  EXPECT_EQ(WriteImageBlock(sink, d, pixels), kFileShortWrite);
  // The half-written block was removed, leaving only the four bytes written before it.
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{'T', 'P', 'I', 'M'}));
  // Later writes pass, since only write 2 fails.
  EXPECT_EQ(WriteImageBlock(sink, d, pixels), kFileOk);
  std::vector<uint8_t> block;
  ASSERT_EQ(EncodeImageBlock(d, pixels, block), kFileOk);
  // Streaming the block and encoding it in memory give the same bytes.
  EXPECT_EQ(std::vector<uint8_t>(sink.bytes.begin() + 4, sink.bytes.end()), block);
}

TEST(ImageBlock, ScrambleIsUndoneAndWorksPerChunk) {
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  // Worked by hand on 9 bytes: groups of 4 reversed (the ninth stays), then bytes 0, 4 and 8
  // XORed with ~0x0F = 0xF0.
  std::vector<uint8_t> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
  ScrambleBytes(nine, 4, 0x0F, 3);
  EXPECT_EQ(nine, (std::vector<uint8_t>{4 ^ 0xF0, 3, 2, 1, 8 ^ 0xF0, 7, 6, 5, 9 ^ 0xF0}));
  // Each tuple gives group size, key and stride. Scrambling must change the data and unscrambling
  // must restore it.
  for (auto [g, k, s] : {std::tuple{4, 0x5A, 3}, {3, 0, 0}, {1, 0x00, 7}, {7, 0x11, 255}}) {
    std::vector<uint8_t> x = bytes;
    ScrambleBytes(x, uint8_t(g), uint8_t(k), uint8_t(s));
    EXPECT_NE(x, bytes);
    UnscrambleBytes(x, uint8_t(g), uint8_t(k), uint8_t(s));
    EXPECT_EQ(x, bytes);
  }
  // Each 16384-byte chunk starts its groups afresh: a group of 3 does not straddle chunks.
  std::vector<uint8_t> y(16385, 0);
  y[16383] = 1;
  y[16384] = 2;
  ScrambleBytes(y, 3, 0xFF, 255);  // key 0xFF: the XOR is with 0
  EXPECT_EQ(y[16383], 1);          // 16383 = 3 * 5461: a lone byte after the last group
  EXPECT_EQ(y[16384], 2);
}

TEST(ImageBlock, ThumbnailFitsTheBox) {
  struct Case {
    int32_t w, h, tw, th;
  } cases[] = {{100, 100, 256, 256}, {65, 33, 256, 129}, {33, 65, 129, 256},    {10000, 1, 256, 1},
               {1, 10000, 1, 256},   {3, 2, 256, 170},   {4000, 4000, 256, 256}};
  for (const auto& c : cases) {
    int32_t tw = 0, th = 0;
    ThumbnailSize(c.w, c.h, tw, th);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
  }
}

TEST(ImageBlock, RoundTripAndDamagedDescriptors) {
  std::vector<uint8_t> pixels(7 * 5 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + 1);
  for (uint16_t version : {uint16_t(1), uint16_t(2)}) {
    ImageDescriptor d;
    d.version = version;
    d.width = 7;
    d.height = 5;
    d.sourceWidth = 70;
    d.sourceHeight = 50;
    std::vector<uint8_t> block;
    ASSERT_EQ(EncodeImageBlock(d, pixels, block), kFileOk);
    MemorySource src(block);
    BlockReader r(src);
    ImageDescriptor got;
    std::vector<uint8_t> out;
    ASSERT_EQ(ReadImageBlock(r, got, out), kFileOk);
    EXPECT_EQ(out, pixels);
    EXPECT_EQ(got.sourceWidth, 70);
    // A good read leaves the reader at the end of the block.
    EXPECT_EQ(r.Position(), block.size());
    struct Case {
      size_t at;
      uint32_t value;
      int width;  // bytes
      int32_t status;
    } cases[] = {
        {0, 0x4D4E5454, 4, kFileBadId},  // "TTNM"
        {8, 3, 2, kFileBadDescriptor},     {10, 1, 2, kFileBadFormat},
        {24, 8, 4, kFileBadSize},  // width disagrees with the expanded count
        {24, 0, 4, kFileBadSize},          {36, 0xFFFFFFFF, 4, kFileBadSize},
        {32, 0x7FFFFFFF, 4, kFileBadSize},                              // stored longer than the block
        {4, 0x7FFFFFF0, 4, kFilePastEnd},  {15, 255, 1, kFileBadSize},  // more extra bytes than stored bytes
    };
    // Each case changes a field 1, 2 or 4 bytes wide.
    for (const auto& c : cases) {
      std::vector<uint8_t> bad = block;
      if (c.width == 4)
        Put32(bad, c.at, c.value);
      else if (c.width == 2)
        Put16(bad, c.at, uint16_t(c.value));
      else
        bad[c.at] = uint8_t(c.value);
      MemorySource s2(bad);
      BlockReader r2(s2);
      EXPECT_EQ(ReadImageBlock(r2, got, out), c.status) << c.at << " version " << version;
      // A refused block moves the reader back to its start.
      EXPECT_EQ(r2.Position(), 0u);
    }
    // A version-1 payload has no extra bytes.
    if (version == 1) {
      std::vector<uint8_t> bad = block;
      // Offset 15 is the extra-byte count, which version 1 does not allow.
      bad[15] = 1;
      MemorySource s2(bad);
      BlockReader r2(s2);
      EXPECT_EQ(ReadImageBlock(r2, got, out), kFileBadSize);
    }
    // The caller's side limit: a 7 x 5 image is refused below 7.
    for (auto [side, status] : {std::pair{7, kFileOk}, {6, kFileBadSize}}) {
      BlockReader r3(src);
      EXPECT_EQ(ReadImageBlock(r3, got, out, side), status) << side;
    }
  }
}

TEST(FileThumbnail, PreviewOfPictureAndEventFiles) {
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  ScratchDir dir;
  const std::string pic = dir.File("p.tci");
  ASSERT_TRUE(SaveNativeFile(pic, p, kAll).saved);
  TMTC image;
  int32_t w = 0, h = 0;
  // The preview reports the picture size, 40 x 24, and a 256 x 153 image (24 x 256 / 40 = 153.6).
  ASSERT_EQ(ReadFileThumbnail(pic, image, w, h), kFileOk);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(image.Width(), 256);
  EXPECT_EQ(image.Height(), 153);
  TMTC expected;
  // The thumbnail in the file must match one made directly from the picture, pixel for pixel.
  ASSERT_TRUE(MakePictureThumbnail(p, expected));
  int64_t diff = 0;
  for (int32_t y = 0; y < 153; ++y)
    for (int32_t x = 0; x < 256; ++x) diff += *image.Pixel(x, y) != *expected.Pixel(x, y);
  EXPECT_EQ(diff, 0);
  // The top-left thumbnail pixel has full alpha.
  EXPECT_EQ(*image.Pixel(0, 0) >> 24, 0xFFu);
  // An event file: the thumbnail block (version 1 for old streams), then a plain event block
  // naming the picture size.
  std::vector<uint8_t> ev;
  ASSERT_EQ(EncodeThumbnailBlock(p, EventThumbnailVersion(15), ev), kFileOk);
  // EventThumbnailVersion(15) gives version 1.
  EXPECT_EQ(Get16(ev, 8), 1);
  test::Bytes tevs;
  // The event block gives the size 321 x 123 that the preview reports.
  tevs.text("TEVS").u32(32 + 4).i32(321).i32(123).u16(35).u16(0).u16(4).u16(6).u32(1).u32(2).zeros(8).zeros(
      4);
  ev.insert(ev.end(), tevs.b.begin(), tevs.b.end());
  const std::string tes = dir.File("e.tes");
  ASSERT_TRUE(WriteFileAtomic(tes, ev.data(), ev.size()));
  ASSERT_EQ(ReadFileThumbnail(tes, image, w, h), kFileOk);
  EXPECT_EQ(w, 321);
  EXPECT_EQ(h, 123);
  EXPECT_EQ(image.Width(), 256);
  // An event file whose first block after the thumbnail is not an event block.
  test::Bytes odd;
  odd.text("TLYR").u32(0);
  // Keeps the thumbnail and replaces the event block with a layer id.
  std::vector<uint8_t> bad(ev.begin(), ev.end() - std::ptrdiff_t(tevs.size()));
  bad.insert(bad.end(), odd.b.begin(), odd.b.end());
  MemorySource src(bad);
  EXPECT_EQ(ReadThumbnailFrom(src, image, w, h), kFileBadId);
  // A missing file reports kFileMissing from the preview reader as well.
  EXPECT_EQ(ReadFileThumbnail(dir.File("none.tci"), image, w, h), kFileMissing);
}

// --- progress --------------------------------------------------------------------------------

class RecordingProgress : public INativeProgress {
 public:
  // Each call is recorded as one string so that whole sequences can be compared.
  void Begin(const std::string& title, int32_t steps) override {
    calls.push_back("begin " + title + " " + std::to_string(steps));
  }
  void AddSteps(int32_t steps) override { calls.push_back("add " + std::to_string(steps)); }
  void Text(const std::string& text) override { calls.push_back(text); }
  void Step(int32_t steps) override { calls.push_back("step " + std::to_string(steps)); }
  void End() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

class EventsOfSegments : public INativeEventData {
 public:
  // Saving reports no events, yet SaveSteps still adds 3 steps to the progress.
  int32_t SaveEvents(int32_t, int32_t, std::vector<uint8_t>&) override { return kFileNoEvents; }
  int32_t LoadEvents(std::span<const uint8_t>, size_t&) override { return kFileNoRecorder; }
  void DiscardEvents() override {}
  void LoadFinished(bool) override {}
  // The number of steps the save adds for events.
  int32_t SaveSteps() const override { return 3; }
};

TEST(NativeProgress, SaveAndLoadShowTheirStepsAndTexts) {
  RecordingNotifySink notes;
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  const std::string layer0 = p.Layer(0)->name, mask0 = p.Masks().At(0)->displayName,
                    mask1 = p.Masks().At(1)->displayName;
  ScratchDir dir;
  // A file name outside ASCII, which also appears in the dialog titles.
  const std::string path = dir.File("進捗.tci");
  RecordingProgress saving;
  EventsOfSegments events;
  ASSERT_TRUE(SaveNativeFile(path, p, kAll | kNativeEvents, &events, &saving).saved);
  // One step for the thumbnail, one for each of the 2 layers and 2 masks; the events add
  // one step per segment of their store.
  const std::vector<std::string> saved = {"begin 画像保存中 (進捗.tci) 5",
                                          "サムネイルを保存しています...",
                                          "step 1",
                                          layer0 + "を保存しています...",
                                          "step 1",
                                          "topを保存しています...",
                                          "step 1",
                                          mask0 + "を保存しています...",
                                          "step 1",
                                          mask1 + "を保存しています...",
                                          "step 1",
                                          "add 3",
                                          "イベントデータを保存しています...",
                                          "step 3",
                                          "end"};
  EXPECT_EQ(saving.calls, saved);
  // The header announces 2 layers and 2 masks, one step each.
  RecordingProgress loading;
  Loaded l;
  l.result = LoadNativeFile(path, l.paper, l.flow, nullptr, &loading);
  EXPECT_EQ(l.result.status, kFileOk);
  // Masks advance the progress by a step each but show no text while loading.
  const std::vector<std::string> loaded = {"begin 画像ロード中 (進捗.tci) 4",
                                           layer0 + "をロードしています...",
                                           "step 1",
                                           "topをロードしています...",
                                           "step 1",
                                           "step 1",
                                           "step 1",
                                           "end"};
  EXPECT_EQ(loading.calls, loaded);
  // A load that stops at the header opens no dialog.
  RecordingProgress none;
  // 56 bytes give a full header length with a zero id, so the load stops with kFileBadId before
  // any progress call.
  std::vector<uint8_t> bad(56, 0);
  MemorySource src(bad);
  TPaper q;
  TFlowImage g(q);
  EXPECT_EQ(ReadNativeFile(src, q, g, nullptr, "x", &none).status, kFileBadId);
  EXPECT_TRUE(none.calls.empty());
}

// --- what goes into a save -------------------------------------------------------------------

class FailingEvents : public INativeEventData {
 public:
  // status is what SaveEvents returns after appending its partial block.
  explicit FailingEvents(int32_t status) : status_(status) {}
  int32_t SaveEvents(int32_t, int32_t, std::vector<uint8_t>& out) override {
    out.insert(out.end(), {'T', 'E', 'V', 'P'});  // a partial block, cut again by the writer
    return status_;
  }
  int32_t LoadEvents(std::span<const uint8_t>, size_t&) override { return kFileNoRecorder; }
  void DiscardEvents() override {}
  void LoadFinished(bool) override {}

 private:
  int32_t status_;
};

TEST(NativeSave, EventsThatCannotBeWrittenAreLeftOutOfAFileThatIsSaved) {
  TPaper p;
  TFlowImage f(p);
  test::BuildSmallPicture(p, f);
  const std::vector<uint8_t> without = Written(p, kAll);
  // Each status must leave the save successful, report that status and drop the events flag.
  for (int32_t status : {int32_t(kFileBadPackets), int32_t(kFileNoEvents), int32_t(kFileNoMemory)}) {
    FailingEvents events(status);
    MemorySink sink;
    const NativeSaveResult r = WriteNativeFile(sink, p, kAll | kNativeEvents, &events);
    EXPECT_TRUE(r.saved) << status;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.contents, kAll);
    // The same bytes as a save that never asked for events: block cut, flag cleared.
    EXPECT_EQ(sink.bytes, without) << status;
  }
}

TEST(NativeSave, MasksAreSavedWhenThereAreSeveralOrTheSelectionIsInUse) {
  struct Case {
    int32_t extraMasks;
    bool channel, enabled;
    bool masksSaved;
  } cases[] = {
      {0, false, true, false},  // one mask, nothing selected
      {0, true, false, false},  // one mask with a selection that is switched off
      {0, true, true, true},    // the selection is in use
      {1, false, false, true},  // two masks
  };
  for (const Case& c : cases) {
    TPaper p;
    TFlowImage f(p);
    ASSERT_TRUE(p.NewPaper("m", f, false, false, 72, {10, 10}));
    if (c.channel) {
      ASSERT_TRUE(p.Masks().At(0)->CreateChannel(10, 10));
    }
    // Appends extra masks at the end of the list.
    for (int32_t i = 0; i < c.extraMasks; ++i) p.MaskList().InsertNew(p.Masks().Count());
    // Keeps the visibility and sets only whether the selection is enabled.
    p.RestoreSelectionSwitches(p.SelectionVisible(), c.enabled);
    // Masks are saved with several masks, or with a channel while the selection is enabled; a
    // channel alone or a switch alone is not enough.
    const uint32_t contents = DefaultNativeContents(p, false);
    EXPECT_EQ((contents & kNativeMasks) != 0, c.masksSaved) << c.extraMasks << c.channel << c.enabled;
    EXPECT_EQ(contents & (kNativeLayers | kNativeThumbnail), kNativeLayers | kNativeThumbnail);
    // Passing true adds the events flag to the default contents.
    EXPECT_EQ(DefaultNativeContents(p, true) & kNativeEvents, kNativeEvents);
  }
}

TEST(NativeLayout, NamesAreStoredInTheJapaneseCodePage) {
  TPaper p;
  TFlowImage f(p);
  ASSERT_TRUE(p.NewPaper("n", f, false, false, 72, {10, 10}));
  p.Layer(0)->name = "背景";
  std::vector<uint8_t> head;
  EncodeLayerHead(*p.Layer(0), false, head);
  // 80 head bytes plus 8 for the name: 4 name bytes, a zero and 3 bytes of padding.
  ASSERT_EQ(head.size(), 80u + 8);
  // The size word excludes the 8 bytes of id and size.
  EXPECT_EQ(Get32(head, 4), 72u + 8);
  // The stored name length 5 counts the 4 encoded bytes and the zero.
  EXPECT_EQ(Get16(head, 60), 5);
  EXPECT_EQ(std::vector<uint8_t>(head.begin() + 80, head.end()),
            (std::vector<uint8_t>{0x94, 0x77, 0x8C, 0x69, 0, 0, 0, 0}));
  // The clipboard copy of the head carries its mark.
  head.clear();
  EncodeLayerHead(*p.Layer(0), true, head);
  // Passing true sets kLayerClipboardCopy in the flag word at offset 12.
  EXPECT_EQ(Get16(head, 12) & kLayerClipboardCopy, kLayerClipboardCopy);
}

}  // namespace
}  // namespace tintara
