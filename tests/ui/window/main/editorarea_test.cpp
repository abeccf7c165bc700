#include "tests/ui/window/main/mainwindowfixture.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/contenttypeid.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "app/settings.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/textedit.h"
#include "platform/ui/vectorimage.h"
#include "ui/window/applicationactions.h"
#include "ui/window/browser/texteditor.h"
#include "ui/window/main/outsidechanges.h"
#include "ui/window/toolgroup.h"
#include "ui/window/toolwindow.h"

#include "tests/app/outsidewrite.h"
#include "tests/app/standin.h"
#include "tests/ui/window/noactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Tempest;
using namespace MainWindowTest;

namespace {

struct EditorAreaTest : Fixture {
    NoActions   actions;
    EditorArea* area = nullptr;

    void makeArea() {
      area = &h.window.addWidget(new EditorArea(actions, *ws, settings, look));
      area->setGeometry(0, 0, 1200, 800);
      installFakes(*area);
    }
    void SetUp() override {
      Fixture::SetUp();
      writeProject("[]");
      ASSERT_TRUE(openP());
      makeArea();
    }
    std::vector<std::string> titles() const {
      std::vector<std::string> out;
      for(size_t i = 0; i < area->tabCount(); ++i)
        out.push_back(area->wrapper(i).item().name());
      return out;
    }
    FakeEditor& fake(size_t tab) const { return static_cast<FakeEditor&>(area->wrapper(tab).editor()); }
    // Opens items and lets them load.
    void openLoaded(std::initializer_list<const char*> rels) {
      for(const char* r : rels) {
        arrive(item(r), "text of " + std::string(r));
        area->openItem(item(r));
      }
      pump();
    }
};

TEST_F(EditorAreaTest, OpeningTwiceGivesOneTab) {
  area->openItem(item("rock.dmat"));
  area->openItem(item("notes.txt"));
  area->openItem(item("rock.dmat"));
  EXPECT_EQ(area->tabCount(), 2u);
  EXPECT_EQ(area->tabStrip().currentIndex(), 0u) << "the open tab is made current again";
  EXPECT_EQ(made.size(), 1u);
}

// Opening an item no editor is registered for answers in a box and in the error log; a folder
// is entered by the browser and opens nothing here.
TEST_F(EditorAreaTest, AKindWithoutAnEditorSaysSoInABoxAndTheLog) {
  area->setEditorFactory(AssetKind::PaintMesh, nullptr);
  Answerer   answers(h);
  LogCapture errors(Tempest::Log::Error);
  struct Case {
      const char* rel;
      AssetKind   kind;
      const char* name;
  };
  const Case cases[] = {{"rock.dmat", AssetKind::PaintMesh, "rock.dmat"},
                        {"images/a.png", AssetKind::Image, "a.png"},
                        {"hdri/sky.hdr", AssetKind::Environment, "sky.hdr"}};
  for(const Case& c : cases) {
    ASSERT_EQ(item(c.rel).kind(), c.kind) << c.rel;
    area->openItem(item(c.rel));
    EXPECT_EQ(area->tabCount(), 0u) << c.rel;
    ASSERT_FALSE(answers.texts.empty()) << c.rel;
    EXPECT_EQ(answers.texts.back(),
              "Unable to open \"" + std::string(c.name) + "\"\nthis version has no editor for it");
    ASSERT_FALSE(errors.snapshot().empty()) << c.rel;
    EXPECT_NE(errors.snapshot().back().find(c.rel), std::string::npos) << errors.snapshot().back();
  }
  EXPECT_EQ(answers.texts.size(), 3u);

  ASSERT_EQ(item("sub").kind(), AssetKind::Folder);
  area->openItem(item("sub"));
  EXPECT_EQ(answers.texts.size(), 3u);
  EXPECT_EQ(area->tabCount(), 0u);
}

TEST_F(EditorAreaTest, ATabOpensOnceItsContentHasArrivedAndTheLogSaysSo) {
  LogCapture log;
  area->openItem(item("notes.txt"));
  ASSERT_EQ(area->tabCount(), 1u);
  pump();
  EXPECT_FALSE(area->wrapper(0).isOpened()) << "no content yet";
  EXPECT_TRUE(area->isOpenPollRunning());
  EXPECT_EQ(area->currentEditor(), nullptr) << "a loading editor takes no action";

  arrive(item("notes.txt"), "Hello notes");
  pump();
  ASSERT_TRUE(area->wrapper(0).isOpened());
  EXPECT_FALSE(area->isOpenPollRunning());
  const auto               lines = log.snapshot();
  std::vector<std::string> opens;
  for(const auto& l : lines)
    if(l.find("open: ") != std::string::npos)
      opens.push_back(l);
  // The log file tags these lines "[D] ".
  EXPECT_EQ(opens, (std::vector<std::string>{"open: notes.txt", "open: notes.txt - OK"}));
  auto& text = dynamic_cast<TextEditor&>(area->wrapper(0).editor());
  EXPECT_EQ(text.textBox().text(), "Hello notes");
  EXPECT_EQ(text.owner(), &area->wrapper(0));
}

TEST_F(EditorAreaTest, AFailedItemStillOpensItsEditor) {
  LogCapture log;
  item("rock.dmat").storageRef().setStatus(ItemContent::Failed);
  area->openItem(item("rock.dmat"));
  pump();
  ASSERT_EQ(area->tabCount(), 1u);
  EXPECT_TRUE(area->wrapper(0).isOpened());
  const auto lines = log.snapshot();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "open: rock.dmat - FAILED"), lines.end());
}

