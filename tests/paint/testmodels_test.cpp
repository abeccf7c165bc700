// The mesh library's own test models (Debian package assimp-testmodels) through the program's
// import, against what the library alone makes of each with the import's post-processing:
// every file it reads into triangles with texture coordinates imports with as many triangles;
// every other one is refused with a message; none ends the test process.

#include "paint/meshimportprocess.h"
#include "platform/os/process.h"
#include "tests/prerequisite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Models = "/usr/share/assimp/models";

struct Reference {
    bool        paintable = false; // triangles with texture coordinates that cover an area
    size_t      triangles = 0;
    std::string said;
};

// In a process of its own: the library crashes on some of these files.
Reference libraryAlone(const fs::path& file) {
  Reference  r;
  const auto run = Tempest::Process::run({ZORVA_ASSIMP_REFERENCE, file.string()});
  if(!run || run->exitCode != 0) {
    r.said = "the library alone did not finish";
    return r;
  }
  r.said                  = run->out;
  int           uvs       = 0;
  unsigned long triangles = 0;
  if(std::sscanf(run->out.c_str(), "triangles %lu uvs %d", &triangles, &uvs) == 2) {
    r.triangles = triangles;
    r.paintable = triangles > 0 && uvs == 1;
  }
  return r;
}

TEST(TestModels, WhatTheLibraryReadsImportsAndEverythingElseIsRefused) {
  if(!fs::is_directory(Models))
    SKIP_OR_FAIL_IN_CI("the mesh library's test models (assimp-testmodels) are not installed");
  std::vector<fs::path> files;
  for(const auto& e : fs::recursive_directory_iterator(Models)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if(e.is_regular_file() && (ext == ".obj" || ext == ".ply" || ext == ".off"))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 30u);
  size_t imported = 0;
  for(const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Reference reference = libraryAlone(file);
    try {
      const ImportedMesh mesh      = MeshImportProcess::run(file, {});
      size_t             triangles = 0;
      for(const auto& c : mesh.chunks)
        triangles += c.indices.size() / 3;
      EXPECT_TRUE(reference.paintable) << "imported what the library alone does not read: " << reference.said;
      EXPECT_EQ(triangles, reference.triangles);
      ++imported;
    } catch(const std::runtime_error& e) {
      EXPECT_FALSE(reference.paintable) << "refused (" << e.what() << ") what the library reads: " << reference.said;
      EXPECT_STRNE(e.what(), "");
    }
  }
  // Wuson.ply (a free-text header line), cube_uv.ply and spider.obj at least.
  EXPECT_GE(imported, 3u);
}

}
