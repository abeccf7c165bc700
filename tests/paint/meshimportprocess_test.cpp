// The import in its own process, against a fake importer that fails in every way the real one
// could, and against the real one on the shapes the mesh library misreads or breaks on.

#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"
#include "paint/meshimportprocess.h"
#include "platform/os/process.h"
#include "tests/app/tempdir.h"
#include "tests/paint/importrun.h"
#include "tests/paint/logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using ZorvaTest::LogCapture;
using ZorvaTest::outcome;

namespace {

MeshImportProcess::Options fakeImporter(uint64_t cap = uint64_t(1) << 30) {
  return MeshImportProcess::Options{ZORVA_FAKE_IMPORTER, cap};
}

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A reply's bytes, built field by field.
struct Bytes {
    std::string s;

    Bytes& raw(std::string_view v) {
      s.append(v);
      return *this;
    }
    template <class T>
    Bytes& le(T v) {
      s.append(reinterpret_cast<const char*>(&v), sizeof v);
      return *this;
    }
    Bytes& text(std::string_view t) { return le(uint32_t(t.size())).raw(t); }
    Bytes& signature() { return raw(std::string_view(ImportReply::Signature, sizeof ImportReply::Signature)); }
    // One vertex with the given position and zeros elsewhere.
    Bytes& vertex(float x, float y, float z, float u = 0, float v = 0) {
      const float f[18] = {x, y, z, u, v};
      s.append(reinterpret_cast<const char*>(f), sizeof f);
      return *this;
    }
    // The head of a mesh of one material and one chunk, up to its vertices.
    Bytes& meshHead(uint32_t vertices, uint32_t indices, uint64_t material = 0) {
      return signature()
          .le(ImportReply::MeshTag)
          .le(uint32_t(1))
          .text("stone")
          .le(uint32_t(1))
          .text("rock")
          .le(material)
          .le(vertices)
          .le(indices);
    }
    // A whole mesh of one triangle whose first vertex is (x, 0, 0).
    Bytes& triangle(float x = 0, uint32_t third = 2) {
      return meshHead(3, 3).vertex(x, 0, 0).vertex(1, 0, 0, 1).vertex(0, 1, 0, 0, 1).le(0u).le(1u).le(third);
    }
};

class MeshImportProcessTest : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, const std::string& content) {
      std::ofstream(tmp / name, std::ios::binary) << content;
      return tmp / name;
    }
    fs::path reply(const std::string& name, const std::string& bytes) { return write(name, "reply\n" + bytes); }

    TempDir tmp;
};

