// Writing a picture as a Photoshop document.
#include <algorithm>
#include <filesystem>
#include <new>

#include "document/Paper.h"
#include "files/FileProgress.h"
#include "files/GraphicsLib.h"
#include "files/ImageBlock.h"
#include "files/PsdFile.h"
#include "pixel/Bmp.h"
#include "pixel/ByteIO.h"
#include "pixel/DibCore.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// Rows wider than this could pack to more than a 16-bit count holds; they go raw.
constexpr int32_t kMaxPackedWidth = 65000;
// Extra channels beside RGB that the readers of the generations written for take.
constexpr int32_t kMaxTotalChannels = 24;
constexpr size_t kFlushBytes = size_t(1) << 20;
// The preview other programs show before opening: the picture fitted into this box.
constexpr int32_t kPreviewBox = 128;
constexpr uint16_t kPreviewResource = 1036;
// Layer channels in file order: transparency, red, green, blue, with the byte each takes
// from a 0xAARRGGBB pixel.
constexpr struct {
  int16_t id;
  int32_t byte;
} kLayerChannels[] = {{-1, 3}, {0, 2}, {1, 1}, {2, 0}};

// Big-endian bytes gathered and handed to the sink in large pieces; fields written earlier
// are patched in place once their values are known.
class PsdOut {
 public:
  explicit PsdOut(IBlockSink& sink) : sink_(sink) {}
  uint64_t Pos() const { return sink_.Position() + bytes.size(); }
  ByteWriter Writer() { return ByteWriter(bytes, ByteOrder::kBig); }
  void Flush(bool always = false) {
    if (bytes.empty() || (!always && bytes.size() < kFlushBytes)) return;
    ok = ok && sink_.Write(bytes);
    bytes.clear();
  }
  void Patch(uint64_t at, const std::vector<uint8_t>& value) {
    Flush(true);
    ok = ok && sink_.WriteAt(at, value.data(), value.size());
  }
  void Patch32(uint64_t at, uint32_t v) {
    std::vector<uint8_t> b;
    ByteWriter(b, ByteOrder::kBig).u32(v);
    Patch(at, b);
  }

  std::vector<uint8_t> bytes;
  bool ok = true;

 private:
  IBlockSink& sink_;
};

// The rows of one channel, PackBits-compressed with their counts in front, or raw when rows
// are too wide for the counts. The counts are patched in once the rows are written.
class ChannelWriter {
 public:
  ChannelWriter(PsdOut& out, int64_t rows, int32_t width) : out_(out), packed_(width <= kMaxPackedWidth) {
    ByteWriter w = out.Writer();
    w.u16(packed_ ? 1 : 0);
    countsAt_ = out.Pos();
    if (packed_) {
      counts_.reserve(size_t(rows));
      w.zeros(size_t(rows) * 2);
    }
  }
  void Row(const uint8_t* row, int32_t n) {
    const size_t before = out_.bytes.size();
    if (packed_) {
      PackBitsRow(row, n, out_.bytes);
      counts_.push_back(uint16_t(out_.bytes.size() - before));
    } else {
      out_.bytes.insert(out_.bytes.end(), row, row + n);
    }
    out_.Flush();
  }
  void Finish() {
    if (!packed_) return;
    std::vector<uint8_t> b;
    ByteWriter w(b, ByteOrder::kBig);
    for (const uint16_t c : counts_) w.u16(c);
    out_.Patch(countsAt_, b);
  }

 private:
  PsdOut& out_;
  bool packed_;
  uint64_t countsAt_ = 0;
  std::vector<uint16_t> counts_;
};

// A Pascal string padded so that it and its length byte take a multiple of `pad` bytes.
void PascalString(ByteWriter& w, const std::string& s, size_t pad) {
  w.u8(uint8_t(s.size()));
  w.bytes(s.data(), s.size());
  w.zeros((pad - (s.size() + 1) % pad) % pad);
}

void UnicodeString(ByteWriter& w, const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  w.u32(uint32_t(units.size()));
  for (const char16_t c : units) w.u16(uint16_t(c));
}

void TaggedBlock(ByteWriter& w, const char (&key)[5], const std::vector<uint8_t>& data) {
  w.u32(kPsd8BIM);
  w.u32(PsdKey(key));
  w.u32(uint32_t(data.size()));
  w.bytes(data.data(), data.size());
}

