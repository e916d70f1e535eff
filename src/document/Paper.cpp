/*
 * Keeps one open picture's layer bookkeeping, its composite and its display switches, and loads
 * single layers into a TFlowImage working copy for painting. A stroke paints into the flow image's
 * work buffer. While strokeFlow_ points at that flow image, CompositeLayer shows the buffer in
 * place of the layer it holds. FinishEdit then writes the store rectangle back (or reads it back
 * to discard), recomposites the matching paper rectangle and updates the thumbnails. Recomposite
 * works band by band over every visible layer, using the opacities GroupOpacities derives from the
 * group levels. Attribute setters end in RecompositeAll, which also invalidates the window.
 */
#include "document/Paper.h"

#include <array>
#include <cstring>

#include "pixel/ChannelOps.h"
#include "pixel/ColorOps.h"
#include "platform/Debug.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

// One function-local host, shared by every paper constructed without one.
IPaperHost& DefaultHost() {
  static IPaperHost host;
  return host;
}

// Length in pixels of the navigator thumbnail's longer side.
constexpr int32_t kNavThumbSide = 160;

}  // namespace

// Example with base 0, levels 0,1,1 and opacities 128,255,128: the first layer gets 128, the
// second Mul8(255,128), and the third Mul8(128,128), because only the level-0 entry is multiplied
// in. A count of zero or less gives an empty vector.
std::vector<uint8_t> GroupOpacities(const CLayerMngr& layers, int32_t first, int32_t count,
                                    int32_t baseLevel) {
  // The group-opacity stack: entry L is the latest layer at level L; entries above it are
  // cleared whenever it is written, so only ancestors are ever multiplied in.
  std::vector<uint8_t> eff(size_t(std::max(count, 0)), 0);
  std::array<uint8_t, kMaxGroupLevel + 1> stack;
  // Levels never written count as 255, so multiplying by them leaves the opacity unchanged.
  stack.fill(255);
  const int32_t base = std::clamp(baseLevel, 0, kMaxGroupLevel);
  // With top at base, the first layer's clearing loop has nothing above it to reset.
  int32_t top = base;
  for (int32_t k = 0; k < count; ++k) {
    const CLayerData& L = *layers.At(first + k);
    const int32_t lv = std::clamp(L.groupLevel, 0, kMaxGroupLevel);
    stack[size_t(lv)] = L.opacity;
    for (int32_t m = lv + 1; m <= top; ++m) stack[size_t(m)] = 255;
    top = lv;
    uint8_t e = L.opacity;
    // Only levels from lv-1 down to base are multiplied in, so a layer at or below baseLevel keeps
    // its own opacity.
    for (int32_t m = lv - 1; m >= base; --m) e = Mul8(e, stack[size_t(m)]);
    eff[size_t(k)] = e;
  }
  return eff;
}

// Paper = store minus the view position. Example: viewX 10 and store left 30, right 50 give paper
// x 20, width 20.
SPixRect StoreToPaperRect(const CLayerData& layer, const TRect& r) {
  return {r.left - layer.viewX, r.top - layer.viewY, r.right - r.left, r.bottom - r.top};
}

TRect PaperToStoreRect(const CLayerData& layer, const SPixRect& r) {
  return {r.x + layer.viewX, r.y + layer.viewY, r.x + layer.viewX + r.width, r.y + layer.viewY + r.height};
}

// --- flow image -------------------------------------------------------------------------

bool TFlowImage::LoadLayer(int32_t layerIndex, const CLayerData& layer, bool force) {
  // A layer without a store leaves the working copy and its load state untouched.
  if (!layer.pixels) return false;
  CBlockVMTC& store = *layer.pixels;
  // Taking the larger of the current size and the store's means this call only ever grows `work`.
  const int32_t W = std::max(work.IsValid() ? work.Width() : 0, store.Width());
  const int32_t H = std::max(work.IsValid() ? work.Height() : 0, store.Height());
  bool reloaded = false;
  if (!work.IsValid() || work.Width() < W || work.Height() < H) {
    if (!work.Resize(W, H) || !workMask.Resize(W, H)) {
      // A failed resize marks the copy unloaded, so Holds is false for every layer.
      loadState = 0;
      return false;
    }
    // The whole store is read in at the origin, so `work` uses store coordinates.
    store.ReadRect(work, {0, 0}, false, 255, store.Bounds());
    FillAll8(workMask, 0);
    reloaded = true;
  } else if (force || loadedId != layer.id || loadState != 1) {
    store.Compact();
    store.ReadRect(work, {0, 0}, false, 255, store.Bounds());
    FillAll8(workMask, 0);
    reloaded = true;
  }
  if (reloaded) {
    loadedLayer = layerIndex;
    loadedId = layer.id;
    loadState = 1;
  }
  // View position and paper size are refreshed on every call, even when nothing was copied.
  viewX = layer.viewX;
  viewY = layer.viewY;
  paperWidth = paper_.Width();
  paperHeight = paper_.Height();
  paper_.Host().StrokeTarget(layerIndex, layer.protectAlpha != 0);
  return reloaded;
}

