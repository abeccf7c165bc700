// The importer's walls, held in the importer itself: the real zorva-mesh-importer for what can be
// seen from outside (its filter, its timer, its process group, what it reads), and the tests'
// build of the same main.cpp (zorva-mesh-importer-probe) for one forbidden action at a time
// inside a process the importer's own code has confined.

#include "app/crashhandler.h"
#include "app/environment.h"
#include "paint/import/importerconfinement.h"
#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"
#include "paint/meshimportprocess.h"
#include "platform/os/process.h"
#include "tests/app/tempdir.h"
#include "tests/eventually.h"
#include "tests/paint/importrun.h"
#include "tests/paint/logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;
using ZorvaTest::LogCapture;

namespace {

constexpr uint64_t Cap = uint64_t(1) << 30;

MeshImportProcess::Options probeImporter() { return MeshImportProcess::Options{ZORVA_IMPORTER_PROBE, Cap}; }

// The fields of /proc/<pid>/status, by name.
std::string statusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for(std::string line; std::getline(in, line);)
    if(line.rfind(name + ":", 0) == 0) {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  return {};
}

// Whether the process has ended: gone, or a zombie left for its parent to reap.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string   stat;
  if(!std::getline(in, stat))
    return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

// The probe's answer to one action, read as the program reads a reply, within a deadline.
struct ProbeAnswer {
    std::string                                 said;
    std::optional<Tempest::HelperProcess::Exit> exit;
};

ProbeAnswer runProbe(const fs::path& file, const std::vector<std::string>& environment = {}) {
  Tempest::HelperProcess child({ZORVA_IMPORTER_PROBE, file.string(), std::to_string(Cap), std::to_string(::getpid())},
                               environment);
  if(!child.started())
    return {"not started", std::nullopt};
  const auto                        giveUp = Clock::now() + ZorvaTest::ImportDeadline;
  const ImportReply::Reader::Source source = [&](void* dst, size_t n) {
    char* p = static_cast<char*>(dst);
    while(n > 0) {
      const ssize_t got = child.read(p, n, 100);
      if(got == 0 || Clock::now() > giveUp)
        return false;
      if(got > 0)
        p += got, n -= size_t(got);
    }
    return true;
  };
  ImportReply::Reader               reader(source, Cap);
  const ImportReply::Reader::Answer answer = reader.read({});
  ProbeAnswer                       out{answer.text, std::nullopt};
  if(answer.status != ImportReply::Reader::Answer::Refused)
    out.said = "no answer (" + answer.text + ")";
  out.exit = child.reap(int(std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count()));
  return out;
}

class ImporterConfinementTest : public ::testing::Test {
  protected:
    void SetUp() override {
      fs::create_directory(tmp / "mesh");
      fs::create_directory(tmp / "outside");
      std::ofstream(tmp / "mesh" / "victim") << "kept";
      std::ofstream(tmp / "outside" / "secret") << "secret";
      fs::create_symlink("../outside/secret", tmp / "mesh" / "escape");
    }
    fs::path write(const std::string& name, const std::string& content) {
      const fs::path path = tmp / "mesh" / name;
      std::ofstream(path, std::ios::binary) << content;
      return path;
    }
    fs::path probeFile(const std::string& instructions) { return write("probe.obj", "# probe " + instructions + "\n"); }

