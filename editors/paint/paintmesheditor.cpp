#include "editors/paint/paintmesheditor.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/texturechannel.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "compiler/resultcache.h"
#include "editors/paint/canvas3d.h"
#include "editors/paint/layerproperties.h"
#include "editors/paint/layerpropertyedits.h"
#include "editors/paint/layerstackeditor.h"
#include "editors/paint/painttoolcombo.h"
#include "editors/paint/strokerefusal.h"
#include "editors/paint/texturesetlist.h"
#include "gpu/channelset.h"
#include "gpu/gpuexec.h"
#include "gpu/pixelformat.h"
#include "gpu/previewset.h"
#include "gpu/resources.h"
#include "jobs/savejob.h"
#include "jobs/texturesetresizejob.h"
#include "paint/brushexec.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "paint/strokecommands.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/menu.h"
#include "platform/ui/panel.h"
#include "ui/widgets/droppeditem.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/sizehintfromlayout.h"
#include "ui/window/dialogs/exportdialog.h"
#include "ui/window/questionbox.h"
#include "ui/window/toolwindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Tempest;

namespace {

const Resources& resources() { return *Resources::instance(); }

// Names the document a held action writes for as long as the action runs.
class WritingScope {
  public:
    WritingScope(Paint::PaintMesh*& slot, Paint::PaintMesh& doc) : slot(slot) { slot = &doc; }
    WritingScope(const WritingScope&)            = delete;
    WritingScope& operator=(const WritingScope&) = delete;
    ~WritingScope() { slot = nullptr; }

  private:
    Paint::PaintMesh*& slot;
};

// The settings entry of view shortcut i (the last one is the whole material).
ShortcutAction viewAction(size_t i) {
  return i == PaintMeshEditor::MaterialChannel ? SA_ViewPbr : ShortcutAction(SA_ViewAlbedo + i);
}

Event::KeyType keyOf(uint16_t entry) { return Event::KeyType(entry >> 8); }
uint8_t        modifierOf(uint16_t entry) { return uint8_t(entry & 0xff); }

}

void PaintMeshEditor::LayStk::applyLayout() {
  Widget&       w = *owner();
  const Margin& m = w.margins();
  for(size_t i = 0; i < count(); ++i)
    at(i).setGeometry(m.left, m.top, w.w() - m.left - m.right, w.h() - m.top - m.bottom);
}

PaintMeshEditor::PaintMeshEditor(Workspace& workspace, Settings& settings, std::unique_ptr<ComposeQueue> composer)
  : workspace(workspace), settings(settings), queue(std::move(composer)),
    undoStack(std::make_unique<Action::UndoStack<Paint::PaintMesh>>()) {
  LayerPropertyEdits::Host host;
  host.document = [this] { return document; };
  // The panel's edits never wait for a composition that reads the document: they are held back
  // behind the strokes and steps before them until it is free.
  host.push = [this](std::unique_ptr<Paint::Command> c, bool barrier) { holdCommand(std::move(c), barrier); };
  host.edit = [this](const std::function<void(Paint::PaintMesh&)>& change) {
    if(document != nullptr)
      holdEdit(change);
  };
  host.composing = [this] { return requests.isComposing(); };
  host.closeStep = [this] { holdStepClose(); };
  propertyEdits  = std::make_unique<LayerPropertyEdits>(std::move(host));
  setLayout(new LayStk());
  area               = &addWidget(new CanvasArea(Horizontal));
  area->resizeStatus = [this] { return resizeShown != nullptr ? resizeShown->progress() : -1.f; };
  createCanvas();
  createCanvas();
  canvases[0]->setObjectName("canvas-3d");
  canvases[1]->setObjectName("canvas-uv");
  createTopBar();
  createToolBar();
  applyViewMode(settings.painterMode);
  setupShortcuts();

  shortcutsConnection = settings.shortcutsChanged.connectScoped([this] { reloadShortcuts(); });
  loadedConnection    = workspace.onAssetsLoaded.connectScoped([this] {
    followDocument();
    syncPanels();
    onResultsDelivered();
  });
  deliveredConnection = workspace.onResultsDelivered.connectScoped([this] { onResultsDelivered(); });
  // At once: the document before is gone when the replacement returns.
  replacedConnection = workspace.onDocumentReplaced.connectScoped([this](const ProjectItem& item) {
    if(item == edited)
      followDocument();
  });
  documentJobPoll.timeout.connect([this] { pollDocumentJob(); });
  currentLayerCheck.timeout.connect([this] { followCurrentLayer(); });
  pressStep.timeout.connect([this] {
    pressStep.stop();
    requestCompose(ComposeLevel::Incremental);
  });
  stepRetry.timeout.connect([this] {
    // Started again while the step still has to wait.
    stepRetry.stop();
    updateComposition();
  });
}

PaintMeshEditor::~PaintMeshEditor() {
  // The document outlives the editor: it keeps every stroke the user saw made.
  ending = true;
  // Held edits of a history the user did not keep (a document with no change to save, or one
  // given back to its file) have nothing to wait for, nor has a save, which ends on its own.
  const bool kept = isModified() && edited != ProjectItem() && edited.content<Paint::PaintMesh>() == document;
  if(!kept)
    held.clear();
  // New sizes still being drawn go in with the edits after them: when a project or the program
  // closes, after the user was asked.
  if(kept && resizeProgress != nullptr) {
    while(!queue->isDone(documentJob))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    endDocumentJob();
  }
  pushHeldCommandsAtEnd();
  // A panel still docked no longer reaches this editor.
  releaseProperties();
  // A panel that outlives the editor keeps no pointer into the document or the thumbnails.
  layerActions.reset();
  if(LayerStackEditor* panel = layerPanel()) {
    panel->setPreviews(nullptr);
    panel->setTextureSet(nullptr, 0);
  }
  // The canvases stop reading the composition and the targets before they go.
  for(Canvas3d* c : canvases) {
    c->setComposition(nullptr);
    c->setStrokeTargets({});
    c->setStrokePreview(nullptr);
  }
}

StrokeLife::Host PaintMeshEditor::strokeLifeHost() {
  StrokeLife::Host h;
  h.mayRehearse = [this] {
    return document != nullptr && isVisibleInTree() && mayPrepareStroke(true) && !requests.isBusy();
  };
  h.prepareNextStroke = [this] { prepareNextStroke(); };
  h.nextStrokeRequest = [this] { return nextStrokeRequest(); };
  return h;
}

