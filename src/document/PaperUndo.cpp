// Undo and redo on the paper: the structural and selection records (which work on the layer
// and mask lists), the paper's undo entry points, the per-layer history of level-0 papers,
// and the editing, transform and mask operations with their records.
#include "document/PaperUndo.h"

#include <cstdio>

#include "pixel/ColorOps.h"
#include "platform/Debug.h"
#include "platform/Notify.h"

namespace tintara {

namespace {
// The own history of a layer of a level-0 paper (defined at the end).
std::unique_ptr<ILayerUndo> MakeOwnLayerUndo();
}  // namespace

// --- class 5: layer objects and lists ---------------------------------------------------------

bool AddLayerRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  // The record flips between two states on each successful Step. Toggle 0 means the next call
  // undoes and toggle 1 means it redoes. While the layer is out of the list, held_ owns it; Insert
  // hands ownership back to the list.
  CLayerMngr& L = paper.LayerList();
  if (toggle == 0) {  // undo: the new layer leaves the list
    const int32_t i = L.IndexOfId(layerId_);
    if (i < 0) return false;
    held_ = L.Detach(i);
    L.SetActive(activeBefore_);
    result.activate = L.ActiveIndex();
  } else {
    if (!held_) return false;
    // The stored index is clamped to the current count, so a list that has since shrunk still
    // takes the layer. For example, index_ 6 with 4 layers inserts at 4, the end. The index
    // actually used is kept for the next round.
    index_ = L.Insert(std::min(index_, L.Count()), std::move(held_));
    result.activate = index_;
  }
  toggle ^= 1;
  return true;
}

bool DeleteLayerRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  // This mirrors AddLayerRecord: here undo inserts the held layer and redo detaches it again. The
  // layer is found by id rather than by index, because other steps may have shifted it.
  CLayerMngr& L = paper.LayerList();
  if (toggle == 0) {  // undo: the deleted layer comes back
    if (!held_) return false;
    index_ = L.Insert(std::min(index_, L.Count()), std::move(held_));
    result.activate = index_;
  } else {
    const int32_t i = L.IndexOfId(layerId_);
    if (i < 0) return false;
    held_ = L.Detach(i);
    result.activate = L.ActiveIndex();
  }
  toggle ^= 1;
  return true;
}

bool MoveLayerRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  CLayerMngr& L = paper.LayerList();
  // The layer must sit at after_, or the list no longer matches this record and the step fails.
  // The move brings it to before_, the same call shape as the order pass below. Swapping the pair
  // afterwards makes the next Step move it back.
  if (L.IndexOfId(layerId_) != after_) return false;
  const int32_t at = L.Move(before_, after_);
  if (at < 0) return false;
  std::swap(before_, after_);
  result.activate = at;
  toggle ^= 1;
  return true;
}

bool MergeDownRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  // held_ owns the lower layer as it was before the merge while the merged result is in the list.
  // Replace returns whichever layer it displaces, so held_ always keeps the copy that is not
  // shown.
  CLayerMngr& L = paper.LayerList();
  if (toggle == 0) {
    // Undo: the upper layer returns above, the old lower layer replaces the merged one.
    const int32_t lower = L.IndexOfId(lowerId_);
    if (lower < 0 || !upper_ || !held_) return false;
    // The upper layer goes back first. The lower layer is then looked up again by id, because the
    // insert can shift its index.
    upperIndex_ = L.Insert(std::min(upperIndex_, L.Count()), std::move(upper_));
    const int32_t lowerNow = L.IndexOfId(lowerId_);
    held_ = L.Replace(lowerNow, std::move(held_));
    result.activate = upperIndex_;
  } else {
    const int32_t upper = L.IndexOfId(layerId_);
    if (upper < 0 || !held_) return false;
    // The upper layer is detached before the lower one is looked up, for the same reason: removing
    // it can change the lower layer's index.
    upper_ = L.Detach(upper);
    const int32_t lower = L.IndexOfId(lowerId_);
    if (lower < 0) return false;
    held_ = L.Replace(lower, std::move(held_));
    result.activate = L.IndexOfId(lowerId_);
  }
  toggle ^= 1;
  return true;
}

bool RemovedLayersRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  CLayerMngr& L = paper.LayerList();
  if (toggle == 0) {
    // Undo: the replacement (if any) gives way to the old layer, the removed layers return
    // bottom to top at their old indices.
    if (replaced_) {
      const int32_t i = L.IndexOfId(doneId_);
      if (i < 0) return false;
      replaced_ = L.Replace(i, std::move(replaced_));
    }
    // The layers are reinserted in the order they were added. For example, layers removed from
    // indices 2 and 5 in that order come back at 2 first and then at 5, each at its own old place.
    // Any slot that is empty stops the step.
    for (size_t k = 0; k < removed_.size(); ++k) {
      if (!removed_[k]) return false;
      L.Insert(std::min(indices_[k], L.Count()), std::move(removed_[k]));
    }
    result.activate = activeBefore_;
  } else {
    // Redo detaches from the last entry to the first, each found by its saved id, and puts each
    // layer back into its own slot of removed_.
    for (size_t k = removed_.size(); k-- > 0;) {
      const int32_t i = L.IndexOfId(ids_[k]);
      if (i < 0) return false;
      removed_[k] = L.Detach(i);
    }
    if (replaced_) {
      const int32_t i = L.IndexOfId(undoneId_);
      if (i < 0) return false;
      replaced_ = L.Replace(i, std::move(replaced_));
    }
    result.activate = activeAfter_;
  }
  toggle ^= 1;
  return true;
}