void Resource(ByteWriter& w, uint16_t id, const std::vector<uint8_t>& data) {
  w.u32(kPsd8BIM);
  w.u16(id);
  w.u16(0);  // an empty name, padded
  w.u32(uint32_t(data.size()));
  w.bytes(data.data(), data.size());
  if (data.size() & 1) w.u8(0);
}

class PsdWriter {
 public:
  PsdWriter(IBlockSink& sink, TPaper& paper, int32_t version, FileProgress& progress)
      : out_(sink), paper_(paper), unicode_(version >= kPsdUnicodeVersion), progress_(progress) {}

  int32_t Write(const std::vector<const CMaskData*>& masks);

 private:
  void Resources(const std::vector<const CMaskData*>& masks, const TTC& picture);
  void Preview(ByteWriter& section, const TTC& picture);
  int32_t LayerSection();
  std::vector<uint8_t> Record(const CLayerData& layer, std::vector<uint64_t>& lengthsAt);
  int32_t LayerChannels(const CLayerData& layer, const std::vector<uint64_t>& lengthsAt);
  int32_t MergedImage(const std::vector<const CMaskData*>& masks, const TTC& picture);

  PsdOut out_;
  TPaper& paper_;
  bool unicode_;
  FileProgress& progress_;
};

// The flat picture fitted into the preview box (a smaller one keeps its size), as JPEG in the
// thumbnail resource. A preview that cannot be made is left out: it is no part of the picture.
void PsdWriter::Preview(ByteWriter& section, const TTC& picture) {
  const int32_t W = picture.Width(), H = picture.Height();
  const int32_t longer = std::max(W, H);
  const int32_t w = longer <= kPreviewBox ? W : std::max(1, int32_t(int64_t(W) * kPreviewBox / longer));
  const int32_t h = longer <= kPreviewBox ? H : std::max(1, int32_t(int64_t(H) * kPreviewBox / longer));
  TMTC preview;
  std::vector<uint8_t> jpeg;
  if (!preview.Resize(w, h)) return;
  AverageInto(picture, preview);
  if (JpegEncode(MakeDibHeader(w, h, paper_.Dpi()), preview, JpegOptions{}, jpeg) != GfxResult::Ok) return;
  std::vector<uint8_t> data;
  ByteWriter d(data, ByteOrder::kBig);
  const uint32_t rowBytes = (uint32_t(w) * 24 + 31) / 32 * 4;
  d.u32(1);  // JPEG, RGB
  d.u32(uint32_t(w));
  d.u32(uint32_t(h));
  d.u32(rowBytes);
  d.u32(rowBytes * uint32_t(h));
  d.u32(uint32_t(jpeg.size()));
  d.u16(24);
  d.u16(1);
  d.bytes(jpeg.data(), jpeg.size());
  Resource(section, kPreviewResource, data);
}

void PsdWriter::Resources(const std::vector<const CMaskData*>& masks, const TTC& picture) {
  std::vector<uint8_t> section, data;
  ByteWriter s(section, ByteOrder::kBig);
  ByteWriter d(data, ByteOrder::kBig);
  // The resolution in pixels per inch, 16.16, shown in inches.
  const uint32_t dpi = uint32_t(std::clamp(paper_.Dpi() > 0 ? paper_.Dpi() : 72, 1, 0xFFFF)) << 16;
  for (int k = 0; k < 2; ++k) {
    d.u32(dpi);
    d.u16(1);
    d.u16(1);
  }
  Resource(s, 1005, data);
  data.clear();
  d.u16(uint16_t(std::max(0, paper_.ActiveIndex())));
  Resource(s, 1024, data);
  if (!masks.empty()) {
    data.clear();
    for (const CMaskData* m : masks) PascalString(d, CutUtf8(m->displayName, 255), 1);
    Resource(s, 1006, data);
    if (unicode_) {
      data.clear();
      for (const CMaskData* m : masks) UnicodeString(d, m->displayName);
      Resource(s, 1045, data);
    }
  }
  Preview(s, picture);
  ByteWriter w = out_.Writer();
  w.u32(uint32_t(section.size()));
  w.bytes(section.data(), section.size());
}