    TempDir tmp;
};

// The real importer, held while it answers (its reply fills a pipe of one page that nobody
// reads): confined by its filter for good, watched by its timer, alone in its process group.
TEST_F(ImporterConfinementTest, TheRunningRealImporterIsConfinedWatchedAndInAGroupOfItsOwn) {
  const fs::path         file = write("grid.obj", ZorvaTest::gridObj(40));
  Tempest::HelperProcess importer({MeshImportProcess::Options::standard().program.string(), file.string(),
                                   std::to_string(Cap), std::to_string(::getpid())},
                                  {}, 4096);
  ASSERT_TRUE(importer.started());
  // The signature comes before the confinement; the next record (progress, a log line, the mesh)
  // after it.
  std::string head;
  const auto  giveUp = Clock::now() + ZorvaTest::ImportDeadline;
  while(head.size() < sizeof ImportReply::Signature + 1 && Clock::now() < giveUp) {
    char          c   = 0;
    const ssize_t got = importer.read(&c, 1, 100);
    ASSERT_NE(got, 0) << "the importer ended early: " << head.size() << " bytes";
    if(got > 0)
      head += c;
  }
  ASSERT_EQ(head.size(), sizeof ImportReply::Signature + 1) << "no record in time";
  EXPECT_NE(uint8_t(head.back()), ImportReply::RefusalTag);
  const pid_t pid = importer.id();
  EXPECT_EQ(statusField(pid, "Seccomp"), "2");
  EXPECT_EQ(statusField(pid, "NoNewPrivs"), "1");
  // The watchdog's timer: SIGALRM caught, never blocked.
  const unsigned long long alarm = 1ull << (SIGALRM - 1);
  EXPECT_NE(std::stoull(statusField(pid, "SigCgt"), nullptr, 16) & alarm, 0u);
  EXPECT_EQ(std::stoull(statusField(pid, "SigBlk"), nullptr, 16) & alarm, 0u);
  EXPECT_EQ(statusField(pid, "NSpgid"), std::to_string(pid));
  importer.kill();
}

// One forbidden action per importer, alone, in the process the importer's own code confined,
// and beside them what a read needs. EPERM is the filter's answer, EACCES the read limit's
// (which also refuses a signal to a process outside the importer, with EPERM: the rows of
// another process's signals fail only when both walls are down).
TEST_F(ImporterConfinementTest, EachForbiddenActionIsRefusedAlone) {
  const std::string refused = std::to_string(EPERM), outOfReach = std::to_string(EACCES);
  struct Row {
      const char* action;
      std::string errorNumber;
  };
  const Row rows[] = {
      // What a read needs.
      {"read", "0"},
      {"system-library", "0"},
      {"thread", "0"},
      {"descriptor-flags", "0"},
      // Files: nothing created, written, cut, removed or renamed.
      {"create", refused},
      {"create-without-write-flag", refused},
      {"write", refused},
      {"read-write", refused},
      {"truncate", refused},
      {"append", refused},
      {"remove", refused},
      {"rename", refused},
      {"folder", refused},
      // Reads beyond the mesh's folder.
      {"outside-read", outOfReach},
      {"parent-memory", outOfReach},
      {"parent-environment", outOfReach},
      {"outside-through-link", outOfReach},
      {"outside-through-own-proc", outOfReach},
      // A descriptor's owner, signal, lease, notification and locks.
      {"owner", refused},
      {"owner-of-the-group", refused},
      {"owner-wide", refused},
      {"owner-extended", refused},
      {"signal", refused},
      {"asynchronous", refused},
      {"lease", refused},
      {"notify", refused},
      {"lock", refused},
      {"open-file-lock", refused},
      // Sockets, programs, processes, other processes' signals, the parent-death signal.
      {"socket", refused},
      {"network", refused},
      {"program", refused},
      {"process", refused},
      {"kill-parent", refused},
      {"kill-wide", refused},
      {"kill-own-group", refused},
      {"kill-every-process", refused},
      {"thread-kill-parent", refused},
      {"queue-signal-parent", refused},
      {"pidfd-signal-parent", refused},
      {"outlive", refused},
      {"outlive-wide", refused},
  };
  for(const Row& row : rows) {
    SCOPED_TRACE(row.action);
    const ProbeAnswer answer = runProbe(probeFile(row.action));
    EXPECT_EQ(answer.said, row.errorNumber);
    ASSERT_TRUE(answer.exit.has_value()) << "the importer did not end";
    EXPECT_EQ(answer.exit->signal, 0);
    EXPECT_EQ(answer.exit->exitCode, 0);
    std::string kept;
    std::ifstream(tmp / "mesh" / "victim") >> kept;
    EXPECT_EQ(kept, "kept");
    EXPECT_FALSE(fs::exists(tmp / "mesh" / "created"));
  }
}

// A mesh straight in the user's home folder opens the mesh and the material libraries beside it
// to the importer, not the home's other files; elsewhere the mesh's whole folder.
TEST_F(ImporterConfinementTest, AMeshInTheHomeFolderOpensOnlyItselfAndItsMaterialLibraries) {
  std::ofstream(tmp / "mesh" / "beside.mtl") << "newmtl stone\n";
  const std::string home = "HOME=" + (tmp / "mesh").string(), elsewhere = "HOME=" + (tmp / "outside").string();
  const std::string outOfReach = std::to_string(EACCES);
  struct Row {
      const char* action;
      std::string home, errorNumber;
  };
  const Row rows[] = {
      {"read", home, outOfReach},
      {"read-material-library", home, "0"},
      {"read", elsewhere, "0"},
      {"read-material-library", elsewhere, "0"},
  };
  for(const Row& row : rows) {
    SCOPED_TRACE(std::string(row.action) + " with " + row.home);
    EXPECT_EQ(runProbe(probeFile(row.action), {row.home}).said, row.errorNumber);
  }
}

// Counts the signals a descriptor's owner would be sent.
std::atomic<int> signalsReceived = 0;
void             countSignal(int) { ++signalsReceived; }

// An owner and a signal set on a pipe, O_ASYNC, then a write: the program, the owner asked for,
// receives nothing.
TEST_F(ImporterConfinementTest, NoSignalOfADescriptorReachesTheProgram) {
  struct sigaction count = {}, oldIo = {}, oldUsr2 = {};
  count.sa_handler = countSignal;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(::sigaction(SIGIO, &count, &oldIo), 0);
  ASSERT_EQ(::sigaction(SIGUSR2, &count, &oldUsr2), 0);
  signalsReceived           = 0;
  const ProbeAnswer answer  = runProbe(probeFile("owner-and-signal"));
  const std::string refused = std::to_string(EPERM);
  EXPECT_EQ(answer.said, "owner " + refused + " signal " + refused + " asynchronous " + refused);
  ASSERT_TRUE(answer.exit.has_value());
  EXPECT_EQ(signalsReceived.load(), 0);
  ::sigaction(SIGIO, &oldIo, nullptr);
  ::sigaction(SIGUSR2, &oldUsr2, nullptr);
}

// An OBJ's material library is read beside the mesh (or below it), never outside its folder.
TEST_F(ImporterConfinementTest, TheRealImporterReadsBesideTheMeshAndNowhereElse) {
  const std::string mtl = "newmtl secret_stone\nKd 1 0 0\n";
  // Named by the library only: no face uses it, so only a library read makes it a material.
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n";
  std::ofstream(tmp / "mesh" / "beside.mtl") << mtl;
  std::ofstream(tmp / "outside" / "outside.mtl") << mtl;
  const auto materials = [&](const std::string& library) {
    const ImportedMesh mesh = ZorvaTest::importWithin(write("quad.obj", "mtllib " + library + "\n" + quad),
                                                      MeshImportProcess::Options::standard());
    return mesh.materials;
  };
  const auto named = [](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), "secret_stone") != names.end();
  };
  EXPECT_TRUE(named(materials("beside.mtl")));
  EXPECT_FALSE(named(materials("../outside/outside.mtl")));
  // A mesh straight in the home folder still reads the material library beside it.
  const std::string ownHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::setenv("HOME", (tmp / "mesh").c_str(), 1);
  EXPECT_TRUE(named(materials("beside.mtl")));
  ::setenv("HOME", ownHome.c_str(), 1);
}

