/*
 * Replays and encodes the paste packets, whose image body carries its own pixels. PasteAsNewLayer
 * sizes a new layer's store from the picture, the image and an optional placement record, writes
 * the pixels at the store origin, applies the placement as attributes and activates the layer.
 * PasteIntoLayer first grows a layer whose store is too small, then writes the pixels the same
 * way. Both check the image's shape first and turn bad_alloc into failure. ReplayPaste chooses
 * between them by packet code, and EncodePaste builds the matching record.
 */
#include "events/PasteReplay.h"

#include <algorithm>
#include <new>

#include "document/Paper.h"
#include "events/ReplayHandlers.h"
#include "files/NativeFile.h"
#include "platform/Strings.h"

namespace tintara {

namespace {

// Stores of pasted layers stay within what a picture file can hold.
constexpr int64_t kMaxPasteStore = kNativeMaxSide;

// A 3×2 image must carry exactly 6 pixels; the product is taken in size_t so it cannot overflow
// int.
bool ImageFits(const ImageBody& image) {
  return image.width >= 1 && image.height >= 1 && image.width <= kNativeMaxSide &&
         image.height <= kNativeMaxSide && image.pixels.size() == size_t(image.width) * size_t(image.height);
}

// The image's rows, top to bottom, as a colour buffer.
bool ImageBuffer(const ImageBody& image, TMTC& buffer) {
  if (!buffer.Resize(image.width, image.height)) return false;
  // Row y starts at y * width in the flat pixel vector; the product is taken in ptrdiff_t.
  for (int32_t y = 0; y < image.height; ++y)
    std::copy_n(image.pixels.begin() + std::ptrdiff_t(y) * image.width, image.width, buffer.Row32(y));
  return true;
}

}  // namespace

int32_t PasteAsNewLayer(TPaper& paper, TFlowImage& flow, int32_t index, const ImageBody& image) {
  if (!ImageFits(image)) return -1;
  try {
    LayerRecord place;
    // The placement counts only when it is present and decodes; otherwise no attributes are
    // applied later.
    const bool placed = image.hasPlacement && DecodeLayerRecord(image.placement, place);
    // 64-bit sizes let the view offsets be added without int32 overflow before the cap check.
    int64_t w = std::max<int64_t>(paper.Width(), image.width),
            h = std::max<int64_t>(paper.Height(), image.height);
    // Paper 100 wide, image 50, viewX 30, storeWidth 120: w starts at 100 and becomes max(100,
    // 130, 120) = 130.
    if (placed && (place.flags & kLayerClipboardCopy)) {
      w = std::max({w, int64_t(place.viewX) + paper.Width(), int64_t(place.storeWidth)});
      h = std::max({h, int64_t(place.viewY) + paper.Height(), int64_t(place.storeHeight)});
    } else if (placed) {
      w += std::max<int64_t>(0, place.viewX);
      h += std::max<int64_t>(0, place.viewY);
    }
    // The cap is checked before the narrowing to int32 below.
    if (w > kMaxPasteStore || h > kMaxPasteStore) return -1;
    TMTC buffer;
    if (!ImageBuffer(image, buffer)) return -1;
    // An index past the top clamps to LayerCount, which puts the layer above all others.
    const int32_t at = paper.AddLayer(std::clamp(index, 0, paper.LayerCount()), {int32_t(w), int32_t(h)},
                                      true, 255, kModeNormal);
    if (at < 0) return -1;
    CLayerData& layer = *paper.Layer(at);
    // The view keeps the paper's size even when the store is larger.
    layer.viewWidth = paper.Width();
    layer.viewHeight = paper.Height();
    paper.LayerList().NameLayer(at, 1);
    // If the write fails, the freshly added layer is deleted again and the flow invalidated, so
    // the layer list is back as before.
    if (!layer.pixels->WriteRect(buffer, {0, 0}, 255, buffer.Bounds())) {
      paper.LayerList().Delete(at);
      flow.Invalidate();
      return -1;
    }
    layer.pixels->Compact();
    // An empty name is passed as nullptr.
    if (placed) ApplyLayerAttributes(layer, place, image.name.empty() ? nullptr : &image.name);
    layer.RenderThumbnail();
    paper.ActivateLayer(flow, at);
    paper.FinishWholeLayerEdit(flow, at);
    return at;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

bool PasteIntoLayer(TPaper& paper, TFlowImage& flow, int32_t i, const ImageBody& image) {
  CLayerData* layer = paper.Layer(i);
  if (!layer || !layer->pixels || !ImageFits(image)) return false;
  try {
    TMTC buffer;
    if (!ImageBuffer(image, buffer)) return false;
    const int32_t sw = layer->pixels->Width(), sh = layer->pixels->Height();
    // Store 100×50 and image 80×70 grow to 100×70, with the old content kept at offset {0,0}.
    if (image.width > sw || image.height > sh) {
      // The store grows to the image; what it held stays where it was.
      std::unique_ptr<CLayerData> grown =
          layer->ResizedCopy({std::max(sw, image.width), std::max(sh, image.height)}, {0, 0});
      if (!grown) return false;
      // The grown copy takes over the old layer's attributes before it replaces it.
      grown->CopyAttributes(*layer);
      paper.LayerList().Replace(i, std::move(grown));
      flow.Invalidate();
      // Replace installed a new object, so the old pointer is fetched afresh.
      layer = paper.Layer(i);
    }
    if (!layer->pixels->WriteRect(buffer, {0, 0}, 255, buffer.Bounds())) return false;
    layer->pixels->Compact();
    // Only the active layer is activated again.
    if (i == paper.ActiveIndex()) paper.ActivateLayer(flow, i);
    paper.FinishWholeLayerEdit(flow, i);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ReplayPaste(TPaper& paper, TFlowImage& flow, const PasteRecord& r) {
  // -1 from PasteAsNewLayer becomes false; any other code is refused.
  if (r.code == packet::kPasteNewLayer) return PasteAsNewLayer(paper, flow, r.layer, r.image) >= 0;
  if (r.code == packet::kPasteIntoLayer) return PasteIntoLayer(paper, flow, r.layer, r.image);
  return false;
}

namespace {

// Pastes carry their own pixels: no clipboard is involved.
bool Paste(ReplayTarget& t, const PasteRecord& r) { return ReplayPaste(t.paper, t.flow, r); }

constexpr HandlerRow kPasteHandlers[] = {
    {packet::kPasteNewLayer, Decoded<Paste>},
    {packet::kPasteIntoLayer, Decoded<Paste>},
};

}  // namespace

std::span<const HandlerRow> PasteHandlers() { return kPasteHandlers; }

bool EncodePaste(bool asNewLayer, int32_t layer, const ImageBody& image, std::vector<uint8_t>& out) {
  // The layer index is stored in 16 bits, so values outside 0..65535 are refused rather than
  // truncated.
  if (layer < 0 || layer > 0xFFFF) return false;
  PasteRecord r;
  r.code = asNewLayer ? packet::kPasteNewLayer : packet::kPasteIntoLayer;
  r.layer = uint16_t(layer);
  r.image = image;
  return Encode(r, out);
}

}  // namespace tintara
