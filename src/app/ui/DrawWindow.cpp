/*
 * Hosts one picture in an MDI child window. TDrawWindow owns the document, a TPaperView scroll
 * area that paints the paper in device pixels, a Bridge that answers the tools' host and view
 * questions, the tool dispatch and the drawing tools. Mouse, wheel and key events in the view
 * become the tools' shift bits, key codes and device points and go to the dispatch, while tablet
 * packets arrive as screen positions and go straight to the tools. The view keeps the paper's
 * viewport origin in step with its scroll bars through PlaceOrigin, and marks the view changed so
 * the next paint rebuilds the paper's display buffers before drawing. Order matters at both ends:
 * the document is made before the view, and the bridge before the dispatch and tools; the
 * destructor removes the view first, then the tools, dispatch and document.
 */
#include "app/ui/DrawWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <chrono>
#include <cmath>

#include "app/ColorMngr.h"
#include "app/ShellRules.h"
#include "app/ui/MessageBoxes.h"
#include "platform/Notify.h"

namespace tintara {

namespace {

// Process-wide flag read by closeEvent: while it is set, a modified picture closes without the
// save question.
bool gBatchRun = false;

// Milliseconds on the monotonic steady clock, so replay caption timing does not jump when the wall
// clock is changed.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A bottom-up display buffer as an image over its own pixels (no copy): memory row 0 is the
// picture's last row, so it is drawn through a flip.
QImage ImageOver(const TTC& buffer) {
  // The stride is width times 4 bytes, matching RGB32 with no row padding; the image borrows the
  // buffer's memory, so the buffer must outlive each drawImage that uses it.
  return QImage(static_cast<const uchar*>(buffer.Bits()), buffer.Width(), buffer.Height(),
                qsizetype(buffer.Width()) * 4, QImage::Format_RGB32);
}

// The modifiers and buttons of an event as the tools' shift state.
uint32_t ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = {}) {
  // Each modifier or button sets its own bit; e.g. Ctrl held with the left button down gives
  // kShiftCtrl | kShiftLeft.
  uint32_t s = 0;
  if (mods & Qt::ShiftModifier) s |= kShiftShift;
  if (mods & Qt::AltModifier) s |= kShiftAlt;
  if (mods & Qt::ControlModifier) s |= kShiftCtrl;
  if (buttons & Qt::LeftButton) s |= kShiftLeft;
  if (buttons & Qt::RightButton) s |= kShiftRight;
  if (buttons & Qt::MiddleButton) s |= kShiftMiddle;
  return s;
}

// A Qt key as the tools' key code (letters and digits are their characters).
int32_t KeyCodeOf(int key, Qt::KeyboardModifiers mods) {
  // Qt flags keys from the numeric keypad with KeypadModifier; only plus/equal and minus use it to
  // pick a separate code.
  const bool keypad = mods & Qt::KeypadModifier;
  // Qt's letter and digit key values equal their uppercase ASCII characters, so they pass through
  // unchanged; unknown keys give 0, which keyPressEvent never sends to the dispatch.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return int32_t(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return int32_t(key);
  switch (key) {
    case Qt::Key_Backspace:
      return kKeyBackspace;
    case Qt::Key_Tab:
      return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyEnter;
    case Qt::Key_Shift:
      return kKeyShift;
    case Qt::Key_Control:
      return kKeyCtrl;
    case Qt::Key_Alt:
      return kKeyAlt;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_PageUp:
      return kKeyPageUp;
    case Qt::Key_PageDown:
      return kKeyPageDown;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Insert:
      return kKeyInsert;
    case Qt::Key_Delete:
      return kKeyDelete;
    case Qt::Key_F5:
      return kKeyF5;
    case Qt::Key_F6:
      return kKeyF6;
    case Qt::Key_Plus:  // Shift with "=" on most keyboards
    case Qt::Key_Equal:
      return keypad ? kKeyNumPlus : kKeyEqual;
    case Qt::Key_Minus:
      return keypad ? kKeyNumMinus : kKeyMinus;
    default:
      return 0;
  }
}

// Pan shows an open hand, the other view and drag sub-modes a move cursor, and crop or any
// unlisted mode a cross.
Qt::CursorShape CursorOf(ToolChoice t) {
  switch (t.mode) {
    case kToolModeZoom:
      return Qt::PointingHandCursor;
    case kToolModeView:
      return t.subMode == kSubViewPan ? Qt::OpenHandCursor : Qt::SizeAllCursor;
    case kToolModeDrag:
      return t.subMode == kSubCrop ? Qt::CrossCursor : Qt::SizeAllCursor;
    case kToolModeEyedropper:
      return Qt::UpArrowCursor;
    default:
      return Qt::CrossCursor;
  }
}

}  // namespace

