/*
 * Supplies the handler sets for the pen, zoom, eyedropper, view, fill and drag tool modes, and
 * Install hands them to a CToolDispatch. Until Install has run, SubMode reports 0, Dragging
 * reports false and the keyboard move mode cannot start. Pointer positions arrive as window
 * pixels; the handlers map the pixel's centre (x + 0.5) onto the paper through WindowToPaper. The
 * results then act on the document, the colour manager (or the stroke when there is none), or the
 * view. The view and drag tools share the press point press_ and the last point last_.
 * SwitchToEraser and RestoreFromEraser save the pen's settings around an eraser stroke and put
 * them back.
 */
#include "app/DrawTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AppProfile.h"
#include "app/ColorMngr.h"
#include "app/PictureDocument.h"
#include "paint/PenMethod.h"
#include "pixel/ColorModels.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Num(int32_t v) { return std::to_string(v); }

// The pointer's direction about the window centre, in degrees (window y grows downwards).
double DirectionDegrees(TPoint p, int32_t w, int32_t h) {
  // atan2 of the offset from the centre gives -180..180 degrees. A pointer straight right of the
  // centre gives 0, and one straight below it gives 90, because y grows downwards.
  return std::atan2(double(p.y) - h / 2.0, double(p.x) - w / 2.0) * 180.0 / kPi;
}

}  // namespace

void WindowToPaper(const TPaper& paper, int32_t clientWidth, int32_t clientHeight, double wx, double wy,
                   double& px, double& py) {
  // There are two mappings. Without rotation, Origin minus zoom times Anchor is where paper (0, 0)
  // sits in the window. Example: zoom 2, origin (100, 50), anchor (10, 5) put it at (80, 40), so
  // window (100, 60) maps to paper (10, 10). With rotation, the offset from the client centre is
  // turned by the cosine and sine, divided by the zoom, and added to ViewCenter.
  const double z = paper.Viewport().ZoomFactor();
  if (paper.Viewport().IsRotated()) {
    // The turned view samples the paper about its centre point (the display's own mapping).
    const TPoint c = paper.Viewport().ViewCenter(clientWidth, clientHeight);
    const double dx = wx - clientWidth / 2.0, dy = wy - clientHeight / 2.0;
    px = c.x + (dx * paper.Viewport().Cosine() - dy * paper.Viewport().Sine()) / z;
    py = c.y + (dx * paper.Viewport().Sine() + dy * paper.Viewport().Cosine()) / z;
    return;
  }
  const double ox = paper.Viewport().Origin().x - z * paper.Viewport().Anchor().x,
               oy = paper.Viewport().Origin().y - z * paper.Viewport().Anchor().y;
  px = (wx - ox) / z;
  py = (wy - oy) / z;
}

std::string ColourReadout(uint32_t colour) {
  // The top byte is masked off before the conversion. The HSV components are 16.16, so >> 16 shows
  // their integer parts; 0xFF0000 starts the text with "R: 255, G: 0, B: 0".
  const HsvColor hsv = RgbToHsv(colour & 0x00FFFFFF);
  return "R: " + Num(int32_t((colour >> 16) & 0xFF)) + ", G: " + Num(int32_t((colour >> 8) & 0xFF)) +
         ", B: " + Num(int32_t(colour & 0xFF)) + "\nH: " + Num(hsv.hue >> 16) +
         ", S: " + Num(int32_t(hsv.saturation >> 16)) + ", V: " + Num(int32_t(hsv.value >> 16));
}

// colours may be null. The document, the settings and the view are kept by reference and are not
// owned.
CDrawTools::CDrawTools(CPictureDocument& doc, CColorMngr* colours, const ConfigSettings& config,
                       IToolView& view)
    : doc_(doc), colours_(colours), config_(config), view_(view) {}

void CDrawTools::Install(CToolDispatch& dispatch) {
  // The handlers built below capture this, so the object has to stay alive for as long as the
  // dispatcher can call them.
  dispatch_ = &dispatch;
  dispatch.SetHandlers(kToolModePen, PenTools());
  dispatch.SetHandlers(kToolModeZoom, ZoomTools());
  dispatch.SetHandlers(kToolModeEyedropper, EyedropperTools());
  dispatch.SetHandlers(kToolModeView, ViewTools());
  dispatch.SetHandlers(kToolModeFill, FillTools());
  dispatch.SetHandlers(kToolModeDrag, DragTools());
}

