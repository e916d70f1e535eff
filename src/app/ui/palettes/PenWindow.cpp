/*
 * Drives the old pen window: five slot buttons choose which classic kind the live stroke carries,
 * the kind pop-up and the variant arrows choose the kind and its stored variant, and a grid of
 * sliders and check boxes edits the stroke directly. A table per kind decides which rows and
 * switches appear and which value each of the two shared bars edits, and per-value scale functions
 * convert between slider positions, stroke values and read-out text. Every change of slot, kind or
 * variant first saves the stroke under the kind and variant being left, then loads the new ones or
 * the kind's defaults, then Refresh rebuilds every widget. Tick compares a snapshot of the stroke
 * with the one last shown, so changes made elsewhere also reach the widgets.
 */
#include "app/ui/palettes/PenWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ShellRules.h"
#include "app/ui/MainForm.h"
#include "app/ui/dialogs/AirMapDialog.h"
#include "paint/PenRender.h"
#include "platform/SettingsStore.h"

namespace tintara {

namespace {

using Param = TPenWindow2::Param;

// What bar 1 and bar 2 are for a kind.
enum class Bar1 { kNone, kEffect, kBlurStrength, kSpacing };
enum class Bar2 { kNone, kEnv, kExposure };

// Per kind: whether the MIN row shows, which of the three switches show, what bar 1 and bar 2
// edit, and whether the SPEED row shows; ifSize and ifTransparency also decide whether the GAMMA
// row shows.
struct KindOffer {
  bool min, ifSize, ifTransparency, ifEdge;
  Bar1 bar1;
  Bar2 bar2;
  bool speed;
};

// Which settings each kind shows and uses; WIDTH and opacity every kind has.
constexpr KindOffer kOffers[kPenKindCount] = {
    {true, true, true, false, Bar1::kNone, Bar2::kNone, false},           // pen
    {true, true, true, true, Bar1::kEffect, Bar2::kEnv, true},            // wc
    {true, true, false, false, Bar1::kBlurStrength, Bar2::kNone, false},  // blur
    {true, true, true, true, Bar1::kNone, Bar2::kNone, false},            // eraser
    {false, false, false, false, Bar1::kNone, Bar2::kNone, false},        // blur2, never drawn with
    {true, true, true, false, Bar1::kSpacing, Bar2::kNone, false},        // airbrush
    {true, true, true, false, Bar1::kSpacing, Bar2::kNone, false},        // rubpen
    {true, true, true, false, Bar1::kSpacing, Bar2::kExposure, false},    // darken
    {true, true, true, false, Bar1::kSpacing, Bar2::kExposure, false},    // lighten
};

// A slider's range lo..hi, its arrow-key step and its page step, all in slider positions.
struct Scale {
  int lo, hi, step, page;
};

// Slider positions: MIN in tenths of a percent, WIDTH on its two-speed scale, opacity and
// spacing in percent (spacing moving by 0.02), GAMMA in hundredths, SPEED in halves.
Scale ScaleOf(Param p) {
  // For example, MIN 0..1000 is 0.0..100.0 percent; WIDTH 1..380 is 0.1..200 pixels through
  // WidthAt; SPACING moves 2 positions at a time from 2, so 0.02..2.00.
  switch (p) {
    case Param::kMin:
      return {0, 1000, 10, 100};
    case Param::kWidth:
      return {1, 380, 1, 10};
    case Param::kOpacity:
      return {0, 100, 1, 10};
    case Param::kGamma:
      return {1, 600, 1, 10};
    case Param::kEffect:
    case Param::kEnv:
      return {0, 100, 1, 10};
    case Param::kSpeed:
      return {0, 200, 1, 10};
    case Param::kSpacing:
      return {2, 200, 2, 10};
  }
  // Reached only for a value outside the enumerators.
  return {0, 100, 1, 10};
}

// Fine steps of 0.1 up to 20 pixels, whole pixels above: positions 1..200 are tenths, then
// each position one pixel more, up to 200 at position 380.
int WidthPosition(float w) {
  // For example, 5.03 gives 50, 19.94 gives 199, 19.96 gives 200 + lround(-0.04) = 200, and 35
  // gives 215; a width under 0.05 still lands on position 1.
  return w < 19.95f ? std::max(1, int(std::lround(w * 10.0f))) : 200 + int(std::lround(w - 20.0f));
}
// The inverse of WidthPosition: 50 gives 5.0, 200 gives 20.0, 201 gives 21.0 and 215 gives 35.0.
float WidthAt(int pos) { return pos <= 200 ? float(pos) / 10.0f : 20.0f + float(pos - 200); }

// The percent the opacity bar shows; the small lift added when setting keeps it from falling
// to the percent below.
int OpacityPercent(float opacity) { return int(std::floor(double(opacity) * 100.0 + 1e-3)); }

// Stroke value to slider position in ScaleOf's units: MIN 37.5 gives 375, GAMMA 1.25 gives 125,
// SPEED 3.5 gives 7 and spacing 0.5 gives 50. EFFECT and ENV are truncated rather than rounded.
int PositionOf(Param p, const TStroke& s) {
  switch (p) {
    case Param::kMin:
      return int(std::lround(s.Min() * 10.0f));
    case Param::kWidth:
      return WidthPosition(s.Width());
    case Param::kOpacity:
      return OpacityPercent(s.Opacity());
    case Param::kGamma:
      return int(std::lround(s.Gamma() * 100.0f));
    case Param::kEffect:
      return int(s.Effect());
    case Param::kEnv:
      return int(s.Env());
    case Param::kSpeed:
      return int(std::lround(s.Speed() * 2.0f));
    case Param::kSpacing:
      return int(std::lround(s.StoredSpacing() * 100.0f));
  }
  return 0;
}

// Slider position back to a stroke value, the inverse of PositionOf for each value.
void ApplyPosition(Param p, TStroke& s, int pos) {
  switch (p) {
    case Param::kMin:
      s.SetMin(float(pos) / 10.0f);
      break;
    case Param::kWidth:
      s.SetWidth(WidthAt(pos));
      break;
    case Param::kOpacity:
      // The lift of 0.002 makes OpacityPercent floor back to the same percent. Position 29 sets
      // 0.292, which reads back as floor(29.2 + 0.001) = 29, whereas a float just under 0.29 would
      // read back as 28.
      s.SetOpacity(float(pos) / 100.0f + 0.002f);
      break;
    case Param::kGamma:
      s.SetGamma(float(pos) / 100.0f);
      break;
    case Param::kEffect:
      s.SetEffect(float(pos));
      break;
    case Param::kEnv:
      s.SetEnv(float(pos));
      break;
    case Param::kSpeed:
      // Halves: position 7 sets a speed of 3.5.
      s.SetSpeed(float(pos) * 0.5f);
      break;
    case Param::kSpacing:
      s.SetSpacing(float(pos) / 100.0f);
      break;
  }
}

// The read-out is taken from the stroke after its setter ran, not from the slider, so the label
// shows the value the stroke actually kept. Opacity goes through OpacityPercent here as well, so
// the label and the bar agree.
QString TextOf(Param p, const char* caption, const TStroke& s) {
  switch (p) {
    case Param::kMin:
      return QString::asprintf("%s %3.1f[%%]", caption, double(s.Min()));
    case Param::kWidth:
      return QString::asprintf("%s %3.1f[pixel]", caption, double(s.Width()));
    case Param::kOpacity:
      return QString::asprintf("%s %3d%%", caption, OpacityPercent(s.Opacity()));
    case Param::kGamma:
      return QString::asprintf("%s %2.2f", caption, double(s.Gamma()));
    case Param::kEffect:
      return QString::asprintf("%s %3d", caption, int(s.Effect()));
    case Param::kEnv:
      return QString::asprintf("%s %3d", caption, int(s.Env()));
    case Param::kSpeed:
      return QString::asprintf("%s %3.1f", caption, double(s.Speed()));
    case Param::kSpacing:
      return QString::asprintf("%s %3d%%", caption, int(std::lround(s.StoredSpacing() * 100.0f)));
  }
  return {};
}

}  // namespace

// The layout builders must run before Refresh, which writes to every button, label and slider they
// create. The store, when there is one, restores the slots first, because LoadKind reads the
// current slot's kind and variant.
TPenWindow2::TPenWindow2(TMainForm& form, QWidget* parent) : TPaletteWindow(form, parent) {
  // A click anywhere in the window gives it the focus, so its keys reach it.
  setFocusPolicy(Qt::ClickFocus);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(4, 4, 4, 4);
  box->setSpacing(2);
  box->addLayout(SlotRow());
  box->addLayout(KindRow());
  box->addLayout(BarGrid());
  box->addLayout(SwitchGrid());
  airMap_ = new QToolButton(this);
  airMap_->setText(QString::fromUtf8(shell::kAirMapButtonText));
  airMap_->setToolTip(QString::fromUtf8(shell::kAirMapTitle));
  airMap_->setIconSize(QSize(20, 20));
  airMap_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  box->addWidget(airMap_, 0, Qt::AlignLeft);
  connect(airMap_, &QToolButton::clicked, this, [this] {
    // The dialog starts from the stroke's current density profile; only an accepted choice is
    // applied, and it goes through SetAirMap's range check.
    TAirMapDialog dialog(form_.Pen().stroke.AirMap(), this);
    if (dialog.exec() == QDialog::Accepted) SetAirMap(dialog.Chosen());
  });
  box->addStretch(1);
  // The slots as the last run left them, and the current kind's values.
  if (ISettingsStore* store = form_.Store())
    LoadPenSlots(*store, kAppSettingsKey, slots_, &form_.Pen().stroke);
  LoadKind();
  Refresh();
}

// Five exclusive checkable buttons whose ids are their indices. A right click first makes its slot
// current and then opens the kind pop-up, because SetSlotKind always puts the chosen kind into the
// current slot.
QLayout* TPenWindow2::SlotRow() {
  auto* row = new QHBoxLayout;
  row->setSpacing(1);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  for (int i = 0; i < 5; ++i) {
    buttons_[i] = new QToolButton(this);
    buttons_[i]->setCheckable(true);
    buttons_[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons_[i]->setToolTip(QString::fromUtf8(shell::kSlotHint));
    buttons_[i]->setContextMenuPolicy(Qt::CustomContextMenu);
    group_->addButton(buttons_[i], i);
    row->addWidget(buttons_[i]);
    connect(buttons_[i], &QToolButton::clicked, this, [this, i] { ChooseSlot(i); });
    connect(buttons_[i], &QToolButton::customContextMenuRequested, this, [this, i](const QPoint& at) {
      ChooseSlot(i);
      KindMenu()->exec(buttons_[i]->mapToGlobal(at));
    });
  }
  return row;
}

QLayout* TPenWindow2::KindRow() {
  auto* kindRow = new QHBoxLayout;
  kindRow->setSpacing(2);
  kindButton_ = new QToolButton(this);
  kindButton_->setToolTip(QString::fromUtf8(shell::kKindHint));
  kindButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  kindMenu_ = new QMenu(this);
  kindButton_->setMenu(kindMenu_);
  kindButton_->setPopupMode(QToolButton::InstantPopup);
  // The menu is rebuilt each time it opens, so it lists only the kinds that are free at that
  // moment.
  connect(kindMenu_, &QMenu::aboutToShow, this, [this] { KindMenu(); });
  variantDown_ = new QToolButton(this);
  variantDown_->setArrowType(Qt::LeftArrow);
  variantDown_->setToolTip(QString::fromUtf8(shell::kPreviousVariantHint));
  variant_ = new QLabel(this);
  variant_->setAlignment(Qt::AlignCenter);
  // Wide enough for a two-digit variant number.
  variant_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00")));
  variant_->setToolTip(QString::fromUtf8(shell::kVariantHint));
  variantUp_ = new QToolButton(this);
  variantUp_->setArrowType(Qt::RightArrow);
  variantUp_->setToolTip(QString::fromUtf8(shell::kNextVariantHint));
  kindRow->addWidget(kindButton_, 1);
  kindRow->addWidget(variantDown_);
  kindRow->addWidget(variant_);
  reset_ = new QToolButton(this);
  reset_->setText(QString::fromUtf8(shell::kResetKindText));
  reset_->setToolTip(QString::fromUtf8(shell::kResetKindHint));
  kindRow->addWidget(variantUp_);
  kindRow->addWidget(reset_);
  connect(variantDown_, &QToolButton::clicked, this, [this] { StepVariant(-1); });
  connect(variantUp_, &QToolButton::clicked, this, [this] { StepVariant(1); });
  connect(reset_, &QToolButton::clicked, this, [this] { ResetKind(); });
  return kindRow;
}

// Each row's slider calls Apply with its row, and Apply reads the row's current Param. Refresh
// reassigns that Param per kind, so the bar 1 slider can edit EFFECT for one kind and SPACING for
// another.
QLayout* TPenWindow2::BarGrid() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(1);
  // Wide enough for the longest read-out, so the bars do not jump as the numbers change.
  const int labelWidth = fontMetrics().horizontalAdvance(QString::fromUtf8(shell::kMinSizeCaption) +
                                                         QStringLiteral(" 100.0[%]")) +
                         4;
  for (int r = 0; r < kRowCount; ++r) {
    BarRow& b = rows_[r];
    b.label = new QLabel(this);
    b.label->setMinimumWidth(labelWidth);
    b.slider = new QSlider(Qt::Horizontal, this);
    grid->addWidget(b.label, r, 0);
    grid->addWidget(b.slider, r, 1);
    // Refresh's setRange and setValue emit valueChanged as well; Apply ignores those while
    // loading_ is set.
    connect(b.slider, &QSlider::valueChanged, this, [this, r](int v) { Apply(Row(r), v); });
  }
  return grid;
}

// The boxes fill two columns, row i / 2 and column i % 2: size at (0,0), transparency at (0,1),
// edge at (1,0). Stretching the empty third column keeps them at the left.
QLayout* TPenWindow2::SwitchGrid() {
  // The brush window's captions for the same two pressure switches.
  auto* checks = new QGridLayout;
  checks->setVerticalSpacing(0);
  const char* switchCaptions[kSwitchCount] = {shell::kPressureSizeLabel, shell::kPressureOpacityLabel,
                                              shell::kSoftEdgeLabel};
  for (int i = 0; i < kSwitchCount; ++i) {
    switches_[i] = new QCheckBox(QString::fromUtf8(switchCaptions[i]), this);
    checks->addWidget(switches_[i], i / 2, i % 2);
    connect(switches_[i], &QCheckBox::toggled, this, [this, i](bool on) {
      // Without this guard, Refresh's setChecked would write every switch back into the stroke.
      if (loading_) return;
      TStroke& s = form_.Pen().stroke;
      if (i == kSwitchSize) s.SetIfSize(on);
      if (i == kSwitchTransparency) s.SetIfTransparency(on);
      if (i == kSwitchEdge) s.SetIfEdge(on);
      Refresh();
    });
  }
  checks->setColumnStretch(2, 1);
  return checks;
}

// The kind is set on the stroke before its values are loaded. Stored variants are numbered from 1,
// hence variants + 1. When there is no store, or nothing is stored for that kind and variant, the
// kind's defaults are used.
void TPenWindow2::LoadKind() {
  TStroke& stroke = form_.Pen().stroke;
  const int32_t kind = slots_.kinds[slots_.current];
  stroke.SetKind(kind);
  const ISettingsStore* store = form_.Store();
  if (!store || !LoadPenSettings(*store, kAppSettingsKey, stroke, kind, slots_.variants[kind] + 1, true,
                                 &form_.Pen().render))
    SetPenKindDefaults(stroke, kind, &form_.Pen().render);
}

void TPenWindow2::ResetKind() {
  // The kind's defaults in the pen; the variant keeps them once it is left or the program ends.
  const int32_t kind = slots_.kinds[slots_.current];
  SetPenKindDefaults(form_.Pen().stroke, kind, &form_.Pen().render);
  Refresh();
}

void TPenWindow2::SetAirMap(int32_t index) {
  // An index outside the maps is ignored. Otherwise both the stroke's index and the renderer's
  // selected map change, so the two stay in step.
  if (index < 0 || index >= CPenRender::kAirMapCount) return;
  form_.Pen().stroke.SetAirMap(index);
  form_.Pen().render.SelectAirMap(index);
  Refresh();
}

// Reads the current slot's kind and variant, so it must run before any of them change.
void TPenWindow2::SaveKind() {
  const int32_t kind = slots_.kinds[slots_.current];
  const TStroke& stroke = form_.Pen().stroke;
  // While another kind is borrowed (the eraser end of a pen), its values are not this kind's.
  if (ISettingsStore* store = form_.Store(); store && stroke.Kind() == kind)
    SavePenSettings(*store, kAppSettingsKey, stroke, kind, slots_.variants[kind] + 1);
}

// The slots are always written; the stroke's values are written only when the stroke carries the
// current slot's kind.
void TPenWindow2::SaveSettings(ISettingsStore& store) {
  SavePenSlots(store, kAppSettingsKey, slots_);
  const int32_t kind = slots_.kinds[slots_.current];
  const TStroke& stroke = form_.Pen().stroke;
  if (stroke.Kind() == kind) SavePenSettings(store, kAppSettingsKey, stroke, kind, slots_.variants[kind] + 1);
}

// Choosing the current slot again returns true without reloading, so live edits are not replaced
// by the stored values.
bool TPenWindow2::ChooseSlot(int i) {
  if (i < 0 || i >= 5) return false;
  if (i == slots_.current) return true;
  // The kind left keeps its values; the kind chosen comes with its own.
  SaveKind();
  slots_.current = i;
  LoadKind();
  Refresh();
  return true;
}

bool TPenWindow2::SetSlotKind(int kind) {
  // Blur2 and out-of-range kinds are refused.
  if (kind < 0 || kind >= kPenKindCount || kind == kPenBlur2) return false;
  if (kind == slots_.kinds[slots_.current]) return true;
  // When the current slot already holds the kind, the early return above has handled it, so a
  // match here is always another slot.
  for (int i = 0; i < 5; ++i)
    if (slots_.kinds[i] == kind) return false;  // each kind in one slot only
  SaveKind();
  slots_.kinds[slots_.current] = kind;
  LoadKind();
  Refresh();
  return true;
}

// Variants are kept per kind, so each kind keeps its own variant wherever its slot is. Stepping
// past either end clamps back to the same variant (variant 0 with delta -1 stays 0), which returns
// false without saving or loading.
bool TPenWindow2::StepVariant(int delta) {
  const int32_t kind = slots_.kinds[slots_.current];
  const int32_t next = std::clamp(slots_.variants[kind] + delta, 0, kPenVariants - 1);
  if (next == slots_.variants[kind]) return false;
  SaveKind();
  slots_.variants[kind] = next;
  LoadKind();
  Refresh();
  return true;
}

// Ascending kind order, leaving out blur2 and every kind in a slot, the current slot's own kind
// included.
std::vector<int32_t> TPenWindow2::FreeKinds() const {
  std::vector<int32_t> kinds;
  for (int32_t k = 0; k < kPenKindCount; ++k)
    if (k != kPenBlur2 &&
        std::find(std::begin(slots_.kinds), std::end(slots_.kinds), k) == std::end(slots_.kinds))
      kinds.push_back(k);
  return kinds;
}

QMenu* TPenWindow2::KindMenu() {
  // Clearing drops the previous actions and their connections, so no kind that has since been
  // taken into a slot stays offered.
  kindMenu_->clear();
  for (int32_t k : FreeKinds()) {
    QAction* a = kindMenu_->addAction(QString::fromUtf8(PenKindOf(k).caption));
    a->setData(k);
    connect(a, &QAction::triggered, this, [this, k] { SetSlotKind(k); });
  }
  return kindMenu_;
}

bool TPenWindow2::IsOwnKey(int key, Qt::KeyboardModifiers mods) {
  // Ctrl and Shift leave the letters to others; so does Alt, which opens the menus by their
  // access keys (Alt+F, Alt+E).
  if (mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (key) {
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
    case Qt::Key_F:
    case Qt::Key_G:
    case Qt::Key_E:
    case Qt::Key_R:
      return true;
    default:
      return false;
  }
}

bool TPenWindow2::event(QEvent* e) {
  // The window's letters win over the menus' shortcuts while it has the focus.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (IsOwnKey(k->key(), k->modifiers())) {
      e->accept();
      return true;
    }
  }
  return TPaletteWindow::event(e);
}

