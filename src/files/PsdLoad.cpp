// Reading a Photoshop document into a fresh paper.
#include <algorithm>
#include <new>

#include "document/Paper.h"
#include "files/FileProgress.h"
#include "files/PsdFile.h"
#include "pixel/DibCore.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

// Rows decoded at once: one tile row of the layer store.
constexpr int32_t kBand = 32;

// Where each record goes in the paper, bottom first, with its group level. A folder's record
// comes above its children and a divider below them: the divider's place takes the folder,
// so that the folder is an empty parent below its children, as groups are kept here.
struct Placed {
  int32_t record;
  int32_t level;
  bool hidden;  // inside a hidden folder
};

// Works through the records bottom first. A divider opens a group by taking a placeholder place at
// the current level, and the records after it sit one level deeper. The folder record that closes
// the group fills that placeholder. For example, records [divider, A, B, folder F] give [F at 0, A
// at 1, B at 1]. A folder record with no open divider is placed as an ordinary layer.
std::vector<Placed> PlaceLayers(const std::vector<PsdLayer>& layers) {
  std::vector<Placed> out;
  // A stack: the latest divider is the one the next folder record closes, so nested groups pair up
  // inside out.
  std::vector<size_t> open;  // the places of folders whose record is still to come
  int32_t level = 0;
  for (int32_t i = 0; i < int32_t(layers.size()); ++i) {
    const PsdLayer& l = layers[size_t(i)];
    const bool folder = l.section == PsdSection::kOpenFolder || l.section == PsdSection::kClosedFolder;
    if (l.section == PsdSection::kDivider) {
      open.push_back(out.size());
      out.push_back({-1, level++, false});
    } else if (folder && !open.empty()) {
      const size_t at = open.back();
      open.pop_back();
      --level;
      out[at].record = i;
      // A hidden folder hides every place after its own, which at this point are exactly its
      // children, nested ones included.
      if (l.flags & 2)
        for (size_t k = at + 1; k < out.size(); ++k) out[k].hidden = true;
    } else {
      out.push_back({i, level, false});
    }
  }
  // A divider whose folder never came: its children move back out. The latest first, so the
  // places of the earlier ones stay.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    // For example, [divider, A] gives [placeholder at 0, A at 1], which becomes [A at 0]. Only
    // places deeper than the divider's own level are raised.
    for (size_t k = *it + 1; k < out.size(); ++k)
      if (out[k].level > out[*it].level) --out[k].level;
    out.erase(out.begin() + std::ptrdiff_t(*it));
  }
  // Levels beyond what the paper keeps are clamped, so deeper nesting flattens into the deepest
  // level.
  for (Placed& p : out) p.level = std::min(p.level, kMaxGroupLevel);
  return out;
}

// The byte shifts in a 0xAARRGGBB pixel that a channel fills; none for channels not used.
std::vector<uint32_t> ShiftsOf(int16_t id, bool grey) {
  // The transparency channel is checked first, so it is used in grey documents too.
  if (id == kPsdAlphaId) return {24};
  // Grey channel 0 fills red, green and blue alike, which gives a grey pixel. Other non-negative
  // ids of a grey document fill nothing.
  if (grey) return id == 0 ? std::vector<uint32_t>{16, 8, 0} : std::vector<uint32_t>{};
  // RGB ids map 0 to 16 (red), 1 to 8 and 2 to 0. For example, id 1 gives 16 − 8 = 8. The user
  // masks -2 and -3 fall through to no shifts.
  if (id >= 0 && id <= 2) return {16 - 8 * uint32_t(id)};
  return {};
}

class PsdLoader {
 public:
  // Holds only references, so the source, document, paper and progress must outlive the loader.
  PsdLoader(const IByteSource& source, const PsdDocument& doc, TPaper& paper, FileProgress& progress)
      : src_(source), doc_(doc), paper_(paper), progress_(progress) {}

  // ReadPsdFile calls these in order: LoadLayers, LoadMerged only when no layer resulted, then
  // LoadExtraChannels and Finish once any layer exists.
  void LoadLayers();
  int32_t LoadMerged();
  void LoadExtraChannels();
  void Finish(TFlowImage& flow);

  // The worst status met so far, combined through WorseStatus. A damaged part never stops the load
  // by itself.
  int32_t damage = kFileOk;

