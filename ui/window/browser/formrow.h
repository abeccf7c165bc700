#pragma once

#include <string_view>

namespace Tempest {
class Widget;
}

// A form row 27 pixels high: a label, then the field, side by side without margins. A positive
// labelWidth fixes the label to that width so that the fields of several rows line up;
// otherwise the label keeps its natural width. The row takes ownership of field.
Tempest::Widget* makeFormRow(std::string_view label, Tempest::Widget* field, int labelWidth);
