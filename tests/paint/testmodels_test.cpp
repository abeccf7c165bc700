// The mesh library's own test models (Debian package assimp-testmodels) through the program's
// import, against what the library alone makes of each with the import's post-processing:
// every file it reads into triangles with texture coordinates imports with as many triangles;
// every other one is refused with a message; none ends the test process.

#include "paint/meshimportprocess.h"
#include "platform/os/process.h"
#include "tests/paint/importrun.h"
#include "tests/prerequisite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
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
  Reference             r;
  Tempest::ChildProcess reference({ZORVA_ASSIMP_REFERENCE, file.string()});
  const auto            giveUp = std::chrono::steady_clock::now() + ZorvaTest::ImportDeadline;
  while(!reference.poll() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if(!reference.finished())
    reference.terminate(); // a library that hangs on the file: as good as not finished
  const Tempest::Process::Result* run = &reference.result();
  if(!reference.started() || run->exitCode != 0) {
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

// The models of the formats the importer takes, a test each: on a busy machine a run over all
// of them in one test would outlast a test's time limit.
std::vector<fs::path> modelFiles() {
  std::vector<fs::path> files;
  if(!fs::is_directory(Models))
    return files;
  for(const auto& e : fs::recursive_directory_iterator(Models)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if(e.is_regular_file() && (ext == ".obj" || ext == ".ply" || ext == ".off"))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Imports the file and compares with the library alone; true when it imported.
bool importsAsTheLibraryReads(const fs::path& file) {
  SCOPED_TRACE(file.string());
  const Reference reference = libraryAlone(file);
  try {
    const ImportedMesh mesh      = ZorvaTest::importWithin(file, MeshImportProcess::Options::standard());
    size_t             triangles = 0;
    for(const auto& c : mesh.chunks)
      triangles += c.indices.size() / 3;
    EXPECT_TRUE(reference.paintable) << "imported what the library alone does not read: " << reference.said;
    EXPECT_EQ(triangles, reference.triangles);
    return true;
  } catch(const std::runtime_error& e) {
    EXPECT_FALSE(reference.paintable) << "refused (" << e.what() << ") what the library reads: " << reference.said;
    EXPECT_STRNE(e.what(), "");
    return false;
  }
}

TEST(TestModels, TheFormatsModelsAreThere) {
  if(!fs::is_directory(Models))
    SKIP_OR_FAIL_IN_CI("the mesh library's test models (assimp-testmodels) are not installed");
  EXPECT_GE(modelFiles().size(), 30u);
}

// Files the library reads into triangles with texture coordinates: a reference that read
// nothing would let every refusal pass.
TEST(TestModels, FilesTheLibraryReadsImport) {
  if(!fs::is_directory(Models))
    SKIP_OR_FAIL_IN_CI("the mesh library's test models (assimp-testmodels) are not installed");
  for(const char* name : {"PLY/Wuson.ply", "PLY/cube_uv.ply", "OBJ/spider.obj"})
    EXPECT_TRUE(importsAsTheLibraryReads(Models / name)) << name;
}

class TestModel : public ::testing::TestWithParam<fs::path> {};

TEST_P(TestModel, WhatTheLibraryReadsImportsAndEverythingElseIsRefused) { importsAsTheLibraryReads(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Models, TestModel, ::testing::ValuesIn(modelFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name =
                               info.param.parent_path().filename().string() + "_" + info.param.filename().string();
                           for(char& c : name)
                             if(!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name + "_" + std::to_string(info.index);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TestModel);

}
