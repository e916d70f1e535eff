#include "files/PsdCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pixel/ByteIO.h"
#include "platform/TextCodec.h"

namespace tintara {

namespace {

// The keys of the modes 0..21, in mode order.
constexpr uint32_t kModeKeys[] = {
    PsdKey("mul "), PsdKey("lddg"), PsdKey("fsub"), PsdKey("norm"), PsdKey("scrn"), PsdKey("over"),
    PsdKey("hLit"), PsdKey("sLit"), PsdKey("diff"), PsdKey("smud"), PsdKey("dark"), PsdKey("lite"),
    PsdKey("idiv"), PsdKey("div "), PsdKey("hue "), PsdKey("sat "), PsdKey("colr"), PsdKey("lum "),
    PsdKey("lbrn"), PsdKey("lLit"), PsdKey("vLit"), PsdKey("pLit")};
constexpr int32_t kNormal = 3;

// Sequential reads of a range of a source through a window, so that walking records and rows
// costs one read call per window, not one per field. Reads past the range fail and leave ok()
// false; numbers are big-endian.
class SourceCursor {
 public:
  SourceCursor(const IByteSource& source, uint64_t pos, uint64_t end, size_t window = 8192)
      : src_(&source), pos_(pos), end_(std::min(end, source.Size())), window_(window) {}

