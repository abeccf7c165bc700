/*
 * The tests run a Shelf over a Workspace whose projects are real files in a temporary folder, and
 * steer it with simulated clicks, drags and wheel turns. SetUp writes the standard library and
 * creates the workspace; a test then writes further files, opens project P if it needs one, and
 * only then makes the shelf. What the shelf shows is read back through its tiles, its path and its
 * category. Many cases concern tiles that are rebuilt, dragged or destroyed while the window or a
 * gesture still refers to them.
 */
#include "app/foundation/assetkind.h"
#include "tests/app/standin.h"
#include "tests/app/tempdir.h"
#include "tests/platform/ui/uifixture.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "platform/ui/button.h"
#include "platform/ui/listview.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/style.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/projecttree.h"
#include "ui/window/shelf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Keeps the order of the grid, so comparisons with this list check the sorting as well as the
// contents.
std::vector<std::string> names(const Shelf& s) {
  std::vector<std::string> out;
  for(const Shelf::Item* t : s.tiles())
    out.push_back(t->name());
  return out;
}

// Row 0 is the root, and each further row is one folder deeper.
Widget& stripEntry(const Shelf& s, size_t i) { return s.pathStrip().row(i); }

// The fixture project P: P.rpro, a.txt, meshes/m.dmat and meshes/sub/x.dmat, next to a standard
// library with two material presets and one environment.
struct ShelfTest : ::testing::Test {
    // Declared before settings, whose initializer builds its path from it.
    TempDir                    dir;
    Settings                   settings{dir / "settings.json"};
    UiTest::Harness            h;
    std::unique_ptr<Workspace> ws;
    Shelf*                     shelf = nullptr;

    void SetUp() override {
      dir.write("std/materials/wood.nmat");
      dir.write("std/materials/metal.nmat");
      dir.write("std/hdri/sky.hdr");
      dir.write("std/meshes/ball.dmat");
      ws = std::make_unique<Workspace>(dir.project("std"), nullptr);
    }
    // The shelf leaves the window while the workspace whose items it shows still exists. A test
    // that points shelf at a widget held by something other than the window must set it back to
    // null first.
    void TearDown() override {
      if(shelf != nullptr)
        h.window.removeWidget(shelf);
      ws.reset();
    }

    void openP() {
      dir.write("P/a.txt");
      dir.write("P/meshes/m.dmat");
      dir.write("P/meshes/sub/x.dmat");
      // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
      ASSERT_TRUE(ws->openProject(dir.project("P")));
    }
    // Call it after the files are written and the project is open if the first list of tiles is to
    // contain them. The default size is wider than tall, which puts the categories in a column
    // beside the grid.
    Shelf& make(int w = 400, int hgt = 300) {
      shelf = &h.window.addWidget(new Shelf());
      shelf->setGeometry(0, 0, w, hgt);
      return *shelf;
    }
    // Compares the shown name, which can be a display name instead of the file name. The pointer
    // is good only until the tiles change, so tests look the tile up again after navigating or
    // rebuilding.
    Shelf::Item* tile(const std::string& name) const {
      for(Shelf::Item* t : shelf->tiles())
        if(t->name() == name)
          return t;
      return nullptr;
    }
    void clickTile(const std::string& name) {
      Shelf::Item* t = tile(name);
      ASSERT_NE(t, nullptr) << name;
      // The click may rebuild the grid and destroy the tile, so t is not touched after it.
      h.input.click(t->mapToRoot(Point{10, 10}));
    }
    void clickCategory(int32_t c) {
      // The category's number serves as the row index, so the rows must stand in the order of the
      // enumeration.
      Widget& row = shelf->categories().row(size_t(c));
      h.input.click(row.mapToRoot(Point{row.w() / 2, row.h() / 2}));
    }
};

