// The typed records of the packet catalogue, one struct per payload layout, each naming
// its record type; the catalogue says which type lays out which code. Rows of the
// catalogue that share a layout share a struct; what the fields mean to replay belongs to
// the player.
//
// Encode writes kind, sub and the payload, zero-padded (or, where the catalogue's length
// is shorter than a layout's trailing zero bytes, cut) to the catalogue's length. Decode reads
// the fields from the start of a framed payload and checks them before anyone uses them:
// inner sizes against the payload, picture sizes, finite floats; blend modes are clamped
// and point lists clipped. Framing never depends on a decoder.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "events/Packets.h"
#include "events/RecordIO.h"
#include "platform/Clock.h"

namespace tintara {

// Whether records of type R lay out packets of this code.
template <class R>
bool AcceptsCode(PacketCode c) {
  const PacketDef* row = FindPacket(c);
  return row && row->record == R::kType;
}

inline constexpr uint8_t kMaxBlendMode = 21;
inline constexpr uint8_t kMaxPenKind = 4;  // the pen kinds 0..4 of the pen-kind switch
inline constexpr size_t kMaxColourStops = 2729;
inline constexpr size_t kColourStopBytes = 24;
inline constexpr size_t kPlacementBytes = 72;
inline constexpr int kMaxSamplesPerBlock = 16;
// A layer or mask index of the active-layer record that keeps the current one.
inline constexpr uint16_t kKeepCurrent = 0xFFFF;

// ---------------------------------------------------------------------------------------
// Kind 0: state records.

// kAppVersion: the app version (major*100 + minor) and the extension flags.
struct AppVersionRecord {
  static constexpr RecordType kType = RecordType::kAppVersion;
  PacketCode code = packet::kAppVersion;
  uint16_t major = 4;
  uint16_t minor = 6;
  uint16_t extFlags = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.major), f.u16(r.minor), f.u16(r.extFlags), f.zeros(6);
  }
  int Version() const { return major * 100 + minor; }
  bool operator==(const AppVersionRecord&) const = default;
};

// kPaperColourState: paper colour (flags 0); kSubColour: sub colour with the canvas display flags.
struct ColourRecord {
  static constexpr RecordType kType = RecordType::kColour;
  PacketCode code = packet::kPaperColourState;
  uint32_t colour = 0;
  uint8_t flags = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.colour(r.colour), f.u8(r.flags);
  }
  bool operator==(const ColourRecord&) const = default;
};

// kGradGeometry: start and end point.
struct GradGeometryRecord {
  static constexpr RecordType kType = RecordType::kGradGeometry;
  PacketCode code = packet::kGradGeometry;
  Point32 start, end;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.point(r.start), f.point(r.end);
  }
  bool operator==(const GradGeometryRecord&) const = default;
};

// kGradMode: the gradation's mode bytes and parameter.
struct GradModeRecord {
  static constexpr RecordType kType = RecordType::kGradMode;
  PacketCode code = packet::kGradMode;
  std::array<uint8_t, 4> modes{};
  uint16_t param = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.raw(r.modes), f.u16(r.param), f.zeros(6);
  }
  bool operator==(const GradModeRecord&) const = default;
};

// A uint16 index and a uint16 argument: the active layer and mask; visibility of all
// layers; the 4-byte layer and selection operations; the stroke starts (target layer,
// active mask).
struct LayerArgRecord {
  static constexpr RecordType kType = RecordType::kLayerArg;
  PacketCode code = packet::kDeleteLayer;
  uint16_t layer = 0;
  uint16_t arg = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg);
  }
  bool operator==(const LayerArgRecord&) const = default;
};

// kSwitches (bit 15 protects the stream), kPressureSwitches, kToolSwitches (the gradation
// and tone switches of the consistency check).
struct FlagWordRecord {
  static constexpr RecordType kType = RecordType::kFlagWord;
  PacketCode code = packet::kSwitches;
  uint16_t flags = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.flags);
  }
  bool operator==(const FlagWordRecord&) const = default;
};

// kMainPen: main colour, pen kind and density. A pen kind above 4 is clamped to 4, as blend
// modes are, so the player's switch only sees kinds it has.
struct MainPenRecord {
  static constexpr RecordType kType = RecordType::kMainPen;
  PacketCode code = packet::kMainPen;
  uint32_t colour = 0;
  uint8_t penKind = 0;
  float opaque = 1.0f;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.colour(r.colour), f.u8(r.penKind), f.f32(r.opaque);
  }
  bool Check() {
    if (penKind > kMaxPenKind) penKind = kMaxPenKind;
    return true;
  }
  bool operator==(const MainPenRecord&) const = default;
};

