// The layer transforms: quarter turns, free rotation and scaling of one layer, the fitting of
// its store, and the paper operations that swap the result in with undo.
#include "document/LayerTransforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/JournalCalls.h"
#include "document/BlendModes.h"
#include "document/Paper.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

// A distinct value for every place, with varied alpha so that no channel hides another.
uint32_t Seed(int32_t x, int32_t y) {
  return (0x30u + uint32_t(x * 7 + y * 13) % 200) << 24 | uint32_t(x) * 0x010305u + uint32_t(y) * 0x070100u;
}

// A layer over a paper of w x h with a W x H store whose paper origin is (vx, vy), every
// store pixel seeded.
std::unique_ptr<CLayerData> SeededLayer(int32_t w, int32_t h, int32_t W, int32_t H, int32_t vx, int32_t vy,
                                        int32_t mode = kModeNormal) {
  auto l = std::make_unique<CLayerData>(0, false);
  EXPECT_TRUE(l->CreatePixels(W, H, mode));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) EXPECT_TRUE(l->pixels->SetPixel(x, y, Seed(x, y)));
  l->viewX = vx, l->viewY = vy, l->viewWidth = w, l->viewHeight = h;
  return l;
}

// What the layer holds at paper (x, y): beyond its store, nothing (alpha 0).
uint32_t AtPaper(const CLayerData& l, int32_t x, int32_t y) {
  const uint32_t p = l.pixels->PixelOr(x + l.viewX, y + l.viewY, 0);
  return p >> 24 ? p : 0;
}

// The layer in paper coordinates over the paper and a margin wide enough for any store here.
std::vector<uint32_t> PaperView(const CLayerData& l, int32_t w, int32_t h) {
  std::vector<uint32_t> v;
  for (int32_t y = -40; y < h + 40; ++y)
    for (int32_t x = -40; x < w + 40; ++x) v.push_back(AtPaper(l, x, y));
  return v;
}

// The store covers the paper: the view rectangle lies inside it.
void ExpectCoversPaper(const CLayerData& l, int32_t w, int32_t h) {
  EXPECT_GE(l.viewX, 0);
  EXPECT_GE(l.viewY, 0);
  EXPECT_LE(l.viewX + w, l.pixels->Width());
  EXPECT_LE(l.viewY + h, l.pixels->Height());
  EXPECT_EQ(l.viewWidth, w);
  EXPECT_EQ(l.viewHeight, h);
}

// Stores that equal the paper, lie inside it, reach beyond it, and stand off it.
struct Frame {
  const char* name;
  int32_t w, h, W, H, vx, vy;
};
constexpr Frame kFrames[] = {
    {"odd square-ish paper, store = paper", 7, 5, 7, 5, 0, 0},
    {"even paper, store = paper", 6, 4, 6, 4, 0, 0},
    {"w - h odd, store = paper", 8, 5, 8, 5, 0, 0},
    {"tall paper, store beyond every edge", 5, 9, 12, 14, 3, 2},
    {"store inside the paper", 10, 8, 4, 3, -2, -4},
    {"store across the paper's corner", 9, 7, 40, 6, 35, -3},
};

