/*
 * Saves and loads the native picture file: a header block, an optional thumbnail, one head block
 * per layer and per mask each followed by run blocks of 4096-byte tiles, then event blocks.
 * WriteNativeFile writes the header, lets SaveSteps add the thumbnail and events as optional parts
 * and the layers and masks as essential ones, then rewrites the header flags to match what stayed;
 * SaveNativeFile commits through an atomic sink only when nothing essential failed. ReadNativeFile
 * checks the header, resets the paper and lets Loader walk the blocks, adding layers to the paper
 * at once and holding masks until Finish installs them with the counters and active indices.
 * ReadThumbnailFrom finds the first colour thumbnail without loading the picture.
 */
#include "files/NativeFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/Paper.h"
#include "files/FileProgress.h"
#include "files/GraphicsLibCompress.h"
#include "files/ImageBlock.h"
#include "pixel/ByteIO.h"
#include "pixel/DibCore.h"
#include "platform/Notify.h"
#include "platform/TextCodec.h"

namespace tintara {

// Tile memory is copied to and from the file as it is: pixels B, G, R, A in memory order.
static_assert(std::endian::native == std::endian::little, "the tile copies assume a little-endian host");

namespace {

// 4096 bytes is one 32 x 32 layer tile at 4 bytes a pixel and one 64 x 64 mask tile at 1 byte, so
// both run kinds copy whole tiles of this size.
constexpr uint32_t kTileBytes = 4096;
// Layer view positions and mask offsets beyond this are refused: the range the paper keeps
// layer positions in, far from overflow in paper coordinates.
constexpr int32_t kMaxOffset = kMaxBufferSide;

// Names are kept as UTF-8 and stored in the Japanese code page; a name the code page cannot
// hold is stored as it is.
std::string StoredName(const std::string& name) { return Utf8ToCp932(name).value_or(name); }

// Division rounded up in 64 bits, so values near the int32 limit cannot overflow: Ceil32(100, 32)
// is 4.
int32_t Ceil32(int32_t v, int32_t side) { return int32_t((int64_t(v) + side - 1) / side); }

// The run blocks of layers and masks differ in their id, tile side and status codes.
struct RunKind {
  uint32_t id;
  int32_t side;
  // 0xFFu for masks, so only the low byte of a uniform value is written or taken.
  uint32_t valueMask;  // of a uniform value
  // Statuses returned for a geometry, count, kind, size or tile failure, so layer and mask errors
  // stay distinguishable.
  int32_t geometry, count, kind, sizes, tile;
};
constexpr RunKind kLayerRuns{kIdTBIM,
                             32,
                             0xFFFFFFFFu,
                             kFileLayerGeometry,
                             kFileLayerRunCount,
                             kFileLayerRunKind,
                             kFileLayerRunSizes,
                             kFileLayerTile};
constexpr RunKind kMaskRuns{
    kIdTBMK,           64,           0xFFu, kFileMaskGeometry, kFileMaskRunCount, kFileMaskRunKind,
    kFileMaskRunSizes, kFileMaskTile};

// Writes the block head and a 32-byte run head: tile width and height, kind (1 for compressed
// tiles, 2 for one uniform u32 per tile), tile count, compressed and expanded lengths, and 8 zero
// bytes. `size` counts these 32 bytes plus the body.
void RunHead(std::vector<uint8_t>& out, const RunKind& k, uint32_t size, uint32_t kind, uint32_t n,
             uint32_t compressed, uint32_t expanded) {
  PutBlockHead(out, k.id, size);
  ByteWriter w(out);
  w.u32(uint32_t(k.side));
  w.u32(uint32_t(k.side));
  w.u32(kind);
  w.u32(n);
  w.u32(compressed);
  w.u32(expanded);
  w.zeros(8);
}

// Cuts the tiles into runs in row-major order: tiles with memory (at most 16 a run) and tiles
// without (any number), and writes each run as its block.
int32_t WriteRuns(IBlockSink& sink, const CBlockImage& image, const RunKind& k) {
  // Only the tile geometry the reader accepts is written; ReadRuns refuses any other tile side.
  if (image.TileWidth() != k.side || image.TileHeight() != k.side || image.TileBytes() != int32_t(kTileBytes))
    return k.geometry;
  const STileRec* t = image.Tiles();
  const int32_t n = image.TileCount();
  std::vector<uint8_t> raw, packed, block;
  for (int32_t i = 0; i < n;) {
    const bool alloc = t[i].allocated != 0;
    int32_t j = i + 1;
    while (j < n && (t[j].allocated != 0) == alloc && (!alloc || uint32_t(j - i) < kRunTilesWritten)) ++j;
    const auto count = uint32_t(j - i);
    block.clear();
    if (alloc) {
      raw.resize(size_t(count) * kTileBytes);
      for (uint32_t m = 0; m < count; ++m)
        std::memcpy(raw.data() + m * kTileBytes, t[i + int32_t(m)].data, kTileBytes);
      packed.clear();
      if (CompressToMemory(raw.data(), raw.size(), packed) != GfxResult::Ok) return kFileNoMemory;
      RunHead(block, k, uint32_t(32 + Padded4(packed.size())), 1, count, uint32_t(packed.size()),
              count * kTileBytes);
      block.insert(block.end(), packed.begin(), packed.end());
      block.resize(block.size() + size_t(Padded4(packed.size()) - packed.size()), 0);
    } else {
      // A uniform run stores only each tile's fill value, masked for the run kind: three tiles
      // make a 12-byte body.
      RunHead(block, k, 32 + 4 * count, 2, count, 0, 4 * count);
      ByteWriter w(block);
      for (uint32_t m = 0; m < count; ++m) w.u32(t[i + int32_t(m)].fill & k.valueMask);
    }
    // A failed write returns at once; the caller truncates the partly written layer or mask.
    if (!sink.Write(block)) return kFileShortWrite;
    i = j;
  }
  return kFileOk;
}

// Reads runs until every tile of the image is covered. Tiles get their memory or their value
// in row-major order; every count and size is checked before it is used.
int32_t ReadRuns(BlockReader& r, CBlockImage& image, const RunKind& k) {
  const uint64_t total = uint64_t(image.TileCount());
  const auto columns = uint64_t(image.TilesAcross());
  // Tiles are numbered row by row.
  auto tileAt = [&](uint64_t i) {
    // With 4 columns, index 9 is column 1, row 2.
    return image.TileAtIndex(int32_t(i % columns), int32_t(i / columns), false);
  };
  uint64_t covered = 0;
  std::vector<uint8_t> packed, raw;
  // Runs are read until the tile count is met; a run claiming more tiles than remain is refused,
  // so runs cannot overlap or pass the last tile.
  while (covered < total) {
    const uint64_t start = r.Position();
    uint8_t head[kRunHeadBytes];
    if (!r.Read(head, sizeof head)) return kFileShortRead;
    ByteReader h(head, sizeof head);
    const uint32_t id = h.u32(), size = h.u32(), tw = h.u32(), th = h.u32(), kind = h.u32(), n = h.u32(),
                   compressed = h.u32(), expanded = h.u32();
    if (id != k.id) return kFileBadId;
    if (size < 32) return kFileBadSize;
    // The block end is computed from its size and must lie within the file before any body is
    // read.
    const uint64_t end = start + kBlockHeadBytes + size;
    if (end > r.Size()) return kFilePastEnd;
    if (tw != uint32_t(k.side) || th != uint32_t(k.side)) return k.geometry;
    if (kind != 1 && kind != 2) return k.kind;
    if (n < 1) return k.count;
    if (n > total - covered) return k.sizes;
    const uint64_t body = size - 32;
    if (kind == 1) {
      // A compressed run must hold at most kMaxCompressedRunTiles tiles, expand to exactly n *
      // 4096 bytes and keep its compressed length between 1 and the body size.
      if (n > kMaxCompressedRunTiles || uint64_t(expanded) != uint64_t(n) * kTileBytes) return k.sizes;
      if (compressed < 1 || compressed > body) return k.sizes;
      packed.resize(compressed);
      raw.resize(expanded);
      if (!r.Read(packed.data(), packed.size())) return kFileShortRead;
      if (Expand(packed.data(), packed.size(), raw.data(), raw.size()) != GfxResult::Ok) return k.sizes;
      for (uint32_t m = 0; m < n; ++m) {
        STileRec* t = tileAt(covered + m);
        if (!t || !image.AllocTile(*t)) return k.tile;
        std::memcpy(t->data, raw.data() + size_t(m) * kTileBytes, kTileBytes);
      }
    } else {
      if (4 * uint64_t(n) > body) return k.sizes;
      raw.resize(size_t(4) * n);
      if (!r.Read(raw.data(), raw.size())) return kFileShortRead;
      ByteReader v(raw.data(), raw.size());
      for (uint32_t m = 0; m < n; ++m) {
        STileRec* t = tileAt(covered + m);
        if (!t) return k.tile;
        const uint32_t value = v.u32() & k.valueMask;
        if (t->allocated) {
          // Never the case for a fresh store; kept exact all the same.
          for (uint32_t b = 0; b < kTileBytes / uint32_t(image.BytesPerPixel()); ++b) {
            if (image.BytesPerPixel() == 4)
              std::memcpy(t->data + 4 * b, &value, 4);
            else
              t->data[b] = uint8_t(value);
          }
        }
        // The fill is recorded for each tile of the run, with or without memory.
        t->fill = value;
      }
    }
    // The reader moves to the declared end, skipping padding and anything beyond the data used.
    if (!r.Seek(end)) return kFileSeekFailed;
    covered += n;
  }
  return kFileOk;
}

}  // namespace

std::string OpenFailedMessage(const std::string& path, int32_t status) {
  return FormatText(kOpenFailedFormat, path.c_str(), int(status));
}

// --- header ----------------------------------------------------------------------------------

void EncodeNativeHeader(const NativeHeader& h, std::vector<uint8_t>& out) {
  // Body of 48 bytes: width, height, version, two fixed u16 values the reader skips, flags at 24
  // bytes from the block start (WriteNativeFile patches them there), paper colour, active layer
  // and mask, dpi, a reserved word, layer and mask counts and counters, and 8 zero bytes.
  PutBlockHead(out, kIdTPIM, 48);
  ByteWriter w(out);
  w.i32(h.width);
  w.i32(h.height);
  w.u32(h.version);
  w.u16(4);
  w.u16(6);
  w.u32(h.flags);
  w.u32(h.paperColour);
  w.u16(h.activeLayer);
  w.u16(h.activeMask);
  w.u16(h.dpi);
  w.u16(0);
  w.u16(h.layerCount);
  w.u16(h.layerCounter);
  w.u16(h.maskCount);
  w.u16(h.maskCounter);
  w.zeros(8);
}

// The whole fixed header is parsed first and judged afterwards; `h` changes only when every check
// passes, and the paper colour keeps its low 24 bits.
int32_t ReadNativeHeader(BlockReader& reader, NativeHeader& h) {
  uint8_t b[kNativeHeaderBytes];
  if (!reader.Read(b, sizeof b)) return kFileShortRead;
  ByteReader r(b, sizeof b);
  const uint32_t id = r.u32(), size = r.u32();
  NativeHeader x;
  x.width = r.i32();
  x.height = r.i32();
  x.version = r.u32();
  r.skip(4);
  x.flags = r.u32();
  x.paperColour = r.u32() & 0x00FFFFFF;
  x.activeLayer = r.u16();
  x.activeMask = r.u16();
  x.dpi = r.u16();
  r.skip(2);
  x.layerCount = r.u16();
  x.layerCounter = r.u16();
  x.maskCount = r.u16();
  x.maskCounter = r.u16();
  if (id != kIdTPIM) return kFileBadId;
  if (size != 48) return kFileBadSize;
  if (x.version > 1) return kFileNewerVersion;
  // A side of 0 or below is as unusable as one above the limit.
  if (x.width < 1 || x.height < 1 || x.width > kNativeMaxSide || x.height > kNativeMaxSide)
    return kFileTooLarge;
  h = x;
  return kFileOk;
}

// --- layer record ------------------------------------------------------------------------------

LayerRecord LayerRecordOf(const CLayerData& l) {
  LayerRecord r;
  r.index = l.index;
  // Bit 1 visible, bit 2 protected alpha, 0x20 dither on; 0x10 is always set, and ReadLayer takes
  // the dither values only when it sees it.
  r.flags = uint16_t((l.visible ? 1 : 0) | (l.protectAlpha ? 2 : 0) | 0x10 | (l.ditherOn ? 0x20 : 0));
  r.mode = l.mode;
  r.opacity = l.opacity;
  r.tileWidth = r.tileHeight = 32;
  // Without a valid store the record keeps 32-pixel tiles and default geometry.
  if (l.pixels && l.pixels->IsValid()) {
    r.tileWidth = l.pixels->TileWidth();
    r.tileHeight = l.pixels->TileHeight();
    r.columns = l.pixels->TilesAcross();
    r.rows = l.pixels->TilesDown();
    r.storeWidth = l.pixels->Width();
    r.storeHeight = l.pixels->Height();
    r.fill = l.pixels->DefaultFill();
  }
  r.viewX = l.viewX;
  r.viewY = l.viewY;
  r.viewWidth = l.viewWidth;
  r.viewHeight = l.viewHeight;
  // Effective modes up to 3 get reader version 0, others 1; ReadLayer refuses anything above 1.
  r.readerVersion = EffectiveMode(l.mode) <= 3 ? 0 : 1;
  r.ditherAmount = l.ditherAmount;
  r.groupLevel = uint8_t(std::clamp(l.groupLevel, 0, kMaxGroupLevel));
  r.seed = l.random.seed;
  return r;
}

// Fields in a fixed 72-byte order: index, flags, mode and opacity in 8 bytes, ten i32 geometry
// values, fill, name length, reader version, dither amount, group level, two reserved bytes, seed
// and 8 zero bytes; ReadLayer reads exactly these 72.
void EncodeLayerRecord(const LayerRecord& r, std::vector<uint8_t>& out) {
  ByteWriter w(out);
  w.i32(r.index);
  w.u16(r.flags);
  w.u8(r.mode);
  w.u8(r.opacity);
  w.i32(r.tileWidth);
  w.i32(r.tileHeight);
  w.i32(r.columns);
  w.i32(r.rows);
  w.i32(r.storeWidth);
  w.i32(r.storeHeight);
  w.i32(r.viewX);
  w.i32(r.viewY);
  w.i32(r.viewWidth);
  w.i32(r.viewHeight);
  w.u32(r.fill);
  w.u16(r.nameLength);
  w.u16(r.readerVersion);
  w.u8(r.ditherAmount);
  w.u8(r.groupLevel);
  w.u16(0);
  w.u32(r.seed);
  w.zeros(8);
}

// Fields reach `out` only when the reader reports no overrun.
bool DecodeLayerRecord(std::span<const uint8_t> bytes, LayerRecord& out) {
  if (bytes.size() < kPlacementRecordBytes) return false;
  ByteReader r(bytes.data(), kPlacementRecordBytes);
  LayerRecord x;
  x.index = r.i32();
  x.flags = r.u16();
  x.mode = r.u8();
  x.opacity = r.u8();
  x.tileWidth = r.i32();
  x.tileHeight = r.i32();
  x.columns = r.i32();
  x.rows = r.i32();
  x.storeWidth = r.i32();
  x.storeHeight = r.i32();
  x.viewX = r.i32();
  x.viewY = r.i32();
  x.viewWidth = r.i32();
  x.viewHeight = r.i32();
  x.fill = r.u32();
  x.nameLength = r.u16();
  x.readerVersion = r.u16();
  x.ditherAmount = r.u8();
  x.groupLevel = r.u8();
  r.skip(2);
  x.seed = r.u32();
  if (!r.ok()) return false;
  out = x;
  return true;
}

// The block size counts the 72-byte record and the name padded from its length plus one; the zero
// bytes after the name end it for ReadName's strlen. nameLength is capped at 0xFFFF, while the
// block size always uses the full length.
void EncodeLayerHead(const CLayerData& layer, bool clipboardCopy, std::vector<uint8_t>& out) {
  const std::string name = StoredName(layer.name);
  const uint64_t withZero = uint64_t(name.size()) + 1;
  LayerRecord r = LayerRecordOf(layer);
  if (clipboardCopy) r.flags |= kLayerClipboardCopy;
  r.nameLength = uint16_t(std::min<uint64_t>(withZero, 0xFFFF));
  PutBlockHead(out, kIdTLYR, uint32_t(72 + Padded4(withZero)));
  EncodeLayerRecord(r, out);
  out.insert(out.end(), name.begin(), name.end());
  out.resize(out.size() + size_t(Padded4(withZero) - name.size()), 0);
}

void ApplyLayerAttributes(CLayerData& layer, const LayerRecord& r, const std::string* name) {
  // Mode values above 21 become 21 and view positions are clamped into plus or minus kMaxOffset;
  // dither, group level and store geometry are left as they are.
  layer.mode = uint8_t(std::min<uint32_t>(r.mode, 21));
  layer.opacity = r.opacity;
  // The view goes where the record says, also outside the store (a layer that was moved): a
  // copy pasted back lands where it was. Only the range every layer position keeps is enforced.
  layer.viewX = std::clamp(r.viewX, -kMaxOffset, kMaxOffset);
  layer.viewY = std::clamp(r.viewY, -kMaxOffset, kMaxOffset);
  layer.visible = (r.flags & 1) ? 1 : 0;
  layer.protectAlpha = (r.flags & 2) ? 1 : 0;
  if (layer.pixels) layer.pixels->SetDefaultFill(r.fill);
  if (name) layer.name = *name;
  layer.RenderThumbnail();
}

// --- saving ------------------------------------------------------------------------------------

uint32_t DefaultNativeContents(const TPaper& paper, bool events) {
  // Layers and the thumbnail are always included; masks only when there is more than one mask or
  // an enabled selection whose active mask has a channel; events only when asked. One mask with
  // the selection off gives layers and thumbnail alone.
  uint32_t c = kNativeLayers | kNativeThumbnail;
  const CMaskData* active = paper.Masks().Active();
  const bool selectionInUse = paper.SelectionEnabled() && active && active->HasChannel();
  if (paper.Masks().Count() > 1 || selectionInUse) c |= kNativeMasks;
  if (events) c |= kNativeEvents;
  return c;
}

namespace {

// The head goes out before the store is checked, so any failure, a geometry refusal included,
// truncates back to `start` and removes the head with it. Views beyond plus or minus kMaxOffset
// are refused here, as ReadLayer refuses them.
int32_t WriteLayer(IBlockSink& sink, const CLayerData& layer) {
  const uint64_t start = sink.Position();
  std::vector<uint8_t> head;
  EncodeLayerHead(layer, false, head);
  int32_t s = sink.Write(head) ? kFileOk : kFileShortWrite;
  const CBlockVMTC* store = layer.pixels.get();
  if (s == kFileOk &&
      (!store || !store->IsValid() || store->Width() > kNativeMaxSide || store->Height() > kNativeMaxSide ||
       std::abs(int64_t(layer.viewX)) > kMaxOffset || std::abs(int64_t(layer.viewY)) > kMaxOffset))
    s = kFileLayerGeometry;
  if (s == kFileOk) s = WriteRuns(sink, *store, kLayerRuns);
  if (s != kFileOk) sink.Truncate(start);
  return s;
}

// The mask head has the same 72 bytes as a layer head: id, a flags word whose bit 1 says a channel
// follows, tile and store geometry, offset, paper size, fill, name length and a version word of 0,
// which ReadMask requires. A mask without a channel writes zero geometry and no run blocks.
int32_t WriteMask(IBlockSink& sink, const CMaskData& mask, int32_t paperWidth, int32_t paperHeight) {
  const uint64_t start = sink.Position();
  const std::string name = StoredName(mask.displayName);
  const uint64_t withZero = uint64_t(name.size()) + 1;
  const CBlockVCH* c = mask.HasChannel() ? mask.channel.get() : nullptr;
  std::vector<uint8_t> head;
  PutBlockHead(head, kIdTMSK, uint32_t(72 + Padded4(withZero)));
  ByteWriter w(head);
  w.i32(mask.id);
  w.u16(c ? 1 : 0);
  w.u16(0);
  w.i32(c ? c->TileWidth() : 0);
  w.i32(c ? c->TileHeight() : 0);
  w.i32(c ? c->TilesAcross() : 0);
  w.i32(c ? c->TilesDown() : 0);
  w.i32(c ? c->Width() : 0);
  w.i32(c ? c->Height() : 0);
  w.i32(c ? mask.offsetX : 0);
  w.i32(c ? mask.offsetY : 0);
  w.i32(paperWidth);
  w.i32(paperHeight);
  w.u32(c ? c->DefaultFill() : 0);
  w.u16(uint16_t(std::min<uint64_t>(withZero, 0xFFFF)));
  w.u16(0);
  w.zeros(16);
  w.bytes(name.data(), name.size());
  w.zeros(size_t(Padded4(withZero) - name.size()));
  int32_t s = sink.Write(head) ? kFileOk : kFileShortWrite;
  if (s == kFileOk && c) {
    if (c->Width() > kNativeMaxSide || c->Height() > kNativeMaxSide || std::abs(mask.offsetX) > kMaxOffset ||
        std::abs(mask.offsetY) > kMaxOffset)
      s = kFileMaskGeometry;
    else
      s = WriteRuns(sink, *c, kMaskRuns);
  }
  if (s != kFileOk) sink.Truncate(start);
  return s;
}

// The header of a save: the paper's attributes and the fields of the parts in `contents`.
NativeHeader SaveHeader(const TPaper& paper, uint32_t contents) {
  NativeHeader h;
  h.width = paper.Width();
  h.height = paper.Height();
  h.flags = contents | (paper.PaperColorOn() ? 0 : kNativeTransparentPaper) |
            (paper.ShowChecker() ? kNativeChecker : 0);
  h.paperColour = paper.PaperColor() & 0x00FFFFFF;
  h.dpi = uint16_t(std::clamp(paper.Dpi(), 0, 0xFFFF));
  if (contents & kNativeLayers) {
    h.flags |= kNativeLayerFields;
    h.activeLayer = uint16_t(std::max(0, paper.ActiveIndex()));
    h.layerCount = uint16_t(std::min(paper.LayerCount(), 0xFFFF));
    h.layerCounter = uint16_t(std::clamp(paper.Layers().NameCounter(), 0, 0xFFFF));
  }
  if (contents & kNativeMasks) {
    h.flags |= kNativeMaskFields | (paper.SelectionVisible() ? kNativeSelectionShown : 0) |
               (paper.SelectionEnabled() ? kNativeSelectionEnabled : 0);
    h.activeMask = uint16_t(std::max(0, paper.Masks().ActiveIndex()));
    h.maskCount = uint16_t(std::min(paper.Masks().Count(), 0xFFFF));
    h.maskCounter = uint16_t(std::clamp(paper.Masks().NameCounter(), 0, 0xFFFF));
  }
  return h;
}

// The parts of a save after the header, and the worst status and header flags they leave.
struct SaveSteps {
  IBlockSink& sink;
  FileProgress& progress;
  // Worst status so far, combined through WorseStatus.
  int32_t status;
  // Set when a layer or mask failed or the header flags could not be patched; such a save is not
  // kept.
  bool essentialFailed;
  // The header flags as they must end up: the written flags, less each optional part that was cut
  // out.
  uint32_t flags;

