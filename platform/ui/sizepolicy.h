#pragma once

#include "platform/ui/geometry.h"

#include <cstdint>

namespace Tempest {

enum Orientation : uint8_t {
  Horizontal = 0,
  Vertical   = 1,
};

enum SizePolicyType : uint8_t {
  Preferred = 0,
  Fixed     = 1,
};

enum FocusPolicy : uint8_t {
  NoFocus    = 0,
  TabFocus   = 1, // focused only from code
  ClickFocus = 2, // a press focuses the widget before its handler runs
};

// The numbers are stored by callers that pick a shape by value (the resize and move shapes of
// splitters and graph frames), so they never change.
enum class CursorShape : uint8_t {
  Arrow        = 0,
  Hidden       = 1,
  IBeam        = 2,
  SizeVer      = 3, // top and bottom edges
  SizeHor      = 4, // left and right edges
  SizeBDiag    = 5, // top-right and bottom-left corners
  SizeFDiag    = 6, // top-left and bottom-right corners
  SizeAll      = 7, // moving a whole panel
  PointingHand = 8,
  Cross        = 9,
  Wait         = 10,
};

struct SizePolicy {
    Size           minSize;
    Size           maxSize = maxWidgetSize();
    SizePolicyType typeH   = Preferred;
    SizePolicyType typeV   = Preferred;

    // Large enough for any screen, small enough that sums of a few never overflow an int.
    static constexpr Size maxWidgetSize() { return {1 << 24, 1 << 24}; }
};

// What a style needs to know to draw a widget.
struct WidgetState {
    enum ButtonType : uint8_t {
      T_PushButton      = 0,
      T_ToolButton      = 1,
      T_FlatButton      = 2,
      T_CheckableButton = 3,
    };
    enum CheckState : uint8_t {
      Unchecked        = 0,
      Checked          = 1,
      PartiallyChecked = 2,
    };

    ButtonType button   = T_PushButton;
    CheckState checked  = Unchecked;
    bool       hovered  = false;
    bool       pressed  = false;
    bool       focus    = false;
    bool       disabled = false;

    bool operator==(const WidgetState&) const = default;
};

}
