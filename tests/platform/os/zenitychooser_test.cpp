#include "platform/core/application.h"
#include "platform/core/timer.h"
#include "platform/os/process.h"
#include "platform/os/zenitychooser.h"

#include "fakeprogram.h"
#include "tests/childdeadline.h"
#include "tests/eventually.h"
#include "tests/prerequisite.h"
#include "tests/privatedisplay.h"

#include <csignal>
#include <cstdlib>
#include <future>

using namespace Tempest;
using ZorvaTest::onPath;
using ZorvaTest::PrivateDisplay;
namespace fs = std::filesystem;

TEST(ZenityChooser, PatternsMatchAnyCaseAndStarDotStarMatchesEverything) {
  const std::pair<const char*, const char*> cases[] = {
      {"*.png", "*.[pP][nN][gG]"},
      {"*.3ds", "*.3[dD][sS]"},
      {"*.*", "*"},
      {"*.png;*.jpg", "*.[pP][nN][gG] *.[jJ][pP][gG]"},
      {" *.tga ; ", "*.[tT][gG][aA]"},
  };
  for(const auto& [in, out] : cases)
    EXPECT_EQ(ZenityChooser::zenityPatterns(in), out) << in;
}

TEST(ZenityChooser, ArgumentsAndAnswers) {
  const std::vector<FileFilter> filters = {{"Png  image (*.png)", "*.png"}, {"All Files (*.*)", "*.*"}};
  struct Case {
      const char*           name;
      bool                  multi;
      std::string           answer;
      int                   exitCode;
      std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {"single", false, "/data/a b.png\n", 0, {"/data/a b.png"}},
      {"multiple in dialog order",
       true,
       "/x/3.png\x1f/x/1.png\x1f/x/2 | two.png\n",
       0,
       {"/x/3.png", "/x/1.png", "/x/2 | two.png"}},
      {"cancel", true, "", 1, {}},
      {"dialog failure", false, "/data/a.png\n", 255, {}},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir    dir;
    ZenityChooser chooser(writeFakeProgram(dir.path, c.answer, c.exitCode).string());
    EXPECT_EQ(chooser.openFiles(filters, c.multi), c.expected);

    std::vector<std::string> expectedArgs = {"--file-selection", "--title=Open"};
    if(c.multi) {
      expectedArgs.push_back("--multiple");
      expectedArgs.push_back("--separator=\x1f");
    }
    expectedArgs.push_back("--file-filter=Png  image (*.png) | *.[pP][nN][gG]");
    expectedArgs.push_back("--file-filter=All Files (*.*) | *");
    EXPECT_EQ(recordedArguments(dir.path), expectedArgs);
  }
}

TEST(ZenityChooser, FolderPicker) {
  ScratchDir    dir;
  ZenityChooser chooser(writeFakeProgram(dir.path, "/home/ann/projects\n", 0).string());
  EXPECT_EQ(chooser.pickFolder(), fs::path("/home/ann/projects"));
  EXPECT_EQ(recordedArguments(dir.path),
            (std::vector<std::string>{"--file-selection", "--title=Select Folder", "--directory"}));

  ZenityChooser cancelled(writeFakeProgram(dir.path, "", 1).string());
  EXPECT_EQ(cancelled.pickFolder(), fs::path());
}

TEST(ZenityChooser, DialogsStayAboveTheirOwnerWindow) {
  const std::vector<FileFilter> filters = {{"Project (*.rpro)", "*.rpro"}};
  ScratchDir                    dir;
  ZenityChooser                 chooser(writeFakeProgram(dir.path, "/p/P.rpro\n", 0).string());
  chooser.setOwner(4194306);
  EXPECT_EQ(chooser.openFiles(filters, false), std::vector<fs::path>{"/p/P.rpro"});
  EXPECT_EQ(recordedArguments(dir.path),
            (std::vector<std::string>{"--file-selection", "--title=Open", "--attach=4194306",
                                      "--file-filter=Project (*.rpro) | *.[rR][pP][rR][oO]"}));
  chooser.pickFolder();
  EXPECT_EQ(recordedArguments(dir.path),
            (std::vector<std::string>{"--file-selection", "--title=Select Folder", "--directory", "--attach=4194306"}));
}

TEST(ZenityChooser, MissingProgramGivesNothing) {
  ZenityChooser    chooser("/nonexistent/zorva/zenity");
  const FileFilter filter{"All Files (*.*)", "*.*"};
  EXPECT_TRUE(chooser.openFiles({&filter, 1}, true).empty());
  EXPECT_EQ(chooser.pickFolder(), fs::path());
}

