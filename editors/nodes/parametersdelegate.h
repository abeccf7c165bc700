#pragma once

#include "app/foundation/variant.h"
#include "platform/ui/listdelegate.h"

#include <cstddef>

namespace Designer {
struct PortDesc;
}

// Rows of typed value editors built from port descriptors; each edit goes to setValue with the
// row's index, the new value and the edit's final flag.
class ParametersDelegate : public Tempest::ListDelegate {
  public:
    using Tempest::ListDelegate::createView;

    // Does nothing here.
    virtual void setValue(size_t row, const Variant& value, bool final);

  protected:
    // The editor of one descriptor showing value, reporting as row `index`.
    Tempest::Widget* createView(const Designer::PortDesc& descriptor, const Variant& value, size_t index);
};
