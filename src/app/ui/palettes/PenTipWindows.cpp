/*
 * Holds the pen-tip palettes: a list that draws the tip manager's tips as dab pictures, and an
 * editor bound to the pen renderer's current tip. Choosing in the list selects the tip in the
 * manager and hands it to the renderer. The editor's tick reloads its fields whenever the
 * renderer's record or bitmap zoom differs from what it shows. Each field edit stores a new record
 * into the renderer and reloads. Dab pictures are painted with the real stroke code on a throwaway
 * paper.
 */
#include "app/ui/palettes/PenTipWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "app/ShellRules.h"
#include "app/ui/MainForm.h"
#include "document/Paper.h"
#include "paint/PenMethod.h"
#include "paint/StrokeMngr.h"

namespace tintara {

namespace {

// Side lengths in pixels of the dab pictures in the list and in the editor.
constexpr int kListPreview = 40, kEditorPreview = 72;
// The slider spans 0..80: positions 0..40 cover radius 0..20 px and 40..80 cover 20..200 px.
constexpr int kSliderPositions = 80;

// The tip into the pen's renderer. The brush in the list keeps its own tip until the brush
// window saves the pen back into it.
void ApplyTip(TMainForm& form, const PenTipRecord& tip) {
  CPenRender& render = form.Pen().render;
  render.SetDensityProfile(tip.profile);
  render.SetHardEdge(tip.hardEdge != 0);
  render.SetTipParams(tip.params);
}

PenTipRecord PenTipOf(const CPenRender& render) {
  return {render.Density(), render.TipParams(), render.HardEdge() ? 1 : 0};
}

// The fall-off curves in the order of their numbers, each with a small picture of it.

QIcon CurveIcon(uint8_t curve) {
  // The curve is sampled once per pixel column, with x mapped onto 0..1.
  constexpr int w = 28, h = 16;
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  for (int x = 0; x < w; ++x) {
    const double d = DensityCurveAt(curve, x / double(w - 1));
    // Density 1 lands on y=1 and density 0 on y=h-2, leaving a margin for the 1.4 px pen; for
    // example d=0.5 gives y=1+13*0.5=7.5.
    const QPointF at(x, 1 + (h - 3) * (1.0 - d));
    if (x == 0)
      path.moveTo(at);
    else
      path.lineTo(at);
  }
  p.setPen(QPen(Qt::black, 1.4));
  p.drawPath(path);
  return QIcon(QPixmap::fromImage(img));
}

}  // namespace

QImage DabPreview(const PenTipRecord& tip, int side) {
  // A paper of its own, the size of the preview: the dab is painted by the real renderer.
  TPaper paper;
  TFlowImage flow(paper);
  paper.SetLevel(2);
  QImage out(side, side, QImage::Format_RGB32);
  out.fill(Qt::white);
  if (!paper.NewPaper("tip", flow, false, false, 72, {side, side})) return out;
  if (paper.NewLayer(flow, kModeNormal, 0x00FFFFFF, "") < 0) return out;
  TStroke stroke;
  stroke.SetColour(0x00000000);
  CPenRender render;
  PenTipParams p = tip.params;
  // Caps the radius so the dab fits with a 2 px margin: for side 40 the cap is (20-2)*100 = 1800,
  // which is 18 px.
  p.SetRadius100(std::min(p.radius100, (side / 2 - 2) * 100));
  render.SetDensityProfile(tip.profile);
  render.SetHardEdge(tip.hardEdge != 0);
  render.SetTipParams(p);
  CStrokeRenderer renderer(render);
  CStrokeMngr mngr(paper, flow, stroke, renderer);
  const float c = side / 2.0f;
  // The shortest stroke that paints: a click paints nothing.
  if (mngr.Begin({c - 0.5f, c, 1.0f}, false)) {
    mngr.Continue({c + 0.5f, c, 1.0f}, false);
    mngr.PenUp(c + 0.5f, c, false);
  }
  paper.RecompositeAll(false);
  for (int32_t y = 0; y < side; ++y)
    std::copy_n(paper.Composite().Row32(y), side, reinterpret_cast<uint32_t*>(out.scanLine(y)));
  return out;
}

// Bitmap tips match by serial and other tips by their whole record, and a bitmap tip never matches
// a plain one; -1 when none matches.
int32_t FindListTip(const CPenShapeMngr& tips, const CPenShapeObj& tip) {
  for (int32_t i = 0; i < tips.Count(); ++i) {
    const CPenShapeObj& item = *tips.At(i);
    if (tip.HasBitmap() ? item.HasBitmap() && item.Serial() == tip.Serial()
                        : !item.HasBitmap() && item.Record() == tip.Record())
      return i;
  }
  return -1;
}

int32_t PenTipSliderPosition(double radius) {
  // The inverse of the slider's two straight pieces, to the nearest position.
  const double p = radius <= 20.0 ? radius * 40.0 / 20.0 : 40.0 + (radius - 20.0) * 40.0 / 180.0;
  return std::clamp(int32_t(std::lround(p)), 0, kSliderPositions);
}

// --- the radius controls --------------------------------------------------------------------

TRadiusSpin::TRadiusSpin(QWidget* parent) : QDoubleSpinBox(parent) {}

// In zoom mode the box steps by its own single step; in radius mode each step asks
// PenTipRadiusStep for the step size at the current value.
void TRadiusSpin::stepBy(int steps) {
  if (zoom) {
    QDoubleSpinBox::stepBy(steps);
    return;
  }
  // Step by step, so that a run of steps across 20 pixels changes its pace there.
  double v = value();
  for (int k = 0; k < std::abs(steps); ++k) {
    const double step = PenTipRadiusStep(v);
    // Rounding to hundredths keeps repeated steps from piling up floating error, and the clamp on
    // each pass stops a long run at the range end.
    v = std::round((steps > 0 ? v + step : v - step) * 100.0) / 100.0;
    v = std::clamp(v, minimum(), maximum());
  }
  setValue(v);
}

TRadiusEdit::TRadiusEdit(QWidget* parent) : QWidget(parent) {
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(4);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, kSliderPositions);
  spin_ = new TRadiusSpin(this);
  box->addWidget(slider_, 1);
  box->addWidget(spin_);
  // In zoom mode a slider position is the percent itself; otherwise it maps through
  // PenTipSliderRadius.
  connect(slider_, &QSlider::valueChanged, this,
          [this](int p) { spin_->setValue(spin_->zoom ? double(p) : PenTipSliderRadius(p)); });
  // The field's value moves the slider without the slider rounding the value in turn.
  connect(spin_, &QDoubleSpinBox::valueChanged, this, [this](double r) {
    const QSignalBlocker quiet(slider_);
    slider_->setValue(spin_->zoom ? int(std::lround(r)) : PenTipSliderPosition(r));
  });
  SetRadiusMode();
}

