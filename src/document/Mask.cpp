/*
 * Implements the masks and the manager that holds their ordered list, the active index and the
 * outlined index. Each mask's tiled 8-bit channel sits on the paper through its offset (paper =
 * channel - offset) and carries a gray thumbnail. Channel edits build a new mask beside the old
 * one and swap it in with Replace, so a failure leaves the old mask in place, and on success the
 * old mask can be handed back for undo. List edits record the active and outlined masks by pointer
 * before changing the vector, find them again afterwards, and then renumber every id to its index.
 * The paper size from SetPaperSize bounds cropping, inversion and thumbnails; ScaleAll and TurnAll
 * set it themselves.
 */
#include "document/Mask.h"

#include <cmath>
#include <cstdio>

#include "document/Layer.h"
#include "pixel/Arith.h"
#include "pixel/ColorOps.h"
#include "pixel/ScaleImage.h"
#include "platform/Debug.h"

namespace tintara {
namespace {

// Joins the word and the name as word(name); for example "A" and "Layer 1" give "A(Layer 1)".
std::string Named(const char* word, const std::string& what) { return std::string(word) + "(" + what + ")"; }

// A channel of rect's size holding `source` (placed at paper point (sx, sy)) where they
// overlap, zero elsewhere, for a mask whose paper rectangle is `rect`.
bool FillFrom(CBlockVCH& dst, const SPixRect& rect, const CBlockVCH& source, int32_t sx, int32_t sy) {
  // Source pixel (0, 0) lands at (sx - rect.x, sy - rect.y) in dst: with rect at (10, 20) and the
  // source at (15, 20) it goes to (5, 0). The rest of dst keeps the zeros of a fresh channel.
  return dst.CopyFrom(source, {sx - rect.x, sy - rect.y}, source.Bounds());
}

}  // namespace

// --- CMaskData ----------------------------------------------------------------------------

int32_t CMaskData::nextSerial_ = 0;

// The serial counter is static, so serials are unique across every manager; Copy(true) overwrites
// the serial afterwards, which still uses up one number.
CMaskData::CMaskData() : internalName(nextSerial_++) {}

bool CMaskData::CreateChannel(int32_t width, int32_t height) {
  auto c = std::make_unique<CBlockVCH>(width, height);
  // On failure the mask is left with no channel at all, not with its previous one.
  if (!c->IsValid()) {
    DebugOut("CMaskData::createMask: exception!");
    channel.reset();
    return false;
  }
  channel = std::move(c);
  return true;
}

// The id is copied too, but Renumber rewrites it once the copy is in a list. Returns nullptr when
// the channel cannot be made or its tiles cannot be copied.
std::unique_ptr<CMaskData> CMaskData::Copy(bool keepSerial) const {
  auto m = std::make_unique<CMaskData>();
  if (keepSerial) m->internalName = internalName;
  m->id = id;
  m->displayName = displayName;
  m->offsetX = offsetX;
  m->offsetY = offsetY;
  if (HasChannel()) {
    if (!m->CreateChannel(channel->Width(), channel->Height()) || !m->channel->CopyAllTiles(*channel))
      return nullptr;
  }
  if (thumbnail && thumbnail->IsValid()) {
    m->thumbnail = std::make_unique<TTC>(thumbnail->Width(), thumbnail->Height());
    CopyRect(*m->thumbnail, {0, 0}, *thumbnail, thumbnail->Bounds());
  }
  return m;
}

SPixRect CMaskData::PaperRect() const {
  if (!HasChannel()) return {0, 0, 0, 0};
  // Negating the offset maps channel (0, 0) to the paper: offset (-10, 5) with a 100x50 channel
  // gives the rectangle (10, -5, 100, 50).
  return {-offsetX, -offsetY, channel->Width(), channel->Height()};
}

uint8_t CMaskData::CoverageAt(int32_t x, int32_t y, uint8_t level) const {
  if (!HasChannel()) return 0;
  // Paper to channel is an addition of the offset: with offset (-10, 5), paper point (12, 3) reads
  // channel pixel (2, 8).
  const int32_t cx = x + offsetX, cy = y + offsetY;
  if (cx < 0 || cy < 0 || cx >= channel->Width() || cy >= channel->Height()) return 0;
  // The table is 256 x 256, indexed by coverage * 256 + level.
  return MulTab()[channel->GetPixel(cx, cy) * 256 + level];
}

int64_t CMaskData::Memory() const {
  int64_t m = HasChannel() ? channel->MemoryUsed() : 0;
  if (thumbnail && thumbnail->IsValid()) m += thumbnail->ByteSize();
  return m;
}

// --- CMaskMngr --------------------------------------------------------------------------------

CMaskMngr::CMaskMngr() {
  masks_.push_back(NewEmpty());
  active_ = 0;
  Renumber();
}

CMaskMngr::~CMaskMngr() = default;

// The counter is raised before formatting, so the first mask's name ends in 1; the new mask has no
// channel.
std::unique_ptr<CMaskData> CMaskMngr::NewEmpty() {
  auto m = std::make_unique<CMaskData>();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", ++nameCounter_);
  m->displayName = std::string(kMaskWord) + buf;
  return m;
}

// Keeps each id equal to its list index; every edit that inserts, removes or reorders calls it
// last.
void CMaskMngr::Renumber() {
  for (size_t i = 0; i < masks_.size(); ++i) masks_[i]->id = int32_t(i);
}

void CMaskMngr::SetPaperSize(int32_t width, int32_t height) {
  paperWidth_ = width;
  paperHeight_ = height;
}

bool CMaskMngr::HasChannel(int32_t i) const {
  const CMaskData* m = At(Resolve(i));
  return m && m->HasChannel();
}

bool CMaskMngr::AnyChannel() const { return LastWithChannel() >= 0; }

// Scans from the end, so the highest index with a channel wins; -1 when none has one.
int32_t CMaskMngr::LastWithChannel() const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (masks_[size_t(i)]->HasChannel()) return i;
  return -1;
}