// kPenSize: the stroke's size range.
struct PenSizeRecord {
  static constexpr RecordType kType = RecordType::kPenSize;
  PacketCode code = packet::kPenSize;
  float width = 0;
  float min = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.f32(r.width), f.f32(r.min);
  }
  bool operator==(const PenSizeRecord&) const = default;
};

// kPenValues: the remaining pen values.
struct PenValuesRecord {
  static constexpr RecordType kType = RecordType::kPenValues;
  PacketCode code = packet::kPenValues;
  float effect = 0, env = 0, speed = 0, gamma = 0, spacing = 0;
  uint8_t airMap = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.f32(r.effect), f.f32(r.env), f.f32(r.speed), f.f32(r.gamma), f.f32(r.spacing);
    f.u8(r.airMap), f.zeros(1);
  }
  bool operator==(const PenValuesRecord&) const = default;
};

// kFont: the text tool's 60-byte logical-font record and two values.
struct FontRecord {
  static constexpr RecordType kType = RecordType::kFont;
  PacketCode code = packet::kFont;
  std::array<uint8_t, 60> font{};
  uint16_t a = 0, b = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.raw(r.font), f.u16(r.a), f.u16(r.b), f.zeros(4);
  }
  bool operator==(const FontRecord&) const = default;
};

// kText: the text of the next text drawing, as stored bytes.
struct TextRecord {
  static constexpr RecordType kType = RecordType::kText;
  PacketCode code = packet::kText;
  std::string text;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.text16(r.text);
  }
  bool operator==(const TextRecord&) const = default;
};

// The 72-byte tone description inside a tone definition: the same fields, in the same
// order, as a tone item of the tone-set file.
struct ToneAttributes {
  uint16_t recordKind = 8;
  uint16_t patternKind = 0;  // 0 bitmap pattern, 1 generated tone
  uint16_t version = 1;
  uint32_t flags = 0;
  int32_t scale = 100;
  int32_t offsetX = 0, offsetY = 0;
  int32_t width = 0, height = 0;
  int32_t shape = 0;
  float dpi = 0, linesPerInch = 0;
  int32_t density = 0, angle = 0, softness = 0;
  bool operator==(const ToneAttributes&) const = default;
};

// kToneDefinition: a tone with its compressed pattern channel.
struct ToneDefinitionRecord {
  static constexpr RecordType kType = RecordType::kToneDefinition;
  static constexpr size_t kHeadBytes = 160;
  static constexpr size_t kNameBytes = 64;
  PacketCode code = packet::kToneDefinition;
  uint32_t toneId = 0;
  ToneAttributes attributes;
  std::string name;
  std::vector<uint8_t> compressed;  // the compressor's bytes; stored padded to even
  uint64_t RawSize() const { return uint64_t(int64_t(attributes.width) * attributes.height); }
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const ToneDefinitionRecord&) const = default;
};

// kToneSelect: selects a defined tone and sets its parameters.
struct ToneSelectRecord {
  static constexpr RecordType kType = RecordType::kToneSelect;
  PacketCode code = packet::kToneSelect;
  uint32_t toneId = 0;
  uint8_t flags = 0;  // bit 0
  uint16_t param10 = 0;
  uint32_t param12 = 0, param16 = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u32(r.toneId), f.zeros(4), f.u8(r.flags), f.zeros(1), f.u16(r.param10), f.u32(r.param12);
    f.u32(r.param16);
  }
  bool operator==(const ToneSelectRecord&) const = default;
};

// One 24-byte gradation colour stop.
struct ColourStop {
  uint8_t present = 0, enabled = 0, ownOpacity = 0, opacity = 0;
  int32_t id = 0;
  uint32_t colour = 0;
  int32_t weight = 0, start = 0, span = 0;
  bool operator==(const ColourStop&) const = default;
};

// kGradStops: the gradation's colour stops.
struct GradStopsRecord {
  static constexpr RecordType kType = RecordType::kGradStops;
  PacketCode code = packet::kGradStops;
  std::vector<ColourStop> stops;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const GradStopsRecord&) const = default;
};