TEST(QuarterTurns, PlaceEachPixelAboutThePaperCentre) {
  // Paper 4 x 2, store = paper: clockwise, (x, y) goes to (-y, x) about the centre (2, 1)
  // plus the half-pixel shift of the integer halves: 0 - 1 = -1 across, 2 - 1 = +1 down.
  auto l = SeededLayer(4, 2, 4, 2, 0, 0);
  auto cw = Rotated90Copy(4, 2, *l, true);
  ASSERT_TRUE(cw);
  EXPECT_EQ(cw->pixels->Width(), 4);
  EXPECT_EQ(cw->pixels->Height(), 4);
  EXPECT_EQ(cw->viewX, 0);
  EXPECT_EQ(cw->viewY, 1);
  EXPECT_EQ(AtPaper(*cw, 2, -1), Seed(0, 0));
  EXPECT_EQ(AtPaper(*cw, 1, -1), Seed(0, 1));
  EXPECT_EQ(AtPaper(*cw, 2, 2), Seed(3, 0));
  EXPECT_EQ(AtPaper(*cw, 1, 2), Seed(3, 1));
  EXPECT_EQ(AtPaper(*cw, 0, 0), 0u);  // outside the turned store
  auto ccw = Rotated90Copy(4, 2, *l, false);
  ASSERT_TRUE(ccw);
  // Counter-clockwise: (x, y) goes to (y, -x) about the centre.
  EXPECT_EQ(AtPaper(*ccw, 1, 2), Seed(0, 0));
  EXPECT_EQ(AtPaper(*ccw, 1, -1), Seed(3, 0));
  EXPECT_EQ(AtPaper(*ccw, 2, 2), Seed(0, 1));
  ExpectCoversPaper(*cw, 4, 2);
  ExpectCoversPaper(*ccw, 4, 2);
}

TEST(QuarterTurns, FourClockwiseTurnsAndATurnBackAreTheIdentity) {
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    auto original = SeededLayer(f.w, f.h, f.W, f.H, f.vx, f.vy);
    const std::vector<uint32_t> before = PaperView(*original, f.w, f.h);
    std::unique_ptr<CLayerData> l = SeededLayer(f.w, f.h, f.W, f.H, f.vx, f.vy);
    for (int k = 0; k < 4; ++k) {
      l = FitStore(f.w, f.h, Rotated90Copy(f.w, f.h, *l, true));
      ASSERT_TRUE(l);
      ExpectCoversPaper(*l, f.w, f.h);
    }
    EXPECT_EQ(PaperView(*l, f.w, f.h), before);
    if ((f.w - f.h) % 2 != 0) continue;  // a single turn moves the centre by half a pixel
    auto there = FitStore(f.w, f.h, Rotated90Copy(f.w, f.h, *original, true));
    ASSERT_TRUE(there);
    EXPECT_NE(PaperView(*there, f.w, f.h), before);
    auto back = Rotated90Copy(f.w, f.h, *there, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(PaperView(*back, f.w, f.h), before);
  }
}

TEST(FreeRotation, ZeroDegreesKeepsEveryPixelAndNinetyMatchesTheQuarterTurn) {
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    auto l = SeededLayer(f.w, f.h, f.W, f.H, f.vx, f.vy);
    auto same = RotatedCopy(f.w, f.h, *l, 0.0f);
    ASSERT_TRUE(same);
    EXPECT_EQ(PaperView(*same, f.w, f.h), PaperView(*l, f.w, f.h));
    ExpectCoversPaper(*same, f.w, f.h);
    // The quarter turn's integer halves equal the exact centre only for sides of one parity,
    // and only a store equal to the paper has no view offset to round.
    if ((f.w - f.h) % 2 != 0 || f.W != f.w || f.H != f.h || f.vx != 0 || f.vy != 0) continue;
    for (bool clockwise : {true, false}) {
      auto free = RotatedCopy(f.w, f.h, *l, clockwise ? 90.0f : -90.0f);
      auto quarter = Rotated90Copy(f.w, f.h, *l, clockwise);
      ASSERT_TRUE(free && quarter);
      EXPECT_EQ(PaperView(*free, f.w, f.h), PaperView(*quarter, f.w, f.h)) << clockwise;
    }
  }
}