  // The same position, reading no further than `end`.
  SourceCursor Until(uint64_t end) const {
    SourceCursor c = *this;
    c.end_ = std::min(end, end_);
    return c;
  }
  bool ok() const { return ok_; }
  uint64_t Pos() const { return pos_; }
  uint64_t End() const { return end_; }
  uint64_t Left() const { return pos_ < end_ ? end_ - pos_ : 0; }
  void Seek(uint64_t pos) {
    if (pos > end_) ok_ = false;
    pos_ = std::min(pos, end_);
  }
  void Skip(uint64_t n) {
    if (n > Left()) ok_ = false;
    pos_ += std::min(n, Left());
  }
  // Up to n bytes; how many there were.
  size_t ReadSome(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      size_t have = 0;
      const uint8_t* p = Chunk(n - done, have);
      if (have == 0) break;
      std::memcpy(out + done, p, have);
      done += have;
    }
    return done;
  }
  bool Read(void* out, size_t n) {
    if (n > Left() || ReadSome(static_cast<uint8_t*>(out), n) != n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  uint32_t Number(int n) {
    uint8_t b[4] = {};
    if (!Read(b, size_t(n))) return 0;
    return ByteReader(b, sizeof b, ByteOrder::kBig).u32() >> (8 * (4 - n));
  }
  uint8_t u8() { return uint8_t(Number(1)); }
  uint16_t u16() { return uint16_t(Number(2)); }
  uint32_t u32() { return Number(4); }
  // The buffered bytes at the position, at most `want` of them, taken; none at the end or
  // when the source fails.
  const uint8_t* Chunk(size_t want, size_t& have) {
    have = 0;
    if (Left() == 0) return nullptr;
    if (pos_ < bufAt_ || pos_ >= bufAt_ + buf_.size()) {
      const size_t n = size_t(std::min<uint64_t>(window_, Left()));
      buf_.resize(n);
      if (!src_->ReadAt(pos_, buf_.data(), n)) {
        buf_.clear();
        ok_ = false;
        return nullptr;
      }
      bufAt_ = pos_;
    }
    const size_t at = size_t(pos_ - bufAt_);
    have = std::min(want, buf_.size() - at);
    pos_ += have;
    return buf_.data() + at;
  }

 private:
  const IByteSource* src_;
  uint64_t pos_, end_;
  size_t window_;
  std::vector<uint8_t> buf_;
  uint64_t bufAt_ = 0;
  bool ok_ = true;
};

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// A UTF-16 text of `count` units at the cursor (as 'luni' and the alpha names keep it).
std::string ReadUtf16(SourceCursor& c, uint64_t count) {
  std::u16string units;
  units.reserve(size_t(count));
  for (uint64_t i = 0; i < count && c.ok(); ++i) units += char16_t(c.u16());
  return Utf16ToUtf8(units);
}

// --- resources -----------------------------------------------------------------------------

constexpr uint64_t kMaxResourceRead = 1 << 20;

// Alpha channel names: Pascal strings (1006) or UTF-16 strings with their counts (1045).
std::vector<std::string> AlphaNames(SourceCursor& c, bool unicode) {
  std::vector<std::string> names;
  while (c.Left() > 0 && c.ok()) {
    if (unicode) {
      if (c.Left() < 4) break;
      const uint64_t count = std::min<uint64_t>(c.u32(), c.Left() / 2);
      std::string name = ReadUtf16(c, count);
      // Photoshop counts the terminating zero.
      while (!name.empty() && name.back() == '\0') name.pop_back();
      names.push_back(std::move(name));
    } else {
      std::string bytes(c.u8(), '\0');
      if (!c.Read(bytes.data(), bytes.size())) break;
      names.push_back(PsdTextToUtf8(bytes));
    }
  }
  return names;
}

void ReadResources(const IByteSource& src, uint64_t start, uint64_t end, PsdDocument& doc) {
  SourceCursor c(src, start, end);
  std::vector<std::string> pascalNames, unicodeNames;
  while (c.Left() >= 12 && c.ok()) {
    c.u32();  // the signature: '8BIM', or another program's
    const uint16_t id = c.u16();
    c.Skip(c.u8() | 1);  // the name with its length byte, padded to even
    const uint32_t size = c.u32();
    if (!c.ok() || size > c.Left()) return;
    const uint64_t next = c.Pos() + size + (size & 1);
    SourceCursor data(src, c.Pos(), c.Pos() + std::min<uint64_t>(size, kMaxResourceRead));
    if (id == 1005 && size >= 16) {
      const uint32_t hRes = data.u32();
      // 16.16 pixels per inch whatever the unit that follows: it only says how it is shown.
      const double dpi = hRes / 65536.0;
      const auto rounded = int64_t(dpi + 0.5);
      if (data.ok() && rounded >= 1 && rounded <= 65535) doc.dpi = int32_t(rounded);
    } else if (id == 1024 && size >= 2) {
      doc.targetLayer = data.u16();
    } else if (id == 1006) {
      pascalNames = AlphaNames(data, false);
    } else if (id == 1045) {
      unicodeNames = AlphaNames(data, true);
    }
    c.Seek(next);
  }
  doc.alphaNames = unicodeNames.empty() ? pascalNames : unicodeNames;
}

// --- layer records -------------------------------------------------------------------------

bool IsBlockSignature(uint32_t sig) { return sig == kPsd8BIM || sig == PsdKey("8B64"); }

// The tagged blocks at the end of a record's extra data: the long name, the folder kind and
// the layer's number.
void ReadTaggedBlocks(SourceCursor& c, uint64_t end, PsdLayer& layer) {
  while (c.ok() && c.Pos() + 12 <= end) {
    // Writers pad blocks to 2 or 4 bytes without saying so in every case: find the next one.
    uint32_t sig = c.u32();
    for (int pad = 0; pad < 3 && !IsBlockSignature(sig) && c.Pos() + 9 <= end; ++pad) sig = sig << 8 | c.u8();
    if (!IsBlockSignature(sig)) return;
    const uint32_t key = c.u32();
    const uint32_t length = c.u32();
    if (!c.ok() || length > end - std::min(end, c.Pos())) return;
    const uint64_t next = c.Pos() + length;
    if (key == PsdKey("luni") && length >= 4) {
      const uint64_t count = std::min<uint64_t>(c.u32(), (length - 4) / 2);
      layer.longName = ReadUtf16(c, count);
      layer.hasLongName = c.ok();
    } else if ((key == PsdKey("lsct") || key == PsdKey("lsdk")) && length >= 4) {
      const uint32_t type = c.u32();
      layer.section = type == 1   ? PsdSection::kOpenFolder
                      : type == 2 ? PsdSection::kClosedFolder
                      : type == 3 ? PsdSection::kDivider
                                  : PsdSection::kLayer;
    } else if (key == PsdKey("lyid") && length >= 4) {
      layer.number = int32_t(c.u32() & 0x7FFFFFFF);
    }
    c.Seek(next);
  }
}

// One layer record; a status when it cannot be read (the records after it cannot be found).
int32_t ReadRecord(SourceCursor& c, PsdLayer& layer) {
  layer.top = int32_t(c.u32());
  layer.left = int32_t(c.u32());
  layer.bottom = int32_t(c.u32());
  layer.right = int32_t(c.u32());
  const uint16_t n = c.u16();
  if (!c.ok()) return kFilePastEnd;
  if (n > kPsdMaxChannels) return kFileBadDescriptor;
  layer.channels.resize(n);
  for (PsdChannel& ch : layer.channels) {
    ch.id = int16_t(c.u16());
    ch.length = c.u32();
  }
  const uint32_t sig = c.u32();
  layer.key = c.u32();
  layer.opacity = c.u8();
  c.u8();  // clipping
  layer.flags = c.u8();
  c.u8();
  const uint32_t extra = c.u32();
  if (!c.ok()) return kFilePastEnd;
  if (!IsBlockSignature(sig)) return kFileBadId;
  if (extra > c.Left()) return kFilePastEnd;
  const uint64_t end = c.Pos() + extra;
  // Inside the extra data: mask data, blending ranges, the Pascal name, tagged blocks.
  SourceCursor x = c.Until(end);
  c.Seek(end);
  x.Skip(x.u32());
  x.Skip(x.u32());
  const uint8_t nameLength = x.u8();
  std::string name(nameLength, '\0');
  if (x.ok() && x.Read(name.data(), name.size())) {
    layer.name = PsdTextToUtf8(name);
    // The name with its length byte is padded to a multiple of 4.
    x.Skip(std::min<uint64_t>((4 - (nameLength + 1) % 4) % 4, x.Left()));
    ReadTaggedBlocks(x, end, layer);
  }
  if (layer.bottom < layer.top || layer.right < layer.left) layer.status = kFileLayerGeometry;
  return kFileOk;
}

// Places each channel's data after the records; a channel that runs past the section cannot
// be read, nor can any after it.
void LocateChannels(std::vector<PsdLayer>& layers, uint64_t pos, uint64_t end) {
  for (PsdLayer& layer : layers)
    for (PsdChannel& ch : layer.channels) {
      ch.offset = pos;
      if (pos > end || ch.length > end - pos) {
        ch.length = 0;
        pos = end + 1;
        layer.status = kFilePastEnd;
        continue;
      }
      pos += ch.length;
    }
}

void ReadLayerSection(const IByteSource& src, uint64_t start, uint64_t end, PsdDocument& doc) {
  if (start == end) return;  // a document without layers may leave the section out
  SourceCursor c(src, start, end);
  const uint32_t infoLength = c.u32();
  if (!c.ok()) {
    doc.layerStatus = kFilePastEnd;
    return;
  }
  if (infoLength == 0) return;
  if (infoLength > c.Left()) {
    doc.layerStatus = kFilePastEnd;
    return;
  }
  const uint64_t infoEnd = c.Pos() + infoLength;
  SourceCursor r(src, c.Pos(), infoEnd);
  const auto count = int16_t(r.u16());
  doc.mergedAlpha = count < 0;
  const uint64_t n = uint64_t(count < 0 ? -int32_t(count) : count);
  // Counted before anything is allocated: every record takes at least its fixed part.
  if (!r.ok() || n > kPsdMaxLayers || n * kPsdMinRecordBytes > r.Left()) {
    doc.layerStatus = kFileBadSize;
    return;
  }
  doc.layers.reserve(size_t(n));
  for (uint64_t i = 0; i < n; ++i) {
    PsdLayer layer;
    const int32_t s = ReadRecord(r, layer);
    if (s != kFileOk) {
      // The earlier layers stay, but their data lies after the records and cannot be found.
      doc.layerStatus = s;
      for (PsdLayer& l : doc.layers) {
        for (PsdChannel& ch : l.channels) ch.length = 0;
        l.status = s;
      }
      return;
    }
    doc.layers.push_back(std::move(layer));
  }
  LocateChannels(doc.layers, r.Pos(), infoEnd);
}

}  // namespace

uint32_t PsdKeyOfMode(int32_t mode) { return kModeKeys[mode >= 0 && mode < 22 ? mode : kNormal]; }

int32_t ModeOfPsdKey(uint32_t key) {
  for (int32_t m = 0; m < 22; ++m)
    if (kModeKeys[m] == key) return m;
  return kNormal;
}

int32_t ReadPsdStructure(const IByteSource& source, PsdDocument& doc) {
  doc = PsdDocument{};
  SourceCursor c(source, 0, source.Size());
  const uint32_t sig = c.u32();
  PsdHeader& h = doc.header;
  h.version = c.u16();
  c.Skip(6);
  h.channels = c.u16();
  const uint32_t height = c.u32(), width = c.u32();
  h.depth = c.u16();
  h.mode = c.u16();
  if (!c.ok() || sig != kPsdSignature || h.version != 1) return kPsdNotAccepted;
  if (h.channels < 1 || h.channels > kPsdMaxChannels) return kPsdBadHeader;
  if (width < 1 || height < 1 || width > uint32_t(kPsdMaxSide) || height > uint32_t(kPsdMaxSide))
    return kFileTooLarge;
  h.width = int32_t(width);
  h.height = int32_t(height);
  const bool supported =
      (h.mode == kPsdBitmap && h.depth == 1) || ((h.mode == kPsdGrey || h.mode == kPsdRgb) && h.depth == 8);
  if (!supported) return kFileBadFormat;
  if (h.channels < h.ColourChannels()) return kPsdBadHeader;
  // The sections, each a 32-bit length and its bytes: colour-mode data, resources, layers.
  uint64_t sections[3][2];
  for (auto& s : sections) {
    const uint32_t length = c.u32();
    if (!c.ok() || length > c.Left()) return kPsdBadHeader;
    s[0] = c.Pos();
    s[1] = c.Pos() + length;
    c.Skip(length);
  }
  ReadResources(source, sections[1][0], sections[1][1], doc);
  ReadLayerSection(source, sections[2][0], sections[2][1], doc);
  doc.imageData = c.Pos();
  return kFileOk;
}

// --- rows ----------------------------------------------------------------------------------

struct PsdRowReader::State {
  explicit State(const IByteSource& src, uint64_t offset, uint64_t end) : in(src, offset, end, 1 << 16) {}
  ~State() {
    if (zipOpen) inflateEnd(&z);
  }
  SourceCursor in;
  uint16_t compression = 0;
  int32_t rowBytes = 0;
  std::vector<uint16_t> counts;
  size_t row = 0;
  std::vector<uint8_t> packed;
  z_stream z{};
  bool zipOpen = false, zipEnded = false;
  bool damaged = false;

