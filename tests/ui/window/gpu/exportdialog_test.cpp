// The export dialog's state machine over a provider whose run the test scripts, and the
// progress bar's drawing.

#include "tests/app/countingworkers.h"
#include "tests/eventually.h"
#include "tests/ui/widgets/widgetfixture.h"
#include "tests/ui/window/gpu/execonce.h"

#include "app/foundation/projectstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "jobs/exportprovider.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/label.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/dialogs/exportdialog.h"
#include "ui/window/dialogs/exportsettingswidget.h"
#include "ui/window/progressbar.h"
#include "ui/window/questionbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace Tempest;

namespace {

// An exporter whose run is the test's script; the base posts nothing for an item that is not
// loaded.
class ScriptedProvider : public ExportProvider {
  public:
    using Script = std::function<void(ScriptedProvider&)>;
    ScriptedProvider(const Proj::ProjectSettings& s, const ProjectItem& item, Script script)
      : ExportProvider(s, item), script(std::move(script)) {}
    // An exception thrown by the script leaves run() unchanged, which is how the failure test
    // feeds errors to the dialog.
    void run() override { script(*this); }
    // Takes whole percent, and the bar shows it as a fraction: say(50) ends up as 0.5. Without a
    // progress callback the call does nothing.
    void say(uint8_t percent) {
      if(progress)
        progress(percent);
    }
    // A file put in place in the export folder and counted, as the real exporter does.
    void writeFile(const std::string& name) {
      // One byte is enough, since the tests look at how many files were written and not at what is
      // in them.
      writeExportFile(name, [](Tempest::ODevice& out) { out.write("x", 1); });
    }

  private:
    // A copy of the fixture's script, but the lambdas in it mostly capture test locals by
    // reference. Those locals must outlive the run, so the tests declare them before the dialog,
    // whose destruction joins the run.
    Script script;
};

// The test opens the next step of a script; the script waits for it or for a cancel.
struct Gate {
    // Highest step opened so far. The test raises it while the script reads it from the export's
    // thread, hence the atomic.
    std::atomic<int> open{0};
    // Returns true once `open` has reached `step` and false on a cancel. An open step wins over a
    // cancel, because it is tested first. With open at 1, waitFor(1) returns at once and
    // waitFor(2) keeps sleeping in 1 ms naps.
    bool             waitFor(int step, const ExportProvider& p) const {
                  while(open.load() < step) {
                    if(p.isCancelled())
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
                  return true;
    }
};

// Shared set-up for the dialog tests: a project with one mesh, a window, and a hook that answers
// question boxes. A test sets `script` before it starts an export, and afterwards reads `made` and
// `asked` to see what was started and what was told.
struct ExportDialogTest : ZorvaTest::WidgetTest {
    std::unique_ptr<Settings>          settings;
    // Not owned: the workspace takes the workers over, so this pointer is good until ws is reset.
    CountingWorkers*                   workers = nullptr;
    std::unique_ptr<Workspace>         ws;
    std::unique_ptr<Window>            window;
    std::unique_ptr<InputDriver>       input;
    ProjectItem                        mesh;
    ScriptedProvider::Script           script;
    // The settings handed to each provider, one entry per export started. An empty list proves
    // that the dialog never asked for a provider.
    std::vector<Proj::ProjectSettings> made;
    // Title texts of the question boxes the hook has closed, in the order they were shown.
    std::vector<std::string>           asked;
    // Stays 0 when SetUp returns early on a skip.
    Signal<void(ModalLoop&)>::Id       questionHook = 0;