void TFlowImage::FitToLayers(bool exact) {
  const std::optional<TSize> most = paper_.MaxStoreSize();
  // No layers, or none with a store: the copy keeps its size.
  if (!most) return;
  int32_t w = most->width, h = most->height;
  // Unless exact, the size is the larger of the stores' and the current one, so it never shrinks.
  if (!exact && work.IsValid()) {
    w = std::max(w, work.Width());
    h = std::max(h, work.Height());
  }
  // An unchanged size keeps whatever is loaded.
  if (work.IsValid() && w == work.Width() && h == work.Height()) return;
  // Any resize drops the loaded content, so the next LoadLayer copies again.
  loadState = 0;
  // Cleared to white at alpha 0 (alpha is the top byte, as CompositeLayer reads it).
  if (work.Resize(w, h)) FillAll(work, 0x00FFFFFF);
  if (workMask.Resize(w, h)) FillAll8(workMask, 0);
  viewX = viewY = 0;
  paperWidth = paper_.Width();
  paperHeight = paper_.Height();
}

// --- creation -----------------------------------------------------------------------------

TPaper::TPaper(IPaperHost* host, const PaperSettings& s) : settings_(s), host_(host ? host : &DefaultHost()) {
  composite_.contextFlag = 1;
  viewport_.SetAntialiased(settings_.antialiasedDisplay);
  // On allocation failure undo_ stays null, so Recording, CanUndoNow and CanRedoNow all report
  // false.
  try {
    undo_ = std::make_unique<CUndoMngrEx>(*this, settings_.undoMax);
  } catch (const std::bad_alloc&) {
    DebugOut("failed to create undoMngrEx!");
  }
  InstallLayerUndo();
  created_ = viewport_.Created();
}

TPaper::~TPaper() {
  // Undo records hold layers and masks: they go first; the layers last.
  undo_.reset();
  layers_.ClearAll();
}

// --- layers -----------------------------------------------------------------------------------

std::optional<TSize> TPaper::MaxStoreSize() const {
  if (layers_.Count() == 0) return std::nullopt;
  int32_t w = 0, h = 0;
  for (int32_t i = 0; i < layers_.Count(); ++i) {
    const CLayerData* l = layers_.At(i);
    // Layers without a store do not count. When none has one, the result is empty.
    if (!l->pixels) continue;
    w = std::max(w, l->pixels->Width());
    h = std::max(h, l->pixels->Height());
  }
  if (w <= 0 || h <= 0) return std::nullopt;
  return TSize{w, h};
}

TPoint TPaper::LayerOffset(int32_t i) const {
  const CLayerData* l = layers_.At(i);
  // An invalid index gives a zero offset, so ToLayer and ToPaper return the rectangle unchanged.
  return l ? TPoint{l->viewX, l->viewY} : TPoint{0, 0};
}

SPixRect TPaper::ToLayer(int32_t i, const SPixRect& r) const {
  const TPoint o = LayerOffset(i);
  return {r.x + o.x, r.y + o.y, r.width, r.height};
}

SPixRect TPaper::ToPaper(int32_t i, const SPixRect& r) const {
  const TPoint o = LayerOffset(i);
  return {r.x - o.x, r.y - o.y, r.width, r.height};
}

void TPaper::ToLayer(int32_t i, float& x, float& y) const {
  const TPoint o = LayerOffset(i);
  x += float(o.x);
  y += float(o.y);
}

