// The layer panel on the test device: layer miniatures drawn from the composition's previews
// and from the effects themselves, the panel in the application's look kept as a picture, its
// toolbar's icons, and the actions that need the device (deleting a layer, painted masks).

#include "tests/paint/layerfixture.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "editors/paint/layerstackactions.h"
#include "editors/paint/layerstackeditor.h"
#include "gpu/gpuexec.h"
#include "gpu/previewset.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layerthumbnail.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/ui/button.h"
#include "platform/ui/window.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tempest;
using namespace LayerFixture;
using ZorvaTest::Rgba;

namespace {

using Paint::Layer;

// Turns an address into the number a preview is stored under. The key is only as stable as the
// address, so a keyed layer or effect must stay where it is between being added to the previews
// and being drawn.
uint64_t keyOf(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Fixture for the tests that need the device. Its helpers make inputs of one flat colour, so a
// single pixel read back from a picture tells which source was drawn.
class LayerStackGpu : public ZorvaTest::WidgetTest {
  protected:
    Texture2d solid(uint8_t r, uint8_t g, uint8_t b) {
      std::vector<uint8_t> all;
      // One round per pixel of the 4 by 4 texture: 16 pixels of 4 bytes give the 64 bytes the
      // upload reads.
      for(int i = 0; i < 16; ++i)
        all.insert(all.end(), {r, g, b, 255});
      return dev().texture(TextureFormat::RGBA8, 4, 4, all.data());
    }

    static Layer fill(const Vec4& albedo) {
      Layer l     = named("fill");
      auto  f     = std::make_unique<Paint::FillEffect>();
      f->color[0] = albedo;
      l.addEffect(std::move(f));
      return l;
    }
};

// Draws four 32-pixel thumbnails into one strip, 40 pixels apart and 4 from the top, so each
// centre lies at x + 16, 20. The previews are red and green while the layers under them are blue,
// so a thumbnail that took the wrong source shows in its colour.
TEST_F(LayerStackGpu, ThumbnailsComeFromThePreviewsOrTheEffect) {
  GpuExec    exec(*res);
  PreviewSet previews(dev(), 3);

  Layer material = fill(Vec4{0.f, 0.f, 1.f, 1.f}); // a preview of its single effect
  Layer masked   = fill(Vec4{0.f, 0.f, 1.f, 1.f}); // a preview of its masks, keyed by the layer
  masked.addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));
  Layer plain = fill(Vec4{1.f, 1.f, 0.f, 1.f}); // no preview: its albedo
  previews.add(exec, keyOf(material.effects[0].get()), solid(255, 0, 0));
  // The key is the address of the local layer itself, so the layer must not be moved or copied
  // before it is drawn; the lambda below takes it by reference for the same reason.
  previews.add(exec, keyOf(&masked), solid(0, 255, 0));

  Recording r(160, 40);
  auto      at = [&](int x, const Layer& l, const PreviewSet* p, uint8_t mask) {
    r.painter.translate(float(x), 4.f);
    Paint::drawLayerThumbnail(l, r.painter, p, 32, 32, mask);
    // Takes the shift back, because translations add up on the shared painter and the next
    // thumbnail counts its x from zero.
    r.painter.translate(-float(x), -4.f);
  };
  at(0, material, &previews, 0);
  at(40, masked, &previews, 1);
  at(80, plain, &previews, 0);
  // The same layer as the first thumbnail, whose preview is red; with no preview set it has to
  // fall back to its own blue.
  at(120, material, nullptr, 0);
  const Pixmap p = render(r.image, {0.f, 0.f, 0.f, 1.f});
  keep(p, "layer_thumbnails");
  EXPECT_EQ(px(p, 16, 20), (Rgba{255, 0, 0, 255})) << "the effect's preview cell";
  EXPECT_EQ(px(p, 56, 20), (Rgba{0, 255, 0, 255})) << "the mask stack's preview cell";
  EXPECT_EQ(px(p, 96, 20), (Rgba{255, 255, 0, 255})) << "the fill's albedo";
  EXPECT_EQ(px(p, 136, 20), (Rgba{0, 0, 255, 255})) << "without previews: the fill's albedo";
  // Column 36 lies in the gap between the first square, which ends at 32, and the second, which
  // starts at 40.
  EXPECT_EQ(px(p, 36, 20), (Rgba{0, 0, 0, 255})) << "nothing outside the square";
}