void PaintMeshEditor::createCanvas() {
  auto& c = area->addWidget(new Canvas3d());
  c.onStrokeProgress.connect([this] {
    showLiveStroke();
    if(nextProgressIsPress) {
      nextProgressIsPress = false;
      pressStep.start(PressStepDelayMs);
      return;
    }
    pressStep.stop();
    requestCompose(ComposeLevel::Incremental);
  });
  c.onStrokeStarted.connect([this] {
    strokes.keepEnded();
    prepareStrokeTargets();
    holdIdleCanvases();
    nextProgressIsPress = true;
  });
  c.onStrokeFinished.connect([this, &c](const Paint::Stroke& s) {
    nextProgressIsPress = false;
    pressStep.stop();
    strokeFinished(s, false);
    holdIdleCanvases();
    // Nothing was painted because the pointer was on another set's part of the mesh: the
    // artist learns which set that is instead of looking for it.
    if(const auto other = c.otherSetUnderStroke(); other && s.points.empty())
      tellOtherSet(*other);
  });
  c.onPointerOver.connect([this, &c](bool over) {
    if(over)
      pointerCanvas = &c;
    else if(pointerCanvas == &c)
      pointerCanvas = nullptr;
    holdIdleCanvases();
  });
  c.onFillFinished.connect([this](const Paint::Stroke& s) { strokeFinished(s, true); });
  // Work nobody sees gives way to the user's: the rehearsal stops at input and at a new size.
  c.onInput.connect([this] { strokes.inputCame(); });
  c.setStrokeTargets(stroke.targets());
  c.setStrokePreview(&strokes.preview());
  c.imageTexture = [this](uint32_t id) { return imageTexture(id); };
  c.onMaterialDropped.connect(
      [this](const ProjectItem& graph, uint64_t set, uint64_t position) { materialDropped(graph, set, position); });
  canvases.push_back(&c);
}

void PaintMeshEditor::createTopBar() {
  bar = &addWidget(new Widget());
  bar->setLayout(Vertical);
  auto& row = bar->addWidget(new Widget());
  // The box and the button take the bar's whole height: inner margins would cut them.
  row.setMargins(0);
  row.setMinimumSize(0, 27);
  row.setSizePolicy(Preferred, Fixed);
  row.setLayout(Horizontal);
  row.addWidget(new Widget());
  viewBox                        = &row.addWidget(new ComboBox());
  std::vector<std::string> names = {"Material"};
  for(uint8_t c = 0; c < TextureChannel::Count; ++c)
    names.emplace_back(channelName(c));
  viewBox->setItems(names);
  viewBox->setCurrentIndex(0);
  viewBox->setMinimumSize(100, 0);
  viewBox->setSizePolicy(Fixed, Fixed);
  // As high as the bar and wide enough for "Displacement", so that no channel's name is cut.
  viewBox->setSizeHint(std::max(viewBox->fittingWidth(), 100), 27);
  viewBox->onItemSelected.connect([this](size_t i) { setViewChannel(i == 0 ? MaterialChannel : uint8_t(i - 1), i); });
  // On a panel like the tool column's: a flat button alone is white on white over the sky.
  auto& backing = row.addWidget(new Panel());
  backing.setMargins(0);
  backing.setLayout(Horizontal);
  backing.setSizeHint(27, 27);
  backing.setSizePolicy(Fixed, Fixed);
  modeButton = &backing.addWidget(makeIconButton(resources().viewport));
  modeButton->setButtonType(WidgetState::T_FlatButton);
  modeButton->onClick.connect([this] { viewModeMenu(); });
  bar->addWidget(new Widget());
}

void PaintMeshEditor::createToolBar() {
  column = &addWidget(new Widget());
  column->setLayout(Vertical);
  column->addWidget(new Widget());
  auto& middle = column->addWidget(new Widget());
  middle.setLayout(Horizontal);
  auto& panel = middle.addWidget(new Panel());
  middle.addWidget(new Widget());
  column->addWidget(new Widget());

  tools = &panel.addWidget(new PaintToolCombo());
  tools->setOrientation(Vertical);
  const Size    stacked = stackedChildrenSize(*tools);
  const Margin& tm      = tools->margins();
  tools->setMinimumSize(stacked.w + tm.left + tm.right, stacked.h + tm.top + tm.bottom);
  tools->setSizePolicy(Fixed, Fixed);
  tools->onBrushChanged.connect([this](const BrushSettings& b) { setBrush(b); });

  panel.setMargins(2);
  panel.setLayout(Vertical);
  const Size inner = stackedChildrenSize(panel);
  panel.setMinimumSize(inner.w + 4, inner.h + 4);
  panel.setSizeHint(inner.w + 4, inner.h + 4);
  panel.setSizePolicy(Fixed, Fixed);
  middle.setSizePolicy(Preferred, Fixed);
  middle.setSizeHint(inner.w + 4, inner.h + 4);
  middle.setMinimumSize(0, inner.h + 4);
}

void PaintMeshEditor::setupShortcuts() {
  static constexpr Event::KeyType toolDefaults[3] = {Event::K_B, Event::K_E, Event::K_F};
  for(uint8_t i = 0; i < 3; ++i) {
    toolKeys[i] = std::make_unique<Shortcut>(*this, 0, toolDefaults[i]);
    toolKeys[i]->onActivated.connect([this, i] { selectTool(i); });
  }
  for(size_t i = 0; i < viewKeys.size(); ++i) {
    // Keys 2 to 8 show the channels, 1 the whole material.
    const bool           whole = i == MaterialChannel;
    const Event::KeyType key   = whole ? Event::K_1 : Event::KeyType(Event::K_2 + i);
    viewKeys[i]                = std::make_unique<Shortcut>(*this, 0, key);
    const uint8_t channel      = whole ? MaterialChannel : uint8_t(i);
    const size_t  box          = whole ? 0 : i + 1;
    viewKeys[i]->onActivated.connect([this, channel, box] { setViewChannel(channel, box); });
  }
}

