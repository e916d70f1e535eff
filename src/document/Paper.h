// The paper: one open picture and everything that works on it.
//
// The picture. Its title, size, resolution, paper colour with the two switches that say how
// transparent parts show (over the paper colour, over the checker or over white), and the
// grid. NewPaper sets up a blank picture; loaders and the player build one through the same
// operations.
//
// Layers and masks. The paper owns the layer list (CLayerMngr) and the selection masks
// (CMaskMngr). Everyone reads them; every change a user can make is an operation of the
// paper, which reports itself to the journal (the event recorder) and pushes its undo record.
// Loaders and replayed state records, which build a picture without either, reach the lists
// through LayerList() and MaskList().
//
// The composite. After every change the paper rebuilds the changed rectangle of the
// full-resolution composite of the visible layers (group opacities, blend modes, dither, the
// grid) and the thumbnails that follow it.
//
// Editing. Painting draws into a TFlowImage, the working copy of one layer; BeginEdit keeps
// the undo record of the rectangle about to change and FinishEdit writes it back, recomposites
// and repaints.
//
// Undo. The paper's CUndoMngrEx keeps the history (at level 0 each layer keeps its own); undo
// and redo step the event stream with it through the journal.
//
// Levels. Which stroke engine paints: direct segments (old event files), dabs, or the stroke
// manager with the flow image.
//
// The view. CViewport holds the zoom, rotation and shift of the window that shows the paper
// and the buffers it draws into; the paper supplies the composite to it (RefreshView,
// PaintRect).
//
// The world around. IPaperHost is the window and the palettes that follow the paper;
// IPaperJournal is where operations are reported. Both have headless defaults.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Mask.h"
#include "document/PaperHost.h"
#include "document/Undo.h"
#include "document/Viewport.h"
#include "pixel/DibCore.h"

namespace tintara {

class TPaper;

class TFlowImage {
 public:
  explicit TFlowImage(TPaper& paper) : paper_(paper) {}

  // Makes `work` hold the layer. Returns whether anything was copied.
  bool LoadLayer(int32_t layerIndex, const CLayerData& layer, bool force);
  // Sizes `work` to the layers' largest store (never smaller than now unless exact).
  void FitToLayers(bool exact);
  // `work` must be reloaded before it is used again.
  void Invalidate() { loadState = 0; }
  bool Holds(const CLayerData& layer) const { return loadState == 1 && loadedId == layer.id; }

  TMTC work;
  TChannel workMask;
  int32_t loadedLayer = -1;
  int32_t loadedId = -1;  // the layer is identified by id: indices move
  int32_t loadState = 0;
  int32_t viewX = 0, viewY = 0;
  int32_t paperWidth = 0, paperHeight = 0;

 private:
  TPaper& paper_;
};

// The new picture's limits, wherever its numbers come from.
inline constexpr int32_t kMaxPaperSide = 10000;

enum class StrokeEngine : uint8_t {
  kDirect,   // level 0: each segment rendered directly on the layer (old event files)
  kDabs,     // level 1: dabs stepped along each segment
  kManager,  // level 2: the stroke manager with the flow image
};

class TPaper {
 public:
  explicit TPaper(IPaperHost* host = nullptr, const PaperSettings& settings = {});
  ~TPaper();
  TPaper(const TPaper&) = delete;
  TPaper& operator=(const TPaper&) = delete;

  // False when a part the paper cannot live without (layers, composite) was not made.
  bool Created() const { return created_; }
  void SetJournal(IPaperJournal* journal) { journal_ = journal; }
  IPaperJournal* JournalSink() const { return journal_; }
  IPaperHost& Host() const { return *host_; }
  const PaperSettings& Settings() const { return settings_; }