bool CMaskMngr::ExtendsBeyondPaper(int32_t i) const {
  const CMaskData* m = At(Resolve(i));
  if (!m || !m->HasChannel()) return false;
  const SPixRect r = m->PaperRect();
  // False without a channel; true when any side of the channel lies outside 0..paper width or
  // 0..paper height.
  return r.x < 0 || r.y < 0 || r.Right() > paperWidth_ || r.Bottom() > paperHeight_;
}

SPixRect CMaskMngr::PaperRect(int32_t i) const {
  const CMaskData* m = At(Resolve(i));
  return m ? m->PaperRect() : SPixRect{0, 0, 0, 0};
}

uint8_t CMaskMngr::CoverageAt(int32_t x, int32_t y, uint8_t level) const {
  const CMaskData* m = Active();
  return m ? m->CoverageAt(x, y, level) : 0;
}

int64_t CMaskMngr::Memory() const {
  int64_t sum = 0;
  for (const auto& m : masks_) sum += m->Memory();
  return sum;
}

int32_t CMaskMngr::InsertNew(int32_t index) { return Insert(index, NewEmpty()); }

int32_t CMaskMngr::Insert(int32_t index, std::unique_ptr<CMaskData> mask) {
  if (!mask) return -1;
  // A negative index means the active mask's place, and an index past the end appends; a negative
  // active index also appends.
  index = Resolve(index);
  if (index < 0 || index > Count()) index = Count();
  const Marks marks = Mark();
  masks_.insert(masks_.begin() + index, std::move(mask));
  Follow(marks);
  // Follow leaves active_ as it was when no mask was active (an empty list), so the first inserted
  // mask becomes active here.
  if (active_ < 0) active_ = 0;
  Renumber();
  return index;
}

// The copy goes in at the original's index, pushing the original to index + 1; the marks follow it
// there. The copy gets a fresh serial.
int32_t CMaskMngr::Duplicate(int32_t index) {
  index = Resolve(index);
  const CMaskData* m = At(index);
  if (!m) return -1;
  std::unique_ptr<CMaskData> copy = m->Copy(false);
  if (!copy) return -1;
  const Marks marks = Mark();
  masks_.insert(masks_.begin() + index, std::move(copy));
  Follow(marks);
  Renumber();
  return index;
}