// What the tools ask of the window: the dispatch's host and the tools' view.
class TDrawWindow::Bridge : public IToolHost, public IToolView {
 public:
  // Keeps only a reference to the window, which owns the bridge.
  explicit Bridge(TDrawWindow& w) : w_(w) {}

  // --- IToolHost --------------------------------------------------------------------------
  bool IsReplaying() const override { return w_.doc_->Replaying(); }
  // The namespace qualifier reaches the free Beep function; unqualified, the name would find this
  // override and call itself.
  void Beep() override { tintara::Beep(); }
  void SetToolCursor(ToolChoice tool) override { w_.view_->viewport()->setCursor(CursorOf(tool)); }
  // A selection counts only when there is an active mask and it carries a channel.
  bool SelectionExists() const override {
    const CMaskData* m = w_.Paper().Masks().Active();
    return m && m->HasChannel();
  }
  bool SelectionEnabled() const override { return w_.Paper().SelectionEnabled(); }
  // Samples at the pixel's centre (+0.5) so the floor after mapping lands on the paper pixel under
  // the window pixel; e.g. window point (10,4) is mapped from (10.5,4.5). With no active mask the
  // value is 0.
  uint8_t SelectionValueAt(TPoint p) const override {
    const CMaskData* m = w_.Paper().Masks().Active();
    if (!m) return 0;
    double px = 0, py = 0;
    WindowToPaper(w_.Paper(), ClientWidth(), ClientHeight(), p.x + 0.5, p.y + 0.5, px, py);
    return m->CoverageAt(int32_t(std::floor(px)), int32_t(std::floor(py)));
  }
  bool CanZoomIn() const override { return w_.Paper().Viewport().CanZoomIn(); }
  bool CanZoomOut() const override { return w_.Paper().Viewport().CanZoomOut(); }
  bool ZoomAbout(bool in, TPoint p) override { return w_.view_->ZoomAbout(in, QPointF(p.x, p.y)); }
  TPoint ClientSize() const override { return {ClientWidth(), ClientHeight()}; }
  bool IsMinimised() const override { return w_.isMinimized(); }
  bool StrokeUnderWay() const override { return w_.doc_->StrokeRunning(); }
  void FitWindow() override { w_.owner_.FitWindow(w_); }
  // Editing is refused while any modal dialog is open, as well as whenever the window itself
  // forbids edits.
  bool CanEditNow() const override { return !QApplication::activeModalWidget() && w_.MayEdit(); }
  // Pictures read from a protected stream may not be saved.
  bool MaySave() const override { return !w_.doc_->FromProtectedStream(); }
  void RunWindowAction(WindowAction a) override { w_.RunWindowAction(a); }
  void ShowStatus(std::string_view text) override {
    w_.owner_.ShowMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  void SetModified() override { w_.doc_->modified = true; }

  // --- IToolView --------------------------------------------------------------------------
  int32_t ClientWidth() const override { return w_.view_->DeviceClient().width(); }
  int32_t ClientHeight() const override { return w_.view_->DeviceClient().height(); }
  void PanBy(int32_t dx, int32_t dy) override { w_.view_->PanBy(dx, dy); }
  void SetViewAngle(double degrees) override { w_.view_->RotateTo(degrees); }
  // Marks the buffers for rebuild at the next paint and tells the owner that the view changed.
  void RefreshView() override {
    w_.InvalidateView(false);
    w_.owner_.ViewChanged(w_);
  }
  void ShowOption(const std::string& text, std::optional<uint32_t> colour) override {
    w_.owner_.ShowOption(QString::fromStdString(text), colour);
  }
  bool TabletDrives() const override { return w_.owner_.TabletDrives(); }
  void ShowRubberBand(std::optional<TRect> r) override { w_.view_->SetRubberBand(r); }

 private:
  TDrawWindow& w_;
};

// --- TPaperView ------------------------------------------------------------------------------

TPaperView::TPaperView(TDrawWindow& window) : QAbstractScrollArea(&window), window_(window) {
  // StrongFocus lets the view take the keyboard by click or tab, so key events reach the dispatch.
  setFocusPolicy(Qt::StrongFocus);
  // The paint fills the whole exposed area itself, so Qt need not erase the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves without a button reach the tools (the eyedropper's read-out), and the pen hovers.
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_TabletTracking);
  // Scroll bar values are device pixels, so one line step moves 16 of them.
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setSingleStep(16);
}

// The viewport size times the device pixel ratio, rounded and kept at least 1 so later divisions
// and buffers never see a zero size; e.g. 801x600 logical at ratio 1.5 gives 1202x900.
QSize TPaperView::DeviceClient() const {
  const qreal dpr = devicePixelRatioF();
  return {std::max(1, int(std::lround(viewport()->width() * dpr))),
          std::max(1, int(std::lround(viewport()->height() * dpr)))};
}