  // A part the picture can do without (thumbnail, events): a block that fails is cut out
  // again and its flag cleared.
  template <class Encode>
  void Optional(uint32_t flag, const std::string& word, int32_t progressSteps, Encode&& encode) {
    // The part is encoded fully into memory first, so an encoder failure writes nothing and only a
    // failed write needs the truncate.
    progress.Text(kSavingStepFormat, word);
    const uint64_t start = sink.Position();
    std::vector<uint8_t> bytes;
    int32_t s = encode(bytes);
    if (s == kFileOk && !sink.Write(bytes)) s = kFileShortWrite;
    if (s != kFileOk) {
      sink.Truncate(start);
      flags &= ~flag;
      status = WorseStatus(status, s);
    }
    progress.Step(progressSteps);
  }
  // Parts 0..count-1 the picture cannot lose (layers, masks): each failure is shown with the
  // part's name and fails the save; after a short write the file takes nothing more.
  template <class Name, class Write>
  void Essential(int32_t count, const char* word, Name&& nameOf, Write&& write) {
    // Progress steps even for a failed part, so the bar stays in line with the total given to
    // Begin.
    for (int32_t i = 0; i < count; ++i) {
      const std::string& name = nameOf(i);
      progress.Text(kSavingStepFormat, name);
      const int32_t s = write(i);
      progress.Step();
      if (s == kFileOk) continue;
      ShowWarning(FormatText(kBlockSaveFailedFormat, word, name.c_str(), int(s)));
      status = WorseStatus(status, s);
      essentialFailed = true;
      if (s == kFileShortWrite) break;
    }
  }
};

}  // namespace

NativeSaveResult WriteNativeFile(IBlockSink& sink, TPaper& paper, uint32_t contents, INativeEventData* events,
                                 INativeProgress* progressTo, const std::string& fileName) {
  NativeSaveResult result;
  FileProgress progress(progressTo);
  try {
    // Unknown content bits are dropped, and events are dropped when no event data is given.
    contents &= kNativeLayers | kNativeMasks | kNativeThumbnail | kNativeEvents;
    if (!events) contents &= ~uint32_t(kNativeEvents);
    // Counts above 0xFFFF are refused before anything is written, since the header holds them in
    // 16 bits.
    if (paper.LayerCount() > 0xFFFF || paper.Masks().Count() > 0xFFFF) {
      result.status = kFileBadSize;
      return result;
    }
    const NativeHeader h = SaveHeader(paper, contents);
    // One step for the thumbnail and one per included layer and mask; event steps are added once
    // their count is known.
    progress.Begin(kSavingTitleFormat, fileName,
                   ((contents & kNativeThumbnail) ? 1 : 0) +
                       ((contents & kNativeLayers) ? paper.LayerCount() : 0) +
                       ((contents & kNativeMasks) ? paper.Masks().Count() : 0));
    std::vector<uint8_t> bytes;
    EncodeNativeHeader(h, bytes);
    // Kept so the flags can be rewritten in place after optional parts are cut.
    const uint64_t headerAt = sink.Position();
    if (!sink.Write(bytes)) {
      result.status = kFileShortWrite;
      return result;
    }
    SaveSteps steps{sink, progress, kFileOk, false, h.flags};
    if (contents & kNativeThumbnail)
      steps.Optional(kNativeThumbnail, kThumbnailWord, 1,
                     [&](std::vector<uint8_t>& out) { return EncodeThumbnailBlock(paper, 2, out); });
    if (contents & kNativeLayers)
      steps.Essential(
          paper.LayerCount(), kLayerWordHalf,
          [&](int32_t i) -> const std::string& { return paper.Layer(i)->name; },
          [&](int32_t i) { return WriteLayer(sink, *paper.Layer(i)); });
    // Masks are skipped only after a layer ended in a short write; other layer failures still let
    // the masks be written.
    if ((contents & kNativeMasks) && !(steps.essentialFailed && steps.status == kFileShortWrite))
      steps.Essential(
          paper.Masks().Count(), kMaskWordHalf,
          [&](int32_t i) -> const std::string& { return paper.Masks().At(i)->displayName; },
          [&](int32_t i) { return WriteMask(sink, *paper.Masks().At(i), paper.Width(), paper.Height()); });
    // Events are not written after any essential failure, since that save is not kept.
    if ((contents & kNativeEvents) && !steps.essentialFailed) {
      const int32_t n = events->SaveSteps();
      progress.AddSteps(n);
      steps.Optional(kNativeEvents, kEventDataWord, n, [&](std::vector<uint8_t>& out) {
        return events->SaveEvents(paper.Width(), paper.Height(), out);
      });
    }
    // The flags word sits 24 bytes into the header block and is rewritten little-endian, byte by
    // byte, only when a part was cut. A failed patch counts as essential, because the header would
    // then announce a part the file lacks.
    if (steps.flags != h.flags) {
      const uint32_t f = steps.flags;
      const uint8_t b[4] = {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)};
      if (!sink.WriteAt(headerAt + 24, b, 4)) {
        steps.status = WorseStatus(steps.status, kFileShortWrite);
        steps.essentialFailed = true;
      }
    }
    result.saved = !steps.essentialFailed;
    result.status = steps.status;
    // Only the low four flag bits are returned as the saved contents.
    result.contents = steps.flags & 0xF;
    return result;
  } catch (const std::bad_alloc&) {
    result.saved = false;
    result.status = kFileNoMemory;
    return result;
  } catch (const std::exception&) {
    result.saved = false;
    result.status = kFileException;
    return result;
  }
}