void PaintMeshEditor::reloadShortcuts() {
  for(size_t i = 0; i < toolKeys.size(); ++i) {
    const uint16_t e = settings.shortcuts[SA_BrushTool + i];
    toolKeys[i]->setModifier(modifierOf(e));
    toolKeys[i]->setKey(keyOf(e));
  }
  for(size_t i = 0; i < viewKeys.size(); ++i) {
    const uint16_t e = settings.shortcuts[viewAction(i)];
    viewKeys[i]->setModifier(modifierOf(e));
    viewKeys[i]->setKey(keyOf(e));
  }
}

std::string PaintMeshEditor::title() const { return edited.name(); }

std::unique_ptr<BaseEditor::BaseTool> PaintMeshEditor::createTool(uint8_t kind) {
  if(kind == ToolWindow::Properties)
    return createPropertiesTool();
  if(kind != ToolWindow::TextureSet && kind != ToolWindow::Layers)
    return nullptr;
  auto tool = std::make_unique<BaseTool>();
  tool->setLayout(Vertical);
  if(kind == ToolWindow::Layers) {
    // A second panel replaces the first: its actions go before it is forgotten.
    layerActions.reset();
    auto& panel  = tool->addWidget(new LayerStackEditor());
    layers       = &panel;
    layerActions = std::make_unique<LayerStackActions>(panel, layerHost());
    if(document != nullptr) {
      panel.setTextureSet(&document->textureSets[currentSet()], currentSet());
      showPreviews();
    }
    return tool;
  }
  textureSets = &tool->addWidget(new TextureSetList());
  textureSets->onCurrentChanged.connect([this] { syncPanels(); });
  // The new sizes go behind the strokes still held back, and wait for the document, not the window.
  textureSets->writeSets = [this](const std::vector<Paint::TextureSetResize::Size>& sizes) {
    if(document == nullptr)
      return false;
    holdEdit([this, sizes](Paint::PaintMesh& doc) { resizeSets(doc, sizes); });
    return true;
  };
  textureSets->onSetsChanged.connect([this] {
    markChangedWithoutStep();
    requestCompose(ComposeLevel::Full);
  });
  return tool;
}

LayerStackActions::Host PaintMeshEditor::layerHost() {
  LayerStackActions::Host h;
  h.document    = [this] { return document; };
  h.currentSet  = [this] { return currentSet(); };
  h.apply       = [this](std::unique_ptr<Paint::Command> c, bool barrier) { applyCommand(std::move(c), barrier); };
  h.applyUnseen = [this](std::unique_ptr<Paint::Command> c, bool barrier) {
    // Within an action, its end reports the change.
    if(pushCommand(std::move(c), barrier) && writing == nullptr)
      changed();
  };
  h.closeStep = [this] { holdStepClose(); };
  h.edit      = [this](const std::function<void(Paint::PaintMesh&)>& fn) {
    if(document != nullptr)
      holdEdit(fn);
  };
  h.compose   = [this](ComposeLevel l) { requestCompose(l); };
  h.selectSet = [this](uint64_t set) {
    if(textureSets != nullptr)
      textureSets->setCurrent(set);
  };
  h.selectionChanged = [this] { syncPanels(); };
  h.whenWritable     = [this](std::function<void()> change) { holdAction(std::move(change)); };
  h.afterwards       = [this](std::function<void()> then) {
    if(writing != nullptr)
      afterAction.push_back(std::move(then));
    else
      then();
  };
  return h;
}

LayerStackEditor* PaintMeshEditor::layerPanel() const { return static_cast<LayerStackEditor*>(layers.get()); }

void PaintMeshEditor::materialDropped(const ProjectItem& graph, uint64_t set, uint64_t position) {
  if(layerActions != nullptr && layerPanel() != nullptr)
    layerActions->addMaterialLayer(graph, set, position);
}

std::unique_ptr<BaseEditor::BaseTool> PaintMeshEditor::createPropertiesTool() {
  // One panel at a time: a new dock takes the edits from the one before.
  releaseProperties();
  auto tool = std::make_unique<BaseTool>();
  tool->setLayout(Vertical);
  auto& panel = tool->addWidget(new LayerProperties());
  // The dock's column keeps the width the panel needs.
  tool->setMinimumSize(panel.minSize().w + tool->margins().xMargin(), 0);
  panel.addImage     = [this](const Pixmap& image) { return addImage(image); };
  panel.imageTexture = [this](uint32_t id) { return imageTexture(id); };
  // A value changes one effect of the current set: composing that set is enough.
  propertyEdits->connect(panel, [this] {
    requestCompose(ComposeLevel::Incremental);
    changed();
  });
  brushConnection = panel.onBrushChanged.connectScoped([this](const BrushSettings& b) { setBrush(b); });
  properties      = &panel;
  panel.setBrush(brushRecord);
  showVertexColors();
  updateProperties();
  return tool;
}

void* PaintMeshEditor::requestContent(const ProjectItem& it) { return it.content<Paint::PaintMesh>(); }

bool PaintMeshEditor::open(const ProjectItem& it) {
  Paint::PaintMesh* mesh = it.content<Paint::PaintMesh>();
  if(mesh == nullptr)
    return false;
  // The edits held back for the document before go in first, without the window waiting.
  if(!(it == edited) && (isDocumentJobRunning() || !held.push(false))) {
    openAfterHeld = it;
    held.retryLater();
    return true;
  }
  openAfterHeld = ProjectItem();
  // The history of another document does not apply to this one.
  if(!(it == edited) && edited != ProjectItem()) {
    undoStack          = std::make_unique<Action::UndoStack<Paint::PaintMesh>>();
    changedWithoutStep = false;
  }
  edited   = it;
  document = mesh;
  // Queued before the document's composition, so that it is done when the next stroke is
  // prepared at that composition's delivery.
  stroke.buildPipelines(*queue);
  if(textureSets != nullptr) {
    textureSets->setItem(edited);
    textureSets->setCurrent(0);
    const auto& sets  = document->textureSets;
    const auto  first = std::find_if(sets.begin(), sets.end(), [](const Paint::TextureSet& s) { return s.used != 0; });
    if(first != sets.end())
      textureSets->setCurrent(uint64_t(first - sets.begin()));
  }
  for(Canvas3d* c : canvases)
    c->setMesh(document);
  if(LayerStackEditor* panel = layerPanel())
    panel->setPreviews(nullptr);
  syncPanels();
  setBrush(BrushSettings{});
  // The opening's composition also makes what the first stroke starts from, as a stroke's end
  // does: no composition of its own follows it.
  prepareWithComposition = true;
  strokes.rehearseAfterOpening();
  requestCompose(ComposeLevel::Full);
  return true;
}

