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

namespace tintara {
struct SPenBrushHead;
}  // namespace tintara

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

// --- the replay's window captions (picture name, progress percent, milliseconds since the start)
inline constexpr const char* kReplayStopQuestionText = "イベント再生の途中ですが、再生を終了しますか?";
std::string ReplayRunningCaption(const std::string& name, int32_t percent, int32_t ms);
std::string ReplayPausedCaption(const std::string& name, int32_t percent, int32_t ms);
// A packet failed: the replay stands still there until the user stops it.
std::string ReplayStalledCaption(const std::string& name, int32_t percent, int32_t ms);
// The end of a replay: finished or interrupted, and whether the picture records on.
std::string ReplayEndCaption(const std::string& name, bool interrupted, bool appending, int32_t ms);
// A first-generation replay: running, ended, or stopped by the user.
std::string OldReplayCaption(const std::string& name, bool running, bool stopped, int32_t percent,
                             int32_t ms);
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

// --- the palettes' and dialogs' own texts ------------------------------------------------------
// The fields many windows share.
inline constexpr const char* kOpacityLabel = "不透明度";
inline constexpr const char* kModeLabel = "モード";
inline constexpr const char* kNameLabel = "名前";
inline constexpr const char* kSizeLabel = "サイズ";
inline constexpr const char* kMinimumPercentLabel = "最小%";
inline constexpr const char* kZoomLabel = "ｽﾞｰﾑ";
inline constexpr const char* kPressureSizeLabel = "筆圧でサイズ";
inline constexpr const char* kPressureOpacityLabel = "筆圧で不透明度";
inline constexpr const char* kDeleteText = "削除";
inline constexpr const char* kDuplicateText = "複製";
inline constexpr const char* kAddText = "追加";
inline constexpr const char* kAirMapTitle = "濃度分布選択";
inline constexpr const char* kBlurStrengthText = "ぼかし強度";
inline constexpr const char* kChangeLengthText = "変化長";
// The tool options.
inline constexpr const char* kRightButtonPicksLabel = "ペイント時に右クリックをスポイトとして使う(&P)";
inline constexpr const char* kRightButtonPicksHint =
    "右ボタンのクリックで画面の色を取ります（Shiftでサブカラー）";
