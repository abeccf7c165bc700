/*
 * Checks a searchable palette of node kinds on two levels. The first tests work on a bare
 * MiniShelf::Delegate: its row table, the filter and ranking, the opening of categories and the
 * signals a chosen row sends. The later ones run a real MiniShelf under a headless UI, where
 * exec() waits until the palette closes, so a ModalScript has to be set up before the call to
 * supply the input. Row indexes count the rows shown at that moment, headers included, so a toggle
 * or a new filter changes what an index means.
 */
#include "editors/nodes/minishelf.h"

#include "designer/argument.h"
#include "designer/nodegraph.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "tests/ui/widgets/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Row = MiniShelf::VisibleRow;

// What the list shows: headers as "[category]", rows as their titles.
std::vector<std::string> shown(const MiniShelf::Delegate& d) {
  std::vector<std::string> out;
  for(const Row& r : d.visibleRows())
    out.push_back(r.isHeader() ? "[" + r.category + "]" : r.title);
  return out;
}

Designer::Argument argument(const std::string& name) {
  Designer::Argument a;
  a.name = name;
  return a;
}

TEST(MiniShelfRows, TheTableHas84RowsWithTheirKindsAndPresets) {
  MiniShelf::Delegate d;
  const auto&         rows = d.allRows();
  ASSERT_EQ(rows.size(), 84u);
  EXPECT_EQ(rows.front().title, "Frame");
  EXPECT_EQ(rows.front().argument, MiniShelf::FrameArgument);
  EXPECT_EQ(rows.back().title, "Height to normal");
  EXPECT_EQ(rows.back().op, 41);

  struct Case {
      const char* title;
      uint16_t    op;
      uint64_t    argument;
      const char* preset;
  };
  const Case cases[] = {
      {"Crystal #1", 5, 3, "nodes/crystal_1.nmat"},
      {"Checker", 5, 6, "nodes/checker.nmsk"},
      {"Clamp", 5, 11, "nodes/clamp.nfn"},
      {"Gradient linear #2", 5, 5, "nodes/gradient2.nmat"},
      {"Histogram range", 5, 8, "nodes/histogram_range.nmsk"},
      {"Simplex noise", 45, 1, ""},
      {"Switch", 34, 1, ""},
      {"Texcoord", 11, 1, ""},
      {"Layer mask", 79, 1, ""},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.title == c.title; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->op, c.op);
    EXPECT_EQ(it->argument, c.argument);
    EXPECT_EQ(it->op == MiniShelf::PresetOp ? MiniShelf::presetPath(it->argument) : "", c.preset);
  }
}

TEST(MiniShelfRows, AnEmptyFilterShowsTheHeadersAndTheUncategorisedRows) {
  MiniShelf::Delegate            d;
  const std::vector<std::string> collapsed = {
      "Frame",      "[Const]",     "[Math]", "[Conditional]", "[Generators]", "[Filters]", "[Fill]",
      "[Gradient]", "[Histogram]", "[Mesh]", "[Channels]",    "[Painter]",    "Levels",    "Height to normal"};
  EXPECT_EQ(shown(d), collapsed);

  // A header opens its rows beneath it; once again closes them.
  d.activate(1);
  std::vector<std::string> open = collapsed;
  // Rows of an opened category go directly below its header: "Frame" is 0 and "[Const]" is 1, so
  // the four vectors start at index 2 and the rest moves down by four.
  open.insert(open.begin() + 2, {"Vec1", "Vec2", "Vec3", "Vec4"});
  EXPECT_EQ(shown(d), open);
  d.activate(1);
  EXPECT_EQ(shown(d), collapsed);
}

TEST(MiniShelfRows, GraphArgumentsComeFirstUnderAttributes) {
  MiniShelf::Delegate d;
  d.setArguments({"roughness", ""});
  d.rebuildRows();
  EXPECT_EQ(shown(d)[0], "[Attributes]");
  EXPECT_EQ(shown(d)[1], "Frame");

  d.activate(0);
  EXPECT_EQ(shown(d)[1], "roughness");
  EXPECT_EQ(shown(d)[2], "<nameless>");
  EXPECT_EQ(d.visibleRows()[2].op, MiniShelf::ArgumentOp);
  // The argument field is the position in the list given to setArguments(), not the row: the
  // header takes visible row 0, so row 2 stands for argument 1.
  EXPECT_EQ(d.visibleRows()[2].argument, 1u);

  d.setFilter("name");
  EXPECT_EQ(shown(d), std::vector<std::string>{"<nameless>"});
}

