#pragma once

#include <cstdint>
#include <filesystem>

// The command line: graphics interface, standard-library project and the project to open.
class Options {
  public:
    enum Api : int32_t {
      DirectX12 = 0,
      Vulkan    = 1,
    };

    // argv[0] is the program's path as launched. Relative paths among the arguments are
    // resolved against startDir, the folder the user started the program from (the working
    // directory moves to the executable's folder before the command line is read).
    Options(int argc, const char* const* argv, const std::filesystem::path& startDir = {});
    Options(const Options&)            = delete;
    Options& operator=(const Options&) = delete;
    ~Options();

    static Options& instance();

    int32_t               api = Vulkan;
    std::filesystem::path exeDir;
    std::filesystem::path stdProject;
    std::filesystem::path openProject;
};
