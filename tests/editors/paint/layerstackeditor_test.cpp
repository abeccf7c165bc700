// The layer panel headless: the rows of a tree, the selection, the toolbar, the rows' toggles,
// menus, name field and drops, and the folder lines it paints.

#include "tests/editors/paint/layerpanelfixture.h"

#include "editors/paint/blendedit.h"
#include "paint/filleffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "platform/ui/painter.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"

#include <gtest/gtest.h>

using namespace Tempest;
using namespace LayerFixture;
using namespace ZorvaTest;

namespace {

using LayerPanel = LayerPanelTest;

// Each row holds a layer's flat index, counted depth first with a folder before its children. A
// collapsed folder keeps its own row and hides what it holds, but hidden layers still count. With
// G collapsed, C4 and D5 are absent and E is still 6, so a row's position and its flat index are
// different numbers.
TEST_F(LayerPanel, RowsFollowTheFoldersCollapsedState) {
  struct Case {
      const char*           what;
      bool                  outerCollapsed;
      bool                  innerCollapsed;
      std::vector<uint64_t> rows;
  };
  // A F{B G{C D} E} H: flat A0 F1 B2 G3 C4 D5 E6 H7.
  const Case cases[] = {
      {"all expanded", false, false, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"inner collapsed leaves a gap", false, true, {0, 1, 2, 3, 6, 7}},
      {"outer collapsed hides everything in it", true, false, {0, 1, 7}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Paint::Layer> inner;
    inner.push_back(named("C"));
    inner.push_back(named("D"));
    std::vector<Paint::Layer> children;
    children.push_back(named("B"));
    children.push_back(folder("G", std::move(inner)));
    children.push_back(named("E"));
    std::vector<Paint::Layer> top;
    top.push_back(named("A"));
    top.push_back(folder("F", std::move(children)));
    top.push_back(named("H"));
    // The flags are written before show, so the rows are built from them at once. F is top[1] and
    // G is its child 1, the second after B.
    top[1].folder()->collapsed                       = c.outerCollapsed;
    top[1].folder()->children[1].folder()->collapsed = c.innerCollapsed;
    show(std::move(top));
    EXPECT_EQ(panel.rows(), c.rows);
    EXPECT_EQ(panel.list().rowsCount(), c.rows.size());
    panel.setTextureSet(nullptr, 0);
  }
}

TEST_F(LayerPanel, OneCollapsedFolderOfThreeShowsOneRow) {
  std::vector<Paint::Layer> top;
  top.push_back(folder("F", threeLayers()));
  // The flag lives in the layer data, and writing it there does not reach the panel by itself. The
  // second half of the test therefore needs rebuildRows before the three children appear as 1, 2
  // and 3.
  top[0].folder()->collapsed = 1;
  show(std::move(top));
  EXPECT_EQ(panel.rows(), (std::vector<uint64_t>{0}));
  set().layers[0].folder()->collapsed = 0;
  panel.rebuildRows();
  EXPECT_EQ(panel.rows(), (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST_F(LayerPanel, TheSameTextureSetAgainChangesNothing) {
  show(threeLayers());
  log.clear();
  // The set is the one already shown but the index differs. The index stays 0 and nothing is
  // logged, so it is the unchanged set that decides, not the number passed with it.
  panel.setTextureSet(&set(), 5);
  EXPECT_EQ(panel.setIndex(), 0u);
  EXPECT_TRUE(log.empty());
}

TEST_F(LayerPanel, SelectionStaysInsideTheSet) {
  std::vector<Paint::Layer> layers = threeLayers();
  layers[1].maskEnabled            = 1; // a mask stack without masks
  layers[2].addEffect(std::make_unique<Paint::FillEffect>());
  show(std::move(layers));

  panel.setCurrentLayer(7);
  EXPECT_EQ(panel.currentLayer(), 2u) << "past the end: the last layer";

  // The effect index is out of range when it is set and is read only after setEditMask. The test
  // thus fixes the result of both calls together, not which of them clamps. Layer 2 has the effect
  // it was made with plus the fill effect, so 5 becomes 1.
  panel.setCurrentEffect(5);
  panel.setEditMask(true);
  EXPECT_FALSE(panel.editMask()) << "a layer without a mask stack leaves mask mode";
  EXPECT_EQ(panel.currentEffect(), 1u) << "the last of its two effects";

  panel.setCurrentLayer(1);
  panel.setCurrentEffect(3);
  panel.setEditMask(true);
  EXPECT_TRUE(panel.editMask());
  EXPECT_EQ(panel.currentEffect(), 0u) << "an empty mask list gives effect 0";
}

TEST_F(LayerPanel, ToolbarHoldsItsButtonsInOrder) {
  Widget& bar = panel.toolbar();
  ASSERT_EQ(bar.widgetsCount(), 8u);
  // Indices 5 and 6 are left out because they are the channel combo and the spacer, which are
  // checked separately below.
  for(size_t i : {0u, 1u, 2u, 3u, 4u, 7u})
    EXPECT_NE(dynamic_cast<Button*>(&bar.widget(i)), nullptr) << i;
  auto* combo = dynamic_cast<ComboBox*>(&bar.widget(5));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->minSize(), Size(120, 27));
  EXPECT_EQ(combo->itemsCount(), 7u);
  EXPECT_EQ(combo->currentText(), "Albedo");
  // The exact type is compared because a dynamic_cast to Widget would also succeed for a button or
  // a combo box, which derive from it.
  EXPECT_EQ(typeid(bar.widget(6)), typeid(Widget)) << "the spacer";
  EXPECT_GT(bar.widget(6).w(), bar.widget(7).w()) << "takes the free width";
}

// The right dock of a 1024-pixel window is about 170 pixels wide: every toolbar button and the
// channel combo stay inside the panel and can be clicked there, and no row's name lies under
// its blend editor.
TEST_F(LayerPanel, ToolbarAndRowsFitTheDocksWidth) {
  struct Case {
      int  width;
      int  toolbarHeight;
      bool blendUnderName;
  };
  // Two lines of 27 pixels one pixel apart in a narrow dock.
  const Case cases[] = {{168, 55, true}, {460, 27, false}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<Paint::Layer> inner = threeLayers();
    std::vector<Paint::Layer> top;
    top.push_back(folder("F", std::move(inner)));
    top.push_back(named("Base"));
    panel.setGeometry(0, 0, c.width, 560);
    show(std::move(top));

    Widget& bar = panel.toolbar();
    EXPECT_EQ(bar.h(), c.toolbarHeight);
    const Widget* before = nullptr;
    // The neighbour check applies only to widgets with the same y. Where the toolbar wraps, the
    // next widget starts again at the left, and its x may rightly be smaller than that of the one
    // before it.
    for(size_t i = 0; i < bar.widgetsCount(); ++i) {
      const Widget& w = bar.widget(i);
      EXPECT_GE(w.x(), 0) << i;
      EXPECT_LE(w.x() + w.w(), c.width) << i << " lies outside the panel";
      EXPECT_LE(w.y() + w.h(), bar.h()) << i;
      if(before != nullptr && w.y() == before->y()) {
        EXPECT_GE(w.x(), before->x() + before->w()) << i << " overlaps the one before it";
      }
      before = &w;
    }
    EXPECT_EQ(bar.widget(5).w(), 120) << "the channel combo keeps its width";
    for(size_t i : {1u, 7u}) {
      click(bar.widget(i));
      ASSERT_EQ(log.size(), 1u) << "a click on toolbar button " << i;
      log.clear();
    }

    for(uint64_t flat : panel.rows()) {
      SCOPED_TRACE(flat);
      LayerStackEditor::Row& r     = row(flat);
      const Widget&          name  = r.nameEdit();
      const Widget&          blend = r.blendEdit();
      EXPECT_GT(name.w(), 0);
      EXPECT_LE(blend.x() + blend.w(), r.header().w());
      EXPECT_LE(blend.y() + blend.h(), r.header().h());
      // The blend editor counts as below the name when its top is at or under the name's bottom
      // edge. In the narrow dock this must hold for each row, nested or not; in the wide one they
      // stand side by side and must not overlap horizontally.
      const bool below = blend.y() >= name.y() + name.h();
      EXPECT_EQ(below, c.blendUnderName);
      if(!below) {
        EXPECT_GE(blend.x(), name.x() + name.w()) << "the blend editor overlaps the name";
      }
      // Only top-level rows have a fixed blend width of 100. Rows inside a folder are indented and
      // have less room, so for them the checks above of staying inside the header and clear of the
      // name are enough.
      if(set().layerDepth(flat) == 0) {
        EXPECT_EQ(blend.w(), 100);
      }
    }
  }
}

TEST_F(LayerPanel, ToolbarDoesNothingWithoutATextureSet) {
  for(size_t i : {0u, 1u, 2u, 3u, 4u, 7u})
    click(panel.toolbar().widget(i));
  EXPECT_TRUE(log.empty());
  show(threeLayers());
  log.clear();
  // The two empty strings are placeholders for the combo and the spacer. They keep the array index
  // equal to the toolbar index and are not compared with anything.
  const char* expected[] = {"addPaint", "addFill", "addFolder", "up", "down", "", "", "delete"};
  for(size_t i : {0u, 1u, 2u, 3u, 4u, 7u}) {
    click(panel.toolbar().widget(i));
    ASSERT_EQ(log.size(), 1u) << i;
    EXPECT_EQ(log[0], expected[i]);
    log.clear();
  }
}

TEST_F(LayerPanel, ChannelBoxShowsThatChannelsBlendInEveryRow) {
  std::vector<Paint::Layer> layers = threeLayers();
  // Each layer gets its own pair on channel 1: blend 1 with 0.25, blend 2 with 0.5, blend 3 with
  // 0.75. A row that showed a neighbour's values, or those of another channel, would fail.
  for(size_t i = 0; i < layers.size(); ++i)
    layers[i].channels[1] = {LayerBlend(i + 1), 0.25f * float(i + 1)};
  show(std::move(layers));
  UiTest::pickComboRow(ui.window, ui.input, panel.channelBox(), 1);
  EXPECT_EQ(panel.channel(), 1u);
  for(uint64_t f = 0; f < 3; ++f) {
    const BlendEdit& b = row(f).blendEdit();
    EXPECT_EQ(b.value().blend, LayerBlend(f + 1)) << f;
    EXPECT_FLOAT_EQ(b.value().opacity, 0.25f * float(f + 1)) << f;
  }
  EXPECT_TRUE(log.empty()) << "showing a blend reports nothing";
}

TEST_F(LayerPanel, FolderRowsShowTheFolderButtonOthersTheirThumbnail) {
  std::vector<Paint::Layer> top;
  top.push_back(folder("F", threeLayers()));
  top.push_back(named("plain"));
  top[1].addEffect(std::make_unique<Paint::FillEffect>());
  show(std::move(top));
  EXPECT_TRUE(row(0).folderButton().isVisible());
  EXPECT_FALSE(row(0).miniature(0).isVisible());
  // Flat index 4 is the layer "plain": the folder is 0 and its three children take 1 to 3.
  EXPECT_FALSE(row(4).folderButton().isVisible());
  EXPECT_TRUE(row(4).miniature(0).isVisible());
  EXPECT_TRUE(row(4).miniature(0).hasContent());
  EXPECT_FALSE(row(4).miniature(1).hasContent()) << "no mask stack";
}

TEST_F(LayerPanel, EyeAndFolderButtonsToggleOneThingEach) {
  std::vector<Paint::Layer> top;
  top.push_back(folder("F", threeLayers()));
  show(std::move(top));
  // With applyEdits the reported edits are also written to the set. The second click depends on
  // it: its report must carry visible=0, which the first click put there.
  applyEdits = true;

  click(row(0).eyeButton());
  // One report carries both flags, so comparing the whole line also proves that the button left
  // the other flag alone.
  EXPECT_EQ(log, (Log{"state 0 visible=0 collapsed=0"}));
  EXPECT_EQ(set().layers[0].hidden, 1);
  EXPECT_EQ(set().layers[0].folder()->collapsed, 0);

  log.clear();
  click(row(0).folderButton());
  EXPECT_EQ(log, (Log{"state 0 visible=0 collapsed=1"}));
  EXPECT_EQ(set().layers[0].hidden, 1) << "stays hidden";
  EXPECT_EQ(set().layers[0].folder()->collapsed, 1);
  EXPECT_EQ(panel.rows(), (std::vector<uint64_t>{0}));
}

TEST_F(LayerPanel, LayerMenuWithoutAMaskStack) {
  show(threeLayers());
  MenuShape   shape;
  // The script must exist before openMenu, because its step runs while the menu is open. It copies
  // the menu's shape for the checks afterwards, then closes the menu with Escape so that nothing
  // is chosen.
  ModalScript script({[&] {
    shape = menuShape();
    ui.input.key(Event::K_ESCAPE);
  }});
  openMenu(1);
  EXPECT_EQ(shape.top, (std::vector<std::string>{"add mask stack", "add black mask", "add white mask"}));
  EXPECT_TRUE(log.empty());
}

TEST_F(LayerPanel, LayerMenuWithAMaskStack) {
  std::vector<Paint::Layer> layers = threeLayers();
  layers[1].maskEnabled            = 1;
  show(std::move(layers));
  MenuShape   shape;
  ModalScript script({[&] {
    shape = menuShape();
    ui.input.key(Event::K_ESCAPE);
  }});
  openMenu(1);
  EXPECT_EQ(shape.top, (std::vector<std::string>{"remove mask", "add paint", "add solid", "add map", "generators",
                                                 "pattern", "color id", "filters"}));
  EXPECT_EQ(shape.sub["generators"], (std::vector<std::string>{"perlin", "simplex"}));
  EXPECT_EQ(shape.sub["filters"], (std::vector<std::string>{"clamp", "invert"}));
  // Only "generators" and "filters" open a submenu; the other entries act directly.
  EXPECT_EQ(shape.sub.size(), 2u);
}

TEST_F(LayerPanel, MaskEntriesSwitchMaskMode) {
  show(threeLayers());
  applyEdits = true;
  ModalScript add({[&] { clickMenuRow("add white mask"); }});
  openMenu(1);
  // Only the first entry is compared, since entering mask mode may log more after the edit itself.
  // The same holds for the removal below.
  EXPECT_EQ(log.front(), "paintMask 1 white=1");
  EXPECT_TRUE(panel.editMask());
  EXPECT_EQ(panel.currentLayer(), 1u);
  EXPECT_EQ(row(1).effectList().rowsCount(), 1u) << "the new mask's row";

  log.clear();
  ModalScript remove({[&] { clickMenuRow("remove mask"); }});
  openMenu(1);
  EXPECT_EQ(log.front(), "removeMask 1");
  EXPECT_FALSE(panel.editMask());
}

TEST_F(LayerPanel, AddMaskStackEntersMaskMode) {
  show(threeLayers());
  applyEdits = true;
  ModalScript add({[&] { clickMenuRow("add mask stack"); }});
  openMenu(2);
  EXPECT_EQ(log.front(), "maskStack 2");
  EXPECT_TRUE(panel.editMask());
}

TEST_F(LayerPanel, EffectRowsOfMasksAndTheirMenu) {
  std::vector<Paint::Layer> top;
  top.push_back(folder("F", threeLayers()));
  show(std::move(top));
  // The masks are added straight to the data after show. The calls to setCurrentLayer and
  // setEditMask that follow make the row list them.
  Paint::Layer& inner = set().layers[0].folder()->children[1]; // flat 2, depth 1
  inner.addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));
  inner.addMask(std::make_unique<Paint::NodeMaskEffect>(ProjectItem()));
  panel.setCurrentLayer(2);
  panel.setEditMask(true);

  ListView& effects = row(2).effectList();
  ASSERT_EQ(effects.rowsCount(), 2u);
  // A cast to a reference throws if the row has another type, so the test ends here instead of
  // reading through a null pointer.
  auto& paint = dynamic_cast<LayerStackEditor::EffectRow&>(effects.row(0));
  auto& node  = dynamic_cast<LayerStackEditor::EffectRow&>(effects.row(1));
  EXPECT_FALSE(paint.isNodeEffect());
  EXPECT_TRUE(node.isNodeEffect()) << "the smart-mask icon";
  EXPECT_EQ(paint.name(), "Paint");
  // The address names the layer by its flat index 2, not by its place 1 among the folder's
  // children.
  EXPECT_EQ(node.address(), (Paint::EffectAddress{0, 2, 1, 1}));
  // The indent grows with the depth: the layer lies at depth 1, so its mask rows start at (1 + 1)
  // * 27 + 33 = 87 pixels.
  EXPECT_EQ(node.margins().left, (1 + 1) * 27 + 33);
  EXPECT_GT(row(2).h(), row(1).h()) << "the effect rows make the current row taller";

  panel.setEditMask(false);
  // The list is read through the reference taken before the switch, so leaving mask mode has to
  // empty the same list widget, not replace it.
  EXPECT_EQ(effects.rowsCount(), 0u) << "a layer's single effect has no row";

  panel.setEditMask(true);
  MenuShape   shape;
  ModalScript menu({[&] {
    shape = menuShape();
    clickMenuRow("move mask up");
  }});
  click(row(2).effectList().row(1), Point{40, 8}, ButtonRight);
  EXPECT_EQ(shape.top, (std::vector<std::string>{"remove mask", "move mask up", "move mask down"}));
  // Only the last entry is compared because the log has not been cleared since the set was shown.
  EXPECT_EQ(log.back(), "effectUp 0,2,1,1");

  log.clear();
  click(row(2).effectList().row(0), Point{40, 8});
  EXPECT_EQ(panel.currentEffect(), 0u);
  EXPECT_EQ(log, (Log{"selection"}));
}

TEST_F(LayerPanel, EffectRowMarginOutsideMaskMode) {
  std::vector<Paint::Layer> layers = threeLayers();
  layers[0].addEffect(std::make_unique<Paint::FillEffect>());
  layers[0].addEffect(std::make_unique<Paint::FillEffect>());
  show(std::move(layers));
  ListView& effects = row(0).effectList();
  // The layer comes with one effect and gets two more. The first stands for the layer itself and
  // has no row, so three effects give two rows.
  ASSERT_EQ(effects.rowsCount(), 2u) << "every effect after the first";
  // At depth 0 outside mask mode the indent is 31 pixels, whereas the sum used for mask rows would
  // give (0 + 1) * 27 + 33 = 60.
  EXPECT_EQ(effects.row(0).margins().left, 31);
}

TEST_F(LayerPanel, NameIsSelectedByOneClickAndEditedAfterADoubleClick) {
  show(threeLayers());
  applyEdits                       = true;
  LayerStackEditor::NameEdit& name = row(2).nameEdit();
  click(name);
  EXPECT_EQ(panel.currentLayer(), 2u);
  EXPECT_FALSE(name.hasFocus());
  EXPECT_TRUE(std::find(log.begin(), log.end(), "selection") != log.end());

  const Point at = name.mapToRoot(Point{name.w() / 2, name.h() / 2});
  ui.input.doubleClick(at);
  // The row is looked up again after the double click, so the check does not rely on the earlier
  // widget still being the one in use.
  ASSERT_TRUE(row(2).nameEdit().hasFocus());
  log.clear();
  ui.input.type("Ré");
  EXPECT_TRUE(log.empty()) << "the typed name stays in the field until it is committed";
  ui.input.key(Event::K_Return);
  // The new name is "Ré" and not "L2Ré", so the double click had selected the old text. Comparing
  // the whole log also shows that the focus lost on closing does not commit a second time.
  EXPECT_EQ(log, (Log{"rename 2 Ré"})) << "Enter commits one rename and closes the field";
  EXPECT_FALSE(row(2).nameEdit().hasFocus());

  // Escape puts the old name back and renames nothing; so does a commit of the name unchanged.
  for(const bool escape : {true, false}) {
    // The first pass types and then presses Escape, the second presses Return without typing. Both
    // must close the field with "L1" in it and log nothing.
    ui.input.doubleClick(row(1).nameEdit().mapToRoot(Point{4, 4}));
    ASSERT_TRUE(row(1).nameEdit().hasFocus());
    log.clear();
    if(escape)
      ui.input.type("xy");
    ui.input.key(escape ? Event::K_ESCAPE : Event::K_Return);
    EXPECT_TRUE(log.empty()) << "escape " << escape;
    EXPECT_FALSE(row(1).nameEdit().hasFocus());
    EXPECT_EQ(row(1).nameEdit().text(), "L1");
  }
}

// A rebuild of the rows under an open field (a layer added above it, the rows made again by
// whoever asks) keeps the field open on its layer with the text, selection and caret typed so
// far; the focus it loses to the rebuild commits nothing.
TEST_F(LayerPanel, OpenNameFieldSurvivesRebuildsOnItsLayer) {
  show(threeLayers());
  applyEdits = true;
  ui.input.doubleClick(row(1).nameEdit().mapToRoot(Point{4, 4}));
  ASSERT_TRUE(row(1).nameEdit().hasFocus());
  ui.input.type("Ab");
  log.clear();
  Paint::Layer added = LayerFixture::named("New");
  added.addEffect(std::make_unique<Paint::FillEffect>());
  set().layers.insert(set().layers.begin(), std::move(added));
  // The second rebuild starts from a field that the first one restored, so the open state has to
  // survive being carried over repeatedly, not just once.
  panel.rebuildRows();
  panel.rebuildRows();
  ASSERT_EQ(panel.rows().size(), 4u);
  LayerStackEditor::NameEdit& moved = row(2).nameEdit();
  EXPECT_TRUE(moved.hasFocus()) << "the field followed its layer to the next row";
  EXPECT_EQ(moved.text(), "Ab");
  EXPECT_FALSE(row(1).nameEdit().hasFocus());
  EXPECT_TRUE(log.empty());
  // Typing on gives "Abc" only if the caret came back after "Ab" with nothing selected. If the
  // rebuild had selected the text, the "c" would have replaced it.
  ui.input.type("c");
  ui.input.key(Event::K_Return);
  // The rename goes to index 2, where the layer lies after the insertion, not to index 1, where
  // the field was opened. The layer now at 1 must keep its name "L0".
  EXPECT_EQ(log, (Log{"rename 2 Abc"}));
  EXPECT_EQ(set().layers[2].name, "Abc");
  EXPECT_EQ(set().layers[1].name, "L0");
}

TEST_F(LayerPanel, RefreshingARowReportsNothing) {
  show(threeLayers());
  log.clear();
  set().layers[1].name        = "Ébène";
  set().layers[1].channels[0] = {LayerBlend::Overlay, 0.5f};
  // Refreshing sets the name field and the blend editor from the data. Neither may report this as
  // an edit, or a mere redisplay would come back as a change by the user.
  row(1).refresh();
  panel.setChannel(0);
  EXPECT_EQ(row(1).nameEdit().text(), "Ébène");
  EXPECT_EQ(row(1).blendEdit().value().blend, LayerBlend::Overlay);
  EXPECT_TRUE(log.empty());
}

TEST_F(LayerPanel, DropsOnRowsAndOnTheList) {
  Items items;
  show(threeLayers());
  struct Case {
      const char* item;
      bool        onRow;
      const char* expected; // empty: nothing
  };
  // The same item can act differently by target. A mask or node on a row becomes a smart mask of
  // that layer, here 2; on the list it is logged as a material at 3, the number of layers, which
  // is past the last one.
  const Case cases[] = {
      {"user:materials/rust.nmat", true, "material user:materials/rust.nmat 0 2"},
      {"user:masks/leaf.nmsk", true, "smartMask 2 user:masks/leaf.nmsk"},
      {"user:nodes/curve.nfn", true, "smartMask 2 user:nodes/curve.nfn"},
      {"user:images/wood.png", true, ""},
      {"user:meshes/robot.dmat", true, ""},
      {"user:notes.txt", true, ""},
      {"user:user.rpro", true, ""},
      {"user:materials", true, ""},
      {"user:notes.txt", false, ""},
      {"user:user.rpro", false, ""},
      {"user:masks", false, ""},
      {"user:images/wood.png", false, ""},
      {"user:hdri/sky.hdr", false, ""},
      {"user:nodes/curve.nfn", false, "material user:nodes/curve.nfn 0 3"},
      {"user:masks/leaf.nmsk", false, "material user:masks/leaf.nmsk 0 3"},
      {"user:materials/rust.nmat", false, "material user:materials/rust.nmat 0 3"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.onRow ? " on row 2" : " on the list"));
    log.clear();
    const auto    tile = items.tile(c.item);
    DropOverEvent e(tile.get(), Point{4, 4});
    if(c.onRow)
      row(2).dropEvent(e);
    else
      panel.dropEvent(e);
    EXPECT_EQ(log, (*c.expected ? Log{c.expected} : Log{}));
    // The event must be accepted exactly when something was logged, so a refused item is also seen
    // as refused by whoever dragged it.
    EXPECT_EQ(e.isAccepted(), *c.expected != 0);
  }
  log.clear();
  Widget        other;
  DropOverEvent e(&other, Point{4, 4});
  panel.dropEvent(e);
  row(0).dropEvent(e);
  EXPECT_TRUE(log.empty()) << "a widget that is no item";
}

TEST_F(LayerPanel, SmartMaskPresetsComeFromTheStandardLibrary) {
  Items                     items;
  std::vector<Paint::Layer> layers = threeLayers();
  // The presets stand in the menu only when the layer has a mask stack; without one it offers just
  // the three ways to add it.
  layers[0].maskEnabled            = 1;
  show(std::move(layers));
  const std::pair<const char*, const char*> entries[] = {
      {"add solid", "std:masks/solid.nmsk"}, {"add map", "std:masks/map.nmsk"},
      {"pattern", "std:masks/pattern.nmsk"}, {"color id", "std:masks/color_selection.nmsk"},
      {"perlin", "std:masks/perlin.nmsk"},   {"simplex", "std:masks/simplex.nmsk"},
      {"clamp", "std:masks/clamp.nmsk"},     {"invert", "std:masks/invert.nmsk"},
  };
  for(const auto& [entry, reference] : entries) {
    SCOPED_TRACE(entry);
    log.clear();
    // The entry is copied by name because it comes from a structured binding, which a lambda
    // cannot capture by reference before C++20.
    ModalScript pick({[&, entry = entry] { clickMenuRow(entry); }});
    openMenu(0);
    EXPECT_EQ(log, (Log{std::string("smartMask 0 ") + reference}));
    EXPECT_FALSE(panel.editMask()) << "the mask mode stays";
  }

  // A preset the library lacks is not offered as a mask of nothing.
  std::filesystem::remove(items.dir / "std/masks/invert.nmsk");
  items.ws->refreshProjects();
  log.clear();
  ModalScript pick({[&] { clickMenuRow("invert"); }});
  openMenu(0);
  EXPECT_TRUE(log.empty());
}

// The rows are made again while a row's menu is open when the document is read again from its
// file (or an edit held back goes in): the row's layer index may name another layer then, and
// what is chosen afterwards does nothing.
TEST_F(LayerPanel, AMenuWhoseRowWasMadeAgainActsOnNothing) {
  Items                     items;
  std::vector<Paint::Layer> layers = threeLayers();
  layers[0].maskEnabled            = 1;
  show(std::move(layers));
  for(const char* entry : {"perlin", "remove mask", "add paint"}) {
    SCOPED_TRACE(entry);
    log.clear();
    ModalScript pick({[&, entry] {
      panel.rebuildRows();
      // The click is posted so that it comes after the rebuild, in a later turn of the event loop
      // while the menu is still open. The entry is captured by value because the posted function
      // runs after this step has returned.
      Tempest::Application::post([&, entry] { clickMenuRow(entry); });
    }});
    openMenu(0);
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(LayerPanel, FolderLinesAndSelectionBars) {
  std::vector<Paint::Layer> top;
  top.push_back(folder("F", threeLayers()));
  show(std::move(top));
  panel.setCurrentLayer(1);

  TextureAtlas atlas;
  VectorImage  image;
  // Painting into a VectorImage records the draw commands, so the lines and bars can be checked by
  // position and colour without a screen.
  ui.window.dispatchPaintEvent(image, atlas);

  const Widget&                        central = panel.list().centralWidget();
  const Point                          origin  = central.mapToRoot(Point{0, 0});
  std::vector<std::pair<Point, Point>> lines;
  for(const auto& c : image.commands())
    if(c.kind == VectorImage::CommandKind::Line && c.pen.color() == Color(0.26f, 0.26f, 0.26f, 1.f))
      lines.push_back({Point{int(c.points[0].x), int(c.points[0].y)}, Point{int(c.points[1].x), int(c.points[1].y)}});

  // One horizontal line per child, and a vertical one up to the folder from the last child.
  std::vector<std::pair<Point, Point>> expected;
  const Widget&                        folderRow = row(0);
  // Each child's line runs 27 pixels to the left from x. Only the last child adds the vertical
  // one, from the middle of the folder's row down to its own y. The lists are compared in order,
  // so the painting order counts too.
  for(uint64_t f = 1; f <= 3; ++f) {
    const Widget& r = row(f);
    const int     x = origin.x + 27 + r.margins().left + 44;
    const int     y = origin.y + r.y() + r.margins().top + 20;
    expected.push_back({Point{x, y}, Point{x - 27, y}});
    if(f == 3)
      expected.push_back({Point{x - 27, origin.y + folderRow.y() + folderRow.h() / 2}, Point{x - 27, y}});
  }
  EXPECT_EQ(lines, expected);

  // The selection bars under the miniatures: accent only on the current layer's own kind.
  const Color accent(0.9f, 0.35f, 0.07f, 1.f);
  auto        barColor = [&](const LayerStackEditor::Miniature& m) {
    const Point at = m.mapToRoot(Point{0, m.w() + 4});
    for(const auto& c : image.commands())
      if(c.kind == VectorImage::CommandKind::Rect && int(c.points[0].x) == at.x && int(c.points[0].y) == at.y &&
         int(c.points[2].x) == at.x + m.w() && int(c.points[2].y) == at.y + 4)
        return c.brush.color();
    // This transparent colour equals neither of the two expected ones, so a bar that was not
    // painted fails the check as a wrongly coloured one does.
    return Color(0.f, 0.f, 0.f, 0.f);
  };
  EXPECT_EQ(barColor(row(1).miniature(0)), accent);
  EXPECT_EQ(barColor(row(2).miniature(0)), Color(0.26f, 0.26f, 0.26f, 1.f));
}

TEST_F(LayerPanel, DeepFoldersAndManyLayers) {
  // 64 folders inside each other, the innermost holding one layer.
  Paint::Layer inner = named("leaf");
  // The tree is built from the inside out: each pass moves what exists so far into a new folder,
  // ending with F0 outermost. The leaf gets flat index 64, after 64 folders numbered 0 to 63,
  // which makes 65 rows.
  for(int d = 63; d >= 0; --d) {
    std::vector<Paint::Layer> one;
    one.push_back(std::move(inner));
    inner = folder("F" + std::to_string(d), std::move(one));
  }
  std::vector<Paint::Layer> top;
  top.push_back(std::move(inner));
  show(std::move(top));
  ASSERT_EQ(panel.rows().size(), 65u);
  EXPECT_EQ(panel.rows().back(), 64u);
  const auto& hint = dynamic_cast<const LayerStackEditor::FolderHint&>(row(64).header().widget(1));
  // The hint takes 27 pixels for each folder around the layer, so the leaf's is 64 * 27 = 1728
  // pixels wide.
  EXPECT_EQ(hint.sizeHint().w, 64 * 27);
  TextureAtlas atlas;
  VectorImage  image;
  ui.window.dispatchPaintEvent(image, atlas);
  panel.setCurrentLayer(1000);
  // The limit is the last flat index in the whole tree, not the number of top-level layers, of
  // which there is only one.
  EXPECT_EQ(panel.currentLayer(), 64u);
}

}