namespace {

// A dialog stand-in that answers once the file `go` appears (never, when it does not) and
// records its process id.
fs::path writeWaitingDialog(const fs::path& dir, const std::string& answer) {
  const auto program = dir / "zenity";
  std::ofstream(program) << "#!/bin/sh\n"
                         << "echo $$ > '" << (dir / "pid").string() << "'\n"
                         << "while [ ! -e '" << (dir / "go").string() << "' ]; do sleep 0.02; done\n"
                         << "printf '%s\\n' '" << answer << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

pid_t recordedPid(const fs::path& dir) {
  pid_t pid = -1;
  std::ifstream(dir / "pid") >> pid;
  return pid;
}

}

// On the event loop's thread a dialog keeps the loop running: timers fire while it is open, and
// its answer is taken once it comes.
TEST(ZenityChooser, TheEventLoopRunsWhileADialogIsOpen) {
  ScratchDir       dir;
  Application      app;
  ZenityChooser    chooser(writeWaitingDialog(dir.path, "/p/chosen.png").string());
  const FileFilter filter{"All Files (*.*)", "*.*"};
  int              turns = 0;
  Timer            ticker;
  ticker.timeout.connect([&] {
    // The dialog answers only after the loop has run for a while.
    if(++turns == 5)
      std::ofstream(dir.path / "go") << "";
  });
  ticker.start(5);
  EXPECT_EQ(chooser.openFiles({&filter, 1}, false), std::vector<fs::path>{"/p/chosen.png"});
  EXPECT_GE(turns, 5);
  EXPECT_TRUE(app.isRunning());
}

// A quit request (or a termination signal, which makes one) while a dialog is open ends the
// dialog's process: no answer, and no dialog left on the screen.
TEST(ZenityChooser, AQuitEndsAnOpenDialog) {
  ScratchDir    dir;
  Application   app;
  ZenityChooser chooser(writeWaitingDialog(dir.path, "/p/never.png").string());
  Timer         quit;
  quit.timeout.connect([&] {
    if(recordedPid(dir.path) > 0)
      Application::exit(0);
  });
  quit.start(5);
  EXPECT_EQ(chooser.pickFolder(), fs::path());
  const pid_t dialog = recordedPid(dir.path);
  ASSERT_GT(dialog, 0);
  EXPECT_EQ(::kill(dialog, 0), -1) << "the dialog still runs or was not reaped";
}

namespace {

// A call that does not end (a focus that never comes to `windowfocus --sync`) is ended and
// counts as failed.
bool xdotool(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), "xdotool");
  const ZorvaTest::ChildRun res = ZorvaTest::runWithin(args, std::chrono::seconds(30));
  if(out != nullptr)
    *out = res.out;
  return res.finished && res.exitCode == 0;
}

}

// The real dialog on a private X server: the test types a file name into zenity's
// location field as a user would, and the chooser returns that file.
TEST(ZenityChooser, RealZenityReturnsTheTypedFile) {
  for(const char* tool : {"zenity", "Xvfb", "xdotool"})
    if(!onPath(tool))
      SKIP_OR_FAIL_IN_CI(std::string(tool) + " is not installed");

  ScratchDir dir;
  const auto file = dir.path / "chosen.png";
  std::ofstream(file) << "x";

  // Declared before the display: should the test fail, the display goes first, which ends
  // zenity, and only then does the future wait for the chooser's thread.
  ZenityChooser                      chooser;
  const FileFilter                   filter{"Png  image (*.png)", "*.png"};
  std::future<std::vector<fs::path>> result;
  PrivateDisplay                     display;
  ASSERT_FALSE(display.name.empty()) << display.problem;
  ::setenv("DISPLAY", display.name.c_str(), 1);

  result = std::async(std::launch::async, [&] { return chooser.openFiles({&filter, 1}, false); });

  // Only a mapped window takes the focus; under load the window exists well before that.
  std::string window;
  ASSERT_TRUE(TestEnv::eventually([&] {
    return xdotool({"search", "--onlyvisible", "--name", "^Open$"}, &window) && !window.empty();
  })) << "no dialog appeared";
  window = window.substr(0, window.find('\n'));

  // The first '/' opens the location field; give it a moment before the rest.
  EXPECT_TRUE(TestEnv::eventually([&] { return xdotool({"windowfocus", "--sync", window}); }));
  EXPECT_TRUE(xdotool({"type", "/"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(xdotool({"type", "--delay", "30", file.string().substr(1)}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(xdotool({"key", "Return"}));

  ASSERT_EQ(result.wait_for(TestEnv::EventuallyDeadline), std::future_status::ready);
  EXPECT_EQ(result.get(), std::vector<fs::path>{file});
}