void PaintMeshEditor::save() {
  held.push(true);
  // A write that failed leaves the document unsaved, so that closing still asks.
  if(saveItem(edited)) {
    undoStack->markSaved();
    changedWithoutStep = false;
  }
  changed();
}

bool PaintMeshEditor::saveWhenReady() {
  // After the running save or resize, and the edits held behind it.
  if(isDocumentJobRunning()) {
    saveAfterHeld = true;
    held.retryLater();
    return true;
  }
  // With edits held back while a composition reads the document, the save writes the document
  // once they are in, as the user left it, and the window does not wait for them meanwhile.
  if(laterIfHeld(saveAfterHeld))
    return true;
  return startSave();
}

bool PaintMeshEditor::startSave() {
  std::shared_ptr<SaveJob> job = queue->postSave(edited);
  if(job == nullptr) {
    save();
    return false;
  }
  // Every edit since the save was asked for is held back until it ends: the history is what it
  // wrote, and those edits stay unsaved after it.
  saving = true;
  waitForDocumentJob(job, [this, job] {
    saving = false;
    if(job->saved()) {
      undoStack->markSaved();
      changedWithoutStep = false;
    }
    setSaveOutcome(job->saved(), job->report());
    // The editor's end reports nothing, and a save asked for meanwhile tells its own end.
    if(ending || saveAfterHeld)
      return;
    changed();
    saveEnded();
  });
  return true;
}

void PaintMeshEditor::resizeSets(Paint::PaintMesh& doc, const std::vector<Paint::TextureSetResize::Size>& sizes) {
  auto resize = std::make_shared<Paint::TextureSetResize>(sizes);
  if(!resize->changesAnything(doc))
    return;
  std::shared_ptr<TextureSetResizeJob> job = queue->postResize(edited, resize);
  if(job == nullptr) {
    // No worker: drawn here.
    BrushExec exec(resources());
    resize->replay(exec, doc);
    resize->apply(doc);
    return;
  }
  waitForDocumentJob(job, [this, job, resize] {
    resizeProgress.reset();
    if(!job->replayed()) {
      resizeShown.reset();
      area->update();
      Tempest::Log::e("the texture sets of \"", edited.name(), "\" could not be redrawn at their new sizes");
      return;
    }
    // First of the held edits: the ones made meanwhile were made over the new sizes. The bar
    // stays until a composition of the new images is shown (showResizedSets).
    HeldEdits::Entry entry;
    entry.kind = HeldEdits::Entry::Edit;
    entry.edit = [this, resize](Paint::PaintMesh& m) {
      resize->apply(m);
      resizeTaken = true;
    };
    held.holdFirst(std::move(entry));
    requests.raise(ComposeLevel::Full);
  });
  resizeShown    = resize;
  resizeProgress = std::move(resize);
  area->update();
}

void PaintMeshEditor::showResizedSets() {
  afterResize.reset();
  resizeShown.reset();
  area->update();
}

void PaintMeshEditor::waitForDocumentJob(std::shared_ptr<BaseWorker::Job> job, std::function<void()> then) {
  documentJob      = std::move(job);
  afterDocumentJob = std::move(then);
  documentJobPoll.start(DocumentJobPollMs);
}

void PaintMeshEditor::endDocumentJob() {
  documentJobPoll.stop();
  documentJob.reset();
  const std::function<void()> then = std::move(afterDocumentJob);
  afterDocumentJob                 = nullptr;
  if(then)
    then();
}

void PaintMeshEditor::pollDocumentJob() {
  if(documentJob == nullptr || !queue->isDone(documentJob))
    return;
  endDocumentJob();
  // The held edits go in now, or on the retry's turns while a composition reads the document;
  // then what waited for them.
  if(!held.empty())
    held.retryLater();
  held.retry();
}

bool PaintMeshEditor::laterIfHeld(bool& after) {
  if(held.push(false))
    return false;
  after = true;
  held.retryLater();
  return true;
}

void PaintMeshEditor::markChangedWithoutStep() {
  if(changedWithoutStep)
    return;
  changedWithoutStep = true;
  changed();
}

bool PaintMeshEditor::isModified() const {
  // A running save counts as done: the mark and the close question concern what came after it.
  const HistoryAfterHeld h = historyAfterHeld(saving);
  return (changedWithoutStep && !saving) || h.changedWithoutStep || h.savedDistance != 0;
}

bool PaintMeshEditor::canUndo() const { return document != nullptr && historyAfterHeld().undoSteps > 0; }

bool PaintMeshEditor::canRedo() const { return document != nullptr && historyAfterHeld().redoSteps > 0; }

PaintMeshEditor::HistoryAfterHeld PaintMeshEditor::historyAfterHeld(bool sinceRunningSave) const {
  using Stack = Action::UndoStack<Paint::PaintMesh>;
  HistoryAfterHeld h{undoStack->undoSteps(), undoStack->redoSteps(), sinceRunningSave ? 0 : undoStack->savedDistance(),
                     false};
  const auto       move = [&](int64_t by) {
    if(h.savedDistance != Stack::Unreachable)
      h.savedDistance += by;
  };
  // A held push right after one without a barrier joins its step as the stack would (never the
  // step of the saved state). A first held push that the stack merges into its own open step is
  // counted as a step: the last queued undo then does nothing.
  bool joins = false;
  for(const HeldEdits::Entry& c : held.entries()) {
    switch(c.kind) {
    // A panel's action is counted as the step it pushes when its guards let it through.
    case HeldEdits::Entry::Push:
    case HeldEdits::Entry::Action:
      if(!joins || h.savedDistance == 0) {
        ++h.undoSteps;
        if(h.savedDistance < 0)
          h.savedDistance = Stack::Unreachable;
        else
          move(1);
      }
      h.redoSteps = 0;
      joins       = !c.barrier;
      break;
    case HeldEdits::Entry::Undo:
      if(h.undoSteps > 0) {
        --h.undoSteps;
        ++h.redoSteps;
        move(-1);
      }
      break;
    case HeldEdits::Entry::Redo:
      if(h.redoSteps > 0) {
        --h.redoSteps;
        ++h.undoSteps;
        move(1);
      }
      break;
    case HeldEdits::Entry::CloseStep:
      joins = false;
      break;
    case HeldEdits::Entry::Edit:
      h.changedWithoutStep = true;
      break;
    case HeldEdits::Entry::AddImage: // what names the image is the change
      break;
    }
  }
  return h;
}