// A failed save aborts the atomic sink, and an unsaved result that still reads Ok becomes a short
// write so the caller sees the failure. Only a saved result is committed; a failed commit makes it
// unsaved with the worse of the two statuses.
NativeSaveResult SaveNativeFile(const std::string& path, TPaper& paper, uint32_t contents,
                                INativeEventData* events, INativeProgress* progress) {
  WaitCursor busy;
  AtomicFileSink sink;
  NativeSaveResult result;
  result.status = sink.Open(path);
  if (result.status != kFileOk) return result;
  result = WriteNativeFile(sink, paper, contents, events, progress, FileNameOf(path));
  if (!result.saved) {
    sink.Abort();
    if (result.status == kFileOk) result.status = kFileShortWrite;
    return result;
  }
  const int32_t committed = sink.Commit();
  if (committed != kFileOk) {
    result.saved = false;
    result.status = WorseStatus(committed, result.status);
  }
  return result;
}

// --- loading -----------------------------------------------------------------------------------

namespace {

class Loader {
 public:
  Loader(BlockReader& r, TPaper& paper, TFlowImage& flow, INativeEventData* events, const NativeHeader& h,
         FileProgress& progress)
      : r_(r), paper_(paper), flow_(flow), events_(events), h_(h), progress_(progress) {}