 private:
  int32_t AddLayer(const PsdLayer* record, int32_t level, bool hidden);
  int32_t ReadPixels(const PsdLayer& record, CLayerData& layer, TPoint at);
  std::string NameOf(const PsdLayer* record, int32_t position) const;
  void Damaged(int32_t status) { damage = WorseStatus(damage, status); }

  const IByteSource& src_;
  const PsdDocument& doc_;
  TPaper& paper_;
  FileProgress& progress_;
  // Shared by LoadMerged and LoadExtraChannels. The extra channels follow the colour channels in
  // the same data, so the extra channels can go on from where the colour rows stopped.
  PsdRowReader merged_;  // after the merged image's colour channels, once they were read
  bool mergedRead_ = false;
};

// The Unicode name comes first, then the Pascal name, then a made-up one. For a record with no
// names and 'lyid' 7 at position 2 this gives "(<layer word> 7)". Without 'lyid' the position is
// used and an asterisk marks it. Position 0 is always named after the background.
std::string PsdLoader::NameOf(const PsdLayer* r, int32_t position) const {
  if (r && r->hasLongName && !r->longName.empty()) return r->longName;
  if (r && !r->name.empty()) return r->name;
  const bool numbered = r && r->number >= 0;
  const int32_t n = numbered ? r->number : position;
  if (position == 0) return FormatText(numbered ? "(%s)" : "(*%s)", kPsdBackgroundWord);
  return FormatText(numbered ? "(%s %d)" : "(*%s %d)", kLayerWordHalf, int(n));
}

int32_t PsdLoader::ReadPixels(const PsdLayer& r, CLayerData& layer, TPoint at) {
  // The casts fit: AddLayer reads pixels only for records whose bounds, joined with the
  // document's, stay within kPsdMaxSide.
  const auto w = int32_t(r.Width()), h = int32_t(r.Height());
  if (w == 0 || h == 0) return kFileOk;
  struct Channel {
    PsdRowReader rows;
    std::vector<uint32_t> shifts;
  };
  std::vector<Channel> channels;
  int32_t status = kFileOk;
  bool alpha = false;
  for (const PsdChannel& ch : r.channels) {
    Channel c{PsdRowReader(), ShiftsOf(ch.id, doc_.header.mode != kPsdRgb)};
    // Channels that fill no byte, and channels whose data could not be located, are skipped
    // without a fault. A channel whose Begin fails is recorded, and the others are still read.
    if (c.shifts.empty() || ch.length == 0) continue;
    const int32_t s = c.rows.Begin(src_, ch.offset, ch.offset + ch.length, h, w);
    if (s != kFileOk) {
      status = WorseStatus(status, s);
      continue;
    }
    alpha |= ch.id == kPsdAlphaId;
    channels.push_back(std::move(c));
  }
  // Without a single readable channel the layer stays empty and reports kPsdNoLayer.
  if (channels.empty()) return kPsdNoLayer;
  TMTC band;
  if (!band.Resize(w, std::min(h, kBand))) return kFileNoMemory;
  std::vector<uint8_t> row(static_cast<size_t>(w));
  // Colour a channel does not give stays the mode's neutral one; without transparency the
  // bounds are opaque.
  const uint32_t base = (alpha ? 0u : 0xFF000000u) | (NeutralColor(layer.Mode()) & 0x00FFFFFF);
  // Decodes kBand rows of every channel in turn. Each reader keeps its own position, so the
  // channels interleave band by band, and only one band of pixels is in memory at a time.
  for (int32_t y0 = 0; y0 < h; y0 += kBand) {
    const int32_t n = std::min(kBand, h - y0);
    for (int32_t y = 0; y < n; ++y) std::fill_n(band.Row32(y), w, base);
    for (Channel& c : channels)
      for (int32_t y = 0; y < n; ++y) {
        c.rows.Next(row.data());
        uint32_t* p = band.Row32(y);
        for (const uint32_t shift : c.shifts)
          for (int32_t x = 0; x < w; ++x)
            p[x] = (p[x] & ~(0xFFu << shift)) | uint32_t(row[size_t(x)]) << shift;
      }
    // The band goes to the store offset by the layer's place inside the larger store.
    if (!layer.pixels->WriteRect(band, {at.x, at.y + y0}, 255, {0, 0, w, n})) return kFileNoMemory;
  }
  for (const Channel& c : channels)
    if (c.rows.Damaged()) status = WorseStatus(status, kFileShortRead);
  return status;
}

