// Photoshop documents (PSD, version 1, 8 bits a channel): the program's own codec. Reading
// first walks the file's structure — header, resources, layer records — checking every size
// and count against the section it lies in before anything is allocated, and notes where each
// channel's data lies; the rows of a channel are then decoded one at a time on demand, so a
// large document never sits in memory twice. Writing is in PsdFile.h.
//
// PSD stores numbers big-endian; blend modes travel as four-letter keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/BlockFile.h"

namespace tintara {

// The PSD paths' own statuses, beside the shared ones (4, 5, 13, 15, 21, 29, 35, 3).
inline constexpr int32_t kPsdNotAccepted = 52;      // not a PSD of version 1
inline constexpr int32_t kPsdOpenFailed = 53;       // the file could not be opened or the writer not created
inline constexpr int32_t kPsdBadHeader = 55;        // the header or a section length cannot be read
inline constexpr int32_t kPsdNoMergedChannel = 56;  // no channel of a layer-less document could be read
inline constexpr int32_t kPsdNoLayer = 57;  // no layer could be read, or a layer without a usable channel
inline constexpr int32_t kPsdNoExtraChannel = 58;  // none of the extra channels became a mask

inline constexpr int32_t kPsdMaxSide = 10000;
inline constexpr int32_t kPsdMaxChannels = 56;
inline constexpr int32_t kPsdMaxLayers = 10000;
inline constexpr size_t kPsdHeaderBytes = 26;
// The smallest layer record: bounds, channel count, signature, key, four bytes, extra length.
inline constexpr uint64_t kPsdMinRecordBytes = 34;
inline constexpr uint64_t kPsdChannelEntryBytes = 6;

// The colour modes as the file numbers them.
enum PsdColourMode : uint16_t { kPsdBitmap = 0, kPsdGrey = 1, kPsdRgb = 3 };
// Channel ids of a layer: 0, 1, 2 colour, -1 transparency, -2 and -3 user masks.
inline constexpr int16_t kPsdAlphaId = -1;

// A four-letter key as the file stores it (first letter in the high byte).
constexpr uint32_t PsdKey(const char (&k)[5]) {
  return uint32_t(uint8_t(k[0])) << 24 | uint32_t(uint8_t(k[1])) << 16 | uint32_t(uint8_t(k[2])) << 8 |
         uint32_t(uint8_t(k[3]));
}
inline constexpr uint32_t kPsdSignature = PsdKey("8BPS");
inline constexpr uint32_t kPsd8BIM = PsdKey("8BIM");
inline constexpr uint32_t kPsdDissolveKey = PsdKey("diss");

// The blend key of a mode 0..21 (normal for anything else), and the mode of a key: the
// program's table reversed; keys without a counterpart (pass-through, the colour-compare and
// hard-mix modes, unknown ones) read as normal.
uint32_t PsdKeyOfMode(int32_t mode);
int32_t ModeOfPsdKey(uint32_t key);

struct PsdHeader {
  uint16_t version = 1;
  int32_t channels = 0;
  int32_t width = 0, height = 0;
  uint16_t depth = 8;
  uint16_t mode = kPsdRgb;
  int32_t ColourChannels() const { return mode == kPsdRgb ? 3 : 1; }
};

struct PsdChannel {
  int16_t id = 0;
  uint64_t offset = 0;  // where its compression word is, inside the layer section
  uint64_t length = 0;  // including the compression word; 0 when its data cannot be located
};

// What a layer's 'lsct' block says it is.
enum class PsdSection : uint8_t { kLayer, kOpenFolder, kClosedFolder, kDivider };

struct PsdLayer {
  int64_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<PsdChannel> channels;
  uint32_t key = PsdKey("norm");
  uint8_t opacity = 255;
  uint8_t flags = 0;     // bit 0 transparency protected, 1 hidden, 3 bit 4 meaningful, 4 no pixels
  std::string name;      // the Pascal name, as UTF-8
  std::string longName;  // 'luni', as UTF-8
  bool hasLongName = false;
  int32_t number = -1;  // 'lyid', -1 when absent
  PsdSection section = PsdSection::kLayer;
  int32_t status = 0;  // a fault of this record: its data past the section, impossible bounds
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
};

struct PsdDocument {
  PsdHeader header;
  int32_t dpi = 72;
  int32_t targetLayer = -1;
  std::vector<std::string> alphaNames;  // UTF-8, from the resources
  std::vector<PsdLayer> layers;         // bottom first
  bool mergedAlpha = false;             // the merged image's first extra channel is its transparency
  int32_t layerStatus = 0;              // why the layer section stopped early (earlier layers kept)
  uint64_t imageData = 0;               // the merged image's compression word
};

// Reads and checks the structure of a document: 52 not a PSD of version 1, 55 a header or
// section length that cannot be read, 13 a side outside 1..10000, 15 a colour mode other
// than bitmap (1 bit), grey or RGB (8 bits). A damaged layer section does not fail the read:
// `layerStatus` and the records' own `status` tell what was lost.
int32_t ReadPsdStructure(const IByteSource& source, PsdDocument& doc);

// The rows of one channel, one after another, whatever its compression (raw, PackBits, zip
// with or without prediction). Every row comes out exactly `rowBytes` long: a row whose data
// runs over is cut, one whose data runs short is filled with zeros and the channel is marked
// damaged. The merged image is one such channel of (channels × height) rows.
class PsdRowReader {
 public:
  PsdRowReader();
  ~PsdRowReader();
  PsdRowReader(const PsdRowReader&) = delete;
  PsdRowReader& operator=(const PsdRowReader&) = delete;
  PsdRowReader(PsdRowReader&&) noexcept;
  PsdRowReader& operator=(PsdRowReader&&) noexcept;

  // The data at [offset, end) starts with its compression word. 0, or 9 (the word or the
  // row counts are not there), 14 (an unknown compression), 25 (the row counts add up to
  // more than the data).
  int32_t Begin(const IByteSource& source, uint64_t offset, uint64_t end, int64_t rows, int32_t rowBytes);
  // The next row into `out` (rowBytes bytes); false once the data has proved damaged.
  bool Next(uint8_t* out);
  bool Damaged() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// PackBits: one row packed, appended to `out`.
void PackBitsRow(const uint8_t* row, int32_t n, std::vector<uint8_t>& out);
// Unpacks into exactly `n` bytes; false when the input ran short (the rest is zero). Runs
// that would overrun are cut; the header -128 does nothing.
bool UnpackBitsRow(const uint8_t* in, size_t inLength, uint8_t* out, int32_t n);

// Text of the format: names are UTF-8 in the program, UTF-16 in 'luni' blocks.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// A Pascal name or an alpha channel name: UTF-8 as it is, anything else as the Japanese code page.
std::string PsdTextToUtf8(std::string_view bytes);
// The longest prefix of `utf8` of at most `limit` bytes that ends on a character boundary.
std::string CutUtf8(std::string_view utf8, size_t limit);

}  // namespace tintara
