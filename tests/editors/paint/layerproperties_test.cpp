// The properties panel headless: the delegate each effect gets and its rows, the signals the
// rows send, the UV transform editor and the brush form, on real documents and items.

#include "tests/app/itemfixture.h"
#include "tests/editors/paint/compiledgraph.h"
#include "tests/paint/logcapture.h"
#include "tests/ui/widgets/headless.h"
#include "tests/ui/widgets/itemfixture.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemregistry.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "designer/type.h"
#include "editors/paint/brushpanels.h"
#include "editors/paint/layerproperties.h"
#include "editors/paint/uvtransformation.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/menu.h"
#include "ui/widgets/colorselection.h"
#include "ui/widgets/enabletoggle.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/widgets/textureselection.h"
#include "ui/widgets/vecwidget.h"
#include "ui/widgets/widgetheader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;

namespace {

Paint::Layer layerOf(const std::string& name, std::unique_ptr<Paint::Effect> e) {
  Paint::Layer l;
  l.name = name;
  l.addEffect(std::move(e));
  return l;
}

using ZorvaTest::compileArguments;

// Shows layers of a one-set document in the panel and turns the signals of its rows into short
// texts in log. A test adds a layer, calls show(), then clicks widgets or raises their signals
// directly and compares the log. The texts leave out the effect a signal names, so they tell which
// slot or argument was edited and whether the edit was final, but not on which effect.
class Properties : public ::testing::Test {
  protected:
    Headless                 ui;
    ItemFixture::TestProject project{{"nodes/m.nmat", "masks/s.nmsk", "images/a.png"}};
    Paint::PaintMesh         doc;
    LayerProperties*         panel = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
      doc.textureSets.emplace_back();
      // The tests keep references to the layers they add.
      layers().reserve(16);
      panel = &ui.place(new LayerProperties(), 0, 0, 400, 2000);
      // The flag is false for a step within a gesture and true for its end, which the log marks
      // with " final".
      panel->onSetImageSlot.connect([this](Paint::Effect*, const LayerProperties::ImageSlot& s, bool f) {
        log.push_back("slot " + std::to_string(s.channel) + (f ? " final" : ""));
      });
      panel->onPreviewImageSlot.connect([this](Paint::Effect*, const LayerProperties::ImageSlot& s, bool r) {
        log.push_back("preview " + std::to_string(s.channel) + (r ? " recompose" : ""));
      });
      panel->onSetImageSlotVisible.connect([this](Paint::Effect*, uint64_t c, bool visible) {
        log.push_back("visible " + std::to_string(c) + " " + std::to_string(visible));
      });
      panel->onSetNormalMapFormat.connect(
          [this](Paint::Effect*, int32_t f) { log.push_back("format " + std::to_string(f)); });
      panel->onSetEffectTransform.connect([this](Paint::Effect*, const UvTransform& t, bool f) {
        log.push_back("transform " + std::to_string(t.projection) + (f ? " final" : ""));
      });
      panel->onSetEffectBlend.connect([this](Paint::Effect*, const Paint::Layer::Channel& b, bool f) {
        log.push_back("blend " + std::to_string(uint8_t(b.blend)) + (f ? " final" : ""));
      });
      panel->onSetEffectArg.connect([this](Paint::Effect*, const Variant&, int32_t id, bool f) {
        log.push_back("arg " + std::to_string(id) + (f ? " final" : ""));
      });
    }

    std::vector<Paint::Layer>& layers() { return doc.textureSets[0].layers; }
    // The reference stays good only while the set holds no more layers than were reserved; a
    // seventeenth would move them all.
    Paint::Layer&              add(Paint::Layer&& l) { return layers().emplace_back(std::move(l)); }
    // The layer must have an effect; its masks are not looked at.
    Paint::Effect*             first(Paint::Layer& l) { return l.effects.front().get(); }

    // The layer has to be in doc already: refresh() hides the panel when the document it is given
    // does not hold the effect.
    void show(Paint::Layer& l, Paint::Effect* e) {
      panel->setEffect(&l, e);
      panel->refresh(&doc);
    }
};