int64_t RemovedLayersRecord::Memory() const {
  // Only layers held outside the list are counted, that is, the replaced one and the removed ones
  // that are currently out of it.
  int64_t m = replaced_ ? replaced_->MemoryUsed() : 0;
  for (const auto& l : removed_)
    if (l) m += l->MemoryUsed();
  return m;
}

void RemovedLayersRecord::AddRemoved(std::unique_ptr<CLayerData> layer, int32_t index) {
  // The id and index are read before the move, so the three vectors stay parallel entry for entry.
  ids_.push_back(layer->id);
  indices_.push_back(index);
  removed_.push_back(std::move(layer));
}

bool LayerValuesRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  const std::vector<Entry>& v = entries_;
  for (const Entry& e : v) {
    // A missing id gives an index below zero; Layer then yields null and the whole step fails.
    // Entries applied before the failure keep their new values.
    CLayerData* l = paper.Layer(paper.LayerList().IndexOfId(e.id));
    if (!l) return false;
    // A single loop serves both directions: before on undo and after on redo. kLevels selects the
    // group level; any other value of what_ sets visibility.
    const int32_t value = toggle == 0 ? e.before : e.after;
    if (what_ == kLevels)
      l->SetGroupLevel(value);
    else
      l->visible = uint8_t(value);
  }
  toggle ^= 1;
  result.activate = paper.ActiveIndex();
  return true;
}

std::vector<LayerOrderRecord::Place> LayerOrderRecord::Of(const CLayerMngr& layers) {
  std::vector<Place> v;
  // The snapshot pairs each layer id with its group level in list order, bottom index first.
  for (int32_t i = 0; i < layers.Count(); ++i) v.push_back({layers.IdAt(i), layers.At(i)->groupLevel});
  return v;
}

bool LayerOrderRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  CLayerMngr& L = paper.LayerList();
  const std::vector<Place>& want = toggle == 0 ? before_ : after_;
  // The target order applies only if the list holds exactly the same layers, checked first by
  // count and then by id.
  if (int32_t(want.size()) != L.Count()) return false;
  for (const Place& p : want)
    if (L.IndexOfId(p.id) < 0) return false;
  // This is a selection-style pass. At each position k, the layer that belongs there is fetched
  // from wherever it now sits. For example, with want A,B,C and the list C,A,B: k=0 moves A from 1
  // to 0, giving A,C,B; k=1 moves B from 2 to 1, giving A,B,C. k=2 needs no move.
  for (int32_t k = 0; k < int32_t(want.size()); ++k) {
    const int32_t at = L.IndexOfId(want[size_t(k)].id);
    if (at != k) L.Move(k, at);
    L.At(k)->SetGroupLevel(want[size_t(k)].level);
  }
  result.activate = L.IndexOfId(layerId_);
  toggle ^= 1;
  return true;
}

bool SwapLayerRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  const int32_t i = paper.LayerList().IndexOfId(layerId_);
  if (i < 0 || !held_) return false;
  // Replace returns the layer it displaces, so one held layer flips back and forth on every call
  // with no separate undo and redo branches.
  held_ = paper.LayerList().Replace(i, std::move(held_));
  result.activate = i;
  toggle ^= 1;
  return true;
}

LayerAttributes LayerAttributes::Of(const CLayerData& l) {
  // Of and ApplyTo cover the same nine fields in the same order, so a value taken by Of and
  // applied later restores exactly those settings and leaves the pixels alone.
  return {l.name, l.opacity, l.mode, l.visible, l.ditherOn, l.ditherAmount, l.viewX, l.viewY, l.protectAlpha};
}

void LayerAttributes::ApplyTo(CLayerData& l) const {
  l.name = name;
  l.opacity = opacity;
  l.mode = mode;
  l.visible = visible;
  l.ditherOn = ditherOn;
  l.ditherAmount = ditherAmount;
  l.viewX = viewX;
  l.viewY = viewY;
  l.protectAlpha = protectAlpha;
}

bool CanvasRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  // StepFlow is set only while TPaper::StepUndo runs, so this record can resize the paper only
  // from inside an undo or redo step.
  TFlowImage* flow = paper.StepFlow();
  if (!flow) return false;
  // The whole layer and mask lists are exchanged with the held ones, together with the active
  // indices. The size is exchanged too, so the next Step restores the other state.
  paper.LayerList().SwapLayers(layers_, active_);
  paper.MaskList().SwapMasks(masks_, maskActive_);
  const TSize now = paper.Size();
  paper.SetPaperSize(*flow, size_);
  size_ = now;
  result.activate = paper.ActiveIndex();
  toggle ^= 1;
  return true;
}

