/*
 * Formats texts through a fixed buffer with vsnprintf, cutting long results short, and takes a
 * path's last component.
 */
#include "files/FileProgress.h"

#include <cstdarg>
#include <cstdio>

namespace tintara {

std::string FormatText(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tintara
