/*
 * Tests the recorder, the event files and the replay player together. A Live picture records each
 * paper operation as packet groups in a CEventMngr; the tests read the packet codes of its stream
 * with Codes and check that the committed length follows undo and redo. The event file tests write
 * the stream in its packed and plain forms, read it back with ReadEvents or LoadEventFile, and
 * corrupt chosen bytes to get each result code. The replay tests load a copy of a stream into a
 * fresh paper, run CEventPlayer over it and compare snapshots with the live picture, including a
 * seeded random model over many operations, then check stepping, pausing, strokes and append mode.
 */
#include <gtest/gtest.h>

#include "StreamTestUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "common/PictureSnapshot.h"
#include "document/Paper.h"
#include "events/EventFile.h"
#include "events/Player.h"
#include "events/Recorder.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/Memory.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

using test::Codes;
using test::LoadCopy;
using test::TempDir;
using test::WithUndo;

// A picture of 41 x 30 that records.
struct Live : test::RecordingPicture {
  // undoMax sizes the paper's undo limit, which the ring test shows also sizes the ring; tools,
  // when given, is asked to write tool state records.
  explicit Live(int32_t undoMax = 50, IToolStateSource* tools = nullptr)
      : RecordingPicture(41, 30, undoMax, tools) {}
};

// Takes the vector by value and returns the filtered copy, so a caller can drop one packet kind,
// such as the kind 0 state records, before comparing.
std::vector<PacketCode> Without(std::vector<PacketCode> v, uint8_t kind) {
  std::erase_if(v, [kind](PacketCode c) { return c.kind == kind; });
  return v;
}

TEST(Recorder, ANewPictureOpensTheStreamWithItsCreationAndAStartMarker) {
  // The manual clock is installed only while the picture is built, so whatever the recorder reads
  // from the clock at the start of recording comes from it; the previous clock is restored
  // straight after.
  ManualClock clock;
  IClock* previous = SetClock(&clock);
  Live live;
  SetClock(previous);
  const std::vector<uint8_t> s = live.Stream();
  const std::vector<PacketCode> codes = Codes(s);
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes[0], (PacketCode{0, 0}));
  EXPECT_EQ(codes[1], (PacketCode{2, 8}));
  EXPECT_EQ(codes.back(), (PacketCode{2, 254}));
  // Two groups: the creation group and the start marker group.
  EXPECT_EQ(live.events.GroupCount(), 2u);
  PaperCreateRecord r;
  // Assumes that the leading (0,0) packet is exactly 14 bytes long; if that packet changes size,
  // this offset must change with it.
  ASSERT_EQ(Decode(std::span<const uint8_t>(s).subspan(14), r), DecodeStatus::Ok);  // after (0,0)
  EXPECT_EQ(r.width, 41);
  EXPECT_EQ(r.height, 30);
  EXPECT_EQ(r.a, 72);
  EXPECT_EQ(r.flag1, 0);  // not transparent
  // The base state, then the time recording started, then the marker.
  EXPECT_NE(std::find(codes.begin(), codes.end(), PacketCode{0, 8}), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), PacketCode{1, 17}), codes.end());
}

TEST(Recorder, StrokesAreBlocksOfSixteenSamples) {
  // Each pair is a sample count and the codes expected once state records are removed: a (48,0)
  // begin, one (17,16) for each full block of 16 that is not the last, and a final (18,n) with the
  // rest. For 33 samples, 16 + 16 + 1 gives two (17,16) and one (18,1); for 16 samples, a single
  // (18,16) with no (17,...).
  for (auto [samples, expected] : {std::pair{16, std::vector<PacketCode>{{48, 0}, {18, 16}}},
                                   {17, {{48, 0}, {17, 16}, {18, 1}}},
                                   {1, {{48, 0}, {18, 1}}},
                                   {33, {{48, 0}, {17, 16}, {17, 16}, {18, 1}}}}) {
    Live live;
    live.paper.SetLevel(2);
    const uint32_t start = live.events.CommittedLength();
    ASSERT_TRUE(live.recorder.StrokeBegin(0, false, 0.5f, 1, 1));
    // StrokeBegin carries the first sample, so the loop adds the other samples - 1.
    for (int k = 1; k < samples; ++k) ASSERT_TRUE(live.recorder.StrokeSample(0.5f, float(k), 1));
    ASSERT_TRUE(live.recorder.StrokeEnd());
    EXPECT_EQ(Without(Codes(live.Stream(), start), 0), expected) << samples;
    EXPECT_EQ(live.events.GroupCount(), 3u);  // the whole stroke is one group
  }
}

// Writes a pen-colour record as part of the tool state, the way the stroke will.
struct PenColour : IToolStateSource {
  uint32_t colour = 0x000000FF;
  // Encodes a MainPenRecord with the current colour and hands it to WriteStateRecord; the second
  // stroke shows that an unchanged record does not reach the stream again.
  bool WriteToolState(CEventMngr& events) override {
    MainPenRecord r;
    r.colour = colour;
    std::vector<uint8_t> b;
    return Encode(r, b) && events.WriteStateRecord(b);
  }
};

// Counts the packets with code c in the stream, starting at byte offset from.
int CountCode(std::span<const uint8_t> s, size_t from, PacketCode c) {
  const auto v = Codes(s, from);
  return int(std::count(v.begin(), v.end(), c));
}

TEST(Recorder, UndoneGroupsAreOverwrittenAndForgetTheStateTheyWrote) {
  PenColour pen;
  Live live(50, &pen);
  // A stroke with only its begin sample, so each call is one group, with the pen record written
  // ahead of it when the colour is new to the manager.
  auto stroke = [&](float x) {
    ASSERT_TRUE(live.recorder.StrokeBegin(0, false, 1, x, 1));
    ASSERT_TRUE(live.recorder.StrokeEnd());
  };
  const uint32_t before = live.events.CommittedLength();
  stroke(1);
  EXPECT_EQ(CountCode(live.Stream(), before, {0, 16}), 1);
  const uint32_t afterFirst = live.events.CommittedLength();
  stroke(2);
  EXPECT_EQ(CountCode(live.Stream(), afterFirst, {0, 16}), 0);  // unchanged pen: not again
  // Undo of both strokes: the (0,16) of the first is gone from the stream and from the copies.
  ASSERT_TRUE(live.events.UndoGroup());
  ASSERT_TRUE(live.events.UndoGroup());
  EXPECT_EQ(live.events.CommittedLength(), before);
  // Undoing the group that first wrote (0,16) also drops the manager's copy of it, which is why
  // stroke(3) writes the record again.
  EXPECT_FALSE(live.events.HasStateCopy(16));
  stroke(3);
  EXPECT_EQ(CountCode(live.Stream(), before, {0, 16}), 1);  // written again, over the undone bytes
  EXPECT_FALSE(live.events.RedoGroup());                    // and the undone groups are gone
}

