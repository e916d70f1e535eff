/*
 * Checks that a picture file carries its recorded event stream and that the stream still works
 * after loading. Each test draws into a live recording picture, saves it with SavePicture, and
 * loads the file into a waiting Window with LoadPicture. It then compares the two pictures with
 * test::ExpectSamePicture and the loaded stream byte for byte with the recorded one. The appending
 * flag reports whether recording goes on after the load. Damaged event blocks, saves with
 * recording stopped, loads with recording off, protected streams and streams that end in an end
 * marker all take this same save-then-load path, with StreamOf writing streams the live recorder
 * would not write.
 */
#include "events/PictureFile.h"

#include <gtest/gtest.h>

#include "StreamTestUtil.h"

#include <filesystem>

#include "document/Paper.h"
#include "events/EventFile.h"
#include "events/Player.h"
#include "events/Recorder.h"
#include "files/BlockFile.h"
#include "files/NativeTestUtil.h"
#include "platform/FileIO.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::Codes;
using test::WithUndo;

// A paper of 41 x 30 that records; without `create` it waits for a picture file.
struct Window : test::RecordingPicture {
  explicit Window(bool create) : RecordingPicture(create ? 41 : 0, 30) {}
};

// Some recorded work: layers, positions, opacity, modes, a name, a selection.
void Draw(TPaper& p, TFlowImage& f, int variant) {
  // Every call goes through TPaper, so the recorder attached to the paper writes a packet group
  // for each one. The variant shifts the colour, position, opacity, mode, name, paper colour and
  // selection, so calls with different variants leave pictures that can be told apart.
  ASSERT_GE(p.NewLayer(f, kModeNormal, 0xFF2050A0u + uint32_t(variant), ""), 0);
  const int32_t top = p.TopIndex();
  EXPECT_TRUE(p.SetLayerPosition(f, top, 6 + variant, 2));
  EXPECT_TRUE(p.SetLayerOpacity(top, uint8_t(180 - 20 * variant)));
  EXPECT_TRUE(p.SetLayerMode(top, kModeScreen + variant));
  EXPECT_TRUE(p.SetLayerName(top, "描いた" + std::to_string(variant)));
  p.SetPaperColor(0x00E0F0FFu - uint32_t(variant), true);
  // The returned mask index must not be negative; SelectRect below then works on the mask given as
  // -1 here too.
  EXPECT_GE(p.NewSelectionMask(-1), 0);
  EXPECT_TRUE(p.SelectRect(-1, {3 + variant, 4, 10, 7}, CombineMode::kAdd));
}

// The progress texts and steps, one entry each.
struct Progress : INativeProgress {
  // Each callback appends exactly one string, so a test can compare the tail of calls with the
  // exact sequence of progress reports.
  void Begin(const std::string& title, int32_t steps) override {
    calls.push_back(title + " " + std::to_string(steps));
  }
  void AddSteps(int32_t steps) override { calls.push_back("add " + std::to_string(steps)); }
  void Text(const std::string& text) override { calls.push_back(text); }
  void Step(int32_t steps) override { calls.push_back("step " + std::to_string(steps)); }
  void End() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

// Each test gets its own temporary directory and a sink that collects the warnings raised while it
// runs; the tests check that list for emptiness or for exact content.
class PictureFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  test::TempDir dir_;
  RecordingNotifySink notes_;
};

