// The brush form on the test device: the alpha button's own copy of an image, taken only after
// the frames in flight were told, and the properties panel of a painted layer as a picture.

#include "tests/app/itemfixture.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "app/foundation/itemregistry.h"
#include "editors/paint/brushpanels.h"
#include "editors/paint/layerproperties.h"
#include "paint/filleffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Tempest;

namespace {

class BrushAlpha : public ZorvaTest::WidgetTest {};

TEST_F(BrushAlpha, SetAlphaCopiesAfterTellingTheFrames) {
  ItemFixture::TestProject project{{"images/a.png"}};
  Window                   window(300, 200);
  auto&                    shape = window.addWidget(new BrushShapeWidget());

  struct Case {
      Pixmap::Format format;
      uint8_t        texel[4];
      uint8_t        expected[4];
  };
  // Grey images read as (r, r, r, 1).
  const Case cases[] = {{Pixmap::Format::RGBA, {200, 100, 50, 25}, {200, 100, 50, 25}},
                        {Pixmap::Format::R, {90, 0, 0, 0}, {90, 90, 90, 255}}};
  // The order of the cases matters: the first starts with an empty button, the second with the
  // copy made by the first, so the signal is checked from both states.
  for(const Case& c : cases) {
    Pixmap       image(4, 4, c.format);
    // A grey image stores one byte per texel, so only texel[0] is written for it.
    const size_t bpp = c.format == Pixmap::Format::R ? 1 : 4;
    for(size_t i = 0; i < 16; ++i)
      std::memcpy(static_cast<uint8_t*>(image.data()) + i * bpp, c.texel, bpp);
    const Texture2d source = dev().texture(image, false);

    // When the frames are told, the button still shows what it showed before.
    const bool heldBefore = !shape.alphaButton().texture().isEmpty();
    int        told       = 0;
    // Runs inside setAlpha. The old texture, 4 wide or empty with width 0, must still be in place
    // then; replacing it before the signal would pull it away from frames that still use it.
    const auto hook       = ItemRegistry::instance()->onTexturesReplacing.connect([&] {
      ++told;
      EXPECT_EQ(!shape.alphaButton().texture().isEmpty(), heldBefore);
      EXPECT_EQ(shape.alphaButton().texture().w(), heldBefore ? 4u : 0u);
    });
    shape.setAlpha(source);
    // The hook captures locals of this pass, so it is disconnected before they go.
    ItemRegistry::instance()->onTexturesReplacing.disconnect(hook);
    EXPECT_EQ(told, 1);

    const Attachment& copy = shape.alphaButton().texture();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(copy.w(), 4u);
    EXPECT_EQ(copy.h(), 4u);
    // A different address shows that the button holds a texture of its own and not the caller's.
    EXPECT_NE(&copy.texture(), &source);
    // Four channels are read back for both formats, so the grey 90 arrives as 90, 90, 90, 255. A
    // rounding difference of one step is allowed.
    const Pixmap read = dev().readPixels(copy.texture());
    const auto*  px   = static_cast<const uint8_t*>(read.data());
    for(size_t i = 0; i < 16; ++i)
      for(size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(px[i * 4 + k], c.expected[k], 1) << i << " " << k;
  }

  // Empty and zero-sized images clear the button.
  shape.setAlpha(Texture2d());
  EXPECT_TRUE(shape.alphaButton().texture().isEmpty());
}

TEST_F(BrushAlpha, PaintedLayerPanel) {
  Window           window(320, 640);
  Paint::PaintMesh doc;
  doc.textureSets.emplace_back();
  Paint::Layer l;
  l.name = "Paint";
  l.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
  l.addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));
  l.addMask(std::make_unique<Paint::PaintMaskEffect>(1, 0));
  // The layer is moved into the document before its address is taken, because the panel is given
  // pointers to the stored layer and its effects.
  doc.textureSets[0].layers.push_back(std::move(l));
  Paint::Layer& layer = doc.textureSets[0].layers[0];

  auto& panel = window.addWidget(new LayerProperties());
  panel.setGeometry(0, 0, 320, 640);
  // Any image id gets the white fallback, so the panel needs no real images.
  panel.imageTexture = [this](uint32_t) { return res->fallbackWhite; };
  // The layer keeps owning the effect; the panel gets a plain pointer to it.
  panel.setEffect(&layer, layer.effects.front().get());
  renderWindow(window, "properties-paint");
  panel.setEffect(&layer, layer.masks.front().get());
  renderWindow(window, "properties-mask");

  // This layer is in no texture set, which is enough for the panel to show its effect.
  Paint::Layer fill;
  fill.name = "Fill 1";
  fill.addEffect(std::make_unique<Paint::FillEffect>());
  panel.setEffect(&fill, fill.effects.front().get());
  const Pixmap p = renderWindow(window, "properties-fill");
  // Counts the rows of the fill effect, the last one set; the rows of the earlier effects must
  // have been replaced.
  EXPECT_EQ(panel.rowsCount(), 9u);
  EXPECT_EQ(p.w(), 320u);
}

}
