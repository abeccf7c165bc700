#pragma once

#include <string>

namespace Tempest {

// Data that cannot be decoded or encoded: SystemErrc::InvalidArgument.
[[noreturn]] void throwImageError(const std::string& what);
// The output device took fewer bytes than it was given: SystemErrc::DiskError.
[[noreturn]] void throwImageWriteError(const std::string& what);

}