void CDrawTools::ToPaper(double wx, double wy, float& x, float& y) const {
  double px = 0, py = 0;
  WindowToPaper(doc_.Paper(), view_.ClientWidth(), view_.ClientHeight(), wx, wy, px, py);
  x = float(px);
  y = float(py);
}

// Before Install there is no dispatcher, so this reports false.
bool CDrawTools::Dragging() const { return dispatch_ && (dispatch_->State() & kStateAnyDrag) != 0; }

// --- colours ------------------------------------------------------------------------------------

std::optional<uint32_t> CDrawTools::ColourAt(TPoint p, bool layer) const {
  const TPaper& paper = doc_.Paper();
  float fx = 0, fy = 0;
  // The pixel's centre is sampled, not its corner.
  ToPaper(p.x + 0.5, p.y + 0.5, fx, fy);
  // floor, not truncation: a paper x of -0.5 becomes -1 and is rejected, where int conversion
  // would give 0 and sample column 0.
  const int32_t x = int32_t(std::floor(fx)), y = int32_t(std::floor(fy));
  if (x < 0 || y < 0 || x >= paper.Width() || y >= paper.Height()) return std::nullopt;
  // Without layer, the composite is read, and only when it is valid; with layer, the active layer
  // is read.
  if (!layer) {
    if (!paper.Composite().IsValid()) return std::nullopt;
    return *paper.Composite().Pixel(x, y) & 0x00FFFFFF;
  }
  const int32_t i = paper.ActiveIndex();
  const CLayerData* l = paper.Layer(i);
  if (!l || !l->pixels) return std::nullopt;
  float sx = float(x), sy = float(y);
  // The active layer may be offset from the paper, so the paper point is moved into that layer's
  // coordinates before the read.
  paper.ToLayer(i, sx, sy);
  return l->pixels->GetPixel(int32_t(sx), int32_t(sy)) & 0x00FFFFFF;
}

bool CDrawTools::PickColour(TPoint p, bool layer, bool intoSub) {
  const std::optional<uint32_t> c = ColourAt(p, layer);
  if (!c) return false;
  // With a colour manager, the manager decides whether the colour changed and tells the windows;
  // the general origin means picking the same colour does nothing.
  if (colours_)
    return intoSub ? colours_->SetSubColor(*c, kOriginGeneral) : colours_->SetMainColor(*c, kOriginGeneral);
  // Without a manager, the stroke is written directly. The same low-24-bit comparison applies, and
  // no window is told.
  TStroke& pen = doc_.Stroke();
  const uint32_t before = intoSub ? pen.Background() : pen.Colour();
  if ((before & 0x00FFFFFF) == *c) return false;
  if (intoSub)
    pen.SetBackground(*c);
  else
    pen.SetColour(*c);
  return true;
}

// --- the pen ------------------------------------------------------------------------------------

bool CDrawTools::PenDown(double wx, double wy, float pressure) {
  float x = 0, y = 0;
  ToPaper(wx, wy, x, y);
  // Remembered so that a release that comes without a position can end the stroke here.
  lastPaperX_ = x, lastPaperY_ = y;
  const TPaper& paper = doc_.Paper();
  // True only when this sample started a new stroke.
  return doc_.StrokeSample({x, y, pressure}, paper.Viewport().ZoomFactor(), paper.Viewport().ZoomIndex()) ==
         PointerResult::kBegan;
}

void CDrawTools::PenMove(double wx, double wy, float pressure) {
  // Moves and releases with no stroke running are ignored.
  if (!doc_.StrokeRunning()) return;
  float x = 0, y = 0;
  ToPaper(wx, wy, x, y);
  const TPaper& paper = doc_.Paper();
  const PointerResult r =
      doc_.StrokeSample({x, y, pressure}, paper.Viewport().ZoomFactor(), paper.Viewport().ZoomIndex());
  // A sample the stroke ignored does not move the point a positionless release would end at.
  if (r != PointerResult::kIgnored) lastPaperX_ = x, lastPaperY_ = y;
}

void CDrawTools::PenUp(double wx, double wy) {
  if (!doc_.StrokeRunning()) return;
  float x = 0, y = 0;
  ToPaper(wx, wy, x, y);
  doc_.StrokeUp(x, y);
}

