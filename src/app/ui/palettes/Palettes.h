// The main window's palettes: each made once, in the program's fixed order, and described by
// one record — its names, its command, where it docks and where the profile keeps it — so the
// main window docks, shows, hides and remembers them all the same way and reaches each one by
// its type.
#pragma once

#include <Qt>

#include <cstdint>
#include <vector>

#include "app/AppProfile.h"

namespace tintara {

class TMainForm;
class TPaletteWindow;
class TToolsWindow;
class TPenWindow2;
class TPreviewWindow;
class TOptWindow;
class TPalWindow;
class TLayerWindow2;
class TSelectWindow;
class TGColWindow;
class TRgbWindow;
class THsvWindow;
class TPenShapeWin;
class TPenMethodWin;
class TPenShpListWin;
class TPenMtdListWin;

// Where a palette keeps itself in the profile's "window" section.
struct PaletteKeys {
  bool WindowSettings::*visible = nullptr;  // none for the tool box: it is always shown
  int32_t WindowSettings::*x = nullptr;     // the floating place (-1 while docked)
  int32_t WindowSettings::*y = nullptr;
  int32_t WindowSettings::*w = nullptr;  // the palettes that keep a size too
  int32_t WindowSettings::*h = nullptr;
  bool WindowSettings::*docked = nullptr;  // the two lists also say whether they sit docked
};

struct PaletteRecord {
  const char* prefix;   // "layer": the dock's object name and the palette's keys in the profile
  const char* command;  // "actShowLayerWindow": shows and hides it
  const char* caption;  // the dock's title
  Qt::DockWidgetArea area;
  int32_t number;  // the palette's number in the docking records
  PaletteKeys keys;
  TPaletteWindow* window;
};

struct TPalettes {
  TToolsWindow* tool = nullptr;
  TPenWindow2* pen = nullptr;
  TPreviewWindow* preview = nullptr;
  TOptWindow* ctrl = nullptr;
  TPalWindow* pal = nullptr;
  TLayerWindow2* layer = nullptr;
  TSelectWindow* select = nullptr;
  TGColWindow* gcol = nullptr;
  TRgbWindow* rgb = nullptr;
  THsvWindow* hsv = nullptr;
  TPenShapeWin* penShape = nullptr;
  TPenMethodWin* penMethod = nullptr;
  TPenShpListWin* penShapeList = nullptr;
  TPenMtdListWin* penMethodList = nullptr;

  // Makes every palette for the main window (the later ones may look at the earlier) and their
  // records.
  void Create(TMainForm& form);
  // The records in the order of the designed arrangement, which is the order of docking.
  const std::vector<PaletteRecord>& Records() const { return records_; }
  // The record of a window (null for none of these).
  const PaletteRecord* RecordOf(const TPaletteWindow* window) const;
  // Forgets the windows (their docks own and delete them).
  void Clear();

 private:
  // The records of the windows made.
  void Describe();
  std::vector<PaletteRecord> records_;
};

}  // namespace tintara
