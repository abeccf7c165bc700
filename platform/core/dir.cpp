/*
 * Lists one folder in two phases: it first collects each entry's name and type, then sorts them
 * and calls the visitor. A folder that cannot be opened gives false before the visitor has run.
 */
#include "platform/core/dir.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Tempest {

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

Dir::FileType typeOf(int dfd, const dirent& e) {
  switch(e.d_type) {
  case DT_REG:
    return Dir::FT_File;
  case DT_DIR:
    return Dir::FT_Dir;
  case DT_LNK:
    return Dir::FT_Link;
  default:
    break;
  }
  // Some file systems leave d_type as DT_UNKNOWN, so the inode is asked instead.
  // AT_SYMLINK_NOFOLLOW keeps a link a link rather than reporting its target.
  struct stat st = {};
  if(::fstatat(dfd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Dir::FT_Unknown;
  if(S_ISREG(st.st_mode))
    return Dir::FT_File;
  if(S_ISDIR(st.st_mode))
    return Dir::FT_Dir;
  if(S_ISLNK(st.st_mode))
    return Dir::FT_Link;
  return Dir::FT_Unknown;
}

}

bool Dir::scan(const std::filesystem::path& path, const Visitor& visit) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if(!dir)
    return false;

  std::vector<std::pair<std::string, FileType>> entries;
  const int                                     dfd = ::dirfd(dir.get());
  while(const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if(name == "." || name == "..")
      continue;
    // The name is copied because readdir may reuse its entry for the next call.
    entries.emplace_back(std::string(name), typeOf(dfd, *e));
  }
  // Closed before the visits, so a visitor that scans subfolders does not pile up open
  // descriptors.
  dir.reset();

  std::sort(entries.begin(), entries.end());
  for(auto& [name, type] : entries)
    visit(name, type);
  return true;
}

}
