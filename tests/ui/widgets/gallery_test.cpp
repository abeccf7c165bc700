// The gallery of the interface data and the application's look, rendered for a person to look
// at: every icon at 32 and 16 px, every sprite and panel picture nine-patched at three sizes, the
// style's buttons in every state, and the kit's widgets. A few pixels are checked against the
// theme.

#include "widgetfixture.h"

#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/panel.h"
#include "platform/ui/scrollbar.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/widgetheader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Tempest;
using ZorvaTest::WidgetTest;

namespace {

constexpr int Width = 1200;

// Pictures drawn straight from Resources: icons, nine-patches and button states.
class ArtSheet : public Widget {
  public:
    static constexpr int IconCell  = 100;
    static constexpr int IconRow   = 58;
    static constexpr int IconsTop  = 0;
    static constexpr int PatchTop  = 4 * IconRow + 14;
    static constexpr int ButtonTop = PatchTop + 190;
    static constexpr int Height    = ButtonTop + 5 * 34 + 10;

    // Where the button of kind k in state s is drawn.
    static Rect buttonRect(int kind, int state) { return Rect{110 + state * 130, ButtonTop + kind * 34, 120, 27}; }

    struct ButtonLook {
        const char* name;
        bool        hovered, pressed, checked;
    };
    static constexpr ButtonLook States[] = {
        {"rest", false, false, false},      {"hovered", true, false, false}, {"pressed", false, true, false},
        {"hover+press", true, true, false}, {"checked", false, false, true}, {"checked+hover", true, false, true},
    };

  protected:
    void paintEvent(PaintEvent& e) override {
      Painter          p(e);
      const Resources& res   = *Resources::instance();
      Font             small = res.smallFont;
      small.setPixelSize(12);
      p.setFont(small);

      // Icons: the 32-px sprite, then the 16-px one, then the name.
      const auto icons = Resources::iconFiles();
      for(size_t i = 0; i < icons.size(); ++i) {
        const int     x = 10 + int(i % 12) * IconCell, y = IconsTop + 6 + int(i / 12) * IconRow;
        const Icon&   icon = res.*icons[i].member;
        const Sprite& big  = icon.sprite(32, 32);
        const Sprite& half = icon.sprite(16, 16);
        p.setBrush(Brush(big));
        p.drawRect(x, y, int(big.w()), int(big.h()));
        p.setBrush(Brush(half));
        p.drawRect(x + 40, y + 8, int(half.w()), int(half.h()));
        p.setBrush(Brush(Color(0.8f)));
        std::string name = icons[i].file;
        name             = name.substr(3, name.size() - 7);
        p.drawText(x, y + 48, name);
      }

      // Nine-patches at three sizes, on a neutral ground so white pictures show their edges.
      struct Patch {
          const char* name;
          Brush       brush;
      };
      const Color tint(0.55f, 0.6f, 0.7f, 1.f);
      const Patch patches[] = {
          {"toolbar", Brush(res.toolbar, tint)}, {"scroll", Brush(res.scroll)},
          {"slider", Brush(res.slider, tint)},   {"text_edit", Brush(res.text_edit, res.palette[Resources::Dark])},
          {"rect", Brush(res.rect, tint)},       {"rect_selected", Brush(res.rect_selected, tint)},
          {"shadow", Brush(res.shadow)},
      };
      const Size sizes[] = {{24, 24}, {90, 27}, {150, 70}};
      int        x       = 10;
      for(const auto& patch : patches) {
        p.setBrush(Brush(Color(0.32f)));
        p.drawRect(x - 4, PatchTop - 4, 160, 180);
        int y = PatchTop;
        for(const auto& s : sizes) {
          p.setBrush(patch.brush);
          UiStyle::drawNinePatch(p, Rect{x, y, s.w, s.h});
          y += s.h + 8;
        }
        p.setBrush(Brush(Color(0.9f)));
        p.drawText(x, PatchTop + 168, patch.name);
        x += 168;
      }

      // The style's button backgrounds: one row per kind, one column per state.
      const char* kinds[] = {"push", "tool", "flat", "checkable", "menu row"};
      for(int k = 0; k < 5; ++k) {
        p.setBrush(Brush(Color(0.9f)));
        p.drawText(10, ButtonTop + k * 34 + 18, kinds[k]);
        for(int s = 0; s < int(std::size(States)); ++s) {
          WidgetState st;
          st.button    = WidgetState::ButtonType(k < 4 ? k : 0);
          st.hovered   = States[s].hovered;
          st.pressed   = States[s].pressed;
          st.checked   = States[s].checked ? WidgetState::Checked : WidgetState::Unchecked;
          const Rect r = buttonRect(k, s);
          // A frame shows where the button is when the look draws nothing.
          p.setBrush(Brush(Color(0.2f)));
          p.drawRect(r.x - 1, r.y - 1, r.w + 2, r.h + 2);
          p.setBrush(Brush(res.palette[Resources::Panel]));
          p.drawRect(r.x, r.y, r.w, r.h);
          style().draw(p, static_cast<Button*>(nullptr), k < 4 ? Style::E_Background : Style::E_ItemHover, st, r,
                       Style::Extra());
          p.setBrush(Brush(Color(1.f)));
          p.drawText(r.x + 8, r.y + 18, States[s].name);
        }
      }
    }
};

}