  int32_t BlockLoop();
  void Finish();

  // Each layer and mask block met counts, failed ones included, so ReadNativeFile can compare them
  // with the header counts.
  int32_t layersMet = 0, masksMet = 0;
  bool eventsRead = false;
  // Masks are gathered here rather than put into the paper; Finish swaps them in together.
  std::vector<std::unique_ptr<CMaskData>> masks;

 private:
  int32_t ReadLayer(const BlockHead& head);
  int32_t ReadMask(const BlockHead& head);
  int32_t ReadEventBlocks(const BlockHead& head);
  int32_t ReadName(const BlockHead& head, std::string& name);

  BlockReader& r_;
  TPaper& paper_;
  TFlowImage& flow_;
  INativeEventData* events_;
  // Held by reference: the header must outlive the Loader, as it does in ReadNativeFile.
  const NativeHeader& h_;
  FileProgress& progress_;
};

int32_t Loader::ReadName(const BlockHead& head, std::string& name) {
  // The name fills the rest of the block after the 72-byte record; both callers check for at least
  // 72 first, so the subtraction cannot wrap. The bytes are cut at the first zero and converted
  // from the code page.
  const uint64_t n = uint64_t(head.size) - 72;
  if (n > r_.Left()) return kFilePastEnd;
  std::string bytes(size_t(n), '\0');
  if (!r_.Read(bytes.data(), bytes.size())) return kFileShortRead;
  bytes.resize(std::strlen(bytes.c_str()));
  name = Cp932ToUtf8(bytes);
  return kFileOk;
}

int32_t Loader::ReadLayer(const BlockHead& head) {
  if (head.size < 72) return kFileBadSize;
  uint8_t b[72];
  if (!r_.Read(b, sizeof b)) return kFileShortRead;
  LayerRecord rec;
  DecodeLayerRecord(b, rec);
  if (rec.readerVersion > 1) return kFileNewerVersion;
  // The geometry must be one this store has and agree with itself and the picture.
  if (rec.tileWidth != 32 || rec.tileHeight != 32) return kFileLayerGeometry;
  if (rec.storeWidth < 1 || rec.storeHeight < 1 || rec.storeWidth > kNativeMaxSide ||
      rec.storeHeight > kNativeMaxSide)
    return kFileLayerGeometry;
  if (rec.columns != Ceil32(rec.storeWidth, 32) || rec.rows != Ceil32(rec.storeHeight, 32))
    return kFileLayerGeometry;
  // A moved layer's view may reach past its store (the paper shows nothing of the layer
  // there), so the view position is only kept where paper and store coordinates cannot overflow.
  if (rec.viewWidth != paper_.Width() || rec.viewHeight != paper_.Height() ||
      std::abs(int64_t(rec.viewX)) > kMaxOffset || std::abs(int64_t(rec.viewY)) > kMaxOffset)
    return kFileLayerGeometry;
  std::string name;
  if (const int32_t s = ReadName(head, name); s != kFileOk) return s;
  progress_.Text(kLoadingStepFormat, name);
  // An index outside 0..LayerCount appends: with three layers, index 7 becomes 3.
  const int32_t index = rec.index >= 0 && rec.index <= paper_.LayerCount() ? rec.index : paper_.LayerCount();
  const int32_t at =
      paper_.AddLayer(index, {rec.storeWidth, rec.storeHeight}, (rec.flags & 1) != 0, rec.opacity, rec.mode);
  if (at < 0) return kFileLayerAdd;
  CLayerData& l = *paper_.Layer(at);
  l.viewX = rec.viewX;
  l.viewY = rec.viewY;
  l.viewWidth = rec.viewWidth;
  l.viewHeight = rec.viewHeight;
  l.protectAlpha = (rec.flags & 2) ? 1 : 0;
  if (rec.flags & 0x10) {
    l.ditherOn = (rec.flags & 0x20) ? 1 : 0;
    l.ditherAmount = rec.ditherAmount;
    Seed(l.random, rec.seed, 0, 255);
  }
  l.SetGroupLevel(std::min<int32_t>(rec.groupLevel, kMaxGroupLevel));
  l.name = name;
  CBlockVMTC& store = *l.pixels;
  store.SetDefaultFill(rec.fill);
  // Every tile starts at the fill value before the runs give tiles memory or a uniform value.
  // Compaction, region rebuild and thumbnail run even after a failed run, so the layer keeps what
  // was read.
  store.FillAll(rec.fill);
  const int32_t s = ReadRuns(r_, store, kLayerRuns);
  store.Compact();
  store.RebuildRegion();
  l.RenderThumbnail();
  progress_.Step();
  return s;
}

int32_t Loader::ReadMask(const BlockHead& head) {
  if (head.size < 72) return kFileBadSize;
  uint8_t b[72];
  if (!r_.Read(b, sizeof b)) return kFileShortRead;
  ByteReader h(b, sizeof b);
  h.i32();  // the list renumbers the masks
  const uint16_t flags = h.u16();
  h.skip(2);
  const int32_t tw = h.i32(), th = h.i32(), columns = h.i32(), rows = h.i32(), sw = h.i32(), sh = h.i32(),
                ox = h.i32(), oy = h.i32();
  h.skip(8);
  const uint32_t fill = h.u32();
  h.u16();
  // Only version 0 mask heads are taken.
  const uint16_t version = h.u16();
  if (version != 0) return kFileNewerVersion;
  const bool channel = flags & 1;
  // A channel needs 64-pixel tiles, sides within 1..kNativeMaxSide, column and row counts equal to
  // the sides rounded up (a side of 100 gives 2) and offsets within plus or minus kMaxOffset; a
  // mask without a channel skips these checks.
  if (channel) {
    if (tw != 64 || th != 64 || sw < 1 || sh < 1 || sw > kNativeMaxSide || sh > kNativeMaxSide ||
        columns != Ceil32(sw, 64) || rows != Ceil32(sh, 64) || std::abs(int64_t(ox)) > kMaxOffset ||
        std::abs(int64_t(oy)) > kMaxOffset)
      return kFileMaskGeometry;
  }
  std::string name;
  if (const int32_t s = ReadName(head, name); s != kFileOk) return s;
  auto mask = std::make_unique<CMaskData>();
  mask->displayName = name;
  int32_t s = kFileOk;
  if (channel) {
    if (!mask->CreateChannel(sw, sh)) return kFileMaskCreate;
    mask->offsetX = ox;
    mask->offsetY = oy;
    mask->channel->FillAll(uint8_t(fill));
    s = ReadRuns(r_, *mask->channel, kMaskRuns);
    mask->channel->Compact();
  }
  // A mask that failed part-way keeps what was read, as a layer does.
  masks.push_back(std::move(mask));
  progress_.Step();
  return s;
}

int32_t Loader::ReadEventBlocks(const BlockHead& head) {
  progress_.Text(kLoadingStepFormat, kEventDataWord);
  // The head and the segments that follow it are handed over together.
  uint64_t end = head.End();
  if (end > r_.Size()) return kFilePastEnd;
  if (head.id == kIdTEVP) {
    // A second reader looks ahead so r_ keeps its place; the end grows over each following TBEV
    // block that lies wholly inside the file, while a TEVS head is taken alone.
    BlockReader scan(r_.Source());
    BlockHead next;
    while (scan.Seek(end) && scan.PeekHead(next) == kFileOk && next.id == kIdTBEV && next.End() <= r_.Size())
      end = next.End();
  }
  if (!events_) {
    // No recorder to take them: the events are lost, and the user is told so.
    ShowWarning(kEventBlockFailedText);
    r_.Seek(end);
    return kFileNoRecorder;
  }
  // The range from the head's first byte to the found end is read with ReadAt, which leaves r_
  // where it was.
  std::vector<uint8_t> bytes(size_t(end - head.offset));
  if (!r_.Source().ReadAt(head.offset, bytes.data(), bytes.size())) return kFileShortRead;
  size_t used = 0;
  const int32_t s = events_->LoadEvents(bytes, used);
  // The reader resumes at offset + used, so LoadEvents may take less than the scanned range; any
  // TBEV segments it leaves are then met by BlockLoop as stray runs.
  if (s == kFileOk && used > 0 && used <= bytes.size()) {
    r_.Seek(head.offset + used);
    eventsRead = true;
    return kFileOk;
  }
  ShowWarning(kEventBlockFailedText);
  events_->DiscardEvents();
  eventsRead = false;
  // The failed head takes its segments with it.
  r_.Seek(end);
  // LoadEvents reporting Ok with an unusable length counts as bad size.
  return s == kFileOk ? kFileBadSize : s;
}

int32_t Loader::BlockLoop() {
  // A failure stays the result; a skipped block counts only when it was the last one (a
  // thumbnail in front of the layers is no error, a file that ends with one is).
  int32_t failure = kFileOk, last = kFileOk;
  auto result = [&] { return failure != kFileOk ? failure : last; };
  int32_t unknown = 0;
  uint32_t lastUnknown = 0;
  while (!r_.AtEnd()) {
    BlockHead head;
    if (r_.ReadHead(head) != kFileOk) {
      if (failure == kFileOk) failure = kFileShortRead;
      return result();
    }
    int32_t s = kFileOk;
    bool consumed = false;  // the handler left the position after what it read
    switch (head.id) {
      case kIdTLYR:
        ++layersMet;
        s = ReadLayer(head);
        if (s != kFileOk) ShowWarning(FormatText(kBlockLoadFailedFormat, kLayerWordHalf, int(s)));
        break;
      case kIdTMSK:
        ++masksMet;
        s = ReadMask(head);
        if (s != kFileOk) ShowWarning(FormatText(kBlockLoadFailedFormat, kMaskWordHalf, int(s)));
        break;
      case kIdTEVP:
      case kIdTEVS:
        s = ReadEventBlocks(head);
        // Past-end and short-read returns happen before ReadEventBlocks moves the reader, so those
        // cases fall through to seeking past the head's own size.
        consumed = s != kFilePastEnd && s != kFileShortRead;
        break;
      case kIdTTNL:
        s = kFileThumbnailSkipped;
        break;
      case kIdTBIM:
      case kIdTBMK:
      case kIdTBEV:
        s = kFileStrayRun;
        break;
      default:
        s = kFileBadId;
        ++unknown;
        lastUnknown = head.id;
        break;
    }
    last = s;
    // A status IsSkipStatus accepts only marks the block as skipped; the first other error stays
    // the failure of the whole load.
    if (s != kFileOk && !IsSkipStatus(s) && failure == kFileOk) failure = s;
    if (s == kFileOk || consumed) continue;
    // The next block starts after this one's size; a size cannot point backwards since it is
    // unsigned and counted from past the head.
    const uint64_t next = head.End();
    // After a failed layer or mask the reader goes back to the end of its head block, so the run
    // blocks that follow are met next as stray runs and skipped one by one by their sizes.
    if (next > r_.Size() || !r_.Seek(next)) {
      if (failure == kFileOk) failure = next > r_.Size() ? kFilePastEnd : kFileSeekFailed;
      break;
    }
  }
  // Unknown blocks are reported once, with their count and the last unknown id.
  if (unknown > 0)
    ShowWarning(FormatText(kUnknownBlocksFormat, int(unknown), BlockIdText(lastUnknown).c_str()));
  return result();
}

void Loader::Finish() {
  // The counters that name new layers and masks.
  if (h_.flags & kNativeLayerFields)
    paper_.LayerList().NameLayer(-1, int32_t(h_.layerCounter) - paper_.Layers().NameCounter());
  if (h_.flags & kNativeMaskFields) paper_.MaskList().SetNameCounter(h_.maskCounter);
  // A file that delivered no layers still gets one paper-sized normal layer, opaque when the paper
  // colour is on and transparent otherwise.
  if (paper_.LayerCount() == 0) {
    const int32_t at = paper_.AddLayer(0, paper_.Size(), true, 255, kModeNormal);
    if (at >= 0) {
      paper_.LayerList().NameLayer(at, 1);
      CLayerData& l = *paper_.Layer(at);
      l.SetNeutral();
      l.SetAlpha(paper_.PaperColorOn() ? 255 : 0);
      l.RenderThumbnail();
    }
  }
  if (!masks.empty()) {
    // The active mask is limited to the masks read: header index 5 with three masks gives 2.
    const int32_t active = std::min<int32_t>(h_.activeMask, int32_t(masks.size()) - 1);
    int32_t otherActive = active;
    paper_.MaskList().SwapMasks(masks, otherActive);
    masks.clear();
    paper_.MaskList().Activate(active);
    paper_.MaskList().RefreshAllThumbnails();
    paper_.RestoreSelectionSwitches((h_.flags & kNativeSelectionShown) != 0,
                                    (h_.flags & kNativeSelectionEnabled) != 0);
    if (paper_.SelectionVisible()) paper_.MaskList().BuildOutline(active);
  }
  // The active indices are taken as far as the file delivered them.
  const int32_t activeLayer = std::clamp<int32_t>(h_.activeLayer, 0, paper_.LayerCount() - 1);
  // The active layer index is clamped to the layers present.
  paper_.ActivateLayer(flow_, activeLayer);
  flow_.FitToLayers(false);
  paper_.RecompositeAll(true);
  paper_.UpdateThumbnails(false, -1, paper_.Bounds());
}

}  // namespace