CMaskMngr::Marks CMaskMngr::Mark() const { return {Active(), At(outlineIndex_)}; }

// A linear search by pointer; active_ changes only when a mask was marked, while the outline index
// becomes -1 when its mask is gone.
void CMaskMngr::Follow(const Marks& marks) {
  auto indexOf = [this](const CMaskData* m) {
    for (int32_t i = 0; i < Count(); ++i)
      if (masks_[size_t(i)].get() == m) return i;
    return -1;
  };
  if (marks.active) active_ = indexOf(marks.active);
  outlineIndex_ = marks.outline ? indexOf(marks.outline) : -1;
}

bool CMaskMngr::Delete(int32_t index) {
  index = Resolve(index);
  // A list of one mask refuses deletion, so the list is never emptied this way.
  if (!At(index) || Count() < 2) return false;  // the last mask stays
  return TakeOut(index) != nullptr;
}

std::unique_ptr<CMaskData> CMaskMngr::TakeOut(int32_t index) {
  index = Resolve(index);
  if (!At(index)) return nullptr;
  // Clearing first also makes Mark record no outline, so a removed outlined mask is not looked for
  // afterwards.
  if (outlineIndex_ == index) ClearOutline();
  const bool wasActive = active_ == index;
  const Marks marks = Mark();
  std::unique_ptr<CMaskData> m = std::move(masks_[size_t(index)]);
  masks_.erase(masks_.begin() + index);
  Follow({wasActive ? nullptr : marks.active, marks.outline});
  // When the active mask leaves, the one now at its place takes over (the previous one when it
  // was the last).
  if (wasActive) active_ = std::min(index, Count() - 1);
  Renumber();
  return m;
}

std::unique_ptr<CMaskData> CMaskMngr::Replace(int32_t index, std::unique_ptr<CMaskData> mask) {
  index = Resolve(index);
  if (!At(index) || !mask) return nullptr;
  // The swap puts the new mask at the index and leaves the old one in `mask` to be returned; the
  // index is unchanged, so no marks are needed.
  std::swap(masks_[size_t(index)], mask);
  Renumber();
  if (outlineIndex_ == index) BuildOutline(index);
  return mask;
}

int32_t CMaskMngr::Move(int32_t from, int32_t to) {
  // Neither index is resolved, so -1 fails here. Erasing then inserting leaves the mask at `to`:
  // moving 0 to 2 in [A, B, C] gives [B, C, A].
  if (!At(from) || !At(to) || from == to) return -1;
  const Marks marks = Mark();
  std::unique_ptr<CMaskData> m = std::move(masks_[size_t(from)]);
  masks_.erase(masks_.begin() + from);
  masks_.insert(masks_.begin() + to, std::move(m));
  Follow(marks);
  Renumber();
  return to;
}

bool CMaskMngr::Activate(int32_t index) {
  // Unlike most edits, -1 is not resolved and the outline is left alone.
  if (!At(index)) return false;
  active_ = index;
  return true;
}

