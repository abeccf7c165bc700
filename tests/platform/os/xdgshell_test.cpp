/*
 * Tests handing a target to an external opener and working out the documents folder. The opener is
 * a script that records its arguments, so the test compares exactly what was passed. The folder
 * cases write user-dirs.dirs into a scratch folder, point XDG_CONFIG_HOME at it and set or clear
 * HOME, and both variables are put back after each case.
 */
#include "platform/os/xdgshell.h"

#include "fakeprogram.h"

#include <cstdlib>
#include <optional>

using namespace Tempest;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the lifetime of the object.
class EnvVar {
  public:
    EnvVar(const char* name, const std::optional<std::string>& value) : name(name) {
      // Copied before the change, since setenv and unsetenv may invalidate the pointer getenv
      // returned.
      if(const char* old = std::getenv(name))
        previous = old;
      if(value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
    ~EnvVar() {
      if(previous)
        ::setenv(name, previous->c_str(), 1);
      else
        ::unsetenv(name);
    }

  private:
    // Not copied: the string has to outlive the object, as the literals passed here do.
    const char*                name;
    // Empty when the variable was unset, and the destructor then removes it; one that was set to
    // an empty string comes back as empty.
    std::optional<std::string> previous;
};

}

TEST(XdgShell, TargetReachesTheOpenerAsOneArgumentWithoutAShell) {
  // A shell parsing these would split them at spaces, run the substitutions or trip over the
  // quotes and the newline.
  const char* targets[] = {
      "https://example.org/a b?x=1&y=2",
      "http://example.org/$(touch pwned);`id`|cat",
      "/tmp/folder with 'quotes' and \"double\"\nnewline",
  };
  for(const char* target : targets) {
    SCOPED_TRACE(target);
    ScratchDir dir;
    XdgShell   shell(writeFakeProgram(dir.path, "", 0).string());
    ASSERT_TRUE(shell.open(target));
    // Waits until the script has renamed its finished list into place, so the arguments are never
    // read half written.
    const auto args = recordedArguments(dir.path);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], target);
    EXPECT_FALSE(fs::exists(dir.path / "pwned"));
  }
}

TEST(XdgShell, MissingOpenerIsReported) {
  XdgShell shell("/nonexistent/zorva/xdg-open");
  EXPECT_FALSE(shell.open("https://example.org"));
}

TEST(XdgShell, DocumentsFolderFollowsUserDirs) {
  struct Case {
      const char*                name;
      std::optional<std::string> home;
      std::optional<std::string> userDirs; // content of user-dirs.dirs, none when absent
      std::string                expected;
  };
  const Case cases[] = {
      {"no file", "/home/ann", std::nullopt, "/home/ann/Documents"},
      {"home relative", "/home/ann", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/home/ann/Dokumente"},
      {"absolute", "/home/ann", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
      {"escaped characters", "/home/ann", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/ann/My \"Docs\""},
      {"commented out", "/home/ann", "# XDG_DOCUMENTS_DIR=\"/elsewhere\"\n", "/home/ann/Documents"},
      {"malformed entry", "/home/ann", "XDG_DOCUMENTS_DIR=relative/path\n", "/home/ann/Documents"},
      {"no home, absolute entry", std::nullopt, "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
      {"no home at all", std::nullopt, std::nullopt, ""},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if(c.userDirs)
      std::ofstream(dir.path / "user-dirs.dirs") << *c.userDirs;
    EnvVar   home("HOME", c.home);
    // Set even when the case has no file, so that the user-dirs.dirs of whoever runs the test
    // cannot decide the result.
    EnvVar   config("XDG_CONFIG_HOME", dir.path.string());
    XdgShell shell;
    EXPECT_EQ(shell.documentsDir(), fs::path(c.expected));
  }
}
