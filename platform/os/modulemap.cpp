/*
 * Reads the process's memory map into a fixed buffer and parses it in place into address ranges,
 * which find searches in order. Paths are views into that buffer, so a new capture invalidates
 * what earlier lookups returned. Mappings whose name does not start with a slash are left out, and
 * addresses in them find nothing.
 */
#include "platform/os/modulemap.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Tempest {

namespace {

// Consumes the leading hex digits and leaves the rest: "1f-2a" gives 31 and leaves "-2a". False
// when no digit leads.
bool parseHex(std::string_view& s, uintptr_t& out) {
  out      = 0;
  size_t n = 0;
  for(; n < s.size(); ++n) {
    const char c = s[n];
    unsigned   d;
    if(c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if(c >= 'a' && c <= 'f')
      d = unsigned(c - 'a' + 10);
    else if(c >= 'A' && c <= 'F')
      d = unsigned(c - 'A' + 10);
    else
      break;
    out = out * 16 + d;
  }
  s.remove_prefix(n);
  return n > 0;
}

// Skips one blank-separated field and the blanks after it.
void skipField(std::string_view& s) {
  while(!s.empty() && s.front() != ' ')
    s.remove_prefix(1);
  while(!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
}

}

bool ModuleMap::capture() {
  count = 0;
  int fd;
  do {
    fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  } while(fd < 0 && errno == EINTR);
  if(fd < 0)
    return false;
  size_t len = 0;
  // One read may return just a part of the map, so reading goes on until end of file, an error or
  // a full buffer.
  while(len < sizeof(text)) {
    const ssize_t r = ::read(fd, text + len, sizeof(text) - len);
    if(r < 0 && errno == EINTR)
      continue;
    if(r <= 0)
      break;
    len += size_t(r);
  }
  ::close(fd);

  // Lines: "begin-end perms offset dev inode   path".
  std::string_view all(text, len);
  while(!all.empty() && count < MaxMappings) {
    const size_t     eol  = all.find('\n');
    std::string_view line = all.substr(0, eol);
    all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
    if(eol == std::string_view::npos)
      break; // a line cut by a full buffer
    uintptr_t begin = 0, end = 0;
    if(!parseHex(line, begin) || line.empty() || line.front() != '-')
      continue;
    line.remove_prefix(1);
    if(!parseHex(line, end))
      continue;
    while(!line.empty() && line.front() == ' ')
      line.remove_prefix(1);
    // What remains after these is the whole path, blanks included.
    for(int field = 0; field < 4; ++field) // perms, offset, dev, inode
      skipField(line);
    if(line.empty() || line.front() != '/')
      continue;

    Mapping& m    = mappings[count];
    m.begin       = begin;
    m.end         = end;
    m.module.path = line;
    m.module.base = begin;
    // Later mappings of the same file share the base of its first one.
    for(size_t i = count; i-- > 0;)
      if(mappings[i].module.path == line) {
        // That entry already carries the first mapping's base, so the nearest match is enough.
        m.module.base = mappings[i].module.base;
        break;
      }
    ++count;
  }
  return count > 0;
}

const ModuleMap::Module* ModuleMap::find(uintptr_t address) const {
  for(size_t i = 0; i < count; ++i)
    if(address >= mappings[i].begin && address < mappings[i].end)
      return &mappings[i].module;
  return nullptr;
}

}
