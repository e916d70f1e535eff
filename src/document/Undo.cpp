/*
 * Classifies the 64 undo kinds into classes and flags, keeps undo and redo records in two lists
 * with heavy-count and total-count limits, and moves the newest record from one list to the other
 * by calling its Step. StepNewest pops the front record and runs Step. It then pushes onto the
 * opposite list either the new record that Step filled in, or the record itself when it reverses
 * itself. Pixel and plane records capture the current rectangle as a fresh opposite record before
 * restoring their saved copy. Transform and attribute records reuse themselves: a transform undoes
 * itself when applied again, and an attribute flips its toggle. Any failed step warns and clears
 * both lists.
 */
#include "document/Undo.h"

#include <array>
#include <cstring>

#include "document/Paper.h"
#include "pixel/ColorOps.h"
#include "platform/Debug.h"
#include "platform/Memory.h"
#include "platform/Notify.h"

namespace tintara {

// --- the kind table ---------------------------------------------------------------------

namespace {

struct KindTable {
  std::array<UndoKindRow, 64> rows;
  KindTable() {
    for (int32_t k = 0; k < 64; ++k) {
      UndoClass c;
      if (k <= 6)
        c = UndoClass::kPixels;
      else if (k <= 15)
        c = UndoClass::kTransform;
      else if (k == 16)
        c = UndoClass::kPlane;
      else if (k <= 26)
        c = UndoClass::kAttribute;
      else if (k <= 52)
        c = UndoClass::kStructure;
      else
        c = UndoClass::kSelection;
      // Kind 33 is in 32..41, so it is heavy, while 31 (move layer) and 42 (move group) are not.
      // Only kind 16 also gets the raw-buffer flag.
      const bool heavy = k == 16 || (k >= 27 && k <= 30) || (k >= 32 && k <= 41) || k == 43 || k == 44 ||
                         (k >= 50 && k <= 56) || k == 62;
      rows[size_t(k)] = {uint8_t(k), c, (heavy ? kUndoFlagHeavy : 0u) | (k == 16 ? kUndoFlagRawBuffer : 0u)};
    }
  }
};

// The function-local static builds the table once, on first use.
const KindTable& Kinds() {
  static const KindTable t;
  return t;
}

}  // namespace

// Any kind outside 0..63 reads row 0, so -1 and 64 both get the pixel row.
const UndoKindRow& UndoKind(int32_t kind) { return Kinds().rows[size_t(kind >= 0 && kind < 64 ? kind : 0)]; }

// --- lists ---------------------------------------------------------------------------------

void CUndoList::PushFront(std::unique_ptr<CUndoData> r) {
  // A bounded list at capacity drops its oldest record from the back before the new one goes to
  // the front.
  if (bounded_ && Count() >= capacity_) items_.pop_back();
  items_.push_front(std::move(r));
}

// Returns null on an empty list rather than touching an empty deque.
std::unique_ptr<CUndoData> CUndoList::PopFront() {
  if (items_.empty()) return nullptr;
  std::unique_ptr<CUndoData> r = std::move(items_.front());
  items_.pop_front();
  return r;
}

std::unique_ptr<CUndoData> CUndoList::PopBack() {
  if (items_.empty()) return nullptr;
  std::unique_ptr<CUndoData> r = std::move(items_.back());
  items_.pop_back();
  return r;
}

// Adds each record's bool Heavy() as 0 or 1. Every call walks the whole list, which the push loops
// repeat once per popped record.
int32_t CUndoList::HeavyCount() const {
  int32_t n = 0;
  for (const auto& r : items_) n += r->Heavy();
  return n;
}

int64_t CUndoList::Memory() const {
  int64_t m = 0;
  for (const auto& r : items_) m += r->Memory();
  return m;
}

// --- managers --------------------------------------------------------------------------------

CUndoMngr::CUndoMngr(int32_t undoLimit, int32_t redoLimit)
    : undoLimit_(std::max(0, undoLimit)),
      redoLimit_(std::clamp(redoLimit, 0, std::max(0, undoLimit))),
      undo_(undoLimit, false),
      redo_(redoLimit, false) {}

// Does nothing in the base manager; CUndoMngrEx defines its own Trim, which caps the total count.
void CUndoMngr::Trim() {}

bool CUndoMngr::PushUndo(std::unique_ptr<CUndoData> record) {
  // A limit of zero means undo is off, so the record is discarded and false is returned.
  if (!record || undoLimit_ <= 0) return false;
  // Only a heavy record makes room among the heavy ones, so light records never push out
  // heavy ones and undoMax heavy records survive.
  if (record->Heavy())
    while (!undo_.Empty() && undo_.HeavyCount() >= undoLimit_) undo_.PopBack();
  undo_.PushFront(std::move(record));
  Trim();
  // A new edit invalidates everything that could be redone.
  redo_.Clear();
  return true;
}

// Used when redo moves a record back to undo; it leaves the redo list intact and does not check
// for a zero limit.
void CUndoMngr::PushUndoKeepRedo(std::unique_ptr<CUndoData> record) {
  if (!record) return;
  if (record->Heavy())
    while (!undo_.Empty() && undo_.HeavyCount() >= undoLimit_) undo_.PopBack();
  undo_.PushFront(std::move(record));
  Trim();
}

// Redo records get no heavy-count check here.
void CUndoMngr::PushRedo(std::unique_ptr<CUndoData> record) {
  if (record) redo_.PushFront(std::move(record));
}

void CUndoMngr::ClearAll() {
  undo_.Clear();
  redo_.Clear();
}

// Any non-positive limit turns both lists off and empties them.
void CUndoMngr::SetLimits(int32_t undoLimit, int32_t redoLimit) {
  if (undoLimit <= 0 || redoLimit <= 0) {
    undoLimit_ = redoLimit_ = 0;
    ClearAll();
    return;
  }
  undoLimit_ = undoLimit;
  // The redo limit never exceeds the undo limit: SetLimits(10, 20) gives 10 and 10. The oldest
  // records are then popped while the heavy count is over its limit.
  redoLimit_ = std::min(redoLimit, undoLimit);
  while (undo_.HeavyCount() > undoLimit_) undo_.PopBack();
  while (redo_.HeavyCount() > redoLimit_) redo_.PopBack();
  Trim();
}

// Both limits come from undoMax clamped to 0..kMaxUndo.
CUndoMngrEx::CUndoMngrEx(TPaper& paper, int32_t undoMax)
    : CUndoMngr(std::clamp(undoMax, 0, kMaxUndo), std::clamp(undoMax, 0, kMaxUndo)), paper_(paper) {}

// Light records are capped too: the total count may exceed the heavy limit by kSlack at most, and
// the oldest go first.
void CUndoMngrEx::Trim() {
  while (undo_.Count() > undoLimit_ + kSlack) undo_.PopBack();
}

// Direction picks the source list; the record lands on the other one.
UndoResult CUndoMngrEx::StepNewest(bool redo) {
  UndoResult result;
  CUndoList& from = redo ? redo_ : undo_;
  CUndoData* front = from.Front();
  if (!front) return result;
  // A record whose layer is gone is dropped silently; structural records find their layers
  // themselves.
  if (front->NamesLayer() && front->Class() != UndoClass::kStructure &&
      paper_.LayerList().IndexOfId(front->LayerId()) < 0) {
    // The dropped record goes to neither list; the caller sees dropped with ok left at its
    // default.
    from.PopFront();
    result.dropped = true;
    return result;
  }
  std::unique_ptr<CUndoData> record = from.PopFront();
  std::unique_ptr<CUndoData> opposite;
  result.kind = record->Kind();
  result.flags = record->Flags();
  // Step may fill opposite with a record of the current state. A failure leaves the history
  // unreliable, so all of it is cleared.
  if (!record->Step(paper_, redo, result, opposite)) {
    ShowWarning(kUndoFailedText);
    ClearAll();
    result.ok = false;
    result.cleared = true;
    return result;
  }
  // Self-reversing records leave opposite empty and move to the other list as they are.
  std::unique_ptr<CUndoData> moved = opposite ? std::move(opposite) : std::move(record);
  if (redo)
    PushUndoKeepRedo(std::move(moved));
  else
    PushRedo(std::move(moved));
  result.ok = true;
  return result;
}

UndoResult CUndoMngrEx::Undo() { return StepNewest(false); }
UndoResult CUndoMngrEx::Redo() { return StepNewest(true); }

// --- class 1: pixels -----------------------------------------------------------------------

namespace {

int32_t IndexOf(TPaper& paper, int32_t id) { return paper.LayerList().IndexOfId(id); }

// Classes 1 and 2 step alike: what the layer holds in the rectangle now goes to the other list
// as a new record of the same kind, and what the record saved comes back.
template <class Self>
class RectRecord : public CUndoData {
 public:
  RectRecord(int32_t kind, int32_t layerId, const SPixRect& rect) : CUndoData(kind, layerId), rect_(rect) {}
  // The redo flag is ignored: the current contents of rect_ are captured into a new record before
  // the saved ones are restored. If either part fails, opposite stays empty and false clears the
  // history. The result rect is in paper coordinates, so a store x of 40 with viewX 10 reports 30.
  bool Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>& opposite) override {
    const int32_t i = IndexOf(paper, layerId_);
    CLayerData* layer = paper.Layer(i);
    if (!layer || !layer->pixels) return false;
    auto now = std::make_unique<Self>(kind_, layerId_, rect_);
    if (!now->Capture(*layer->pixels) || !static_cast<Self*>(this)->Restore(*layer->pixels)) return false;
    opposite = std::move(now);
    result.activate = i;
    result.rect = {rect_.x - layer->viewX, rect_.y - layer->viewY, rect_.width, rect_.height};
    return true;
  }

