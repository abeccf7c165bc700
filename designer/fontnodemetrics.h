#pragma once

#include "designer/nodemetrics.h"
#include "platform/ui/font.h"

// Node layout measured with the interface font the node view draws with.
class FontNodeMetrics final : public Designer::NodeMetrics {
  public:
    explicit FontNodeMetrics(const Tempest::Font& font) : font(font) {}
    float fontPixelSize() const override { return font.pixelSize(); }
    int   textWidth(std::string_view text) const override { return font.textSize(text).w; }

  private:
    Tempest::Font font;
};