TEST_F(Properties, EachEffectGetsItsRows) {
  const ProjectItem graph = project.item("nodes/m.nmat");
  // Two arguments, which become the 2 in the node layer's row count below.
  compileArguments(graph, {&Designer::Types::vec1, &Designer::Types::color});

  auto& fill   = add(layerOf("Layer 42", std::make_unique<Paint::FillEffect>()));
  auto& node   = add(layerOf("N", std::make_unique<Paint::NodeMaterialEffect>(graph)));
  auto& paint  = add(layerOf("P", std::make_unique<Paint::PaintMaterialEffect>(1)));
  auto& folder = add(layerOf("F", std::make_unique<Paint::FolderEffect>()));

  panel->setEffect(nullptr, nullptr);
  EXPECT_EQ(panel->rowsCount(), 0u);
  EXPECT_FALSE(panel->isVisible());
  show(folder, first(folder));
  // A folder's effect is set and found in the document, yet it has no rows to offer.
  EXPECT_EQ(panel->rowsCount(), 0u);

  struct Case {
      Paint::Layer* layer;
      size_t        rows;
  };
  // The node layer has one row for each of its two arguments, plus the title, the blend line and
  // the empty last row: 2 + 3 = 5.
  for(const Case c : {Case{&fill, 9}, Case{&node, 2 + 3}, Case{&paint, 7}}) {
    show(*c.layer, first(*c.layer));
    EXPECT_EQ(panel->rowsCount(), c.rows) << c.layer->name;
    EXPECT_TRUE(panel->isVisible()) << c.layer->name;
  }

  show(fill, first(fill));
  ASSERT_NE(panel->currentDelegate()->titleLabel(), nullptr);
  EXPECT_EQ(panel->currentDelegate()->titleLabel()->text(), "Layer 42 - Fill");
}

TEST_F(Properties, AnotherFillKeepsTheRowsAndANodeLayerReplacesThem) {
  auto a      = std::make_unique<Paint::FillEffect>();
  a->color[0] = Vec4{0.25f, 0.5f, 0.75f, 1};
  auto b      = std::make_unique<Paint::FillEffect>();
  b->color[0] = Vec4{1, 0, 0, 1};
  b->hide[3]  = 1;
  auto& la    = add(layerOf("A", std::move(a)));
  auto& lb    = add(layerOf("B", std::move(b)));
  auto& ln    = add(layerOf("N", std::make_unique<Paint::NodeMaskEffect>(project.item("masks/s.nmsk"))));

  show(la, first(la));
  // The addresses of the delegate and of one row are kept to tell rows that were reloaded from
  // rows that were made again.
  auto* delegate = dynamic_cast<LayerProperties::FillDelegate*>(panel->currentDelegate());
  ASSERT_NE(delegate, nullptr);
  Widget* row = &panel->row(1);
  EXPECT_EQ(delegate->slot(0)->color(), (Vec4{0.25f, 0.5f, 0.75f, 1}));

  show(lb, first(lb));
  // Same address, new values: a second fill is loaded into the rows of the first.
  EXPECT_EQ(panel->currentDelegate(), delegate);
  EXPECT_EQ(&panel->row(1), row);
  EXPECT_EQ(delegate->slot(0)->color(), (Vec4{1, 0, 0, 1}));
  // The effect stores what is hidden and the slot shows what is enabled, so hide[3] = 1 appears as
  // a slot turned off.
  EXPECT_FALSE(delegate->slot(3)->isEnabled());
  EXPECT_EQ(panel->currentDelegate()->titleLabel()->text(), "B - Fill");

  // A delivery of the workers reloads the rows in place: a collapsed slot stays collapsed.
  ui.click(delegate->slot(2)->header());
  // Read back after the click rather than assumed, so the check below holds for whichever state
  // the click left.
  const bool collapsed                                  = delegate->slot(2)->header().isCollapsed();
  // Written straight into the effect, which the panel does not notice until the delivery on the
  // next line makes it read the fill again.
  dynamic_cast<Paint::FillEffect*>(first(lb))->color[0] = Vec4{0, 1, 0, 1};
  ItemRegistry::instance()->onResultsDelivered();
  EXPECT_EQ(&panel->row(1), row);
  EXPECT_EQ(delegate->slot(2)->header().isCollapsed(), collapsed);
  EXPECT_EQ(delegate->slot(0)->color(), (Vec4{0, 1, 0, 1}));

  show(ln, first(ln));
  EXPECT_NE(panel->currentDelegate(), delegate);
  EXPECT_NE(dynamic_cast<LayerProperties::NodeDelegate*>(panel->currentDelegate()), nullptr);
  // Not compiled yet: only title, blend and the empty last row.
  EXPECT_EQ(panel->rowsCount(), 3u);
  // Loading three layers, collapsing a slot and taking a delivery sent no edit: only the user's
  // changes to values may reach the document.
  EXPECT_TRUE(log.empty());
}