 protected:
  SPixRect rect_;
};

class PixelRecord : public RectRecord<PixelRecord> {
 public:
  using RectRecord::RectRecord;
  bool Capture(const CBlockVMTC& store) {
    // An empty rectangle (a click that painted nothing) keeps no pixels and steps as nothing,
    // so that the history still has the step the recording has.
    if (rect_.IsEmpty()) return true;
    pixels_ = std::make_unique<CBlockVMTC>(rect_.width, rect_.height);
    // Copies the store rectangle into a block of its own size, placed at its origin.
    return pixels_->IsValid() && pixels_->CopyFrom(store, {0, 0}, rect_);
  }
  bool Restore(CBlockVMTC& store) const {
    if (!pixels_) return true;
    // Writes the saved block back at the rectangle's position, then compacts the store.
    if (!store.CopyFrom(*pixels_, {rect_.x, rect_.y}, pixels_->Bounds())) return false;
    store.Compact();
    return true;
  }
  bool HoldsPixels() const override { return true; }
  int64_t Memory() const override { return pixels_ ? pixels_->MemoryUsed() + pixels_->TableBytes() : 0; }

 private:
  std::unique_ptr<CBlockVMTC> pixels_;
};

// --- class 2: the alpha plane ----------------------------------------------------------------

class PlaneRecord : public RectRecord<PlaneRecord> {
 public:
  using RectRecord::RectRecord;
  // Keeps only the top byte of each pixel, its alpha. A 3x2 rectangle takes 6 bytes, in rows.
  bool Capture(const CBlockVMTC& store) {
    // The record's raw buffer: width * height bytes.
    size_ = size_t(rect_.width) * size_t(rect_.height);
    plane_ = MemAllocArray<uint8_t>(size_);
    if (!plane_) return false;
    uint8_t* p = plane_.get();
    for (int32_t y = 0; y < rect_.height; ++y)
      for (int32_t x = 0; x < rect_.width; ++x)
        *p++ = uint8_t(store.GetPixel(rect_.x + x, rect_.y + y) >> 24);
    return true;
  }
  bool Restore(CBlockVMTC& store) const {
    const int32_t w = rect_.width;
    // ModifyRows hands over row segments in store coordinates. The offset back into the saved
    // plane is taken relative to the rectangle's corner, and WithAlpha replaces only alpha while
    // keeping colour.
    if (!store.ModifyRows(rect_, [&](uint32_t* row, int32_t n, int32_t x, int32_t y) {
          const uint8_t* src = plane_.get() + size_t(y - rect_.y) * size_t(w) + size_t(x - rect_.x);
          for (int32_t k = 0; k < n; ++k) row[k] = WithAlpha(row[k], src[k]);
        }))
      return false;
    store.Compact();
    return true;
  }
  int64_t Memory() const override { return int64_t(size_); }