ToolHandlers CDrawTools::PenTools() {
  ToolHandlers h;
  // The mouse draws at full pressure; while the tablet drives the stroke it stays out.
  h.leftDown = [this](uint32_t, TPoint p) {
    if (!view_.TabletDrives()) PenDown(p.x + 0.5, p.y + 0.5, 1.0f);
  };
  h.leftMove = [this](uint32_t, TPoint p) {
    if (!view_.TabletDrives()) PenMove(p.x + 0.5, p.y + 0.5, 1.0f);
  };
  h.leftUp = [this](uint32_t, std::optional<TPoint> p) {
    if (view_.TabletDrives() || !doc_.StrokeRunning()) return;
    // p is absent when the window ended the drag itself; the stroke then ends at the last accepted
    // sample.
    if (p)
      PenUp(p->x + 0.5, p->y + 0.5);
    else
      doc_.StrokeUp(lastPaperX_, lastPaperY_);
  };
  h.rightDown = [this](uint32_t shift, TPoint p) {
    // Shift sends the picked composite colour to the sub colour instead of the main colour.
    if (config_.useRBtnColPicker) PickColour(p, false, (shift & kShiftShift) != 0);
  };
  h.cancelDrag = [this] {
    // A cancelled drag still ends a running stroke, at its last accepted point, so no stroke is
    // left open.
    if (doc_.StrokeRunning()) doc_.StrokeUp(lastPaperX_, lastPaperY_);
  };
  return h;
}

// --- zoom, eyedropper, view ---------------------------------------------------------------------

ToolHandlers CDrawTools::ZoomTools() {
  ToolHandlers h;
  h.leftDown = [this](uint32_t shift, TPoint p) {
    // The sub mode gives the usual direction. Plain Ctrl reverses it, except when a temporary tool
    // is active.
    bool in = SubMode(kToolModeZoom) == kSubZoomIn;
    // Ctrl held over the zoom tool has already brought the other direction as a temporary
    // tool; reversing again would undo it.
    const bool temporary = dispatch_ && (dispatch_->State() & kStateTempTool);
    if ((shift & kShiftCtrl) && !temporary) in = !in;
    // Alt also fits the window to the new size (Space with Alt is the lent zoom, which does not).
    if (view_.ZoomAbout(in, p) && (shift & kShiftAlt) && !(dispatch_ && dispatch_->SpaceHeld()))
      view_.FitWindow();
  };
  return h;
}

ToolHandlers CDrawTools::EyedropperTools() {
  ToolHandlers h;
  // Ctrl samples the active layer instead of the composite. The left button picks into the main
  // colour, the right button into the sub colour.
  h.leftDown = [this](uint32_t shift, TPoint p) { PickColour(p, (shift & kShiftCtrl) != 0, false); };
  h.rightDown = [this](uint32_t shift, TPoint p) { PickColour(p, (shift & kShiftCtrl) != 0, true); };
  h.moveNoButton = [this](uint32_t shift, TPoint p) {
    // Off the paper the readout is left as it was.
    if (const std::optional<uint32_t> c = ColourAt(p, (shift & kShiftCtrl) != 0))
      view_.ShowOption(ColourReadout(*c), *c);
  };
  return h;
}

double CDrawTools::PenRadius() const {
  // The manager engine keeps the radius in hundredths of a pixel: a radius100 of 250 is 2.5.
  if (doc_.Paper().Engine() == StrokeEngine::kManager) return doc_.Pen().render.TipParams().radius100 / 100.0;
  return doc_.Stroke().Width();
}

void CDrawTools::SetPenRadius(double radius) {
  // NaN or infinity leaves the radius unchanged.
  if (!std::isfinite(radius)) return;
  if (doc_.Paper().Engine() == StrokeEngine::kManager) {
    PenTipParams tip = doc_.Pen().render.TipParams();
    // The radius is clamped to 0.01..kMaxWidth and rounded to hundredths; 3.456 is stored as 346.
    tip.radius100 = int32_t(std::lround(std::clamp(radius, 0.01, double(TStroke::kMaxWidth)) * 100.0));
    doc_.Pen().render.SetTipParams(tip);
  } else {
    doc_.Stroke().SetWidth(float(radius));
  }
}