TEST_F(ShelfTest, NavigatesFoldersWithTilesThePathStripAndTheBackButton) {
  openP();
  Shelf& s = make();
  EXPECT_EQ(s.category(), Shelf::Project);
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt", "meshes"}));
  ASSERT_EQ(s.path().size(), 1u);

  std::vector<uint64_t> opened;
  // Clicks on folders must not arrive here: after several of them, the list still holds just the
  // one file clicked at the end.
  s.onOpenItem.connect([&](uint64_t id) { opened.push_back(id); });

  clickTile("meshes");
  EXPECT_EQ(names(s), (std::vector<std::string>{"m.dmat", "sub"}));
  ASSERT_EQ(s.path().size(), 2u);
  // The strip is read after a turn of the event loop, while the tiles and the path are already
  // checked right after the click.
  h.app.processEvents();
  EXPECT_EQ(s.pathStrip().rowsCount(), 2u);
  EXPECT_EQ(static_cast<Button&>(stripEntry(s, 1)).text(), "meshes");

  // The last entry is where we are already.
  h.input.click(stripEntry(s, 1).mapToRoot(Point{2, 2}));
  EXPECT_EQ(s.path().size(), 2u);
  EXPECT_EQ(names(s), (std::vector<std::string>{"m.dmat", "sub"}));

  clickTile("sub");
  EXPECT_EQ(names(s), (std::vector<std::string>{"x.dmat"}));
  h.app.processEvents();
  // The rows are now the root, meshes and sub, so row 1 goes up exactly one level.
  ASSERT_EQ(s.pathStrip().rowsCount(), 3u);
  // An earlier entry goes up to it.
  h.input.click(stripEntry(s, 1).mapToRoot(Point{2, 2}));
  EXPECT_EQ(names(s), (std::vector<std::string>{"m.dmat", "sub"}));

  // The mouse's back button, released over the shelf.
  h.input.click(Point{300, 250}, ButtonBack);
  EXPECT_EQ(s.path().size(), 1u);
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt", "meshes"}));
  // At the root there is nowhere further back to go, and the path keeps its one entry.
  h.input.click(Point{300, 250}, ButtonBack);
  EXPECT_EQ(s.path().size(), 1u);

  // Other items are opened by their global id.
  clickTile("P.rpro");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(ws->itemById(opened[0]).name(), "P.rpro");
  EXPECT_EQ(opened[0], Shelf::firstProjectRoot());
}

TEST_F(ShelfTest, AFolderDeletedWhileShownIsLeftForTheDeepestSurvivingOne) {
  openP();
  Shelf& s = make();
  clickTile("meshes");
  clickTile("sub");
  ASSERT_EQ(s.path().size(), 3u);

  // The folder is deleted on disk only; the shelf learns of it when the workspace refreshes its
  // projects.
  std::filesystem::remove_all(dir / "P/meshes/sub");
  ws->refreshProjects();
  ASSERT_EQ(s.path().size(), 2u);
  // The path gives up sub and keeps meshes, instead of falling all the way back to the root.
  EXPECT_EQ(s.path().back().name(), "meshes");
  EXPECT_EQ(names(s), (std::vector<std::string>{"m.dmat"}));

  // Even the whole project folder's contents: back at the root.
  std::filesystem::remove_all(dir / "P/meshes");
  ws->refreshProjects();
  EXPECT_EQ(s.path().size(), 1u);
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt"}));
}

TEST_F(ShelfTest, ARebuildLeavesTheWindowNoHoverOrFocusOnARemovedTile) {
  openP();
  Shelf&       s       = make();
  Shelf::Item* hovered = tile("a.txt");
  Shelf::Item* focused = tile("meshes");
  ASSERT_TRUE(hovered != nullptr && focused != nullptr);
  h.input.move(hovered->mapToRoot(Point{10, 10}));
  focused->setFocusPolicy(ClickFocus);
  focused->setFocus(true);
  ASSERT_EQ(h.window.hoveredWidget(), hovered);
  ASSERT_EQ(h.window.focusWidget(), focused);

  // The list of items is unchanged, so what is tested is the replacement of the tiles, not a
  // change of contents. The old pointers are not followed after this.
  s.rebuildItems();
  EXPECT_EQ(h.window.hoveredWidget(), nullptr);
  EXPECT_EQ(h.window.focusWidget(), nullptr);
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt", "meshes"}));
  // The new tile under the pointer takes the hover at the next move.
  h.input.move(tile("a.txt")->mapToRoot(Point{11, 11}));
  // The pointer went to 11,11 within the tile, one pixel off the earlier spot, so the window sees
  // a real move.
  EXPECT_EQ(h.window.hoveredWidget(), tile("a.txt"));
}