TEST_F(PictureFiles, ALoadedPictureRecordsOnAndItsStreamReplaysToIt) {
  Window live(true);
  Draw(live.paper, live.flow, 0);
  // Taken before saving, so the test can show that the save leaves the live stream untouched and
  // that the loaded stream begins with exactly these bytes.
  const std::vector<uint8_t> recorded = live.Stream();
  const std::string path = Path("pic.tci");
  Progress saving;
  const NativeSaveResult saved = SavePicture(path, live.paper, &live.recorder, &saving);
  ASSERT_TRUE(saved.saved);
  // The events take one more step per 64 KiB segment of the live store.
  const uint32_t segments = (live.events.CommittedLength() + kEventSegmentSize - 1) / kEventSegmentSize;
  // Only the last four entries are checked: steps added for the segments, the event text, one step
  // of that same count, then end. A committed length of one segment plus one byte, for example,
  // gives 2 segments.
  ASSERT_GE(saving.calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(saving.calls.end() - 4, saving.calls.end()),
            (std::vector<std::string>{"add " + std::to_string(segments), "イベントデータを保存しています...",
                                      "step " + std::to_string(segments), "end"}));
  EXPECT_EQ(saved.status, 0);
  // The recorder was passed and is recording, so the events bit is set along with layers, masks
  // and thumbnail.
  EXPECT_EQ(saved.contents, kNativeLayers | kNativeMasks | kNativeThumbnail | kNativeEvents);
  EXPECT_EQ(live.Stream(), recorded);  // saving changes nothing in the live stream

  Window opened(false);
  // Starts false, so a true afterward shows that LoadPicture set it.
  bool appending = false;
  Progress loading;
  const NativeLoadResult r =
      LoadPicture(path, opened.paper, opened.flow, opened.recorder, true, &appending, &loading);
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(r.opened);
  ASSERT_GE(loading.calls.size(), 2u);
  // The entry before the last one must be the event loading text.
  EXPECT_EQ(loading.calls[loading.calls.size() - 2], "イベントデータをロードしています...");
  EXPECT_TRUE(appending);
  EXPECT_TRUE(notes_.warnings.empty()) << notes_.warnings.front();
  test::ExpectSamePicture(live.paper, opened.paper);
  // The loaded stream is the recorded one, then a start marker group for what follows.
  ASSERT_EQ(opened.events.State(), EventState::kRecording);
  const std::vector<uint8_t> stream = opened.Stream();
  ASSERT_GT(stream.size(), recorded.size());
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), stream.begin()));
  // After the recorded bytes, the load appends a group that ends in the (2,254) start marker, and
  // GroupCount grows by exactly that one group.
  EXPECT_EQ(Codes(stream, recorded.size()).back(), (PacketCode{2, 254}));
  EXPECT_EQ(opened.events.GroupCount(), live.events.GroupCount() + 1);

  // Drawing goes on and is recorded; undo steps the stream back with it.
  Draw(opened.paper, opened.flow, 1);
  // Undo must shorten the committed length, and redo must bring it back to exactly the same value,
  // so the stream steps in line with the paper's history.
  const uint32_t before = opened.events.CommittedLength();
  ASSERT_TRUE(opened.paper.Undo(opened.flow).ok);
  EXPECT_LT(opened.events.CommittedLength(), before);
  ASSERT_TRUE(opened.paper.Redo(opened.flow).ok);
  EXPECT_EQ(opened.events.CommittedLength(), before);

  // A replay of the whole stream draws the picture as it now is.
  CEventMngr copy;
  // A separate manager is loaded with a copy of the stream and its group count, so the replay
  // never touches the opened picture's recorder.
  ASSERT_TRUE(copy.Load(opened.Stream(), opened.events.GroupCount()));
  TPaper replayed(nullptr, WithUndo(50));
  TFlowImage flow(replayed);
  CEventPlayer player(replayed, flow, copy);
  ASSERT_EQ(player.Start("replay", false), 0);
  ASSERT_EQ(player.RunToEnd(100000), StepResult::kEnded);
  EXPECT_FALSE(player.Incomplete());
  // Both papers are recomposited in full, so the comparison sees composites that were built the
  // same way.
  replayed.RecompositeAll(true);
  opened.paper.RecompositeAll(true);
  // (A replay names its layers from the packets and leaves the name counter where it was.)
  test::ExpectSamePicture(opened.paper, replayed, {.seeds = false, .allocation = false, .counters = false});

  // Saved and loaded once more, the appended work comes back as well.
  const std::string again = Path("again.tci");
  ASSERT_TRUE(SavePicture(again, opened.paper, &opened.recorder).saved);
  Window third(false);
  ASSERT_TRUE(LoadPicture(again, third.paper, third.flow, third.recorder).opened);
  test::ExpectSamePicture(opened.paper, third.paper);
  const std::vector<uint8_t> s2 = opened.Stream(), s3 = third.Stream();
  // The third stream must be strictly longer than the second and must begin with it: loading again
  // appends after the stream it found.
  EXPECT_TRUE(s3.size() > s2.size() && std::equal(s2.begin(), s2.end(), s3.begin()));
}

TEST_F(PictureFiles, ADamagedEventBlockDropsTheEventsButKeepsThePicture) {
  Window live(true);
  Draw(live.paper, live.flow, 2);
  const std::string path = Path("pic.tci");
  ASSERT_TRUE(SavePicture(path, live.paper, &live.recorder).saved);
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadWholeFile(path, file));
  // The offset of the TBEV block is kept; the block must be found, or the corruption below would
  // miss it.
  size_t segment = 0;
  for (const auto& b : test::WalkBlocks(file))
    if (b.id == "TBEV") segment = b.offset;
  ASSERT_GT(segment, 0u);
  // XORing these eight bytes with 0xA5 leaves the block in place but its contents fail to read,
  // which is reported as kEvBadSegment.
  for (size_t i = segment + 28; i < segment + 36; ++i) file[i] ^= 0xA5;  // the compressed bytes
  ASSERT_TRUE(WriteFileAtomic(path, file.data(), file.size()));

  Window opened(false);
  // Starts true, so a false afterward shows that the failed event block cleared it.
  bool appending = true;
  const NativeLoadResult r = LoadPicture(path, opened.paper, opened.flow, opened.recorder, true, &appending);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.status, kEvBadSegment);
  EXPECT_FALSE(appending);
  // Two warnings, in this order: the event block text, then the general load error text.
  EXPECT_EQ(notes_.warnings, (std::vector<std::string>{kEventBlockFailedText,
                                                       "読み込み中にエラーが検出されました! (err=45)"}));
  test::ExpectSamePicture(live.paper, opened.paper);
  // The manager stays idle and empty, and the new layer below adds nothing, so a failed event
  // block leaves the picture unrecorded rather than starting a new stream.
  EXPECT_EQ(opened.events.State(), EventState::kIdle);
  EXPECT_EQ(opened.events.CommittedLength(), 0u);
  // Nothing more is recorded into it.
  ASSERT_GE(opened.paper.NewLayer(opened.flow, kModeNormal, 0, ""), 0);
  EXPECT_EQ(opened.events.CommittedLength(), 0u);
}