TEST_F(EditorAreaTest, TheProjectFileFollowsTheTabsAndBringsThemBack) {
  openLoaded({"notes.txt", "rock.dmat", "wood.dmat"});
  EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"P:notes.txt", "P:rock.dmat", "P:wood.dmat"}));
  ASSERT_TRUE(area->closeTab(1));
  EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"P:notes.txt", "P:wood.dmat"}));

  // Reopened: the same order, and an item deleted meanwhile is skipped.
  area->closeAll();
  std::filesystem::remove(dir / "P/notes.txt");
  writeProject(R"(["P:wood.dmat","P:notes.txt","","rock.dmat"])");
  ws->closeAll();
  ASSERT_TRUE(openP());
  area->openProjectFiles();
  EXPECT_EQ(titles(), (std::vector<std::string>{"wood.dmat", "rock.dmat"}))
      << "a plain relative path is accepted, empty and deleted entries skipped";
}

TEST_F(EditorAreaTest, TheTabListIsNotRewrittenWhenUnchanged) {
  openLoaded({"notes.txt"});
  const auto before = std::filesystem::last_write_time(projectFile());
  std::filesystem::last_write_time(projectFile(), before - std::chrono::hours(1));
  area->rebuildTabs();
  pump(5);
  EXPECT_EQ(std::filesystem::last_write_time(projectFile()), before - std::chrono::hours(1));
}

TEST_F(EditorAreaTest, ClosingAModifiedTabAsks) {
  struct Case {
      const char*       name;
      QuestionBox::Flag answer;
      bool              tabKept;
      int               saves;
      bool              restored;
  };
  const Case cases[] = {
      {"yes", QuestionBox::Yes, false, 1, false},
      {"no", QuestionBox::No, false, 0, true},
      {"cancel", QuestionBox::Cancel, true, 0, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area->closeAll();
    calls = {};
    openLoaded({"rock.dmat"});
    fake(0).modified = true;
    Answerer ask(h);
    ask.answers = {c.answer};
    EXPECT_EQ(area->closeTab(0), !c.tabKept);
    ASSERT_EQ(ask.texts.size(), 1u);
    EXPECT_EQ(ask.texts[0], "Save changes to \"rock.dmat\"?");
    EXPECT_EQ(ask.masks[0], 13);
    EXPECT_EQ(area->tabCount(), c.tabKept ? 1u : 0u);
    EXPECT_EQ(calls.saves, c.saves);
    // No reloads the item: its status is gone until the loader delivers again.
    EXPECT_EQ(!item("rock.dmat").hasStatus(), c.restored);
  }
}

TEST_F(EditorAreaTest, AFailedSaveKeepsTheTabAndSaysSo) {
  openLoaded({"rock.dmat"});
  fake(0).modified  = true;
  fake(0).saveWorks = false;
  Answerer ask(h);
  ask.answers = {QuestionBox::Yes, QuestionBox::Ok};
  EXPECT_FALSE(area->closeTab(0));
  EXPECT_EQ(area->tabCount(), 1u);
  ASSERT_EQ(ask.texts.size(), 2u);
  EXPECT_EQ(ask.texts[1], "Unable to save \"rock.dmat\"\nNo space left on device") << "with why";
  EXPECT_EQ(ask.masks[1], QuestionBox::Ok);

  // The window's question too: the failure keeps it open.
  ask.answers = {QuestionBox::Yes, QuestionBox::Ok};
  ask.texts.clear();
  ask.masks.clear();
  EXPECT_TRUE(area->askSaveChanges());
}

// Ctrl+S on an editor that saves once its document is free: a save still to come is no failure;
// one that fails is told when it ends, one that worked says nothing.
TEST_F(EditorAreaTest, ASaveLeftForLaterIsToldWhenItEnds) {
  openLoaded({"rock.dmat"});
  fake(0).modified  = true;
  fake(0).saveLater = true;
  for(const bool works : {false, true}) {
    SCOPED_TRACE(works ? "the save works" : "the save fails");
    fake(0).saveWorks = works;
    Answerer ask(h);
    ask.answers = {QuestionBox::Ok};
    area->save();
    EXPECT_TRUE(ask.texts.empty()) << "told before the save was made";
    fake(0).save();
    fake(0).saveEnded();
    if(works) {
      EXPECT_TRUE(ask.texts.empty());
    } else {
      EXPECT_EQ(ask.texts, std::vector<std::string>{"Unable to save \"rock.dmat\"\nNo space left on device"});
    }
  }
}

TEST_F(EditorAreaTest, ClosingTheWindowAsksOnceAndSavesOnlyTheModified) {
  openLoaded({"rock.dmat", "wood.dmat", "notes.txt"});
  {
    Answerer ask(h);
    EXPECT_FALSE(area->askSaveChanges()) << "nothing modified: no question";
    EXPECT_TRUE(ask.texts.empty());
  }
  fake(1).modified = true;
  {
    Answerer ask(h);
    ask.answers = {QuestionBox::Cancel};
    EXPECT_TRUE(area->askSaveChanges());
    EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"wood.dmat\"?"});
  }
  fake(0).modified = true;
  {
    Answerer ask(h);
    ask.answers = {QuestionBox::No};
    EXPECT_FALSE(area->askSaveChanges());
    EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to project?"});
    EXPECT_EQ(calls.saves, 0);
  }
  {
    Answerer ask(h);
    ask.answers = {QuestionBox::Yes};
    EXPECT_FALSE(area->askSaveChanges());
    EXPECT_EQ(ask.masks, std::vector<uint8_t>{13});
    EXPECT_EQ(calls.saves, 2) << "the two modified editors, not the text editor";
    EXPECT_FALSE(fake(0).modified);
    EXPECT_FALSE(fake(1).modified);
  }
}

