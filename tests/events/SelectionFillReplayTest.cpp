// The layer clear and the selection fills in the event stream: the packets they write, byte for
// byte, and the picture a replay of a saved stream draws from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "StreamTestUtil.h"
#include "common/PictureSnapshot.h"
#include "document/Paper.h"
#include "events/EventFile.h"
#include "events/Player.h"
#include "events/Recorder.h"

namespace tintara {
namespace {

using test::LastOperation;
using test::Replay;
using test::TempDir;

// A recording picture of 9 x 6: a white paper layer and a normal layer above it.
struct Live : test::RecordingPicture {
  // The new layer must come back as index 1, above the paper layer at 0; every case below relies
  // on this, addressing layer 1 as the drawing layer and layer 0 as the paper layer.
  Live() : RecordingPicture(9, 6) { EXPECT_EQ(paper.NewLayer(flow, kModeNormal, 0x00FFFFFF, ""), 1); }
};

// One operation under test: run performs it on a fresh picture and reports success, and expected
// holds the whole packet that LastOperation must return afterwards.
struct PacketCase {
  const char* name;
  std::function<bool(TPaper&, TFlowImage&)> run;
  std::vector<uint8_t> expected;
};

TEST(SelectionFillPackets, EachOperationWritesItsPacketFieldByField) {
  using test::Bytes;
  using test::Packet;
  // In the fill case, 0xFF123456 goes in but 0x00123456 is expected in the packet, so the top byte
  // of the colour does not reach the stream.
  const PacketCase cases[] = {
      {"clear layer 1", [](TPaper& p, TFlowImage& f) { return p.ClearLayer(f, 1); },
       Packet(4, 2, Bytes().u16(1).u16(0))},
      // uint16 layer, uint32 value, the point and the two floats zero.
      {"fill layer 1", [](TPaper& p, TFlowImage& f) { return p.FillSelection(f, 1, 0xFF123456); },
       Packet(6, 0, Bytes().u16(1).u32(0x00123456).i32(0).i32(0).f32(0).f32(0))},
      {"delete on layer 0", [](TPaper& p, TFlowImage& f) { return p.DeleteSelection(f, 0, 0x00F0E0D0); },
       Packet(6, 5, Bytes().u16(0).u32(0x00F0E0D0).i32(0).i32(0).f32(0).f32(0))},
      // uint16 active layer, uint16 the mask copied.
      {"duplicate mask 0", [](TPaper& p, TFlowImage&) { return p.DuplicateMask(0) == 0; },
       Packet(10, 4, Bytes().u16(1).u16(0))},
  };
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    // The offset and group count are taken before the operation, so the scan sees only what it
    // writes; LastOperation passes over state records (kinds 0 and 1), so any written after the
    // packet do not hide it.
    const uint32_t from = live.events.CommittedLength(), groups = live.events.GroupCount();
    ASSERT_TRUE(c.run(live.paper, live.flow));
    EXPECT_EQ(LastOperation(live.Stream(), from), c.expected);
    // Each operation must commit exactly one group, whatever state records come with it.
    EXPECT_EQ(live.events.GroupCount(), groups + 1);
    EXPECT_TRUE(ValidatePackets(live.Stream()));
  }
}

// The picture has only layers 0 and 1, so layer 2, -1 and 7 all fail; a refused operation must
// leave the length and group count unchanged and keep the recorder recording.
TEST(SelectionFillPackets, AFailedOperationWritesNothing) {
  Live live;
  const uint32_t length = live.events.CommittedLength(), groups = live.events.GroupCount();
  EXPECT_FALSE(live.paper.ClearLayer(live.flow, 2));
  EXPECT_FALSE(live.paper.FillSelection(live.flow, -1, 0));
  EXPECT_FALSE(live.paper.DeleteSelection(live.flow, 7, 0x00FFFFFF));
  EXPECT_EQ(live.events.CommittedLength(), length);
  EXPECT_EQ(live.events.GroupCount(), groups);
  EXPECT_EQ(live.events.State(), EventState::kRecording);
}

// Each case records on a fresh picture and takes its snapshot before saving; Replay then writes
// a.te4, overwriting the previous case's file, and the replayed picture must match it, so
// Difference returns an empty string.
TEST(SelectionFillReplay, TheReplayDrawsTheSamePicture) {
  struct Case {
    const char* name;
    std::function<void(Live&)> run;
  };
  const Case cases[] = {
      {"fill without a selection",
       [](Live& l) { EXPECT_TRUE(l.paper.FillSelection(l.flow, 1, 0x00336699)); }},
      {"fill, then delete part of it, on a protected layer too",
       [](Live& l) {
         // The second rectangle replaces the first selection, so the delete, whose value is the
         // paper colour, acts only inside it.
         EXPECT_TRUE(l.paper.SelectRect(-1, {2, 1, 4, 3}, CombineMode::kReplace));
         EXPECT_TRUE(l.paper.FillSelection(l.flow, 1, 0x00336699));
         EXPECT_TRUE(l.paper.SelectRect(-1, {3, 2, 4, 3}, CombineMode::kReplace));
         EXPECT_TRUE(l.paper.DeleteSelection(l.flow, 1, l.paper.PaperColor()));
         // Alpha protection is set on layer 0 before the fill, so the replay must honour the flag
         // from the stream to draw the same result.
         EXPECT_TRUE(l.paper.SetLayerProtectAlpha(0, true));
         EXPECT_TRUE(l.paper.FillSelection(l.flow, 0, 0x00802010));
       }},
      {"a duplicated mask changed, undone and redone",
       [](Live& l) {
         EXPECT_TRUE(l.paper.SelectRect(-1, {1, 1, 3, 3}, CombineMode::kReplace));
         EXPECT_EQ(l.paper.DuplicateMask(0), 0);  // the copy lands before the original, active
         EXPECT_EQ(l.paper.Masks().Count(), 2);
         // The added rectangle changes the active copy; the two undos take back the add and then
         // the duplicate, leaving one mask, and the redo restores only the duplicate.
         EXPECT_TRUE(l.paper.SelectRect(-1, {4, 2, 3, 3}, CombineMode::kAdd));
         EXPECT_TRUE(l.paper.Undo(l.flow).ok);
         EXPECT_TRUE(l.paper.Undo(l.flow).ok);
         EXPECT_EQ(l.paper.Masks().Count(), 1);
         EXPECT_TRUE(l.paper.Redo(l.flow).ok);
         EXPECT_EQ(l.paper.Masks().Count(), 2);
         // The redone copy must still cover the point (2, 2), which lies inside the first
         // rectangle, at full coverage.
         EXPECT_EQ(l.paper.Masks().At(0)->CoverageAt(2, 2), 255);
         EXPECT_TRUE(l.paper.FillSelection(l.flow, 1, 0x00445566));
       }},
      {"a disabled selection, a clear and an undone fill",
       [](Live& l) {
         EXPECT_TRUE(l.paper.SelectRect(-1, {0, 0, 2, 2}, CombineMode::kReplace));
         // With the selection disabled, the fill covers the whole paper; the undos and redo that
         // follow must replay to the same end picture as the live one.
         EXPECT_TRUE(l.paper.SetSelectionEnabled(false));
         EXPECT_TRUE(l.paper.FillSelection(l.flow, 1, 0x00102030));  // the whole paper
         EXPECT_TRUE(l.paper.ClearLayer(l.flow, 0));
         EXPECT_TRUE(l.paper.SetSelectionEnabled(true));
         EXPECT_TRUE(l.paper.FillSelection(l.flow, 1, 0x00FF0000));
         EXPECT_TRUE(l.paper.Undo(l.flow).ok);
         EXPECT_TRUE(l.paper.Undo(l.flow).ok);
         EXPECT_TRUE(l.paper.Redo(l.flow).ok);
       }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live live;
    c.run(live);
    const Snapshot expected = Take(live.paper, false);
    EXPECT_EQ(Difference(Replay(live, dir.File("a.te4")), expected), "");
  }
}

// Without this test, a replay that drew nothing could pass the comparison above by luck.
TEST(SelectionFillReplay, TheReplayedPictureIsNotTheBlankOne) {
  // Guards the comparison above: without the fill, the replay must differ.
  TempDir dir;
  Live live;
  const Snapshot blank = Take(live.paper, false);
  ASSERT_TRUE(live.paper.FillSelection(live.flow, 1, 0x00336699));
  const Snapshot replayed = Replay(live, dir.File("b.te4"));
  EXPECT_NE(Difference(replayed, blank), "");
  // The fill passed 0x00336699, yet the stored pixel reads back as 0xFF336699.
  EXPECT_EQ(replayed.layers[1].pixels[0], 0xFF336699u);
}

}  // namespace
}  // namespace tintara
