/*
 * Two layer dialogs are built as form layouts of named widgets: one makes a new layer, the other
 * edits an existing layer's settings. Both fill their mode list through FillModes, which lists the
 * modes in display order. Combo indices are therefore positions, converted with ModeAtPosition and
 * PositionOfMode rather than used as mode numbers. The new-layer dialog keeps its mode,
 * transparency and colour choice in a static for the rest of the run, updated only on accept. The
 * settings dialog works on a copy of the given settings and overwrites only the fields it shows.
 */
#include "app/ui/dialogs/LayerDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

#include "app/ShellRules.h"
#include "document/BlendModes.h"

namespace tintara {

namespace {

QString Str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// These are RGB values with a zero top byte; Colour ORs the chosen alpha into that byte.
constexpr uint32_t kBlack = 0x00000000, kWhite = 0x00FFFFFF;

// The first colours offered, in the list's order; the neutral one only where the mode has it.
enum ColourChoice : int { kBlackChoice = 0, kWhiteChoice = 1, kNeutralChoice = 2 };

// The remembered choices of the new-layer dialog, for the rest of the run.
struct NewLayerMemory {
  int32_t mode = kModeNormal;
  bool transparent = true;
  // There are two remembered indices, one for modes offering the neutral colour and one for the
  // rest. Switching modes brings back each kind's own last choice, and index 2 is never applied to
  // a list without it.
  int colourNeutralModes = kNeutralChoice;
  int colourOthers = kWhiteChoice;
};
NewLayerMemory& Remembered() {
  static NewLayerMemory m;
  return m;
}

bool OffersNeutral(int32_t mode) {
  // A mode with no row offers no neutral colour.
  const SLayerParam* row = ModeRow(mode);
  return row && (row->flags & kModeFlagNeutralChoice) != 0;
}

QSpinBox* PercentBox(QWidget* parent, const char* name, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(0, 100);
  box->setSuffix(QStringLiteral("%"));
  box->setValue(value);
  return box;
}

// OK and Cancel below the fields.
void AddButtons(QDialog& dialog, QFormLayout& form) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form.addRow(box);
}

}  // namespace

void FillModes(QComboBox* box) {
  // Item i is the mode at display position i, so currentIndex is a position, not a mode number.
  for (int32_t pos = 0; pos < kModeCount; ++pos) box->addItem(Str(ModeName(ModeAtPosition(pos))));
}

// --- the new-layer dialog -----------------------------------------------------------------------

TNewLayerDialog::TNewLayerDialog(const std::string& defaultName, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(shell::kNewLayerTitle));
  auto* form = new QFormLayout(this);
  name_ = new QLineEdit(Str(defaultName), this);
  name_->setObjectName("name");
  // The same 32766 limit is applied again in Name.
  name_->setMaxLength(32766);
  mode_ = new QComboBox(this);
  mode_->setObjectName("mode");
  FillModes(mode_);
  colour_ = new QComboBox(this);
  colour_->setObjectName("colour");
  transparent_ = new QCheckBox(QString::fromUtf8(shell::kTransparentLayerLabel), this);
  transparent_->setObjectName("transparent");
  form->addRow(QString::fromUtf8(shell::kNameLabel), name_);
  form->addRow(QString::fromUtf8(shell::kModeLabel), mode_);
  form->addRow(QString::fromUtf8(shell::kFirstColourLabel), colour_);
  form->addRow(QString(), transparent_);
  AddButtons(*this, *form);
  const NewLayerMemory& m = Remembered();
  // The remembered mode is set before FillColours, so the colour list matches it. The signal is
  // connected only afterwards, so these setup calls do not refill the list twice.
  mode_->setCurrentIndex(PositionOfMode(m.mode));
  transparent_->setChecked(m.transparent);
  FillColours();
  connect(mode_, &QComboBox::currentIndexChanged, this, [this] { FillColours(); });
}

void TNewLayerDialog::FillColours() {
  const bool neutral = OffersNeutral(Mode());
  const NewLayerMemory& m = Remembered();
  // The list is rebuilt on every mode change, because the neutral entry comes and goes with the
  // mode.
  colour_->clear();
  colour_->addItem(QString::fromUtf8(shell::kBlackText));
  colour_->addItem(QString::fromUtf8(shell::kWhiteText));
  if (neutral) colour_->addItem(QString::fromUtf8(shell::kNeutralText));
  const int choice = neutral ? m.colourNeutralModes : m.colourOthers;
  // The clamp keeps the index inside the list; e.g. a remembered 2 becomes 1 when only black and
  // white are offered.
  colour_->setCurrentIndex(std::clamp(choice, 0, colour_->count() - 1));
}

