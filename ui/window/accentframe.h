#pragma once

namespace Tempest {
class Painter;
}

// The one-pixel accent frame around the current entry of a category list, inside a w x h area.
void drawAccentFrame(Tempest::Painter& p, int w, int h);