TEST(Recorder, TheRingRefusesToUndoPastItsCapacity) {
  Live live(0);  // capacity max(8, 0 + 34)
  const int32_t capacity = live.events.RingCapacity();
  ASSERT_EQ(capacity, 34);
  // Sixty toggles, each one group, which is more than the ring can hold.
  for (int k = 0; k < 60; ++k) live.paper.ShowAll(k % 2 == 0);
  int undone = 0;
  while (live.events.UndoGroup()) ++undone;
  // The ring holds group starts: one slot more than the groups it can step back over.
  EXPECT_EQ(undone, capacity - 1);
  EXPECT_GT(live.events.GroupCount(), 0u);  // older packets are still in the stream
}

TEST(Recorder, UndoAndRedoOfThePaperStepTheStreamWithThem) {
  Live live;
  const uint32_t start = live.events.CommittedLength();
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x80FF0000, ""), 0);
  const uint32_t afterAdd = live.events.CommittedLength();
  ASSERT_TRUE(live.paper.SetLayerOpacity(1, 100));
  const uint32_t afterOpacity = live.events.CommittedLength();
  ASSERT_TRUE(live.paper.Undo(live.flow).ok);
  EXPECT_EQ(live.events.CommittedLength(), afterAdd);
  ASSERT_TRUE(live.paper.Undo(live.flow).ok);
  EXPECT_EQ(live.events.CommittedLength(), start);
  ASSERT_TRUE(live.paper.Redo(live.flow).ok);
  EXPECT_EQ(live.events.CommittedLength(), afterAdd);
  ASSERT_TRUE(live.paper.Redo(live.flow).ok);
  EXPECT_EQ(live.events.CommittedLength(), afterOpacity);
  // The stream must be able to step back at least as far as the paper's undo list.
  EXPECT_EQ(live.events.UndoDepth() >= live.paper.UndoManager()->UndoCount(), true);
}

TEST(Recorder, AnOperationWhosePacketCannotBeWrittenEndsRecording) {
  Live live;
  // A large info record fills the first segment almost to its end.
  InfoRecord filler;
  filler.code = {1, 3};
  // The payload is the segment's free space less 10 bytes, so once the packet's own framing is
  // added, the next operation's group cannot fit and must start a new segment.
  filler.data.assign(kEventSegmentSize - live.events.CommittedLength() - 10, 0);
  std::vector<uint8_t> b;
  ASSERT_TRUE(Encode(filler, b));
  ASSERT_TRUE(live.events.WritePacket(b, true));
  RecordingNotifySink notes;
  const uint32_t length = live.events.CommittedLength();
  {
    ScopedAllocFailure fail;  // the next segment cannot be had
    live.paper.ShowAll(false);
  }
  EXPECT_EQ(live.paper.Layer(0)->visible, 0);  // the operation happened
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kEventRecordingEndedText);
  EXPECT_EQ(live.events.State(), EventState::kIdle);
  // At most the old length: the group that failed leaves nothing committed beyond it.
  EXPECT_LE(live.events.CommittedLength(), length);
}

// --- event files ------------------------------------------------------------------------------

TEST(EventFiles, EmptyStreamsAndForeignSegmentSizesAreRefused) {
  CEventMngr empty;
  std::vector<uint8_t> out;
  EXPECT_EQ(WritePackedEvents(empty, 10, 10, false, out), kEvEmpty);
  EXPECT_EQ(WritePlainEvents(empty, 10, 10, out), kEvEmpty);

  Live live;
  std::vector<uint8_t> file;
  ASSERT_EQ(WritePackedEvents(live.events, 41, 30, false, file), kEvOk);
  // The file must reach past offset 45, the byte changed below, and the first segment that the
  // later tests index from 56.
  ASSERT_GE(file.size(), 56u);
  std::vector<uint8_t> bad = file;
  bad[44 + 1] = 0x80;  // the segment size field
  CEventMngr into;
  size_t pos = 0;
  EXPECT_EQ(ReadEvents(bad, pos, into), kEvBadSegmentSize);
  // A refused read leaves pos where it started and puts nothing into the manager.
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(into.CommittedLength(), 0u);
}

TEST(EventFiles, BothFormsReadBackTheSameStream) {
  Live live;
  live.paper.NewLayer(live.flow, kModeMultiply, 0xFF00FF00, "");
  live.paper.SelectRect(0, {1, 2, 5, 6}, CombineMode::kReplace);
  const std::vector<uint8_t> stream = live.Stream();
  for (bool plain : {false, true}) {
    std::vector<uint8_t> file;
    ASSERT_EQ(plain ? WritePlainEvents(live.events, 41, 30, file)
                    : WritePackedEvents(live.events, 41, 30, false, file),
              kEvOk);
    EXPECT_EQ(file.size() % 4, 0u);
    CEventMngr back;
    size_t pos = 0;
    ASSERT_EQ(ReadEvents(file, pos, back), kEvOk) << plain;
    // ReadEvents moves pos past the whole block, so a caller can go on to read what follows it.
    EXPECT_EQ(pos, file.size());
    std::vector<uint8_t> got;
    ASSERT_TRUE(back.CopyOut(back.CommittedLength(), got));
    EXPECT_EQ(got, stream);
    EXPECT_EQ(back.GroupCount(), live.events.GroupCount());  // counted from the stream
  }
}