// A rebuild recycles the tiles that no gesture holds; a tile held by a press goes with its
// gesture, so that the release opens nothing, and the recycled tiles open their new items.
TEST_F(ShelfTest, ARebuildRecyclesTilesButNotOneHeldByAPress) {
  openP();
  Shelf&                s = make();
  std::vector<uint64_t> opened;
  s.onOpenItem.connect([&](uint64_t id) { opened.push_back(id); });
  Shelf::Item* pressed = tile("a.txt");
  ASSERT_NE(pressed, nullptr);
  // A WidgetRef turns null when its widget is destroyed, so it can still be asked after the
  // rebuild, when the plain pointer may dangle.
  const WidgetRef pressedRef(pressed);
  const WidgetRef kept(tile("P.rpro"));
  const Point     at = pressed->mapToRoot(Point{10, 10});
  h.input.press(at);
  ASSERT_TRUE(pressed->isHeld());

  s.rebuildItems();
  EXPECT_EQ(pressedRef.get(), nullptr);
  // The same object as before shows the same name again: this tile was reused, while the pressed
  // one was destroyed.
  EXPECT_EQ(kept.get(), tile("P.rpro"));
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt", "meshes"}));
  // The release falls where a new a.txt tile now lies. That tile did not receive the press, so it
  // must not take this for a click.
  h.input.release(at);
  EXPECT_TRUE(opened.empty());

  // Into the folder and back: the recycled tiles show and open the items of the new list.
  clickTile("meshes");
  EXPECT_EQ(names(s), (std::vector<std::string>{"m.dmat", "sub"}));
  clickTile("m.dmat");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(ws->itemById(opened[0]).name(), "m.dmat");
  s.goBack();
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt", "meshes"}));
  clickTile("a.txt");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(ws->itemById(opened[1]).name(), "a.txt");
}

TEST_F(ShelfTest, ChoosingTheCurrentCategoryKeepsThePathAnotherCutsItToTheRoot) {
  openP();
  Shelf& s = make();
  clickTile("meshes");
  clickCategory(Shelf::Project);
  // A click on the category already chosen changes nothing, so the shelf stays inside meshes.
  EXPECT_EQ(s.path().size(), 2u);
  clickCategory(Shelf::Meshes);
  EXPECT_EQ(s.category(), Shelf::Meshes);
  EXPECT_EQ(s.path().size(), 1u);
  // Every mesh of the project, then the presets of the library's "materials" and "hdri"
  // folders that are meshes: none.
  EXPECT_EQ(names(s), (std::vector<std::string>{"m.dmat", "x.dmat"}));
  clickCategory(Shelf::Project);
  // Coming back to Project starts at its root; the folder that was open before the switch is not
  // remembered.
  EXPECT_EQ(names(s), (std::vector<std::string>{"P.rpro", "a.txt", "meshes"}));
}

TEST_F(ShelfTest, WithoutAUserProjectOnlyThePresetsShowAndTheyOpenNothing) {
  Shelf& s = make();
  ASSERT_EQ(s.path().size(), 1u);
  // With no project opened, the root of the path is the standard library's own project, yet the
  // Project category lists none of its files.
  EXPECT_EQ(s.path()[0].name(), "std.rpro");
  EXPECT_TRUE(s.tiles().empty());

  std::vector<uint64_t> opened;
  s.onOpenItem.connect([&](uint64_t id) { opened.push_back(id); });

  s.setCategory(Shelf::Materials);
  EXPECT_EQ(names(s), (std::vector<std::string>{"metal.nmat", "wood.nmat"}));
  for(const Shelf::Item* t : s.tiles())
    EXPECT_EQ(ws->itemById(t->itemId()).kind(), AssetKind::NodeMaterial);
  s.setCategory(Shelf::Hdri);
  EXPECT_EQ(names(s), (std::vector<std::string>{"sky.hdr"}));
  s.setCategory(Shelf::Meshes);
  EXPECT_TRUE(s.tiles().empty()) << "the library's preview meshes are not presets";

  s.setCategory(Shelf::Materials);
  clickTile("wood.nmat");
  // The presets can be listed and clicked, but the click sends no signal.
  EXPECT_TRUE(opened.empty());
}

