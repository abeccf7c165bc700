// The properties panel docked in the paint-mesh editor: it follows the selected effect, its value
// edits become undo steps in step with the compose jobs, its brush reaches the canvases, and
// either of the two may be destroyed first. Beside the layer panel it shows what that panel selects.

#include "tests/editors/paint/compiledgraph.h"
#include "tests/editors/paint/gpu/editorfixture.h"

#include "editors/paint/layerproperties.h"
#include "editors/paint/layerstackeditor.h"
#include "editors/paint/texturesetsettingsdialog.h"
#include "editors/paint/uvtransformation.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/mesh.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/systemapi.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/window/toolwindow.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using PaintEditorTest::EditorTest;

namespace {

class PropertiesWiringTest : public EditorTest {
  protected:
    void TearDown() override {
      propertiesTool.reset();
      layerTool.reset();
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

    // The editor opened on a square with both the layer and the properties dock.
    void openWithBothPanels() {
      makeEditor();
      layerTool      = editor->createTool(ToolWindow::Layers);
      propertiesTool = editor->createTool(ToolWindow::Properties);
      ASSERT_NE(layerTool, nullptr);
      ASSERT_NE(propertiesTool, nullptr);
      deliver(oneSquare());
      ASSERT_TRUE(editor->open(item));
      finishPending();
      changes = 0;
    }
    LayerStackEditor& layers() const { return *editor->layerPanel(); }
    void              addFillLayer() const { static_cast<Tempest::Button&>(layers().toolbar().widget(1)).onClick(); }
    std::string       shownTitle() const {
            const Tempest::Label* title = panel().currentDelegate()->titleLabel();
            return title != nullptr ? title->text() : std::string();
    }

    LayerProperties&   panel() const { return *editor->layerProperties(); }
    Paint::FillEffect* fill() const {
      return dynamic_cast<Paint::FillEffect*>(editor->paintMesh()->findEffect(editor->selection()));
    }

    // The dialog of the topmost overlay, when it is one of that type.
    template <class D>
    D* openDialog() const {
      if(window->overlaysCount() == 0)
        return nullptr;
      Tempest::Widget& top = window->overlay(window->overlaysCount() - 1);
      for(size_t i = 0; i < top.widgetsCount(); ++i)
        if(auto* d = dynamic_cast<D*>(&top.widget(i)))
          return d;
      return dynamic_cast<D*>(&top);
    }

    std::unique_ptr<BaseEditor::BaseTool> propertiesTool;
    std::unique_ptr<BaseEditor::BaseTool> layerTool;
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
  editor->requestCompose(ComposeLevel::Full);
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
  EXPECT_EQ(changes, 0);

  t.scale = {4, 4};
  panel().onSetEffectTransform(f, t, true);
  EXPECT_EQ(queue->posted.size(), posts) << "its composition waits for the job";
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f->transform, t);
  finishPending();
  EXPECT_EQ(queue->posted.size(), posts + 1) << "and composes once after it";

  // The whole drag is one undo step.
  finishPending();
  editor->undo();
  EXPECT_EQ(fill()->transform, before);
  EXPECT_FALSE(editor->canUndo());
}

TEST_F(PropertiesWiringTest, VisibilityAndNormalFormatEditsAreAlwaysComposed) {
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
    editor->requestCompose(ComposeLevel::Full);
    const size_t posts = queue->posted.size();
    c.edit(panel(), fill());
    EXPECT_TRUE(c.applied(*fill()));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(queue->posted.size(), posts) << "the running job is not waited for";
    finishPending();
    EXPECT_EQ(queue->posted.size(), posts + 1);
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
  EXPECT_TRUE(editor->isModified()) << "the tried colour is in what a save writes";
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

TEST_F(PropertiesWiringTest, PanelShowsWhatTheLayerPanelSelects) {
  openWithBothPanels();
  const Paint::TextureSet& set = editor->paintMesh()->textureSets[0];
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Paint);

  // A fill layer added in the layer panel is selected there, and shown here.
  addFillLayer();
  ASSERT_EQ(layers().currentLayer(), 0u);
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Fill);
  EXPECT_EQ(panel().currentDelegate()->effect(), set.layerAt(0)->effects[0].get());
  EXPECT_EQ(shownTitle(), set.layerAt(0)->name + " - Fill");