// A dimension whose zoomed content fits the client is centred; one that does not starts at minus
// its scroll value. E.g. content 400 wide in a 1000 client gives ox 300; content 3000 wide
// scrolled to 500 gives ox -500.
void TPaperView::PlaceOrigin() {
  TPaper& paper = window_.Paper();
  const QSize client = DeviceClient();
  const double z = paper.Viewport().ZoomFactor();
  const int contentW = int(std::ceil(paper.Width() * z)), contentH = int(std::ceil(paper.Height() * z));
  const int ox =
      contentW <= client.width() ? (client.width() - contentW) / 2 : -horizontalScrollBar()->value();
  const int oy =
      contentH <= client.height() ? (client.height() - contentH) / 2 : -verticalScrollBar()->value();
  paper.Viewport().SetViewAnchor(0, 0);
  paper.Viewport().SetViewOrigin(ox, oy);
  // The next paint must rebuild the display buffers for the new origin.
  viewChanged_ = true;
}

// Must run after any change of zoom, paper size or client size: the ranges come from the zoomed
// content size, and PlaceOrigin then reads the clamped scroll values.
void TPaperView::Relayout() {
  TPaper& paper = window_.Paper();
  const QSize client = DeviceClient();
  const double z = paper.Viewport().ZoomFactor();
  const int contentW = int(std::ceil(paper.Width() * z)), contentH = int(std::ceil(paper.Height() * z));
  // The scroll area shows or hides its bars from their range signals: not blocked.
  horizontalScrollBar()->setRange(0, std::max(0, contentW - client.width()));
  // Page steps equal the client size, so a page scroll moves one window's worth.
  horizontalScrollBar()->setPageStep(client.width());
  verticalScrollBar()->setRange(0, std::max(0, contentH - client.height()));
  verticalScrollBar()->setPageStep(client.height());
  PlaceOrigin();
  viewport()->update();
}

// Keeps the paper point under p fixed: qx,qy is that point at the old zoom, and each bar is then
// set so qx*z1 minus its value equals p. E.g. origin 0, z0 1, p.x 100 gives qx 100; at z1 2 the
// bar goes to 100, so the point stays at 100 on screen. If the content fits, setValue clamps to 0
// and centring wins.
bool TPaperView::ZoomAbout(bool in, QPointF p) {
  TPaper& paper = window_.Paper();
  if (in ? !paper.Viewport().CanZoomIn() : !paper.Viewport().CanZoomOut()) return false;
  const double z0 = paper.Viewport().ZoomFactor();
  const double qx = (p.x() - paper.Viewport().Origin().x) / z0,
               qy = (p.y() - paper.Viewport().Origin().y) / z0;
  // A refused step leaves the view as it was.
  if (!(in ? paper.Viewport().ZoomIn() : paper.Viewport().ZoomOut())) return false;
  const double z1 = paper.Viewport().ZoomFactor();
  // Relayout comes first so the new ranges are in place; setValue below clamps into them.
  Relayout();
  // Blocking the bars' signals keeps scrollContentsBy from running after the first bar alone with
  // a half-set position; PlaceOrigin below applies both values together.
  const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
  horizontalScrollBar()->setValue(int(std::lround(qx * z1 - p.x())));
  verticalScrollBar()->setValue(int(std::lround(qy * z1 - p.y())));
  PlaceOrigin();
  viewport()->update();
  window_.Owner().ViewChanged(window_);
  return true;
}

// Like ZoomAbout, but pinned to the client centre and jumping to a given zoom index; it returns
// false when the view is already at that index. ZoomActual passes 0.
bool TPaperView::ZoomToStep(int32_t step) {
  TPaper& paper = window_.Paper();
  if (paper.Viewport().ZoomIndex() == step) return false;
  const QSize c = DeviceClient();
  const double z0 = paper.Viewport().ZoomFactor();
  const double qx = (c.width() / 2.0 - paper.Viewport().Origin().x) / z0,
               qy = (c.height() / 2.0 - paper.Viewport().Origin().y) / z0;
  paper.Viewport().SetZoomIndex(step);
  const double z1 = paper.Viewport().ZoomFactor();
  Relayout();
  const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
  horizontalScrollBar()->setValue(int(std::lround(qx * z1 - c.width() / 2.0)));
  verticalScrollBar()->setValue(int(std::lround(qy * z1 - c.height() / 2.0)));
  PlaceOrigin();
  viewport()->update();
  window_.Owner().ViewChanged(window_);
  return true;
}

