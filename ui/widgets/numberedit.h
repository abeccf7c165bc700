#pragma once

#include "platform/core/signal.h"
#include "platform/ui/lineedit.h"

#include <cstdint>
#include <optional>
#include <string_view>

// A one-line field that takes only numbers: real numbers or integers. Every keystroke that
// leaves a number in the field reports it (final false); leaving the field reports the value
// (final true). Text that is no number (or, in an integer field, no int32) puts the value's
// text back. Parsing and formatting never
// depend on the process locale.
class NumberEdit : public Tempest::LineEdit {
  public:
    NumberEdit();

    // Sets the value and its text without reporting anything.
    void   setValue(double v);
    double value() const { return val; }

    // Switching to integers truncates the value.
    void setFloatingPoint(bool f);
    bool isFloatingPoint() const { return floatingPoint; }
    // Significant digits of real numbers; the text is formatted again.
    void    setPrecision(uint8_t digits);
    uint8_t precision() const { return digits; }

    // The number the whole text stands for, as a float or an int32: "-" alone is 0; empty
    // text, text with anything after the number and numbers out of range are none.
    static std::optional<double> parse(std::string_view text, bool floatingPoint);

    // Enter was pressed; the text is left alone.
    Tempest::Signal<void()>             onAccepted;
    Tempest::Signal<void(double, bool)> onValueChanged;

  protected:
    void keyDownEvent(Tempest::KeyEvent& e) override;
    void keyRepeatEvent(Tempest::KeyEvent& e) override;
    void focusEvent(Tempest::FocusEvent& e) override;

  private:
    bool takesKey(const Tempest::KeyEvent& e) const;
    void edited();

    double  val           = 0;
    uint8_t digits        = 6;
    bool    floatingPoint = false;
};
