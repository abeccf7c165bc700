/*
 * Works out the size at which the picture covers the window, then paints it unblended at that
 * size.
 */
#include "ui/window/backgroundpicture.h"

#include "platform/gfx/texture2d.h"
#include "platform/ui/painter.h"

#include <algorithm>

using namespace Tempest;

Size backgroundPictureSize(const Size& window, const Size& picture) {
  if(picture.w <= 0 || picture.h <= 0)
    return Size{0, 0};
  const double scale = std::max({1.0, double(window.h) / picture.h, double(window.w) / picture.w});
  // A 400 x 200 picture in an 800 x 600 window gets max(1, 3, 2) = 3, hence 1200 x 600.
  return Size{int(picture.w * scale), int(picture.h * scale)};
}

void paintBackgroundPicture(Painter& p, const Texture2d& picture, const Size& window) {
  const Size drawn = backgroundPictureSize(window, Size{int(picture.w()), int(picture.h())});
  if(drawn.w == 0)
    return;
  p.setBrush(Brush(picture, BlendMode::NoBlend));
  p.drawRect(0, 0, drawn.w, drawn.h);
}