TEST_F(ShelfTest, EachCategoryShowsItsOwnToolbarButton) {
  Shelf& s = make();
  struct Case {
      int32_t                  category;
      std::vector<const char*> shown;
  };
  const Case cases[] = {
      {Shelf::Project, {"Add new"}},
      {Shelf::Images, {"Import image"}},
      {Shelf::Meshes, {"Import mesh"}},
      {Shelf::Materials, {"New material"}},
      {Shelf::Hdri, {}},
  };
  for(const Case& c : cases) {
    s.setCategory(c.category);
    std::vector<std::string> visible;
    // Each case expects at most one visible button, so the order of this list does not affect the
    // comparison.
    for(auto b : {Shelf::AddNew, Shelf::ImportMesh, Shelf::NewMaterial, Shelf::ImportImage})
      if(s.toolButton(b).isVisible())
        visible.push_back(s.toolButton(b).text());
    EXPECT_EQ(visible, std::vector<std::string>(c.shown.begin(), c.shown.end())) << c.category;
  }

  int requests = 0;
  s.onNewMaterial.connect([&] { ++requests; });
  // The loop ended on Hdri, which hides the button, so the category has to be chosen again before
  // it can be clicked.
  s.setCategory(Shelf::Materials);
  Button& b = s.toolButton(Shelf::NewMaterial);
  h.input.click(b.mapToRoot(Point{b.w() / 2, b.h() / 2}));
  EXPECT_EQ(requests, 1);
}

TEST_F(ShelfTest, TilesFlowFromTheMarginsWithoutABottomMargin) {
  for(int i = 0; i < 7; ++i)
    dir.write("P/f" + std::to_string(i) + ".txt");
  openP();
  // Tiles with spacing 2 in a grid of 4 + 3 * (width + 2) + 4 pixels: three per row.
  const int pitch = Shelf::TileWidth + 2, width = 4 + 3 * pitch + 4;
  Shelf&    s = make(0, 0);
  s.setGeometry(0, 0, 600, 400);
  // The grid is resized directly, which fixes the number of columns whatever the scroll bar and
  // the categories take from the shelf's 600 px.
  Shelf::Central& grid = s.grid();
  grid.resize(width, grid.h());
  const auto& tiles = s.tiles();
  // Seven files written here plus P.rpro, a.txt and the meshes folder.
  ASSERT_EQ(tiles.size(), 10u);
  for(size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i]->size(), (Size{Shelf::TileWidth, 84}));
    // Rows are 86 px apart, 84 for the tile and 2 for the spacing. Tile 4, for example, is in
    // column 1 of row 1, at x = 4 + pitch and y = 90.
    EXPECT_EQ(tiles[i]->pos(), (Point{int(4 + int(i % 3) * pitch), int(4 + (i / 3) * 86)})) << i;
  }
  // 4 + 258 + 84 = 346: the height ends at the lower edge of the last row, with nothing added
  // below it.
  EXPECT_EQ(grid.h(), 4 + 3 * 86 + 84) << "four rows, the last one of a single tile";
  EXPECT_EQ(grid.w(), width);
}

TEST_F(ShelfTest, KindModeShowsDisplayNamesAndProjectShowsFileNames) {
  dir.write("P/materials/rust.nmat");
  openP();
  Shelf& s = make();
  s.setCategory(Shelf::Materials);
  // The project's own material comes first although metal sorts before rust; the presets follow,
  // sorted among themselves.
  EXPECT_EQ(names(s), (std::vector<std::string>{"rust.nmat", "metal.nmat", "wood.nmat"}));

  // The loader delivers the graph, whose display name the tile then shows.
  const ProjectItem rust = ws->resolveReference("P:materials/rust.nmat");
  ItemContent       r;
  r.graph = standIn<Designer::NodeGraph>(1, "Rusty metal");
  rust.storageRef().applyGraph(std::move(r), rust.storageRef().lastWriteTime());
  // Tells the workspace that content has arrived; the shelf then shows the new name without a
  // change of category.
  ws->onAssetsLoaded();
  EXPECT_EQ(names(s), (std::vector<std::string>{"Rusty metal", "metal.nmat", "wood.nmat"}));

  s.setCategory(Shelf::Project);
  clickTile("materials");
  // The graph is loaded by now, but the Project category still shows the name of the file.
  EXPECT_EQ(names(s), (std::vector<std::string>{"rust.nmat"}));
}