int64_t CanvasRecord::Memory() const {
  int64_t m = 0;
  // The held lists are those not currently shown; both the layers and the masks count toward the
  // record's size.
  for (const auto& l : layers_) m += l->MemoryUsed();
  for (const auto& k : masks_) m += k->Memory();
  return m;
}

// --- class 6: selection masks --------------------------------------------------------------------

bool MaskListRecord::Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) {
  // Worked case: kind 53 with toggle 0 gives false==false, so the mask is taken out; on redo
  // (toggle 1) it is inserted. Kind 55 reverses both cases.
  CMaskMngr& M = paper.MaskList();
  // 53 and 54 undo by taking the new mask out; 55 undoes by putting the removed one back.
  const bool takeOut = (kind_ == 55) == (toggle == 1);
  if (takeOut) {
    const CMaskData* m = M.At(index_);
    // The serial check makes sure the mask at index_ is still the one this record created. A
    // mismatch fails the step rather than removing another mask.
    if (!m || m->internalName != serial_) return false;
    held_ = M.TakeOut(index_);
    M.Activate(toggle == 0 ? activeBefore_ : activeAfter_);
    // Only kind 53 moves the name counter, restoring the value from before the mask was made. A
    // negative counter means none was set.
    if (kind_ == 53 && counterBefore_ >= 0) M.SetNameCounter(counterBefore_);
  } else {
    if (!held_) return false;
    index_ = M.Insert(index_, std::move(held_));
    M.Activate(toggle == 0 ? activeBefore_ : activeAfter_);
    if (kind_ == 53 && counterAfter_ >= 0) M.SetNameCounter(counterAfter_);
  }
  toggle ^= 1;
  (void)result;
  return true;
}

bool MaskReplaceRecord::Step(TPaper& paper, bool, UndoResult&, std::unique_ptr<CUndoData>&) {
  CMaskMngr& M = paper.MaskList();
  const CMaskData* m = M.At(index_);
  if (!m || !held_) return false;
  // The serial is checked only for kind 56 with a known serial. Afterwards it is refreshed from
  // the mask now in place, so the next Step checks against that one.
  if (kind_ == 56 && serial_ >= 0 && m->internalName != serial_) return false;
  held_ = M.Replace(index_, std::move(held_));
  serial_ = M.At(index_)->internalName;
  // For kind 62, undo activates other_ and redo activates index_.
  if (kind_ == 62) M.Activate(toggle == 0 ? other_ : index_);
  M.RefreshThumbnail(index_);
  toggle ^= 1;
  return true;
}

bool MaskStateRecord::Step(TPaper& paper, bool, UndoResult&, std::unique_ptr<CUndoData>&) {
  CMaskMngr& M = paper.MaskList();
  const bool undoing = toggle == 0;
  switch (kind_) {
    case undo::kActivateMask:
      if (!M.Activate(undoing ? a_ : b_)) return false;
      break;
    case undo::kMoveMask: {
      // Move back from the new index to the old one, or on again.
      const int32_t at = undoing ? M.Move(b_, a_) : M.Move(a_, b_);
      if (at < 0) return false;
      M.Activate(at);
      break;
    }
    case undo::kInvertMask: {
      const CMaskData* m = M.At(a_);
      if (!m || m->internalName != serial_) return false;
      if (!M.InvertMask(a_)) return false;
      break;
    }
    case undo::kMoveSelection: {
      CMaskData* m = M.At(a_);
      if (!m || m->internalName != serial_) return false;
      // MoveSelection subtracts the delta, so undo adds it back. For example, offsetX 10 with dx 5
      // becomes 5; undo gives 10 again and redo gives 5.
      const int32_t s = undoing ? 1 : -1;
      m->offsetX += s * dx_;
      m->offsetY += s * dy_;
      M.RefreshThumbnail(a_);
      break;
    }
    case undo::kSelectionSwitches: {
      // Both switches take the stored values; then the stored pairs change places.
      paper.RestoreSelectionSwitches(a_ != 0, b_ != 0);
      std::swap(a_, dx_);
      std::swap(b_, dy_);
      break;
    }
    case undo::kRenameMask: {
      CMaskData* m = M.At(a_);
      if (!m) return false;
      m->displayName = undoing ? oldName_ : newName_;
      break;
    }
    default:
      return false;
  }
  toggle ^= 1;
  return true;
}

// --- the paper's undo entry points ------------------------------------------------------------------

bool TPaper::PushUndo(std::unique_ptr<CUndoData> record) {
  // A paper with no history, or a null record, records nothing. Callers that ignore the return
  // value simply lose that step.
  if (!undo_ || !record) return false;
  return undo_->PushUndo(std::move(record));
}