bool TPaper::ActivateLayer(TFlowImage& flow, int32_t i) {
  CLayerData* l = layers_.At(i);
  // An invalid index changes neither the active layer nor the flow image.
  if (!l) return false;
  layers_.SetActive(i);
  host_->StrokeTarget(i, l->protectAlpha != 0);
  if (!flow.LoadLayer(i, *l, false) && flow.work.IsValid() && l->pixels) {
    // Nothing was reloaded: read the layer back anyway so nothing stale remains.
    l->pixels->ReadRect(flow.work, {0, 0}, false, 255, l->pixels->Bounds());
    FillAll8(flow.workMask, 0);
  }
  return true;
}

int32_t TPaper::AddLayer(int32_t index, TSize store, bool visible, uint8_t opacity, int32_t modeByte) {
  // The new layer takes the group level of the layer just below `index`, else of the top layer,
  // else 0.
  const CLayerData* below = layers_.At(index - 1);
  if (!below) below = layers_.At(layers_.Count() - 1);
  const int32_t groupLevel = below ? below->groupLevel : 0;
  const int32_t at = layers_.Add(index, store.width, visible, opacity, level_ == 0, modeByte, store.height);
  // A refused add returns -1 before any group level or opacity is set.
  if (at < 0) return -1;
  CLayerData* l = layers_.At(at);
  l->SetGroupLevel(groupLevel);
  // At level 0, layers whose effective mode is below 3 are made opaque.
  if (level_ == 0 && EffectiveMode(uint32_t(modeByte)) < 3) l->SetOpaque();
  return at;
}

bool TPaper::CanAddLayer(int32_t mode) const {
  if (!layers_.CanAdd()) return false;
  // Negative modes and modes up to 21 are accepted; higher modes are refused.
  return mode < 0 || mode <= 21;
}

// --- attributes -----------------------------------------------------------------------------

void TPaper::SetPaperColor(uint32_t colour, bool record) {
  // BeginOp runs before the colour changes, so the recorder writes the state the operation starts
  // from.
  if (record) BeginOp();
  const uint32_t old = paperColor_;
  paperColor_ = colour;
  if (record) {
    // Both colours are journaled bit for bit as int32 values.
    Journal(PaperOp::kPaperColor, -1, {int32_t(old), int32_t(colour)});
    // An undo record is made only while the undo manager exists and accepts records.
    if (undo_ && undo_->CanUndo()) {
      AttributeValue before, after;
      before.number = old;
      after.number = colour;
      PushUndo(MakeAttributeRecord(undo::kPaperColor, -1, before, after));
    }
  }
  // Recomposites even when the colour did not change.
  RecompositeAll(true);
}

namespace {
// The alpha byte is ignored: only the RGB part must be white.
bool IsWhite(uint32_t c) { return (c & 0x00FFFFFFu) == 0x00FFFFFFu; }
}  // namespace

bool TPaper::SetPaperColorOn(bool on) {
  if (!IsWhite(paperColor_) || (paperColorOn_ != 0) == on) return false;
  paperColorOn_ = on ? 1 : 0;
  RecompositeAll(true);
  return true;
}

bool TPaper::SetShowChecker(bool on) {
  if (!IsWhite(paperColor_) || (showChecker_ != 0) == on) return false;
  showChecker_ = on ? 1 : 0;
  RecompositeAll(true);
  return true;
}

void TPaper::RestoreCanvas(uint32_t paperColor, bool checker) {
  paperColor_ = paperColor;
  showChecker_ = checker ? 1 : 0;
}

void TPaper::SetCanvasDisplay(bool paperColorOn, bool checker) {
  if (PaperColorOn() == paperColorOn && ShowChecker() == checker) return;
  paperColorOn_ = paperColorOn ? 1 : 0;
  showChecker_ = checker ? 1 : 0;
  RecompositeAll(true);
}

void TPaper::SetGrid(bool on, int32_t sx, int32_t sy, bool redraw) {
  gridOn_ = on ? 1 : 0;
  // Spacing is clamped to at least 2, so DrawGrid's modulo never divides by zero.
  gridX_ = std::max(2, sx);
  gridY_ = std::max(2, sy);
  if (redraw) RecompositeAll(true);
  // The view is invalidated even when the composite is not redrawn.
  InvalidateView(false);
}

