// The replay as a drawing window runs it: timer steps with and without waits, a stalled
// replay, and the captions that tell the user where it stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/PictureDocument.h"
#include "events/EventFile.h"
#include "platform/FileIO.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

namespace fs = std::filesystem;

class ReplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("tintara_replaywin_" + std::to_string(::getpid()))).string();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A picture with one stroke of 40 pointer samples and a new layer after it, saved as events.
  std::string DrawnStream() {
    CPictureDocument doc(nullptr, PaperSettings{});
    EXPECT_TRUE(doc.NewPicture("drawn", 64, 48, 72, false));
    doc.Stroke().SetColour(0x00123456);
    for (int k = 0; k < 40; ++k) doc.StrokeSample({4.0f + k, 10.0f + k / 2.0f, 0.8f}, 1.0, 0);
    EXPECT_TRUE(doc.StrokeUp(44.0f, 30.0f));
    EXPECT_GE(doc.Paper().NewLayer(doc.Flow(), kModeNormal, 0x00FFFFFF, ""), 0);
    const std::string file = Path("drawn.te4");
    EXPECT_EQ(doc.SaveEvents(file, false), 0);
    return file;
  }
  std::string dir_;
};

// The samples the stream's stroke carries (its sample blocks' counts).
int32_t RecordedSamples(const std::string& file) {
  CEventMngr events;
  EXPECT_EQ(LoadEventFile(file, events), 0);
  std::vector<uint8_t> bytes;
  events.CopyOut(events.CommittedLength(), bytes);
  int32_t samples = 0;
  PacketView p;
  for (size_t at = 0; at < bytes.size() && ReadPacketAt(bytes, at, p) == FrameStatus::Ok; at = p.end())
    if (p.code.kind == 17 || p.code.kind == 18) samples += p.code.sub;
  return samples;
}

std::vector<uint32_t> Composite(TPaper& paper) {
  paper.RecompositeAll(false);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < paper.Height(); ++y)
    for (int32_t x = 0; x < paper.Width(); ++x) out.push_back(*paper.Composite().Pixel(x, y));
  return out;
}

TEST_F(ReplayWindow, WaitsDrawOneSamplePerStepAndSpaceTheSteps) {
  const std::string file = DrawnStream();
  const int32_t samples = RecordedSamples(file);
  // The 40 pointer samples and the pen-up point.
  ASSERT_EQ(samples, 41);
  struct Case {
    bool wait;
    int32_t minSteps, maxSteps;
  } cases[] = {
      // The start marker's group, then the stroke, then the new layer.
      {false, 2, 4},
      {true, samples, samples + 3},
  };
  for (const Case& c : cases) {
    CPictureDocument doc(nullptr, PaperSettings{});
    ASSERT_EQ(doc.StartReplay(file, false), 0);
    int64_t now = 1000;
    int32_t steps = 0;
    ReplayTick t = ReplayTick::kRunning;
    while (t != ReplayTick::kEnded && steps < 500) {
      t = doc.StepReplay(c.wait, now);
      ASSERT_NE(t, ReplayTick::kFailed);
      if (t == ReplayTick::kRunning || t == ReplayTick::kEnded) ++steps;
      if (c.wait && t == ReplayTick::kRunning) {
        // A step sooner than 20 ms after the last one does nothing.
        const int32_t progress = doc.ReplayProgress();
        EXPECT_EQ(doc.StepReplay(true, now + 19), ReplayTick::kIdle);
        EXPECT_EQ(doc.ReplayProgress(), progress);
      }
      now += 20;
    }
    EXPECT_GE(steps, c.minSteps) << "wait " << c.wait;
    EXPECT_LE(steps, c.maxSteps) << "wait " << c.wait;
    EXPECT_EQ(doc.Paper().LayerCount(), 2);
    EXPECT_TRUE(doc.Appending());
    EXPECT_NE(doc.ReplayCaption(now).find(" : イベント再生終了 ("), std::string::npos)
        << doc.ReplayCaption(now);
    EXPECT_NE(doc.ReplayCaption(now).find("ms) : 追記モード"), std::string::npos);
  }
}

TEST_F(ReplayWindow, TheMainColourFollowsTheReplayedPen) {
  const std::string file = DrawnStream();
  CPictureDocument doc(nullptr, PaperSettings{});
  ASSERT_EQ(doc.StartReplay(file, false), 0);
  std::vector<uint32_t> passed;
  int64_t now = 0;
  for (int k = 0; k < 100 && doc.StepReplay(false, now += 30) == ReplayTick::kRunning; ++k)
    if (const std::optional<uint32_t> c = doc.TakeReplayColour()) passed.push_back(*c);
  // Once, when the stream set it; nothing after the replay ends.
  EXPECT_EQ(passed, std::vector<uint32_t>{0x123456});
  EXPECT_FALSE(doc.TakeReplayColour().has_value());
}

