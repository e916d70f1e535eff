// The list palettes' common ground (the brush list, the pen-tip list): the rows of a manager's
// items with the current one marked. A new row by mouse or keys chooses its item, and a click
// on the row that was already current chooses it again (it drops the edits made since); the
// tick rebuilds the rows when the items changed elsewhere and moves the mark when the current
// item did.
#pragma once

#include "app/ui/palettes/Palette.h"

class QListWidget;
class QVBoxLayout;

namespace tintara {

class TListPalette : public TPaletteWindow {
  Q_OBJECT
 public:
  QListWidget* List() const { return list_; }
  // Makes item i the current one; false when there is no such item.
  virtual bool Choose(int32_t i) = 0;
  void Tick() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  // The list is the first widget of the palette's column.
  explicit TListPalette(TMainForm& form, QWidget* parent = nullptr);
  QVBoxLayout* Column() const { return column_; }
  // The rows of the items, with the list's own signals quiet, and the mark.
  void Rebuild();
  // The mark on the current item; the program moves the row, so nothing is chosen again.
  void ShowMark();

 private:
  // Whether the items differ from what the rows show.
  virtual bool RowsStale() const = 0;
  // Adds a row per item and remembers what the rows show.
  virtual void FillRows() = 0;
  virtual int32_t CurrentIndex() const = 0;

  QVBoxLayout* column_;
  QListWidget* list_;
  int32_t shownCurrent_ = -2;
  int32_t rowBeforePress_ = -1;
  bool settingRow_ = false;
};

}  // namespace tintara
