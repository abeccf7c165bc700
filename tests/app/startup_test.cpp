#include "app/graphicsstartup.h"
#include "platform/core/log.h"

#include "tempdir.h"
#include "testhttpserver.h"
#include "tests/childdeadline.h"
#include "tests/eventually.h"
#include "tests/privatedisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream     in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream       in(text);
  for(std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// Waits until the program's log holds the text; false when it never came.
// The bound of a wait for the real program: only a program that never gets there reaches it. A
// whole start-up and shut-down under the sanitizers on a loaded machine can take a minute or
// more, and ctest's own limit (300 s) ends the test in any case.
constexpr std::chrono::seconds ProgramDeadline{240};

bool waitForLogText(const fs::path& logPath, const std::string& text) {
  return TestEnv::eventually([&] { return readFile(logPath).find(text) != std::string::npos; }, ProgramDeadline);
}

// The message part of a log line: after the tag and the "hh:mm:ss " time.
std::string messageOf(const std::string& line) { return line.size() > 13 ? line.substr(13) : std::string(); }

// The real program, started in its own process from a given folder with a private per-user folder.
class ProgramRun {
  public:
    ProgramRun(const fs::path& workDir, const fs::path& dataHome, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv,
               const fs::path&                 program = fs::path(ZORVA_BIN_DIR) / "zorva-materials") {
      // The program opens its window on a server of its own.
      if(display.name.empty())
        throw std::runtime_error(display.problem);
      int errPipe[2];
      if(::pipe(errPipe) != 0)
        throw std::runtime_error("pipe");
      pid = ::fork();
      if(pid == 0) {
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        if(::chdir(workDir.c_str()) != 0)
          ::_exit(126);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("DISPLAY", display.name.c_str(), 1);
        for(auto& e : extraEnv)
          ::putenv(const_cast<char*>(e.c_str()));
        const std::string        exe  = program.string();
        std::vector<const char*> argv = {exe.c_str()};
        for(auto& a : args)
          argv.push_back(a.c_str());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
      }
      ::close(errPipe[1]);
      errFd = errPipe[0];
    }
    ~ProgramRun() {
      if(pid > 0 && !finished) {
        ::kill(pid, SIGKILL);
        ZorvaTest::reapWithin(pid);
      }
      ::close(errFd);
    }

    // Exit code, or -signal; -1000 when the program did not end within the time. Its error output
    // is read meanwhile, so that a program writing much of it is never held on a full pipe.
    int wait(std::chrono::seconds limit = ProgramDeadline) {
      const auto end = std::chrono::steady_clock::now() + limit;
      while(std::chrono::steady_clock::now() < end) {
        int status = 0;
        if(::waitpid(pid, &status, WNOHANG) == pid) {
          finished = true;
          readErr();
          return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        // An error output already ended (closed before the program exits) answers at once.
        if(ZorvaTest::readWithin(errFd, errText, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)))
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return -1000;
    }

    void        signal(int sig) const { ::kill(pid, sig); }
    pid_t       id() const { return pid; }
    std::string stderrText() const { return errText; }

  private:
    // The rest of the error output of the ended program. Something it started (the mesh importer,
    // a helper of the display library) may still hold the pipe: what came within the bound is
    // all there is.
    void readErr() {
      if(!ZorvaTest::readWithin(errFd, errText, std::chrono::steady_clock::now() + std::chrono::seconds(10)))
        errText += "\n(the error output was still open 10 s after the program ended)\n";
    }

    ZorvaTest::PrivateDisplay display;
    pid_t                     pid      = -1;
    int                       errFd    = -1;
    bool                      finished = false;
    std::string               errText;
};

// A user project "proj/p.rpro" with its folders, below the given folder.
void makeProject(const fs::path& dir) {
  for(auto sub : {"nodes", "masks", "materials", "meshes"})
    fs::create_directories(dir / "proj" / sub);
  std::ofstream(dir / "proj" / "p.rpro") << "{}";
}

const std::vector<std::string> vulkanEnv = {"ZORVA_VULKAN_VALIDATION=1",
                                            "http_proxy=", "HTTP_PROXY=", "ALL_PROXY=", "all_proxy="};

// The program on a user project whose paint mesh "robot.dmat" (the standard library's shader
// ball) opens at start, with no web service to talk to.
struct DocumentAtStart {
    TempDir    dataHome, work;
    ProgramRun run;
    fs::path   logPath = dataHome.path() / "ZorvaMaterials" / "log.txt";

    DocumentAtStart() : run(makeWork(work.path()), dataHome.path(), {"proj/p.rpro"}, serviceClosed()) {}

    static const fs::path& makeWork(const fs::path& dir) {
      makeProject(dir);
      std::ofstream(dir / "proj" / "p.rpro") << R"({"files":["p:meshes/robot.dmat"]})";
      fs::copy_file(fs::path(ZORVA_BIN_DIR) / "stdlib/meshes/shaderball.dmat", dir / "proj/meshes/robot.dmat");
      return dir;
    }
    static std::vector<std::string> serviceClosed() {
      std::vector<std::string> env = vulkanEnv;
      env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
      return env;
    }
};

}

TEST(Startup, RunsInOrderOpensProjectsTalksToTheServiceAndShutsDownInReverse) {
  TempDir        dataHome, work;
  TestHttpServer server(
      [](const TestHttpServer::Request&) {
        return TestHttpServer::Reply{200, "{}"};
      },
      8, std::chrono::seconds(60));
  makeProject(work.path());

  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_EXIT_AFTER_MS=1500");
  env.push_back("ZORVA_SERVICE_URL=" + server.url());
  ProgramRun run(work.path(), dataHome.path(), {"-vk", "proj/p.rpro"}, env);
  ASSERT_EQ(run.wait(), 0) << run.stderrText();

  const auto log = lines(readFile(dataHome.path() / "ZorvaMaterials" / "log.txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(messageOf(log[0]), "Zorva Materials version: 0.18 [Beta]. build: 51");
  EXPECT_EQ(log[0].rfind("[D] ", 0), 0u);

  std::vector<std::string> messages;
  for(auto& l : log)
    messages.push_back(messageOf(l));
  auto indexOf = [&](const std::string& prefix) -> ptrdiff_t {
    for(size_t i = 0; i < messages.size(); ++i)
      if(messages[i].rfind(prefix, 0) == 0)
        return ptrdiff_t(i);
    return -1;
  };

  const ptrdiff_t discovered = indexOf("device discovered: ");
  const ptrdiff_t selected   = indexOf("device selected: ");
  ASSERT_GE(discovered, 0);
  ASSERT_GT(selected, discovered);
  if(const char* icd = std::getenv("VK_ICD_FILENAMES"); icd && std::strstr(icd, "lvp_icd")) {
    EXPECT_NE(messages[size_t(selected)].find("llvmpipe"), std::string::npos) << messages[size_t(selected)];
  }
  // The display opens before the device, with only the signal watcher and the watchdog asleep
  // beside the main thread: opening it may fork a helper that starts a session bus, and a child
  // forked beside busy threads can hang on a lock one of them held.
  const ptrdiff_t display = indexOf("start-up: display opened after ");
  ASSERT_GE(display, 0);
  EXPECT_LT(display, discovered);
  const std::string& opened  = messages[size_t(display)];
  const size_t       comma   = opened.rfind(", ");
  const int          threads = comma == std::string::npos ? -1 : std::atoi(opened.c_str() + comma + 2);
  EXPECT_GE(threads, 1) << opened;
  EXPECT_LE(threads, 3) << opened;
  // The resources come after the application object, which follows the device, and before
  // the workspace opens projects.
  const ptrdiff_t resources = indexOf("resources built");
  EXPECT_GT(resources, selected);
  EXPECT_GT(indexOf("project opened: " + (work.path() / "proj/p.rpro").string()), resources);

  // The four workers start with the workspace, producers first, and stop while it closes,
  // consumers first.
  ptrdiff_t previousWorker = resources;
  for(const char* step :
      {"worker started: loader", "worker started: baker", "worker started: compiler", "worker started: painter"}) {
    const ptrdiff_t at = indexOf(step);
    EXPECT_GT(at, previousWorker) << step;
    previousWorker = at;
  }
  previousWorker = indexOf("event loop finished: 0");
  for(const char* step : {"worker stopped: painter", "worker stopped: compiler", "worker stopped: baker",
                          "worker stopped: loader", "shutdown: workspace closed"}) {
    const ptrdiff_t at = indexOf(step);
    EXPECT_GT(at, previousWorker) << step;
    previousWorker = at;
  }

  const std::vector<std::string> shutdown = {
      "event loop finished: 0",           "shutdown: network stopped",       "shutdown: workspace closed",
      "shutdown: resources destroyed",    "shutdown: application destroyed", "shutdown: device destroyed",
      "shutdown: graphics api destroyed", "shutdown: options destroyed",     "shutdown: settings destroyed"};
  ptrdiff_t previous = selected;
  for(auto& step : shutdown) {
    const ptrdiff_t at = indexOf(step);
    EXPECT_GT(at, previous) << step;
    previous = at;
  }
  for(auto& m : messages)
    EXPECT_EQ(m.find("validation"), std::string::npos) << m;

  bool startupNotice = false;
  for(auto& r : server.requests())
    startupNotice |= r.method == "POST" && r.path == "/api/v1/app/startup";
  EXPECT_TRUE(startupNotice);
}

TEST(Startup, MissingStandardLibraryEndsWithAMessageNotACrash) {
  TempDir                  dataHome, work;
  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
  ProgramRun run(work.path(), dataHome.path(), {"-std", "missing/std.rpro"}, env);
  const int  code = run.wait();
  EXPECT_EQ(code, 2) << run.stderrText();
  EXPECT_NE(run.stderrText().find("unable to open the standard library project"), std::string::npos);
  EXPECT_FALSE(fs::exists(dataHome.path() / "ZorvaMaterials" / "crash")) << "a crash report was written";
}

// The program changes into its own folder at start: a relative per-user folder in the
// environment still means one below the folder it was started in.
TEST(Startup, RelativeHomeAndDataHomeAreTakenFromTheStartFolder) {
  struct Case {
      const char* what;
      const char* dataHome; // XDG_DATA_HOME
      const char* home;     // HOME
      fs::path    logBelowStart;
  };
  const Case cases[] = {
      {"relative XDG_DATA_HOME", "rel/data", nullptr, "rel/data/ZorvaMaterials/log.txt"},
      {"relative HOME without XDG_DATA_HOME", "", "relhome", "relhome/.local/share/ZorvaMaterials/log.txt"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir                  work;
    std::vector<std::string> env = vulkanEnv;
    env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
    if(c.home != nullptr)
      env.push_back(std::string("HOME=") + c.home);
    // Ends early, once the log is open: the standard library is missing.
    ProgramRun run(work.path(), c.dataHome, {"-std", "missing/std.rpro"}, env);
    EXPECT_EQ(run.wait(), 2) << run.stderrText();
    EXPECT_NE(readFile(work.path() / c.logBelowStart).find("Zorva Materials"), std::string::npos);
    const fs::path top = *c.logBelowStart.begin();
    EXPECT_FALSE(fs::exists(fs::path(ZORVA_BIN_DIR) / top)) << "a folder beside the executable";
  }
}

TEST(Startup, MissingDataFileEndsWithAMessageNotACrash) {
  // The program alone in a folder of its own: no data/ beside it.
  TempDir        dataHome, work, install;
  const fs::path program = install.path() / "zorva-materials";
  fs::copy_file(fs::path(ZORVA_BIN_DIR) / "zorva-materials", program);
  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
  ProgramRun run(work.path(), dataHome.path(), {}, env, program);
  const int  code = run.wait();
  EXPECT_EQ(code, 3) << run.stderrText();
  // The interface font is the first data file read.
  EXPECT_NE(run.stderrText().find("data/font/Roboto-Light.ttf"), std::string::npos) << run.stderrText();
  EXPECT_NE(readFile(dataHome.path() / "ZorvaMaterials" / "log.txt").find("unable to build the rendering resources"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dataHome.path() / "ZorvaMaterials" / "crash")) << "a crash report was written";
}

// The time limit of a test run counts from before the window, so that it also ends a run that
// waits in the start dialog.
TEST(Startup, ExitAfterEndsARunWaitingInTheStartDialog) {
  TempDir                  dataHome, work;
  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
  env.push_back("ZORVA_EXIT_AFTER_MS=1500");
  ProgramRun run(work.path(), dataHome.path(), {}, env);
  EXPECT_EQ(run.wait(), 0) << run.stderrText();
  const std::string log = readFile(dataHome.path() / "ZorvaMaterials" / "log.txt");
  EXPECT_NE(log.find("event loop finished: 0"), std::string::npos);
  EXPECT_NE(log.find("shutdown: settings destroyed"), std::string::npos);
}

TEST(Startup, TerminationSignalEndsTheLoopCleanly) {
  TempDir                  dataHome, work;
  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
  ProgramRun run(work.path(), dataHome.path(), {}, env);

  const fs::path logPath = dataHome.path() / "ZorvaMaterials" / "log.txt";
  ASSERT_TRUE(waitForLogText(logPath, "device selected: "));
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait(), 0) << run.stderrText();
  EXPECT_NE(readFile(logPath).find("shutdown: settings destroyed"), std::string::npos);
}

namespace {

// Times each thread of a process gave up the processor of its own accord, by thread id and
// name: each wake-up of a thread's wait counts one.
std::map<std::string, long> voluntarySwitches(pid_t pid) {
  std::map<std::string, long> switches;
  const fs::path              tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code             ec;
  for(const auto& task : fs::directory_iterator(tasks, ec)) {
    std::string name = readFile(task.path() / "comm");
    if(!name.empty() && name.back() == '\n')
      name.pop_back();
    std::ifstream in(task.path() / "status");
    for(std::string line; std::getline(in, line);)
      if(line.rfind("voluntary_ctxt_switches:", 0) == 0)
        switches[task.path().filename().string() + " " + name] = std::stol(line.substr(line.find(':') + 1));
  }
  return switches;
}

}

TEST(Startup, AnIdleProgramSleepsUntilSomethingHappens) {
  TempDir                  dataHome, work;
  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
  ProgramRun run(work.path(), dataHome.path(), {}, env);

  const fs::path logPath = dataHome.path() / "ZorvaMaterials" / "log.txt";
  // Building the resources waits on the GPU many times, and the start-up notice fails against
  // the closed port: measure only once both are over.
  ASSERT_TRUE(waitForLogText(logPath, "resources built"));
  ASSERT_TRUE(waitForLogText(logPath, "network connect failed"));

  // A loop woken by a 10 ms timer would switch about 200 times in two seconds, a watcher polling
  // every 50 ms about 40 times, in every such span. Opening the window and drawing the start
  // dialog's first frames take a while on a busy machine: the first quiet span ends the wait.
  std::map<std::string, long> woken;
  const bool                  quiet = TestEnv::eventually([&] {
    const auto before = voluntarySwitches(run.id());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto after = voluntarySwitches(run.id());
    woken.clear();
    for(const auto& [thread, count] : after)
      if(const auto was = before.find(thread); was != before.end())
        woken[thread] = count - was->second;
    return !woken.empty() && std::all_of(woken.begin(), woken.end(), [](const auto& t) { return t.second < 20; });
  });
  ASSERT_FALSE(woken.empty());
  if(!quiet) {
    for(const auto& [thread, count] : woken) {
      EXPECT_LT(count, 20) << "thread " << thread << " keeps waking while nothing happens";
    }
  }

  run.signal(SIGTERM);
  EXPECT_EQ(run.wait(), 0) << run.stderrText();
}

namespace {

// CPU time of each thread of a process, in clock ticks, by thread id.
std::map<std::string, long> threadTicks(pid_t pid) {
  std::map<std::string, long> ticks;
  const fs::path              tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code             ec;
  for(const auto& task : fs::directory_iterator(tasks, ec)) {
    const std::string stat = readFile(task.path() / "stat");
    // The fields after the name, which is in parentheses and may hold spaces.
    const size_t close = stat.rfind(')');
    if(close == std::string::npos)
      continue;
    std::istringstream       fields(stat.substr(close + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if(f.size() > 12)
      ticks[task.path().filename().string()] = std::stol(f[11]) + std::stol(f[12]);
  }
  return ticks;
}

}

// The four workers started with a user project holding a paint mesh: while nothing is asked
// of them, their threads sleep.
TEST(Startup, OpenProjectWithAPaintMeshLeavesEveryThreadIdle) {
  TempDir dataHome, work;
  makeProject(work.path());
  fs::copy_file(fs::path(ZORVA_BIN_DIR) / "stdlib/meshes/shaderball.dmat", work.path() / "proj/meshes/robot.dmat");
  std::vector<std::string> env = vulkanEnv;
  env.push_back("ZORVA_SERVICE_URL=" + TestHttpServer::closedUrl());
  ProgramRun run(work.path(), dataHome.path(), {"proj/p.rpro"}, env);

  const fs::path logPath = dataHome.path() / "ZorvaMaterials" / "log.txt";
  ASSERT_TRUE(waitForLogText(logPath, "project opened: "));
  ASSERT_NE(readFile(logPath).find("worker started: painter"), std::string::npos);
  // Start-up ends with the first presented frame; what is made on first use comes with it.
  ASSERT_TRUE(waitForLogText(logPath, "first frame presented"));

  // The CPU time of every thread over two seconds, measured again until one span finds them all
  // asleep: on a loaded machine the end of the start-up may reach into the first spans, but a
  // thread spinning over parked jobs uses about every span whole.
  constexpr std::chrono::seconds Span{2};
  const long                     perSecond = ::sysconf(_SC_CLK_TCK);
  std::vector<std::string>       busy;
  const bool                     idle = TestEnv::eventually([&] {
    const auto before = threadTicks(run.id());
    std::this_thread::sleep_for(Span);
    const auto after = threadTicks(run.id());
    busy.clear();
    for(const auto& [tid, ticks] : after) {
      const auto was  = before.find(tid);
      const long used = ticks - (was == before.end() ? 0 : was->second);
      if(double(used) / double(perSecond) >= 0.05 * double(Span.count()))
        busy.push_back(tid);
    }
    return !before.empty() && busy.empty();
  });
  EXPECT_TRUE(idle) << "threads that stay busy: " << ::testing::PrintToString(busy);

  run.signal(SIGTERM);
  EXPECT_EQ(run.wait(), 0) << run.stderrText();
  EXPECT_EQ(readFile(logPath).find("validation"), std::string::npos);
}

// The heap's work settings follow the start-up's last large blocks, which the first 3D view makes
// (the environment and the BRDF table): with a paint mesh open at start, the program says that
// it set them. The sanitizers' allocator takes none of them, and the program says that instead.
TEST(Startup, TheHeapsWorkSettingsFollowTheFirst3dView) {
  DocumentAtStart p;
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(waitForLogText(p.logPath, "heap: the allocator in use ignored the work settings"));
#else
  EXPECT_TRUE(waitForLogText(p.logPath, "heap: the work settings are in force"));
#endif
  p.run.signal(SIGTERM);
  EXPECT_EQ(p.run.wait(), 0) << p.run.stderrText();
}

// With a document open at start, the window's first frame reaches the screen before the document
// opens in its editor, whose opening posts its composition: the frame never waits behind that
// composition on the GPU's one queue, and the composition still comes.
TEST(Startup, TheFirstFrameComesBeforeTheOpenDocumentIsComposed) {
  DocumentAtStart p;
  ASSERT_TRUE(waitForLogText(p.logPath, "full composing: robot.dmat - OK")) << readFile(p.logPath);
  const std::string log       = readFile(p.logPath);
  const size_t      frame     = log.find("first frame presented");
  const size_t      open      = log.find("open: robot.dmat");
  const size_t      composing = log.find("full composing: robot.dmat");
  ASSERT_NE(frame, std::string::npos) << log;
  ASSERT_NE(open, std::string::npos) << log;
  EXPECT_LT(frame, open) << log;
  EXPECT_LT(frame, composing) << log;
  p.run.signal(SIGTERM);
  EXPECT_EQ(p.run.wait(), 0) << p.run.stderrText();
}

namespace {

struct RedListCase {
    const char* name;
    bool        redListed;
};

class RedList : public ::testing::TestWithParam<RedListCase> {};

}

TEST_P(RedList, ComparesWholeExactNames) {
  const auto& c = GetParam();
  EXPECT_EQ(GraphicsStartup::isRedListed(c.name), c.redListed);

  std::optional<Tempest::AbstractGraphicsApi::Props> chosen{Tempest::AbstractGraphicsApi::Props{}};
  std::strncpy(chosen->name, c.name, sizeof(chosen->name) - 1);
  std::vector<std::string> logged;
  Tempest::Log::setOutputCallback([&](Tempest::Log::Mode, const char* m) { logged.emplace_back(m); });
  EXPECT_EQ(GraphicsStartup::switchesToDirectX12(chosen), c.redListed);
  Tempest::Log::setOutputCallback(nullptr);
  EXPECT_EQ(logged, c.redListed ? std::vector<std::string>{"gpu is in red list - switch to directx12"}
                                : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Names, RedList,
                         ::testing::Values(RedListCase{"AMD Radeon(TM) Graphics", true},
                                           RedListCase{"AMD Radeon(TM) Graphics 2", false},
                                           RedListCase{"amd radeon(tm) graphics", false},
                                           RedListCase{"AMD Radeon(TM)", false}, RedListCase{"", false}));

TEST(RedList, NoChosenDeviceNeverSwitches) { EXPECT_FALSE(GraphicsStartup::switchesToDirectX12(std::nullopt)); }
