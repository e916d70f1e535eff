// The fixtures of the tests that record, frame, store and replay event streams: a recording
// picture, the codes of a stream, a temporary folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventTestUtil.h"
#include "common/PictureSnapshot.h"
#include "document/Paper.h"
#include "events/EventFile.h"
#include "events/Player.h"
#include "events/Recorder.h"

namespace tintara::test {

// A picture that records, as a drawing window holds it: paper, flow image, stream and
// recorder. The paper is width x height, or not made yet when width is 0 (a file will be
// loaded into it).
struct RecordingPicture {
  RecordingPicture(int32_t width, int32_t height, int32_t undoMax = 50, IToolStateSource* tools = nullptr)
      : paper(nullptr, WithUndo(undoMax)), recorder(paper, events, tools) {
    EXPECT_TRUE(recorder.StartRecording(undoMax));
    paper.SetJournal(&recorder);
    if (width > 0) {
      EXPECT_TRUE(paper.NewPaper("live", flow, false, false, 72, {width, height}));
    }
  }
  ~RecordingPicture() { paper.SetJournal(nullptr); }
  std::vector<uint8_t> Stream() const {
    std::vector<uint8_t> s;
    events.CopyOut(events.CommittedLength(), s);
    return s;
  }
  TPaper paper;
  TFlowImage flow{paper};
  CEventMngr events;
  CPaperRecorder recorder;
};

// A record of type R for the given code.
template <class R>
R Rec(PacketCode code) {
  R r;
  r.code = code;
  return r;
}

// The codes of the packets of stream[from, ...), up to the first that cannot be framed.
inline std::vector<PacketCode> Codes(std::span<const uint8_t> stream, size_t from = 0) {
  std::vector<PacketCode> v;
  PacketView p;
  for (size_t at = from; at < stream.size() && ReadPacketAt(stream, at, p) == FrameStatus::Ok; at = p.end())
    v.push_back(p.code);
  return v;
}

// The stream without its switches records: one that cannot carry the protect bit.
inline std::vector<uint8_t> WithoutSwitches(std::span<const uint8_t> stream) {
  std::vector<uint8_t> kept;
  PacketView p;
  for (size_t at = 0; at < stream.size() && ReadPacketAt(stream, at, p) == FrameStatus::Ok; at = p.end())
    if (!(p.code == PacketCode{0, 12}))
      kept.insert(kept.end(), stream.begin() + p.offset, stream.begin() + p.end());
  return kept;
}

// The committed stream of `source` in a manager of its own, groups counted from the bytes.
inline void LoadCopy(const CEventMngr& source, CEventMngr& into) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(source.CopyOut(source.CommittedLength(), bytes));
  uint32_t groups = 0;
  ASSERT_TRUE(CountGroups(bytes, groups));
  ASSERT_TRUE(into.Load(bytes, groups));
}

// A folder of its own for the test's files, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tintara-events-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The last packet of stream[from, ...) other than state records.
inline std::vector<uint8_t> LastOperation(std::span<const uint8_t> stream, size_t from) {
  std::vector<uint8_t> last;
  PacketView p;
  for (size_t at = from; at < stream.size() && ReadPacketAt(stream, at, p) == FrameStatus::Ok; at = p.end())
    if (p.code.kind != 0 && p.code.kind != 1)
      last.assign(stream.begin() + std::ptrdiff_t(p.offset), stream.begin() + std::ptrdiff_t(p.end()));
  return last;
}

// Saves the stream to `path`, loads it into a fresh paper and replays it to the end, with
// nothing stepped over; the replayed picture, ids left out.
inline Snapshot Replay(RecordingPicture& live, const std::string& path) {
  EXPECT_EQ(SaveEventFile(path, live.paper, live.recorder, false, false), kEvOk);
  CEventMngr loaded;
  EXPECT_EQ(LoadEventFile(path, loaded), 0);
  TPaper paper(nullptr, WithUndo(50));
  TFlowImage flow(paper);
  CEventPlayer player(paper, flow, loaded);
  EXPECT_EQ(player.Start("replay", false), 0);
  EXPECT_EQ(player.RunToEnd(100000), StepResult::kEnded);
  EXPECT_FALSE(player.Incomplete());
  return Take(paper, false);
}

}  // namespace tintara::test
