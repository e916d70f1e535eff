// The paper-level layer operations: each changes the layer list or one layer, reports
// itself to the journal (where its event and undo record go) and refreshes the picture.
#include <array>

#include "document/Paper.h"
#include "document/PaperUndo.h"
#include "pixel/Blend.h"
#include "pixel/ChannelOps.h"
#include "pixel/ColorOps.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

// Names longer than this are cut with substr, both for a new layer and on rename, so the limit
// also applies to names read from event files.
constexpr size_t kMaxNameLength = 32766;
// The warning FlattenVisible shows when a pixel store cannot be created or filled, and when a
// std::bad_alloc reaches its handler.
constexpr const char* kFlattenMemoryText = "メモリ不足により正常に実行できませんでした！";
// The warning FlattenVisible shows for any other std::exception caught while flattening.
constexpr const char* kFlattenExceptionText = "例外の発生により正常に実行できませんでした！";

// The merged layer keeps every attribute of the layer it replaces (its group level, visibility,
// protection and dither included), not only its name and opacity.
constexpr int32_t kKeepLowerAttributes = 0x20000;

// What a dithered layer shows: its pixels with the ones the gate drops made transparent, the
// gate drawn row by row over the paper as the composite draws it. Parts outside the paper
// are never gated.
std::unique_ptr<CBlockVMTC> DitheredCopy(const CLayerData& L, int32_t width, int32_t height) {
  // The gate works on a copy, so the layer's own pixels are never changed; any failure returns
  // nullptr, which FlattenVisible treats as lack of memory.
  auto c = std::make_unique<CBlockVMTC>();
  if (!c->CreateCopy(*L.pixels)) return nullptr;
  // A local copy of the generator state, so the layer's stored state does not advance and every
  // call draws the same sequence from the same start.
  SRandomState random = L.random;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Drawn before the bounds test, so the sequence advances once per paper pixel whether or not
      // the layer covers it, and each paper pixel gets the same draw it gets in the composite.
      const uint32_t draw = Draw(random);
      // Store coordinates are paper coordinates plus the view position: with viewX 10, paper x 0
      // reads store x 10.
      const int32_t sx = x + L.viewX, sy = y + L.viewY;
      if (sx < 0 || sy < 0 || sx >= c->Width() || sy >= c->Height()) continue;
      const uint32_t v = c->GetPixel(sx, sy);
      // A dropped pixel only loses its alpha byte, its colour stays; pixels already at alpha 0 are
      // not rewritten, and one failed SetPixel abandons the whole copy.
      if (draw >= Mul8(L.ditherAmount, v >> 24) && (v >> 24) != 0 && !c->SetPixel(sx, sy, v & 0x00FFFFFF))
        return nullptr;
    }
  // Compacted after the writes, since the cleared pixels may let tiles be stored more cheaply.
  c->Compact();
  return c;
}

}  // namespace

// The common tail of every change to the layer list. The flow image is invalidated first so the
// working copy stops tracking a layer that may have moved or gone; then a layer is activated, the
// picture and thumbnails rebuilt, and the palette and modified flag updated.
void TPaper::LayersChanged(TFlowImage& flow, int32_t activate) {
  flow.Invalidate();
  // The full repaint that follows starts from grey where nothing is drawn yet.
  if (!paperColorOn_) viewport_.GreyPlainBuffer();
  // The requested index is clamped: with three layers, 5 activates layer 2 and -1 activates layer
  // 0; an empty list activates nothing.
  if (layers_.Count() > 0) ActivateLayer(flow, std::clamp(activate, 0, layers_.Count() - 1));
  RecompositeAll(true);
  UpdateThumbnails(true, -1, composite_.Bounds());
  host_->LayerWindowChanged(-1);
  host_->SetModified();
}

// Adds a layer directly above the active one, filled with one colour; returns its index, or -1
// when the mode cannot be added or AddLayer fails, in which case nothing is journalled or
// recorded.
int32_t TPaper::NewLayer(TFlowImage& flow, int32_t modeByte, uint32_t initialColour,
                         const std::string& name) {
  BeginOp();
  if (!CanAddLayer(EffectiveMode(uint32_t(modeByte)))) return -1;
  const int32_t before = ActiveIndex();
  // With layer 2 active the new layer is asked for at 3; AddLayer's result, not this index, is
  // used from here on.
  const int32_t index = before + 1;
  const int32_t at = AddLayer(index, size_, true, 255, modeByte);
  if (at < 0) return -1;
  CLayerData& l = *layers_.At(at);
  l.pixels->FillAll(initialColour);
  // An empty name lets the layer list give the layer its own name; the journal records 0 in that
  // case so a replay knows the name is not the caller's.
  if (name.empty())
    layers_.NameLayer(at, 1);
  else
    l.name = name.substr(0, kMaxNameLength);
  l.RenderThumbnail();
  // The colour travels as the bit pattern of the uint32_t.
  Journal(PaperOp::kAddLayer, at, {modeByte, int32_t(initialColour), name.empty() ? 0 : 1});
  // The record keeps the layer's id and the index active before, so undo can find the layer and
  // restore the old activation.
  if (Recording()) PushUndo(std::make_unique<AddLayerRecord>(undo::kAddLayer, l.id, at, before));
  LayersChanged(flow, at);
  return at;
}

