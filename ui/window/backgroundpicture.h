#pragma once

#include "platform/ui/geometry.h"

namespace Tempest {
class Painter;
class Texture2d;
}

// The main window's background picture is drawn from the top-left corner, scaled uniformly by
// max(1, window height / picture height, window width / picture width): it covers the window and
// is never drawn smaller than its own size. The size is truncated to whole pixels; a picture
// without pixels has no size.
Tempest::Size backgroundPictureSize(const Tempest::Size& window, const Tempest::Size& picture);
void paintBackgroundPicture(Tempest::Painter& p, const Tempest::Texture2d& picture, const Tempest::Size& window);