 private:
  MemPtr<uint8_t> plane_;
  size_t size_ = 0;
};

// --- class 3: self-inverse transforms -----------------------------------------------------------

class TransformRecord : public CUndoData {
 public:
  TransformRecord(int32_t kind, int32_t layerId, const SPixRect& rect)
      : CUndoData(kind, layerId), rect_(rect) {}
  // Only single-layer transforms name a layer; whole-paper ones carry id -1.
  bool NamesLayer() const override { return undo::IsLayerTransform(kind_); }
  // No opposite is made: applying the same transform again reverses it, so the record itself moves
  // lists.
  bool Step(TPaper& paper, bool, UndoResult& result, std::unique_ptr<CUndoData>&) override {
    if (undo::IsLayerTransform(kind_)) {
      const int32_t i = IndexOf(paper, layerId_);
      CLayerData* layer = paper.Layer(i);
      if (!layer || !layer->pixels) return false;
      if (!ApplyLayerTransform(*layer->pixels, kind_, rect_)) return false;
      result.activate = i;
      result.rect = {rect_.x - layer->viewX, rect_.y - layer->viewY, rect_.width, rect_.height};
      return true;
    }
    // 12..15: the transforms of 7..10 on every visible layer, over the paper rectangle.
    if (!TransformVisibleLayers(paper, undo::OneLayerTransform(undo::Kind(kind_)), rect_)) return false;
    // Whole-paper transforms report the rectangle already in paper coordinates.
    result.rect = rect_;
    return true;
  }

