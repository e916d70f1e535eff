/*
 * Builds the new-picture dialog and keeps its fields in step with the profile's paper presets.
 * Switching tabs first writes the fields back into the tab being left (StorePreset) and then fills
 * them from the new one (ShowPreset). shownTab_ and shownUnit_ record what the fields currently
 * show, so a unit change converts from the right unit. The two unit boxes mirror each other under
 * signal blockers, so one change converts the numbers once. Typing only sets a note; OK runs the
 * full validation, keeps the values and stores the shown tab back into the profile.
 */
#include "app/ui/dialogs/NewWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/ShellRules.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The items' order must match SizeUnit's values 0 to 2, because indexes are cast straight to
// SizeUnit and back.
QComboBox* UnitCombo(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->addItems({Q("pixel"), Q("inch"), Q("cm")});
  return box;
}

}  // namespace

TNewWindow::TNewWindow(CAppProfile& profile, QSize clipboardSize, QWidget* parent)
    : QDialog(parent), profile_(profile), clipboard_(clipboardSize) {
  setWindowTitle(Q(shell::kNewPictureTitle));
  tabs_ = new QTabBar(this);
  // Six tabs: indexes 0 to 4 are the presets and index 5 is kClipboardTab; each & gives its tab an
  // Alt shortcut.
  for (const char* t : {"&1", "&2", "&3", "&4", "&5", "&clipboard"}) tabs_->addTab(Q(t));
  width_ = new QLineEdit(this);
  height_ = new QLineEdit(this);
  dpi_ = new QLineEdit(this);
  unitW_ = UnitCombo(this);
  unitH_ = UnitCombo(this);
  transparentBox_ = new QCheckBox(Q(shell::kTransparentLabel), this);
  note_ = new QLabel(this);
  note_->setTextFormat(Qt::PlainText);

  auto* form = new QFormLayout;
  auto row = [&](const char* caption, QWidget* edit, QWidget* unit) {
    auto* h = new QHBoxLayout;
    h->addWidget(edit);
    h->addWidget(unit);
    auto* label = new QLabel(Q(caption), this);
    // The buddy makes the label's mnemonic move focus to the edit.
    label->setBuddy(edit);
    form->addRow(label, h);
  };
  row(shell::kWidthLabel, width_, unitW_);
  row(shell::kHeightLabel, height_, unitH_);
  row(shell::kResolutionLabel, dpi_, new QLabel(Q("pixels/inch"), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(form);
  layout->addWidget(transparentBox_);
  layout->addWidget(note_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TNewWindow::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TNewWindow::reject);
  // Both unit boxes always show the same unit.
  connect(unitW_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Blocking the partner keeps its own handler from firing, so UnitChanged converts the numbers
    // once, not twice.
    const QSignalBlocker b(unitH_);
    unitH_->setCurrentIndex(i);
    UnitChanged(i);
  });
  connect(unitH_, &QComboBox::currentIndexChanged, this, [this](int i) {
    const QSignalBlocker b(unitW_);
    unitW_->setCurrentIndex(i);
    UnitChanged(i);
  });
  for (QLineEdit* e : {width_, height_, dpi_})
    connect(e, &QLineEdit::textEdited, this, &TNewWindow::CheckTyping);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
    // StorePreset must run first, while the fields and shownTab_ still describe the tab being
    // left.
    StorePreset(shownTab_);
    ShowPreset(tab);
  });
  // Fills the fields from the first preset, since no tab change has happened yet to do it.
  ShowPreset(0);
}

// Both boxes show the same unit, so the width box stands for both; the clamp keeps an index of -1
// (no item) inside SizeUnit's range.
SizeUnit TNewWindow::Unit() const { return SizeUnit(std::clamp(unitW_->currentIndex(), 0, 2)); }

