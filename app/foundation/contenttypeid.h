#pragma once

#include <cstdint>

namespace ContentTypeIdDetail {
int32_t next();
}

// Process-wide number of a content type, with which visits and content requests name the
// content they want: 1, 2, 3 ... in the order in which types are first asked for. Only ever
// compared, never stored. T may be incomplete.
template <class T>
int32_t contentTypeId() {
  static const int32_t id = ContentTypeIdDetail::next();
  return id;
}