// The rank is 1 when the title starts with the filter, 2 when it holds it further on and 3 when
// only the category matches; lower ranks come first. For "grad" the four "Gradient ..." titles get
// 1 and "Fill to gradient" gets 2, while "gen" finds its rows only through "Generators" and gives
// them 3. Letter case is ignored, as "MATH" shows.
TEST(MiniShelfRows, SearchesRankTitleStartsThenTitlesThenCategories) {
  struct Case {
      const char*              filter;
      std::vector<std::string> rows;
      std::vector<int>         ranks;
  };
  const std::vector<std::string> generators = {"Perlin noise",      "Simplex noise", "White noise", "Blue noise",
                                               "Anisotropic noise", "Cells #1",      "Cells #2",    "Cells #3",
                                               "Crystal #1",        "Crystal #2",    "Shape",       "Tile sampler",
                                               "Pixel noise",       "Fractal noise", "Polygon",     "Checker"};
  const std::vector<std::string> maths      = {"+",   "-",   "*",     "/",     "dot",  "diff", "normalize", "sqrt",
                                               "all", "any", "fract", "floor", "ceil", "cos",  "sin",       "abs"};
  const Case                     cases[]    = {
                             {"noise",
                              {"Perlin noise", "Simplex noise", "White noise", "Blue noise", "Anisotropic noise", "Pixel noise",
                               "Fractal noise"},
                              std::vector<int>(7, 2)},
                             {"blurry", {}, {}},
                             {"grad",
                              {"Gradient linear #1", "Gradient linear #2", "Gradient linear #3", "Gradient map", "Fill to gradient"},
                              {1, 1, 1, 1, 2}},
                             {"gen", generators, std::vector<int>(generators.size(), 3)},
                             {"MATH", maths, std::vector<int>(maths.size(), 3)},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    MiniShelf::Delegate d;
    d.activate(1); // an expanded category shows no header while searching either
    d.setFilter(c.filter);
    EXPECT_EQ(shown(d), c.rows);
    std::vector<int> ranks;
    for(const Row& r : d.visibleRows())
      ranks.push_back(r.rank);
    EXPECT_EQ(ranks, c.ranks);
  }
}

TEST(MiniShelfRows, ClearingTheSearchBringsBackTheChosenHeaders) {
  MiniShelf::Delegate d;
  d.activate(2); // "Math"
  const auto before = shown(d);
  // A search must leave the set of opened categories alone, so the list comes back with "Math"
  // still open once the filter is empty.
  d.setFilter("cos");
  d.setFilter("");
  EXPECT_EQ(shown(d), before);
}

TEST(MiniShelfRows, ChoosingARowReportsWhatItAdds) {
  MiniShelf::Delegate      d;
  std::vector<std::string> reports;
  // The three signals write to one log, so the final comparison checks the order of the reports
  // and that a choice fires a single signal.
  d.onFrameChosen.connect([&] { reports.push_back("frame"); });
  d.onKindChosen.connect([&](uint16_t k) { reports.push_back("kind " + std::to_string(k)); });
  d.onItemChosen.connect([&](const ProjectItem& i) { reports.push_back(i == ProjectItem() ? "no item" : "item"); });
  d.setFilter("Levels");
  d.activate(0);
  d.setFilter("Frame");
  d.activate(0);
  // No standard library is open here.
  d.setFilter("Checker");
  // A preset that resolves to no file is still reported, with a default ProjectItem, so a receiver
  // has to handle an empty item.
  d.activate(0);
  EXPECT_EQ(reports, (std::vector<std::string>{"kind 44", "frame", "no item"}));
}

TEST(MiniShelfRows, CaptionsJoinCategoryAndTitleWithinTheirBufferOnACodePoint) {
  // 2-byte letters: "Attributes." is 11 bytes, so an odd cut would split one.
  std::string long_;
  // The 200 letters take 400 bytes, well past the limit. After the 11 bytes of the prefix there is
  // room for 122 whole letters: 11 + 244 = 255.
  for(int i = 0; i < 200; ++i)
    long_ += "\xc3\xa9";
  MiniShelf::Delegate d;
  d.setArguments({long_});
  d.setFilter("\xc3\xa9");
  ASSERT_EQ(d.size(), 1u);
  std::unique_ptr<Tempest::Widget> view(d.createView(0));
  const std::string                text = dynamic_cast<Tempest::Button&>(*view).text();
  EXPECT_LE(text.size(), 255u);
  EXPECT_EQ(text.rfind("Attributes.", 0), 0u);
  EXPECT_EQ((text.size() - 11) % 2, 0u) << "cut inside a code point";

  d.setFilter("Vec3");
  std::unique_ptr<Tempest::Widget> vec(d.createView(0));
  EXPECT_EQ(dynamic_cast<Tempest::Button&>(*vec).text(), "Const.Vec3");
}

// The UI is declared before the shelf, so it exists when the shelf is built and outlives it. The
// shelf sits behind a pointer so that a test can swap in a fresh one, which palette() then picks
// up.
class MiniShelfShown : public ::testing::Test {
  protected:
    MiniShelf& palette() { return *shelf; }

