// PSD files exchanged with two outside programs: psd-tools and ImageMagick read the files we
// write with every layer as we wrote it, and the files they write open in ours with the right
// layers and pixels. Both are among the build's packages (scripts/install-deps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "GfxTestUtil.h"
#include "OutsideTools.h"
#include "PsdTestUtil.h"
#include "files/NativeTestUtil.h"
#include "files/PsdFile.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::DataPath;
using test::Quoted;
using test::Run;
using test::ScratchDir;

// Debian's interpreter, where python3-psd-tools lives (another python3 may come first on PATH).
const std::string kProbe = "/usr/bin/python3 " + Quoted(DataPath("psd_probe.py"));

// What an outside reader says of one layer.
struct SeenLayer {
  std::string name, key;
  int32_t opacity = 0, visible = 0, left = 0, top = 0, right = 0, bottom = 0;
};

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The layers of a file as psd-tools reads them; their pixels and the composite are left in `dir`.
std::vector<SeenLayer> ReadWithPsdTools(const std::string& psd, const ScratchDir& dir) {
  std::string out;
  EXPECT_EQ(Run(kProbe + " read " + Quoted(psd) + " " + Quoted(dir.File("")) + " 2>/dev/null", out), 0)
      << "psd-tools is needed: run scripts/install-deps";
  std::vector<SeenLayer> layers;
  std::istringstream in(out);
  SeenLayer l;
  while (in >> l.name >> l.key >> l.opacity >> l.visible >> l.left >> l.top >> l.right >> l.bottom) {
    l.name = l.name == "-" ? "" : FromHex(l.name);
    std::replace(l.key.begin(), l.key.end(), '_', ' ');
    layers.push_back(l);
  }
  return layers;
}

std::vector<uint32_t> RgbaFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return test::RawRgbaPixels(bytes);
}

// 0xAARRGGBB pixels as R, G, B, A bytes, for the outside programs to read.
void WriteRgba(const std::string& path, const std::vector<uint32_t>& px) {
  std::vector<uint8_t> bytes;
  for (const uint32_t p : px)
    for (const int shift : {16, 8, 0, 24}) bytes.push_back(uint8_t(p >> shift));
  ASSERT_TRUE(WriteFileAtomic(path, bytes.data(), bytes.size()));
}

// The layers of the picture the outside readers get: an opaque background and layers in modes
// all three programs compose alike, with the key and the ImageMagick operator each is known by.
struct LayerCase {
  int32_t mode;
  const char* key;
  const char* compose;
  uint8_t opacity;
  bool visible;
  int32_t w, h, viewX, viewY;
  const char* name;
};
const LayerCase kLayers[] = {
    {kModeNormal, "norm", "Over", 255, true, 40, 24, 0, 0, "背景"},
    {kModeMultiply, "mul ", "Multiply", 200, true, 40, 24, 0, 0, "乗算"},
    {kModeScreen, "scrn", "Screen", 255, false, 40, 24, 0, 0, "hidden screen"},
    {kModeNormal, "norm", "Over", 128, true, 60, 40, 10, 6, "reaching out"},
    {kModeDarken, "dark", "Darken", 255, true, 40, 24, 0, 0, "比較(暗)"},
    {kModeLighten, "lite", "Lighten", 90, true, 40, 24, 0, 0, "比較(明)"},
    {kModeDifference, "diff", "Difference", 255, true, 40, 24, 0, 0, "差の絶対値"},
};

void BuildPicture(TPaper& p, TFlowImage& f) {
  ASSERT_TRUE(p.NewPaper("outside", f, true, true, 96, {40, 24}));
  for (size_t i = 0; i < std::size(kLayers); ++i) {
    const LayerCase& c = kLayers[i];
    const int32_t at = i == 0 ? 0 : p.AddLayer(p.LayerCount(), {c.w, c.h}, c.visible, c.opacity, c.mode);
    ASSERT_GE(at, 0);
    CLayerData& l = *p.Layer(at);
    l.viewX = c.viewX;
    l.viewY = c.viewY;
    l.name = c.name;
    if (i == 0) {
      test::PaintNoise(*l.pixels, {0, 0, c.w, c.h}, 11);
      l.SetOpaque();
    } else {
      // Noise over part of the store, a translucent band, the rest left transparent.
      test::PaintNoise(*l.pixels, {int32_t(i), int32_t(2 * i), c.w / 2, c.h / 2}, uint32_t(i));
      test::PaintFlat(*l.pixels, {0, c.h - 4, c.w, 4}, 0x80C04020u);
    }
  }
  p.ActivateLayer(f, 1);
  p.RecompositeAll(true);
}

// A store's pixels, row by row.
std::vector<uint32_t> StorePixels(const CBlockVMTC& s) {
  std::vector<uint32_t> px;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) px.push_back(s.GetPixel(x, y));
  return px;
}

int MaxChannelDiff(uint32_t a, uint32_t b) {
  int worst = 0;
  for (const int shift : {0, 8, 16, 24}) worst = std::max(worst, test::ChannelDiff(a, b, shift));
  return worst;
}

