// The kinds of file the program opens and writes, told apart by extension alone. The numbers
// are the kinds' own (a render run and the file commands speak of them by number).
#pragma once

#include <cstdint>
#include <string>

namespace tintara::shell {

enum FileKind : int32_t {
  kKindNone = 0,  // anything else
  kKindVud = 1,
  kKindZov = 2,
  kKindTci = 3,
  kKindTes = 4,
  kKindTe3 = 5,  // and .fm3
  kKindTe4 = 6,  // and .fm4
  kKindBmp = 7,
  kKindJpg = 8,
  kKindPng = 9,
  kKindPsd = 10,
};

// By extension, compared without regard to case.
FileKind FileKindOf(const std::string& path);

// The flat pictures the graphics library reads and writes.
constexpr bool IsFlatImage(FileKind k) { return k == kKindBmp || k == kKindJpg || k == kKindPng; }
// The event streams: the first generation's and the event files.
constexpr bool IsEventStream(FileKind k) {
  return k == kKindZov || k == kKindTes || k == kKindTe3 || k == kKindTe4;
}

}  // namespace tintara::shell
