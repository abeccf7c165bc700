#include "jobs/exportfilecheck.h"

#include "app/foundation/safefile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The inode flags of a regular file (immutable, append-only); 0 where the file system keeps none.
long inodeFlags(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if(fd < 0)
    return 0;
  long flags = 0;
  if(::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
    flags = 0;
  ::close(fd);
  return flags;
}

}

std::string exportFileRefusal(const fs::path& path) {
  struct stat link = {};
  if(::lstat(path.c_str(), &link) != 0)
    return {};
  struct stat st = {};
  if(::stat(path.c_str(), &st) != 0)
    return {}; // a link to nothing: the file replaces the link
  if(S_ISDIR(st.st_mode))
    return path.string() + " is a folder";
  if(!S_ISREG(st.st_mode))
    return path.string() + " is not a regular file";
  // A link is written through: its file is replaced in the folder it lies in.
  fs::path        written = path;
  std::error_code ec;
  if(S_ISLNK(link.st_mode))
    if(const fs::path resolved = fs::canonical(path, ec); !ec)
      written = resolved;
  const long flags = inodeFlags(written);
  if((flags & FS_IMMUTABLE_FL) != 0)
    return path.string() + " is immutable";
  if((flags & FS_APPEND_FL) != 0)
    return path.string() + " can only be appended to";
  if(isWriteProtected(written))
    return path.string() + " is read-only";
  const fs::path folder = written.parent_path().empty() ? fs::path(".") : written.parent_path();
  if(::access(folder.c_str(), W_OK | X_OK) != 0)
    return path.string() + " lies in a folder that cannot be written: " + folder.string();
  return {};
}

std::string firstExportRefusal(const std::vector<fs::path>& files) {
  for(const fs::path& file : files)
    if(std::string refused = exportFileRefusal(file); !refused.empty())
      return refused;
  return {};
}
