#include "tests/ui/window/main/mainwindowfixture.h"

#include "app/filedialog.h"
#include "app/network.h"
#include "platform/gfx/swapchain.h"
#include "tests/ui/window/fakeframebackend.h"
#include "ui/window/main/mainwindow.h"
#include "ui/window/main/outsidechanges.h"
#include "ui/window/main/rootview.h"

#include "app/foundation/contenttypeid.h"
#include "tests/app/outsidewrite.h"
#include "tests/app/standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Tempest;
using namespace MainWindowTest;

namespace {

using FakeFrames = FakeBackend;

struct MainWindowTest : Fixture {
    FakeFrames* frames = nullptr;
    MainWindow* window = nullptr;

    void SetUp() override {
      Fixture::SetUp();
      h.clock.set(1000);
      writeProject(R"(["P:images/a.png"])"); // a remembered tab without an editor: skipped
      ASSERT_TRUE(openP());
      auto f = std::make_unique<FakeFrames>(h.clock);
      frames = f.get();
      window = new MainWindow(1200, 800, std::move(f), look);
      installFakes(window->rootView().editorArea());
      window->takeRepaintRequest();
      frames->steps.clear();
    }
    void TearDown() override { delete window; }
    int  presents() const { return int(frames->presentTicks.size()); }
    // A tab whose editor holds unsaved changes: closing the window asks about them.
    void openModifiedTab() {
      EditorArea& area = window->rootView().editorArea();
      area.openItem(item("rock.dmat"));
      arrive(item("rock.dmat"));
      pump();
      ASSERT_EQ(area.tabCount(), 1u);
      static_cast<FakeEditor&>(area.wrapper(0).editor()).modified = true;
    }
    int paintDeliveries() const { return workers->deliverCallsOf(BackgroundWorkers::Painter); }
};

TEST_F(MainWindowTest, TwoUpdatesThreeMillisecondsApartPresentTwiceTenApart) {
  window->update();
  window->renderFrame();
  h.clock.advance(3);
  window->update();
  window->renderFrame(); // sleeps 7 ms on the fake clock
  EXPECT_EQ(h.clock.nowMs(), 1010u);
  window->renderFrame();
  ASSERT_EQ(presents(), 2);
  EXPECT_EQ(frames->presentTicks[0], 1000u);
  EXPECT_GE(frames->presentTicks[1], 1010u);
  EXPECT_EQ(window->frameLoop().slot(), 0u);
}

TEST_F(MainWindowTest, IdleTurnsOnlyDeliverThePaintResults) {
  const int before = paintDeliveries();
  for(int i = 0; i < 100; ++i)
    window->renderFrame();
  EXPECT_EQ(paintDeliveries() - before, 100);
  EXPECT_EQ(presents(), 0);
}

TEST_F(MainWindowTest, RequestRepaintFromAThreadWakesTheLoopAndRepaintsTheTree) {
  std::thread worker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MainWindow::requestRepaint();
  });
  // Nothing is due: the loop blocks until the worker's wake, and the turn it runs draws the
  // window's frame with its tree repainted.
  while(frames->paints == 0)
    Application::processEventsBlocking();
  worker.join();
  EXPECT_EQ(presents(), 1);
  EXPECT_FALSE(FrameLoop::repaintRequested());
}

TEST_F(MainWindowTest, ASuboptimalSwapchainIsResetAndTheSlotKept) {
  frames->throwsLeft = 1;
  window->update();
  window->renderFrame();
  EXPECT_TRUE(frames->steps.empty());
  h.clock.advance(FrameLoop::FrameInterval);
  window->renderFrame();
  EXPECT_EQ(frames->steps, (std::vector<std::string>{"reset", "paint", "present 0 0"}));
  EXPECT_EQ(window->frameLoop().slot(), 1u);
}

// Neither waits for the GPU on the UI thread: the reset comes with the next frame once the
// queue is idle, and released textures outlive the frames that sample them.
TEST_F(MainWindowTest, ResizeAndReplacedTexturesNeverWaitForTheGpu) {
  frames->busy = true;
  window->resize(900, 700);
  EXPECT_TRUE(window->hasRepaintRequest());
  window->renderFrame();
  ws->onTexturesReplacing();
  EXPECT_TRUE(window->hasRepaintRequest());
  EXPECT_TRUE(frames->steps.empty());
  frames->busy = false;
  h.clock.advance(FrameLoop::FrameInterval);
  window->renderFrame();
  EXPECT_EQ(frames->steps, (std::vector<std::string>{"reset", "paint", "present 0 0"}));
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedChangesAndCancelKeepsTheWindowOpen) {
  openModifiedTab();
  EditorArea& area = window->rootView().editorArea();
  InputDriver input(*window, &h.clock);
  Answerer    ask(*window, input);
  ask.answers = {QuestionBox::Cancel};
  EXPECT_FALSE(window->requestClose());
  EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"rock.dmat\"?"});
  EXPECT_EQ(area.tabCount(), 1u);

  ask.answers = {QuestionBox::No};
  ask.texts.clear();
  EXPECT_TRUE(window->requestClose());
  EXPECT_EQ(ask.texts.size(), 1u);
}