  void Zip(uint8_t* out);
};

PsdRowReader::PsdRowReader() = default;
PsdRowReader::~PsdRowReader() = default;
PsdRowReader::PsdRowReader(PsdRowReader&&) noexcept = default;
PsdRowReader& PsdRowReader::operator=(PsdRowReader&&) noexcept = default;

int32_t PsdRowReader::Begin(const IByteSource& source, uint64_t offset, uint64_t end, int64_t rows,
                            int32_t rowBytes) {
  s_ = std::make_unique<State>(source, offset, end);
  State& s = *s_;
  s.rowBytes = rowBytes;
  s.compression = s.in.u16();
  if (!s.in.ok()) return kFileShortRead;
  if (s.compression > 3) return kFileBadDescriptor;
  if (s.compression == 1) {
    if (uint64_t(rows) * 2 > s.in.Left()) return kFileShortRead;
    s.counts.resize(size_t(rows));
    uint64_t sum = 0;
    for (uint16_t& n : s.counts) sum += n = s.in.u16();
    if (!s.in.ok()) return kFileShortRead;
    if (sum > s.in.Left()) return kFileLayerRunSizes;
  } else if (s.compression >= 2) {
    if (inflateInit(&s.z) != Z_OK) return kFileNoMemory;
    s.zipOpen = true;
  }
  return kFileOk;
}

bool PsdRowReader::Damaged() const { return s_ && s_->damaged; }

void PsdRowReader::State::Zip(uint8_t* out) {
  z.next_out = out;
  z.avail_out = uInt(rowBytes);
  while (z.avail_out > 0 && !zipEnded) {
    if (z.avail_in == 0) {
      size_t have = 0;
      const uint8_t* p = in.Chunk(size_t(1) << 16, have);
      if (have == 0) break;
      z.next_in = const_cast<Bytef*>(p);
      z.avail_in = uInt(have);
    }
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) zipEnded = true;
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) break;
    if (r == Z_BUF_ERROR && z.avail_in > 0) break;
  }
  if (z.avail_out > 0) {
    std::memset(z.next_out, 0, z.avail_out);
    damaged = true;
  }
  // Prediction: each byte was stored as the difference to its left neighbour.
  if (compression == 3)
    for (int32_t i = 1; i < rowBytes; ++i) out[i] = uint8_t(out[i] + out[i - 1]);
}