    void SetUp() override {
      WidgetTest::SetUp();
      // A skip in the base SetUp returns from that function alone, so it has to be asked for again
      // here before anything is built.
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      dir.project("std");
      auto w       = std::make_unique<CountingWorkers>();
      // Taken before the move below, which leaves `w` empty.
      workers      = w.get();
      ws           = std::make_unique<Workspace>(dir / "std/std.rpro", std::move(w));
      window       = std::make_unique<Window>(1000, 700);
      input        = std::make_unique<InputDriver>(*window, &clock);
      // Signalled for each modal loop, the dialog's own as well as a question box's, so the posted
      // look must first find out what is on top.
      questionHook = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        // Posted so that the look happens in a turn of the loop that is starting and not inside
        // the signal itself.
        Application::post([this] {
          // With no overlay there is nothing to look at, and the index overlaysCount() - 1 below
          // would be out of range.
          if(window->overlaysCount() == 0)
            return;
          // The last overlay is the topmost one. The cast gives null for anything but a question
          // box, so an open export dialog is left alone.
          if(auto* box = dynamic_cast<QuestionBox*>(&window->overlay(window->overlaysCount() - 1).widget(0))) {
            asked.push_back(box->title().text());
            // The boxes in these tests tell something and ask nothing, so Ok must be their one
            // visible button among the three checked.
            EXPECT_TRUE(box->button(QuestionBox::Ok).isVisible());
            EXPECT_FALSE(box->button(QuestionBox::Yes).isVisible());
            EXPECT_FALSE(box->button(QuestionBox::Cancel).isVisible());
            // Ends the box's modal loop. The click or poll that opened the box returns after this,
            // which is why tests can read `asked` right after onClick().
            box->close();
          }
        });
      });
    }
    void TearDown() override {
      // The hook captures `this` and looks at the window, so it goes before the things it uses.
      SystemApi::onModalLoopStarted().disconnect(questionHook);
      // The driver was built on *window and is dropped before it; the window in turn goes before
      // the workspace and the settings.
      input.reset();
      window.reset();
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    // `text` becomes the content of the project file, so "{}" gives a project without an export
    // folder. The mesh file is written before the project is opened, so that the reference to it
    // can be resolved.
    void openProject(const std::string& text) {
      dir.write("P/meshes/m.dmat");
      ASSERT_TRUE(ws->openProject(dir.project("P", text)));
      mesh = ws->resolveReference("P:meshes/m.dmat");
      ASSERT_TRUE(bool(mesh.storage()));
    }
    // Names the folder `out` without making it. Its parent is the test's own folder, so an export
    // that starts can make it.
    std::string withDir() const { return R"({"export_dir": ")" + (dir / "out").string() + R"("})"; }

    std::unique_ptr<ExportDialog> make() {
      auto* settingsNow = mesh.projectSettings();
      // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
      // function that returns one.
      EXPECT_NE(settingsNow, nullptr);
      return std::make_unique<ExportDialog>(mesh, *settingsNow,
                                            [this](const Proj::ProjectSettings& s, const ProjectItem& it) {
                                              // This factory runs at the start of an export, not
                                              // when the dialog is built. It therefore records the
                                              // settings of that moment and copies whatever
                                              // `script` holds then.
                                              made.push_back(s);
                                              return std::make_shared<ScriptedProvider>(s, it, script);
                                            });
    }
    // Polls as the dialog's timer does until cond holds.
    bool pollUntil(ExportDialog& d, const std::function<bool()>& cond) {
      // Each try polls first and then looks, so cond sees what that very poll brought. Tests that
      // do not exec the dialog move its progress on this way.
      return TestEnv::eventually([&] {
        d.pollExport();
        return cond();
      });
    }
};

TEST_F(ExportDialogTest, StartsIdleAt800By600TitledExport) {
  if(IsSkipped())
    return;
  openProject(withDir());
  auto d = make();
  EXPECT_EQ(d->size(), (Size{800, 600}));
  EXPECT_EQ(d->state(), ExportDialog::Idle);
  EXPECT_EQ(d->actionButton().text(), "Start export");
  EXPECT_EQ(d->progressBar().value(), 0.f);
  // Looks through the direct children of the dialog's first widget for a label with both the text
  // and the 24 pixel font; a match on one of them does not count.
  bool titled = false;
  for(size_t i = 0; i < d->widget(0).widgetsCount(); ++i)
    if(auto* l = dynamic_cast<Label*>(&d->widget(0).widget(i)))
      titled = titled || (l->text() == "Export" && l->font().pixelSize() == 24.f);
  EXPECT_TRUE(titled);
}

TEST_F(ExportDialogTest, AnEmptyDirectoryIsReportedAndNothingStarts) {
  if(IsSkipped())
    return;
  openProject("{}");
  auto d = make();
  window->addWidget(new Widget());
  // The signal is called directly, without a mouse click. By the time it returns, the hook has
  // recorded and closed the box.
  d->actionButton().onClick();
  ASSERT_EQ(asked, (std::vector<std::string>{"Export directory is not set"}));
  EXPECT_EQ(d->state(), ExportDialog::Idle);
  EXPECT_EQ(d->actionButton().text(), "Start export");
  EXPECT_TRUE(made.empty());
}

TEST_F(ExportDialogTest, ProgressMovesTheBarAndAHundredIsDone) {
  if(IsSkipped())
    return;
  openProject(withDir());
  // Declared before the dialog because the script refers to it until the run has ended.
  Gate gate;
  // The gates hold the run after 1 and after 50. Without them it could reach 100 before the first
  // poll, and the values between would not be seen.
  script = [&](ScriptedProvider& p) {
    p.say(1);
    if(!gate.waitFor(1, p))
      return;
    p.say(50);
    if(!gate.waitFor(2, p))
      return;
    p.say(100);
  };
  auto d = make();
  d->actionButton().onClick();
  EXPECT_EQ(d->state(), ExportDialog::Running);
  EXPECT_EQ(d->actionButton().text(), "Cancel");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].exportDir, dir / "out") << "the settings are read again at the start";

  // One percent arrives as 0.01; the gate is still closed, so the value stands until it is seen.
  EXPECT_TRUE(pollUntil(*d, [&] { return d->progressBar().value() == 0.01f; }));
  gate.open = 1;
  EXPECT_TRUE(pollUntil(*d, [&] { return d->progressBar().value() == 0.5f; }));
  EXPECT_EQ(d->state(), ExportDialog::Running);
  gate.open = 2;
  EXPECT_TRUE(pollUntil(*d, [&] { return d->state() == ExportDialog::Done; }));
  EXPECT_EQ(d->progressBar().value(), 1.f);
  EXPECT_EQ(d->actionButton().text(), "Done");
  EXPECT_EQ(d->actionButton().buttonType(), WidgetState::T_FlatButton);
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExportDialogTest, CancelReturnsToIdleAndTheExportCanStartAgain) {
  if(IsSkipped())
    return;
  openProject(withDir());
  // `runs` counts the scripts entered and `cancelled` those that left the gate through a cancel.
  // Both are raised on the export's thread.
  std::atomic<int> runs{0}, cancelled{0};
  // Its step is not opened in this test, so a cancel is the one way out of the wait.
  Gate             never;
  script = [&](ScriptedProvider& p) {
    ++runs;
    p.say(1);
    if(!never.waitFor(1, p))
      ++cancelled;
  };
  auto d = make();
  d->actionButton().onClick();
  // A moved bar proves that the script is running, so the cancel that follows meets it at the
  // gate.
  EXPECT_TRUE(pollUntil(*d, [&] { return d->progressBar().value() > 0.f; }));
  d->actionButton().onClick();
  EXPECT_EQ(cancelled.load(), 1) << "the cancel joined the run";
  EXPECT_EQ(d->state(), ExportDialog::Idle);
  EXPECT_EQ(d->actionButton().text(), "Start export");
  EXPECT_EQ(d->progressBar().value(), 0.f);
  // A poll after the cancel must not bring back the 1 percent reported by the cancelled run.
  d->pollExport();
  EXPECT_EQ(d->progressBar().value(), 0.f);

  d->actionButton().onClick();
  EXPECT_EQ(d->state(), ExportDialog::Running);
  // Waits until the second script has been entered, so that destroying the dialog has a run to
  // cancel and the count can reach 2.
  EXPECT_TRUE(pollUntil(*d, [&] { return runs.load() == 2; }));
  // Destroying the dialog cancels and joins the second run.
  d.reset();
  EXPECT_EQ(cancelled.load(), 2);
}

