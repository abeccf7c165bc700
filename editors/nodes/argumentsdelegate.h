#pragma once

#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "platform/core/signal.h"
#include "platform/ui/listdelegate.h"
#include "platform/ui/widget.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ColorWidget;
class EnumEdit;
class ImageSelection;
class IntWidget;
class NameWidget;
class RotationWidget;
class TypeWidget;
class VecWidget;

namespace Designer {
struct Argument;
class Type;
}
namespace Tempest {
class Button;
class Label;
}

// The rows with which the user edits a node graph's display name and its arguments. Every edit
// becomes one of the operations below, which the subclass turns into document commands; a row
// names its argument by the index it was built with.
class ArgumentsDelegate : public Tempest::ListDelegate {
  public:
    class Title;
    class ArgWidget;

    // The component count of an argument type: 1 to 4 for the vector types, 0 otherwise.
    static uint8_t componentCount(const Designer::Type* type);

    virtual void addArgument()                                                        = 0;
    virtual void removeArgument(size_t i)                                             = 0;
    virtual void setDisplayName(const std::string& text, bool final)                  = 0;
    virtual void setArgumentName(size_t i, const std::string& text)                   = 0;
    virtual void setArgumentType(size_t i, const Designer::Type* type)                = 0;
    virtual void setArgumentDefault(size_t i, const Variant& value)                   = 0;
    virtual void setArgumentRange(size_t i, const Vec4& min, const Vec4& max)         = 0;
    virtual void setArgumentEnumList(size_t i, const std::vector<std::string>& items) = 0;

  protected:
    // The "Attributes" header with its add button.
    Tempest::Widget* createAttributesTitle();
    // The graph's "Display name", reported at every keystroke and at the commit.
    Tempest::Widget* createDisplayNameRow(const std::string& text);
    ArgWidget*       createArgWidget(const Designer::Argument& argument, size_t index);
};

// "Custom parameter #<index>" beside a menu button whose only entry, "Delete", emits onRemove.
class ArgumentsDelegate::Title : public Tempest::Widget {
  public:
    static constexpr int MenuWidth = 200;

    explicit Title(size_t index);

    Tempest::Label&  label() const { return *caption; }
    Tempest::Button& menuButton() const { return *more; }

    Tempest::Signal<void()> onRemove;

  private:
    void showMenu();
    void updateSizeHint();

    Tempest::Label*  caption = nullptr;
    Tempest::Button* more    = nullptr;
};

// The editor of one argument: title, name, type, the default value in the editor its type
// uses, the range and the enumeration items. Editors that do not apply to the type are hidden.
class ArgumentsDelegate::ArgWidget : public Tempest::Widget {
  public:
    ArgWidget(ArgumentsDelegate& owner, const Designer::Argument& argument, size_t index);

    // Shows the editors of the type now chosen and sets the range and component counts.
    void updateVisibility();

    size_t          argumentIndex() const { return index; }
    Title&          title() const { return *head; }
    NameWidget&     name() const { return *nameEdit; }
    TypeWidget&     type() const { return *typeEdit; }
    ImageSelection& textureDefault() const { return *texture; }
    RotationWidget& angleDefault() const { return *angle; }
    IntWidget&      integerDefault() const { return *integer; }
    VecWidget&      vectorDefault() const { return *vector; }
    ColorWidget&    colorDefault() const { return *color; }
    VecWidget&      minimum() const { return *minEdit; }
    VecWidget&      maximum() const { return *maxEdit; }
    EnumEdit&       enumItems() const { return *items; }

  private:
    void fillDefault(const Variant& value);
    // A vector or colour default as the type now chosen holds it.
    Variant convertedDefault(const Vec4& v) const;
    void    updateSizeHint();

    ArgumentsDelegate& owner;
    Title*             head     = nullptr;
    NameWidget*        nameEdit = nullptr;
    TypeWidget*        typeEdit = nullptr;
    ImageSelection*    texture  = nullptr;
    RotationWidget*    angle    = nullptr;
    IntWidget*         integer  = nullptr;
    VecWidget*         vector   = nullptr;
    ColorWidget*       color    = nullptr;
    VecWidget*         minEdit  = nullptr;
    VecWidget*         maxEdit  = nullptr;
    EnumEdit*          items    = nullptr;
    const size_t       index;
};