void TPaper::UndoRecordFailed() {
  // The warning comes first, then both histories are emptied. An undo list with a gap would replay
  // steps against the wrong state.
  ShowWarning(kUndoMemoryText);
  // The operation goes on, but its step is missing from the history: clear it together with
  // the stream's undo window so the two stay in step.
  if (undo_) undo_->ClearAll();
  if (journal_) journal_->ClearUndoWindow();
  DebugOut("undo_ record not made: undo_ history and stream window cleared");
}

void TPaper::ClearUndo() {
  // Layers that keep their own history start a fresh one (they go on recording).
  for (int32_t i = 0; i < layers_.Count(); ++i) {
    CLayerData& l = *layers_.At(i);
    // Only layers that already have their own history get a fresh, empty one; layers without one
    // stay without.
    if (l.ownUndo) l.ownUndo = MakeOwnLayerUndo();
  }
  if (undo_) undo_->ClearAll();
  if (journal_) journal_->ClearUndoWindow();
}

bool TPaper::ClearUndoAsked() {
  if (AskConfirm(kUndoClearQuestion, ConfirmButtons::YesNo) != ConfirmAnswer::Yes) return false;
  ClearUndo();
  return true;
}

void TPaper::ClearRedo() {
  if (undo_) undo_->ClearRedo();
  if (journal_) journal_->ClearRedoWindow();
}

UndoResult TPaper::StepUndo(TFlowImage& flow, bool redo) {
  UndoResult r;
  if (!undo_) return r;
  // The journal is told the counts before the step, so it can align its undo window with the list
  // it is about to walk.
  if (journal_) journal_->BeforeUndoStep(redo, undo_->UndoCount(), undo_->RedoCount());
  // While the record runs, StepFlow exposes the working flow to it, for example for CanvasRecord's
  // resize. The pointer is cleared again before any return below.
  stepFlow_ = &flow;
  r = redo ? undo_->Redo() : undo_->Undo();
  stepFlow_ = nullptr;
  if (!r.ok) {
    // Keep the stream in step with what the lists lost.
    if (r.dropped && redo) undo_->ClearRedo();  // the redo side cannot skip a step either
    if (journal_ && r.dropped) journal_->DroppedUndoStep(redo);
    if (r.cleared) ClearUndo();
    return r;
  }
  if (journal_) journal_->AfterUndoStep(redo);
  if (layers_.Count() > 0) {
    // The reported layer is clamped into the list. For example, activate 7 with 5 layers gives 4.
    // A negative value falls back to the current active index, and the outer max guards against
    // that too being -1.
    const int32_t a =
        std::max(0, r.activate >= 0 ? std::min(r.activate, layers_.Count() - 1) : ActiveIndex());
    CLayerData* target = layers_.At(a);
    // A step that changed a rectangle of the layer being worked on refreshes only that part
    // of the working copy; anything else reloads it.
    const UndoClass cls = UndoKind(r.kind).cls;
    // A partial refresh needs a non-empty rectangle on the active layer, which the flow must
    // already hold with a valid work buffer. The step must also be a pixel or plane change, or a
    // single-layer transform.
    const bool local = !r.rect.IsEmpty() && a == ActiveIndex() && flow.Holds(*target) &&
                       flow.work.IsValid() &&
                       (cls == UndoClass::kPixels || cls == UndoClass::kPlane ||
                        (cls == UndoClass::kTransform && undo::IsLayerTransform(r.kind)));
    if (local) {
      // The paper rectangle is converted to layer coordinates and clipped to the work buffer
      // before only that part is read back.
      const SPixRect store = flow.work.Clip(ToLayer(a, r.rect));
      if (!store.IsEmpty()) target->pixels->ReadRect(flow.work, {store.x, store.y}, false, 255, store);
    } else {
      flow.Invalidate();
      ActivateLayer(flow, a);
    }
  }
  // An empty rectangle means the step did not report a region, so the whole paper is recomposited
  // and every thumbnail is redrawn.
  if (r.rect.IsEmpty()) {
    RecompositeAll(true);
    for (int32_t i = 0; i < layers_.Count(); ++i) layers_.At(i)->RenderThumbnail();
    UpdateThumbnails(true, -1, composite_.Bounds());
  } else {
    Recomposite(r.rect, true);
    UpdateThumbnails(false, ActiveIndex(), r.rect);
    InvalidateView(false);
  }
  host_->LayerWindowChanged(-1);
  host_->SelectionWindowChanged();
  host_->SetModified();
  return r;
}

UndoResult TPaper::Undo(TFlowImage& flow) { return StepUndo(flow, false); }
UndoResult TPaper::Redo(TFlowImage& flow) { return StepUndo(flow, true); }

bool TPaper::UndoLayerStep(TFlowImage& flow, int32_t i) {
  CLayerData* l = layers_.At(i);
  SPixRect changed{0, 0, 0, 0};
  // The layer's own history reports its changed area in layer coordinates; subtracting the view
  // offset turns it into paper coordinates. For example, x 40 with viewX 10 gives 30.
  if (!l || !l->Undo(nullptr, &changed)) return false;
  // The working copy is always reloaded here, since the history writes straight into the layer's
  // pixels.
  flow.Invalidate();
  ActivateLayer(flow, ActiveIndex());
  const SPixRect r{changed.x - l->viewX, changed.y - l->viewY, changed.width, changed.height};
  Recomposite(r, true);
  UpdateThumbnails(false, i, r);
  InvalidateView(false);
  return true;
}