bool CMaskMngr::CombineInto(int32_t index, const CBlockVCH& source, int32_t x, int32_t y, CombineMode mode,
                            std::unique_ptr<CMaskData>* old) {
  index = Resolve(index);
  CMaskData* e = At(index);
  // The mode is checked as an integer 0..3 so that a cast from outside cannot reach the switch
  // with another value.
  if (!e || !source.IsValid() || int32_t(mode) < 0 || int32_t(mode) > 3) return false;
  const bool hasE = e->HasChannel();
  const bool adding = mode == CombineMode::kAdd;
  if ((mode == CombineMode::kIntersect || mode == CombineMode::kSubtract) && !hasE) return false;
  // `adding` was taken before this change, so an add into an empty mask is still cut to the paper
  // below.
  if (mode == CombineMode::kAdd && !hasE) mode = CombineMode::kReplace;
  const SPixRect nRect{x, y, source.Width(), source.Height()};
  const SPixRect eRect = e->PaperRect();
  // Example: existing (0, 0, 10, 10) and source (5, 5, 10, 10) give (5, 5, 10, 10) for replace,
  // (0, 0, 15, 15) for add and intersect, and (0, 0, 10, 10) for subtract.
  SPixRect rect = mode == CombineMode::kSubtract  ? eRect
                  : mode == CombineMode::kReplace ? nRect
                                                  : Union(eRect, nRect);

  auto result = std::make_unique<CMaskData>();
  result->internalName = e->internalName;  // stands in for the old mask
  result->displayName = e->displayName;
  if (!result->CreateChannel(rect.width, rect.height)) return false;
  CBlockVCH& c = *result->channel;
  bool ok = true;
  switch (mode) {
    case CombineMode::kReplace:
      ok = FillFrom(c, rect, source, x, y);
      break;
    case CombineMode::kAdd:
      // The source is placed first, then the old channel is merged at its own place with the
      // per-pixel maximum.
      ok = FillFrom(c, rect, source, x, y) && c.BlendFrom(*e->channel, {eRect.x - rect.x, eRect.y - rect.y},
                                                          ChannelMax, 255, 255, e->channel->Bounds());
      break;
    case CombineMode::kIntersect:
      // (existing * E * 32897) >> 23 over E's rectangle, 0 everywhere else.
      ok = FillFrom(c, rect, source, x, y) && c.BlendFrom(*e->channel, {eRect.x - rect.x, eRect.y - rect.y},
                                                          ChannelMultiply, 255, 255, e->channel->Bounds());
      // The union also holds source pixels where the old mask had no channel; they are zeroed
      // because nothing is selected there to intersect with.
      if (ok) c.FillOutside({eRect.x - rect.x, eRect.y - rect.y, eRect.width, eRect.height}, 0);
      break;
    case CombineMode::kSubtract:
      // min(E, 255 - N), computed directly: the caller's mask is never touched.
      ok = c.CopyAllTiles(*e->channel) && c.BlendFrom(
                                              source, {x - rect.x, y - rect.y},
                                              [](uint8_t* p, uint8_t s, uint8_t) {
                                                const uint8_t inv = uint8_t(255 - s);
                                                if (inv < *p) *p = inv;
                                              },
                                              255, 255, source.Bounds());
      break;
  }
  if (!ok) return false;  // the old mask stays
  // Negating the rectangle's corner makes PaperRect return exactly rect.
  result->offsetX = -rect.x;
  result->offsetY = -rect.y;
  if (adding) {
    // An added mask is cut to the paper (also when it went into an empty mask); one that lies
    // wholly off the paper selects nothing there and keeps no channel.
    const SPixRect p = Intersect(rect, {0, 0, paperWidth_, paperHeight_});
    // When the paper size is still 0 x 0, neither branch runs and the added mask is kept uncut.
    if (p.IsEmpty() && paperWidth_ > 0 && paperHeight_ > 0) {
      result->channel.reset();
      result->offsetX = result->offsetY = 0;
    } else if (!p.IsEmpty() && !(p == rect)) {
      auto cut = std::make_unique<CMaskData>();
      cut->internalName = result->internalName;
      cut->displayName = result->displayName;
      if (!cut->CreateChannel(p.width, p.height) ||
          !cut->channel->CopyFrom(c, {0, 0}, {p.x - rect.x, p.y - rect.y, p.width, p.height}))
        return false;
      cut->offsetX = -p.x;
      cut->offsetY = -p.y;
      result = std::move(cut);
    }
  }
  if (result->channel) result->channel->Compact();
  std::unique_ptr<CMaskData> previous = Replace(index, std::move(result));
  RefreshThumbnail(index);
  // Without `old`, the previous mask is destroyed when this function returns.
  if (old) *old = std::move(previous);
  return true;
}