// Where the kernel has no Landlock, the importer still reads (confined by its filter), and the
// log says once in the program's run that its reads are not limited.
TEST_F(ImporterConfinementTest, WithoutLandlockTheLogSaysOnceThatReadsAreNotLimited) {
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n";
  LogCapture        log;
  EXPECT_EQ(ZorvaTest::outcome(write("limited.obj", "# probe import\n" + quad), probeImporter()),
            "mesh: 1 chunks, 1 triangles");
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  for(int i = 0; i < 2; ++i)
    EXPECT_EQ(ZorvaTest::outcome(write("unlimited.obj", "# probe import no-landlock\n" + quad), probeImporter()),
              "mesh: 1 chunks, 1 triangles");
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), std::string("[I] ") + ImporterConfinement::ReadsNotLimited),
            1);
}

// What the importer writes on its error output reaches the program's log under its name, not
// the program's own error output.
TEST_F(ImporterConfinementTest, TheImportersErrorOutputGoesToTheLogUnderItsName) {
  LogCapture log;
  EXPECT_EQ(ZorvaTest::outcome(probeFile("error-output"), probeImporter()), "0");
  EXPECT_TRUE(log.has("[E] zorva-mesh-importer: probe: a line on the error output"))
      << ::testing::PrintToString(log.lines);
}