TEST_F(EditorAreaTest, TheSaveQuestionIsCutAtACharacterBoundary) {
  const std::string ascii = EditorArea::saveQuestion(std::string(300, 'a'));
  EXPECT_EQ(ascii.size(), 255u);
  // After the 17 bytes of the question's start and one ASCII byte, two-byte characters start
  // at even offsets: the one at 254 would be split by the cut at 255.
  std::string accented = "x";
  for(int i = 0; i < 150; ++i)
    accented += "\xC3\xA9";
  const std::string cut = EditorArea::saveQuestion(accented);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_GE(cut.size(), 254u);
  EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3u) << "no lead byte without its continuation";
  size_t continuation = 0;
  for(unsigned char c : cut.substr(18))
    continuation += (c & 0xC0) == 0x80;
  EXPECT_EQ(continuation * 2, cut.size() - 18);
  EXPECT_EQ(EditorArea::saveQuestion("rock.dmat"), "Save changes to \"rock.dmat\"?");
}

TEST_F(EditorAreaTest, ClosingATabChoosesTheNextCurrentTab) {
  struct Case {
      size_t                   current, closed;
      std::vector<std::string> left;
      size_t                   nowCurrent;
  };
  const Case cases[] = {
      {1, 1, {"notes.txt", "wood.dmat"}, 1}, // the tab that moved into its place
      {2, 2, {"notes.txt", "rock.dmat"}, 1}, // the last: the previous one
      {2, 0, {"rock.dmat", "wood.dmat"}, 1}, // left of the current: the same editor stays current
  };
  for(const Case& c : cases) {
    area->closeAll();
    openLoaded({"notes.txt", "rock.dmat", "wood.dmat"});
    area->setCurrentTab(c.current);
    ASSERT_TRUE(area->closeTab(c.closed));
    EXPECT_EQ(titles(), c.left);
    EXPECT_EQ(area->tabStrip().currentIndex(), c.nowCurrent);
    EXPECT_TRUE(area->wrapper(c.nowCurrent).isVisible());
  }
  area->closeAll();
  openLoaded({"notes.txt"});
  ASSERT_TRUE(area->closeTab(0));
  EXPECT_EQ(area->editorHost().widgetsCount(), 0u);
  EXPECT_EQ(area->currentEditor(), nullptr);
}

TEST_F(EditorAreaTest, ToolPanelsShowWithTheirTabOnly) {
  openLoaded({"rock.dmat", "notes.txt"});
  ToolWindow& layers = area->toolWindow(ToolWindow::Layers);
  ASSERT_EQ(layers.widgetsCount(), 1u);
  EXPECT_FALSE(layers.hasContent()) << "the text editor is current and has no panel";
  EXPECT_FALSE(area->toolArea(EditorArea::ToolArea::Right).isVisible());
  area->setCurrentTab(0);
  EXPECT_TRUE(layers.hasContent());
  EXPECT_TRUE(area->toolArea(EditorArea::ToolArea::Right).isVisible());
  ASSERT_TRUE(area->closeTab(0));
  EXPECT_EQ(layers.widgetsCount(), 0u) << "the panel goes with its editor";
}

TEST_F(EditorAreaTest, CurrentEditorActionsReachTheVisibleTab) {
  area->save();
  area->undo();
  EXPECT_EQ(calls.saves + calls.undos, 0);
  openLoaded({"rock.dmat", "notes.txt"});
  area->setCurrentTab(0);
  area->save();
  area->undo();
  area->redo();
  area->exportItem();
  EXPECT_EQ(calls.saves, 1);
  EXPECT_EQ(calls.undos, 1);
  EXPECT_EQ(calls.redos, 1);
  EXPECT_EQ(calls.exports, 1);
}

TEST_F(EditorAreaTest, LoadingIndicatorIs64PixelsAndTurnsOnceIn3Seconds) {
  EXPECT_FLOAT_EQ(EditorArea::EditorWrapper::indicatorAngle(750), 90.f);
  EXPECT_FLOAT_EQ(EditorArea::EditorWrapper::indicatorAngle(3000), 0.f);
  EXPECT_FLOAT_EQ(EditorArea::EditorWrapper::indicatorAngle(4500), 180.f);
  EXPECT_EQ(EditorArea::EditorWrapper::indicatorRect(Size{200, 100}), (Rect{68, 18, 64, 64}));
}

// ---- the dock ---------------------------------------------------------------------------------

struct DockTest : EditorAreaTest {
    // Every window of a group gets a panel, so that the groups show.
    void showAll() {
      for(uint8_t k = 0; k < ToolWindow::KindCount; ++k)
        area->toolWindow(k).addWidget(new Widget());
      area->setCurrentTab(0);
    }
    ToolGroup& groupOf(uint8_t kind) const {
      return *dynamic_cast<ToolGroup*>(area->toolWindow(kind).owner()->owner());
    }
    EditorArea::ToolArea& side(EditorArea::ToolArea::Side s) const { return area->toolArea(s); }
    Point                 inArea(const Widget& w, Point p) const {
                      const Point a = w.mapToRoot(Point{0, 0});
                      const Point b = area->mapToRoot(Point{0, 0});
                      return Point{a.x - b.x + p.x, a.y - b.y + p.y};
    }
};