bool CMaskMngr::InvertMask(int32_t index, std::unique_ptr<CMaskData>* old) {
  index = Resolve(index);
  CMaskData* m = At(index);
  if (!m || !m->HasChannel()) return false;
  const SPixRect r = m->PaperRect();
  const SPixRect paper{0, 0, paperWidth_, paperHeight_};
  // The union grows the channel to cover the whole paper; the new area starts at 0 and so becomes
  // 255, fully selected, after the Xor.
  const SPixRect u = Union(r, paper);
  // The inversion is built on a copy (grown to the paper first when it does not cover it), so
  // a failure leaves the mask as it was.
  auto inv = std::make_unique<CMaskData>();
  inv->internalName = m->internalName;
  inv->displayName = m->displayName;
  if (!inv->CreateChannel(u.width, u.height) ||
      !inv->channel->CopyFrom(*m->channel, {r.x - u.x, r.y - u.y}, m->channel->Bounds())) {
    if (!(u == r)) DebugOut("makeExtendMask: exception!");
    return false;
  }
  inv->offsetX = -u.x;
  inv->offsetY = -u.y;
  // Xor with 0xFF turns v into 255 - v: 200 becomes 55.
  if (!inv->channel->Xor(inv->channel->Bounds(), 0xFF)) return false;
  inv->channel->Compact();
  std::unique_ptr<CMaskData> previous = Replace(index, std::move(inv));
  RefreshThumbnail(index);
  if (old) *old = std::move(previous);
  return true;
}

bool CMaskMngr::CropToPaper(int32_t index, std::unique_ptr<CMaskData>* old) {
  index = Resolve(index);
  CMaskData* m = At(index);
  // False when the mask already lies within the paper, so nothing is replaced.
  if (!m || !ExtendsBeyondPaper(index)) return false;
  const SPixRect r = m->PaperRect();
  const SPixRect p = Intersect(r, {0, 0, paperWidth_, paperHeight_});
  auto cut = std::make_unique<CMaskData>();
  cut->internalName = m->internalName;
  cut->displayName = m->displayName;
  // With no overlap the replacement has no channel and a zero offset, which selects nothing.
  if (!p.IsEmpty()) {
    if (!cut->CreateChannel(p.width, p.height) ||
        !cut->channel->CopyFrom(*m->channel, {0, 0}, {p.x - r.x, p.y - r.y, p.width, p.height}))
      return false;
    cut->offsetX = -p.x;
    cut->offsetY = -p.y;
  }
  std::unique_ptr<CMaskData> previous = Replace(index, std::move(cut));
  RefreshThumbnail(index);
  if (old) *old = std::move(previous);
  return true;
}

std::unique_ptr<CMaskData> CMaskMngr::MaskFromLayerLuminance(const CLayerData& layer, bool invert) const {
  if (!layer.pixels) return nullptr;
  auto m = std::make_unique<CMaskData>();
  if (!m->CreateChannel(layer.pixels->Width(), layer.pixels->Height()) ||
      !m->channel->FromColor(*layer.pixels, invert))
    return nullptr;
  // The layer's view position becomes the offset, so each store pixel matches the channel pixel of
  // the same coordinates.
  m->offsetX = layer.viewX;
  m->offsetY = layer.viewY;
  m->displayName = Named(kLuminanceWord, layer.name);
  return m;
}

std::unique_ptr<CMaskData> CMaskMngr::MaskFromLayerAlpha(const CLayerData& layer) const {
  if (!layer.pixels) return nullptr;
  auto m = std::make_unique<CMaskData>();
  if (!m->CreateChannel(layer.pixels->Width(), layer.pixels->Height()) ||
      !m->channel->FromAlpha(*layer.pixels))
    return nullptr;
  m->offsetX = layer.viewX;
  m->offsetY = layer.viewY;
  m->displayName = Named(kAlphaWord, layer.name);
  return m;
}

