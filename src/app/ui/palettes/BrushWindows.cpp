/*
 * Holds the brush palettes: the brush list with numbered shortcut slots, a pressure-curve preview
 * and the brush editor, all reaching the brushes, the tips and the live pen through the main form.
 * Choosing a brush applies it to the pen, reselects its tip in the tip list and has the editor
 * reload. The editor works on copies: each edit rebuilds a brush from copy_ and tipCopy_ and
 * applies it to the pen at once, while the brush in the list changes only through SaveBack. Tick
 * compares the current brush's serial and the pen's size with what was last shown, and reloads or
 * refreshes the size when either moved.
 */
#include "app/ui/palettes/BrushWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "app/ShellRules.h"
#include "app/ui/DrawWindow.h"
#include "app/ui/MainForm.h"
#include "app/ui/palettes/PenTipWindows.h"
#include "paint/PenMethod.h"

namespace tintara {

namespace {

// The editor's own edits reach the pen this way: the tip list's mark stays where it was, since
// the edited brush is still the one chosen.
void ApplyToPen(const CPenMethodObj& brush, TMainForm& form) {
  CLivePen& pen = form.Pen();
  // The brush's opacity is the pen's only while the active picture draws with brushes: the old
  // pens keep their own.
  TDrawWindow* w = form.ActiveDrawWindow();
  // With no active picture the brush engine is assumed, so the brush's opacity is applied.
  const bool brushEngine = !w || w->Paper().Engine() == StrokeEngine::kManager;
  ApplyBrush(brush, pen.render, pen.stroke, nullptr, brushEngine);
  // Besides what ApplyBrush set, the pen keeps the brush's stroke parameters as recorded.
  pen.params = brush.Record().stroke;
}

}  // namespace

void ApplyBrushToPen(TMainForm& form, const CPenMethodObj& brush) {
  ApplyToPen(brush, form);
  // A brush without a tip leaves the pen's tip, and so the mark, as they were.
  const CPenShapeObj* tip = brush.TipIfAny();
  if (!tip) return;
  CPenShapeMngr& tips = form.Tips();
  // FindListTip gives the tip's index, or a negative value when the list lacks it; in that case
  // the selection is cleared, so no other entry looks chosen.
  const int32_t i = FindListTip(tips, *tip);
  if (i >= 0)
    tips.Select(i);
  else
    tips.Deselect();
}

// --- the brush list -------------------------------------------------------------------------

TPenMtdListWin::TPenMtdListWin(TMainForm& form, QWidget* parent) : TListPalette(form, parent) {
  auto* slotRow = new QHBoxLayout;
  slotRow->setSpacing(2);
  // One button per slot, numbered from 1; a click chooses the slot's brush and a right click
  // offers assign and clear.
  for (int i = 0; i < kBrushShortcutSlots; ++i) {
    auto* b = new QToolButton(this);
    b->setText(QString::number(i + 1));
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    slotRow->addWidget(b);
    shortcutButtons_[size_t(i)] = b;
    connect(b, &QToolButton::clicked, this, [this, i] { ChooseShortcut(i); });
    connect(b, &QToolButton::customContextMenuRequested, this, [this, i, b](const QPoint& at) {
      QMenu menu(this);
      menu.addAction(QString::fromUtf8(shell::kAssignShortcutText), this,
                     [this, i] { AssignShortcut(i, form_.Brushes().CurrentIndex()); });
      QAction* clear = menu.addAction(QString::fromUtf8(shell::kClearShortcutText), this,
                                      [this, i] { AssignShortcut(i, -1); });
      // Clear is enabled only for a slot that holds a brush; -1 marks an empty slot.
      clear->setEnabled(shortcuts_[size_t(i)] >= 0);
      menu.exec(b->mapToGlobal(at));
    });
  }
  slotRow->addStretch(1);
  Column()->addLayout(slotRow);
  // The list is filled first, then the slot buttons take their tooltips from the current brushes.
  Rebuild();
  ShowShortcuts();
}

bool TPenMtdListWin::ChooseShortcut(int slot) {
  if (slot < 0 || slot >= kBrushShortcutSlots) return false;
  const int32_t brush = shortcuts_[size_t(slot)];
  // An empty slot (negative content) returns false without choosing anything.
  return brush >= 0 && Choose(brush);
}

void TPenMtdListWin::AssignShortcut(int slot, int32_t brush) {
  if (slot < 0 || slot >= kBrushShortcutSlots) return;
  // An index the list does not have makes the slot empty; e.g. AssignShortcut(2, -1) empties the
  // button captioned 3.
  shortcuts_[size_t(slot)] = form_.Brushes().At(brush) ? brush : -1;
  ShowShortcuts();
}

void TPenMtdListWin::LoadShortcuts(const BrushSettings& profile) {
  for (int i = 0; i < kBrushShortcutSlots; ++i)
    shortcuts_[size_t(i)] = ResolveBrushShortcut(profile.shortCut[i], form_.Brushes());
  ShowShortcuts();
}

void TPenMtdListWin::SaveShortcuts(BrushSettings& profile) const {
  for (int i = 0; i < kBrushShortcutSlots; ++i)
    profile.shortCut[i] = FormatBrushShortcut(i, shortcuts_[size_t(i)], form_.Brushes());
}

void TPenMtdListWin::ShowShortcuts() {
  for (int i = 0; i < kBrushShortcutSlots; ++i) {
    // A filled slot shows its brush's caption and a bold number; an empty one shows the hint in
    // normal weight.
    const CPenMethodObj* b = form_.Brushes().At(shortcuts_[size_t(i)]);
    QToolButton* button = shortcutButtons_[size_t(i)];
    button->setToolTip(b ? QString::fromStdString(b->Caption())
                         : QString::fromUtf8(shell::kEmptyShortcutHint));
    QFont f = button->font();
    f.setBold(b != nullptr);
    button->setFont(f);
  }
}

bool TPenMtdListWin::Choose(int32_t i) {
  CPenMethodMngr& brushes = form_.Brushes();
  // Select refuses an index it cannot take, and then nothing is applied.
  if (!brushes.Select(i)) return false;
  ApplyBrushToPen(form_, *brushes.Current());
  // Applied anew: the editor takes a fresh copy.
  if (TPenMethodWin* editor = form_.Palettes().penMethod) editor->Reload();
  ShowMark();
  return true;
}

int32_t TPenMtdListWin::CurrentIndex() const { return form_.Brushes().CurrentIndex(); }

void TPenMtdListWin::FillRows() {
  const CPenMethodMngr& brushes = form_.Brushes();
  for (int32_t i = 0; i < brushes.Count(); ++i)
    List()->addItem(QString::fromStdString(brushes.At(i)->Caption()));
  // shown_ is set to what the rows now show, by serial and caption.
  shown_ = Shown();
}

// Pairs each brush's serial with its caption in list order, so a rename or a reorder changes the
// result.
std::vector<std::pair<int32_t, std::string>> TPenMtdListWin::Shown() const {
  const CPenMethodMngr& brushes = form_.Brushes();
  std::vector<std::pair<int32_t, std::string>> out;
  out.reserve(size_t(brushes.Count()));
  for (int32_t i = 0; i < brushes.Count(); ++i)
    out.emplace_back(brushes.At(i)->Serial(), brushes.At(i)->Caption());
  return out;
}

// --- the pressure curve ---------------------------------------------------------------------

TGammaCurve::TGammaCurve(QWidget* parent) : QWidget(parent) {
  setMinimumSize(48, 36);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TGammaCurve::SetGamma(double gamma) {
  // Repaints only when the value actually changes.
  if (gamma == gamma_) return;
  gamma_ = gamma;
  update();
}

void TGammaCurve::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the frame; the plot is the largest square at the left, with the text
  // to its right.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -3, -3);
  const double side = std::min(box.width(), box.height());
  const QRectF plot(box.left(), box.top(), side, side);
  p.fillRect(plot, palette().base());
  p.setPen(palette().mid().color());
  p.drawRect(plot);
  // Pressure along x, what it gives along y.
  QPainterPath path;
  constexpr int kSteps = 32;
  for (int k = 0; k <= kSteps; ++k) {
    // Traces y = x^gamma through 33 points; e.g. gamma 2 at x 0.5 gives 0.25, a curve below the
    // diagonal, while gamma 1 draws the diagonal itself.
    const double x = double(k) / kSteps, y = std::pow(x, gamma_);
    // Screen y grows downward, so y is measured up from the plot's bottom.
    const QPointF at(plot.left() + x * plot.width(), plot.bottom() - y * plot.height());
    if (k == 0)
      path.moveTo(at);
    else
      path.lineTo(at);
  }
  p.setPen(QPen(palette().text().color(), 1.5));
  p.drawPath(path);
  // Text() goes into the space right of the square, 6 pixels away from it.
  p.drawText(QRectF(plot.right() + 6, box.top(), box.right() - plot.right() - 6, box.height()),
             Qt::AlignLeft | Qt::AlignVCenter, Text());
}

// --- the brush editor -----------------------------------------------------------------------

TPenMethodWin::TPenMethodWin(TMainForm& form, QWidget* parent) : TPaletteWindow(form, parent) {
  auto* f = new QFormLayout(this);
  f->setContentsMargins(6, 4, 6, 4);
  f->setVerticalSpacing(2);
  size_ = new TRadiusEdit(this);
  minimum_ = new QSpinBox(this);
  // The stored values are ten times what these boxes show; e.g. a stored 355 shows as 35 %, since
  // Load divides by 10.
  minimum_->setRange(PenTipParams::kMinMinimum / 10, PenTipParams::kMaxMinimum / 10);
  minimum_->setSuffix(QStringLiteral(" %"));
  opacity_ = new QSpinBox(this);
  // Opacity starts at 1, so 0 % cannot be chosen.
  opacity_->setRange(1, StrokeParams::kMaxOpacity / 10);
  opacity_->setSuffix(QStringLiteral(" %"));
  spacing_ = new QSpinBox(this);
  spacing_->setRange(StrokeParams::kMinSpacing / 10, StrokeParams::kMaxSpacing / 10);
  spacing_->setSuffix(QStringLiteral(" %"));
  sizeLabel_ = new QLabel(QString::fromUtf8(shell::kSizeLabel), this);
  f->addRow(sizeLabel_, size_);
  f->addRow(QString::fromUtf8(shell::kMinimumPercentLabel), minimum_);
  f->addRow(QString::fromUtf8(shell::kOpacityLabel), opacity_);
  f->addRow(QString::fromUtf8(shell::kSpacingLabel), spacing_);
  // Three effect rows; ShowEffects sets their labels and visibility from the brush's mode.
  for (int i = 0; i < 3; ++i) {
    effects_[i] = new QSpinBox(this);
    effects_[i]->setRange(0, 100);
    effectLabels_[i] = new QLabel(this);
    f->addRow(effectLabels_[i], effects_[i]);
  }
  pressureSize_ = new QCheckBox(QString::fromUtf8(shell::kPressureSizeLabel), this);
  pressureOpacity_ = new QCheckBox(QString::fromUtf8(shell::kPressureOpacityLabel), this);
  // These two use their field names as captions, with the meaning in the tooltip.
  useGradation_ = new QCheckBox(QStringLiteral("useGradation"), this);
  useGradation_->setToolTip(QString::fromUtf8(shell::kUseGradationHint));
  useTone_ = new QCheckBox(QStringLiteral("useTone"), this);
  useTone_->setToolTip(QString::fromUtf8(shell::kUseToneHint));
  f->addRow(pressureSize_);
  f->addRow(pressureOpacity_);
  f->addRow(useGradation_);
  f->addRow(useTone_);
  gamma_ = new QDoubleSpinBox(this);
  // Gamma is stored in hundredths: a stored 150 shows as 1.50.
  gamma_->setRange(StrokeParams::kMinGamma / 100.0, StrokeParams::kMaxGamma / 100.0);
  gamma_->setDecimals(2);
  gamma_->setSingleStep(0.05);
  gamma_->setToolTip(QString::fromUtf8(shell::kGammaHint));
  gammaCurve_ = new TGammaCurve(this);
  gammaCurve_->setToolTip(gamma_->toolTip());
  auto* gammaRow = new QWidget(this);
  auto* gammaBox = new QHBoxLayout(gammaRow);
  gammaBox->setContentsMargins(0, 0, 0, 0);
  gammaBox->addWidget(gammaCurve_, 1);
  gammaBox->addWidget(gamma_, 0, Qt::AlignBottom);
  f->addRow(QString::fromUtf8(shell::kGammaLabel), gammaRow);
  save_ = new QPushButton(QString::fromUtf8(shell::kSaveBrushText), this);
  save_->setToolTip(QString::fromUtf8(shell::kSaveBrushHint));
  f->addRow(save_);
  connect(save_, &QPushButton::clicked, this, [this] { SaveBack(); });
  // Every field change stores at once, except while Load or Tick fill the fields.
  auto changed = [this] {
    if (!loading_) Store();
  };
  connect(Size(), &QDoubleSpinBox::valueChanged, this, changed);
  for (QSpinBox* s : {minimum_, opacity_, spacing_, effects_[0], effects_[1], effects_[2]})
    connect(s, &QSpinBox::valueChanged, this, changed);
  for (QCheckBox* c : {pressureSize_, pressureOpacity_, useGradation_, useTone_})
    connect(c, &QCheckBox::toggled, this, changed);
  // The curve follows the gamma box even during Load; only storing waits on loading_.
  connect(gamma_, &QDoubleSpinBox::valueChanged, this, [this, changed](double g) {
    gammaCurve_->SetGamma(g);
    changed();
  });
  // Fills the fields from whichever brush is current now.
  Load();
}

QDoubleSpinBox* TPenMethodWin::Size() const { return size_->Spin(); }
QSlider* TPenMethodWin::SizeSlider() const { return size_->Slider(); }

void TPenMethodWin::Tick() {
  const CPenMethodObj* b = form_.Brushes().Current();
  // A brush change, or a change to no brush, shows as a serial that differs from shownSerial_ (-1
  // for none) and triggers a full Load.
  if ((b ? b->Serial() : -1) != shownSerial_)
    Load();
  else if (PenSize() != shownSize_) {
    // The tip window changed the pen's tip: show it, so that the next edit here keeps it.
    loading_ = true;
    ShowSize();
    loading_ = false;
  }
}

TPenMethodWin::SizeShown TPenMethodWin::PenSize() const {
  const CPenRender& render = form_.Pen().render;
  const bool bitmap = render.HasBitmapTip();
  // A bitmap tip reports its zoom percent and a drawn tip its radius100; the minimum comes from
  // the tip parameters in both cases.
  return {bitmap, bitmap ? render.Tip().SizePercent() : render.TipParams().radius100,
          render.TipParams().minimum};
}

void TPenMethodWin::ShowSize() {
  const CPenRender& render = form_.Pen().render;
  shownSize_ = PenSize();
  // A bitmap tip is sized by its zoom, within the range its bitmap allows.
  if (shownSize_.bitmap) {
    sizeLabel_->setText(QString::fromUtf8(shell::kZoomLabel));
    size_->SetZoomMode(render.Tip().SizeMin(), render.Tip().SizeMax());
    Size()->setValue(shownSize_.size);
  } else {
    sizeLabel_->setText(QString::fromUtf8(shell::kSizeLabel));
    size_->SetRadiusMode();
    // radius100 becomes the box value in whole units: 250 shows as 2.5.
    Size()->setValue(shownSize_.size / 100.0);
  }
  // The minimum is shown in tenths, like the other percent boxes.
  minimum_->setValue(shownSize_.minimum / 10);
}

void TPenMethodWin::ShowEffects(const SPenBrushHead& head) {
  for (int i = 0; i < 3; ++i) {
    // A null label means the mode lacks that effect; its row is hidden, but the box keeps its
    // value.
    const shell::BrushEffectCaption c = shell::BrushEffectCaptionOf(head, i);
    const bool shown = c.label != nullptr;
    effectLabels_[i]->setText(shown ? QString::fromUtf8(c.label) : QString());
    const QString hint = shown ? QString::fromUtf8(c.hint) : QString();
    effectLabels_[i]->setToolTip(hint);
    effects_[i]->setToolTip(hint);
    // The whole row goes, spacing included, so the window stays compact.
    if (auto* form = qobject_cast<QFormLayout*>(layout())) form->setRowVisible(effects_[i], shown);
  }
}

void TPenMethodWin::Load() {
  const CPenMethodObj* b = form_.Brushes().Current();
  // Set even with no brush, so Tick sees -1 equal to -1 and does not reload on every tick while
  // nothing is chosen.
  shownSerial_ = b ? b->Serial() : -1;
  // With no brush the window is disabled and keeps its old fields.
  setEnabled(b != nullptr);
  if (!b) return;
  // loading_ holds through every setter below, so none of them triggers Store.
  loading_ = true;
  // A brush applied is copied into the window; the pen's tip is the copy's tip.
  copy_ = b->Record();
  const CPenRender& render = form_.Pen().render;
  tipCopy_ = {render.Density(), render.TipParams(), render.HardEdge() ? 1 : 0};
  const PenMethodParams& p = copy_;
  ShowSize();
  opacity_->setValue(p.stroke.opacity / 10);
  spacing_->setValue(p.stroke.spacing / 10);
  effects_[0]->setValue(p.head.effect1);
  effects_[1]->setValue(p.head.effect2);
  effects_[2]->setValue(p.head.effect3);
  // After the values are set, ShowEffects labels and hides the rows by the loaded mode.
  ShowEffects(p.head);
  pressureSize_->setChecked(p.stroke.pressureSize != 0);
  pressureOpacity_->setChecked(p.stroke.pressureOpacity != 0);
  useGradation_->setChecked(p.useGradation != 0);
  useTone_->setChecked(p.useTone != 0);
  gamma_->setValue(p.stroke.gamma / 100.0);
  // Keeps the curve on the box value even if the box emitted no change.
  gammaCurve_->SetGamma(gamma_->value());
  loading_ = false;
}

void TPenMethodWin::Store() {
  if (!form_.Brushes().Current()) return;
  // Starting from copy_ lets fields this window lacks keep the brush's values.
  PenMethodParams p = copy_;
  // FieldValue gets the box value, the present stored value and the factor of 10 between them.
  p.stroke.SetOpacity(FieldValue(opacity_->value(), copy_.stroke.opacity, 10));
  p.stroke.SetSpacing(FieldValue(spacing_->value(), copy_.stroke.spacing, 10));
  // Effects the mode does not have keep their values: the bars are hidden, not zeroed.
  uint16_t* effects[3] = {&p.head.effect1, &p.head.effect2, &p.head.effect3};
  for (int i = 0; i < 3; ++i)
    if (shell::BrushEffectCaptionOf(p.head, i).label) *effects[i] = uint16_t(effects_[i]->value());
  p.stroke.pressureSize = pressureSize_->isChecked() ? 1 : 0;
  p.stroke.pressureOpacity = pressureOpacity_->isChecked() ? 1 : 0;
  p.useGradation = useGradation_->isChecked() ? 1 : 0;
  p.useTone = useTone_->isChecked() ? 1 : 0;
  // Gamma goes back to hundredths with rounding: 1.35 becomes 135.
  p.stroke.SetGamma(int32_t(std::lround(gamma_->value() * 100)));
  // Clamped bounds every field before the copy is kept.
  copy_ = PenMethodParams::Clamped(p);
  // The tip as the pen has it now (the tip windows may have changed it), with this window's
  // size and minimum.
  const CPenRender& render = form_.Pen().render;
  tipCopy_ = {render.Density(), render.TipParams(), render.HardEdge() ? 1 : 0};
  // The minimum comes from this window's box; density, hard edge and the other parameters come
  // from the pen.
  tipCopy_.params.SetMinimum(FieldValue(minimum_->value(), render.TipParams().minimum, 10));
  // The pen follows the copy at once; the brush in the list stays as it was until saved.
  CPenMethodObj edited;
  edited.SetRecord(copy_);
  // The zoom branch needs both the box in zoom mode and a bitmap on the pen; otherwise the size
  // box holds a radius.
  if (size_->IsZoom() && render.HasBitmapTip()) {
    // The pen's bitmap goes with the edit (a record alone would drop it), at the new zoom.
    if (!edited.SetTip(render.Tip())) return;
    CPenShapeObj& tip = edited.Tip();
    tip.SetRecord(tipCopy_);
    tip.SetSizePercent(int32_t(std::lround(Size()->value())));
    // The radius mirrors the zoom: 150 % gives a radius100 of 15000.
    tip.params.radius100 = tip.SizePercent() * 100;
    tipCopy_ = tip.Record();
  } else {
    // The radius box goes back to hundredths: 2.5 becomes 250.
    tipCopy_.params.SetRadius100(int32_t(std::lround(Size()->value() * 100)));
    edited.SetTipRecord(tipCopy_);
  }
  ApplyToPen(edited, form_);
  // shownSize_ takes the pen's new size, so Tick does not mistake this edit for a change made in
  // the tip window.
  shownSize_ = PenSize();
}

bool TPenMethodWin::SaveBack() {
  CPenMethodObj* b = form_.Brushes().Current();
  if (!b) return false;
  const CPenRender& render = form_.Pen().render;
  // Refreshed from the pen, so the saved tip has the pen's present size and minimum, including
  // edits made here.
  tipCopy_ = {render.Density(), render.TipParams(), render.HardEdge() ? 1 : 0};
  // The brush takes copy_, the clamped record of the edits so far.
  b->SetRecord(copy_);
  // The brush takes the pen's tip: its bitmap and zoom too, or none when the pen's tip has none.
  if (render.HasBitmapTip()) {
    // A failed bitmap copy returns false after the record has already been written.
    if (!b->SetTip(render.Tip())) return false;
  } else {
    b->Tip().DropBitmap();
  }
  // The record goes on last, so it sets the tip's parameters after the bitmap has been taken or
  // dropped.
  b->Tip().SetRecord(tipCopy_);
  return true;
}

}  // namespace tintara
