/*
 * Reads the command line once, in the constructor, into plain fields that other code reaches
 * through instance(). Only the object's address is registered, so it has to be built before the
 * first instance() call and outlive every use of the returned reference.
 */
#include "app/options.h"

#include <cassert>
#include <string_view>

namespace fs = std::filesystem;

namespace {

Options* registered = nullptr;

// The folder part of a path, with both '\' and '/' taken as separators.
fs::path parentOf(std::string_view p) {
  const size_t sep = p.find_last_of("\\/");
  if(sep == std::string_view::npos)
    return {};
  size_t end = sep;
  // Repeated separators collapse: in "tools//app" the last one is at 6, end steps back to 5 and
  // the folder is "tools".
  while(end > 0 && (p[end - 1] == '/' || p[end - 1] == '\\'))
    --end;
  if(end == 0)
    return fs::path(std::string(p.substr(0, 1))); // keep the root
  return fs::path(std::string(p.substr(0, end)));
}

fs::path resolveAgainst(const fs::path& base, const fs::path& p) {
  if(p.empty() || p.is_absolute() || base.empty())
    return p;
  return base / p;
}

}

Options::Options(int argc, const char* const* argv, const fs::path& startDir) {
  for(int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if(arg == "-std" && i + 1 < argc) {
      stdProject = resolveAgainst(startDir, fs::path(argv[i + 1]));
      ++i;
    } else if(arg == "-dx12") {
      api = DirectX12;
    } else if(arg == "-vk") {
      // The switches are tested before the project, so a closing -vk is not opened as a file.
      api = Vulkan;
    } else if(i + 1 == argc) {
      openProject = resolveAgainst(startDir, fs::path(argv[i]));
    }
  }
  if(argc > 0 && argv[0] != nullptr)
    exeDir = resolveAgainst(startDir, parentOf(argv[0]));
  if(stdProject.empty())
    stdProject = exeDir / "stdlib/std.rpro";
  registered = this;
}

Options::~Options() {
  if(registered == this)
    registered = nullptr;
}

Options& Options::instance() {
  assert(registered != nullptr);
  return *registered;
}