bool PsdRowReader::Next(uint8_t* out) {
  State& s = *s_;
  switch (s.compression) {
    case 0:
      if (s.in.ReadSome(out, size_t(s.rowBytes)) != size_t(s.rowBytes)) {
        std::memset(out, 0, size_t(s.rowBytes));
        s.damaged = true;
      }
      break;
    case 1: {
      const uint16_t n = s.row < s.counts.size() ? s.counts[s.row] : 0;
      s.packed.resize(n);
      const size_t got = s.in.ReadSome(s.packed.data(), n);
      if (!UnpackBitsRow(s.packed.data(), got, out, s.rowBytes) || got != n || s.row >= s.counts.size())
        s.damaged = true;
      break;
    }
    default:
      s.Zip(out);
  }
  ++s.row;
  return !s.damaged;
}

// --- PackBits ------------------------------------------------------------------------------

void PackBitsRow(const uint8_t* row, int32_t n, std::vector<uint8_t>& out) {
  int32_t i = 0;
  while (i < n) {
    // A run of at least 2 equal bytes is worth a repeat header; the longest is 128.
    int32_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(1 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literals up to the next run of 3 (a run of 2 inside literals costs as much as copying it).
    int32_t lit = 1;
    while (i + lit < n && lit < 128 &&
           !(i + lit + 2 < n && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]))
      ++lit;
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), row + i, row + i + lit);
    i += lit;
  }
}