ToolHandlers CDrawTools::ViewTools() {
  ToolHandlers h;
  h.leftDown = [this](uint32_t, TPoint p) {
    // Each sub mode measures its drag from the state stored here: the press point, the view angle
    // and the pen radius.
    press_ = last_ = p;
    angle_ = doc_.Paper().Viewport().NormalisedAngle();
    radius_ = PenRadius();
  };
  h.leftMove = [this](uint32_t, TPoint p) {
    switch (SubMode(kToolModeView)) {
      case kSubViewPan:
        // Panning uses the movement since the last event, not since the press.
        view_.PanBy(p.x - last_.x, p.y - last_.y);
        break;
      case kSubViewRotate: {
        // The paper point under the pointer turns with it.
        const int32_t w = view_.ClientWidth(), hgt = view_.ClientHeight();
        const double turned = DirectionDegrees(p, w, hgt) - DirectionDegrees(press_, w, hgt);
        // Example: angle_ 10, with the pointer swept from 0 to 90 degrees about the centre, sets
        // the view angle to -80.
        view_.SetViewAngle(angle_ - turned);
        break;
      }
      default: {
        // One picture pixel of radius per picture pixel dragged to the right.
        const double r = radius_ + (p.x - press_.x) / doc_.Paper().Viewport().ZoomFactor();
        SetPenRadius(std::max(0.1, r));
        char text[32];
        // The radius is read back after setting, so the text shows the clamped and rounded value.
        std::snprintf(text, sizeof text, "%.1f px", PenRadius());
        view_.ShowOption(text);
      }
    }
    // Kept for the next pan step.
    last_ = p;
  };
  h.leftUp = [this](uint32_t, std::optional<TPoint>) {
    // After a pan or a rotation the whole view is redrawn; a radius drag changed nothing on
    // screen.
    if (SubMode(kToolModeView) != kSubViewPenRadius) view_.RefreshView();
  };
  h.key = [this](const KeyInput& k) {
    // Esc during a rotation puts the view back as it was at the press.
    if (k.key == kKeyEscape && Dragging() && SubMode(kToolModeView) == kSubViewRotate) {
      view_.SetViewAngle(angle_);
      // angle_ still holds the angle from the press, so the view returns there before the drag is
      // cancelled.
      dispatch_->CancelDrag();
    }
  };
  return h;
}

// --- fills and drags ----------------------------------------------------------------------------

ToolHandlers CDrawTools::FillTools() {
  ToolHandlers h;
  // The fill acts on the press alone; the pointer's position is not used.
  h.leftDown = [this](uint32_t, TPoint) {
    TPaper& paper = doc_.Paper();
    const int32_t i = paper.ActiveIndex();
    switch (SubMode(kToolModeFill)) {
      case kSubFillLayer: {
        const uint32_t colour = colours_ ? colours_->MainColor() : doc_.Stroke().Colour();
        // The active layer's selection is filled with the RGB bits of the main colour, or of the
        // stroke colour when there is no manager.
        paper.FillSelection(doc_.Flow(), i, colour & 0x00FFFFFF);
        break;
      }
      case kSubClearLayer:
        paper.ClearLayer(doc_.Flow(), i);
        break;
      default:
        return;  // the bucket fill and the magic wand come with their own tools
    }
    view_.RefreshView();
  };
  return h;
}