bool TPaper::ClearLayerUndo(int32_t i) {
  CLayerData* l = layers_.At(i);
  if (!l) return false;
  if (l->ownUndo) l->ownUndo = MakeOwnLayerUndo();
  return true;
}

bool TPaper::SetUndoLimit(int32_t undoMax) {
  // The limit is held to 0..50 and the journal window is set to the limit plus 34. For example, 0
  // gives 34 and 50 gives 84.
  undoMax = std::clamp(undoMax, 0, 50);
  // The stream's window is resized first; when it cannot be, nothing changes.
  if (journal_ && !journal_->ResizeUndoWindow(std::max(8, undoMax + 34))) {
    ShowWarning(kUndoLimitFailedText);
    return false;
  }
  settings_.undoMax = undoMax;
  // The same value is used for both the undo and the redo limit.
  if (undo_) undo_->SetLimits(undoMax, undoMax);
  return true;
}

bool TPaper::ConfirmWithoutUndo(const char* operation) {
  char text[512];
  // The operation name is placed into a fixed question. A second line is added only when the host
  // reports unsaved changes. snprintf truncates at 512 bytes.
  std::snprintf(text, sizeof text, "メモリ不足のため%sは実行できませんがよろしいですか?", operation);
  std::string question = text;
  if (host_->IsModified())
    question += std::string("\r") + "* 実行前にファイルを保存しておくことをおすすめします *";
  return AskConfirm(question, ConfirmButtons::OkCancel) == ConfirmAnswer::Ok;
}

// --- editing and transforms ---------------------------------------------------------------------

bool TPaper::BeginEdit(int32_t i, const TRect& storeRect, int32_t kind) {
  // Level-0 papers record in the layer's own history; other levels use the paper-wide list, with a
  // record built from the store rectangle.
  CLayerData* l = layers_.At(i);
  if (!l || !l->pixels) return false;
  if (level_ == 0) return l->PushUndo(ToPixRect(storeRect));
  if (!undo_ || !undo_->CanUndo()) return false;
  std::unique_ptr<CUndoData> r = MakePixelRecord(*l, storeRect, kind);
  if (!r) {
    // A failed record clears the history only when the rectangle actually touches the layer's
    // pixels. An empty overlap just returns false and leaves the history intact.
    if (!Intersect(ToPixRect(storeRect), l->pixels->Bounds()).IsEmpty()) UndoRecordFailed();
    return false;
  }
  return PushUndo(std::move(r));
}

bool TPaper::TransformLayer(TFlowImage& flow, int32_t i, int32_t kind) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  if (!l || !l->pixels || !undo::IsLayerTransform(kind)) return false;
  const SPixRect all = l->pixels->Bounds();
  // The transform is applied first. Only on success is the operation journaled and the record
  // pushed, so a failed transform leaves no trace.
  if (!ApplyLayerTransform(*l->pixels, kind, all)) {
    return false;
  }
  Journal(PaperOp::kTransformLayer, i, {kind});
  // The paper-wide history holds a small record naming the transform kind and layer id rather than
  // pixel copies.
  if (undo_ && undo_->CanUndo()) PushUndo(MakeTransformRecord(kind, l->id, ToTRect(all)));
  FinishWholeLayerEdit(flow, i);
  return true;
}

bool TPaper::TransformVisible(TFlowImage& flow, int32_t kind) {
  BeginOp();
  if (!undo::IsVisibleTransform(kind)) return false;
  const SPixRect paperRect = Bounds();
  // The paper-level kind is mapped to its one-layer form, which is then applied to each visible
  // layer over the paper's bounds. The record uses layer -1 to mean all visible layers.
  if (!TransformVisibleLayers(*this, undo::OneLayerTransform(undo::Kind(kind)), paperRect)) {
    return false;
  }
  Journal(PaperOp::kTransformVisible, -1, {kind});
  if (undo_ && undo_->CanUndo()) PushUndo(MakeTransformRecord(kind, -1, ToTRect(paperRect)));
  flow.Invalidate();
  RecompositeAll(true);
  for (int32_t i = 0; i < layers_.Count(); ++i) layers_.At(i)->RenderThumbnail();
  host_->LayerWindowChanged(-1);
  return true;
}

// --- selection masks ---------------------------------------------------------------------------

int32_t TPaper::NewSelectionMask(int32_t index) {
  BeginOp();
  // The active index and name counter are read before the insert, so undo can restore both to what
  // they were.
  const int32_t before = masks_.ActiveIndex();
  const int32_t counter = masks_.NameCounter();
  const int32_t at = masks_.InsertNew(index);
  if (at < 0) return -1;
  masks_.Activate(at);
  Journal(PaperOp::kNewMask, -1, {at});
  if (undo_ && undo_->CanUndo()) {
    auto r = std::make_unique<MaskListRecord>(undo::kNewMask, at, masks_.At(at)->internalName, before, at);
    r->SetCounters(counter, masks_.NameCounter());
    PushUndo(std::move(r));
  }
  host_->SelectionWindowChanged();
  return at;
}

