/*
 * Copies fonts, icons and textures out of Resources under the names the window uses, such as
 * left_arrow as back and down as tabList.
 */
#include "ui/window/main/windowlook.h"

#include "gpu/resources.h"

WindowLook WindowLook::from(const Resources& r) {
  WindowLook look;
  look.font          = r.font;
  look.smallFont     = r.smallFont;
  look.close         = r.close;
  look.closeSave     = r.close_save;
  look.more          = r.more;
  look.back          = r.left_arrow;
  look.tabList       = r.down;
  look.background    = r.back;
  look.loadIndicator = r.load_indicator;
  return look;
}
