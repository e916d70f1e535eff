// Replay of the paper-wide operations: creation, colour, canvas and image size, crop,
// flattening, the transforms of every visible layer, visibility of all layers, the start
// marker, the quarter turns of the whole picture and the resolution change.
#include "document/Paper.h"
#include "events/EventMngr.h"
#include "events/ReplayHandlers.h"

namespace tintara {
namespace {

bool CreateOld(ReplayTarget& t, const PaperCreateOldRecord& r) {
  return t.paper.NewPaper(t.title, t.flow, true, false, r.a > 0 ? r.a : 72, {r.width, r.height});
}

bool Create(ReplayTarget& t, const PaperCreateRecord& r) {
  return t.paper.NewPaper(t.title, t.flow, r.flag1 != 0, r.flag2 != 0, r.a, {r.width, r.height});
}

bool PaperColour(ReplayTarget& t, const PaperColourRecord& r) {
  t.paper.SetPaperColor(r.colour & 0x00FFFFFF, true);
  return true;
}

bool CanvasResize(ReplayTarget& t, const CanvasResizeRecord& r) {
  return t.paper.ResizeCanvas(t.flow, {r.width, r.height}, true, r.anchorY != 0, r.anchorX);
}

bool ImageResize(ReplayTarget& t, const ResizeRecord& r) {
  return t.paper.ResampleImage(t.flow, {r.a, r.b}, r.option);
}

bool RotatePicture(ReplayTarget& t, const PacketView& p) {
  return t.paper.RotatePicture(t.flow, p.code == packet::kRotatePicture90);
}

// The resolution change always resamples by area averaging, as its command does.
bool Resolution(ReplayTarget& t, const ResizeRecord& r) {
  return t.paper.ChangeResolution(t.flow, {r.a, r.b});
}

bool Crop(ReplayTarget& t, const CropRecord& r) {
  return t.paper.Crop(t.flow, r.layer, true, {r.left, r.top, r.right - r.left, r.bottom - r.top});
}

// Older recordings: the flatten that drops transparency.
bool FlattenOld(ReplayTarget& t, const PacketView&) { return t.paper.FlattenVisible(t.flow, false); }

bool Flatten(ReplayTarget& t, const LayerArgsRecord& r) {
  return t.paper.FlattenVisible(t.flow, r.layer != 0);
}

bool TransformVisible(ReplayTarget& t, const PacketView& p) {
  return t.paper.TransformVisible(t.flow, TransformKind(p.code));
}

bool ShowAll(ReplayTarget& t, const LayerArgRecord& r) {
  t.paper.ShowAll(r.layer != 0);
  return true;
}

bool ShowOnly(ReplayTarget& t, const LayerArgRecord& r) {
  t.paper.ShowOnly(r.layer);
  return true;
}

bool InvertVisibility(ReplayTarget& t, const LayerArgRecord&) {
  t.paper.InvertVisibility();
  return true;
}

// Every part after a start marker defines again the tones and pen shapes it uses.
bool StartMarker(ReplayTarget& t, const PacketView&) {
  t.events.ToneIds().RemoveAll();
  t.events.NibIds().RemoveAll();
  return true;
}

constexpr HandlerRow kPaperHandlers[] = {
    {packet::kPaperCreateOld, Decoded<CreateOld>},
    {packet::kPaperCreate, Decoded<Create>},
    {packet::kPaperColour, Decoded<PaperColour>},
    {packet::kCanvasResize, Decoded<CanvasResize>},
    {packet::kImageResize, Decoded<ImageResize>},
    {packet::kResolution, Decoded<Resolution>},
    {packet::kRotatePicture90, RotatePicture},
    {packet::kRotatePicture270, RotatePicture},
    {packet::kCrop, OnLayer<Crop>},
    {packet::kFlattenOld, FlattenOld},
    {packet::kFlatten, Decoded<Flatten>},
    {packet::kVisibleFlipLR, TransformVisible},
    {packet::kVisibleFlipTB, TransformVisible},
    {packet::kVisibleRotate180, TransformVisible},
    {packet::kVisibleNegative, TransformVisible},
    {packet::kShowAll, Decoded<ShowAll>},
    {packet::kShowOnly, OnLayer<ShowOnly>},
    {packet::kInvertVisibility, Decoded<InvertVisibility>},
    {packet::kStartMarker, StartMarker},
};

}  // namespace

std::span<const HandlerRow> PaperHandlers() { return kPaperHandlers; }

}  // namespace tintara
