/*
 * Finds embedded programs by name with a binary search.
 */
#include "platform/ui/uiprograms.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace UiPrograms {

const EmbeddedProgram& get(std::string_view name) {
  const auto table = programs();
  auto       it    = std::lower_bound(table.begin(), table.end(), name,
                                      [](const EmbeddedProgram& p, std::string_view n) { return std::string_view(p.name) < n; });
  // The search yields the first entry not below name, possibly a different program, so equality is
  // checked too.
  if(it == table.end() || std::string_view(it->name) != name)
    throw std::runtime_error("no such interface program: " + std::string(name));
  return *it;
}

}
