// The properties panel docked in the paint-mesh editor: it follows the selected effect, its value
// edits become undo steps in step with the compose jobs, its brush reaches the canvases, and
// either of the two may be destroyed first.

#include "tests/editors/paint/gpu/editorfixture.h"

#include "editors/paint/layerproperties.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/painteffect.h"
#include "ui/window/toolwindow.h"

#include <functional>

using PaintEditorTest::EditorTest;

namespace {

class PropertiesWiringTest : public EditorTest {
  protected:
    void TearDown() override {
      propertiesTool.reset();
      EditorTest::TearDown();
    }

    // The editor opened on a square whose top layer holds a fill, with the properties dock.
    void openFill() {
      makeEditor();
      propertiesTool = editor->createTool(ToolWindow::Properties);
      ASSERT_NE(propertiesTool, nullptr);
      Paint::PaintMesh& doc = deliver(oneSquare());
      doc.textureSets[0].layers[0].effects.clear();
      doc.textureSets[0].layers[0].addEffect(std::make_unique<Paint::FillEffect>());
      ASSERT_TRUE(editor->open(item));
      finishPending();
      changes = 0;
    }

    LayerProperties&   panel() const { return *editor->layerProperties(); }
    Paint::FillEffect* fill() const {
      return dynamic_cast<Paint::FillEffect*>(editor->paintMesh()->findEffect(editor->selection()));
    }

    std::unique_ptr<BaseEditor::BaseTool> propertiesTool;
};

}

TEST_F(PropertiesWiringTest, PanelShowsTheSelectedEffectAndFollowsDeliveries) {
  openFill();
  ASSERT_NE(editor->layerProperties(), nullptr);
  ASSERT_NE(panel().currentDelegate(), nullptr);
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Fill);
  EXPECT_EQ(panel().currentDelegate()->effect(), fill());
  EXPECT_EQ(panel().currentDelegate()->size(), 9u);

  // The layer's effect is replaced behind the panel; the next delivery shows the new one.
  Paint::Layer& layer = editor->paintMesh()->textureSets[0].layers[0];
  layer.effects.clear();
  layer.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
  ws->onResultsDelivered();
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Paint);
  EXPECT_EQ(panel().currentDelegate()->effect(), layer.effects[0].get());

  // With no effect left the panel is empty.
  layer.effects.clear();
  ws->onResultsDelivered();
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::None);
  EXPECT_EQ(panel().currentDelegate()->size(), 0u);
}

TEST_F(PropertiesWiringTest, TransformDragDuringAComposeIsOneStepComposedOnceAtItsEnd) {
  openFill();
  Paint::FillEffect* f = fill();
  ASSERT_NE(f, nullptr);
  const UvTransform before = f->transform;
  // A compose job is running.
  editor->requestCompose(PaintMeshEditor::Full);
  const size_t posts = queue->posted.size();
  ASSERT_FALSE(queue->last().finished);

  UvTransform t = before;
  for(float s : {2.f, 3.f}) {
    t.scale = {s, s};
    panel().onSetEffectTransform(f, t, false);
    EXPECT_EQ(f->transform, t) << "the document holds the edit at once";
    EXPECT_TRUE(editor->canUndo());
  }
  EXPECT_EQ(queue->posted.size(), posts) << "no compose while the job runs";
  EXPECT_EQ(queue->waits, 0);
  EXPECT_EQ(changes, 0);

  t.scale = {4, 4};
  panel().onSetEffectTransform(f, t, true);
  EXPECT_EQ(queue->waits, 1) << "the final edit waits for the job";
  EXPECT_EQ(queue->posted.size(), posts + 1) << "and composes once";
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f->transform, t);

  // The whole drag is one undo step.
  finishPending();
  editor->undo();
  EXPECT_EQ(fill()->transform, before);
  EXPECT_FALSE(editor->canUndo());
}