TEST_F(ExportDialogTest, TheBackArrowCancelsJoinsAndCloses) {
  if(IsSkipped())
    return;
  openProject(withDir());
  std::atomic<int> cancelled{0};
  Gate             never;
  script = [&](ScriptedProvider& p) {
    p.say(1);
    if(!never.waitFor(1, p))
      ++cancelled;
  };
  auto d = make();
  // The dialog has to be in its modal loop here, since what is tested is that the arrow ends it:
  // execActing returns once the click has closed the dialog.
  ZorvaTest::execActing(*d, [&] {
    d->actionButton().onClick();
    EXPECT_TRUE(pollUntil(*d, [&] { return d->progressBar().value() > 0.f; }));
    // A point 5 pixels inside the button, turned into root coordinates for the input driver.
    input->click(d->backButton().mapToRoot(Point{5, 5}));
  });
  EXPECT_EQ(cancelled.load(), 1);
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(d->state(), ExportDialog::Idle);
}

// A run that throws: the message shown once, saying how many files were written, and the dialog
// stays with its settings, idle, so that the user can mend them and start again. The dialog is
// looked at on its loop's next turn: within the turn that showed the box, isOpen() still reads
// true after a close().
TEST_F(ExportDialogTest, EveryFailureIsReportedOnceAndKeepsTheDialog) {
  if(IsSkipped())
    return;
  openProject(withDir());
  std::filesystem::create_directories(dir / "out");
  struct Case {
      std::function<void()> fail;
      // How many files the script writes before it throws. The values 0, 1 and 2 cover the three
      // wordings: "No file was", "1 file was" and "2 files were".
      int                   filesBefore;
      std::string           shown;
  };
  // Covers system errors with their own message and one that falls back to the general write
  // error, both kinds of memory running out, a plain exception whose text is shown as it is, and a
  // thrown int, which has no text at all.
  const std::vector<Case> cases = {
      {[] { throw std::system_error(make_error_code(SystemErrc::DiskError)); }, 0,
       "Export error: Disk error\nNo file was written"},
      {[] { throw std::system_error(make_error_code(SystemErrc::TryAgain)); }, 0,
       "Export error: Unable to write output file\nNo file was written"},
      {[] { throw std::system_error(make_error_code(GraphicsErrc::OutOfVideoMemory)); }, 1,
       "Export error: Out of gpu memory\n1 file was written before it"},
      {[] { throw std::system_error(make_error_code(GraphicsErrc::OutOfHostMemory)); }, 2,
       "Export error: Out of memory\n2 files were written before it"},
      {[] { throw std::bad_alloc(); }, 0, "Export error: Out of memory\nNo file was written"},
      {[] { throw std::runtime_error("layer composing failed"); }, 0,
       "Export error: layer composing failed\nNo file was written"},
      {[] { throw 42; }, 0, "Export error: unknown error\nNo file was written"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    asked.clear();
    script = [&](ScriptedProvider& p) {
      p.say(1);
      // Names repeat between cases: f0.png is already there when the fourth case writes f0.png and
      // f1.png, and the message still says 2. The count is of the run's writes, not of new files
      // in the folder.
      for(int i = 0; i < c.filesBefore; ++i)
        p.writeFile("f" + std::to_string(i) + ".png");
      c.fail();
    };
    auto d = make();
    // Null once the dialog is gone, so that a look posted to a loop that ended never reaches it.
    auto looked = std::make_shared<ExportDialog*>(nullptr);
    ZorvaTest::execActing(*d, [&] {
      d->actionButton().onClick();
      // The box opens from within a poll, and the hook fills `asked` before that poll returns, so
      // the error has been shown and closed once this holds.
      EXPECT_TRUE(pollUntil(*d, [&] { return !asked.empty(); }));
      *looked = d.get();
      // `looked` is captured by value, so the shared pointer lives on even if this call is
      // delivered after the round has ended.
      Application::post([this, looked] {
        // Emptying the pointer also records that the look took place, which is checked after the
        // loop.
        ExportDialog* dialog = std::exchange(*looked, nullptr);
        if(dialog == nullptr)
          return;
        EXPECT_TRUE(dialog->isOpen());
        EXPECT_EQ(dialog->state(), ExportDialog::Idle);
        EXPECT_EQ(dialog->actionButton().text(), "Start export");
        EXPECT_EQ(dialog->progressBar().value(), 0.f);
        EXPECT_EQ(dialog->settings().exportDir, dir / "out");
        // Nothing else closes the dialog in this test, so execActing returns because of this call.
        dialog->close();
      });
    });
    // Still set if the loop ended before the posted look ran, which means that something other
    // than the look closed the dialog.
    EXPECT_EQ(*looked, nullptr) << "the dialog closed itself after the error";
    *looked = nullptr;
    // Comparing the whole list also proves that the message was shown once and not again by a
    // later poll.
    EXPECT_EQ(asked, std::vector<std::string>{c.shown});
  }
}

// The folder is looked at before any work: a missing one is made when its parent exists, and
// refused with the reason otherwise, as is a file in its place; nothing starts then.
TEST_F(ExportDialogTest, TheFolderIsMadeOrRefusedBeforeAnyWork) {
  if(IsSkipped())
    return;
  dir.write("a-file", "not a folder");
  struct Case {
      const char* name;
      std::string folder;
      std::string refusal; // empty: the export starts
  };
  // Folders are made one level deep: `made` is, `none/out` is not. For a path below a file the
  // message names that file however deep the path goes, so `a-file/x/out` is refused because of
  // `a-file`. The folder P is there by the time the loop runs, as openProject writes into it.
  const std::vector<Case> cases = {
      {"existing", (dir / "P").string(), ""},
      {"missing, parent there", (dir / "made").string(), ""},
      {"missing with its parent", (dir / "none" / "out").string(),
       "Export directory does not exist, nor does its parent folder: " + (dir / "none" / "out").string()},
      {"a file", (dir / "a-file").string(), "Export directory is not a folder: " + (dir / "a-file").string()},
      {"typed with a final separator", (dir / "made-too").string() + "/", ""},
      {"typed with separators after it", (dir / "P").string() + "//", ""},
      {"below a file", (dir / "a-file" / "out").string(),
       "Export directory cannot be made: " + (dir / "a-file").string() + " is a file, not a folder"},
      {"two below a file", (dir / "a-file" / "x" / "out").string(),
       "Export directory cannot be made: " + (dir / "a-file").string() + " is a file, not a folder"},
  };
  openProject("{}");
  script = [](ScriptedProvider& p) { p.say(100); };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* projectSettings = mesh.project()->rootItem().content<Proj::ProjectSettings>();
    ASSERT_NE(projectSettings, nullptr);
    // Set in the open project itself, so one project serves all the cases. The dialog is built
    // afterwards and starts from this value.
    projectSettings->exportDir = c.folder;
    asked.clear();
    made.clear();
    auto d = make();
    d->actionButton().onClick();
    if(c.refusal.empty()) {
      // The streamed part is evaluated when the check fails, and then `asked` has a first entry.
      EXPECT_TRUE(asked.empty()) << asked.front();
      ASSERT_EQ(made.size(), 1u);
      EXPECT_TRUE(std::filesystem::is_directory(c.folder));
      // The export gets the folder without its final separators: `made-too/` arrives as `made-too`
      // and `P//` as `P`.
      EXPECT_EQ(made[0].exportDir, ExportDialog::withoutTrailingSeparators(c.folder));
      EXPECT_TRUE(pollUntil(*d, [&] { return d->state() == ExportDialog::Done; }));
    } else {
      EXPECT_EQ(asked, std::vector<std::string>{c.refusal});
      EXPECT_TRUE(made.empty()) << "no export was started";
      EXPECT_EQ(d->state(), ExportDialog::Idle);
      EXPECT_EQ(d->actionButton().text(), "Start export");
      EXPECT_FALSE(std::filesystem::is_directory(c.folder));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "none")) << "no parent is made";
}

