// The quarter turns, free rotation and scaling of a layer in the event stream: the packets
// they write, byte for byte, the picture a replay of a saved stream draws from them, and the
// packets a replay must refuse.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <string>

#include "StreamTestUtil.h"
#include "common/PictureSnapshot.h"
#include "document/Paper.h"
#include "events/Player.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::Bytes;
using test::Packet;
using test::TempDir;

// A recording picture of 23 x 14: a white paper layer and a normal layer above it with a
// pattern of colours and alphas, so that every turn and every weight shows.
struct Live : test::RecordingPicture {
  Live() : RecordingPicture(23, 14) {
    EXPECT_EQ(paper.NewLayer(flow, kModeNormal, 0x00FFFFFF, ""), 1);
    EXPECT_TRUE(paper.SelectRect(-1, {2, 3, 15, 7}, CombineMode::kReplace));
    EXPECT_TRUE(paper.FillSelection(flow, 1, 0x00C03010));
    EXPECT_TRUE(paper.SelectRect(-1, {9, 1, 4, 12}, CombineMode::kReplace));
    EXPECT_TRUE(paper.FillSelection(flow, 1, 0x002080F0));
    EXPECT_TRUE(paper.ClearSelection(paper.Masks().ActiveIndex()));
  }
};

struct PacketCase {
  const char* name;
  std::function<bool(TPaper&, TFlowImage&)> run;
  std::vector<uint8_t> expected;
};

// Each case starts from a fresh Live, so only the bytes written after `from` are compared. Exactly
// one new group must be added per operation, and the whole stream must still walk.
TEST(LayerTransformPackets, EachOperationWritesItsPacketFieldByField) {
  const PacketCase cases[] = {
      // uint16 layer, uint16 0.
      {"clockwise", [](TPaper& p, TFlowImage& f) { return p.RotateLayer90(f, 1, true, true); },
       Packet(4, 36, Bytes().u16(1).u16(0))},
      {"counter-clockwise", [](TPaper& p, TFlowImage& f) { return p.RotateLayer90(f, 0, true, false); },
       Packet(4, 37, Bytes().u16(0).u16(0))},
      // uint16 layer, uint16 0, float32 angle, int32 0.
      {"-12.5 degrees", [](TPaper& p, TFlowImage& f) { return p.RotateLayer(f, 1, true, -12.5f); },
       Packet(4, 38, Bytes().u16(1).u16(0).f32(-12.5f).i32(0))},
      // uint16 layer, uint16 0, int32 width, int32 height.
      {"scaled to 40 x 9",
       [](TPaper& p, TFlowImage& f) {
         // Wider than the picture's 23 and shorter than its 14, so each axis is scaled a different
         // way.
         return p.ScaleLayer(f, 1, true, {40, 9});
       },
       Packet(4, 39, Bytes().u16(1).u16(0).i32(40).i32(9))},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    const uint32_t from = live.events.CommittedLength(), groups = live.events.GroupCount();
    ASSERT_TRUE(c.run(live.paper, live.flow));
    EXPECT_EQ(test::LastOperation(live.Stream(), from), c.expected);
    EXPECT_EQ(live.events.GroupCount(), groups + 1);
    EXPECT_TRUE(ValidatePackets(live.Stream()));
  }
}