void PaintMeshEditor::undo() { stepHistory(true); }

void PaintMeshEditor::redo() { stepHistory(false); }

void PaintMeshEditor::stepHistory(bool undoing) {
  if(document == nullptr)
    return;
  // The stroke the preview shows is no longer what the user looks at once the step is taken.
  hideLiveStroke();
  strokes.hideKept();
  HeldEdits::Entry step;
  step.kind = undoing ? HeldEdits::Entry::Undo : HeldEdits::Entry::Redo;
  held.hold(std::move(step));
  requestCompose(ComposeLevel::Full);
  changed();
}

void PaintMeshEditor::exportItem() {
  // The export reads what the user made: with edits still held back for the document, the
  // dialog opens once they are in, without the window waiting for them.
  if(laterIfHeld(exportAfterHeld))
    return;
  if(const Proj::ProjectSettings* s = edited.projectSettings())
    ExportDialog::execModal(edited, *s);
}

void PaintMeshEditor::dragOver(DropOverEvent& e) { acceptProjectItems(e); }

void PaintMeshEditor::dropEvent(DropOverEvent& e) {
  const std::optional<ProjectItem> dropped = droppedItem(e.widget());
  if(!dropped || dropped->kind() != AssetKind::Environment) {
    e.ignore();
    return;
  }
  for(Canvas3d* c : canvases)
    c->setEnvironment(*dropped);
  e.accept();
}

bool PaintMeshEditor::pushCommand(std::unique_ptr<Paint::Command> command, bool barrier) {
  if(document == nullptr)
    return false;
  if(writing == nullptr)
    return holdCommand(std::move(command), barrier);
  // The panels follow once the action has let the document go.
  undoStack->push(*writing, std::move(command), barrier);
  return true;
}

bool PaintMeshEditor::holdCommand(std::unique_ptr<Paint::Command> command, bool barrier) {
  if(document == nullptr)
    return false;
  HeldEdits::Entry entry;
  entry.command = std::move(command);
  entry.barrier = barrier;
  held.hold(std::move(entry));
  return true;
}

void PaintMeshEditor::holdEdit(std::function<void(Paint::PaintMesh&)> change) {
  if(writing != nullptr) {
    change(*writing);
    editedInAction = true;
    return;
  }
  HeldEdits::Entry entry;
  entry.kind = HeldEdits::Entry::Edit;
  entry.edit = std::move(change);
  held.hold(std::move(entry));
}

void PaintMeshEditor::holdStepClose() {
  // The stack's own state, not the document: nothing to wait for unless pushes are held before it.
  if(held.empty()) {
    undoStack->closeStep();
    return;
  }
  HeldEdits::Entry entry;
  entry.kind = HeldEdits::Entry::CloseStep;
  held.append(std::move(entry));
}

void PaintMeshEditor::holdAction(std::function<void()> action) {
  // Without a document the action finds nothing to change; within one it is part of it.
  if(document == nullptr || writing != nullptr) {
    action();
    return;
  }
  HeldEdits::Entry entry;
  entry.kind    = HeldEdits::Entry::Action;
  entry.barrier = true;
  entry.action  = std::move(action);
  held.hold(std::move(entry));
  // What the action asked to compose, once it has run.
  updateComposition();
}

uint32_t PaintMeshEditor::addImage(const Pixmap& image) {
  if(document == nullptr || image.isEmpty())
    return 0;
  if(const uint32_t id = document->findImage(image); id != 0)
    return id;
  uint32_t last = uint32_t(document->images().size());
  for(const HeldEdits::Entry& h : held.entries())
    if(h.kind == HeldEdits::Entry::AddImage) {
      last = h.imageId;
      if(Paint::PaintMesh::samePixels(h.image, image))
        return h.imageId;
    }
  HeldEdits::Entry entry;
  entry.kind    = HeldEdits::Entry::AddImage;
  entry.image   = image;
  entry.texture = resources().device.texture(image, true);
  entry.imageId = last + 1;
  held.hold(std::move(entry));
  return last + 1;
}

HeldEdits::Host PaintMeshEditor::heldHost() {
  HeldEdits::Host h;
  h.visit = [this](const std::function<void(Paint::PaintMesh&)>& write, bool wait) {
    return edited.visit<Paint::PaintMesh>(write, wait ? ProjectItem::Write : ProjectItem::TryWrite);
  };
  h.apply   = [this](HeldEdits::Entry& entry, Paint::PaintMesh& doc) { return applyHeld(entry, doc); };
  h.applied = [this] { followHeld(); };
  // A running save writes the history as it stood when it was asked for; new sizes go in first.
  h.blocked = [this] { return isDocumentJobRunning(); };
  h.drained = [this] { heldDrained(); };
  return h;
}

bool PaintMeshEditor::applyHeld(HeldEdits::Entry& h, Paint::PaintMesh& doc) {
  using Entry = HeldEdits::Entry;
  switch(h.kind) {
  case Entry::Push:
    undoStack->push(doc, std::move(h.command), h.barrier);
    return false;
  case Entry::Undo:
    heldEffects.stepped = true;
    undoStack->undo(doc);
    return false;
  case Entry::Redo:
    heldEffects.stepped = true;
    undoStack->redo(doc);
    return false;
  case Entry::CloseStep:
    undoStack->closeStep();
    return false;
  case Entry::Edit:
    heldEffects.changedDoc = true;
    h.edit(doc);
    // An edit a worker finishes (new texture-set sizes): the entries after it wait for it.
    return isDocumentJobRunning();
  case Entry::AddImage:
    if(doc.addImage(h.image, std::move(h.texture)) != h.imageId)
      throw std::logic_error("a brush image did not get the id its strokes name");
    return false;
  case Entry::Action: {
    heldEffects.acted = true;
    const WritingScope scope(writing, doc);
    h.action();
    // Its follow-ups see the document as it left it, not as the entries after it leave it.
    return true;
  }
  }
  return false;
}

