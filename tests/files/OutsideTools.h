// Running the outside programs that read and write our files in tests (ImageMagick,
// psd-tools). They are among the build's packages (scripts/install-deps), so a missing tool
// fails a test rather than skipping it.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tintara::test {

// Runs a shell command and collects its standard output; the exit status, -1 if it did not run.
inline int Run(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

inline bool HaveImageMagick() {
  std::string out;
  return Run("identify -version 2>/dev/null", out) == 0 && out.find("ImageMagick") != std::string::npos &&
         Run("convert -version 2>/dev/null", out) == 0 && out.find("ImageMagick") != std::string::npos;
}

#define REQUIRE_IMAGEMAGICK()                                                                            \
  ASSERT_TRUE(tintara::test::HaveImageMagick()) << "ImageMagick's identify and convert are needed: run " \
                                                   "scripts/install-deps"

}  // namespace tintara::test