// kNibDefinition: a pen shape with its compressed nib channel.
struct NibDefinitionRecord {
  static constexpr RecordType kType = RecordType::kNibDefinition;
  static constexpr size_t kHeadBytes = 40;
  PacketCode code = packet::kNibDefinition;
  uint32_t shapeId = 0;
  uint16_t nibParam = 0;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> compressed;
  uint64_t RawSize() const { return uint64_t(int64_t(width) * height); }
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const NibDefinitionRecord&) const = default;
};

// kNibSelect: selects a defined pen shape.
struct NibSelectRecord {
  static constexpr RecordType kType = RecordType::kNibSelect;
  PacketCode code = packet::kNibSelect;
  uint32_t shapeId = 0;
  uint16_t nibParam = 0;
  int32_t width = 0, height = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u32(r.shapeId), f.zeros(2), f.u16(r.nibParam), f.zeros(8), f.i32(r.width), f.i32(r.height);
  }
  bool operator==(const NibSelectRecord&) const = default;
};

// The pen set (kPenSetHead ... kPenSetStrokeTail): pen-renderer and stroke-manager
// parameter blocks, passed through as bytes (at most the table's length).
struct ParamBlockRecord {
  static constexpr RecordType kType = RecordType::kParamBlock;
  PacketCode code = packet::kPenSetHead;
  std::vector<uint8_t> bytes;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const ParamBlockRecord&) const = default;
};

// kPenColours: main and sub colour words for the consistency check.
struct PenColoursRecord {
  static constexpr RecordType kType = RecordType::kPenColours;
  PacketCode code = packet::kPenColours;
  uint32_t mainColour = 0, subColour = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u32(r.mainColour), f.u32(r.subColour);
  }
  bool operator==(const PenColoursRecord&) const = default;
};

// The body shared by image objects and pastes: an optional placement record (the 72-byte
// layer attribute record), an optional name and width x height raw 32-bit pixels.
struct ImageBody {
  int32_t width = 0, height = 0;
  bool hasPlacement = false;
  std::array<uint8_t, kPlacementBytes> placement{};
  std::string name;
  std::vector<uint32_t> pixels;
  bool operator==(const ImageBody&) const = default;
};

// kTexture1, kTexture2: the first and second texture of the next floor-render filter.
struct ImageObjectRecord {
  static constexpr RecordType kType = RecordType::kImageObject;
  PacketCode code = packet::kTexture1;
  uint16_t arg = 0;
  uint8_t mode = 0;  // byte 10
  ImageBody image;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const ImageObjectRecord&) const = default;
};

struct ColourRangeEntry {
  uint32_t colour = 0;
  uint8_t add = 0;  // 1 add, 0 remove
  uint8_t range = 0;
  bool operator==(const ColourRangeEntry&) const = default;
};

// kColourRange: colour-range settings for the next kColourRangeSelection.
struct ColourRangeRecord {
  static constexpr RecordType kType = RecordType::kColourRange;
  static constexpr size_t kHeadBytes = 20;
  PacketCode code = packet::kColourRange;
  std::array<uint8_t, kHeadBytes> settings{};
  std::vector<ColourRangeEntry> entries;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const ColourRangeRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kind 1: info records, skipped by readers that do not know the sub.

struct InfoRecord {
  static constexpr RecordType kType = RecordType::kInfo;
  PacketCode code = packet::kRecordingTime;
  std::vector<uint8_t> data;
  static InfoRecord RecordingTime(const SystemTime& t);
  // The recording start time, when this is a recording-time record of exactly 16 bytes.
  bool GetRecordingTime(SystemTime& t) const;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const InfoRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kind 2: paper-wide operations.

// kPaperCreateOld: paper creation of older streams.
struct PaperCreateOldRecord {
  static constexpr RecordType kType = RecordType::kPaperCreateOld;
  PacketCode code = packet::kPaperCreateOld;
  int32_t width = 0, height = 0, a = 0, b = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.i32(r.width), f.i32(r.height), f.i32(r.a), f.i32(r.b);
  }
  bool Check() { return IsPictureSide(width) && IsPictureSide(height); }
  bool operator==(const PaperCreateOldRecord&) const = default;
};

// kPaperCreate: size, three values of the new-paper operation, two flags.
struct PaperCreateRecord {
  static constexpr RecordType kType = RecordType::kPaperCreate;
  PacketCode code = packet::kPaperCreate;
  int32_t width = 0, height = 0, a = 0, b = 0, c = 0;
  uint8_t flag1 = 0, flag2 = 0;  // 0 or 0xFF
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.i32(r.width), f.i32(r.height), f.i32(r.a), f.i32(r.b), f.i32(r.c), f.u8(r.flag1), f.u8(r.flag2);
    f.zeros(6);
  }
  bool Check() { return IsPictureSide(width) && IsPictureSide(height); }
  bool operator==(const PaperCreateRecord&) const = default;
};

