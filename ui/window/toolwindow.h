#pragma once

#include "platform/ui/widget.h"

#include <cstdint>
#include <string>

// The dock slot of one tool kind: every open editor puts its panel of that kind in here, and
// only the current editor's panel is visible, so the window has content only while the current
// editor supplies one.
class ToolWindow : public Tempest::Widget {
  public:
    enum Kind : uint8_t {
      Project        = 0,
      Layers         = 1,
      Properties     = 2,
      TextureSet     = 3,
      ResultView3d   = 4, // "3D view"
      ResultView2d   = 5, // "Node view"
      Parameters     = 6,
      MeshProperties = 7,
      KindCount      = 8,
    };

    explicit ToolWindow(uint8_t kind);

    // "Project", "Layers", "Properties", "Texture set", "3D view", "Node view", "Parameters",
    // "Properties"; empty for an unknown kind.
    static const char* titleOf(uint8_t kind);

    const std::string& title() const { return caption; }
    uint8_t            kind() const { return toolKind; }
    // When the window last became current in its group (0: never).
    uint64_t activation() const { return stamp; }
    void     setActivation(uint64_t s) { stamp = s; }
    bool     hasContent() const;

  private:
    std::string caption;
    uint8_t     toolKind;
    uint64_t    stamp = 0;
};
