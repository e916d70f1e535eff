/*
 * Creates the fourteen palette windows, then builds the record table that pairs each window with
 * its profile prefix, show command, caption, dock side, docking number and profile fields.
 * Describe reads the window pointers, so it must run after they are made. The table's order is the
 * docking order, which differs from the order of creation. RecordOf finds a window by pointer, and
 * Clear resets every pointer and empties the table.
 */
#include "app/ui/palettes/Palettes.h"

#include "app/ShellRules.h"
#include "app/ui/MainForm.h"
#include "app/ui/palettes/BrushWindows.h"
#include "app/ui/palettes/ColorWindows.h"
#include "app/ui/palettes/LayerWindow.h"
#include "app/ui/palettes/OptWindow.h"
#include "app/ui/palettes/PenTipWindows.h"
#include "app/ui/palettes/PenWindow.h"
#include "app/ui/palettes/PreviewWindow.h"
#include "app/ui/palettes/SelectWindow.h"
#include "app/ui/palettes/ToolsWindow.h"

namespace tintara {

// Each window is made without a parent; nothing owns it until a dock takes it.
void TPalettes::Create(TMainForm& form) {
  tool = new TToolsWindow(form);
  pen = new TPenWindow2(form);
  preview = new TPreviewWindow(form);
  ctrl = new TOptWindow(form);
  pal = new TPalWindow(form);
  layer = new TLayerWindow2(form);
  select = new TSelectWindow(form);
  gcol = new TGColWindow(form);
  rgb = new TRgbWindow(form);
  hsv = new THsvWindow(form);
  penShape = new TPenShapeWin(form);
  penMethod = new TPenMethodWin(form);
  penShapeList = new TPenShpListWin(form);
  penMethodList = new TPenMtdListWin(form);
  // Runs last, because the records copy the window pointers set above.
  Describe();
}

void TPalettes::Describe() {
  using W = WindowSettings;
  constexpr Qt::DockWidgetArea kLeft = Qt::LeftDockWidgetArea, kRight = Qt::RightDockWidgetArea;
  using namespace shell;
  // clang-format off
  records_ = {
      {"tool", "actShowToolBox", kToolBoxCaption, kLeft, 0, {nullptr, &W::toolWinX, &W::toolWinY}, tool},
      {"ctrl", "actShowCtrlWindow", kCtrlCaption, kLeft, 4,
       {&W::ctrlWinVis, &W::ctrlWinX, &W::ctrlWinY}, ctrl},
      {"preview", "actShowPreviewWindow", kPreviewCaption, kRight, 5,
       {&W::previewWinVis, &W::previewWinX, &W::previewWinY, &W::previewWinW, &W::previewWinH}, preview},
      {"select", "actShowSelectWindow", kSelectCaption, kRight, 3,
       {&W::selectWinVis, &W::selectWinX, &W::selectWinY, &W::selectWinW, &W::selectWinH}, select},
      {"penMethodList", "actShowPenMtdList", kBrushListCaption, kLeft, 15,
       {&W::penMethodListWinVis, &W::penMethodListWinX, &W::penMethodListWinY, &W::penMethodListWinW,
        &W::penMethodListWinH, &W::penMethodListWinChild}, penMethodList},
      {"penMethod", "actShowPenMethodWin", kBrushCaption, kLeft, 13,
       {&W::penMethodWinVis, &W::penMethodWinX, &W::penMethodWinY}, penMethod},
      {"pen", "actShowPenWindow", kOldPenCaption, kLeft, 1, {&W::penWinVis, &W::penWinX, &W::penWinY}, pen},
      {"penShapeList", "actShowPenShpList", kTipListCaption, kLeft, 14,
       {&W::penShapeListWinVis, &W::penShapeListWinX, &W::penShapeListWinY, &W::penShapeListWinW,
        &W::penShapeListWinH, &W::penShapeListWinChild}, penShapeList},
      {"penShape", "actShowPenShapeWin", kTipCaption, kLeft, 12,
       {&W::penShapeWinVis, &W::penShapeWinX, &W::penShapeWinY}, penShape},
      {"pal", "actShowPalWindow", kPaletteCaption, kRight, 9, {&W::palWinVis, &W::palWinX, &W::palWinY}, pal},
      {"gcol", "actShowColorWindow", kColourCaption, kRight, 6,
       {&W::gcolWinVis, &W::gcolWinX, &W::gcolWinY}, gcol},
      {"rgb", "actShowRgbWindow", kRgbCaption, kRight, 7, {&W::rgbWinVis, &W::rgbWinX, &W::rgbWinY}, rgb},
      {"hsv", "actShowHsvWindow", kHsvCaption, kRight, 8, {&W::hsvWinVis, &W::hsvWinX, &W::hsvWinY}, hsv},
      {"layer", "actShowLayerWindow", kLayerCaption, kRight, 2,
       {&W::layerWinVis, &W::layerWinX, &W::layerWinY, &W::layerWinW, &W::layerWinH}, layer},
  };
  // clang-format on
}

// A linear scan comparing pointers; before Create the table is empty, so every lookup gives null.
const PaletteRecord* TPalettes::RecordOf(const TPaletteWindow* window) const {
  for (const PaletteRecord& r : records_)
    if (r.window == window) return &r;
  return nullptr;
}

// Assigns a value-initialised TPalettes: every window pointer goes back to null and the table is
// emptied, with no window deleted here.
void TPalettes::Clear() { *this = {}; }

}  // namespace tintara
