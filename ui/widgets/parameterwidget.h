/*
 * Declares a common interface for property rows and the row classes behind it. A caller obtains a
 * row from one of the factories, connects to onChanged and from then on deals only in Variants. A
 * template in the middle creates the one inner widget and remembers the id, while the classes
 * derived from it convert between that widget's value and a Variant. Vector rows share their
 * conversion in the template; the other rows bring their own.
 */
#pragma once

#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "platform/core/fatalerror.h"
#include "platform/core/signal.h"
#include "platform/ui/widget.h"
#include "ui/widgets/sizehintfromlayout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Designer {
class Type;
struct Argument;
struct PortDesc;
}
class ColorWidget;
class EnumWidget;
class FloatWidget;
class IntWidget;
class RotationWidget;
class TextureSelection;
class VecWidget;

// One row of a property list that edits one typed value, read and written as a Variant. Every
// user edit is reported with the caller's id, the new value and the edit's final flag. Numbers
// leave every editor as float Variants.
class ParameterWidget : public Tempest::Widget {
  public:
    template <class T>
    class Base;
    class EditTexture;
    class EditAngle;
    class EditEnum;
    class EditColorId;
    class EditColorWidget;
    class EditInt1;
    class EditFloat1;
    class EditFloat2;
    class EditFloat3;
    class EditFloat4;

    ParameterWidget() = default;

    // These defaults make a plain row harmless: it reads as an empty Variant and ignores what it
    // is given. Callers can therefore treat the rows of all types alike.
    virtual Variant value() const { return Variant(); }
    virtual void    setValue(const Variant&) {}
    virtual void    setIdColors(const std::vector<Vec3>&) {}

    // The editor for a type; a plain, empty ParameterWidget for types without one.
    static ParameterWidget* create(const Designer::Type* type, const char* label,
                                   const std::vector<std::string>& enumItems, const std::vector<Vec3>& idColors,
                                   const Vec4* min, const Vec4* max, uint64_t id);
    static ParameterWidget* createForArgument(const Designer::Argument& arg, const std::vector<Vec3>& idColors,
                                              const Variant& value, uint64_t id);
    static ParameterWidget* createForPort(const Designer::PortDesc& port, const Variant& value, uint64_t id);

    // Carries the row's id, the new value and whether the edit is finished. Rows with a choice, a
    // texture or a colour always send true; number, angle and vector rows pass on the flag of
    // their inner widget.
    Tempest::Signal<void(uint64_t, const Variant&, bool)> onChanged;
};

// The float a scalar editor takes from a Variant: bool 1 or 0, int32 converted, float as is,
// anything else 0.
float scalarFromVariant(const Variant& v);

// Holds what the editors have in common: the inner widget T, the id and the layout. Only VecWidget
// has a conversion here. A class derived with another T must override both value() and setValue(),
// or the first call ends in fatalError().
template <class T>
class ParameterWidget::Base : public ParameterWidget {
  public:
    Variant value() const override {
      // Decided at compile time, so vecValue() and setVecValue() are not instantiated for other
      // widgets. They are defined for VecWidget alone.
      if constexpr(std::is_same_v<T, VecWidget>)
        return vecValue();
      else
        fatalError("unreachable");
    }
    void setValue(const Variant& v) override {
      if constexpr(std::is_same_v<T, VecWidget>)
        setVecValue(v);
      else {
        (void)v;
        fatalError("unreachable");
      }
    }

    T&       valueWidget() const { return *widget; }
    uint64_t rowId() const { return id; }

  protected:
    // The extra arguments go on to the constructor of T; the vector rows use them to pass their
    // number of components.
    template <class... A>
    Base(uint64_t id, const char* label, A&&... extra) : id(id) {
      setSizePolicy(Tempest::Preferred, Tempest::Fixed);
      setLayout(new StackedHintLayout());
      setMargins(0);
      // TextureSelection is built from a different argument list, so it gets its own branch and
      // the extra arguments are not used for it.
      if constexpr(std::is_same_v<T, TextureSelection>)
        widget = &addWidget(new T(std::string_view(label), false));
      else
        widget = &addWidget(new T(label, std::forward<A>(extra)...));
      updateSizeHintFromLayout(*this);
    }

    Variant vecValue() const;
    void    setVecValue(const Variant& v);

    // Set by the constructor and not changed by the rows afterwards, so they use it without a null
    // check.
    T*             widget = nullptr;
    // Fixed for the life of the row, as listeners tell rows apart by it.
    const uint64_t id;
};

class ParameterWidget::EditTexture : public Base<TextureSelection> {
  public:
    EditTexture(uint64_t id, const char* label);
    Variant value() const override;
    void    setValue(const Variant& v) override;
};

class ParameterWidget::EditAngle : public Base<RotationWidget> {
  public:
    EditAngle(uint64_t id, const char* label);
    Variant value() const override;
    void    setValue(const Variant& v) override;
};

// Also serves as the editor for booleans, with two items.
class ParameterWidget::EditEnum : public Base<EnumWidget> {
  public:
    EditEnum(uint64_t id, const char* label);
    void    setItems(const std::vector<std::string>& items);
    Variant value() const override;
    void    setValue(const Variant& v) override;
};

// Chooses one colour from a given list. The inner widget knows only names and indices; the colours
// themselves are kept here.
class ParameterWidget::EditColorId : public Base<EnumWidget> {
  public:
    struct NamedColor {
        std::string name;
        float       r, g, b;
    };

    EditColorId(uint64_t id, const char* label, const std::vector<Vec3>& idColors);
    Variant value() const override;
    void    setValue(const Variant& v) override;
    void    setIdColors(const std::vector<Vec3>& list) override;

    const std::vector<Vec3>& colors() const { return entries; }
    // The text an ID colour is shown with: the nearest named colour in HSV, or its components.
    static std::string                    colorName(const Vec3& c);
    static const std::vector<NamedColor>& namedColors();

  private:
    // Parallel to the items of the inner widget: entry i is the colour behind item i. Change it
    // only through setIdColors(), which keeps both in step and puts black at index 0.
    std::vector<Vec3> entries;
};

class ParameterWidget::EditColorWidget : public Base<ColorWidget> {
  public:
    EditColorWidget(uint64_t id, const char* label);
    Variant value() const override;
    void    setValue(const Variant& v) override;
};

class ParameterWidget::EditInt1 : public Base<IntWidget> {
  public:
    EditInt1(uint64_t id, const char* label);
    Variant value() const override;
    void    setValue(const Variant& v) override;
};

class ParameterWidget::EditFloat1 : public Base<FloatWidget> {
  public:
    EditFloat1(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max);
    Variant value() const override;
    void    setValue(const Variant& v) override;
};

// The vector rows need no overrides, since the VecWidget branch of Base already converts their
// values.
class ParameterWidget::EditFloat2 : public Base<VecWidget> {
  public:
    EditFloat2(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max);
};

class ParameterWidget::EditFloat3 : public Base<VecWidget> {
  public:
    EditFloat3(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max);
};

class ParameterWidget::EditFloat4 : public Base<VecWidget> {
  public:
    EditFloat4(uint64_t id, const char* label, bool integer, const Vec4* min, const Vec4* max);
};
