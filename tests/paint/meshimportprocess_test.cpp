// The import in its own process, against a fake importer that fails in every way the real one
// could, and against the real one on the shapes the mesh library misreads or breaks on.

#include "paint/import/importreply.h"
#include "paint/meshimportprocess.h"
#include "tests/app/tempdir.h"
#include "tests/paint/logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using ZorvaTest::LogCapture;

namespace {

MeshImportProcess::Options fakeImporter(uint64_t cap = uint64_t(1) << 30) {
  return MeshImportProcess::Options{ZORVA_FAKE_IMPORTER, cap};
}

// The message of an import, or "mesh: <chunks> chunks, <triangles> triangles".
std::string outcome(const fs::path& file, const MeshImportProcess::Options& importer,
                    const std::function<bool(float)>& progress = {}) {
  try {
    const ImportedMesh m         = MeshImportProcess::run(file, progress, importer);
    size_t             triangles = 0;
    for(const auto& c : m.chunks)
      triangles += c.indices.size() / 3;
    return "mesh: " + std::to_string(m.chunks.size()) + " chunks, " + std::to_string(triangles) + " triangles";
  } catch(const std::runtime_error& e) {
    return e.what();
  }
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
TEST_F(MeshImportProcessTest, ACancelOrMemoryPastTheCapEndsTheProcess) {
  struct Case {
      const char* what;
      const char* file;
      uint64_t    cap;
      std::string message;
  };
  const Case cases[] = {
      {"held, then cancelled", "hang\n", uint64_t(1) << 30, "mesh import cancelled"},
      {"memory without end", "allocate\n", 256 << 20,
       std::string(MeshImportProcess::Failure) + "the importer used more than 256 MB of memory"},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file    = write("held.obj", c.file);
    const fs::path pidFile = tmp / "held.obj.pid";
    int            pid     = 0; // the callback runs on this thread
    fs::remove(pidFile);
    // Cancels once the importer has said who it is and the progress it reports has arrived.
    const auto progress = [&](float f) {
      if(pid == 0 && fs::exists(pidFile))
        std::ifstream(pidFile) >> pid;
      return !(c.message == "mesh import cancelled" && pid != 0 && f == 0.5f);
    };
    EXPECT_EQ(outcome(file, fakeImporter(c.cap), progress), c.message);
    if(pid == 0)
      std::ifstream(pidFile) >> pid;
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(processGone(pid)) << "the importer " << pid << " still exists";
  }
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

// An exporter writing the file again while it is imported: the read is refused, whichever part
// of the file the library had read by then.
TEST_F(MeshImportProcessTest, AFileChangedWhileItIsImportedIsRefused) {
  std::string   obj;
  constexpr int n = 300;
  for(int y = 0; y <= n; ++y)
    for(int x = 0; x <= n; ++x)
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nvt " + std::to_string(float(x) / n) + " " +
             std::to_string(float(y) / n) + "\n";
  for(int y = 0; y < n; ++y)
    for(int x = 0; x < n; ++x) {
      const std::string a = std::to_string(y * (n + 1) + x + 1), b = std::to_string(y * (n + 1) + x + 2),
                        c = std::to_string((y + 1) * (n + 1) + x + 1), d = std::to_string((y + 1) * (n + 1) + x + 2);
      obj += "f " + a + "/" + a + " " + b + "/" + b + " " + d + "/" + d + "\nf " + a + "/" + a + " " + d + "/" + d +
             " " + c + "/" + c + "\n";
    }
  const fs::path file      = write("rewritten.obj", obj);
  bool           rewritten = false;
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