bool TPaper::DeleteLayer(TFlowImage& flow, int32_t i) {
  BeginOp();
  // The last remaining layer is never deleted.
  if (!IsValidIndex(i) || layers_.Count() < 2) return false;
  // Reported while layer i is still in the list.
  Journal(PaperOp::kDeleteLayer, i);
  std::unique_ptr<CLayerData> gone = layers_.Detach(i);
  // Without recording, the detached layer is destroyed when this function returns.
  if (Recording()) PushUndo(std::make_unique<DeleteLayerRecord>(std::move(gone), i));
  // Deleting the top layer of four activates the new top, index 2.
  LayersChanged(flow, std::min(i, layers_.Count() - 1));
  return true;
}

// Inserts a copy of layer i directly above it and activates it; returns the copy's index or -1.
int32_t TPaper::DuplicateLayer(TFlowImage& flow, int32_t i) {
  BeginOp();
  const CLayerData* src = layers_.At(i);
  if (!src || !layers_.CanAdd()) return -1;
  auto copy = std::make_unique<CLayerData>(i + 1, level_ == 0);
  if (!copy->CreatePixelsLike(*src)) {
    ShowWarning(kOutOfMemoryText);
    return -1;
  }
  // The id is read now because the copy is moved into the list on the next line.
  const int32_t id = copy->id;
  const int32_t at = layers_.Insert(i + 1, std::move(copy));
  if (at < 0) return -1;
  Journal(PaperOp::kDuplicateLayer, i, {at});
  if (Recording()) PushUndo(std::make_unique<AddLayerRecord>(undo::kDuplicateLayer, id, at, i));
  LayersChanged(flow, at);
  return at;
}

// Moves one layer; returns its new index, or -1 when nothing moved.
int32_t TPaper::MoveLayer(TFlowImage& flow, int32_t to, int32_t from) {
  BeginOp();
  // Taken before the move, since afterwards index `from` may hold another layer.
  const int32_t id = layers_.IdAt(from);
  // A move that would land where the layer already is changes nothing and is not recorded.
  if (!IsValidIndex(from) || std::clamp(to, 0, layers_.Count() - 1) == from) return -1;
  const int32_t at = layers_.Move(to, from);
  if (at < 0) return -1;
  Journal(PaperOp::kMoveLayer, from, {at});  // where it went, as a replay must repeat it
  if (Recording()) PushUndo(std::make_unique<MoveLayerRecord>(id, from, at));
  LayersChanged(flow, at);
  return at;
}

// Merges layer i into layer i-1 and removes layer i; `older` only chooses which operation the
// journal hears.
bool TPaper::MergeDown(TFlowImage& flow, int32_t i, bool older) {
  BeginOp();
  // Level-0 papers only need i in 1..Count()-1; other levels leave the test to the layer list.
  if (level_ == 0 ? !(i > 0 && i < layers_.Count()) : !layers_.CanMergeDown(i)) return false;
  bool ok;
  std::unique_ptr<CLayerData> oldLower;
  if (level_ == 0) {
    // Level-0 papers merge with the upper mode's per-tile procedure.
    const PixelProc proc = LevelZeroTileProc(layers_.At(i)->Mode());
    // The lambda adapts a PixelProc to MergeFn's signature through the context pointer; `proc`
    // lives on this stack frame for the whole Merge call.
    const MergeFn with{[](uint32_t* p, uint32_t s, uint8_t t, const void* prm) {
                         (*static_cast<const PixelProc*>(prm))(p, s, t);
                       },
                       &proc};
    ok = layers_.Merge(i - 1, i, false, kKeepLowerAttributes, nullptr, &with);
  } else {
    // Passing &oldLower keeps the lower layer as it was before the merge, which the undo record
    // needs.
    ok = layers_.Merge(i - 1, i, true, kKeepLowerAttributes, &oldLower);
  }
  if (!ok) return false;
  Journal(older ? PaperOp::kMergeDownOld : PaperOp::kMergeDown, i);
  // The upper layer is detached only after the merge succeeded; if no record takes it, it is
  // destroyed on return.
  std::unique_ptr<CLayerData> upper = layers_.Detach(i);
  // Level-0 merges pass no place for the old lower layer, so oldLower stays empty and no undo
  // record is pushed for them.
  if (Recording() && oldLower)
    PushUndo(
        std::make_unique<MergeDownRecord>(std::move(upper), i, layers_.IdAt(i - 1), std::move(oldLower)));
  LayersChanged(flow, i - 1);
  return true;
}