void TRadiusEdit::SetRadiusMode() {
  // Both widgets are silenced, so new ranges that clamp and move values emit nothing to the
  // editor's store handler.
  const QSignalBlocker quietSlider(slider_), quietSpin(spin_);
  spin_->zoom = false;
  slider_->setRange(0, kSliderPositions);
  spin_->setDecimals(2);
  spin_->setRange(PenTipParams::kMinRadius100 / 100.0, PenTipParams::kMaxRadius100 / 100.0);
  spin_->setSuffix(QStringLiteral(" px"));
}

void TRadiusEdit::SetZoomMode(int32_t minPercent, int32_t maxPercent) {
  const QSignalBlocker quietSlider(slider_), quietSpin(spin_);
  spin_->zoom = true;
  slider_->setRange(minPercent, maxPercent);
  spin_->setDecimals(0);
  spin_->setSingleStep(1);
  spin_->setRange(minPercent, maxPercent);
  spin_->setSuffix(QStringLiteral(" %"));
}

// --- the tip list ---------------------------------------------------------------------------

TPenShpListWin::TPenShpListWin(TMainForm& form, QWidget* parent) : TListPalette(form, parent) {
  List()->setViewMode(QListView::IconMode);
  List()->setIconSize(QSize(kListPreview, kListPreview));
  List()->setResizeMode(QListView::Adjust);
  List()->setMovement(QListView::Static);
  List()->setSpacing(2);
  // Filled here because TListPalette's constructor runs before this class exists and cannot reach
  // its FillRows.
  Rebuild();
}

bool TPenShpListWin::Choose(int32_t i) {
  CPenShapeMngr& tips = form_.Tips();
  if (!tips.Select(i)) return false;
  // The renderer takes the manager's new current tip; ShowMark records that row so the next tick
  // does not move the mark again.
  form_.Pen().render.SelectTip(tips.Current(), true);
  ShowMark();
  return true;
}

int32_t TPenShpListWin::CurrentIndex() const { return form_.Tips().CurrentIndex(); }

