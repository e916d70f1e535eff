// PSD files in and out of a picture: our own files read back exact, hand-made documents of
// every feature the reader maps, and a corpus of damaged files with the codes they give.
#include <gtest/gtest.h>

#include <functional>

#include "PsdTestUtil.h"
#include "files/GfxTestUtil.h"
#include "files/NativeTestUtil.h"
#include "files/PsdFile.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::BuildPsd;
using test::PsdLayerSpec;
using test::PsdSpec;
using test::ScratchDir;

using Loaded = test::PsdLoaded;

// Reads the bytes through a memory source into the paper and flow that `out` owns, under the title
// "loaded"; the status, the damage and whether the file opened all land in `out.result` for the
// test to check.
void LoadBytes(const std::vector<uint8_t>& bytes, Loaded& out) {
  MemorySource src(bytes);
  out.result = ReadPsdFile(src, out.paper, out.flow, "loaded");
}

// A failed read only records a failure and returns an empty vector, so the comparison that follows
// fails too rather than the test stopping here.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// Version 6 unless a test asks otherwise; the generation tests pass 4 and 5. The bytes come back
// even when the write reports an error, so the failure shows up at the call site's own checks as
// well.
std::vector<uint8_t> Written(TPaper& p, int32_t version = 6) {
  MemorySink sink;
  EXPECT_EQ(WritePsdFile(sink, p, version), kFileOk);
  return sink.bytes;
}

// A picture of what a PSD keeps: modes, opacities, a hidden and a protected layer, a layer
// reaching outside the paper, names of every kind, and two masks (one offset and reaching out).
void BuildPicture(TPaper& p, TFlowImage& f) {
  ASSERT_TRUE(p.NewPaper("psd", f, true, true, 150, {45, 30}));
  // The background is noise with seed 3 across the whole 45 × 30 paper, so every pixel differs and
  // any misplaced byte shows up in the round trip.
  test::PaintNoise(*p.Layer(0)->pixels, {0, 0, 45, 30}, 3);
  p.Layer(0)->name = "背景";
  // One row per layer added above the background: its blend mode, opacity, visibility and
  // protection, its store size, and where the store sits relative to the paper.
  struct L {
    int32_t mode;
    uint8_t opacity;
    bool visible, protect;
    int32_t w, h, vx, vy;
    std::string name;
  };
  // The 300-byte name is longer than a Pascal name's 255, and the last name has 160 single-byte
  // characters plus two multibyte ones. The 70 × 50 layer at view 10, 12 reaches past the paper on
  // every side.
  const L layers[] = {
      {kModeMultiply, 200, true, false, 45, 30, 0, 0, "乗算のレイヤ"},
      {kModeScreen, 255, false, true, 45, 30, 0, 0, ""},
      {kModeOverlay, 90, true, false, 70, 50, 10, 12, std::string(300, 'n')},
      {kModeDifference, 255, true, false, 45, 30, 0, 0,
       std::string(100, 'x') + std::string(60, 'y') + "あい"},
  };
  for (const L& l : layers) {
    // Inserting at LayerCount() puts each layer on top of the others, so `at` runs 1 to 4; a
    // negative index means the add failed.
    const int32_t at = p.AddLayer(p.LayerCount(), {l.w, l.h}, l.visible, l.opacity, l.mode);
    ASSERT_GE(at, 0);
    CLayerData& d = *p.Layer(at);
    d.viewX = l.vx;
    d.viewY = l.vy;
    d.protectAlpha = l.protect;
    d.name = l.name;
    // Each layer gets its own noise, offset by its index and seeded with it, so no two layers
    // match by chance.
    test::PaintNoise(*d.pixels, {at, 2 * at, 30, 20}, uint32_t(at));
    // The bottom five rows of each store get a colour with alpha 0x80, so partial transparency and
    // blending go through the file as well.
    test::PaintFlat(*d.pixels, {0, l.h - 5, l.w, 5}, 0x80102030u);
    d.pixels->Compact();
  }
  CMaskMngr& masks = p.MaskList();
  CMaskData& m0 = *masks.At(0);
  EXPECT_TRUE(m0.CreateChannel(45, 30));
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 45; ++x) m0.channel->SetPixel(x, y, uint8_t(x * 5 + y));
  // InsertNew returns the index it filled, so `m1` is the new mask at position 1.
  CMaskData& m1 = *masks.At(masks.InsertNew(1));
  m1.displayName = "選択範囲";
  EXPECT_TRUE(m1.CreateChannel(20, 50));
  m1.offsetX = -30;  // covers paper x 30..49
  m1.offsetY = 5;    // covers paper y -5..44
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 20; ++x) m1.channel->SetPixel(x, y, uint8_t(200 + x));
  masks.InsertNew(2);  // an empty one: nothing to write
  // The hidden, protected, nameless layer is made active, and the load must return index 2.
  p.ActivateLayer(f, 2);
  // Recomposing here makes the composite the writer stores, and that the test compares against,
  // match the layers as they now are.
  p.RecompositeAll(true);
}

