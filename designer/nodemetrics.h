#pragma once

#include <string_view>

namespace Designer {

// The font measurements that node layout depends on: the interface font's pixel size and
// the width of a text. The resources install the real font's metrics at start-up; tests
// install a fixed metric.
class NodeMetrics {
  public:
    virtual ~NodeMetrics()                               = default;
    virtual float fontPixelSize() const                  = 0;
    virtual int   textWidth(std::string_view text) const = 0;

    // Throws std::logic_error while no metrics are installed.
    static const NodeMetrics& current();
    // The object must outlive its installation; null uninstalls.
    static void install(const NodeMetrics* metrics);
};

}