// kPaperColour: paper colour change.
struct PaperColourRecord {
  static constexpr RecordType kType = RecordType::kPaperColour;
  PacketCode code = packet::kPaperColour;
  uint32_t colour = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u32(r.colour);
  }
  bool operator==(const PaperColourRecord&) const = default;
};

// kCanvasResize: anchor bytes and the new size.
struct CanvasResizeRecord {
  static constexpr RecordType kType = RecordType::kCanvasResize;
  PacketCode code = packet::kCanvasResize;
  uint8_t anchorX = 0, anchorY = 0;
  int32_t width = 0, height = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u8(r.anchorX), f.u8(r.anchorY), f.i32(r.width), f.i32(r.height);
  }
  bool Check() { return IsPictureSide(width) && IsPictureSide(height); }
  bool operator==(const CanvasResizeRecord&) const = default;
};

// kImageResize (a new picture size); kResolution.
struct ResizeRecord {
  static constexpr RecordType kType = RecordType::kResize;
  PacketCode code = packet::kImageResize;
  uint16_t option = 0;
  int32_t a = 0, b = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.option), f.i32(r.a), f.i32(r.b);
  }
  bool Check() { return !(code == packet::kImageResize) || (IsPictureSide(a) && IsPictureSide(b)); }
  bool operator==(const ResizeRecord&) const = default;
};

// Operations without a payload: rotations, flattening, flips and negative of all
// visible layers, start and end of recording.
struct EmptyRecord {
  static constexpr RecordType kType = RecordType::kEmpty;
  PacketCode code = packet::kRotatePicture90;
  template <class R, class F>
  static void Fields(R&, F&) {}
  bool operator==(const EmptyRecord&) const = default;
};

// kCrop: crop to a rectangle (left, top, right, bottom).
struct CropRecord {
  static constexpr RecordType kType = RecordType::kCrop;
  PacketCode code = packet::kCrop;
  uint16_t layer = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.i32(r.left), f.i32(r.top), f.i32(r.right), f.i32(r.bottom);
  }
  bool Check() { return IsPictureSide(int64_t(right) - left) && IsPictureSide(int64_t(bottom) - top); }
  bool operator==(const CropRecord&) const = default;
};

// A uint16 index, a uint16 argument and two int32 values: kFlatten; kLayerPosition;
// kLayerFreeScale to a new store size (which may exceed the picture's limit, up to the
// store's); the group operations; the 12-byte selection operations. kSelectionEnabled keeps its enabled
// switch as a uint16 at offset 10, the high half of `b`: use EnabledFlag for it.
struct LayerArgsRecord {
  static constexpr RecordType kType = RecordType::kLayerArgs;
  PacketCode code = packet::kLayerPosition;
  uint16_t layer = 0;
  uint16_t arg = 0;
  int32_t a = 0, b = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg), f.i32(r.a), f.i32(r.b);
  }
  bool Check() { return !(code == packet::kLayerFreeScale) || (IsStoreSide(a) && IsStoreSide(b)); }
  // The uint16 at payload offset 10 (kSelectionEnabled); bytes 8-9 stay as they are.
  uint16_t EnabledFlag() const { return uint16_t(uint32_t(b) >> 16); }
  void SetEnabledFlag(uint16_t v) { b = int32_t((uint32_t(b) & 0xFFFFu) | uint32_t(v) << 16); }
  bool operator==(const LayerArgsRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kind 4: layer operations.

// kAddLayer: the four values go to the add-layer operation unchanged.
struct AddLayerRecord {
  static constexpr RecordType kType = RecordType::kAddLayer;
  PacketCode code = packet::kAddLayer;
  uint16_t index = 0;
  int32_t a = 0, b = 0;
  uint8_t c = 0, d = 0;
  uint16_t flags = 0;  // bit 0 passed on, bit 1 mask protection
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.index), f.i32(r.a), f.i32(r.b), f.u8(r.c), f.u8(r.d), f.u16(r.flags);
  }
  bool operator==(const AddLayerRecord&) const = default;
};