TEST(PsdRoundTrip, LayersMasksAndCompositeComeBack) {
  // The sink records warnings raised while it lives, so it must exist before the load for the
  // empty check to mean anything.
  RecordingNotifySink notes;
  TPaper p;
  TFlowImage f(p);
  BuildPicture(p, f);
  Loaded l;
  LoadBytes(Written(p), l);
  ASSERT_TRUE(l.result.opened);
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.damage, 0);
  EXPECT_TRUE(notes.warnings.empty());
  const TPaper& q = l.paper;
  EXPECT_EQ(q.Width(), 45);
  EXPECT_EQ(q.Height(), 30);
  EXPECT_EQ(q.Dpi(), 150);
  EXPECT_FALSE(q.PaperColorOn());
  ASSERT_EQ(q.LayerCount(), p.LayerCount());
  EXPECT_EQ(q.ActiveIndex(), 2);
  for (int32_t i = 0; i < p.LayerCount(); ++i) {
    SCOPED_TRACE(i);
    const CLayerData& a = *p.Layer(i);
    const CLayerData& b = *q.Layer(i);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.opacity, a.opacity);
    EXPECT_EQ(b.visible, a.visible);
    EXPECT_EQ(b.protectAlpha, a.protectAlpha);
    EXPECT_EQ(b.viewX, a.viewX);
    EXPECT_EQ(b.viewY, a.viewY);
    // Zero differences means every pixel of the store, including the translucent band and the part
    // outside the paper, came back exact.
    EXPECT_EQ(test::CountPixelDifferences(*a.pixels, *b.pixels), 0);
  }
  // Names: as they were, a nameless layer by its number, long ones whole through 'luni'.
  EXPECT_EQ(q.Layer(0)->name, "背景");
  EXPECT_EQ(q.Layer(1)->name, "乗算のレイヤ");
  // A layer with no name loads under its number: the written layer's id plus one, inside the
  // brackets.
  EXPECT_EQ(q.Layer(2)->name, "(ﾚｲﾔ " + std::to_string(p.Layer(2)->id + 1) + ")");
  EXPECT_EQ(q.Layer(3)->name, std::string(300, 'n'));
  EXPECT_EQ(q.Layer(4)->name, p.Layer(4)->name);
  // The two masks with a selection, picture-sized, then a new empty one that is active.
  ASSERT_EQ(q.Masks().Count(), 3);
  EXPECT_EQ(q.Masks().ActiveIndex(), 2);
  EXPECT_FALSE(q.Masks().At(2)->HasChannel());
  EXPECT_TRUE(q.SelectionVisible());
  EXPECT_TRUE(q.SelectionEnabled());
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const CMaskData& a = *p.Masks().At(k);
    const CMaskData& b = *q.Masks().At(k);
    EXPECT_EQ(b.displayName, a.displayName);
    int64_t diff = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 45; ++x) diff += a.CoverageAt(x, y) != b.CoverageAt(x, y);
    EXPECT_EQ(diff, 0);
  }
  int64_t diff = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 45; ++x) diff += *p.Composite().Pixel(x, y) != *q.Composite().Pixel(x, y);
  EXPECT_EQ(diff, 0);
}

TEST(PsdRoundTrip, DitherTravelsAsDissolveAndGroupsAreWrittenFlat) {
  TPaper p;
  TFlowImage f(p);
  ASSERT_TRUE(p.NewPaper("d", f, false, false, 72, {16, 8}));
  // Inserted at index 1, directly above the background, in screen mode at opacity 77.
  const int32_t at = p.AddLayer(1, {16, 8}, true, 77, kModeScreen);
  CLayerData& l = *p.Layer(at);
  l.ditherOn = 1;
  l.ditherAmount = 128;
  // The group level is set so the test can show that the file records no folder for it.
  l.SetGroupLevel(1);
  const std::vector<uint8_t> bytes = Written(p);
  PsdDocument doc;
  MemorySource src(bytes);
  ASSERT_EQ(ReadPsdStructure(src, doc), 0);
  ASSERT_EQ(doc.layers.size(), 2u);
  // The dither amount is written as a dissolve layer's opacity, so 128 stands in place of the
  // layer's own 77.
  EXPECT_EQ(doc.layers[1].key, kPsdDissolveKey);
  EXPECT_EQ(doc.layers[1].opacity, 128);
  EXPECT_EQ(doc.layers[1].section, PsdSection::kLayer);
  Loaded back;
  LoadBytes(bytes, back);
  ASSERT_EQ(back.paper.LayerCount(), 2);
  const CLayerData& b = *back.paper.Layer(1);
  EXPECT_EQ(b.ditherOn, 1);
  EXPECT_EQ(b.ditherAmount, 128);
  // The loaded layer takes opacity 255 and normal mode, not the saved 77 and screen: a dissolve
  // layer reads back as dither alone.
  EXPECT_EQ(b.opacity, 255);
  EXPECT_EQ(b.mode, kModeNormal);
  EXPECT_EQ(b.groupLevel, 0);
}

TEST(PsdRoundTrip, OlderGenerationsGoWithoutUnicodeBlocks) {
  TPaper p;
  TFlowImage f(p);
  BuildPicture(p, f);
  // For each older version, the structure is read back without building a picture, so the records
  // can be checked as they were written.
  for (const int32_t version : {4, 5}) {
    PsdDocument doc;
    const std::vector<uint8_t> bytes = Written(p, version);
    MemorySource src(bytes);
    ASSERT_EQ(ReadPsdStructure(src, doc), 0);
    // Layer 1 has a name, but only version 5 and later write the long name and the layer number.
    EXPECT_EQ(doc.layers[1].hasLongName, version >= 5) << version;
    EXPECT_EQ(doc.layers[1].number >= 0, version >= 5) << version;
    // The Pascal name alone: cut to 255 bytes on a character boundary.
    EXPECT_EQ(doc.layers[4].name, std::string(100, 'x') + std::string(60, 'y') + "あい");
    // The 300-byte name is cut to exactly 255 bytes.
    EXPECT_EQ(doc.layers[3].name, std::string(255, 'n'));
  }
  PsdLayer cut;
  // The multibyte character would straddle the 255-byte limit, so it is dropped whole and only the
  // 254 'z's remain.
  p.Layer(4)->name = std::string(254, 'z') + "あ";
  const std::vector<uint8_t> bytes = Written(p, 4);
  PsdDocument doc;
  MemorySource src(bytes);
  ASSERT_EQ(ReadPsdStructure(src, doc), 0);
  EXPECT_EQ(doc.layers[4].name, std::string(254, 'z'));
}