void TPenShpListWin::FillRows() {
  const CPenShapeMngr& tips = form_.Tips();
  for (int32_t i = 0; i < tips.Count(); ++i) {
    const CPenShapeObj& tip = *tips.At(i);
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(DabPreview(tip.Record(), kListPreview))),
                                     QString(), List());
    // A bitmap tip's size is its zoom.
    QString hint = tip.HasBitmap() ? QStringLiteral("%1 %").arg(tip.SizePercent())
                                   : QStringLiteral("%1 px").arg(tip.params.radius100 / 100.0, 0, 'f', 1);
    if (!tip.name.empty()) hint = QString::fromStdString(tip.name) + QStringLiteral("  ") + hint;
    item->setToolTip(hint);
  }
  // Remembers what the rows were built from: each tip's serial and record, in row order.
  shown_ = Shown();
}

std::vector<std::pair<int32_t, PenTipRecord>> TPenShpListWin::Shown() const {
  const CPenShapeMngr& tips = form_.Tips();
  std::vector<std::pair<int32_t, PenTipRecord>> out;
  out.reserve(size_t(tips.Count()));
  for (int32_t i = 0; i < tips.Count(); ++i) out.emplace_back(tips.At(i)->Serial(), tips.At(i)->Record());
  return out;
}

// --- the tip editor -------------------------------------------------------------------------

TPenShapeWin::TPenShapeWin(TMainForm& form, QWidget* parent) : TPaletteWindow(form, parent) {
  auto* f = new QFormLayout(this);
  f->setContentsMargins(6, 4, 6, 4);
  f->setVerticalSpacing(2);
  previewBox_ = new QLabel(this);
  previewBox_->setFixedSize(kEditorPreview + 2, kEditorPreview + 2);
  previewBox_->setFrameStyle(QFrame::Box | QFrame::Plain);
  previewBox_->setAlignment(Qt::AlignCenter);
  f->addRow(previewBox_);
  radius_ = new TRadiusEdit(this);
  flatness_ = new QSpinBox(this);
  // Flatness is 100 minus the aspect in whole percent (aspect is stored in tenths), so the largest
  // aspect gives the smallest flatness; a stored aspect of 750 shows as 25.
  flatness_->setRange(100 - PenTipParams::kMaxAspect / 10, 100 - PenTipParams::kMinAspect / 10);
  angle_ = new QSpinBox(this);
  angle_->setRange(0, 360);
  angle_->setWrapping(true);
  angle_->setSuffix(QString::fromUtf8("°"));
  minimum_ = new QSpinBox(this);
  minimum_->setRange(PenTipParams::kMinMinimum / 10, PenTipParams::kMaxMinimum / 10);
  minimum_->setSuffix(QStringLiteral(" %"));
  antiAlias_ = new QCheckBox(QString::fromUtf8(shell::kAntiAliasLabel), this);
  curve_ = new QComboBox(this);
  for (size_t c = 0; c < std::size(shell::kDensityCurveNames); ++c)
    curve_->addItem(CurveIcon(uint8_t(c)), QString::fromUtf8(shell::kDensityCurveNames[c]));
  curve_->setIconSize(QSize(28, 16));
  auto percent = [this] {
    auto* s = new QDoubleSpinBox(this);
    s->setRange(0, DensityProfile::kMaxPermille / 10.0);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" %"));
    return s;
  };
  flattening_ = percent();
  floor_ = percent();
  radiusLabel_ = new QLabel(QString::fromUtf8(shell::kRadiusLabel), this);
  f->addRow(radiusLabel_, radius_);
  f->addRow(QString::fromUtf8(shell::kFlatnessLabel), flatness_);
  f->addRow(QString::fromUtf8(shell::kAngleLabel), angle_);
  f->addRow(QString::fromUtf8(shell::kMinimumPercentLabel), minimum_);
  f->addRow(antiAlias_);
  f->addRow(QString::fromUtf8(shell::kDensityLabel), curve_);
  f->addRow(QString::fromUtf8(shell::kFlatteningLabel), flattening_);
  f->addRow(QString::fromUtf8(shell::kFloorLabel), floor_);
  // Only user edits store: Load raises loading_ while it fills the fields, so filling them does
  // not store back.
  auto changed = [this] {
    if (!loading_) Store();
  };
  connect(radius_->Spin(), &QDoubleSpinBox::valueChanged, this, changed);
  for (QSpinBox* s : {flatness_, angle_, minimum_}) connect(s, &QSpinBox::valueChanged, this, changed);
  connect(antiAlias_, &QCheckBox::toggled, this, changed);
  connect(curve_, &QComboBox::currentIndexChanged, this, changed);
  for (QDoubleSpinBox* s : {flattening_, floor_}) connect(s, &QDoubleSpinBox::valueChanged, this, changed);
  Load();
}

