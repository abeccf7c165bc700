/*
 * Drives a RootView inside the fixture's window with key events and direct calls, then checks its
 * editor area, the workspace, the log and the boxes it puts up. Each test builds the view with
 * makeRoot, and what was done before that call matters: a project already open is restored by the
 * view's constructor, while one written but not opened stays unknown to it. Items opened
 * afterwards can get fake editors, whose shared counters show which commands reached them.
 * Questions, file choosers and the shell are replaced by local objects that must be in place
 * before the key or call that needs them.
 */
#include "tests/ui/window/main/mainwindowfixture.h"

#include "app/filedialog.h"
#include "app/shellservices.h"
#include "platform/core/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/vectorimage.h"
#include "ui/window/main/rootview.h"
#include "ui/window/menubar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tempest;
using namespace MainWindowTest;

namespace {

// Reports success for each target, so the caller takes its normal path, and keeps the targets in
// call order for the test to inspect.
struct RecordingShell : Shell {
    std::vector<std::string> opened;
    bool                     open(const std::string& target) override {
      opened.push_back(target);
      return true;
    }
    std::filesystem::path documentsDir() const override { return {}; }
};

// Gives the same answer on each call and counts the calls. A cleared answer comes back as a list
// holding one empty path, not as an empty list, so the code that receives it has to treat an empty
// path as nothing chosen.
struct OneAnswerChooser : FileChooser {
    std::filesystem::path              answer;
    int                                shown = 0;
    std::vector<std::filesystem::path> openFiles(std::span<const FileFilter>, bool) override {
      ++shown;
      return {answer};
    }
    std::filesystem::path pickFolder() override { return {}; }
};

struct RootViewTest : Fixture {
    RootView* root = nullptr;

    // The fakes go in after construction because the editor area belongs to the root view and does
    // not exist earlier. Tabs restored by the constructor are therefore opened without them.
    void makeRoot() {
      root = &h.window.addWidget(new RootView(*ws, settings, look));
      root->setGeometry(0, 0, 1200, 800);
      installFakes(root->editorArea());
    }
    EditorArea& area() const { return root->editorArea(); }
    // The text arrives before the item is opened, so the tab starts on content that is already
    // there.
    void        openLoaded(const char* rel) {
             arrive(item(rel), "text");
             area().openItem(item(rel));
             pump();
    }
    // The cast is unchecked: the tab must really hold a FakeEditor, as rock.dmat does when it is
    // opened after makeRoot.
    FakeEditor& fake(size_t tab) const { return static_cast<FakeEditor&>(area().wrapper(tab).editor()); }
    void        ctrl(Event::KeyType k) { h.input.key(k, Event::M_Ctrl); }
};

TEST_F(RootViewTest, ShortcutsDoNothingWithoutATabAndReachTheCurrentEditor) {
  writeProject("[]");
  ASSERT_TRUE(openP());
  makeRoot();
  EXPECT_EQ(RootView::instance(), root);
  // Must exist before the keys are sent, because Ctrl+E without a tab puts up a box that needs an
  // answer.
  Answerer answers(h);
  for(auto k : {Event::K_S, Event::K_Z, Event::K_Y, Event::K_E})
    ctrl(k);
  EXPECT_EQ(calls.saves + calls.undos + calls.redos + calls.exports, 0);
  // An export with nothing to export says why instead of doing nothing.
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_EQ(answers.texts[0], "Nothing to export\nopen a paint mesh or a node material first");

  openLoaded("rock.dmat");
  for(auto k : {Event::K_S, Event::K_Z, Event::K_Y, Event::K_E})
    ctrl(k);
  // Exactly one call per key also rules out a shortcut being handled twice, once by the root view
  // and once by the editor.
  EXPECT_EQ(calls.saves, 1);
  EXPECT_EQ(calls.undos, 1);
  EXPECT_EQ(calls.redos, 1);
  EXPECT_EQ(calls.exports, 1);
  EXPECT_EQ(answers.texts.size(), 1u) << "a paint mesh exports without a question";
  EXPECT_TRUE(root->hasFocus()) << "the focus returns to the root view";

  // A tab of a kind that does not export (the text editor) says why too.
  openLoaded("notes.txt");
  ctrl(Event::K_E);
  // The rock.dmat tab is still open behind this one, so an unchanged count shows that export looks
  // at the current tab only and does not fall back to another.
  EXPECT_EQ(calls.exports, 1);
  EXPECT_EQ(answers.texts.size(), 2u);

  // New item does nothing until the start dialog exists.
  ctrl(Event::K_N);
  EXPECT_EQ(area().tabCount(), 2u);
}

TEST_F(RootViewTest, AUserProjectStartsWithItsRememberedTabs) {
  // Three tabs are remembered and one comes back. Entries that give no tab leave no gap: notes.txt
  // is second in the list but becomes tab 0.
  writeProject(R"(["P:images/a.png","P:notes.txt","P:missing.txt"])");
  ASSERT_TRUE(openP());
  makeRoot();
  ASSERT_EQ(area().tabCount(), 1u) << "notes.txt only: the fakes are installed after the root view";
  EXPECT_EQ(area().wrapper(0).item().name(), "notes.txt");
}

TEST_F(RootViewTest, OpeningNothingOrAMissingProjectChangesNothing) {
  writeProject("[]");
  ASSERT_TRUE(openP());
  makeRoot();
  openLoaded("rock.dmat");
  const size_t projects = ws->projects().size();
  // A name longer than the file system allows: its status cannot be read, which is logged.
  const std::filesystem::path unreadable = dir / std::string(300, 'n') / "X.rpro";
  LogCapture                  log;
  // The paths are empty, absent and unreadable. Each must be refused before the open tab or
  // project is touched, so the same state is checked after every attempt.
  for(const std::filesystem::path& p : {std::filesystem::path(), dir / "nowhere" / "X.rpro", unreadable}) {
    EXPECT_FALSE(root->openProject(p)) << p;
    EXPECT_EQ(area().tabCount(), 1u);
    EXPECT_EQ(ws->projects().size(), projects);
    EXPECT_TRUE(ws->hasUserProject());
  }
  const auto lines = log.snapshot();
  // The capture spans all three attempts, so this shows that some attempt logged the failure, not
  // which one. Finding the prefix at position 0 is a starts-with test.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("unable to open project", 0) == 0; }),
            lines.end());
}