bool CMaskMngr::MaskToLayerAlpha(int32_t index, CLayerData& layer) const {
  const CMaskData* m = At(Resolve(index));
  if (!m || !layer.pixels) return false;
  // The alpha is cleared even when the mask has no channel; the layer then ends fully transparent
  // and the call still succeeds.
  layer.SetAlpha(0);
  if (!m->HasChannel()) return true;
  // The overlap in store coordinates.
  const SPixRect mr = m->PaperRect();
  const SPixRect overlap =
      Intersect({mr.x + layer.viewX, mr.y + layer.viewY, mr.width, mr.height}, layer.pixels->Bounds());
  // Store = paper + view, and channel = paper + offset, so channel = store + offset - view: offset
  // -10 and view 3 make store x 20 read channel x 7.
  const int32_t dx = m->offsetX - layer.viewX, dy = m->offsetY - layer.viewY;  // store -> channel
  const CBlockVCH& ch = *m->channel;
  return layer.pixels->ModifyRows(overlap, [&](uint32_t* row, int32_t n, int32_t x, int32_t y) {
    for (int32_t k = 0; k < n; ++k) row[k] = WithAlpha(row[k], ch.GetPixel(x + k + dx, y + dy));
  });
}

bool CMaskMngr::ApplyMaskToAlpha(int32_t index, CBlockVMTC& image, int32_t viewX, int32_t viewY) const {
  const CMaskData* m = At(Resolve(index));
  if (!m || !m->HasChannel() || !image.IsValid()) return false;
  const SPixRect mr = m->PaperRect();
  const SPixRect overlap = Intersect({mr.x + viewX, mr.y + viewY, mr.width, mr.height}, image.Bounds());
  const int32_t dx = m->offsetX - viewX, dy = m->offsetY - viewY;
  const CBlockVCH& ch = *m->channel;
  const uint8_t* mul = MulTab();
  // Pixels outside the overlap keep their alpha, unlike MaskToLayerAlpha. For example, alpha 255
  // under coverage 128 becomes about 128.
  return image.ModifyRows(overlap, [&](uint32_t* row, int32_t n, int32_t x, int32_t y) {
    for (int32_t k = 0; k < n; ++k)
      row[k] = WithAlpha(row[k], mul[(row[k] >> 24) * 256 + ch.GetPixel(x + k + dx, y + dy)]);
  });
}

void CMaskMngr::RefreshThumbnail(int32_t index, int32_t cw, int32_t ch) {
  CMaskData* m = At(Resolve(index));
  if (!m) return;
  // Each paper side is taken as at least 1 so that the divisions below never divide by zero.
  const int64_t w = std::max(1, paperWidth_), h = std::max(1, paperHeight_);
  int64_t tw, th;
  // The longer paper side fills the box: a 400 x 100 paper in 33 x 33 gives 33 x 8 (100 * 33 / 400
  // = 8.25, truncated).
  if (h < w) {
    tw = cw;
    th = std::max<int64_t>(h * cw / w, 1);
  } else {
    th = ch;
    tw = std::max<int64_t>(w * ch / h, 1);
  }
  if (!m->thumbnail) m->thumbnail = std::make_unique<TTC>();
  // When the resize fails, the thumbnail keeps its old size and pixels.
  if ((m->thumbnail->Width() != tw || m->thumbnail->Height() != th) &&
      !m->thumbnail->Resize(int32_t(tw), int32_t(th)))
    return;
  // Each thumbnail pixel shows the coverage at the paper point under it.
  for (int32_t y = 0; y < th; ++y) {
    uint32_t* row = m->thumbnail->Row32(y);
    const int32_t py = int32_t(y * h / th);
    for (int32_t x = 0; x < tw; ++x) {
      // Nearest sampling: thumbnail x maps to paper x * w / tw, then the value is drawn as an
      // opaque gray.
      const uint32_t v = m->CoverageAt(int32_t(x * w / tw), py);
      row[x] = 0xFF000000u | v << 16 | v << 8 | v;
    }
  }
}

void CMaskMngr::RefreshAllThumbnails() {
  for (int32_t i = 0; i < Count(); ++i) RefreshThumbnail(i);
}