void TPaper::FitNavThumb() {
  // Width and height are 64-bit so that 160 times a side cannot overflow. Sides below 1 count as
  // 1.
  const int64_t w = std::max(1, size_.width), h = std::max(1, size_.height);
  int64_t tw = kNavThumbSide, th = kNavThumbSide;
  // Example: 400x200 gives 160x80. A 1000x10 paper gives 160 by max(1, 1600/1000) = 160x1.
  if (w >= h)
    th = std::max<int64_t>(1, kNavThumbSide * h / w);
  else
    tw = std::max<int64_t>(1, kNavThumbSide * w / h);
  // A thumbnail that fails to resize is left as it was and not cleared.
  if (navThumb_.Resize(int32_t(tw), int32_t(th))) FillAll(navThumb_, 0xFFFFFFFF);
}

void TPaper::SetPaperSize(TFlowImage& flow, TSize size) {
  // size_ is set first because FitNavThumb reads it. The flow image fits only after the layer list
  // has taken the new size.
  size_ = size;
  layers_.SetPaperSize(size.width, size.height);
  masks_.SetPaperSize(size.width, size.height);
  masks_.RefreshAllThumbnails();
  flow.FitToLayers(false);
  composite_.Resize(size.width, size.height);
  FitNavThumb();
  host_->ScrollRangesChanged();
}

// --- compositing ------------------------------------------------------------------------------

void TPaper::CompositeLayer(CLayerData& L, const SPixRect& rect, uint8_t opacity, SRandomState& random) {
  // No store, an invalid store or zero opacity: nothing is drawn.
  if (!L.pixels || !L.pixels->IsValid() || opacity == 0) return;
  CBlockVMTC& store = *L.pixels;
  const int32_t code = L.Mode();
  MergeParam storage;
  const MergeFn merge = ChooseLayerMerge(kModeNormal, code, 0x30003, storage).fn;
  // Three blend paths. Above level 0 with paper colour on, the row blender is used. At level 0
  // with paper colour on, the per-pixel proc is used. With paper colour off, the merge chosen
  // against normal mode is used.
  const PixelProc proc = level_ == 0 ? LevelZeroTileProc(code) : BlendWithAlpha(code);
  const BlendRowProc row = BlendWithAlphaRow(code);
  const bool useRow = paperColorOn_ && level_ != 0;
  auto apply = [&](uint32_t* dst, const uint32_t* src, int32_t n) {
    if (useRow)
      row(dst, src, n, opacity);
    else if (paperColorOn_)
      for (int32_t k = 0; k < n; ++k) proc(dst + k, src[k], opacity);
    else
      for (int32_t k = 0; k < n; ++k) merge(dst + k, src[k], opacity);
  };

  // The layer being stroked shows its working copy, wherever it holds anything.
  const TMTC* work = strokeFlow_ && strokeFlow_->Holds(L) ? &strokeFlow_->work : nullptr;
  // The rectangle is taken into store coordinates and clipped to both store and work. Each row is
  // written back at sy - viewY in the composite.
  if (work && !L.ditherOn) {
    const SPixRect part =
        Intersect(Intersect(ToPixRect(PaperToStoreRect(L, rect)), store.Bounds()), work->Bounds());
    for (int32_t sy = part.y; sy < part.Bottom(); ++sy)
      apply(composite_.Row32(sy - L.viewY) + (part.x - L.viewX), work->Row32(sy) + part.x, part.width);
    return;
  }

  if (L.ditherOn) {
    // Dither: one draw per pixel of the rectangle, row by row, from a copy of the layer's
    // state (kept by the caller across bands), so that repeated recomposites give the same
    // pixels whatever the tiles hold.
    for (int32_t y = rect.y; y < rect.Bottom(); ++y) {
      uint32_t* out = composite_.Row32(y);
      const int32_t sy = y + L.viewY;
      for (int32_t x = rect.x; x < rect.Right(); ++x) {
        // The draw is taken before the bounds check, so each paper pixel consumes one draw even
        // where the layer has no pixel.
        const uint32_t draw = Draw(random);
        const int32_t sx = x + L.viewX;
        if (sx < 0 || sy < 0 || sx >= store.Width() || sy >= store.Height()) continue;
        const uint32_t s =
            work && sx < work->Width() && sy < work->Height() ? work->Row32(sy)[sx] : store.GetPixel(sx, sy);
        // A pixel shows only when the draw falls below ditherAmount scaled by its alpha, so fully
        // transparent pixels never show.
        if (draw < Mul8(L.ditherAmount, s >> 24)) apply(out + x, &s, 1);
      }
    }
    return;
  }

  // Only where the layer holds anything, in store coordinates.
  const TRect storeRect = PaperToStoreRect(L, rect);
  const SDirtyRegion& region = store.Region();
  uint32_t fillRow[64];
  // Only the store's dirty-region rectangles are visited. Parts of the layer outside them are
  // never drawn.
  for (int32_t ri = 0; ri < region.count; ++ri) {
    const SPixRect part = Intersect(ToPixRect(region.rects[ri]), ToPixRect(storeRect));
    store.ForEachPiece(part, [&](STileRec& t, const SPixRect& p) {
      if (!t.allocated && (t.fill >> 24) == 0) return;  // nothing to show
      // An unallocated tile supplies its single fill colour through fillRow, one entry per pixel
      // of the piece.
      if (!t.allocated)
        for (int32_t k = 0; k < p.width; ++k) fillRow[k] = t.fill;
      for (int32_t y = p.y; y < p.Bottom(); ++y) {
        uint32_t* dst = composite_.Row32(y - L.viewY) + (p.x - L.viewX);
        const uint32_t* src =
            t.allocated ? reinterpret_cast<const uint32_t*>(t.view->Row8(y - t.y0)) + (p.x - t.x0) : fillRow;
        apply(dst, src, p.width);
      }
    });
  }
}