 private:
  SPixRect rect_;
};

}  // namespace

// The paper rectangle is shifted into each layer's store coordinates by adding its view offset. If
// a layer fails, the layers before it get the transform again, which reverses them; the failing
// layer was left unchanged by ApplyLayerTransform.
bool TransformVisibleLayers(TPaper& paper, int32_t kind, const SPixRect& paperRect) {
  for (int32_t i = 0; i < paper.LayerCount(); ++i) {
    CLayerData& l = *paper.Layer(i);
    if (!l.visible || !l.pixels) continue;
    const SPixRect r{paperRect.x + l.viewX, paperRect.y + l.viewY, paperRect.width, paperRect.height};
    if (ApplyLayerTransform(*l.pixels, kind, r)) continue;
    // Put the layers already done back as they were.
    for (int32_t k = 0; k < i; ++k) {
      CLayerData& d = *paper.Layer(k);
      if (d.visible && d.pixels)
        ApplyLayerTransform(
            *d.pixels, kind,
            {paperRect.x + d.viewX, paperRect.y + d.viewY, paperRect.width, paperRect.height});
    }
    return false;
  }
  return true;
}

namespace {

// --- class 4: attributes ------------------------------------------------------------------------

class AttributeRecord : public CUndoData {
 public:
  AttributeRecord(int32_t kind, int32_t layerId, AttributeValue before, AttributeValue after)
      : CUndoData(kind, layerId), before_(std::move(before)), after_(std::move(after)) {}
  bool NamesLayer() const override { return kind_ != undo::kPaperColor; }
  // After writing, toggle flips, so the same record moved to the other list writes the other value
  // on its next Step.
  bool Step(TPaper& paper, bool redo, UndoResult& result, std::unique_ptr<CUndoData>&) override {
    // The toggle alone says which value to write: 0 = done (undo writes the old value).
    const AttributeValue& v = toggle == 0 ? before_ : after_;
    if (kind_ == undo::kPaperColor) {
      paper.SetPaperColor(uint32_t(v.number), false);
    } else {
      const int32_t i = IndexOf(paper, layerId_);
      CLayerData* l = paper.Layer(i);
      if (!l) return false;
      switch (kind_) {
        case undo::kLayerOpacity:
        case undo::kLayerOpacity2:
          l->opacity = uint8_t(v.number);
          break;
        case undo::kLayerDither:
          l->ditherOn = uint8_t(v.x);
          l->ditherAmount = uint8_t(v.y);
          break;
        case undo::kLayerMode:
          l->mode = uint8_t(v.number);
          break;
        case undo::kLayerVisible:
          l->visible = uint8_t(v.number);
          break;
        case undo::kLayerPosition:
        case undo::kLayerAndSelectionOffset:
          l->viewX = v.x;
          l->viewY = v.y;
          break;
        case undo::kLayerName:
          l->name = v.text;
          break;
        case undo::kLayerProtectAlpha:
          l->protectAlpha = uint8_t(v.number);
          break;
        // An unknown kind fails the step, which clears the history.
        default:
          return false;
      }
      result.activate = i;
    }
    (void)redo;
    toggle ^= 1;
    return true;
  }