TEST_F(DockTest, WindowsArePlacedFromTheSettings) {
  EXPECT_EQ(side(EditorArea::ToolArea::Bottom).widgetsCount(), 2u);
  EXPECT_EQ(side(EditorArea::ToolArea::Right).widgetsCount(), 2u);
  EXPECT_EQ(side(EditorArea::ToolArea::Left).widgetsCount(), 0u);
  EXPECT_EQ(groupOf(1).toolCount(), 4u) << "Layers, 3D view, Node view, mesh Properties";

  // Bad input: an unknown side reads as right, a group above 7 as 0.
  h.window.removeWidget(area);
  dir.write("settings.json", R"({"interface":{"project":{"parent":"middle","group":9},
    "layers":{"parent":"left","group":1}},"weights":{"root":[],"mid":["x"]}})");
  settings.load();
  makeArea();
  EXPECT_EQ(area->toolWindow(0).owner()->owner()->owner(), &side(EditorArea::ToolArea::Right));
  EXPECT_EQ(&groupOf(0), &side(EditorArea::ToolArea::Right).widget(0));
  EXPECT_EQ(side(EditorArea::ToolArea::Left).widgetsCount(), 2u) << "groups are made up to the one asked for";
  EXPECT_EQ(area->rootSplit().sizes().size(), 3u);
  for(float w : area->midSplit().sizes())
    EXPECT_GT(w, 0.f);
}

