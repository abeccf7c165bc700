#include "jobs/exportoutput.h"

#include "app/foundation/safefile.h"

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, std::error_code code) {
  if(!code)
    code = std::error_code(EIO, std::generic_category());
  throw std::system_error(code, "unable to write file: " + path.string());
}

}

void writeExportFile(const std::filesystem::path& path, const std::function<void(Tempest::ODevice&)>& produce) {
  SafeFile file(path);
  // A file that cannot be created is reported as such, not as the encoder's short write.
  if(file.error())
    fail(path, file.error());
  try {
    produce(file);
  } catch(const std::system_error&) {
    if(file.error())
      fail(path, file.error());
    throw;
  }
  if(!file.commit())
    fail(path, file.error());
}