void TPaper::Recomposite(const SPixRect& rect, bool drawGrid) {
  const SPixRect r = composite_.Clip(rect);
  // Clipped to the composite; an empty result draws nothing.
  if (r.IsEmpty()) return;
  const int32_t n = layers_.Count();
  std::vector<uint8_t> effective = GroupOpacities(layers_, 0, n, 0);
  std::vector<SRandomState> random(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const CLayerData& L = *layers_.At(i);
    random[size_t(i)] = L.random;  // dither draws from a copy of the stored state
    // Hidden layers get opacity 0 and are skipped, whatever their group's opacities.
    if (!L.visible) effective[size_t(i)] = 0;
  }
  // Band by band, every layer in turn, so that the band of the composite stays in the cache.
  constexpr int32_t kBand = 32;
  for (int32_t y = r.y; y < r.Bottom();) {
    // Bands end on multiples of 32. Example: y 40 gives h = 32 - 8 = 24, and the next band starts
    // at 64.
    const int32_t h = std::min(kBand - (y & (kBand - 1)), r.Bottom() - y);
    const SPixRect band{r.x, y, r.width, h};
    // Each band starts from the paper colour, or from white at alpha 0 when the paper colour is
    // off.
    if (paperColorOn_)
      MaskedWrite(composite_, band, paperColor_, 0x00FFFFFF);
    else
      FillRect(composite_, band, 0x00FFFFFF);
    for (int32_t i = 0; i < n; ++i)
      if (effective[size_t(i)] > 0)
        CompositeLayer(*layers_.At(i), band, effective[size_t(i)], random[size_t(i)]);
    y += h;
  }
  // The grid goes on last, over all layers of the whole clipped rectangle.
  if (drawGrid) DrawGrid(r);
}

void TPaper::RecompositeAll(bool drawGrid) {
  Recomposite(composite_.Bounds(), drawGrid);
  InvalidateView(false);
}

bool TPaper::FlatPicture(TTC& out) {
  const bool paperOff = paperColorOn_ == 0;
  const uint32_t oldColour = paperColor_;
  // The paper is forced to white and on, so transparent parts come out over white.
  if (paperOff) {
    paperColor_ = 0x00FFFFFF;
    paperColorOn_ = 1;
  }
  // Recomposited without grid lines for the copy.
  RecompositeAll(false);
  const bool ok = out.Resize(size_.width, size_.height);
  if (ok) {
    CopyRect(out, {0, 0}, composite_, composite_.Bounds());
    // Alpha is forced to 255 so the result is opaque.
    SetAlphaAll(out, 255);
  }
  if (paperOff) {
    paperColorOn_ = 0;
    paperColor_ = oldColour;
  }
  // Both recomposites run whether or not the resize succeeded. The second restores the grid if it
  // is on.
  RecompositeAll(gridOn_ != 0);
  return ok;
}

