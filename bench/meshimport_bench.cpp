// Mesh import, paired in each iteration with a reference on the same file:
// - `x_assimp`: the whole import (in the importer process, as the program runs it) against the
//   mesh library alone with the same flags, on a grid of a million triangles as text OBJ with
//   per-vertex colours and as binary PLY; with the milliseconds per million triangles.
// - `x_in_process`: the import in the importer process against the same import (the checks, the
//   library, the chunks, the mesh's derived data and GPU buffers) in the program's own process,
//   on the 131,072-triangle knot and the 1,002,528-triangle grid of the mesh goals; goal 1.2.

#include "bench/gfxbench.h"
#include "bench/meshgoalfiles.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
#include "paint/import/meshfilereader.h"
#include "paint/mesh.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The flags the mesh import uses.
constexpr unsigned ImportFlags = 0x48029;

constexpr int Side = 708; // (Side - 1)^2 * 2 = 999,698 triangles

fs::path benchFile(const char* name) {
  return fs::temp_directory_path() / ("zorva-meshimport-" + std::to_string(::getpid()) + "-" + name);
}

struct GridFile {
    fs::path path;
    size_t   triangles = 0;
    ~GridFile() {
      std::error_code ec;
      fs::remove(path, ec);
    }
};

const GridFile& objFile() {
  static GridFile file = [] {
    GridFile      f{benchFile("grid.obj"), size_t(Side - 1) * (Side - 1) * 2};
    std::ofstream out(f.path);
    char          line[160];
    for(int y = 0; y < Side; ++y)
      for(int x = 0; x < Side; ++x) {
        // Colours on a coarse ramp: many repeats, as painted vertex colours have.
        std::snprintf(line, sizeof(line), "v %g %g %g %g %g %g\n", x * 0.01, y * 0.01, ((x * y) % 17) * 0.001,
                      (x % 64) / 63.0, (y % 64) / 63.0, 0.5);
        out << line;
      }
    for(int y = 0; y < Side; ++y)
      for(int x = 0; x < Side; ++x) {
        std::snprintf(line, sizeof(line), "vt %g %g\n", x / double(Side - 1), y / double(Side - 1));
        out << line;
      }
    for(int y = 0; y + 1 < Side; ++y)
      for(int x = 0; x + 1 < Side; ++x) {
        const int a = y * Side + x + 1, b = a + 1, c = a + Side, d = c + 1;
        std::snprintf(line, sizeof(line), "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, a, a, d, d, c,
                      c);
        out << line;
      }
    return f;
  }();
  return file;
}

const GridFile& plyFile() {
  static GridFile file = [] {
    GridFile      f{benchFile("grid.ply"), size_t(Side - 1) * (Side - 1) * 2};
    std::ofstream out(f.path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << Side * Side
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty float s\nproperty float t\n"
        << "element face " << f.triangles << "\nproperty list uchar int vertex_indices\nend_header\n";
    for(int y = 0; y < Side; ++y)
      for(int x = 0; x < Side; ++x) {
        const float v[5] = {x * 0.01f, y * 0.01f, float((x * y) % 17) * 0.001f, x / float(Side - 1),
                            y / float(Side - 1)};
        out.write(reinterpret_cast<const char*>(v), sizeof(v));
      }
    for(int y = 0; y + 1 < Side; ++y)
      for(int x = 0; x + 1 < Side; ++x) {
        const int32_t a = y * Side + x, b = a + 1, c = a + Side, d = c + 1;
        const int32_t tris[2][3] = {{a, b, d}, {a, d, c}};
        for(const auto& t : tris) {
          const uint8_t n = 3;
          out.write(reinterpret_cast<const char*>(&n), 1);
          out.write(reinterpret_cast<const char*>(t), sizeof(t));
        }
      }
    return f;
  }();
  return file;
}

void importAgainstLibrary(benchmark::State& st, const GridFile& file) {
  auto&                   dev = ZorvaBench::device();
  ZorvaBench::PairedTimer timer(st, "x_assimp");
  size_t                  chunks = 0;
  for(auto _ : st) {
    timer.run(
        [&] {
          Assimp::Importer importer;
          const aiScene*   scene = importer.ReadFile(file.path.c_str(), ImportFlags);
          if(scene == nullptr)
            st.SkipWithError(importer.GetErrorString());
          benchmark::DoNotOptimize(scene);
        },
        [&] {
          Mesh m(file.path, nullptr, dev);
          chunks = m.chunks.size();
          benchmark::DoNotOptimize(m.chunks.data());
        });
  }
  // The grids hold just under a million triangles: "ms" is close to the time per million.
  st.counters["chunks"]     = double(chunks);
  st.counters["Mtriangles"] = double(file.triangles) / 1e6;
}

class Quiet : public MeshFileReader::Listener {
  public:
    bool progress(float) override { return true; }
    void log(bool, std::string_view) override {}
};

void ownProcessAgainstProgramsProcess(benchmark::State& st, bool grid, ZorvaBench::Format format) {
  const ZorvaBench::BenchFile& f   = ZorvaBench::meshGoalFile(grid, format, "meshimport");
  auto&                        dev = ZorvaBench::device();
  // The bench program's folder holds a link to the importer, as the program's folder holds it.
  const MeshImportProcess::Options importer = MeshImportProcess::Options::standard();
  ZorvaBench::PairedTimer          timer(st, "x_in_process");
  for(auto _ : st) {
    timer.run(
        [&] {
          Quiet listener;
          Mesh  m(MeshFileReader::read(f.path, listener), f.path, dev);
          benchmark::DoNotOptimize(m.chunks.data());
        },
        [&] {
          Mesh m(f.path, nullptr, dev, importer);
          benchmark::DoNotOptimize(m.chunks.data());
        });
  }
  st.counters["Mtriangles"] = double(f.triangles) / 1e6;
}

void BM_ImportObjWithColours(benchmark::State& st) { importAgainstLibrary(st, objFile()); }
void BM_ImportBinaryPly(benchmark::State& st) { importAgainstLibrary(st, plyFile()); }
void BM_OwnProcessAgainstProgramsProcess_KnotObj(benchmark::State& st) {
  ownProcessAgainstProgramsProcess(st, false, ZorvaBench::Format::ObjLf);
}
void BM_OwnProcessAgainstProgramsProcess_GridObj(benchmark::State& st) {
  ownProcessAgainstProgramsProcess(st, true, ZorvaBench::Format::ObjLf);
}
void BM_OwnProcessAgainstProgramsProcess_GridBinaryPly(benchmark::State& st) {
  ownProcessAgainstProgramsProcess(st, true, ZorvaBench::Format::BinaryPly);
}

}

BENCHMARK(BM_ImportObjWithColours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportBinaryPly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OwnProcessAgainstProgramsProcess_KnotObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_OwnProcessAgainstProgramsProcess_GridObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OwnProcessAgainstProgramsProcess_GridBinaryPly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