// The centre is read before the angle changes, so both branches below use the paper point the user
// saw in the middle.
bool TPaperView::RotateTo(double degrees) {
  TPaper& paper = window_.Paper();
  const QSize c = DeviceClient();
  const TPoint centre = paper.Viewport().ViewCenter(c.width(), c.height());
  const bool wasRotated = paper.Viewport().IsRotated();
  // A refused angle changes nothing.
  if (!paper.Viewport().SetViewAngle(degrees)) return false;
  // Only when leaving the plain view; a view that was already turned keeps its own shift.
  if (!wasRotated) {
    // A turned view is placed by the paper point at its centre.
    paper.Viewport().SetShift(float(centre.x), float(centre.y));
  }
  Relayout();
  if (!paper.Viewport().IsRotated()) {
    // Back to the plain view: the scroll bars bring the same point to the centre.
    const double z = paper.Viewport().ZoomFactor();
    const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
    horizontalScrollBar()->setValue(int(std::lround(centre.x * z - c.width() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(centre.y * z - c.height() / 2.0)));
    PlaceOrigin();
  }
  viewport()->update();
  window_.Owner().ViewChanged(window_);
  return true;
}

// TRect's right and bottom are exclusive, while a cosmetic pen's outline covers width+1 pixels,
// hence the -1 so the band ends on its last inside pixel. XOR drawing keeps the dotted line
// visible over light and dark pixels alike.
void TPaperView::paintEvent(QPaintEvent* e) {
  PaintPicture(e);
  if (!rubberBand_) return;
  QPainter painter(viewport());
  const qreal dpr = devicePixelRatioF();
  // Scaling by 1/dpr makes painter units device pixels, the units of the rubber band.
  painter.setTransform(QTransform::fromScale(1.0 / dpr, 1.0 / dpr));
  QPen dotted(Qt::black, 0, Qt::DotLine);
  painter.setPen(dotted);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const TRect& r = *rubberBand_;
  painter.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
}

// The exposed logical rect is widened to whole device pixels, filled with the dark palette colour,
// then covered by whatever source the paper chooses for that area.
void TPaperView::PaintPicture(QPaintEvent* e) {
  QPainter painter(viewport());
  TPaper& paper = window_.Paper();
  const qreal dpr = devicePixelRatioF();
  const QTransform toLogical = QTransform::fromScale(1.0 / dpr, 1.0 / dpr);
  const QRect logical = e->rect();
  // Floor on the start, ceil plus one on the size covers rounding; e.g. logical x 3, width 5 at
  // ratio 1.5 gives device x 4, width 9.
  const QRect device(int(std::floor(logical.x() * dpr)), int(std::floor(logical.y() * dpr)),
                     int(std::ceil(logical.width() * dpr)) + 1, int(std::ceil(logical.height() * dpr)) + 1);
  painter.setTransform(toLogical);
  painter.fillRect(device, palette().color(QPalette::Dark));
  // With no composite yet, only the background shows.
  if (!paper.Composite().IsValid()) return;
  const QSize client = DeviceClient();
  // Buffers are rebuilt lazily here, once per batch of view changes, rather than at each change.
  if (viewChanged_) {
    paper.RefreshView(client.width(), client.height());
    viewChanged_ = false;
  }
  const TRect want{device.left(), device.top(), device.left() + device.width(),
                   device.top() + device.height()};
  // The paper decides what to draw and which window rect it covers; drawing is clipped to that
  // rect so the background outside it stays.
  const PaintSource src = paper.PaintRect(want, client.width(), client.height());
  const QRect clip(src.windowRect.left, src.windowRect.top, src.windowRect.Width(), src.windowRect.Height());
  painter.setClipRect(clip);
  switch (src.kind) {
    case PaintSource::kNothing:
      return;
    case PaintSource::kViewBuffer:
    case PaintSource::kPlainBuffer: {
      const TTC& buffer = src.kind == PaintSource::kViewBuffer ? paper.Viewport().ViewBuffer()
                                                               : paper.Viewport().PlainBuffer();
      if (!buffer.IsValid()) return;
      // Flips y about the buffer height so memory row 0, the picture's last row, lands at the
      // bottom; the buffer is otherwise drawn 1:1 from the device origin.
      painter.setTransform(QTransform(1, 0, 0, -1, 0, buffer.Height()) * toLogical);
      painter.drawImage(QPointF(0, 0), ImageOver(buffer));
      return;
    }
    // The composite is scaled by the factor and flipped; e.g. z 2, origin (10,20), height 100 puts
    // memory row 0 at device y 218 to 220 and the picture's top row ends at y 20.
    case PaintSource::kCompositeStretched: {
      const double z = src.factor;
      painter.setTransform(
          QTransform(z, 0, 0, -z, src.originX, src.originY + z * paper.Composite().Height()) * toLogical);
      painter.drawImage(QPointF(0, 0), ImageOver(paper.Composite()));
      return;
    }
  }
}

// The base handles the resize first, then ranges and origin follow the new client size.
void TPaperView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  Relayout();
}

// Both deltas are ignored: the origin is recomputed from the bars' absolute values.
void TPaperView::scrollContentsBy(int, int) {
  PlaceOrigin();
  viewport()->update();
}

