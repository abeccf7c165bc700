// libFuzzer target: settings.json with arbitrary content. The settings read what they can
// and keep their defaults for the rest; nothing may crash, hang or throw.

#include "app/settings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zorva-settings-fuzz-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const Settings settings(file);
  (void)settings;
  return 0;
}