TEST_F(Properties, TheBlendLineHidesForTheLastEffectAndTheLastMask) {
  auto& l     = add(layerOf("L", std::make_unique<Paint::PaintMaterialEffect>(1)));
  auto  m0    = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  m0->blend   = LayerBlend::Overlay;
  m0->opacity = 0.25f;
  // Taken before the move below, which hands the mask to the layer and leaves m0 empty.
  auto* mask0 = m0.get();
  l.addMask(std::move(m0));
  l.addMask(std::make_unique<Paint::NodeMaskEffect>(project.item("masks/s.nmsk")));
  auto* mask1 = l.masks.back().get();

  show(l, first(l));
  ASSERT_NE(panel->currentDelegate()->blendLine(), nullptr);
  // The line exists but is hidden, so code that uses it has to check visibility and not just the
  // pointer. The paint effect is the layer's only one and therefore its last.
  EXPECT_FALSE(panel->currentDelegate()->blendLine()->isVisible());

  show(l, mask0);
  LayerProperties::BlendLine* line = panel->currentDelegate()->blendLine();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  // Overlay is entry 8 of the names below, counted from 0. The box's index and the blend value are
  // the same number, so the order of the entries must follow the enumeration.
  EXPECT_EQ(line->modeBox().currentIndex(), 8u);
  EXPECT_FLOAT_EQ(line->opacityField().value(), 0.25f);
  // Stops the test on a wrong count, since the loop below asks for ten entries.
  ASSERT_EQ(line->modeBox().itemsCount(), 10u);
  const char* names[] = {"Normal", "Add", "Subtract", "Multiply", "Add sub",
                         "Max",    "Min", "Divide",   "Overlay",  "Screen"};
  for(size_t i = 0; i < 10; ++i)
    EXPECT_EQ(line->modeBox().delegate()->text(i), names[i]);
  EXPECT_TRUE(log.empty());
  // An opacity edit sends the whole blend record, mode included, which is why the log shows mode 8
  // though only the opacity moved. The second call repeats the value and is still sent, because it
  // ends the gesture.
  line->opacityField().onEdited(0.5f, false);
  line->opacityField().onEdited(0.5f, true);
  EXPECT_EQ(log, (std::vector<std::string>{"blend 8", "blend 8 final"}));

  show(l, mask1);
  ASSERT_NE(panel->currentDelegate()->blendLine(), nullptr);
  EXPECT_FALSE(panel->currentDelegate()->blendLine()->isVisible());
}

TEST_F(Properties, ARecompiledGraphRebuildsOrRefreshes) {
  const ProjectItem graph = project.item("nodes/m.nmat");
  compileArguments(graph, {&Designer::Types::vec1});
  auto effect = std::make_unique<Paint::NodeMaterialEffect>(graph);
  // Argument ids start at 1 here while editors are counted from 0: id 1 belongs to editor(0).
  effect->setArgument(1, Variant(0.25f));
  auto* node = effect.get();
  auto& l    = add(layerOf("N", std::move(effect)));
  show(l, node);
  auto* d = dynamic_cast<LayerProperties::NodeDelegate*>(panel->currentDelegate());
  ASSERT_NE(d, nullptr);
  // One argument and the three fixed rows.
  ASSERT_EQ(panel->rowsCount(), 4u);
  ParameterWidget* editor = d->editor(0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->value(), Variant(0.25f));

  // Same types: the editor stays and shows the new value.
  node->setArgument(1, Variant(0.75f));
  // Compiling alone does not touch the rows; the delegate compares the argument types when it is
  // told of the delivery.
  compileArguments(graph, {&Designer::Types::vec1});
  d->contentDelivered();
  EXPECT_EQ(panel->rowsCount(), 4u);
  EXPECT_EQ(d->editor(0), editor);
  EXPECT_EQ(editor->value(), Variant(0.75f));

  // One more argument: every row made again.
  compileArguments(graph, {&Designer::Types::vec1, &Designer::Types::color});
  // The list of types has grown from one to two, so the rows go from 4 to 5. The delegate itself
  // stays, but editor pointers fetched before this call no longer name its rows.
  d->contentDelivered();
  EXPECT_EQ(panel->rowsCount(), 5u);
  ASSERT_NE(d->editor(1), nullptr);
  EXPECT_NE(d->editor(0), editor);
  // The editor's signal carries 0, and the panel reports id 1, the one the graph knows the
  // argument by.
  d->editor(0)->onChanged(0, Variant(0.5f), true);
  EXPECT_EQ(log, (std::vector<std::string>{"arg 1 final"}));
}

