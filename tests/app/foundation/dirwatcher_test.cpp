#include "app/foundation/dirwatcher.h"
#include "platform/core/log.h"

#include "tests/app/tempdir.h"
#include "tests/eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Waits until the count passes `than`.
bool waitAbove(const DirWatcher& w, int32_t than) {
  return TestEnv::eventually([&] { return w.changeCount() > than; });
}

}

TEST(DirWatcher, NoticesWritesAnywhereBelow) {
  TempDir dir;
  fs::create_directories(dir / "a/b/c");
  DirWatcher w(dir.path().string());
  ASSERT_TRUE(w.isWatching());
  EXPECT_EQ(w.changeCount(), 0);

  dir.write("top.txt", "1");
  ASSERT_TRUE(waitAbove(w, 0));
  const int32_t n = w.changeCount();
  dir.write("a/b/c/deep.txt", "2");
  EXPECT_TRUE(waitAbove(w, n));
}

TEST(DirWatcher, WatchesFoldersCreatedLater) {
  TempDir    dir;
  DirWatcher w(dir.path().string());
  fs::create_directories(dir / "new");
  ASSERT_TRUE(waitAbove(w, 0));
  // The watch for the new folder is in place once its creation was counted.
  const int32_t n = w.changeCount();
  dir.write("new/file.txt", "x");
  ASSERT_TRUE(waitAbove(w, n));
  const int32_t m = w.changeCount();
  fs::rename(dir / "new/file.txt", dir / "new/renamed.txt");
  ASSERT_TRUE(waitAbove(w, m));
  const int32_t k = w.changeCount();
  fs::remove(dir / "new/renamed.txt");
  EXPECT_TRUE(waitAbove(w, k));
}

// The settle time is long enough that no pause of a loaded machine splits the burst. A file
// written after the count is counted next: had the burst counted more than once, its later
// counts would come before that one.
TEST(DirWatcher, BurstCountsOnce) {
  TempDir    dir;
  DirWatcher w(dir.path().string(), 1s);
  for(int i = 0; i < 30; ++i)
    dir.write("burst/" + std::to_string(i) + ".png", "data");
  ASSERT_TRUE(waitAbove(w, 0));
  EXPECT_EQ(w.changeCount(), 1);
  dir.write("after.txt", "x");
  ASSERT_TRUE(waitAbove(w, 1));
  EXPECT_EQ(w.changeCount(), 2);
}

// The thread leaves its settle wait at once: with a settle as long as a test may wait, a stop
// that waited for it would take all of it.
TEST(DirWatcher, StopsPromptly) {
  TempDir                               dir;
  constexpr std::chrono::seconds        Settle{60};
  std::chrono::steady_clock::time_point start;
  {
    DirWatcher w(dir.path().string(), Settle);
    dir.write("x.txt", "during the settle wait");
    start = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, Settle / 2);
}

TEST(DirWatcher, RestoredTimesAloneCount) {
  TempDir        dir;
  const fs::path file = dir.write("a/kept.png", "data");
  DirWatcher     w(dir.path().string());
  ASSERT_TRUE(w.isWatching());
  // touch -m: the modification time alone.
  fs::last_write_time(file, fs::last_write_time(file) - 1h);
  ASSERT_TRUE(waitAbove(w, 0));
  // cp -p and tar: both times.
  const int32_t  n        = w.changeCount();
  const timespec times[2] = {{1000, 0}, {2000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_TRUE(waitAbove(w, n));
}

// Sub-folders the watcher may not watch (here: no read permission; in practice mostly the
// system's limit of watches) are logged once, however many there are, and the rest is watched.
TEST(DirWatcher, SubfoldersThatCannotBeWatchedAreLoggedOnce) {
  TempDir dir;
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  for(const char* locked : {"locked1", "locked2", "open/locked3"}) {
    fs::create_directories(dir / locked);
    fs::permissions(dir / locked, fs::perms::none);
  }
  EXPECT_EXIT(
      {
        // Permissions do not bind the superuser: run as nobody.
        if(::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
          std::_Exit(10);
        int logged = 0;
        Tempest::Log::setOutputCallback([&](Tempest::Log::Mode, const char* m) {
          logged += std::string_view(m).starts_with("unable to watch folder") ? 1 : 0;
        });
        DirWatcher w(dir.path().string());
        Tempest::Log::setOutputCallback({});
        if(!w.isWatching())
          std::_Exit(11);
        // The folders that can be watched still are.
        dir.write("open/x.txt", "x");
        std::_Exit(logged == 1 && waitAbove(w, 0) ? 0 : 20 + logged);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DirWatcher, FolderThatCannotBeWatchedNeverCounts) {
  TempDir                  dir;
  std::vector<std::string> lines;
  Tempest::Log::setOutputCallback([&](Tempest::Log::Mode, const char* m) { lines.push_back(m); });
  {
    DirWatcher w((dir / "missing").string());
    Tempest::Log::setOutputCallback({});
    EXPECT_FALSE(w.isWatching());
    // Without a thread nothing can ever count.
    fs::create_directories(dir / "missing");
    dir.write("missing/x.txt", "x");
    EXPECT_EQ(w.changeCount(), 0);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"FindFirstChangeNotification function failed."});
}

TEST(DirWatcher, LinkedFoldersAreNotEntered) {
  TempDir dir;
  fs::create_directories(dir / "a");
  // A link back to the top: entering it would never end.
  fs::create_directory_symlink(dir.path(), dir / "a/loop");
  DirWatcher w(dir.path().string());
  EXPECT_TRUE(w.isWatching());
  dir.write("a/x.txt", "x");
  EXPECT_TRUE(waitAbove(w, 0));
}

// A project folder may itself be a link (a project kept on another disk): its own changes
// still count, only links met below it are not entered.
TEST(DirWatcher, LinkedRootFolderIsWatched) {
  TempDir dir;
  fs::create_directories(dir / "real/sub");
  fs::create_directory_symlink(dir / "real", dir / "project");
  DirWatcher w((dir / "project").string());
  ASSERT_TRUE(w.isWatching());
  dir.write("real/x.txt", "x");
  ASSERT_TRUE(waitAbove(w, 0));
  const int32_t n = w.changeCount();
  dir.write("real/sub/y.txt", "y");
  EXPECT_TRUE(waitAbove(w, n));
}