TEST_F(ReplayWindow, CaptionsFollowTheReplay) {
  const std::string file = DrawnStream();
  CPictureDocument doc(nullptr, PaperSettings{});
  EXPECT_TRUE(doc.ReplayCaption(0).empty());
  ASSERT_EQ(doc.StartReplay(file, false), 0);
  ASSERT_EQ(doc.StepReplay(true, 5000), ReplayTick::kRunning);
  EXPECT_EQ(doc.ReplayCaption(5250),
            "drawn: イベント再生中 " + std::to_string(doc.ReplayProgress()) + "% (250ms)");
  // At most once a second while it runs.
  EXPECT_TRUE(doc.ReplayCaptionDue(5250));
  EXPECT_FALSE(doc.ReplayCaptionDue(6000));
  EXPECT_TRUE(doc.ReplayCaptionDue(6250));
  doc.PauseReplay();
  EXPECT_EQ(doc.ReplayCaption(5500),
            "drawn : イベント再生 " + std::to_string(doc.ReplayProgress()) + "% (500ms) : 一時停止");
  doc.ResumeReplay();
  doc.StopReplay();
  EXPECT_FALSE(doc.Replaying());
  EXPECT_EQ(doc.ReplayCaption(9000), "drawn : イベント再生中断 (0ms) : 追記モード");
}

TEST_F(ReplayWindow, AFailedPacketStallsTheReplayAndAppendIsRefused) {
  const std::string file = DrawnStream();
  // The new layer's packet is the last operation before the end marker: a delete of a layer
  // that does not exist goes in before it.
  CEventMngr events;
  ASSERT_EQ(LoadEventFile(file, events), 0);
  std::vector<uint8_t> bytes;
  events.CopyOut(events.CommittedLength(), bytes);
  PacketView p, newLayer;
  bool found = false;
  for (size_t at = 0; at < bytes.size() && ReadPacketAt(bytes, at, p) == FrameStatus::Ok; at = p.end())
    if (!IsStateRecord(p.code) && p.code != packet::kEndMarker) newLayer = p, found = true;
  ASSERT_TRUE(found);
  CEventMngr damaged;
  std::vector<uint8_t> bad(bytes.begin(), bytes.begin() + std::ptrdiff_t(newLayer.offset));
  LayerArgRecord del;
  del.code = packet::kDeleteLayer;
  del.layer = 9;
  ASSERT_TRUE(Encode(del, bad));
  // The new layer and the end marker still follow: a replay that read on would add the layer.
  bad.insert(bad.end(), bytes.begin() + std::ptrdiff_t(newLayer.offset), bytes.end());
  uint32_t groups = 0;
  ASSERT_TRUE(CountGroups(bad, groups));
  ASSERT_TRUE(damaged.Load(bad, groups));
  const std::string damagedFile = Path("damaged.te4");
  std::vector<uint8_t> packed;
  ASSERT_EQ(WritePackedEvents(damaged, 64, 48, false, packed), kEvOk);
  ASSERT_TRUE(WriteFileAtomic(damagedFile, packed.data(), packed.size()));

  RecordingNotifySink notes;
  CPictureDocument doc(nullptr, PaperSettings{});
  ASSERT_EQ(doc.StartReplay(damagedFile, false), 0);
  int64_t now = 0;
  ReplayTick t = ReplayTick::kRunning;
  for (int k = 0; k < 100 && t == ReplayTick::kRunning; ++k) t = doc.StepReplay(false, now += 30);
  ASSERT_EQ(t, ReplayTick::kFailed);
  EXPECT_TRUE(doc.Replaying());
  EXPECT_TRUE(doc.ReplayStalled());
  const std::vector<uint32_t> stalled = Composite(doc.Paper());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(doc.StepReplay(false, now += 30), ReplayTick::kFailed);
  EXPECT_EQ(Composite(doc.Paper()), stalled);
  EXPECT_EQ(doc.Paper().LayerCount(), 1);
  EXPECT_NE(doc.ReplayCaption(now).find("再生できないパケットで停止中"), std::string::npos);
  EXPECT_TRUE(notes.warnings.empty());
  doc.StopReplay();
  EXPECT_FALSE(doc.Appending());
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kAppendFailedText);
  EXPECT_NE(doc.ReplayCaption(now).find(" : イベント再生中断 ("), std::string::npos);
  EXPECT_NE(doc.ReplayCaption(now).find("ms) : 追記不可"), std::string::npos);
}

}  // namespace
}  // namespace tintara