TEST_F(Properties, ArgumentsOfEveryTypeGetAnEditor) {
  const ProjectItem                        graph = project.item("nodes/m.nmat");
  const std::vector<const Designer::Type*> types = {
      &Designer::Types::generic,     &Designer::Types::texture, &Designer::Types::boolean, &Designer::Types::int1,
      &Designer::Types::ivec1,       &Designer::Types::ivec2,   &Designer::Types::ivec3,   &Designer::Types::ivec4,
      &Designer::Types::vec1,        &Designer::Types::vec2,    &Designer::Types::vec3,    &Designer::Types::vec4,
      &Designer::Types::enumeration, &Designer::Types::angle,   &Designer::Types::color,   &Designer::Types::colorId};
  // The enumeration comes without items.
  compileArguments(graph, types);
  auto& l = add(layerOf("N", std::make_unique<Paint::NodeMaskEffect>(graph)));
  // Set before the rows are made, then changed from one colour to two after them; the number of
  // rows does not depend on how many there are.
  panel->setVertexColors({Vec3{1, 0, 0}});
  show(l, first(l));
  // Sixteen types and the three fixed rows make 19, so no type is skipped, not even the
  // enumeration that has no items.
  EXPECT_EQ(panel->rowsCount(), types.size() + 3);
  auto* d = dynamic_cast<LayerProperties::NodeDelegate*>(panel->currentDelegate());
  for(size_t i = 0; i < types.size(); ++i)
    EXPECT_NE(d->editor(i), nullptr) << i;
  panel->setVertexColors({Vec3{0, 1, 0}, Vec3{0, 0, 1}});
  panel->refresh(&doc);
  EXPECT_EQ(panel->rowsCount(), types.size() + 3);
}

