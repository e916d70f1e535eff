/*
 * Checks the paper's undo and redo against a model of expected states, and pins down history
 * limits, failure handling and journal mirroring. A randomized test drives RandomOperation, which
 * applies one of about thirty editing operations through Paint and TPaper's methods. After each
 * operation, undo or redo it compares a snapshot from Take with a vector of expected states.
 * Fixture tests build small papers with Make and check record depth, lost layers and masks, memory
 * accounting and behaviour under ScopedAllocFailure. StreamJournal counts IPaperJournal callbacks,
 * and ReplayHost switches the replaying and modified states that the canvas question depends on.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "common/PictureSnapshot.h"
#include "document/Paper.h"
#include "document/PaperUndo.h"
#include "pixel/ColorOps.h"
#include "platform/Memory.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

// Paints a rectangle the way the tools do: the record first, then the flow image, then commit.
void Paint(TPaper& p, TFlowImage& flow, int32_t i, const SPixRect& paperRect, uint32_t colour) {
  // The store rectangle is the paper rectangle shifted by the layer's view offset, turned from x,
  // y, width, height into left, top, right, bottom. With viewX = -2 and a paper x of 3, the store
  // rectangle starts at column 1.
  const CLayerData& l = *p.Layer(i);
  const TRect store{paperRect.x + l.viewX, paperRect.y + l.viewY, paperRect.Right() + l.viewX,
                    paperRect.Bottom() + l.viewY};
  // BeginEdit is given the untouched store rectangle before FillRect writes into flow.work. Clip
  // keeps the fill inside the work image when the rectangle reaches past it.
  p.ActivateLayer(flow, i);
  p.BeginEdit(i, store);
  FillRect(flow.work, flow.work.Clip(ToPixRect(store)), colour);
  p.FinishEdit(flow, i, true, store);
}

// Builds a w×h coverage channel for selection edits, so that fully empty and fully set pixels
// appear often next to partial ones.
std::unique_ptr<CBlockVCH> RandomChannel(std::mt19937& rng, int32_t w, int32_t h) {
  auto c = std::make_unique<CBlockVCH>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // r of 0 gives 0 and r of 1 gives 255, a quarter of the pixels each. r of 2 or 3 draws a
      // fresh random byte, so half the pixels get one.
      const uint32_t r = rng() % 4;
      c->SetPixel(x, y, uint8_t(r == 0 ? 0 : r == 1 ? 255 : rng() % 256));
    }
  return c;
}

// One random operation; returns its name for the failure messages.
std::string RandomOperation(TPaper& p, TFlowImage& flow, std::mt19937& rng) {
  // pick returns 0 when n is zero or negative. That avoids a modulo by zero when a range is empty,
  // such as pick(W - x) with x at the last column.
  auto pick = [&rng](int32_t n) { return n > 0 ? int32_t(rng() % uint32_t(n)) : 0; };
  const int32_t n = p.LayerCount(), i = pick(n);
  const int32_t W = p.Width(), H = p.Height();
  // The group operations work on a head: a layer with children, when there is one.
  int32_t head = i;
  // Scans cyclically from i for the first layer with children. With four layers, i = 3 and only
  // layer 1 having children, k = 2 finds (3 + 2) % 4 = 1. If no layer has children, head stays i.
  for (int32_t k = 0; k < n; ++k)
    if (p.Layers().ChildCount((i + k) % n) > 0) {
      head = (i + k) % n;
      break;
    }
  // pick(30) gives 0 to 29, and 29 falls to the default branch. Painting takes three of the thirty
  // values, so it is chosen three times as often as any single case.
  switch (pick(30)) {
    case 0:
    case 1:
    case 2: {
      const int32_t x = pick(W), y = pick(H);
      // The width 1 + pick(W - x) keeps the rectangle inside the paper. The OR sets the high bit
      // of the top byte, which these tests read as alpha, so every painted colour is at least half
      // opaque.
      Paint(p, flow, i, {x, y, 1 + pick(W - x), 1 + pick(H - y)}, rng() | 0x80000000u);
      return "paint";
    }
    case 3:
      p.TransformLayer(flow, i, 7 + pick(5));
      return "transform layer";
    case 4:
      p.TransformVisible(flow, 12 + pick(4));
      return "transform visible";
    case 5:
      p.SetLayerOpacity(i, uint8_t(rng()));
      return "opacity";
    case 6:
      p.SetLayerMode(i, pick(22));
      return "mode";
    case 7:
      p.SetLayerVisible(i, !p.Layer(i)->visible);
      return "visibility";
    case 8:
      p.NewLayer(flow, kModeNormal, 0x00FFFFFF, "");
      return "new layer";
    case 9:
      p.DeleteLayer(flow, i);
      return "delete layer";
    case 10:
      p.DuplicateLayer(flow, i);
      return "duplicate";
    case 11:
      if (pick(2) == 0) {
        // A place outside the block itself (moving into it is refused with a message).
        const int32_t block = p.Layers().ChildCount(head) + 1, free = n + 1 - (block + 1);
        if (free <= 0) return "move group (nowhere to go)";
        int32_t to = pick(free);
        if (to >= head) to += block + 1;
        p.MoveGroup(flow, std::min(to, n), head);
        return "move group";
      }
      // pick(n + 2) - 1 ranges over -1 to n, one place beyond each end of the layer list.
      p.MoveLayer(flow, pick(n + 2) - 1, i);  // now and then a place beyond either end
      return "move layer";
    case 12:
      p.MergeDown(flow, i, pick(2) == 1);
      return "merge down";
    case 13:
      p.FlattenVisible(flow, pick(2) == 1);
      return "flatten";
    case 14:
      p.GroupIn(flow, i);
      return "group in";
    case 15:
      if (pick(2) == 0) {
        p.GroupIn(flow, i);
        return "group in";
      }
      p.GroupOut(flow, i);
      return "group out";
    case 16:
      switch (pick(3)) {
        case 0:
          p.DeleteGroup(flow, head);
          return "delete group";
        case 1:
          p.DissolveGroup(flow, head);
          return "dissolve group";
        default:
          p.MergeGroup(flow, head);
          return "merge group";
      }
    case 17:
      switch (pick(3)) {
        case 0:
          // The name gets a non-ASCII prefix followed by a digit from 0 to 4, so names repeat and
          // some changes set a layer's existing name again.
          p.SetLayerName(i, "名前" + std::to_string(pick(5)));
          return "name";
        case 1: {
          const CLayerData& l = *p.Layer(i);
          // Shifts the layer's view by -3 to +3 on each axis. A shift of zero on both axes is a
          // no-op move that should add no record.
          p.SetLayerPosition(flow, i, l.viewX + pick(7) - 3, l.viewY + pick(7) - 3);
          return "position";
        }
        default:
          p.SetLayerDither(i, pick(2) == 1, uint8_t(rng()));
          return "dither";
      }
    case 18:
      switch (pick(4)) {
        case 0:
          p.InvertVisibility();
          return "invert visibility";
        case 1:
          p.ShowAll(pick(2) == 1);
          return "show all";
        case 2:
          p.ShowOnly(i);
          return "show only";
        default:
          p.SetLayerProtectAlpha(i, pick(2) == 1);
          return "protect alpha";
      }
    case 19:
      switch (pick(7)) {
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
        case 5:
          p.DeleteSelection(flow, i, p.PaperColor());
          return "delete selection";
        default:
          p.RemoveOutsidePaper(flow, i);
          return "remove outside";
      }
    case 20:
      p.SetPaperColor(rng() & 0x00FFFFFF, true);
      return "paper colour";
    case 21:
      // The insertion index runs from 0 to Count inclusive, so a new mask can also be placed after
      // the last one.
      p.NewSelectionMask(pick(p.Masks().Count() + 1));
      return "new mask";
    case 22: {
      const int32_t w = 1 + pick(W), h = 1 + pick(H);
      auto c = RandomChannel(rng, w, h);
      // Subtracting half the channel size lets the channel start left of or above the paper, so
      // edits that are partly off the paper get exercised.
      p.EditSelection(p.Masks().ActiveIndex(), *c, pick(W) - w / 2, pick(H) - h / 2, CombineMode(pick(4)));
      return "edit selection";
    }
    case 23:
      p.InvertSelection(p.Masks().ActiveIndex());
      return "invert selection";
    case 24:
      p.MoveSelection(p.Masks().ActiveIndex(), pick(7) - 3, pick(7) - 3);
      return "move selection";
    case 25: {
      const int32_t m = p.Masks().Count(), a = p.Masks().ActiveIndex();
      // With two or more masks, the source is any index except the active one. For m = 3 and a =
      // 1, pick(2) gives 0 or 1, hence source 2 or 0. With a single mask, source and target are
      // both a.
      p.CombineMasks(m > 1 ? (a + 1 + pick(m - 1)) % m : a, a, CombineMode(pick(4)));
      return "combine";
    }
    case 26:
      p.RemoveSelectionMask(pick(p.Masks().Count()));
      return "remove mask";
    case 27:
      switch (pick(3)) {
        case 0:
          p.ActivateMask(pick(p.Masks().Count()));
          return "activate mask";
        case 1:
          p.ClearSelection(p.Masks().ActiveIndex());
          return "clear selection";
        default: {
          // x runs from -3 to W + 2, so selection rectangles can start off the paper on either
          // side.
          const int32_t x = pick(W + 6) - 3, y = pick(H + 6) - 3;
          p.SelectRect(p.Masks().ActiveIndex(), {x, y, 1 + pick(W), 1 + pick(H)}, CombineMode(pick(4)));
          return "select rectangle";
        }
      }
    case 28:
      p.SelectionFromLayer(i, pick(2) == 1, pick(2) == 1);
      return "mask from layer";
    default: {
      switch (pick(4)) {
        case 0:
          p.MoveMask(p.Masks().ActiveIndex(), pick(p.Masks().Count()));
          return "move mask";
        case 1:
          p.RenameMask(p.Masks().ActiveIndex(), "m" + std::to_string(pick(9)));
          return "rename mask";
        case 2:
          if (pick(2) == 0)
            p.SetSelectionVisible(pick(2) == 1);
          else
            p.SetSelectionEnabled(pick(2) == 1);
          return "switches";
        default:
          if (pick(3) == 0) {
            // The new size is within 4 pixels of the current one in each direction, and the last
            // argument is 1 or 2.
            p.ResampleImage(flow, {W + pick(9) - 4, H + pick(9) - 4}, 1 + pick(2));
            return "resample";
          }
          if (pick(2) == 0) {
            // Crop origins lie in the top-left quarter, and the size keeps the crop rectangle
            // within the paper.
            const int32_t x = pick(W / 2), y = pick(H / 2);
            p.Crop(flow, i, true, {x, y, 1 + pick(W - x), 1 + pick(H - y)});
            return "crop";
          }
          // The size again stays within ±4 of the current one. The last argument takes any value
          // from 0 to 8.
          p.ResizeCanvas(flow, {W + pick(9) - 4, H + pick(9) - 4}, true, pick(2) == 1, pick(9));
          return "canvas";
      }
    }
  }
}

// Runs the model test once per seed given to INSTANTIATE_TEST_SUITE_P.
class UndoModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(UndoModel, EveryStepMatchesItsPointInHistory) {
  PaperSettings settings;
  // With undoMax 50 and at most 45 recorded operations, every recorded step should still be in the
  // history when it is undone.
  settings.undoMax = 50;
  TPaper paper(nullptr, settings);
  TFlowImage flow(paper);
  RecordingNotifySink notes;
  ASSERT_TRUE(paper.NewPaper("t", flow, false, false, 72, {41, 30}));
  std::mt19937 rng(GetParam());
  Paint(paper, flow, 0, {3, 3, 20, 10}, 0xFF204080);
  // Four layers, the top two grouped under the second.
  for (int k = 0; k < 3; ++k) paper.NewLayer(flow, kModeNormal, 0x00FFFFFF, "");
  Paint(paper, flow, 2, {10, 5, 12, 12}, 0xC0FF0000);
  ASSERT_TRUE(paper.GroupIn(flow, 2));
  ASSERT_TRUE(paper.GroupIn(flow, 3));
  ASSERT_EQ(paper.Layers().ChildCount(1), 2);
  // Clears the setup's records so that history[0] is the grouped four-layer state and undo stops
  // there.
  paper.ClearUndo();

  // history[k] is the expected state after k recorded steps, and at marks the current point.
  // Entries past at are the states that redo should reach.
  std::vector<Snapshot> history{Take(paper)};
  std::vector<std::string> names{"start"};
  size_t at = 0;
  int32_t operations = 0;
  for (int step = 0; step < 160; ++step) {
    // Choices 0 to 4 run an operation, 5 to 7 undo and 8 to 9 redo. Once 45 operations are
    // recorded, choices 0 to 4 fall into the undo branch instead, so undo then takes eight in ten
    // steps.
    const uint32_t choice = rng() % 10;
    if (choice < 5 && operations < 45) {
      const int32_t before = paper.UndoManager()->UndoCount();
      const std::string name = RandomOperation(paper, flow, rng);
      const Snapshot now = Take(paper);
      const int32_t added = paper.UndoManager()->UndoCount() - before;
      // A step that adds no record must leave the picture exactly at the current history point.
      // The continue skips the record-count check.
      if (added == 0) {
        // Refused or did nothing: nothing may have changed either.
        ASSERT_EQ(Difference(now, history[at]), "")
            << "step " << step << ": " << name << " changed the picture unrecorded";
        continue;
      }
      // Each accepted operation must add exactly one record, even compound ones such as a flatten
      // or a group merge.
      ASSERT_EQ(added, 1) << name;
      ++operations;
      // Dropping the tail mirrors the paper emptying its redo list when a new operation comes in,
      // which CanRedoNow then confirms.
      history.resize(at + 1);
      names.resize(at + 1);
      history.push_back(now);
      names.push_back(name);
      ++at;
      ASSERT_FALSE(paper.CanRedoNow()) << name;
    } else if (choice < 8) {
      // At the start of history there must be nothing to undo.
      if (at == 0) {
        EXPECT_FALSE(paper.CanUndoNow());
        continue;
      }
      const std::string undone = names[at];
      ASSERT_TRUE(paper.Undo(flow).ok) << "undo of " << undone;
      --at;
      ASSERT_EQ(Difference(Take(paper), history[at]), "") << "step " << step << ": undo of " << undone;
    } else {
      // At the newest state there must be nothing to redo.
      if (at + 1 >= history.size()) {
        EXPECT_FALSE(paper.CanRedoNow());
        continue;
      }
      ASSERT_TRUE(paper.Redo(flow).ok) << "redo of " << names[at + 1];
      ++at;
      ASSERT_EQ(Difference(Take(paper), history[at]), "") << "step " << step << ": redo of " << names[at];
    }
    // After every recorded operation, undo and redo, the manager's record count must equal the
    // model's position.
    ASSERT_EQ(paper.UndoManager()->UndoCount(), int32_t(at));
  }
  while (paper.CanUndoNow()) ASSERT_TRUE(paper.Undo(flow).ok);
  EXPECT_EQ(Difference(Take(paper), history[0]), "");
  EXPECT_TRUE(Take(paper) == history[0]);
  EXPECT_TRUE(notes.warnings.empty()) << notes.warnings.front();
}

// Seeds 1 to 16, so sixteen independent random runs.
INSTANTIATE_TEST_SUITE_P(Seeds, UndoModel, ::testing::Range(1u, 17u));

// --- depth and the lists -----------------------------------------------------------------

class UndoFixture : public ::testing::Test {
 protected:
  // Builds a fresh 20×20 paper with the given undo limit and a flow image bound to it.
  void Make(int32_t undoMax) {
    PaperSettings s;
    s.undoMax = undoMax;
    paper = std::make_unique<TPaper>(nullptr, s);
    flow = std::make_unique<TFlowImage>(*paper);
    ASSERT_TRUE(paper->NewPaper("t", *flow, false, false, 72, {20, 20}));
  }
  std::unique_ptr<TPaper> paper;
  std::unique_ptr<TFlowImage> flow;
};

// Heavy records hold pixels and light ones only settings; the limit counts only heavy records.
// Eight paints plus twenty visibility changes give 28 records.
TEST_F(UndoFixture, HeavyDepthAndTheSlackOfLightRecords) {
  Make(8);
  for (int k = 0; k < 8; ++k) Paint(*paper, *flow, 0, {k, k, 3, 3}, 0xFF000000u | uint32_t(k));
  for (int k = 0; k < 20; ++k) ASSERT_TRUE(paper->SetLayerVisible(0, k % 2 == 1));
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 28);
  EXPECT_EQ(paper->UndoManager()->UndoList().HeavyCount(), 8);
  // A ninth paint drops the oldest paint only.
  Paint(*paper, *flow, 0, {10, 10, 3, 3}, 0xFF0000FF);
  // One paint record was added and the oldest paint was dropped, so both counts stay where they
  // were.
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 28);
  EXPECT_EQ(paper->UndoManager()->UndoList().HeavyCount(), 8);
  // Light records beyond undoMax + 32 fall off the old end.
  for (int k = 0; k < 40; ++k) paper->SetLayerVisible(0, k % 2 == 0);
  // Sixty-eight records would exist, but only 8 + kSlack remain. Since exactly 40 undos then
  // succeed, kSlack is 32 here.
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 8 + CUndoMngrEx::kSlack);
  int32_t undone = 0;
  while (paper->CanUndoNow()) {
    ASSERT_TRUE(paper->Undo(*flow).ok);
    ++undone;
  }
  EXPECT_EQ(undone, 40);
  // Every undone record moves to the redo list, so redo holds all 40.
  EXPECT_EQ(paper->UndoManager()->RedoCount(), 40);
}

TEST_F(UndoFixture, LimitZeroRecordsNothingAndLoweringTheLimitTrims) {
  // With a limit of zero no operation records anything, yet each operation still takes effect.
  Make(0);
  EXPECT_FALSE(paper->UndoManager()->CanUndo());
  Paint(*paper, *flow, 0, {1, 1, 3, 3}, 0xFF000000);
  paper->NewLayer(*flow, kModeNormal, 0x00FFFFFF, "");
  paper->NewSelectionMask(1);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  EXPECT_FALSE(paper->Undo(*flow).ok);
  EXPECT_EQ(paper->Layer(0)->pixels->GetPixel(2, 2), 0xFF000000u);  // the paint happened

  Make(8);
  for (int k = 0; k < 6; ++k) Paint(*paper, *flow, 0, {k, 0, 2, 2}, 0xFF111111);
  // Lowering the limit from 8 to 3 drops the three oldest of the six paint records.
  ASSERT_TRUE(paper->SetUndoLimit(3));
  EXPECT_EQ(paper->UndoManager()->UndoList().HeavyCount(), 3);
  ASSERT_TRUE(paper->SetUndoLimit(0));
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  EXPECT_FALSE(paper->UndoManager()->CanUndo());
}

TEST_F(UndoFixture, NewOperationEmptiesRedoAndFlipRecordIsTheSameObject) {
  Make(8);
  // The paint covers columns 0 to 4 over the full height. After transform kind 7, column 19 holds
  // the colour, so the picture was mirrored across the 20-pixel width.
  Paint(*paper, *flow, 0, {0, 0, 5, 20}, 0xFF0000FF);
  ASSERT_TRUE(paper->TransformLayer(*flow, 0, 7));
  EXPECT_EQ(paper->Layer(0)->pixels->GetPixel(19, 3), 0xFF0000FFu);
  // At(0) is the newest record. It keeps no pixels, and undo and redo move this same object
  // between the two lists.
  const CUndoData* flip = paper->UndoManager()->UndoList().At(0);
  EXPECT_FALSE(flip->HoldsPixels());
  ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(paper->UndoManager()->RedoList().At(0), flip);
  EXPECT_EQ(paper->Layer(0)->pixels->GetPixel(0, 3), 0xFF0000FFu);
  ASSERT_TRUE(paper->Redo(*flow).ok);
  EXPECT_EQ(paper->UndoManager()->UndoList().At(0), flip);
  ASSERT_TRUE(paper->Undo(*flow).ok);
  // The second undo takes back the paint, leaving both records on the redo list.
  ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(paper->UndoManager()->RedoCount(), 2);
  Paint(*paper, *flow, 0, {3, 3, 1, 1}, 0xFF00FF00);
  // A new paint empties the redo list, so Redo then fails.
  EXPECT_EQ(paper->UndoManager()->RedoCount(), 0);
  EXPECT_FALSE(paper->Redo(*flow).ok);
}

// Records find their layer by id rather than by index or object. The delete's undo brings back a
// new object that still carries the id.
TEST_F(UndoFixture, RecordsFindTheirLayerByIdAcrossLaterUndoneOperations) {
  Make(8);
  const int32_t top = paper->NewLayer(*flow, kModeNormal, 0x00FFFFFF, "");
  const int32_t id = paper->Layer(top)->id;
  Paint(*paper, *flow, top, {2, 2, 4, 4}, 0xFFABCDEF);
  ASSERT_TRUE(paper->MoveLayer(*flow, 0, top) >= 0);  // now at the bottom
  ASSERT_TRUE(paper->DeleteLayer(*flow, paper->Layers().IndexOfId(id)));
  ASSERT_TRUE(paper->Undo(*flow).ok);  // back from the delete, as a new object with the same id
  ASSERT_TRUE(paper->Undo(*flow).ok);  // moved back to the top
  EXPECT_EQ(paper->Layers().IdAt(1), id);
  ASSERT_TRUE(paper->Undo(*flow).ok);  // the paint, found by id
  // The layer was created with fill 0x00FFFFFF, so undoing the paint brings that value back at (3,
  // 3).
  EXPECT_EQ(paper->Layer(1)->pixels->GetPixel(3, 3), 0x00FFFFFFu);
  ASSERT_TRUE(paper->Redo(*flow).ok);
  EXPECT_EQ(paper->Layer(1)->pixels->GetPixel(3, 3), 0xFFABCDEFu);
}

// When a record's layer is gone, undo fails, discards that record and shows no warning.
TEST_F(UndoFixture, RecordWhoseLayerIsGoneIsDroppedSilently) {
  Make(8);
  const int32_t top = paper->NewLayer(*flow, kModeNormal, 0x00FFFFFF, "");
  Paint(*paper, *flow, top, {2, 2, 4, 4}, 0xFFABCDEF);
  paper->SetLayerOpacity(top, 9);
  // The layer leaves without a record (as a replay without undo would do it).
  paper->LayerList().Delete(top);
  RecordingNotifySink notes;
  const int32_t before = paper->UndoManager()->UndoCount();
  EXPECT_FALSE(paper->Undo(*flow).ok);
  // Only the opacity record was discarded. The paint and new-layer records are still there.
  EXPECT_EQ(paper->UndoManager()->UndoCount(), before - 1);
  EXPECT_FALSE(paper->Undo(*flow).ok);
  EXPECT_TRUE(notes.warnings.empty());
}

// Unlike a paint record, a move record whose layer is missing gives a warning and empties both
// lists.
TEST_F(UndoFixture, FailedStepShowsTheMessageAndClearsBothLists) {
  Make(8);
  const int32_t top = paper->NewLayer(*flow, kModeNormal, 0x00FFFFFF, "");
  paper->MoveLayer(*flow, 0, top);
  Paint(*paper, *flow, 0, {1, 1, 2, 2}, 0xFF000000);
  paper->LayerList().Delete(0);  // the moved layer vanishes behind undo's back
  RecordingNotifySink notes;
  EXPECT_FALSE(paper->Undo(*flow).ok);  // the paint: dropped silently
  EXPECT_FALSE(paper->Undo(*flow).ok);  // the move: its layer is not found
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kUndoFailedText);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  EXPECT_EQ(paper->UndoManager()->RedoCount(), 0);
}

// At level 0 there is no paper undo manager. Each layer keeps its own history of eight steps
// instead.
TEST(UndoLevelZero, LayersKeepTheirOwnEightSteps) {
  TPaper paper;
  paper.SetLevel(0);
  TFlowImage flow(paper);
  ASSERT_TRUE(paper.NewPaper("t", flow, false, false, 72, {10, 10}));
  EXPECT_EQ(paper.UndoManager(), nullptr);
  ASSERT_NE(paper.Layer(0)->ownUndo, nullptr);
  // Nine paints, each blacking out one column from 0 to 8. Only the last eight fit into the
  // layer's own history.
  for (int k = 0; k < 9; ++k) Paint(paper, flow, 0, {k, 0, 1, 10}, 0xFF000000u | uint32_t(k));
  EXPECT_GT(paper.MemoryUsage().undo, 0);
  EXPECT_EQ(paper.MemoryUsage().undo, paper.Layers().OwnUndoMemory());
  for (int k = 8; k >= 1; --k) {
    ASSERT_TRUE(paper.UndoLayerStep(flow, 0)) << k;
    EXPECT_EQ(paper.Layer(0)->pixels->GetPixel(k, 5), 0xFFFFFFFFu);
    // The top byte of the composite pixel is masked off, so only the colour channels are compared
    // against white.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(paper.Composite().PixelAddress(k, 5)) & 0x00FFFFFF, 0x00FFFFFFu);
  }
  EXPECT_FALSE(paper.UndoLayerStep(flow, 0));  // the ninth step fell off the old end
  // The ninth step fell off, so column 0 keeps the first paint's black.
  EXPECT_EQ(paper.Layer(0)->pixels->GetPixel(0, 5), 0xFF000000u);
  EXPECT_FALSE(paper.Undo(flow).ok);  // no paper history at level 0
  paper.ClearUndo();
  // ClearUndo also empties the layers' own histories, which brings the reported memory back to
  // zero.
  EXPECT_EQ(paper.MemoryUsage().undo, 0);
  Paint(paper, flow, 0, {2, 2, 2, 2}, 0xFF00FF00);  // the history goes on after a clear
  ASSERT_TRUE(paper.UndoLayerStep(flow, 0));
  EXPECT_EQ(paper.Layer(0)->pixels->GetPixel(2, 2), 0xFFFFFFFFu);
}

// --- memory -------------------------------------------------------------------------------------

TEST_F(UndoFixture, MemoryFollowsTheRecordsAndAFailedRecordStillPaints) {
  // Undo memory is zero at first and must track the records as they come and go.
  Make(8);
  EXPECT_EQ(paper->MemoryUsage().undo, 0);
  Paint(*paper, *flow, 0, {0, 0, 10, 10}, 0xFF000000);  // the white layer was fill-only
  const int64_t one = paper->MemoryUsage().undo;
  Paint(*paper, *flow, 0, {5, 5, 10, 10}, 0xFF0000FF);  // now pixels of a real tile are kept
  const int64_t two = paper->MemoryUsage().undo;
  // The second paint keeps at least the 10×10 area it covers at four bytes per pixel, 400 bytes.
  EXPECT_GE(two - one, 10 * 10 * 4);
  ASSERT_TRUE(paper->Undo(*flow).ok);
  // After undo the record sits on the redo list. The paper's figure must still equal the manager's
  // own total.
  EXPECT_EQ(paper->MemoryUsage().undo, paper->UndoManager()->MemoryUsed());
  paper->ClearUndo();
  EXPECT_EQ(paper->MemoryUsage().undo, 0);

  // A record that cannot be made: the message, no record, the paint goes on.
  RecordingNotifySink notes;
  // This paint makes a record that the failure below must wipe out as well.
  Paint(*paper, *flow, 0, {2, 2, 2, 2}, 0xFF00FF00);
  {
    // Allocations fail only while fail is in scope, so BeginEdit fails while the fill and
    // FinishEdit after the scope run normally.
    ScopedAllocFailure fail;
    const TRect store{5, 5, 9, 9};
    paper->ActivateLayer(*flow, 0);
    EXPECT_FALSE(paper->BeginEdit(0, store));
  }
  FillRect(flow->work, {5, 5, 4, 4}, 0xFFFF0000);
  paper->FinishEdit(*flow, 0, true, {5, 5, 9, 9});
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kUndoMemoryText);
  EXPECT_EQ(paper->Layer(0)->pixels->GetPixel(6, 6), 0xFFFF0000u);
  // The history cannot skip the missing step, so it is gone as a whole.
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
}

// --- selection records -------------------------------------------------------------------------

TEST_F(UndoFixture, MaskEditsUndoAndRedo) {
  Make(8);
  // A fully set 4×4 square placed at (2, 2) covers columns and rows 2 to 5.
  CBlockVCH square(4, 4);
  square.FillAll(255);
  const Snapshot start = Take(*paper);
  ASSERT_TRUE(paper->EditSelection(paper->Masks().ActiveIndex(), square, 2, 2, CombineMode::kReplace));
  const Snapshot edited = Take(*paper);
  ASSERT_TRUE(paper->InvertSelection(paper->Masks().ActiveIndex()));
  const CMaskData& m = *paper->Masks().Active();
  // After the invert, (0, 0), outside the square, is fully selected and (3, 3), inside it, is
  // empty.
  EXPECT_EQ(m.CoverageAt(0, 0), 255);
  EXPECT_EQ(m.CoverageAt(3, 3), 0);
  const Snapshot inverted = Take(*paper);
  ASSERT_TRUE(paper->MoveSelection(paper->Masks().ActiveIndex(), 2, -1));
  const Snapshot moved = Take(*paper);
  // Undo walks the snapshots back in reverse order, then redo replays them forward to the moved
  // state.
  for (const Snapshot* s : {&inverted, &edited, &start}) {
    ASSERT_TRUE(paper->Undo(*flow).ok);
    EXPECT_EQ(Difference(Take(*paper), *s), "");
  }
  for (const Snapshot* s : {&edited, &inverted, &moved}) {
    ASSERT_TRUE(paper->Redo(*flow).ok);
    EXPECT_EQ(Difference(Take(*paper), *s), "");
  }
}

TEST_F(UndoFixture, RemovingMasksAndCombiningThemUndo) {
  Make(8);
  CBlockVCH square(4, 4);
  square.FillAll(200);
  // The first mask holds the square at 0 to 3 and the second at 2 to 5, with coverage 200 in each,
  // so the two overlap at 2 to 3.
  ASSERT_TRUE(paper->EditSelection(paper->Masks().ActiveIndex(), square, 0, 0, CombineMode::kReplace));
  const int32_t second = paper->NewSelectionMask(paper->Masks().Count());
  ASSERT_GE(second, 0);
  ASSERT_TRUE(paper->EditSelection(second, square, 2, 2, CombineMode::kReplace));
  ASSERT_TRUE(paper->ActivateMask(0));
  const Snapshot two = Take(*paper);
  ASSERT_TRUE(paper->CombineMasks(second, 0, CombineMode::kAdd));  // the active mask into the second
  EXPECT_EQ(paper->Masks().ActiveIndex(), second);
  // (0, 0) comes from the first mask alone and (5, 5) from the second alone. At (3, 3) both hold
  // 200 and the result is still 200. (0, 5) lies in neither.
  for (auto [x, y, v] : {std::tuple{0, 0, 200}, {3, 3, 200}, {5, 5, 200}, {0, 5, 0}})
    EXPECT_EQ(paper->Masks().At(second)->CoverageAt(x, y), v) << x << "," << y;
  const Snapshot combined = Take(*paper);
  // Removing the target mask leaves one mask, which becomes active.
  ASSERT_TRUE(paper->RemoveSelectionMask(second));
  EXPECT_EQ(paper->Masks().Count(), 1);
  EXPECT_EQ(paper->Masks().ActiveIndex(), 0);
  EXPECT_FALSE(paper->RemoveSelectionMask(0));  // the only mask stays
  ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(Difference(Take(*paper), combined), "");
  ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(Difference(Take(*paper), two), "");
  ASSERT_TRUE(paper->Redo(*flow).ok);
  ASSERT_TRUE(paper->Redo(*flow).ok);
  EXPECT_EQ(paper->Masks().Count(), 1);
  // Destroying the paper with records in both directions frees each mask once (the sanitizer
  // build checks).
  ASSERT_TRUE(paper->Undo(*flow).ok);
}

// --- canvas changes ---------------------------------------------------------------------------

TEST_F(UndoFixture, CanvasChangesUndoWholeAndAskWhenUndoCannotBeKept) {
  // Resize, crop and resample each make one record that restores the whole picture, including its
  // size.
  Make(8);
  Paint(*paper, *flow, 0, {1, 1, 5, 5}, 0xFF102030);
  const Snapshot start = Take(*paper);
  ASSERT_TRUE(paper->ResizeCanvas(*flow, {30, 25}, true, false, 4));
  EXPECT_EQ(paper->Width(), 30);
  ASSERT_TRUE(paper->Crop(*flow, 0, true, {2, 2, 10, 9}));
  EXPECT_EQ(paper->Width(), 10);
  ASSERT_TRUE(paper->ResampleImage(*flow, {20, 18}, 2));
  EXPECT_EQ(paper->Height(), 18);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(Difference(Take(*paper), start), "");

  // No memory for the undo copy: the question; cancelled, nothing changes.
  RecordingNotifySink notes;
  // Answers are used in order: the first question gets Cancel and the second gets Ok.
  notes.answers = {ConfirmAnswer::Cancel, ConfirmAnswer::Ok};
  Paint(*paper, *flow, 0, {0, 0, 2, 2}, 0xFF405060);
  const Snapshot painted = Take(*paper);
  {
    ScopedAllocFailure fail;
    EXPECT_FALSE(paper->ResizeCanvas(*flow, {40, 40}, true, false, 8));
  }
  ASSERT_EQ(notes.questions.size(), 1u);
  // Only the text before the first '\r' is compared. Any further line depends on the host, as the
  // replay test shows.
  EXPECT_EQ(notes.questions[0].substr(0, notes.questions[0].find('\r')),
            "メモリ不足のためアンドゥは実行できませんがよろしいですか?");
  EXPECT_EQ(Difference(Take(*paper), painted), "");
  // The two paints remain. The paint after the three undos emptied the redo list.
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 2);
  // Accepted: the change happens in place (here only the view can move) and undo is gone.
  {
    ScopedAllocFailure fail;
    // Accepted without memory for a copy, the change is made in place and the history is given up.
    EXPECT_TRUE(paper->ResizeCanvas(*flow, {40, 40}, true, false, 8));
  }
  EXPECT_EQ(notes.questions.size(), 2u);
  EXPECT_EQ(paper->Width(), 40);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  const CLayerData& l = *paper->Layer(0);
  EXPECT_EQ(l.pixels->GetPixel(1, 1), 0xFF405060u);  // nothing lost
  // The paper grew from 20 to 40 pixels, so the view offset of -20 on both axes shifts the old
  // content to the bottom right.
  EXPECT_EQ(l.viewX, -20);                           // the old picture sits at the bottom right
  EXPECT_EQ(l.viewY, -20);
}

// --- the stream follows the lists -------------------------------------------------------------

struct StreamJournal : IPaperJournal {
  // Counts each journal callback. The tests compare these counters with the effects on the undo
  // lists.
  int operations = 0, clears = 0, redoClears = 0, drops = 0, before = 0, after = 0;
  bool resizeFails = false;
  void Operation(PaperOp, int32_t, std::span<const int32_t>) override { ++operations; }
  void BeforeUndoStep(bool, int32_t, int32_t) override { ++before; }
  void AfterUndoStep(bool) override { ++after; }
  void DroppedUndoStep(bool) override { ++drops; }
  // When resizeFails is set, the journal refuses a new window size, and the paper must then refuse
  // the new limit too.
  bool ResizeUndoWindow(int32_t) override { return !resizeFails; }
  void ClearUndoWindow() override { ++clears; }
  void ClearRedoWindow() override { ++redoClears; }
};

TEST_F(UndoFixture, TheStreamWindowFollowsEveryLossOfHistory) {
  Make(8);
  StreamJournal j;
  paper->SetJournal(&j);
  RecordingNotifySink notes;
  // A record that cannot be made clears the lists and the stream window together.
  Paint(*paper, *flow, 0, {0, 0, 3, 3}, 0x80000000);
  {
    ScopedAllocFailure fail;
    // FillAlpha cannot make its record here. It clears the lists, clears the journal window once,
    // and still makes the layer fully opaque.
    paper->FillAlpha(*flow, 0);
  }
  EXPECT_EQ(j.clears, 1);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  EXPECT_EQ(paper->Layer(0)->pixels->GetPixel(1, 1) >> 24, 255u);  // the operation happened
  ASSERT_FALSE(notes.warnings.empty());
  EXPECT_EQ(notes.warnings.back(), kUndoMemoryText);

  // A dropped record lets the stream drop its group; a failed step clears both.
  const int32_t top = paper->NewLayer(*flow, kModeNormal, 0x00FFFFFF, "");
  paper->SetLayerOpacity(top, 50);
  paper->LayerList().Delete(top);
  // The opacity record's layer is gone, so the journal hears a drop instead of a clear.
  EXPECT_FALSE(paper->Undo(*flow).ok);
  EXPECT_EQ(j.drops, 1);
  EXPECT_FALSE(paper->Undo(*flow).ok);  // the add cannot find its layer
  EXPECT_EQ(j.clears, 2);
  EXPECT_EQ(j.after, 0);
  // BeforeUndoStep runs for both attempts, while AfterUndoStep runs only after a step that
  // succeeds.
  EXPECT_EQ(j.before, 2);

  // Steps that work are mirrored after the fact.
  Paint(*paper, *flow, 0, {0, 0, 2, 2}, 0xFF0000FF);
  ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(j.after, 1);
  paper->ClearRedo();
  EXPECT_EQ(paper->UndoManager()->RedoCount(), 0);
  EXPECT_EQ(j.redoClears, 1);

  // The edit menu's clear asks first.
  Paint(*paper, *flow, 0, {0, 0, 2, 2}, 0xFF00FF00);
  notes.answers = {ConfirmAnswer::No, ConfirmAnswer::Yes};
  // The first answer, No, keeps the record. The second, Yes, clears it.
  EXPECT_FALSE(paper->ClearUndoAsked());
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 1);
  EXPECT_TRUE(paper->ClearUndoAsked());
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  EXPECT_EQ(notes.questions.back(), kUndoClearQuestion);
  paper->SetJournal(nullptr);
}

// The limit stays at 8 and all five records are kept when the journal refuses to follow.
TEST_F(UndoFixture, ALimitTheStreamCannotFollowChangesNothing) {
  Make(8);
  StreamJournal j;
  j.resizeFails = true;
  paper->SetJournal(&j);
  RecordingNotifySink notes;
  for (int k = 0; k < 5; ++k) Paint(*paper, *flow, 0, {k, 0, 1, 1}, 0xFF000000);
  EXPECT_FALSE(paper->SetUndoLimit(2));
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kUndoLimitFailedText);
  EXPECT_EQ(paper->UndoManager()->UndoLimit(), 8);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 5);
  paper->SetJournal(nullptr);
}

TEST_F(UndoFixture, NoOpMovesAndSettingsAreNeitherRecordedNorJournaled) {
  Make(8);
  StreamJournal j;
  paper->SetJournal(&j);
  paper->NewLayer(*flow, kModeNormal, 0x00FFFFFF, "");
  const int32_t ops = j.operations, records = paper->UndoManager()->UndoCount();
  // With two layers, target 5 clamps to index 1, the layer's own place. A negative result means
  // nothing moved.
  EXPECT_LT(paper->MoveLayer(*flow, 5, 1), 0);   // clamps onto itself
  EXPECT_LT(paper->MoveLayer(*flow, -3, 0), 0);  // likewise at the bottom
  // Applying a layer's current settings changes nothing and reports false.
  EXPECT_FALSE(paper->ApplySettings(*flow, 1, paper->SettingsOf(1)));
  EXPECT_EQ(j.operations, ops);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), records);
  // A real move is recorded and can be undone.
  EXPECT_GE(paper->MoveLayer(*flow, 0, 1), 0);
  ASSERT_TRUE(paper->Undo(*flow).ok);
  paper->SetJournal(nullptr);
}

TEST_F(UndoFixture, AFailedTransformChangesNothingAndRecordsNothing) {
  Make(8);
  Paint(*paper, *flow, 0, {0, 0, 3, 20}, 0xFF0000FF);
  const Snapshot before = Take(*paper);
  const int32_t records = paper->UndoManager()->UndoCount();
  RecordingNotifySink notes;
  // fail is declared inside the loop body, so allocations are blocked afresh for each transform
  // kind and released between them.
  for (int32_t kind : {7, 8, 10}) {
    ScopedAllocFailure fail;
    EXPECT_FALSE(paper->TransformLayer(*flow, 0, kind)) << kind;
  }
  {
    ScopedAllocFailure fail;
    EXPECT_FALSE(paper->TransformVisible(*flow, 12));
  }
  EXPECT_EQ(Difference(Take(*paper), before), "");
  EXPECT_EQ(paper->UndoManager()->UndoCount(), records);
  EXPECT_FALSE(notes.warnings.empty());
}

struct ReplayHost : IPaperHost {
  bool replaying = false, modified = false;
  // Reports the replaying and modified flags that the tests set directly.
  bool IsReplaying() const override { return replaying; }
  bool IsModified() const override { return modified; }
};

TEST(UndoCanvas, ReplayRunsInPlaceAndTheQuestionMentionsUnsavedWork) {
  ReplayHost host;
  // The paper runs under the host with default settings, so an undo manager exists.
  TPaper paper(&host);
  TFlowImage flow(paper);
  ASSERT_TRUE(paper.NewPaper("t", flow, false, false, 72, {12, 12}));
  RecordingNotifySink notes;
  host.replaying = true;
  ASSERT_TRUE(paper.ResizeCanvas(flow, {20, 20}, true, false, 0));
  ASSERT_TRUE(paper.ResampleImage(flow, {10, 10}, 2));
  ASSERT_TRUE(paper.Crop(flow, 0, true, {1, 1, 5, 5}));
  EXPECT_EQ(paper.UndoManager()->UndoCount(), 0);
  EXPECT_TRUE(notes.questions.empty());
  {
    // While replaying, no copy is made and no question is asked, yet the resample still changes
    // the width to 8.
    ScopedAllocFailure fail;  // even without memory for a copy: no question while replaying
    paper.ResampleImage(flow, {8, 8}, 1);
  }
  EXPECT_TRUE(notes.questions.empty());
  EXPECT_EQ(paper.Width(), 8);

  host.replaying = false;
  host.modified = true;
  notes.answers = {ConfirmAnswer::Cancel};
  {
    ScopedAllocFailure fail;
    EXPECT_FALSE(paper.ResampleImage(flow, {16, 16}, 2));
  }
  ASSERT_EQ(notes.questions.size(), 1u);
  // Because the host reports unsaved work, the question gets a second line after '\r'.
  EXPECT_EQ(notes.questions[0],
            "メモリ不足のためアンドゥは実行できませんがよろしいですか?\r* "
            "実行前にファイルを保存しておくことをおすすめします *");
  EXPECT_EQ(paper.Width(), 8);
}

TEST_F(UndoFixture, ACropThatCannotBeMadeSaysSoAndKeepsThePicture) {
  // Without undo there is no copy to fall back on. The crop's own allocation fails, and the
  // picture must stay exactly as it was.
  Make(0);  // no undo: the crop is made in place at once
  Paint(*paper, *flow, 0, {2, 2, 4, 4}, 0xFF123456);
  const Snapshot before = Take(*paper);
  RecordingNotifySink notes;
  {
    ScopedAllocFailure fail;
    EXPECT_FALSE(paper->Crop(*flow, 0, true, {1, 1, 6, 6}));
  }
  ASSERT_FALSE(notes.warnings.empty());
  EXPECT_EQ(notes.warnings.back(), "メモリ不足により切り抜きの実行に失敗しました！");
  EXPECT_EQ(Difference(Take(*paper), before), "");
}

TEST_F(UndoFixture, SelectionRecordsThatNoLongerFindTheirMaskFail) {
  Make(8);
  CBlockVCH square(3, 3);
  square.FillAll(255);
  ASSERT_TRUE(paper->EditSelection(0, square, 1, 1, CombineMode::kReplace));
  ASSERT_TRUE(paper->InvertSelection(0));
  // The mask is replaced behind the history's back (a new serial).
  ASSERT_NE(paper->MaskList().Replace(0, std::make_unique<CMaskData>()), nullptr);
  RecordingNotifySink notes;
  EXPECT_FALSE(paper->Undo(*flow).ok);
  ASSERT_EQ(notes.warnings.size(), 1u);
  EXPECT_EQ(notes.warnings[0], kUndoFailedText);
  EXPECT_EQ(paper->UndoManager()->UndoCount() + paper->UndoManager()->RedoCount(), 0);
}

TEST_F(UndoFixture, AMaskFromALayerStillUndoesAfterAnUndoneInvertGrewIt) {
  Make(8);
  // Gives one layer pixel partial alpha, so the mask made from the layer has some coverage.
  paper->Layer(0)->pixels->SetPixel(3, 3, 0x80000000);
  const int32_t at = paper->SelectionFromLayer(0, false, false);
  ASSERT_GE(at, 0);
  ASSERT_TRUE(paper->MoveSelection(at, 2, 2));  // now it no longer covers the paper
  // The moved mask no longer covers the whole paper, so the invert makes a new, larger mask
  // object. The records must still find the mask after it is swapped back.
  ASSERT_TRUE(paper->InvertSelection(at));      // grows it: a new mask object stands in
  ASSERT_TRUE(paper->Undo(*flow).ok);
  ASSERT_TRUE(paper->Undo(*flow).ok);
  // The third undo takes back SelectionFromLayer and removes its mask, leaving only the original
  // one.
  ASSERT_TRUE(paper->Undo(*flow).ok);  // the mask from the layer leaves again
  EXPECT_EQ(paper->Masks().Count(), 1);
}

TEST_F(UndoFixture, TheSettingsDialogRecordsEachChangeOnItsOwn) {
  Make(20);
  StreamJournal j;
  paper->SetJournal(&j);
  const Snapshot start = Take(*paper);
  TPaper::LayerSettings s = paper->SettingsOf(0);
  s.name = "背景";
  s.opacityPercent = 50;
  s.mode = kModeMultiply;
  s.viewX = 2;
  s.ditherOn = true;
  ASSERT_TRUE(paper->ApplySettings(*flow, 0, s));
  // Name, opacity, mode, position, dither: five records and five events.
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 5);
  EXPECT_EQ(j.operations, 5);
  const CLayerData& l = *paper->Layer(0);
  EXPECT_EQ(l.name, "背景");
  EXPECT_EQ(l.opacity, ByteOfPercent(50));
  EXPECT_EQ(l.mode, kModeMultiply);
  EXPECT_EQ(l.viewX, 2);
  EXPECT_EQ(l.ditherOn, 1);
  // A second apply of the same settings finds nothing to change and reports false.
  EXPECT_FALSE(paper->ApplySettings(*flow, 0, s));  // nothing left to change
  while (paper->CanUndoNow()) ASSERT_TRUE(paper->Undo(*flow).ok);
  EXPECT_EQ(Difference(Take(*paper), start), "");
  paper->SetJournal(nullptr);
}

}  // namespace
}  // namespace tintara