TEST(FreeRotation, HalfwayBetweenPixelsAveragesThemStraight) {
  // 180 degrees about the centre of a 2 x 1 paper maps pixel centres onto pixel centres; 45
  // degrees on a uniform layer keeps the colour wherever all four neighbours are inside.
  auto l = SeededLayer(2, 1, 2, 1, 0, 0);
  auto half = RotatedCopy(2, 1, *l, 180.0f);
  ASSERT_TRUE(half);
  EXPECT_EQ(AtPaper(*half, 0, 0), Seed(1, 0));
  EXPECT_EQ(AtPaper(*half, 1, 0), Seed(0, 0));
  auto flat = std::make_unique<CLayerData>(0, false);
  ASSERT_TRUE(flat->CreatePixels(64, 64, kModeNormal));
  flat->pixels->FillAll(0x80336699);
  flat->viewWidth = flat->viewHeight = 64;
  auto turned = RotatedCopy(64, 64, *flat, 45.0f);
  ASSERT_TRUE(turned);
  for (int32_t k = 16; k < 48; k += 5) EXPECT_EQ(AtPaper(*turned, k, 32), 0x80336699u) << k;
}

TEST(FreeRotation, WhatLiesBeyondTheOldStoreIsTheModesNeutralColourAtAlphaZero) {
  for (int32_t mode : {kModeNormal, kModeAdd, kModeMultiply, kModeScreen}) {
    SCOPED_TRACE(mode);
    auto l = SeededLayer(16, 16, 16, 16, 0, 0, mode);
    auto turned = RotatedCopy(16, 16, *l, 30.0f);
    ASSERT_TRUE(turned);
    // The store's corner is beyond the turned layer, and so is the paper's corner.
    EXPECT_EQ(turned->pixels->GetPixel(0, 0), NeutralColor(mode) & 0x00FFFFFF);
    EXPECT_EQ(turned->pixels->PixelOr(turned->viewX, turned->viewY, 1), NeutralColor(mode) & 0x00FFFFFF);
  }
  EXPECT_NE(NeutralColor(kModeAdd) & 0x00FFFFFF, NeutralColor(kModeNormal) & 0x00FFFFFF);
}

TEST(FreeRotation, ALargeLayerLosesNoOpaquePixel) {
  // Paper and store 10000 square, a 4 x 4 opaque block in each corner of the store: the
  // farthest pixels from the centre. The turn is 30 degrees; each block must come out whole in
  // its own quarter of the new store: the bilinear reads keep at least its weight, 16 x 255
  // (blocks on the left or top edge come out up to a pixel wider, as reads there lean inward).
  constexpr int32_t kSide = 10000;
  CLayerData l(0, false);
  ASSERT_TRUE(l.CreatePixels(kSide, kSide, kModeNormal));
  l.viewWidth = l.viewHeight = kSide;
  for (int32_t cy : {0, kSide - 4})
    for (int32_t cx : {0, kSide - 4})
      for (int32_t k = 0; k < 16; ++k) ASSERT_TRUE(l.pixels->SetPixel(cx + k % 4, cy + k / 4, 0xFF204060));
  auto turned = RotatedCopy(kSide, kSide, l, 30.0f);
  ASSERT_TRUE(turned);
  ExpectCoversPaper(*turned, kSide, kSide);
  // The alpha in each quarter about the paper's centre, read from the tiles that hold memory.
  const CBlockVMTC& s = *turned->pixels;
  const int32_t cx = turned->viewX + kSide / 2, cy = turned->viewY + kSide / 2;
  int64_t mass[2][2] = {};
  int32_t opaque[2][2] = {};
  for (int32_t ty = 0; ty < s.TilesDown(); ++ty)
    for (int32_t tx = 0; tx < s.TilesAcross(); ++tx) {
      const STileRec& t = s.Tile(tx, ty);
      if (!t.allocated) {
        EXPECT_EQ(t.fill >> 24, 0u);
        continue;
      }
      for (int32_t y = t.y0; y < std::min(t.y0 + 32, s.Height()); ++y)
        for (int32_t x = t.x0; x < std::min(t.x0 + 32, s.Width()); ++x) {
          const uint32_t a = s.GetPixel(x, y) >> 24;
          mass[y >= cy][x >= cx] += a;
          opaque[y >= cy][x >= cx] += a == 255;
        }
    }
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx) {
      SCOPED_TRACE(std::to_string(qx) + "," + std::to_string(qy));
      EXPECT_GE(mass[qy][qx], 16 * 255 * 8 / 10);
      EXPECT_LE(mass[qy][qx], 16 * 255 * 2);
      EXPECT_GE(opaque[qy][qx], 4);
    }
}

