/*
 * Checks that strokes drawn through a live stroke manager are recorded together with the pen
 * values they depend on, saved, and replayed by a CReplayStrokeEngine into the same picture.
 * LivePen wires the stroke, tool state, recorder, recorder link, pen render, renderer and manager
 * the way a drawing window would, and Replayed loads a saved file and runs a player to its end,
 * keeping the result and the count of skipped operations. Strokes the stream cannot describe, and
 * strokes with codes of older pen engines, must be stepped over and counted rather than drawn. A
 * last test round-trips the six brush parameter blocks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "StreamTestUtil.h"
#include "common/PictureSnapshot.h"
#include "events/EventFile.h"
#include "events/StrokeReplay.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::WithUndo;

// A picture drawn with a live pen: the stroke manager records through the paper's recorder,
// and the recorder writes the pen values the strokes depend on.
struct LivePen {
  // Members are built in declaration order, so tools is handed only the addresses of render and
  // mngr, which are constructed after it; with brushSet false it receives null for both, which is
  // the "brush without its pen set" case.
  explicit LivePen(int32_t level, bool brushSet = true)
      : paper(nullptr, WithUndo(50)),
        tools(stroke, brushSet ? &render : nullptr, brushSet ? &mngr : nullptr),
        recorder(paper, events, &tools),
        link(recorder),
        renderer(render),
        mngr(paper, flow, stroke, renderer) {
    // The journal is attached and the level set before NewPaper, so the paper creation is recorded
    // and the strokes use the engine that level selects (1 for the old pen, 2 for the brush
    // engine).
    EXPECT_TRUE(recorder.StartRecording(50));
    paper.SetJournal(&recorder);
    paper.SetLevel(level);
    EXPECT_TRUE(paper.NewPaper("live", flow, false, false, 72, {56, 40}));
    mngr.SetRecorder(&link);
  }
  // The journal is detached because paper, declared first, outlives the recorder and would
  // otherwise keep a pointer to it.
  ~LivePen() { paper.SetJournal(nullptr); }
  // Needs at least one sample: the first begins the stroke, every later one, the last included,
  // continues it, and the pen lifts at the last sample's x and y.
  void Stroke(std::initializer_list<StrokeSample> s) {
    ASSERT_TRUE(mngr.Begin(*s.begin(), true));
    for (auto it = s.begin() + 1; it != s.end(); ++it) mngr.Continue(*it, true);
    ASSERT_TRUE(mngr.PenUp((s.end() - 1)->x, (s.end() - 1)->y, true));
  }
  TPaper paper;
  TFlowImage flow{paper};
  CEventMngr events;
  TStroke stroke;
  CStrokeToolState tools;
  CPaperRecorder recorder;
  CStrokeRecorderLink link;
  CPenRender render;
  CStrokeRenderer renderer;
  CStrokeMngr mngr;
};

// skipped starts at -1 and end at kFailed, so if the load or start fails these values fail the
// checks instead of passing by default.
struct Replayed {
  TPaper paper{nullptr, WithUndo(50)};
  TFlowImage flow{paper};
  CReplayStrokeEngine strokes{paper, flow};
  int32_t skipped = -1;
  StepResult end = StepResult::kFailed;

  explicit Replayed(const std::string& path) {
    CEventMngr loaded;
    EXPECT_EQ(LoadEventFile(path, loaded), 0);
    CEventPlayer player(paper, flow, loaded, &strokes);
    EXPECT_EQ(player.Start("replay", false), 0);
    end = player.RunToEnd(100000);
    skipped = player.SkippedOperations();
  }
};

class StrokeStream : public ::testing::Test {
 protected:
  // Every call writes the same s.te4, so a loop that saves several pictures replaces the file each
  // time.
  std::string Save(LivePen& live) {
    const std::string path = dir_ + "/s.te4";
    EXPECT_EQ(SaveEventFile(path, live.paper, live.recorder, false, false), kEvOk);
    return path;
  }
  test::TempDir temp_;
  std::string dir_ = temp_.Path();
  RecordingNotifySink notes_;
};

TEST_F(StrokeStream, OldPenStrokesReplayWithTheirRecordedPenValues) {
  LivePen live(1);
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x00FFFFFF, ""), 0);
  live.stroke.SetKind(kPenPencil);
  live.stroke.SetColour(0x00C02040);
  live.stroke.SetWidth(4);
  live.Stroke({{4, 4, 1}, {20, 10, 0.8f}, {40, 30, 0.6f}});
  // A new pen for the second stroke: the replay must take it from the stream.
  live.stroke.SetColour(0x002080F0);
  live.stroke.SetWidth(9);
  live.stroke.SetIfSize(true);
  live.Stroke({{50, 4, 0.3f}, {30, 20, 1}, {8, 36, 0.5f}});
  // An undone stroke is not replayed; the one after it overwrites its place in the stream.
  live.Stroke({{2, 30, 1}, {54, 30, 1}});
  ASSERT_TRUE(live.paper.Undo(live.flow).ok);
  live.stroke.SetKind(kPenEraser);
  live.Stroke({{28, 2, 1}, {28, 38, 1}});
  const Snapshot expected = Take(live.paper, false);
  // Guards the comparison: layer 1 must differ from plain white, or an empty replay could match.
  ASSERT_NE(expected.layers[1].pixels, std::vector<uint32_t>(expected.layers[1].pixels.size(), 0x00FFFFFF));

  Replayed replay(Save(live));
  EXPECT_EQ(replay.end, StepResult::kEnded);
  EXPECT_EQ(replay.skipped, 0);
  EXPECT_EQ(Difference(Take(replay.paper, false), expected), "");
  // The replay's pen ends with the last recorded values: the eraser, and width 9, which has been
  // in effect since the second stroke.
  EXPECT_EQ(replay.strokes.Stroke().Kind(), kPenEraser);
  EXPECT_EQ(replay.strokes.Stroke().Width(), 9.0f);
}

TEST_F(StrokeStream, BrushStrokesReplayWithTheBrushSettingsRecordedBeforeThem) {
  LivePen live(2);
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x00FFFFFF, ""), 0);
  live.stroke.SetColour(0x00305070);
  PenTipParams tip;
  tip.radius100 = 350;
  live.render.SetTipParams(tip);
  StrokeParams params;
  params.pressureSize = 1;
  params.SetSpacing(150);
  live.mngr.SetParams(params);
  live.Stroke({{4, 4, 1}, {30, 12, 0.4f}, {50, 34, 0.9f}});
  // Every setting the brush engine reads changes before the next strokes.
  tip.radius100 = 720;
  tip.aspect = 400;
  tip.angle = 300;
  tip.minimum = 300;
  live.render.SetTipParams(tip);
  SPenBrushHead head = live.render.BrushHead();
  head.pixelAligned = 1;
  live.render.SetBrushHead(head);
  DensityProfile density;
  density.SetFlattening(500);
  density.SetFloor(100);
  live.render.SetDensityProfile(density);
  live.render.SetHardEdge(true);
  params.opacity = 600;
  params.pressureOpacity = 1;
  params.SetGamma(250);
  params.SetSubdivision(4);
  live.mngr.SetParams(params);
  live.mngr.SetInterpolationMode(0);
  live.stroke.SetColour(0x00E0A020);
  live.Stroke({{50, 4, 0.3f}, {28, 22, 1}, {6, 36, 0.6f}});
  live.Stroke({{2, 30, 1}, {54, 20, 0.5f}});
  const Snapshot expected = Take(live.paper, false);

  Replayed replay(Save(live));
  EXPECT_EQ(replay.end, StepResult::kEnded);
  EXPECT_EQ(replay.skipped, 0);
  EXPECT_EQ(Difference(Take(replay.paper, false), expected), "");
  // The replay engine's tip and head must end equal to the live pen's last settings.
  EXPECT_EQ(replay.strokes.Render().TipParams(), live.render.TipParams());
  EXPECT_EQ(replay.strokes.Render().BrushHead(), live.render.BrushHead());
}

// What the stream cannot carry yet is stepped over, never drawn wrong: brush strokes without
// their pen set, and strokes that paint with a screentone or a gradation.
TEST_F(StrokeStream, StrokesTheStreamCannotDescribeAreSteppedOverAndMakeTheReplayIncomplete) {
  struct Case {
    const char* name;
    int32_t level;
    bool brushSet, tone, gradation;
  } cases[] = {
      {"brush without its pen set", 2, false, false, false},
      {"old pen with a tone", 1, true, true, false},
      {"brush with a gradation", 2, true, false, true},
  };
  // Each picture draws one stroke with the case's setting and one plain stroke. Without the pen
  // set, both strokes are skipped (2); otherwise only the first is (1). In every case the replay
  // still runs to its end.
  for (const Case& c : cases) {
    LivePen live(c.level, c.brushSet);
    live.stroke.SetUseTone(c.tone);
    live.stroke.SetUseGradation(c.gradation);
    live.Stroke({{4, 4, 1}, {40, 30, 1}});
    live.stroke.SetUseTone(false);
    live.stroke.SetUseGradation(false);
    live.Stroke({{4, 30, 1}, {40, 4, 1}});
    Replayed replay(Save(live));
    EXPECT_EQ(replay.end, StepResult::kEnded) << c.name;
    EXPECT_EQ(replay.skipped, c.brushSet ? 1 : 2) << c.name;
  }
}

// The first two pen engines have rules of their own: their strokes are counted as stepped
// over, by code, never drawn by the newer engine's rules.
TEST_F(StrokeStream, StrokesOfTheFirstTwoPenEnginesAreSteppedOver) {
  LivePen live(1);
  live.Stroke({{4, 4, 1}, {40, 30, 1}});
  std::vector<uint8_t> bytes;
  live.events.CopyOut(live.events.CommittedLength(), bytes);
  size_t start = 0;
  PacketView p;
  // Keeps the offset of the last stroke start packet; the packets recorded for the new paper come
  // before it, so the offset is never 0.
  for (size_t at = 0; at < bytes.size() && ReadPacketAt(bytes, at, p) == FrameStatus::Ok; at = p.end())
    if (IsStrokeStart(p.code)) start = p.offset;
  ASSERT_GT(start, 0u);
  for (PacketCode code : {packet::kStrokeEngine0, packet::kPathEngine0, packet::kStrokeEngine1,
                          packet::kPathEngine1, packet::kStrokeEngine2}) {
    // The code's kind and sub are rewritten in the first two bytes of the packet, and the groups
    // are counted again from the edited bytes.
    std::vector<uint8_t> edited = bytes;
    edited[start] = code.kind;
    edited[start + 1] = code.sub;
    uint32_t groups = 0;
    ASSERT_TRUE(CountGroups(edited, groups));
    CEventMngr loaded;
    ASSERT_TRUE(loaded.Load(edited, groups));
    TPaper paper{nullptr, WithUndo(50)};
    TFlowImage flow{paper};
    CReplayStrokeEngine strokes{paper, flow};
    CEventPlayer player(paper, flow, loaded, &strokes);
    ASSERT_EQ(player.Start("replay", false), 0);
    EXPECT_EQ(player.RunToEnd(100000), StepResult::kEnded);
    // Only kStrokeEngine2 is drawn. Any other code marks the replay incomplete, with a summary
    // built from its kind, for example "(5,0) x1" for kind 5.
    const bool newer = code == packet::kStrokeEngine2;
    EXPECT_EQ(player.Incomplete(), !newer) << int(code.kind);
    EXPECT_EQ(player.SkippedSummary(), newer ? "" : "(" + std::to_string(code.kind) + ",0) x1");
  }
}

// The six blocks carry every brush setting and read back whole, whatever order they come in.
TEST(BrushPenSetBlocks, RoundTripInEitherOrderAndRefuseShortBlocks) {
  BrushPenSet set;
  set.head.mode = 3;
  set.head.variant = 1;
  set.head.channel = 1;
  set.head.effect1 = 40, set.head.effect2 = 7, set.head.effect3 = 99;
  set.interpolation = 0;
  set.hardEdge = true;
  set.pressureOpacity = true;
  set.density.curve = 2;
  set.density.SetFlattening(250);
  set.density.SetFloor(30);
  set.tip.SetRadius100(1234);
  set.tip.SetAspect(500);
  set.tip.SetAngle(900);
  set.tip.SetMinimum(200);
  set.stroke.pressureSize = 1;
  set.stroke.SetOpacity(400);
  set.stroke.SetGamma(300);
  set.stroke.SetSpacing(250);
  set.stroke.SetFullDensity(12);
  set.stroke.SetSubdivision(5);
  // The six blocks have fixed sizes, 72 bytes in all; a change to any layout shows up here first.
  const std::array<ParamBlockRecord, 6> blocks = set.Encode();
  const size_t lengths[6] = {8, 12, 12, 8, 16, 16};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(blocks[i].bytes.size(), lengths[i]);
  for (const bool reversed : {false, true}) {
    BrushPenSet back;
    // With reversed set, blocks are taken 5, 4, ..., 0, so each block must decode without relying
    // on the others coming first.
    for (size_t k = 0; k < 6; ++k) ASSERT_TRUE(back.Take(blocks[reversed ? 5 - k : k]));
    EXPECT_EQ(back.head, set.head);
    EXPECT_EQ(back.tip, set.tip);
    EXPECT_EQ(back.density, set.density);
    EXPECT_EQ(back.stroke, set.stroke);
    EXPECT_EQ(back.interpolation, set.interpolation);
    EXPECT_EQ(back.hardEdge, set.hardEdge);
    EXPECT_EQ(back.pressureOpacity, set.pressureOpacity);
  }
  // Block 2 cut from 12 bytes to 8 must be refused.
  ParamBlockRecord shortBlock = blocks[2];
  shortBlock.bytes.resize(8);
  BrushPenSet untouched;
  EXPECT_FALSE(untouched.Take(shortBlock));
}

}  // namespace
}  // namespace tintara
