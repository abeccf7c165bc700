// A small widget tree painted and rendered offscreen into a picture a person can look at.

#include "paintfixture.h"
#include "tests/platform/ui/fontpaths.h"

#include "platform/ui/icon.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Tempest;
using ZorvaTest::PaintGpuTest;
using ZorvaTest::Rgba;

namespace {

// A dark panel with a one-pixel outline and a title.
class Panel : public Widget {
  public:
    explicit Panel(std::string title) : title(std::move(title)) {}

  protected:
    void paintEvent(PaintEvent& e) override {
      Painter p(e);
      // NoBlend lets the fill replace what lies beneath; 0.15 * 255 is 38.25, the 38 the test
      // reads back.
      p.setBrush(Brush(Color(0.15f, 0.15f, 0.15f, 1.f), BlendMode::NoBlend));
      p.drawRect(0, 0, w(), h());
      p.setPen(Pen(Color(0.26f, 0.26f, 0.26f, 1.f), BlendMode::Alpha, 1.f));
      p.drawLine(0, 0, w(), 0);
      // Pixel rows run from 0 to h() - 1, so a line at h() would fall outside the widget; the
      // right edge follows the same rule.
      p.drawLine(0, h() - 1, w(), h() - 1);
      p.drawLine(0, 0, 0, h());
      p.drawLine(w() - 1, 0, w() - 1, h());
      p.setBrush(Brush(Color(1.f, 1.f, 1.f, 0.9f)));
      p.drawText(8, 20, title);
    }

  private:
    std::string title;
};

// An accent button with an icon and wrapped, centred text.
class IconButton : public Widget {
  public:
    // The icon is kept by reference, so it must outlive the button and can't be a temporary.
    IconButton(const Icon& icon, std::string text) : icon(icon), text(std::move(text)) {}

  protected:
    void paintEvent(PaintEvent& e) override {
      Painter p(e);
      p.setBrush(Brush(Color(0.9f, 0.35f, 0.07f, 1.f)));
      p.drawRect(0, 0, w(), h());
      // The largest level that fits inside 4-pixel margins: a button 60 high asks for 52 and gets
      // the 32 level of a 64 icon, drawn at y = (60 - 32) / 2 = 14.
      const Sprite& s = icon.sprite(h() - 8, h() - 8);
      p.setBrush(Brush(s));
      p.drawRect(4, (h() - int(s.h())) / 2, int(s.w()), int(s.h()));
      p.setBrush(Brush(Color(1.f)));
      // The text box starts past the square kept for the icon: at 160x60 it is 96x52 at (60, 4).
      p.drawText(h(), 4, w() - h() - 4, h() - 8, text, Painter::AlignCenter);
    }

  private:
    const Icon& icon;
    std::string text;
};

// A square turned about its centre.
class Spinner : public Widget {
  protected:
    void paintEvent(PaintEvent& e) override {
      Painter p(e);
      // The turn must come before the drawing it is to affect.
      p.rotate(30, float(w()) / 2, float(h()) / 2);
      p.setBrush(Brush(Color(0.3f, 0.6f, 1.f, 1.f)));
      p.drawRect(w() / 4, h() / 4, w() / 2, h() / 2);
    }
};

// A white disc on transparent ground, its radius about 0.89 of the half side: for side 64 about
// 28.6 texels. Distances are taken from texel centres, hence the 0.5.
Pixmap circle(uint32_t side) {
  Pixmap      p(side, side, Pixmap::Format::RGBA);
  auto*       d = static_cast<uint8_t*>(p.data());
  const float r = float(side) / 2;
  for(uint32_t y = 0; y < side; ++y)
    for(uint32_t x = 0; x < side; ++x) {
      const float dx = float(x) + 0.5f - r, dy = float(y) + 0.5f - r;
      uint8_t*    t = d + (size_t(y) * side + x) * 4;
      t[0] = t[1] = t[2] = 255;
      t[3]               = dx * dx + dy * dy < r * r * 0.8f ? 255 : 0;
    }
  return p;
}

}

TEST_F(PaintGpuTest, ASmallWidgetTreeRendersToAPicture) {
  // Declared before the window, so it is destroyed after the buttons that refer to it.
  const Icon icon(circle(64), *atlas);
  Window     window(320, 200);
  window.setFont(
      Font(ZorvaTest::lightFace(), ZorvaTest::boldFace(), ZorvaTest::lightItalicFace(), ZorvaTest::italicFace()));
  auto& panel = window.addWidget(new Panel("Texture sets"));
  panel.setGeometry(10, 10, 180, 180);
  panel.addWidget(new IconButton(icon, "Export texture set")).setGeometry(10, 40, 160, 60);
  auto& hidden = panel.addWidget(new IconButton(icon, "hidden"));
  hidden.setGeometry(10, 110, 160, 40);
  hidden.setVisible(false);
  auto& side = window.addWidget(new Panel("Preview"));
  side.setGeometry(200, 10, 110, 180);
  side.addWidget(new Spinner()).setGeometry(15, 50, 80, 80);

  VectorImage image;
  window.dispatchPaintEvent(image, *atlas);
  const Pixmap      out  = render(image, Tempest::ClearColor{0.26f, 0.26f, 0.26f, 1.f});
  const std::string path = keep(out, "widget-tree");
  std::cout << "widget tree rendered to " << path << "\n";
  RecordProperty("picture", path);

  // The button's accent fill, the panel's fill where the hidden button would be, the outline.
  const Rgba accent = px(out, 20 + 150, 50 + 2);
  EXPECT_NEAR(accent[0], 230, 1);
  EXPECT_NEAR(accent[1], 89, 1);
  EXPECT_EQ(px(out, 100, 140), (Rgba{38, 38, 38, 255}));
  EXPECT_EQ(px(out, 10, 100), (Rgba{66, 66, 66, 255}));
  // The spinner's turned square covers the centre of its widget.
  EXPECT_EQ(px(out, 200 + 15 + 40, 10 + 50 + 40)[2], 255);
}