// Runs a table of layers without any previews and checks how many draw commands each thumbnail
// records: one for the checkerboard or a flat colour, none where nothing can stand for the layer.
TEST_F(LayerStackGpu, ThumbnailsOfEffectsWithoutPreviews) {
  struct Case {
      const char* what;
      Layer       layer;
      uint8_t     mask;
      size_t      commands;
      // May be true only together with at least one command, since the check then reads the first
      // command's brush.
      bool        checkers;
  };
  std::vector<Case> cases;
  cases.push_back({"no effects: the checkerboard", named("empty"), 0, 1, true});
  // The mask argument is 1, so the masks are asked for, and the red fill the layer does have must
  // not be used in their place.
  cases.push_back({"no masks: the checkerboard", fill(Vec4{1.f, 0.f, 0.f, 1.f}), 1, 1, true});
  {
    Layer two = fill(Vec4{1.f, 0.f, 0.f, 1.f});
    two.addEffect(std::make_unique<Paint::FillEffect>());
    cases.push_back({"two effects: nothing", std::move(two), 0, 0, false});
  }
  {
    Layer node = named("node");
    node.addEffect(std::make_unique<Paint::NodeMaterialEffect>(ProjectItem()));
    cases.push_back({"a node effect: nothing", std::move(node), 0, 0, false});
  }
  for(uint8_t white : {0, 1}) {
    Layer mask = named("mask");
    mask.addMask(std::make_unique<Paint::PaintMaskEffect>(1, white));
    cases.push_back({"an unpainted mask: its empty colour", std::move(mask), 1, 1, false});
  }
  {
    Layer painted = named("paint");
    painted.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
    cases.push_back({"an unpainted material: the checkerboard", std::move(painted), 0, 1, true});
  }
  for(Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording r(40, 40);
    Paint::drawLayerThumbnail(c.layer, r.painter, nullptr, 32, 32, c.mask);
    // Stops the test on a wrong count, so that the index below never reaches into an empty list.
    ASSERT_EQ(r.commands().size(), c.commands);
    if(c.checkers) {
      EXPECT_TRUE(r.commands()[0].brush.texture() == res->checkers);
    }
  }
  // The empty colour of an unpainted mask.
  for(uint8_t white : {0, 1}) {
    Layer mask = named("mask");
    mask.addMask(std::make_unique<Paint::PaintMaskEffect>(1, white));
    Recording r(40, 40);
    Paint::drawLayerThumbnail(mask, r.painter, nullptr, 32, 32, 1);
    ASSERT_EQ(r.commands().size(), 1u);
    // The second argument of the mask effect picks the empty colour: 0 gives opaque black and 1
    // opaque white.
    EXPECT_EQ(r.commands()[0].brush.color(), white ? Color(1.f, 1.f, 1.f, 1.f) : Color(0.f, 0.f, 0.f, 1.f));
  }
}

}

namespace {

// A panel in the application's look over a small tree: a folder with a fill, a painted layer
// with a mask stack in mask mode, and plain fills.
struct PanelScene {
    // Declared first and so destroyed last: the panel in the window is given a pointer to a
    // texture set inside this document.
    Paint::PaintMesh  doc;
    Window            window{420, 360};
    LayerStackEditor& panel;