int32_t PsdLoader::AddLayer(const PsdLayer* r, int32_t level, bool hidden) {
  // Takes the status the record already carries, so a faulty record still becomes a layer, though
  // an empty one.
  const int32_t W = paper_.Width(), H = paper_.Height();
  int32_t status = r ? r->status : kFileOk;
  // The store holds the bounds and the document; a layer whose bounds are impossible or too
  // large for a store loads empty at the document's size.
  int64_t left = 0, top = 0, right = W, bottom = H;
  // The store covers the document joined with the layer's bounds. For example, a 100×80 document
  // with a layer at left −20, top 10, right 50, bottom 90 gives a 120×90 store, viewX 20, viewY 0,
  // and pixels written at (0, 10).
  if (r && status == kFileOk) {
    left = std::min<int64_t>(0, r->left);
    top = std::min<int64_t>(0, r->top);
    right = std::max<int64_t>(W, r->right);
    bottom = std::max<int64_t>(H, r->bottom);
    if (right - left > kPsdMaxSide || bottom - top > kPsdMaxSide) {
      status = kFileLayerGeometry;
      left = top = 0;
      right = W;
      bottom = H;
    }
  }
  // Dissolve has no blend mode of its own. It loads as normal at full opacity, and the record's
  // opacity becomes the dither amount.
  const bool dissolve = r && r->key == kPsdDissolveKey;
  const int32_t mode = r && !dissolve ? ModeOfPsdKey(r->key) : kModeNormal;
  const uint8_t opacity = r && !dissolve ? r->opacity : 255;
  const int32_t position = paper_.LayerCount();
  // A new layer always goes on top, and the layer's visible flag is the negation of the hidden bit
  // 1.
  const int32_t at = paper_.AddLayer(position, {int32_t(right - left), int32_t(bottom - top)},
                                     !(r && (r->flags & 2)), opacity, mode);
  // Only this fault makes LoadLayers stop adding layers.
  if (at < 0) return kFileLayerAdd;
  CLayerData& l = *paper_.Layer(at);
  l.viewX = int32_t(-left);
  l.viewY = int32_t(-top);
  if (r) {
    l.protectAlpha = (r->flags & 1) ? 1 : 0;
    // Bit 4 (the pixels do not matter) counts only when bit 3 says it is meaningful.
    if ((r->flags & 0x18) == 0x18) l.visible = 0;
    if (dissolve) {
      l.ditherOn = 1;
      l.ditherAmount = r->opacity;
    }
  }
  if (hidden) l.visible = 0;
  l.SetGroupLevel(level);
  l.name = NameOf(r, at);
  progress_.Text(kLoadingStepFormat, l.name);
  // Pixels are read only while the status is clean. A layer with bad geometry therefore keeps an
  // empty document-sized store.
  if (r && status == kFileOk) status = ReadPixels(*r, l, {int32_t(r->left - left), int32_t(r->top - top)});
  // Compacting, the region and the thumbnail run on every path, so even an empty or partly read
  // layer is complete.
  l.pixels->Compact();
  l.pixels->RebuildRegion();
  l.RenderThumbnail();
  progress_.Step();
  return status;
}

void PsdLoader::LoadLayers() {
  // Starting from the section's own fault means a layer section that was cut short still raises
  // the warning, even when every kept layer loaded.
  int32_t last = doc_.layerStatus;
  for (const Placed& p : PlaceLayers(doc_.layers)) {
    const PsdLayer* r = p.record >= 0 ? &doc_.layers[size_t(p.record)] : nullptr;
    const int32_t s = AddLayer(r, p.level, p.hidden);
    if (s == kFileOk) continue;
    last = s;
    // The warning names only the last fault, while damage keeps the worst one.
    Damaged(s);
    if (s == kFileLayerAdd) break;  // the list takes no more
  }
  Damaged(doc_.layerStatus);
  if (last != kFileOk) ShowWarning(FormatText(kPsdPartFailedFormat, kLayerWordHalf, int(last)));
}

