/*
 * Keeps a typed number and its text in step. A key that passes the filter goes to the base line
 * editor first; the resulting text is then parsed, and either becomes the new value and is
 * reported, or is replaced by the text of the last good value. Setting a value from code takes the
 * other direction, from number to text, and reports nothing.
 */
#include "ui/widgets/numberedit.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

using namespace Tempest;

NumberEdit::NumberEdit() { setText("0"); }

std::optional<double> NumberEdit::parse(std::string_view text, bool floatingPoint) {
  // A lone minus sign has to count as a number. Otherwise edited() would restore the old text at
  // once and no negative number could be typed from its start.
  if(text == "-")
    return 0.0;
  if(text.empty())
    return std::nullopt;
  const char* end = text.data() + text.size();
  if(!floatingPoint) {
    // Whole numbers parse exactly, not through a float that rounds them beyond 2^24.
    int32_t    v   = 0;
    const auto res = std::from_chars(text.data(), end, v);
    if(res.ec != std::errc() || res.ptr != end)
      return std::nullopt;
    return double(v);
  }
  float      v   = 0;
  const auto res = std::from_chars(text.data(), end, v, std::chars_format::general);
  // An overflow (forty digits) is refused like any other text that is no number.
  if(res.ec != std::errc() || res.ptr != end || !std::isfinite(v))
    return std::nullopt;
  return double(v);
}

void NumberEdit::setValue(double v) {
  char buf[64];
  if(floatingPoint) {
    // Narrowed because parse() reads real numbers as float. After setValue(0.1) the text "0.1"
    // parses back to exactly this value, so edited() sees no change and reports none.
    val            = double(float(v));
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, int(digits));
    setText(std::string_view(buf, size_t(res.ptr - buf)));
    return;
  }
  // Truncated toward zero, and held in the range an int prints from.
  double whole   = std::isnan(v) ? 0.0 : std::trunc(v);
  whole          = std::fmin(std::fmax(whole, double(INT_MIN)), double(INT_MAX));
  val            = whole;
  const auto res = std::to_chars(buf, buf + sizeof(buf), int32_t(whole));
  setText(std::string_view(buf, size_t(res.ptr - buf)));
}

void NumberEdit::setFloatingPoint(bool f) {
  floatingPoint = f;
  if(!f)
    setValue(val);
}

void NumberEdit::setPrecision(uint8_t d) {
  digits = d;
  setValue(val);
}

bool NumberEdit::takesKey(const KeyEvent& e) const {
  if(e.key == Event::K_Back || e.key == Event::K_Delete)
    return true;
  const char32_t c = e.code;
  // Keys that carry no character have code 0 and pass through to the line editor.
  return c == 0 || c == U'-' || (c >= U'0' && c <= U'9') || (floatingPoint && c == U'.');
}

void NumberEdit::keyDownEvent(KeyEvent& e) {
  if(e.key == Event::K_Return) {
    onAccepted();
    return;
  }
  keyRepeatEvent(e);
}

void NumberEdit::keyRepeatEvent(KeyEvent& e) {
  if(!takesKey(e))
    return;
  LineEdit::keyRepeatEvent(e);
  edited();
}

void NumberEdit::edited() {
  const auto parsed = parse(text(), floatingPoint);
  if(!parsed) {
    setValue(val);
    return;
  }
  const double v = *parsed;
  if(v == val)
    return;
  val = v;
  onValueChanged(val, false);
}

void NumberEdit::focusEvent(FocusEvent& e) {
  LineEdit::focusEvent(e);
  if(!e.in())
    onValueChanged(val, true);
}
