// How the root view runs the start dialog: at construction without a user project, and for
// Ctrl+N and the new-item actions later.

#include "startfixture.h"

#include "platform/core/event.h"
#include "ui/window/dialogs/newfiledialog.h"
#include "ui/window/main/rootview.h"
#include "ui/window/main/windowlook.h"
#include "ui/window/pages/projectpage.h"

#include <gtest/gtest.h>

using namespace Tempest;
using ZorvaTest::StartPagesTest;

namespace {

// Ties one scripted step to each modal loop, because building the root view or asking for a new
// item does not return while the start dialog runs. A test therefore calls script() before the
// action that opens the dialog, and each step must see that the dialog closes, or the action would
// never come back. Results are read from locals the steps fill and from started.
class RootViewStartTest : public StartPagesTest {
  protected:
    // Runs step i at the first turn of the i-th modal loop that starts meanwhile.
    void script(std::vector<std::function<void()>> s) {
      steps = std::move(s);
      // Call script() once per test: hook keeps a single connection and started is not reset.
      hook  = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        // Loops beyond the last step are still counted, so an unexpected dialog shows up in
        // started.
        const size_t i = started++;
        if(i < steps.size())
          Application::post([this, i] { steps[i](); });
      });
    }
    void TearDown() override {
      // The signal is not the fixture's own, and its handler captures this, so it must be gone
      // before the fixture is. An id of 0 means script() was never called.
      if(hook != 0)
        SystemApi::onModalLoopStarted().disconnect(hook);
      StartPagesTest::TearDown();
    }

    RootView& makeRoot() {
      auto& r = window->addWidget(new RootView(*ws, *settings, WindowLook::from(*res)));
      r.setGeometry(0, 0, window->w(), window->h());
      return r;
    }

    std::vector<std::function<void()>> steps;
    size_t                             started = 0;
    Signal<void(ModalLoop&)>::Id       hook    = 0;
};

TEST_F(RootViewStartTest, WithOnlyTheStandardLibraryTheWelcomePageShowsDuringConstruction) {
  size_t shownPage     = 99;
  bool   openMeanwhile = false;
  script({[&] {
    // The constructor is still running here, so the test has no reference to the root yet and asks
    // instance() for it.
    RootView* root = RootView::instance();
    ASSERT_NE(root, nullptr);
    openMeanwhile = root->isStartDialogOpen();
    shownPage     = root->startDialog()->visiblePage();
    root->startDialog()->close();
  }});
  RootView& root = makeRoot();
  EXPECT_EQ(started, 1u);
  EXPECT_TRUE(openMeanwhile);
  EXPECT_EQ(shownPage, size_t(NewFileDialog::Welcome));
  EXPECT_FALSE(root.isStartDialogOpen());
  EXPECT_TRUE(Application::isRunning()) << "a close from code does not end the program";
}

TEST_F(RootViewStartTest, AUserProjectStartsWithoutTheDialogAndCtrlNOpensItOnce) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  RootView& root = makeRoot();
  EXPECT_EQ(started, 0u);

  size_t shownPage = 99;
  script({[&] {
    shownPage = root.startDialog()->visiblePage();
    // A second Ctrl+N while the dialog shows opens no second one.
    window->keyDown(Event::K_N, {}, Event::M_Command);
    window->keyUp(Event::K_N, Event::M_Command);
    root.newMaterialItem();
    // Posted, so the dialog closes in a later turn, after the second Ctrl+N and newMaterialItem()
    // have had their chance to start another loop.
    Application::post([&] { root.startDialog()->close(); });
  }});
  root.setFocus(true);
  window->keyDown(Event::K_N, {}, Event::M_Command);
  window->keyUp(Event::K_N, Event::M_Command);
  EXPECT_EQ(started, 1u);
  EXPECT_EQ(shownPage, size_t(NewFileDialog::NewItem));
}

TEST_F(RootViewStartTest, NewItemActionsChooseThePageMode) {
  ASSERT_TRUE(ws->openProject(dir.project("user")));
  RootView& root      = makeRoot();
  size_t    paintKind = 99, materialKind = 99;
  // The first call below runs the first step and the second call the second.
  script({[&] {
            paintKind = root.startDialog()->itemPage().kindCombo().currentIndex();
            root.startDialog()->close();
          },
          [&] {
            materialKind = root.startDialog()->itemPage().kindCombo().currentIndex();
            root.startDialog()->close();
          }});
  root.newPaintMeshItem();
  root.newMaterialItem();
  EXPECT_EQ(paintKind, size_t(ProjectPage::PaintOnMesh));
  EXPECT_EQ(materialKind, size_t(ProjectPage::Procedural));
}

}
