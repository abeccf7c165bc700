/*
 * Starts an opener program for each target and works out the documents folder from the environment
 * and the user's configuration. Each open() first sweeps out the children that have ended, then
 * records the new one; the mutex guards that list. The folder lookup shares no state with this and
 * reads the configuration file anew on each call.
 */
#include "platform/os/xdgshell.h"

#include "platform/os/process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace Tempest {

namespace {

// An unset variable and an empty one both give an empty path.
fs::path envPath(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? fs::path(v) : fs::path();
}

// The value of one entry of user-dirs.dirs: "$HOME/rest" or "/absolute", in double quotes,
// with backslash escapes. Empty when the line is not that entry or is malformed.
fs::path parseUserDir(const std::string& line, const std::string& key, const fs::path& home) {
  size_t p = line.find_first_not_of(" \t");
  if(p == std::string::npos || line.compare(p, key.size(), key) != 0)
    return {};
  p += key.size();
  if(p >= line.size() || line[p] != '=')
    return {};
  ++p;
  if(p >= line.size() || line[p] != '"')
    return {};
  ++p;
  std::string value;
  bool        closed = false;
  for(; p < line.size(); ++p) {
    const char c = line[p];
    // The character after a backslash is taken as it is, so an escaped quote does not end the
    // value.
    if(c == '\\' && p + 1 < line.size()) {
      value.push_back(line[++p]);
      continue;
    }
    if(c == '"') {
      closed = true;
      break;
    }
    value.push_back(c);
  }
  if(!closed)
    return {};
  const std::string homeVar = "$HOME";
  if(value.compare(0, homeVar.size(), homeVar) == 0) {
    if(home.empty())
      return {};
    // Leading slashes must go, since joining an absolute path would replace home: "$HOME/Docs"
    // with home /home/u gives /home/u/Docs.
    std::string rest = value.substr(homeVar.size());
    while(!rest.empty() && rest.front() == '/')
      rest.erase(rest.begin());
    return rest.empty() ? home : home / rest;
  }
  if(!value.empty() && value.front() == '/')
    return fs::path(value);
  return {};
}

}

XdgShell::XdgShell(std::string opener) : opener(std::move(opener)) {}

XdgShell::~XdgShell() {
  std::lock_guard<std::mutex> guard(sync);
  for(pid_t pid : children)
    Process::reapIfFinished(pid);
}

void XdgShell::reapFinished() {
  children.erase(
      std::remove_if(children.begin(), children.end(), [](pid_t pid) { return Process::reapIfFinished(pid); }),
      children.end());
}

bool XdgShell::open(const std::string& target) {
  std::lock_guard<std::mutex> guard(sync);
  reapFinished();
  const pid_t pid = Process::start({opener, target});
  if(pid < 0)
    return false;
  children.push_back(pid);
  return true;
}

fs::path XdgShell::documentsDir() const {
  const fs::path home   = envPath("HOME");
  fs::path       config = envPath("XDG_CONFIG_HOME");
  // A relative value is ignored just like a missing one.
  if(!config.is_absolute())
    config = home.empty() ? fs::path() : home / ".config";

  if(!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs");
    std::string   line;
    while(std::getline(in, line)) {
      fs::path dir = parseUserDir(line, "XDG_DOCUMENTS_DIR", home);
      // The first usable entry wins; malformed lines are passed over.
      if(!dir.empty())
        return dir;
    }
  }
  return home.empty() ? fs::path() : home / "Documents";
}

Shell& Shell::system() {
  static XdgShell shell;
  return shell;
}

}
