/*
 * Runs a MainWindow on a fake frame backend and a manual clock, so frame pacing, fence waits and
 * swapchain resets can be checked without a GPU. The backend writes each request into one list of
 * steps, and the tests compare that list to prove the order. SetUp opens the project before
 * building the window, then drops the repaint request and the steps that construction caused, so
 * each test starts from an idle window.
 */
#include "tests/ui/window/mainwindowfixture.h"

#include "platform/gfx/swapchain.h"
#include "ui/window/mainwindow.h"
#include "ui/window/rootview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Tempest;
using namespace MainWindowTest;

namespace {

// The swapchain and its fences: records what the window asks of them.
struct FakeFrames : FrameBackend {
    // The harness's own clock, held by reference, so present times follow every advance a test
    // makes.
    ManualClock&             clock;
    std::vector<std::string> steps;
    std::vector<uint64_t>    presentTicks;
    // throwsLeft is how many of the next acquires fail; each failure uses one up.
    int                      fenceWaits = 0, paints = 0, throwsLeft = 0;

    explicit FakeFrames(ManualClock& clock) : clock(clock) {}
    void waitFence(uint32_t slot) override {
      ++fenceWaits;
      steps.push_back("fence " + std::to_string(slot));
    }
    uint32_t acquireImage() override {
      if(throwsLeft > 0) {
        --throwsLeft;
        throw SwapchainSuboptimal();
      }
      return 0;
    }
    void paintTree(Window& window) override {
      ++paints;
      // Painting has to consume the request, or the window would still count as due for a repaint
      // afterwards.
      window.takeRepaintRequest();
      steps.push_back("paint");
    }
    void drawAndPresent(uint32_t slot, uint32_t) override {
      presentTicks.push_back(clock.nowMs());
      steps.push_back("present " + std::to_string(slot));
    }
    void waitIdle() override { steps.push_back("waitIdle"); }
    void resetSwapchain() override { steps.push_back("reset"); }
    bool hasImages() const override { return true; }
};

struct MainWindowTest : Fixture {
    FakeFrames* frames = nullptr;
    MainWindow* window = nullptr;

    void SetUp() override {
      Fixture::SetUp();
      h.clock.set(1000);
      writeProject(R"(["P:rock.dmat"])");
      ASSERT_TRUE(openP());
      auto f = std::make_unique<FakeFrames>(h.clock);
      // Taken before the move: the window owns the backend from then on, and this pointer is valid
      // until TearDown.
      frames = f.get();
      window = new MainWindow(1200, 800, std::move(f), look);
      installFakes(window->rootView().editorArea());
      window->takeRepaintRequest();
      frames->steps.clear();
    }
    // Deletes the window while the fixture's members, such as the clock its backend refers to, are
    // still alive.
    void TearDown() override { delete window; }
    int  presents() const { return int(frames->presentTicks.size()); }
    int  paintDeliveries() const { return workers->deliverCallsOf(BackgroundWorkers::Painter); }
};

TEST_F(MainWindowTest, TwoUpdatesThreeMillisecondsApartPresentTwiceTenApart) {
  window->update();
  window->renderFrame();
  h.clock.advance(3);
  window->update();
  window->renderFrame(); // sleeps 7 ms on the fake clock
  // The first present is at 1000 and the second update at 1003, which is 3 ms into a 10 ms gap, so
  // the turn sleeps the remaining 7 ms.
  EXPECT_EQ(h.clock.nowMs(), 1010u);
  window->renderFrame();
  ASSERT_EQ(presents(), 2);
  EXPECT_EQ(frames->presentTicks[0], 1000u);
  EXPECT_GE(frames->presentTicks[1], 1010u);
  // Two frames take turns, so two presents move the slot from 0 to 1 and back to 0.
  EXPECT_EQ(window->frameLoop().slot(), 0u);
}

TEST_F(MainWindowTest, IdleTurnsOnlyDeliverThePaintResults) {
  // Setup may already have delivered results, so only the difference is compared.
  const int before = paintDeliveries();
  for(int i = 0; i < 100; ++i)
    window->renderFrame();
  EXPECT_EQ(paintDeliveries() - before, 100);
  EXPECT_EQ(frames->fenceWaits, 0);
  EXPECT_EQ(presents(), 0);
}

TEST_F(MainWindowTest, RequestRepaintFromAThreadWakesTheLoopAndRepaintsTheTree) {
  std::thread worker([] {
    // The delay gives the main thread time to block, so that the wake itself is exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MainWindow::requestRepaint();
  });
  // Nothing is due: the loop blocks until the worker's wake, and the turn it runs draws the
  // window's frame with its tree repainted.
  while(frames->paints == 0)
    Application::processEventsBlocking();
  worker.join();
  EXPECT_EQ(presents(), 1);
  // The request is static state, so one left pending would carry over into the next test.
  EXPECT_FALSE(FrameLoop::repaintRequested());
}

TEST_F(MainWindowTest, ASuboptimalSwapchainIsResetAndTheSlotKept) {
  frames->throwsLeft = 1;
  window->update();
  window->renderFrame();
  // The acquire fails after the fence wait, so nothing is painted or presented. The device is idle
  // before the reset, and the slot stays at 0 because no frame was submitted for it.
  EXPECT_EQ(frames->steps, (std::vector<std::string>{"fence 0", "waitIdle", "reset"}));
  EXPECT_EQ(window->frameLoop().slot(), 0u);
}

TEST_F(MainWindowTest, ResizeAndReplacedTexturesWaitForBothFrames) {
  window->resize(900, 700);
  // Either frame may still be using the old images, so both fences come before the reset.
  EXPECT_EQ(frames->steps, (std::vector<std::string>{"fence 0", "fence 1", "reset"}));
  EXPECT_TRUE(window->hasRepaintRequest());
  // Cleared so that the last check can only see a request made by the texture replacement, which
  // waits for both frames but resets nothing.
  window->takeRepaintRequest();
  frames->steps.clear();
  ws->onTexturesReplacing();
  EXPECT_EQ(frames->steps, (std::vector<std::string>{"fence 0", "fence 1"}));
  EXPECT_TRUE(window->hasRepaintRequest());
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedChangesAndCancelKeepsTheWindowOpen) {
  EditorArea& area = window->rootView().editorArea();
  area.openItem(item("rock.dmat"));
  arrive(item("rock.dmat"));
  pump();
  ASSERT_EQ(area.tabCount(), 1u);
  static_cast<FakeEditor&>(area.wrapper(0).editor()).modified = true;
  // This window is not the harness's own, so it needs its own input driver for the box to be
  // answered in it.
  InputDriver input(*window, &h.clock);
  Answerer    ask(*window, input);
  ask.answers = {QuestionBox::Cancel};
  EXPECT_FALSE(window->requestClose());
  EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"rock.dmat\"?"});
  EXPECT_EQ(area.tabCount(), 1u);

  ask.answers = {QuestionBox::No};
  ask.texts.clear();
  // A true result only allows closing; the window object lives on until TearDown.
  EXPECT_TRUE(window->requestClose());
  EXPECT_EQ(ask.texts.size(), 1u);
}

TEST_F(MainWindowTest, TheRootViewIsTheOnlyChildAndHasTheFocus) {
  ASSERT_EQ(window->widgetsCount(), 1u);
  EXPECT_EQ(&window->widget(0), &window->rootView());
  EXPECT_TRUE(window->rootView().hasFocus());
}

}
