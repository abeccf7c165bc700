// The read-through of a mesh file before the import (MeshHeaderCheck, then MeshBodyCheck), on
// the 131,072-triangle knot and the 1,002,528-triangle grid of the mesh goals, written here as
// files. Two figures, each a ratio in the same iteration:
// - `x_lf`: the checks on an OBJ whose lines end with a lone carriage return (older tools)
//   against the same file with line feeds; goal 1.5. Before the lines were split in linear
//   time the knot took 300 times as long, and the grid did not finish.
// - `x_import`: the checks against the mesh library's own import of the same valid file with
//   the import's flags (OBJ, binary PLY, OFF with texture coordinates); goal 0.1.
// - `x_short_lines`: the checks on an OBJ whose first line is a comment of 64 or 256 MiB against
//   the same bytes in lines of 80: a line of any length costs linear time, so the ratio stays.
// - `x_whole_import`: the checks against the whole import the user waits for (`Mesh`, which
//   runs them too: the library's import, the chunks, tiles and GPU buffers) of the same files.

#include "bench/generatedmeshes.h"
#include "bench/gfxbench.h"
#include "bench/meshgoalfiles.h"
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

using ZorvaBench::BenchFile;
using ZorvaBench::Format;

const BenchFile& file(bool grid, Format format) { return ZorvaBench::meshGoalFile(grid, format, "meshcheck"); }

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
  const BenchFile&        f   = file(grid, format);
  auto&                   dev = ZorvaBench::device();
  ZorvaBench::PairedTimer timer(st, "x_whole_import");
  for(auto _ : st) {
    timer.run(
        [&] {
          Mesh m(f.path, nullptr, dev);
          benchmark::DoNotOptimize(m.chunks.data());
        },
        [&] { check(f); });
  }
  st.counters["Mtriangles"] = double(f.triangles) / 1e6;
}

// One line of st.range(0) MiB (a comment without end, as a broken exporter writes) against the
// same bytes in lines of 80: a line of any length costs time linear in its size, so the ratio
// stays as the line grows.
void oneLongLineAgainstShortLines(benchmark::State& st) {
  const size_t      Bytes   = size_t(st.range(0)) << 20;
  const std::string tail    = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
  const auto        scratch = [](const char* name) {
    return fs::temp_directory_path() / ("zorva-meshcheck-" + std::to_string(::getpid()) + "-" + name);
  };
  BenchFile longLine{scratch("longline.obj")}, shortLines{scratch("shortlines.obj")};
  {
    std::ofstream out(longLine.path, std::ios::binary);
    out << "# " << std::string(Bytes, 'c') << "\n" << tail;
    std::ofstream     lines(shortLines.path, std::ios::binary);
    const std::string line = "# " + std::string(77, 'c') + "\n";
    for(size_t n = 0; n < Bytes; n += line.size())
      lines << line;
    lines << tail;
  }
  ZorvaBench::PairedTimer timer(st, "x_short_lines");
  for(auto _ : st)
    timer.run([&] { check(shortLines); }, [&] { check(longLine); });
  st.counters["MB"] = double(Bytes) / 1e6;
}

void BM_OneLongLineAgainstShortLines(benchmark::State& st) { oneLongLineAgainstShortLines(st); }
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

BENCHMARK(BM_OneLongLineAgainstShortLines)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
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
