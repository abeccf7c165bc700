// libFuzzer target: a project file read from arbitrary bytes. Wrong types read as empty
// values; a text that is not a JSON object is refused with "invalid file format", which is an
// answer like any other. Anything else (a crash, a hang, another exception) is a finding.

#include "app/foundation/projectsettings.h"
#include "platform/core/iodevice.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tempest::MemReader    dev(data, size);
  Proj::ProjectSettings settings;
  try {
    settings.load(dev);
  } catch(const std::runtime_error& e) {
    // The documented refusal; another message escapes and the fuzzer reports it.
    if(std::strcmp(e.what(), "invalid file format") != 0)
      throw;
  }
  return 0;
}