// kAddNamedLayer.
struct AddNamedLayerRecord {
  static constexpr RecordType kType = RecordType::kAddNamedLayer;
  PacketCode code = packet::kAddNamedLayer;
  uint16_t index = 0;
  int32_t a = 0, b = 0;
  uint8_t c = 0, d = 0;
  uint16_t flags = 0;
  int32_t e = 0;
  std::string name;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.index), f.i32(r.a), f.i32(r.b), f.zeros(8), f.u8(r.c), f.u8(r.d), f.u16(r.flags);
    f.i32(r.e), f.zeros(14), f.text16(r.name);
  }
  bool operator==(const AddNamedLayerRecord&) const = default;
};

// kMergeDownWithValue; the catalogue leaves 4 more bytes than the layout uses.
struct LayerArgValueRecord {
  static constexpr RecordType kType = RecordType::kLayerArgValue;
  PacketCode code = packet::kMergeDownWithValue;
  uint16_t layer = 0, arg = 0;
  int32_t value = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg), f.i32(r.value);
  }
  bool operator==(const LayerArgValueRecord&) const = default;
};

// kLayerOption: a layer option change with two option bytes.
struct LayerOptionRecord {
  static constexpr RecordType kType = RecordType::kLayerOption;
  PacketCode code = packet::kLayerOption;
  uint16_t layer = 0;
  uint8_t option1 = 0, option2 = 0;
  int32_t a = 0, b = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u8(r.option1), f.u8(r.option2), f.i32(r.a), f.i32(r.b);
  }
  bool operator==(const LayerOptionRecord&) const = default;
};

// kLayerFreeRotate by an angle in degrees.
struct LayerRotateRecord {
  static constexpr RecordType kType = RecordType::kLayerRotate;
  PacketCode code = packet::kLayerFreeRotate;
  uint16_t layer = 0, arg = 0;
  float angle = 0;
  int32_t value = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg), f.f32(r.angle), f.i32(r.value);
  }
  bool operator==(const LayerRotateRecord&) const = default;
};

// The flips, rotation and negative with a flag (kLayerFlipLRWithFlag ...).
struct LayerFlagOpRecord {
  static constexpr RecordType kType = RecordType::kLayerFlagOp;
  PacketCode code = packet::kLayerFlipLRWithFlag;
  uint16_t layer = 0, arg = 0;
  uint8_t flag = 0;
  int32_t value = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg), f.u8(r.flag), f.zeros(3), f.i32(r.value);
  }
  bool operator==(const LayerFlagOpRecord&) const = default;
};

// kMoveContents by (x, y); kMoveContentsWithFlags the same with flags; the group option
// changes. kMoveContents has no flags: its bytes 12-15 are written as zeros whatever
// `flags` holds, and read as 0.
struct LayerShiftRecord {
  static constexpr RecordType kType = RecordType::kLayerShift;
  PacketCode code = packet::kMoveContents;
  uint16_t layer = 0, arg = 0;
  int32_t x = 0, y = 0;
  int32_t flags = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg), f.i32(r.x), f.i32(r.y);
    if (r.code == packet::kMoveContents)
      f.zeros(4);
    else
      f.i32(r.flags);
    f.zeros(4);
  }
  bool operator==(const LayerShiftRecord&) const = default;
};

// kLayerMode, kLayerOpacity, kLayerVisible, kLayerProtectAlpha: the attributes of a layer.
struct LayerAttrRecord {
  static constexpr RecordType kType = RecordType::kLayerAttr;
  PacketCode code = packet::kLayerMode;
  uint16_t layer = 0;
  uint8_t blendMode = 0, opacity = 255, flags = 0;  // flags: bit 0 visible, 1 mask protection, 4 dither
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u8(r.blendMode), f.u8(r.opacity), f.u8(r.flags), f.zeros(1);
  }
  bool Check() {
    if (blendMode > kMaxBlendMode) blendMode = kMaxBlendMode;
    return true;
  }
  bool operator==(const LayerAttrRecord&) const = default;
};