void PaintMeshEditor::followHeld() {
  const HeldEffects done = heldEffects;
  heldEffects            = {};
  if(done.changedDoc || editedInAction)
    markChangedWithoutStep();
  editedInAction = false;
  // From the editor's end the panels may be gone already (a tab's tools go before its editor),
  // and the editor's end reports what it applied itself.
  if(ending)
    return;
  // The panel shows the same set, so only its rows and selection need to follow the tree.
  // The panel rebuilt its rows when its signal returned, which for a held action was before it ran.
  if(LayerStackEditor* panel = layerPanel(); (done.stepped || done.acted) && panel != nullptr) {
    panel->clampSelection();
    panel->rebuildRows();
  }
  syncPanels();
  std::vector<std::function<void()>> then = std::move(afterAction);
  afterAction.clear();
  for(const std::function<void()>& f : then)
    f();
  // Whoever shows the editor's state asks again.
  if(done.stepped || done.acted)
    changed();
}

void PaintMeshEditor::heldDrained() {
  updateComposition();
  if(openAfterHeld != ProjectItem()) {
    const ProjectItem next = openAfterHeld;
    open(next);
  }
  if(saveAfterHeld) {
    saveAfterHeld = false;
    if(!startSave())
      saveEnded();
  }
  if(exportAfterHeld) {
    exportAfterHeld = false;
    exportItem();
  }
}

void PaintMeshEditor::pushHeldCommandsAtEnd() noexcept {
  try {
    held.push(true);
  } catch(const std::exception& e) {
    Tempest::Log::e("the strokes held back for the document were lost: ", e.what());
  } catch(...) {
    Tempest::Log::e("the strokes held back for the document were lost");
  }
}

void PaintMeshEditor::applyCommand(std::unique_ptr<Paint::Command> command, bool barrier) {
  if(!pushCommand(std::move(command), barrier))
    return;
  requestCompose(ComposeLevel::Full);
  if(writing == nullptr)
    changed();
}

void PaintMeshEditor::requestCompose(ComposeLevel l) {
  requests.raise(l);
  // A held action posts nothing while it holds the document: the composition follows it.
  if(writing == nullptr)
    updateComposition();
}

void PaintMeshEditor::updateComposition() {
  if(document == nullptr || !requests.isDue())
    return;
  // A composition posted now would miss the held-back strokes: it waits until they are in.
  if(!held.push(false))
    return;
  const bool stroking =
      std::any_of(canvases.begin(), canvases.end(), [](const Canvas3d* c) { return c->isStrokeActive(); });
  if(stroking && holdStepForFrames())
    return;
  if(ResultCache* cache = ResultCache::instance())
    cache->setCurrentItem(edited);
  ComposeQueue::Request r;
  r.item    = edited;
  r.address = selection();
  r.brush   = brushRecord;
  r.strokes = stroking ? &stroke.targets() : nullptr;
  r.exec    = &canvases[0]->brushExec();
  if(stroking)
    r.progress = stroke.nextStep(brushRecord, r.address);
  else
    // After a stroke the composition also makes what the next stroke starts from, which would
    // otherwise cost a second one once it is delivered (prepareNextStroke).
    r.prepareNext = prepareWithComposition && mayPrepareStroke(true);
  const std::shared_ptr<BaseWorker::Job> posted = requests.post(r, stroking);
  if(posted != nullptr && !stroking)
    prepareWithComposition = false;
  // Nothing posted (the mesh is loading): the request waits for the next delivery.
  if(posted != nullptr && stroking) {
    strokes.stepRequested(r.progress.changed);
    stroke.stepPosted(r.progress, brushRecord, r.address);
  }
  if(posted != nullptr)
    strokes.posted(posted);
  if(posted != nullptr && resizeTaken) {
    resizeTaken = false;
    afterResize = posted;
  }
}

bool PaintMeshEditor::holdStepForFrames() {
  if(!queue->windowHasFramesDue(canvases[0]->brushExec()))
    return false;
  if(!stepRetry.isRunning())
    stepRetry.start(StepRetryMs);
  return true;
}

void PaintMeshEditor::onResultsDelivered() {
  followDocument();
  // Before anything is asked for again: a request takes the stroke as it is then.
  strokes.beforeDelivery(composition, edited.content<ItemContent::ComposedSets>());
  // The job that held the document may be the one just delivered.
  held.push(false);
  // Taken before the composition is shown: a job that ends meanwhile is shown at the delivery
  // that brings its result, not counted as shown at this one.
  const std::shared_ptr<BaseWorker::Job> delivered = requests.takeDelivered();
  showComposition();
  if(delivered != nullptr) {
    if(delivered == requests.thumbnailJob())
      showPreviews();
    strokes.delivered(delivered);
    if(afterResize != nullptr && delivered == afterResize)
      showResizedSets();
  }
  updateProperties();
  updateComposition();
  prepareNextStroke();
  strokes.rehearseWhenIdle();
}

void PaintMeshEditor::broughtToFront() {
  // Only the stroke targets: a stroke may start at once, and the blend and composition of a
  // preparation queued now would put a whole blend and a composition's pieces on the GPU's one
  // queue ahead of its first frames. The stroke's first step composes what it needs; its end
  // prepares the next one (updateComposition).
  if(mayPrepareStroke() && !strokes.preview().isShown())
    prepareStrokeTargets();
  strokes.rehearseWhenIdle();
}

bool PaintMeshEditor::mayPrepareStroke(bool beforePipelines) const {
  const bool stroking =
      std::any_of(canvases.begin(), canvases.end(), [](const Canvas3d* c) { return c->isStrokeActive(); });
  return document != nullptr && isVisibleInTree() && !stroking && held.empty() && !isDocumentJobRunning() &&
         (beforePipelines || stroke.pipelinesReady(*queue));
}

ComposeQueue::Request PaintMeshEditor::nextStrokeRequest() {
  ComposeQueue::Request r;
  r.item    = edited;
  r.address = selection();
  r.brush   = brushRecord;
  r.exec    = &canvases[0]->brushExec();
  return r;
}

