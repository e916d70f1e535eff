/*
 * Shows a manager's items in a single-selection list and turns the user's row changes into Choose
 * calls. Changes the program makes are kept from choosing: Rebuild silences the list's signals and
 * ShowMark raises settingRow_. A filter on the viewport notes the current row before each press,
 * so a click on the row that was already current chooses it again.
 */
#include "app/ui/palettes/ListPalette.h"

#include <QEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tintara {

TListPalette::TListPalette(TMainForm& form, QWidget* parent) : TPaletteWindow(form, parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(2, 2, 2, 2);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  column_->addWidget(list_);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!settingRow_ && row >= 0) Choose(row);
  });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = list_->row(item);
    // A click on a different row has already been chosen through currentRowChanged, so comparing
    // with the row before the press keeps it from being chosen twice.
    if (row == rowBeforePress_) Choose(row);
  });
  list_->viewport()->installEventFilter(this);
}

bool TListPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress)
    rowBeforePress_ = list_->currentRow();
  return TPaletteWindow::eventFilter(watched, event);
}

void TListPalette::Tick() {
  if (RowsStale())
    Rebuild();
  else if (CurrentIndex() != shownCurrent_)
    ShowMark();
}

void TListPalette::Rebuild() {
  {
    const QSignalBlocker quiet(list_);
    list_->clear();
    FillRows();
  }
  ShowMark();
}

void TListPalette::ShowMark() {
  const int32_t current = CurrentIndex();
  settingRow_ = true;
  list_->setCurrentRow(current);
  if (current < 0) list_->clearSelection();
  settingRow_ = false;
  shownCurrent_ = current;
}

}  // namespace tintara