// Replaces layer 0 and every visible layer above it with one normal layer holding their combined
// pixels; invisible layers stay in the list.
bool TPaper::FlattenVisible(TFlowImage& flow, bool keepTransparency) {
  BeginOp();
  const CLayerData* base = layers_.At(0);
  // Needs layer 0 visible and at least two visible layers.
  if (!base || layers_.VisibleCount() < 2 || !base->visible) return false;
  // Without kept transparency, the base must be normal or multiply.
  if (!keepTransparency && base->Mode() != kModeNormal && base->Mode() != kModeMultiply) return false;
  try {
    // A normal layer over the extents of every visible layer.
    SPixRect ext{0, 0, 0, 0};
    for (int32_t i = 0; i < layers_.Count(); ++i)
      if (layers_.At(i)->visible) ext = Union(ext, layers_.At(i)->Bounds());
    auto flat = std::make_unique<CLayerData>(0, level_ == 0);
    if (!flat->CreatePixels(ext.width, ext.height, kModeNormal)) {
      ShowWarning(kFlattenMemoryText);
      return false;
    }
    flat->name = base->name;
    // The view position is the store pixel at the paper's origin: if the extents start at paper x
    // -10, viewX is 10.
    flat->viewX = -ext.x;
    flat->viewY = -ext.y;
    flat->viewWidth = size_.width;
    flat->viewHeight = size_.height;
    CBlockVMTC& store = *flat->pixels;
    // Only the colour bytes of every pixel get the base mode's neutral colour; alpha is left as
    // created.
    store.MaskedSet(store.Bounds(), 0x00FFFFFF, NeutralColor(base->Mode()));
    // One opacity per layer index, taking group nesting into account.
    const std::vector<uint8_t> eff = GroupOpacities(layers_, 0, layers_.Count(), 0);
    bool ok = true;
    for (int32_t i = 0; i < layers_.Count() && ok; ++i) {
      const CLayerData& L = *layers_.At(i);
      if (!L.visible || !L.pixels) continue;
      // Where the layer's store origin lands in the flat store: viewX 10 puts it at paper x -10,
      // and with ext.x -10 that is store x 0.
      const TPoint at{-L.viewX - ext.x, -L.viewY - ext.y};
      std::unique_ptr<CBlockVMTC> gated;
      // Dithered layers contribute only the pixels their gate keeps, as the composite shows them.
      if (L.ditherOn && !(gated = DitheredCopy(L, size_.width, size_.height))) {
        ok = false;
        break;
      }
      const CBlockVMTC& from = gated ? *gated : *L.pixels;
      if (keepTransparency) {
        MergeParam storage;
        ok = store.MergeFrom(from, at, ChooseLayerMerge(kModeNormal, L.Mode(), 0x30003, storage).fn,
                             eff[size_t(i)], 255, from.Bounds());
      } else {
        ok = store.BlendFrom(from, at, BlendWithAlpha(L.Mode()), eff[size_t(i)], 255, from.Bounds());
      }
    }
    if (!ok) {
      ShowWarning(kFlattenMemoryText);
      return false;
    }
    // Without kept transparency, every pixel's alpha byte is set to 255.
    if (!keepTransparency) store.MaskedSet(store.Bounds(), 0xFF000000u, 0xFF000000u);
    store.Compact();
    flat->FitThumbnail(kThumbnailSide, kThumbnailSide);
    flat->RenderThumbnail();
    // Reported once the flat layer is complete, just before the list is changed.
    Journal(keepTransparency ? PaperOp::kFlattenVisibleKeepAlpha : PaperOp::kFlattenVisible);
    // The visible layers leave the list (the invisible ones stay where they are) and the new
    // layer takes the place of layer 0.
    const int32_t before = ActiveIndex();
    std::vector<std::pair<std::unique_ptr<CLayerData>, int32_t>> removed;
    // Detached from the top down so lower indices stay valid; each keeps the index it had before
    // any removal.
    for (int32_t i = layers_.Count() - 1; i >= 1; --i)
      if (layers_.At(i)->visible) removed.emplace_back(layers_.Detach(i), i);
    const int32_t flatId = flat->id;
    std::unique_ptr<CLayerData> old0 = layers_.Replace(0, std::move(flat));
    if (Recording()) {
      auto r = std::make_unique<RemovedLayersRecord>(undo::kFlatten, before, 0);
      r->SetReplaced(std::move(old0), flatId);
      // Handed to the record lowest index first, the reverse of the order they were detached.
      for (size_t k = removed.size(); k-- > 0;) r->AddRemoved(std::move(removed[k].first), removed[k].second);
      PushUndo(std::move(r));
    }
    LayersChanged(flow, 0);
    return true;
  } catch (const std::bad_alloc&) {
    ShowWarning(kFlattenMemoryText);
  } catch (const std::exception&) {
    ShowWarning(kFlattenExceptionText);
  }
  return false;
}

bool TPaper::GroupIn(TFlowImage& flow, int32_t i) { return ChangeGroupLevels(flow, i, true); }

bool TPaper::GroupOut(TFlowImage& flow, int32_t i) { return ChangeGroupLevels(flow, i, false); }

