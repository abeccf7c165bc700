// The layer panel inside the paint-mesh editor: its edits become undo steps of the editor, its
// selection chooses the effect that strokes paint, and either side may be destroyed first.

#include "tests/editors/paint/gpu/editorfixture.h"

#include "editors/paint/layerstackeditor.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "platform/ui/button.h"
#include "ui/window/questionbox.h"
#include "ui/window/toolwindow.h"

using namespace Tempest;
using PaintEditorTest::EditorTest;
using PaintEditorTest::HeldDocument;

namespace {

class EditorLayers : public EditorTest {
  protected:
    void SetUp() override {
      // A node material the workspace finds when it scans the project.
      dir.write("p/graphs/Rust.nmat", "{}");
      EditorTest::SetUp();
    }
    void TearDown() override {
      layerTool.reset();
      EditorTest::TearDown();
    }

    // The editor opened on a square, with its layer panel.
    LayerStackEditor& openWithPanel() {
      makeEditor();
      layerTool = editor->createTool(ToolWindow::Layers);
      EXPECT_NE(layerTool, nullptr);
      deliver(oneSquare());
      EXPECT_TRUE(editor->open(item));
      finishPending();
      return panel();
    }
    LayerStackEditor& panel() const { return *editor->layerPanel(); }
    void              toolbarClick(size_t button) { static_cast<Button&>(panel().toolbar().widget(button)).onClick(); }

    const Paint::TextureSet& set0() const { return editor->paintMesh()->textureSets[0]; }
    Paint::PaintEffect*      effectAt(uint64_t layer, uint8_t mask = 0) const {
           return dynamic_cast<Paint::PaintEffect*>(
          editor->paintMesh()->findEffect(Paint::EffectAddress{0, layer, 0, mask}));
    }

    std::unique_ptr<BaseEditor::BaseTool> layerTool;
};

}

TEST_F(EditorLayers, PanelShowsTheCurrentSetAndTheThumbnailsOfTheLastComposition) {
  LayerStackEditor& p = openWithPanel();
  EXPECT_EQ(p.textureSet(), &set0());
  EXPECT_EQ(p.rows().size(), set0().layerCount());
  EXPECT_EQ(p.previews(), &queue->last().previews);
}

TEST_F(EditorLayers, LayerAddedFromThePanelIsOneStepAndTakesTheNextStroke) {
  LayerStackEditor& p     = openWithPanel();
  const uint64_t    count = set0().layerCount();
  toolbarClick(0); // add_paint
  ASSERT_EQ(set0().layerCount(), count + 1);
  EXPECT_EQ(set0().layerAt(0)->name, "Paint 1");
  EXPECT_EQ(p.rows().size(), count + 1);
  EXPECT_EQ(p.currentLayer(), 0u);
  EXPECT_FALSE(queue->last().incremental);

  Paint::PaintEffect* added = effectAt(0);
  Paint::PaintEffect* old   = effectAt(1);
  ASSERT_NE(added, nullptr);
  ASSERT_NE(old, nullptr);
  finishPending();
  editor->canvas(1).onStrokeFinished(uvStroke());
  EXPECT_EQ(added->strokes.size(), 1u);
  EXPECT_EQ(old->strokes.size(), 0u);
  EXPECT_EQ(queue->last().address, (Paint::EffectAddress{0, 0, 0, 0}));

  // The stroke is one step, the new layer another.
  editor->undo();
  EXPECT_EQ(added->strokes.size(), 0u);
  editor->undo();
  EXPECT_EQ(set0().layerCount(), count);
  EXPECT_EQ(p.rows().size(), count);
  EXPECT_FALSE(editor->isModified());
}

TEST_F(EditorLayers, StrokesGoIntoTheSelectedLayer) {
  LayerStackEditor& p = openWithPanel();
  toolbarClick(0);
  p.setCurrentLayer(1);
  editor->canvas(1).onStrokeFinished(uvStroke());
  EXPECT_EQ(effectAt(0)->strokes.size(), 0u);
  EXPECT_EQ(effectAt(1)->strokes.size(), 1u);
}

