/*
 * Checks that saving through SafeFile shows either the whole new content or the untouched old one.
 * Written data gathers in a temporary; finish() completes it, commit() puts it in place of the
 * target, and destruction without a commit discards it. The fixture starts with a target holding
 * old content, and the tests look at the target and at leftovers in its folder afterwards. Further
 * tests provoke write errors, go through links and protected files, and read the owner out of
 * temporary names.
 */
#include "app/foundation/safefile.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SafeFileTest : public ::testing::Test {
  protected:
    TempDir  tmp;
    // The three members build on one another, so their order of declaration matters.
    fs::path dir    = tmp.path();
    fs::path target = dir / "doc.json";

    void SetUp() override { put(target, "old content"); }

    static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    // A file that cannot be opened reads as an empty string, which differs from the old content
    // and so still fails the comparisons.
    static std::string read(const fs::path& p) {
      std::ifstream     in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }

    // Names in the folder besides the target: leftovers of temporary files.
    size_t strayFiles() const {
      size_t n = 0;
      for(const auto& e : fs::directory_iterator(dir))
        if(e.path().filename() != "doc.json" && e.path().filename() != "real.json")
          ++n;
      return n;
    }

    // Drops the returned count on purpose of brevity in the tests; a failed write still shows in
    // flush(), commit() or error().
    static void write(SafeFile& f, std::string_view text) { f.write(text.data(), text.size()); }
};

}

TEST_F(SafeFileTest, CommitReplacesTheContentAtOnce) {
  {
    SafeFile f(target);
    write(f, "new ");
    EXPECT_EQ(read(target), "old content") << "nothing changes before commit";
    write(f, "content, longer than before");
    EXPECT_TRUE(f.flush());
    EXPECT_TRUE(f.commit());
    EXPECT_FALSE(f.error());
  }
  EXPECT_EQ(read(target), "new content, longer than before");
  EXPECT_EQ(strayFiles(), 0u);
}

// What finish() reports of the temporary is what the target shows once it is in place: a save
// knows the file it writes before another thread can see it on disk.
TEST_F(SafeFileTest, FinishedStatusIsTheCommittedFiles) {
  SafeFile f(target);
  write(f, "finished content");
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(read(target), "old content") << "finishing replaces nothing";
  // Copied before the commit, to be compared with what the path shows afterwards.
  const struct stat finished = f.written();
  ASSERT_TRUE(f.commit());
  struct stat placed = {};
  ASSERT_EQ(::stat(target.c_str(), &placed), 0);
  EXPECT_EQ(read(target), "finished content");
  EXPECT_EQ(placed.st_size, finished.st_size);
  EXPECT_EQ(placed.st_mtim.tv_sec, finished.st_mtim.tv_sec);
  EXPECT_EQ(placed.st_mtim.tv_nsec, finished.st_mtim.tv_nsec);
  // An equal inode number means the temporary itself was moved into place; a copy of its content
  // would be another file.
  EXPECT_EQ(placed.st_ino, finished.st_ino);
  EXPECT_EQ(strayFiles(), 0u);
}

TEST_F(SafeFileTest, CreatesAFileThatDidNotExist) {
  const fs::path fresh = dir / "fresh.json";
  SafeFile       f(fresh);
  write(f, "{}");
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read(fresh), "{}");
  fs::remove(fresh);
  EXPECT_EQ(strayFiles(), 0u);
}

TEST_F(SafeFileTest, TargetWithTheLongestAllowedNameIsSaved) {
  // 250 + 5 = 255 characters, the usual limit for one name on Linux. A temporary named by adding
  // to the full target name would be too long to create.
  const fs::path longName = dir / (std::string(250, 'n') + ".json");
  SafeFile       f(longName);
  write(f, "{}");
  ASSERT_TRUE(f.commit()) << f.error().message();
  EXPECT_EQ(read(longName), "{}");
  fs::remove(longName);
  EXPECT_EQ(strayFiles(), 0u);
}

TEST_F(SafeFileTest, AbandonedOrThrowingWriteLeavesTheOldFile) {
  { // destroyed without commit
    SafeFile f(target);
    write(f, "partial");
  }
  EXPECT_EQ(read(target), "old content");

  // Unwinding destroys the SafeFile before the exception reaches the check, so this takes the same
  // way out as leaving a block without a commit.
  EXPECT_THROW(
      {
        SafeFile f(target);
        write(f, "partial");
        throw std::runtime_error("content failed");
      },
      std::runtime_error);
  EXPECT_EQ(read(target), "old content");
  EXPECT_EQ(strayFiles(), 0u);
}