void TPaperView::wheelEvent(QWheelEvent* e) {
  // Touchpads send small deltas: they are summed to whole notches. Toward the user zooms in.
  // With Alt held the X11 plugin reports the wheel as horizontal.
  int delta = e->angleDelta().y();
  if (delta == 0 && (e->modifiers() & Qt::AltModifier)) delta = e->angleDelta().x();
  // The remainder stays in wheelSum_ between events; e.g. touchpad deltas 40, 40, 50 give one
  // notch of 120 on the third event and keep 10.
  wheelSum_ += delta;
  bool changed = false;
  const uint32_t shift = ShiftOf(e->modifiers(), e->buttons());
  // Each whole notch goes to the dispatch separately, so a turn of 240 acts twice.
  while (wheelSum_ <= -120) {
    wheelSum_ += 120;
    changed = window_.Dispatch().Wheel(-120, shift) || changed;
  }
  while (wheelSum_ >= 120) {
    wheelSum_ -= 120;
    changed = window_.Dispatch().Wheel(120, shift) || changed;
  }
  // An unused wheel event is ignored and so passes on to the parent widget.
  e->setAccepted(changed);
}

void TPaperView::keyPressEvent(QKeyEvent* e) {
  KeyInput k;
  k.key = KeyCodeOf(e->key(), e->modifiers());
  k.shift = ShiftOf(e->modifiers());
  k.autoRepeat = e->isAutoRepeat();
  // Key code 0, a key the tools do not know, is never sent to the dispatch.
  const bool used = k.key != 0 && window_.Dispatch().KeyDown(k);
  // The cursor keys belong to the layer-move tool (cursor-key moves) rather than to scrolling.
  const bool moveKey = k.key >= kKeyLeft && k.key <= kKeyDown && window_.Modes().Mode() == kToolModeDrag &&
                       window_.Modes().SubMode() == kSubMoveLayer;
  // Keys the tools did not take go to the scroll area's own scrolling; Enter and Escape are kept
  // from the base, which would pass them on to the parent.
  if (!used && !moveKey && k.key != kKeyEnter && k.key != kKeyEscape) QAbstractScrollArea::keyPressEvent(e);
}

void TPaperView::keyReleaseEvent(QKeyEvent* e) {
  KeyInput k;
  k.key = KeyCodeOf(e->key(), e->modifiers());
  // X11 sends a release before each auto-repeated press: it is no release of the key.
  k.autoRepeat = e->isAutoRepeat();
  k.shift = ShiftOf(e->modifiers());
  // Every release goes to the dispatch, even with code 0, and then to the base.
  window_.Dispatch().KeyUp(k);
  QAbstractScrollArea::keyReleaseEvent(e);
}

// Floors the scaled position; e.g. 10.4 logical at ratio 1.5 is 15.6 device, point 15.
TPoint TPaperView::DevicePoint(QPointF p) const {
  const qreal dpr = devicePixelRatioF();
  return {int32_t(std::floor(p.x() * dpr)), int32_t(std::floor(p.y() * dpr))};
}

namespace {
// Any button other than right or middle counts as left; Handled keeps other buttons out before
// this is reached.
MouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton    ? MouseButton::kRight
         : b == Qt::MiddleButton ? MouseButton::kMiddle
                                 : MouseButton::kLeft;
}
bool Handled(Qt::MouseButton b) {
  return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}
}  // namespace

void TPaperView::mousePressEvent(QMouseEvent* e) {
  // With the pen near the tablet the pen tool stays out of these (the tablet draws); the other
  // tools take the pointer the system derives from the pen.
  if (!Handled(e->button())) return;
  // The last argument marks a double click; a plain press passes false.
  window_.Dispatch().PointerDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()),
                                 DevicePoint(e->position()), false);
}

void TPaperView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!Handled(e->button())) return;
  // Qt sends the double click in place of the second press, so it reaches the dispatch as a press
  // flagged kShiftDouble and true.
  window_.Dispatch().PointerDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()) | kShiftDouble,
                                 DevicePoint(e->position()), true);
}

void TPaperView::mouseMoveEvent(QMouseEvent* e) {
  // Only a left-button drag can scroll the view, and the scroll happens before the move is
  // dispatched; AutoScroll itself checks that a stroke runs.
  if (e->buttons() & Qt::LeftButton) AutoScroll(DevicePoint(e->position()));
  window_.Dispatch().PointerMove(ShiftOf(e->modifiers(), e->buttons()), DevicePoint(e->position()));
}

void TPaperView::mouseReleaseEvent(QMouseEvent* e) {
  // After a release, e->buttons() no longer includes the released button, so the shift state shows
  // only the buttons still held.
  if (!Handled(e->button())) return;
  window_.Dispatch().PointerUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()),
                               DevicePoint(e->position()));
}

