/*
 * Turns the numbers of two error enums into std::error_code values with readable texts.
 * make_error_code pairs a number with its category object, and the category later maps that number
 * back to a message. Both categories follow the same pattern but stay distinct, so equal numbers
 * from the two do not compare equal.
 */
#include "platform/core/errors.h"

namespace Tempest {

const char* GraphicsErrCategory::name() const noexcept { return "Tempest.Graphics"; }

std::string GraphicsErrCategory::message(int code) const {
  // The cast accepts any int, so a number outside the enum matches no case and reaches the return
  // below: 42 gives "unknown graphics error".
  switch(GraphicsErrc(code)) {
  case GraphicsErrc::NoError:
    return "no error";
  case GraphicsErrc::OutOfVideoMemory:
    return "out of video memory";
  case GraphicsErrc::OutOfHostMemory:
    return "out of host memory";
  case GraphicsErrc::NoDevice:
    return "no graphics device";
  case GraphicsErrc::InvalidShaderModule:
    return "invalid shader module";
  case GraphicsErrc::UnsupportedFormat:
    return "unsupported texture format";
  case GraphicsErrc::DeviceLost:
    return "graphics device lost";
  case GraphicsErrc::InvalidArgument:
    return "invalid argument";
  case GraphicsErrc::TooLargeUbo:
    return "uniform buffer is larger than the device limit";
  case GraphicsErrc::DriverFailure:
    return "graphics driver failure";
  }
  return "unknown graphics error";
}

const GraphicsErrCategory& GraphicsErrCategory::instance() {
  // std::error_category compares by address, so there must be one shared object; a second one
  // would make equal codes differ.
  static const GraphicsErrCategory cat;
  return cat;
}

const char* SystemErrCategory::name() const noexcept { return "Tempest.System"; }

std::string SystemErrCategory::message(int code) const {
  switch(SystemErrc(code)) {
  case SystemErrc::NoError:
    return "no error";
  case SystemErrc::UnableToOpenFile:
    return "unable to open file";
  case SystemErrc::TryAgain:
    return "resource is busy, try again";
  case SystemErrc::DiskError:
    return "disk error";
  case SystemErrc::InvalidArgument:
    return "invalid argument";
  }
  return "unknown system error";
}

const SystemErrCategory& SystemErrCategory::instance() {
  static const SystemErrCategory cat;
  return cat;
}

// Found by argument-dependent lookup when an enum value is used where a std::error_code is
// expected.
std::error_code make_error_code(GraphicsErrc e) { return {int(e), GraphicsErrCategory::instance()}; }
std::error_code make_error_code(SystemErrc e) { return {int(e), SystemErrCategory::instance()}; }

}