// The picture saved as a PSD in `dir`; its path.
std::string SavedPicture(TPaper& p, TFlowImage& f, const ScratchDir& dir) {
  BuildPicture(p, f);
  const std::string path = dir.File("ours.psd");
  EXPECT_EQ(SavePsdFile(path, p, 6, true), 0);
  return path;
}

TEST(PsdOutside, PsdToolsReadsEveryLayerAsWritten) {
  TPaper p;
  TFlowImage f(p);
  ScratchDir dir;
  const std::string path = SavedPicture(p, f, dir);
  const std::vector<SeenLayer> seen = ReadWithPsdTools(path, dir);
  ASSERT_EQ(seen.size(), std::size(kLayers));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(kLayers[i].name);
    const LayerCase& c = kLayers[i];
    EXPECT_EQ(seen[i].name, c.name);
    EXPECT_EQ(seen[i].key, c.key);
    EXPECT_EQ(seen[i].opacity, c.opacity);
    EXPECT_EQ(seen[i].visible, c.visible);
    EXPECT_EQ(seen[i].left, -c.viewX);
    EXPECT_EQ(seen[i].top, -c.viewY);
    EXPECT_EQ(seen[i].right, c.w - c.viewX);
    EXPECT_EQ(seen[i].bottom, c.h - c.viewY);
    EXPECT_EQ(RgbaFile(dir.File("layer" + std::to_string(i) + ".rgba")),
              StorePixels(*p.Layer(int32_t(i))->pixels));
  }
  // psd-tools composes in floating point and rounds once; our exact arithmetic rounds at every
  // layer, so a pixel may stray by a level for each visible layer composed over the background.
  const auto bound = int(std::count_if(std::begin(kLayers) + 1, std::end(kLayers),
                                       [](const LayerCase& c) { return c.visible; }));
  const std::vector<uint32_t> theirs = RgbaFile(dir.File("composite.rgba"));
  ASSERT_EQ(theirs.size(), size_t(40 * 24));
  int worst = 0;
  SPixRect at;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const int d = MaxChannelDiff(theirs[size_t(y * 40 + x)], *p.Composite().Pixel(x, y));
      if (d > worst) worst = d, at = {x, y, 1, 1};
    }
  EXPECT_LE(worst, bound) << "at " << at.x << "," << at.y << std::hex << " theirs "
                          << theirs[size_t(at.y * 40 + at.x)] << " ours " << *p.Composite().Pixel(at.x, at.y);
}

// One image of `identify -verbose`: the lines this test needs.
struct Identified {
  std::string label, compose, geometry;
  int32_t opacity = -1;
};

std::vector<Identified> IdentifyVerbose(const std::string& path) {
  std::string out;
  EXPECT_EQ(Run("identify -verbose " + Quoted(path) + " 2>/dev/null", out), 0);
  std::vector<Identified> images;
  std::istringstream in(out);
  std::string line;
  auto value = [&](const char* field) { return line.substr(line.find(field) + std::strlen(field)); };
  while (std::getline(in, line)) {
    if (line.rfind("Image:", 0) == 0) images.emplace_back();
    if (images.empty()) continue;
    Identified& i = images.back();
    if (line.find("  Compose: ") == 0) i.compose = value("Compose: ");
    if (line.find("  Page geometry: ") == 0) i.geometry = value("Page geometry: ");
    if (line.find("    label: ") == 0) i.label = value("label: ");
    if (line.find("    psd:layer.opacity: ") == 0) i.opacity = std::stoi(value("opacity: "));
  }
  return images;
}

std::string Geometry(int32_t w, int32_t h, int32_t x, int32_t y) {
  auto signed_ = [](int32_t v) { return (v < 0 ? "-" : "+") + std::to_string(std::abs(v)); };
  return std::to_string(w) + "x" + std::to_string(h) + signed_(x) + signed_(y);
}

TEST(PsdOutside, ImageMagickIdentifiesEveryLayer) {
  REQUIRE_IMAGEMAGICK();
  TPaper p;
  TFlowImage f(p);
  ScratchDir dir;
  const std::string path = SavedPicture(p, f, dir);
  const std::vector<Identified> images = IdentifyVerbose(path);
  // The merged image first, then the layers bottom first.
  ASSERT_EQ(images.size(), std::size(kLayers) + 1);
  EXPECT_EQ(images[0].geometry, Geometry(40, 24, 0, 0));
  for (size_t i = 0; i < std::size(kLayers); ++i) {
    const LayerCase& c = kLayers[i];
    SCOPED_TRACE(c.name);
    const Identified& id = images[i + 1];
    EXPECT_EQ(id.label, c.name);
    // A hidden layer takes no part in ImageMagick's composition.
    EXPECT_EQ(id.compose, c.visible ? c.compose : "None");
    EXPECT_EQ(id.opacity, c.opacity * 257);
    EXPECT_EQ(id.geometry, Geometry(c.w, c.h, -c.viewX, -c.viewY));
  }
}

