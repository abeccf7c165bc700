#pragma once

#include "paint/import/importedmesh.h"
#include "paint/meshimportprocess.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace ZorvaTest {

// A grid of n x n quads with texture coordinates as OBJ: 2 n^2 triangles.
inline std::string gridObj(int n) {
  std::string obj;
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
  return obj;
}

// Every import of the tests ends by this long at the latest, so that an importer that waits
// where it must not fails its test instead of holding it until the suite's limit: the program
// asks the progress function while the importer is quiet, and a false ends the import.
constexpr std::chrono::seconds ImportDeadline{120};

// The progress function `progress` (none: go on), answering false once `limit` has passed.
inline std::function<bool(float)> withDeadline(const std::function<bool(float)>&   progress = {},
                                               std::chrono::steady_clock::duration limit    = ImportDeadline) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  return [progress, giveUp](float f) {
    if(std::chrono::steady_clock::now() > giveUp)
      return false;
    return !progress || progress(f);
  };
}

// Said of an import stopped at its deadline.
constexpr char PastTheDeadline[] = "mesh import cancelled";

// The mesh of an import, within the deadline.
inline ImportedMesh importWithin(const std::filesystem::path& file, const MeshImportProcess::Options& importer,
                                 const std::function<bool(float)>& progress = {}) {
  return MeshImportProcess::run(file, withDeadline(progress), importer);
}

// The message of an import, or "mesh: <chunks> chunks, <triangles> triangles"; PastTheDeadline
// when it had not ended by the deadline.
inline std::string outcome(const std::filesystem::path& file, const MeshImportProcess::Options& importer,
                           const std::function<bool(float)>& progress = {}) {
  try {
    const ImportedMesh m         = importWithin(file, importer, progress);
    size_t             triangles = 0;
    for(const auto& c : m.chunks)
      triangles += c.indices.size() / 3;
    return "mesh: " + std::to_string(m.chunks.size()) + " chunks, " + std::to_string(triangles) + " triangles";
  } catch(const std::runtime_error& e) {
    return e.what();
  }
}

}