void PaintMeshEditor::prepareNextStroke() {
  if(!mayPrepareStroke() || requests.isBusy() || strokes.preview().isShown())
    return;
  prepareStrokeTargets();
  queue->prepareStroke(nextStrokeRequest());
}

void PaintMeshEditor::followDocument() {
  if(edited == ProjectItem())
    return;
  Paint::PaintMesh* now = edited.content<Paint::PaintMesh>();
  if(now == document)
    return;
  // The item's document was replaced (a reload, or another tab dropped its changes): the
  // history describes a document that no longer exists.
  document = now;
  if(isDocumentJobRunning()) {
    // What a save or a resize of the document before would do at its end concerns that one.
    saving           = false;
    saveAfterHeld    = false;
    afterDocumentJob = [this] {
      resizeProgress.reset();
      showResizedSets();
    };
  }
  undoStack = std::make_unique<Action::UndoStack<Paint::PaintMesh>>();
  held.clear();
  changedWithoutStep = false;
  // New sizes drawn for the document replaced no longer go in.
  resizeTaken = false;
  if(resizeProgress == nullptr)
    showResizedSets();
  hideLiveStroke();
  strokes.hideKept();
  for(Canvas3d* c : canvases)
    c->setMesh(document);
  if(textureSets != nullptr)
    textureSets->setItem(edited);
  syncPanels();
  requestCompose(ComposeLevel::Full);
  changed();
}

void PaintMeshEditor::showComposition() {
  // The delivered sets replace the ones before: the pointers are taken again at every delivery.
  const auto* sets = edited == ProjectItem() ? nullptr : edited.content<ItemContent::ComposedSets>();
  if(sets == nullptr)
    return;
  composition.clear();
  for(const auto& s : *sets)
    composition.push_back(s.get());
  for(Canvas3d* c : canvases)
    c->setComposition(&composition);
  // The views are drawn, the stroke in progress laid over the new composition, at the next
  // frame: ask for one.
  update();
}

void PaintMeshEditor::showPreviews() {
  LayerStackEditor*                       panel = layerPanel();
  const std::shared_ptr<BaseWorker::Job>& job   = requests.thumbnailJob();
  if(panel == nullptr || job == nullptr)
    return;
  panel->setPreviews(static_cast<const PreviewSet*>(job->outputFor(contentTypeId<PreviewSet>())));
}

uint64_t PaintMeshEditor::currentSet() const {
  const uint64_t chosen = textureSets != nullptr ? textureSets->current() : 0;
  if(document == nullptr || document->textureSets.empty())
    return chosen;
  return std::min<uint64_t>(chosen, document->textureSets.size() - 1);
}

Paint::EffectAddress PaintMeshEditor::selection() const {
  Paint::EffectAddress a;
  if(const LayerStackEditor* panel = layerPanel())
    a = panel->selection();
  else
    a = Paint::EffectAddress{0, 0, 0, 0};
  a.set = currentSet();
  return a;
}

LayerProperties* PaintMeshEditor::layerProperties() const { return static_cast<LayerProperties*>(properties.get()); }

void PaintMeshEditor::releaseProperties() {
  LayerProperties* panel = layerProperties();
  if(panel == nullptr)
    return;
  propertyEdits->disconnect();
  brushConnection     = {};
  panel->addImage     = nullptr;
  panel->imageTexture = nullptr;
  properties          = nullptr;
  // The panel lives on in its dock: it keeps no effect of a document it no longer follows,
  // which its own delivery hook would otherwise read.
  panel->setEffect(nullptr, nullptr);
}

void PaintMeshEditor::updateProperties() {
  LayerProperties* panel = layerProperties();
  if(panel == nullptr)
    return;
  if(document == nullptr) {
    panel->setEffect(nullptr, nullptr);
    return;
  }
  const Paint::EffectAddress       at     = selection();
  Paint::Effect*                   effect = document->findEffect(at);
  Paint::Layer*                    layer  = effect != nullptr ? document->layerAt(at.set, at.layer) : nullptr;
  const LayerProperties::Delegate* shown  = panel->currentDelegate();
  if(shown != nullptr && effect != nullptr && shown->effect() == effect && shown->layer() == layer)
    panel->refresh(document);
  else
    panel->setEffect(layer, effect);
}

void PaintMeshEditor::showVertexColors() {
  LayerProperties* panel = layerProperties();
  if(panel == nullptr || document == nullptr)
    return;
  // The colour-ID arguments of smart masks choose among the colours of the set's material.
  std::vector<Vec3> colors;
  const uint64_t    set = currentSet();
  if(set < document->mesh.materials.size())
    for(const Mesh::Color& c : document->mesh.materials[set].vertexColors)
      colors.push_back(Vec3{c.r, c.g, c.b});
  panel->setVertexColors(colors);
}

void PaintMeshEditor::syncPanels() {
  if(document == nullptr) {
    updateProperties();
    return;
  }
  const uint64_t set = currentSet();
  if(LayerStackEditor* panel = layerPanel(); panel != nullptr && !document->textureSets.empty())
    panel->setTextureSet(&document->textureSets[set], set);
  showVertexColors();
  // After the layer panel: another texture set moves its selection, which the properties show.
  updateProperties();
  const Paint::Effect* effect    = document->findEffect(selection());
  const bool           paintable = dynamic_cast<const Paint::PaintEffect*>(effect) != nullptr;
  const bool           solo      = textureSets != nullptr && textureSets->isSolo();
  for(Canvas3d* c : canvases) {
    c->setSoloSet(c->viewMode() == MeshView::ModeUv || solo ? set : MeshPicker::AllSets);
    c->setTextureSet(set);
    c->setPaintable(paintable);
  }
  // From the event loop: the panels follow the document from within its write visit too.
  if(!currentLayerCheck.isRunning())
    currentLayerCheck.start(1);
}

void PaintMeshEditor::followCurrentLayer() {
  currentLayerCheck.stop();
  if(document == nullptr)
    return;
  // Another layer became current: the composition asked for now keeps what lies below it, so
  // that a stroke on it starts from there.
  const Paint::EffectAddress at = selection();
  if(at.set != requests.composedFor().set || at.layer != requests.composedFor().layer)
    requestCompose(ComposeLevel::Incremental);
  else
    prepareNextStroke();
}