// The test pattern of the files the outside programs write: colour everywhere, alpha from 1 up.
uint32_t OutsidePixel(int32_t x, int32_t y, bool grey) {
  const uint32_t r = uint32_t(x * 23 + y * 5) & 255, g = uint32_t(200 - x * 3 + y * 17) & 255;
  const uint32_t b = uint32_t(x * y + 40) & 255, a = uint32_t(1 + x * 9 + y * 13) % 255 + 1;
  return a << 24 | (grey ? r * 0x010101u : r << 16 | g << 8 | b);
}

std::vector<uint32_t> OutsidePattern(int32_t w, int32_t h, bool grey) {
  std::vector<uint32_t> px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px.push_back(OutsidePixel(x, y, grey));
  return px;
}

// Opens a file an outside program wrote: it must read without a fault.
void OpenClean(const std::string& path, test::PsdLoaded& l) {
  RecordingNotifySink notes;
  l.result = LoadPsdFile(path, l.paper, l.flow);
  EXPECT_EQ(l.result.status, 0);
  EXPECT_EQ(l.result.damage, 0);
  EXPECT_TRUE(notes.warnings.empty());
}

TEST(PsdOutside, DocumentsWrittenByPsdToolsOpen) {
  const int32_t w = 13, h = 7;
  struct Case {
    const char* mode;
    bool grey, alphaMask;
  };
  ScratchDir dir;
  for (const Case c : {Case{"RGB", false, false}, Case{"RGBA", false, true}, Case{"L", true, false}})
    for (const int compression : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(compression));
      const std::vector<uint32_t> px = OutsidePattern(w, h, c.grey);
      WriteRgba(dir.File("in.rgba"), px);
      const std::string path = dir.File("theirs.psd");
      std::string out;
      ASSERT_EQ(test::Run(kProbe + " write " + Quoted(dir.File("in.rgba")) + " 13 7 " + c.mode + " " +
                              std::to_string(compression) + " " + Quoted(path),
                          out),
                0);
      test::PsdLoaded l;
      OpenClean(path, l);
      // No layers: the merged image is one opaque layer.
      ASSERT_EQ(l.paper.LayerCount(), 1);
      EXPECT_EQ(l.paper.Layer(0)->name, "(背景)");
      int64_t wrong = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          wrong += l.paper.Layer(0)->pixels->GetPixel(x, y) != (0xFF000000u | px[size_t(y * w + x)]);
      EXPECT_EQ(wrong, 0);
      // A fourth channel of a document without layers is an alpha channel: a mask, then the new
      // empty one that is active.
      const CMaskMngr& masks = l.paper.Masks();
      ASSERT_EQ(masks.Count(), c.alphaMask ? 2 : 1);
      if (c.alphaMask) {
        EXPECT_EQ(masks.At(0)->displayName, "(ﾏｽｸ 1)");
        wrong = 0;
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            wrong += masks.At(0)->CoverageAt(x, y) != px[size_t(y * w + x)] >> 24;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(masks.ActiveIndex(), 1);
      }
    }
}

TEST(PsdOutside, DocumentsWrittenByImageMagickOpen) {
  REQUIRE_IMAGEMAGICK();
  const int32_t w = 11, h = 9, tw = 5, th = 4, tx = 3, ty = 2;
  const std::vector<uint32_t> bottom = OutsidePattern(w, h, false);
  std::vector<uint32_t> top;
  for (int32_t y = 0; y < th; ++y)
    for (int32_t x = 0; x < tw; ++x) top.push_back(OutsidePixel(x + 7, y + 3, false));
  ScratchDir dir;
  WriteRgba(dir.File("bottom.rgba"), bottom);
  WriteRgba(dir.File("top.rgba"), top);
  for (const char* compression : {"None", "RLE", "Zip"}) {
    SCOPED_TRACE(compression);
    // The first image is the merged one; the others are the layers, the last with an offset.
    const std::string path = dir.File(std::string("im_") + compression + ".psd");
    const std::string in = "-size 11x9 -depth 8 rgba:" + Quoted(dir.File("bottom.rgba"));
    std::string out;
    ASSERT_EQ(test::Run("convert " + in + " \\( " + in +
                            " \\) \\( -size 5x4 -depth 8 rgba:" + Quoted(dir.File("top.rgba")) +
                            " -repage +3+2 \\) -depth 8 -compress " + compression + " " + Quoted(path),
                        out),
              0);
    test::PsdLoaded l;
    OpenClean(path, l);
    ASSERT_EQ(l.paper.LayerCount(), 2);
    const CBlockVMTC& b = *l.paper.Layer(0)->pixels;
    const CBlockVMTC& t = *l.paper.Layer(1)->pixels;
    EXPECT_EQ(l.paper.Layer(0)->name, "L1");
    EXPECT_EQ(l.paper.Layer(1)->name, "L2");
    ASSERT_EQ(b.Width(), w);
    ASSERT_EQ(t.Width(), w);
    int64_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        wrong += b.GetPixel(x, y) != bottom[size_t(y * w + x)];
        const bool inside = x >= tx && x < tx + tw && y >= ty && y < ty + th;
        const uint32_t expected = inside ? top[size_t((y - ty) * tw + x - tx)] : 0;
        wrong += inside ? t.GetPixel(x, y) != expected : t.GetPixel(x, y) >> 24 != 0;
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace tintara
