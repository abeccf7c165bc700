/*
 * Checks which addresses and paths reach the system's opener, and how the documents folder is put
 * together. A RecordingShell, put in place for a scope by ShellOverride, notes each target instead
 * of opening it, so an empty list means the request was refused. The shell is declared before the
 * override, so it outlives it.
 */
#include "app/shellservices.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Records what would have been handed to the opener.
class RecordingShell final : public Tempest::Shell {
  public:
    bool open(const std::string& target) override {
      opened.push_back(target);
      return true;
    }
    fs::path documentsDir() const override { return documents; }

    std::vector<std::string> opened;
    fs::path                 documents;
};

}

TEST(ShellServices, OpenUrlAppendsTheSourceTagWhenThereIsNoQuery) {
  // A URL that already has a query passes unchanged, and the scheme may be in capitals.
  const std::pair<const char*, const char*> cases[] = {
      {"https://zorva.example/docs", "https://zorva.example/docs?utm_source=windows"},
      {"https://zorva.example/", "https://zorva.example/?utm_source=windows"},
      {"https://zorva.example/page#part", "https://zorva.example/page#part?utm_source=windows"},
      {"http://zorva.example/get?v=0.19", "http://zorva.example/get?v=0.19"},
      {"HTTPS://zorva.example/x", "HTTPS://zorva.example/x?utm_source=windows"},
  };
  for(const auto& [url, expected] : cases) {
    RecordingShell shell;
    ShellOverride  use(shell);
    openUrl(url);
    EXPECT_EQ(shell.opened, std::vector<std::string>{expected}) << url;
  }
}

TEST(ShellServices, OpenUrlRefusesAnythingButWebAddresses) {
  // Covers missing text, local paths, command-line options, other schemes, a missing host, white
  // space inside the address and a scheme that merely starts like https.
  const char* refused[] = {
      nullptr,
      "",
      "/etc/passwd",
      "file:///etc/passwd",
      "-e xterm",
      "--help",
      "javascript:alert(1)",
      "ftp://zorva.example/",
      "http://",
      "https:///etc/passwd",
      "https://zorva.example/a b",
      "https://zorva.example/\n-x",
      "httpsx://zorva.example/",
  };
  for(const char* url : refused) {
    RecordingShell shell;
    ShellOverride  use(shell);
    openUrl(url);
    EXPECT_TRUE(shell.opened.empty()) << (url ? url : "(null)");
  }
}

TEST(ShellServices, ShellOpenHandsOverAnAbsolutePath) {
  RecordingShell shell;
  ShellOverride  use(shell);
  shellOpen("/data/export folder");
  shellOpen("-rf");
  shellOpen("");
  // Three calls but two entries: the empty path is not handed over. The ASSERT also guards the
  // indexing below.
  ASSERT_EQ(shell.opened.size(), 2u);
  EXPECT_EQ(shell.opened[0], "/data/export folder");
  // A relative name becomes a path below the working directory, never an option.
  EXPECT_EQ(shell.opened[1], (fs::current_path() / "-rf").string());
}

TEST(ShellServices, DocumentsDirIsBuiltButNotCreated) {
  RecordingShell shell;
  ShellOverride  use(shell);
  shell.documents = "/nonexistent/ann/Documents";
  EXPECT_EQ(documentsDir(), fs::path("/nonexistent/ann/Documents/ZorvaMaterials"));
  // The parent does not exist either, so nothing was created on the way.
  EXPECT_FALSE(fs::exists("/nonexistent/ann/Documents"));

  // An empty path from the shell means there is no documents folder, and that is reported by an
  // exception.
  shell.documents.clear();
  try {
    documentsDir();
    FAIL() << "no exception";
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "documents dir not exist");
  }
}