std::vector<uint8_t> PsdWriter::Record(const CLayerData& l, std::vector<uint64_t>& lengthsAt) {
  std::vector<uint8_t> rec, extra;
  ByteWriter w(rec, ByteOrder::kBig);
  const SPixRect b = l.Bounds();
  w.i32(b.y);
  w.i32(b.x);
  w.i32(b.Bottom());
  w.i32(b.Right());
  w.u16(4);
  for (const auto& c : kLayerChannels) {
    w.i16(c.id);
    lengthsAt.push_back(out_.Pos() + rec.size());
    w.u32(0);
  }
  w.u32(kPsd8BIM);
  // Dither is the dissolve mode, whose amount is the opacity.
  w.u32(l.ditherOn ? kPsdDissolveKey : PsdKeyOfMode(l.Mode()));
  w.u8(l.ditherOn ? l.ditherAmount : l.opacity);
  w.u8(0);
  w.u8(uint8_t(8 | (l.visible ? 0 : 2) | (l.protectAlpha ? 1 : 0)));
  w.u8(0);
  ByteWriter x(extra, ByteOrder::kBig);
  x.u32(0);  // no layer mask
  x.u32(0);  // no blending ranges
  PascalString(x, CutUtf8(l.name, 255), 4);
  if (unicode_) {
    std::vector<uint8_t> data;
    ByteWriter d(data, ByteOrder::kBig);
    UnicodeString(d, l.name);
    if (data.size() & 2) d.u16(0);
    TaggedBlock(x, "luni", data);
    data.clear();
    d.u32(uint32_t(l.id + 1));
    TaggedBlock(x, "lyid", data);
  }
  w.u32(uint32_t(extra.size()));
  w.bytes(extra.data(), extra.size());
  return rec;
}

int32_t PsdWriter::LayerChannels(const CLayerData& l, const std::vector<uint64_t>& lengthsAt) {
  const CBlockVMTC& store = *l.pixels;
  const int32_t w = store.Width(), h = store.Height();
  std::vector<uint8_t> row(static_cast<size_t>(w));
  for (size_t k = 0; k < 4; ++k) {
    const uint64_t start = out_.Pos();
    ChannelWriter channel(out_, h, w);
    for (int32_t y = 0; y < h; ++y) {
      store.ReadRowChannel(y, kLayerChannels[k].byte, row.data(), w);
      channel.Row(row.data(), w);
    }
    channel.Finish();
    const uint64_t length = out_.Pos() - start;
    if (length > kMax32) return kFileTooLarge;
    out_.Patch32(lengthsAt[k], uint32_t(length));
  }
  return kFileOk;
}

int32_t PsdWriter::LayerSection() {
  const uint64_t sectionAt = out_.Pos();
  ByteWriter w = out_.Writer();
  w.u32(0);  // the section's length
  w.u32(0);  // the layer info's length
  w.i16(int16_t(paper_.LayerCount()));
  std::vector<std::vector<uint64_t>> lengthsAt(size_t(paper_.LayerCount()));
  for (int32_t i = 0; i < paper_.LayerCount(); ++i) {
    const std::vector<uint8_t> rec = Record(*paper_.Layer(i), lengthsAt[size_t(i)]);
    out_.Writer().bytes(rec.data(), rec.size());
  }
  for (int32_t i = 0; i < paper_.LayerCount(); ++i) {
    const CLayerData& l = *paper_.Layer(i);
    progress_.Text(kSavingStepFormat, l.name);
    if (const int32_t s = LayerChannels(l, lengthsAt[size_t(i)]); s != kFileOk) return s;
    // Reading the rows may have left uniform tiles behind.
    l.pixels->Compact();
    progress_.Step();
  }
  if ((out_.Pos() - sectionAt) & 1) out_.Writer().u8(0);
  const uint64_t infoLength = out_.Pos() - sectionAt - 8;
  out_.Writer().u32(0);  // no global layer mask
  const uint64_t sectionLength = out_.Pos() - sectionAt - 4;
  if (sectionLength > kMax32) return kFileTooLarge;
  out_.Patch32(sectionAt, uint32_t(sectionLength));
  out_.Patch32(sectionAt + 4, uint32_t(infoLength));
  return kFileOk;
}