ToolHandlers CDrawTools::DragTools() {
  ToolHandlers h;
  h.leftDown = [this](uint32_t, TPoint p) {
    // moved_ is reset here so that a click without movement does nothing on release.
    press_ = last_ = p;
    moved_ = false;
  };
  h.leftMove = [this](uint32_t, TPoint p) {
    last_ = p;
    // Once set, moved_ stays set, even if the pointer returns to the press point.
    moved_ = moved_ || p.x != press_.x || p.y != press_.y;
    const uint32_t sub = SubMode(kToolModeDrag);
    if (sub == kSubCrop) {
      // The rubber band is in window pixels. Right and bottom are exclusive, hence + 1, so a still
      // pointer shows a 1 by 1 band.
      view_.ShowRubberBand(TRect{std::min(press_.x, p.x), std::min(press_.y, p.y),
                                 std::max(press_.x, p.x) + 1, std::max(press_.y, p.y) + 1});
    }
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ToPaper(press_.x + 0.5, press_.y + 0.5, x0, y0);
    ToPaper(p.x + 0.5, p.y + 0.5, x1, y1);
    // The offset is shown in paper pixels, rounded.
    view_.ShowOption("dx: " + Num(int32_t(std::lround(x1 - x0))) +
                     ", dy: " + Num(int32_t(std::lround(y1 - y0))));
  };
  h.leftUp = [this](uint32_t, std::optional<TPoint> p) {
    // The band is cleared on every release, including ones that do nothing.
    view_.ShowRubberBand(std::nullopt);
    // A drag the window ended, or one that never moved, does nothing.
    if (!p || !moved_) return;
    TPaper& paper = doc_.Paper();
    const int32_t i = paper.ActiveIndex();
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ToPaper(press_.x + 0.5, press_.y + 0.5, x0, y0);
    ToPaper(p->x + 0.5, p->y + 0.5, x1, y1);
    switch (SubMode(kToolModeDrag)) {
      case kSubMoveLayer: {
        // A drag shorter than half a paper pixel rounds to 0 and moves nothing.
        const int32_t dx = int32_t(std::lround(x1 - x0)), dy = int32_t(std::lround(y1 - y0));
        if ((dx || dy) && !paper.MoveLayerContents(doc_.Flow(), i, dx, dy)) ShowWarning(kLayerMoveFailedText);
        break;
      }
      case kSubCrop: {
        // floor and ceil keep every pixel the drag touches partly. Example: x0 3.5 and x1 7.2 give
        // left 3, right 8, width 5. The result is then cut to the paper's bounds, and an empty
        // crop is skipped.
        const int32_t left = int32_t(std::floor(std::min(x0, x1))),
                      top = int32_t(std::floor(std::min(y0, y1)));
        const int32_t right = int32_t(std::ceil(std::max(x0, x1))),
                      bottom = int32_t(std::ceil(std::max(y0, y1)));
        const SPixRect r = Intersect(SPixRect{left, top, right - left, bottom - top}, paper.Bounds());
        if (!r.IsEmpty()) paper.Crop(doc_.Flow(), i, true, r);
        break;
      }
      default:
        return;  // moving the selection and the gradation come with their own tools
    }
    view_.RefreshView();
  };
  h.cancelDrag = [this] { view_.ShowRubberBand(std::nullopt); };
  h.key = [this](const KeyInput& k) {
    // Esc during a mouse drag cancels that drag and nothing else.
    if (k.key == kKeyEscape && Dragging()) {
      dispatch_->CancelDrag();
      return;
    }
    // While a mouse drag runs, other keys do nothing; the keyboard move works only in the
    // layer-move sub mode.
    if (Dragging()) return;
    if (SubMode(kToolModeDrag) != kSubMoveLayer) return;
    // Enter records the keyboard move; Esc drops it.
    if (k.key == kKeyEnter || k.key == kKeyEscape) {
      EndKeyMove(k.key == kKeyEscape);
      return;
    }
    KeyMove(k.key, k.shift);
  };
  return h;
}

// Arrows move the active layer by one paper pixel, or ten with Shift. It returns false for other
// keys, when there is no active layer, during replay, or when the dispatcher refuses the key-move
// mode.
bool CDrawTools::KeyMove(int32_t key, uint32_t shift) {
  int32_t dx = 0, dy = 0;
  switch (key) {
    case kKeyLeft:
      dx = -1;
      break;
    case kKeyRight:
      dx = 1;
      break;
    case kKeyUp:
      dy = -1;
      break;
    case kKeyDown:
      dy = 1;
      break;
    default:
      return false;
  }
  if (shift & kShiftShift) dx *= 10, dy *= 10;
  TPaper& paper = doc_.Paper();
  CLayerData* l = paper.Layer(paper.ActiveIndex());
  if (!l || doc_.Replaying()) return false;
  // The first arrow enters the mode and remembers the layer and its start offset, for EndKeyMove.
  if (!keyMoving_) {
    if (!dispatch_ || !dispatch_->EnterKeyMoveMode()) return false;
    keyMoving_ = true;
    keyLayer_ = paper.ActiveIndex();
    keyStartX_ = l->viewX;
    keyStartY_ = l->viewY;
  }
  // The layer follows the keys at once; the move is recorded once, when the mode ends.
  l->viewX -= dx;
  l->viewY -= dy;
  doc_.Flow().Invalidate();
  // The whole picture is recomposited so the layer shows at its new offset at once.
  paper.RecompositeAll(true);
  view_.RefreshView();
  return true;
}

