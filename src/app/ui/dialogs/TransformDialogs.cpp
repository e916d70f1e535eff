/*
 * Builds the rotation-angle and resize dialogs, which share one OK/Cancel row and a key filter
 * that drops typed characters a field does not take. Each dialog's accept runs a check from
 * NewPicture.h on the typed text, passing its own members (angle_, or newWidth_ and newHeight_) as
 * the output; a returned message shows as a warning and keeps the dialog open. In the resize
 * dialog, Setup gives the old size and the limits derived from it; the constructor calls it with
 * 640 by 480. While the aspect box is ticked, Follow ties each width box to its height box.
 */
#include "app/ui/dialogs/TransformDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ShellRules.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// "&OK" (the default) and "&Cancel", wired to the dialog.
QDialogButtonBox* OkCancel(QDialog* d) {
  // Added with custom text so the captions carry & mnemonics; the roles still route them to
  // accepted and rejected.
  auto* buttons = new QDialogButtonBox(d);
  QPushButton* ok = buttons->addButton(Q("&OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Q("&Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// A key press whose first character `passes` refuses; editing keys carry none and pass.
template <class Passes>
bool DroppedKey(QEvent* event, Passes passes) {
  // Only key presses are judged; any other event goes on to the normal handling.
  if (event->type() != QEvent::KeyPress) return false;
  const QString text = static_cast<QKeyEvent*>(event)->text();
  // Keys such as Backspace or the arrows give empty text and are never dropped; for typed text
  // only the first code point is tested.
  return !text.isEmpty() && !passes(text.toUcs4().value(0));
}

}  // namespace

// --- the rotation dialog ---------------------------------------------------------------------

TRotOptDlg::TRotOptDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(shell::kRotationTitle));
  editDegree_ = new QLineEdit(Q("0"), this);
  editDegree_->setObjectName("editDegree");
  // The filter sees each key before the edit does, so a refused character never reaches the text.
  editDegree_->installEventFilter(this);
  auto* label = new QLabel(Q(shell::kRotationAngleLabel), this);
  label->setBuddy(editDegree_);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(editDegree_);
  row->addWidget(new QLabel(Q(shell::kDegreesUnit), this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(OkCancel(this));
}

bool TRotOptDlg::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the key press.
  if (watched == editDegree_ && DroppedKey(event, [](char32_t c) { return AngleCharacterPasses(c); }))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TRotOptDlg::accept() {
  // A refused value keeps the dialog open.
  if (const auto message = ValidateAngle(editDegree_->text().toStdString(), angle_)) {
    ShowWarning(*message);
    return;
  }
  QDialog::accept();
}

// --- the size dialog ---------------------------------------------------------------------------

TResoWindow::TResoWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Q(shell::kResizeTitle));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto spin = [this](int32_t max) {
    auto* s = new QSpinBox(this);
    // Setup later replaces the pixel boxes' maximum with the limits' own.
    s->setRange(0, max);
    s->installEventFilter(this);
    return s;
  };
  pixelW_ = spin(10000);
  pixelH_ = spin(10000);
  percentW_ = spin(1600);
  percentH_ = spin(1600);
  // A percentage of 0 cannot be chosen, while the pixel boxes still start at 0.
  percentW_->setMinimum(1);
  percentH_->setMinimum(1);
  pages_ = new QTabWidget(this);
  auto page = [this](const char* caption, QSpinBox* w, QSpinBox* h) {
    auto* p = new QWidget(pages_);
    auto* form = new QFormLayout(p);
    form->addRow(Q(shell::kNewWidthLabel), w);
    form->addRow(Q(shell::kNewHeightLabel), h);
    pages_->addTab(p, Q(caption));
  };
  page(shell::kPixelPage, pixelW_, pixelH_);
  page(shell::kPercentPage, percentW_, percentH_);
  keepAspect_ = new QCheckBox(Q(shell::kKeepAspectLabel), this);
  keepAspect_->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(keepAspect_);
  layout->addWidget(OkCancel(this));
  for (QSpinBox* s : {pixelW_, pixelH_, percentW_, percentH_})
    connect(s, &QSpinBox::valueChanged, this, [this, s] { Follow(s); });
  // Ticking the box derives the heights from the widths.
  connect(keepAspect_, &QCheckBox::toggled, this, [this](bool on) {
    // Unticking changes nothing; ticking recomputes both heights, the pixel one through the limits
    // and the percent one by copying.
    if (!on) return;
    Follow(pixelW_);
    Follow(percentW_);
  });
  // Gives the dialog a usable size and title before any caller's Setup.
  Setup(shell::kResizeTitle, "", 640, 480);
}

void TResoWindow::Setup(const std::string& caption, const std::string& name, int32_t oldWidth,
                        int32_t oldHeight) {
  // limits_ comes first, since the title and both maxima are derived from it.
  limits_ = {oldWidth, oldHeight};
  newWidth_ = oldWidth;
  newHeight_ = oldHeight;
  setWindowTitle(Q(ResizeCaption(caption, name, limits_)));
  pixelW_->setMaximum(limits_.MaxWidth());
  pixelH_->setMaximum(limits_.MaxHeight());
  for (QSpinBox* s : {pixelW_, pixelH_, percentW_, percentH_}) {
    // Blocked so Follow does not recompute a partner from a half-set pair; e.g. an old size of 800
    // by 600 shows 800, 600, 100 and 100.
    const QSignalBlocker b(s);
    s->setValue(s == pixelW_ ? oldWidth : s == pixelH_ ? oldHeight : 100);
  }
}

void TResoWindow::Follow(QSpinBox* changed) {
  if (!keepAspect_->isChecked()) return;
  const int v = changed->value();
  QSpinBox* partner = changed == pixelW_     ? pixelH_
                      : changed == pixelH_   ? pixelW_
                      : changed == percentW_ ? percentH_
                                             : percentW_;
  int follows = v;  // the percentages copy each other
  // The limits derive the other pixel side from the one just changed.
  if (changed == pixelW_) follows = limits_.HeightFor(v);
  if (changed == pixelH_) follows = limits_.WidthFor(v);
  const QSignalBlocker b(partner);
  partner->setValue(follows);
}

bool TResoWindow::eventFilter(QObject* watched, QEvent* event) {
  // A '.' typed into any spin box is dropped, so the values stay whole numbers.
  if (qobject_cast<QSpinBox*>(watched) && DroppedKey(event, [](char32_t c) { return c != U'.'; }))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TResoWindow::accept() {
  // Index 1 is the percent page, the second tab added.
  const bool percent = pages_->currentIndex() == 1;
  QSpinBox* w = percent ? percentW_ : pixelW_;
  QSpinBox* h = percent ? percentH_ : pixelH_;
  // cleanText gives the text without prefix or suffix; ValidateResize reads the old size from
  // limits_ and writes newWidth_ and newHeight_.
  const auto message = ValidateResize(w->cleanText().toStdString(), h->cleanText().toStdString(), percent,
                                      limits_, newWidth_, newHeight_);
  if (message) {
    ShowWarning(*message);
    return;
  }
  QDialog::accept();
}

}  // namespace tintara