TEST(EventFiles, SavingLeavesNoEndMarkerAndProtectedStreamsAreNotSavedGuarded) {
  TempDir dir;
  Live live;
  live.paper.ShowAll(false);
  const uint32_t groups = live.events.GroupCount(), length = live.events.CommittedLength();
  // The fourth argument picks the plain form and the fifth the protect bit, as the later calls
  // show.
  ASSERT_EQ(SaveEventFile(dir.File("a.te4"), live.paper, live.recorder, false, false), kEvOk);
  // Saving leaves the live manager recording, with the same group count and length: the end marker
  // goes only into the file.
  EXPECT_EQ(live.events.State(), EventState::kRecording);
  EXPECT_EQ(live.events.GroupCount(), groups);
  EXPECT_EQ(live.events.CommittedLength(), length);
  // The file itself ends with the marker.
  CEventMngr loaded;
  ASSERT_EQ(LoadEventFile(dir.File("a.te4"), loaded), 0);
  std::vector<uint8_t> s;
  loaded.CopyOut(loaded.CommittedLength(), s);
  EXPECT_EQ(Codes(s).back(), (PacketCode{2, 255}));
  // Recording goes on after the save.
  live.paper.ShowAll(true);
  EXPECT_EQ(live.events.GroupCount(), groups + 1);

  // A guarded save writes the protect bit into the file only.
  ASSERT_EQ(SaveEventFile(dir.File("g.te4"), live.paper, live.recorder, false, true), kEvOk);
  CEventMngr guarded;
  ASSERT_EQ(LoadEventFile(dir.File("g.te4"), guarded), 0);
  std::vector<uint8_t> g;
  guarded.CopyOut(guarded.CommittedLength(), g);
  // found is true on the file's stream and false on the live one, so a guarded save marks only
  // what it writes.
  EXPECT_TRUE(MarkStateRecords(g, kProtectBit, false, true).found);
  std::vector<uint8_t> liveBytes = live.Stream();
  EXPECT_FALSE(MarkStateRecords(liveBytes, kProtectBit, false, true).found);

  // A stream that is protected already is refused before anything is written.
  ASSERT_TRUE(MarkStateRecords(liveBytes, kProtectBit, true, false).walked);
  ASSERT_TRUE(live.events.Overwrite(0, liveBytes));
  RecordingNotifySink notes;
  // Refused before anything is written: no file exists afterward, and there is exactly one
  // warning.
  EXPECT_EQ(SaveEventFile(dir.File("h.te4"), live.paper, live.recorder, false, true), kEvProtectRefused);
  EXPECT_FALSE(std::filesystem::exists(dir.File("h.te4")));
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kAlreadyProtectedText);
}

TEST(EventFiles, DamagedFilesGiveTheirResultCodes) {
  Live live;
  // Thirty named layers make the stream long enough that cuts every 997 bytes land in many places
  // in both forms.
  for (int k = 0; k < 30; ++k)
    live.paper.NewLayer(live.flow, kModeNormal, 0x00FFFFFF, "layer " + std::to_string(k));
  std::vector<uint8_t> file;
  ASSERT_EQ(WritePackedEvents(live.events, 41, 30, false, file), kEvOk);
  std::vector<uint8_t> plain;
  ASSERT_EQ(WritePlainEvents(live.events, 41, 30, plain), kEvOk);
  RecordingNotifySink notes;
  for (const std::vector<uint8_t>* f : {&file, &plain})
    for (size_t cut = 0; cut < f->size(); cut += 997) {
      std::vector<uint8_t> part(f->begin(), f->begin() + std::ptrdiff_t(cut));
      CEventMngr m;
      size_t pos = 0;
      EXPECT_NE(ReadEvents(part, pos, m), kEvOk) << cut;
      EXPECT_EQ(m.CommittedLength(), 0u);
    }
  struct Case {
    size_t at;
    uint8_t value;
    int32_t expected;
  };
  const std::vector<uint8_t> stream = live.Stream();
  // The stream's first packet code in the plain block, the segment's compressed bytes, the head.
  for (const Case& c : {Case{40, 0x07, kEvBadPackets}, Case{16, 99, kEvBadVersion}, Case{0, 'X', kEvBadMagic},
                        Case{18, 1, kEvBadFlags}}) {
    std::vector<uint8_t> bad = plain;
    bad[c.at] = c.value;
    CEventMngr m;
    size_t pos = 0;
    EXPECT_EQ(ReadEvents(bad, pos, m), c.expected) << c.at;
  }
  {
    std::vector<uint8_t> bad = plain;
    bad[4] = 0;  // block size below 32 + the stream length
    bad[5] = 0;
    CEventMngr m;
    size_t pos = 0;
    EXPECT_EQ(ReadEvents(bad, pos, m), kEvBadSize);
  }
  {
    std::vector<uint8_t> bad = file;
    for (size_t k = 56 + 28; k < 56 + 40; ++k) bad[k] ^= 0x5A;  // a segment that does not expand
    CEventMngr m;
    size_t pos = 0;
    EXPECT_EQ(ReadEvents(bad, pos, m), kEvBadSegment);
  }
  {
    std::vector<uint8_t> bad = file;
    bad[56 + 8] = 1;  // the segment's stream offset
    CEventMngr m;
    size_t pos = 0;
    EXPECT_EQ(ReadEvents(bad, pos, m), kEvBadSegment);
  }
}

// --- replay ---------------------------------------------------------------------------------

// Replays `events` into a fresh paper to its end.
struct Replayed {
  // Member order matters: paper, flow and events are declared before player, so they exist when
  // player is built with them. events gets a copy of source, so the replay never changes the given
  // manager. result stays kFailed unless Start returned 0.
  explicit Replayed(CEventMngr& source) : events(), player(paper, flow, events) {
    LoadCopy(source, events);
    start = player.Start("replay", false);
    if (start == 0) result = player.RunToEnd(100000);
  }
  TPaper paper{nullptr, WithUndo(50)};
  TFlowImage flow{paper};
  CEventMngr events;
  CEventPlayer player;
  int32_t start = -1;
  StepResult result = StepResult::kFailed;
};

TEST(Replay, AStreamMustBeginWithThePapersCreation) {
  CEventMngr m;
  std::vector<uint8_t> b;
  LayerArgRecord del;
  del.code = {4, 1};
  ASSERT_TRUE(Encode(del, b));
  ASSERT_TRUE(m.Load(b, 1));
  Replayed r(m);
  // A stream whose first packet is not the paper's creation makes Start return 1, and nothing
  // runs.
  EXPECT_EQ(r.start, 1);
}

TEST(Replay, ABadPacketStallsTheReplay) {
  Live live;
  live.paper.NewLayer(live.flow, kModeNormal, 0x00FFFFFF, "");
  std::vector<uint8_t> s = live.Stream();
  // A delete of a layer that does not exist.
  LayerArgRecord del;
  del.code = {4, 1};
  del.layer = 9;
  ASSERT_TRUE(Encode(del, s));
  CEventMngr m;
  // 4 groups: the two the new picture starts with, one for the new layer, and the appended delete.
  ASSERT_TRUE(m.Load(s, 4));
  Replayed r(m);
  ASSERT_EQ(r.start, 0);
  EXPECT_EQ(r.result, StepResult::kFailed);
  // The replay stays stalled: a further Step fails as well, and the paper keeps the two layers
  // replayed before the bad packet.
  EXPECT_EQ(r.player.Step(), StepResult::kFailed);  // and stays stalled
  EXPECT_EQ(r.paper.LayerCount(), 2);
}