void TPaperView::focusOutEvent(QFocusEvent* e) {
  // A dialog or another program took the keyboard: nothing stays held or half-dragged, a
  // cursor-key move ends as it stands, and a stroke the tablet drives ends too.
  window_.Dispatch().FocusLost();
  if (window_.Tools().KeyMoving()) window_.Tools().FinishKeyMove();
  window_.Owner().TabletFocusLost();
  QAbstractScrollArea::focusOutEvent(e);
}

// In plain view the bars move opposite to the pointer and their value signals move the origin
// through scrollContentsBy; setValue clamps, so panning stops at the paper's edge.
void TPaperView::PanBy(int32_t dx, int32_t dy) {
  TPaper& paper = window_.Paper();
  if (paper.Viewport().IsRotated()) {
    // The turned view is placed by its centre point, which moves against the pointer.
    const double z = paper.Viewport().ZoomFactor();
    // Divided by zoom to get paper units; e.g. a drag of 20 device pixels at zoom 2 moves the
    // centre point 10 paper pixels back.
    paper.Viewport().ShiftView(-dx / z, -dy / z);
    viewChanged_ = true;
    viewport()->update();
    return;
  }
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dx);
  verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
}

void TPaperView::AutoScroll(TPoint p) {
  // Only a stroke in progress, and only when the user wants it.
  if (!window_.Config().useAutoScroll || !window_.Doc().StrokeRunning() ||
      window_.Paper().Viewport().IsRotated())
    return;
  // A point within 16 device pixels of an edge, or past it, scrolls by its distance into that
  // band, at most 48 per move. E.g. in a width of 800, x 790 gives 790-784+1 = 7; x -100 gives
  // max(-48,-116) = -48.
  constexpr int32_t kMargin = 16, kMaxStep = 48;
  const QSize c = DeviceClient();
  auto excess = [&](int32_t v, int32_t size) {
    if (v < kMargin) return std::max(-kMaxStep, v - kMargin);
    if (v >= size - kMargin) return std::min(kMaxStep, v - (size - kMargin) + 1);
    return 0;
  };
  const int32_t dx = excess(p.x, c.width()), dy = excess(p.y, c.height());
  if (dx) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
  if (dy) verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

// A turned view is placed by its shift point, so the paper point is set directly; in plain view
// the bars are set so px*z lies at the client centre, clamped to their ranges.
void TPaperView::CenterOn(double px, double py) {
  TPaper& paper = window_.Paper();
  if (paper.Viewport().IsRotated()) {
    paper.Viewport().SetShift(float(px), float(py));
    viewChanged_ = true;
    viewport()->update();
    return;
  }
  const double z = paper.Viewport().ZoomFactor();
  const QSize c = DeviceClient();
  horizontalScrollBar()->setValue(int(std::lround(px * z - c.width() / 2.0)));
  verticalScrollBar()->setValue(int(std::lround(py * z - c.height() / 2.0)));
}

// An unchanged band causes no repaint.
void TPaperView::SetRubberBand(std::optional<TRect> r) {
  if (rubberBand_ == r) return;
  rubberBand_ = r;
  viewport()->update();
}

// --- TDrawWindow -----------------------------------------------------------------------------

void TDrawWindow::SetBatchRun(bool on) { gBatchRun = on; }
bool TDrawWindow::BatchRun() { return gBatchRun; }

// Modes and config from the context are borrowed; when either is missing the window makes its own,
// and modes_ and config_ point at whichever is in use. This relies on ownModes_ and ownConfig_
// being declared, and so built, before modes_ and config_.
TDrawWindow::TDrawWindow(IDrawWindowOwner& owner, const PaperSettings& settings,
                         const DrawWindowContext& context, QWidget* parent)
    : QMdiSubWindow(parent),
      owner_(owner),
      ownModes_(context.modes ? nullptr : std::make_unique<CModeMngr>()),
      ownConfig_(context.config ? nullptr : std::make_unique<ConfigSettings>()),
      modes_(context.modes ? context.modes : ownModes_.get()),
      config_(context.config ? context.config : ownConfig_.get()) {
  // Closing deletes the window, so the destructor runs on close.
  setAttribute(Qt::WA_DeleteOnClose);
  doc_ = std::make_unique<CPictureDocument>(this, settings, context.pen);
  view_ = new TPaperView(*this);
  setWidget(view_);
  // Focus given to the sub-window passes on to the view, where key events are handled.
  setFocusProxy(view_);
  bridge_ = std::make_unique<Bridge>(*this);
  dispatch_ = std::make_unique<CToolDispatch>(*bridge_, *modes_, *config_);
  tools_ = std::make_unique<CDrawTools>(*doc_, context.colours, *config_, *bridge_);
  tools_->SetBrushList(context.brushes);
  // With the tools installed, RefreshCursor with no shift bits sets the viewport cursor for the
  // current tool.
  tools_->Install(*dispatch_);
  dispatch_->RefreshCursor(0);
}

TDrawWindow::~TDrawWindow() {
  // The view goes first, while the window is whole: later, as a child of a half-destroyed
  // window, losing the focus would call into what is gone. Ending a drag needs the view.
  dispatch_->CancelDrag();
  // view_ is cleared before deletion so InvalidateView and ScrollRangesChanged, if reached during
  // teardown, do nothing.
  TPaperView* view = view_;
  view_ = nullptr;
  delete view;
  // The tools and the dispatch point into the document: they go first.
  tools_.reset();
  dispatch_.reset();
  doc_.reset();
}

// All three tests must hold: the program has an active window, the topmost widget at the floored
// screen point is this viewport, and the point maps inside its rectangle. Another window or dialog
// over the view fails the second test.
bool TDrawWindow::AcceptsScreenPoint(double x, double y) const {
  if (!QApplication::activeWindow()) return false;
  const QPoint global(int(std::floor(x)), int(std::floor(y)));
  const QWidget* under = QApplication::widgetAt(global);
  if (under != view_->viewport()) return false;
  return view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(global));
}