// Layer 2 does not exist (Live has only layers 0 and 1), the angle is infinite, and the width is
// 0. None of the three may change the committed length or the group count.
TEST(LayerTransformPackets, AFailedOperationWritesNothing) {
  Live live;
  RecordingNotifySink sink;
  const uint32_t length = live.events.CommittedLength(), groups = live.events.GroupCount();
  EXPECT_FALSE(live.paper.RotateLayer90(live.flow, 2, true, true));
  EXPECT_FALSE(live.paper.RotateLayer(live.flow, 1, true, std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(live.paper.ScaleLayer(live.flow, 1, true, {0, 9}));
  EXPECT_EQ(live.events.CommittedLength(), length);
  EXPECT_EQ(live.events.GroupCount(), groups);
  EXPECT_EQ(sink.warnings.size(), 2u);  // the two that could not be built, as memory
}

// Each case compares the live paper with a replay of its saved stream. The check at the start of
// the comparison requires the operations to have changed the picture, so an unchanged picture
// cannot pass by matching itself.
TEST(LayerTransformReplay, TheReplayDrawsTheSamePicture) {
  struct Case {
    const char* name;
    std::function<void(Live&)> run;
  };
  const Case cases[] = {
      {"quarter turns both ways",
       [](Live& l) {
         EXPECT_TRUE(l.paper.RotateLayer90(l.flow, 1, true, true));
         EXPECT_TRUE(l.paper.RotateLayer90(l.flow, 1, true, true));
         // The third turn acts on the paper layer, counter-clockwise.
         EXPECT_TRUE(l.paper.RotateLayer90(l.flow, 0, true, false));
       }},
      {"free rotations, the paper layer too",
       [](Live& l) {
         EXPECT_TRUE(l.paper.RotateLayer(l.flow, 1, true, 30.0f));
         EXPECT_TRUE(l.paper.RotateLayer(l.flow, 1, true, -47.25f));
         // An angle of more than three full turns must still be accepted and replayed.
         EXPECT_TRUE(l.paper.RotateLayer(l.flow, 0, true, 1234.5f));
       }},
      {"scaling up, down and to its own size",
       [](Live& l) {
         EXPECT_TRUE(l.paper.ScaleLayer(l.flow, 1, true, {61, 20}));
         // The size is read back after the first scaling (61 x 20), so this step scales to the
         // layer's current size.
         const CLayerData& s = *l.paper.Layer(1);
         EXPECT_TRUE(l.paper.ScaleLayer(l.flow, 1, true, {s.pixels->Width(), s.pixels->Height()}));
         EXPECT_TRUE(l.paper.ScaleLayer(l.flow, 1, true, {9, 30}));
       }},
      {"a moved layer turned, undone, redone and painted",
       [](Live& l) {
         // The two undos remove the quarter turn and the 75-degree turn. The redo brings back the
         // 75-degree turn, so the replay has to follow undo and redo as well.
         EXPECT_TRUE(l.paper.SetLayerPosition(l.flow, 1, 5, -3));
         EXPECT_TRUE(l.paper.RotateLayer(l.flow, 1, true, 75.0f));
         EXPECT_TRUE(l.paper.RotateLayer90(l.flow, 1, true, false));
         EXPECT_TRUE(l.paper.Undo(l.flow).ok);
         EXPECT_TRUE(l.paper.Undo(l.flow).ok);
         EXPECT_TRUE(l.paper.Redo(l.flow).ok);
         EXPECT_TRUE(l.paper.ScaleLayer(l.flow, 1, true, {30, 30}));
         EXPECT_TRUE(l.paper.FillSelection(l.flow, 1, 0x00102030));
       }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    const Snapshot before = Take(live.paper, false);
    c.run(live);
    const Snapshot expected = Take(live.paper, false);
    EXPECT_NE(Difference(expected, before), "");
    EXPECT_EQ(Difference(test::Replay(live, dir.File("a.te4")), expected), "");
  }
}

// The stream of a fresh recording with `packets` after it, replayed onto a paper of its own.
StepResult ReplayAppended(std::span<const uint8_t> packets) {
  // Appends raw packets to a fresh Live's stream, checks that the result walks, counts its groups,
  // loads it into a new event manager and replays it onto a new paper with 50 undo steps.
  Live live;
  std::vector<uint8_t> s = live.Stream();
  s.insert(s.end(), packets.begin(), packets.end());
  EXPECT_TRUE(ValidatePackets(s));
  uint32_t groups = 0;
  EXPECT_TRUE(CountGroups(s, groups));
  CEventMngr events;
  EXPECT_TRUE(events.Load(s, groups));
  TPaper paper{nullptr, test::WithUndo(50)};
  TFlowImage flow{paper};
  CEventPlayer player{paper, flow, events};
  EXPECT_EQ(player.Start("r", false), 0);
  // The replay must not stop part-way, whatever result it ends with.
  const StepResult end = player.RunToEnd(1000);
  EXPECT_FALSE(player.Incomplete());
  // A replay keeps no undo record of its own for the transforms.
  if (end == StepResult::kEnded) EXPECT_FALSE(paper.Undo(flow).ok);
  return end;
}

TEST(LayerTransformReplay, PacketsThatCannotBeBuiltFailTheReplay) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto rotate = [](uint16_t layer, float angle) {
    return Packet(4, 38, Bytes().u16(layer).u16(0).f32(angle).i32(0));
  };
  auto scale = [](uint16_t layer, int32_t w, int32_t h) {
    return Packet(4, 39, Bytes().u16(layer).u16(0).i32(w).i32(h));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    StepResult expected;
  };
  // The 30-degree turn of layer 1 shows that the harness itself replays to the end. Then come a
  // missing layer (9), a NaN or infinite angle, and sizes of 0, -5 or 32768. 32767 x 1 is the
  // largest size that still replays.
  const Case cases[] = {
      {"a turn by 30 degrees", rotate(1, 30.0f), StepResult::kEnded},
      {"a turn of layer 9", rotate(9, 30.0f), StepResult::kFailed},
      {"a NaN angle", rotate(1, nan), StepResult::kFailed},
      {"an infinite angle", rotate(1, -inf), StepResult::kFailed},
      {"a quarter turn of layer 9", Packet(4, 36, Bytes().u16(9).u16(0)), StepResult::kFailed},
      {"a scaling to 32767 x 1, the largest store", scale(1, 32767, 1), StepResult::kEnded},
      {"a scaling to 0 x 10", scale(1, 0, 10), StepResult::kFailed},
      {"a scaling to 10 x 32768", scale(1, 10, 32768), StepResult::kFailed},
      {"a scaling to -5 x 10", scale(1, -5, 10), StepResult::kFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplayAppended(c.packet), c.expected) << c.what;
}

}  // namespace
}  // namespace tintara
