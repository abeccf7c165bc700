// libFuzzer target: a project file read from arbitrary bytes. Wrong types read as empty
// values; nothing may crash, hang or throw for the content.

#include "app/foundation/projectsettings.h"
#include "platform/core/iodevice.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tempest::MemReader    dev(data, size);
  Proj::ProjectSettings settings;
  settings.load(dev);
  return 0;
}