// Moves layer i and its children one group level in or out. Levels are saved before and read again
// by id afterwards, so the record stays right even if indices shifted.
bool TPaper::ChangeGroupLevels(TFlowImage& flow, int32_t i, bool in) {
  BeginOp();
  const int32_t n = layers_.ChildCount(i);
  std::vector<LayerValuesRecord::Entry> entries;
  // The head plus its children; a negative child count gives no entries, and IsValidIndex stops
  // the loop at the list's end.
  for (int32_t k = 0; k <= n && IsValidIndex(i + k); ++k)
    entries.push_back({layers_.IdAt(i + k), layers_.At(i + k)->groupLevel, 0});
  // A refused change returns before anything is journalled or recorded.
  if (!(in ? layers_.GroupIn(i) : layers_.GroupOut(i))) return false;
  for (auto& e : entries) e.after = layers_.At(layers_.IndexOfId(e.id))->groupLevel;
  Journal(in ? PaperOp::kGroupIn : PaperOp::kGroupOut, i);
  if (Recording())
    PushUndo(std::make_unique<LayerValuesRecord>(undo::kGroupInOut, LayerValuesRecord::kLevels,
                                                 std::move(entries)));
  LayersChanged(flow, ActiveIndex());
  return true;
}

// Merges every visible member of the group headed at i into the head and removes all members,
// hidden ones included.
bool TPaper::MergeGroup(TFlowImage& flow, int32_t i) {
  BeginOp();
  const int32_t n = layers_.ChildCount(i);
  // A group with no members, or an invalid head, is refused.
  if (n <= 0) return false;
  // Every member's opacity within the group (the head's own included), taken before any
  // merge changes them; eff[0] is the head's.
  std::vector<uint8_t> eff = GroupOpacities(layers_, i, n + 1, layers_.At(i)->groupLevel);
  // Hidden members get opacity 0, and the merge loop skips them.
  for (int32_t k = 1; k <= n; ++k)
    if (!layers_.At(i + k)->visible) eff[size_t(k)] = 0;
  // The members are merged into a copy of the head; only when all went in does the copy
  // take the head's place, so a failure leaves the group as it was.
  const int32_t before = ActiveIndex();
  std::vector<LayerAttributes> saved;
  for (int32_t k = 1; k <= n; ++k) saved.push_back(LayerAttributes::Of(*layers_.At(i + k)));
  std::vector<int32_t> savedLevels;
  for (int32_t k = 1; k <= n; ++k) savedLevels.push_back(layers_.At(i + k)->groupLevel);
  std::unique_ptr<CLayerData> oldHead;
  bool ok = true;
  // Members are merged into the head one at a time. Each child's opacity and level are changed
  // only for its merge and restored after, since the child stays in the list and later goes into
  // the undo record with its own values.
  for (int32_t k = 0; k < n && ok; ++k) {
    CLayerData& child = *layers_.At(i + 1 + k);
    if (eff[size_t(k + 1)] == 0) continue;
    // Merged at its opacity within the group, as a layer of the head's own level.
    child.opacity = eff[size_t(k + 1)];
    child.groupLevel = layers_.At(i)->groupLevel;
    std::unique_ptr<CLayerData> replaced;
    ok = layers_.Merge(i, i + 1 + k, true, kKeepLowerAttributes, &replaced);
    child.opacity = saved[size_t(k)].opacity;
    child.groupLevel = savedLevels[size_t(k)];
    // Only the first successful merge's replaced layer is kept: the head as it was before any
    // member went in.
    if (ok && !oldHead) oldHead = std::move(replaced);
  }
  if (!ok) {
    // The head is put back as it was before the first merge.
    if (oldHead) layers_.Replace(i, std::move(oldHead));
    ShowWarning(kOutOfMemoryText);
    LayersChanged(flow, i);
    return false;
  }
  Journal(PaperOp::kMergeGroup, i, {n});
  std::vector<std::unique_ptr<CLayerData>> children;
  // Each detach at i+1 shifts the next member down, so n detaches at one index remove the whole
  // group.
  for (int32_t k = 0; k < n; ++k) children.push_back(layers_.Detach(i + 1));
  if (Recording()) {
    auto r = std::make_unique<RemovedLayersRecord>(undo::kMergeGroup, before, i);
    if (oldHead) r->SetReplaced(std::move(oldHead), layers_.IdAt(i));
    // Each member is recorded at the index it held.
    for (int32_t k = 0; k < n; ++k) r->AddRemoved(std::move(children[size_t(k)]), i + 1 + k);
    PushUndo(std::move(r));
  }
  LayersChanged(flow, i);
  return true;
}

// Moves the head and its n members as one block; the record keeps the whole layer order before and
// after.
int32_t TPaper::MoveGroup(TFlowImage& flow, int32_t to, int32_t from) {
  BeginOp();
  const int32_t n = layers_.ChildCount(from);
  // A negative count marks an invalid head; 0 moves the head alone.
  if (n < 0) return -1;
  const std::vector<LayerOrderRecord::Place> before = LayerOrderRecord::Of(layers_);
  const int32_t id = layers_.IdAt(from);
  const int32_t at = layers_.MoveBlock(to, from, n + 1);
  if (at < 0) return -1;
  // The journal gets the requested target, not the index the block landed on.
  Journal(PaperOp::kMoveGroup, from, {to});
  if (Recording()) PushUndo(std::make_unique<LayerOrderRecord>(id, before, LayerOrderRecord::Of(layers_)));
  LayersChanged(flow, at);
  return at;
}

