/*
 * Lets the user pick one of the pen renderer's air maps from a grid of checkable buttons, each
 * showing a preview disc drawn from that map. The button group keeps the choice exclusive, and its
 * ids are the map indices, so Chosen reads the index straight back.
 */
#include "app/ui/dialogs/AirMapDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ShellRules.h"
#include "paint/PenRender.h"

namespace tintara {

QImage TAirMapDialog::Preview(int32_t index, int side) {
  CPenRender render;
  QImage out(side, side, QImage::Format_RGB32);
  out.fill(Qt::white);
  // An index the renderer refuses leaves a plain white square.
  if (!render.SelectAirMap(index)) return out;
  const uint32_t* map = render.AirMap();
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // d is the pixel centre's distance from the disc centre as a fraction of the radius: 0 at
      // the middle, 1 at the rim. Pixels with d of 1 or more stay white.
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      if (d >= 1.0) continue;
      // d scaled by 2047 picks the entry, clamped to the last one; the top 16 bits are the
      // density. For example, d = 0.5 reads entry 1023.
      const uint32_t density = map[std::min(CPenRender::kAirMapEntries - 1, int32_t(d * 2047.0))] >> 16;
      // Density is capped at 255 and inverted, so denser parts are darker.
      const int grey = 255 - int(std::min<uint32_t>(density, 255));
      out.setPixel(x, y, qRgb(grey, grey, grey));
    }
  return out;
}

TAirMapDialog::TAirMapDialog(int32_t current, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(shell::kAirMapTitle));
  auto* box = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  group_ = new QButtonGroup(this);
  for (int i = 0; i < CPenRender::kAirMapCount; ++i) {
    auto* b = new QToolButton(this);
    b->setCheckable(true);
    b->setIconSize(QSize(40, 40));
    b->setIcon(QIcon(QPixmap::fromImage(Preview(i, 40))));
    group_->addButton(b, i);
    // Three buttons to a row: row i / 3, column i % 3.
    grid->addWidget(b, i / 3, i % 3);
    choices_[size_t(i)] = b;
  }
  // A current outside the group checks nothing; checkedId then gives -1 until a button is clicked.
  if (QAbstractButton* b = group_->button(current)) b->setChecked(true);
  box->addLayout(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  box->addWidget(buttons);
}

int32_t TAirMapDialog::Chosen() const { return group_->checkedId(); }

}  // namespace tintara