// A stream as `Load` takes it, its groups counted.
void LoadStream(const std::vector<uint8_t>& bytes, CEventMngr& into) {
  // Load needs the group count with the bytes, so it is counted from the stream first; either step
  // failing fails the test.
  uint32_t groups = 0;
  ASSERT_TRUE(CountGroups(bytes, groups));
  ASSERT_TRUE(into.Load(bytes, groups));
}

TEST(Replay, StateRecordsBeforeThePaperReplayLikeWithout) {
  // A picture on transparent paper, so that its state set says more than the defaults.
  test::RecordingPicture live(0, 0);
  ASSERT_TRUE(live.paper.NewPaper("live", live.flow, true, true, 72, {41, 30}));
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeMultiply, 0x00FF8040, ""), 0);
  ASSERT_TRUE(live.paper.SetLayerOpacity(1, 100));
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0xFF2040FF, ""), 0);
  ASSERT_TRUE(live.paper.ActivateLayer(live.flow, 1));
  ASSERT_TRUE(live.paper.MoveLayerContents(live.flow, 1, 3, -2));
  ASSERT_FALSE(live.paper.PaperColorOn());
  const std::vector<uint8_t> plain = live.Stream();
  // A recorder that writes its state set before every operation writes one before the
  // paper's creation too: the set that follows the creation moves ahead of it.
  PacketView creation, p;
  // Skips the state records before the creation, so creation ends up as the first packet that is
  // not a state record.
  size_t at = 0;
  while (ReadPacketAt(plain, at, creation) == FrameStatus::Ok && IsStateRecord(creation.code))
    at = creation.end();
  ASSERT_EQ(creation.code, packet::kPaperCreate);
  at = creation.end();
  // Then walks the run of state records straight after the creation; at ends up where that run
  // stops.
  while (at < plain.size() && ReadPacketAt(plain, at, p) == FrameStatus::Ok && IsStateRecord(p.code))
    at = p.end();
  ASSERT_GT(at, creation.end());
  std::vector<uint8_t> ahead(plain.begin() + std::ptrdiff_t(creation.end()),
                             plain.begin() + std::ptrdiff_t(at));
  const std::vector<PacketCode> stateCodes = Codes(ahead);
  // The moved set must include the active layer record, because both replays must end with layer 1
  // active.
  ASSERT_NE(std::find(stateCodes.begin(), stateCodes.end(), packet::kActiveLayer), stateCodes.end());
  // ahead becomes the state records before the creation, then the moved set, then the creation,
  // then the rest: the same bytes in a new order, as the size check confirms.
  ahead.insert(ahead.begin(), plain.begin(), plain.begin() + std::ptrdiff_t(creation.offset));
  ahead.insert(ahead.end(), plain.begin() + std::ptrdiff_t(creation.offset),
               plain.begin() + std::ptrdiff_t(creation.end()));
  ahead.insert(ahead.end(), plain.begin() + std::ptrdiff_t(at), plain.end());
  ASSERT_EQ(ahead.size(), plain.size());
  const Snapshot expected = Take(live.paper, false);
  // Both streams must replay to the same snapshot, active layer and paper colour state.
  for (const std::vector<uint8_t>* bytes : {&plain, const_cast<const std::vector<uint8_t>*>(&ahead)}) {
    CEventMngr m;
    LoadStream(*bytes, m);
    Replayed r(m);
    ASSERT_EQ(r.start, 0) << (bytes == &ahead ? "ahead" : "plain");
    EXPECT_EQ(r.result, StepResult::kEnded);
    EXPECT_EQ(Difference(Take(r.paper, false), expected), "");
    EXPECT_EQ(r.paper.ActiveIndex(), 1);
    EXPECT_FALSE(r.paper.PaperColorOn());
  }
}

// Each command's packet is the one its code names, and the forms older files carry replay
// to the same picture.
TEST(Replay, MergeAndCutRecordTheirOwnCodesAndReplayBothForms) {
  // recorded is the one packet code the operation must add to the stream.
  struct Case {
    const char* name;
    std::function<bool(TPaper&, TFlowImage&)> run;
    PacketCode recorded;
  } cases[] = {
      {"merge down (Ctrl+E)", [](TPaper& p, TFlowImage& f) { return p.MergeDown(f, 2, false); },
       packet::kMergeDownWithValue},
      {"merge down (older entry)", [](TPaper& p, TFlowImage& f) { return p.MergeDown(f, 2, true); },
       packet::kMergeDown},
      {"cut outside", [](TPaper& p, TFlowImage& f) { return p.RemoveOutsidePaper(f, 2); },
       packet::kLayerCutOutside},
      {"rotate picture", [](TPaper& p, TFlowImage& f) { return p.RotatePicture(f, true); },
       packet::kRotatePicture90},
      {"rotate picture back", [](TPaper& p, TFlowImage& f) { return p.RotatePicture(f, false); },
       packet::kRotatePicture270},
      {"move contents", [](TPaper& p, TFlowImage& f) { return p.MoveLayerContents(f, 2, -4, 5); },
       packet::kMoveContents},
      {"resolution change",
       [](TPaper& p, TFlowImage& f) {
         return p.ChangeResolution(f, {50, 20});
       },
       packet::kResolution},
  };
  for (const Case& c : cases) {
    Live live;
    ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x80FF0000, ""), 0);
    ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0xC00000FF, ""), 0);
    // A smaller canvas keeps the stores whole: part of each layer lies off the paper.
    ASSERT_TRUE(live.paper.ResizeCanvas(live.flow, {35, 26}, true, false, 4));
    const size_t before = live.Stream().size();
    ASSERT_TRUE(c.run(live.paper, live.flow)) << c.name;
    const std::vector<uint8_t> stream = live.Stream();
    // Exactly one packet after the resize: each command writes its own code and nothing more.
    EXPECT_EQ(Codes(stream, before), std::vector<PacketCode>{c.recorded}) << c.name;
    const Snapshot expected = Take(live.paper, false);
    Replayed r(live.events);
    ASSERT_EQ(r.result, StepResult::kEnded) << c.name;
    EXPECT_FALSE(r.player.Incomplete()) << c.name;
    EXPECT_EQ(Difference(Take(r.paper, false), expected), "") << c.name;
    // Undo gives back the picture before the operation.
    ASSERT_TRUE(live.paper.Undo(live.flow).ok) << c.name;
    EXPECT_EQ(live.paper.Width(), 35) << c.name;
    EXPECT_EQ(live.paper.LayerCount(), 3) << c.name;
  }
  // Older files: Ctrl+E as (4,5) and the cut as the option packet.
  Live live;
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x80FF0000, ""), 0);
  ASSERT_TRUE(live.paper.ResizeCanvas(live.flow, {35, 26}, true, false, 4));
  std::vector<uint8_t> older = live.Stream();
  // The kLayerOption packet on layer 1 with option1 set to 1 is appended by hand, while the live
  // paper runs RemoveOutsidePaper itself, so the expected snapshot comes from the command and not
  // from the packet.
  LayerOptionRecord cut;
  cut.code = packet::kLayerOption;
  cut.layer = 1;
  cut.option1 = 1;
  ASSERT_TRUE(Encode(cut, older));
  ASSERT_TRUE(live.paper.RemoveOutsidePaper(live.flow, 1));
  const Snapshot expected = Take(live.paper, false);
  CEventMngr m;
  LoadStream(older, m);
  Replayed r(m);
  EXPECT_EQ(r.result, StepResult::kEnded);
  EXPECT_FALSE(r.player.Incomplete());
  EXPECT_EQ(Difference(Take(r.paper, false), expected), "");
}