namespace {
// A screen position as a device point of the view, fractions kept.
QPointF DeviceOf(const TPaperView& view, double x, double y) {
  const QPointF local = view.viewport()->mapFromGlobal(QPointF(x, y));
  return local * view.devicePixelRatioF();
}
}  // namespace

bool TDrawWindow::TabletPenDown(double x, double y, float pressure) {
  // The tablet draws only with the pen itself: not while a temporary tool is in force or held
  // keys would bring one, and not into a replaying window.
  if (modes_->Mode() != kToolModePen || (dispatch_->State() & (kStateTempTool | kStateAnyDrag))) return false;
  if (doc_->Replaying()) return false;
  // Held keys choose another tool for the press: the system's pointer brings that to the tools.
  const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
  if ((mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) || dispatch_->SpaceHeld())
    return false;
  const QPointF d = DeviceOf(*view_, x, y);
  // The result is whatever the tools report for the press.
  return tools_->PenDown(d.x(), d.y(), pressure);
}

// AutoScroll gets the floored device point; the pen move gets the fractional point, read again
// after the scroll.
void TDrawWindow::TabletPenMove(double x, double y, float pressure) {
  QPointF d = DeviceOf(*view_, x, y);
  view_->AutoScroll({int32_t(std::floor(d.x())), int32_t(std::floor(d.y()))});
  d = DeviceOf(*view_, x, y);
  tools_->PenMove(d.x(), d.y(), pressure);
}

void TDrawWindow::TabletPenUp(double x, double y) {
  const QPointF d = DeviceOf(*view_, x, y);
  tools_->PenUp(d.x(), d.y());
}

// The replay's caption wins when the document gives one; otherwise the title shows until the
// picture has a path, then the path.
void TDrawWindow::RefreshCaption() {
  const TPaper& paper = Paper();
  // A replayed picture shows the replay's state until it is saved.
  const std::string replay = doc_->ReplayCaption(SteadyMs());
  setWindowTitle(QString::fromStdString(!replay.empty()      ? replay
                                        : doc_->path.empty() ? paper.Title()
                                                             : doc_->path));
}

// With no replay running there is nothing to stop.
void TDrawWindow::RequestReplayStop() {
  if (!doc_->Replaying()) return;
  if (doc_->OldReplay()) {
    doc_->StopReplay();
    RefreshCaption();
    owner_.ReplayEnded(*this);
    return;
  }
  stopRequested_ = true;
}

void TDrawWindow::Tick(bool wait) {
  // Returns at once while not replaying, or while an earlier Tick is still waiting in the stop
  // question.
  if (!doc_->Replaying() || stepping_) return;
  const int64_t now = SteadyMs();
  if (stopRequested_) {
    stopRequested_ = false;
    stepping_ = true;
    // The flag is cleared before asking, so a request made during the question is kept for the
    // next tick; answering No lets this same tick go on to step.
    const bool stop = AskConfirm(shell::kReplayStopQuestionText, ConfirmButtons::YesNo) == ConfirmAnswer::Yes;
    stepping_ = false;
    if (stop) {
      doc_->StopReplay();
      RefreshCaption();
      owner_.ReplayEnded(*this);
      return;
    }
  }
  // The stall state is read before stepping, so a failure refreshes the caption only when it newly
  // happens, not on each tick while the replay stays stalled. Otherwise the caption is refreshed
  // only when the document says it is due and the replay is not paused.
  const bool wasStalled = doc_->ReplayStalled();
  const ReplayTick t = doc_->StepReplay(wait, now);
  if (t == ReplayTick::kEnded) {
    RefreshCaption();
    owner_.ReplayEnded(*this);
  } else if ((t == ReplayTick::kFailed && !wasStalled) ||
             (!doc_->ReplayPaused() && doc_->ReplayCaptionDue(now))) {
    RefreshCaption();
  }
}