  // Another layer chosen in the layer panel.
  layers().setCurrentLayer(1);
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Paint);
  EXPECT_EQ(panel().currentDelegate()->effect(), set.layerAt(1)->effects[0].get());

  // Mask mode shows the mask being painted.
  layers().setCurrentLayer(0);
  layers().onAddPaintMask(0, true);
  layers().rebuildRows();
  layers().setEditMask(true);
  const Paint::Effect* mask = editor->paintMesh()->findEffect(editor->selection());
  ASSERT_NE(dynamic_cast<const Paint::PaintMaskEffect*>(mask), nullptr);
  EXPECT_EQ(panel().currentDelegate()->effect(), mask);
}

TEST_F(PropertiesWiringTest, EditOfTheSelectedFillIsOneStepBesideTheLayerSteps) {
  openWithBothPanels();
  addFillLayer();
  auto* f = dynamic_cast<Paint::FillEffect*>(panel().currentDelegate()->effect());
  ASSERT_NE(f, nullptr);
  const UvTransform before = f->transform;
  UvTransform       t      = before;
  for(float s : {2.f, 3.f}) {
    t.scale = {s, s};
    panel().onSetEffectTransform(f, t, s == 3.f);
  }
  EXPECT_EQ(f->transform, t);

  // The drag goes back in one step; the panel shows the value again, and the fill stays selected.
  editor->undo();
  EXPECT_EQ(f->transform, before);
  EXPECT_EQ(panel().currentDelegate()->effect(), f);
  ASSERT_NE(panel().currentDelegate()->transformRow(), nullptr);

  // The next step takes the layer away: the panel follows the layer panel's clamped selection.
  editor->undo();
  EXPECT_EQ(editor->paintMesh()->textureSets[0].layerCount(), 1u);
  EXPECT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Paint);
  EXPECT_FALSE(editor->canUndo());
}

TEST_F(PropertiesWiringTest, BothPanelsAndTheEditorGoInAnyOrder) {
  enum Part { Layers, Properties, Editor };
  const std::vector<std::vector<Part>> orders = {
      {Layers, Properties, Editor}, {Layers, Editor, Properties}, {Properties, Layers, Editor},
      {Properties, Editor, Layers}, {Editor, Layers, Properties}, {Editor, Properties, Layers},
  };
  for(const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(order.begin(), order.end())));
    openWithBothPanels();
    addFillLayer();
    LayerStackEditor* stack = editor->layerPanel();
    LayerProperties*  props = editor->layerProperties();
    Paint::Effect*    shown = props->currentDelegate()->effect();
    for(Part part : order) {
      switch(part) {
      case Layers:
        layerTool.reset();
        stack = nullptr;
        break;
      case Properties:
        propertiesTool.reset();
        props = nullptr;
        break;
      case Editor:
        window->removeWidget(editor);
        editor = nullptr;
        // The document outlives the editor and changes: a panel left behind reads none of it.
        item.content<Paint::PaintMesh>()->textureSets[0].layers.clear();
        if(props != nullptr) {
          EXPECT_EQ(props->currentDelegate()->kind(), LayerProperties::Delegate::Kind::None);
        }
        break;
      }
      // What is left keeps working, and signals of a panel whose editor went reach nobody.
      ws->onResultsDelivered();
      if(editor != nullptr) {
        editor->selectTool(BrushSettings::Eraser);
        EXPECT_EQ(editor->layerPanel(), stack);
        EXPECT_EQ(editor->layerProperties(), props);
      }
      if(props != nullptr) {
        props->onSetEffectTransform(shown, UvTransform{}, true);
        props->onBrushChanged(BrushSettings{});
      }
      if(stack != nullptr)
        static_cast<Tempest::Button&>(stack->toolbar().widget(1)).onClick();
    }
    window->removeAllWidgets();
    editor = nullptr;
    tool.reset();
  }
}