// Lifts each member one group level; the head's own level is unchanged.
bool TPaper::DissolveGroup(TFlowImage& flow, int32_t i) {
  BeginOp();
  const int32_t n = layers_.ChildCount(i);
  if (n <= 0) return false;
  std::vector<LayerValuesRecord::Entry> entries;
  for (int32_t k = 1; k <= n; ++k) {
    CLayerData& c = *layers_.At(i + k);
    entries.push_back({c.id, c.groupLevel, c.groupLevel - 1});
    c.AddGroupLevel(-1);
  }
  Journal(PaperOp::kDissolveGroup, i);
  if (Recording())
    PushUndo(std::make_unique<LayerValuesRecord>(undo::kDissolveGroup, LayerValuesRecord::kLevels,
                                                 std::move(entries)));
  LayersChanged(flow, i);
  return true;
}

bool TPaper::DeleteGroup(TFlowImage& flow, int32_t i) {
  BeginOp();
  const int32_t n = layers_.ChildCount(i);
  // A group that is the whole list is refused, so one layer always stays.
  if (n < 0 || n + 1 >= layers_.Count()) return false;  // at least one layer stays
  Journal(PaperOp::kDeleteGroup, i, {n});
  const int32_t before = ActiveIndex();
  std::vector<std::unique_ptr<CLayerData>> gone;
  // Each detach at i removes the next layer of the block.
  for (int32_t k = 0; k <= n; ++k) gone.push_back(layers_.Detach(i));
  if (Recording()) {
    auto r =
        std::make_unique<RemovedLayersRecord>(undo::kDeleteGroup, before, std::min(i, layers_.Count() - 1));
    for (int32_t k = 0; k <= n; ++k) r->AddRemoved(std::move(gone[size_t(k)]), i + k);
    PushUndo(std::move(r));
  }
  LayersChanged(flow, std::min(i, layers_.Count() - 1));
  return true;
}

namespace {
// Snapshot of every layer's visibility, keyed by id, with the after-values filled in later.
std::vector<LayerValuesRecord::Entry> Visibilities(const CLayerMngr& layers) {
  std::vector<LayerValuesRecord::Entry> v;
  for (int32_t i = 0; i < layers.Count(); ++i) v.push_back({layers.IdAt(i), layers.At(i)->visible, 0});
  return v;
}
// Matched by id, so the entries do not depend on list order.
void AfterVisibilities(const CLayerMngr& layers, std::vector<LayerValuesRecord::Entry>& v) {
  for (auto& e : v) e.after = layers.At(layers.IndexOfId(e.id))->visible;
}
}  // namespace

// These visibility operations change no layer order or pixels, so they recomposite and refresh the
// palette instead of going through LayersChanged.
void TPaper::ShowAll(bool visible) {
  BeginOp();
  Journal(visible ? PaperOp::kShowAll : PaperOp::kHideAll);
  auto v = Visibilities(layers_);
  layers_.SetAllVisible(visible);
  AfterVisibilities(layers_, v);
  if (Recording())
    PushUndo(std::make_unique<LayerValuesRecord>(undo::kShowHideAll, LayerValuesRecord::kVisibility,
                                                 std::move(v)));
  RecompositeAll(true);
  host_->LayerWindowChanged(-1);
}

void TPaper::ShowOnly(int32_t i) {
  BeginOp();
  if (!IsValidIndex(i)) return;
  Journal(PaperOp::kShowOnly, i);
  auto v = Visibilities(layers_);
  layers_.ShowOnly(i);
  AfterVisibilities(layers_, v);
  if (Recording())
    PushUndo(
        std::make_unique<LayerValuesRecord>(undo::kShowOnly, LayerValuesRecord::kVisibility, std::move(v)));
  RecompositeAll(true);
  host_->LayerWindowChanged(-1);
}

void TPaper::InvertVisibility() {
  BeginOp();
  Journal(PaperOp::kInvertVisibility);
  auto v = Visibilities(layers_);
  layers_.ToggleAllVisible();
  AfterVisibilities(layers_, v);
  if (Recording())
    PushUndo(std::make_unique<LayerValuesRecord>(undo::kInvertVisibility, LayerValuesRecord::kVisibility,
                                                 std::move(v)));
  RecompositeAll(true);
  host_->LayerWindowChanged(-1);
}

// Replaces layer i with a copy cut to the paper's window, keeping the same id so undo records that
// name the layer still find it.
bool TPaper::RemoveOutsidePaper(TFlowImage& flow, int32_t i) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  if (!l || !l->IsLargerThanPaper()) return false;
  // The offset is minus the view position: with viewX 10, store pixel 10, shown at the paper's
  // origin, moves to 0 in the copy.
  std::unique_ptr<CLayerData> fit = l->ResizedCopy({l->viewWidth, l->viewHeight}, {-l->viewX, -l->viewY});
  if (!fit) {
    ShowWarning(kOutOfMemoryText);
    return false;
  }
  fit->id = l->id;
  fit->CopyAttributes(*l);
  fit->FitThumbnail(kThumbnailSide, kThumbnailSide);
  fit->RenderThumbnail();
  Journal(PaperOp::kRemoveOutside, i);
  std::unique_ptr<CLayerData> old = layers_.Replace(i, std::move(fit));
  // The old layer goes whole into the record, so undo can swap it back.
  if (Recording()) PushUndo(std::make_unique<SwapLayerRecord>(undo::kLayerOptionsWithPixels, std::move(old)));
  LayersChanged(flow, i);
  return true;
}