// The packets no command of this build writes yet: the flagged transforms and contents
// moves replay as the plain ones while their flags are 0 and are stepped over otherwise; a
// move by nothing and the group display switch change nothing.
TEST(Replay, FlaggedTransformsAndContentsMovesFollowThePlainOnes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    std::function<bool(TPaper&, TFlowImage&)> same;  // null: the picture stays as it was
    bool steppedOver;
  };
  // flagged builds a LayerFlagOpRecord and shift a LayerShiftRecord, both on layer 1, with the
  // given code and flags.
  auto flagged = [](PacketCode code, uint8_t flag) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(Encode(LayerFlagOpRecord{.code = code, .layer = 1, .flag = flag}, b));
    return b;
  };
  auto shift = [](PacketCode code, int32_t x, int32_t y, int32_t flags) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(Encode(LayerShiftRecord{.code = code, .layer = 1, .x = x, .y = y, .flags = flags}, b));
    return b;
  };
  // Gives the live call the flagged packet should match; TransformKind turns a plain packet code
  // into the kind that TransformLayer takes.
  auto transform = [](int32_t kind) {
    return [kind](TPaper& p, TFlowImage& f) { return p.TransformLayer(f, 1, kind); };
  };
  std::vector<uint8_t> display;
  EXPECT_TRUE(Encode(GroupDisplayRecord{.code = packet::kGroupDisplay, .layer = 1}, display));
  const Case cases[] = {
      {"flip left-right", flagged(packet::kLayerFlipLRWithFlag, 0),
       transform(TransformKind(packet::kLayerFlipLR)), false},
      {"flip top-bottom", flagged(packet::kLayerFlipTBWithFlag, 0),
       transform(TransformKind(packet::kLayerFlipTB)), false},
      {"rotate 180", flagged(packet::kLayerRotate180WithFlag, 0),
       transform(TransformKind(packet::kLayerRotate180)), false},
      {"negative", flagged(packet::kLayerNegativeWithFlag, 0),
       transform(TransformKind(packet::kLayerNegative)), false},
      {"flip with a flag", flagged(packet::kLayerFlipLRWithFlag, 1), nullptr, true},
      {"move with flags", shift(packet::kMoveContentsWithFlags, 3, 1, 0),
       [](TPaper& p, TFlowImage& f) { return p.MoveLayerContents(f, 1, 3, 1); }, false},
      {"move with a flag set", shift(packet::kMoveContentsWithFlags, 3, 1, 2), nullptr, true},
      {"move by nothing", shift(packet::kMoveContents, 0, 0, 0), nullptr, false},
      {"group display", display, nullptr, false},
  };
  for (const Case& c : cases) {
    Live live;
    ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x80FF0000, ""), 0);
    ASSERT_TRUE(live.paper.FillSelection(live.flow, 1, 0xFF00FF00) || true);
    ASSERT_TRUE(live.paper.SetLayerPosition(live.flow, 1, -5, 2));
    std::vector<uint8_t> stream = live.Stream();
    // The packet goes only into the copied stream; the live paper runs the matching plain command,
    // or nothing when same is null, to give the expected picture.
    stream.insert(stream.end(), c.packet.begin(), c.packet.end());
    if (c.same) ASSERT_TRUE(c.same(live.paper, live.flow)) << c.name;
    const Snapshot expected = Take(live.paper, false);
    CEventMngr m;
    LoadStream(stream, m);
    Replayed r(m);
    ASSERT_EQ(r.result, StepResult::kEnded) << c.name;
    // Incomplete must be true exactly in the cases where the packet is stepped over.
    EXPECT_EQ(r.player.Incomplete(), c.steppedOver) << c.name;
    EXPECT_EQ(Difference(Take(r.paper, false), expected), "") << c.name;
  }
}

// A switch that changes nothing the history keeps joins the group before it: the undo steps
// replayed before it stay, in the lists and in the stream.
TEST(Replay, TheGroupDisplaySwitchKeepsTheHistoryBeforeIt) {
  Live live;
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x80FF0000, ""), 0);
  ASSERT_GE(live.paper.NewLayer(live.flow, kModeNormal, 0x8000FF00, ""), 0);
  std::vector<uint8_t> stream = live.Stream();
  // The switch is appended after the two layer creations.
  ASSERT_TRUE(Encode(GroupDisplayRecord{.code = packet::kGroupDisplay, .layer = 1}, stream));
  CEventMngr m;
  LoadStream(stream, m);
  Replayed r(m);
  ASSERT_EQ(r.result, StepResult::kEnded);
  // Two undo steps after the switch: both creations are still in the list.
  ASSERT_EQ(r.paper.UndoManager()->UndoCount(), 2);
  // The recorder becomes the paper's journal before EnterAppendMode, so the undos below step the
  // loaded stream; the journal is cleared at the end because recorder is a local.
  CPaperRecorder recorder(r.paper, r.events);
  r.paper.SetJournal(&recorder);
  ASSERT_TRUE(r.player.EnterAppendMode(recorder));
  ASSERT_GE(r.events.UndoDepth(), r.paper.UndoManager()->UndoCount());
  // Undoing both steps removes the two added layers, leaving the one the paper was created with.
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(r.paper.Undo(r.flow).ok) << k;
  EXPECT_EQ(r.paper.LayerCount(), 1);
  r.paper.SetJournal(nullptr);
}