// kLayerDither: the attributes with the dither amount and a value. The 18 bytes end inside
// the layout's trailing zeros, which are cut.
struct LayerAttrDitherRecord {
  static constexpr RecordType kType = RecordType::kLayerAttrDither;
  PacketCode code = packet::kLayerDither;
  uint16_t layer = 0;
  uint8_t blendMode = 0, opacity = 255, flags = 0;
  uint8_t ditherAmount = 0;
  int32_t value = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u8(r.blendMode), f.u8(r.opacity), f.u8(r.flags), f.zeros(1);
    f.u8(r.ditherAmount), f.zeros(1), f.i32(r.value), f.zeros(8);
  }
  bool Check() {
    if (blendMode > kMaxBlendMode) blendMode = kMaxBlendMode;
    return true;
  }
  bool operator==(const LayerAttrDitherRecord&) const = default;
};

// kLayerName, kRenameMask.
struct IndexTextRecord {
  static constexpr RecordType kType = RecordType::kIndexText;
  PacketCode code = packet::kLayerName;
  uint16_t index = 0;
  std::string text;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.index), f.text16(r.text);
  }
  bool operator==(const IndexTextRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kind 5: layer groups.

// kGroupIn, kGroupOut. The head must hold 1 at 6, 2 at 7 and count*2 at 12.
struct GroupMembershipRecord {
  static constexpr RecordType kType = RecordType::kGroupMembership;
  static constexpr size_t kHeadBytes = 24;
  PacketCode code = packet::kGroupIn;
  uint16_t layer = 0;
  std::vector<uint8_t> first, second;  // count bytes each
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const GroupMembershipRecord&) const = default;
};

// kGroupDisplay: the group display toggle.
struct GroupDisplayRecord {
  static constexpr RecordType kType = RecordType::kGroupDisplay;
  PacketCode code = packet::kGroupDisplay;
  uint16_t layer = 0, arg = 0;
  uint8_t flag = 0, b = 0;
  uint16_t c = 0;
  int32_t value = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.arg), f.u8(r.flag), f.u8(r.b), f.u16(r.c), f.i32(r.value);
  }
  bool operator==(const GroupDisplayRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kind 6: fills.

// The fills other than the polygon: a value, a point and two floats.
struct FillRecord {
  static constexpr RecordType kType = RecordType::kFill;
  PacketCode code = packet::kFillSelection;
  uint16_t layer = 0;
  uint32_t value = 0;
  Point32 at{};
  float a = 0, b = 0;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u32(r.value), f.point(r.at), f.f32(r.a), f.f32(r.b);
  }
  bool Check() {
    at = {ClipCoordinate(at.x), ClipCoordinate(at.y)};
    return true;
  }
  bool operator==(const FillRecord&) const = default;
};

// kPolygonFill.
struct PolygonFillRecord {
  static constexpr RecordType kType = RecordType::kPolygonFill;
  PacketCode code = packet::kPolygonFill;
  uint16_t layer = 0;
  std::vector<Point32> points;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.points16(r.points);
  }
  bool Check() {
    for (Point32& p : points) p = {ClipCoordinate(p.x), ClipCoordinate(p.y)};
    return true;
  }
  bool operator==(const PolygonFillRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kind 10: selection shapes (the other selection operations are LayerArgRecord,
// LayerArgsRecord and IndexTextRecord).

// kSelectRect, kSelectEllipseOld, kSelectEllipse with a combine mode.
struct ShapeSelectionRecord {
  static constexpr RecordType kType = RecordType::kShapeSelection;
  PacketCode code = packet::kSelectRect;
  uint16_t layer = 0, mask = 0;
  uint8_t mode = 0;
  Point32 from, to;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.mask), f.u8(r.mode), f.zeros(1), f.point(r.from), f.point(r.to);
  }
  bool Check() {
    from = {ClipCoordinate(from.x), ClipCoordinate(from.y)};
    to = {ClipCoordinate(to.x), ClipCoordinate(to.y)};
    return true;
  }
  bool operator==(const ShapeSelectionRecord&) const = default;
};