TEST_F(WidgetTest, GalleryOfTheInterfaceDataAndTheLook) {
  const int kitTop = ArtSheet::Height + 10;
  Window    window(Width, kitTop + 140);
  auto&     back = window.addWidget(new Panel());
  back.setGeometry(0, 0, window.w(), window.h());
  back.addWidget(new ArtSheet()).setGeometry(0, 0, Width, ArtSheet::Height);

  // The kit's widgets in the application's look.
  auto& group = back.addWidget(new Panel());
  group.setElement(Style::E_Group);
  group.setGeometry(10, kitTop, Width - 20, 126);
  auto& header = group.addWidget(new WidgetHeader());
  header.setText("Brush settings");
  header.setColor(Vec4{0.9f, 0.35f, 0.07f, 1.f});
  header.setGeometry(8, 8, 360, 27);
  auto& scale = group.addWidget(new FloatWidget("Scale"));
  scale.setRange(0, 10);
  scale.setValue(3.5f);
  scale.setGeometry(8, 42, 360, 27);
  auto& count = group.addWidget(new FloatWidget("Count"));
  count.setFloatingPoint(false);
  count.setRange(0, 20);
  count.setValue(15);
  count.setGeometry(8, 76, 360, 27);
  auto& mode = group.addWidget(new EnumWidget("Blend"));
  mode.setItems({"Normal", "Multiply", "Screen"});
  mode.setCurrentIndex(1);
  mode.setGeometry(390, 8, 300, 27);
  auto& edit = group.addWidget(new LineEdit());
  edit.setText("Text input");
  edit.setGeometry(390, 42, 300, 27);
  auto& check = group.addWidget(new CheckBox("Checked"));
  check.setChecked(true);
  check.setGeometry(390, 76, 140, 27);
  auto& unchecked = group.addWidget(new CheckBox("Unchecked"));
  unchecked.setGeometry(540, 76, 150, 27);
  auto& tall = group.addWidget(new ComboBox());
  tall.setItems({"26 px high"});
  tall.setGeometry(710, 8, 200, 26);
  auto& low = group.addWidget(new ComboBox());
  low.setItems({"25 px high"});
  low.setGeometry(710, 42, 200, 25);
  auto& bar = group.addWidget(new ScrollBar(Vertical));
  bar.setGeometry(930, 8, 12, 110);
  int x = 960;
  for(const Icon* icon : {&res->add, &res->settings, &res->folder, &res->close}) {
    auto& b = group.addWidget(makeIconButton(*icon));
    b.setGeometry(x, 8, 27, 27);
    x += 32;
  }

  const Pixmap pic = renderWindow(window, "widget-kit-gallery");
  ASSERT_EQ(pic.w(), uint32_t(Width));

  // The push button at rest is accent orange; hovered it is lighter (clamped to 255 here).
  const Rect rest   = ArtSheet::buttonRect(0, 0);
  const auto orange = px(pic, rest.x + rest.w - 6, rest.y + 4);
  EXPECT_NEAR(orange[0], 230, 2);
  EXPECT_NEAR(orange[1], 89, 2);
  EXPECT_NEAR(orange[2], 18, 2);
  const Rect hovered = ArtSheet::buttonRect(0, 1);
  EXPECT_GT(px(pic, hovered.x + hovered.w - 6, hovered.y + 4)[1], orange[1] + 40);
  // A flat button at rest shows the panel under it.
  const Rect flat = ArtSheet::buttonRect(2, 0);
  EXPECT_NEAR(px(pic, flat.x + flat.w - 6, flat.y + 4)[0], 38, 2);
  // The backdrop of the kit is group grey.
  EXPECT_NEAR(px(pic, Width - 20, kitTop + 120)[0], 64, 2);
}