bool UnpackBitsRow(const uint8_t* in, size_t inLength, uint8_t* out, int32_t n) {
  size_t p = 0;
  int32_t o = 0;
  bool complete = true;
  while (o < n) {
    if (p >= inLength) {
      complete = false;
      break;
    }
    const auto h = int8_t(in[p++]);
    if (h == -128) continue;
    if (h >= 0) {
      const size_t want = size_t(h) + 1;
      const size_t have = std::min(want, inLength - p);
      const auto take = int32_t(std::min<size_t>(have, size_t(n - o)));
      std::memcpy(out + o, in + p, size_t(take));
      o += take;
      p += have;
      if (have < want) complete = false;
    } else {
      if (p >= inLength) {
        complete = false;
        break;
      }
      const int32_t take = std::min(1 - int32_t(h), n - o);
      std::memset(out + o, in[p++], size_t(take));
      o += take;
    }
  }
  if (o < n) std::memset(out + o, 0, size_t(n - o));
  return complete;
}

// --- text ----------------------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    uint32_t cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = (c & 0x1Fu) << 6 | (uint8_t(s[i + 1]) & 0x3Fu);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = (c & 0x0Fu) << 12 | (uint8_t(s[i + 1]) & 0x3Fu) << 6 | (uint8_t(s[i + 2]) & 0x3Fu);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = (c & 0x07u) << 18 | (uint8_t(s[i + 1]) & 0x3Fu) << 12 | (uint8_t(s[i + 2]) & 0x3Fu) << 6 |
           (uint8_t(s[i + 3]) & 0x3Fu);
      n = 4;
    }
    if (cp >= 0x10000) {
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string PsdTextToUtf8(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Cp932ToUtf8(bytes);
}

std::string CutUtf8(std::string_view s, size_t limit) {
  if (s.size() <= limit) return std::string(s);
  size_t n = limit;
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n));
}

}  // namespace tintara