TEST_F(MeshImportProcessTest, EveryFailureOfTheImporterIsToldAndTheProgramGoesOn) {
  const std::string failed = MeshImportProcess::Failure;
  const float       nan    = std::numeric_limits<float>::quiet_NaN();
  struct Case {
      const char* what;
      std::string file;
      std::string message;
  };
  const Case cases[] = {
      {"a crash", "crash\n", failed + "the importer stopped (SIGSEGV)"},
      {"an abort", "abort\n", failed + "the importer stopped (SIGABRT)"},
      {"an exit with an error", "exit 3\n", failed + "the importer ended with code 3"},
      {"an exit of its own watch of the memory cap", "exit " + std::to_string(ImporterWatchdog::OverCapExit) + "\n",
       failed + "the importer used more than 1024 MB of memory"},
      {"an exit without a word", "exit 0\n", failed + "the importer's reply was cut short"},
      {"a reply cut in its vertices", "reply\n" + Bytes().meshHead(3, 3).vertex(0, 0, 0).s,
       failed + "the importer's reply was cut short"},
      {"a reply without its end", "reply\n" + Bytes().triangle().s.substr(0, Bytes().triangle().s.size() - 1),
       failed + "the importer's reply was cut short"},
      {"another signature", "reply\nZMIMPRT2",
       failed + "the importer's reply is malformed (it does not begin with the importer's signature)"},
      {"an unknown record", "reply\n" + Bytes().signature().le(uint8_t('Q')).s,
       failed + "the importer's reply is malformed (an unknown record 81)"},
      {"an index past the vertices", "reply\n" + Bytes().triangle(0, 3).le(ImportReply::EndTag).s,
       failed + "the importer's reply is malformed (chunk 1 of 1 refers to vertex 3 of 3)"},
      {"a point that is not a number", "reply\n" + Bytes().triangle(nan).le(ImportReply::EndTag).s,
       failed + "the importer's reply is malformed (chunk 1 of 1: vertex 1 holds a number that is not finite)"},
      {"a material the mesh lacks", "reply\n" + Bytes().meshHead(3, 3, 1).s,
       failed + "the importer's reply is malformed (chunk 1 of 1 names material 1 of 1)"},
      {"indices that are not triangles", "reply\n" + Bytes().meshHead(3, 4).s,
       failed + "the importer's reply is malformed (chunk 1 of 1 has 4 indices, not whole triangles)"},
      {"no chunk", "reply\n" + Bytes().signature().le(ImportReply::MeshTag).le(0u).le(0u).s,
       failed + "the importer's reply is malformed (a mesh without chunks)"},
      {"a text longer than any", "reply\n" + Bytes().signature().le(ImportReply::RefusalTag).le(0xffffffffu).s,
       failed + "the importer's reply is malformed (a text of 4294967295 bytes)"},
      {"more vertices than the memory cap", "reply\n" + Bytes().meshHead(0xfffffff0u, 3).s,
       failed +
           "the importer's reply is malformed (more vertices and indices than the memory allowed to the importer)"},
      {"bytes after the end", "reply\n" + Bytes().triangle().le(ImportReply::EndTag).raw("x").s,
       failed + "the importer's reply is malformed (bytes after its end)"},
      {"a progress outside 0..1", "reply\n" + Bytes().signature().le(ImportReply::ProgressTag).le(2.f).s,
       failed + "the importer's reply is malformed (a progress of 2.000000)"},
      {"a refusal", "reply\n" + Bytes().signature().le(ImportReply::RefusalTag).text("mesh has no UV coordinates").s,
       "mesh has no UV coordinates"},
      {"a whole mesh", "reply\n" + Bytes().triangle().le(ImportReply::EndTag).s, "mesh: 1 chunks, 1 triangles"},
  };
  for(const Case& c : cases)
    EXPECT_EQ(outcome(write("case.obj", c.file), fakeImporter()), c.message) << c.what;
  EXPECT_EQ(outcome(write("case.obj", "exit 0\n"), MeshImportProcess::Options{tmp / "nowhere", 1 << 30}),
            "the mesh importer could not be started (" + (tmp / "nowhere").string() + ")");
}

TEST_F(MeshImportProcessTest, ProgressAndLogLinesReachTheProgram) {
  const std::string bytes = Bytes()
                                .signature()
                                .le(ImportReply::ProgressTag)
                                .le(0.25f)
                                .le(ImportReply::LogTag)
                                .le(uint8_t(1))
                                .text("importer: skip empty chunk")
                                .le(ImportReply::ProgressTag)
                                .le(1.f)
                                .s +
                            Bytes().triangle().le(ImportReply::EndTag).s.substr(sizeof ImportReply::Signature);
  std::vector<float> reports;
  LogCapture         log;
  EXPECT_EQ(outcome(reply("progress.obj", bytes), fakeImporter(),
                    [&](float f) {
                      if(reports.empty() || reports.back() != f)
                        reports.push_back(f);
                      return true;
                    }),
            "mesh: 1 chunks, 1 triangles");
  EXPECT_TRUE(log.has("[E] importer: skip empty chunk"));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2], 0.25f);
  EXPECT_EQ(reports.back(), 1.f);
}