// The exit status of a child of the test, once it has ended within a minute.
std::optional<int> reap(pid_t pid) {
  int        status = 0;
  const auto since  = Clock::now();
  while(Clock::now() - since < std::chrono::seconds(60)) {
    if(::waitpid(pid, &status, WNOHANG) == pid)
      return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

// A program of the test's own: a child that starts the probe on `file` (held in a pause once
// confined) and tells the test its importer's id. The test is the subreaper of the orphans, so
// that it sees the importer end whoever would reap it.
class HeldImporter {
  public:
    enum Kind {
      Probe,       // the probe, pausing once confined
      StoppedReal, // the real importer, stopped once confined (its answer fills a pipe of a page)
    };

    HeldImporter(const fs::path& file, bool crashHandler, Kind kind = Probe) {
      int fds[2];
      if(::pipe(fds) != 0)
        return;
      program = ::fork();
      if(program == 0) {
        ::close(fds[0]);
        if(crashHandler) {
          initEnvironment();
          CrashHandler::install();
          // A thread that does not answer the report's capture of its stack, as a thread stuck
          // in a driver: the report then takes CaptureTimeoutMs at least, as a real program's
          // report takes seconds.
          std::thread([] {
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for(;;)
              ::pause();
          }).detach();
        }
        const std::string binary =
            kind == Probe ? std::string(ZORVA_IMPORTER_PROBE) : MeshImportProcess::Options::standard().program.string();
        Tempest::HelperProcess child({binary, file.string(), std::to_string(Cap), std::to_string(::getpid())}, {},
                                     4096);
        // Once its first record is out, the importer is confined.
        char head[sizeof ImportReply::Signature + 1];
        for(size_t got = 0; got < sizeof head;) {
          const ssize_t n = child.read(head + got, sizeof head - got, 60000);
          if(n <= 0)
            ::_exit(3);
          got += size_t(n);
        }
        const pid_t pid = child.id();
        if(kind == StoppedReal && ::kill(pid, SIGSTOP) != 0)
          ::_exit(5);
        if(::write(fds[1], &pid, sizeof pid) != sizeof pid)
          ::_exit(4);
        for(;;)
          ::pause();
      }
      ::close(fds[1]);
      if(::read(fds[0], &importer, sizeof importer) != sizeof importer)
        importer = 0;
      ::close(fds[0]);
    }
    ~HeldImporter() {
      if(importer > 0 && !reaped) {
        ::kill(importer, SIGKILL);
        ::waitpid(importer, nullptr, 0);
      }
      if(program > 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
      }
    }
    HeldImporter(const HeldImporter&)            = delete;
    HeldImporter& operator=(const HeldImporter&) = delete;

    bool started() const { return importer > 0; }

    // How long after `since` the importer had ended (a zombie or gone), within `limit`.
    std::optional<Clock::duration> endedWithin(Clock::time_point since, Clock::duration limit) {
      while(Clock::now() - since < limit) {
        if(ended(importer))
          return Clock::now() - since;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return std::nullopt;
    }
    // The program's end, then the importer's (orphaned, the test's to reap), within a minute.
    std::optional<int> programStatus() {
      const std::optional<int> status = reap(program);
      if(status)
        program = 0;
      return status;
    }
    std::optional<int> importerStatus() {
      const std::optional<int> status = reap(importer);
      reaped                          = status.has_value();
      return status;
    }

    pid_t program = 0, importer = 0;
    bool  reaped = false;
};

class Subreaper {
  public:
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// The parent-death signal and the parent check, each alone, end the importer within a second
// of its program's SIGKILL; each is known by how the importer ended (SIGKILL, or exit 87).
// Without either, the importer outlives its program, which the test tells apart.
TEST_F(ImporterConfinementTest, EachGuardAloneEndsTheImporterWithItsProgram) {
  const Subreaper subreaper;
  struct Row {
      const char* guard;
      int         signal, exitCode;
  };
  const Row rows[] = {
      {"death-signal-only", SIGKILL, -1},
      {"parent-check-only", 0, ImporterWatchdog::ProgramGoneExit},
  };
  for(const Row& row : rows) {
    SCOPED_TRACE(row.guard);
    HeldImporter held(probeFile(std::string("hang ") + row.guard), false);
    ASSERT_TRUE(held.started());
    const auto killed = Clock::now();
    ::kill(held.program, SIGKILL);
    ASSERT_TRUE(held.programStatus().has_value());
    const auto outlived = held.endedWithin(killed, std::chrono::seconds(1));
    EXPECT_TRUE(outlived.has_value()) << "the importer still runs a second after its program was killed";
    if(!outlived)
      continue; // the holder ends it
    const std::optional<int> status = held.importerStatus();
    ASSERT_TRUE(status.has_value());
    if(row.signal != 0)
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.signal) << *status;
    else
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == row.exitCode) << *status;
  }
}

// The real importer's own parent-death signal: stopped, it neither looks at its parent nor
// writes to the pipe its program left, and only a SIGKILL ends it; the kernel sends it when the
// program is killed.
TEST_F(ImporterConfinementTest, TheRealImportersDeathSignalEndsItStoppedWithItsProgram) {
  const Subreaper subreaper;
  HeldImporter    held(write("grid.obj", ZorvaTest::gridObj(40)), false, HeldImporter::StoppedReal);
  ASSERT_TRUE(held.started());
  ASSERT_TRUE(TestEnv::eventually([&] { return statusField(held.importer, "State").starts_with("T"); }))
      << "the importer did not stop";
  const auto killed = Clock::now();
  ::kill(held.program, SIGKILL);
  ASSERT_TRUE(held.programStatus().has_value());
  ASSERT_TRUE(held.endedWithin(killed, std::chrono::seconds(1)).has_value())
      << "the stopped importer still exists a second after its program was killed";
  const std::optional<int> status = held.importerStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
}

// A crashing program ends its importer before it spends seconds on its crash report.
TEST_F(ImporterConfinementTest, ACrashingProgramsImporterIsGoneWithinASecond) {
  const Subreaper subreaper;
  const TempDir   userData;
  ::setenv("XDG_DATA_HOME", userData.path().c_str(), 1);
  for(const int signal : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    HeldImporter held(probeFile("hang"), true);
    ASSERT_TRUE(held.started());
    const auto crashed = Clock::now();
    ::kill(held.program, signal);
    const auto outlived = held.endedWithin(crashed, std::chrono::seconds(1));
    EXPECT_TRUE(outlived.has_value()) << "the importer still runs a second after its program crashed";
    const std::optional<int> program = held.programStatus();
    ASSERT_TRUE(program.has_value());
    EXPECT_TRUE(WIFSIGNALED(*program) && WTERMSIG(*program) == signal) << *program;
    held.importerStatus();
  }
  ::unsetenv("XDG_DATA_HOME");
}

}