// A file dialog runs the event loop while its caller waits for the answer: meanwhile no key or
// shortcut reaches the widgets (a second dialog, or an edit under the caller's feet), while a
// close request still reaches the window.
TEST_F(MainWindowTest, WhileAFileDialogIsShownInputStaysFromTheWidgetsButACloseRequestGoesOn) {
  struct WaitingChooser : FileChooser {
      std::function<void()>              whileShown;
      int                                shown = 0;
      std::vector<std::filesystem::path> openFiles(std::span<const FileFilter>, bool) override {
        ++shown;
        whileShown();
        return {};
      }
      std::filesystem::path pickFolder() override { return {}; }
  };
  openModifiedTab();
  InputDriver input(*window, &h.clock);
  Answerer    ask(*window, input);
  ask.answers = {QuestionBox::Cancel};

  WaitingChooser              chooser;
  FileDialog::ChooserOverride use(chooser);
  chooser.whileShown = [&] {
    input.key(Event::K_S, Event::M_Ctrl);
    input.key(Event::K_O, Event::M_Ctrl);
    EXPECT_EQ(calls.saves, 0);
    EXPECT_FALSE(window->requestClose());
    EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"rock.dmat\"?"});
  };
  input.key(Event::K_O, Event::M_Ctrl);
  EXPECT_EQ(chooser.shown, 1);
  EXPECT_FALSE(FileDialog::isShown());

  input.key(Event::K_S, Event::M_Ctrl);
  EXPECT_EQ(calls.saves, 1) << "input reaches the widgets again once the dialog has gone";
}

// The outside-change question comes up unasked: a close request then answers it as keeping the
// edits, and the close goes on to its save question; a Ctrl+S typed as it came up saves after it.
TEST_F(MainWindowTest, TheOutsideChangeQuestionLosesNeitherACloseRequestNorASave) {
  for(const bool close : {true, false}) {
    SCOPED_TRACE(close ? "a close request" : "Ctrl+S");
    const ProjectItem rock = item("rock.dmat");
    deliverMesh(rock, 1);
    openModifiedTab();
    calls            = {};
    EditorArea& area = window->rootView().editorArea();
    InputDriver input(*window, &h.clock);
    Answerer    ask(*window, input);
    if(close) {
      ask.closeWindowAt = {0};
      ask.answers       = {QuestionBox::Ok, QuestionBox::Cancel};
    } else {
      ask.typeSaveAt = {0};
      ask.answers    = {QuestionBox::No};
    }
    writeOutside(rock, "another program's version");
    rock.reloadIfChanged();
    deliverMesh(rock, 2);
    ASSERT_TRUE(rock.storageRef().hasOutsideChange());
    pump(5);
    ASSERT_GE(ask.texts.size(), 1u);
    EXPECT_EQ(ask.texts[0], OutsideChanges::question("rock.dmat"));
    EXPECT_FALSE(rock.storageRef().hasOutsideChange()) << "answered";
    EXPECT_EQ(meshValue(rock), 1) << "the edits are kept";
    if(close) {
      EXPECT_EQ(ask.texts,
                (std::vector<std::string>{OutsideChanges::question("rock.dmat"), "Save changes to \"rock.dmat\"?"}))
          << "the close went on, to its own question";
      EXPECT_EQ(area.tabCount(), 1u) << "cancelled there";
      EXPECT_EQ(calls.saves, 0);
    } else {
      EXPECT_EQ(ask.texts.size(), 1u);
      EXPECT_EQ(calls.saves, 1) << "the save typed during the box ran after it";
    }
    area.closeAll();
  }
}

TEST_F(MainWindowTest, TheRootViewIsTheOnlyChildAndHasTheFocus) {
  ASSERT_EQ(window->widgetsCount(), 1u);
  EXPECT_EQ(&window->widget(0), &window->rootView());
  EXPECT_TRUE(window->rootView().hasFocus());
}

}

namespace {

// On the steady clock: an idle window lets the loop sleep until the next timer is due.
struct IdleLoop : WorkspaceTest {
    Application  app;
    TextureAtlas atlas;
    ManualClock  unused;
    // Nothing is ever sent: its result timer must not wake the idle loop.
    Network                     network{"http://127.0.0.1:9/"};
    FakeFrames*                 frames = nullptr;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
      WorkspaceTest::SetUp();
      auto f = std::make_unique<FakeFrames>(unused);
      frames = f.get();
      window = std::make_unique<MainWindow>(800, 600, std::move(f), testLook(atlas));
    }
};