int32_t PsdWriter::MergedImage(const std::vector<const CMaskData*>& masks, const TTC& picture) {
  const int32_t W = paper_.Width(), H = paper_.Height();
  std::vector<uint8_t> row(static_cast<size_t>(W));
  ChannelWriter merged(out_, int64_t(H) * (3 + int64_t(masks.size())), W);
  for (int32_t shift = 16; shift >= 0; shift -= 8)
    for (int32_t y = 0; y < H; ++y) {
      const uint32_t* p = picture.Row32(y);
      for (int32_t x = 0; x < W; ++x) row[size_t(x)] = uint8_t(p[x] >> shift);
      merged.Row(row.data(), W);
    }
  progress_.Step();
  // Each mask as a plane of the picture's size, zero where it has no values.
  TChannel plane;
  if (!plane.Resize(W, 1)) return kFileNoMemory;
  for (const CMaskData* m : masks) {
    progress_.Text(kSavingStepFormat, m->displayName);
    for (int32_t y = 0; y < H; ++y) {
      std::fill_n(plane.Row8(0), W, uint8_t(0));
      m->channel->ReadRect(plane, {0, 0}, false, 255, {m->offsetX, y + m->offsetY, W, 1});
      merged.Row(plane.Row8(0), W);
    }
    progress_.Step();
  }
  merged.Finish();
  return kFileOk;
}

int32_t PsdWriter::Write(const std::vector<const CMaskData*>& masks) {
  ByteWriter w = out_.Writer();
  w.u32(kPsdSignature);
  w.u16(1);
  w.zeros(6);
  w.u16(uint16_t(3 + masks.size()));
  w.u32(uint32_t(paper_.Height()));
  w.u32(uint32_t(paper_.Width()));
  w.u16(8);
  w.u16(kPsdRgb);
  w.u32(0);  // no colour-mode data
  // The merged image and the preview come from one flat picture.
  TTC picture;
  if (!paper_.FlatPicture(picture)) return kFileNoMemory;
  Resources(masks, picture);
  if (const int32_t s = LayerSection(); s != kFileOk) return s;
  if (const int32_t s = MergedImage(masks, picture); s != kFileOk) return s;
  out_.Flush(true);
  return out_.ok ? kFileOk : kFileShortWrite;
}

// The masks written as extra channels: those that hold a selection, as many as fit.
std::vector<const CMaskData*> MasksWritten(const TPaper& paper) {
  std::vector<const CMaskData*> masks;
  for (int32_t i = 0; i < paper.Masks().Count() && int32_t(masks.size()) < kMaxTotalChannels - 3; ++i)
    if (paper.Masks().HasChannel(i)) masks.push_back(paper.Masks().At(i));
  return masks;
}

}  // namespace

std::string PsdSaveFailedMessage(int32_t status) {
  return FormatText(kPsdSaveFailedFormat, kPsdSaveFailedWord, int(status));
}

int32_t WritePsdFile(IBlockSink& sink, TPaper& paper, int32_t version, INativeProgress* progressTo,
                     const std::string& fileName) {
  FileProgress progress(progressTo);
  try {
    if (paper.LayerCount() < 1 || paper.LayerCount() > 0x7FFF) return kFileBadSize;
    const std::vector<const CMaskData*> masks = MasksWritten(paper);
    progress.Begin(kSavingTitleFormat, fileName, paper.LayerCount() + 1 + int32_t(masks.size()));
    PsdWriter writer(sink, paper, version, progress);
    return writer.Write(masks);
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  } catch (const std::exception&) {
    return kFileException;
  }
}

int32_t SavePsdFile(const std::string& path, TPaper& paper, int32_t version, bool overwrite,
                    INativeProgress* progress) {
  std::error_code ec;
  if (!overwrite && std::filesystem::exists(path, ec)) return kFileExists;
  WaitCursor busy;
  AtomicFileSink sink;
  if (sink.Open(path) != kFileOk) return kPsdOpenFailed;
  const int32_t s = WritePsdFile(sink, paper, version, progress, FileNameOf(path));
  if (s != kFileOk) {
    sink.Abort();
    return s;
  }
  return sink.Commit();
}

}  // namespace tintara