TEST_F(PictureFiles, WithoutEventsOrWithRecordingOffThePictureOpensUnrecorded) {
  Window live(true);
  Draw(live.paper, live.flow, 3);
  const std::string plain = Path("plain.tci"), full = Path("full.tci");
  // A recorder that does not record saves no events.
  ASSERT_TRUE(SavePicture(full, live.paper, &live.recorder).saved);
  // Stopping the manager before the second save is what leaves kNativeEvents out of plain.tci;
  // full.tci was saved while recording was still on.
  live.events.SetState(EventState::kStopped);
  const NativeSaveResult s = SavePicture(plain, live.paper, &live.recorder);
  ASSERT_TRUE(s.saved);
  EXPECT_EQ(s.contents & kNativeEvents, 0u);
  struct Case {
    std::string path;
    bool record;
  } cases[] = {{plain, true}, {full, false}};
  for (const Case& c : cases) {
    Window opened(false);
    bool appending = true;
    const NativeLoadResult r =
        LoadPicture(c.path, opened.paper, opened.flow, opened.recorder, c.record, &appending);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(appending);
    EXPECT_EQ(opened.events.State(), EventState::kIdle);
    EXPECT_EQ(opened.events.CommittedLength(), 0u);
    test::ExpectSamePicture(live.paper, opened.paper);
  }
  EXPECT_TRUE(notes_.warnings.empty());
}

// Writes the picture with a stream the live recorder would not write itself.
class StreamOf : public INativeEventData {
 public:
  // Holds a reference, so the CEventMngr must outlive this source.
  StreamOf(const CEventMngr& events, bool protect) : events_(events), protect_(protect) {}
  int32_t SaveEvents(int32_t w, int32_t h, std::vector<uint8_t>& out) override {
    // protect_ goes straight to WritePackedEvents, so a protected stream or one that ends in an
    // end marker reaches the file without the recorder's own save path.
    return WritePackedEvents(events_, w, h, protect_, out);
  }
  // Only the saving side is used; loading through this source returns kFileNoRecorder.
  int32_t LoadEvents(std::span<const uint8_t>, size_t&) override { return kFileNoRecorder; }
  void DiscardEvents() override {}
  void LoadFinished(bool) override {}

 private:
  const CEventMngr& events_;
  bool protect_;
};

TEST_F(PictureFiles, AProtectedStreamIsNotContinuedAndAnEndMarkerIsDropped) {
  Window live(true);
  Draw(live.paper, live.flow, 4);
  const std::vector<uint8_t> recorded = live.Stream();
  struct Case {
    bool protect, marker;
    bool appending;
  } cases[] = {{true, false, false}, {false, true, true}};
  for (const Case& c : cases) {
    // RecordStop runs only in the second case, so the stream written there ends in an end marker
    // while recorded, taken earlier, does not.
    if (c.marker) {
      ASSERT_TRUE(live.recorder.RecordStop());
    }
    StreamOf source(live.events, c.protect);
    const std::string path = Path(c.protect ? "protected.tci" : "marker.tci");
    MemorySink sink;
    // Writes into memory with only layers and events, bypassing SavePicture, so the event block
    // comes from StreamOf.
    ASSERT_TRUE(WriteNativeFile(sink, live.paper, kNativeLayers | kNativeEvents, &source).saved);
    ASSERT_TRUE(WriteFileAtomic(path, sink.bytes.data(), sink.bytes.size()));
    Window opened(false);
    // Set to the opposite of the expected value, so the check below shows that LoadPicture wrote
    // it.
    bool appending = !c.appending;
    const NativeLoadResult r =
        LoadPicture(path, opened.paper, opened.flow, opened.recorder, true, &appending);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(appending, c.appending);
    const std::vector<uint8_t> stream = opened.Stream();
    if (c.appending) {
      // The marker is gone: the recorded stream, then the start of the appended part.
      ASSERT_GT(stream.size(), recorded.size());
      EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), stream.begin()));
      const std::vector<PacketCode> after = Codes(stream, recorded.size());
      // No (2,255) may follow the recorded bytes: the load removes the end marker before it
      // appends.
      EXPECT_EQ(std::count(after.begin(), after.end(), PacketCode{2, 255}), 0);
      EXPECT_EQ(after.back(), (PacketCode{2, 254}));
    } else {
      EXPECT_EQ(opened.events.State(), EventState::kIdle);
      EXPECT_TRUE(stream.empty());
    }
  }
  EXPECT_TRUE(notes_.warnings.empty());
}

}  // namespace
}  // namespace tintara