bool CMaskMngr::ScaleAll(int32_t oldW, int32_t oldH, int32_t newW, int32_t newH) {
  if (oldW < 1 || oldH < 1 || newW < 1 || newH < 1) return false;
  bool ok = true;
  for (auto& m : masks_) {
    if (!m->HasChannel()) continue;
    const double sx = double(newW) / oldW, sy = double(newH) / oldH;
    // Sizes and offsets use the same factors, rounded half up: halving turns width 101 into
    // floor(50.5 + 0.5) = 51 and offset -11 into floor(-5.5 + 0.5) = -5.
    const int32_t w = std::max(1, int32_t(std::floor(m->channel->Width() * sx + 0.5)));
    const int32_t h = std::max(1, int32_t(std::floor(m->channel->Height() * sy + 0.5)));
    auto c = std::make_unique<CBlockVCH>(w, h);
    CScaleMaskImage scaler(m->channel.get(), c.get());
    if (!c->IsValid() || !scaler.Scale(m->channel->Bounds(), c->Bounds())) {
      // That mask keeps its old channel and offset, and the others are still scaled.
      ok = false;
      continue;
    }
    c->Compact();
    m->channel = std::move(c);
    m->offsetX = int32_t(std::floor(m->offsetX * sx + 0.5));
    m->offsetY = int32_t(std::floor(m->offsetY * sy + 0.5));
  }
  // The paper size changes even when some mask failed.
  SetPaperSize(newW, newH);
  RefreshAllThumbnails();
  return ok;
}

bool CMaskMngr::TurnAll(bool clockwise, TSize paper) {
  bool ok = true;
  for (auto& m : masks_) {
    if (!m->HasChannel()) continue;
    const TSize channel{m->channel->Width(), m->channel->Height()};
    // A quarter turn swaps the sides, so the new channel is height x width.
    auto c = std::make_unique<CBlockVCH>(channel.height, channel.width);
    if (!c->IsValid() || !m->channel->Rotate90(*c, clockwise)) {
      ok = false;
      continue;
    }
    // Worked out from the old offset, the channel size and the unturned paper size; it is taken
    // before the channel is replaced.
    const TPoint offset = TurnedOffset({m->offsetX, m->offsetY}, channel, paper, clockwise);
    m->channel = std::move(c);
    m->offsetX = offset.x;
    m->offsetY = offset.y;
  }
  // The turned paper has its sides swapped.
  SetPaperSize(paper.height, paper.width);
  RefreshAllThumbnails();
  return ok;
}

void CMaskMngr::ShiftAll(int32_t dx, int32_t dy) {
  for (auto& m : masks_) {
    // Since paper = channel - offset, lowering the offset by (dx, dy) moves the mask by (+dx, +dy)
    // on the paper; the outline is not rebuilt.
    m->offsetX -= dx;
    m->offsetY -= dy;
  }
}

void CMaskMngr::SwapMasks(std::vector<std::unique_ptr<CMaskData>>& other, int32_t& otherActive) {
  std::swap(masks_, other);
  std::swap(active_, otherActive);
  // The active index is clamped into the new list and is -1 only when that list is empty.
  if (active_ >= Count()) active_ = Count() - 1;
  if (active_ < 0 && Count() > 0) active_ = 0;
  // The outline index referred to the old list, so it is dropped.
  ClearOutline();
  Renumber();
}

bool CMaskMngr::CopyAll(std::vector<std::unique_ptr<CMaskData>>& out) const {
  // On failure `out` keeps the copies made so far.
  out.clear();
  for (const auto& m : masks_) {
    std::unique_ptr<CMaskData> c = m->Copy(true);
    if (!c) return false;
    out.push_back(std::move(c));
  }
  return true;
}

void CMaskMngr::BuildOutline(int32_t index) {
  const CMaskData* m = At(Resolve(index));
  if (!m) return;
  // The index is recorded even when no outline object is set, so OutlineIndex still reports it.
  outlineIndex_ = Resolve(index);
  if (outline_) outline_->Build(*m, paperWidth_, paperHeight_);
}

void CMaskMngr::ClearOutline() {
  outlineIndex_ = -1;
  if (outline_) outline_->Clear();
}

}  // namespace tintara
