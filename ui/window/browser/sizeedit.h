#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <array>
#include <cstdint>
#include <utility>

namespace Tempest {
class ComboBox;
}

// The texture sizes the user chooses from, and their names.
inline constexpr std::array<int32_t, 5>     textureSizes     = {512, 1024, 2048, 4096, 8192};
inline constexpr std::array<const char*, 5> textureSizeNames = {"512", "1024", "2048", "4096", "8192"};

// Two rows, "Width" and "Height", each choosing one of the texture sizes 512 to 8192.
class SizeEdit : public Tempest::Widget {
  public:
    using Value = std::pair<int32_t, int32_t>;

    SizeEdit();
    ~SizeEdit() override;

    // Selects, for each value, the smallest size not below it (the largest size for anything
    // above). Emits nothing.
    void  setSize(int32_t w, int32_t h);
    void  setSize(const Value& s) { setSize(s.first, s.second); }
    Value size() const;

    Tempest::ComboBox& widthBox() const { return *widthCombo; }
    Tempest::ComboBox& heightBox() const { return *heightCombo; }

    // The user chose another width or height; carries both.
    Tempest::Signal<void(const Value&)> onSizeChanged;

    // The entry of the sizes table that setSize selects for v.
    static size_t indexFor(int32_t v);

  private:
    void selectionChanged();

    Tempest::ComboBox* widthCombo  = nullptr;
    Tempest::ComboBox* heightCombo = nullptr;
};