// A cancel, and memory past the cap, end the process at once: it is gone when the call returns.
// The cancel comes from a question asked while the importer is quiet (it reports once, then
// waits); the fake importer gives up by itself at four times the cap. A test that would wait
// forever where the program's watch is broken ends the importer after a while and fails.
TEST_F(MeshImportProcessTest, ACancelOrMemoryPastTheCapEndsTheProcess) {
  struct Case {
      const char* what;
      const char* file;
      uint64_t    cap;
      std::string message;
  };
  const Case cases[] = {
      {"held, then cancelled while quiet", "hang\n", uint64_t(1) << 30, "mesh import cancelled"},
      {"memory without end", "allocate\n", 256 << 20,
       std::string(MeshImportProcess::Failure) + "the importer used more than 256 MB of memory"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path   file    = write("held.obj", c.file);
    const fs::path   pidFile = tmp / "held.obj.pid";
    std::atomic<int> pid     = 0;
    int              asked   = 0; // questions after the progress report arrived
    fs::remove(pidFile);
    const auto readPid = [&] {
      int p = 0;
      if(pid == 0 && fs::exists(pidFile) && (std::ifstream(pidFile) >> p) && p > 0)
        pid = p;
    };
    // Goes on at the report itself, and cancels at the next question: only the quiet importer's
    // watch asks it.
    const auto progress = [&](float f) {
      readPid();
      asked += pid != 0 && f == 0.5f ? 1 : 0;
      return !(c.message == "mesh import cancelled" && asked >= 2);
    };
    std::atomic<bool> done = false;
    std::thread       limit([&] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while(!done && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if(!done && pid != 0)
        ::kill(pid, SIGKILL);
    });
    const std::string got = outcome(file, fakeImporter(c.cap), progress);
    done                  = true;
    limit.join();
    EXPECT_EQ(got, c.message);
    readPid();
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(processGone(pid)) << "the importer " << pid << " still exists";
  }
}

// The program's end, however it comes, ends the importer it started: the importer is run by a
// process of the test's own (a child, which it then kills as the system or a crash would).
// The test takes in the orphans, so that it sees the importer end whoever would reap it.
TEST_F(MeshImportProcessTest, TheImporterEndsWithTheProgramHoweverItEnds) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for(const int signal : {SIGKILL, SIGSEGV}) {
    SCOPED_TRACE(::sigabbrev_np(signal));
    const fs::path file    = write("held.obj", "hang\n");
    const fs::path pidFile = tmp / "held.obj.pid";
    fs::remove(pidFile);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if(program == 0) {
      // As a crash ends the program: by the signal, once its own handler has written its report.
      std::signal(SIGSEGV, SIG_DFL);
      outcome(file, fakeImporter());
      ::_exit(0);
    }
    int        importer = 0;
    const auto started  = std::chrono::steady_clock::now();
    while(importer == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
      std::ifstream(pidFile) >> importer;
      if(importer == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(importer, 0) << "the importer did not start";
    ::kill(program, signal);
    const auto killed = std::chrono::steady_clock::now();
    int        status = 0;
    pid_t      ended  = 0;
    while(ended == 0 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(60)) {
      ended = ::waitpid(program, &status, WNOHANG);
      if(ended == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if(ended == 0) {
      ::kill(program, SIGKILL);
      ::waitpid(program, &status, 0);
    }
    ASSERT_EQ(ended, program) << "the program did not end by its signal within a minute";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    // Orphaned, the importer is the test's child now: reaped here once it has ended.
    bool gone = false;
    while(!gone && std::chrono::steady_clock::now() - killed < std::chrono::seconds(1)) {
      gone = ::waitpid(importer, &status, WNOHANG) == importer;
      if(!gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(gone) << "the importer " << importer << " still runs a second after its program ended";
    if(!gone) {
      ::kill(importer, SIGKILL);
      ::waitpid(importer, &status, 0);
    }
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Unwatched by the program (as when the program is gone), the importer keeps to its memory cap
// on its own, well before the fake importer's own ceiling of four times the cap.
TEST_F(MeshImportProcessTest, TheImporterKeepsToItsMemoryCapOnItsOwn) {
  const fs::path         file = write("greedy.obj", "allocate unwatched\n");
  Tempest::HelperProcess importer(
      {ZORVA_FAKE_IMPORTER, file.string(), std::to_string(256 << 20), std::to_string(::getpid())});
  ASSERT_TRUE(importer.started());
  const auto exit = importer.reap(120000);
  ASSERT_TRUE(exit.has_value()) << "the importer still runs";
  EXPECT_EQ(exit->signal, 0);
  EXPECT_EQ(exit->exitCode, ImporterWatchdog::OverCapExit);
}

// ---- The real importer on what the mesh library misreads or breaks on ----

// A grid of n x n quads (2 n^2 triangles) as STOFF, with texture coordinates.
struct OffGrid {
    std::string              counts;
    std::vector<std::string> vertices, faces;

    explicit OffGrid(int n) {
      for(int y = 0; y <= n; ++y)
        for(int x = 0; x <= n; ++x)
          vertices.push_back(std::to_string(x) + " " + std::to_string(y) + " 0 " + std::to_string(float(x) / n) + " " +
                             std::to_string(float(y) / n));
      for(int y = 0; y < n; ++y)
        for(int x = 0; x < n; ++x) {
          const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
          faces.push_back("3 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d));
          faces.push_back("3 " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c));
        }
      counts = std::to_string(vertices.size()) + " " + std::to_string(faces.size()) + " 0";
    }
    std::string text() const {
      std::string t = "STOFF\n" + counts + "\n";
      for(const auto* lines : {&vertices, &faces})
        for(const std::string& l : *lines)
          t += l + "\n";
      return t;
    }
};

// A line grown to `bytes` with blanks after its words, which changes nothing it says.
std::string grown(std::string line, size_t bytes) {
  line.resize(bytes, ' ');
  return line;
}

TEST_F(MeshImportProcessTest, LinesPastWhatTheLibraryReadsAreRefusedNamingTheLine) {
  const MeshImportProcess::Options importer = MeshImportProcess::Options::standard();
  ASSERT_EQ(outcome(write("grid.off", OffGrid(4).text()), importer), "mesh: 1 chunks, 32 triangles");
  struct Place {
      const char*                           what;
      size_t                                line; // in the file
      std::function<void(OffGrid&, size_t)> grow;
  };
  const Place places[] = {
      {"the counts line", 2, [](OffGrid& g, size_t n) { g.counts = grown(g.counts, n); }},
      {"a vertex", 5, [](OffGrid& g, size_t n) { g.vertices[2] = grown(g.vertices[2], n); }},
      {"a face", 2 + 25 + 4, [](OffGrid& g, size_t n) { g.faces[3] = grown(g.faces[3], n); }},
  };
  for(const Place& p : places)
    for(const size_t bytes : {size_t(4096), size_t(4097), size_t(50000)}) {
      SCOPED_TRACE(std::string(p.what) + " of " + std::to_string(bytes) + " bytes");
      OffGrid grid(4);
      p.grow(grid, bytes);
      const std::string got = outcome(write("long.off", grid.text()), importer);
      if(bytes <= 4096)
        EXPECT_EQ(got, "mesh: 1 chunks, 32 triangles");
      else
        EXPECT_EQ(got.substr(0, got.find(':')), "line " + std::to_string(p.line) + " is " + std::to_string(bytes) +
                                                    " bytes long, more than the 4096 the importer reads of a line");
    }
}

TEST_F(MeshImportProcessTest, ShapesTheLibraryBreaksOnOrMisreadsAreRefused) {
  const MeshImportProcess::Options importer = MeshImportProcess::Options::standard();
  // A disc of 1,200 corners in one polygon, which the library crashes on.
  std::string disc = "STOFF\n1200 1 0\n", face = "1200";
  for(int i = 0; i < 1200; ++i) {
    const double a = 2 * M_PI * i / 1200;
    disc += std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0 " +
            std::to_string(0.5 + 0.5 * std::cos(a)) + " " + std::to_string(0.5 + 0.5 * std::sin(a)) + "\n";
    face += " " + std::to_string(i);
  }
  disc += face + "\n";
  const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nproperty float s\nproperty float t\n";
  const std::string plyBody = "0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n";
  const std::string objUv   = "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
  struct Case {
      const char* file;
      std::string text;
      std::string message;
  };
  const Case cases[] = {
      {"disc.off", disc,
       "line 1203 is " + std::to_string(face.size()) +
           " bytes long, more than the 4096 the importer reads of a line: \"1200 0 1 2 3 4 5 6 7 8 9 10 11 12 13 "
           "14...\""},
      {"twice.ply",
       plyHead +
           "element face 1\nproperty list uchar int vertex_indices\nelement face 1\n"
           "property list uchar int vertex_indices\nend_header\n" +
           plyBody + "3 0 1 2\n",
       "line 11 names the element \"face\" a second time"},
      {"nan.obj", "v nan nan nan\nv 1 0 0\nv 0 1 0\n" + objUv, "vertex 1 is not a finite point"},
      {"inf.obj", "v 0 0 0\nv 1 0 0\nv 0 inf 0\n" + objUv, "vertex 3 is not a finite point"},
      {"nan.ply",
       plyHead + "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                 "0 0 0 0 0\nnan 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n",
       "vertex 2 is not a finite point"},
  };
  for(const Case& c : cases)
    EXPECT_EQ(outcome(write(c.file, c.text), importer), c.message) << c.file;
}

// The reason of a refusal that names a line, without the line's text shown after it.
std::string reason(const std::string& message) { return message.substr(0, message.find(": \"")); }

// A binary PLY of a quad with texture coordinates; `afterX` comes right after "property float x".
std::string binaryQuadPly(const std::string& afterX = "") {
  std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\n" + afterX +
                  "property float y\nproperty float z\nproperty float s\nproperty float t\n"
                  "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
  const float vertices[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
  s.append(reinterpret_cast<const char*>(vertices), sizeof vertices);
  const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for(const auto& f : faces) {
    s += '\3';
    s.append(reinterpret_cast<const char*>(f), sizeof f);
  }
  return s;
}

// The same quad as text PLY; `afterX` as above, `secondFace` the last line.
std::string textQuadPly(const std::string& afterX = "", const std::string& firstVertex = "0 0 0 0 0",
                        const std::string& secondFace = "3 0 2 3") {
  return "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n" + afterX +
         "property float y\nproperty float z\nproperty float s\nproperty float t\n"
         "element face 2\nproperty list uchar int vertex_indices\nend_header\n" +
         firstVertex + "\n1 0 0 1 0\n1 1 0 1 1\n0 1 0 0 1\n3 0 1 2\n" + secondFace + "\n";
}

// The same quad as OBJ.
std::string quadObj(const std::string& firstVertex = "v 0 0 0", const std::string& firstUv = "vt 0 0",
                    const std::string& secondFace = "f 1/1 3/3 4/4") {
  return firstVertex + "\nv 1 0 0\nv 1 1 0\nv 0 1 0\n" + firstUv + "\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\n" +
         secondFace + "\n";
}

// What the library reads otherwise than the file says is refused naming the line; the same file
// written as it should be imports as it did.
TEST_F(MeshImportProcessTest, MisreadsAreRefusedAndTheirTwinsImportUnchanged) {
  const MeshImportProcess::Options importer = MeshImportProcess::Options::standard();
  const auto                       offGrid  = [](const std::function<void(OffGrid&)>& change) {
    OffGrid g(4);
    change(g);
    return g.text();
  };
  const std::string grid = "mesh: 1 chunks, 32 triangles", quad = "mesh: 1 chunks, 2 triangles";
  struct Case {
      const char* what;
      const char* name;
      std::string misread, refusal, twin, twinImport;
  };
  const Case cases[] = {
      {"an OFF counts line with a long number after its counts", "counts.off",
       offGrid([](OffGrid& g) { g.counts += " 99999999999999999999"; }),
       "line 2 holds more than the vertex, face and edge counts", OffGrid(4).text(), grid},
      {"an OFF edge count of 40 digits", "edges.off",
       offGrid([](OffGrid& g) { g.counts = "25 32 " + std::string(40, '9'); }),
       "line 2 gives an edge count that is not a plain integer", OffGrid(4).text(), grid},
      {"an OFF edge count that is not an integer", "edges.off", offGrid([](OffGrid& g) { g.counts = "25 32 0.5"; }),
       "line 2 gives an edge count that is not a plain integer", OffGrid(4).text(), grid},
      {"a binary PLY header line of a space amid the vertex properties", "blank.ply", binaryQuadPly(" \n"),
       "line 5 holds only blanks, which end the properties of the element \"vertex\" for the importer, before line 6",
       binaryQuadPly(), quad},
      {"a text PLY header line of a tab amid the vertex properties", "blank.ply", textQuadPly("\t\n"),
       "line 5 holds only blanks, which end the properties of the element \"vertex\" for the importer, before line 6",
       textQuadPly(), quad},
      {"a text PLY face line with more indices than its count", "face.ply", textQuadPly("", "0 0 0 0 0", "2 0 2 3"),
       "line 17 holds more numbers than its count says", textQuadPly(), quad},
      {"an OBJ face without the blank after its keyword", "face.obj", quadObj("v 0 0 0", "vt 0 0", "f1/1 3/3 4/4"),
       "line 10 begins with the unknown keyword \"f1/1\"", quadObj(), quad},
      {"an OBJ vertex without the blank after its keyword", "vertex.obj", "v0 0 0\n" + quadObj(),
       "line 1 begins with the unknown keyword \"v0\"", quadObj(), quad},
      {"an OBJ face whose keyword was lost, indented", "lost.obj", quadObj("v 0 0 0", "vt 0 0", "  1/1 3/3 4/4"),
       "line 10 begins with \"1/1\" where its keyword belongs", quadObj(), quad},
      {"an OBJ face whose keyword was lost", "lost.obj", quadObj("v 0 0 0", "vt 0 0", "1/1 3/3 4/4"),
       "line 10 begins with \"1/1\" where its keyword belongs", quadObj(), quad},
      {"an OBJ vertex whose keyword was lost", "lost.obj", quadObj("0.5 0 0"),
       "line 1 begins with \"0.5\" where its keyword belongs", quadObj(), quad},
      {"an OBJ face keyword in capitals", "capital.obj", quadObj("v 0 0 0", "vt 0 0", "F 1/1 3/3 4/4"),
       "line 10 begins with \"F\", not the keyword \"f\"", quadObj(), quad},
      {"an OBJ face keyword after a dot", "dot.obj", quadObj("v 0 0 0", "vt 0 0", ".f 1/1 3/3 4/4"),
       "line 10 begins with \".f\", not the keyword \"f\"", quadObj(), quad},
      {"an OBJ face keyword written as a dash", "dash.obj", quadObj("v 0 0 0", "vt 0 0", "- 1/1 3/3 4/4"),
       "line 10 begins with \"-\" where its keyword belongs", quadObj(), quad},
      // No statement of the format is "b" (those of its letter are bmat, bevel, bsp and bzp).
      {"an OBJ face keyword written as b", "b.obj", quadObj("v 0 0 0", "vt 0 0", "b 1/1 3/3 4/4"),
       "line 10 begins with the unknown keyword \"b\"", quadObj(), quad},
      {"an OBJ face whose corners mix forms, last", "mixed.obj", quadObj("v 0 0 0", "vt 0 0", "f 1/1 3 4/4"),
       "line 10 mixes corners of different forms (1/1 and 3)", quadObj(), quad},
      {"an OBJ face whose corners mix forms, amid the faces", "mixed.obj",
       quadObj("v 0 0 0", "vt 0 0", "f 1/1 3/3/ 4/4\nf 1/1 2/2 3/3"),
       "line 10 mixes corners of different forms (1/1 and 3/3/)",
       quadObj("v 0 0 0", "vt 0 0", "f 1/1 3/3 4/4\nf 1/1 2/2 3/3"), "mesh: 1 chunks, 3 triangles"},
      {"an OBJ texture coordinate of nan", "uv.obj", quadObj("v 0 0 0", "vt nan 0"),
       "line 5 holds a texture coordinate that is not a finite number", quadObj(), quad},
      {"an OBJ colour of inf", "colour.obj", quadObj("v 0 0 0 1 -inf 0"),
       "line 1 holds a colour that is not a finite number", quadObj("v 0 0 0 1 0 0"), quad},
      {"a text PLY texture coordinate of nan", "uv.ply", textQuadPly("", "0 0 0 NaN 0"),
       "line 12 holds a texture coordinate or colour that is not a finite number", textQuadPly(), quad},
      {"an OFF texture coordinate of inf", "uv.off", offGrid([](OffGrid& g) { g.vertices[0] = "0 0 0 inf 0"; }),
       "line 3 holds a texture coordinate or colour that is not a finite number", OffGrid(4).text(), grid},
  };
  for(const Case& c : cases) {
    EXPECT_EQ(reason(outcome(write(c.name, c.misread), importer)), c.refusal) << c.what;
    EXPECT_EQ(outcome(write(c.name, c.twin), importer), c.twinImport) << c.what << ", written as it should be";
  }
  // Statements of the format that the library skips on purpose, and comments, stay accepted.
  for(const char* skipped :
      {"# made by hand", "#comment", "s off", "g quad", "o quad", "c_interp off", "bevel off", "deg 3"})
    EXPECT_EQ(outcome(write("skipped.obj", std::string(skipped) + "\n" + quadObj()), importer), quad) << skipped;
}

// A valid OBJ saved as wide text, with and without its byte-order mark, in either byte order.
std::string wide(std::string_view text, size_t width, bool bigEndian, bool mark) {
  std::string out;
  const auto  put = [&](char32_t c) {
    for(size_t b = 0; b < width; ++b) {
      const size_t shift = 8 * (bigEndian ? width - 1 - b : b);
      out += char((uint32_t(c) >> shift) & 0xff);
    }
  };
  if(mark)
    put(0xFEFF);
  for(const char c : text)
    put(char32_t(static_cast<unsigned char>(c)));
  return out;
}

// Files that are no mesh text at all are named for what they are, at once.
TEST_F(MeshImportProcessTest, WhatIsNoMeshTextIsSaidForWhatItIs) {
  const MeshImportProcess::Options importer = MeshImportProcess::Options::standard();
  const std::string                obj      = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
  ASSERT_EQ(outcome(write("plain.obj", obj), importer), "mesh: 1 chunks, 1 triangles");
  struct Case {
      const char* what;
      size_t      width;
      bool        bigEndian, mark;
      const char* encoding;
  };
  const Case cases[] = {
      {"UTF-16 little-endian with its mark", 2, false, true, "UTF-16"},
      {"UTF-16 big-endian with its mark", 2, true, true, "UTF-16"},
      {"UTF-16 little-endian without a mark", 2, false, false, "UTF-16"},
      {"UTF-16 big-endian without a mark", 2, true, false, "UTF-16"},
      {"UTF-32 little-endian with its mark", 4, false, true, "UTF-32"},
      {"UTF-32 big-endian without a mark", 4, true, false, "UTF-32"},
  };
  for(const Case& c : cases)
    EXPECT_EQ(outcome(write("wide.obj", wide(obj, c.width, c.bigEndian, c.mark)), importer),
              std::string("the file is ") + c.encoding + " text; save it as UTF-8")
        << c.what;

  // Neither waits for a writer nor reads a folder. An importer that waits for the pipe's writer
  // is stopped at a deadline of its own, and the row fails.
  ASSERT_EQ(::mkfifo((tmp / "pipe.obj").c_str(), 0644), 0);
  fs::create_directory(tmp / "folder.obj");
  for(const char* name : {"pipe.obj", "folder.obj"})
    EXPECT_EQ(outcome(tmp / name, importer, ZorvaTest::withDeadline({}, std::chrono::seconds(30))),
              "not a regular file")
        << name;
}

// An exporter writing the file again while it is imported: the read is refused, whichever part
// of the file the library had read by then.
TEST_F(MeshImportProcessTest, AFileChangedWhileItIsImportedIsRefused) {
  constexpr int     n         = 300;
  const std::string obj       = ZorvaTest::gridObj(n);
  const fs::path    file      = write("rewritten.obj", obj);
  bool              rewritten = false;
  // The library reports its first progress once the checks are through and it reads the file.
  const auto progress = [&](float f) {
    if(f > 0.f && !rewritten) {
      std::ofstream(file, std::ios::binary | std::ios::app) << "v 0 0 0\n";
      rewritten = true;
    }
    return true;
  };
  EXPECT_EQ(outcome(file, MeshImportProcess::Options::standard(), progress), "the file changed while it was imported");
  EXPECT_TRUE(rewritten);
  EXPECT_EQ(outcome(file, MeshImportProcess::Options::standard()),
            "mesh: 1 chunks, " + std::to_string(2 * n * n) + " triangles");
}

}