int32_t TPenShapeWin::PenZoom() const {
  const CPenRender& render = form_.Pen().render;
  // -1 marks a plain tip, so comparing zooms also notices a switch between a plain tip and a
  // bitmap tip.
  return render.HasBitmapTip() ? render.Tip().SizePercent() : -1;
}

void TPenShapeWin::Tick() {
  // Polls the renderer on each tick, so a tip chosen elsewhere, such as in the tip list, reloads
  // the fields.
  if (PenTipOf(form_.Pen().render) != shown_ || PenZoom() != shownZoom_) Load();
}

void TPenShapeWin::Load() {
  const CPenRender& render = form_.Pen().render;
  shown_ = PenTipOf(render);
  shownZoom_ = PenZoom();
  const PenTipParams& p = shown_.params;
  loading_ = true;
  // A bitmap tip is sized by its zoom, within the range its bitmap allows.
  if (shownZoom_ >= 0) {
    radiusLabel_->setText(QString::fromUtf8(shell::kZoomLabel));
    // The mode is set before the value; otherwise the value would be clamped to the previous
    // mode's range.
    radius_->SetZoomMode(render.Tip().SizeMin(), render.Tip().SizeMax());
    radius_->Spin()->setValue(shownZoom_);
  } else {
    radiusLabel_->setText(QString::fromUtf8(shell::kRadiusLabel));
    radius_->SetRadiusMode();
    radius_->Spin()->setValue(p.radius100 / 100.0);
  }
  flatness_->setValue(p.Flatness());
  angle_->setValue(p.angle / 10);
  minimum_->setValue(p.minimum / 10);
  antiAlias_->setChecked(shown_.hardEdge == 0);
  // Unknown curve numbers draw as the straight fall-off and are shown as it.
  curve_->setCurrentIndex(shown_.profile.curve < std::size(shell::kDensityCurveNames)
                              ? int(shown_.profile.curve)
                              : int(kCurveLinear));
  flattening_->setValue(shown_.profile.flattening / 10.0);
  floor_->setValue(shown_.profile.floor / 10.0);
  loading_ = false;
  preview_ = DabPreview(shown_, kEditorPreview);
  previewBox_->setPixmap(QPixmap::fromImage(preview_));
}

void TPenShapeWin::Store() {
  // Starts from the renderer's current record, so parts the editor does not show are carried over.
  PenTipRecord tip = PenTipOf(form_.Pen().render);
  tip.hardEdge = antiAlias_->isChecked() ? 0 : 1;
  // Fields left alone keep the tip's finer stored values.
  tip.params.SetAspect(FieldValue(100 - flatness_->value(), tip.params.aspect, 10));
  tip.params.SetAngle(FieldValue(angle_->value(), tip.params.angle, 10));
  tip.params.SetMinimum(FieldValue(minimum_->value(), tip.params.minimum, 10));
  tip.profile.curve = uint8_t(curve_->currentIndex());
  // Flattening and floor are converted from percent back to tenths on each store, for example 12.3
  // % to 123.
  tip.profile.SetFlattening(int32_t(std::lround(flattening_->value() * 10)));
  tip.profile.SetFloor(int32_t(std::lround(floor_->value() * 10)));
  CPenRender& render = form_.Pen().render;
  // Zoom mode is used only while the renderer still has a bitmap tip; otherwise the box's value is
  // read as a radius in px.
  if (radius_->IsZoom() && render.HasBitmapTip()) {
    // The bitmap stays; its zoom is the size.
    CPenShapeObj zoomed;
    // Works on a copy of the current tip; if the copy fails, nothing is stored and nothing is
    // reloaded.
    if (!zoomed.CopyFrom(render.Tip())) return;
    zoomed.SetRecord(tip);
    zoomed.SetSizePercent(int32_t(std::lround(radius_->Spin()->value())));
    zoomed.params.radius100 = zoomed.SizePercent() * 100;
    render.SelectTip(&zoomed, true);
  } else {
    tip.params.SetRadius100(int32_t(std::lround(radius_->Spin()->value() * 100)));
    ApplyTip(form_, tip);
  }
  // Reloads from the renderer so the fields and preview show what it now holds, and shown_ matches
  // it so the next tick does not reload again.
  Load();
}

}  // namespace tintara