    explicit PanelScene(Resources&) : panel(window.addWidget(new LayerStackEditor())) {
      panel.setGeometry(0, 0, 420, 360);
      // Sized before the reference to its element is taken, as a later resize could move the
      // elements and leave the reference dangling.
      doc.textureSets.resize(1);
      auto& set = doc.textureSets[0];
      set.tileSizes.resize(1);
      std::vector<Paint::Layer> children;
      Paint::Layer              inner = named("Rust");
      auto                      rust  = std::make_unique<Paint::FillEffect>();
      rust->color[0]                  = Vec4{0.55f, 0.25f, 0.1f, 1.f};
      inner.addEffect(std::move(rust));
      children.push_back(std::move(inner));
      Paint::Layer painted = named("Paint 1");
      painted.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
      painted.addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));
      painted.addMask(std::make_unique<Paint::NodeMaskEffect>(ProjectItem()));
      children.push_back(std::move(painted));
      set.layers.push_back(folder("Folder 1", std::move(children)));
      Paint::Layer base = named("Base ü");
      base.addEffect(std::make_unique<Paint::FillEffect>());
      base.channels[0] = {LayerBlend::Multiply, 0.5f};
      set.layers.push_back(std::move(base));
      panel.setTextureSet(&set, 0);
      // Layers are numbered from the top with a folder's children right after it: 0 is the folder,
      // 1 "Rust", 2 "Paint 1" and 3 the base layer. This selects the painted layer with its two
      // masks.
      panel.setCurrentLayer(2);
      panel.setEditMask(true);
    }
};

}

TEST_F(LayerStackGpu, ToolbarIconsInOrder) {
  PanelScene    scene(*res);
  const Widget& bar      = scene.panel.toolbar();
  // The null entries at 5 and 6 are toolbar places whose icon is not compared; they keep the
  // remove button at index 7.
  const Icon*   expect[] = {&res->add_paint,  &res->add_fill, &res->add_group, &res->up_arrow,
                            &res->down_arrow, nullptr,        nullptr,         &res->remove};
  for(size_t i = 0; i < 8; ++i) {
    if(expect[i] == nullptr)
      continue;
    const auto& b = dynamic_cast<const Button&>(bar.widget(i));
    EXPECT_TRUE(b.icon().sprite(27, 27) == expect[i]->sprite(27, 27)) << i;
  }
  const auto& rows = scene.panel.rows();
  ASSERT_EQ(rows, (std::vector<uint64_t>{0, 1, 2, 3}));
  auto& effects = scene.panel.rowOf(2)->effectList();
  // Two rows are the layer's two masks; outside mask mode the list would have its single paint
  // effect to show.
  ASSERT_EQ(effects.rowsCount(), 2u);
  EXPECT_TRUE(dynamic_cast<LayerStackEditor::EffectRow&>(effects.row(1)).isNodeEffect());
  EXPECT_TRUE(scene.panel.rowOf(0)->folderButton().icon().sprite(27, 27) == res->folder_open.sprite(27, 27));
  EXPECT_TRUE(scene.panel.rowOf(0)->eyeButton().icon().sprite(27, 27) == res->visibility_on.sprite(27, 27));
}

TEST_F(LayerStackGpu, PanelInTheApplicationsLook) {
  PanelScene   scene(*res);
  const Pixmap p = renderWindow(scene.window, "layer_stack_panel");
  // The accent frame of the current row.
  const auto* row = scene.panel.rowOf(2);
  // The middle of the row's top edge, where the frame runs clear of the row's contents.
  const Point at  = row->mapToRoot(Point{row->w() / 2, 0});
  EXPECT_EQ(px(p, at.x, at.y), (Rgba{230, 89, 18, 255}));
  // The folder lines meet the folder button's centre and the child's thumbnail.
  const Button& folderButton = scene.panel.rowOf(0)->folderButton();
  const Point   centre       = folderButton.mapToRoot(Point{folderButton.w() / 2, folderButton.h() / 2});
  const auto&   child        = scene.panel.rowOf(1)->miniature(0);
  // Subtracting the miniature's own y from its root position gives the top of its parent, so the
  // line is looked for 20 pixels below that top, wherever the miniature sits inside.
  const int     lineY        = child.mapToRoot(Point{0, 0}).y - child.y() + 20;
  EXPECT_EQ(px(p, centre.x, centre.y + 20), (Rgba{66, 66, 66, 255})) << "the vertical line";
  EXPECT_EQ(px(p, child.mapToRoot(Point{0, 0}).x - 2, lineY), (Rgba{66, 66, 66, 255})) << "the horizontal line";
  // The fill's albedo in the folder child's thumbnail.
  const auto& mini = scene.panel.rowOf(1)->miniature(0);
  const Point m    = mini.mapToRoot(Point{mini.w() / 2, mini.w() / 2});
  // The albedo 0.55, 0.25, 0.1 times 255 is 140.25, 63.75 and 25.5, which rounds to these bytes.
  EXPECT_EQ(px(p, m.x, m.y), (Rgba{140, 64, 26, 255}));
}