TEST_F(Properties, RefreshWithoutTheEffectHidesThePanel) {
  add(layerOf("A", std::make_unique<Paint::FillEffect>()));
  show(layers()[0], first(layers()[0]));
  EXPECT_TRUE(panel->isVisible());
  // It has a texture set but no layers, so the search for the effect runs and finds nothing. The
  // panel then drops its rows instead of keeping some that point to an effect of another document.
  Paint::PaintMesh other;
  other.textureSets.emplace_back();
  panel->refresh(&other);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(panel->rowsCount(), 0u);
  // No document at all is accepted too and leaves the panel hidden.
  panel->refresh(nullptr);
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(Properties, FillSlotsReportTheirEdits) {
  auto f     = std::make_unique<Paint::FillEffect>();
  f->hide[4] = 1;
  auto& l    = add(layerOf("A", std::move(f)));
  show(l, first(l));
  auto* d = dynamic_cast<LayerProperties::FillDelegate*>(panel->currentDelegate());
  ASSERT_NE(d, nullptr);

  // Albedo's toggle turned off, Ambient's still off: only Albedo differs from the fill.
  ui.click(d->slot(0)->toggleButton());
  EXPECT_EQ(log, (std::vector<std::string>{"visible 0 0"}));
  log.clear();

  ASSERT_NE(d->slot(1)->normalFormatBox(), nullptr);
  EXPECT_FALSE(d->slot(1)->normalFormatBox()->isChecked()) << "a new fill's normals are not DirectX";
  // The signal is raised without a click, so the box keeps its own state; the format sent comes
  // from the signal's argument, 1 for checked and 0 for unchecked.
  d->slot(1)->normalFormatBox()->onStateChanged(true);
  d->slot(1)->normalFormatBox()->onStateChanged(false);
  EXPECT_EQ(log, (std::vector<std::string>{"format 1", "format 0"}));
  log.clear();

  // The last argument becomes the recompose flag: 1 is logged as "preview 2 recompose", 0 as plain
  // "preview 2".
  d->slot(2)->onColorPreview(2, Vec4{1, 1, 1, 1}, 1);
  d->slot(2)->onColorPreview(2, Vec4{1, 1, 1, 1}, 0);
  d->slot(3)->valueSlider()->onEdited(0.5f, false);
  d->slot(3)->valueSlider()->onEdited(0.5f, true);
  EXPECT_EQ(log, (std::vector<std::string>{"preview 2 recompose", "preview 2", "slot 3", "slot 3 final"}));
  log.clear();

  ASSERT_NE(d->transformRow(), nullptr);
  // Only the signal is raised; the box still stands at entry 0. The row reads the projection from
  // the box and not from the argument, hence "transform 0" below. Picking an entry always counts
  // as final.
  d->transformRow()->projectionBox().onSelectionChanged(1);
  EXPECT_EQ(log, (std::vector<std::string>{"transform 0 final"}));
}

TEST_F(Properties, SlotsShowTheImageNameInTheirHeader) {
  auto f         = std::make_unique<Paint::FillEffect>();
  f->image[0]    = project.item("images/a.png");
  // The image is set together with the flag that selects it over the plain colour.
  f->useImage[0] = 1;
  auto& l        = add(layerOf("A", std::move(f)));
  show(l, first(l));
  auto* d = dynamic_cast<LayerProperties::FillDelegate*>(panel->currentDelegate());
  // The hint is the file name without its folder; a slot with no image leaves it empty.
  EXPECT_EQ(d->slot(0)->header().hint(), "a.png");
  EXPECT_EQ(d->slot(1)->header().hint(), "");
}

// ---- the UV transform editor ----

TEST(UvTransformEditor, TriPlanarShowsItsFields) {
  Headless                 ui;
  auto&                    t = ui.place(new UVTransformation(), 0, 0, 300, 400);
  std::vector<UvTransform> edits;
  std::vector<bool>        finals;
  t.onEdited.connect([&](const UvTransform& v, bool f) {
    edits.push_back(v);
    finals.push_back(f);
  });
  EXPECT_TRUE(t.offsetField().isVisible());
  EXPECT_FALSE(t.hardnessField().isVisible());
  // Kept to show that the height asked for follows the fields in view, which a parent needs to lay
  // the editor out again.
  const int before = t.sizeHint().h;
  // The index is set before the signal is raised, because the editor takes the projection from the
  // box. Both calls together give one edit.
  t.projectionBox().setCurrentIndex(1);
  t.projectionBox().onSelectionChanged(1);
  EXPECT_FALSE(t.offsetField().isVisible());
  EXPECT_TRUE(t.hardnessField().isVisible());
  EXPECT_TRUE(t.offset3dField().isVisible());
  EXPECT_NE(t.sizeHint().h, before);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].projection, 1);
  EXPECT_TRUE(finals[0]);
}

TEST(UvTransformEditor, SetValueReportsOnlyChanges) {
  Headless ui;
  auto&    t       = ui.place(new UVTransformation(), 0, 0, 300, 400);
  int      changed = 0, edited = 0;
  t.onChanged.connect([&](const UvTransform&) { ++changed; });
  t.onEdited.connect([&](const UvTransform&, bool) { ++edited; });
  t.setValue(UvTransform{});
  // A default transform equals the one the editor starts with, so neither signal is sent.
  EXPECT_EQ(changed + edited, 0);
  UvTransform v;
  v.projection = UvTransform::TriPlanar;
  v.hardness   = 0.75f;
  v.rotation   = 30;
  t.setValue(v);
  // Three fields differ from the old value and the change is reported once, for the whole
  // transform. Since onEdited stays silent, loading a value cannot be mistaken for a user's edit.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(edited, 0);
  // The hardness field is reloaded too.
  EXPECT_FLOAT_EQ(t.hardnessField().value(), 0.75f);
  EXPECT_FLOAT_EQ(t.rotationField().value(), 30);
  EXPECT_TRUE(t.hardnessField().isVisible());
}

