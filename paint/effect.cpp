#include "paint/effect.h"

namespace Paint {

std::string_view blendModeName(uint8_t mode) {
  static constexpr std::string_view names[] = {"Normal",   "Add", "Subtract", "Multiply", "Add sub",
                                               "Max",      "Min", "Divide",   "Overlay",  "Screen"};
  return mode < std::size(names) ? names[mode] : std::string_view();
}

bool isPaintableChannel(size_t channel) {
  return channel == 0 || channel == 2 || channel == 3 || channel == 5;
}

}