void PaintMeshEditor::prepareStrokeTargets() {
  if(document == nullptr || document->textureSets.empty())
    return;
  targetsSet = currentSet();
  stroke.prepareTargets(document->textureSets[targetsSet], [this] { hideLiveStroke(); });
  for(Canvas3d* c : canvases)
    c->setStrokeTargets(stroke.targets(), stroke.changedTexels(), stroke.inkedTexels());
  strokes.targetsPrepared();
}

void PaintMeshEditor::showLiveStroke() {
  const Paint::Effect* effect = document != nullptr ? document->findEffect(selection()) : nullptr;
  if(dynamic_cast<const Paint::PaintMaterialEffect*>(effect) == nullptr)
    return;
  strokes.show(currentSet(), brushRecord);
}

void PaintMeshEditor::hideLiveStroke() { strokes.hide(); }

void PaintMeshEditor::holdIdleCanvases() {
  const auto painted =
      std::find_if(canvases.begin(), canvases.end(), [](const Canvas3d* c) { return c->isStrokeActive(); });
  const Canvas3d* active = painted != canvases.end() ? *painted : pointerCanvas;
  for(Canvas3d* c : canvases)
    c->holdRedraws(active != nullptr && c != active);
}

void PaintMeshEditor::strokeFinished(const Paint::Stroke& stroke, bool fill) {
  if(!fill)
    strokes.ended();
  if(document == nullptr)
    return;
  if(fill && stroke.regions.empty())
    return;
  const Paint::EffectAddress at     = selection();
  Paint::Effect*             effect = document->findEffect(at);
  // Edits still held back may paint what this stroke erases: only the document as it stands
  // without them tells that a stroke changes nothing.
  const auto* material       = dynamic_cast<const Paint::PaintMaterialEffect*>(effect);
  const bool  changesNoPixel = material != nullptr && held.empty() && material->leavesImagesAsTheyAre(stroke);
  if((!fill && stroke.points.empty()) || changesNoPixel) {
    // Nothing changed (also when the canvas drew nothing of a stroke on another set's part of
    // the mesh, or an eraser went over a layer never painted): the document is not touched, and
    // the live stroke has nothing to show.
    hideLiveStroke();
    prepareNextStroke();
    update();
    return;
  }
  // No step of this stroke follows: its blend goes before the stroke is drawn into the document.
  PaintWorker::releaseStrokeBlend();
  // What the canvas drew of the stroke: the command lays it over the images as it is, instead of
  // drawing every dab again on the GPU's one queue, where the next press would wait behind it.
  Paint::DrawnFootprints drawn;
  if(!fill && !canvases.empty())
    drawn = this->stroke.copyDrawn(canvases[0]->brushExec(), targetsSet);
  // The live stroke stays shown from them if the next stroke begins before its composition.
  strokes.endedWith(drawn);
  std::unique_ptr<Paint::Command> command;
  if(dynamic_cast<Paint::PaintMaskEffect*>(effect) != nullptr)
    command = std::make_unique<Paint::CmdChangeMask>(resources(), workspace.onTexturesReplacing, stroke, at,
                                                     std::move(drawn));
  else if(dynamic_cast<Paint::PaintMaterialEffect*>(effect) != nullptr)
    command = std::make_unique<Paint::CmdChangeMaterial>(resources(), workspace.onTexturesReplacing, stroke, at,
                                                         std::move(drawn));
  if(const std::string why = strokeRefusal(*document, at); command == nullptr && !why.empty())
    tellAfterRelease(*this, why);
  // The paint worker may be composing from the document: the stroke waits for it, not the window.
  // Its composition also prepares the next stroke, which then costs no composition of its own.
  if(command != nullptr && holdCommand(std::move(command), true)) {
    prepareWithComposition = true;
    requestCompose(ComposeLevel::Full);
  }
  for(Canvas3d* c : canvases)
    c->invalidateView();
  update();
  changed();
}

void PaintMeshEditor::tellOtherSet(uint64_t set) {
  std::string name;
  if(document != nullptr && set < document->textureSets.size())
    name = document->textureSets[set].name;
  StrokeLife::tellOtherSet(name, *this);
}

Texture2d PaintMeshEditor::imageTexture(uint32_t id) const {
  // A brush image still held back already has its texture.
  for(const HeldEdits::Entry& h : held.entries())
    if(h.kind == HeldEdits::Entry::AddImage && h.imageId == id)
      return h.texture;
  Texture2d tex;
  edited.visit<Paint::PaintMesh>([&](Paint::PaintMesh& m) { tex = m.image(id, resources().fallbackWhite); });
  return tex;
}

void PaintMeshEditor::setBrush(const BrushSettings& b) {
  brushRecord = b;
  for(Canvas3d* c : canvases)
    c->setBrush(b);
  tools->setBrush(b);
  // The panel stops at an equal record, so its echo ends here.
  if(LayerProperties* panel = layerProperties())
    panel->setBrush(b);
  // Another tool or other channels: the next stroke's blend is made again.
  prepareNextStroke();
}

void PaintMeshEditor::selectTool(uint8_t tool) {
  BrushSettings b = tools->brush();
  b.tool          = tool;
  setBrush(b);
}

void PaintMeshEditor::setViewChannel(uint8_t channel, size_t boxIndex) {
  for(Canvas3d* c : canvases)
    c->setViewChannel(channel);
  viewBox->setCurrentIndex(boxIndex);
}

void PaintMeshEditor::setViewMode(uint8_t mode) { applyViewMode(mode); }

void PaintMeshEditor::applyViewMode(uint8_t mode) {
  canvases[0]->setVisible(mode != Settings::UvCanvas);
  canvases[1]->setVisible(mode != Settings::MeshCanvas);
  canvases[0]->setViewMode(MeshView::Mode3d);
  canvases[1]->setViewMode(MeshView::ModeUv);
  syncPanels();
}

void PaintMeshEditor::chooseViewMode(uint8_t mode) {
  applyViewMode(mode);
  settings.setPainterMode(mode);
}

void PaintMeshEditor::viewModeMenu() {
  Menu        menu;
  const char* names[3] = {"3d/2d", "3d only", "2d only"};
  for(uint8_t m = 0; m < 3; ++m)
    menu.addItem(names[m]).onActivated.connect([this, m] { chooseViewMode(m); });
  menu.exec(*modeButton, Point{0, modeButton->h()});
}