void TPenWindow2::keyPressEvent(QKeyEvent* e) {
  if (!IsOwnKey(e->key(), e->modifiers())) {
    TPaletteWindow::keyPressEvent(e);
    return;
  }
  // A S D F G choose slots 0 to 4; E and R step the variant down and up.
  switch (e->key()) {
    case Qt::Key_A:
      ChooseSlot(0);
      break;
    case Qt::Key_S:
      ChooseSlot(1);
      break;
    case Qt::Key_D:
      ChooseSlot(2);
      break;
    case Qt::Key_F:
      ChooseSlot(3);
      break;
    case Qt::Key_G:
      ChooseSlot(4);
      break;
    case Qt::Key_E:
      StepVariant(-1);
      break;
    case Qt::Key_R:
      StepVariant(1);
      break;
    default:
      break;
  }
  // The key is accepted even when the slot is already current or the variant is at its end, so it
  // never falls through to the parent.
  e->accept();
}

void TPenWindow2::Apply(Row r, int position) {
  // Set while Refresh moves the sliders, so a position shown is not written back into the stroke.
  if (loading_) return;
  ApplyPosition(rows_[r].param, form_.Pen().stroke, position);
  Refresh();
}

void TPenWindow2::SetRowParam(Row r, Param p, const char* caption) {
  rows_[r].param = p;
  rows_[r].caption = caption;
}

