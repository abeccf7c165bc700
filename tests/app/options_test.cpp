/*
 * Parses lists of command-line arguments into Options and checks the api number, the program's
 * folder and the two project paths that come out. Each table row runs once through the
 * parameterised test, behind a fixed absolute program path and start folder. Two single tests then
 * vary the program path itself, because the default library path is built from its folder.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace fs = std::filesystem;

namespace {

struct OptionsCase {
    const char*              name;
    std::vector<const char*> args; // after the program path
    int                      api;
    const char*              stdProject;
    const char*              openProject;
};

class OptionsTable : public ::testing::TestWithParam<OptionsCase> {};

}

TEST_P(OptionsTable, Parses) {
  const auto&              c    = GetParam();
  // The program path has to be the first element: the expected exeDir and the default library path
  // both derive from it.
  std::vector<const char*> argv = {"/opt/zorva/zorva-materials"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  Options o(int(argv.size()), argv.data(), "/home/user/work");
  EXPECT_EQ(o.api, c.api);
  EXPECT_EQ(o.exeDir, fs::path("/opt/zorva"));
  EXPECT_EQ(o.stdProject, fs::path(c.stdProject));
  EXPECT_EQ(o.openProject, fs::path(c.openProject));
  EXPECT_EQ(&Options::instance(), &o);
}

// The last api switch wins, so "-vk -dx12" gives 0 and the reverse gives 1. "-std" takes whatever
// follows as its value: in "-std -vk -dx12" the library becomes /home/user/work/-vk and only
// "-dx12" sets the api.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTable,
    ::testing::Values(
        OptionsCase{"none", {}, 1, "/opt/zorva/stdlib/std.rpro", ""},
        OptionsCase{"vkThenDx12", {"-vk", "-dx12", "/p/a.rpro"}, 0, "/opt/zorva/stdlib/std.rpro", "/p/a.rpro"},
        OptionsCase{"dx12ThenVk", {"-dx12", "-vk"}, 1, "/opt/zorva/stdlib/std.rpro", ""},
        OptionsCase{"dx12Last", {"-dx12"}, 0, "/opt/zorva/stdlib/std.rpro", ""},
        OptionsCase{"stdLastIsProject", {"-std"}, 1, "/opt/zorva/stdlib/std.rpro", "/home/user/work/-std"},
        OptionsCase{"stdWithValueLast", {"-std", "/lib/s.rpro"}, 1, "/lib/s.rpro", ""},
        OptionsCase{"stdConsumesVk", {"-std", "-vk", "-dx12"}, 0, "/home/user/work/-vk", ""},
        OptionsCase{"twoPathsOnlyLast", {"/p/one.rpro", "/p/two.rpro"}, 1, "/opt/zorva/stdlib/std.rpro", "/p/two.rpro"},
        OptionsCase{"relativeFromStartDir",
                    {"-std", "lib/s.rpro", "proj/p.rpro"},
                    1,
                    "/home/user/work/lib/s.rpro",
                    "/home/user/work/proj/p.rpro"},
        OptionsCase{"caseSensitive", {"-VK", "-Dx12", "x"}, 1, "/opt/zorva/stdlib/std.rpro", "/home/user/work/x"}),
    [](const auto& info) { return info.param.name; });

TEST(Options, BareProgramNameKeepsStdLibraryRelative) {
  const char* argv[] = {"zorva-materials"};
  Options     o(1, argv, "/home/user");
  // A bare name has no folder part, so the start folder is not put in front.
  EXPECT_TRUE(o.exeDir.empty());
  EXPECT_EQ(o.stdProject, fs::path("stdlib/std.rpro"));
}

TEST(Options, RelativeProgramPathIsResolvedFromStartDir) {
  const char* argv[] = {"./build/bin/zorva-materials"};
  Options     o(1, argv, "/src");
  EXPECT_EQ(o.stdProject, fs::path("/src/./build/bin/stdlib/std.rpro"));
}