TEST_F(ShelfTest, TheBarScrollsATallGridAndHidesForOneThatFits) {
  for(int i = 0; i < 40; ++i)
    dir.write("P/f" + std::to_string(100 + i) + ".txt");
  openP();
  Shelf&      s   = make(600, 300);
  Shelf::Box& box = s.box();
  ASSERT_GT(s.grid().h(), box.h());
  EXPECT_TRUE(s.scrollBar().isVisible());
  EXPECT_EQ(s.scrollBar().minValue(), 0);
  // The range ends where the last row, 84 px high, reaches the top of the box, so the grid can
  // scroll past the point where its end meets the lower edge.
  EXPECT_EQ(s.scrollBar().maxValue(), s.grid().h() - 84);

  // The wheel subtracts its raw delta.
  s.scrollBar().setValue(200);
  const Point in = box.mapToRoot(Point{20, 20});
  h.window.mouseWheel(in.x, in.y, 120, 0);
  // 200 - 120 = 80, and the grid moves up by the same amount. The negative delta below adds: 80 +
  // 30 = 110.
  EXPECT_EQ(s.scrollBar().value(), 80);
  EXPECT_EQ(s.grid().y(), -80);
  h.window.mouseWheel(in.x, in.y, -30, 0);
  EXPECT_EQ(s.scrollBar().value(), 110);

  // Into a folder of two: the bar goes and the grid is back at the top.
  for(int i = 0; i < 40; ++i)
    std::filesystem::remove(dir / ("P/f" + std::to_string(100 + i) + ".txt"));
  // The shelf is still at the project's root, where three tiles remain. The bar stood at 110, so
  // its value and the grid's offset both have to return to 0.
  ws->refreshProjects();
  EXPECT_FALSE(s.scrollBar().isVisible());
  EXPECT_EQ(s.scrollBar().value(), 0);
  EXPECT_EQ(s.scrollBar().maxValue(), 0);
  EXPECT_EQ(s.grid().y(), 0);
}

TEST_F(ShelfTest, APortraitShelfPutsTheCategoriesOnTopALandscapeOneInAColumn) {
  Shelf& s = make(300, 500);
  EXPECT_EQ(s.categories().orientation(), Horizontal);
  // A whole row above the scroll bar that shows when the categories do not fit across.
  const auto& m = s.style().metrics();
  // The height is the larger of 34 and a button plus a scroll bar, so a style with bigger metrics
  // makes the row taller.
  EXPECT_EQ(s.categories().minSize(), (Size{0, std::max(34, m.buttonSize + m.scrollBarSize)}));
  EXPECT_EQ(s.categories().sizePolicy().typeV, Fixed);
  // In whole pixels this means that the row ends at or above the top of the box; touching is
  // allowed.
  EXPECT_LT(s.categories().y() + s.categories().h(), s.box().mapToRoot(Point{0, 0}).y + 1);

  // The change of size alone turns the layout; the shelf is not made anew.
  s.resize(500, 300);
  EXPECT_EQ(s.categories().orientation(), Vertical);
  EXPECT_EQ(s.categories().minSize(), (Size{100, 0}));
  EXPECT_EQ(s.categories().sizePolicy().typeH, Fixed);
  EXPECT_LE(s.categories().x() + s.categories().w(), s.box().mapToRoot(Point{0, 0}).x);
}

TEST_F(ShelfTest, AClickOnAFolderTileThatDestroysItIsClean) {
  openP();
  Shelf&          s = make();
  Shelf::Item*    t = tile("meshes");
  const WidgetRef ref(t);
  ASSERT_NE(t, nullptr);
  h.input.click(t->mapToRoot(Point{30, 30}));
  // The click opened the folder, which replaced the tiles, so the clicked tile was destroyed in
  // the course of its own click.
  EXPECT_FALSE(ref);
  EXPECT_EQ(s.path().size(), 2u);
  // Whatever the click left to the event loop runs here, with the tile already gone.
  h.app.processEvents();
}

// A drop target that takes items of the asset browser and remembers which.
class Receiver : public Widget, public DropReciver {
  public:
    // Without acceptance while the drag hovers, the receiver would not count as a target for the
    // drop.
    void dragOver(DropOverEvent& e) override { acceptProjectItems(e); }
    void dropEvent(DropOverEvent& e) override {
      // The dragged widget carries only an item id, which is looked up in the current workspace to
      // get the path; a widget of another type leaves no entry.
      if(auto* v = dynamic_cast<ProjectItemView*>(e.widget()))
        dropped.push_back(Workspace::instance()->itemById(v->itemId()).path());
      // Left unaccepted: the tile goes back to the grid.
      e.ignore();
    }
    std::vector<std::filesystem::path> dropped;
};