// The slot kind and the variant are part of the snapshot, so a change of either also counts as a
// change; the stroke's kind can differ from the slot's kind while another kind is borrowed.
TPenWindow2::Shown TPenWindow2::Snapshot() const {
  const TStroke& s = form_.Pen().stroke;
  const int32_t slotKind = slots_.kinds[slots_.current];
  return {s.Kind(),
          slots_.variants[slotKind],
          slotKind,
          s.Min(),
          s.Width(),
          s.Opacity(),
          s.Gamma(),
          s.Effect(),
          s.Env(),
          s.Speed(),
          s.StoredSpacing(),
          s.IfSize(),
          s.IfTransparency(),
          s.IfEdge()};
}

void TPenWindow2::Tick() {
  // Compares floats exactly, so any change to any of these values triggers a refresh.
  if (Snapshot() != shown_) Refresh();
}

void TPenWindow2::Refresh() {
  // Held for the whole rebuild; every setter below fires a signal that Apply or a switch handler
  // would otherwise act on.
  loading_ = true;
  for (int i = 0; i < 5; ++i) buttons_[i]->setText(QString::fromUtf8(PenKindOf(slots_.kinds[i]).caption));
  // The exclusive group unchecks the other slot buttons.
  buttons_[slots_.current]->setChecked(true);
  const int32_t slotKind = slots_.kinds[slots_.current];
  kindButton_->setText(QString::fromUtf8(PenKindOf(slotKind).caption));
  const int32_t variant = slots_.variants[slotKind];
  variant_->setText(QString::number(variant + 1));
  variantDown_->setEnabled(variant > 0);
  variantUp_->setEnabled(variant < kPenVariants - 1);

  const TStroke& s = form_.Pen().stroke;
  // Blur2 is shown with blur's settings.
  const KindOffer& o = kOffers[s.Kind() == kPenBlur2 ? kPenBlur : s.Kind()];
  bool visible[kRowCount] = {};
  // The first four rows always get their Param; bar 1 and bar 2 get one only when the kind offers
  // them, and they are hidden otherwise.
  SetRowParam(kRowMin, Param::kMin, shell::kMinSizeCaption);
  visible[kRowMin] = o.min;
  SetRowParam(kRowWidth, Param::kWidth, shell::kSizeLabel);
  visible[kRowWidth] = true;
  SetRowParam(kRowOpacity, Param::kOpacity, shell::kOpacityLabel);
  visible[kRowOpacity] = true;
  // The pressure curve matters only where pressure reaches the size or the opacity.
  SetRowParam(kRowGamma, Param::kGamma, shell::kPressureGammaCaption);
  visible[kRowGamma] = o.ifSize || o.ifTransparency;
  switch (o.bar1) {
    case Bar1::kNone:
      break;
    case Bar1::kEffect:
      SetRowParam(kRowBar1, Param::kEffect, shell::kEffectCaption);
      break;
    case Bar1::kBlurStrength:
      SetRowParam(kRowBar1, Param::kEffect, shell::kBlurStrengthText);
      break;
    case Bar1::kSpacing:
      SetRowParam(kRowBar1, Param::kSpacing, shell::kDrawSpacingCaption);
      break;
  }
  visible[kRowBar1] = o.bar1 != Bar1::kNone;
  switch (o.bar2) {
    case Bar2::kNone:
      break;
    case Bar2::kEnv:
      SetRowParam(kRowBar2, Param::kEnv, shell::kEnvironmentCaption);
      break;
    case Bar2::kExposure:
      // The exposure bar edits the same EFFECT value that bar 1 edits for the watercolour.
      SetRowParam(kRowBar2, Param::kEffect, shell::kExposureCaption);
      break;
  }
  visible[kRowBar2] = o.bar2 != Bar2::kNone;
  SetRowParam(kRowSpeed, Param::kSpeed, shell::kChangeLengthText);
  visible[kRowSpeed] = o.speed;
  for (int r = 0; r < kRowCount; ++r) {
    BarRow& b = rows_[r];
    b.label->setHidden(!visible[r]);
    b.slider->setHidden(!visible[r]);
    if (!visible[r]) continue;
    const Scale sc = ScaleOf(b.param);
    // The range is set before the value, so setValue is not clamped to the range of the previous
    // Param.
    b.slider->setRange(sc.lo, sc.hi);
    b.slider->setSingleStep(sc.step);
    b.slider->setPageStep(sc.page);
    b.slider->setValue(PositionOf(b.param, s));
    b.label->setText(TextOf(b.param, b.caption, s));
  }
  const bool offered[kSwitchCount] = {o.ifSize, o.ifTransparency, o.ifEdge};
  const bool on[kSwitchCount] = {s.IfSize(), s.IfTransparency(), s.IfEdge()};
  for (int i = 0; i < kSwitchCount; ++i) {
    switches_[i]->setHidden(!offered[i]);
    // Hidden switches still follow the stroke, so they are right when another kind shows them.
    switches_[i]->setChecked(on[i]);
  }
  // The profile of the dabs matters to the kinds that step their dabs at a spacing.
  airMap_->setVisible(o.bar1 == Bar1::kSpacing);
  airMap_->setIcon(QIcon(QPixmap::fromImage(TAirMapDialog::Preview(s.AirMap(), 20))));
  // Taken last, so Tick compares against exactly what the widgets now show.
  shown_ = Snapshot();
  loading_ = false;
}

}  // namespace tintara
