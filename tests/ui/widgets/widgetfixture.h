#pragma once

// Widgets of the kit in the application's look: Resources on the test device (with a small sky,
// so that building it stays cheap), the style and font installed as start-up installs them, an
// application on a manual clock, and a helper that renders a window to a picture.

#include "tests/app/tempdir.h"
#include "tests/gpu/hdrfile.h"
#include "tests/platform/ui/gpu/paintfixture.h"

#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/painter.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "platform/ui/window.h"
#include "ui/widgets/uistyle.h"

#include <memory>
#include <string>
#include <vector>

namespace ZorvaTest {

// The rectangle a recorded rect command covers, in target pixels.
inline Tempest::Rect rectOf(const Tempest::VectorImage::Command& c) {
  return Tempest::Rect{int(c.points[0].x), int(c.points[0].y), int(c.points[2].x - c.points[0].x),
                       int(c.points[2].y - c.points[0].y)};
}

class WidgetTest : public PaintGpuTest {
  protected:
    void SetUp() override {
      PaintGpuTest::SetUp();
      if(IsSkipped())
        return;
      writeHdr((dir / "small.hdr").string(), 8, 4, std::vector<float>(8 * 4 * 3, 0.25f));
      app = std::make_unique<Tempest::Application>(&clock);
      res = resourcesOn(dev());
      Tempest::Application::setStyle(new UiStyle());
      Tempest::Application::setFont(res->font);
    }

    void TearDown() override {
      // The style and the widgets draw with Resources: they go first.
      app.reset();
      res.reset();
      PaintGpuTest::TearDown();
    }

    // Resources with the fixture's small sky on a device: the fixture's own, or another one (a
    // device the test loses on purpose).
    std::unique_ptr<Resources> resourcesOn(Tempest::Device& device) const {
      Resources::Setup setup;
      setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
      setup.environmentPath = (dir / "small.hdr").string();
      return std::make_unique<Resources>(device, setup);
    }

    // The window's widget tree painted and drawn, kept under `name` in the render folder.
    Tempest::Pixmap renderWindow(Tempest::Window& window, const std::string& name) {
      Tempest::VectorImage image;
      window.dispatchPaintEvent(image, *atlas);
      Tempest::Pixmap p = render(image, {0.f, 0.f, 0.f, 1.f});
      keep(p, name);
      return p;
    }

    // What one drawing records, on a painter over an image of w x h.
    struct Recording {
        Tempest::TextureAtlas atlas;
        Tempest::VectorImage  image;
        Tempest::Painter      painter;

        Recording(int w = 400, int h = 300) : image(w, h), painter(image, atlas) {}
        const std::vector<Tempest::VectorImage::Command>& commands() const { return image.commands(); }
    };

    TempDir                               dir;
    Tempest::ManualClock                  clock;
    std::unique_ptr<Tempest::Application> app;
    std::unique_ptr<Resources>            res;
};

}
