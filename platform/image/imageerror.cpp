/*
 * Reports image failures as std::system_error, with one code for bad data and another for failed
 * writes.
 */
#include "platform/image/imageerror.h"

#include "platform/core/errors.h"

#include <system_error>

namespace Tempest {

void throwImageError(const std::string& what) { throw std::system_error(SystemErrc::InvalidArgument, what); }

void throwImageWriteError(const std::string& what) { throw std::system_error(SystemErrc::DiskError, what); }

}
