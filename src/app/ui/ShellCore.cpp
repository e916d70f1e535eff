/*
 * Adapts shell data to Qt. File filters written as "description|patterns|..." pairs become Qt's
 * "description (patterns)" strings for the picture, layer and event file dialogs. ContextOf reads
 * the main form and its active drawing window into a CommandContext snapshot, calling only queries
 * on them.
 */
#include "app/ui/ShellCore.h"

#include "app/ui/DrawWindow.h"
#include "app/ui/MainForm.h"

namespace tintara::shell {

QStringList QtFilters(const std::string& piped) {
  const QStringList parts = QString::fromStdString(piped).split(QLatin1Char('|'));
  QStringList out;
  // Parts are taken two at a time; a trailing description without patterns is dropped. For
  // example, "Bitmap|*.bmp;*.dib|Extra" gives only "Bitmap (*.bmp *.dib)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    // Qt separates patterns with spaces where the piped form uses ';'.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return out;
}

QStringList PictureOpenFilters() { return QtFilters(PictureOpenFilterText()); }
QStringList PictureSaveFilters() { return QtFilters(PictureSaveFilterText()); }
QStringList LayerSaveFilters() { return QtFilters(LayerSaveFilterText()); }
QStringList EventOpenFilters() { return QtFilters(EventOpenFilterText()); }
QStringList EventSaveFilters() { return QtFilters(EventSaveFilterText()); }

CommandContext ContextOf(const TMainForm& form) {
  CommandContext c;
  c.windowCount = int32_t(form.DrawWindows().size());
  c.batch = TDrawWindow::BatchRun();
  c.eventWait = form.EventWait();
  // With no active window every per-document field keeps CommandContext's defaults, hasWindow
  // included.
  if (TDrawWindow* w = form.ActiveDrawWindow()) {
    CPictureDocument& d = w->Doc();
    c.hasWindow = true;
    c.initialised = d.Paper().Initialised();
    c.replaying = d.Replaying();
    c.replayPaused = d.ReplayPaused();
    // An old replay counts only while a replay is running.
    c.oldReplay = d.OldReplay() && c.replaying;
    c.fromProtected = d.FromProtectedStream();
    c.hasFile = !d.path.empty();
    c.modified = d.modified;
    c.canUndo = d.Paper().CanUndoNow();
    c.canRedo = d.Paper().CanRedoNow();
    // Recorded events can be saved only when they did not come from a protected stream.
    c.eventsSavable = d.HasEvents() && !c.fromProtected;
    c.layerCount = d.Paper().LayerCount();
    c.activeLayer = d.Paper().ActiveIndex();
    c.canAddLayer = d.Paper().Layers().CanAdd();
    const CLayerData* active = d.Paper().ActiveLayer();
    c.activeProtected = active && active->protectAlpha;
    c.maskCount = d.Paper().Masks().Count();
    const CMaskData* mask = d.Paper().Masks().Active();
    // A selection needs both an active mask and a channel in it.
    c.hasSelection = mask && mask->HasChannel();
    c.antialiased = d.Paper().Viewport().Antialiased();
    c.recording = d.HasEvents();
    c.gridOn = d.Paper().GridOn();
    c.paperColourOn = d.Paper().PaperColorOn();
    c.checkerOn = d.Paper().ShowChecker();
  }
  return c;
}

}  // namespace tintara::shell