TEST_F(ShelfTest, ATileDroppedOnAReceiverNamesItsItemAndGoesBack) {
  openP();
  // The shelf ends at y = 200 and the receiver covers 220 to 300, so a drag to y = 250 leaves the
  // shelf and ends on the receiver.
  Shelf& s = make(400, 200);
  auto&  r = h.window.addWidget(new Receiver());
  r.setGeometry(0, 220, 400, 80);

  std::vector<uint64_t> opened;
  s.onOpenItem.connect([&](uint64_t id) { opened.push_back(id); });
  s.setCategory(Shelf::Materials);
  // Going through Materials first means the tiles were filled from another list before, so the
  // drop also checks that the tile carries the id of its new item.
  s.setCategory(Shelf::Meshes);
  Shelf::Item* t = tile("m.dmat");
  ASSERT_NE(t, nullptr);
  const Point from = t->mapToRoot(Point{20, 20});
  h.input.drag(from, Point{from.x + 5, 250});
  ASSERT_EQ(r.dropped.size(), 1u);
  EXPECT_EQ(r.dropped[0], dir / "P/meshes/m.dmat");
  EXPECT_TRUE(opened.empty()) << "a release after a lift is no click";
  EXPECT_EQ(s.tiles().size(), 2u);
  // The tile that was lifted is itself back in the grid, so the old pointer still holds here.
  EXPECT_EQ(t->owner(), &s.grid());
}

// A receiver that accepts the tile and leaves it in the drag's layer.
class TakingReceiver : public Widget, public DropReciver {
  public:
    void dragOver(DropOverEvent& e) override { acceptProjectItems(e); }
    void dropEvent(DropOverEvent& e) override { e.accept(); }
};

// An accepted tile goes back to its place in the grid; a tile destroyed while the grid lists it
// leaves the list, so that laying out and painting touch only the tiles that still exist.
TEST_F(ShelfTest, ATakenTileComesBackAndADestroyedOneLeavesTheGrid) {
  openP();
  Shelf& s = make(400, 200);
  auto&  r = h.window.addWidget(new TakingReceiver());
  r.setGeometry(0, 220, 400, 80);
  s.setCategory(Shelf::Meshes);
  Shelf::Item* t = tile("m.dmat");
  ASSERT_NE(t, nullptr);
  // Counted before the drag, so that a tile lost to the receiver or listed twice would show.
  const size_t tiles = s.tiles().size();
  const Point  from  = t->mapToRoot(Point{20, 20});
  h.input.drag(from, Point{from.x + 5, 250});
  h.app.processEvents(); // the drag's layer goes at the next turn
  EXPECT_EQ(s.tiles().size(), tiles);
  Shelf::Item* back = tile("m.dmat");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->owner(), &s.grid());

  // takeWidget hands the tile to the caller, who then owns and deletes it. The grid's list must
  // shrink at that moment, without a rebuild.
  delete s.grid().takeWidget(back);
  EXPECT_EQ(s.tiles().size(), tiles - 1);
  EXPECT_EQ(tile("m.dmat"), nullptr);
  // Laying out and painting both walk over the tiles, so a stale entry for the deleted one would
  // be followed here.
  s.grid().layoutTiles();
  VectorImage  image;
  TextureAtlas atlas;
  h.window.dispatchPaintEvent(image, atlas);
}

TEST_F(ShelfTest, APresetTileCanBeDraggedOntoAReceiver) {
  Shelf& s = make(400, 200);
  auto&  r = h.window.addWidget(new Receiver());
  r.setGeometry(0, 220, 400, 80);
  // No project is open: a preset opens nothing when clicked, but it can still be dragged to a
  // target.
  s.setCategory(Shelf::Hdri);
  Shelf::Item* t = tile("sky.hdr");
  ASSERT_NE(t, nullptr);
  const Point from = t->mapToRoot(Point{20, 20});
  h.input.drag(from, Point{from.x, 260});
  ASSERT_EQ(r.dropped.size(), 1u);
  EXPECT_EQ(r.dropped[0], dir / "std/hdri/sky.hdr");
}

TEST_F(ShelfTest, TheProjectTreeRelaysOpenedItems) {
  openP();
  auto& tree = h.window.addWidget(new ProjectTree());
  tree.setGeometry(0, 0, 400, 300);
  std::vector<uint64_t> activated;
  tree.onItemActivated.connect([&](uint64_t id) { activated.push_back(id); });
  // Borrowed so that clickTile works on the shelf inside the tree, which the tree owns.
  shelf = &tree.shelf();
  clickTile("a.txt");
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(ws->itemById(activated[0]).name(), "a.txt");
  // Cleared before the tree goes, because TearDown would otherwise ask the window to remove a
  // shelf destroyed along with the tree.
  shelf = nullptr;
  h.window.removeWidget(&tree);
}

}