TEST_F(SafeFileTest, WriteFailingHalfWayKeepsTheOldFile) {
  struct Case {
      const char*                      what;
      std::function<void(SafeFile& f)> fill;
  };
  const Case cases[] = {
      {"a large write fails at once and so does flush",
       [](SafeFile& f) {
         // 1000 bytes go well past the limit of 64 set below. The later write must not clear the
         // error, which commit still has to report.
         write(f, std::string(1000, 'x'));
         EXPECT_FALSE(f.flush());
         write(f, "more");
       }},
      {"small writes are held in memory; the error shows when commit hands them on",
       [](SafeFile& f) {
         for(int i = 0; i < 100; ++i)
           EXPECT_EQ(f.write("0123456789", 10), 10u);
       }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files may not grow beyond 64 bytes in this process: the write fails with EFBIG.
    struct rlimit old = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
    // again.
    small.rlim_cur      = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // By default this signal ends the process; ignored, the write returns an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);

    // The results are kept in locals so that they can be checked once the limit and the signal
    // handler are restored.
    bool            committed;
    std::error_code err;
    {
      SafeFile f(target);
      c.fill(f);
      committed = f.commit();
      err       = f.error();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(committed);
    EXPECT_EQ(err, std::errc::file_too_large);
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(strayFiles(), 0u);
  }
}

TEST_F(SafeFileTest, MissingFolderFailsCleanly) {
  SafeFile f(dir / "no-such-folder" / "doc.json");
  // The constructor does not throw for a missing folder. The failure shows as a count of 0 here,
  // and the original cause is still in error() after the commit has failed too.
  EXPECT_EQ(f.write("x", 1), 0u);
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(f.error(), std::errc::no_such_file_or_directory);
}

TEST_F(SafeFileTest, KeepsPermissionsAndSymbolicLinks) {
  const fs::path real = dir / "real.json";
  fs::rename(target, real);
  // The link is relative, so it resolves against its own folder.
  fs::create_symlink("real.json", target);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);

  SafeFile f(target);
  write(f, "through the link");
  ASSERT_TRUE(f.commit());

  // A rename onto the link's own path would replace the link with a plain file and leave real.json
  // old. The write therefore has to land on the file behind it.
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(read(real), "through the link");
  struct stat st = {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(strayFiles(), 0u);
}

// A file the user protected is not written over, although its folder would let the rename
// replace it: the write is refused before its content is made, and the file, its mode and the
// folder stay as they were. Root, which may write anything, is refused the same.
TEST_F(SafeFileTest, AWholeWriteOverAProtectedFileIsRefused) {
  struct Case {
      const char* name;
      mode_t      mode;
      bool        throughLink;
      bool        refused;
  };
  const Case cases[] = {
      {"writable", 0644, false, false},
      {"read-only", 0444, false, true},
      {"no rights at all", 0000, false, true},
      {"read-only behind a link", 0444, true, true},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path real = c.throughLink ? dir / "real.json" : target;
    fs::remove(target);
    // Without a link both names are the same path; the second removal then finds nothing, which is
    // not an error. Starting from no file also clears the mode of the previous case.
    fs::remove(real);
    put(real, "old content");
    if(c.throughLink)
      fs::create_symlink("real.json", target);
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    EXPECT_EQ(isWriteProtected(target), c.refused);

    // Set only inside the callback, so it tells whether the content was ever asked for.
    bool produced = false;
    try {
      writeFileWhole(target, [&](Tempest::ODevice& out) {
        produced = true;
        out.write("new", 3);
      });
      EXPECT_FALSE(c.refused) << "written over";
    } catch(const std::runtime_error& e) {
      EXPECT_TRUE(c.refused) << e.what();
      // The message names the path the caller gave, even when the protected file lies behind a
      // link.
      EXPECT_EQ(std::string(e.what()), target.string() + " is read-only");
    }
    EXPECT_EQ(produced, !c.refused);
    struct stat st = {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    // Must follow the mode check and precede the read: with mode 0000 an ordinary user could not
    // open the file to compare it.
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
    EXPECT_EQ(read(real), c.refused ? "old content" : "new");
    EXPECT_EQ(strayFiles(), 0u);
  }
}

// A temporary is named by a dot, the target's name, the owner, a second number and ".tmp". The
// owner is the number before the last one, so ".M.rpro.17.123.tmp" gives 17 although the target
// name has dots of its own. Names of another form give 0, as does a number too large for 64 bits.
TEST(SafeFileTemporary, TheOwnerIsReadFromTheTemporaryName) {
  struct Case {
      const char* name;
      int64_t     owner;
  };
  const Case cases[] = {
      {".sphere.dmat.4242.0.tmp", 4242},
      {".M.rpro.17.123.tmp", 17},
      {".a.b.c.99.1.tmp", 99},
      {"sphere.dmat.4242.0.tmp", 0}, // not hidden
      {".sphere.dmat.4242.tmp", 0},  // one number only
      {".4242.0.tmp", 0},            // no target name
      {".x.42a.0.tmp", 0},
      {".x.0.0.tmp", 0},
      {".x.1.2.tmp.bak", 0},
      {".notes.txt.tmp", 0},
      {".x.99999999999999999999.1.tmp", 0},
  };
  for(const auto& c : cases)
    EXPECT_EQ(SafeFile::temporaryOwner(c.name), c.owner) << c.name;
}
