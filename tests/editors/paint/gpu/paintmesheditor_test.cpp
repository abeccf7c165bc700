// The paint-mesh editor's protocol with its compose jobs finished by hand: compose levels,
// stroke commands, open, stroke targets, keys, tools, view modes and pointer input.

#include "tests/editors/paint/gpu/editorfixture.h"

#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "editors/paint/layerproperties.h"
#include "editors/paint/layerstackeditor.h"
#include "gpu/resources.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/painteffect.h"
#include "paint/strokecommands.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listview.h"
#include "ui/widgets/dragdrop.h"
#include "ui/widgets/projectitemview.h"
#include "ui/window/dialogs/exportdialog.h"
#include "ui/window/questionbox.h"
#include "ui/window/toolwindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tempest;
using PaintEditorTest::EditorTest;
using PaintEditorTest::HeldDocument;

namespace {

std::string fileText(const std::filesystem::path& p) {
  std::ifstream     f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}

TEST_F(EditorTest, ThreeRequestsWhileAJobIsPendingPostOnceAfterDelivery) {
  struct Case {
      const char*               name;
      std::vector<ComposeLevel> levels;
      bool                      incremental;
  };
  const Case cases[] = {
      {"all incremental", {ComposeLevel::Incremental, ComposeLevel::Incremental, ComposeLevel::Incremental}, true},
      {"one full", {ComposeLevel::Incremental, ComposeLevel::Full, ComposeLevel::Incremental}, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openSquare();
    const size_t before = queue->posted.size();
    editor->requestCompose(ComposeLevel::Incremental);
    ASSERT_EQ(queue->posted.size(), before + 1);
    for(const ComposeLevel l : c.levels)
      editor->requestCompose(l);
    EXPECT_EQ(queue->posted.size(), before + 1) << "nothing is posted while a job is pending";
    ws->onResultsDelivered();
    EXPECT_EQ(queue->posted.size(), before + 1) << "a delivery before the job ends posts nothing";
    finishPending();
    ASSERT_EQ(queue->posted.size(), before + 2);
    EXPECT_EQ(queue->last().incremental, c.incremental);
    EXPECT_EQ(editor->composeLevel(), ComposeLevel::None);
    finishPending();
    EXPECT_EQ(queue->posted.size(), before + 2) << "no request, no post";
    window->removeWidget(editor);
    tool.reset();
  }
}

TEST_F(EditorTest, OpenComposesEverySetAndAStrokeComposesItsSetWithTheTargets) {
  makeEditor();
  EXPECT_FALSE(editor->open(item)) << "the content is not loaded yet";
  EXPECT_TRUE(queue->posted.empty());
  deliver(oneSquare());
  ASSERT_TRUE(editor->open(item));
  ASSERT_EQ(queue->posted.size(), 1u);
  EXPECT_FALSE(queue->last().incremental);
  EXPECT_EQ(queue->last().strokeTiles, 0u);
  EXPECT_EQ(editor->title(), "m.dmat");
  finishPending();

  // Press on the UV canvas, in the middle of the layout: the stroke starts and its first point,
  // once the pointer rests, asks for the current set with the live stroke.
  Canvas3d&   uv = editor->canvas(1);
  const Point at = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  input->press(at);
  ASSERT_TRUE(uv.isStrokeActive());
  restPointer();
  ASSERT_EQ(queue->posted.size(), 2u);
  EXPECT_TRUE(queue->last().incremental);
  EXPECT_EQ(queue->last().strokeTiles, 1u);
  EXPECT_EQ(queue->last().address.set, 0u);
  input->release(at);
}

TEST_F(EditorTest, StrokeOnAPaintedMaterialIsOneUndoStepUntilSaved) {
  openSquare();
  const size_t posts = queue->posted.size();
  editor->canvas(1).onStrokeFinished(uvStroke());
  auto& effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  EXPECT_EQ(effect.strokes.size(), 1u);
  EXPECT_TRUE(editor->isModified());
  EXPECT_TRUE(editor->canUndo());
  EXPECT_EQ(queue->posted.size(), posts + 1);
  EXPECT_FALSE(queue->last().incremental) << "a pushed edit recomposes every set";

  // The barrier keeps the next stroke out of this step.
  finishPending();
  editor->canvas(1).onStrokeFinished(uvStroke());
  EXPECT_EQ(effect.strokes.size(), 2u);
  editor->undo();
  EXPECT_EQ(effect.strokes.size(), 1u);
  editor->undo();
  EXPECT_EQ(effect.strokes.size(), 0u);
  EXPECT_FALSE(editor->isModified());
  EXPECT_TRUE(editor->canRedo());
  editor->redo();
  EXPECT_EQ(effect.strokes.size(), 1u);
  EXPECT_TRUE(editor->isModified());

  editor->save();
  EXPECT_FALSE(editor->isModified());
  EXPECT_GT(std::filesystem::file_size(item.path()), 0u);
}

TEST_F(EditorTest, AStrokeEndedWhileACompositionHoldsTheDocumentWaitsForItNotTheWindow) {
  openSquare();
  auto& effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  editor->requestCompose(ComposeLevel::Incremental);
  const size_t posts = queue->posted.size();
  auto         held  = std::make_unique<HeldDocument>(item);

  // Two strokes end while the job reads the document: neither waits, both are kept, in order.
  Paint::Stroke red = uvStroke(), green = uvStroke();
  green.colors[0] = {0, 1, 0, 1};
  editor->canvas(1).onStrokeFinished(red);
  editor->canvas(1).onStrokeFinished(green);
  EXPECT_TRUE(effect.strokes.empty()) << "the document is not written while the job reads it";
  EXPECT_TRUE(editor->isModified());
  EXPECT_TRUE(editor->canUndo());

  // The job ends, but the document is still held (by anything else): nothing is composed
  // without the strokes.
  finishPending();
  EXPECT_TRUE(effect.strokes.empty());
  EXPECT_EQ(queue->posted.size(), posts);

  held->release();
  EXPECT_FALSE(held->wasWaitedFor()) << "the end of a stroke waited for the composition";
  size_t strokesAtPost = 0;
  queue->onPost        = [&] { strokesAtPost = effect.strokes.size(); };
  ws->onResultsDelivered();
  ASSERT_EQ(effect.strokes.size(), 2u);
  EXPECT_EQ(effect.strokes[0].colors[0].y, 0.f);
  EXPECT_EQ(effect.strokes[1].colors[0].y, 1.f);
  ASSERT_EQ(queue->posted.size(), posts + 1);
  EXPECT_FALSE(queue->last().incremental);
  EXPECT_EQ(strokesAtPost, 2u) << "the composition posted next includes both strokes";

  // Each stroke is its own undo step.
  editor->undo();
  EXPECT_EQ(effect.strokes.size(), 1u);
  EXPECT_EQ(effect.strokes[0].colors[0].y, 0.f);
}

// A stroke still held back when the editor goes (its tab closed right after the stroke, while a
// job read the document) goes into the document, and the editor's end does not reach for its
// panels: a tab's tools go before its editor.
TEST_F(EditorTest, AStrokeHeldBackWhenTheEditorGoesIsKeptWithoutItsPanels) {
  openSquare();
  auto& effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  {
    HeldDocument held(item);
    editor->canvas(1).onStrokeFinished(uvStroke());
    EXPECT_TRUE(effect.strokes.empty()) << "the document is not written while another thread holds it";
    held.release();
  }
  tool.reset();
  window->removeWidget(editor);
  EXPECT_EQ(effect.strokes.size(), 1u) << "the stroke the user saw made was lost with the editor";
}

// The job that held the document may deliver nothing to this editor (an export, a bake): the
// stroke is applied, and its composition posted, once the document is free, not at the user's
// next action.
TEST_F(EditorTest, AHeldBackStrokeIsAppliedOnceTheDocumentIsFreeWithoutADelivery) {
  openSquare();
  auto&        effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  const size_t posts  = queue->posted.size();
  {
    HeldDocument held(item);
    editor->canvas(1).onStrokeFinished(uvStroke());
    clock.advance(1000);
    Tempest::Application::processEvents();
    EXPECT_TRUE(effect.strokes.empty()) << "the document is not written while another thread holds it";
    EXPECT_EQ(queue->posted.size(), posts);
    held.release();
    EXPECT_FALSE(held.wasWaitedFor());
  }
  clock.advance(1000);
  Tempest::Application::processEvents();
  EXPECT_EQ(effect.strokes.size(), 1u) << "the stroke waited for the next action";
  ASSERT_EQ(queue->posted.size(), posts + 1);
  EXPECT_FALSE(queue->last().incremental);
}

// Ctrl+S while a composition reads the document and a stroke waits for it: the save returns at
// once and writes the document, the stroke in it, once the stroke went in; with nothing held
// back it saves at once.
TEST_F(EditorTest, ASaveAskedWhileAStrokeWaitsForTheDocumentWritesItOnceItIsIn) {
  openSquare();
  auto&  effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  size_t ended  = 0;
  editor->saveEnded.connect([&] { ++ended; });
  editor->canvas(1).onStrokeFinished(uvStroke());
  EXPECT_FALSE(editor->saveWhenReady()) << "nothing held back: saved at once";
  EXPECT_FALSE(editor->isModified());
  const auto withOne = std::filesystem::file_size(item.path());

  editor->requestCompose(ComposeLevel::Incremental);
  {
    HeldDocument held(item);
    editor->canvas(1).onStrokeFinished(uvStroke());
    EXPECT_TRUE(editor->saveWhenReady());
    clock.advance(1000);
    Tempest::Application::processEvents();
    EXPECT_EQ(ended, 0u) << "saved before the stroke went in";
    EXPECT_TRUE(editor->isModified());
    EXPECT_EQ(std::filesystem::file_size(item.path()), withOne);
    held.release();
    EXPECT_FALSE(held.wasWaitedFor()) << "the save waited for the composition";
  }
  clock.advance(1000);
  Tempest::Application::processEvents();
  EXPECT_EQ(ended, 1u);
  EXPECT_EQ(effect.strokes.size(), 2u);
  EXPECT_FALSE(editor->isModified());
  EXPECT_TRUE(editor->saveError().empty());
  EXPECT_GT(std::filesystem::file_size(item.path()), withOne) << "the file holds the second stroke";
}

// A brush image chosen while a composition reads the document gets its id at once, the one the
// document gives it once it is free; an equal image gets the same id, and the canvas draws with
// its texture meanwhile.
TEST_F(EditorTest, ABrushImageChosenWhileACompositionReadsTheDocumentKeepsItsId) {
  makeEditor();
  std::unique_ptr<BaseEditor::BaseTool> props = editor->createTool(ToolWindow::Properties);
  Paint::PaintMesh&                     doc   = deliver(oneSquare());
  ASSERT_TRUE(editor->open(item));
  finishPending();
  const Pixmap   known(2, 2, Pixmap::Format::R);
  const uint32_t knownId = editor->layerProperties()->addImage(known);
  ASSERT_EQ(doc.images().size(), size_t(knownId));

  editor->requestCompose(ComposeLevel::Incremental);
  auto         held = std::make_unique<HeldDocument>(item);
  const Pixmap a(4, 4, Pixmap::Format::R), b(8, 8, Pixmap::Format::R);
  const auto&  add = editor->layerProperties()->addImage;
  EXPECT_EQ(add(known), knownId);
  const uint32_t idA = add(a);
  EXPECT_EQ(idA, knownId + 1);
  EXPECT_EQ(add(b), knownId + 2);
  EXPECT_EQ(add(a), idA) << "an equal image held back";
  EXPECT_EQ(doc.images().size(), size_t(knownId)) << "nothing is written while the composition reads the document";
  const Texture2d shown = editor->canvas(1).imageTexture(idA);
  EXPECT_EQ(shown.w(), 4u) << "the canvas draws with the held image";

  held->release();
  EXPECT_FALSE(held->wasWaitedFor()) << "the image waited for the composition";
  finishPending();
  ASSERT_EQ(doc.images().size(), size_t(knownId + 2));
  EXPECT_EQ(doc.findImage(a), idA);
  EXPECT_EQ(doc.findImage(b), knownId + 2);
  props.reset();
}

// Undo, redo and the properties' edits made while a composition reads the document return at
// once; once it is free they go in, in order, and the document, its history and what the user
// was shown meanwhile are those of the same actions with nothing in flight.
TEST_F(EditorTest, StepsAndEditsWhileACompositionReadsTheDocumentEndAsWithoutIt) {
  enum Action { Stroke, Undo, Redo, Edit };
  struct Case {
      const char*         name;
      std::vector<Action> before; // with nothing in flight
      std::vector<Action> during; // while a job reads the document
  };
  const Case cases[] = {
      {"stroke, undo", {Stroke}, {Undo}},
      {"stroke, undo, undo, redo", {Stroke, Stroke}, {Undo, Undo, Redo}},
      {"undo, then a stroke", {Stroke}, {Undo, Stroke}},
      {"property edit, then undo", {Stroke}, {Edit, Undo}},
      {"more undos and redos than steps", {Stroke}, {Undo, Undo, Redo, Redo, Edit, Undo}},
  };
  struct Outcome {
      std::string              shown;    // canUndo, canRedo and isModified right after the actions
      std::string              document; // once everything went in
      std::vector<std::string> history;  // each undo to the start, then each redo to the end
  };
  const auto run = [&](const Case& c, bool busy) {
    makeEditor();
    std::unique_ptr<BaseEditor::BaseTool> props = editor->createTool(ToolWindow::Properties);
    Paint::PaintMesh&                     doc   = deliver(oneSquare());
    // The runs share the item's document: each starts from the painted layer alone, unpainted,
    // and a fill layer.
    auto& layers = doc.textureSets[0].layers;
    layers.erase(layers.begin() + 1, layers.end());
    Paint::Layer filled;
    filled.addEffect(std::make_unique<Paint::FillEffect>());
    layers.push_back(std::move(filled));
    EXPECT_TRUE(editor->open(item));
    finishPending();
    auto& paint = static_cast<Paint::PaintMaterialEffect&>(*doc.findEffect(editor->selection()));
    paint.strokes.clear();
    auto*      fill     = doc.textureSets[0].layers.back().effects[0].get();
    const auto snapshot = [&] {
      std::string out = "strokes";
      for(const Paint::Stroke& st : paint.strokes)
        out += " " + std::to_string(int(st.colors[0].y * 10));
      return out + ", rotation " + std::to_string(int(static_cast<Paint::FillEffect&>(*fill).transform.rotation));
    };
    int        made = 0;
    const auto act  = [&](Action a) {
      ++made;
      UvTransform t;
      switch(a) {
      case Stroke: {
        Paint::Stroke st = uvStroke();
        st.colors[0]     = {0, float(made) / 10, 0, 1};
        editor->canvas(1).onStrokeFinished(st);
        break;
      }
      case Undo:
        editor->undo();
        break;
      case Redo:
        editor->redo();
        break;
      case Edit: // a drag: one step
        t.rotation = float(made);
        editor->layerProperties()->onSetEffectTransform(fill, t, false);
        t.rotation = float(made * 10);
        editor->layerProperties()->onSetEffectTransform(fill, t, true);
        break;
      }
    };
    for(Action a : c.before) {
      act(a);
      finishPending();
    }
    Outcome out;
    if(busy) {
      editor->requestCompose(ComposeLevel::Incremental);
      const size_t      posts     = queue->posted.size();
      const std::string untouched = snapshot();
      auto              held      = std::make_unique<HeldDocument>(item);
      for(Action a : c.during)
        act(a);
      EXPECT_EQ(snapshot(), untouched) << "nothing is written while the composition reads the document";
      out.shown =
          std::to_string(editor->canUndo()) + std::to_string(editor->canRedo()) + std::to_string(editor->isModified());
      held->release();
      EXPECT_FALSE(held->wasWaitedFor()) << "an action waited for the composition";
      EXPECT_EQ(queue->posted.size(), posts) << "nothing is composed while the job runs";
      std::string atPost;
      queue->onPost = [&] { atPost = snapshot(); };
      finishPending();
      queue->onPost = nullptr;
      EXPECT_EQ(queue->posted.size(), posts + 1) << "the job's end brings one composition";
      EXPECT_FALSE(queue->last().incremental);
      EXPECT_EQ(atPost, snapshot()) << "the composition posted holds every action";
    } else {
      for(Action a : c.during) {
        act(a);
        finishPending();
      }
      out.shown =
          std::to_string(editor->canUndo()) + std::to_string(editor->canRedo()) + std::to_string(editor->isModified());
    }
    finishPending();
    out.document = snapshot();
    for(int i = 0; i < 10 && editor->canUndo(); ++i) {
      editor->undo();
      finishPending();
      out.history.push_back(snapshot());
    }
    out.history.push_back("redo");
    for(int i = 0; i < 10 && editor->canRedo(); ++i) {
      editor->redo();
      finishPending();
      out.history.push_back(snapshot());
    }
    props.reset();
    window->removeWidget(editor);
    tool.reset();
    return out;
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome calm = run(c, false);
    const Outcome busy = run(c, true);
    EXPECT_EQ(busy.shown, calm.shown) << "undo, redo and modified as they will be";
    EXPECT_EQ(busy.document, calm.document);
    EXPECT_EQ(busy.history, calm.history);
  }
}

// Steps held back are applied on the retry timer too: a job that delivers nothing to the editor
// (an export, a bake) does not keep an undo from the document.
TEST_F(EditorTest, AHeldBackUndoIsAppliedOnceTheDocumentIsFreeWithoutADelivery) {
  openSquare();
  auto& effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  editor->canvas(1).onStrokeFinished(uvStroke());
  finishPending();
  ASSERT_EQ(effect.strokes.size(), 1u);
  const size_t posts = queue->posted.size();
  {
    HeldDocument held(item);
    editor->undo();
    EXPECT_FALSE(editor->canUndo());
    EXPECT_TRUE(editor->canRedo());
    EXPECT_EQ(effect.strokes.size(), 1u);
    held.release();
    EXPECT_FALSE(held.wasWaitedFor());
  }
  clock.advance(1000);
  Tempest::Application::processEvents();
  EXPECT_TRUE(effect.strokes.empty()) << "the undo waited for the next action";
  EXPECT_EQ(queue->posted.size(), posts + 1);
}

TEST_F(EditorTest, EditsAndSavesAfterHeldBackStrokesKeepTheirOrder) {
  struct Case {
      const char*           name;
      std::function<void()> step;
      size_t                added; // strokes the step leaves beyond those before it
  };
  const Case cases[] = {
      {"save", [this] { editor->save(); }, 1},
      {"undo", [this] { editor->undo(); }, 0},
      {"another command",
       [this] {
         editor->applyCommand(std::make_unique<Paint::CmdChangeMaterial>(
                                  *Resources::instance(), ws->onTexturesReplacing, uvStroke(), editor->selection()),
                              true);
       },
       2},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openSquare();
    auto& effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
    const size_t before = effect.strokes.size(); // the cases share the item's document
    editor->requestCompose(ComposeLevel::Incremental);
    {
      HeldDocument held(item);
      editor->canvas(1).onStrokeFinished(uvStroke());
      ASSERT_EQ(effect.strokes.size(), before);
      held.release();
    }
    // The job is still pending: the step itself takes the document for the held-back stroke first.
    c.step();
    EXPECT_EQ(effect.strokes.size(), before + c.added);
    window->removeWidget(editor);
    tool.reset();
  }
}

TEST_F(EditorTest, SaveThatFailsLeavesTheDocumentModifiedAndKeepsTheReason) {
  openSquare();
  editor->canvas(1).onStrokeFinished(uvStroke());
  std::filesystem::remove(item.path());
  std::filesystem::create_directory(item.path()); // a folder where the file should be
  editor->save();
  EXPECT_TRUE(editor->isModified());
  EXPECT_EQ(editor->saveError(), std::make_error_code(std::errc::is_a_directory).message());

  // Once the way is clear again, the next save works and forgets the failure.
  std::filesystem::remove(item.path());
  editor->save();
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(editor->saveError(), "");
}

TEST_F(EditorTest, ExportRunsTheExportDialogOnlyWithProjectSettings) {
  openSquare();
  const ProjectItem project = item.project()->rootItem();
  ASSERT_EQ(item.projectSettings(), nullptr) << "nothing delivered the project file yet";
  bool                   exported = false;
  ZorvaTest::ModalScript script({[this, &exported] {
    Widget& top = window->overlay(window->overlaysCount() - 1);
    exported    = dynamic_cast<ExportDialog*>(&top.widget(0)) != nullptr;
    static_cast<Dialog&>(top.widget(0)).close();
  }});
  editor->exportItem();
  EXPECT_EQ(script.started(), 0u) << "no project settings: nothing to export with";

  ItemContent settings;
  settings.settings            = ContentPtr<Proj::ProjectSettings>::make();
  settings.settings->exportDir = "out";
  ASSERT_TRUE(project.storageRef().applyProjectSettings(std::move(settings), project.storageRef().lastWriteTime()));
  ASSERT_NE(item.projectSettings(), nullptr);
  editor->exportItem();
  EXPECT_EQ(script.started(), 1u);
  EXPECT_TRUE(exported);

  // With a stroke held back for a composition that reads the document, the dialog opens once
  // the stroke is in, and the window does not wait for it.
  auto&  effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  size_t strokesAtExport = 0;
  ZorvaTest::ModalScript later({[&] {
    strokesAtExport = effect.strokes.size();
    Widget& top     = window->overlay(window->overlaysCount() - 1);
    static_cast<Dialog&>(top.widget(0)).close();
  }});
  {
    HeldDocument held(item);
    editor->canvas(1).onStrokeFinished(uvStroke());
    editor->exportItem();
    EXPECT_EQ(later.started(), 0u);
    held.release();
    EXPECT_FALSE(held.wasWaitedFor()) << "the export waited for the composition";
  }
  clock.advance(1000);
  Tempest::Application::processEvents();
  EXPECT_EQ(later.started(), 1u);
  EXPECT_EQ(strokesAtExport, 1u) << "the export saw the held stroke";
}

TEST_F(EditorTest, AnEnvironmentDroppedOnTheEditorLightsBothCanvases) {
  openSquare();
  struct Case {
      const char* path;
      bool        taken;
  };
  const Case cases[] = {{"p:images/a.png", false}, {"p:hdri/sky.hdr", true}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProjectItem dropped = ws->resolveReference(c.path);
    const int64_t     id      = ws->indexOf(dropped);
    ASSERT_GE(id, 0);
    ProjectItemView tile{uint64_t(id)};
    DropOverEvent   over(&tile, Point(400, 300));
    editor->dragOver(over);
    EXPECT_TRUE(over.isAccepted()) << "any item of the browser may come over the editor";
    DropOverEvent drop(&tile, Point(400, 300));
    editor->dropEvent(drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);
    for(size_t i = 0; i < 2; ++i)
      EXPECT_EQ(editor->canvas(i).canvasView().environment() == dropped, c.taken) << "canvas " << i;
  }
}

TEST_F(EditorTest, StrokesThatMakeNoCommand) {
  openSquare();
  Paint::PaintMesh& doc   = *editor->paintMesh();
  auto&             paint = static_cast<Paint::PaintMaterialEffect&>(*doc.findEffect(editor->selection()));

  struct Case {
      const char* name;
      bool        fill;
      bool        emptyStroke;
      bool        fillEffect; // the selected effect is a fill
      int         changes;
  };
  const Case cases[] = {
      {"brush stroke without points", false, true, false, 0},
      {"fill without ranges", true, true, false, 0},
      {"stroke on a fill layer", false, false, true, 1},
      {"fill on a fill layer", true, false, true, 1},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if(c.fillEffect) {
      doc.textureSets[0].layers[0].effects.clear();
      doc.textureSets[0].layers[0].addEffect(std::make_unique<Paint::FillEffect>());
    }
    Paint::Stroke s = uvStroke();
    if(c.fill)
      s.regions = {Paint::Stroke::FillRegion{}};
    if(c.emptyStroke) {
      s.points.clear();
      s.regions.clear();
    }
    const size_t posts = queue->posted.size();
    changes            = 0;
    if(c.fill)
      editor->canvas(1).onFillFinished(s);
    else
      editor->canvas(1).onStrokeFinished(s);
    EXPECT_FALSE(editor->canUndo());
    EXPECT_FALSE(editor->isModified());
    EXPECT_EQ(queue->posted.size(), posts) << "nothing pushed, nothing recomposed";
    EXPECT_EQ(changes, c.changes);
    if(!c.fillEffect) {
      EXPECT_TRUE(paint.strokes.empty());
    }
  }
}

// A stroke on the 3D canvas over a part of the mesh that belongs to another texture set draws
// nothing into the current set: the document stays clean, and a message names the set the part
// belongs to. The same stroke with that set current paints.
TEST_F(EditorTest, AStrokeOnAnotherSetsPartLeavesTheDocumentCleanAndNamesTheSet) {
  makeEditor();
  // Set 0 a small square far to the side, set 1 the large one in the middle.
  auto small = ZorvaTest::square(0.2f);
  for(MeshVertex& v : small.vertices)
    v.position[0] += 6.f;
  auto large            = ZorvaTest::square();
  large.material        = 1;
  Paint::PaintMesh& doc = deliver({small, large});
  ASSERT_EQ(doc.textureSets.size(), 2u);
  doc.textureSets[1].name = "Legs";
  ASSERT_TRUE(editor->open(item));
  finishPending();
  ASSERT_EQ(editor->currentSet(), 0u);
  BrushSettings brush = editor->canvas(0).brush();
  brush.size          = 2.f;
  editor->setBrush(brush);

  Canvas3d& canvas = editor->canvas(0);
  ASSERT_TRUE(canvas.isVisible());
  std::optional<Point> onLarge;
  for(int y = 8; y < canvas.h() && !onLarge; y += 8)
    for(int x = 8; x < canvas.w() && !onLarge; x += 8) {
      const MeshPicker::Hit h = canvas.canvasView().pick(Point{x, y}, false);
      if(h.hit && doc.mesh.chunks[h.chunk].material == 1)
        onLarge = Point{x, y};
    }
  ASSERT_TRUE(onLarge.has_value()) << "no point of the canvas shows set 1";
  const Point at = canvas.canvasView().mapToRoot(*onLarge);

  std::vector<std::string> told;
  ZorvaTest::ModalScript   script({[&] {
    auto& box = static_cast<QuestionBox&>(window->overlay(window->overlaysCount() - 1).widget(0));
    told.push_back(box.title().text());
    box.close();
  }});
  const auto               stroke = [&] {
    input->press(at);
    input->move(Point{at.x + 4, at.y + 2});
    input->release(Point{at.x + 4, at.y + 2});
    restPointer();
  };
  stroke();
  EXPECT_FALSE(editor->isModified());
  EXPECT_FALSE(editor->canUndo());
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(static_cast<Paint::PaintMaterialEffect&>(*doc.findEffect(editor->selection())).strokes.empty());
  EXPECT_EQ(told, std::vector<std::string>{"This part of the mesh belongs to texture set \"Legs\""});

  // The set named is the one to choose: with it current, the stroke paints and says nothing.
  auto& row = static_cast<TextureSetList::Row&>(editor->textureSetList()->listView().row(1));
  struct Clicker : TextureSetList::Row {
      using Row::emitClick;
  };
  static_cast<Clicker&>(row).emitClick();
  ASSERT_EQ(editor->currentSet(), 1u);
  finishPending();
  stroke();
  EXPECT_TRUE(editor->isModified());
  EXPECT_EQ(told.size(), 1u);
}

// A stroke that changes no pixel leaves the document clean: an eraser over a layer never painted,
// or a stroke of no paintable channel. Over paint the same eraser is a change.
TEST_F(EditorTest, AStrokeThatChangesNoPixelLeavesTheDocumentClean) {
  auto&               effect                               = openSquareToPaint();
  const Paint::Stroke eraser                               = uvEraser();
  Paint::Stroke       normalOnly                           = uvStroke();
  normalOnly.enables[0]                                    = 0;
  normalOnly.enables[TextureChannel::Normal]               = 1;
  const std::pair<const char*, Paint::Stroke> unchanging[] = {{"an eraser over nothing painted", eraser},
                                                              {"no paintable channel", normalOnly}};
  for(const auto& [name, stroke] : unchanging) {
    editor->canvas(1).onStrokeFinished(stroke);
    finishPending();
    EXPECT_FALSE(editor->isModified()) << name;
    EXPECT_FALSE(editor->canUndo()) << name;
    EXPECT_TRUE(effect.strokes.empty()) << name;
  }
  EXPECT_EQ(changes, 0);

  editor->canvas(1).onStrokeFinished(uvStroke());
  finishPending();
  EXPECT_TRUE(editor->isModified());
  editor->canvas(1).onStrokeFinished(eraser);
  finishPending();
  EXPECT_EQ(effect.strokes.size(), 2u) << "an eraser over paint";
}

TEST_F(EditorTest, OpenSelectsTheFirstUsedSetAndHandsOutTheDefaultBrush) {
  makeEditor();
  // Only material 2 has a chunk: sets 0 and 1 are unused.
  auto part     = ZorvaTest::square();
  part.material = 2;
  deliver({part});

  BrushSettings painted;
  painted.tool = BrushSettings::Eraser;
  editor->setBrush(painted);
  std::vector<std::string> order;
  editor->toolCombo().onBrushChanged.connect([&](const BrushSettings& b) {
    order.push_back("selector");
    EXPECT_EQ(b, BrushSettings{});
    EXPECT_EQ(editor->canvas(0).brush(), BrushSettings{}) << "the canvases have it first";
    EXPECT_EQ(editor->canvas(1).brush(), BrushSettings{});
  });
  ASSERT_TRUE(editor->open(item));
  EXPECT_EQ(order, std::vector<std::string>{"selector"});
  EXPECT_EQ(editor->textureSetList()->current(), 2u);
  EXPECT_EQ(editor->currentSet(), 2u);
  EXPECT_EQ(editor->canvas(1).textureSet(), 2u);
  EXPECT_TRUE(editor->canvas(1).isPaintable());
  EXPECT_EQ(editor->canvas(1).canvasView().soloSetIndex(), 2) << "the UV canvas shows its set alone";
  EXPECT_EQ(editor->canvas(0).canvasView().soloSetIndex(), -1);
}

TEST_F(EditorTest, StrokeTargetsAreMadeAgainOnlyForTilesWhoseSizeChanged) {
  makeEditor();
  // Two tiles: 1001 and 1002.
  Paint::PaintMesh& doc = deliver({ZorvaTest::square(1.f, 1, 0.f, 0.f), ZorvaTest::square(1.f, 1, 1.f, 0.f)}, 32);
  ASSERT_EQ(doc.textureSets.size(), 1u);
  ASSERT_EQ(doc.textureSets[0].tileSizes.size(), 2u);
  ASSERT_TRUE(editor->open(item));
  editor->prepareStrokeTargets();
  ASSERT_EQ(editor->strokeTargets().size(), 2u);
  EXPECT_EQ(editor->strokeTargets()[1].w(), 32u);
  EXPECT_EQ(editor->canvas(0).strokeTargets().size(), 2u) << "lent with their count";
  const Texture2d first  = editor->strokeTargets()[0].attachment().texture();
  const Texture2d second = editor->strokeTargets()[1].attachment().texture();

  doc.textureSets[0].tileSizes[1] = {16, 8};
  editor->prepareStrokeTargets();
  EXPECT_EQ(editor->strokeTargets()[0].attachment().texture(), first) << "same size: kept";
  EXPECT_NE(editor->strokeTargets()[1].attachment().texture(), second);
  EXPECT_EQ(editor->strokeTargets()[1].w(), 16u);
  EXPECT_EQ(editor->strokeTargets()[1].h(), 8u);
}

TEST_F(EditorTest, ViewAndToolKeys) {
  openSquare();
  BrushSettings b = editor->toolCombo().brush();
  b.size          = 0.25f;
  editor->setBrush(b);

  input->key(Event::K_1); // 75
  for(size_t i = 0; i < 2; ++i)
    EXPECT_EQ(editor->canvas(i).canvasView().viewChannel(), PaintMeshEditor::MaterialChannel);
  EXPECT_EQ(editor->viewCombo().currentIndex(), 0u);

  input->key(Event::KeyType(76)); // "2"
  for(size_t i = 0; i < 2; ++i)
    EXPECT_EQ(editor->canvas(i).canvasView().viewChannel(), 0);
  EXPECT_EQ(editor->viewCombo().currentIndex(), 1u);

  input->key(Event::K_E); // 52
  EXPECT_EQ(editor->toolCombo().brush().tool, BrushSettings::Eraser);
  EXPECT_EQ(editor->toolCombo().brush().size, 0.25f) << "other fields kept";
  for(size_t i = 0; i < 2; ++i)
    EXPECT_EQ(editor->canvas(i).brush().tool, BrushSettings::Eraser);

  // The view box chooses the channel the same way.
  editor->viewCombo().onItemSelected(3);
  EXPECT_EQ(editor->canvas(0).canvasView().viewChannel(), 2);
}

TEST_F(EditorTest, OnlyTheLayerPropertiesAndTextureSetPanelsAreTools) {
  makeEditor();
  EXPECT_NE(editor->createTool(2), nullptr);
  for(uint8_t kind : {0, 4, 5, 6, 7})
    EXPECT_EQ(editor->createTool(kind), nullptr) << int(kind);
  EXPECT_NE(tool, nullptr);
  const auto layers = editor->createTool(1);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(static_cast<Tempest::Widget*>(editor->layerPanel()), &layers->widget(0));
}

TEST_F(EditorTest, PainterModeFromTheSettingsAndFromTheMenu) {
  dir.write("settings.json", R"({"painter": {"mode": "2D"}})");
  settings->load();
  ASSERT_EQ(settings->painterMode, 2);
  makeEditor();
  EXPECT_FALSE(editor->canvas(0).isVisible());
  EXPECT_TRUE(editor->canvas(1).isVisible());
  EXPECT_EQ(editor->canvas(1).viewMode(), MeshView::ModeUv);

  std::vector<std::string> rows;
  ZorvaTest::ModalScript   script({[&] {
    for(auto* r : menuRows())
      rows.push_back(r->text());
    ASSERT_EQ(rows.size(), 3u);
    clickCentre(*menuRows()[0]);
  }});
  editor->viewModeButton().onClick();
  EXPECT_EQ(script.started(), 1u);
  EXPECT_EQ(rows, (std::vector<std::string>{"3d/2d", "3d only", "2d only"}));
  EXPECT_TRUE(editor->canvas(0).isVisible());
  EXPECT_TRUE(editor->canvas(1).isVisible());
  EXPECT_EQ(editor->canvas(0).viewMode(), MeshView::Mode3d);
  EXPECT_NE(fileText(dir / "settings.json").find("\"3D-2D\""), std::string::npos);
}

TEST_F(EditorTest, PointerOverTheEmptyBarsReachesTheCanvases) {
  openSquare();
  // Top bar: left of the view box; tool column: below the tools. Both lie over the 3D canvas.
  const Point overTopBar{40, 10};
  const Point overToolColumn{10, 580};
  for(Point p : {overTopBar, overToolColumn}) {
    input->press(p);
    EXPECT_TRUE(editor->canvas(0).isStrokeActive()) << p.x << "," << p.y;
    input->release(p);
    EXPECT_FALSE(editor->canvas(0).isStrokeActive());
  }
}

TEST_F(EditorTest, OpensWhenNoSetIsUsed) {
  makeEditor();
  Paint::PaintMesh& doc   = deliver(oneSquare());
  doc.textureSets[0].used = 0;
  ASSERT_TRUE(editor->open(item));
  EXPECT_EQ(editor->textureSetList()->current(), 0u);
  EXPECT_FALSE(editor->textureSetList()->listView().row(0).isVisible());
  editor->prepareStrokeTargets();
  EXPECT_EQ(editor->strokeTargets().size(), 1u);
}

TEST_F(EditorTest, AStrokeReleasedOutsideTheCanvasIsStillOneStep) {
  openSquare();
  Canvas3d&   uv    = editor->canvas(1);
  const Point start = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  input->press(start);
  input->move(Point{start.x + 30, start.y});
  input->move(Point{799, 599});
  input->release(Point{799, 599});
  EXPECT_FALSE(uv.isStrokeActive());
  auto& effect = static_cast<Paint::PaintMaterialEffect&>(*editor->paintMesh()->findEffect(editor->selection()));
  EXPECT_EQ(effect.strokes.size(), 1u);
  EXPECT_TRUE(editor->canUndo());
}

namespace {

// The texels of a w x h target that differ between two read-backs outside the rectangle.
size_t changedOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, const GpuExec::Rect& rect,
                      int32_t w, int32_t h) {
  const size_t texel   = after.size() / size_t(w * h);
  size_t       outside = 0;
  for(int32_t y = 0; y < h; ++y)
    for(int32_t x = 0; x < w; ++x) {
      const size_t i      = (size_t(y) * size_t(w) + size_t(x)) * texel;
      const bool   inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
      if(!inside && !std::equal(after.begin() + long(i), after.begin() + long(i + texel), before.begin() + long(i)))
        ++outside;
    }
  return outside;
}

}

// A request names only the texels the drawings changed since the one before: the press's what it
// drew over the cleared targets (the document's composition, which holds no stroke, is what it
// continues), the second point's what the press drew and the new segment, as it clears the
// targets and draws the stroke again from its start; never the whole tile (whose recomposition
// would cost a whole composition more), also on the second stroke, whose targets held the first.
TEST_F(EditorTest, ARequestAfterThePressNamesOnlyTheTexelsTheStrokeChanged) {
  makeEditor();
  deliver(oneSquare(), 512);
  ASSERT_TRUE(editor->open(item));
  finishPending();
  Canvas3d& uv = editor->canvas(1);
  Point     at = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  for(int stroke = 0; stroke < 2; ++stroke) {
    SCOPED_TRACE("stroke " + std::to_string(stroke));
    input->press(at);
    ASSERT_TRUE(uv.isStrokeActive());
    restPointer();
    const RenderTarget& target = editor->strokeTargets()[0];
    const int32_t       w = int32_t(target.w()), h = int32_t(target.h());
    ASSERT_EQ(queue->last().progress.changed.size(), 1u);
    EXPECT_EQ(queue->last().progress.from, 0u);
    const GpuExec::Rect pressed = queue->last().progress.changed[0];
    EXPECT_FALSE(pressed.isEmpty());
    EXPECT_LT(int64_t(pressed.w) * pressed.h * 4, int64_t(w) * h) << "the press's dab, not the tile";
    std::vector<uint8_t> before = dev().readTexels(target.texture());
    EXPECT_EQ(changedOutside(std::vector<uint8_t>(before.size(), 0), before, pressed, w, h), 0u)
        << "the targets hold more than the press's request names";
    finishPending();
    for(int move = 0; move < 3; ++move) {
      SCOPED_TRACE("move " + std::to_string(move));
      const size_t posts = queue->posted.size();
      at.x += 6;
      input->move(at);
      ASSERT_EQ(queue->posted.size(), posts + 1);
      ASSERT_EQ(queue->last().progress.changed.size(), 1u);
      const GpuExec::Rect changed = queue->last().progress.changed[0];
      EXPECT_FALSE(changed.isEmpty());
      EXPECT_LT(int64_t(changed.w) * changed.h * 4, int64_t(w) * h) << "a few brush widths, not the tile";
      const std::vector<uint8_t> after = dev().readTexels(target.texture());
      ASSERT_EQ(after.size(), before.size());
      EXPECT_EQ(changedOutside(before, after, changed, w, h), 0u)
          << "texels changed outside the rectangle the request names";
      before = after;
      finishPending();
    }
    input->release(at);
    finishPending();
    at.y += 40;
  }
}

// The second point clears the stroke targets and draws the stroke again from its start: a press
// followed by a move at once makes one step, which names what both drew; a press and a release
// make no step at all, only the composition of the finished stroke. A press on which the pointer
// rests gets its step once the pointer has rested.
TEST_F(EditorTest, APressAndTheMoveRightAfterItMakeOneStep) {
  openSquare(512);
  Canvas3d&           uv     = editor->canvas(1);
  Point               at     = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  const RenderTarget& target = editor->strokeTargets()[0];
  const int32_t       w = int32_t(target.w()), h = int32_t(target.h());

  size_t posts = queue->posted.size();
  input->press(at);
  ASSERT_TRUE(uv.isStrokeActive());
  EXPECT_EQ(queue->posted.size(), posts) << "the press's step did not wait for the move";
  at.x += 6;
  input->move(at);
  ASSERT_EQ(queue->posted.size(), ++posts);
  ASSERT_EQ(queue->last().progress.changed.size(), 1u);
  EXPECT_EQ(queue->last().progress.from, 0u);
  const std::vector<uint8_t> drawn = dev().readTexels(target.texture());
  EXPECT_EQ(changedOutside(std::vector<uint8_t>(drawn.size(), 0), drawn, queue->last().progress.changed[0], w, h), 0u)
      << "the step lost texels the press or the move drew";
  finishPending();
  restPointer();
  EXPECT_EQ(queue->posted.size(), posts) << "the press's step came after the move's";
  input->release(at);
  ASSERT_EQ(queue->posted.size(), ++posts);
  finishPending();

  at.y += 40;
  input->press(at);
  input->release(at);
  ASSERT_EQ(queue->posted.size(), ++posts) << "a click makes only the finished stroke's composition";
  EXPECT_FALSE(queue->last().incremental);
  finishPending();
  restPointer();
  EXPECT_EQ(queue->posted.size(), posts) << "a click's press made a step after its release";

  at.y += 40;
  input->press(at);
  restPointer();
  ASSERT_EQ(queue->posted.size(), ++posts) << "a resting press made no step";
  EXPECT_TRUE(queue->last().incremental);
  EXPECT_EQ(queue->last().strokeTiles, 1u);
  input->release(at);
}

// During a stroke the canvases show the live stroke over the last delivered composition: a step
// waits while the window still has a frame to draw or present, so that on the GPU's one queue
// the frame showing the stroke never waits behind the step. What the drawings changed
// meanwhile goes with the step once the window has shown it; the stroke's end is not held.
TEST_F(EditorTest, AStrokeStepWaitsUntilTheWindowHasShownTheStroke) {
  openSquare(512);
  Canvas3d&  uv    = editor->canvas(1);
  Point      at    = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  size_t     posts = queue->posted.size();
  const auto shown = [this] {
    queue->framesDue = false;
    clock.advance(1000);
    Tempest::Application::processEvents();
  };

  queue->framesDue = true;
  input->press(at);
  ASSERT_TRUE(uv.isStrokeActive());
  EXPECT_EQ(queue->posted.size(), posts) << "the press's step went before the frame showing the press";
  shown();
  ASSERT_EQ(queue->posted.size(), ++posts);
  EXPECT_EQ(queue->last().strokeTiles, 1u);
  finishPending();

  const RenderTarget&        target = editor->strokeTargets()[0];
  const int32_t              w = int32_t(target.w()), h = int32_t(target.h());
  const std::vector<uint8_t> before = dev().readTexels(target.texture());
  queue->framesDue                  = true;
  for(int move = 0; move < 2; ++move) {
    at.x += 6;
    input->move(at);
  }
  clock.advance(1000);
  Tempest::Application::processEvents();
  EXPECT_EQ(queue->posted.size(), posts) << "a step went before the frame showing the moves";
  shown();
  ASSERT_EQ(queue->posted.size(), ++posts) << "one step for both moves";
  ASSERT_EQ(queue->last().progress.changed.size(), 1u);
  EXPECT_EQ(changedOutside(before, dev().readTexels(target.texture()), queue->last().progress.changed[0], w, h), 0u)
      << "the step lost texels the first move changed";
  finishPending();

  queue->framesDue = true;
  input->release(at);
  ASSERT_EQ(queue->posted.size(), ++posts) << "the stroke's end waited for the window";
  EXPECT_FALSE(queue->last().incremental);
}