TEST(Scaling, OwnSizeIsTheIdentityAndTheViewScalesWithTheStore) {
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    auto l = SeededLayer(f.w, f.h, f.W, f.H, f.vx, f.vy);
    auto same = ScaledCopy(f.w, f.h, *l, f.W, f.H);
    ASSERT_TRUE(same);
    EXPECT_EQ(PaperView(*same, f.w, f.h), PaperView(*l, f.w, f.h));
    if (f.vx >= 0 && f.vy >= 0) ExpectCoversPaper(*same, f.w, f.h);
  }
  // Doubling a 12 x 14 store whose paper starts at (3, 2): the paper now starts at (6, 4), and
  // each old pixel is a 2 x 2 block from the store's corner.
  auto l = SeededLayer(5, 9, 12, 14, 3, 2);
  auto twice = ScaledCopy(5, 9, *l, 24, 28);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->viewX, 6);
  EXPECT_EQ(twice->viewY, 4);
  EXPECT_EQ(twice->pixels->Width(), 24);
  EXPECT_EQ(twice->pixels->Height(), 28);
  for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {11, 13}}) {
    EXPECT_EQ(twice->pixels->GetPixel(2 * x + 1, 2 * y), Seed(x, y));
    EXPECT_EQ(twice->pixels->GetPixel(2 * x, 2 * y + 1), Seed(x, y));
  }
  // Shrinking below the paper keeps a store that covers it, empty beyond the scaled part.
  auto small = ScaledCopy(5, 9, *l, 3, 2);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->viewX, 0);  // 3 * 3 / 12
  EXPECT_EQ(small->pixels->Width(), 5);
  EXPECT_EQ(small->pixels->Height(), 9);
  EXPECT_EQ(small->pixels->GetPixel(4, 8), 0x00FFFFFFu);
}

TEST(FitStore, KeepsACoveringStoreAndClipsOrWidensOtherwise) {
  struct Case {
    const char* name;
    Frame frame;
    SPixRect content;  // store rectangle that stays seeded; the rest is emptied
    bool same;         // the layer comes back as it was
    int32_t W, H, vx, vy;
  };
  const Case cases[] = {
      {"store = paper", {"", 40, 40, 40, 40, 0, 0}, {0, 0, 40, 40}, true, 40, 40, 0, 0},
      // Content counts by whole tiles: tile (1, 1) is store 32..63, paper -8..23.
      {"empty tiles beyond the paper are dropped",
       {"", 20, 20, 100, 90, 40, 40},
       {45, 45, 5, 5},
       false,
       32,
       32,
       8,
       8},
      // Tile (0, 1): store (0, 32) to (32, 64), paper (-40, -8) to (-8, 24).
      {"content beyond the paper stays", {"", 20, 20, 100, 90, 40, 40}, {10, 50, 5, 5}, false, 60, 32, 40, 8},
      // Same tile counts (36 and 40 are both two tiles), but the paper reaches before the store.
      {"a store short of the paper widens",
       {"", 40, 40, 36, 36, -4, -4},
       {0, 0, 36, 36},
       false,
       40,
       40,
       0,
       0},
      {"no content at all gives the paper", {"", 20, 20, 100, 90, 40, 40}, {0, 0, 0, 0}, false, 20, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame& f = c.frame;
    auto l = SeededLayer(f.w, f.h, f.W, f.H, f.vx, f.vy);
    for (int32_t y = 0; y < f.H; ++y)
      for (int32_t x = 0; x < f.W; ++x)
        if (!(x >= c.content.x && x < c.content.Right() && y >= c.content.y && y < c.content.Bottom()))
          ASSERT_TRUE(l->pixels->SetPixel(x, y, 0x00FFFFFF));
    const std::vector<uint32_t> before = PaperView(*l, f.w, f.h);
    const CLayerData* old = l.get();
    auto fit = FitStore(f.w, f.h, std::move(l));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit.get() == old, c.same);
    EXPECT_EQ(fit->pixels->Width(), c.W);
    EXPECT_EQ(fit->pixels->Height(), c.H);
    EXPECT_EQ(fit->viewX, c.vx);
    EXPECT_EQ(fit->viewY, c.vy);
    EXPECT_EQ(PaperView(*fit, f.w, f.h), before);
  }
}

