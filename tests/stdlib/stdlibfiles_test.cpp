// The standard-library project as the build installs it: every file the program opens by
// name is there, and the generator gives the same bytes each time it runs.

#include "app/foundation/assetkind.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "stdlib/stdlibcontent.h"
#include "tests/app/tempdir.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using StdLibTest::Installed;

// A file that can't be opened gives an empty vector, so a missing file shows up as a mismatch in
// the comparisons below. Binary mode keeps line ends as they are on disk.
std::vector<uint8_t> readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}

TEST(StdLibFiles, InstalledProjectHoldsEveryFileOpenedByName) {
  // Listed here rather than taken from the generator, so that a file the generator forgets
  // fails this test.
  const struct {
      const char* path;
      AssetKind   kind;
  } files[] = {
      {"nodes/blur.nmat", AssetKind::NodeMaterial},
      {"nodes/blend.nmat", AssetKind::NodeMaterial},
      {"nodes/crystal_1.nmat", AssetKind::NodeMaterial},
      {"nodes/gradient1.nmat", AssetKind::NodeMaterial},
      {"nodes/gradient2.nmat", AssetKind::NodeMaterial},
      {"nodes/checker.nmsk", AssetKind::NodeMask},
      {"nodes/histogram_scan.nmsk", AssetKind::NodeMask},
      {"nodes/histogram_range.nmsk", AssetKind::NodeMask},
      {"nodes/invert.nmsk", AssetKind::NodeMask},
      {"nodes/luminance.nmat", AssetKind::NodeMaterial},
      {"nodes/clamp.nfn", AssetKind::NodeFunction},
      {"masks/solid.nmsk", AssetKind::NodeMask},
      {"masks/map.nmsk", AssetKind::NodeMask},
      {"masks/perlin.nmsk", AssetKind::NodeMask},
      {"masks/simplex.nmsk", AssetKind::NodeMask},
      {"masks/pattern.nmsk", AssetKind::NodeMask},
      {"masks/color_selection.nmsk", AssetKind::NodeMask},
      {"masks/clamp.nmsk", AssetKind::NodeMask},
      {"masks/invert.nmsk", AssetKind::NodeMask},
      {"meshes/shaderball.dmat", AssetKind::PaintMesh},
      {"meshes/plane.dmat", AssetKind::PaintMesh},
      {"meshes/box.dmat", AssetKind::PaintMesh},
      {"meshes/sphere.dmat", AssetKind::PaintMesh},
      {"meshes/cylinder.dmat", AssetKind::PaintMesh},
  };

  // No workers are passed: the test looks items up and compares their kinds, and loads none of
  // them.
  Workspace  ws(Installed / "std.rpro", nullptr);
  const auto projects = ws.projectsSnapshot();
  ASSERT_TRUE(projects != nullptr && !projects->empty());
  // Refers into the snapshot, so projects has to outlive it.
  const ProjectRef& std = projects->front();
  EXPECT_FALSE(std.isUserProject());
  for(const auto& f : files) {
    SCOPED_TRACE(f.path);
    const ProjectItem item = std.findItem(f.path);
    EXPECT_EQ(item.kind(), f.kind) << "missing from the installed standard library";
  }
  // The asset browser reads these folders; they exist, empty.
  for(const char* folder : {"materials", "hdri"}) {
    EXPECT_EQ(std.findItem(folder).kind(), AssetKind::Folder) << folder;
    // is_empty throws for a path that does not exist, so a missing folder fails here too.
    EXPECT_TRUE(std::filesystem::is_empty(Installed / folder)) << folder;
  }
}

TEST(StdLibFiles, GenerationIsRepeatableAndTheInstalledFilesAreCurrent) {
  const auto first  = StdLib::generateContent();
  const auto second = StdLib::generateContent();
  // Must hold before the loop, which indexes both results by the same i. Entries are paired by
  // position, so a changed order of files counts as a difference.
  ASSERT_EQ(first.size(), second.size());
  for(size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].path);
    EXPECT_EQ(first[i].path, second[i].path);
    EXPECT_FALSE(first[i].bytes.empty());
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the contents of
    // two files.
    EXPECT_TRUE(first[i].bytes == second[i].bytes) << "two runs gave different bytes";
    // Ties the installation to the generator: after a change in what it writes, the library has to
    // be installed again before this passes.
    EXPECT_TRUE(readBytes(Installed / first[i].path) == first[i].bytes)
        << "the installed file is not what the generator writes now";
  }
}

TEST(StdLibFiles, WritingAgainLeavesUnchangedFilesAlone) {
  TempDir    dir;
  const auto files = StdLib::generateContent();
  StdLib::writeContent(dir.path(), files);
  const auto target = dir.path() / files.front().path;
  ASSERT_EQ(readBytes(target), files.front().bytes);
  const auto stamp = std::filesystem::last_write_time(target);
  // Moved back an hour so that a rewrite can't go unnoticed. Two writes in quick succession could
  // get the same time on a file system with coarse stamps, but a rewrite now would differ from
  // this stamp by about an hour.
  std::filesystem::last_write_time(target, stamp - std::chrono::hours(1));
  StdLib::writeContent(dir.path(), files);
  EXPECT_EQ(std::filesystem::last_write_time(target), stamp - std::chrono::hours(1));

  // A file whose bytes differ is replaced.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << "{}";
  // The temporary stream was closed at the end of its statement, so the two bytes are on disk
  // before the files are compared again.
  StdLib::writeContent(dir.path(), files);
  EXPECT_EQ(readBytes(target), files.front().bytes);
}