void TPaper::DrawGrid(const SPixRect& rect) {
  if (!gridOn_) return;
  const SPixRect r = composite_.Clip(rect);
  if (r.IsEmpty()) return;
  auto line = [this](uint32_t* p) {
    // Without paper colour, the pixel is first made opaque over white: alpha 0 becomes white, and
    // partial alpha is blended toward white by its alpha.
    if (!paperColorOn_) {
      const uint32_t a = *p >> 24;
      if (a == 0)
        *p = 0xFFFFFFFF;
      else if (a != 255)
        *p = 0xFF000000u | uint32_t(Lerp8(ChR(*p), 255, a)) << 16 | uint32_t(Lerp8(ChG(*p), 255, a)) << 8 |
             Lerp8(ChB(*p), 255, a);
    }
    // The light grey is multiplied in, darkening what lies under the line.
    BlendMultiply(p, 0x00D0D0D0, 255);
  };
  for (int32_t y = r.y; y < r.Bottom(); ++y) {
    uint32_t* row = composite_.Row32(y);
    const bool horizontal = y % gridY_ == 0;
    for (int32_t x = r.x; x < r.Right(); ++x) {
      // Lines fall at multiples of the spacing from the paper origin. A crossing pixel is on both
      // lines and is multiplied twice, so it comes out darker.
      if (x % gridX_ == 0) line(row + x);
      if (horizontal) line(row + x);
    }
  }
}

void TPaper::UpdateThumbnails(bool skipLayer, int32_t i, const SPixRect& rect) {
  if (!skipLayer) {
    if (CLayerData* l = layers_.At(i)) {
      l->RenderThumbnail(rect);
      // The host's layer window is not notified during replay.
      if (!IsReplaying()) host_->LayerWindowChanged(i);
    }
  }
  if (!navThumb_.IsValid() || !composite_.IsValid() || size_.width < 1 || size_.height < 1) return;
  const double sx = double(navThumb_.Width()) / size_.width, sy = double(navThumb_.Height()) / size_.height;
  // The scaled rectangle is widened by 1 before and 2 after to cover rounding. Example: a 160-wide
  // thumbnail of a 400-wide paper gives sx 0.4, and x 100..150 gives columns 39..62.
  const int32_t l = int32_t(rect.x * sx) - 1, t = int32_t(rect.y * sy) - 1;
  const int32_t r = int32_t(rect.Right() * sx) + 2, b = int32_t(rect.Bottom() * sy) + 2;
  const SPixRect part = navThumb_.Clip({l, t, r - l, b - t});
  BoxAverage(composite_, composite_.Bounds(), navThumb_, navThumb_.Bounds(), &part);
  // Without paper colour, transparent thumbnail parts are shown over an 8x8 checker or over white,
  // matching ShowChecker.
  if (!paperColorOn_) {
    if (showChecker_)
      UnderChecker(navThumb_, part, 0, 0, 8, 8, 0x00E0E0E0, 0x00C8C8C8);
    else
      UnderColour(navThumb_, part, 0x00FFFFFF);
  }
}

TPaper::Memory TPaper::MemoryUsage() const {
  Memory m;
  m.layers = layers_.LayersMemory();
  // Without an undo manager (level 0), the layers' own histories are counted.
  m.undo = undo_ ? undo_->MemoryUsed() : layers_.OwnUndoMemory();
  m.total = int64_t(composite_.Width()) * composite_.Height() * 9 + m.layers + viewport_.BufferBytes() +
            masks_.Memory() + m.undo;
  return m;
}

// --- edits ---------------------------------------------------------------------------------

void TPaper::CommitRect(TFlowImage& flow, int32_t i, bool commit, const TRect& storeRect) {
  CLayerData* l = layers_.At(i);
  if (l && l->pixels && flow.work.IsValid()) {
    // The store rectangle is clipped to the working copy, so a rectangle beyond it writes nothing.
    const SPixRect r = flow.work.Clip(ToPixRect(storeRect));
    if (!flow.Holds(*l)) {
      // The working copy holds something else: never write it into this layer.
      flow.LoadLayer(i, *l, true);
    } else if (!r.IsEmpty()) {
      // Commit writes the work into the store and compacts it. Otherwise the store is read back
      // over the work, discarding the stroke.
      if (commit) {
        l->pixels->WriteRect(flow.work, {r.x, r.y}, 255, r);
        l->pixels->Compact();
      } else {
        l->pixels->ReadRect(flow.work, {r.x, r.y}, false, 255, r);
      }
    }
  }
  // The mask is cleared in every case, even for an invalid layer.
  if (flow.workMask.IsValid()) FillAll8(flow.workMask, 0);
}