TEST(LayerTransformBuilders, RefuseSidesAndAnglesTheyCannotBuild) {
  auto l = SeededLayer(8, 8, 8, 8, 0, 0);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()})
    EXPECT_FALSE(RotatedCopy(8, 8, *l, bad)) << bad;
  for (auto [W, H] : {std::pair{0, 8}, {8, -1}, {32768, 8}, {8, 40000}})
    EXPECT_FALSE(ScaledCopy(8, 8, *l, W, H)) << W << "x" << H;
  EXPECT_TRUE(ScaledCopy(8, 8, *l, 32767, 1));
  // The turned store is widened by its radius / 128 and 2 on each side: a 32000 store still
  // fits the side limit, a 32500 one does not.
  for (auto [side, fits] : {std::pair{32000, true}, {32500, false}}) {
    CLayerData wide(0, false);
    ASSERT_TRUE(wide.CreatePixels(side, 8, kModeNormal));
    wide.viewWidth = wide.viewHeight = 8;
    EXPECT_EQ(bool(RotatedCopy(8, 8, wide, 180.0f)), fits) << side;
  }
}

// --- the paper's operations --------------------------------------------------------------------

using test::Call;
using Journal = test::CallJournal;

// A 20 x 12 paper: the white paper layer and a seeded layer 1 above it.
class PaperTransforms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(paper.NewPaper("t", flow, false, false, 72, {20, 12}));
    ASSERT_EQ(paper.NewLayer(flow, kModeNormal, 0x00FFFFFF, ""), 1);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 20; ++x) ASSERT_TRUE(paper.Layer(1)->pixels->SetPixel(x, y, Seed(x, y)));
    paper.RecompositeAll(true);
    paper.ClearUndo();
    paper.SetJournal(&journal);
  }
  void TearDown() override { paper.SetJournal(nullptr); }

  TPaper paper;
  TFlowImage flow{paper};
  Journal journal;
};

struct OperationCase {
  const char* name;
  bool (*run)(TPaper&, TFlowImage&);
  Call call;
};
const OperationCase kOperations[] = {
    {"clockwise",
     [](TPaper& p, TFlowImage& f) { return p.RotateLayer90(f, 1, true, true); },
     {PaperOp::kRotateLayer90, 1, {}}},
    {"counter-clockwise",
     [](TPaper& p, TFlowImage& f) { return p.RotateLayer90(f, 1, true, false); },
     {PaperOp::kRotateLayer270, 1, {}}},
    {"30 degrees",
     [](TPaper& p, TFlowImage& f) { return p.RotateLayer(f, 1, true, 30.0f); },
     {PaperOp::kRotateLayer, 1, {0x41F00000}}},  // the float32 bits of 30
    {"scaled to 7 x 30",
     [](TPaper& p, TFlowImage& f) {
       return p.ScaleLayer(f, 1, true, {7, 30});
     },
     {PaperOp::kScaleLayer, 1, {7, 30}}},
};

