// The shell's rules that the windows follow, without Qt: file kinds, message texts, dialog
// filters (in the "text|patterns" form), the command table and its enabling rules, the status
// panel texts and the window-fit arithmetic.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/FileKind.h"

namespace tintara::shell {

inline constexpr const char* kProductName = "Tintara";
// "Tintara4.06 Deva" (+ " Render!").
std::string MainTitle(bool renderRun);
// Asked at start-up on a display of fewer than 15 bits a pixel.
std::string PaletteDisplayQuestion();
// The warning box's caption is this word and the product name: "警告 (Tintara)".
inline constexpr const char* kWarningWord = "警告";

// --- files ------------------------------------------------------------------------------------
std::string NotFoundMessage(const std::string& path);
std::string ReloadQuestion(const std::string& title);
std::string UnsupportedMessage(const std::string& pathOrExt);
std::string ImageOpenFailedMessage(const std::string& path, int32_t status);
std::string DropOpenFailedMessage(const std::string& path);
std::string SavedAsMessage(const std::string& path);
std::string SavedFormatMessage(const std::string& format);
std::string SaveFailedMessage(const std::string& path);
std::string OverwriteQuestion(const std::string& path);
std::string OverwrittenMessage(const std::string& path);
std::string GuardQuestion();
inline constexpr const char* kStopRecordingQuestion =
    "イベント記録を終了します。\r一度終了すると、記録を再開することはできません!";
inline constexpr const char* kSaveEventsFirstQuestion = "今までのイベントを保存しますか?";
inline constexpr const char* kUnknownFormatText = "未知の形式です！";
inline constexpr const char* kNewWindowFailedText = "新規ウインドウの作成に失敗しました！";
inline constexpr const char* kNotEventFileText = "イベントファイルとして開くことができません!";
inline constexpr const char* kSavedBmpText = "画像をビットマップで保存しました";
inline constexpr const char* kSavedJpegText = "画像をJPEGで保存しました";
inline constexpr const char* kCannotSaveFormatText = "この形式での保存はサポートしていません!";
inline constexpr const char* kOverwriteFailedText = "上書き保存に失敗しました！";
inline constexpr const char* kLayerSavedText = "レイヤを保存しました";
inline constexpr const char* kLayerSaveFailedText = "レイヤの保存に失敗しました！";

// The file dialogs' captions.
inline constexpr const char* kOpenCaption = "開く";
inline constexpr const char* kOpenEventCaption = "イベントファイルを開く";
inline constexpr const char* kSaveAsCaption = "名前を付けて保存";
inline constexpr const char* kSaveLayerCaption = "レイヤの保存";
inline constexpr const char* kSaveEventCaption = "イベントファイルの保存";
// The JPEG dialog's one field.
inline constexpr const char* kJpegQualityLabel = "品質";
// A picture window with changes, asked to close: Yes saves it first.
std::string CloseModifiedQuestion(const std::string& title);

// A first-generation picture begins with 'W', 'P', 'B' and then a space or '2'.
bool HasFirstGenerationHeader(const std::string& path);

// "<savePath>Y-M-D-n.bmp" with the first n for which `exists` is false (by default: no such
// file).
std::string AutoBmpPath(const std::string& folder, int year, int month, int day,
                        const std::function<bool(const std::string&)>& exists = {});
// "<title>_图层-<i>" or "图层-<i>" for an untitled picture ("" title).
std::string LayerSaveName(const std::string& titleStem, int32_t layer);

// The file dialogs' filters as "text|patterns|text|patterns" (patterns separated by ';').
std::string PictureOpenFilterText();
std::string PictureSaveFilterText();
std::string LayerSaveFilterText();
std::string EventOpenFilterText();
std::string EventSaveFilterText();

// --- status panels ----------------------------------------------------------------------------
// The main window's four panels, left to right.
enum StatusPanel : int32_t {
  kZoomPanel = 0,      // "%d%%"; a click offers the zoom steps
  kRotationPanel = 1,  // the view's angle; a click offers the angles
  kWindowPanel = 2,    // the picture window's read-outs
  kMessagePanel = 3,   // messages and command hints
  kPanelCount = 4,
};
std::string ZoomPanelText(double factor);
std::string RotationPanelText(float normalisedAngle);

// --- palettes ---------------------------------------------------------------------------------
// The docks' titles.
inline constexpr const char* kToolBoxCaption = "ツールボックス";
inline constexpr const char* kCtrlCaption = "コントロール";
inline constexpr const char* kPreviewCaption = "プレビュー";
inline constexpr const char* kSelectCaption = "選択範囲";
inline constexpr const char* kBrushListCaption = "ブラシリスト";
inline constexpr const char* kBrushCaption = "ブラシ";
inline constexpr const char* kOldPenCaption = "旧ペン";
inline constexpr const char* kTipListCaption = "ペン先リスト";
inline constexpr const char* kTipCaption = "ペン形状";
inline constexpr const char* kPaletteCaption = "カラーパレット";
inline constexpr const char* kColourCaption = "カラー";
inline constexpr const char* kRgbCaption = "RGB";
inline constexpr const char* kHsvCaption = "HSV";
inline constexpr const char* kLayerCaption = "レイヤ";
// The tool box's toggle is on no menu; this is its caption.
inline constexpr const char* kShowToolBoxCaption = "ツールボックスの表示";

// --- window fit -------------------------------------------------------------------------------
struct WindowFitInput {
  int32_t clientWidth = 0, clientHeight = 0;  // the MDI area
  int32_t frameWidth = 0, frameHeight = 0;    // window size minus its view's client size
  int32_t borderWidth = 0, borderHeight = 0;  // one sizing frame: the window keeps it clear of the edge
  int32_t pictureWidth = 0, pictureHeight = 0;
  double zoom = 1.0;
  int32_t x = 0, y = 0;
};
struct WindowFitResult {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
WindowFitResult FitWindow(const WindowFitInput& in);

// --- commands ---------------------------------------------------------------------------------
struct CommandEntry {
  std::string name, caption, shortcut, hint;
  bool checkable = false;
  bool separatorBefore = false;
  std::string submenu;  // the caption of the sub-menu it sits in ("" for none)
};
struct MenuEntry {
  std::string caption;
  bool isFile = false, isWindow = false;
  std::vector<CommandEntry> commands;
};
const std::vector<MenuEntry>& Menus();
// The commands of the layer window's pop-up menu, in its order; those also on a main menu are
// the same command objects there.
const std::vector<CommandEntry>& LayerWindowCommands();
// The selection window's commands (its pop-up menu), in their order.
const std::vector<CommandEntry>& SelectWindowCommands();
using CommandHandlers = std::map<std::string, std::function<void()>>;

// What the enabling rules read of the main window and its active picture.
struct CommandContext {
  bool hasWindow = false;
  bool batch = false;
  bool initialised = false;
  bool replaying = false, replayPaused = false, oldReplay = false;
  bool fromProtected = false;
  bool hasFile = false, modified = false;
  bool canUndo = false, canRedo = false;
  bool eventsSavable = false;
  int32_t windowCount = 0;
  int32_t layerCount = 0, activeLayer = 0;
  bool canAddLayer = false, activeProtected = false;
  int32_t maskCount = 0;
  bool hasSelection = false;  // the active mask selects something
  bool antialiased = false, eventWait = false;
  bool recording = false, gridOn = false, paperColourOn = false, checkerOn = false;
};
bool CommandEnabled(const std::string& name, const CommandContext& c);
bool CommandChecked(const std::string& name, const CommandContext& c);

// --- the interface resource module ---------------------------------------------------------
// "<program>.enu" beside the executable: UTF-8 lines "key=text" ('#' starts a comment line,
// blank lines are passed over, "\r" in a text stands for a line break). Its texts take the
// place of the built-in ones: a command's caption under its name ("actFileNew=..."), its hint
// under the name and ".hint". A module that is present but cannot be read, or holds a line
// that is none of these, is refused as a whole.
enum class ResourceLoad { kAbsent, kLoaded, kUnreadable };
struct ResourceTable {
  std::map<std::string, std::string> texts;
};
ResourceLoad LoadResourceModule(const std::string& path, ResourceTable& out);
// "载入 \"%s\" 失败!" with the module's path.
std::string ResourceFailedMessage(const std::string& path);
// The module's text for a key, else `builtIn`. The table is installed once at start-up.
void SetResourceTable(ResourceTable table);
std::string Text(const std::string& key, const std::string& builtIn);

}  // namespace tintara::shell