NativeLoadResult ReadNativeFile(const IByteSource& source, TPaper& paper, TFlowImage& flow,
                                INativeEventData* events, const std::string& title,
                                INativeProgress* progressTo) {
  NativeLoadResult result;
  FileProgress progress(progressTo);
  // The journal is detached for the load and put back on every way out, the exception handlers
  // included.
  IPaperJournal* journal = paper.JournalSink();
  try {
    BlockReader r(source);
    NativeHeader h;
    result.status = ReadNativeHeader(r, h);
    if (result.status != kFileOk) return result;
    progress.Begin(
        kLoadingTitleFormat, title,
        ((h.flags & kNativeLayers) ? h.layerCount : 0) + ((h.flags & kNativeMasks) ? h.maskCount : 0));
    // Nothing of the loading is an operation to record.
    paper.SetJournal(nullptr);
    const bool transparent = (h.flags & kNativeTransparentPaper) != 0;
    // A header dpi of 0 reaches NewPaper as 72; SetDpi then stores the header value as it is, 0
    // included.
    if (!paper.NewPaper(title, flow, transparent, transparent, h.dpi > 0 ? h.dpi : 72, {h.width, h.height})) {
      paper.SetJournal(journal);
      result.status = kFileNoMemory;
      return result;
    }
    paper.SetDpi(h.dpi);
    // Layer 0 of the new paper is removed before the file's layers are inserted at their recorded
    // indices; if none are read, Finish adds a plain one.
    paper.LayerList().Delete(0);
    paper.RestoreCanvas(h.paperColour, (h.flags & kNativeChecker) != 0);
    Loader loader(r, paper, flow, events, h, progress);
    int32_t status = loader.BlockLoop();
    // Counts that disagree with the header mean blocks went missing or were added.
    if (((h.flags & kNativeLayerFields) && loader.layersMet != h.layerCount) ||
        ((h.flags & kNativeMaskFields) && loader.masksMet != h.maskCount))
      status = WorseStatus(status, kFileBadSize);
    // Errors are shown, yet the loaded parts are still finished and kept, and opened is reported
    // true even with a failing status.
    if (status != kFileOk) ShowWarning(FormatText(kLoadErrorFormat, int(status)));
    loader.Finish();
    paper.SetJournal(journal);
    result.opened = true;
    result.status = status;
    if (events) events->LoadFinished(loader.eventsRead);
    return result;
  } catch (const std::bad_alloc&) {
    paper.SetJournal(journal);
    result.status = kFileNoMemory;
  } catch (const std::exception&) {
    paper.SetJournal(journal);
    result.status = kFileException;
  }
  result.opened = false;
  return result;
}