void TPaper::FinishEdit(TFlowImage& flow, int32_t i, bool commit, const TRect& storeRect) {
  // The store is updated before the recomposite reads it.
  CommitRect(flow, i, commit, storeRect);
  CLayerData* l = layers_.At(i);
  if (!l) return;
  // The recomposite and thumbnails use the paper rectangle, found from the layer's view position.
  const SPixRect r = StoreToPaperRect(*l, storeRect);
  Recomposite(r, true);
  UpdateThumbnails(false, i, r);
  InvalidateView(false);
  host_->LayerWindowChanged(-1);
  host_->SelectionWindowChanged();
}

void TPaper::FinishWholeLayerEdit(TFlowImage& flow, int32_t i) {
  // The working copy must reload before it is used again, since the whole layer changed.
  flow.Invalidate();
  RecompositeAll(true);
  CLayerData* l = layers_.At(i);
  if (l) {
    l->RenderThumbnail();
    // The active layer is not notified here.
    if (i != ActiveIndex()) host_->LayerWindowChanged(i);
  }
  // skipLayer is true because the layer's thumbnail was already rendered whole above.
  UpdateThumbnails(true, i, composite_.Bounds());
}

// --- levels --------------------------------------------------------------------------------

void TPaper::SetLevel(int32_t n) {
  // Out-of-range levels are clamped, so -1 gives level 0 and 5 gives level 2.
  n = std::clamp(n, 0, 2);
  strokeProc_ = n == 0 ? StrokeEngine::kDirect : n == 1 ? StrokeEngine::kDabs : StrokeEngine::kManager;
  // Level-0 papers keep undo per layer instead.
  if (n == 0) undo_.reset();
  // levelMax_ only grows. It bounds what SwitchLevel may return to.
  levelMax_ = uint8_t(std::max<int32_t>(levelMax_, n));
  level_ = uint8_t(n);
}

bool TPaper::SwitchLevel(int32_t n) {
  if (strokeRunning_ || IsReplaying()) return false;
  // Only levels 1 and 2 are reachable, and none above the highest level already set. Example: with
  // levelMax_ 1, switching to 2 is refused.
  if (n > levelMax_ || (n != 1 && n != 2)) return false;
  SetLevel(n);
  return true;
}

// --- new picture ----------------------------------------------------------------------------

bool TPaper::NewPaper(const std::string& t, TFlowImage& flow, bool transparent, bool noPaperColor, int32_t d,
                      TSize size) {
  const int32_t w = size.width, h = size.height;
  // The numbers may come from a packet: check them whatever their source.
  if (!created_ || w < 1 || h < 1 || w > kMaxPaperSide || h > kMaxPaperSide || d <= 0) return false;
  WaitCursor busy;
  title_ = t;
  dpi_ = d;
  // The paper colour switch is set before any recomposite.
  paperColorOn_ = noPaperColor ? 0 : 1;
  SetPaperSize(flow, size);
  // The first layer is Multiply at level 0 and Normal otherwise.
  const int32_t at = AddLayer(0, size, true, 255, level_ == 0 ? kModeMultiply : kModeNormal);
  if (at < 0) return false;
  layers_.NameLayer(at, 1);
  CLayerData& l = *layers_.At(at);
  l.SetNeutral();
  // A transparent start exists only above level 0. At level 0 the layer is always opaque.
  if (level_ != 0 && transparent) {
    l.SetAlpha(0);
    l.ClearThumbnail(true);
  } else {
    l.SetAlpha(255);
    l.ClearThumbnail(false);
  }
  ActivateLayer(flow, 0);
  RecompositeAll(true);
  // The journal records width, height, both switches as 0/1 and the resolution.
  Journal(PaperOp::kNewPicture, 0, {w, h, transparent, noPaperColor, dpi_});
  initialised_ = true;
  InvalidateView(false);
  return true;
}

// --- view ------------------------------------------------------------------------------------

ViewSource TPaper::Source() const {
  // What the viewport shows: the composite with the current display switches and the host's window
  // background.
  return {composite_, size_, paperColorOn_ != 0, showChecker_ != 0, host_->WindowBackground()};
}

void TPaper::RefreshView(int32_t clientWidth, int32_t clientHeight) {
  viewport_.Refresh(Source(), clientWidth, clientHeight);
}

PaintSource TPaper::PaintRect(const TRect& windowRect, int32_t clientWidth, int32_t clientHeight) {
  return viewport_.Paint(Source(), windowRect, clientWidth, clientHeight);
}

}  // namespace tintara