// The data of resource `id` in a PSD's bytes; empty when it is not there.
std::vector<uint8_t> ResourceData(const std::vector<uint8_t>& f, uint16_t id) {
  // The reader is big-endian. The first 26 bytes are skipped, then a block whose 32-bit length
  // comes first; after that comes the length of the resource list, which sets `end`.
  ByteReader r(f.data(), f.size(), ByteOrder::kBig);
  r.skip(26);
  r.skip(r.u32());
  const size_t end = r.u32() + r.pos();
  // The smallest resource takes 12 bytes: a 4-byte signature, a 2-byte id, a 2-byte name with its
  // pad, and a 4-byte size.
  while (r.ok() && r.pos() + 12 <= end) {
    r.u32();
    const uint16_t at = r.u16();
    // The name is a length byte plus text, padded to an even total. Skipping `n | 1` bytes does
    // that: n = 0 skips the one pad byte, and n = 3 skips just the 3 characters.
    r.skip(r.u8() | 1);
    const uint32_t size = r.u32();
    // A size larger than the bytes left ends the search, and nothing is returned.
    if (!r.ok() || size > r.left()) break;
    if (at == id) return {r.here(), r.here() + size};
    // The data is padded to an even length, so an odd size skips one byte more.
    r.skip(size + (size & 1));
  }
  return {};
}

TEST(PsdSave, APreviewOfTheFlatPictureGoesWithIt) {
  struct Case {
    int32_t w, h, previewW, previewH;
  };
  // Fitted into 128 × 128 keeping the aspect; a picture that fits keeps its size.
  for (const Case c : {Case{300, 200, 128, 85}, Case{90, 400, 28, 128}, Case{45, 30, 45, 30}}) {
    SCOPED_TRACE(c.w);
    TPaper p;
    TFlowImage f(p);
    ASSERT_TRUE(p.NewPaper("preview", f, false, false, 72, {c.w, c.h}));
    test::PaintFlat(*p.Layer(0)->pixels, {0, 0, c.w, c.h}, 0xFF3080C0u);
    p.RecompositeAll(true);
    // The preview is read back from resource 1036 of the saved bytes.
    const std::vector<uint8_t> data = ResourceData(Written(p), 1036);
    ASSERT_GT(data.size(), 28u);
    ByteReader r(data.data(), data.size(), ByteOrder::kBig);
    EXPECT_EQ(r.u32(), 1u);  // JPEG
    EXPECT_EQ(r.u32(), uint32_t(c.previewW));
    EXPECT_EQ(r.u32(), uint32_t(c.previewH));
    // Row bytes for 3 channels, rounded up to a multiple of 4. For a width of 45: 135 + 3 = 138,
    // and 138 / 4 * 4 = 136.
    EXPECT_EQ(r.u32(), uint32_t((c.previewW * 3 + 3) / 4 * 4));
    r.skip(4);
    // This word holds the length of the JPEG, which starts 28 bytes into the data.
    EXPECT_EQ(r.u32(), data.size() - 28);
    GraphicsImage preview;
    ASSERT_EQ(JpegDecode(data.data() + 28, data.size() - 28, preview), GfxResult::Ok);
    EXPECT_EQ(preview.pixels.Width(), c.previewW);
    EXPECT_EQ(preview.pixels.Height(), c.previewH);
    // JPEG keeps a flat colour within a level or two.
    for (const int shift : {16, 8, 0})
      EXPECT_LE(test::ChannelDiff(*preview.pixels.Pixel(c.previewW / 2, c.previewH / 2), 0xFF3080C0u, shift),
                2);
  }
}

TEST(PsdSave, WritesAtomicallyAndHonoursOverwrite) {
  TPaper p;
  TFlowImage f(p);
  BuildPicture(p, f);
  ScratchDir dir;
  const std::string path = dir.File("a.psd");
  // The first save, with overwriting off, succeeds because the file is new. The second one meets
  // the existing file and refuses.
  EXPECT_EQ(SavePsdFile(path, p, 6, false), 0);
  const std::vector<uint8_t> first = FileBytes(path);
  EXPECT_EQ(SavePsdFile(path, p, 6, false), kFileExists);
  p.Layer(1)->opacity = 10;
  // A save into a folder that does not exist fails on opening, and the check after it shows
  // `a.psd` still holds the bytes of the first save.
  EXPECT_EQ(SavePsdFile(dir.File("no/such/folder/b.psd"), p, 6, true), kPsdOpenFailed);
  EXPECT_EQ(FileBytes(path), first);
  EXPECT_EQ(SavePsdFile(path, p, 6, true), 0);
  // With overwriting on, the changed opacity gives different bytes.
  EXPECT_NE(FileBytes(path), first);
  Loaded l;
  l.result = LoadPsdFile(path, l.paper, l.flow);
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.paper.Layer(1)->opacity, 10);
  // The loaded picture takes its title from the file name alone, without the folder.
  EXPECT_EQ(l.paper.Title(), "a.psd");
  Loaded missing;
  EXPECT_EQ(LoadPsdFile(dir.File("none.psd"), missing.paper, missing.flow).status, kFileMissing);
}