int32_t TPaper::SelectionFromLayer(int32_t layer, bool luminance, bool invert) {
  BeginOp();
  const CLayerData* l = layers_.At(layer);
  if (!l) return -1;
  std::unique_ptr<CMaskData> m =
      luminance ? masks_.MaskFromLayerLuminance(*l, invert) : masks_.MaskFromLayerAlpha(*l);
  if (!m) {
    ShowWarning(kOutOfMemoryText);
    return -1;
  }
  // The serial is copied before the mask is moved into the list; after the move, m no longer owns
  // it.
  const int32_t serial = m->internalName;
  const int32_t before = masks_.ActiveIndex();
  const int32_t at = masks_.Insert(masks_.Count(), std::move(m));
  masks_.Activate(at);
  masks_.RefreshThumbnail(at);
  Journal(PaperOp::kMaskFromLayer, layer, {at, luminance, invert});
  if (undo_ && undo_->CanUndo())
    PushUndo(std::make_unique<MaskListRecord>(undo::kMaskFromLayer, at, serial, before, at));
  host_->SelectionWindowChanged();
  return at;
}

int32_t TPaper::DuplicateMask(int32_t index) {
  BeginOp();
  if (!masks_.At(index)) return -1;
  const int32_t before = masks_.ActiveIndex();
  const int32_t at = masks_.Duplicate(index);
  if (at < 0) {
    ShowWarning(kOutOfMemoryText);
    return -1;
  }
  masks_.Activate(at);
  Journal(PaperOp::kDuplicateMask, -1, {index});
  // Undone like any mask that was inserted with its contents: the copy goes, and comes back.
  if (undo_ && undo_->CanUndo())
    PushUndo(
        std::make_unique<MaskListRecord>(undo::kMaskFromLayer, at, masks_.At(at)->internalName, before, at));
  host_->SelectionWindowChanged();
  return at;
}