void TNewWindow::ShowPreset(int tab) {
  // The clipboard tab without an image on the clipboard falls back to the first preset.
  if (tab == kClipboardTab && clipboard_.isEmpty()) {
    // The blocker keeps the switch back to tab 0 from re-entering the tab handler, which would
    // store and show presets again.
    const QSignalBlocker b(tabs_);
    tabs_->setCurrentIndex(0);
    tab = 0;
  }
  shownTab_ = tab;
  // For the clipboard tab this entry still supplies the resolution and transparency; only the size
  // and unit are replaced below.
  const PaperPreset& p = profile_.paper[tab];
  double w = p.w, h = p.h;
  SizeUnit unit = SizeUnit(std::clamp(p.unit, 0, 2));
  if (tab == kClipboardTab) {
    w = clipboard_.width();
    h = clipboard_.height();
    unit = SizeUnit::kPixel;
  }
  {
    // Set without signals, so UnitChanged does not convert the numbers about to be written.
    const QSignalBlocker bw(unitW_), bh(unitH_);
    unitW_->setCurrentIndex(int(unit));
    unitH_->setCurrentIndex(int(unit));
  }
  // shownUnit_ must name the unit the fields are written in, since UnitChanged converts from it.
  shownUnit_ = unit;
  width_->setText(QString::fromStdString(FormatSize(w, unit)));
  height_->setText(QString::fromStdString(FormatSize(h, unit)));
  dpi_->setText(QString::number(p.dpi));
  transparentBox_->setChecked(p.transparent);
  note_->clear();
}

void TNewWindow::StorePreset(int tab) {
  // Only the presets keep what was typed; the clipboard tab's size is the clipboard's.
  PaperPreset& p = profile_.paper[tab];
  // Text that does not parse leaves the preset's old value; e.g. an empty width keeps p.w while a
  // readable resolution is still stored.
  bool okW = false, okH = false, okD = false;
  const double w = width_->text().toDouble(&okW), h = height_->text().toDouble(&okH);
  const int dpi = dpi_->text().toInt(&okD);
  if (okD) p.dpi = dpi;
  p.transparent = transparentBox_->isChecked();
  if (tab == kClipboardTab) return;
  p.unit = int32_t(Unit());
  if (okW) p.w = float(w);
  if (okH) p.h = float(h);
}

void TNewWindow::UnitChanged(int index) {
  const SizeUnit to = SizeUnit(std::clamp(index, 0, 2));
  bool okW = false, okH = false;
  double w = width_->text().toDouble(&okW), h = height_->text().toDouble(&okH);
  const int dpi = dpi_->text().toInt();
  // Conversion needs both sizes readable and a positive resolution; e.g. a width of "abc" leaves
  // both texts as typed, now read in the new unit.
  if (okW && okH && dpi > 0) {
    ChangeUnit(w, h, shownUnit_, to, dpi);
    width_->setText(QString::fromStdString(FormatSize(w, to)));
    height_->setText(QString::fromStdString(FormatSize(h, to)));
  }
  // Recorded even when nothing was converted, so the next change converts from the unit now shown.
  shownUnit_ = to;
}

void TNewWindow::CheckTyping() {
  // The message of the first box that cannot be read, shown beside the boxes while typing.
  for (QLineEdit* e : {width_, height_}) {
    // Width and height are checked in the chosen unit, the resolution as a plain pixel count.
    if (auto m = CheckTypedValue(e->text().toStdString(), Unit())) {
      note_->setText(QString::fromStdString(*m));
      return;
    }
  }
  if (auto m = CheckTypedValue(dpi_->text().toStdString(), SizeUnit::kPixel)) {
    note_->setText(QString::fromStdString(*m));
    return;
  }
  note_->clear();
}

void TNewWindow::accept() {
  NewPictureValues v;
  // ValidateNewPicture fills v; on a message the warning shows, values_ keeps its old contents and
  // the dialog stays open.
  if (auto message = ValidateNewPicture(width_->text().toStdString(), height_->text().toStdString(),
                                        dpi_->text().toStdString(), Unit(), v)) {
    ShowWarning(*message);
    return;
  }
  values_ = v;
  transparent_ = transparentBox_->isChecked();
  // Keeps the typed values in the profile, just as a tab switch would.
  StorePreset(shownTab_);
  QDialog::accept();
}

}  // namespace tintara