// Between strokes the editor has what a stroke on the current layer needs made beforehand: every
// composition names the current layer (the worker keeps what lies below it), another layer made
// current is composed once the event loop runs, and once a composition is in and nothing waits,
// the next stroke is prepared.
TEST_F(EditorLayers, WhatTheNextStrokeNeedsIsPreparedBetweenStrokes) {
  LayerStackEditor& p       = openWithPanel();
  const auto        current = [&] {
    clock.advance(10);
    Application::processEvents();
  };
  ASSERT_FALSE(queue->prepared.empty()) << "nothing prepared after the opening";
  EXPECT_EQ(queue->prepared.back(), editor->selection());

  // An edit: its composition names the layer; nothing is prepared until it is in.
  size_t prepared = queue->prepared.size();
  toolbarClick(0);
  current();
  EXPECT_EQ(queue->last().address, editor->selection());
  EXPECT_EQ(queue->prepared.size(), prepared);
  finishPending();
  ASSERT_EQ(queue->prepared.size(), prepared + 1);
  EXPECT_EQ(queue->prepared.back(), editor->selection());

  // Another layer made current.
  const size_t posts = queue->posted.size();
  p.setCurrentLayer(1);
  EXPECT_EQ(queue->posted.size(), posts) << "composed from within the panel's signal";
  current();
  ASSERT_EQ(queue->posted.size(), posts + 1);
  EXPECT_TRUE(queue->last().incremental);
  EXPECT_EQ(queue->last().address, (Paint::EffectAddress{0, 1, 0, 0}));
  prepared = queue->prepared.size();
  finishPending();
  ASSERT_EQ(queue->prepared.size(), prepared + 1);
  EXPECT_EQ(queue->prepared.back(), (Paint::EffectAddress{0, 1, 0, 0}));

  // The same layer again composes nothing; during a stroke nothing is prepared.
  p.setCurrentLayer(1);
  current();
  EXPECT_EQ(queue->posted.size(), posts + 1);
  Canvas3d& uv = editor->canvas(1);
  input->press(uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2}));
  ASSERT_TRUE(uv.isStrokeActive());
  prepared = queue->prepared.size();
  editor->setBrush(BrushSettings{});
  current();
  EXPECT_EQ(queue->prepared.size(), prepared);
}

TEST_F(EditorLayers, MaskModeMakesTheStrokeAMaskChange) {
  LayerStackEditor& p = openWithPanel();
  p.onAddPaintMask(0, true);
  p.rebuildRows();
  p.setEditMask(true);
  ASSERT_TRUE(p.editMask());
  Paint::PaintEffect* mask = effectAt(0, 1);
  ASSERT_NE(dynamic_cast<Paint::PaintMaskEffect*>(mask), nullptr);
  EXPECT_TRUE(editor->canvas(0).isPaintable());

  editor->canvas(1).onStrokeFinished(uvStroke());
  EXPECT_EQ(mask->strokes.size(), 1u);
  EXPECT_EQ(effectAt(0)->strokes.size(), 0u);
  editor->undo();
  EXPECT_EQ(mask->strokes.size(), 0u);
}

TEST_F(EditorLayers, SelectionSurvivesUndo) {
  LayerStackEditor& p = openWithPanel();
  toolbarClick(1); // add_fill
  toolbarClick(1);
  p.setCurrentLayer(2);
  editor->canvas(1).onStrokeFinished(uvStroke());
  editor->undo();
  EXPECT_EQ(p.currentLayer(), 2u);
  EXPECT_EQ(editor->selection().layer, 2u);
  // A layer that undo takes away moves the selection to the last one left.
  editor->undo();
  EXPECT_EQ(p.currentLayer(), set0().layerCount() - 1);
}