TEST_F(PropertiesWiringTest, VisibilityAndNormalFormatEditsAlwaysWait) {
  struct Case {
      const char*                                               name;
      std::function<void(LayerProperties&, Paint::FillEffect*)> edit;
      std::function<bool(const Paint::FillEffect&)>             applied;
  };
  const Case cases[] = {
      {"slot visibility", [](LayerProperties& p, Paint::FillEffect* f) { p.onSetImageSlotVisible(f, 2, false); },
       [](const Paint::FillEffect& f) { return f.hide[2] != 0; }},
      {"DirectX normals", [](LayerProperties& p, Paint::FillEffect* f) { p.onSetNormalMapFormat(f, 1); },
       [](const Paint::FillEffect& f) { return f.directXNormals == 1; }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openFill();
    editor->requestCompose(PaintMeshEditor::Full);
    const size_t posts = queue->posted.size();
    c.edit(panel(), fill());
    EXPECT_TRUE(c.applied(*fill()));
    EXPECT_EQ(queue->waits, 1);
    EXPECT_EQ(queue->posted.size(), posts + 1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(editor->canUndo());
    propertiesTool.reset();
    window->removeAllWidgets();
    tool.reset();
  }
}

TEST_F(PropertiesWiringTest, SlotPreviewWritesWithoutAStep) {
  openFill();
  LayerProperties::ImageSlot slot;
  slot.channel       = 0;
  slot.color         = {1, 0, 0, 1};
  const size_t posts = queue->posted.size();
  panel().onPreviewImageSlot(fill(), slot, true);
  EXPECT_EQ(fill()->color[0], slot.color);
  EXPECT_FALSE(editor->canUndo());
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(queue->posted.size(), posts + 1) << "the tried colour is composed";

  // The chosen colour is one step.
  panel().onSetImageSlot(fill(), slot, true);
  EXPECT_TRUE(editor->canUndo());
}

TEST_F(PropertiesWiringTest, EditOfAnEffectNoLongerInTheDocumentPushesNothing) {
  openFill();
  Paint::FillEffect stray;
  panel().onSetEffectTransform(&stray, UvTransform{}, true);
  panel().onSetImageSlotVisible(nullptr, 0, false);
  EXPECT_FALSE(editor->canUndo());
  EXPECT_EQ(changes, 0);
}

TEST_F(PropertiesWiringTest, BrushOfThePanelReachesCanvasesAndToolColumn) {
  openFill();
  BrushSettings b = editor->brush();
  b.size          = 60;
  b.colors[0]     = {0.2f, 0.4f, 0.6f, 1};
  panel().onBrushChanged(b);
  EXPECT_EQ(editor->canvas(0).brush().size, 60.f);
  EXPECT_EQ(editor->canvas(1).brush().colors[0], b.colors[0]) << "a tried colour shows at once";
  EXPECT_EQ(editor->toolCombo().brush().size, 60.f);

  // The editor's brush reaches the panel, whose echo ends at the equal record.
  editor->selectTool(BrushSettings::Eraser);
  EXPECT_EQ(panel().brush().tool, BrushSettings::Eraser);
  EXPECT_EQ(panel().brush().size, 60.f);
}

TEST_F(PropertiesWiringTest, PanelOrEditorMayGoFirst) {
  // The dock goes first: the editor no longer reaches the panel.
  openFill();
  propertiesTool.reset();
  EXPECT_EQ(editor->layerProperties(), nullptr);
  editor->selectTool(BrushSettings::Fill);
  ws->onResultsDelivered();

  // A new dock works; then the editor goes first and the panel's signals reach nobody.
  propertiesTool     = editor->createTool(ToolWindow::Properties);
  LayerProperties& p = *editor->layerProperties();
  EXPECT_EQ(p.currentDelegate()->kind(), LayerProperties::Delegate::Kind::Fill);
  Paint::Effect* shown = p.currentDelegate()->effect();
  window->removeAllWidgets();
  editor = nullptr;
  p.onSetEffectTransform(shown, UvTransform{}, true);
  p.onBrushChanged(BrushSettings{});
  EXPECT_FALSE(p.addImage);
}

TEST_F(PropertiesWiringTest, ASecondDockTakesTheEditsAndOutlivesTheFirst) {
  openFill();
  LayerProperties* first  = editor->layerProperties();
  auto             second = editor->createTool(ToolWindow::Properties);
  LayerProperties* now    = editor->layerProperties();
  ASSERT_NE(now, first);
  EXPECT_FALSE(first->addImage) << "the first panel no longer reaches the editor";
  propertiesTool.reset();
  ASSERT_EQ(editor->layerProperties(), now) << "the first dock going leaves the second wired";
  now->onSetEffectTransform(fill(), UvTransform{.projection = UvTransform::TriPlanar}, true);
  EXPECT_EQ(fill()->transform.projection, UvTransform::TriPlanar);
  EXPECT_TRUE(editor->canUndo());
}