// "Done" stands for the settings exported: a setting changed after it brings "Start export"
// back, which exports with the new setting.
TEST_F(ExportDialogTest, ASettingChangedAfterAnExportBringsStartExportBack) {
  if(IsSkipped())
    return;
  openProject(withDir());
  script = [](ScriptedProvider& p) { p.say(100); };
  auto d = make();
  d->actionButton().onClick();
  ASSERT_TRUE(pollUntil(*d, [&] { return d->state() == ExportDialog::Done; }));
  ASSERT_NE(d->settingsForm().presetBox(), nullptr);
  d->settingsForm().presetBox()->setCurrentIndex(1); // "Unity"
  // The selection signal is raised by hand after the index is set, with the same index, so that
  // the box and its listeners agree.
  d->settingsForm().presetBox()->onSelectionChanged(1);
  // No poll in between: the change itself must take the dialog out of Done.
  EXPECT_EQ(d->state(), ExportDialog::Idle);
  EXPECT_EQ(d->actionButton().text(), "Start export");
  EXPECT_NE(d->actionButton().buttonType(), WidgetState::T_FlatButton);
  EXPECT_EQ(d->progressBar().value(), 0.f);
  d->actionButton().onClick();
  // The first entry is the export that reached Done, the second the one started just now.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].exportPreset, 1) << "the new setting is exported";
  EXPECT_TRUE(pollUntil(*d, [&] { return d->state() == ExportDialog::Done; }));
}