TEST_F(DockTest, AGroupDroppedNearTheRightEdgeDocksThereAndTheLayoutIsSaved) {
  // Nothing shows on the right: only the edge zone makes it the target.
  ToolGroup& texture = groupOf(ToolWindow::TextureSet); // bottom, group 1
  ASSERT_FALSE(side(EditorArea::ToolArea::Right).isVisible());
  DropOverEvent over(&texture, Point{area->w() - 10, 300});
  area->dragOver(over);
  EXPECT_TRUE(over.isAccepted());
  ASSERT_EQ(area->dropTarget(), &side(EditorArea::ToolArea::Right));

  std::filesystem::remove(settings.file());
  DropOverEvent drop(&texture, Point{area->w() - 10, 300});
  area->dropEvent(drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(texture.owner(), &side(EditorArea::ToolArea::Right));
  EXPECT_EQ(area->dropTarget(), nullptr);
  const std::string json = dir.read("settings.json");
  const auto        at   = json.find("\"texture_set\"");
  ASSERT_NE(at, std::string::npos) << json;
  EXPECT_EQ(json.find("\"parent\":\"right\"", at), json.find("\"parent\"", at)) << json;
}

TEST_F(DockTest, ADropOnTheMiddleOfAGroupMergesIntoIt) {
  openLoaded({"rock.dmat"});
  showAll();
  VectorImage img;
  h.window.dispatchPaintEvent(img, atlas);
  ToolGroup&    project = groupOf(ToolWindow::Project);
  ToolGroup&    layers  = groupOf(ToolWindow::Layers);
  const size_t  before  = layers.toolCount();
  const Point   middle  = inArea(layers, Point{layers.w() / 2, layers.h() / 2});
  DropOverEvent over(&project, middle);
  area->dragOver(over);
  EXPECT_TRUE(area->dropMerge());
  DropOverEvent drop(&project, middle);
  area->dropEvent(drop);
  EXPECT_EQ(layers.toolCount(), before + 1);
  EXPECT_EQ(project.toolCount(), 0u);
}

TEST_F(DockTest, RefusesWhatIsNoToolGroup) {
  Widget        stranger;
  DropOverEvent over(&stranger, Point{5, 5});
  area->dragOver(over);
  EXPECT_FALSE(over.isAccepted());
  EXPECT_EQ(area->dropTarget(), nullptr);
}

TEST_F(DockTest, VerticalAreasSkipHiddenChildrenHorizontalOnesDoNot) {
  openLoaded({"rock.dmat"});
  showAll();
  VectorImage img;
  h.window.dispatchPaintEvent(img, atlas);
  auto&      rightArea = side(EditorArea::ToolArea::Right);
  ToolGroup& dragged   = groupOf(ToolWindow::Project);
  ASSERT_EQ(rightArea.widgetsCount(), 2u);
  // The first right group hidden: a point just above the second one inserts before it (index
  // 1), since the hidden first one is skipped.
  Widget& second = rightArea.widget(1);
  rightArea.widget(0).setVisible(false);
  rightArea.applyLayout();
  DropOverEvent over(&dragged, inArea(second, Point{second.w() / 2, 25}));
  area->dragOver(over);
  EXPECT_EQ(area->dropTarget(), &rightArea);
  EXPECT_EQ(area->dropIndex(), 1);

  // Bottom (horizontal): a hidden first group still counts.
  auto& bottomArea = side(EditorArea::ToolArea::Bottom);
  rightArea.widget(0).setVisible(true);
  bottomArea.widget(0).setVisible(false);
  bottomArea.applyLayout();
  Widget&       last = bottomArea.widget(1);
  DropOverEvent over2(&groupOf(ToolWindow::Layers), inArea(last, Point{last.w() / 2, last.h() / 2}));
  area->dragOver(over2);
  EXPECT_EQ(area->dropTarget(), &bottomArea);
  EXPECT_EQ(area->dropIndex(), 0) << "the hidden first group, at x 0, stops the walk";
}

TEST_F(DockTest, TheDropHintIsOrangeAndOutlined) {
  openLoaded({"rock.dmat"});
  showAll();
  VectorImage img;
  h.window.dispatchPaintEvent(img, atlas);
  ToolGroup&    layers = groupOf(ToolWindow::Layers);
  DropOverEvent over(&groupOf(ToolWindow::Project), inArea(layers, Point{layers.w() / 2, layers.h() / 2}));
  area->dragOver(over);
  ASSERT_TRUE(area->dropMerge());
  h.window.dispatchPaintEvent(img, atlas);
  bool fill = false, outline = false;
  for(const auto& c : img.commands()) {
    fill    = fill || c.brush.color() == Color(0.9f, 0.35f, 0.07f, 0.3f);
    outline = outline || c.brush.color() == Color(0.9f, 0.35f, 0.07f, 1.f);
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(outline);
}

}

namespace {

struct OutsideChangeTest : EditorAreaTest {
    // rock.dmat loaded as a document of that value, in a tab of its own.
    ProjectItem openRock(int value) {
      area->closeAll();
      const ProjectItem rock = item("rock.dmat");
      writeOutside(rock, "loaded as " + std::to_string(value));
      deliverMesh(rock, value);
      area->openItem(rock);
      pump();
      EXPECT_TRUE(area->wrapper(0).isOpened());
      EXPECT_EQ(meshValue(rock), value);
      return rock;
    }
};

}

// A save that worked is never told as failed, whatever was edited while it ran; edits made
// meanwhile keep the mark, and a close that waited for the save asks about them again.
TEST_F(EditorAreaTest, ASaveIsToldByWhatItDid) {
  enum class Via { Shortcut, TabClose, WindowClose };
  struct Case {
      const char*                    name;
      Via                            via;
      bool                           editedMeanwhile;
      bool                           works;
      std::vector<QuestionBox::Flag> answers;
      // The questions after the save ended, and whether the tab is left.
      std::vector<std::string> told;
      bool                     tabLeft;
  };
  const std::string failed = "Unable to save \"rock.dmat\"\nNo space left on device";
  const std::string again  = "Save changes to \"rock.dmat\"?";
  using Q                  = QuestionBox;
  const Case cases[]       = {
            {"Ctrl+S, then a stroke", Via::Shortcut, true, true, {}, {}, true},
            {"Ctrl+S, failing", Via::Shortcut, false, false, {Q::Ok}, {failed}, true},
            {"tab closed, then a stroke", Via::TabClose, true, true, {Q::Yes, Q::Cancel}, {again}, true},
            {"tab closed", Via::TabClose, false, true, {Q::Yes}, {}, false},
            {"tab closed, failing", Via::TabClose, false, false, {Q::Yes, Q::Ok}, {failed}, true},
            {"window closed, then a stroke", Via::WindowClose, true, true, {Q::Yes, Q::Cancel}, {again}, true},
            {"window closed", Via::WindowClose, false, true, {Q::Yes}, {}, true},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area->closeAll();
    openLoaded({"rock.dmat"});
    fake(0).modified      = true;
    fake(0).saveLater     = true;
    fake(0).saveWorks     = c.works;
    bool     closedWindow = false;
    Answerer ask(h);
    ask.answers = c.answers;
    switch(c.via) {
    case Via::Shortcut:
      area->save();
      break;
    case Via::TabClose:
      EXPECT_FALSE(area->closeTab(0));
      break;
    case Via::WindowClose:
      EXPECT_TRUE(area->askSaveChanges([&] { closedWindow = !area->askSaveChanges(); }));
      break;
    }
    const size_t asked        = ask.texts.size();
    fake(0).editedWhileSaving = c.editedMeanwhile;
    fake(0).endSave();
    pump();
    EXPECT_EQ(std::vector<std::string>(ask.texts.begin() + std::ptrdiff_t(asked), ask.texts.end()), c.told);
    EXPECT_EQ(area->tabCount() == 1, c.tabLeft);
    if(area->tabCount() == 1) {
      EXPECT_EQ(fake(0).isModified(), c.editedMeanwhile || !c.works) << "the mark says what is unsaved";
    }
    if(c.via == Via::WindowClose) {
      EXPECT_EQ(closedWindow, !c.editedMeanwhile);
    }
  }
}

// Ctrl+S and at once a close: nothing changed since the save began, so nothing is asked; the
// close waits for the save and goes on once it has worked.
TEST_F(EditorAreaTest, ARunningSaveIsWaitedForUnasked) {
  for(const bool window : {false, true}) {
    SCOPED_TRACE(window ? "the window" : "the tab");
    area->closeAll();
    openLoaded({"rock.dmat"});
    fake(0).modified  = true;
    fake(0).saveLater = true;
    area->save();
    ASSERT_TRUE(fake(0).isSaveRunning());
    EXPECT_FALSE(fake(0).isModified());
    Answerer ask(h);
    bool     closedWindow = false;
    if(window) {
      EXPECT_TRUE(area->askSaveChanges([&] { closedWindow = !area->askSaveChanges(); }));
    } else {
      EXPECT_FALSE(area->closeTab(0));
    }
    EXPECT_TRUE(ask.texts.empty());
    EXPECT_EQ(area->tabCount(), 1u) << "nothing closes before the save has worked";
    fake(0).endSave();
    pump();
    EXPECT_TRUE(ask.texts.empty());
    EXPECT_EQ(calls.saves, 1) << "written once";
    calls = {};
    if(window) {
      EXPECT_TRUE(closedWindow);
    } else {
      EXPECT_EQ(area->tabCount(), 0u);
    }
  }
}

// Another program writes the file of a tab with unsaved edits: one question, however many
// times the change is delivered or seen, naming the file; each answer does what it says.
TEST_F(OutsideChangeTest, AnOutsideChangeOverUnsavedEditsIsAskedOnce) {
  struct Case {
      const char*       name;
      QuestionBox::Flag answer;
      int               value;
  };
  const Case cases[] = {
      {"load the file", QuestionBox::Yes, 2},
      {"keep the edits", QuestionBox::No, 1},
      {"box closed: the edits kept", QuestionBox::Cancel, 1},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectItem rock = openRock(1);
    fake(0).modified       = true;

    Answerer ask(h);
    ask.answers = {c.answer};
    writeOutside(rock, "another version");
    for(int seen = 0; seen < 3; ++seen) {
      rock.reloadIfChanged();
      deliverMesh(rock, 2);
    }
    EXPECT_EQ(meshValue(rock), 1) << "nothing replaced before the answer";
    pump();
    EXPECT_EQ(ask.texts, std::vector<std::string>{OutsideChanges::question("rock.dmat")});
    EXPECT_EQ(ask.masks, std::vector<uint8_t>{QuestionBox::Yes | QuestionBox::No});
    EXPECT_EQ(meshValue(rock), c.value);
    deliverMesh(rock, 3);
    rock.reloadIfChanged();
    pump();
    EXPECT_EQ(ask.texts.size(), 1u) << "the same change is not asked about again";
    EXPECT_EQ(meshValue(rock), c.value);
  }

  // A tab without unsaved edits follows the file unasked.
  fake(0).modified = false;
  Answerer ask(h);
  writeOutside(item("rock.dmat"), "a third version");
  deliverMesh(item("rock.dmat"), 4);
  pump();
  EXPECT_TRUE(ask.texts.empty());
  EXPECT_EQ(meshValue(item("rock.dmat")), 4);
}

// A save refused over another program's write asks the same question; keeping the edits saves
// them, and the tab close that waited for the save goes on.
TEST_F(OutsideChangeTest, ASaveRefusedOverAnOutsideChangeAsksThenSaves) {
  struct Case {
      const char*       name;
      QuestionBox::Flag answer;
      int               saves;
      bool              tabLeft;
      int               value;
  };
  const Case cases[] = {
      {"keep the edits", QuestionBox::No, 2, false, 1},
      {"load the file", QuestionBox::Yes, 1, true, 2},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls                          = {};
    const ProjectItem rock         = openRock(1);
    fake(0).modified               = true;
    fake(0).saveMeetsOutsideChange = true;
    writeOutside(rock, "another version");

    Answerer ask(h);
    ask.answers = {QuestionBox::Yes, c.answer};
    EXPECT_FALSE(area->closeTab(0));
    pump();
    // The file's read arrives once the user chose it.
    if(c.value == 2)
      deliverMesh(rock, 2);
    pump();
    ASSERT_EQ(ask.texts.size(), 2u);
    EXPECT_EQ(ask.texts[1], OutsideChanges::question("rock.dmat")) << "no failure told";
    EXPECT_EQ(calls.saves, c.saves);
    EXPECT_EQ(area->tabCount() == 1, c.tabLeft);
    EXPECT_EQ(meshValue(rock), c.value);
  }
}

// Garbage over the file of an open tab: a read of it right after the change is of a file that may
// still be written, so nothing is told until it has stayed unreadable for the quiet period. Then
// it is told once, the document stays and counts as unsaved, and closing asks; "No" leaves the
// file as it is.
TEST_F(OutsideChangeTest, AFileThatStaysUnreadableIsToldOnceAndItsDocumentCountsAsUnsaved) {
  const ProjectItem rock = openRock(1);
  ItemStorage&      st   = rock.storageRef();
  Answerer          ask(h);
  writeOutside(rock, "garbage");
  rock.reloadIfChanged();
  st.applyLoadFailure(ItemContent::Failed, st.lastWriteTime(), "bad magic");
  pump();
  EXPECT_TRUE(ask.texts.empty()) << "a file just written may be half written";
  EXPECT_FALSE(EditorArea::hasUnsavedWork(area->wrapper(0)));

  workers->clearCounts();
  h.clock.advance(ws->fileSettling().quietPeriod());
  pump();
  EXPECT_EQ(workers->posted(CountingWorkers::Load, rock), 1) << "read again once still";
  st.applyLoadFailure(ItemContent::Failed, st.lastWriteTime(), "bad magic");
  rock.reloadIfChanged();
  st.applyLoadFailure(ItemContent::Failed, st.lastWriteTime(), "bad magic");
  pump();
  EXPECT_EQ(ask.texts, std::vector<std::string>{OutsideChanges::reloadFailure("rock.dmat", "bad magic")});
  EXPECT_EQ(ask.masks, std::vector<uint8_t>{QuestionBox::Ok});
  EXPECT_EQ(meshValue(rock), 1);
  EXPECT_EQ(area->tabCount(), 1u);
  EXPECT_FALSE(fake(0).isModified()) << "no edit of the user's";
  EXPECT_TRUE(EditorArea::hasUnsavedWork(area->wrapper(0))) << "but not what the file holds";

  ask.texts.clear();
  ask.answers = {QuestionBox::No};
  EXPECT_FALSE(area->askSaveChanges());
  EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"rock.dmat\"?"});
  EXPECT_EQ(calls.saves, 0);
  EXPECT_EQ(dir.read("P/rock.dmat"), "garbage") << "No leaves the file as it is";
  ask.texts.clear();
  ask.answers = {QuestionBox::Yes};
  EXPECT_FALSE(area->askSaveChanges());
  EXPECT_EQ(calls.saves, 1);
}

