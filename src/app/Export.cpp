/*
 * Converts one picture file to another from the command line. ExportFile first checks OUT: its
 * kind must be writable, and it must not be IN itself. Only then does it open IN into a document
 * with no window, through Open, which picks the reader by IN's kind, and save by OUT's kind. Every
 * failure becomes an ExportOutcome holding an exit status and a message passed through
 * TerminalText. The terminal notify sink prints warnings to stderr and answers each question
 * itself with SafeAnswer.
 */
#include "app/Export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/AppProfile.h"
#include "app/Batch.h"
#include "app/PictureDocument.h"
#include "app/ShellRules.h"
#include "files/NativeFile.h"

namespace tintara {

namespace {

namespace fs = std::filesystem;

using namespace shell;

// Appends the numeric code in brackets: text "x" with code 5 gives "x (5)".
std::string WithCode(const std::string& text, int32_t code) {
  return text + " (" + std::to_string(code) + ")";
}

// The message goes through TerminalText, so carriage returns in the program's texts print as plain
// newlines.
ExportOutcome Failed(int32_t status, const std::string& text) { return {status, TerminalText(text)}; }

// Opens `in` into `doc`; an empty outcome message means it opened.
ExportOutcome Open(const std::string& in, FileKind kind, CPictureDocument& doc) {
  // The error_code overload makes an unreadable path count as not found rather than throw.
  std::error_code ec;
  if (!fs::exists(in, ec)) return Failed(kExportInputFailed, NotFoundMessage(in));
  if (kind == kKindTci) {
    const NativeLoadResult r = doc.OpenNative(in);
    // A picture that read with errors is not converted: what came through may be a part of it.
    if (!r.opened || r.status != 0) return Failed(kExportInputFailed, OpenFailedMessage(in, r.status));
    return {};
  }
  if (kind == kKindPsd) {
    const PsdLoadResult r = doc.OpenPsd(in);
    // A read status takes precedence; only when it is zero is the damage code reported, and either
    // being non-zero refuses the picture.
    const int32_t code = r.status != 0 ? r.status : r.damage;
    if (!r.opened || code != 0) return Failed(kExportInputFailed, OpenFailedMessage(in, code));
    return {};
  }
  if (IsFlatImage(kind)) {
    const GfxResult r = doc.OpenImage(in);
    if (r != GfxResult::Ok) return Failed(kExportInputFailed, OpenFailedMessage(in, ResultCode(r)));
    return {};
  }
  if (IsEventStream(kind)) {
    // Replay's result decides the outcome: negative means operations are missing (exit 6); any
    // other non-zero value is reported with the not-an-event-file text.
    const int32_t start = doc.ReplayToEnd(in, kind == kKindZov);
    if (start < 0)
      return Failed(kExportIncomplete, WithCode(BatchOutcomeText(kOutcomeIncomplete), kOutcomeIncomplete));
    if (start != 0) return Failed(kExportInputFailed, WithCode(kNotEventFileText, start));
    return {};
  }
  return Failed(kExportInputFailed, UnsupportedMessage(in));
}

}  // namespace

// Turns "\r\n" into one "\n" by skipping the following '\n', and a lone "\r" into "\n":
// "a\r\nb\rc" becomes "a\nb\nc".
std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

void CTerminalNotifySink::Warning(std::string_view text) {
  std::fprintf(stderr, "tintara: %s\n", TerminalText(text).c_str());
}

ConfirmAnswer SafeAnswer(ConfirmButtons buttons) {
  return buttons == ConfirmButtons::YesNo ? ConfirmAnswer::No : ConfirmAnswer::Cancel;
}

// Prints the question with the answer taken and returns at once, so a run never waits for input.
ConfirmAnswer CTerminalNotifySink::Confirm(std::string_view text, ConfirmButtons buttons) {
  const ConfirmAnswer safe = SafeAnswer(buttons);
  std::fprintf(stderr, "tintara: %s -> %s\n", TerminalText(text).c_str(),
               safe == ConfirmAnswer::No ? "No" : "Cancel");
  return safe;
}

JpegOptions JpegOptionsFromProfile(const FileIOSettings& f) {
  JpegOptions o;
  const int32_t presets[] = {f.jpegQVHigh, f.jpegQHigh, f.jpegQStd, f.jpegQLow};
  // A jpegQType of 0 to 3 picks the preset in the order very high, high, standard, low. Any other
  // value, such as -1 or 4, uses the free jpegQuality. The result is then clamped either way.
  o.quality = f.jpegQType >= 0 && f.jpegQType < 4 ? presets[f.jpegQType] : f.jpegQuality;
  o.quality = std::clamp(o.quality, kJpegValueMin, kJpegValueMax);
  o.progressive = f.jpegUseProgressive ? 1 : 0;
  o.smoothingOn = f.jpegUseSmooth ? -1 : 0;
  o.smoothing = std::clamp(f.jpegValSmooth, kJpegValueMin, kJpegValueMax);
  return o;
}

ExportOutcome ExportFile(const std::string& out, const std::string& in,
                         const std::function<JpegOptions()>& jpegSettings, int32_t psdVersion) {
  // What OUT is to be is settled before anything is read.
  const FileKind outKind = FileKindOf(out);
  // The output kind is checked before IN is touched, so an unwritable extension fails without
  // reading anything.
  if (outKind == kKindVud) return Failed(kExportOutputKind, kCannotSaveFormatText);
  if (outKind != kKindTci && outKind != kKindPsd && !IsFlatImage(outKind))
    return Failed(kExportOutputKind, UnsupportedMessage(out));
  std::error_code ec;
  // With the error_code form, a path that does not exist yet (the usual OUT) yields false and the
  // conversion goes on.
  if (fs::equivalent(out, in, ec))
    return Failed(kExportUsage,
                  "OUT is the input file itself; a conversion never overwrites its input: " + out);
  CPictureDocument doc(nullptr, PaperSettings{});
  ExportOutcome opened = Open(in, FileKindOf(in), doc);
  // Open returns a default outcome, with status kExportDone, only when IN opened.
  if (opened.exitStatus != kExportDone) return opened;
  if (outKind == kKindTci) {
    const NativeSaveResult r = doc.SaveNative(out);
    if (!r.saved) return Failed(kExportWriteFailed, WithCode(SaveFailedMessage(out), r.status));
    return {};
  }
  if (outKind == kKindPsd) {
    const int32_t s = doc.SavePsd(out, psdVersion);
    if (s != 0) return Failed(kExportWriteFailed, WithCode(SaveFailedMessage(out), s));
    return {};
  }
  // The JPEG callback runs only for a JPEG OUT and only when one was given; otherwise default
  // options are passed.
  const JpegOptions jpeg = outKind == kKindJpg && jpegSettings ? jpegSettings() : JpegOptions{};
  const GfxResult r = doc.SaveFlat(out, outKind, &jpeg);
  if (r != GfxResult::Ok) return Failed(kExportWriteFailed, WithCode(SaveFailedMessage(out), ResultCode(r)));
  return {};
}

}  // namespace tintara