TEST(PsdSave, WideStoresGoRawAndReadBack) {
  TPaper p;
  TFlowImage f(p);
  ASSERT_TRUE(p.NewPaper("w", f, false, false, 72, {10, 4}));
  // A layer 66000 pixels wide on a 10 × 4 paper. The noise goes into its last ten columns, which
  // lie far outside the paper.
  const int32_t at = p.AddLayer(1, {66000, 6}, true, 255, kModeNormal);
  ASSERT_GE(at, 0);
  test::PaintNoise(*p.Layer(at)->pixels, {65990, 0, 10, 6}, 4);
  const std::vector<uint8_t> bytes = Written(p);
  PsdDocument doc;
  MemorySource src(bytes);
  ASSERT_EQ(ReadPsdStructure(src, doc), 0);
  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_EQ(doc.layers[1].Width(), 66000);
  // Raw: the compression word 0 and every byte of the rows.
  EXPECT_EQ(doc.layers[1].channels[0].length, 2u + 66000u * 6u);
  // The compression word is big-endian, so offset + 1 is its low byte, and 0 there means raw.
  EXPECT_EQ(bytes[doc.layers[1].channels[0].offset + 1], 0);
  // Wider than a store the reader makes: it loads empty and says so.
  RecordingNotifySink notes;
  Loaded l;
  // The file reads with status 0, but the wide layer is reported as damage and loads as an empty
  // store the width of the paper.
  LoadBytes(bytes, l);
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.damage, kFileLayerGeometry);
  ASSERT_EQ(l.paper.LayerCount(), 2);
  EXPECT_EQ(l.paper.Layer(1)->pixels->Width(), 10);
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], "ﾚｲﾔ読み込み中にエラーが検出されました! (err=22)");
}

// --- hand-made documents ----------------------------------------------------------------------

uint32_t Pattern(int32_t x, int32_t y) {
  // Alpha is fixed at 0xC0, blue at 77, red is x * 20 and green is y * 30. Every pixel of a small
  // layer differs from the one next to it.
  return 0xC0000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8 | 77;
}

PsdLayerSpec Layer(int32_t top, int32_t left, int32_t bottom, int32_t right, const std::string& name,
                   uint16_t compression = 1) {
  PsdLayerSpec l;
  l.top = top, l.left = left, l.bottom = bottom, l.right = right, l.name = name;
  // The pattern is keyed by the pixel's position within the layer, not within the document, so a
  // loaded store can be compared with Pattern at its own coordinates.
  l.Fill(compression, [&](int32_t x, int32_t y) { return Pattern(x, y); });
  return l;
}

TEST(PsdRead, EveryCompressionAndBoundsOutsideTheDocument) {
  // Each compression word from 0 to 3 is tried on the same layer.
  for (uint16_t compression = 0; compression <= 3; ++compression) {
    SCOPED_TRACE(compression);
    PsdSpec s;
    s.layers.push_back(Layer(-3, -5, 9, 10, "out", compression));  // 15 × 12, reaching out on every side
    Loaded l;
    LoadBytes(BuildPsd(s), l);
    ASSERT_EQ(l.result.status, 0);
    EXPECT_EQ(l.result.damage, 0);
    ASSERT_EQ(l.paper.LayerCount(), 1);
    const CLayerData& d = *l.paper.Layer(0);
    EXPECT_EQ(d.pixels->Width(), 15);
    EXPECT_EQ(d.pixels->Height(), 12);
    // The store keeps the layer's own size. The view offset is the negated top-left, so left -5
    // and top -3 give 5 and 3.
    EXPECT_EQ(d.viewX, 5);
    EXPECT_EQ(d.viewY, 3);
    int64_t wrong = 0;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 15; ++x) wrong += d.pixels->GetPixel(x, y) != Pattern(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PsdRead, AttributesFlagsAndNames) {
  PsdSpec s;
  s.width = 4, s.height = 4;
  auto layer = [](const std::string& key, uint8_t opacity, uint8_t flags, const std::string& name) {
    PsdLayerSpec l = Layer(0, 0, 2, 2, name);
    l.key = key, l.opacity = opacity, l.flags = flags;
    return l;
  };
  // Flag bit 0 protects alpha and bit 1 hides the layer. Bit 4 hides the layer only when bit 3 is
  // also set, which is why 0x18 hides and 0x10 does not.
  s.layers = {
      layer("norm", 255, 0, ""),                          // first, no number: "(*背景)"
      layer("mul ", 100, 1, "\x83\x8C\x83\x43\x83\x84"),  // protected, a name in the Japanese code page
      layer("diss", 128, 2, ""),                          // hidden dissolve, no number
      layer("scrn", 255, 0x18, "x"),                      // bit 4 meaningful and set: hidden
      layer("zzzz", 255, 0x10, "pascal"),                 // bit 4 alone means nothing
      layer("hLit", 255, 0, ""),
  };
  // The 'luni' block gives the long name, and the expected result shows it replacing the Pascal
  // name "pascal".
  s.layers[4].blocks = test::LuniBlock(u"長い名前", 4);
  // With a 'lyid' of 7, the nameless layer is named by that number.
  s.layers[5].blocks = test::U32Block("lyid", 7);
  Loaded l;
  LoadBytes(BuildPsd(s), l);
  ASSERT_EQ(l.result.status, 0);
  ASSERT_EQ(l.paper.LayerCount(), 6);
  struct Expect {
    int32_t mode;
    uint8_t opacity, visible, protect, dither, ditherAmount;
    std::string name;
  };
  // An unknown key such as "zzzz" loads as normal. "diss" loads as normal with dither on, its
  // opacity 128 turned into the dither amount and the opacity set to 255. A nameless layer with no
  // number takes its index and a '*'.
  const Expect expected[] = {
      {kModeNormal, 255, 1, 0, 0, 255, "(*背景)"},  {kModeMultiply, 100, 1, 1, 0, 255, "レイヤ"},
      {kModeNormal, 255, 0, 0, 1, 128, "(*ﾚｲﾔ 2)"}, {kModeScreen, 255, 0, 0, 0, 255, "x"},
      {kModeNormal, 255, 1, 0, 0, 255, "長い名前"}, {kModeHardLight, 255, 1, 0, 0, 255, "(ﾚｲﾔ 7)"},
  };
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const CLayerData& d = *l.paper.Layer(i);
    EXPECT_EQ(d.mode, expected[i].mode);
    EXPECT_EQ(d.opacity, expected[i].opacity);
    EXPECT_EQ(d.visible, expected[i].visible);
    EXPECT_EQ(d.protectAlpha, expected[i].protect);
    EXPECT_EQ(d.ditherOn, expected[i].dither);
    EXPECT_EQ(d.ditherAmount, expected[i].ditherAmount);
    EXPECT_EQ(d.name, expected[i].name);
  }
}

