#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/texturechannel.h"
#include "editors/paint/composelevel.h"
#include "editors/paint/composequeue.h"
#include "editors/paint/composerequests.h"
#include "editors/paint/heldedits.h"
#include "editors/paint/layerstackactions.h"
#include "editors/paint/strokelife.h"
#include "editors/paint/strokepreparation.h"
#include "gpu/rendertarget.h"
#include "paint/brushsettings.h"
#include "paint/commands.h"
#include "paint/effectaddress.h"
#include "paint/scene3d.h"
#include "paint/texturesetresize.h"
#include "platform/core/signal.h"
#include "platform/core/timer.h"
#include "platform/ui/layout.h"
#include "platform/ui/shortcut.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/baseeditor.h"
#include "ui/window/undostack.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Canvas3d;
class CanvasArea;
class SaveJob;
class LayerProperties;
class LayerPropertyEdits;
class LayerStackEditor;
class PaintToolCombo;
class Settings;
class TextureSetList;
class Workspace;
namespace Paint {
class PaintMesh;
struct Stroke;
}
namespace Tempest {
class Button;
class ComboBox;
class Texture2d;
}

// The editor of a paint mesh (".dmat"): a 3D and a UV canvas side by side, the view-channel box
// and view-mode button above them, the tool column at their left and the "Texture set" dock. The
// canvases and panels never change the document: strokes and fills arrive here and become undo
// commands applied in a write visit of the item. After each change the layer stack is composed
// again by the paint worker, one job at a time; requests made while a job runs collapse into one
// level (incremental: the current set; full: every set) that is posted when the job is done.
class PaintMeshEditor : public BaseEditor, public DropReciver {
  public:
    // Every child gets the editor's whole area less its margins: the canvases at the bottom, the
    // top bar and the tool column over them, whose empty parts let the pointer through.
    class LayStk : public Tempest::Layout {
      public:
        void applyLayout() override;
    };

    // The view channel of the whole material; below it are the texture channels.
    static constexpr uint8_t MaterialChannel = TextureChannel::Count;

    PaintMeshEditor(Workspace& workspace, Settings& settings,
                    std::unique_ptr<ComposeQueue> queue = std::make_unique<ComposeQueue>());
    ~PaintMeshEditor() override;

    std::string title() const override;
    // ToolWindow::Layers the layer stack, ToolWindow::Properties the properties of the selected
    // effect, ToolWindow::TextureSet the texture-set list; every other kind none.
    std::unique_ptr<BaseTool> createTool(uint8_t kind) override;
    void*                     requestContent(const ProjectItem& item) override;
    bool                      open(const ProjectItem& item) override;
    void                      save() override;
    bool                      saveWhenReady() override;
    bool                      isModified() const override;
    bool                      isSaveRunning() const override { return saving; }
    void                      undo() override;
    void                      redo() override;
    bool                      canUndo() const override;
    bool                      canRedo() const override;
    void                      exportItem() override;
    // Makes the stroke targets, which an editor behind another tab may not have.
    void broughtToFront() override;