// Inverts the alpha of the whole store; the transform runs before the journal and record, so a
// failure reports nothing.
bool TPaper::InvertAlpha(TFlowImage& flow, int32_t i) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  if (!l || !l->pixels) return false;
  if (!ApplyLayerTransform(*l->pixels, undo::kInvertAlpha, l->pixels->Bounds())) {
    return false;
  }
  Journal(PaperOp::kInvertAlpha, i);
  if (Recording()) PushUndo(MakeTransformRecord(undo::kInvertAlpha, l->id, ToTRect(l->pixels->Bounds())));
  FinishWholeLayerEdit(flow, i);
  return true;
}

bool TPaper::FillAlpha(TFlowImage& flow, int32_t i) { return SetWholeAlpha(flow, i, true); }

bool TPaper::ClearAlpha(TFlowImage& flow, int32_t i) { return SetWholeAlpha(flow, i, false); }

bool TPaper::SetWholeAlpha(TFlowImage& flow, int32_t i, bool opaque) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  if (!l || !l->pixels) return false;
  Journal(opaque ? PaperOp::kFillAlpha : PaperOp::kClearAlpha, i);
  // The record copies the plane before it is overwritten; if it cannot be made, the failure is
  // reported and the change still happens.
  if (Recording()) {
    auto r = MakePlaneRecord(*l, ToTRect(l->pixels->Bounds()));
    if (r)
      PushUndo(std::move(r));
    else
      UndoRecordFailed();
  }
  if (opaque)
    l->SetOpaque();
  else
    l->SetAlpha(0);
  // An entirely opaque or entirely clear layer can be stored with fewer tiles.
  l->pixels->Compact();
  FinishWholeLayerEdit(flow, i);
  return true;
}

// Clears layer i to its mode's neutral colour with alpha 0; BeginEdit takes the undo state before
// the pixels change.
bool TPaper::ClearLayer(TFlowImage& flow, int32_t i) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  if (!l || !l->pixels) return false;
  Journal(PaperOp::kClearLayer, i);
  BeginEdit(i, ToTRect(l->pixels->Bounds()), undo::kPaint);
  // Every tile becomes one fill value, so the empty layer costs no tile memory.
  l->pixels->FillAll(NeutralColor(l->Mode()) & 0x00FFFFFFu);
  l->pixels->Compact();
  FinishWholeLayerEdit(flow, i);
  return true;
}

// Null when selections are disabled, no mask is active, or the active mask has no channel.
const CMaskData* TPaper::SelectionInUse() const {
  const CMaskData* m = selectionEnabled_ ? masks_.Active() : nullptr;
  return m && m->HasChannel() ? m : nullptr;
}

namespace {
// The selection's coverage over a store rectangle of a layer, one byte per pixel (0 where
// the mask's channel does not reach).
bool CoverageOver(const CMaskData& m, const CLayerData& l, const SPixRect& store, TChannel& out) {
  // The buffer matches the store rectangle and starts at 0, so parts the channel does not reach
  // mean no coverage.
  if (!out.Resize(store.width, store.height)) return false;
  FillAll8(out, 0);
  // channel = paper + mask offset, paper = store - view position.
  const SPixRect inChannel{store.x - l.viewX + m.offsetX, store.y - l.viewY + m.offsetY, store.width,
                           store.height};
  // Example: store x 30, viewX 10 and offsetX 5 give paper x 20 and channel x 25.
  const SPixRect part = Intersect(inChannel, m.channel->Bounds());
  if (!part.IsEmpty())
    m.channel->ReadRect(out, {part.x - inChannel.x, part.y - inChannel.y}, false, 255, part);
  return true;
}
}  // namespace