  // --- the picture ------------------------------------------------------------------------
  bool NewPaper(const std::string& title, TFlowImage& flow, bool transparent, bool noPaperColor, int32_t dpi,
                TSize size);
  // Set once NewPaper has finished; never cleared.
  bool Initialised() const { return initialised_; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  int32_t Width() const { return size_.width; }
  int32_t Height() const { return size_.height; }
  TSize Size() const { return size_; }
  SPixRect Bounds() const { return {0, 0, size_.width, size_.height}; }
  int32_t Dpi() const { return dpi_; }
  void SetDpi(int32_t value) { dpi_ = value; }
  void SetPaperSize(TFlowImage& flow, TSize size);
  // A protected event stream was replayed into this picture.
  bool ProtectedReplay() const { return protectedReplay_; }
  void MarkProtectedReplay() { protectedReplay_ = true; }

  // --- paper colour, canvas display and grid --------------------------------------------------
  uint32_t PaperColor() const { return paperColor_; }
  // Composited over the paper colour (else the composite keeps transparency).
  bool PaperColorOn() const { return paperColorOn_ != 0; }
  // Transparent parts over the checker (else over white).
  bool ShowChecker() const { return showChecker_ != 0; }
  void SetPaperColor(uint32_t colour, bool record);
  // The user's switches: only while the paper is white, and only a change; true when it changed.
  bool SetPaperColorOn(bool on);
  bool SetShowChecker(bool on);
  // Both display switches as a stream's state record holds them, whatever the paper colour;
  // recomposites when they change.
  void SetCanvasDisplay(bool paperColorOn, bool checker);
  // The paper colour and the checker switch as a picture file holds them: no event, no undo
  // record, no recomposite (a loader recomposites once at its end).
  void RestoreCanvas(uint32_t paperColor, bool checker);
  bool GridOn() const { return gridOn_ != 0; }
  int32_t GridX() const { return gridX_; }
  int32_t GridY() const { return gridY_; }
  void SetGrid(bool on, int32_t spacingX, int32_t spacingY, bool redraw);

  // --- layers ---------------------------------------------------------------------------
  // The list as it stands. It is changed through the paper's operations; loaders and replayed
  // pastes that build it without an event or an undo record use LayerList().
  const CLayerMngr& Layers() const { return layers_; }
  CLayerMngr& LayerList() { return layers_; }
  int32_t LayerCount() const { return layers_.Count(); }
  int32_t TopIndex() const { return layers_.Count() - 1; }
  CLayerData* Layer(int32_t i) const { return layers_.At(i); }
  int32_t ActiveIndex() const { return layers_.ActiveIndex(); }
  CLayerData* ActiveLayer() const { return layers_.Active(); }
  bool IsValidIndex(int32_t i) const { return layers_.IsValidIndex(i); }
  // The largest store width and height over the layers; nothing when there are no layers.
  std::optional<TSize> MaxStoreSize() const;
  TPoint LayerOffset(int32_t i) const;
  // Store coordinates = paper coordinates + the layer's view position.
  SPixRect ToLayer(int32_t i, const SPixRect& paperRect) const;
  SPixRect ToPaper(int32_t i, const SPixRect& storeRect) const;
  void ToLayer(int32_t i, float& x, float& y) const;
  bool ActivateLayer(TFlowImage& flow, int32_t i);
  int32_t AddLayer(int32_t index, TSize store, bool visible, uint8_t opacity, int32_t modeByte);
  bool CanAddLayer(int32_t mode) const;

  // --- compositing ----------------------------------------------------------------------
  // The full-resolution composite of the visible layers, and the navigator's thumbnail of it.
  const TTC& Composite() const { return composite_; }
  const TMTC& NavThumb() const { return navThumb_; }
  void Recomposite(const SPixRect& rect, bool drawGrid);
  void RecompositeAll(bool drawGrid);
  // The picture as a flat file holds it: the composite without grid lines, over white paper
  // where the paper is transparent, opaque. The paper and its grid are as before afterwards.
  bool FlatPicture(TTC& out);
  void DrawGrid(const SPixRect& rect);
  void UpdateThumbnails(bool skipLayer, int32_t i, const SPixRect& rect);
  // Layers, undo, total, in bytes.
  struct Memory {
    int64_t layers = 0, undo = 0, total = 0;
  };
  Memory MemoryUsage() const;

  // --- edits through the flow image (store-coordinate rectangles) -------------------------
  // While a stroke runs, the composite shows the working copy in place of the layer the
  // flow image holds (nullptr: the layers' own pixels again).
  void ShowStrokeWork(const TFlowImage* flow) { strokeFlow_ = flow; }
  // Set by the stroke manager between the begin and the end of a stroke.
  bool StrokeRunning() const { return strokeRunning_; }
  void SetStrokeRunning(bool on) { strokeRunning_ = on; }
  void FinishEdit(TFlowImage& flow, int32_t i, bool commit, const TRect& storeRect);
  // After a whole-layer change: recomposites and repaints everything.
  void FinishWholeLayerEdit(TFlowImage& flow, int32_t i);
  void CommitRect(TFlowImage& flow, int32_t i, bool commit, const TRect& storeRect);

  // --- levels ---------------------------------------------------------------------------
  void SetLevel(int32_t n);
  // Refused while a stroke runs or a replay plays.
  bool SwitchLevel(int32_t n);
  int32_t Level() const { return level_; }
  StrokeEngine Engine() const { return strokeProc_; }

  // --- replay -----------------------------------------------------------------------------
  // While a stream replays into the paper (set by the player, or the window's replay).
  bool IsReplaying() const { return replaying_ || host_->IsReplaying(); }
  void SetReplaying(bool on) { replaying_ = on; }

  // --- paper-level layer operations (each ends with the list refreshed) -------------------
  int32_t NewLayer(TFlowImage& flow, int32_t modeByte, uint32_t initialColour, const std::string& name);
  bool DeleteLayer(TFlowImage& flow, int32_t i);
  int32_t DuplicateLayer(TFlowImage& flow, int32_t i);
  int32_t MoveLayer(TFlowImage& flow, int32_t to, int32_t from);
  bool MergeDown(TFlowImage& flow, int32_t i, bool older);
  bool FlattenVisible(TFlowImage& flow, bool keepTransparency);
  bool GroupIn(TFlowImage& flow, int32_t i);
  bool GroupOut(TFlowImage& flow, int32_t i);
  bool MergeGroup(TFlowImage& flow, int32_t i);
  bool DeleteGroup(TFlowImage& flow, int32_t i);
  // Moves layer `from` with all its children so that it lands before index `to`.
  int32_t MoveGroup(TFlowImage& flow, int32_t to, int32_t from);
  // Ends the group headed by layer i: its children move out one level, no layer is lost.
  bool DissolveGroup(TFlowImage& flow, int32_t i);
  void ShowAll(bool visible);
  void ShowOnly(int32_t i);
  void InvertVisibility();
  bool RemoveOutsidePaper(TFlowImage& flow, int32_t i);
  bool InvertAlpha(TFlowImage& flow, int32_t i);
  bool FillAlpha(TFlowImage& flow, int32_t i);
  bool ClearAlpha(TFlowImage& flow, int32_t i);
  // The whole layer becomes empty: its mode's neutral colour at alpha 0, as a fresh
  // transparent layer starts.
  bool ClearLayer(TFlowImage& flow, int32_t i);
  // Paints the colour, opaque, into layer i within the selection in use (weighted by its
  // coverage), or over the whole paper without one. A layer whose transparency is protected
  // takes the colour only.
  bool FillSelection(TFlowImage& flow, int32_t i, uint32_t colour);
  // Gives the selected pixels of layer i the paper colour and takes their alpha away,
  // weighted by the coverage (the colour only on a layer whose transparency is protected).
  bool DeleteSelection(TFlowImage& flow, int32_t i, uint32_t paperColour);
  // The layer settings dialog's values (opacity and dither amount in percent).
  struct LayerSettings {
    std::string name;
    int32_t opacityPercent = 100;
    int32_t mode = kModeNormal;
    int32_t viewX = 0, viewY = 0;
    bool removeHidden = false;
    bool ditherOn = false;
    int32_t ditherPercent = 100;
  };
  LayerSettings SettingsOf(int32_t i) const;
  // The layer window's direct controls, one attribute record each.
  bool SetLayerVisible(int32_t i, bool visible);
  bool SetLayerOpacity(int32_t i, uint8_t opacity);
  bool SetLayerMode(int32_t i, int32_t mode);
  bool SetLayerProtectAlpha(int32_t i, bool on);
  bool SetLayerName(int32_t i, const std::string& name);
  bool SetLayerPosition(TFlowImage& flow, int32_t i, int32_t x, int32_t y);
  // The move tool: the layer's pixels move by (dx, dy) on the paper (its view position the
  // other way); nothing is lost, the store keeps what leaves the paper. A move by (0, 0) does
  // nothing and succeeds.
  bool MoveLayerContents(TFlowImage& flow, int32_t i, int32_t dx, int32_t dy);
  bool SetLayerDither(int32_t i, bool on, uint8_t amount);
  bool ApplySettings(TFlowImage& flow, int32_t i, const LayerSettings& s);

  // --- painting and transforms ------------------------------------------------------------
  // Before a painting step on layer i: the undo record of the store rectangle it will touch.
  bool BeginEdit(int32_t i, const TRect& storeRect, int32_t kind = undo::kPaint);
  // Flip, negative and the like on a whole layer (undo::kFlipLR..kInvertAlpha) or every
  // visible layer (undo::kVisibleFlipLR..kVisibleRotate180).
  bool TransformLayer(TFlowImage& flow, int32_t i, int32_t kind);
  bool TransformVisible(TFlowImage& flow, int32_t kind);
  // Layer i turned by a quarter about the paper's centre, by any angle about it (degrees,
  // clockwise on the screen), or its store scaled to a new size; its store then fits its
  // content and the paper. With record the operation is recorded and the old layer kept for
  // undo; replay passes false and keeps nothing.
  bool RotateLayer90(TFlowImage& flow, int32_t i, bool record, bool clockwise);
  bool RotateLayer(TFlowImage& flow, int32_t i, bool record, float angle);
  bool ScaleLayer(TFlowImage& flow, int32_t i, bool record, TSize size);

  // --- selection masks ---------------------------------------------------------------------
  // The masks as they stand; changed through the operations below (loaders and state records
  // that set them without an event or an undo record use MaskList()).
  const CMaskMngr& Masks() const { return masks_; }
  CMaskMngr& MaskList() { return masks_; }
  // The selection's two switches: its outline shown, and its mask limiting the tools.
  bool SelectionVisible() const { return selectionVisible_ != 0; }
  bool SelectionEnabled() const { return selectionEnabled_ != 0; }
  // Both switches as a file or a state record holds them: no event, no undo record.
  void RestoreSelectionSwitches(bool visible, bool enabled);
  // The mask that limits the tools: the active one while the selection is enabled and the
  // mask selects something; nullptr otherwise.
  const CMaskData* SelectionInUse() const;
  int32_t NewSelectionMask(int32_t index);
  int32_t SelectionFromLayer(int32_t layer, bool luminance, bool invert);
  // A copy of mask `index` (channel, offset, thumbnail, name) before it, made active; the
  // copy's index or -1.
  int32_t DuplicateMask(int32_t index);
  bool RemoveSelectionMask(int32_t index);
  // Combines a channel into the mask (the shapes and most selection edits).
  bool EditSelection(int32_t index, const CBlockVCH& channel, int32_t x, int32_t y, CombineMode mode);
  bool ActivateMask(int32_t index);
  // Moves the active mask (`from`) to another place in the list; it stays active.
  bool MoveMask(int32_t from, int32_t to);
  bool InvertSelection(int32_t index);
  bool MoveSelection(int32_t index, int32_t dx, int32_t dy);
  bool SetSelectionVisible(bool on);
  bool SetSelectionEnabled(bool on);
  // Combines mask `other` (the active one, in the mask window) into mask `index`, which then
  // becomes active (the mask window's add, copy, subtract, intersect).
  bool CombineMasks(int32_t index, int32_t other, CombineMode mode);
  bool RenameMask(int32_t index, const std::string& name);
  // Deselects: the mask at index keeps its place and name but selects nothing.
  bool ClearSelection(int32_t index);
  // A rectangle selection (paper coordinates, right and bottom exclusive) combined into the
  // mask at index.
  bool SelectRect(int32_t index, const SPixRect& rect, CombineMode mode);

  // --- undo ---------------------------------------------------------------------------------
  // The paper's undo manager; none at level 0, where each layer keeps a history of its own.
  CUndoMngrEx* UndoManager() const { return undo_.get(); }
  // Whether operations push undo records now.
  bool Recording() const { return undo_ && undo_->CanUndo(); }
  // Hands a record to the undo manager; false (and the record is freed) when it was not kept.
  bool PushUndo(std::unique_ptr<CUndoData> record);
  // A record could not be made: the history is cleared so that it cannot drift from the stream.
  void UndoRecordFailed();
  void ClearUndo();
  // The edit menu's clear: asks first; true when everything was cleared.
  bool ClearUndoAsked();
  // Before an event file is saved: the redo list and the stream's redo entries go together.
  void ClearRedo();
  UndoResult Undo(TFlowImage& flow);
  UndoResult Redo(TFlowImage& flow);
  bool SetUndoLimit(int32_t undoMax);
  // Level-0 papers: undoes the last painting step of layer i from its own history and
  // repaints the restored rectangle.
  bool UndoLayerStep(TFlowImage& flow, int32_t i);
  // Level-0 papers: layer i starts a fresh history of its own.
  bool ClearLayerUndo(int32_t i);
  bool CanUndoNow() const { return undo_ && undo_->HasUndo(); }
  bool CanRedoNow() const { return undo_ && undo_->HasRedo(); }
  // The flow image of the step in progress (records that change the canvas need it).
  TFlowImage* StepFlow() const { return stepFlow_; }

  // --- view ------------------------------------------------------------------------------
  // Zoom, rotation and shift are the viewport's; the paper supplies what it shows.
  CViewport& Viewport() { return viewport_; }
  const CViewport& Viewport() const { return viewport_; }
  // Rebuilds the display buffer for a window of the given client size.
  void RefreshView(int32_t clientWidth, int32_t clientHeight);
  // Prepares the pixels of `windowRect` and says what the window draws.
  PaintSource PaintRect(const TRect& windowRect, int32_t clientWidth, int32_t clientHeight);
  void InvalidateView(bool erase) { host_->InvalidateView(erase); }

  // --- canvas -----------------------------------------------------------------------------
  bool ResizeCanvas(TFlowImage& flow, TSize size, bool record, bool option, int32_t anchor);
  static constexpr int32_t kSupersampleResample = 1, kAreaResample = 2;
  bool ResampleImage(TFlowImage& flow, TSize size, int32_t method);
  // The menu's resolution change: the picture resampled by area averaging, recorded as such.
  bool ChangeResolution(TFlowImage& flow, TSize size);
  bool Crop(TFlowImage& flow, int32_t layer, bool record, const SPixRect& rect);
  // The offset at which the old picture lands in a canvas of a new size.
  static TPoint AnchorOffset(TSize oldSize, TSize newSize, int32_t anchor);
  // Turns the whole picture (every layer and mask) by a quarter; the paper's sides swap.
  bool RotatePicture(TFlowImage& flow, bool clockwise);

 private:
  friend class TFlowImage;
  void Journal(PaperOp op, int32_t layer = -1, std::initializer_list<int32_t> values = {}) {
    if (journal_) journal_->Operation(op, layer, std::span<const int32_t>(values.begin(), values.size()));
  }
  ViewSource Source() const;
  // Blends one contributing layer into `rect` of the composite at its effective opacity.
  void CompositeLayer(CLayerData& layer, const SPixRect& rect, uint8_t opacity, SRandomState& random);
  // After a change of the layer list: the flow image reloads, the list redraws.
  void LayersChanged(TFlowImage& flow, int32_t activate);
  // A layer standing in for `layer` over another store size (canvas changes, crop).
  std::unique_ptr<CLayerData> ReplacementLayer(const CLayerData& layer, TPoint size, TPoint storeOffset,
                                               bool allAttributes) const;
  // The common course of the canvas changes (defined with them).
  struct CanvasChange;
  bool ChangeCanvas(TFlowImage& flow, const CanvasChange& change);
  // ResampleImage and ChangeResolution: the same resample, journaled as `op`.
  bool Resample(TFlowImage& flow, TSize size, int32_t method, PaperOp op);
  // SetLayerPosition and MoveLayerContents: the view position set, reported as a position or
  // as the offset the pixels moved by.
  bool PlaceLayer(TFlowImage& flow, int32_t i, int32_t x, int32_t y, bool byOffset);
  // The course the layer transforms share: `build` makes the new layer from layer i.
  template <class Build>
  bool TransformCopy(TFlowImage& flow, int32_t i, bool record, PaperOp op,
                     std::initializer_list<int32_t> values, Build build);
  // FillAlpha and ClearAlpha: the whole layer opaque or transparent.
  bool SetWholeAlpha(TFlowImage& flow, int32_t i, bool opaque);
  // GroupIn and GroupOut: the head and its children one level in or out.
  bool ChangeGroupLevels(TFlowImage& flow, int32_t i, bool in);
  void FitNavThumb();
  // FillSelection and DeleteSelection: one pass over the selected part of a layer.
  bool PaintSelection(TFlowImage& flow, int32_t i, uint32_t colour, bool erase);

  // Asks whether to go on without undo when the copy for undo cannot be made.
  bool ConfirmWithoutUndo(const char* operation);
  bool SetSwitch(bool visible, bool enabled, PaperOp op, int32_t value);
  // Before an operation changes anything: the recorder writes the state it starts from.
  void BeginOp() {
    if (journal_) journal_->BeginOperation();
  }
  UndoResult StepUndo(TFlowImage& flow, bool redo);

  std::string title_;
  StrokeEngine strokeProc_ = StrokeEngine::kDabs;
  uint8_t levelMax_ = 1;
  uint8_t level_ = 1;
  uint8_t paperColorOn_ = 1;
  uint8_t showChecker_ = 0;
  uint32_t paperColor_ = 0x00FFFFFF;
  int32_t dpi_ = 0;
  TSize size_;
  bool protectedReplay_ = false;
  bool initialised_ = false;
  uint8_t gridOn_ = 0;
  int32_t gridX_ = 25, gridY_ = 25;
  TTC composite_;
  TMTC navThumb_;
  CViewport viewport_;
  CLayerMngr layers_{24};
  CMaskMngr masks_;
  std::unique_ptr<CUndoMngrEx> undo_;
  uint8_t selectionVisible_ = 1, selectionEnabled_ = 1;
  bool replaying_ = false;
  bool strokeRunning_ = false;
  PaperSettings settings_;
  IPaperHost* host_;
  IPaperJournal* journal_ = nullptr;
  TFlowImage* stepFlow_ = nullptr;
  const TFlowImage* strokeFlow_ = nullptr;
  bool created_ = false;
};

// The opacity each of `count` layers from `first` composites with: its own times those of
// the group heads above it, down to group level `baseLevel`.
std::vector<uint8_t> GroupOpacities(const CLayerMngr& layers, int32_t first, int32_t count,
                                    int32_t baseLevel);

// Converts a store-coordinate left/top/right/bottom rectangle of layer i to a paper
// rectangle (and back): the one place where the two forms meet.
SPixRect StoreToPaperRect(const CLayerData& layer, const TRect& storeRect);
TRect PaperToStoreRect(const CLayerData& layer, const SPixRect& paperRect);

}  // namespace tintara