    void dragOver(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

    // Pushes an undoable edit of the document; without a document it is dropped.
    void applyCommand(std::unique_ptr<Paint::Command> command, bool barrier);
    // Raises the pending compose request to `level` and posts it unless a job is in flight.
    void requestCompose(ComposeLevel level);
    // Hands the brush to both canvases, then to the tool column.
    void setBrush(const BrushSettings& brush);
    // Channel for both canvases and the view box's index.
    void setViewChannel(uint8_t channel, size_t boxIndex);
    // The canvases shown: a Settings::PainterMode.
    void setViewMode(uint8_t mode);
    // The menu's choice: shows the canvases of the mode and stores it in the settings.
    void chooseViewMode(uint8_t mode);
    // The tool column's brush with another tool.
    void selectTool(uint8_t tool);
    void reloadShortcuts();
    // One stroke target per UV tile of the current set, at the tile's size; only targets of
    // another size are made again. Lent to both canvases.
    void prepareStrokeTargets();
    // Lays the stroke targets over the composition in both canvases (a painted material's
    // stroke), at their next frame.
    void showLiveStroke();
    // The canvases show the composition alone again.
    void hideLiveStroke();
    // The canvases a stroke is not drawn on, and while none is, those not under the pointer,
    // redraw at a pace set by their own frame cost (Canvas3d::holdRedraws), so that the window's
    // frames follow the pointer and a delivery's redraw of the other canvas does not hold the
    // next press.
    void holdIdleCanvases();
    // The texture set the editor works on: the list's, limited to the document's sets.
    uint64_t currentSet() const;
    // The effect edited: the layer panel's selection in the current set; without the panel,
    // the top layer's first effect.
    Paint::EffectAddress selection() const;

    const ProjectItem& item() const { return edited; }
    Paint::PaintMesh*  paintMesh() const { return document; }
    Canvas3d&          canvas(size_t i) const { return *canvases[i]; }
    CanvasArea&        canvasArea() const { return *area; }
    PaintToolCombo&    toolCombo() const { return *tools; }
    Tempest::ComboBox& viewCombo() const { return *viewBox; }
    Tempest::Button&   viewModeButton() const { return *modeButton; }
    Tempest::Widget&   topBar() const { return *bar; }
    Tempest::Widget&   toolBar() const { return *column; }
    TextureSetList*    textureSetList() const { return textureSets; }
    // The layer panel, or null before createTool and after its dock destroyed it.
    LayerStackEditor* layerPanel() const;
    // Null while no properties panel is docked.
    LayerProperties*                        layerProperties() const;
    const std::vector<RenderTarget>&        strokeTargets() const { return stroke.targets(); }
    ComposeLevel                            composeLevel() const { return requests.level(); }
    const std::shared_ptr<BaseWorker::Job>& pendingCompose() const { return requests.pending(); }
    const BrushSettings&                    brush() const { return brushRecord; }
    const StrokePreview&                    liveStroke() const { return strokes.preview(); }
    const StrokeLife&                       strokeLife() const { return strokes; }
    Tempest::Shortcut&                      toolShortcut(size_t i) const { return *toolKeys[i]; }
    Tempest::Shortcut&                      viewShortcut(size_t i) const { return *viewKeys[i]; }

  private:
    void createCanvas();
    void createTopBar();
    void createToolBar();
    void setupShortcuts();
    void viewModeMenu();
    void applyViewMode(uint8_t mode);

    // A change that is no undo step (a layer hidden, new texture-set sizes, a tried slot)
    // still has to be saved: the editor is modified until the next successful save.
    void markChangedWithoutStep();
    // Within an action held for the document, pushes onto it; otherwise holds the command back
    // like a stroke. False without a document.
    bool pushCommand(std::unique_ptr<Paint::Command> command, bool barrier);
    // Pushes at once when no other thread holds the document, otherwise holds the command back
    // until it is free: the window never waits for a composition that reads the document. False
    // without a document.
    bool holdCommand(std::unique_ptr<Paint::Command> command, bool barrier);
    // A change that is no undo step, applied like a held-back command; `change` must own what it
    // uses, as it may run after its caller has returned.
    void holdEdit(std::function<void(Paint::PaintMesh&)> change);
    // Ends the open undo step after the held-back commands.
    void holdStepClose();
    // Runs `action` once the document can be written without waiting: at once when it is free,
    // otherwise after the entries held before it. While it runs, `writing` is the document, and
    // the commands, edits and compositions it asks for go straight in (see pushCommand);
    // what it leaves in `afterAction` runs once the document is let go.
    void holdAction(std::function<void()> action);
    // The id of a brush image in the document. A new one is held back like a stroke, under the
    // id it will get: only this thread adds images and none is ever taken away, and the strokes
    // that name it are held behind it.
    uint32_t addImage(const Tempest::Pixmap& image);
    // With edits still held back for the document: sets `after`, which the retry that pushes them
    // reads once they are in, and answers true; else false (nothing is held).
    bool laterIfHeld(bool& after);
    // How the held edits reach the document and the panels.
    HeldEdits::Host heldHost();
    // Applies one held entry in the write visit; true when the entries after it wait.
    bool applyHeld(HeldEdits::Entry& entry, Paint::PaintMesh& doc);
    // The panels follow what the last visit applied.
    void followHeld();
    // Once the held edits are all in: the composition they held back, then what waited for them.
    void heldDrained();
    // held.push(true) where nothing can be reported: at the editor's end.
    void pushHeldCommandsAtEnd() noexcept;
    // Writes the document on the paint worker as the history stands now, and tells the end
    // through saveEnded. False when it was written at once (no worker).
    bool startSave();
    // Redraws the painted effects at the sets' new sizes on the paint worker, then gives the
    // sets those sizes and the effects what was drawn; the old images stay in use meanwhile.
    // Runs as a held edit, in order.
    void resizeSets(Paint::PaintMesh& doc, const std::vector<Paint::TextureSetResize::Size>& sizes);
    // The composition of the new sizes is in: the canvas area's "Resizing textures" bar goes.
    void showResizedSets();
    // While a worker job reads the document for an edit of its own (a save, a resize), every
    // other edit is held back behind it; `then` runs on this thread once it has ended, before
    // the held edits go in. The event loop polls for its end every DocumentJobPollMs.
    static constexpr uint64_t DocumentJobPollMs = 10;
    void                      waitForDocumentJob(std::shared_ptr<BaseWorker::Job> job, std::function<void()> then);
    void                      pollDocumentJob();
    // Runs what follows the job's end.
    void endDocumentJob();
    bool isDocumentJobRunning() const { return documentJob != nullptr; }
    // The history as it will stand once the held-back entries are applied: undo and redo go
    // behind them, so that a composition reading the document delays the step, not the window.
    struct HistoryAfterHeld {
        size_t  undoSteps          = 0;
        size_t  redoSteps          = 0;
        int64_t savedDistance      = 0;
        bool    changedWithoutStep = false;
    };
    // sinceRunningSave: counted from what the running save writes, as if it had worked.
    HistoryAfterHeld          historyAfterHeld(bool sinceRunningSave = false) const;
    std::unique_ptr<BaseTool> createPropertiesTool();
    // Lets go of the docked properties panel and empties it.
    void releaseProperties();
    // The panel shows the selected effect with the document's values.
    void updateProperties();
    void stepHistory(bool undoing);
    void updateComposition();
    void onResultsDelivered();
    void syncPanels();

    // During a stroke the canvases show the live stroke over the last delivered composition:
    // a step waits until the window has shown what the stroke drew so far, so that the frame
    // showing it never queues behind the step. True when the step has to wait; it is then
    // tried again every StepRetryMs.
    static constexpr uint64_t StepRetryMs = 4;
    bool                      holdStepForFrames();
    // The press's step waits for the first move, or PressStepDelayMs while the pointer rests:
    // the second point clears the stroke targets and draws the stroke again from its start, so
    // a step of the press alone is composed again by the move's, and on a software device it
    // would hold the GPU's one queue when the first move's frame comes.
    static constexpr uint64_t PressStepDelayMs = 50;

    // Between strokes, once the document's composition is in and nothing is held back: the
    // stroke targets and the blend the next stroke starts from are made now, not at its press,
    // unless the composition delivered already made them. Only by the editor in front: the
    // worker keeps what one stroke starts from, and an editor behind would replace what the one
    // being painted in kept, at the cost of a whole composition of its own document at every
    // delivery of the other's steps. Bringing a tab to the front prepares nothing: the first
    // stroke after it starts without it (broughtToFront).
    void prepareNextStroke();
    // Whether this editor prepares strokes now: it is in front, no stroke is drawn, nothing is
    // held back and the pipelines of a stroke's first passes are made.
    // `beforePipelines`: also while they are still being made (a preparation then makes the ones
    // it needs on this thread).
    bool mayPrepareStroke(bool beforePipelines = false) const;
    // A request for the next stroke on the selected effect with the brush, blended on the
    // canvases' pass runner.
    ComposeQueue::Request nextStrokeRequest();
    // After the panels followed a change: a composition for a layer that became current, else
    // prepareNextStroke.
    void followCurrentLayer();

    // The distinct vertex colours of the current set's material to the properties panel.
    void showVertexColors();
    // Follows the item's document: the editor area may have replaced it (a reload).
    void followDocument();
    void showComposition();
    // The thumbnails of the last finished composition to the layer panel.
    void showPreviews();
    // Node layers dropped on a canvas go where the layer panel would put them.
    void                    materialDropped(const ProjectItem& graph, uint64_t set, uint64_t position);
    LayerStackActions::Host layerHost();
    StrokeLife::Host        strokeLifeHost();
    void                    strokeFinished(const Paint::Stroke& stroke, bool fill);
    // Names, in a message, the texture set a stroke or fill outside the current one met.
    void               tellOtherSet(uint64_t set);
    Tempest::Texture2d imageTexture(uint32_t id) const;

    Workspace&                                                          workspace;
    Settings&                                                           settings;
    std::unique_ptr<ComposeQueue>                                       queue;
    std::array<std::unique_ptr<Tempest::Shortcut>, 3>                   toolKeys;
    std::array<std::unique_ptr<Tempest::Shortcut>, MaterialChannel + 1> viewKeys;
    ProjectItem                                                         edited;
    TextureSetList*                                                     textureSets = nullptr;
    // The panel belongs to its dock, which may destroy it before the editor.
    Tempest::WidgetRef                 layers;
    std::unique_ptr<LayerStackActions> layerActions;
    PaintToolCombo*                    tools      = nullptr;
    Tempest::ComboBox*                 viewBox    = nullptr;
    Tempest::Button*                   modeButton = nullptr;
    Tempest::Widget*                   bar        = nullptr;
    Tempest::Widget*                   column     = nullptr;
    CanvasArea*                        area       = nullptr;
    std::vector<Canvas3d*>             canvases;
    // The canvas under the pointer, or null.
    const Canvas3d* pointerCanvas = nullptr;
    // The stroke targets lent to the canvases and what the stroke's steps tell the worker.
    StrokePreparation stroke;
    // The texture set the stroke targets were last prepared for.
    uint64_t        targetsSet = 0;
    ComposeRequests requests{*queue};
    // The stroke from its press until a composition that carries it is shown, and the rehearsal.
    StrokeLife                                           strokes{canvases, stroke, requests, *queue, strokeLifeHost()};
    bool                                                 changedWithoutStep = false;
    std::unique_ptr<Action::UndoStack<Paint::PaintMesh>> undoStack;
    // What came while a worker held the document, in its order: commands, undo and redo steps,
    // closes of the open step and changes that are no step. They are applied before any other
    // edit and before the next composition is posted.
    HeldEdits held{heldHost()};
    // What the held entries applied since the panels last followed.
    struct HeldEffects {
        bool stepped    = false;
        bool acted      = false;
        bool changedDoc = false;
    };
    HeldEffects heldEffects;
    // The document while a held action runs under its write lock, else null.
    Paint::PaintMesh* writing = nullptr;
    // An edit without a step made by a held action, and what the actions left for after the lock.
    bool                               editedInAction = false;
    std::vector<std::function<void()>> afterAction;
    // An export or a save asked for while edits were held back: each comes once they are in.
    bool                             exportAfterHeld = false;
    bool                             saveAfterHeld   = false;
    std::shared_ptr<BaseWorker::Job> documentJob;
    // The document job is a save.
    bool saving = false;
    // The texture-set resize the paint worker draws.
    std::shared_ptr<Paint::TextureSetResize> resizeProgress;
    // The resize whose progress the canvas area shows: from its start until the document has
    // taken the new images (resizeTaken) and the first composition posted after that
    // (afterResize) is delivered.
    std::shared_ptr<Paint::TextureSetResize> resizeShown;
    bool                                     resizeTaken = false;
    std::shared_ptr<BaseWorker::Job>         afterResize;
    std::function<void()>                    afterDocumentJob;
    Tempest::Timer                           documentJobPoll;
    // A document open() was asked for while edits were held back for the one before.
    ProjectItem    openAfterHeld;
    Tempest::Timer stepRetry;
    Tempest::Timer pressStep;
    // A stroke has started: its next progress is its press's.
    bool                 nextProgressIsPress = false;
    Tempest::Timer       currentLayerCheck;
    Paint::PaintMesh*    document = nullptr;
    BrushSettings        brushRecord;
    Scene3d::TextureSets composition;
    // Set by the destructor: what it still applies is reported by the editor's end.
    bool ending = false;
    // A stroke or fill went into the document: the next composition without a stroke prepares
    // the next stroke on its way. Not every composition does: during a drag of a panel's value
    // each would make the stroke's blend again on this thread's queue, ahead of the frames.
    bool prepareWithComposition = false;
    // The docked properties panel, which its dock may destroy before the editor.
    Tempest::WidgetRef                  properties;
    std::unique_ptr<LayerPropertyEdits> propertyEdits;
    // Last, so that they end before the rest of the editor goes.
    Tempest::ScopedConnection brushConnection, deliveredConnection, loadedConnection, shortcutsConnection,
        replacedConnection;
};
