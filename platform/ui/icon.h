#pragma once

#include "platform/ui/sprite.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tempest {

class Pixmap;
class TextureAtlas;

// An interface icon made from a picture: its own size and each halving of it down to 16 pixels,
// in a normal and a greyed disabled state, all placed in an atlas.
class Icon {
  public:
    enum State : uint8_t {
      Normal   = 0,
      Disabled = 1,
    };

    Icon() = default;
    // Throws std::runtime_error naming the file when it is missing or not a picture.
    Icon(const std::string& path, TextureAtlas& atlas);
    Icon(const Pixmap& picture, TextureAtlas& atlas);

    bool isEmpty() const { return sizes[Normal].empty(); }
    // The largest size that fits in w x h, else the smallest one.
    const Sprite& sprite(int w, int h, State state = Normal) const;
    // Every size of a state, largest first.
    const std::vector<Sprite>& levels(State state) const { return sizes[state]; }

  private:
    std::vector<Sprite> sizes[2];
};

}
