// Photoshop documents: any bytes are read as a .psd into a fresh paper, so the header, the
// resources, every layer record with its tagged blocks, the channels in every compression, the
// merged image and the extra channels are all gone through. Every size and count in the file
// is checked before it is trusted: nothing may touch memory it does not own or allocate what a
// field asks for unchecked.
#include <cstddef>
#include <cstdint>
#include <span>

#include "SilentSink.h"
#include "document/Paper.h"
#include "files/BlockFile.h"
#include "files/PsdFile.h"

namespace {

// Documents and layers that are large but valid only cost time: kept small so that one input
// stays fast.
constexpr int64_t kMaxPixels = 512 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tintara::fuzz::Silence();
  tintara::MemorySource source(std::span<const uint8_t>(data, size));
  tintara::PsdDocument doc;
  if (tintara::ReadPsdStructure(source, doc) == 0) {
    int64_t pixels = int64_t(doc.header.width) * doc.header.height;
    for (const tintara::PsdLayer& l : doc.layers)
      if (l.Width() > 0 && l.Height() > 0) pixels += l.Width() * l.Height();
    if (pixels > kMaxPixels) return 0;
  }
  tintara::TPaper paper;
  tintara::TFlowImage flow(paper);
  tintara::ReadPsdFile(source, paper, flow, "fuzz");
  return 0;
}