TEST(UvTransformEditor, EveryFinalEditIsForwarded) {
  Headless          ui;
  auto&             t = ui.place(new UVTransformation(), 0, 0, 300, 400);
  std::vector<bool> finals;
  t.onEdited.connect([&](const UvTransform&, bool f) { finals.push_back(f); });
  t.rotationField().setValue(10);
  // The rotation leaves its default for 10, which accounts for the one non-final entry expected
  // below.
  t.rotationField().onEdited(10, false);
  // Released where it already was: still the end of the gesture.
  t.rotationField().onEdited(10, true);
  // An unchanged, non-final step: nothing.
  t.rotationField().onEdited(10, false);
  // Of the reports above, the repeated final one is kept and the repeated non-final one is
  // dropped. Dropping both would leave a gesture that ends where it stood without its end.
  EXPECT_EQ(finals, (std::vector<bool>{false, true}));
  EXPECT_FLOAT_EQ(t.value().rotation, 10);
}

// ---- the brush form ----

class BrushForm : public Properties {
  protected:
    // Adds a painted layer, shows its effect or its mask, and counts brush changes from then on:
    // the counter is connected after show(), so filling the rows is not included. Call it once in
    // a test, since each call connects one more counter. The result is null if the panel chose
    // another kind of delegate.
    LayerProperties::PaintDelegate* showPainted(bool mask) {
      auto& l = add(layerOf("P", std::make_unique<Paint::PaintMaterialEffect>(1)));
      if(mask)
        l.addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));
      show(l, mask ? l.masks.front().get() : first(l));
      brushes = 0;
      panel->onBrushChanged.connect([this](const BrushSettings&) { ++brushes; });
      return dynamic_cast<LayerProperties::PaintDelegate*>(panel->currentDelegate());
    }
    int brushes = 0;
};

TEST_F(BrushForm, FlowIsShownInPercent) {
  BrushSettings b;
  b.flow = 0.3f;
  // Set while no rows exist: the panel keeps the brush itself and fills the form from it when one
  // is made.
  panel->setBrush(b);
  auto* d = showPainted(false);
  ASSERT_NE(d->propsPanel(), nullptr);
  EXPECT_FLOAT_EQ(d->propsPanel()->flowField().value(), 30);
  EXPECT_EQ(brushes, 0);
  // The field works in percent and the brush in fractions, so 50 is stored as 50 / 100 = 0.5.
  // Setting this field's value is reported like an edit and sends one change.
  d->propsPanel()->flowField().setValue(50);
  EXPECT_FLOAT_EQ(panel->brush().flow, 0.5f);
  EXPECT_EQ(brushes, 1);
}

TEST_F(BrushForm, ScalarColoursBecomeGreys) {
  auto* d = showPainted(false);
  struct Case {
      float first;
      float grey;
  };
  // Only the first component counts, and it is rounded to steps of 1/255: 0.5 * 255 = 127.5 gives
  // 128. Values above 1 are cut to 1; 0 and NaN end at the lowest step, 1/255, not at 0.
  for(const Case c : {Case{0, 1.f / 255}, Case{0.5f, 128.f / 255}, Case{1, 1}, Case{2, 1}, Case{NAN, 1.f / 255}}) {
    d->colorPanel()->onColorChanged[2](Vec4{c.first, 0.3f, 0.3f, 1});
    // The grey fills all four components, so neither the 0.3s nor the alpha of 1 survive.
    EXPECT_EQ(panel->brush().colors[2], (Vec4{c.grey, c.grey, c.grey, c.grey})) << c.first;
  }
  // Channel 0 keeps its components apart and has no lowest step: 2 is cut to 1, NaN becomes 0, and
  // 0.5 stays 0.5 without rounding to 128/255.
  d->colorPanel()->onColorChanged[0](Vec4{2, NAN, 0.5f, 1});
  EXPECT_EQ(panel->brush().colors[0], (Vec4{1, 0, 0.5f, 1}));
  d->colorPanel()->onEnabledChanged[5](false);
  EXPECT_EQ(panel->brush().enables[5], 0);
}

TEST_F(BrushForm, MasksAndMaterialsShowTheirOwnPanel) {
  auto* d = showPainted(true);
  EXPECT_TRUE(d->maskPanel()->isVisible());
  EXPECT_FALSE(d->colorPanel()->isVisible());
  auto& l = add(layerOf("Q", std::make_unique<Paint::PaintMaterialEffect>(1)));
  show(l, first(l));
  // Masks and materials share one delegate, which swaps the visible panel when the effect changes.
  EXPECT_EQ(panel->currentDelegate(), d);
  EXPECT_FALSE(d->maskPanel()->isVisible());
  EXPECT_TRUE(d->colorPanel()->isVisible());
}

