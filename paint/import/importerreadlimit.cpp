#include "paint/import/importerreadlimit.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ImporterReadLimit {

namespace {

// The kernel's rights by the Landlock version that brought them; the system's headers may be
// older than the running kernel, which is asked for its version.
constexpr uint64_t FileRightsOfVersion1 = (uint64_t(1) << 13) - 1; // execute .. make a symbolic link
constexpr uint64_t Refer                = uint64_t(1) << 13;       // version 2
constexpr uint64_t Truncate             = uint64_t(1) << 14;       // version 3
constexpr uint64_t IoctlDevice          = uint64_t(1) << 15;       // version 5
constexpr uint64_t BindTcp = 1, ConnectTcp = 2;                    // version 4
constexpr uint64_t ScopeAbstractUnixSocket = 1, ScopeSignal = 2;   // version 6

constexpr uint64_t ReadFile = LANDLOCK_ACCESS_FS_READ_FILE, ReadDir = LANDLOCK_ACCESS_FS_READ_DIR;

// The ruleset's attributes as the kernel reads them: it is told how many of the fields it knows.
struct RulesetAttributes {
    uint64_t handledFile    = 0;
    uint64_t handledNetwork = 0;
    uint64_t scoped         = 0;
};

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
      if(fd >= 0)
        ::close(fd);
    }
    Descriptor(const Descriptor&)            = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int         get() const { return fd; }

  private:
    int fd;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Allows `rights` beneath `path`, or on the file itself. A path that does not exist is left out:
// nothing can be read there anyway.
void allow(int ruleset, const std::string& path, uint64_t rights) {
  const Descriptor at(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if(at.get() < 0) {
    if(errno == ENOENT || errno == ENOTDIR)
      return;
    fail("\"" + path + "\" cannot be opened to limit the reads");
  }
  struct stat st = {};
  if(::fstat(at.get(), &st) != 0)
    fail("\"" + path + "\" cannot be looked at to limit the reads");
  // A folder's rights (listing it) do not apply to a file.
  landlock_path_beneath_attr beneath = {S_ISDIR(st.st_mode) ? rights : rights & ~ReadDir, at.get()};
  if(::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
    fail("the reads of \"" + path + "\" cannot be allowed");
}

// Whether `folder` holds the user's home folder (or is it, or is the root): all of the user's
// files lie below it.
bool holdsTheHome(const std::filesystem::path& folder) {
  std::error_code             ec;
  const std::filesystem::path own = std::filesystem::canonical(folder, ec);
  if(ec)
    return false;
  if(own == own.root_path())
    return true;
  const char* home = std::getenv("HOME");
  if(home == nullptr || *home == '\0')
    return false;
  std::filesystem::path at = std::filesystem::canonical(home, ec);
  if(ec)
    return false;
  for(;; at = at.parent_path()) {
    if(at == own)
      return true;
    if(at == at.parent_path())
      return false;
  }
}

// The reads of the mesh's folder: all of it, read-only. A mesh straight in the home folder (or
// above it) would open every file of the user's to the importer that way: there only the mesh and
// the material libraries beside it are read.
void allowFolder(int ruleset, const std::filesystem::path& mesh) {
  const std::filesystem::path folder = mesh.parent_path();
  if(!holdsTheHome(folder)) {
    allow(ruleset, folder.string(), ReadFile | ReadDir);
    return;
  }
  allow(ruleset, mesh.string(), ReadFile);
  std::error_code ec;
  for(const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string extension = entry.path().extension().string();
    for(char& c : extension)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    if(extension == ".mtl" && entry.is_regular_file(ec))
      allow(ruleset, entry.path().string(), ReadFile);
  }
}

}

Result apply(const std::filesystem::path& meshFile) {
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if(version < 0) {
    if(errno == ENOSYS || errno == EOPNOTSUPP)
      return Result::Unavailable;
    fail("the kernel's Landlock cannot be asked for its version");
  }
  RulesetAttributes attributes;
  attributes.handledFile = FileRightsOfVersion1 | (version >= 2 ? Refer : 0) | (version >= 3 ? Truncate : 0) |
                           (version >= 5 ? IoctlDevice : 0);
  attributes.handledNetwork = version >= 4 ? BindTcp | ConnectTcp : 0;
  attributes.scoped         = version >= 6 ? ScopeAbstractUnixSocket | ScopeSignal : 0;
  const size_t     known    = version >= 6 ? 3 : version >= 4 ? 2 : 1;
  const Descriptor ruleset(int(::syscall(SYS_landlock_create_ruleset, &attributes, known * sizeof(uint64_t), 0)));
  if(ruleset.get() < 0)
    fail("the kernel's Landlock cannot make a ruleset");

  // The mesh's folder, as named and as it really is (the mesh may be a link into another folder):
  // the files a format names beside the mesh are read relative to either.
  std::error_code             ec;
  const std::filesystem::path absolute = std::filesystem::absolute(meshFile, ec);
  const std::filesystem::path real     = std::filesystem::canonical(absolute, ec);
  allowFolder(ruleset.get(), absolute);
  if(!ec && real.parent_path() != absolute.parent_path())
    allowFolder(ruleset.get(), real);
  for(const char* system : {"/usr/lib", "/usr/lib64", "/lib", "/lib64", "/etc/ld.so.cache"})
    allow(ruleset.get(), system, ReadFile | ReadDir);
  allow(ruleset.get(), "/proc/" + std::to_string(::getpid()), ReadFile | ReadDir);

  // Without privileges of its own, a process may limit itself only once it can gain none.
  if(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    fail("the importer cannot give up gaining privileges");
  if(::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
    fail("the kernel's Landlock cannot limit the importer");
  return Result::Limited;
}

}
