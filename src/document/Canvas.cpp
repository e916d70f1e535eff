// Changes of the canvas as a whole: a new size with an anchor, resampling every layer, and
// cropping to a rectangle. Each builds the complete new layer set first; the old set then
// goes to the undo history. When the copy cannot be made the user may go on without undo:
// the layers are then changed one by one, and what still does not fit falls back to a
// change of the view alone, so nothing is lost.
#include <cmath>
#include <cstdio>
#include <functional>

#include "document/Paper.h"
#include "document/PaperUndo.h"
#include "pixel/ColorOps.h"
#include "platform/Debug.h"
#include "platform/Notify.h"

namespace tintara {
namespace {

constexpr const char* kUndoWord = "アンドゥ";
constexpr const char* kCropName = "切り抜き";
constexpr const char* kCropFailedFormat = "メモリ不足により%sの実行に失敗しました！";
constexpr const char* kResizeFailedLine = "makeResizeLayerEx: Exception!";
constexpr const char* kCropExceptionLine = "makeResizeLayer: Exception!";

bool ValidSize(TSize s) {
  return s.width >= 1 && s.height >= 1 && s.width <= kMaxPaperSide && s.height <= kMaxPaperSide;
}

using LayerSet = std::vector<std::unique_ptr<CLayerData>>;

}  // namespace

// What differs between the canvas changes; the course they share is ChangeCanvas.
struct TPaper::CanvasChange {
  TSize size;  // the paper's new size
  undo::Kind kind = undo::kCanvasResize;
  bool withUndo = false;  // the old layers and masks go to the undo history
  // The layer that takes the place of a layer; null (or an exception) when it cannot be made.
  std::function<std::unique_ptr<CLayerData>(const CLayerData&)> make;
  // The debug line when the set cannot be built (nullptr: none), and the one for an exception.
  const char* buildFailedLine = nullptr;
  const char* exceptionLine = nullptr;
  // Without the memory for the whole set: the layer that still cannot be made changes in
  // place. Absent: the change fails instead.
  std::function<void(CLayerData&)> inPlace;
  bool warnInPlace = false;  // a layer changed in place is reported as memory that ran out
  // The masks follow the layers; then, once the paper has its new size, the rest of the
  // change is done and its event written.
  std::function<void()> moveMasks, finish;
  int32_t activate = 0;  // the layer made active afterwards (clamped to the list)
};

TPoint TPaper::AnchorOffset(TSize oldSize, TSize newSize, int32_t anchor) {
  const int32_t dx = newSize.width - oldSize.width, dy = newSize.height - oldSize.height;
  const int32_t hx = dx / 2, hy = dy / 2;  // truncated toward zero
  static constexpr int32_t kColumn[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  static constexpr int32_t kRow[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
  const int32_t a = std::clamp(anchor, 0, 8);
  const int32_t x = kColumn[a] == 0 ? 0 : kColumn[a] == 1 ? hx : dx;
  const int32_t y = kRow[a] == 0 ? 0 : kRow[a] == 1 ? hy : dy;
  return {x, y};
}

std::unique_ptr<CLayerData> TPaper::ReplacementLayer(const CLayerData& layer, TPoint size, TPoint storeOffset,
                                                     bool allAttributes) const {
  std::unique_ptr<CLayerData> copy = layer.ResizedCopy(size, storeOffset);
  if (!copy) return nullptr;
  copy->id = layer.id;
  if (allAttributes) {
    copy->CopyAttributes(layer);
  } else {
    copy->name = layer.name;
  }
  copy->visible = layer.visible;
  copy->opacity = layer.opacity;
  copy->mode = layer.mode;
  return copy;
}

bool TPaper::ChangeCanvas(TFlowImage& flow, const CanvasChange& c) {
  LayerSet fresh;
  bool built = true;
  try {
    for (int32_t i = 0; i < layers_.Count() && built; ++i) {
      std::unique_ptr<CLayerData> n = c.make(*layers_.At(i));
      built = n != nullptr;
      if (built) fresh.push_back(std::move(n));
    }
    if (!built && c.buildFailedLine) DebugOut(c.buildFailedLine);
  } catch (const std::exception&) {
    if (c.exceptionLine) DebugOut(c.exceptionLine);
    built = false;
  }
  const TSize oldSize = size_;
  const int32_t oldActive = ActiveIndex();
  LayerSet old;
  if (built) {
    for (int32_t i = 0; i < layers_.Count(); ++i)
      old.push_back(layers_.Replace(i, std::move(fresh[size_t(i)])));
  } else {
    fresh.clear();
    if (!c.inPlace) return false;
    if (c.withUndo) {
      if (!ConfirmWithoutUndo(kUndoWord)) return false;
      ClearUndo();
    }
    // One layer at a time; a layer that still cannot be made changes in place.
    bool inPlace = false;
    for (int32_t i = 0; i < layers_.Count(); ++i) {
      std::unique_ptr<CLayerData> n;
      try {
        n = c.make(*layers_.At(i));
      } catch (const std::exception&) {
        n.reset();
      }
      if (n) {
        layers_.Replace(i, std::move(n));
      } else {
        c.inPlace(*layers_.At(i));
        inPlace = true;
      }
    }
    if (inPlace && c.warnInPlace) {
      DebugOut(kResizeFailedLine);
      ShowWarning(kOutOfMemoryText);
    }
  }
  std::vector<std::unique_ptr<CMaskData>> oldMasks;
  const int32_t oldMaskActive = masks_.ActiveIndex();
  bool keepRecord = c.withUndo && built;
  if (keepRecord && !masks_.CopyAll(oldMasks)) {
    keepRecord = false;
    UndoRecordFailed();
  }
  c.moveMasks();
  SetPaperSize(flow, c.size);
  c.finish();
  if (keepRecord)
    PushUndo(std::make_unique<CanvasRecord>(c.kind, std::move(old), oldActive, std::move(oldMasks),
                                            oldMaskActive, oldSize));
  host_->SetModified();
  RecompositeAll(true);
  host_->PreviewChanged();
  flow.Invalidate();
  ActivateLayer(flow, std::clamp(c.activate, 0, layers_.Count() - 1));
  return true;
}

namespace {

// The layer of a canvas resize: its store covers the old extent and the new paper area.
std::unique_ptr<CLayerData> Resized(const CLayerData& L, const SPixRect& area,
                                    std::unique_ptr<CLayerData> n) {
  if (!n) return nullptr;
  const SPixRect u = Union(L.Bounds(), area);
  n->viewX = area.x - u.x;
  n->viewY = area.y - u.y;
  n->viewWidth = area.width;
  n->viewHeight = area.height;
  n->FitThumbnail(kThumbnailSide, kThumbnailSide);
  n->RenderThumbnail();
  return n;
}

}  // namespace

bool TPaper::ResizeCanvas(TFlowImage& flow, TSize size, bool record, bool option, int32_t anchor) {
  BeginOp();
  if (!ValidSize(size) || anchor < 0 || anchor > 8 || layers_.Count() == 0) return false;
  WaitCursor busy;
  const TPoint off = AnchorOffset(size_, size, anchor);
  const SPixRect area{-off.x, -off.y, size.width, size.height};  // the new paper, in old paper coordinates
  CanvasChange c;
  c.size = size;
  c.kind = undo::kCanvasResize;
  c.withUndo = !IsReplaying() && Recording();
  c.make = [&](const CLayerData& L) {
    const SPixRect extent = L.Bounds(), u = Union(extent, area);
    return Resized(L, area,
                   ReplacementLayer(L, {u.width, u.height}, {extent.x - u.x, extent.y - u.y}, option));
  };
  c.buildFailedLine = c.exceptionLine = kResizeFailedLine;
  c.inPlace = [&](CLayerData& L) {
    L.viewX -= off.x;
    L.viewY -= off.y;
    L.viewWidth = size.width;
    L.viewHeight = size.height;
  };
  c.moveMasks = [&] { masks_.ShiftAll(off.x, off.y); };
  c.finish = [&] {
    if (record) Journal(PaperOp::kResizeCanvas, -1, {size.width, size.height, anchor, option});
  };
  c.activate = ActiveIndex();
  return ChangeCanvas(flow, c);
}

namespace {

std::unique_ptr<CLayerData> Resampled(const CLayerData& L, TSize size, int32_t method, bool ownUndo) {
  const int32_t w = size.width, h = size.height;
  const float sx = float(w) / float(std::max(1, L.viewWidth)),
              sy = float(h) / float(std::max(1, L.viewHeight));
  // At least one pixel and at least the new view.
  const int32_t sw = std::max<int32_t>(w, int32_t(std::floor(L.pixels->Width() * sx + 0.5f)));
  const int32_t sh = std::max<int32_t>(h, int32_t(std::floor(L.pixels->Height() * sy + 0.5f)));
  auto n = std::make_unique<CLayerData>(L.index, ownUndo);
  if (!n->CreatePixels(sw, sh, L.mode)) return nullptr;
  n->id = L.id;
  n->CopyAttributes(L);
  bool ok;
  if (method == TPaper::kSupersampleResample) {
    ok = L.pixels->Resample4x4(*n->pixels);
  } else {
    CScaleLayerImage scaler(L.pixels.get(), n->pixels.get());
    ok = scaler.Scale(L.pixels->Bounds(), n->pixels->Bounds());
    n->pixels->Compact();
  }
  if (!ok) return nullptr;
  // The view stays inside the store.
  n->viewX = std::clamp(int32_t(std::floor(L.viewX * sx + 0.5f)), 0, sw - w);
  n->viewY = std::clamp(int32_t(std::floor(L.viewY * sy + 0.5f)), 0, sh - h);
  n->viewWidth = w;
  n->viewHeight = h;
  n->FitThumbnail(kThumbnailSide, kThumbnailSide);
  return n;
}

}  // namespace

bool TPaper::ResampleImage(TFlowImage& flow, TSize size, int32_t method) {
  return Resample(flow, size, method, PaperOp::kResampleImage);
}

bool TPaper::ChangeResolution(TFlowImage& flow, TSize size) {
  return Resample(flow, size, kAreaResample, PaperOp::kChangeResolution);
}

bool TPaper::Resample(TFlowImage& flow, TSize size, int32_t method, PaperOp op) {
  BeginOp();
  if ((method != kSupersampleResample && method != kAreaResample) || !ValidSize(size) || layers_.Count() == 0)
    return false;
  WaitCursor busy;
  const TSize oldSize = size_;
  CanvasChange c;
  c.size = size;
  c.kind = undo::kImageResize;
  c.withUndo = !IsReplaying() && Recording();
  c.make = [&](const CLayerData& L) { return Resampled(L, size, method, level_ == 0); };
  // A layer that cannot be resampled keeps its pixels unscaled and only its view follows the
  // new size, so nothing is lost.
  c.inPlace = [&](CLayerData& L) {
    L.viewX = int32_t(std::floor(L.viewX * double(size.width) / std::max(1, oldSize.width) + 0.5));
    L.viewY = int32_t(std::floor(L.viewY * double(size.height) / std::max(1, oldSize.height) + 0.5));
    L.viewWidth = size.width;
    L.viewHeight = size.height;
  };
  c.warnInPlace = true;
  c.moveMasks = [&] { masks_.ScaleAll(oldSize.width, oldSize.height, size.width, size.height); };
  c.finish = [&] {
    for (int32_t i = 0; i < layers_.Count(); ++i) layers_.At(i)->RenderThumbnail();
    Journal(op, -1, {size.width, size.height, method});
  };
  c.activate = ActiveIndex();
  return ChangeCanvas(flow, c);
}

namespace {

// The layer of a picture turned by a quarter: its store turned, its view following.
std::unique_ptr<CLayerData> Turned(const CLayerData& L, bool clockwise, TSize oldPaper, bool ownUndo) {
  const TSize store{L.pixels->Width(), L.pixels->Height()};
  auto n = std::make_unique<CLayerData>(L.index, ownUndo);
  if (!n->CreatePixels(store.height, store.width, L.mode)) return nullptr;
  n->id = L.id;
  n->CopyAttributes(L);
  if (!L.pixels->Rotate90(*n->pixels, clockwise)) return nullptr;
  const TPoint view = TurnedOffset({L.viewX, L.viewY}, store, oldPaper, clockwise);
  n->viewX = view.x;
  n->viewY = view.y;
  n->viewWidth = oldPaper.height;
  n->viewHeight = oldPaper.width;
  n->FitThumbnail(kThumbnailSide, kThumbnailSide);
  n->RenderThumbnail();
  return n;
}

}  // namespace

bool TPaper::RotatePicture(TFlowImage& flow, bool clockwise) {
  BeginOp();
  if (layers_.Count() == 0) return false;
  WaitCursor busy;
  const TSize oldSize = size_;
  CanvasChange c;
  c.size = {oldSize.height, oldSize.width};
  c.kind = undo::kRotatePicture;
  c.withUndo = !IsReplaying() && Recording();
  c.make = [&](const CLayerData& L) { return Turned(L, clockwise, oldSize, level_ == 0); };
  c.moveMasks = [&] { masks_.TurnAll(clockwise, oldSize); };
  c.finish = [&] { Journal(PaperOp::kRotatePicture, -1, {clockwise ? 1 : 0}); };
  c.activate = ActiveIndex();
  if (ChangeCanvas(flow, c)) return true;
  ShowWarning(kOutOfMemoryText);
  return false;
}

bool TPaper::Crop(TFlowImage& flow, int32_t layer, bool record, const SPixRect& rectIn) {
  BeginOp();
  // Normalised and clipped to the paper, whatever its source.
  SPixRect rect = rectIn;
  if (rect.width < 0) rect = {rect.x + rect.width, rect.y, -rect.width, rect.height};
  if (rect.height < 0) rect = {rect.x, rect.y + rect.height, rect.width, -rect.height};
  rect = Intersect(rect, Bounds());
  if (rect.IsEmpty() || layers_.Count() == 0) return false;
  WaitCursor busy;
  CanvasChange c;
  c.size = {rect.width, rect.height};
  c.kind = undo::kCrop;
  c.withUndo = record && !IsReplaying() && Recording();
  c.make = [&](const CLayerData& L) -> std::unique_ptr<CLayerData> {
    auto n = std::make_unique<CLayerData>(L.index, level_ == 0);
    if (!n->CreatePixels(rect.width, rect.height, L.mode) ||
        !n->pixels->CopyFrom(*L.pixels, {0, 0},
                             {rect.x + L.viewX, rect.y + L.viewY, rect.width, rect.height}))
      return nullptr;
    n->pixels->Compact();
    n->id = L.id;
    // Every attribute stays, the group structure included.
    n->CopyAttributes(L);
    n->FitThumbnail(kThumbnailSide, kThumbnailSide);
    n->RenderThumbnail();
    return n;
  };
  c.exceptionLine = kCropExceptionLine;
  c.moveMasks = [&] { masks_.ShiftAll(-rect.x, -rect.y); };
  c.finish = [&] {
    if (record) Journal(PaperOp::kCrop, layer, {rect.x, rect.y, rect.width, rect.height});
  };
  c.activate = ActiveIndex();
  if (!ChangeCanvas(flow, c)) {
    char text[256];
    std::snprintf(text, sizeof text, kCropFailedFormat, kCropName);
    ShowWarning(text);
    return false;
  }
  host_->ScrollRangesChanged();
  return true;
}

}  // namespace tintara