TEST(PsdRead, FoldersBecomeEmptyParentsBelowTheirChildren) {
  PsdSpec s;
  auto rec = [](const std::string& name, uint32_t section, uint8_t opacity = 255, uint8_t flags = 0) {
    // Folder records carry no pixels: empty bounds and four channels whose only data is a raw
    // compression word.
    PsdLayerSpec l = section ? PsdLayerSpec{} : Layer(0, 0, 2, 2, name);
    l.name = name, l.opacity = opacity, l.flags = flags;
    if (section) {
      for (int16_t id : {-1, 0, 1, 2}) l.channels.push_back({id, {0, 0}});
      l.blocks = test::U32Block("lsct", section);
    }
    return l;
  };
  // Bottom first: an outer folder holding a hidden inner folder and a layer, then a layer at
  // the top, then a divider whose folder never comes.
  s.layers = {rec("", 3),           rec("", 3),    rec("x", 0), rec("inner", 2, 255, 2), rec("y", 0),
              rec("outer", 1, 128), rec("top", 0), rec("", 3),  rec("orphan", 0)};
  Loaded l;
  LoadBytes(BuildPsd(s), l);
  ASSERT_EQ(l.result.status, 0);
  struct Expect {
    std::string name;
    int32_t level;
    uint8_t visible, opacity;
  };
  // Each folder ends up below its children, and "x" comes out hidden because its folder is. The
  // unclosed divider leaves no layer, and "orphan" stays at level 0.
  const Expect expected[] = {{"outer", 0, 1, 128}, {"inner", 1, 0, 255}, {"x", 2, 0, 255},
                             {"y", 1, 1, 255},     {"top", 0, 1, 255},   {"orphan", 0, 1, 255}};
  ASSERT_EQ(l.paper.LayerCount(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const CLayerData& d = *l.paper.Layer(i);
    EXPECT_EQ(d.name, expected[i].name);
    EXPECT_EQ(d.groupLevel, expected[i].level);
    EXPECT_EQ(d.visible, expected[i].visible);
    EXPECT_EQ(d.opacity, expected[i].opacity);
  }
  // The folders are empty: nothing of them shows.
  EXPECT_EQ(l.paper.Layer(0)->pixels->GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(l.paper.Layer(0)->pixels->AllocatedTiles(), 0);
}

TEST(PsdRead, DocumentsWithoutLayersOpenFromTheMergedImage) {
  const int32_t w = 10, h = 3;
  std::vector<uint8_t> grey, r, g, b;
  for (int32_t i = 0; i < w * h; ++i) {
    grey.push_back(uint8_t(i * 8));
    r.push_back(uint8_t(i));
    g.push_back(uint8_t(100 + i));
    b.push_back(uint8_t(200 - i));
  }
  struct Case {
    const char* what;
    uint16_t mode, depth;
    int32_t channels;
    std::vector<std::vector<uint8_t>> planes;
    std::function<uint32_t(int32_t)> expected;
  };
  const std::vector<Case> cases = {
      {"grey",
       kPsdGrey,
       8,
       1,
       {grey},
       [&](int32_t i) { return 0xFF000000u | uint32_t(grey[size_t(i)]) * 0x010101u; }},
      {"RGB",
       kPsdRgb,
       8,
       3,
       {r, g, b},
       [&](int32_t i) {
         return 0xFF000000u | uint32_t(r[size_t(i)]) << 16 | uint32_t(g[size_t(i)]) << 8 | b[size_t(i)];
       }},
      // Rows of two bytes: 10 pixels, set bits black.
      {"bitmap",
       kPsdBitmap,
       1,
       1,
       {{0xA0, 0x40, 0x00, 0x00, 0xFF, 0xC0}},
       [&](int32_t i) {
         const int32_t x = i % w, y = i / w;
         const uint8_t rows[3][2] = {{0xA0, 0x40}, {0, 0}, {0xFF, 0xC0}};
         // `x / 8` picks the byte of the row and `7 - x % 8` the bit, starting from the top. For x
         // = 2 on row 0, 0xA0 >> 5 is 5, whose low bit is 1, so the pixel is black.
         const bool set = (rows[y][x / 8] >> (7 - x % 8)) & 1;
         return set ? 0xFF000000u : 0xFFFFFFFFu;
       }},
  };
  for (const Case& c : cases)
    for (uint16_t compression : {uint16_t(0), uint16_t(1)}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(compression));
      PsdSpec s;
      s.mode = c.mode, s.depth = c.depth, s.channels = c.channels, s.width = w, s.height = h;
      // Bitmap rows hold 10 one-bit pixels, which need 2 bytes; the other modes use one byte per
      // pixel.
      const int32_t rowBytes = c.mode == kPsdBitmap ? 2 : w;
      s.merged = test::MergedImage(compression, c.planes, rowBytes, h);
      Loaded l;
      LoadBytes(BuildPsd(s), l);
      ASSERT_EQ(l.result.status, 0);
      EXPECT_EQ(l.result.damage, 0);
      ASSERT_EQ(l.paper.LayerCount(), 1);
      // A document without layers opens as a single layer with this name.
      EXPECT_EQ(l.paper.Layer(0)->name, "(背景)");
      int64_t wrong = 0;
      for (int32_t i = 0; i < w * h; ++i)
        wrong += l.paper.Layer(0)->pixels->GetPixel(i % w, i / w) != c.expected(i);
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(l.paper.Masks().Count(), 1);  // the new picture's own
    }
}

TEST(PsdRead, ExtraChannelsBecomeNamedMasksWithANewActiveOne) {
  const int32_t w = 6, h = 4;
  std::vector<uint8_t> a1(size_t(w * h)), a2(size_t(w * h));
  for (int32_t i = 0; i < w * h; ++i) a1[size_t(i)] = uint8_t(i * 10), a2[size_t(i)] = uint8_t(255 - i);
  const std::vector<uint8_t> colour(size_t(w * h), 50);
  for (const bool unicode : {false, true}) {
    SCOPED_TRACE(unicode);
    PsdSpec s;
    // Five channels: three for colour and two extra planes, `a1` and `a2`.
    s.width = w, s.height = h, s.channels = 5;
    std::vector<uint8_t> names;
    ByteWriter n(names, ByteOrder::kBig);
    for (const char* name : {"Alpha 1", "\x83\x7D\x83\x58\x83\x4E"}) {  // the second: "マスク" in CP932
      // Each name is written as a length byte followed by that many bytes.
      n.u8(uint8_t(std::strlen(name)));
      n.bytes(name, std::strlen(name));
    }
    test::PsdResource(s.resources, 1006, names);
    if (unicode) {
      std::vector<uint8_t> u;
      ByteWriter uw(u, ByteOrder::kBig);
      // When this resource is present, the expected names come from it instead of from the Pascal
      // names.
      for (const std::u16string& t : {std::u16string(u"アルファ"), std::u16string(u"二")}) {
        uw.u32(uint32_t(t.size() + 1));  // counting the terminating zero, as Photoshop does
        for (char16_t c : t) uw.u16(uint16_t(c));
        uw.u16(0);
      }
      test::PsdResource(s.resources, 1045, u);
    }
    s.layers.push_back(Layer(0, 0, h, w, "only"));
    s.merged = test::MergedImage(1, {colour, colour, colour, a1, a2}, w, h);
    Loaded l;
    LoadBytes(BuildPsd(s), l);
    ASSERT_EQ(l.result.status, 0);
    const CMaskMngr& m = l.paper.Masks();
    // The two extra channels become masks 0 and 1, and a new empty mask at index 2 is the active
    // one.
    ASSERT_EQ(m.Count(), 3);
    EXPECT_EQ(m.At(0)->displayName, unicode ? "アルファ" : "Alpha 1");
    EXPECT_EQ(m.At(1)->displayName, unicode ? "二" : "マスク");
    EXPECT_EQ(m.ActiveIndex(), 2);
    EXPECT_FALSE(m.At(2)->HasChannel());
    // The name counter stands at 3 after the two named masks and the new one.
    EXPECT_EQ(m.NameCounter(), 3);
    int64_t wrong = 0;
    for (int32_t i = 0; i < w * h; ++i)
      wrong += m.At(0)->CoverageAt(i % w, i / w) != a1[size_t(i)] ||
               m.At(1)->CoverageAt(i % w, i / w) != a2[size_t(i)];
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PsdRead, ResourcesGiveResolutionAndTheActiveLayer) {
  struct Case {
    uint32_t res;
    uint16_t unit;
    int32_t dpi;
  };
  // The resolution is in 16.16 fixed point, so 300u << 16 reads as 300. The unit word, 1 or 2,
  // does not change it, and a resolution of 0 gives 72.
  for (const Case c : {Case{300u << 16, 1, 300}, Case{300u << 16, 2, 300}, Case{0, 1, 72}}) {
    PsdSpec s;
    std::vector<uint8_t> r;
    ByteWriter w(r, ByteOrder::kBig);
    w.u32(c.res), w.u16(c.unit), w.u16(1), w.u32(c.res), w.u16(c.unit), w.u16(1);
    test::PsdResource(s.resources, 1005, r);
    // The data {0, 1} makes the second layer, index 1, the active one.
    test::PsdResource(s.resources, 1024, {0, 1});
    s.layers = {Layer(0, 0, 2, 2, "a"), Layer(0, 0, 2, 2, "b")};
    Loaded l;
    LoadBytes(BuildPsd(s), l);
    EXPECT_EQ(l.paper.Dpi(), c.dpi);
    EXPECT_EQ(l.paper.ActiveIndex(), 1);
  }
}

TEST(PsdRead, ALayerWithoutTransparencyIsOpaqueOverItsBounds) {
  PsdSpec s;
  PsdLayerSpec l = Layer(1, 1, 3, 4, "opaque");
  // With the first channel removed, the layer has colour planes only.
  l.channels.erase(l.channels.begin());  // the transparency channel
  s.layers.push_back(l);
  Loaded d;
  LoadBytes(BuildPsd(s), d);
  ASSERT_EQ(d.result.status, 0);
  const CBlockVMTC& px = *d.paper.Layer(0)->pixels;
  // The layer covers paper 1..3 × 1..2. Its pixel (1, 1) holds Pattern(0, 0) with the alpha forced
  // to 0xFF.
  EXPECT_EQ(px.GetPixel(1, 1), 0xFF000000u | (Pattern(0, 0) & 0xFFFFFF));
  EXPECT_EQ(px.GetPixel(3, 2), 0xFF000000u | (Pattern(2, 1) & 0xFFFFFF));
  EXPECT_EQ(px.GetPixel(0, 0) >> 24, 0u);  // outside the bounds
}

// --- damaged files ------------------------------------------------------------------------------

// Two layers and a merged image, 8 × 6: the base every damaged case changes.
PsdSpec BaseSpec() {
  PsdSpec s;
  // The top layer is 4 × 3, at left 1 and top 1.
  s.layers = {Layer(0, 0, 6, 8, "bottom"), Layer(1, 1, 4, 5, "top")};
  // The merged image is RLE-packed: three planes of 8 × 6 = 48 bytes, all set to 9.
  s.merged = test::MergedImage(1, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(48, 9)), 8, 6);
  return s;
}

struct DamageCase {
  const char* what;
  std::function<void(PsdSpec&)> spec;                // a change to the description
  std::function<void(std::vector<uint8_t>&)> bytes;  // or to the bytes
  // `status` is the load's result, `damage` the fault it reports while still opening, and `layers`
  // the number of layers the opened picture keeps.
  int32_t status, damage, layers;
};

void Set16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  // Both setters write big-endian, as the file format expects.
  f[at] = uint8_t(v >> 8), f[at + 1] = uint8_t(v);
}
void Set32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Where the first layer record starts in a file built from a spec without resources.
constexpr size_t kFirstRecord = 26 + 4 + 4 + 4 + 4 + 2;
// Offset 38 is 26 + 4 + 4 + 4: the length word of the layer info. Two bytes past it, at offset 42,
// comes the layer count.
constexpr size_t kInfoLengthAt = 38;

uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

// Where record `index` starts, found by walking the records before it; one past the last
// record is where the channel data begins.
size_t RecordAt(const std::vector<uint8_t>& f, int index) {
  // A record is laid out as 16 bytes of bounds, a 2-byte channel count at +16, 6 bytes per
  // channel, then 12 bytes, then a length word and the extra data it covers.
  size_t at = kFirstRecord;
  for (int i = 0; i < index; ++i) {
    const size_t channels = size_t(f[at + 16]) << 8 | f[at + 17];
    // With 4 channels this step moves 18 + 24 + 12 = 54 bytes and lands on the extra-data length.
    at += 18 + 6 * channels + 12;
    at += 4 + Get32(f, at);
  }
  return at;
}

// The damaged files and what each gives: the load's status, the damage it reports and the
// layers it keeps.
const DamageCase kDamageCases[] = {
    {"CMYK", [](PsdSpec& s) { s.mode = 4; }, nullptr, kFileBadFormat, 0, 0},
    {"16 bits", [](PsdSpec& s) { s.depth = 16; }, nullptr, kFileBadFormat, 0, 0},
    {"bitmap of 8 bits", [](PsdSpec& s) { s.mode = kPsdBitmap; }, nullptr, kFileBadFormat, 0, 0},
    {"PSB", [](PsdSpec& s) { s.version = 2; }, nullptr, kPsdNotAccepted, 0, 0},
    {"not a PSD", nullptr, [](std::vector<uint8_t>& f) { f[0] = 'X'; }, kPsdNotAccepted, 0, 0},
    {"cut inside the header", nullptr, [](std::vector<uint8_t>& f) { f.resize(20); }, kPsdNotAccepted, 0, 0},
    {"30001 wide", [](PsdSpec& s) { s.width = 30001; }, nullptr, kFileTooLarge, 0, 0},
    {"no height", [](PsdSpec& s) { s.height = 0; }, nullptr, kFileTooLarge, 0, 0},
    {"57 channels", [](PsdSpec& s) { s.channels = 57; }, nullptr, kPsdBadHeader, 0, 0},
    {"no channel", [](PsdSpec& s) { s.channels = 0; }, nullptr, kPsdBadHeader, 0, 0},
    {"RGB with two channels", [](PsdSpec& s) { s.channels = 2; }, nullptr, kPsdBadHeader, 0, 0},
    {"layer section past the end", nullptr, [](std::vector<uint8_t>& f) { Set32(f, 34, 0x7FFFFFF0); },
     kPsdBadHeader, 0, 0},
    // The count is refused before anything is allocated; the merged image stands in.
    {"count 32767 in 1 KiB", nullptr, [](std::vector<uint8_t>& f) { Set16(f, kFirstRecord - 2, 32767); }, 0,
     kFileBadSize, 1},
    {"count -32768", nullptr, [](std::vector<uint8_t>& f) { Set16(f, kFirstRecord - 2, 0x8000); }, 0,
     kFileBadSize, 1},
    {"inverted bounds", [](PsdSpec& s) { std::swap(s.layers[1].top, s.layers[1].bottom); }, nullptr, 0,
     kFileLayerGeometry, 2},
    {"huge bounds", [](PsdSpec& s) { s.layers[1].right = 2000000000; }, nullptr, 0, kFileLayerGeometry, 2},
    {"bounds at the 32-bit ends",
     [](PsdSpec& s) {
       // The width computed from these two bounds does not fit in 32 bits; the layer is reported
       // as geometry damage and both layers are kept.
       s.layers[1].left = INT32_MIN;
       s.layers[1].right = INT32_MAX;
     },
     nullptr, 0, kFileLayerGeometry, 2},
    {"RLE counts past the data", nullptr,
     // The first row count of the bottom layer's transparency.
     [](std::vector<uint8_t>& f) { Set16(f, RecordAt(f, 2) + 2, 0xFFFF); }, 0, kFileLayerRunSizes, 2},
    // The layer info ends inside the top layer's last channel.
    {"channel past the section", nullptr,
     [](std::vector<uint8_t>& f) { Set32(f, kInfoLengthAt, Get32(f, kInfoLengthAt) - 6); }, 0, kFilePastEnd,
     2},
    {"too many channels in a record", nullptr,
     [](std::vector<uint8_t>& f) { Set16(f, RecordAt(f, 1) + 16, 300); }, 0, kFileBadDescriptor, 1},
    {"key 'zzzz'", [](PsdSpec& s) { s.layers[1].key = "zzzz"; }, nullptr, 0, 0, 2},
    {"'luni' of 0x7FFFFFFF", [](PsdSpec& s) { s.layers[1].blocks = test::LuniBlock(u"ab", 0x7FFFFFFF); },
     nullptr, 0, 0, 2},
    {"a tagged block longer than the record",
     [](PsdSpec& s) {
       s.layers[1].blocks = test::LuniBlock(u"ab", 2);
       // One byte of the block is raised to 0x7F; the load still keeps both layers and reports no
       // damage.
       s.layers[1].blocks[11] = 0x7F;
     },
     nullptr, 0, 0, 2},
    {"zip data that is no zip", [](PsdSpec& s) { s.layers[0].channels[1].bytes = {0, 2, 1, 2, 3, 4, 5, 6}; },
     nullptr, 0, kFileShortRead, 2},
    {"unknown compression",
     [](PsdSpec& s) {
       // Compression word 9 is none of 0 to 3.
       s.layers[0].channels[1].bytes = {0, 9};
     },
     nullptr, 0, kFileBadDescriptor, 2},
    {"no usable channel",
     [](PsdSpec& s) {
       // With every channel id set to -2, the bottom layer has no channel the reader uses, yet
       // both layers remain.
       for (auto& c : s.layers[0].channels) c.id = -2;
     },
     nullptr, 0, kPsdNoLayer, 2},
    {"raw merged image cut short",
     [](PsdSpec& s) {
       s.layers.clear();
       s.merged =
           test::MergedImage(0, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(48, 9)), 8, 6);
       // The raw image cut 20 bytes short still opens, as one layer, with a short read reported as
       // damage.
       s.merged.resize(s.merged.size() - 20);
     },
     nullptr, 0, kFileShortRead, 1},
    {"merged row counts past the data",
     [](PsdSpec& s) {
       s.layers.clear();
       // The same cut on the RLE-packed image leaves the row counts reaching past the data, and
       // the file does not open.
       s.merged.resize(s.merged.size() - 20);
     },
     nullptr, kPsdNoMergedChannel, 0, 0},
    {"no merged image and no layers",
     [](PsdSpec& s) {
       s.layers.clear();
       // With no layers and no merged image, there is nothing to build a picture from.
       s.merged.clear();
     },
     nullptr, kPsdNoMergedChannel, 0, 0},
};

