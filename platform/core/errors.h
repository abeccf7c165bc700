#pragma once

#include <system_error>

namespace Tempest {

// Codes of the graphics layer's error category. Jobs and the render-target pool compare
// the category by identity and react to the code, so the numbers are part of the interface.
enum class GraphicsErrc : int {
  NoError             = 0,
  OutOfVideoMemory    = 1,
  OutOfHostMemory     = 2,
  NoDevice            = 3,
  InvalidShaderModule = 4,
  UnsupportedFormat   = 5,
  DeviceLost          = 6,
  InvalidArgument     = 7,
  TooLargeUbo         = 8,
  DriverFailure       = 9,
};

// Codes of the system error category: 2 asks the caller to try again (a file was read
// while still being written), 3 is a disk error.
enum class SystemErrc : int {
  NoError          = 0,
  UnableToOpenFile = 1,
  TryAgain         = 2,
  DiskError        = 3,
  InvalidArgument  = 4,
};

class GraphicsErrCategory final : public std::error_category {
  public:
    const char*                       name() const noexcept override;
    std::string                       message(int code) const override;
    static const GraphicsErrCategory& instance();
};

class SystemErrCategory final : public std::error_category {
  public:
    const char*                     name() const noexcept override;
    std::string                     message(int code) const override;
    static const SystemErrCategory& instance();
};

std::error_code make_error_code(GraphicsErrc e);
std::error_code make_error_code(SystemErrc e);

}

template <>
struct std::is_error_code_enum<Tempest::GraphicsErrc> : std::true_type {};
template <>
struct std::is_error_code_enum<Tempest::SystemErrc> : std::true_type {};
