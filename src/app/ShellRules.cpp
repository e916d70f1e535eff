/*
 * Builds the shell's visible texts and decides its file, command and window rules as plain
 * functions over strings and small structs. Message, caption and filter functions fill fixed
 * templates through a local snprintf wrapper. Menus holds the main menu table once; Shared copies
 * its entries into the palette menus; CommandEnabled and CommandChecked turn a command name plus a
 * CommandContext snapshot into its state. LoadResourceModule parses a resource file into a table
 * the caller installs with SetResourceTable, after which Text looks keys up in that process-wide
 * table.
 */
#include "app/ShellRules.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "paint/PenRender.h"

namespace tintara::shell {

namespace {

namespace fs = std::filesystem;

// Two-pass snprintf: the first call, with a null buffer, only measures the output, and the second
// writes into a string of exactly that size. snprintf needs room for the terminating NUL, hence
// size() + 1; that extra byte is the string's own terminator slot, and it receives the NUL.
template <typename... A>
std::string Format(const char* fmt, A... a) {
  const int n = std::snprintf(nullptr, 0, fmt, a...);
  // A negative count, which snprintf returns on an encoding error, is clamped to zero, so the
  // result is an empty string rather than a huge allocation.
  std::string s(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, a...);
  return s;
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which is undefined behaviour; the string is changed byte by byte.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Shared by both event filter builders so the open and save dialogs name event files alike.
constexpr const char* kEventWord = "イベント形式";

}  // namespace

std::string MainTitle(bool renderRun) {
  // Example: %2.2d pads the minor number to two digits, so 4 and 6 give "Tintara4.06"; with
  // renderRun true the result is "Tintara4.06 Deva Render!".
  return Format("%s%d.%2.2d", kProductName, 4, 6) + " Deva" + (renderRun ? " Render!" : "");
}

std::string PaletteDisplayQuestion() {
  return std::string(kProductName) +
         " はパレットモードでの動作には対応していません!\r16bit カラー以上でご使用ください "
         "(** 32bit カラーが最適です **)\r\rそれでも起動しますか?";
}

std::string CloseModifiedQuestion(const std::string& title) {
  return "\"" + title + "\" は変更されています。\r保存しますか？";
}

FileKind FileKindOf(const std::string& path) {
  static const struct {
    const char* ext;
    FileKind kind;
  } kExtensions[] = {{".vud", kKindVud}, {".zov", kKindZov}, {".tci", kKindTci}, {".tes", kKindTes},
                     {".te3", kKindTe3}, {".fm3", kKindTe3}, {".te4", kKindTe4}, {".fm4", kKindTe4},
                     {".bmp", kKindBmp}, {".jpg", kKindJpg}, {".png", kKindPng}, {".psd", kKindPsd}};
  // The extension is compared case-insensitively, so "Pic.PNG" gives kKindPng. Only the last
  // extension counts, so "a.tci.bak" is looked up as ".bak". A path with no extension or an
  // unlisted one gives kKindNone; .fm3 and .fm4 map to the same kinds as .te3 and .te4.
  const std::string ext = Lower(fs::path(path).extension().string());
  for (const auto& e : kExtensions)
    if (ext == e.ext) return e.kind;
  return kKindNone;
}

bool HasFirstGenerationHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  // False when the file cannot be opened or holds fewer than four bytes, because read then leaves
  // the stream failed.
  if (!in.read(head, 4)) return false;
  return head[0] == 'W' && head[1] == 'P' && head[2] == 'B' && (head[3] == ' ' || head[3] == '2');
}

std::string NotFoundMessage(const std::string& path) {
  return Format("%s\r\n    路径 = %s", "ファイルが見つかりません！", path.c_str());
}
std::string ReloadQuestion(const std::string& title) {
  return Format("%s\rに加えられた変更を破棄して再読込していいですか?", title.c_str());
}
std::string UnsupportedMessage(const std::string& p) { return Format("%s は未対応の形式です", p.c_str()); }
std::string ImageOpenFailedMessage(const std::string& path, int32_t status) {
  return Format("%s\rのオープンに失敗しました!  (err=%d)", path.c_str(), status);
}
std::string DropOpenFailedMessage(const std::string& path) {
  return Format("画像ファイルを開くことができませんでした！\r    path = %s", path.c_str());
}
std::string SavedAsMessage(const std::string& path) { return Format("%s として保存しました", path.c_str()); }
std::string SavedFormatMessage(const std::string& f) {
  return Format("%s形式で画像を保存しました", f.c_str());
}
std::string SaveFailedMessage(const std::string& path) {
  return Format("%s\rの保存に失敗しました!", path.c_str());
}
std::string OverwriteQuestion(const std::string& path) {
  return Format("上書き保存してよろしいですか？\r    path = %s", path.c_str());
}
std::string OverwrittenMessage(const std::string& path) {
  return Format("上書き保存しました (%s)", path.c_str());
}
std::string GuardQuestion() {
  return Format(
      "保護をすると後でイベントに追記できなくなります。\rまた %s "
      "にアップロードする事もできません。\rよろしいですか?",
      "Tintara Gallery");
}

BrushEffectCaption BrushEffectCaptionOf(const SPenBrushHead& head, int effect) {
  // Only channel-0 brushes have effect captions, and only for bars 0 to 2; anything else returns
  // the null pair, which hides the bar.
  if (head.channel != 0 || effect < 0 || effect > 2) return {};
  // Watercolour fills all three bars, while blur and burn/dodge fill only bar 0, so effect 1 on a
  // blur brush also returns nulls.
  switch (head.mode) {
    case kBrushWatercolour: {
      constexpr BrushEffectCaption kWatercolour[3] = {{"影響度1", "キャンバス色の影響度"},
                                                      {"影響度2", "周辺色の影響度"},
                                                      {kChangeLengthText, "ペン色への変化長"}};
      return kWatercolour[effect];
    }
    case kBrushBlur:
      if (effect == 0) return {"強度", kBlurStrengthText};
      return {};
    case kBrushBurnDodge:
      if (effect == 0) return {"露出量", "露出量"};
      return {};
    default:
      return {};
  }
}

// The opening parenthesis comes from the prefix argument: 2048 gives "レイヤ  (全使用メモリ 2048KB)".
std::string LayerMemoryCaption(int totalKb) { return Format("%s%dKB)", "レイヤ  (全使用メモリ ", totalKb); }

std::string LayerMemoryStatus(int layersKb, int undoKb) {
  return Format("レイヤ: %dKB, アンドゥ: %dKB", layersKb, undoKb);
}

std::string AutoBmpPath(const std::string& folder, int year, int month, int day,
                        const std::function<bool(const std::string&)>& exists) {
  std::string base = folder;
  // A '/' is added only when the folder is non-empty and lacks one, so an empty folder yields a
  // bare relative name.
  if (!base.empty() && base.back() != '/') base += '/';
  // The date parts are printed without zero padding, so month 3 appears as "3", not "03".
  base += Format("%d-%d-%d-", year, month, day);
  // Tries n = 0, 1, 2, and so on, and returns the first path reported absent. The predicate is
  // used when given, otherwise fs::exists; its error_code overload does not throw and returns
  // false on error, so such a path is taken.
  for (int n = 0;; ++n) {
    const std::string p = Format("%s%d.bmp", base.c_str(), n);
    std::error_code ec;
    if (!(exists ? exists(p) : fs::exists(fs::path(p), ec))) return p;
  }
}

std::string LayerSaveName(const std::string& titleStem, int32_t layer) {
  // Example: stem "sky" and layer 2 give "sky_图层-2"; an empty stem drops both the stem and the
  // underscore.
  if (titleStem.empty()) return Format("图层-%d", layer);
  return Format("%s_图层-%d", titleStem.c_str(), layer);
}

std::string PictureOpenFilterText() {
  // Each caption is followed by its ';'-separated patterns, and the pairs are joined with '|'. The
  // first entry covers every listed picture kind at once and the last accepts any file.
  return std::string(
      std::string("图像文件 (*.tci/*.vud/*.bmp/*.jpg/*.png/*.psd)|*.tci;*.vud;*.bmp;*.jpg;*.png;*.psd") +
      Format("|%s 纸张图像 (*.tci)|*.tci", "Tintara") + "|Tintara 1.1 图像 (*.vud)|*.vud" +
      "|Windows 位图 (*.bmp)|*.bmp" + "|JPEG 格式 (*.jpg)|*.jpg" + "|PNG 格式 (*.png)|*.png" +
      "|PSD 格式 (*.psd)|*.psd" + "|所有文件 (*.*)|*.*");
}

std::string PictureSaveFilterText() {
  // Unlike the open filter, this has no combined or all-files entry, so a kind must be chosen, and
  // .vud is not offered for saving.
  return std::string(Format("%s 纸张图像 (*.tci)|*.tci", "Tintara") + "|Photoshop 格式 (*.psd)|*.psd" +
                     "|Windows 位图 (*.bmp)|*.bmp" + "|JPEG 格式 (*.jpg)|*.jpg" + "|PNG 格式 (*.png)|*.png");
}

std::string LayerSaveFilterText() { return std::string("PNG 格式 (*.png)|*.png|Windows 位图 (*.bmp)|*.bmp"); }

std::string EventOpenFilterText() {
  // One combined entry is followed by one entry per generation; .te3 and .fm3 share an entry just
  // as they share a kind in FileKindOf.
  return std::string(std::string("すべてのイベント形式") +
                     " (*.te4/*.te3/*.fm3/*.tes/*.zov)|*.te4;*.te3;*.fm3;*.tes;*.zov" +
                     Format("|%s4 %s (*.te4)|*.te4", "Tintara", kEventWord) +
                     Format("|%s3 %s (*.te3/*.fm3)|*.te3;*.fm3", "Tintara", kEventWord) +
                     Format("|%s2.1 %s (*.tes)|*.tes", "Tintara", kEventWord) + "|Tintara1.1 " + kEventWord +
                     " (*.zov)|*.zov");
}

std::string EventSaveFilterText() {
  // Saving events offers only the .te4 form.
  return std::string(Format("%s4 %s (*.te4)|*.te4", "Tintara", kEventWord));
}

std::string ReplayRunningCaption(const std::string& name, int32_t percent, int32_t ms) {
  // The percent is printed through %d%%, so 42 gives "42%".
  return Format("%s: %s %d%% (%dms)", name.c_str(), "イベント再生中", percent, ms);
}

std::string ReplayPausedCaption(const std::string& name, int32_t percent, int32_t ms) {
  return Format("%s : イベント再生 %d%% (%dms) : 一時停止", name.c_str(), percent, ms);
}

std::string ReplayStalledCaption(const std::string& name, int32_t percent, int32_t ms) {
  return Format("%s : イベント再生 %d%% (%dms) : 再生できないパケットで停止中", name.c_str(), percent, ms);
}

std::string ReplayEndCaption(const std::string& name, bool interrupted, bool appending, int32_t ms) {
  // interrupted picks 中断 over 終了, and appending picks the tail saying whether recording can
  // continue on this picture.
  return Format("%s : イベント再生%s (%dms) : %s", name.c_str(), interrupted ? "中断" : "終了", ms,
                appending ? "追記モード" : "追記不可");
}

std::string OldReplayCaption(const std::string& name, bool running, bool stopped, int32_t percent,
                             int32_t ms) {
  // running is tested before stopped; with both false the finished text is returned. The stopped
  // text is appended to the name with no separator.
  if (running) return ReplayRunningCaption(name, percent, ms);
  if (stopped) return name + "イベント途中終了";
  return Format("%s: %s (%dms)", name.c_str(), "イベント再生終了", ms);
}

// Rounds to the nearest whole percent: 1.5 gives "150%" and 0.333 gives "33%".
std::string ZoomPanelText(double factor) { return Format("%d%%", int(std::lround(factor * 100.0))); }

std::string RotationPanelText(float normalisedAngle) {
  // The sign is flipped for display, so a normalised angle of 30 shows as "-30.0°".
  double shown = -double(normalisedAngle);
  // Never "-0.0": a value that rounds to zero shows as zero.
  if (std::fabs(shown) < 0.05) shown = 0.0;
  return Format("%3.1f%s", shown, "°");
}

WindowFitResult FitWindow(const WindowFitInput& in) {
  WindowFitResult r;
  // Width and height are the picture at the current zoom plus the frame and a fixed 80, capped at
  // the client size less one border. Example: a picture 400 wide at zoom 1.5 gives pw 600, and a
  // frame of 10 gives 690; a client of 800 with border 8 caps at 792, so 690 stands.
  const int32_t pw = int32_t(std::lround(in.pictureWidth * in.zoom));
  const int32_t ph = int32_t(std::lround(in.pictureHeight * in.zoom));
  r.width = std::min(in.frameWidth + pw + 80, in.clientWidth - in.borderWidth);
  r.height = std::min(in.frameHeight + ph + 80, in.clientHeight - in.borderHeight);
  r.x = in.x;
  r.y = in.y;
  // The position is kept unless the window would overrun the right or bottom edge; then it is
  // pulled back, but never below 0. Example: x 300 with width 690 in a client of 800 overruns (990
  // > 800), so x becomes 110.
  if (r.x + r.width > in.clientWidth) r.x = std::max(0, in.clientWidth - r.width);
  if (r.y + r.height > in.clientHeight) r.y = std::max(0, in.clientHeight - r.height);
  return r;
}

namespace {
// Builds one entry with an empty hint; the defaults give a plain, unchecked command with no
// separator and no sub-menu.
CommandEntry C(const char* name, const char* caption, const char* shortcut, bool checkable = false,
               bool separatorBefore = false, const char* submenu = "") {
  CommandEntry c;
  c.name = name;
  c.caption = caption;
  c.shortcut = shortcut;
  c.checkable = checkable;
  c.separatorBefore = separatorBefore;
  c.submenu = submenu;
  return c;
}
}  // namespace

const std::vector<MenuEntry>& Menus() {
  // Built once on the first call, as a function-local static, and returned by reference; Shared,
  // and so the palette tables, read captions from it. The two booleans after each caption are
  // isFile and isWindow: only the first menu is marked as the file menu and only the last as the
  // window menu. The two entries with sub-menu "用紙色(&B)" are grouped there, the first with a
  // separator before it.
  static const std::vector<MenuEntry> menus = {
      {"ファイル(&F)",
       true,
       false,
       {C("actFileNew", "新規作成(&N)...", "Ctrl+N"), C("actFileOpen", "開く(&O)...", "Ctrl+O"),
        C("actFileReopen", "復帰(&L)", ""), C("actFileSave", "上書き保存(&S)", "Ctrl+S"),
        C("actFileSaveAs", "名前を付けて保存(&A)...", ""), C("actFileClose", "閉じる(&C)", "Ctrl+F4"),
        C("actSaveAutoBmp", "年月日番号でBMP保存(&B)", ""), C("actCloseApp", "終了(&X)", "")}},
      {"編集(&E)",
       false,
       false,
       {C("actEditUndo", "取り消し(&Z)", "Ctrl+Z"), C("actEditRedo", "やり直し(&R)", "Ctrl+Y"),
        C("actEditUndoClear", "メモリの解放(&F)", ""),
        C("actEditChgResoPaper", "画像解像度の変更(&E)...", ""),
        C("actEditVisCanvasColor", "用紙色を有効にする(&C)", "", true, true, "用紙色(&B)"),
        C("actEditVisBGPattern", "用紙透明部分を表示(&P)", "", true, false, "用紙色(&B)"),
        C("actVisFlipLR", "表示レイヤの左右反転(&L)", "Ctrl+R", false, true),
        C("actVisFlipTB", "表示レイヤの上下反転(&T)", ""), C("actVisRot180", "表示レイヤの180度回転(&1)", ""),
        C("actVisNeg", "表示レイヤのネガポジ反転(&N)", ""),
        C("actAllRot90", "画像の90度回転(時計回り) (&0)", ""),
        C("actAllRot270", "画像の90度回転(反時計回り) (&2)", "")}},
      {"レイヤ(&L)",
       false,
       false,
       {C("actLayerDuplicate", "レイヤの複製(&C)", ""),
        C("actLayerBindBelow", "下のレイヤと統合(&B)", "Ctrl+E"),
        C("actLayerBindAll", "表示レイヤの統合(&A)", ""),
        C("actLayerBindAllTP", "表示レイヤの統合(透明度維持)(&T)", ""),
        C("actLayerVisAll", "すべて表示(&V)", "", false, true), C("actLayerHideAll", "すべて隠す(&H)", ""),
        C("actLayerVisOnly", "選択レイヤ以外隠す(&O)", ""),
        C("actLayerVisFlip", "すべての表示を反転(&I)", ""),
        C("actLayerMaskNega", "レイヤマスクの反転(&N)", "", false, true),
        C("actLayerMaskFill", "レイヤマスクの全不透明化(&F)", ""),
        C("actLayerMaskClear", "レイヤマスクの完全透明化(&D)", ""),
        C("actLayerCutOutside", "非表示領域の削除(&O)", ""),
        C("actLayerGroupIn", "グループ化(&G)", "Ctrl+G", false, true),
        C("actLayerGroupOut", "グループ解除(&E)", ""), C("actLayerGroupBind", "グループの統合(&I)", ""),
        C("actLayerGroupDel", "グループの削除(&D)", ""),
        C("actLayerSave", "レイヤの保存(&S)...", "", false, true)}},
      {"イベント(&N)",
       false,
       false,
       {C("actFileOpenEvent", "イベントファイルを開く(&O)...", ""),
        C("actFileSaveEvent", "イベントファイルの保存(&S)...", ""),
        C("actFileSaveEventGuard", "保護付きイベントデータの保存(&G)...", ""),
        C("actEventPlayPause", "イベント再生の一時停止(&P)", "", false, true),
        C("actEventPlayResume", "イベント再生の再開(&R)", ""),
        C("actEventPlayStop", "イベント再生の終了(&E)", ""),
        C("actEventRecStop", "イベント記録の中止(&X)", "", false, true),
        C("actEventWait", "イベント再生にウエイトをかける(&W)", "Ctrl+W", true)}},
      {"表示(&V)",
       false,
       false,
       {C("actViewZoomIn", "拡大表示(&I)", ""),
        C("actViewZoomOut", "縮小表示(&O)", ""),
        C("actViewZoomCancel", "等倍表示(&N)", "F7"),
        C("actWindowSizeFit", "ウインドウサイズの調整(&F)", "F8"),
        C("actViewAntiAlias", "アンチエイリアス表示(&A)", "F9", true),
        C("actShowGrid", "グリッドの表示(&G)", "", true),
        C("actShowPenMethodWin", "ブラシウインドウの表示", "", false, true),
        C("actShowPenMtdList", "ブラシリストの表示", ""),
        C("actShowPenShapeWin", "ペン形状ウインドウの表示", ""),
        C("actShowPenShpList", "ペン先リストの表示", ""),
        C("actShowPenWindow", "旧ペンウインドウの表示", ""),
        C("actShowCtrlWindow", "コントロールウインドウの表示", ""),
        C("actShowPreviewWindow", "プレビューウインドウの表示", ""),
        C("actShowLayerWindow", "レイヤウインドウの表示", ""),
        C("actShowSelectWindow", "選択範囲ウインドウの表示", ""),
        C("actShowColorWindow", "カラーウインドウの表示", ""),
        C("actShowRgbWindow", "RGBウインドウの表示(&R)", ""),
        C("actShowHsvWindow", "HSVウインドウの表示(&H)", ""),
        C("actShowPalWindow", "カラーパレットの表示", ""),
        C("actShowGradWindow", "グラデーションウインドウの表示", ""),
        C("actShowToneWindow", "トーンウインドウの表示", "")}},
      {"ウインドウ(&W)",
       false,
       true,
       {C("actWindowCascade", "重ねて表示(&C)", ""), C("actWindowTileVertical", "左右に並べて表示(&T)", ""),
        C("actWindowTileHorizontal", "上下に並べて表示(&H)", ""),
        C("actWindowMinimizeAll", "すべてを最小化(&M)", "")}},
  };
  return menus;
}

namespace {
// A command of the main menus placed again in a palette's menu: the same caption, keys and
// hint, with a separator of its own.
CommandEntry Shared(const char* name, bool separatorBefore = false) {
  // A linear search over every main-menu command. The copy keeps caption, shortcut, hint and
  // checkable flag but drops the sub-menu, since a palette menu is flat. A name found on no main
  // menu gives an entry with an empty caption and shortcut.
  for (const MenuEntry& menu : Menus())
    for (const CommandEntry& c : menu.commands)
      if (c.name == name) {
        CommandEntry placed = c;
        placed.separatorBefore = separatorBefore;
        placed.submenu.clear();
        return placed;
      }
  return C(name, "", "");
}
}  // namespace

const std::vector<CommandEntry>& LayerWindowCommands() {
  // The vector's order is the pop-up's order. Because Shared reads Menus(), the first call here
  // also builds the main menu table.
  static const std::vector<CommandEntry> commands = {
      C("actCreateLayerStd", "通常レイヤの新規作成(&N)", ""),
      C("actCreateLayerMul", "乗算レイヤの新規作成(&M)", ""),
      C("actCreateLayerAdd", "加算レイヤの新規作成(&A)", ""),
      C("actCreateLayerSub", "減算レイヤの新規作成(&S)", ""),
      C("actDeleteCurLayer", "アクティブレイヤの削除(&D)", ""),
      C("actProtectLayerMask", "レイヤマスクを保護する(&P)", "", true, true),
      Shared("actLayerMaskNega"),
      Shared("actLayerMaskFill"),
      Shared("actLayerMaskClear"),
      Shared("actLayerBindAll", true),
      C("actLayerPaste", "貼り付け(&P)", ""),
      C("actLayerBindLower", "下のレイヤと結合(&B)旧", ""),
      Shared("actLayerDuplicate"),
      Shared("actLayerCutOutside"),
      Shared("actLayerVisAll", true),
      Shared("actLayerHideAll"),
      Shared("actLayerVisOnly"),
      Shared("actLayerVisFlip"),
      C("actLayerRot90", "90度回転(時計回り)(&0)", "", false, true),
      C("actLayerRot270", "90度回転(反時計回り)(&2)", ""),
      C("actLayerRotate", "回転(&R)...", ""),
      C("actLayerZoom", "拡大縮小(&Z)...", ""),
      Shared("actLayerBindBelow", true),
      C("actLayerCreate", "レイヤの新規作成(&I)...", ""),
      Shared("actLayerSave"),
      Shared("actLayerBindAllTP"),
      Shared("actLayerGroupIn", true),
      Shared("actLayerGroupOut"),
      Shared("actLayerGroupBind"),
      Shared("actLayerGroupDel"),
      C("actLayerShowInfo", "アクティブレイヤ設定(&O)...", "", false, true),
  };
  return commands;
}

const std::vector<CommandEntry>& SelectWindowCommands() {
  // Every entry is its own; actSelectCutOutside has the same caption as actLayerCutOutside but is
  // a separate command.
  static const std::vector<CommandEntry> commands = {
      C("actSelectInsert", "選択範囲の新規作成(&N)", ""),
      C("actSelectRemove", "選択範囲の削除(&D)", ""),
      C("actSelectDuplicate", "選択範囲の複製(&U)", ""),
      C("actSelectFromLayerValue", "レイヤの明度から新規作成(&L)", "", false, true),
      C("actSelectFromLayerMask", "レイヤマスクから新規作成(&M)", ""),
      C("actSelectCopyLayerMask", "選択範囲をレイヤマスクにコピー(&X)", ""),
      C("actSelectCutOutside", "非表示領域の削除(&O)", "", false, true),
  };
  return commands;
}

bool CommandEnabled(const std::string& n, const CommandContext& c) {
  const bool window = c.hasWindow;
  // edit needs a window, no batch, an initialised picture and no replay. save allows batch but
  // refuses a replay and fromProtected.
  const bool edit = window && !c.batch && c.initialised && !c.replaying;
  const bool save = window && !c.replaying && !c.fromProtected;
  const bool replay = c.hasWindow && c.replaying;
  // Rules are tested top to bottom and the first match wins, so specific names must stay above the
  // prefix tests that would also catch them. For example, actLayerBindBelow needs activeLayer > 0
  // before the general actLayer rule grants plain edit, and actSelectRemove needs more than one
  // mask before actSelect. Unknown names fall to the end and are disabled.
  if (n == "actFileNew" || n == "actFileOpen" || n == "actFileOpenEvent" || n == "actCloseApp") return true;
  if (n == "actFileReopen") return save && c.hasFile && c.modified;
  if (n == "actFileSave") return save && c.hasFile;
  if (n == "actFileSaveAs" || n == "actSaveAutoBmp") return save;
  if (n == "actFileClose") return window;
  if (n == "actEditUndo") return edit && c.canUndo;
  if (n == "actEditRedo") return edit && c.canRedo;
  if (n == "actEditUndoClear") return edit && (c.canUndo || c.canRedo);
  if (n == "actEditChgResoPaper") return edit;
  if (n == "actLayerBindBelow" || n == "actLayerBindLower") return edit && c.activeLayer > 0;
  // Covers all four actCreateLayer entries as well as the dialog form actLayerCreate.
  if (n.rfind("actCreateLayer", 0) == 0 || n == "actLayerCreate") return edit && c.canAddLayer;
  if (n == "actDeleteCurLayer") return edit && c.layerCount > 1;
  if (n == "actProtectLayerMask") return edit;
  // actEditVisCanvasColor does not begin with "actVis", so it falls through to the window-only
  // rule further down.
  if (n.rfind("actVis", 0) == 0 || n.rfind("actAllRot", 0) == 0) return edit;
  if (n == "actSelectRemove") return edit && c.maskCount > 1;
  if (n == "actSelectDuplicate" || n == "actSelectCutOutside") return edit && c.hasSelection;
  if (n.rfind("actSelect", 0) == 0) return edit;
  // Catches every remaining actLayer name, such as actLayerPaste or actLayerGroupIn.
  if (n.rfind("actLayer", 0) == 0) return edit;
  if (n == "actFileSaveEvent" || n == "actFileSaveEventGuard") return window && c.eventsSavable;
  // Pause and resume only for current-format streams.
  if (n == "actEventPlayStop") return replay;
  if (n == "actEventPlayPause") return replay && !c.oldReplay && !c.replayPaused;
  if (n == "actEventPlayResume") return replay && !c.oldReplay && c.replayPaused;
  if (n == "actEventRecStop") return window && !c.replaying && c.recording;
  if (n == "actEventWait") return true;
  // The palette toggles.
  if (n.rfind("actShow", 0) == 0 && n != "actShowGrid") return true;
  // actWindowSizeFit is matched here, before the actWindow prefix, so it needs only a window
  // rather than more than one.
  if (n.rfind("actView", 0) == 0 || n == "actWindowSizeFit" || n == "actShowGrid" ||
      n == "actEditVisCanvasColor" || n == "actEditVisBGPattern")
    return window;
  // Cascade, tiling and minimise-all need at least two windows.
  if (n.rfind("actWindow", 0) == 0) return c.windowCount > 1;
  return false;
}

bool CommandChecked(const std::string& n, const CommandContext& c) {
  // Only these six checkable commands read a flag; every other name reports unchecked.
  if (n == "actViewAntiAlias") return c.antialiased;
  if (n == "actShowGrid") return c.gridOn;
  if (n == "actEditVisCanvasColor") return c.paperColourOn;
  if (n == "actEditVisBGPattern") return c.checkerOn;
  if (n == "actEventWait") return c.eventWait;
  if (n == "actProtectLayerMask") return c.activeProtected;
  return false;
}

namespace {

ResourceTable& Resources() {
  // Process-wide table, created empty on first use; SetResourceTable replaces it and Text reads
  // it.
  static ResourceTable table;
  return table;
}

// Whole UTF-8 sequences only: a module in another encoding is refused, not shown garbled.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Any other lead, such as a stray 10xxxxxx continuation byte, gives 0 and
    // fails. Example: 0xE3 >> 4 is 14, so three bytes.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut short by the end of the string fails instead of reading past it.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

}  // namespace

ResourceLoad LoadResourceModule(const std::string& path, ResourceTable& out) {
  std::error_code ec;
  // A missing module is kAbsent, which is distinct from a failure. A directory or other
  // non-regular path, an unopenable file, a read error or non-UTF-8 content are all kUnreadable.
  if (!fs::exists(fs::path(path), ec)) return ResourceLoad::kAbsent;
  if (!fs::is_regular_file(fs::path(path), ec)) return ResourceLoad::kUnreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ResourceLoad::kUnreadable;
  std::stringstream all;
  all << in.rdbuf();
  if (in.bad() || !IsUtf8(all.str())) return ResourceLoad::kUnreadable;
  // Lines are parsed into a local table that is moved into out only after every line has passed,
  // so a refused module leaves out unchanged.
  ResourceTable table;
  std::string line;
  std::istringstream lines(all.str());
  while (std::getline(lines, line)) {
    // Dropping a trailing CR makes CRLF files parse the same as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    // A line with no '=' or with an empty key refuses the whole module. Only the first '=' splits
    // the line, so a text may itself contain '='.
    if (eq == 0 || eq == std::string::npos) return ResourceLoad::kUnreadable;
    std::string text = line.substr(eq + 1);
    // Replaces each two-character backslash-r escape with a real CR; searching again from at + 1
    // resumes just after the single inserted character.
    for (size_t at = text.find("\\r"); at != std::string::npos; at = text.find("\\r", at + 1))
      text.replace(at, 2, "\r");
    // A repeated key keeps the text of its last line.
    table.texts[line.substr(0, eq)] = text;
  }
  out = std::move(table);
  return ResourceLoad::kLoaded;
}

std::string ResourceFailedMessage(const std::string& path) {
  return Format("载入 \"%s\" 失败!", path.c_str());
}

void SetResourceTable(ResourceTable table) { Resources() = std::move(table); }

std::string Text(const std::string& key, const std::string& builtIn) {
  const auto it = Resources().texts.find(key);
  // An absent key returns builtIn, but a key present with empty text returns that empty text.
  return it == Resources().texts.end() ? builtIn : it->second;
}

}  // namespace tintara::shell