NativeLoadResult LoadNativeFile(const std::string& path, TPaper& paper, TFlowImage& flow,
                                INativeEventData* events, INativeProgress* progress) {
  WaitCursor busy;
  FileSource source;
  NativeLoadResult result;
  result.status = source.Open(path);
  if (result.status != kFileOk) return result;
  return ReadNativeFile(source, paper, flow, events, FileNameOf(path), progress);
}

// --- thumbnails of files -------------------------------------------------------------------------

namespace {

// Walks the blocks from the reader's position, stepping over each by its size; a TTNL block must
// be colour and at most 256 on a side. A block of another format, or one refused only for its
// format, is passed over; any other read error ends the search.
int32_t FirstColourThumbnail(BlockReader& r, TMTC& image) {
  while (!r.AtEnd()) {
    BlockHead head;
    if (const int32_t s = r.PeekHead(head); s != kFileOk) return s;
    if (head.End() > r.Size()) return kFilePastEnd;
    if (head.id == kIdTTNL) {
      ImageDescriptor d;
      std::vector<uint8_t> pixels;
      const int32_t s = ReadImageBlock(r, d, pixels, kThumbnailBox);
      if (s == kFileOk && d.format == kImageColour) {
        if (!image.Resize(d.width, d.height)) return kFileNoMemory;
        ByteReader p(pixels.data(), pixels.size());
        for (int32_t y = 0; y < d.height; ++y)
          for (int32_t x = 0; x < d.width; ++x) *image.Pixel(x, y) = p.u32();
        return kFileOk;
      }
      if (s != kFileOk && s != kFileBadFormat) return s;
    }
    // ReadImageBlock leaves the reader past the block on success and at its start on failure;
    // seeking to the block end covers both.
    r.Seek(head.End());
  }
  return kFileThumbnailSkipped;
}

}  // namespace