// At the right dock's width of a 1024-pixel window: the toolbar on two lines, each blend editor
// under its name, and the folder lines still meeting the folder button.
TEST_F(LayerStackGpu, NarrowPanelInTheApplicationsLook) {
  PanelScene scene(*res);
  scene.panel.setGeometry(0, 0, 170, 360);
  // Without the narrow layout the checks below would pass or fail on the wide one and say nothing
  // about this case.
  ASSERT_TRUE(scene.panel.hasNarrowRows());
  const Pixmap  p            = renderWindow(scene.window, "layer_stack_panel_narrow");
  const Button& folderButton = scene.panel.rowOf(0)->folderButton();
  const Point   centre       = folderButton.mapToRoot(Point{folderButton.w() / 2, folderButton.h() / 2});
  EXPECT_EQ(px(p, centre.x, centre.y + 20), (Rgba{66, 66, 66, 255})) << "the vertical line";
  const auto& remove = scene.panel.toolbar().widget(7);
  const Point r      = remove.mapToRoot(Point{remove.w() / 2, remove.h() / 2});
  // The centre of the last button must lie inside the 170-pixel panel, which shows that the
  // toolbar wrapped and did not run past its edge.
  EXPECT_LT(r.x, 170);
  EXPECT_GT(px(p, r.x, r.y)[0], 150) << "the remove icon's light stroke";
}

// Drives the panel's callbacks through the actions against a real undo stack, with the host's
// remaining hooks stubbed out, and checks that each change is one step that undo takes back.
TEST_F(LayerStackGpu, DeletedLayersAndPaintedMasksAreUndone) {
  PanelScene                          scene(*res);
  Action::UndoStack<Paint::PaintMesh> stack;
  LayerStackActions::Host             host;
  host.document   = [&] { return &scene.doc; };
  host.currentSet = [] { return uint64_t(0); };
  host.apply = [&](std::unique_ptr<Paint::Command> c, bool barrier) { stack.push(scene.doc, std::move(c), barrier); };
  host.closeStep        = [&] { stack.closeStep(); };
  host.edit             = [&](const std::function<void(Paint::PaintMesh&)>& fn) { fn(scene.doc); };
  host.compose          = [](ComposeLevel) {};
  host.selectSet        = [](uint64_t) {};
  host.selectionChanged = [] {};
  // This hook and the next run their function at once, so every change is complete when the
  // panel's callback returns and can be checked on the following line.
  host.whenWritable     = [](std::function<void()> change) { change(); };
  host.afterwards       = [](std::function<void()> then) { then(); };
  LayerStackActions actions(scene.panel, host);
  auto&             set = scene.doc.textureSets[0];

  scene.panel.setCurrentLayer(0);
  scene.panel.onDeleteLayer();
  EXPECT_EQ(shape(set.layers), "Base ü");
  // Index 0 now means the base layer, because deleting the folder took its two children along and
  // moved the base to the top.
  scene.panel.onAddPaintMask(0, true);
  ASSERT_EQ(set.layers[0].masks.size(), 1u);
  EXPECT_EQ(set.layers[0].maskEnabled, 1);
  EXPECT_EQ(stack.savedDistance(), 2);
  // Steps come back in reverse order: first the mask leaves the base layer, then the folder
  // returns above it with both children.
  stack.undo(scene.doc);
  EXPECT_TRUE(set.layers[0].masks.empty());
  stack.undo(scene.doc);
  EXPECT_EQ(shape(set.layers), "Folder 1{Rust Paint 1} Base ü");
}