// Cut to 32766 UTF-16 units before conversion, matching the edit's maximum length.
std::string TNewLayerDialog::Name() const { return name_->text().left(32766).toStdString(); }

int32_t TNewLayerDialog::Mode() const { return ModeAtPosition(mode_->currentIndex()); }

uint32_t TNewLayerDialog::Colour() const {
  // Transparent gives alpha 0; otherwise 0xFF goes in the top byte, so opaque white is 0xFFFFFFFF.
  const uint32_t alpha = transparent_->isChecked() ? 0 : 0xFF000000u;
  switch (colour_->currentIndex()) {
    case kBlackChoice:
      return kBlack | alpha;
    case kNeutralChoice:
      // The neutral colour's own top byte is masked off, so only the checkbox decides alpha.
      return (NeutralColor(Mode()) & 0x00FFFFFF) | alpha;
    // Covers white and any index outside the enum.
    default:
      return kWhite | alpha;
  }
}

void TNewLayerDialog::accept() {
  NewLayerMemory& m = Remembered();
  m.mode = Mode();
  m.transparent = transparent_->isChecked();
  (OffersNeutral(m.mode) ? m.colourNeutralModes : m.colourOthers) = colour_->currentIndex();
  QDialog::accept();
}

// --- the layer settings dialog -----------------------------------------------------------------

TLayerSettingsDialog::TLayerSettingsDialog(const TPaper::LayerSettings& s, bool largerThanPaper,
                                           QWidget* parent)
    : QDialog(parent), settings_(s) {
  setWindowTitle(QString::fromUtf8(shell::kLayerSettingsTitle));
  auto* form = new QFormLayout(this);
  name_ = new QLineEdit(Str(s.name), this);
  name_->setObjectName("name");
  // Opacity and dither amount both use the 0–100 percent box.
  opacity_ = PercentBox(this, "opacity", s.opacityPercent);
  mode_ = new QComboBox(this);
  mode_->setObjectName("mode");
  FillModes(mode_);
  mode_->setCurrentIndex(PositionOfMode(s.mode));
  x_ = new QSpinBox(this);
  y_ = new QSpinBox(this);
  x_->setObjectName("x");
  y_->setObjectName("y");
  for (QSpinBox* b : {x_, y_}) b->setRange(-100000, 100000);
  x_->setValue(s.viewX);
  y_->setValue(s.viewY);
  auto* position = new QHBoxLayout;
  position->addWidget(new QLabel(QStringLiteral("X"), this));
  position->addWidget(x_, 1);
  position->addWidget(new QLabel(QStringLiteral("Y"), this));
  position->addWidget(y_, 1);
  removeHidden_ = new QCheckBox(QString::fromUtf8(shell::kRemoveHiddenLabel), this);
  removeHidden_->setObjectName("removeHidden");
  // Removing hidden parts is offered only when the layer is larger than the paper. The box always
  // starts unchecked, and Settings reports its state.
  removeHidden_->setEnabled(largerThanPaper);
  dither_ = new QCheckBox(QString::fromUtf8(shell::kDitherLabel), this);
  dither_->setObjectName("dither");
  dither_->setChecked(s.ditherOn);
  ditherAmount_ = PercentBox(this, "ditherAmount", s.ditherPercent);
  form->addRow(QString::fromUtf8(shell::kNameLabel), name_);
  form->addRow(QString::fromUtf8(shell::kOpacityLabel), opacity_);
  form->addRow(QString::fromUtf8(shell::kModeLabel), mode_);
  form->addRow(QString::fromUtf8(shell::kPlaceLabel), position);
  form->addRow(QString(), removeHidden_);
  auto* ditherRow = new QHBoxLayout;
  ditherRow->addWidget(dither_);
  ditherRow->addWidget(ditherAmount_);
  form->addRow(QString(), ditherRow);
  AddButtons(*this, *form);
}

TPaper::LayerSettings TLayerSettingsDialog::Settings() const {
  // Starting from the stored copy keeps any fields the dialog does not show.
  TPaper::LayerSettings s = settings_;
  s.name = name_->text().toStdString();
  s.opacityPercent = opacity_->value();
  // The combo position is turned back into a mode number, the reverse of the PositionOfMode call
  // in the constructor.
  s.mode = ModeAtPosition(mode_->currentIndex());
  s.viewX = x_->value();
  s.viewY = y_->value();
  s.removeHidden = removeHidden_->isChecked();
  s.ditherOn = dither_->isChecked();
  s.ditherPercent = ditherAmount_->value();
  return s;
}

}  // namespace tintara