TEST_F(EditorLayers, NodeMaterialDroppedOnTheCanvasBecomesALayer) {
  LayerStackEditor& p     = openWithPanel();
  const ProjectItem graph = ws->resolveReference("p:graphs/Rust.nmat");
  ASSERT_NE(graph, ProjectItem());
  const uint64_t count = set0().layerCount();
  editor->canvas(0).onMaterialDropped(graph, 0, count);
  ASSERT_EQ(set0().layerCount(), count + 1);
  EXPECT_EQ(set0().layerAt(count)->name, graph.displayName());
  EXPECT_NE(dynamic_cast<Paint::NodeMaterialEffect*>(set0().layerAt(count)->effects[0].get()), nullptr);
  EXPECT_EQ(p.rows().size(), count + 1);
  // Past the end of the stack nothing is added.
  editor->canvas(0).onMaterialDropped(graph, 0, count + 5);
  EXPECT_EQ(set0().layerCount(), count + 1);
  // An item the workspace does not know is no graph.
  editor->canvas(0).onMaterialDropped(ProjectItem(), 0, 0);
  EXPECT_EQ(set0().layerCount(), count + 1);
  editor->undo();
  EXPECT_EQ(set0().layerCount(), count);
}

// A stroke on a layer a brush cannot paint changes nothing and says why, naming the layer; on a
// paint layer it says nothing.
TEST_F(EditorLayers, AStrokeOnALayerNoBrushPaintsSaysWhy) {
  LayerStackEditor& p     = openWithPanel();
  const ProjectItem graph = ws->resolveReference("p:graphs/Rust.nmat");
  const uint64_t    count = set0().layerCount();
  editor->canvas(0).onMaterialDropped(graph, 0, 0);
  finishPending();
  ASSERT_EQ(set0().layerCount(), count + 1);
  std::vector<std::string> told;
  const auto               close = [&] {
    auto& box = static_cast<QuestionBox&>(window->overlay(window->overlaysCount() - 1).widget(0));
    told.push_back(box.title().text());
    box.close();
  };
  ZorvaTest::ModalScript script({close, close});
  const struct {
      const char* name;
      uint64_t    layer;
      bool        fill;
      const char* said; // empty: nothing is said
  } cases[] = {
      {"stroke on the material layer", 0, false,
       "Nothing was painted: \"Rust.nmat\" is a material layer. Strokes paint on paint layers and paint masks: "
       "add a paint layer, or a paint mask to this layer"},
      {"fill on the material layer", 0, true,
       "Nothing was painted: \"Rust.nmat\" is a material layer. Strokes paint on paint layers and paint masks: "
       "add a paint layer, or a paint mask to this layer"},
      {"stroke on the paint layer", 1, false, ""},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    told.clear();
    p.setCurrentLayer(c.layer);
    finishPending();
    Paint::Stroke s = uvStroke();
    if(c.fill)
      s.regions = {Paint::Stroke::FillRegion{}};
    const bool modifiedBefore = editor->isModified();
    if(c.fill)
      editor->canvas(1).onFillFinished(s);
    else
      editor->canvas(1).onStrokeFinished(s);
    restPointer();
    EXPECT_EQ(told, c.said[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    if(c.said[0] != 0) {
      EXPECT_EQ(editor->isModified(), modifiedBefore) << "nothing painted";
    }
    finishPending();
  }
}

// A material dropped on a part of another texture set lands in that set, whose layers the panel
// then shows; an editor without the texture-set list to choose it says where the layer went.
TEST_F(EditorLayers, AMaterialDroppedOnAnotherSetsPartShowsThatSetOrSaysWhereItWent) {
  const ProjectItem graph = ws->resolveReference("p:graphs/Rust.nmat");
  for(const bool withList : {true, false}) {
    SCOPED_TRACE(withList ? "with the texture-set list" : "without it");
    if(withList) {
      makeEditor();
    } else {
      auto q = std::make_unique<PaintEditorTest::HandQueue>();
      queue  = q.get();
      editor = &window->addWidget(new PaintMeshEditor(*ws, *settings, std::move(q)));
      editor->setGeometry(0, 0, 800, 600);
    }
    layerTool             = editor->createTool(ToolWindow::Layers);
    auto other            = ZorvaTest::square();
    other.material        = 1;
    Paint::PaintMesh& doc = deliver({ZorvaTest::square(), other});
    ASSERT_EQ(doc.textureSets.size(), 2u);
    doc.textureSets[1].name = "Legs";
    ASSERT_TRUE(editor->open(item));
    finishPending();
    std::vector<std::string> told;
    ZorvaTest::ModalScript   script({[&] {
      auto& box = static_cast<QuestionBox&>(window->overlay(window->overlaysCount() - 1).widget(0));
      told.push_back(box.title().text());
      box.close();
    }});

    ASSERT_EQ(editor->currentSet(), 0u);
    const uint64_t legs = doc.textureSets[1].layerCount();
    editor->canvas(0).onMaterialDropped(graph, 1, 0);
    restPointer();
    ASSERT_EQ(doc.textureSets[1].layerCount(), legs + 1);
    if(withList) {
      EXPECT_EQ(editor->currentSet(), 1u);
      EXPECT_EQ(panel().textureSet(), &doc.textureSets[1]) << "the new layer's set is shown";
      EXPECT_TRUE(told.empty());
    } else {
      EXPECT_EQ(told, std::vector<std::string>{"Material layer \"" + graph.displayName() +
                                               "\" was added to texture set \"Legs\""});
    }
    finishPending();
    layerTool.reset();
    tool.reset();
    window->removeWidget(editor);
    editor = nullptr;
  }
}

// Hiding a layer and collapsing a folder are no undo steps, but the document is modified (the
// file keeps both); only hiding changes what is composed.
TEST_F(EditorLayers, HidingAndCollapsingAreNoUndoSteps) {
  struct Case {
      const char* name;
      bool        visible, collapsed;
      bool        composes;
  };
  LayerStackEditor& p     = openWithPanel();
  const uint64_t    count = set0().layerCount();
  toolbarClick(2); // add_group: the folder on top
  finishPending();
  for(const Case& c : {Case{"collapse", true, true, false}, Case{"hide", false, true, true},
                       Case{"show and expand", true, false, true}}) {
    SCOPED_TRACE(c.name);
    editor->save();
    ASSERT_FALSE(editor->isModified());
    const size_t posts = queue->posted.size();
    p.onSetLayerState(0, c.visible, c.collapsed);
    EXPECT_EQ(set0().layerAt(0)->hidden, c.visible ? 0 : 1);
    ASSERT_NE(set0().layerAt(0)->folder(), nullptr);
    EXPECT_EQ(set0().layerAt(0)->folder()->collapsed, c.collapsed ? 1 : 0);
    EXPECT_TRUE(editor->isModified()) << "the modified mark";
    EXPECT_EQ(queue->posted.size(), posts + (c.composes ? 1 : 0));
    if(c.composes) {
      EXPECT_TRUE(queue->last().incremental);
    }
    finishPending();
  }
  editor->undo();
  EXPECT_EQ(set0().layerCount(), count) << "undo took the folder away: the states were no steps";
}

// A name changes no pixel: a committed one composes nothing, neither at once nor at the next
// delivery, and is one undo step.
TEST_F(EditorLayers, RenamingALayerComposesNothing) {
  LayerStackEditor& p     = openWithPanel();
  const size_t      posts = queue->posted.size();
  p.onRenameLayer(0, "Rust");
  finishPending();
  EXPECT_EQ(set0().layerAt(0)->name, "Rust");
  EXPECT_EQ(queue->posted.size(), posts);
  EXPECT_TRUE(editor->isModified());
  editor->undo();
  EXPECT_NE(set0().layerAt(0)->name, "Rust");
  EXPECT_FALSE(editor->isModified());
}

// The panel's edits made while a composition reads the document return at once; once it is
// free they go in, in order, the panel follows them, and one composition holds them all.
TEST_F(EditorLayers, EditsOfThePanelWhileACompositionReadsTheDocumentWaitForItNotTheWindow) {
  LayerStackEditor& p     = openWithPanel();
  const uint64_t    count = set0().layerCount();
  const std::string top   = set0().layerAt(0)->name;
  editor->requestCompose(ComposeLevel::Incremental);
  const size_t posts = queue->posted.size();
  auto         held  = std::make_unique<HeldDocument>(item);

  p.setCurrentLayer(0);
  toolbarClick(1);          // add_fill, at the top
  p.onRenameLayer(0, "Fi"); // the layer the panel shows at the top, still the old one
  toolbarClick(4);          // down: the layer at the top once the fill is in
  // A mask on the layer the fill moved away from, painted next: the panel cannot keep mask mode
  // on a layer that has no mask yet.
  p.setCurrentLayer(0);
  p.onAddPaintMask(0, true);
  p.setEditMask(true);
  EXPECT_FALSE(p.editMask());
  EXPECT_EQ(set0().layerCount(), count) << "nothing is written while the composition reads the document";
  EXPECT_TRUE(editor->canUndo());
  EXPECT_TRUE(editor->isModified());

  held->release();
  EXPECT_FALSE(held->wasWaitedFor()) << "an edit of the panel waited for the composition";
  EXPECT_EQ(queue->posted.size(), posts);
  finishPending();
  ASSERT_EQ(set0().layerCount(), count + 1);
  EXPECT_EQ(set0().layerAt(0)->name, "Fi");
  EXPECT_EQ(set0().layerAt(1)->name, "Fill 1");
  EXPECT_EQ(p.rows().size(), count + 1) << "the rows follow the document";
  EXPECT_EQ(set0().layerAt(0)->masks.size(), 1u);
  EXPECT_EQ(p.currentLayer(), 0u);
  EXPECT_TRUE(p.editMask()) << "the new mask takes the next stroke";
  EXPECT_EQ(queue->posted.size(), posts + 1) << "one composition after the edits";
  EXPECT_FALSE(queue->last().incremental);

  editor->undo();
  editor->undo();
  editor->undo();
  finishPending();
  EXPECT_EQ(set0().layerAt(0)->name, "Fill 1");
  EXPECT_EQ(set0().layerAt(1)->name, top);
  editor->undo();
  finishPending();
  EXPECT_EQ(set0().layerCount(), count);
  EXPECT_FALSE(editor->isModified());
}

// The name of a just-added layer typed key by key while every kind of event rebuilds the panel
// under the open field: a layer added above it (at once, and while a composition reads the
// document), a composition delivered, the thumbnails refreshed, a layer taken away again. After
// each step the list shows exactly the document's layers, one row each; the field stays on its
// layer, and Enter commits one rename with every key.
TEST_F(EditorLayers, NameTypedWhileThePanelIsRebuiltArrivesWhole) {
  LayerStackEditor& p = openWithPanel();
  window->addWidget(layerTool.release()).setGeometry(0, 0, 420, 560);
  toolbarClick(1); // add_fill
  finishPending();
  const Paint::Effect* named = set0().layerAt(0)->effects.front().get();
  const std::string    old   = set0().layerAt(0)->name;

  const auto rowsAreTheDocument = [&](const std::string& when) {
    const uint64_t count = set0().layerCount();
    EXPECT_EQ(p.rows().size(), count) << when;
    ASSERT_EQ(p.list().rowsCount(), count) << when;
    size_t shown = 0;
    for(size_t i = 0; i < p.list().centralWidget().widgetsCount(); ++i)
      shown += p.list().centralWidget().widget(i).isVisible() ? 1 : 0;
    EXPECT_EQ(shown, count) << when << ": a row too many on screen";
    for(uint64_t f = 0; f < count; ++f)
      EXPECT_EQ(static_cast<LayerStackEditor::Row&>(p.list().row(f)).flatIndex(), f) << when;
  };
  const auto fieldOfNamed = [&]() -> LayerStackEditor::NameEdit* {
    const Paint::EffectAddress at = editor->paintMesh()->addressOf(named);
    LayerStackEditor::Row*     r  = at.isNone() ? nullptr : p.rowOf(at.layer);
    return r != nullptr ? &r->nameEdit() : nullptr;
  };

  input->doubleClick(fieldOfNamed()->mapToRoot(Point{4, 4}));
  ASSERT_TRUE(fieldOfNamed()->hasFocus());
  const std::vector<std::pair<const char*, std::function<void()>>> rebuilds = {
      {"a layer added above", [&] { toolbarClick(1); }},
      {"a composition delivered", [&] { finishPending(); }},
      {"thumbnails refreshed", [&] { p.setPreviews(&queue->last().previews); }},
      {"the added layer taken away",
       [&] {
         editor->undo();
         finishPending();
       }},
      {"a folder added while a composition reads the document",
       [&] {
         editor->requestCompose(ComposeLevel::Incremental);
         auto held = std::make_unique<HeldDocument>(item);
         toolbarClick(2);
         held->release();
         finishPending();
       }},
  };
  const std::string typed = "Rust group";
  for(size_t i = 0; i < typed.size(); ++i) {
    input->type(typed.substr(i, 1));
    const auto& [what, rebuild] = rebuilds[i % rebuilds.size()];
    rebuild();
    rowsAreTheDocument(what);
    LayerStackEditor::NameEdit* field = fieldOfNamed();
    ASSERT_NE(field, nullptr) << what;
    EXPECT_TRUE(field->hasFocus()) << what;
    EXPECT_EQ(field->text(), typed.substr(0, i + 1)) << what;
    EXPECT_EQ(editor->paintMesh()->layerAt(0, editor->paintMesh()->addressOf(named).layer)->name, old)
        << what << ": nothing is renamed before the commit";
  }
  input->key(Event::K_Return);
  finishPending();
  rowsAreTheDocument("committed");
  const Paint::EffectAddress at = editor->paintMesh()->addressOf(named);
  EXPECT_EQ(editor->paintMesh()->layerAt(0, at.layer)->name, typed);
  EXPECT_FALSE(fieldOfNamed()->hasFocus());
  editor->undo();
  EXPECT_EQ(editor->paintMesh()->layerAt(0, at.layer)->name, old) << "the rename is one undo step";
}

TEST_F(EditorLayers, PanelDestroyedBeforeTheEditor) {
  openWithPanel();
  layerTool.reset();
  EXPECT_EQ(editor->layerPanel(), nullptr);
  // The editor paints the top layer and ignores drops that need the panel.
  editor->canvas(1).onStrokeFinished(uvStroke());
  EXPECT_EQ(effectAt(0)->strokes.size(), 1u);
  editor->canvas(0).onMaterialDropped(ws->resolveReference("p:meshes/m.dmat"), 0, 0);
  editor->undo();
  EXPECT_EQ(effectAt(0)->strokes.size(), 0u);
}

TEST_F(EditorLayers, EditorDestroyedBeforeThePanel) {
  LayerStackEditor& p = openWithPanel();
  window->removeWidget(editor);
  editor = nullptr;
  EXPECT_EQ(p.textureSet(), nullptr);
  EXPECT_EQ(p.previews(), nullptr);
  // Its signals reach nobody now.
  static_cast<Button&>(p.toolbar().widget(0)).onClick();
  p.onAddPaintMask(0, true);
}