// Fills (or erases towards) a colour over the selection, or over the whole paper when no selection
// is in use, on layer i.
bool TPaper::PaintSelection(TFlowImage& flow, int32_t i, uint32_t colour, bool erase) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  if (!l || !l->pixels) return false;
  // Only the colour bytes of the given value are used.
  colour &= 0x00FFFFFFu;
  const CMaskData* sel = SelectionInUse();
  // The paper area is mapped into the layer's store coordinates and clipped to the store, so
  // pixels outside either are never touched.
  const SPixRect store = Intersect(ToLayer(i, sel ? sel->PaperRect() : Bounds()), l->pixels->Bounds());
  if (store.IsEmpty()) return false;
  TChannel cover;
  // Every tile the pass writes is taken first: a pass that ran out of memory half-way would
  // leave a change that neither the history nor the stream knows.
  if ((sel && !CoverageOver(*sel, *l, store, cover)) || !l->pixels->Reserve(store, true)) {
    ShowWarning(kOutOfMemoryText);
    return false;
  }
  Journal(erase ? PaperOp::kDeleteSelection : PaperOp::kFillSelection, i, {int32_t(colour)});
  BeginEdit(i, ToTRect(store), undo::kPaint);
  // With protect-alpha on, both fill and erase keep each pixel's alpha and only blend colour.
  const bool keepAlpha = l->protectAlpha != 0;
  l->pixels->ModifyRows(store, [&](uint32_t* row, int32_t n, int32_t x, int32_t y) {
    // Points at the coverage byte for the first pixel of this run.
    const uint8_t* c = sel ? cover.Row8(y - store.y) + (x - store.x) : nullptr;
    for (int32_t k = 0; k < n; ++k) {
      // Without a selection every pixel counts as fully covered.
      const uint32_t t = c ? c[k] : 255u;
      if (erase)
        row[k] = keepAlpha ? BlendKeepAlphaPixel(row[k], colour, t)
                           : BlendErasePixel(BlendKeepAlphaPixel(row[k], colour, t), t);
      else
        row[k] = keepAlpha ? BlendKeepAlphaPixel(row[k], colour, t) : BlendOverPixel(row[k], colour, t);
    }
  });
  l->pixels->Compact();
  // The working copy follows the layer where it holds it; the picture is redrawn there only.
  if (flow.Holds(*l) && flow.work.IsValid()) {
    // Only the part of the store rectangle that lies within the working copy is copied.
    const SPixRect w = flow.work.Clip(store);
    if (!w.IsEmpty()) l->pixels->ReadRect(flow.work, {w.x, w.y}, false, 255, w);
  }
  // The picture is redrawn only over the changed area, in paper coordinates.
  const SPixRect paperRect = ToPaper(i, store);
  Recomposite(paperRect, true);
  UpdateThumbnails(false, i, paperRect);
  InvalidateView(false);
  host_->LayerWindowChanged(-1);
  host_->SelectionWindowChanged();
  return true;
}

bool TPaper::FillSelection(TFlowImage& flow, int32_t i, uint32_t colour) {
  return PaintSelection(flow, i, colour, false);
}

bool TPaper::DeleteSelection(TFlowImage& flow, int32_t i, uint32_t paperColour) {
  return PaintSelection(flow, i, paperColour, true);
}

namespace {
// Writes one attribute of a layer and records the change.
template <typename Set>
bool SetAttribute(TPaper& p, int32_t i, int32_t kind, int64_t value, Set set) {
  CLayerData* l = p.Layer(i);
  if (!l) return false;
  AttributeValue before, after;
  before.number = set(*l, value);
  after.number = value;
  if (before.number == after.number) return false;
  if (p.Recording()) p.PushUndo(MakeAttributeRecord(kind, l->id, before, after));
  return true;
}
}  // namespace

bool TPaper::SetLayerVisible(int32_t i, bool visible) {
  BeginOp();
  if (!SetAttribute(*this, i, 22, visible ? 1 : 0, [](CLayerData& l, int64_t v) {
        const int64_t old = l.visible;
        l.visible = uint8_t(v);
        return old;
      }))
    return false;
  Journal(PaperOp::kLayerVisible, i, {visible});
  RecompositeAll(true);
  UpdateThumbnails(true, -1, composite_.Bounds());
  host_->LayerWindowChanged(i);
  return true;
}

bool TPaper::SetLayerOpacity(int32_t i, uint8_t opacity) {
  BeginOp();
  if (!SetAttribute(*this, i, 18, opacity, [](CLayerData& l, int64_t v) {
        const int64_t old = l.opacity;
        l.opacity = uint8_t(v);
        return old;
      }))
    return false;
  Journal(PaperOp::kLayerOpacity, i, {opacity});
  RecompositeAll(true);
  UpdateThumbnails(true, -1, composite_.Bounds());
  host_->LayerWindowChanged(i);
  return true;
}

bool TPaper::SetLayerMode(int32_t i, int32_t mode) {
  BeginOp();
  // Modes outside 0..21 are refused before anything is written.
  if (mode < 0 || mode > 21) return false;
  if (!SetAttribute(*this, i, 21, mode, [](CLayerData& l, int64_t v) {
        const int64_t old = l.mode;
        l.mode = uint8_t(v);
        return old;
      }))
    return false;
  Journal(PaperOp::kLayerMode, i, {mode});
  RecompositeAll(true);
  UpdateThumbnails(true, -1, composite_.Bounds());
  host_->LayerWindowChanged(i);
  return true;
}

bool TPaper::SetLayerProtectAlpha(int32_t i, bool on) {
  BeginOp();
  if (!SetAttribute(*this, i, 26, on ? 1 : 0, [](CLayerData& l, int64_t v) {
        const int64_t old = l.protectAlpha;
        l.protectAlpha = uint8_t(v);
        return old;
      }))
    return false;
  Journal(PaperOp::kLayerProtectAlpha, i, {on});
  // Protect-alpha changes no pixels, so the picture is not recomposited.
  host_->LayerWindowChanged(i);
  return true;
}

bool TPaper::SetLayerName(int32_t i, const std::string& name) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  // Cut first, so a name equal to the current one after cutting counts as no change.
  const std::string n = name.substr(0, kMaxNameLength);
  if (!l || l->name == n) return false;
  AttributeValue before, after;
  before.text = l->name;
  after.text = n;
  l->name = n;
  Journal(PaperOp::kLayerName, i);
  if (Recording()) PushUndo(MakeAttributeRecord(undo::kLayerName, l->id, before, after));
  host_->LayerWindowChanged(i);
  return true;
}

