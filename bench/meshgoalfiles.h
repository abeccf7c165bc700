#pragma once

// The meshes of the mesh goals (the 131,072-triangle knot, the 1,002,528-triangle grid) as the
// files a user imports: OBJ with line feeds or lone carriage returns, binary PLY, and OFF with
// texture coordinates. Written once per program on first use into the temporary folder and
// removed at exit.

#include "bench/generatedmeshes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace ZorvaBench {

enum class Format { ObjLf, ObjCr, BinaryPly, Off };

struct BenchFile {
    std::filesystem::path path;
    size_t                triangles = 0;
    ~BenchFile() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
};

inline void writeMeshFile(const std::filesystem::path& path, const ZorvaTest::MeshPart& m, Format format) {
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

// The knot or the grid in a format; `program` names the files of one bench program.
inline const BenchFile& meshGoalFile(bool grid, Format format, const std::string& program) {
  static std::map<std::pair<bool, Format>, BenchFile> files;
  BenchFile&                                          f = files[{grid, format}];
  if(f.path.empty()) {
    const ZorvaTest::MeshPart mesh    = grid ? meshGoalGrid() : meshGoalKnot();
    const char*               names[] = {"lf.obj", "cr.obj", "binary.ply", "mesh.off"};
    f.path = std::filesystem::temp_directory_path() / ("zorva-" + program + "-" + std::to_string(::getpid()) + "-" +
                                                       (grid ? "grid-" : "knot-") + names[int(format)]);
    f.triangles = mesh.indices.size() / 3;
    writeMeshFile(f.path, mesh, format);
  }
  return f;
}

}
