/*
 * Runs one unattended replay of the first command-line file through RenderEventFile and turns the
 * render outcome into the report code. The report also carries the picture, event and
 * skipped-packet texts that the render returned. A viewer run then waits for the requested number
 * of seconds before it returns. BatchOutcomeText turns each code into the text shown on the
 * terminal.
 */
#include "app/Batch.h"

#include <chrono>
#include <thread>

#include "events/Render.h"

namespace tintara {

namespace {

void SleepFor(int32_t seconds) {
  // A zero or negative wait returns at once.
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

}  // namespace

BatchReport RunBatch(const StartupOptions& options, void (*sleepSeconds)(int32_t)) {
  BatchReport report;
  // With no file named there is nothing to open, so the run reports the unreadable outcome without
  // rendering anything.
  if (options.files.empty()) {
    report.code = kOutcomeUnreadable;
    return report;
  }
  RenderRequest request;
  request.eventFile = options.files.front();
  request.outputDir = options.outputDir;
  request.viewOnly = options.viewer;
  const RenderResult r = RenderEventFile(request);
  // The render outcome's value is the report code itself, because the kOutcome constants are
  // defined from the same enum.
  report.code = int32_t(r.outcome);
  report.picture = r.picture;
  report.events = r.events;
  report.skipped = r.skipped;
  if (options.viewer) {
    (sleepSeconds ? sleepSeconds : SleepFor)(options.waitSeconds);
    // A viewer run that replayed reports that it finished; the open failures stay as they are.
    if (r.outcome == RenderOutcome::kSuccess) report.code = kOutcomeViewerDone;
  }
  return report;
}

// Any code outside the six known outcomes, such as 0 or 14, gets "unknown outcome".
std::string BatchOutcomeText(int32_t code) {
  switch (code) {
    case kOutcomeWritten:
      return "render run finished and its files were written";
    case kOutcomeWriteFailed:
      return "render run finished but writing its files failed";
    case kOutcomeUnreadable:
      return "the file could not be opened or its events could not be loaded";
    case kOutcomeProtected:
      return "the event data is protected and is not replayed in batch";
    case kOutcomeIncomplete:
      return "the stream needs operations this build cannot replay";
    case kOutcomeViewerDone:
      return "viewer run finished";
    default:
      return "unknown outcome";
  }
}

}  // namespace tintara