 private:
  AttributeValue before_, after_;
};

}  // namespace

std::unique_ptr<CUndoData> MakePixelRecord(const CLayerData& layer, const TRect& storeRect, int32_t kind) {
  if (!layer.pixels) return nullptr;
  // The rectangle is clipped to the store. An empty result becomes a zeroed rectangle that still
  // yields a record, unlike the plane record.
  SPixRect r = Intersect(ToPixRect(storeRect), layer.pixels->Bounds());
  if (r.IsEmpty()) r = {};
  auto rec = std::make_unique<PixelRecord>(kind, layer.id, r);
  // Returns null when the layer has no pixels or the capture fails.
  if (!rec->Capture(*layer.pixels)) return nullptr;
  return rec;
}

std::unique_ptr<CUndoData> MakePlaneRecord(const CLayerData& layer, const TRect& storeRect) {
  if (!layer.pixels) return nullptr;
  const SPixRect r = Intersect(ToPixRect(storeRect), layer.pixels->Bounds());
  // A plane record needs a non-empty clipped rectangle, or no record is made.
  if (r.IsEmpty()) return nullptr;
  auto rec = std::make_unique<PlaneRecord>(undo::kAlphaPlane, layer.id, r);
  if (!rec->Capture(*layer.pixels)) return nullptr;
  return rec;
}

std::unique_ptr<CUndoData> MakeTransformRecord(int32_t kind, int32_t layerId, const TRect& storeRect) {
  // Whole-paper transforms are stored with layer id -1.
  return std::make_unique<TransformRecord>(kind, undo::IsLayerTransform(kind) ? layerId : -1,
                                           ToPixRect(storeRect));
}

std::unique_ptr<CUndoData> MakeAttributeRecord(int32_t kind, int32_t layerId, const AttributeValue& before,
                                               const AttributeValue& after) {
  return std::make_unique<AttributeRecord>(kind, kind == undo::kPaperColor ? -1 : layerId, before, after);
}

bool ApplyLayerTransform(CBlockVMTC& store, int32_t kind, const SPixRect& rect) {
  const SPixRect r = Intersect(rect, store.Bounds());
  // A rectangle entirely off the store counts as success; a kind that is not a layer transform
  // fails.
  if (r.IsEmpty()) return true;
  if (!undo::IsLayerTransform(kind)) return false;
  // Every tile the transform writes is allocated first and the flips copy the rectangle
  // before they change anything, so a transform either completes or leaves the pixels as
  // they were (each failure has shown its message).
  const bool flips = kind == undo::kFlipLR || kind == undo::kFlipTB || kind == undo::kRotate180;
  if (!store.Reserve(r, flips)) {
    store.Compact();
    return false;
  }
  TMTC tmp;
  if (flips) {
    if (!tmp.Resize(r.width, r.height)) {
      ShowWarning(kOutOfMemoryText);
      store.Compact();
      return false;
    }
    store.ReadRect(tmp, {0, 0}, false, 255, r);
    // FlipLR mirrors only horizontally, FlipTB only vertically, and Rotate180 does both.
    if (kind != undo::kFlipTB) FlipHorizontal(tmp, tmp.Bounds());
    if (kind != undo::kFlipLR) FlipVertical(tmp, tmp.Bounds());
  }
  const bool ok = flips ? store.WriteRect(tmp, {r.x, r.y}, 255, tmp.Bounds())
                        : store.Xor(r, kind == undo::kNegative ? 0x00FFFFFFu : 0xFF000000u);
  // The store is compacted whether the write succeeded or not.
  store.Compact();
  return ok;
}

}  // namespace tintara
