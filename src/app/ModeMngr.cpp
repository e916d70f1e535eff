/*
 * Maps tools to modes and tracks the current one. kTools gives each tool its shortcut key, its
 * mode, a fixed sub-mode (or -1 for tools that step through a cycle of sub-modes) and "name|hint"
 * text. CModeMngr keeps the current mode and one remembered sub-mode per mode. SelectTool and
 * ToolKey resolve a tool to a mode and sub-mode and both end in SelectMode, which calls onChanged
 * only on a real change. IsToolCurrent and CurrentTool read that state back as a tool.
 */
#include "app/ModeMngr.h"

#include <algorithm>

namespace tintara {

// clang-format off
const std::array<ToolInfo, kToolCount> kTools = {{
    {'B', kToolModePen, 0, "筆で描画(B)|アクティブレイヤに筆で描画します"},  // kToolPen
    {0, kToolModeView, 1, "表示回転|表示部分を回転させます"},  // kToolRotateView
    {0, kToolModeView, 0, "表示移動|表示位置を移動させます"},  // kToolPanView
    {0, kToolModeFill, 1, "アクティブレイヤをクリアします"},  // kToolClearLayer
    {'K', kToolModeFill, 2, "塗りつぶし(K)|アクティブレイヤを塗り潰します"},  // kToolBucketFill
    {0, kToolModeZoom, 0, "拡大表示|表示を拡大します"},  // kToolZoomIn
    {0, kToolModeZoom, 1, "縮小表示|表示を縮小します"},  // kToolZoomOut
    {0, kToolModeDrag, 5, "イメージの一部をカットします"},  // kToolCut
    {'V', kToolModeDrag, -1, "レイヤ移動(V)|アクティブレイヤを平行移動します"},  // kToolMoveLayer
    {'I', kToolModeEyedropper, 0, "スポイト(I)|画面の色をスポイトで取り込みます"},  // kToolEyedropper
    {'O', kToolModeShapeStroke, -1, "図形描画(O)|図形に沿って筆で描画します"},  // kToolShapeStroke
    {'P', kToolModeShapeFill, -1, "図形塗りつぶし(P)|図形内の領域を塗りつぶします"},  // kToolShapeFill
    {'N', kToolModeShapeStroke, -1, "直線描画(N)|直線を描きます"},  // kToolLine
    {0, kToolModeShapeFill, 3, "囲んだ領域を塗りつぶします"},  // kToolAreaFill
    {'T', kToolModeText, 0, "文字描画(T)|アクティブレイヤに文字を描画します"},  // kToolText
    {'X', kToolModeText, 1, "文字選択(X)|選択範囲に文字を描画します"},  // kToolTextSelection
    {'M', kToolModeShapeSelect, -1, "選択範囲(M)|矩形・楕円形の選択範囲を作成します"},  // kToolRectSelection
    {'L', kToolModeShapeSelect, -1, "選択範囲(L)|自由形状・多角形の選択範囲を作成します"},  // kToolFreeSelection
    {'W', kToolModeFill, 3, "自動選択(W)|クリック先の色に従って選択範囲を自動作成します"},  // kToolMagicWand
    {'J', kToolModeDrag, 3, "グラデーション(J)|ドラッグ方向にグラデーションを作成します"},  // kToolGradation
    {'C', kToolModeDrag, 4, "トリミング(C)|矩形範囲に画像をトリミングします"},  // kToolCrop
}};
// clang-format on

namespace {

// Indexed by mode number; ModeEdits checks the range before reading it.
constexpr uint8_t kModeEditsTable[kToolModeCount] = {1, 0, 0, 0, 1, 1, 1, 1, 1, 1};

// The middle button's tools by the settings' number.
constexpr ToolChoice kMiddleButtonTools[11] = {
    {kToolModeView, kSubViewPan},
    {kToolModeView, kSubViewRotate},
    {kToolModeView, kSubViewPenRadius},
    {kToolModeDrag, kSubMoveLayer},
    {kToolModeDrag, kSubGradation},
    {kToolModeShapeFill, kSubShapeRect},
    {kToolModeShapeFill, kSubShapeFreeForm},
    {kToolModeFill, kSubBucketFill},
    {kToolModeShapeSelect, kSubShapeRect},
    {kToolModeShapeSelect, kSubShapeFreeForm},
    {kToolModeFill, kSubMagicWand},
};

bool ValidTool(int32_t tool) { return tool >= 0 && tool < kToolCount; }

}  // namespace

// The name is the text before '|'. A text with no bar, such as the clear-layer entry's, serves as
// both name and hint.
std::string_view ToolName(int32_t tool) {
  if (!ValidTool(tool)) return {};
  const std::string_view t = kTools[size_t(tool)].text;
  const size_t bar = t.find('|');
  return bar == std::string_view::npos ? t : t.substr(0, bar);
}

std::string_view ToolHint(int32_t tool) {
  if (!ValidTool(tool)) return {};
  const std::string_view t = kTools[size_t(tool)].text;
  const size_t bar = t.find('|');
  return bar == std::string_view::npos ? t : t.substr(bar + 1);
}

// Searches only the first count entries, so unused slots never match.
bool SubModeCycle::Contains(uint32_t s) const {
  return std::find(subModes.begin(), subModes.begin() + count, s) != subModes.begin() + count;
}

// Wraps around: in the rectangle, polygon, ellipse cycle, ellipse is followed by rectangle. A
// value not in the cycle, or an empty cycle, returns s unchanged.
uint32_t SubModeCycle::After(uint32_t s) const {
  for (uint8_t i = 0; i < count; ++i)
    if (subModes[i] == s) return subModes[(i + 1) % count];
  return s;
}

// Only the tools whose table sub-mode is -1 have a cycle; every other tool gets an empty one with
// count 0.
SubModeCycle CycleOf(int32_t tool) {
  switch (tool) {
    case kToolMoveLayer:
      return {{kSubMoveLayer, kSubMoveLayerAndSelection}, 2};
    case kToolShapeStroke:
      return {{kSubShapeRect, kSubShapePolygon, kSubShapeEllipse}, 3};
    case kToolShapeFill:
      return {{kSubShapeRect, kSubShapePolygon, kSubShapeEllipse, kSubShapeFreeForm}, 4};
    case kToolLine:
      return {{kSubShapeLine, kSubShapePolyline}, 2};
    case kToolRectSelection:
      return {{kSubShapeRect, kSubShapeEllipse}, 2};
    case kToolFreeSelection:
      return {{kSubShapePolygon, kSubShapeFreeForm}, 2};
    default:
      return {};
  }
}

ToolChoice MiddleButtonTool(int32_t mouseMBtnFunc) {
  // The settings number is clamped to the table's 0 to 10, so 12 gives the magic wand and -3 gives
  // pan.
  return kMiddleButtonTools[std::clamp(mouseMBtnFunc, 0, 10)];
}

CModeMngr::CModeMngr() { subModes_[kToolModeFill] = kSubBucketFill; }

bool CModeMngr::ModeEdits(uint8_t mode) { return mode < kToolModeCount && kModeEditsTable[mode] != 0; }

bool CModeMngr::SelectMode(uint8_t mode, uint32_t subMode) {
  if (mode >= kToolModeCount) return false;
  // Staying in the same mode with the sub-mode kept or unchanged is no change: false, and
  // onChanged is not called.
  if (mode_ == mode && (subMode == kKeepSubMode || subMode == subModes_[mode])) return false;
  mode_ = mode;
  if (subMode != kKeepSubMode) subModes_[mode] = subMode;
  if (onChanged) onChanged();
  return true;
}

// The tool index is used unchecked, so it must be in range. A fixed sub-mode must match exactly,
// while a cycling tool matches any sub-mode of its cycle.
bool CModeMngr::IsToolCurrent(int32_t tool) const {
  const ToolInfo& t = kTools[size_t(tool)];
  if (t.mode != mode_) return false;
  if (t.subMode >= 0) return uint32_t(t.subMode) == SubMode();
  return CycleOf(tool).Contains(SubMode());
}

// A tool with a fixed sub-mode wins at once; otherwise the first cycling tool that matches is
// returned, or -1 when none does.
int32_t CModeMngr::CurrentTool() const {
  int32_t stepping = -1;
  for (int32_t i = 0; i < kToolCount; ++i) {
    if (!IsToolCurrent(i)) continue;
    if (kTools[size_t(i)].subMode >= 0) return i;
    if (stepping < 0) stepping = i;
  }
  return stepping;
}

uint32_t CModeMngr::EntrySubMode(int32_t tool) const {
  const ToolInfo& t = kTools[size_t(tool)];
  if (t.subMode >= 0) return uint32_t(t.subMode);
  // Two tools share modes 6 and 8: the one remembered must be one of this tool's own, or the
  // line key would bring back a rectangle.
  const SubModeCycle cycle = CycleOf(tool);
  const uint32_t stored = subModes_[t.mode];
  // Example: in the mode shared by shape stroke and line, with rectangle remembered, the line
  // tool's cycle lacks rectangle, so it enters at line.
  return cycle.Contains(stored) ? stored : cycle.subModes[0];
}

bool CModeMngr::SelectTool(int32_t tool) {
  // When toolAvailable is unset, every valid tool may be chosen.
  if (!ValidTool(tool) || (toolAvailable && !toolAvailable(tool))) return false;
  return SelectMode(kTools[size_t(tool)].mode, EntrySubMode(tool));
}

int32_t CModeMngr::ToolOfKey(char key) {
  // Lower case is folded to upper, and key 0 is refused because tools without a shortcut carry 0.
  if (key >= 'a' && key <= 'z') key = char(key - 'a' + 'A');
  if (key == 0) return -1;
  for (int32_t i = 0; i < kToolCount; ++i)
    if (kTools[size_t(i)].key == key) return i;
  return -1;
}

bool CModeMngr::ToolKey(char key, bool ctrlOrAlt, bool autoRepeat, bool replaying) {
  if (ctrlOrAlt || autoRepeat || replaying) return false;
  const int32_t tool = ToolOfKey(key);
  if (tool < 0 || (toolAvailable && !toolAvailable(tool))) return false;
  // Pressing the key of the current tool steps its cycle, so O while at ellipse goes back to
  // rectangle. A fixed-sub-mode tool has no cycle and returns false.
  if (IsToolCurrent(tool)) {
    const SubModeCycle cycle = CycleOf(tool);
    if (cycle.count == 0) return false;
    return SelectMode(mode_, cycle.After(SubMode()));
  }
  return SelectTool(tool);
}

}  // namespace tintara