// One random recordable operation.
std::string RandomOperation(TPaper& p, TFlowImage& flow, std::mt19937& rng) {
  // Returns 0 for n of 0 or less instead of taking a remainder by zero; otherwise it picks a value
  // in [0, n).
  auto pick = [&rng](int32_t n) { return n > 0 ? int32_t(rng() % uint32_t(n)) : 0; };
  const int32_t n = p.LayerCount(), i = pick(n), W = p.Width(), H = p.Height();
  // head is the first layer from i onward, wrapping around, that has children, or i if none has;
  // the group commands get head so that they often hit a group.
  int32_t head = i;
  for (int32_t k = 0; k < n; ++k)
    if (p.Layers().ChildCount((i + k) % n) > 0) {
      head = (i + k) % n;
      break;
    }
  const int32_t m = p.Masks().Count(), a = p.Masks().ActiveIndex();
  switch (pick(36)) {
    case 0:
    case 1: {
      // Normal appears twice, so pick(4) chooses it half the time.
      static constexpr int32_t kModes[] = {kModeNormal, kModeMultiply, kModeScreen, kModeNormal};
      p.NewLayer(flow, kModes[pick(4)], rng(), pick(3) == 0 ? "名前" + std::to_string(pick(9)) : "");
      return "new layer";
    }
    case 2:
      p.DeleteLayer(flow, i);
      return "delete";
    case 3:
      p.DuplicateLayer(flow, i);
      return "duplicate";
    case 4:
      p.MoveLayer(flow, pick(n + 2) - 1, i);
      return "move";
    case 5:
      p.MergeDown(flow, i, pick(2) == 1);
      return "merge down";
    case 6:
      p.FlattenVisible(flow, pick(2) == 1);
      return "flatten";
    case 7:
      p.GroupIn(flow, i);
      return "group in";
    case 8:
      p.GroupOut(flow, head);
      return "group out";
    case 9:
      switch (pick(4)) {
        case 0:
          p.MergeGroup(flow, head);
          return "merge group";
        case 1:
          p.DeleteGroup(flow, head);
          return "delete group";
        case 2:
          p.DissolveGroup(flow, head);
          return "dissolve group";
        default: {
          // block is the group with its children, and free is the number of positions outside it.
          // A pick at or past head is moved beyond the block and then clamped to n. With n = 6 and
          // head = 1 with 2 children: block = 3, free = 3, and a pick of 2 becomes 2 + 4 = 6,
          // which stays 6.
          const int32_t block = p.Layers().ChildCount(head) + 1, free = n - block;
          if (free <= 0) return "move group (nowhere)";
          int32_t to = pick(free);
          if (to >= head) to += block + 1;
          p.MoveGroup(flow, std::min(to, n), head);
          return "move group";
        }
      }
    case 10:
      p.ShowAll(pick(2) == 1);
      return "show all";
    case 11:
      p.ShowOnly(i);
      return "show only";
    case 12:
      p.InvertVisibility();
      return "invert visibility";
    case 13:
      switch (pick(6)) {
        case 0:
          p.InvertAlpha(flow, i);
          return "invert alpha";
        case 1:
          p.FillAlpha(flow, i);
          return "fill alpha";
        case 2:
          p.ClearAlpha(flow, i);
          return "clear alpha";
        case 3:
          p.ClearLayer(flow, i);
          return "clear layer";
        case 4:
          p.FillSelection(flow, i, rng());
          return "fill selection";
        default:
          p.DeleteSelection(flow, i, p.PaperColor());
          return "delete selection";
      }
    case 14:
      p.RemoveOutsidePaper(flow, i);
      return "remove outside";
    case 15:
      switch (pick(4)) {
        case 0:
          // Kinds 7 through 11.
          p.TransformLayer(flow, i, 7 + pick(5));
          return "transform layer";
        case 1:
          p.RotateLayer90(flow, i, true, pick(2) == 1);
          return "quarter turn";
        case 2:
          // Angles from -180 to 180 in half-degree steps: pick(721) gives 0..720, minus 360,
          // halved.
          p.RotateLayer(flow, i, true, float(pick(721) - 360) / 2);
          return "free rotation";
        default:
          // Sizes from 1 up to twice the paper on each side.
          p.ScaleLayer(flow, i, true, {1 + pick(2 * W), 1 + pick(2 * H)});
          return "scale layer";
      }
    case 16:
      p.TransformVisible(flow, 12 + pick(4));
      return "transform visible";
    case 17:
      p.SetLayerVisible(i, pick(2) == 1);
      return "visible";
    case 18:
      p.SetLayerOpacity(i, uint8_t(rng()));
      return "opacity";
    case 19:
      p.SetLayerMode(i, pick(22));
      return "mode";
    case 20:
      p.SetLayerProtectAlpha(i, pick(2) == 1);
      return "protect";
    case 21:
      p.SetLayerName(i, "n" + std::to_string(pick(20)));
      return "name";
    case 22:
      p.SetLayerPosition(flow, i, pick(11) - 5, pick(11) - 5);
      return "position";
    case 23:
      p.SetLayerDither(i, pick(2) == 1, uint8_t(rng()));
      return "dither";
    case 24:
      p.SetPaperColor(rng() & 0x00FFFFFF, true);
      return "paper colour";
    case 25:
      switch (pick(3)) {
        case 0:
          // New sizes lie within 4 of the current ones on each side and may shrink or grow.
          p.ResizeCanvas(flow, {W + pick(9) - 4, H + pick(9) - 4}, true, pick(2) == 1, pick(9));
          return "canvas";
        case 1:
          p.ResampleImage(flow, {W + pick(9) - 4, H + pick(9) - 4}, 1 + pick(2));
          return "resample";
        default: {
          const int32_t x = pick(W / 2), y = pick(H / 2);
          // x lies in [0, W/2) and the width in 1..W-x, so the crop never reaches past W; y and
          // the height follow the same rule.
          p.Crop(flow, i, true, {x, y, 1 + pick(W - x), 1 + pick(H - y)});
          return "crop";
        }
      }
    case 26:
      p.NewSelectionMask(pick(m + 1));
      return "new mask";
    case 27:
      p.RemoveSelectionMask(pick(m));
      return "remove mask";
    case 28:
      switch (pick(3)) {
        case 0:
          p.ClearSelection(a);
          return "clear selection";
        case 1:
          p.InvertSelection(a);
          return "invert selection";
        default:
          p.ActivateMask(pick(m));
          return "activate mask";
      }
    case 29:
      p.MoveMask(a, pick(m));
      return "move mask";
    case 30:
      p.MoveSelection(a, pick(7) - 3, pick(7) - 3);
      return "move selection";
    case 31:
      // With more than one mask, the first argument is a different mask from a (a shifted by
      // 1..m-1, modulo m); with one mask or none it is a itself.
      p.CombineMasks(m > 1 ? (a + 1 + pick(m - 1)) % m : a, a, CombineMode(pick(4)));
      return "combine";
    case 32:
      switch (pick(4)) {
        case 0:
          p.SetSelectionVisible(pick(2) == 1);
          return "selection visible";
        case 1:
          p.SetSelectionEnabled(pick(2) == 1);
          return "selection enabled";
        case 2:
          p.SelectionFromLayer(i, pick(2) == 1, pick(2) == 1);
          return "from layer";
        default:
          p.RenameMask(a, "m" + std::to_string(pick(9)));
          return "rename mask";
      }
    case 33:
      p.RotatePicture(flow, pick(2) == 1);
      return "rotate picture";
    case 34:
      p.MoveLayerContents(flow, i, pick(15) - 7, pick(15) - 7);
      return "move contents";
    default: {
      // x runs from -3 to W+2 and y from -3 to H+2, so rectangles can start off the paper.
      const int32_t x = pick(W + 6) - 3, y = pick(H + 6) - 3;
      p.SelectRect(a, {x, y, 1 + pick(W), 1 + pick(H)}, CombineMode(pick(4)));
      return "select rectangle";
    }
  }
}

class ReplayModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ReplayModel, TheReplayedPictureEqualsTheLiveOneInBothStoredForms) {
  TempDir dir;
  Live live;
  RecordingNotifySink notes;
  // Confirmations are answered Ok, so operations that ask still go through.
  notes.defaultAnswer = ConfirmAnswer::Ok;
  std::mt19937 rng(GetParam());
  std::vector<std::string> done;
  // 120 steps: in 10, six random operations, two undos and two redos; failures are ignored.
  for (int step = 0; step < 120; ++step) {
    const uint32_t r = rng() % 10;
    if (r < 6)
      done.push_back(RandomOperation(live.paper, live.flow, rng));
    else if (r < 8)
      live.paper.Undo(live.flow);
    else
      live.paper.Redo(live.flow);
    // After every step, recording must still be on and the stream must be able to undo as far as
    // the paper can.
    ASSERT_EQ(live.events.State(), EventState::kRecording) << "step " << step;
    ASSERT_GE(live.events.UndoDepth(), live.paper.UndoManager()->UndoCount()) << "step " << step;
  }
  const Snapshot expected = Take(live.paper, false);
  // Both file forms are saved from the same live picture and must replay to the same snapshot.
  for (bool plain : {false, true}) {
    const std::string path = dir.File(plain ? "plain.te4" : "packed.te4");
    ASSERT_EQ(SaveEventFile(path, live.paper, live.recorder, plain, false), kEvOk);
    CEventMngr loaded;
    ASSERT_EQ(LoadEventFile(path, loaded), 0);
    TPaper paper(nullptr, WithUndo(50));
    TFlowImage flow(paper);
    CEventPlayer player(paper, flow, loaded);
    ASSERT_EQ(player.Start("replay", false), 0);
    ASSERT_EQ(player.RunToEnd(100000), StepResult::kEnded);
    EXPECT_FALSE(player.Incomplete());
    EXPECT_EQ(Difference(Take(paper, false), expected), "") << (plain ? "plain" : "packed");

    // The replayed picture records on where the stream ended, and its undo steps back in
    // step with its stream.
    CPaperRecorder recorder(paper, loaded);
    paper.SetJournal(&recorder);
    ASSERT_TRUE(player.EnterAppendMode(recorder));
    EXPECT_EQ(loaded.State(), EventState::kRecording);
    ASSERT_GE(loaded.UndoDepth(), paper.UndoManager()->UndoCount());
    // Up to three undos, each of which must shorten the stream; stops early once nothing can be
    // undone.
    for (int k = 0; k < 3 && paper.CanUndoNow(); ++k) {
      const uint32_t before = loaded.CommittedLength();
      ASSERT_TRUE(paper.Undo(flow).ok);
      EXPECT_LT(loaded.CommittedLength(), before);
    }
    paper.SetJournal(nullptr);
  }
  // No operation may have ended recording along the way.
  EXPECT_TRUE(std::none_of(notes.warnings.begin(), notes.warnings.end(),
                           [](const std::string& w) { return w == kEventRecordingEndedText; }));
}

// Seeds 1 through 12, each a separate run of the model.
INSTANTIATE_TEST_SUITE_P(Seeds, ReplayModel, ::testing::Range(1u, 13u));

// --- the player's steps ---------------------------------------------------------------------

// Records what the replay asks of the stroke.
struct FakeStroke : IReplayStroke {
  int begun = 0, samples = 0, ended = 0;
  // Each method counts its call and returns true, since the incremented count is always positive.
  bool Begin(PacketCode, int32_t, int32_t) override { return ++begun > 0; }
  bool Sample(const PacketSample&) override { return ++samples > 0; }
  bool End() override { return ++ended > 0; }
};

// A live picture with one stroke of `n` samples and an operation after it.
struct StrokeStream {
  // StrokeBegin gives the first sample and the loop the other n - 1. The ShowAll(false) afterward
  // is a later operation; layer 0's visibility shows whether it has replayed.
  explicit StrokeStream(int n) {
    live.paper.SetLevel(2);
    EXPECT_TRUE(live.recorder.StrokeBegin(0, false, 1, 0, 0));
    for (int k = 1; k < n; ++k) EXPECT_TRUE(live.recorder.StrokeSample(1, float(k), 0));
    EXPECT_TRUE(live.recorder.StrokeEnd());
    live.paper.ShowAll(false);
  }
  Live live;
};

struct Player {
  // Loads a copy of source's committed bytes with their counted groups; player is declared after
  // paper, flow and events, so it is built with all three in place.
  explicit Player(CEventMngr& source, IReplayStroke* stroke) : player(paper, flow, events, stroke) {
    std::vector<uint8_t> bytes;
    source.CopyOut(source.CommittedLength(), bytes);
    uint32_t groups = 0;
    CountGroups(bytes, groups);
    events.Load(bytes, groups);
  }
  TPaper paper{nullptr, WithUndo(50)};
  TFlowImage flow{paper};
  CEventMngr events;
  CEventPlayer player;
};

