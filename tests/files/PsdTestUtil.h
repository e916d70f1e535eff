// Photoshop documents built by hand for the reader's tests: every section written field by
// field from a small description, channels raw, PackBits or zip, so that a test states the
// file it reads and a damaged-file case changes one field of it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/Paper.h"
#include "files/PsdCodec.h"
#include "files/PsdFile.h"
#include "pixel/ByteIO.h"

namespace tintara::test {

// A fresh paper to load a document into, and what the load said.
struct PsdLoaded {
  TPaper paper;
  TFlowImage flow{paper};
  PsdLoadResult result;
};

// A channel's bytes with its compression word: 0 raw, 1 PackBits, 2 zip, 3 zip of the
// row differences.
inline std::vector<uint8_t> EncodePsdChannel(uint16_t compression, const std::vector<uint8_t>& plane,
                                             int32_t width, int32_t rows) {
  std::vector<uint8_t> out;
  ByteWriter w(out, ByteOrder::kBig);
  w.u16(compression);
  if (compression == 0) {
    w.bytes(plane.data(), plane.size());
  } else if (compression == 1) {
    std::vector<uint8_t> data;
    for (int32_t y = 0; y < rows; ++y) {
      const size_t before = data.size();
      PackBitsRow(plane.data() + size_t(y) * size_t(width), width, data);
      w.u16(uint16_t(data.size() - before));
    }
    w.bytes(data.data(), data.size());
  } else {
    std::vector<uint8_t> src = plane;
    if (compression == 3)
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = width - 1; x > 0; --x) {
          uint8_t* r = src.data() + size_t(y) * size_t(width);
          r[x] = uint8_t(r[x] - r[x - 1]);
        }
    uLongf n = compressBound(uLong(src.size()));
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, src.data(), uLong(src.size()), 6);
    w.bytes(z.data(), n);
  }
  return out;
}

struct PsdChannelSpec {
  int16_t id = 0;
  std::vector<uint8_t> bytes;  // with the compression word
};

struct PsdLayerSpec {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::string key = "norm";
  uint8_t opacity = 255, flags = 0;
  std::string name;
  std::vector<PsdChannelSpec> channels;
  std::vector<uint8_t> blocks;  // tagged blocks after the name
  // Filled by the channels of a plain RGBA layer from a function of (x, y).
  template <class F>
  void Fill(uint16_t compression, F&& pixel) {
    const int32_t w = right - left, h = bottom - top;
    const int16_t ids[] = {-1, 0, 1, 2};
    const int shifts[] = {24, 16, 8, 0};
    for (int k = 0; k < 4; ++k) {
      std::vector<uint8_t> plane;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) plane.push_back(uint8_t(pixel(x, y) >> shifts[k]));
      channels.push_back({ids[k], EncodePsdChannel(compression, plane, w, h)});
    }
  }
};

inline std::vector<uint8_t> TaggedPsdBlock(const char* key, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  ByteWriter w(out, ByteOrder::kBig);
  w.bytes("8BIM", 4);
  w.bytes(key, 4);
  w.u32(uint32_t(data.size()));
  w.bytes(data.data(), data.size());
  return out;
}
inline std::vector<uint8_t> U32Block(const char* key, uint32_t v) {
  std::vector<uint8_t> d;
  ByteWriter(d, ByteOrder::kBig).u32(v);
  return TaggedPsdBlock(key, d);
}
// 'luni' with the count it claims (normally the text's length).
inline std::vector<uint8_t> LuniBlock(const std::u16string& text, uint32_t claimed) {
  std::vector<uint8_t> d;
  ByteWriter w(d, ByteOrder::kBig);
  w.u32(claimed);
  for (char16_t c : text) w.u16(uint16_t(c));
  if (d.size() % 4) w.u16(0);
  return TaggedPsdBlock("luni", d);
}

struct PsdSpec {
  uint16_t version = 1, depth = 8, mode = kPsdRgb;
  int32_t channels = 3;
  uint32_t width = 8, height = 6;
  std::vector<uint8_t> resources;  // the section's bytes
  bool withLayerSection = true;
  std::vector<PsdLayerSpec> layers;
  int32_t count = -100000;      // the layer count written; the number of layers when left
  std::vector<uint8_t> merged;  // the image data section (compression word first)
};

inline void PsdResource(std::vector<uint8_t>& section, uint16_t id, const std::vector<uint8_t>& data) {
  ByteWriter w(section, ByteOrder::kBig);
  w.bytes("8BIM", 4);
  w.u16(id);
  w.u16(0);
  w.u32(uint32_t(data.size()));
  w.bytes(data.data(), data.size());
  if (data.size() & 1) w.u8(0);
}

inline std::vector<uint8_t> BuildPsd(const PsdSpec& s) {
  std::vector<uint8_t> out;
  ByteWriter w(out, ByteOrder::kBig);
  w.bytes("8BPS", 4);
  w.u16(s.version);
  w.zeros(6);
  w.u16(uint16_t(s.channels));
  w.u32(s.height);
  w.u32(s.width);
  w.u16(s.depth);
  w.u16(s.mode);
  w.u32(0);
  w.u32(uint32_t(s.resources.size()));
  w.bytes(s.resources.data(), s.resources.size());
  std::vector<uint8_t> info;
  ByteWriter i(info, ByteOrder::kBig);
  if (s.withLayerSection && (!s.layers.empty() || s.count != -100000)) {
    i.i16(int16_t(s.count != -100000 ? s.count : int32_t(s.layers.size())));
    for (const PsdLayerSpec& l : s.layers) {
      i.i32(l.top);
      i.i32(l.left);
      i.i32(l.bottom);
      i.i32(l.right);
      i.u16(uint16_t(l.channels.size()));
      for (const PsdChannelSpec& c : l.channels) {
        i.i16(c.id);
        i.u32(uint32_t(c.bytes.size()));
      }
      i.bytes("8BIM", 4);
      i.bytes(l.key.data(), 4);
      i.u8(l.opacity);
      i.u8(0);
      i.u8(l.flags);
      i.u8(0);
      std::vector<uint8_t> extra;
      ByteWriter x(extra, ByteOrder::kBig);
      x.u32(0);
      x.u32(0);
      x.u8(uint8_t(l.name.size()));
      x.bytes(l.name.data(), l.name.size());
      x.zeros((4 - (l.name.size() + 1) % 4) % 4);
      x.bytes(l.blocks.data(), l.blocks.size());
      i.u32(uint32_t(extra.size()));
      i.bytes(extra.data(), extra.size());
    }
    for (const PsdLayerSpec& l : s.layers)
      for (const PsdChannelSpec& c : l.channels) i.bytes(c.bytes.data(), c.bytes.size());
    if (info.size() & 1) i.u8(0);
  }
  w.u32(uint32_t(info.size() + 4 + 4));
  w.u32(uint32_t(info.size()));
  w.bytes(info.data(), info.size());
  w.u32(0);
  w.bytes(s.merged.data(), s.merged.size());
  return out;
}

// The merged image of `planes` (each width × height) in one compression.
inline std::vector<uint8_t> MergedImage(uint16_t compression, const std::vector<std::vector<uint8_t>>& planes,
                                        int32_t width, int32_t height) {
  std::vector<uint8_t> all;
  for (const auto& p : planes) all.insert(all.end(), p.begin(), p.end());
  return EncodePsdChannel(compression, all, width, height * int32_t(planes.size()));
}

}  // namespace tintara::test