bool TPaper::SetLayerPosition(TFlowImage& flow, int32_t i, int32_t x, int32_t y) {
  BeginOp();
  return PlaceLayer(flow, i, x, y, false);
}

bool TPaper::MoveLayerContents(TFlowImage& flow, int32_t i, int32_t dx, int32_t dy) {
  // A move by nothing changes nothing, and that is no fault (nothing is recorded either).
  if (dx == 0 && dy == 0) return IsValidIndex(i);
  BeginOp();
  const CLayerData* l = layers_.At(i);
  // The view position is the store pixel shown at the paper's origin: moving the pixels right
  // takes it left.
  return l && PlaceLayer(flow, i, int32_t(std::clamp<int64_t>(int64_t(l->viewX) - dx, INT32_MIN, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(int64_t(l->viewY) - dy, INT32_MIN, INT32_MAX)), true);
}

// Shared by the two position setters, which each call BeginOp before it.
bool TPaper::PlaceLayer(TFlowImage& flow, int32_t i, int32_t x, int32_t y, bool byOffset) {
  CLayerData* l = layers_.At(i);
  // Positions come from dialogs and event files: keep them where the store arithmetic cannot
  // overflow.
  x = std::clamp(x, -kMaxBufferSide, kMaxBufferSide);
  y = std::clamp(y, -kMaxBufferSide, kMaxBufferSide);
  if (!l || (l->viewX == x && l->viewY == y)) return false;
  AttributeValue before, after;
  before.x = l->viewX, before.y = l->viewY;
  after.x = x, after.y = y;
  // The change as a content offset: viewX 5 becoming 2 gives dx 3, the pixels moving right by 3.
  const int32_t dx = l->viewX - x, dy = l->viewY - y;
  l->viewX = x;
  l->viewY = y;
  if (byOffset)
    Journal(PaperOp::kMoveContents, i, {dx, dy});
  else
    Journal(PaperOp::kLayerPosition, i, {x, y});
  if (Recording())
    PushUndo(MakeAttributeRecord(byOffset ? undo::kLayerAndSelectionOffset : undo::kLayerPosition, l->id,
                                 before, after));
  // The working copy depends on the view position, so it is dropped.
  flow.Invalidate();
  l->RenderThumbnail();
  RecompositeAll(true);
  UpdateThumbnails(true, -1, composite_.Bounds());
  host_->LayerWindowChanged(i);
  return true;
}

bool TPaper::SetLayerDither(int32_t i, bool on, uint8_t amount) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  // Unchanged values return false with nothing recorded.
  if (!l || (l->ditherOn == uint8_t(on) && l->ditherAmount == amount)) return false;
  AttributeValue before, after;
  before.x = l->ditherOn, before.y = l->ditherAmount;
  after.x = on, after.y = amount;
  l->ditherOn = on;
  l->ditherAmount = amount;
  Journal(PaperOp::kLayerDither, i, {on, amount});
  if (Recording()) PushUndo(MakeAttributeRecord(undo::kLayerDither, l->id, before, after));
  RecompositeAll(true);
  UpdateThumbnails(true, -1, composite_.Bounds());
  host_->LayerWindowChanged(i);
  return true;
}

// An invalid index returns a default-constructed LayerSettings.
TPaper::LayerSettings TPaper::SettingsOf(int32_t i) const {
  LayerSettings s;
  const CLayerData* l = layers_.At(i);
  if (!l) return s;
  s.name = l->name;
  s.opacityPercent = PercentOfByte(l->opacity);
  s.mode = l->Mode();
  s.viewX = l->viewX;
  s.viewY = l->viewY;
  s.ditherOn = l->ditherOn != 0;
  s.ditherPercent = PercentOfByte(l->ditherAmount);
  return s;
}

// Applies a layer dialog's settings through the single setters; returns true when any attribute
// changed.
bool TPaper::ApplySettings(TFlowImage& flow, int32_t i, const LayerSettings& s) {
  BeginOp();
  CLayerData* l = layers_.At(i);
  // The mode is checked first, so an invalid one changes no attribute at all.
  if (!l || s.mode < 0 || s.mode > 21) return false;
  // One operation, one record and one event per attribute that changed, as the layer window's
  // own controls make them: undo takes the dialog's changes back one by one.
  bool any = false;
  any |= SetLayerName(i, s.name);
  any |= SetLayerOpacity(i, ByteOfPercent(s.opacityPercent));
  any |= SetLayerMode(i, s.mode);
  any |= SetLayerPosition(flow, i, s.viewX, s.viewY);
  any |= SetLayerDither(i, s.ditherOn, ByteOfPercent(s.ditherPercent));
  // Only a layer that extends past the paper is cut.
  if (s.removeHidden && layers_.At(i)->IsLargerThanPaper()) any |= RemoveOutsidePaper(flow, i);
  // One full refresh after all the setters, which refresh only parts themselves.
  if (any) LayersChanged(flow, i);
  return any;
}

}  // namespace tintara