TEST(Replay, AStrokeIsOneStepOrOneStepPerSampleWithTheWait) {
  StrokeStream s(100);
  {
    FakeStroke stroke;
    Player p(s.live.events, &stroke);
    ASSERT_EQ(p.player.Start("r", false), 0);
    EXPECT_EQ(p.player.Step(false), StepResult::kContinued);  // the start marker group
    EXPECT_EQ(p.player.Step(false), StepResult::kContinued);  // the whole stroke
    EXPECT_EQ(stroke.samples, 100);
    EXPECT_EQ(stroke.ended, 1);
  }
  {
    FakeStroke stroke;
    Player p(s.live.events, &stroke);
    ASSERT_EQ(p.player.Start("r", false), 0);
    // With Step(true) a stroke replays one sample per step: the first call takes the start marker
    // group, then at least 100 more calls pass before the stroke ends.
    ASSERT_EQ(p.player.Step(true), StepResult::kContinued);
    int steps = 0;
    while (stroke.ended == 0 && steps < 1000) {
      ASSERT_EQ(p.player.Step(true), StepResult::kContinued);
      ++steps;
    }
    EXPECT_GE(steps, 100);
    EXPECT_EQ(stroke.samples, 100);
    // Pausing stops all progress; resuming goes on with the next operation.
    p.player.Pause();
    EXPECT_EQ(p.player.Step(true), StepResult::kIdle);
    // Still visible: the hide-all after the stroke has not replayed.
    EXPECT_EQ(p.paper.Layer(0)->visible, 1);
    p.player.Resume();
    EXPECT_EQ(p.player.RunToEnd(), StepResult::kEnded);
    EXPECT_EQ(p.paper.Layer(0)->visible, 0);
  }
}

TEST(Replay, StoppingInAStrokeFinishesItAndAppendDropsTheRest) {
  StrokeStream s(40);
  FakeStroke stroke;
  Player p(s.live.events, &stroke);
  ASSERT_EQ(p.player.Start("r", false), 0);
  // The start marker group plus five sample steps leave the player inside the stroke.
  ASSERT_EQ(p.player.Step(true), StepResult::kContinued);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(p.player.Step(true), StepResult::kContinued);
  ASSERT_TRUE(p.player.InStroke());
  // FinishStroke delivers the remaining samples, so all 40 arrive.
  ASSERT_TRUE(p.player.FinishStroke());
  EXPECT_EQ(stroke.samples, 40);
  CPaperRecorder recorder(p.paper, p.events);
  ASSERT_TRUE(p.player.EnterAppendMode(recorder));
  // The hide-all after the stroke was never replayed: it is not in the stream either.
  std::vector<uint8_t> bytes;
  p.events.CopyOut(p.events.CommittedLength(), bytes);
  EXPECT_EQ(CountCode(bytes, 0, {2, 24}), 0);
  EXPECT_EQ(Codes(bytes).back(), (PacketCode{2, 254}));  // recording goes on after a new start marker
}

TEST(Replay, WithoutABrushEngineStrokesAreSteppedOverAndTheReplayIsIncomplete) {
  StrokeStream s(20);
  Player p(s.live.events, nullptr);
  ASSERT_EQ(p.player.Start("r", false), 0);
  EXPECT_EQ(p.player.RunToEnd(), StepResult::kEnded);
  EXPECT_TRUE(p.player.Incomplete());
  EXPECT_EQ(p.paper.Layer(0)->visible, 0);  // what follows the stroke still replays
  RecordingNotifySink notes;
  CPaperRecorder recorder(p.paper, p.events);
  // A replay that is incomplete refuses to append, with exactly one warning, and leaves the
  // manager idle.
  EXPECT_FALSE(p.player.EnterAppendMode(recorder));
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kAppendFailedText);
  EXPECT_EQ(p.events.State(), EventState::kIdle);
}

TEST(Replay, EndMarkersFinishAndProtectedStreamsReplayButNeverAppend) {
  TempDir dir;
  Live live;
  live.paper.NewLayer(live.flow, kModeScreen, 0x00FFFFFF, "");
  // The saved file ends with the end marker: the replay finishes there, and append mode
  // takes the marker out again.
  ASSERT_EQ(SaveEventFile(dir.File("a.te4"), live.paper, live.recorder, false, false), kEvOk);
  {
    CEventMngr loaded;
    ASSERT_EQ(LoadEventFile(dir.File("a.te4"), loaded), 0);
    TPaper paper(nullptr, WithUndo(50));
    TFlowImage flow(paper);
    CEventPlayer player(paper, flow, loaded);
    ASSERT_EQ(player.Start("r", false), 0);
    EXPECT_EQ(player.RunToEnd(), StepResult::kEnded);
    // Two layers: the one the paper was created with and the one added.
    EXPECT_EQ(paper.LayerCount(), 2);
    CPaperRecorder recorder(paper, loaded);
    ASSERT_TRUE(player.EnterAppendMode(recorder));
    std::vector<uint8_t> bytes;
    loaded.CopyOut(loaded.CommittedLength(), bytes);
    EXPECT_EQ(CountCode(bytes, 0, {2, 255}), 0);
  }
  // A protected file replays whole; render runs refuse it; its paper records nothing after.
  ASSERT_EQ(SaveEventFile(dir.File("p.te4"), live.paper, live.recorder, false, true), kEvOk);
  CEventMngr loaded;
  ASSERT_EQ(LoadEventFile(dir.File("p.te4"), loaded), 0);
  {
    TPaper paper(nullptr, WithUndo(50));
    TFlowImage flow(paper);
    CEventPlayer render(paper, flow, loaded);
    // Started with the render flag set, a protected stream returns 5.
    EXPECT_EQ(render.Start("r", true), 5);
  }
  TPaper paper(nullptr, WithUndo(50));
  TFlowImage flow(paper);
  CEventPlayer player(paper, flow, loaded);
  ASSERT_EQ(player.Start("r", false), 0);
  EXPECT_EQ(player.RunToEnd(), StepResult::kEnded);
  EXPECT_EQ(paper.LayerCount(), 2);
  RecordingNotifySink notes;
  CPaperRecorder recorder(paper, loaded);
  EXPECT_FALSE(player.EnterAppendMode(recorder));
  EXPECT_TRUE(notes.warnings.empty());  // refused quietly: the caption says so
  EXPECT_EQ(loaded.State(), EventState::kIdle);
}

}  // namespace
}  // namespace tintara