    ZorvaTest::Headless        ui;
    std::unique_ptr<MiniShelf> shelf = std::make_unique<MiniShelf>();
    Designer::NodeGraph        graph;
};

TEST_F(MiniShelfShown, ItOpensAtThePointWithItsSize) {
  Tempest::Rect          seen;
  bool                   shown = false;
  // Position and visibility are read inside the script, because the palette is hidden again by the
  // time exec() returns. The click at (790, 590) is outside the 300 x 350 palette and dismisses
  // it.
  ZorvaTest::ModalScript script({[&] {
    seen  = palette().rect();
    shown = palette().isShown();
    ui.input.click(Tempest::Point(790, 590));
  }});
  palette().exec(&graph, Tempest::Point(120, 80));
  EXPECT_TRUE(shown);
  EXPECT_EQ(seen, (Tempest::Rect{120, 80, 300, 350}));
  EXPECT_FALSE(palette().isShown());
  EXPECT_EQ(palette().resultCode(), 0);
  EXPECT_FALSE(palette().frameChosen());
}

// Enter acts on the first listed row, which is "Frame" as long as the graph has no arguments.
// Choosing it gives result code 0, the same as a dismissal, so callers need frameChosen() to tell
// the two apart.
TEST_F(MiniShelfShown, EnterPicksFrameOrOpensTheAttributes) {
  ZorvaTest::ModalScript script({[&] { ui.input.key(Tempest::Event::K_Return); }});
  palette().exec(&graph, Tempest::Point(10, 10));
  EXPECT_TRUE(palette().frameChosen());
  EXPECT_EQ(palette().resultCode(), 0);

  graph.arguments = {argument("height")};
  shelf           = std::make_unique<MiniShelf>();
  ZorvaTest::ModalScript again({[&] {
    ui.input.key(Tempest::Event::K_Return);
    EXPECT_TRUE(palette().isShown());
    EXPECT_EQ(palette().delegate().visibleRows()[1].title, "height");
    ui.input.key(Tempest::Event::K_Return); // the header again, closing it
    EXPECT_EQ(palette().delegate().visibleRows()[1].title, "Frame");
    // "hei" matches both the argument "height" and the title "Height to normal"; Enter has to take
    // the argument, whose category comes first.
    ui.input.type("hei");
    ui.input.key(Tempest::Event::K_Return);
  }});
  palette().exec(&graph, Tempest::Point(10, 10));
  EXPECT_EQ(palette().resultCode(), MiniShelf::ArgumentOp);
  EXPECT_EQ(palette().chosenArgument(), 0u);
}

TEST_F(MiniShelfShown, EnterWithNothingListedKeepsItOpen) {
  ZorvaTest::ModalScript script({[&] {
    ui.input.type("blurry");
    ui.input.key(Tempest::Event::K_Return);
    EXPECT_TRUE(palette().isShown());
    ui.input.click(Tempest::Point(790, 590));
  }});
  palette().exec(&graph, Tempest::Point(10, 10));
  EXPECT_EQ(palette().resultCode(), 0);
}

TEST_F(MiniShelfShown, AHeaderClickTogglesItAndKeepsThePaletteOpen) {
  ZorvaTest::ModalScript script({[&] {
    Tempest::ListView& list = palette().list();
    ASSERT_GT(list.rowsCount(), 2u);
    ui.input.click(list.row(2).mapToRoot(Tempest::Point(20, 5))); // "Math"
    EXPECT_TRUE(palette().isShown());
    EXPECT_EQ(palette().delegate().expandedCategories().count("Math"), 1u);
    // Posting delays the second click until the toggle has been dealt with. The rows then are
    // Frame 0, [Const] 1, [Math] 2, + 3 and - 4, and picking row 4 ends exec() with that row's op,
    // 13.
    Tempest::Application::post([&] {
      // The list made its rows again: the fourth is now "Math.-".
      ui.input.click(palette().list().row(4).mapToRoot(Tempest::Point(20, 5)));
    });
  }});
  palette().exec(&graph, Tempest::Point(10, 10));
  EXPECT_EQ(palette().resultCode(), 13);
}

// The inner call must neither move the palette from (10, 10) to (300, 300) nor start a loop of its
// own, which would leave two nested calls waiting for one dismissal.
TEST_F(MiniShelfShown, ASecondExecWhileShownReturnsAtOnce) {
  ZorvaTest::ModalScript script({[&] {
    palette().exec(&graph, Tempest::Point(300, 300));
    EXPECT_EQ(palette().pos(), Tempest::Point(10, 10));
    EXPECT_TRUE(palette().isShown());
    ui.input.click(Tempest::Point(790, 590));
  }});
  palette().exec(&graph, Tempest::Point(10, 10));
  EXPECT_EQ(script.started(), 1u);
  EXPECT_FALSE(palette().isShown());
}

}
