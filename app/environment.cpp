#include "app/environment.h"

#include "app/crashhandler.h"
#include "platform/core/log.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Folders {
    fs::path data;
    fs::path crash;
    fs::path start;
    fs::path exe;
};

Folders& folders() {
  static Folders f;
  return f;
}

fs::path executablePath() {
  std::error_code ec;
  fs::path        p = fs::read_symlink("/proc/self/exe", ec);
  if(ec)
    return {};
  return p;
}

// A relative folder in the environment means one below the folder the program was started
// in. It is made absolute before the working directory changes, so that every later reader
// (the per-user folder, the documents folder, the programs started from here) agrees.
void resolveAgainst(const char* name, const fs::path& start) {
  const char* v = std::getenv(name);
  if(v == nullptr || *v == '\0' || fs::path(v).is_absolute() || start.empty())
    return;
  const std::string absolute = (start / v).lexically_normal().string();
  ::setenv(name, absolute.c_str(), 1);
}

// The per-user base folder of application data, following the XDG rules.
fs::path userDataHome() {
  if(const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg);
  if(const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "share";
  return {};
}

}

void initEnvironment() {
  auto& f = folders();
  {
    std::error_code ec;
    f.start = fs::current_path(ec);
  }
  resolveAgainst("HOME", f.start);
  resolveAgainst("XDG_DATA_HOME", f.start);

  const fs::path exe = executablePath();
  if(exe.empty())
    fatalError("unable to set working dir");
  f.exe = exe.parent_path();
  fs::current_path(f.exe); // throws filesystem_error on failure, as intended

  try {
    const fs::path base = userDataHome();
    if(base.empty()) {
      Tempest::Log::e("unable to find AppData catalog");
      return;
    }
    f.data = base / "ZorvaMaterials";
    fs::create_directories(f.data);
    f.crash = f.data / "crash";
  } catch(...) {
    Tempest::Log::e("unable to allocate AppData catalog");
  }
}

const fs::path& dataDir() { return folders().data; }
const fs::path& crashDir() { return folders().crash; }
const fs::path& startDir() { return folders().start; }
const fs::path& exeDir() { return folders().exe; }