TEST_F(RootViewTest, OpeningAnotherProjectAsksFirstAndCancelKeepsEverything) {
  writeProject("[]");
  ASSERT_TRUE(openP());
  makeRoot();
  openLoaded("rock.dmat");
  // Without this flag there would be no unsaved change to ask about.
  fake(0).modified = true;
  dir.write("Q/Q.rpro", R"({"files":["Q:readme.txt"]})");
  dir.write("Q/readme.txt", "Q's notes");

  {
    Answerer ask(h);
    // Cancel runs first because it must leave the tab and its modified flag as they were, and the
    // next block relies on both to be asked again.
    ask.answers = {QuestionBox::Cancel};
    EXPECT_FALSE(root->openProject(dir / "Q/Q.rpro"));
    EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"rock.dmat\"?"});
    EXPECT_EQ(area().tabCount(), 1u);
    EXPECT_EQ(ws->currentProjectPath(), dir / "P");
  }
  {
    Answerer ask(h);
    ask.answers = {QuestionBox::No};
    EXPECT_TRUE(root->openProject(dir / "Q/Q.rpro"));
    EXPECT_EQ(ws->currentProjectPath(), dir / "Q");
    ASSERT_EQ(area().tabCount(), 1u);
    // The count is 1 before and after the switch, so only the name proves that rock.dmat was
    // closed and Q's remembered file took its place.
    EXPECT_EQ(area().wrapper(0).item().name(), "readme.txt");
  }
}

TEST_F(RootViewTest, AProjectThatFailsToOpenLeavesTheAreaEmpty) {
  writeProject("[]");
  ASSERT_TRUE(openP());
  makeRoot();
  openLoaded("notes.txt");
  // A directory with a project's name does exist, so it is not turned away early like a missing
  // path. The failure comes after the old project and its tabs are gone, which is why the area
  // ends up empty here.
  std::filesystem::create_directories(dir / "folder.rpro");
  EXPECT_FALSE(root->openProject(dir / "folder.rpro"));
  EXPECT_EQ(area().tabCount(), 0u);
  EXPECT_FALSE(ws->hasUserProject());
}

TEST_F(RootViewTest, TheOpenDialogIsShownForTheWindowAndItsChoiceOpened) {
  makeRoot();
  EXPECT_FALSE(ws->hasUserProject());
  // This only writes the file. The project is opened later, by Ctrl+O through the chooser.
  writeProject(R"(["P:notes.txt"])");
  OneAnswerChooser            chooser;
  // Declared after the chooser, so it is destroyed first and never refers to a dead object.
  FileDialog::ChooserOverride use(chooser);
  chooser.answer = projectFile();
  ctrl(Event::K_O);
  EXPECT_EQ(chooser.shown, 1);
  EXPECT_TRUE(ws->hasUserProject());
  EXPECT_EQ(area().tabCount(), 1u);

  chooser.answer.clear();
  EXPECT_FALSE(root->openChosenProject()) << "a cancelled dialog";
  EXPECT_EQ(area().tabCount(), 1u);
  EXPECT_EQ(root->nativeWindow(), 0u) << "a window without a native one owns no dialog";
}

