/*
 * Replays old-format streams through CEventOldPlayer and renders them to files. OldStream builds a
 * stream record by record with EncodeOld and adds the end record only when a copy is taken.
 * APicture is the base picture that most tests replay. The tests check the resulting paper, the
 * order of calls to a stroke engine, that picture operations match the paper's own methods, that
 * Stop cuts the stream, and which outcome and side file RenderEventFile produces for each kind of
 * stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "StreamTestUtil.h"
#include "common/PictureSnapshot.h"
#include "document/BlendModes.h"
#include "document/Paper.h"
#include "events/OldPlayer.h"
#include "events/Render.h"
#include "pixel/Bmp.h"
#include "platform/FileIO.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

namespace fs = std::filesystem;

// Builds an old stream packet by packet.
struct OldStream {
  // Records written so far, without the end record, so that more records can still be added after
  // any call to Ended.
  std::vector<uint8_t> bytes;
  template <class R>
  OldStream& Add(const R& r) {
    EXPECT_TRUE(EncodeOld(r, bytes));
    return *this;
  }
  OldStream& Code(uint16_t code) { return Add(OldEmptyRecord{code}); }
  // Returns a copy with the end record added and leaves `bytes` open, which lets tests append a
  // tail to APicture and then end it.
  std::vector<uint8_t> Ended() {
    std::vector<uint8_t> out = bytes;
    EXPECT_TRUE(EncodeOld(OldEmptyRecord{kOldEndCode}, out));
    return out;
  }
};

// An 8 x 6 paper with a colour, a rectangle on layer 0, a marker with no meaning, a new layer, a
// rectangle at x 5..7 on that layer, and a final flip of layer 1. With the right edge exclusive,
// flipping width 8 maps x 5..7 to x 0..2.
OldStream APicture() {
  OldStream s;
  s.Add(OldPaperSizeRecord{512, 8, 6})
      .Add(OldPaperColourRecord{513, 0x00102030})
      .Add(OldRectRecord{296, 0, 1, 1, 4, 3, 0x00112233})
      .Code(800)  // a marker without a meaning: passed over
      .Add(OldLayerRecord{256, 3})
      .Add(OldRectRecord{296, 1, 5, 0, 8, 6, 0x00445566})
      .Add(OldLayerRecord{289, 1});  // left to right: the band moves to x 0..2
  return s;
}

// Takes picture coordinates and adds the layer's viewX/viewY, because a layer's pixel buffer can
// be offset from the picture.
uint32_t At(const TPaper& p, int32_t layer, int32_t x, int32_t y) {
  return p.Layer(layer)->pixels->GetPixel(x + p.Layer(layer)->viewX, y + p.Layer(layer)->viewY);
}

// A stroke engine that logs each call as text, with its kind and x coordinates, so the tests can
// compare the exact order of calls. It always returns true, so it never stops a replay.
class RecordingOldStroke : public IOldReplayStroke {
 public:
  bool Begin(const OldStrokeHead& head, int32_t kind, const OldSample& first) override {
    calls.push_back("begin " + std::to_string(kind) + " " + std::to_string(first.x));
    return true;
  }
  bool Sample(const OldSample& s) override {
    calls.push_back("sample " + std::to_string(s.x));
    return true;
  }
  bool End() override {
    calls.push_back("end");
    return true;
  }
  bool Line(const OldStrokeHead&, int32_t kind, OldPoint from, OldPoint to) override {
    calls.push_back("line " + std::to_string(kind) + " " + std::to_string(from.x) + "-" +
                    std::to_string(to.x));
    return true;
  }
  std::vector<std::string> calls;
};

TEST(OldPlayer, ReplaysLayersFillsAndTransformsOnALevelZeroPaper) {
  TEventPacket packets;
  ASSERT_TRUE(packets.Check(APicture().Ended()));
  TPaper paper;
  TFlowImage flow(paper);
  CEventOldPlayer player(paper, flow, packets);
  ASSERT_EQ(player.Start("old", false), 0);
  EXPECT_EQ(paper.Width(), 8);
  EXPECT_EQ(paper.Height(), 6);
  EXPECT_EQ(player.RunToEnd(), StepResult::kEnded);
  EXPECT_FALSE(player.Incomplete());
  EXPECT_EQ(paper.Level(), 0);
  EXPECT_EQ(paper.PaperColor() & 0x00FFFFFF, 0x00102030u);
  ASSERT_EQ(paper.LayerCount(), 2);
  EXPECT_EQ(paper.ActiveIndex(), 1);
  EXPECT_EQ(paper.Layer(1)->Mode(), kModeNormal);
  // The rectangle {1,1,4,3} covers x 1..3 and y 1..2, so (1,1) and (3,2) are filled and x 4 lies
  // just outside it. Replay reads the alpha back as opaque (0xFF).
  EXPECT_EQ(At(paper, 0, 1, 1), 0xFF112233u);
  EXPECT_EQ(At(paper, 0, 3, 2), 0xFF112233u);
  EXPECT_EQ(At(paper, 0, 4, 2),
            0xFF000000u | (NeutralColor(kModeMultiply) & 0xFFFFFF));  // right edge exclusive
  // (0,4) and (2,0) lie inside the flipped band at x 0..2. (5,0) was inside the band before the
  // flip and now holds the new layer's first fill.
  EXPECT_EQ(At(paper, 1, 0, 4), 0xFF445566u);
  EXPECT_EQ(At(paper, 1, 2, 0), 0xFF445566u);
  EXPECT_EQ(At(paper, 1, 5, 0), NeutralColor(kModeNormal));  // what the new layer was filled with
  // The composite shows layer 1's colour at (1,3), where it lies above layer 0's rectangle.
  EXPECT_EQ(paper.Composite().Pixel(1, 3)[0] & 0x00FFFFFF, 0x00445566u);
}

TEST(OldPlayer, StrokesAdvanceOneSamplePerStepAndWithoutAnEngineAreSkipped) {
  // A stroke of kind 2 with three samples, followed by a line of kind 4 from x 1 to x 9.
  OldStrokeRecord stroke{2, {}, {{10, 1, 1024}, {11, 1, 900}, {12, 1, 800}}};
  OldStream s;
  s.Add(OldPaperSizeRecord{512, 16, 16}).Add(stroke).Add(OldLineRecord{305, {}, 4, {1, 1}, {9, 1}});
  const std::vector<uint8_t> bytes = s.Ended();
  {
    TEventPacket packets;
    ASSERT_TRUE(packets.Check(bytes));
    TPaper paper;
    TFlowImage flow(paper);
    RecordingOldStroke engine;
    CEventOldPlayer player(paper, flow, packets, &engine);
    ASSERT_EQ(player.Start("s", false), 0);
    // The first step begins the stroke with its first sample, and each later step feeds one more
    // sample.
    EXPECT_EQ(player.Step(), StepResult::kContinued);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"begin 2 10"}));
    EXPECT_EQ(player.Step(), StepResult::kContinued);
    EXPECT_EQ(player.Step(), StepResult::kContinued);
    EXPECT_EQ(engine.calls.back(), "sample 12");
    EXPECT_EQ(player.Step(), StepResult::kContinued);  // ends the stroke, then draws the line
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"begin 2 10", "sample 11", "sample 12", "end", "line 4 1-9"}));
    EXPECT_EQ(player.Step(), StepResult::kEnded);
    EXPECT_FALSE(player.Incomplete());
  }
  // The same bytes replayed with no engine: the stroke and the line are both counted as skipped,
  // which gives 2.
  TEventPacket packets;
  ASSERT_TRUE(packets.Check(bytes));
  TPaper paper;
  TFlowImage flow(paper);
  CEventOldPlayer player(paper, flow, packets);
  ASSERT_EQ(player.Start("s", false), 0);
  EXPECT_EQ(player.RunToEnd(), StepResult::kEnded);
  EXPECT_EQ(player.SkippedOperations(), 2);
}

// The picture operations of these streams replay as the paper's own operations do them.
TEST(OldPlayer, TurnsMovesAndResizesAreThePapersOwn) {
  // Each case replays APicture plus one picture record. It then compares the result with APicture
  // replayed and followed by the paper method named in `expected`. Both resize forms must match an
  // area resample.
  struct Case {
    const char* name;
    OldStream tail;
    std::function<bool(TPaper&, TFlowImage&)> expected;
  } cases[] = {
      {"turn", OldStream().Code(kOldRotatePicture),
       [](TPaper& p, TFlowImage& f) { return p.RotatePicture(f, true); }},
      {"turn back", OldStream().Code(kOldRotatePictureBack),
       [](TPaper& p, TFlowImage& f) { return p.RotatePicture(f, false); }},
      {"move contents", OldStream().Add(OldLayerOffsetRecord{kOldShiftLayer, 1, {-2, 3}}),
       [](TPaper& p, TFlowImage& f) { return p.MoveLayerContents(f, 1, -2, 3); }},
      {"image resize", OldStream().Add(OldPaperSizeRecord{kOldImageResize, 13, 5}),
       [](TPaper& p, TFlowImage& f) {
         return p.ResampleImage(f, {13, 5}, TPaper::kAreaResample);
       }},
      {"image resize (second form)", OldStream().Add(OldPaperSizeRecord{kOldImageResize2, 5, 9}),
       [](TPaper& p, TFlowImage& f) {
         return p.ResampleImage(f, {5, 9}, TPaper::kAreaResample);
       }},
  };
  auto replay = [](const std::vector<uint8_t>& bytes, TPaper& paper, TFlowImage& flow) {
    TEventPacket packets;
    ASSERT_TRUE(packets.Check(bytes));
    CEventOldPlayer player(paper, flow, packets);
    ASSERT_EQ(player.Start("old", false), 0);
    EXPECT_EQ(player.RunToEnd(), StepResult::kEnded);
    EXPECT_FALSE(player.Incomplete());
  };
  // The copy of APicture is extended with the tail bytes before Ended adds the end record, so the
  // tail comes before the end.
  for (Case& c : cases) {
    OldStream s = APicture();
    s.bytes.insert(s.bytes.end(), c.tail.bytes.begin(), c.tail.bytes.end());
    TPaper replayed;
    TFlowImage replayedFlow(replayed);
    replay(s.Ended(), replayed, replayedFlow);
    TPaper expected;
    TFlowImage expectedFlow(expected);
    replay(APicture().Ended(), expected, expectedFlow);
    ASSERT_TRUE(c.expected(expected, expectedFlow)) << c.name;
    EXPECT_EQ(Difference(Take(replayed, false), Take(expected, false)), "") << c.name;
  }
}

// Start has already read the paper size, so one Step reads the colour. Stop then trims the packets
// to that point, and the end record that follows is compared too.
TEST(OldPlayer, StopCutsTheStreamAtTheReadPosition) {
  TEventPacket packets;
  ASSERT_TRUE(packets.Check(APicture().Ended()));
  TPaper paper;
  TFlowImage flow(paper);
  CEventOldPlayer player(paper, flow, packets);
  ASSERT_EQ(player.Start("old", false), 0);
  player.Step();  // paper colour
  player.Stop();
  EXPECT_TRUE(player.Ended());
  OldStream expected;
  expected.Add(OldPaperSizeRecord{512, 8, 6}).Add(OldPaperColourRecord{513, 0x00102030});
  const std::vector<uint8_t> want = expected.Ended();
  EXPECT_EQ(std::vector<uint8_t>(packets.Bytes().begin(), packets.Bytes().end()), want);
}

// Writes each input atomically into a temporary directory and renders it, optionally into a
// separate output directory. The notify sink collects any warnings.
class OldRender : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteFileAtomic(path, bytes.data(), bytes.size()));
    return path;
  }
  RenderResult Render(const std::string& path, const std::string& outputDir = "") {
    RenderRequest r;
    r.eventFile = path;
    r.outputDir = outputDir;
    return RenderEventFile(r);
  }
  test::TempDir temp_;
  std::string dir_ = temp_.Path();
  RecordingNotifySink notes_;
};

// Rendering beside the input fails and writes nothing. Into `out` it writes the picture and a
// protected copy of the stream. The bmp pixel at (1,3) carries layer 1's colour, and rendering the
// protected copy again is refused and leaves a .prt file.
TEST_F(OldRender, WritesThePictureAndAProtectedZovThatIsThenRefused) {
  OldStream s = APicture();
  // Enough packets to carry the sixteen protection markers.
  for (int i = 0; i < 50; ++i) s.Add(OldLayerValueRecord{275, 1, uint8_t(i % 2 ? 255 : 254)});
  const std::string input = Write("pic.zov", s.Ended());
  // Beside its input the copy would replace it: nothing is written.
  EXPECT_EQ(Render(input).outcome, RenderOutcome::kFailure);
  EXPECT_FALSE(fs::exists(dir_ + "/pic.bmp"));
  fs::create_directories(dir_ + "/out");
  const RenderResult result = Render(input, dir_ + "/out");
  ASSERT_EQ(result.outcome, RenderOutcome::kSuccess);
  // The rewritten stream keeps the input's file name but sits in the output directory.
  EXPECT_EQ(result.events, dir_ + "/out/pic.zov");
  TMTC bmp;
  ASSERT_TRUE(ReadBmpFile(bmp, result.picture));
  EXPECT_EQ(*bmp.Pixel(1, 3) & 0xFFFFFF, 0x445566u);
  TEventPacket again;
  OldStreamInfo info;
  ASSERT_TRUE(again.Load(result.events, &info));
  EXPECT_TRUE(info.isProtected);
  EXPECT_EQ(Render(result.events).outcome, RenderOutcome::kProtected);
  EXPECT_TRUE(fs::exists(dir_ + "/out/pic.prt"));
}

// Three failing streams, one outcome each. Two polygon records are skipped: the render is
// incomplete, reports them as "297 x2", writes a .him file and no bmp. A stream without a paper is
// unreadable and marked with a .bad file. APicture alone is too short to be written back
// protected.
TEST_F(OldRender, UnreplayableAndUnreadableStreamsAreMarked) {
  OldStream s = APicture();
  s.Add(OldPolygonRecord{297, 1, 0, {{1, 1}, {5, 1}, {3, 4}}});  // a polygon selection: not replayed here
  s.Add(OldPolygonRecord{297, 1, 0, {{0, 0}, {2, 0}, {1, 2}}});
  const RenderResult polygon = Render(Write("move.zov", s.Ended()));
  EXPECT_EQ(polygon.outcome, RenderOutcome::kIncomplete);
  EXPECT_EQ(polygon.skipped, "297 x2");
  EXPECT_TRUE(fs::exists(dir_ + "/move.him"));
  EXPECT_FALSE(fs::exists(dir_ + "/move.bmp"));
  // A stream that does not begin with a paper fails the check.
  OldStream headless;
  headless.Add(OldLayerRecord{256, 3});
  EXPECT_EQ(Render(Write("headless.zov", headless.Ended())).outcome, RenderOutcome::kUnreadable);
  EXPECT_TRUE(fs::exists(dir_ + "/headless.bad"));
  // A stream too short for its protection markers cannot be written back protected.
  EXPECT_EQ(Render(Write("short.zov", APicture().Ended())).outcome, RenderOutcome::kFailure);
}

}  // namespace
}  // namespace tintara
