// Photoshop documents in and out of a picture.
//
// Reading maps a document into a fresh paper: every layer with its bounds (a layer reaching
// outside the document keeps those pixels in a larger store), blend mode, opacity, visibility,
// protection and name; folders become empty parents below their children; a document without
// layers becomes one layer from its merged image; extra alpha channels become masks.
//
// Writing stores every layer as RGB with transparency (PackBits-compressed), the merged
// image without the grid and a preview of it, and the masks as extra channels; groups are
// written flat. The file is written through a temporary file that replaces the target only
// when complete.
#pragma once

#include <cstdint>
#include <string>

#include "files/BlockFile.h"
#include "files/NativeFile.h"
#include "files/PsdCodec.h"

namespace tintara {

class TPaper;
class TFlowImage;

// Texts of the PSD paths.
inline constexpr const char* kPsdSaveFailedWord = "PSD ";
inline constexpr const char* kPsdSaveFailedFormat = "%sの保存に失敗しました! (err=%d)";
inline constexpr const char* kPsdPartFailedFormat = "%s読み込み中にエラーが検出されました! (err=%d)";
inline constexpr const char* kPsdBackgroundWord = "背景";
inline constexpr const char* kPsdTransparencyName = "透明部分";
std::string PsdSaveFailedMessage(int32_t status);

// The oldest Photoshop generation that knows the Unicode names and layer numbers; a save for
// an older one leaves them out.
inline constexpr int32_t kPsdUnicodeVersion = 5;

struct PsdLoadResult {
  int32_t status = 0;  // 0 when the picture opened
  int32_t damage = 0;  // the worst fault met in the layers, channels and masks (also shown)
  bool opened = false;
};

// Fills a freshly created paper from a PSD file (4 when it does not exist, 53 when it cannot
// be opened, else as ReadPsdFile).
PsdLoadResult LoadPsdFile(const std::string& path, TPaper& paper, TFlowImage& flow,
                          INativeProgress* progress = nullptr);
// Statuses of the structure (ReadPsdStructure) come back before the paper is touched; a
// document of which no layer could be loaded gives 57.
PsdLoadResult ReadPsdFile(const IByteSource& source, TPaper& paper, TFlowImage& flow,
                          const std::string& title, INativeProgress* progress = nullptr);

// 0, 5 (the file exists and may not be overwritten), 53 (no temporary file), 13 (a length
// would not fit in 32 bits), 8 (a short write), 1 (no memory) or 3 (another exception).
// `version` is the Photoshop generation written for (3..7).
int32_t SavePsdFile(const std::string& path, TPaper& paper, int32_t version, bool overwrite,
                    INativeProgress* progress = nullptr);
int32_t WritePsdFile(IBlockSink& sink, TPaper& paper, int32_t version, INativeProgress* progress = nullptr,
                     const std::string& fileName = {});

}  // namespace tintara