TEST(PsdDamage, EachDamagedFileGivesItsCode) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.what);
    PsdSpec s = BaseSpec();
    // Each case changes either the description before it is built or the bytes after it is built.
    if (c.spec) c.spec(s);
    std::vector<uint8_t> file = BuildPsd(s);
    if (c.bytes) c.bytes(file);
    RecordingNotifySink notes;
    Loaded l;
    LoadBytes(file, l);
    EXPECT_EQ(l.result.status, c.status);
    EXPECT_EQ(l.result.damage, c.damage);
    // A file counts as opened exactly when its status is 0.
    EXPECT_EQ(l.result.opened, c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(l.paper.LayerCount(), c.layers);
    } else if (c.status != kPsdNoMergedChannel) {
      // Refused before the picture was set up.
      EXPECT_FALSE(l.paper.Initialised());
    }
    // A warning is raised exactly when damage is reported.
    EXPECT_EQ(notes.warnings.empty(), c.damage == 0);
  }
}

TEST(PsdDamage, ABadRecordKeepsTheLayersBeforeIt) {
  PsdSpec s = BaseSpec();
  s.layers.push_back(Layer(0, 0, 2, 2, "third"));
  std::vector<uint8_t> file = BuildPsd(s);
  // The second record's signature, after its bounds and four channel entries.
  const size_t signature = RecordAt(file, 1) + 16 + 2 + 4 * 6;
  ASSERT_EQ(
      std::string(file.begin() + std::ptrdiff_t(signature), file.begin() + std::ptrdiff_t(signature + 4)),
      "8BIM");
  file[signature] = 'X';
  RecordingNotifySink notes;
  Loaded l;
  LoadBytes(file, l);
  EXPECT_EQ(l.result.status, 0);
  // The bad signature ends the reading at that record, so only "bottom", read before it, is kept.
  EXPECT_EQ(l.result.damage, kFileBadId);
  ASSERT_EQ(l.paper.LayerCount(), 1);
  EXPECT_EQ(l.paper.Layer(0)->name, "bottom");
}

TEST(PsdDamage, ARunPastTheRowIsCutAndTheRestReads) {
  PsdSpec s = BaseSpec();
  // Row 0 of the top layer's red channel: a run of 6 for a row 4 wide.
  std::vector<uint8_t> plane(12, 0x11);
  // Compression word 1, then one byte count per row; the top layer has three rows, and each count
  // is 2.
  std::vector<uint8_t> data = {0, 1, 0, 2, 0, 2, 0, 2};
  // The run byte 0xFB is -5 as a signed count, so the next byte repeats 1 + 5 = 6 times, two more
  // than the 4-pixel row holds.
  for (int r = 0; r < 3; ++r) data.push_back(0xFB), data.push_back(0x11);
  s.layers[1].channels[1].bytes = data;
  Loaded l;
  LoadBytes(BuildPsd(s), l);
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.damage, 0);
  // Paper (4, 3) is the last pixel of the top layer's last row, which sits at 1..4 × 1..3. A red
  // of 0x11 there shows every row read after the cut.
  EXPECT_EQ(l.paper.Layer(1)->pixels->GetPixel(4, 3) >> 16 & 0xFF, 0x11u);
}

}  // namespace
}  // namespace tintara
