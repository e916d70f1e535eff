// What the saves and loads of picture files share: the formatted texts they show and the
// progress they report to an INativeProgress.
#pragma once

#include <cstdint>
#include <string>

#include "files/NativeFile.h"

namespace tintara {

// printf-style formatting of the program's texts (at most 1023 bytes).
std::string FormatText(const char* format, ...);
// The last component of a path.
std::string FileNameOf(const std::string& path);

// The progress of one save or load; nothing is reported without a receiver. The dialog is
// closed on every way out.
class FileProgress {
 public:
  explicit FileProgress(INativeProgress* receiver) : p_(receiver) {}
  ~FileProgress() {
    if (p_ && begun_) p_->End();
  }
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;
  // The title from `format` with the picture word and the file name.
  void Begin(const char* format, const std::string& fileName, int32_t steps) {
    if (!p_) return;
    p_->Begin(FormatText(format, kPictureWord, fileName.c_str()), steps);
    begun_ = true;
  }
  void AddSteps(int32_t n) {
    if (p_ && n > 0) p_->AddSteps(n);
  }
  void Text(const char* format, const std::string& word) {
    if (p_) p_->Text(FormatText(format, word.c_str()));
  }
  void Step(int32_t n = 1) {
    if (p_ && n > 0) p_->Step(n);
  }

 private:
  INativeProgress* p_;
  bool begun_ = false;
};

}  // namespace tintara
