// The warning sink of every fuzz target: inputs are damaged on purpose, so warnings are
// expected and nothing may wait for an answer.
#pragma once

#include "platform/Notify.h"

namespace tintara::fuzz {

class SilentSink final : public INotifySink {
 public:
  void Warning(std::string_view) override {}
  ConfirmAnswer Confirm(std::string_view, ConfirmButtons) override { return ConfirmAnswer::Ok; }
};

// Installs the sink once per process.
inline void Silence() {
  static SilentSink sink;
  SetNotifySink(&sink);
}

}  // namespace tintara::fuzz
