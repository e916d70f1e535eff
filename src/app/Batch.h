// The unattended runs: a render run replays an event file and writes its picture; a viewer
// run only replays it. The outcome code is what the caller is told and the exit status.
#pragma once

#include <cstdint>
#include <string>

#include "app/CommandLine.h"
#include "events/Render.h"

namespace tintara {

// The outcome codes: a render run's, and the viewer run's own.
inline constexpr int32_t kOutcomeWritten = int32_t(RenderOutcome::kSuccess);        // 8
inline constexpr int32_t kOutcomeWriteFailed = int32_t(RenderOutcome::kFailure);    // 9
inline constexpr int32_t kOutcomeUnreadable = int32_t(RenderOutcome::kUnreadable);  // 10
inline constexpr int32_t kOutcomeProtected = int32_t(RenderOutcome::kProtected);    // 11
inline constexpr int32_t kOutcomeIncomplete = int32_t(RenderOutcome::kIncomplete);  // 12
inline constexpr int32_t kOutcomeViewerDone = 13;

struct BatchReport {
  int32_t code = kOutcomeWriteFailed;
  std::string picture, events;  // what a render run wrote
  std::string skipped;          // the packets the replay stepped over, by code
};

// Runs the first file of the command line; the first outcome ends the run, so later files
// are not opened.
// `sleepSeconds` waits in a viewer run (injectable so tests need not wait).
BatchReport RunBatch(const StartupOptions& options, void (*sleepSeconds)(int32_t) = nullptr);

// "render ..." text for the outcome, for the terminal.
std::string BatchOutcomeText(int32_t code);

}  // namespace tintara