int32_t PsdLoader::LoadMerged() {
  const PsdHeader& h = doc_.header;
  const bool bitmap = h.mode == kPsdBitmap;
  // A bitmap row packs eight pixels a byte, so a width of 10 gives 2 bytes.
  const int32_t rowBytes = bitmap ? (h.width + 7) / 8 : h.width;
  // The reader spans every channel's rows up to the end of the file. Only the colour channels are
  // read here, and the rest is left to LoadExtraChannels.
  if (merged_.Begin(src_, doc_.imageData, src_.Size(), int64_t(h.channels) * h.height, rowBytes) != kFileOk)
    return kPsdNoMergedChannel;
  // Added only once the data's start is known to be readable, so a failure here leaves no layer
  // behind.
  const int32_t at = paper_.AddLayer(0, paper_.Size(), true, 255, kModeNormal);
  if (at < 0) return kFileLayerAdd;
  CLayerData& l = *paper_.Layer(at);
  l.name = FormatText("(%s)", kPsdBackgroundWord);
  progress_.Text(kLoadingStepFormat, l.name);
  CBlockVMTC& store = *l.pixels;
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (int32_t c = 0; c < h.ColourChannels(); ++c)
    for (int32_t y = 0; y < h.height; ++y) {
      merged_.Next(row.data());
      if (bitmap) {
        store.WriteRowBits(y, row.data(), h.width);
      } else if (h.mode == kPsdGrey) {
        // A grey row is written to all three colour channels.
        for (int32_t k = 0; k < 3; ++k) store.WriteRowChannel(y, k, row.data(), h.width);
      } else {
        // RGB channel c goes to store channel 2 − c, so red (c = 0) lands in channel 2.
        store.WriteRowChannel(y, 2 - c, row.data(), h.width);
      }
    }
  // Tells LoadExtraChannels that the reader now stands just past the colour channels.
  mergedRead_ = true;
  l.SetOpaque();
  store.Compact();
  store.RebuildRegion();
  l.RenderThumbnail();
  progress_.Step();
  // Damaged rows still come out zero-filled. The layer is kept, with a warning, and the result
  // stays OK.
  if (merged_.Damaged()) {
    Damaged(kFileShortRead);
    ShowWarning(FormatText(kPsdPartFailedFormat, kLayerWordHalf, int(kFileShortRead)));
  }
  return kFileOk;
}

void PsdLoader::LoadExtraChannels() {
  const PsdHeader& h = doc_.header;
  if (h.mode == kPsdBitmap) return;
  // The merged transparency is no mask.
  const int32_t first = h.ColourChannels() + (doc_.mergedAlpha ? 1 : 0);
  if (h.channels <= first) return;
  std::vector<uint8_t> row(static_cast<size_t>(h.width));
  int32_t skip = first;
  if (mergedRead_) {
    // The colour rows are already consumed, so only the transparency channel, if there is one,
    // remains to skip.
    skip = first - h.ColourChannels();
  } else if (merged_.Begin(src_, doc_.imageData, src_.Size(), int64_t(h.channels) * h.height, h.width) !=
             kFileOk) {
    Damaged(kPsdNoExtraChannel);
    ShowWarning(FormatText(kPsdPartFailedFormat, kMaskWordHalf, int(kPsdNoExtraChannel)));
    return;
  }
  // Skips whole channels: skip × height rows.
  for (int64_t y = 0; y < int64_t(skip) * h.height; ++y) merged_.Next(row.data());
  std::vector<std::unique_ptr<CMaskData>> masks;
  int32_t status = kFileOk;
  TChannel band;
  // Without a band no mask is read. The fault is then reported as kFileMaskCreate, with
  // kPsdNoExtraChannel worsening it if nothing was read.
  if (!band.Resize(h.width, std::min(h.height, kBand))) status = kFileMaskCreate;
  // A fault stops at the next mask, but a mask already filled is kept.
  for (int32_t k = 0; status == kFileOk && k < h.channels - first; ++k) {
    auto mask = std::make_unique<CMaskData>();
    if (!mask->CreateChannel(h.width, h.height)) {
      status = kFileMaskCreate;
      break;
    }
    for (int32_t y0 = 0; y0 < h.height; y0 += kBand) {
      const int32_t n = std::min(kBand, h.height - y0);
      for (int32_t y = 0; y < n; ++y) merged_.Next(band.Row8(y));
      if (!mask->channel->WriteRect(band, {0, y0}, 255, {0, 0, h.width, n})) status = kFileMaskCreate;
    }
    mask->channel->Compact();
    const size_t i = size_t(k);
    mask->displayName = i < doc_.alphaNames.size() && !doc_.alphaNames[i].empty()
                            ? doc_.alphaNames[i]
                            : FormatText("(%s %d)", kMaskWordHalf, k + 1);
    masks.push_back(std::move(mask));
    progress_.Step();
  }
  if (merged_.Damaged()) status = WorseStatus(status, kFileShortRead);
  // When not a single extra channel became a mask, the fault is raised to kPsdNoExtraChannel.
  if (masks.empty()) status = WorseStatus(status, kPsdNoExtraChannel);
  if (status != kFileOk) {
    Damaged(status);
    ShowWarning(FormatText(kPsdPartFailedFormat, kMaskWordHalf, int(status)));
  }
  if (masks.empty()) return;
  // The imported channels are kept, and a new empty mask is active: nothing is selected.
  CMaskMngr& list = paper_.MaskList();
  int32_t active = 0;
  list.SwapMasks(masks, active);
  list.SetNameCounter(list.Count());
  list.Activate(list.InsertNew(list.Count()));
  list.RefreshAllThumbnails();
}