// A setting changed over a project file that cannot be written is told in the dialog where it
// was changed, once while the reason stands; the export uses it all the same.
TEST_F(ExportDialogTest, ASettingThatCannotBeSavedIsToldWhereItWasChanged) {
  if(IsSkipped())
    return;
  openProject(withDir());
  const std::filesystem::path file = dir / "P" / "P.rpro";
  auto                        d    = make();
  ASSERT_NE(d->settingsForm().presetBox(), nullptr);
  // Sets the index and raises the signal, as a user's choice would; the boxes it causes are in
  // `asked` when it returns.
  const auto choose = [&](size_t preset) {
    d->settingsForm().presetBox()->setCurrentIndex(preset);
    d->settingsForm().presetBox()->onSelectionChanged(preset);
  };
  // Replaces all permissions of the file with read by its owner, so that saving the project fails.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  choose(1);
  ASSERT_EQ(asked.size(), 1u);
  // The start, the reason and the end of the message are checked separately, which leaves the
  // wording between them open.
  EXPECT_TRUE(asked[0].starts_with("Unable to save \"")) << asked[0];
  EXPECT_NE(asked[0].find("read-only"), std::string::npos) << asked[0];
  EXPECT_TRUE(asked[0].ends_with("\nThe export uses the new setting; the project stays unsaved")) << asked[0];
  // The failed save does not undo the change in memory, and that is what an export reads.
  EXPECT_EQ(mesh.projectSettings()->exportPreset, 1);
  choose(0);
  EXPECT_EQ(asked.size(), 1u) << "told once while the reason stands";

  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  // This save works and shows nothing, but it ends the earlier failure. Over the whole test
  // `asked` goes 1, 1, 1, 2.
  choose(1);
  EXPECT_EQ(asked.size(), 1u) << "saved";
  std::stringstream saved;
  saved << std::ifstream(file).rdbuf();
  // The project file started with just the export folder, so the preset's name can be there
  // because this save put it there.
  EXPECT_NE(saved.str().find("unity"), std::string::npos) << saved.str();
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  choose(0);
  EXPECT_EQ(asked.size(), 2u) << "a save that fails again after one that worked is told again";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// The run waits for something only a delivery on the UI thread brings (a composition waiting
// for a compile) and does not look at the cancel: the UI thread must keep delivering while it
// waits for the thread.
TEST_F(ExportDialogTest, CancelDuringAWaitForADeliveryDoesNotFreeze) {
  if(IsSkipped())
    return;
  openProject(withDir());
  std::atomic<bool> delivered{false}, waiting{false};
  // Does not ask isCancelled(), so nothing but the delivery ends the loop.
  script = [&](ScriptedProvider& p) {
    p.say(1);
    waiting = true;
    while(!delivered.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto d = make();
  d->actionButton().onClick();
  // Waits without polling the dialog; all that matters is that the run is inside its wait before
  // the cancel.
  ASSERT_TRUE(TestEnv::eventually([&] { return waiting.load(); }));
  // Queued before the cancel, so the task is there to be delivered while the click below waits for
  // the thread.
  workers->queue(BackgroundWorkers::Compiler, [&] { delivered = true; });
  // Would not return if the cancel joined the thread without delivering, since the run could then
  // not end.
  d->actionButton().onClick();
  EXPECT_TRUE(delivered.load());
  EXPECT_EQ(d->state(), ExportDialog::Idle);
}

TEST(ExportDialogMessages, MapsEveryKindOfFailure) {
  // Throws, catches and describes within the handler, where current_exception() is valid. If
  // nothing is thrown the result is empty and matches none of the expected texts.
  auto of = [](auto thrown) {
    try {
      thrown();
    } catch(...) {
      return ExportDialog::describe(std::current_exception());
    }
    return std::string();
  };
  // The expected text is taken from an equal exception, because the wording of system errors
  // differs between platforms.
  EXPECT_EQ(of([] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"); }),
            std::system_error(std::make_error_code(std::errc::no_space_on_device), "write").what());
  EXPECT_EQ(of([] { throw std::system_error(make_error_code(SystemErrc::UnableToOpenFile), "x.png"); }),
            std::system_error(make_error_code(SystemErrc::UnableToOpenFile), "x.png").what());
  EXPECT_EQ(of([] { throw std::logic_error("bad"); }), "bad");
}

using ProgressBarRender = ZorvaTest::WidgetTest;

TEST_F(ProgressBarRender, FillsTheDoneFractionAndPrintsThePercentage) {
  if(IsSkipped())
    return;
  Window       w(200, 27);
  ProgressBar& bar = w.addWidget(new ProgressBar());
  bar.setGeometry(0, 0, 200, 27);
  EXPECT_EQ(bar.sizeHint(), (Size{0, 27}));
  EXPECT_EQ(bar.sizePolicy().typeV, Fixed);

  // 0 draws only the background.
  {
    VectorImage image;
    w.dispatchPaintEvent(image, *atlas);
    // One command means that neither a fill of zero width nor a text is drawn at 0.
    ASSERT_EQ(image.commands().size(), 1u);
    EXPECT_EQ(ZorvaTest::rectOf(image.commands()[0]), (Rect{0, 0, 200, 27}));
  }

  // A repaint only on a change; NaN always counts as one.
  w.takeRepaintRequest();
  // The bar starts at 0, so setting 0 is no change. takeRepaintRequest() also clears the request,
  // so each check sees just the setValue before it.
  bar.setValue(0.f);
  EXPECT_FALSE(w.takeRepaintRequest());
  bar.setValue(0.5f);
  EXPECT_TRUE(w.takeRepaintRequest());
  bar.setValue(0.5f);
  EXPECT_FALSE(w.takeRepaintRequest());
  bar.setValue(std::nanf(""));
  EXPECT_TRUE(w.takeRepaintRequest());
  // NaN is unequal even to itself, so a second NaN still compares as a change and asks for a
  // repaint.
  bar.setValue(std::nanf(""));
  EXPECT_TRUE(w.takeRepaintRequest());

  bar.setValue(0.5f);
  Pixmap p = renderWindow(w, "progress-bar-50");
  // Half of 200 pixels is 100, so x = 20 lies in the filled part and x = 180 in the background.
  EXPECT_EQ(px(p, 20, 3), (ZorvaTest::Rgba{230, 89, 18, 255}));
  EXPECT_EQ(px(p, 180, 3), (ZorvaTest::Rgba{26, 26, 26, 255}));
  VectorImage image;
  w.dispatchPaintEvent(image, *atlas);
  // Guards the index 1 below: command 0 is the background and command 1 the fill, here 200 * 0.5 =
  // 100 pixels wide.
  ASSERT_GE(image.commands().size(), 2u);
  EXPECT_EQ(ZorvaTest::rectOf(image.commands()[1]), (Rect{0, 0, 100, 27}));
  // The text is searched for among all commands, so its place in the drawing order is left open.
  bool printed = false;
  for(const auto& c : image.commands())
    printed = printed || (c.kind == VectorImage::CommandKind::Text && c.text == "50 %");
  EXPECT_TRUE(printed);
}

}
