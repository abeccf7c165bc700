#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tempest {
class ComboBox;
}
class CaptionLayout;

// A caption beside a combo box: the editor of a choice among named items.
class EnumWidget : public Tempest::Widget {
  public:
    explicit EnumWidget(std::string_view caption);

    void   setItems(const std::vector<std::string>& items);
    size_t currentIndex() const;
    // An index past the items is ignored.
    void setCurrentIndex(size_t i);

    Tempest::ComboBox& comboBox() const { return *combo; }

    // The combo box's two signals, repeated: the selection changed, an item was chosen.
    Tempest::Signal<void(size_t)> onSelectionChanged;
    Tempest::Signal<void(size_t)> onItemSelected;

  private:
    Tempest::ComboBox* combo  = nullptr;
    CaptionLayout*     layout = nullptr;
    size_t             count  = 0;
};