TEST_F(IdleLoop, WithNothingDirtyTheLoopWaitsForTheNextTimerInsteadOfSpinning) {
  // The first frame takes the window's initial repaint request.
  const auto until = [](std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; };
  for(auto end = until(std::chrono::milliseconds(50)); std::chrono::steady_clock::now() < end;)
    Application::processEventsBlocking();
  const int      presented = int(frames->presentTicks.size());
  const uint64_t turns0    = Application::turnCount();
  for(auto end = until(std::chrono::milliseconds(300)); std::chrono::steady_clock::now() < end;)
    Application::processEventsBlocking();
  const uint64_t turns = Application::turnCount() - turns0;
  // Only the parked workspace poll wakes it: the network's result timer runs while results wait,
  // and a loop that spun would turn thousands of times.
  EXPECT_LT(turns, 20u);
  EXPECT_EQ(int(frames->presentTicks.size()), presented) << "nothing was dirty";
}

}

namespace {

// Frames the GPU has not finished (workers hold its queue): the loop sleeps until the backend
// wakes it, instead of trying again at every frame interval.
TEST_F(IdleLoop, ABusyGpuLetsTheLoopSleepUntilTheGpuWakesIt) {
  const auto until = [](std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; };
  for(auto end = until(std::chrono::milliseconds(50)); std::chrono::steady_clock::now() < end;)
    Application::processEventsBlocking();
  const size_t presented = frames->presentTicks.size();

  frames->busy = true;
  window->update();
  const uint64_t turns0 = Application::turnCount();
  for(auto end = until(std::chrono::milliseconds(500)); std::chrono::steady_clock::now() < end;)
    Application::processEventsBlocking();
  // A loop that tried again every 10 ms would turn about 50 times.
  EXPECT_LT(Application::turnCount() - turns0, 20u);
  EXPECT_EQ(frames->presentTicks.size(), presented);
  ASSERT_FALSE(frames->wakes.empty());

  frames->finish();
  for(auto end = until(std::chrono::seconds(5));
      frames->presentTicks.size() == presented && std::chrono::steady_clock::now() < end;)
    Application::processEventsBlocking();
  EXPECT_EQ(frames->presentTicks.size(), presented + 1) << "the wake-up brought the frame";
}

}

namespace {

// A project whose remembered tab is restored while the window is built: its editor opens only
// once a frame is on the screen, so that the first frame never waits behind what the opening
// sends to the GPU. The event loop's turns draw the window's frames.
struct FirstFrameTest : Fixture {
    FakeFrames*                 frames = nullptr;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
      Fixture::SetUp();
      h.clock.set(1000);
      writeProject(R"(["P:notes.txt"])");
      ASSERT_TRUE(openP());
      arrive(item("notes.txt"), "Hello notes");
      auto f = std::make_unique<FakeFrames>(h.clock);
      frames = f.get();
      // No frame can be drawn until the test lets it.
      frames->busy = true;
      window       = std::make_unique<MainWindow>(1200, 800, std::move(f), look);
    }
    void        TearDown() override { window.reset(); }
    EditorArea& area() const { return window->rootView().editorArea(); }
    bool        opened() const { return area().wrapper(0).isOpened(); }
};

TEST_F(FirstFrameTest, TabsRestoredAtStartOpenOnlyOnceAFrameIsOnTheScreen) {
  ASSERT_EQ(area().tabCount(), 1u);
  EXPECT_TRUE(area().isOpeningHeld());
  pump(5);
  EXPECT_FALSE(opened()) << "its content is there, but the frames before are not done";

  // Every other way a frame fails to reach the screen leaves the tab waiting too.
  frames->busy       = false;
  frames->throwsLeft = 1000;
  pump(5);
  EXPECT_NE(std::find(frames->steps.begin(), frames->steps.end(), "reset"), frames->steps.end())
      << "the swapchain was out of date at every frame";
  EXPECT_FALSE(opened());

  frames->throwsLeft    = 0;
  frames->deferPresents = true;
  pump(5);
  EXPECT_TRUE(frames->pending) << "drawn, its presentation waiting for the queue";
  EXPECT_FALSE(opened());
  ASSERT_EQ(frames->presentTicks.size(), 0u);

  // On the screen: the tab opens at the next poll.
  frames->finish();
  pump(5);
  ASSERT_FALSE(frames->presentTicks.empty());
  EXPECT_FALSE(area().isOpeningHeld());
  EXPECT_TRUE(opened());
}

// Tabs opened once the window is up, or with no tab waiting when it was built, never wait for a
// frame.
TEST_F(MainWindowTest, TabsOpenedAfterTheStartWaitForNoFrame) {
  EditorArea& area = window->rootView().editorArea();
  EXPECT_FALSE(area.isOpeningHeld());
  frames->busy = true;
  window->update();
  arrive(item("rock.dmat"));
  area.openItem(item("rock.dmat"));
  pump();
  ASSERT_EQ(area.tabCount(), 1u);
  EXPECT_TRUE(area.wrapper(0).isOpened());
  EXPECT_EQ(presents(), 0);
}

}