// kSelectLasso: a polygon selection.
struct LassoSelectionRecord {
  static constexpr RecordType kType = RecordType::kLassoSelection;
  PacketCode code = packet::kSelectLasso;
  uint16_t layer = 0, mask = 0;
  uint8_t mode = 0;
  std::vector<Point32> points;
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.mask), f.u8(r.mode), f.zeros(1), f.points16(r.points);
  }
  bool Check() {
    for (Point32& p : points) p = {ClipCoordinate(p.x), ClipCoordinate(p.y)};
    return true;
  }
  bool operator==(const LassoSelectionRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kinds 12 and 13: pastes and mask-channel drawings.

// kPasteNewLayer, kPasteIntoLayer.
struct PasteRecord {
  static constexpr RecordType kType = RecordType::kPaste;
  PacketCode code = packet::kPasteNewLayer;
  uint16_t layer = 0;
  uint8_t extra = 0;  // byte 11
  ImageBody image;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const PasteRecord&) const = default;
};

// Kind 13: a head (54 bytes, or 72 for kMaskDraw and kMaskDraw2) and the compressed 8-bit coverage
// channel. Typed: the layer at 0; the channel's bounding rectangle at 2 (left, top, right,
// bottom); and, ending the fixed part as in the tone and pen-shape definitions, the
// channel's uncompressed size (width x height), the compressed size and the stored size
// (the compressed size rounded up to even) at 34, 38 and 42 (52, 56, 60). The operation's
// parameters between the rectangle and the sizes (flag and mode bytes, the two points of
// subs 2 and 3) and the 8 bytes after the stored size are kept as bytes for the player.
// Decoding checks that the rectangle is 1..10000 wide and high within the coordinate
// limit and that the uncompressed size is its area, before the player allocates it.
struct MaskDrawingRecord {
  static constexpr RecordType kType = RecordType::kMaskDrawing;
  static constexpr size_t kParamsAt = 18;  // after the layer and the rectangle
  static constexpr size_t kTailBytes = 8;  // after the stored size
  PacketCode code = packet::kMaskFill;
  uint16_t layer = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::vector<uint8_t> params;  // ParamBytes(sub) head bytes from kParamsAt
  std::array<uint8_t, kTailBytes> tail{};
  std::vector<uint8_t> compressed;  // the compressor's bytes; stored padded to even
  static size_t StoredSizeAt(uint8_t sub) {
    return sub == packet::kMaskDraw.sub || sub == packet::kMaskDraw2.sub ? 60 : 42;
  }
  static size_t ParamBytes(uint8_t sub) { return StoredSizeAt(sub) - 8 - kParamsAt; }
  int64_t Width() const { return int64_t(right) - left; }
  int64_t Height() const { return int64_t(bottom) - top; }
  // Meaningful for a valid rectangle; unsigned, so a damaged one cannot overflow.
  uint64_t RawSize() const { return uint64_t(Width()) * uint64_t(Height()); }
  bool HasValidRect() const;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const MaskDrawingRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kinds 17 and 18: stroke samples; kSamples more follow, kLastSamples ends the stroke. sub = count.

struct PacketSample {
  float x = 0, y = 0, pressure = 0;
  bool operator==(const PacketSample&) const = default;
};

struct SampleBlockRecord {
  static constexpr RecordType kType = RecordType::kSampleBlock;
  PacketCode code = packet::kSamples;
  std::vector<PacketSample> samples;
  static SampleBlockRecord Make(bool last, std::vector<PacketSample> samples);
  bool IsLast() const { return code.kind == packet::kLastSamples.kind; }
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const SampleBlockRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Kinds 32-35 and 38: filters. sub is the filter's code.

// Kind 32: layer and mask only; 33, 34, 35: two, four, six 32-bit values whose types
// belong to the filter.
struct FilterRecord {
  static constexpr uint8_t kNoValuesKind = packet::kFilterBlur.kind;
  static constexpr RecordType kType = RecordType::kFilter;
  PacketCode code = packet::kFilterBlur;
  uint16_t layer = 0, mask = 0;
  std::array<uint32_t, 6> values{};  // the first ValueCount() are stored
  static int ValueCount(uint8_t kind) {
    return kind > kNoValuesKind && kind <= kNoValuesKind + 3 ? 2 * (kind - kNoValuesKind) : 0;
  }
  template <class R, class F>
  static void Fields(R& r, F& f) {
    f.u16(r.layer), f.u16(r.mask);
    for (int i = 0; i < ValueCount(r.code.kind); ++i) f.u32(r.values[size_t(i)]);
  }
  bool operator==(const FilterRecord&) const = default;
};

// Kind 38: a 50-byte head whose uint16 at 4 counts the bytes that follow.
struct FilterBlockRecord {
  static constexpr RecordType kType = RecordType::kFilterBlock;
  static constexpr size_t kParamBytes = 44;  // head bytes 6..49
  PacketCode code = packet::kFilterBlock;
  uint16_t layer = 0, mask = 0;
  std::array<uint8_t, kParamBytes> params{};
  std::vector<uint8_t> data;
  bool Write(ByteWriter& w) const;
  bool Read(ByteReader& r);
  bool operator==(const FilterBlockRecord&) const = default;
};

// ---------------------------------------------------------------------------------------
// Encoding and decoding.

namespace detail {
// Zero-pads the payload to the catalogue's length or cuts trailing zeros that the length
// has no room for. False when the code is not in the catalogue or real bytes would be cut.
bool FitPayloadToTable(PacketCode code, std::vector<uint8_t>& payload);
}  // namespace detail

// Appends kind, sub and the payload of `r` to `out`. False (out unchanged) when the
// record cannot be stored: a code it does not serve, or contents it cannot represent.
template <class R>
bool Encode(const R& r, std::vector<uint8_t>& out) {
  if (!AcceptsCode<R>(r.code)) return false;
  try {
    std::vector<uint8_t> payload;
    ByteWriter w(payload);
    if (!detail::WriteRecordFields(r, w) || !detail::FitPayloadToTable(r.code, payload)) return false;
    out.push_back(r.code.kind);
    out.push_back(r.code.sub);
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Decodes a framed payload of the given code.
template <class R>
DecodeStatus DecodePayload(PacketCode code, std::span<const uint8_t> payload, R& out) {
  if (!AcceptsCode<R>(code)) return DecodeStatus::WrongCode;
  return detail::ReadRecordFields(code, payload, out);
}

template <class R>
DecodeStatus Decode(const PacketView& p, R& out) {
  return DecodePayload(p.code, std::span<const uint8_t>(p.payload, p.length), out);
}

// Frames the first packet of `bytes` and decodes it.
template <class R>
DecodeStatus Decode(std::span<const uint8_t> bytes, R& out) {
  PacketView p;
  switch (ReadPacketAt(bytes, 0, p)) {
    case FrameStatus::Ok:
      return Decode(p, out);
    case FrameStatus::UnknownCode:
      return DecodeStatus::WrongCode;
    case FrameStatus::Truncated:
      break;
  }
  return DecodeStatus::Truncated;
}

// Any record of the catalogue.
using AnyRecord =
    std::variant<AppVersionRecord, ColourRecord, GradGeometryRecord, GradModeRecord, LayerArgRecord,
                 FlagWordRecord, MainPenRecord, PenSizeRecord, PenValuesRecord, FontRecord, TextRecord,
                 ToneDefinitionRecord, ToneSelectRecord, GradStopsRecord, NibDefinitionRecord,
                 NibSelectRecord, ParamBlockRecord, PenColoursRecord, ImageObjectRecord, ColourRangeRecord,
                 InfoRecord, PaperCreateOldRecord, PaperCreateRecord, PaperColourRecord, CanvasResizeRecord,
                 ResizeRecord, EmptyRecord, CropRecord, LayerArgsRecord, AddLayerRecord, AddNamedLayerRecord,
                 LayerArgValueRecord, LayerOptionRecord, LayerRotateRecord, LayerFlagOpRecord,
                 LayerShiftRecord, LayerAttrRecord, LayerAttrDitherRecord, IndexTextRecord,
                 GroupMembershipRecord, GroupDisplayRecord, FillRecord, PolygonFillRecord,
                 ShapeSelectionRecord, LassoSelectionRecord, PasteRecord, MaskDrawingRecord,
                 SampleBlockRecord, FilterRecord, FilterBlockRecord>;
static_assert(
    detail::TypesMatchIndices<AnyRecord>(std::make_index_sequence<std::variant_size_v<AnyRecord>>()),
    "RecordType lists the records in the order of AnyRecord");

// How many record types serve the code (1 for every code of the catalogue).
int RecordTypesFor(PacketCode code);
// Decodes a framed packet into the record type that serves its code.
DecodeStatus DecodeRecord(const PacketView& p, AnyRecord& out);
bool EncodeRecord(const AnyRecord& r, std::vector<uint8_t>& out);
PacketCode CodeOf(const AnyRecord& r);

}  // namespace tintara