// Zooms about the client centre in device pixels, so the middle paper point stays where it is.
void TDrawWindow::ZoomIn() {
  const QSize c = view_->DeviceClient();
  view_->ZoomAbout(true, QPointF(c.width() / 2.0, c.height() / 2.0));
}

void TDrawWindow::ZoomOut() {
  const QSize c = view_->DeviceClient();
  view_->ZoomAbout(false, QPointF(c.width() / 2.0, c.height() / 2.0));
}

void TDrawWindow::ZoomActual() { view_->ZoomToStep(0); }

// Every condition must hold: initialised paper, no replay, no stroke running on the paper, and no
// stroke open in the recorder.
bool TDrawWindow::MayEdit() const {
  const TPaper& p = doc_->Paper();
  return p.Initialised() && !doc_->Replaying() && !p.StrokeRunning() && !doc_->Recorder().InStroke();
}

// Paper edits use the document's flow and the active layer; the cases that return early hand over
// to the owner and skip the repaint at the end.
void TDrawWindow::RunWindowAction(WindowAction a) {
  TPaper& p = Paper();
  const int32_t active = p.ActiveIndex();
  switch (a) {
    case WindowAction::kDeleteSelected:
      p.DeleteSelection(doc_->Flow(), active, p.PaperColor());
      break;
    case WindowAction::kClearLayer:
      p.ClearLayer(doc_->Flow(), active);
      break;
    case WindowAction::kFillSelection:
      // Only the stroke colour's low 24 bits are used; e.g. 0x80FF0000 fills with 0x00FF0000.
      p.FillSelection(doc_->Flow(), active, doc_->Stroke().Colour() & 0x00FFFFFF);
      break;
    case WindowAction::kCopyPicture:
      return;  // the clipboard's picture copy is not in this build
    case WindowAction::kToggleSelectionEnabled:
      // Each toggle flips through an == 0 test, so any nonzero state turns off and zero turns on.
      p.SetSelectionEnabled(p.SelectionEnabled() == 0);
      break;
    case WindowAction::kToggleSelectionVisible:
      p.SetSelectionVisible(p.SelectionVisible() == 0);
      break;
    case WindowAction::kInvertSelection:
      p.InvertSelection(-1);
      break;
    case WindowAction::kSaveAs:
      owner_.SaveAs(*this);
      return;
    case WindowAction::kNextWindow:
    case WindowAction::kPreviousWindow:
      owner_.CycleWindows(a == WindowAction::kNextWindow);
      return;
  }
  InvalidateView(false);
}

// The erase flag is not read: each call marks the buffers for rebuild and repaints the whole
// viewport.
void TDrawWindow::InvalidateView(bool) {
  if (!view_) return;  // the paper is made before its view
  view_->MarkViewChanged();
  view_->viewport()->update();
}

// Before the view exists, or after the destructor has cleared it, nothing happens.
void TDrawWindow::ScrollRangesChanged() {
  if (view_) view_->Relayout();
}

// Packs the dark palette colour, the one the paint fills with, as 0xRRGGBB; e.g. RGB(64,64,64)
// gives 0x404040. Before the view exists, the window's own palette is used.
uint32_t TDrawWindow::WindowBackground() const {
  const QColor c = (view_ ? view_->palette() : palette()).color(QPalette::Dark);
  return (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) | uint32_t(c.blue());
}

void TDrawWindow::closeEvent(QCloseEvent* e) {
  // A cursor-key move ends as it stands; while a held key lends another tool the window stays.
  if (tools_->KeyMoving()) tools_->FinishKeyMove();
  if (!dispatch_->MayClose()) {
    e->ignore();
    return;
  }
  // No question for an unchanged picture, a protected-stream picture or a batch run. Yes saves
  // first, and a save that does not succeed keeps the window; No closes without saving; Cancel or
  // any other answer keeps it.
  if (doc_->modified && !doc_->FromProtectedStream() && !gBatchRun) {
    switch (AskConfirm(shell::CloseModifiedQuestion(Paper().Title()), ConfirmButtons::YesNoCancel)) {
      case ConfirmAnswer::Yes:
        if (!owner_.SaveAs(*this)) {
          e->ignore();
          return;
        }
        break;
      case ConfirmAnswer::No:
        break;
      default:
        e->ignore();
        return;
    }
  }
  // The base accepts the close, and WA_DeleteOnClose then deletes the window.
  QMdiSubWindow::closeEvent(e);
}

}  // namespace tintara