void PsdLoader::Finish(TFlowImage& flow) {
  const int32_t count = paper_.LayerCount();
  paper_.LayerList().NameLayer(-1, std::max(count - 1, 0) - paper_.Layers().NameCounter());
  paper_.RestoreSelectionSwitches(true, true);
  // A target layer outside the loaded list falls back to layer 0.
  const int32_t active = doc_.targetLayer >= 0 && doc_.targetLayer < count ? doc_.targetLayer : 0;
  paper_.ActivateLayer(flow, active);
  flow.FitToLayers(false);
  paper_.RecompositeAll(true);
  paper_.UpdateThumbnails(false, -1, paper_.Bounds());
}

}  // namespace

PsdLoadResult ReadPsdFile(const IByteSource& source, TPaper& paper, TFlowImage& flow,
                          const std::string& title, INativeProgress* progressTo) {
  PsdLoadResult result;
  FileProgress progress(progressTo);
  IPaperJournal* journal = paper.JournalSink();
  try {
    PsdDocument doc;
    // Failures of the structure return here, before the journal is detached or the paper is
    // touched.
    result.status = ReadPsdStructure(source, doc);
    if (result.status != kFileOk) return result;
    const PsdHeader& h = doc.header;
    const int32_t extra = std::max(0, h.channels - h.ColourChannels());
    // Progress counts one step a layer, at least one for the merged image, plus one for each
    // channel beyond the colour ones. For example, two layers in a 5-channel RGB document give 4
    // steps.
    progress.Begin(kLoadingTitleFormat, title, std::max<int32_t>(int32_t(doc.layers.size()), 1) + extra);
    // Nothing of the loading is an operation to record.
    paper.SetJournal(nullptr);
    if (!paper.NewPaper(title, flow, true, true, doc.dpi, {h.width, h.height})) {
      // Every path after the journal is detached restores it: here, and at the common exit below
      // for the exception paths.
      paper.SetJournal(journal);
      result.status = kFileNoMemory;
      return result;
    }
    // Layer 0 is deleted before loading, so the LayerCount() checks below see only layers this
    // load adds.
    paper.LayerList().Delete(0);
    PsdLoader loader(source, doc, paper, progress);
    // The layer section is loaded even when it yielded no layers but reported a fault, so that its
    // warning is shown.
    if (!doc.layers.empty() || doc.layerStatus != kFileOk) loader.LoadLayers();
    // A document without layers, or whose layers could not be read, has its merged image.
    if (paper.LayerCount() == 0) result.status = loader.LoadMerged();
    if (paper.LayerCount() > 0) {
      loader.LoadExtraChannels();
      loader.Finish(flow);
      result.opened = true;
    } else if (result.status == kFileOk) {
      result.status = kPsdNoLayer;
    }
    // Damage is returned even when the picture did not open.
    result.damage = loader.damage;
  } catch (const std::bad_alloc&) {
    result.status = kFileNoMemory;
    result.opened = false;
  } catch (const std::exception&) {
    result.status = kFileException;
    result.opened = false;
  }
  paper.SetJournal(journal);
  return result;
}

PsdLoadResult LoadPsdFile(const std::string& path, TPaper& paper, TFlowImage& flow,
                          INativeProgress* progress) {
  WaitCursor busy;
  FileSource source;
  PsdLoadResult result;
  const int32_t s = source.Open(path);
  if (s != kFileOk) {
    // A missing file keeps its own status; every other open failure is reported as 53.
    result.status = s == kFileMissing ? int32_t(kFileMissing) : kPsdOpenFailed;
    return result;
  }
  return ReadPsdFile(source, paper, flow, FileNameOf(path), progress);
}

}  // namespace tintara
