/*
 * Turns pointer, wheel and key input into calls of the current mode's handler procedures, tracking
 * in state_ which buttons drag, a swallowed press, cursor-key move mode and a temporary tool. A
 * press captures the pointer and sets its drag bit in StartDrag, may install a temporary tool,
 * then reaches the handler's down procedure. Moves go to the dragging button's move procedure, and
 * a release or cancel goes through EndDrag. Handlers() always reads the mode manager's current
 * mode, so a temporary switch redirects every later call until RestoreTemporary. Keys try the
 * window's own actions first, then letter tool keys, then the tool's key procedure.
 */
#include "app/ToolDispatch.h"

#include "app/AppProfile.h"

namespace tintara {

namespace {

constexpr std::string_view kKeyMoveOnText = "カーソルキー移動モードに入りました";
constexpr std::string_view kKeyMoveOffText = "カーソルキー移動モードを終了しました";

// A button outside the three cases maps to 0, which makes EndDrag return at once.
constexpr uint16_t DragBit(MouseButton b) {
  switch (b) {
    case MouseButton::kLeft:
      return kStateLeftDrag;
    case MouseButton::kRight:
      return kStateRightDrag;
    case MouseButton::kMiddle:
      return kStateMiddleDrag;
  }
  return 0;
}

}  // namespace

// Rules are tried in order and the first match wins. Shift over a brush gives the eyedropper with
// picksAtOnce. Shift under the shape select is the tool's own, and since no later rule accepts
// Shift alone, that gives none. Shift+Alt skips the eyedropper and reaches the Alt rules, giving
// rotate. Ctrl alone over a non-zoom tool also gives none.
std::optional<TemporaryTool> TemporaryToolFor(const HeldKeys& k, ToolChoice current, bool selectionExists,
                                              bool pointInSelection) {
  // Ctrl over the zoom tool flips its direction: zoom-in becomes zoom-out and any other sub-mode
  // becomes zoom-in.
  if (k.ctrl && current.mode == kToolModeZoom)
    return TemporaryTool{{kToolModeZoom, current.subMode == kSubZoomIn ? kSubZoomOut : kSubZoomIn}};
  // Shift belongs to the selection tools (and to a wand adding to a selection) as "add".
  const bool shiftIsTheToolsOwn = current.mode == kToolModeShapeSelect ||
                                  (current == ToolChoice{kToolModeFill, kSubMagicWand} && selectionExists);
  if (k.shift && !k.alt && !shiftIsTheToolsOwn) return TemporaryTool{{kToolModeEyedropper, 0}, true};
  if (k.space && !k.ctrl) return TemporaryTool{{kToolModeView, kSubViewPan}};
  if (k.space && k.ctrl && !k.alt) return TemporaryTool{{kToolModeZoom, kSubZoomIn}};
  if (k.space && k.ctrl && k.alt) return TemporaryTool{{kToolModeZoom, kSubZoomOut}};
  if (k.alt && k.ctrl) return TemporaryTool{{kToolModeView, kSubViewPenRadius}};
  if (k.alt && !k.ctrl) return TemporaryTool{{kToolModeView, kSubViewRotate}};
  // Only a plain press inside an existing selection with the shape select moves the selection;
  // callers compute pointInSelection only under that mode.
  if (!k.alt && !k.space && !k.shift && !k.ctrl && current.mode == kToolModeShapeSelect && selectionExists &&
      pointInSelection)
    return TemporaryTool{{kToolModeDrag, kSubMoveSelection}};
  return std::nullopt;
}

CToolDispatch::CToolDispatch(IToolHost& host, CModeMngr& modes, const ConfigSettings& config)
    : host_(host), modes_(modes), config_(config) {}

// An out-of-range mode is ignored. Empty std::function slots get the default no-op, so calls
// through Handlers() never invoke an empty std::function, which would throw
// std::bad_function_call.
void CToolDispatch::SetHandlers(uint8_t mode, ToolHandlers handlers) {
  if (mode >= kToolModeCount) return;
  // A slot left empty does nothing, like the slots never set.
  const ToolHandlers none;
  auto keep = [](auto& slot, const auto& fallback) {
    if (!slot) slot = fallback;
  };
  keep(handlers.leftDown, none.leftDown), keep(handlers.leftMove, none.leftMove);
  keep(handlers.leftUp, none.leftUp), keep(handlers.leftDoubleClick, none.leftDoubleClick);
  keep(handlers.rightDown, none.rightDown), keep(handlers.rightMove, none.rightMove);
  keep(handlers.rightUp, none.rightUp), keep(handlers.rightDoubleClick, none.rightDoubleClick);
  keep(handlers.moveNoButton, none.moveNoButton), keep(handlers.key, none.key);
  keep(handlers.overlayPaint, none.overlayPaint), keep(handlers.finish, none.finish);
  keep(handlers.cancelDrag, none.cancelDrag);
  handlers_[mode] = std::move(handlers);
}

// Follows the mode manager, so while a temporary tool is in force it yields that mode's
// procedures, not the saved tool's.
const ToolHandlers& CToolDispatch::Handlers() const { return handlers_[modes_.Mode()]; }

// Outside replay every mode is enabled; during replay only modes that do not edit.
bool CToolDispatch::PointerEnabled() const { return !Replaying() || !CModeMngr::ModeEdits(modes_.Mode()); }

// Space comes from spaceHeld_, kept by KeyDown, KeyUp and FocusLost, because the shift word has no
// Space bit.
HeldKeys CToolDispatch::Held(uint32_t shift) const {
  return {(shift & kShiftShift) != 0, (shift & kShiftAlt) != 0, (shift & kShiftCtrl) != 0, spaceHeld_};
}

// A second temporary tool is refused so savedTool_ keeps the real tool; callers decide what a
// refusal means.
bool CToolDispatch::SwitchTemporary(ToolChoice tool, MouseButton owner) {
  if (state_ & kStateTempTool) return false;
  if (Replaying() && CModeMngr::ModeEdits(tool.mode)) return false;
  savedTool_ = modes_.Current();
  tempOwner_ = owner;
  state_ |= kStateTempTool;
  modes_.SelectMode(tool.mode, tool.subMode);
  host_.SetToolCursor(modes_.Current());
  return true;
}

// Leaves the cursor alone; EndDrag follows it with RefreshCursor.
void CToolDispatch::RestoreTemporary() {
  state_ &= uint16_t(~kStateTempTool);
  modes_.SelectMode(savedTool_.mode, savedTool_.subMode);
}

void CToolDispatch::EndDrag(MouseButton button, uint32_t shift, std::optional<TPoint> p) {
  const uint16_t bit = DragBit(button);
  if (!(state_ & bit)) return;
  // The bit goes first: a release procedure that cancels the drag itself must not end it twice.
  state_ &= uint16_t(~bit);
  // The release reaches whichever tool is current, so a temporary tool still gets its own release
  // before it is restored. Middle drags use leftUp because they drive their tool through the left
  // procedures.
  if (button == MouseButton::kRight)
    Handlers().rightUp(shift, p);
  else
    Handlers().leftUp(shift, p);
  // Capture is given back only when no button drags any longer: releasing left during a right drag
  // keeps it.
  if (!(state_ & kStateAnyDrag)) {
    state_ &= uint16_t(~kStateButtonDown);
    host_.SetCapture(false);
  }
  // Only the drag that installed the temporary tool removes it; a left release during a middle pan
  // leaves the pan tool in force.
  if ((state_ & kStateTempTool) && tempOwner_ == button) {
    RestoreTemporary();
    RefreshCursor(shift);
  }
}

// Each call skips a button that is not dragging, so this is harmless when fewer drags are held.
void CToolDispatch::EndAllDragsWithoutPosition(uint32_t shift) {
  EndDrag(MouseButton::kLeft, shift, std::nullopt);
  EndDrag(MouseButton::kRight, shift, std::nullopt);
  EndDrag(MouseButton::kMiddle, shift, std::nullopt);
}

void CToolDispatch::PointerDown(MouseButton button, uint32_t shift, TPoint p, bool doubleClick) {
  if (state_ & kStateBlocked) return;
  lastPoint_ = p;
  afterDoubleClick_ = false;
  // Handlers see the double-click through this bit in the shift word.
  if (doubleClick) shift |= kShiftDouble;
  // A fresh single press while a drag is still held, such as one whose release was lost, ends
  // every drag without a position and beeps before the press is handled.
  if (!doubleClick && (state_ & kStateAnyDrag)) {
    EndAllDragsWithoutPosition(shift);
    host_.Beep();
  }
  // A double-click starts no drag.
  if (doubleClick && button != MouseButton::kMiddle) {
    // Lets PointerMove drop the next buttonless move.
    afterDoubleClick_ = true;
    if (!PointerEnabled())
      host_.Beep();
    else if (button == MouseButton::kLeft)
      Handlers().leftDoubleClick(shift, p);
    else
      Handlers().rightDoubleClick(shift, p);
    // A middle double-click is not caught here and is handled as an ordinary middle press.
    return;
  }
  switch (button) {
    case MouseButton::kLeft:
      if (!(state_ & kStateRightDrag)) LeftDown(shift, p);
      return;
    case MouseButton::kRight:
      if (state_ & kStateLeftDrag) return;
      // The drag starts before the enabled check, so a refused press is undone through EndDrag and
      // the tool receives rightUp with no position.
      StartDrag(kStateRightDrag, p);
      if (PointerEnabled()) {
        Handlers().rightDown(shift, p);
      } else {
        EndDrag(MouseButton::kRight, shift, std::nullopt);
        host_.Beep();
      }
      return;
    case MouseButton::kMiddle: {
      if (state_ & kStateMiddleDrag) return;
      StartDrag(kStateMiddleDrag, p);
      // Without its tool the middle drag has nothing to drive: a refused switch ends it.
      const bool switched = SwitchTemporary(MiddleButtonTool(config_.mouseMBtnFunc), MouseButton::kMiddle);
      if (switched && PointerEnabled()) {
        Handlers().leftDown(shift, p);
      } else {
        EndDrag(MouseButton::kMiddle, shift, std::nullopt);
        host_.Beep();
      }
      return;
    }
  }
}

// pressPoint_ is overwritten by every press, including one made while another button drags.
void CToolDispatch::StartDrag(uint16_t bit, TPoint p) {
  host_.SetCapture(true);
  state_ |= uint16_t(bit | kStateButtonDown);
  pressPoint_ = p;
}

void CToolDispatch::LeftDown(uint32_t shift, TPoint p) {
  StartDrag(kStateLeftDrag, p);
  const bool selectionExists = host_.SelectionExists();
  // The pointInSelection test matters only to the shape-select rule, so the mask is read only
  // under that mode.
  const bool inSelection =
      selectionExists && modes_.Mode() == kToolModeShapeSelect && host_.SelectionValueAt(p) > 0;
  if (auto temp = TemporaryToolFor(Held(shift), modes_.Current(), selectionExists, inSelection)) {
    if (temp->picksAtOnce) {
      // The colour is taken now and the rest of the gesture is swallowed.
      handlers_[kToolModeEyedropper].leftDown(shift, p);
      state_ |= kStateBlocked;
      blockedButton_ = MouseButton::kLeft;
      return;
    }
    // The result is ignored: if the switch is refused, the tool already in force takes the press.
    SwitchTemporary(temp->tool, MouseButton::kLeft);
  }
  if (PointerEnabled()) {
    Handlers().leftDown(shift, p);
  } else {
    EndDrag(MouseButton::kLeft, shift, std::nullopt);
    host_.Beep();
  }
}

void CToolDispatch::PointerMove(uint32_t shift, TPoint p) {
  if (state_ & kStateBlocked) return;
  lastPoint_ = p;
  // Buttons are checked left, then right, then middle, so a move with left and right held goes
  // only to the left drag.
  if (shift & kShiftLeft) {
    if (state_ & kStateLeftDrag) Handlers().leftMove(shift, p);
  } else if (shift & kShiftRight) {
    if (state_ & kStateRightDrag) Handlers().rightMove(shift, p);
  } else if (shift & kShiftMiddle) {
    // Middle moves reach the temporary tool's leftMove, and only while that tool is still
    // installed.
    if ((state_ & kStateMiddleDrag) && (state_ & kStateTempTool)) Handlers().leftMove(shift, p);
  } else if (afterDoubleClick_) {
    // The move the platform reports right after a double-click is not the user's.
    afterDoubleClick_ = false;
  } else {
    Handlers().moveNoButton(shift, p);
  }
}

void CToolDispatch::PointerUp(MouseButton button, uint32_t shift, TPoint p) {
  // While blocked, other buttons' releases are ignored, and the blocked button's release clears
  // its bits and capture without calling any handler.
  if (state_ & kStateBlocked) {
    if (button != blockedButton_) return;
    state_ &= uint16_t(~(kStateBlocked | DragBit(button)));
    if (!(state_ & kStateAnyDrag)) {
      state_ &= uint16_t(~kStateButtonDown);
      host_.SetCapture(false);
    }
    return;
  }
  lastPoint_ = p;
  EndDrag(button, shift, p);
}

bool CToolDispatch::Wheel(int32_t delta, uint32_t shift) {
  if (delta == 0) return false;
  // Negative deltas zoom in: -120 zooms in, +120 zooms out.
  const bool in = delta < 0;
  if (in ? !host_.CanZoomIn() : !host_.CanZoomOut()) return false;
  const TPoint client = host_.ClientSize();
  // Zooms about the client centre by integer halving: a 801×600 client zooms about (400, 300).
  if (!host_.ZoomAbout(in, {client.x / 2, client.y / 2})) return false;
  // Alt without Space also fits the window to the picture at the new zoom.
  if ((shift & kShiftAlt) && !spaceHeld_) host_.FitWindow();
  return true;
}

void CToolDispatch::CancelDrag() {
  if (!(state_ & kStateAnyDrag)) return;
  if (state_ & kStateBlocked) {
    // A swallowed press has no tool to tell.
    state_ &= uint16_t(~(kStateBlocked | kStateAnyDrag | kStateButtonDown));
    host_.SetCapture(false);
    return;
  }
  // The tool hears cancelDrag before its release procedures, which then arrive with no position
  // and a shift word of 0.
  Handlers().cancelDrag();
  EndAllDragsWithoutPosition(0);
}

void CToolDispatch::FocusLost() {
  // Space's KeyUp may never arrive after focus moves away, so it is cleared here.
  spaceHeld_ = false;
  CancelDrag();
}

bool CToolDispatch::MayEdit() const {
  return host_.CanEditNow() && !(state_ & kStateKeyMove) && !Replaying();
}

void CToolDispatch::ZoomAboutCentre(bool in, uint32_t shift) {
  const TPoint client = host_.ClientSize();
  if (host_.ZoomAbout(in, {client.x / 2, client.y / 2}) && (shift & kShiftAlt) && !spaceHeld_)
    host_.FitWindow();
}

bool CToolDispatch::WindowKey(const KeyInput& k) {
  const bool ctrl = (k.shift & kShiftCtrl) != 0, shift = (k.shift & kShiftShift) != 0,
             alt = (k.shift & kShiftAlt) != 0;
  auto run = [&](WindowAction a) {
    host_.RunWindowAction(a);
    return true;
  };
  switch (k.key) {
    case kKeyBackspace:
    case kKeyDelete:
      // Deleting an enabled selection does not need MayEdit, only that key-move mode is off;
      // otherwise the whole layer is cleared when editing is allowed.
      if (host_.SelectionExists() && host_.SelectionEnabled() && !(state_ & kStateKeyMove))
        return run(WindowAction::kDeleteSelected);
      if (MayEdit()) return run(WindowAction::kClearLayer);
      return false;
    case kKeyInsert:
      return MayEdit() && run(WindowAction::kFillSelection);
    case 'C':
    case 'E':
    case 'H':
    case 'I':
    case 'S': {
      // These letters act only with Ctrl and Shift both held and Alt not held: Ctrl+Shift+Alt+C is
      // not used.
      if (!ctrl || !shift || alt || !MayEdit()) return false;
      switch (k.key) {
        case 'C':
          return run(WindowAction::kCopyPicture);
        case 'E':
          return run(WindowAction::kToggleSelectionEnabled);
        case 'H':
          return run(WindowAction::kToggleSelectionVisible);
        case 'I':
          return run(WindowAction::kInvertSelection);
        default:
          // Only 'S' reaches here; saving also needs the host's permission.
          return host_.MaySave() && run(WindowAction::kSaveAs);
      }
    }
    case kKeyNumPlus:
    case kKeyEqual:
      if (!ctrl || host_.IsMinimised()) return false;
      ZoomAboutCentre(true, k.shift);
      return true;
    case kKeyF5:
      // F5 zooms in whatever modifiers are held, unlike Ctrl+= or numpad plus, which also need
      // Ctrl and a window that is not minimised.
      ZoomAboutCentre(true, k.shift);
      return true;
    case kKeyNumMinus:
    case kKeyMinus:
      if (!ctrl || host_.IsMinimised()) return false;
      ZoomAboutCentre(false, k.shift);
      return true;
    case kKeyF6:
      if (!ctrl) {
        ZoomAboutCentre(false, k.shift);
        return true;
      }
      // Ctrl+F6 cycles the windows, backwards with Shift.
      return run(shift ? WindowAction::kPreviousWindow : WindowAction::kNextWindow);
    default:
      return false;
  }
}

bool CToolDispatch::KeyDown(const KeyInput& k) {
  if (k.key == kKeySpace) spaceHeld_ = true;
  bool used = false;
  // Auto-repeats never trigger window actions; they pass on to tool keys and the tool.
  if (!k.autoRepeat && WindowKey(k)) {
    used = true;
  } else if (!(state_ & kStateKeyMoveLeaving)) {
    // A tool change in the middle of a gesture would hand its release to another tool.
    const bool busy =
        (state_ & (kStateAnyDrag | kStateTempTool | kStateKeyMove)) != 0 || host_.StrokeUnderWay();
    // Only A–Z try the letter tool keys, and only while idle; every other key, or a letter during
    // a gesture, goes to the current tool's key procedure.
    if (!busy && k.key >= 'A' && k.key <= 'Z' &&
        modes_.ToolKey(char(k.key), (k.shift & (kShiftCtrl | kShiftAlt)) != 0, k.autoRepeat, Replaying())) {
      used = true;
    } else {
      Handlers().key(k);
    }
  }
  // Held system keys repeat too; their repeats change nothing the cursor shows.
  if (!(k.autoRepeat && (k.shift & kShiftAlt))) RefreshCursor(k.shift);
  return used;
}

void CToolDispatch::KeyUp(const KeyInput& k) {
  // Repeats change neither Space nor the cursor.
  if (k.autoRepeat) return;
  if (k.key == kKeySpace) spaceHeld_ = false;
  RefreshCursor(k.shift);
}

void CToolDispatch::RefreshCursor(uint32_t shift) {
  // A temporary tool in force keeps its own cursor regardless of keys.
  if (state_ & kStateTempTool) {
    host_.SetToolCursor(modes_.Current());
    return;
  }
  const ToolChoice current = modes_.Current();
  const bool selectionExists = host_.SelectionExists();
  const bool inSelection =
      selectionExists && current.mode == kToolModeShapeSelect && host_.SelectionValueAt(lastPoint_) > 0;
  ToolChoice shown = current;
  if (auto temp = TemporaryToolFor(Held(shift), current, selectionExists, inSelection))
    if (!(Replaying() && CModeMngr::ModeEdits(temp->tool.mode))) shown = temp->tool;
  host_.SetToolCursor(shown);
}

bool CToolDispatch::EnterKeyMoveMode() {
  // Entering twice returns false without showing the status text again.
  if (state_ & kStateKeyMove) return false;
  state_ |= kStateKeyMove;
  host_.ShowStatus(kKeyMoveOnText);
  return true;
}

bool CToolDispatch::LeaveKeyMoveMode(bool cancelled) {
  if (!(state_ & kStateKeyMove)) return false;
  // The leaving bit makes KeyDown drop keys while the drags end. The picture is marked modified
  // only when the move was kept.
  state_ |= kStateKeyMoveLeaving;
  EndAllDragsWithoutPosition(0);
  state_ &= uint16_t(~(kStateKeyMove | kStateKeyMoveLeaving));
  if (!cancelled) host_.SetModified();
  host_.RefreshOptionWindow();
  host_.ShowStatus(kKeyMoveOffText);
  return true;
}

}  // namespace tintara
