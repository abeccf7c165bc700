// The read-through of a mesh file before the import (MeshHeaderCheck, then MeshBodyCheck), on
// the 131,072-triangle knot and the 1,002,528-triangle grid of the mesh goals, written here as
// files. Two figures, each a ratio in the same iteration:
// - `x_lf`: the checks on an OBJ whose lines end with a lone carriage return (older tools)
//   against the same file with line feeds; goal 1.5. Before the lines were split in linear
//   time the knot took 300 times as long, and the grid did not finish.
// - `x_import`: the checks against the mesh library's own import of the same valid file with
//   the import's flags (OBJ, binary PLY, OFF with texture coordinates); goal 0.1.
// - `x_whole_import`: the checks against the whole import the user waits for (`Mesh`, which
//   runs them too: the library's import, the chunks, tiles and GPU buffers) of the same files.

#include "bench/generatedmeshes.h"
#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "paint/import/meshbodycheck.h"
#include "paint/import/meshheadercheck.h"
#include "paint/mesh.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The flags the mesh import uses.
constexpr unsigned ImportFlags = 0x48029;

struct BenchFile {
    fs::path path;
    size_t   triangles = 0;
    ~BenchFile() {
      std::error_code ec;
      fs::remove(path, ec);
    }
};

fs::path benchFile(const std::string& name) {
  return fs::temp_directory_path() / ("zorva-meshcheck-" + std::to_string(::getpid()) + "-" + name);
}

const ZorvaTest::MeshPart& mesh(bool grid) {
  static const ZorvaTest::MeshPart knot = ZorvaBench::meshGoalKnot();
  static const ZorvaTest::MeshPart flat = ZorvaBench::meshGoalGrid();
  return grid ? flat : knot;
}

enum class Format { ObjLf, ObjCr, BinaryPly, Off };

void writeFile(const fs::path& path, const ZorvaTest::MeshPart& m, Format format) {
  std::ofstream out(path, std::ios::binary);
  char          line[160];
  const char*   end = format == Format::ObjCr ? "\r" : "\n";
  if(format == Format::ObjLf || format == Format::ObjCr) {
    for(const MeshVertex& v : m.vertices) {
      std::snprintf(line, sizeof(line), "v %g %g %g%s", v.position[0], v.position[1], v.position[2], end);
      out << line;
    }
    for(const MeshVertex& v : m.vertices) {
      std::snprintf(line, sizeof(line), "vt %g %g%s", v.uv[0], v.uv[1], end);
      out << line;
    }
    for(size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      const uint32_t a = m.indices[i] + 1, b = m.indices[i + 1] + 1, c = m.indices[i + 2] + 1;
      std::snprintf(line, sizeof(line), "f %u/%u %u/%u %u/%u%s", a, a, b, b, c, c, end);
      out << line;
    }
    return;
  }
  if(format == Format::Off) {
    // With texture coordinates, so that the program imports it.
    out << "STOFF\n" << m.vertices.size() << ' ' << m.indices.size() / 3 << " 0\n";
    for(const MeshVertex& v : m.vertices) {
      std::snprintf(line, sizeof(line), "%g %g %g %g %g\n", v.position[0], v.position[1], v.position[2], v.uv[0],
                    v.uv[1]);
      out << line;
    }
    for(size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      std::snprintf(line, sizeof(line), "3 %u %u %u\n", m.indices[i], m.indices[i + 1], m.indices[i + 2]);
      out << line;
    }
    return;
  }
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << m.vertices.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nproperty float s\nproperty float t\n"
      << "element face " << m.indices.size() / 3 << "\nproperty list uchar int vertex_indices\nend_header\n";
  for(const MeshVertex& v : m.vertices) {
    const float f[5] = {v.position[0], v.position[1], v.position[2], v.uv[0], v.uv[1]};
    out.write(reinterpret_cast<const char*>(f), sizeof(f));
  }
  for(size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const uint8_t n = 3;
    out.write(reinterpret_cast<const char*>(&n), 1);
    out.write(reinterpret_cast<const char*>(&m.indices[i]), 3 * sizeof(uint32_t));
  }
}