bool TPaper::RemoveSelectionMask(int32_t index) {
  BeginOp();
  if (index < 0) index = masks_.ActiveIndex();
  const int32_t before = masks_.ActiveIndex();
  const CMaskData* m = masks_.At(index);
  // At least one mask must always remain, so with fewer than two there is nothing to remove. A
  // negative index means the active mask.
  if (!m || masks_.Count() < 2) return false;
  const int32_t serial = m->internalName;
  std::unique_ptr<CMaskData> removed = masks_.TakeOut(index);
  Journal(PaperOp::kRemoveMask, -1, {index});
  if (undo_ && undo_->CanUndo()) {
    // The record takes ownership of the removed mask and keeps the active index from both before
    // and after, so undo can reactivate the old one.
    auto r = std::make_unique<MaskListRecord>(undo::kRemoveMask, index, serial, before, masks_.ActiveIndex());
    r->Hold(std::move(removed));
    PushUndo(std::move(r));
  }
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::EditSelection(int32_t index, const CBlockVCH& channel, int32_t x, int32_t y, CombineMode mode) {
  BeginOp();
  if (index < 0) index = masks_.ActiveIndex();
  std::unique_ptr<CMaskData> old;
  // CombineInto hands back the mask's prior contents through old. The record keeps them and swaps
  // them in on undo.
  if (!masks_.CombineInto(index, channel, x, y, mode, &old)) return false;
  Journal(PaperOp::kEditMask, -1, {index, int32_t(mode)});
  if (undo_ && undo_->CanUndo())
    PushUndo(std::make_unique<MaskReplaceRecord>(undo::kEditMask, index, masks_.At(index)->internalName, -1,
                                                 std::move(old)));
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::ActivateMask(int32_t index) {
  BeginOp();
  const int32_t before = masks_.ActiveIndex();
  // Activating the mask that is already active changes nothing, so it returns false and records no
  // step.
  if (index == before || !masks_.Activate(index)) return false;
  Journal(PaperOp::kActivateMask, -1, {index});
  if (undo_ && undo_->CanUndo())
    PushUndo(std::make_unique<MaskStateRecord>(undo::kActivateMask, before, index));
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::MoveMask(int32_t from, int32_t to) {
  BeginOp();
  const int32_t at = masks_.Move(from, to);
  if (at < 0) return false;
  masks_.Activate(at);
  Journal(PaperOp::kMoveMask, -1, {from, to});
  if (undo_ && undo_->CanUndo()) PushUndo(std::make_unique<MaskStateRecord>(undo::kMoveMask, from, to));
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::InvertSelection(int32_t index) {
  BeginOp();
  if (index < 0) index = masks_.ActiveIndex();
  if (!masks_.InvertMask(index)) return false;
  Journal(PaperOp::kInvertMask, -1, {index});
  if (undo_ && undo_->CanUndo()) {
    auto r = std::make_unique<MaskStateRecord>(undo::kInvertMask, index, 0);
    r->SetSerial(masks_.At(index)->internalName);
    PushUndo(std::move(r));
  }
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::MoveSelection(int32_t index, int32_t dx, int32_t dy) {
  BeginOp();
  if (index < 0) index = masks_.ActiveIndex();
  CMaskData* m = masks_.At(index);
  if (!m || (dx == 0 && dy == 0)) return false;
  // The mask offset moves opposite to the delta, so dx 5 lowers offsetX by 5. MaskStateRecord adds
  // it back on undo.
  m->offsetX -= dx;
  m->offsetY -= dy;
  masks_.RefreshThumbnail(index);
  Journal(PaperOp::kMoveSelection, -1, {index, dx, dy});
  if (undo_ && undo_->CanUndo()) {
    auto r = std::make_unique<MaskStateRecord>(undo::kMoveSelection, index, 0);
    r->SetSerial(m->internalName);
    r->SetOffset(dx, dy);
    PushUndo(std::move(r));
  }
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::SetSwitch(bool visible, bool enabled, PaperOp op, int32_t value) {
  const int32_t v0 = selectionVisible_, e0 = selectionEnabled_;
  // If neither switch changes, nothing is journaled or recorded, and the call returns false.
  if (v0 == int32_t(visible) && e0 == int32_t(enabled)) return false;
  selectionVisible_ = visible;
  selectionEnabled_ = enabled;
  Journal(op, -1, {value});
  if (undo_ && undo_->CanUndo()) {
    // Holds the pair to set on undo (before) and, after the exchange, the one for redo.
    auto r = std::make_unique<MaskStateRecord>(undo::kSelectionSwitches, v0, e0);
    r->SetOffset(visible, enabled);
    PushUndo(std::move(r));
  }
  host_->SelectionWindowChanged();
  return true;
}

void TPaper::RestoreSelectionSwitches(bool visible, bool enabled) {
  selectionVisible_ = visible ? 1 : 0;
  selectionEnabled_ = enabled ? 1 : 0;
}

bool TPaper::SetSelectionVisible(bool on) {
  BeginOp();
  return SetSwitch(on, selectionEnabled_ != 0, PaperOp::kSelectionVisible, on);
}

bool TPaper::SetSelectionEnabled(bool on) {
  BeginOp();
  return SetSwitch(selectionVisible_ != 0, on, PaperOp::kSelectionEnabled, on);
}

bool TPaper::CombineMasks(int32_t index, int32_t other, CombineMode mode) {
  BeginOp();
  const CMaskData* src = masks_.At(other);
  if (!src || index == other || !masks_.At(index)) return false;
  std::unique_ptr<CMaskData> old;
  bool ok;
  // A source mask without a channel has nothing to combine, so the call fails before any change.
  // Otherwise its offsets are negated to give the position CombineInto expects.
  if (!src->HasChannel()) {
    ok = false;
  } else {
    ok = masks_.CombineInto(index, *src->channel, -src->offsetX, -src->offsetY, mode, &old);
  }
  if (!ok) return false;
  masks_.Activate(index);
  Journal(PaperOp::kCombineMasks, -1, {index, other, int32_t(mode)});
  if (undo_ && undo_->CanUndo())
    PushUndo(std::make_unique<MaskReplaceRecord>(undo::kCombineMasks, index, -1, other, std::move(old)));
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::RenameMask(int32_t index, const std::string& name) {
  BeginOp();
  CMaskData* m = masks_.At(index);
  if (!m || m->displayName == name) return false;
  // The record is built before the rename so it captures the old name. If undo is unavailable it
  // is simply discarded.
  auto r = std::make_unique<MaskStateRecord>(undo::kRenameMask, index, 0);
  r->SetNames(m->displayName, name);
  m->displayName = name;
  Journal(PaperOp::kRenameMask, -1, {index});
  if (undo_ && undo_->CanUndo()) PushUndo(std::move(r));
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::ClearSelection(int32_t index) {
  BeginOp();
  if (index < 0) index = masks_.ActiveIndex();
  CMaskData* m = masks_.At(index);
  if (!m || !m->HasChannel()) return false;
  auto empty = std::make_unique<CMaskData>();
  // Because the internal name is kept, serial checks in records made earlier still match this mask
  // after it is cleared.
  empty->internalName = m->internalName;  // the same mask, now selecting nothing
  empty->displayName = m->displayName;
  std::unique_ptr<CMaskData> old = masks_.Replace(index, std::move(empty));
  if (!old) return false;
  masks_.RefreshThumbnail(index);
  Journal(PaperOp::kClearSelection, -1, {index});
  if (undo_ && undo_->CanUndo())
    PushUndo(std::make_unique<MaskReplaceRecord>(undo::kEditMask, index, masks_.At(index)->internalName, -1,
                                                 std::move(old)));
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::SelectRect(int32_t index, const SPixRect& rect, CombineMode mode) {
  BeginOp();
  if (index < 0) index = masks_.ActiveIndex();
  // The rectangle is clipped to three paper sides on each axis, from -kMaxPaperSide to
  // 2*kMaxPaperSide, which bounds the size of the shape buffer.
  const SPixRect r = Intersect(rect, {-kMaxPaperSide, -kMaxPaperSide, 3 * kMaxPaperSide, 3 * kMaxPaperSide});
  if (r.IsEmpty() || !masks_.At(index)) return false;
  CBlockVCH shape(r.width, r.height);
  if (!shape.IsValid()) {
    ShowWarning(kOutOfMemoryText);
    return false;
  }
  // A fully selected rectangle is filled, then combined into the mask in the given mode. The
  // journal stores its right and bottom edges rather than the size.
  shape.FillAll(255);
  std::unique_ptr<CMaskData> old;
  if (!masks_.CombineInto(index, shape, r.x, r.y, mode, &old)) return false;
  Journal(PaperOp::kSelectRect, -1, {index, int32_t(mode), r.x, r.y, r.Right(), r.Bottom()});
  if (undo_ && undo_->CanUndo())
    PushUndo(std::make_unique<MaskReplaceRecord>(undo::kEditMask, index, masks_.At(index)->internalName, -1,
                                                 std::move(old)));
  host_->SelectionWindowChanged();
  return true;
}

// --- the per-layer history of level-0 papers ------------------------------------------------------

namespace {

class OwnLayerUndo : public ILayerUndo {
 public:
  // At most eight snapshots are kept on each side; pushing a ninth drops the oldest.
  static constexpr size_t kDepth = 8;
  bool CanUndo() const override { return !undo_.empty(); }
  bool CanRedo() const override { return !redo_.empty(); }
  int64_t Memory() const override {
    int64_t m = 0;
    for (const auto& s : undo_) m += s.pixels->MemoryUsed();
    for (const auto& s : redo_) m += s.pixels->MemoryUsed();
    return m;
  }
  bool Push(const CLayerData& layer, const SPixRect& rect) override {
    Snapshot s;
    if (!Capture(layer, rect, s)) return false;
    undo_.push_back(std::move(s));
    if (undo_.size() > kDepth) undo_.erase(undo_.begin());
    // A new edit starts a new branch, so the redo snapshots no longer apply and are dropped.
    redo_.clear();
    return true;
  }
  bool Undo(CLayerData& layer, CDibCore* buffer, SPixRect* changed) override {
    if (undo_.empty() || !layer.pixels) return false;
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    Snapshot now;
    // The current pixels under the same rectangle are captured before the restore and become the
    // redo entry. If that capture fails, the undo still goes ahead but leaves no redo entry.
    if (Capture(layer, s.rect, now)) {
      redo_.push_back(std::move(now));
      if (redo_.size() > kDepth) redo_.erase(redo_.begin());
    }
    layer.pixels->CopyFrom(*s.pixels, {s.rect.x, s.rect.y}, s.pixels->Bounds());
    layer.pixels->Compact();
    // When a buffer is given, the restored area is also copied into it, so a working copy stays in
    // step.
    if (buffer) layer.pixels->ReadRect(*buffer, {s.rect.x, s.rect.y}, false, 255, s.rect);
    if (changed) *changed = s.rect;
    return true;
  }
  std::unique_ptr<ILayerUndo> Clone() const override {
    auto c = std::make_unique<OwnLayerUndo>();
    auto copy = [](const std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
      for (const auto& s : from) {
        Snapshot d;
        d.rect = s.rect;
        d.pixels = std::make_unique<CBlockVMTC>();
        if (!d.pixels->CreateCopy(*s.pixels)) return false;
        to.push_back(std::move(d));
      }
      return true;
    };
    // Every snapshot is deep-copied. If any copy fails, no clone is returned at all, rather than a
    // partial history.
    if (!copy(undo_, c->undo_) || !copy(redo_, c->redo_)) return nullptr;
    return c;
  }

 private:
  struct Snapshot {
    SPixRect rect;
    std::unique_ptr<CBlockVMTC> pixels;
  };
  static bool Capture(const CLayerData& layer, const SPixRect& rect, Snapshot& s) {
    if (!layer.pixels) return false;
    // The rectangle is clipped to the layer. A rectangle that falls wholly outside captures
    // nothing, so Push returns false.
    s.rect = Intersect(rect, layer.pixels->Bounds());
    if (s.rect.IsEmpty()) return false;
    s.pixels = std::make_unique<CBlockVMTC>(s.rect.width, s.rect.height);
    return s.pixels->IsValid() && s.pixels->CopyFrom(*layer.pixels, {0, 0}, s.rect);
  }
  std::vector<Snapshot> undo_, redo_;
};

std::unique_ptr<ILayerUndo> MakeOwnLayerUndo() { return std::make_unique<OwnLayerUndo>(); }

}  // namespace

// Registers the factory, so layers created after this call that use the factory get the eight-step
// history above.
void InstallLayerUndo() { SetLayerUndoFactory(MakeOwnLayerUndo); }

}  // namespace tintara
