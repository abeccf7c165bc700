/*
 * Builds port descriptions and lends out a shared static table.
 */
#include "designer/portdesc.h"

namespace Designer {

// Type and label stay pointers and must outlive the description; item names are copied.
PortDesc::PortDesc(const Type* type, const char* label, std::initializer_list<const char*> items)
  : type(type), label(label) {
  this->items.reserve(items.size());
  for(const char* s : items)
    this->items.emplace_back(s);
}

PortSpan unlabelledGenericPorts(size_t count) {
  static const PortDesc ports[] = {{&Types::generic, ""}, {&Types::generic, ""}};
  return PortSpan(ports).first(count);
}

}