TEST_F(PropertiesWiringTest, ValueEditsComposeTheCurrentSetOnly) {
  struct Case {
      const char*                                               name;
      std::function<void(LayerProperties&, Paint::FillEffect*)> edit;
  };
  const Case cases[] = {
      {"transform",
       [](LayerProperties& p, Paint::FillEffect* f) {
         p.onSetEffectTransform(f, UvTransform{.projection = UvTransform::TriPlanar}, true);
       }},
      {"image slot",
       [](LayerProperties& p, Paint::FillEffect* f) {
         p.onSetImageSlot(f, LayerProperties::ImageSlot{1, ProjectItem(), Vec4{0, 1, 0, 1}}, true);
       }},
      {"slot visibility", [](LayerProperties& p, Paint::FillEffect* f) { p.onSetImageSlotVisible(f, 2, false); }},
      {"normal format", [](LayerProperties& p, Paint::FillEffect* f) { p.onSetNormalMapFormat(f, 1); }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openFill();
    const size_t posts = queue->posted.size();
    c.edit(panel(), fill());
    EXPECT_TRUE(editor->canUndo());
    ASSERT_EQ(queue->posted.size(), posts + 1);
    EXPECT_TRUE(queue->last().incremental) << "one effect of the current set changed";
    EXPECT_EQ(changes, 1);
    propertiesTool.reset();
    window->removeAllWidgets();
    tool.reset();
  }
}

TEST_F(PropertiesWiringTest, AClickOnATransformSliderLeavesNoStep) {
  openFill();
  UVTransformation* row = panel().currentDelegate()->transformRow();
  ASSERT_NE(row, nullptr);
  const size_t posts = queue->posted.size();
  // A press and release without a move ends the gesture with the value it had.
  row->rotationField().onEdited(row->rotationField().value(), true);
  EXPECT_FALSE(editor->canUndo());
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(queue->posted.size(), posts + 1) << "the end of a gesture is composed all the same";

  // A real edit after it is a step of its own.
  row->rotationField().setValue(30);
  row->rotationField().onEdited(30, true);
  EXPECT_EQ(fill()->transform.rotation, 30);
  editor->undo();
  EXPECT_EQ(fill()->transform.rotation, 0);
  EXPECT_FALSE(editor->canUndo());
}

TEST_F(PropertiesWiringTest, ChangesWithoutAnUndoStepAreModifiedUntilSaved) {
  struct Case {
      const char*                                      name;
      std::function<void()>                            change;
      std::function<bool(const Paint::PaintMesh& doc)> applied;
  };
  const Case cases[] = {
      {"hidden layer", [this] { layers().onSetLayerState(0, false, false); },
       [](const Paint::PaintMesh& doc) { return doc.textureSets[0].layerAt(0)->hidden != 0; }},
      {"texture-set sizes",
       [this] {
         ZorvaTest::ModalScript script({[this] {
           auto* dialog = openDialog<TextureSetSettingsDialog>();
           ASSERT_NE(dialog, nullptr);
           dialog->sizeEdited(TextureSetSettingsDialog::TileSize{32, 32});
           dialog->okButton().onClick();
         }});
         editor->textureSetList()->settingsButton().onClick();
         EXPECT_EQ(script.started(), 1u);
       },
       [](const Paint::PaintMesh& doc) { return doc.textureSets[0].format.width == 32; }},
      {"tried slot colour",
       [this] {
         panel().onPreviewImageSlot(fill(), LayerProperties::ImageSlot{0, ProjectItem(), Vec4{1, 0, 0, 1}}, true);
       },
       [](const Paint::PaintMesh& doc) {
         const auto* f = dynamic_cast<const Paint::FillEffect*>(doc.textureSets[0].layerAt(0)->effects[0].get());
         return f != nullptr && f->color[0] == Vec4{1, 0, 0, 1};
       }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openWithBothPanels();
    addFillLayer();
    editor->save();
    ASSERT_FALSE(editor->isModified());
    changes = 0;

    c.change();
    EXPECT_TRUE(c.applied(*editor->paintMesh()));
    EXPECT_TRUE(editor->isModified()) << "a save would write it";
    EXPECT_GE(changes, 1) << "the tab shows it";

    editor->save();
    EXPECT_FALSE(editor->isModified());
    EXPECT_TRUE(editor->saveError().empty());
    layerTool.reset();
    propertiesTool.reset();
    window->removeAllWidgets();
    tool.reset();
  }
}

TEST_F(PropertiesWiringTest, ColourIdEditorsListTheVertexColoursOfTheSelectedSet) {
  makeEditor();
  layerTool      = editor->createTool(ToolWindow::Layers);
  propertiesTool = editor->createTool(ToolWindow::Properties);
  // Material 0 painted red and blue, material 1 green.
  auto painted = [](uint64_t material, std::vector<Vec3> colors) {
    ZorvaTest::MeshPart part = ZorvaTest::square();
    part.material            = material;
    for(size_t i = 0; i < part.vertices.size(); ++i) {
      const Vec3& c             = colors[i * colors.size() / part.vertices.size()];
      part.vertices[i].color[0] = c.x;
      part.vertices[i].color[1] = c.y;
      part.vertices[i].color[2] = c.z;
      part.vertices[i].color[3] = 1;
    }
    return part;
  };
  const Vec3        red{1, 0, 0}, blue{0, 0, 1}, green{0, 1, 0};
  Paint::PaintMesh& doc = deliver({painted(0, {red, blue}), painted(1, {green})});
  ASSERT_EQ(doc.textureSets.size(), 2u);

  // The "color id" smart mask: one colour-ID argument.
  const ProjectItem mask = ws->resolveReference("p:masks/id.nmsk");
  ASSERT_NE(mask.storage(), nullptr);
  ZorvaTest::compileArguments(mask, {&Designer::Types::colorId});
  doc.textureSets[0].layers[0].addMask(std::make_unique<Paint::NodeMaskEffect>(mask));
  ASSERT_TRUE(editor->open(item));
  finishPending();

  layers().setCurrentLayer(0);
  layers().setEditMask(true);
  layers().setCurrentEffect(0);
  ASSERT_EQ(panel().currentDelegate()->kind(), LayerProperties::Delegate::Kind::Node);
  auto* d  = static_cast<LayerProperties::NodeDelegate*>(panel().currentDelegate());
  auto* id = dynamic_cast<ParameterWidget::EditColorId*>(d->editor(0));
  ASSERT_NE(id, nullptr);
  // Black, the mask's colour of no ID, comes first.
  EXPECT_EQ(id->colors(), (std::vector<Vec3>{Vec3{}, red, blue}));

  editor->textureSetList()->setCurrent(1);
  EXPECT_EQ(panel().vertexColors(), std::vector<Vec3>{green});
}

namespace {

// An OBJ strip of quads, one per colour, each quad's four vertices of its colour.
std::string stripOfColours(const std::vector<Vec3>& colours) {
  std::string obj;
  const float n = float(colours.size());
  for(size_t i = 0; i < colours.size(); ++i) {
    const Vec3& c = colours[i];
    for(const float y : {0.f, 1.f})
      for(const float x : {float(i), float(i + 1)})
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0 " + std::to_string(c.x) + " " +
               std::to_string(c.y) + " " + std::to_string(c.z) + "\n";
    for(const float v : {0.f, 1.f})
      for(const float u : {float(i) / n, float(i + 1) / n})
        obj += "vt " + std::to_string(u) + " " + std::to_string(v) + "\n";
    const std::string a = std::to_string(4 * i + 1), b = std::to_string(4 * i + 2), c2 = std::to_string(4 * i + 3),
                      d = std::to_string(4 * i + 4);
    obj += "f " + a + "/" + a + " " + b + "/" + b + " " + d + "/" + d + "\n";
    obj += "f " + a + "/" + a + " " + d + "/" + d + " " + c2 + "/" + c2 + "\n";
  }
  return obj;
}

}

// The colour-ID mask of a mesh imported from a file offers every distinct vertex colour in the
// Properties dock at its usual width: the box shows at its full height under its caption (long
// colour names do not fit beside it), and its list holds a row per colour, scrolling to the last.
TEST_F(PropertiesWiringTest, ColourIdMaskOffersEveryVertexColourOfAnImportedMesh) {
  std::vector<Vec3> many;
  for(size_t i = 1; many.size() < 561; ++i)
    many.push_back(Vec3{float(i % 17) / 16.f, float(i / 17 % 33) / 32.f, 0.25f});
  const struct {
      const char*       name;
      std::vector<Vec3> colours;
  } cases[] = {
      {"four named colours", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}},
      {"561 colours", many},
  };
  const ProjectItem mask = ws->resolveReference("p:masks/id.nmsk");
  ZorvaTest::compileArguments(mask, {&Designer::Types::colorId});
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path obj = dir.write("p/ids.obj", stripOfColours(c.colours));
    makeEditor();
    propertiesTool = editor->createTool(ToolWindow::Properties);
    ASSERT_NE(propertiesTool, nullptr);
    // The width the Properties dock has beside the canvases at 1024 x 768.
    Tempest::Widget& dock = window->addWidget(propertiesTool.release());
    dock.setGeometry(600, 0, 171, 480);
    Mesh imported(obj.wstring(), nullptr, dev());
    ASSERT_EQ(imported.materials.size(), 1u);
    EXPECT_EQ(imported.materials[0].vertexColors.size(), c.colours.size());
    // Loaded afresh: the item takes the new document although its file did not change.
    item.storageRef().restore();
    Paint::PaintMesh& doc = deliver(Paint::PaintMesh(std::move(imported)));
    EXPECT_EQ(doc.mesh.materials[0].vertexColors.size(), c.colours.size());
    doc.textureSets[0].layers[0].effects.clear();
    doc.textureSets[0].layers[0].addEffect(std::make_unique<Paint::NodeMaskEffect>(mask));
    ASSERT_TRUE(editor->open(item));
    finishPending();

    auto* d = dynamic_cast<LayerProperties::NodeDelegate*>(panel().currentDelegate());
    ASSERT_NE(d, nullptr);
    auto* ids = dynamic_cast<ParameterWidget::EditColorId*>(d->editor(0));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->colors().size(), c.colours.size() + 1) << "black leads the mesh's colours";
    Tempest::ComboBox& box = ids->valueWidget().comboBox();
    EXPECT_GE(box.h(), box.sizeHint().h) << "the box is squeezed under its caption";
    EXPECT_LE(box.mapToRoot(Tempest::Point{0, box.h()}).y, ids->mapToRoot(Tempest::Point{0, ids->h()}).y)
        << "the box reaches out of its row, under the next one";
    EXPECT_EQ(box.currentText(), "Black");

    size_t      rows  = 0;
    int         shown = 0;
    std::string lastName;
    auto        hook = Tempest::SystemApi::onModalLoopStarted().connect([&](Tempest::ModalLoop& loop) {
      Tempest::Application::post([&] {
        auto& list = dynamic_cast<Tempest::ListView&>(window->overlay(window->overlaysCount() - 1).widget(0).widget(0));
        rows  = list.rowsCount();
        shown = list.h();
        list.scrollBar().setValue(list.scrollBar().maxValue());
        if(rows > 0)
          lastName = static_cast<const Tempest::Button&>(list.row(rows - 1)).text();
        loop.exit(0);
      });
    });
    clickCentre(box);
    Tempest::SystemApi::onModalLoopStarted().disconnect(hook);
    EXPECT_EQ(rows, c.colours.size() + 1);
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, window->h());
    EXPECT_EQ(lastName, ParameterWidget::EditColorId::colorName(c.colours.back()));
    window->removeWidget(&dock);
    tool.reset();
    window->removeWidget(editor);
  }
}