int32_t ReadThumbnailFrom(const IByteSource& source, TMTC& image, int32_t& width, int32_t& height) {
  try {
    BlockReader r(source);
    BlockHead first;
    if (const int32_t s = r.PeekHead(first); s != kFileOk) return s;
    // A native file: the header comes first, and the size returned is the header's.
    if (first.id == kIdTPIM) {
      NativeHeader h;
      if (const int32_t s = ReadNativeHeader(r, h); s != kFileOk) return s;
      const int32_t s = FirstColourThumbnail(r, image);
      if (s != kFileOk) return s;
      width = h.width;
      height = h.height;
      return kFileOk;
    }
    // An event file: an optional thumbnail, then the event block that gives the picture size.
    BlockHead head = first;
    // An event file may begin with a thumbnail block; the head after it is read through a second
    // reader, leaving r where it was.
    if (head.id == kIdTTNL) {
      if (head.End() > r.Size()) return kFilePastEnd;
      BlockReader at(source);
      at.Seek(head.End());
      if (const int32_t s = at.PeekHead(head); s != kFileOk) return s;
    }
    if (head.id != kIdTEVP && head.id != kIdTEVS) return kFileBadId;
    uint8_t size[8];
    // The first 8 body bytes of the event head hold the picture width and height as two i32
    // values; width and height are set only when a thumbnail is also found.
    if (!source.ReadAt(head.offset + 8, size, sizeof size)) return kFileShortRead;
    ByteReader sr(size, sizeof size);
    const int32_t w = sr.i32(), h = sr.i32();
    const int32_t s = FirstColourThumbnail(r, image);
    if (s != kFileOk) return s;
    width = w;
    height = h;
    return kFileOk;
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  }
}

int32_t ReadFileThumbnail(const std::string& path, TMTC& image, int32_t& width, int32_t& height) {
  FileSource source;
  if (const int32_t s = source.Open(path); s != kFileOk) return s;
  return ReadThumbnailFrom(source, image, width, height);
}

}  // namespace tintara