// A failure still waiting to be told when a later read of the file worked is not told: the box
// would say the file is unreadable while it shows the file's document.
TEST_F(OutsideChangeTest, AFailureBoxStillWaitingIsDroppedWhenALaterReadWorked) {
  ws->fileSettling().setQuietPeriod(0);
  const ProjectItem rock = openRock(1);
  Answerer          ask(h);
  writeOutside(rock, "garbage");
  rock.reloadIfChanged();
  rock.storageRef().applyLoadFailure(ItemContent::Failed, rock.storageRef().lastWriteTime(), "bad magic");
  EXPECT_TRUE(EditorArea::hasUnsavedWork(area->wrapper(0)));
  writeOutside(rock, "the whole file at last");
  rock.reloadIfChanged();
  deliverMesh(rock, 2);
  pump();
  EXPECT_TRUE(ask.texts.empty());
  EXPECT_EQ(meshValue(rock), 2) << "a document kept only over the unreadable file follows the file";
  EXPECT_FALSE(EditorArea::hasUnsavedWork(area->wrapper(0)));
}

// A failure box already up when the writer's last piece lands and the file loads: what it says
// no longer holds, and it closes by itself.
TEST_F(OutsideChangeTest, AFailureBoxShownClosesOnceALaterReadWorked) {
  ws->fileSettling().setQuietPeriod(0);
  const ProjectItem        rock = openRock(1);
  std::vector<std::string> shown;
  bool                     closedByItself = false;
  const auto               hook           = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      auto* box = dynamic_cast<QuestionBox*>(&h.window.overlay(h.window.overlaysCount() - 1).widget(0));
      if(box == nullptr)
        return;
      shown.push_back(box->title().text());
      writeOutside(rock, "the whole file at last");
      rock.reloadIfChanged();
      deliverMesh(rock, 2);
      // Closed by hand when it stayed, so that the test ends either way.
      Application::post([&, alive = WidgetRef(box)] {
        closedByItself = !alive;
        if(Widget* b = alive.get())
          static_cast<QuestionBox*>(b)->close();
      });
    });
  });
  writeOutside(rock, "garbage");
  rock.reloadIfChanged();
  rock.storageRef().applyLoadFailure(ItemContent::Failed, rock.storageRef().lastWriteTime(), "bad magic");
  pump();
  SystemApi::onModalLoopStarted().disconnect(hook);
  EXPECT_EQ(shown, std::vector<std::string>{OutsideChanges::reloadFailure("rock.dmat", "bad magic")});
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(meshValue(rock), 2);
  EXPECT_FALSE(EditorArea::hasUnsavedWork(area->wrapper(0)));
}

