#include "paint/nodeeffect.h"

#include "designer/materialbytecode.h"

namespace Paint {

std::string NodeEffect::name() const {
  std::string n = material.displayName();
  return n.empty() ? std::string("Nodes") : n;
}

Variant NodeEffect::argument(uint32_t id) const {
  if(const auto at = arguments.find(id); at != arguments.end())
    return at->second;
  Variant value;
  material.visit<Designer::MaterialBytecode>([&](const Designer::MaterialBytecode& code) {
    for(const auto& arg : code.arguments) {
      if(arg.uniqId == id) {
        value = arg.defaultValue;
        return;
      }
    }
  });
  return value;
}

}