TEST_F(PaperTransforms, EachReportsItselfAndUndoBringsBackTheOldLayerObject) {
  for (const OperationCase& c : kOperations) {
    SCOPED_TRACE(c.name);
    journal.calls.clear();
    CLayerData* const old = paper.Layer(1);
    const int32_t id = old->id;
    const std::vector<uint32_t> before = PaperView(*old, 20, 12);
    ASSERT_TRUE(c.run(paper, flow));
    EXPECT_EQ(journal.calls, std::vector<Call>{c.call});
    CLayerData* const turned = paper.Layer(1);
    EXPECT_NE(turned, old);
    EXPECT_EQ(turned->id, id);
    ExpectCoversPaper(*turned, 20, 12);
    EXPECT_NE(PaperView(*turned, 20, 12), before);
    ASSERT_TRUE(paper.Undo(flow).ok);
    EXPECT_EQ(paper.Layer(1), old);
    EXPECT_EQ(PaperView(*paper.Layer(1), 20, 12), before);
    ASSERT_TRUE(paper.Redo(flow).ok);
    EXPECT_EQ(paper.Layer(1), turned);
    ASSERT_TRUE(paper.Undo(flow).ok);
  }
}

TEST_F(PaperTransforms, WithoutRecordNothingIsReportedOrKept) {
  ASSERT_TRUE(paper.RotateLayer90(flow, 1, false, true));
  ASSERT_TRUE(paper.RotateLayer(flow, 1, false, 12.5f));
  ASSERT_TRUE(paper.ScaleLayer(flow, 1, false, {40, 24}));
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_FALSE(paper.Undo(flow).ok);
}

TEST_F(PaperTransforms, TheCompositeAndTheFlowImageShowTheNewLayer) {
  paper.ActivateLayer(flow, 1);
  ASSERT_TRUE(paper.RotateLayer90(flow, 1, true, true));
  const CLayerData& l = *paper.Layer(1);
  // Paper 20 x 12, clockwise: the centre of (x, y) relative to (10, 6) turns from (u, v) to
  // (-v, u), then the integer halves shift it by 6 - 10 = -4 across and 10 - 6 = 4 down:
  // (4, 10) -> (-5.5, 4.5) -> (-4.5, -5.5) -> pixel (5, 0) after the shift.
  EXPECT_EQ(AtPaper(l, 5, 0), Seed(4, 10));
  // A fully opaque seeded pixel shows itself in the composite; a transparent place shows white.
  TPaper plain;
  TFlowImage plainFlow{plain};
  ASSERT_TRUE(plain.NewPaper("p", plainFlow, false, false, 72, {20, 12}));
  ASSERT_EQ(plain.NewLayer(plainFlow, kModeNormal, 0x00FFFFFF, ""), 1);
  ASSERT_TRUE(plain.Layer(1)->pixels->SetPixel(8, 5, 0xFF102030));
  ASSERT_TRUE(plain.RotateLayer90(plainFlow, 1, true, true));
  // (8, 5) -> (-1.5, -0.5) -> (0.5, -1.5) -> pixel (10, 4) after the shift.
  EXPECT_EQ(plain.Composite().Row32(4)[10] & 0x00FFFFFF, 0x102030u);
  EXPECT_EQ(plain.Composite().Row32(5)[8] & 0x00FFFFFF, 0xFFFFFFu);
}

TEST_F(PaperTransforms, FailuresChangeNothing) {
  RecordingNotifySink sink;
  CLayerData* const old = paper.Layer(1);
  for (int32_t bad : {-1, 2, 99}) {
    EXPECT_FALSE(paper.RotateLayer90(flow, bad, true, true));
    EXPECT_FALSE(paper.RotateLayer(flow, bad, true, 5.0f));
    EXPECT_FALSE(paper.ScaleLayer(flow, bad, true, {10, 10}));
  }
  EXPECT_TRUE(sink.warnings.empty());
  // Sizes and angles that cannot be built fail as memory that ran out would.
  EXPECT_FALSE(paper.ScaleLayer(flow, 1, true, {0, 10}));
  EXPECT_FALSE(paper.ScaleLayer(flow, 1, true, {10, 32768}));
  EXPECT_FALSE(paper.RotateLayer(flow, 1, true, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(sink.warnings.size(), 3u);
  EXPECT_EQ(paper.Layer(1), old);
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_FALSE(paper.Undo(flow).ok);
}

}  // namespace
}  // namespace tintara