TEST_F(BrushForm, CollapsingAPanelShrinksIt) {
  auto* d       = showPainted(false);
  auto& props   = *d->propsPanel();
  int   layouts = 0;
  props.onLayoutChanged.connect([&] { ++layouts; });
  ui.click(props.header());
  EXPECT_TRUE(props.header().isCollapsed());
  EXPECT_FALSE(props.content().isVisible());
  // Collapsed, the panel asks for its header alone, at the larger of the header's hint and its
  // minimum size.
  EXPECT_EQ(props.sizeHint().h, std::max(props.header().sizeHint().h, props.header().minSize().h));
  // One collapse sends one layout change; a parent learns from it that the height is different.
  EXPECT_EQ(layouts, 1);
}

TEST_F(BrushForm, AlphaImportAndClear) {
  TempDir                     dir;
  ZorvaTest::AnsweringChooser chooser;
  // Must come after chooser, which it refers to: locals are destroyed in reverse, so the override
  // ends before the object it points to.
  FileDialog::ChooserOverride useChooser{chooser};
  ZorvaTest::LogCapture       logged;
  auto*                       d = showPainted(false);
  std::vector<uint32_t>       added;
  panel->addImage = [&](const Pixmap& p) {
    added.push_back(p.w());
    return uint32_t(7);
  };
  std::vector<bool> emptyImages;
  d->shapePanel()->onAlphaChanged.connect([&](const Pixmap& p) { emptyImages.push_back(p.isEmpty()); });

  // The name has the right extension but the content does not decode. The import must then stop
  // before the alpha signal and the brush change, leaving the old alpha in place.
  chooser.answer = {dir.write("broken.png", "not a png")};
  ui.click(d->shapePanel()->alphaButton());
  EXPECT_TRUE(emptyImages.empty());
  EXPECT_TRUE(logged.has("[I] unable to import aplha-mask"));
  EXPECT_EQ(brushes, 0);

  ASSERT_NE(d->shapePanel()->alphaButton().menu(), nullptr);
  // Clearing sends an empty pixmap through the same signal as an import, but does not pass it to
  // addImage, so no entry is made for an empty picture.
  d->shapePanel()->alphaButton().menu()->item(0).onActivated();
  EXPECT_EQ(emptyImages, (std::vector<bool>{true}));
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(d->shapePanel()->alphaButton().texture().isEmpty());
}

TEST_F(BrushForm, FillingFromTheBroadcastPushesNothing) {
  auto*         d = showPainted(false);
  BrushSettings b;
  b.size        = 60;
  b.flow        = 0.37f;
  b.sizeJitter  = 0.1f;
  b.hardness    = 0.5f;
  b.colors[3]   = Vec4{0.2f, 0.2f, 0.2f, 0.2f};
  b.directional = 1;
  panel->setBrush(b);
  // Several fields change at once, yet one change is counted: filling the widgets from the record
  // does not send each of them back.
  EXPECT_EQ(brushes, 1);
  panel->setBrush(b);
  EXPECT_EQ(brushes, 1);
  panel->refresh(&doc);
  EXPECT_EQ(brushes, 1);
  // The form shows this flow in percent, and the record still compares equal: what the widgets
  // display is not written back over the brush.
  EXPECT_TRUE(panel->brush() == b);
  EXPECT_FLOAT_EQ(d->propsPanel()->sizeField().value(), 60);
  EXPECT_FLOAT_EQ(d->shapePanel()->hardnessField().value(), 0.5f);
  EXPECT_TRUE(d->shapePanel()->directionalBox().isChecked());
  EXPECT_TRUE(log.empty());

  // A record that never compares equal still ends the echo when it comes back unchanged.
  BrushSettings odd = panel->brush();
  // NaN is unequal even to itself, so a plain comparison would see a new brush each time this
  // record came round.
  odd.size          = NAN;
  panel->setBrush(odd);
  // A separate copy of the panel's own record, as a listener would send it back. The count goes
  // from 1 to 2 for the odd brush and stays there.
  panel->setBrush(BrushSettings(panel->brush()));
  EXPECT_EQ(brushes, 2);
}

}