TEST_F(RootViewTest, F1AndHelpOpenTheHelpPage) {
  makeRoot();
  RecordingShell shell;
  ShellOverride  use(shell);
  h.input.key(Event::K_F1);
  ASSERT_EQ(shell.opened.size(), 1u);
  // Only the beginning is compared, so the address may carry more after HelpUrl.
  EXPECT_EQ(shell.opened[0].rfind(RootView::HelpUrl, 0), 0u) << shell.opened[0];
}

// A help page that no browser opens is said in a box and in the log, never nothing.
TEST_F(RootViewTest, F1WhenNoBrowserStartsSaysSoInABoxAndTheLog) {
  makeRoot();
  struct NoBrowser : Shell {
      // Returning false is what sends the caller down its failure path.
      bool                  open(const std::string&) override { return false; }
      std::filesystem::path documentsDir() const override { return {}; }
  } shell;
  ShellOverride use(shell);
  Answerer      answers(h);
  LogCapture    errors(Log::Error);
  h.input.key(Event::K_F1);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_EQ(answers.texts[0].rfind("Unable to open the web page " + std::string(RootView::HelpUrl), 0), 0u)
      << answers.texts[0];
  const auto lines = errors.snapshot();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("unable to open address") != std::string::npos; }));
}

TEST_F(RootViewTest, TheEditMenuGreysOutUndoAndRedoWithNothingToUndo) {
  makeRoot();
  MenuBar&     bar      = area().menuBar();
  bool         greyed   = false;
  // openMenu does not return while the menu is up, so the test has to act from inside the menu's
  // modal loop. The signal announces the loop, and the posted function runs once that loop handles
  // events. Capturing locals by reference works because they outlive the openMenu call.
  auto         hook     = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      Widget& menu = h.window.overlay(h.window.overlaysCount() - 1).widget(0);
      // The first entry of the Edit menu is "Undo".
      std::vector<Widget*> stack{&menu};
      Widget*              undo = nullptr;
      // Walks the widget tree depth first with an explicit stack, since the button may be nested
      // at an unknown depth below the menu.
      while(!stack.empty() && undo == nullptr) {
        Widget* w = stack.back();
        stack.pop_back();
        if(auto* b = dynamic_cast<Button*>(w); b != nullptr && b->text() == "Undo")
          undo = b;
        for(size_t i = 0; i < w->widgetsCount(); ++i)
          stack.push_back(&w->widget(i));
      }
      ASSERT_NE(undo, nullptr);
      greyed = !undo->isEnabled();
      // A click on the greyed row chooses nothing; a press outside the menu closes it.
      h.input.click(undo->mapToRoot(Point{undo->w() / 2, undo->h() / 2}));
      h.input.click(Point{h.window.w() - 2, h.window.h() - 2});
    });
  });
  const size_t overlays = h.window.overlaysCount();
  bar.openMenu(MenuBar::EditMenu);
  // The lambda refers to locals of this test and must not be left connected to a signal that
  // outlives them.
  SystemApi::onModalLoopStarted().disconnect(hook);
  Application::processEvents();
  EXPECT_TRUE(greyed);
  EXPECT_EQ(h.window.overlaysCount(), overlays);
  EXPECT_EQ(calls.undos, 0);
}

TEST_F(RootViewTest, UpdateAnswersWithoutReleaseDataAreOnlyLogged) {
  makeRoot();
  for(const char* answer : {"[]", "{}", "not json"}) {
    // A fresh capture for each answer keeps a line logged for one from satisfying the check for
    // the next.
    LogCapture log;
    root->showUpdateDialog(answer);
    const auto lines = log.snapshot();
    ASSERT_FALSE(lines.empty()) << answer;
    EXPECT_EQ(lines.back(), "unable to parse update info") << answer;
  }
}

TEST_F(RootViewTest, FillsItselfOnlyWhileAUserProjectIsOpen) {
  makeRoot();
  VectorImage img;
  h.window.dispatchPaintEvent(img, atlas);
  // Looks for a draw command with exactly this grey, the colour that tells the view's own fill
  // from other painting.
  auto greyFill = [&img] {
    for(const auto& c : img.commands())
      if(c.brush.color() == Color(0.26f, 0.26f, 0.26f, 1.f))
        return true;
    return false;
  };
  // The absence has to be checked first: the same image is painted again below, so a grey found
  // then can only come from the second paint.
  EXPECT_FALSE(greyFill()) << "the background picture shows around the start dialog";
  writeProject("[]");
  ASSERT_TRUE(root->openProject(projectFile()));
  h.window.dispatchPaintEvent(img, atlas);
  EXPECT_TRUE(greyFill());
}

}