// Each file written once, on first use, and removed at exit.
const BenchFile& file(bool grid, Format format) {
  static std::map<std::pair<bool, Format>, BenchFile> files;
  BenchFile&                                          f = files[{grid, format}];
  if(f.path.empty()) {
    const char* names[] = {"lf.obj", "cr.obj", "binary.ply", "mesh.off"};
    f.path              = benchFile(std::string(grid ? "grid-" : "knot-") + names[int(format)]);
    f.triangles         = mesh(grid).indices.size() / 3;
    writeFile(f.path, mesh(grid), format);
  }
  return f;
}

// Both checks, as the import runs them.
void check(const BenchFile& f) {
  MeshHeaderCheck::check(f.path);
  MeshBodyCheck::check(f.path, [] { return true; });
}

void loneCrAgainstLf(benchmark::State& st, bool grid) {
  const BenchFile&        lf = file(grid, Format::ObjLf);
  const BenchFile&        cr = file(grid, Format::ObjCr);
  ZorvaBench::PairedTimer timer(st, "x_lf");
  for(auto _ : st)
    timer.run([&] { check(lf); }, [&] { check(cr); });
  st.counters["Mtriangles"] = double(lf.triangles) / 1e6;
  st.counters["MB"]         = double(fs::file_size(cr.path)) / 1e6;
}

void checksAgainstImport(benchmark::State& st, bool grid, Format format) {
  const BenchFile&        f = file(grid, format);
  ZorvaBench::PairedTimer timer(st, "x_import");
  for(auto _ : st) {
    timer.run(
        [&] {
          Assimp::Importer importer;
          const aiScene*   scene = importer.ReadFile(f.path.c_str(), ImportFlags);
          if(scene == nullptr)
            st.SkipWithError(importer.GetErrorString());
          benchmark::DoNotOptimize(scene);
        },
        [&] { check(f); });
  }
  st.counters["Mtriangles"] = double(f.triangles) / 1e6;
}

void checksAgainstWholeImport(benchmark::State& st, bool grid, Format format) {
  const BenchFile&        f = file(grid, format);
  const std::wstring      wide(f.path.native().begin(), f.path.native().end());
  auto&                   dev = ZorvaBench::device();
  ZorvaBench::PairedTimer timer(st, "x_whole_import");
  for(auto _ : st) {
    timer.run(
        [&] {
          Mesh m(wide, nullptr, dev);
          benchmark::DoNotOptimize(m.chunks.data());
        },
        [&] { check(f); });
  }
  st.counters["Mtriangles"] = double(f.triangles) / 1e6;
}

void BM_LoneCrAgainstLf_Knot(benchmark::State& st) { loneCrAgainstLf(st, false); }
void BM_LoneCrAgainstLf_Grid(benchmark::State& st) { loneCrAgainstLf(st, true); }
void BM_ChecksAgainstImport_KnotObj(benchmark::State& st) { checksAgainstImport(st, false, Format::ObjLf); }
void BM_ChecksAgainstImport_GridObj(benchmark::State& st) { checksAgainstImport(st, true, Format::ObjLf); }
void BM_ChecksAgainstImport_GridBinaryPly(benchmark::State& st) { checksAgainstImport(st, true, Format::BinaryPly); }
void BM_ChecksAgainstImport_GridOff(benchmark::State& st) { checksAgainstImport(st, true, Format::Off); }
void BM_ChecksAgainstWholeImport_KnotObj(benchmark::State& st) { checksAgainstWholeImport(st, false, Format::ObjLf); }
void BM_ChecksAgainstWholeImport_GridObj(benchmark::State& st) { checksAgainstWholeImport(st, true, Format::ObjLf); }
void BM_ChecksAgainstWholeImport_GridBinaryPly(benchmark::State& st) {
  checksAgainstWholeImport(st, true, Format::BinaryPly);
}
void BM_ChecksAgainstWholeImport_GridOff(benchmark::State& st) { checksAgainstWholeImport(st, true, Format::Off); }

}

BENCHMARK(BM_LoneCrAgainstLf_Knot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_LoneCrAgainstLf_Grid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ChecksAgainstImport_KnotObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ChecksAgainstImport_GridObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChecksAgainstImport_GridBinaryPly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChecksAgainstImport_GridOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChecksAgainstWholeImport_KnotObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ChecksAgainstWholeImport_GridObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChecksAgainstWholeImport_GridBinaryPly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChecksAgainstWholeImport_GridOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