// Example: three Right presses took viewX from 0 to -3. The offset goes back to 0, and
// MoveLayerContents gets dx = 0 - (-3) = 3, the same sign a mouse drag to the right gives.
void CDrawTools::EndKeyMove(bool cancelled) {
  if (!keyMoving_) return;
  keyMoving_ = false;
  TPaper& paper = doc_.Paper();
  CLayerData* l = paper.Layer(keyLayer_);
  if (l) {
    const int32_t x = l->viewX, y = l->viewY;
    // Back to where the mode began, then the whole move as one recorded, undoable step.
    l->viewX = keyStartX_;
    l->viewY = keyStartY_;
    doc_.Flow().Invalidate();
    // A cancelled mode, or one whose keys added up to no net move, only recomposites and records
    // nothing.
    if (cancelled || (x == keyStartX_ && y == keyStartY_))
      paper.RecompositeAll(true);
    else if (!paper.MoveLayerContents(doc_.Flow(), keyLayer_, keyStartX_ - x, keyStartY_ - y))
      ShowWarning(kLayerMoveFailedText);
  }
  // The dispatcher is told the mode ended even when the layer has gone.
  if (dispatch_) dispatch_->LeaveKeyMoveMode(cancelled);
  view_.RefreshView();
}

bool CDrawTools::SwitchToEraser() {
  // Refused while already erasing, during replay, or mid-stroke. The stroke kind and brush head
  // are saved first, for every engine.
  if (erasing_ || doc_.Replaying() || doc_.StrokeRunning()) return false;
  CLivePen& pen = doc_.Pen();
  savedKind_ = pen.stroke.Kind();
  savedHead_ = pen.render.BrushHead();
  eraserBrush_ = false;
  if (doc_.Paper().Engine() == StrokeEngine::kManager) {
    // The list's eraser brush is used only when there is a list, it has an eraser, and the current
    // tip could be copied for later.
    const CPenMethodObj* eraser = brushes_ ? brushes_->At(brushes_->FindEraser()) : nullptr;
    if (eraser && savedTip_.CopyFrom(pen.render.Tip())) {
      // The list's eraser brush, with its tip, opacity and spacing; the brush in use is kept
      // whole to come back after the stroke.
      savedParams_ = pen.params;
      savedOpacity_ = pen.stroke.Opacity();
      savedGradation_ = pen.stroke.UseGradation();
      savedTone_ = pen.stroke.UseTone();
      savedPressureOpacity_ = pen.render.PressureOpacity();
      ApplyBrush(*eraser, pen.render, pen.stroke, nullptr, true);
      pen.params = eraser->Record().stroke;
      eraserBrush_ = true;
    } else {
      // Otherwise the current head is kept with its mode set to eraser. If that head is refused,
      // nothing is switched and erasing_ stays false.
      SPenBrushHead head = savedHead_;
      head.mode = kBrushEraser;
      if (!pen.render.SetBrushHead(head)) return false;
    }
  } else {
    // The other engine switches only the stroke kind.
    pen.stroke.SetKind(kPenEraser);
  }
  erasing_ = true;
  return true;
}

void CDrawTools::RestoreFromEraser() {
  if (!erasing_) return;
  erasing_ = false;
  CLivePen& pen = doc_.Pen();
  // The kind and head always come back; the tip, opacity and the rest only when the list's eraser
  // brush replaced them.
  pen.stroke.SetKind(savedKind_);
  pen.render.SetBrushHead(savedHead_);
  if (eraserBrush_) {
    pen.render.SelectTip(&savedTip_, true);
    pen.render.SetPressureOpacity(savedPressureOpacity_);
    pen.params = savedParams_;
    pen.stroke.SetOpacity(savedOpacity_);
    pen.stroke.SetUseGradation(savedGradation_);
    pen.stroke.SetUseTone(savedTone_);
    eraserBrush_ = false;
  }
}

// Before Install there is no dispatcher, and every mode reports sub mode 0.
uint32_t CDrawTools::SubMode(uint8_t mode) const { return dispatch_ ? dispatch_->SubModeOf(mode) : 0; }

}  // namespace tintara
