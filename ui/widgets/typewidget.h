#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstddef>
#include <string_view>

namespace Designer {
class Type;
}
namespace Tempest {
class ComboBox;
class Label;
}

// A caption beside a combo box of the fourteen argument types of node graphs.
class TypeWidget : public Tempest::Widget {
  public:
    struct Entry {
        const char*           text;
        const Designer::Type* type;
    };

    explicit TypeWidget(std::string_view caption);
    ~TypeWidget() override;

    // t must be one of the entries' types.
    void                  setType(const Designer::Type* t);
    const Designer::Type* type() const;

    // The entries in combo-box order.
    static const std::vector<Entry>& entries();

    Tempest::ComboBox& comboBox() const { return *combo; }

    Tempest::Signal<void(const Designer::Type*)> onValueChanged;
    Tempest::Signal<void(const Designer::Type*)> onEdited;

  private:
    void onSelected(size_t index);

    Tempest::Label*       label  = nullptr;
    Tempest::ComboBox*    combo  = nullptr;
    const Designer::Type* stored = nullptr;
};