inline constexpr const char* kAutoScrollLabel = "自動スクロール機能を使用する(&A)";
inline constexpr const char* kAutoScrollHint = "ウインドウの端を越えて描くと表示が付いてきます";
inline constexpr const char* kUnrotateText = "回転を戻す";
inline constexpr const char* kUnrotateHint = "表示の回転を0°に戻します";
// The selection window.
inline constexpr const char* kNewMaskHint = "選択範囲の新規作成";
inline constexpr const char* kDuplicateMaskHint = "選択範囲の複製";
inline constexpr const char* kDeleteMaskHint = "選択範囲の削除";
inline constexpr const char* kCombineCopyText = "コピー";
inline constexpr const char* kCombineSubtractText = "減算";
inline constexpr const char* kCombineIntersectText = "交差";
// The colour windows.
inline constexpr const char* kHueHint = "色相";
inline constexpr const char* kSaturationValueHint = "彩度と明度";
inline constexpr const char* kColourBoxHint = "メインカラーとサブカラー (クリックで入れ替え)";
inline constexpr const char* kPaletteGridHint = "クリック: メインカラーに設定 / 右クリック: メニュー";
inline constexpr const char* kAddColourHint = "メインカラーをパレットに追加";
inline constexpr const char* kDeleteColourHint = "選択中の色をパレットから削除";
inline constexpr const char* kSetMainColourText = "メインカラーに設定";
inline constexpr const char* kSetSubColourText = "サブカラーに設定";
inline constexpr const char* kReplaceWithMainText = "メインカラーで置き換え";
inline constexpr const char* kAddMainColourText = "メインカラーを追加";
// The brush list and editor.
inline constexpr const char* kAssignShortcutText = "現在のブラシを登録";
inline constexpr const char* kClearShortcutText = "登録を解除";
inline constexpr const char* kEmptyShortcutHint = "未登録（右クリックで現在のブラシを登録）";
inline constexpr const char* kSpacingLabel = "間隔";
inline constexpr const char* kUseGradationHint = "ペン色の代わりにグラデーションで描きます";
inline constexpr const char* kUseToneHint = "トーンで描きます";
inline constexpr const char* kGammaHint = "筆圧の効き方: 筆圧 ^ ガンマ";
inline constexpr const char* kGammaLabel = "ガンマ";
inline constexpr const char* kSaveBrushText = "ブラシに保存";
inline constexpr const char* kSaveBrushHint = "編集した設定をリストのブラシに書き戻します";
// The pen-tip editor.
inline constexpr const char* kAntiAliasLabel = "ｱﾝﾁｴｲﾘｱｽ";
inline constexpr const char* kRadiusLabel = "半径";
inline constexpr const char* kFlatnessLabel = "扁平率";
inline constexpr const char* kAngleLabel = "角度";
inline constexpr const char* kDensityLabel = "濃度";
inline constexpr const char* kFlatteningLabel = "中央平坦化";
inline constexpr const char* kFloorLabel = "加算";
// The old pen window.
inline constexpr const char* kMinSizeCaption = "最小サイズ";
inline constexpr const char* kPressureGammaCaption = "筆圧ガンマ";
inline constexpr const char* kAirMapButtonText = "濃度分布...";
inline constexpr const char* kSlotHint = "右クリックで種類の変更";
inline constexpr const char* kKindHint = "このスロットのペンの種類";
inline constexpr const char* kPreviousVariantHint = "前の設定 (E)";
inline constexpr const char* kVariantHint = "設定番号";
inline constexpr const char* kNextVariantHint = "次の設定 (R)";
inline constexpr const char* kResetKindText = "初期値";
inline constexpr const char* kResetKindHint = "この種類の設定を初期値に戻します";
inline constexpr const char* kSoftEdgeLabel = "ソフトエッジ";
inline constexpr const char* kEffectCaption = "効果";
inline constexpr const char* kDrawSpacingCaption = "描画間隔";
inline constexpr const char* kEnvironmentCaption = "環境影響";
inline constexpr const char* kExposureCaption = "露光量";
// The layer window and its dialogs.
inline constexpr const char* kBlendModeHint = "合成モード";
inline constexpr const char* kNewLayerButton = "新規";
inline constexpr const char* kNewLayerHint = "新規レイヤ (Shift: レイヤの新規作成)";
inline constexpr const char* kDuplicateLayerHint = "レイヤの複製";
inline constexpr const char* kDeleteLayerHint = "レイヤの削除";
inline constexpr const char* kMergeDownButton = "統合";
inline constexpr const char* kMergeDownHint = "下のレイヤと統合";
inline constexpr const char* kFlattenButton = "全統合";
inline constexpr const char* kFlattenHint = "表示レイヤの統合";
inline constexpr const char* kGroupInHint = "グループ化";
inline constexpr const char* kGroupOutHint = "グループ解除";
inline constexpr const char* kLayerTabCaption = "ﾚｲﾔ";
inline constexpr const char* kNewLayerTitle = "レイヤの新規作成";
inline constexpr const char* kTransparentLayerLabel = "透明レイヤにする(&T)";
inline constexpr const char* kFirstColourLabel = "初期色";
inline constexpr const char* kBlackText = "黒";
inline constexpr const char* kWhiteText = "白";
inline constexpr const char* kNeutralText = "ニュートラル";
inline constexpr const char* kLayerSettingsTitle = "レイヤの設定";
inline constexpr const char* kRemoveHiddenLabel = "非表示部を除去(&D)";
inline constexpr const char* kDitherLabel = "ディザ合成を適用する";
inline constexpr const char* kPlaceLabel = "表示位置";
// The new-picture dialog.
inline constexpr const char* kNewPictureTitle = "新規作成";
inline constexpr const char* kTransparentLabel = "透明レイヤ(&T)";
inline constexpr const char* kWidthLabel = "幅(&W)";
inline constexpr const char* kHeightLabel = "高さ(&H)";
inline constexpr const char* kResolutionLabel = "解像度(&R)";
// The rotation dialog and the size dialog.
inline constexpr const char* kRotationTitle = "任意角回転";
inline constexpr const char* kRotationAngleLabel = "回転角(&D)";
inline constexpr const char* kDegreesUnit = "度";
inline constexpr const char* kResizeTitle = "解像度変更";
inline constexpr const char* kLayerResizeTitle = "レイヤ解像度変更";
inline constexpr const char* kPixelPage = "pi&xel";
inline constexpr const char* kPercentPage = "%(&c)";
inline constexpr const char* kNewWidthLabel = "新規幅(&W)";
inline constexpr const char* kNewHeightLabel = "新規高さ(&H)";
inline constexpr const char* kKeepAspectLabel = "画像の縦横比の固定(&P)";
// What an effect bar of the brush editor means for a brush: its caption and its hint, or null
// when the brush has no such effect (its bar is hidden).
struct BrushEffectCaption {
  const char* label = nullptr;
  const char* hint = nullptr;
};
BrushEffectCaption BrushEffectCaptionOf(const SPenBrushHead& head, int effect);
// The layer window's memory read-outs: its title, "レイヤ  (全使用メモリ %dKB)", and its
// status line.
std::string LayerMemoryCaption(int totalKb);
std::string LayerMemoryStatus(int layersKb, int undoKb);
// The density fall-off curves by their numbers.
inline constexpr const char* kDensityCurveNames[] = {"円弧", "放物線",     "なめらか",
                                                     "直線", "エアブラシ", "くぼみ"};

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