// The project file written over with garbage while the project is open. Its settings and list
// of open documents stay: told once with why (no tab needed), the close asks about them, "No"
// and Cancel leave the file, "Yes" writes the kept settings with the tabs open now.
TEST_F(OutsideChangeTest, AProjectFileThatNoLongerLoadsKeepsTheProjectAndAsksAtClose) {
  ws->fileSettling().setQuietPeriod(0);
  writeProject(R"(["P:wood.dmat"])");
  area->closeAll();
  ws->closeAll();
  ASSERT_TRUE(openP());
  const ProjectItem root = ws->projects().back().rootItem();
  ASSERT_NE(root.content<Proj::ProjectSettings>(), nullptr);
  Answerer ask(h);
  writeOutside(root, "\x01\x02 garbage");
  root.reloadIfChanged();
  root.storageRef().applyLoadFailure(ItemContent::Failed, root.storageRef().lastWriteTime(), "invalid file format");
  pump();
  EXPECT_EQ(ask.texts, std::vector<std::string>{OutsideChanges::projectFileFailure("P.rpro", "invalid file format")});
  ASSERT_NE(root.content<Proj::ProjectSettings>(), nullptr);
  EXPECT_EQ(root.content<Proj::ProjectSettings>()->files, std::vector<std::string>{"P:wood.dmat"});

  // A tab opened meanwhile changes the list, which waits for the user's save.
  openLoaded({"rock.dmat"});
  EXPECT_EQ(dir.read("P/P.rpro"), "\x01\x02 garbage");

  const std::string question = "Save changes to \"P.rpro\"?";
  for(const QuestionBox::Flag answer : {QuestionBox::No, QuestionBox::Cancel}) {
    ask.texts.clear();
    ask.answers = {answer};
    EXPECT_EQ(area->askSaveChanges(), answer == QuestionBox::Cancel);
    EXPECT_EQ(ask.texts, std::vector<std::string>{question});
    EXPECT_EQ(dir.read("P/P.rpro"), "\x01\x02 garbage");
  }
  ask.texts.clear();
  ask.answers = {QuestionBox::Yes};
  EXPECT_FALSE(area->askSaveChanges());
  EXPECT_EQ(ask.texts, std::vector<std::string>{question});
  EXPECT_EQ(filesOnDisk(), std::vector<std::string>{"P:rock.dmat"});
  EXPECT_NE(dir.read("P/P.rpro").find("\"export_preset\":\"files\""), std::string::npos) << dir.read("P/P.rpro");
  EXPECT_FALSE(root.storageRef().keepsDocumentOverUnreadableFile());
}

// The same with the settings open in a tab: the tab is marked, and Ctrl+S writes the settings
// it shows.
TEST_F(OutsideChangeTest, TheSettingsTabOfAProjectFileThatNoLongerLoadsIsMarkedAndSaves) {
  ws->fileSettling().setQuietPeriod(0);
  dir.write("P/P.rpro", R"({"export_preset":"unity","export_dir":"/home/ann/out","files":[]})");
  area->closeAll();
  ws->closeAll();
  ASSERT_TRUE(openP());
  const ProjectItem root = ws->projects().back().rootItem();
  area->openItem(root);
  pump();
  ASSERT_EQ(area->tabCount(), 1u);
  ASSERT_TRUE(area->wrapper(0).isOpened());
  Answerer ask(h);
  writeOutside(root, "");
  root.reloadIfChanged();
  root.storageRef().applyLoadFailure(ItemContent::Failed, root.storageRef().lastWriteTime(), "the file is empty");
  pump();
  EXPECT_EQ(ask.texts, std::vector<std::string>{OutsideChanges::projectFileFailure("P.rpro", "the file is empty")});
  EXPECT_TRUE(EditorArea::hasUnsavedWork(area->wrapper(0)));
  area->save();
  pump();
  const std::string text = dir.read("P/P.rpro");
  EXPECT_NE(text.find("\"export_preset\":\"unity\""), std::string::npos) << text;
  EXPECT_NE(text.find("/home/ann/out"), std::string::npos) << text;
  EXPECT_FALSE(EditorArea::hasUnsavedWork(area->wrapper(0)));
}

// A save still running when another program writes the file counts as unsaved edits: what it
// writes is not on disk yet, so the read waits for the user's choice instead of replacing it,
// and the question, asked while the save still runs, is asked indeed.
TEST_F(OutsideChangeTest, ASaveRunningCountsAsUnsavedEditsWhenTheFileChanges) {
  const ProjectItem rock = openRock(1);
  fake(0).modified       = true;
  fake(0).saveLater      = true;
  area->save();
  ASSERT_TRUE(fake(0).isSaveRunning());
  ASSERT_FALSE(fake(0).isModified());
  Answerer ask(h);
  ask.answers = {QuestionBox::No};
  writeOutside(rock, "another version");
  rock.reloadIfChanged();
  deliverMesh(rock, 2);
  EXPECT_EQ(meshValue(rock), 1) << "the document the save writes was replaced under it";
  EXPECT_TRUE(rock.storageRef().hasOutsideChange());
  pump();
  ASSERT_TRUE(fake(0).isSaveRunning());
  EXPECT_EQ(ask.texts, std::vector<std::string>{OutsideChanges::question("rock.dmat")});
  EXPECT_EQ(meshValue(rock), 1) << "the strokes being saved were replaced unasked";
  fake(0).endSave();
  pump();
}

// A document that cannot be opened shows no empty editor: its tab is named, its body says why,
// and saving it is refused with that reason.
TEST_F(EditorAreaTest, ADocumentThatCannotBeOpenedSaysWhyAndIsNotSaved) {
  const ProjectItem rock = item("rock.dmat");
  area->openItem(rock);
  rock.storageRef().applyLoadFailure(ItemContent::Failed, rock.storageRef().lastWriteTime(), "invalid file format");
  pump();
  ASSERT_EQ(area->tabCount(), 1u);
  EditorArea::EditorWrapper& w = area->wrapper(0);
  ASSERT_TRUE(w.isOpened());
  EXPECT_TRUE(w.failedToOpen());
  EXPECT_EQ(w.openFailure(), "invalid file format");
  EXPECT_EQ(area->tabStrip().tab(0).text(), "rock.dmat") << "the editor has no title of its own";
  EXPECT_EQ(w.widgetsCount(), 0u) << "no empty editor in the tab";
  EXPECT_EQ(area->currentEditor(), nullptr);

  Answerer ask(h);
  area->save();
  EXPECT_EQ(ask.texts,
            std::vector<std::string>{"Unable to save \"rock.dmat\"\nit could not be opened: invalid file format"});
  EXPECT_EQ(calls.saves, 0);
  EXPECT_EQ(dir.read("P/rock.dmat"), "not read by the fake editor");
  ask.texts.clear();
  EXPECT_FALSE(area->askSaveChanges()) << "nothing to ask about";
  EXPECT_TRUE(ask.texts.empty());
}

// The project's folder renamed while tabs are open: told once, naming the folder; the tabs stay.
TEST_F(OutsideChangeTest, AProjectFolderRenamedIsToldOnce) {
  const ProjectItem rock = openRock(1);
  Answerer          ask(h);
  const auto        folder = dir / "P";
  std::filesystem::rename(folder, dir / "P-renamed");
  for(int rescan = 0; rescan < 3; ++rescan)
    ws->refreshProjects();
  pump();
  EXPECT_EQ(ask.texts, std::vector<std::string>{OutsideChanges::folderLost("P", folder.string())});
  EXPECT_EQ(area->tabCount(), 1u);
  EXPECT_EQ(meshValue(rock), 1);
  ProjectItem::SaveReport report;
  EXPECT_FALSE(rock.saveSafe(&report));
  EXPECT_NE(report.reason.find(folder.string()), std::string::npos) << report.reason;
  std::filesystem::rename(dir / "P-renamed", folder);
}
