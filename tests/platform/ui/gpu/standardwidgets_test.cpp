// Every standard widget in the default style, rendered offscreen into pictures a person can look
// at, with a few pixels checked against the style's colours.

#include "paintfixture.h"
#include "tests/platform/ui/fontpaths.h"

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "platform/ui/menu.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/style.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textedit.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Tempest;
using ZorvaTest::PaintGpuTest;
using ZorvaTest::Rgba;

namespace {

// Rounds to the nearest step, so 0.5 gives 128 and not 127.
Rgba rgba(const Color& c) {
  auto to8 = [](float v) { return int(v * 255.f + 0.5f); };
  return Rgba{to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
}

bool near(const Rgba& a, const Rgba& b, int tolerance = 2) {
  for(size_t i = 0; i < 4; ++i)
    if(std::abs(a[i] - b[i]) > tolerance)
      return false;
  return true;
}

// The gallery: every widget of the kit on a flat panel, some in their hovered, checked or focused
// states.
struct Gallery {
    explicit Gallery(Window& window) {
      auto& back = window.addWidget(new Panel());
      back.setGeometry(0, 0, window.w(), window.h());

      auto& group = back.addWidget(new Panel());
      group.setElement(Style::E_Group);
      group.setGeometry(8, 8, 224, 304);
      group.addWidget(new Label("Buttons")).setGeometry(8, 6, 200, 20);
      push = &group.addWidget(new Button("Push"));
      push->setGeometry(8, 30, 100, 27);
      auto& hovered = group.addWidget(new Button("Hovered"));
      hovered.setGeometry(116, 30, 100, 27);
      // Taken after both the group and the button have their geometry, since the result depends on
      // the parents' positions: 8 + 116 + 50 and 8 + 30 + 13 give the middle of the button at
      // (174, 51).
      hoveredAt  = hovered.mapToRoot(Point{50, 13});
      auto& tool = group.addWidget(new Button("Tool"));
      tool.setButtonType(WidgetState::T_ToolButton);
      tool.setGeometry(8, 64, 100, 27);
      auto& flat = group.addWidget(new Button("Flat"));
      flat.setButtonType(WidgetState::T_FlatButton);
      flat.setGeometry(116, 64, 100, 27);
      auto& toggle = group.addWidget(new Button("Checked"));
      toggle.setButtonType(WidgetState::T_CheckableButton);
      toggle.setChecked(true);
      toggle.setGeometry(8, 98, 100, 27);
      auto& disabled = group.addWidget(new Button("Disabled"));
      disabled.setEnabled(false);
      disabled.setGeometry(116, 98, 100, 27);
      // Placed at its size hint, which must hold the indicator and the whole text.
      auto& normalized = group.addWidget(new CheckBox("Normalized"));
      normalized.setGeometry(8, 132, normalized.sizeHint().w, 24);
      auto& on = group.addWidget(new CheckBox("Y up"));
      on.setChecked(true);
      on.setGeometry(132, 132, 84, 24);
      auto& combo = group.addWidget(new ComboBox());
      combo.setItems({"UV projection", "Tri-Planar projection"});
      combo.setGeometry(8, 164, 208, 27);
      auto& tall = group.addWidget(new ComboBox());
      tall.setItems({"Albedo", "Normal"});
      tall.setCurrentIndex(1);
      tall.setGeometry(8, 198, 208, 32);
      auto& h = group.addWidget(new ScrollBar(Horizontal));
      h.setRange(0, 100);
      h.setPageSize(40);
      h.setValue(30);
      h.setGeometry(8, 240, 208, 12);

      auto& side = back.addWidget(new Panel());
      side.setGeometry(240, 8, 232, 304);
      side.addWidget(new Label("Inputs and lists")).setGeometry(8, 6, 200, 20);
      edit = &side.addWidget(new LineEdit());
      edit->setText("Texture set 1");
      edit->setGeometry(8, 30, 216, 27);
      auto& empty = side.addWidget(new LineEdit());
      empty.setGeometry(8, 64, 216, 27);
      auto& text = side.addWidget(new TextEdit());
      text.setText("Multi-line text:\nsecond line\nthird line");
      text.setGeometry(8, 98, 216, 70);
      auto& list = side.addWidget(new ListView(Vertical));
      list.setMargins(0);
      list.setGeometry(8, 176, 216, 120);
      // At the 27 pixels of the buttons above, ten entries would need 270, more than the 120
      // pixels of the list can show.
      list.setDelegate(new ArrayListDelegate<std::string, Button>(
          {"Normal", "Add", "Subtract", "Multiply", "Add sub", "Max", "Min", "Divide", "Overlay", "Screen"}));
    }

    Button*   push = nullptr;
    LineEdit* edit = nullptr;
    Point     hoveredAt;
};

// An application with the interface font and a window showing the gallery.
class StandardWidgets : public PaintGpuTest {
  protected:
    // Before the widgets, which measure their texts when made.
    static bool installFont() {
      Application::setFont(
          Font(ZorvaTest::lightFace(), ZorvaTest::boldFace(), ZorvaTest::lightItalicFace(), ZorvaTest::italicFace()));
      // The value has no meaning; returning one lets a member initializer run the call between app
      // and window.
      return true;
    }

    // The order of these members matters, as they are built from top to bottom: app takes the
    // clock, the font is set on the application, the widgets measure with that font, and the
    // gallery fills the window. They are destroyed in reverse, so the clock outlives app.
    ManualClock clock;
    Application app{&clock};
    bool        fontInstalled = installFont();
    Window      window{480, 320};
    Gallery     g{window};
};

}

TEST_F(StandardWidgets, EveryStandardWidgetInTheDefaultStyle) {
  window.mouseMove(g.hoveredAt.x, g.hoveredAt.y);
  g.edit->setFocus(true);
  // Shift+End extends the selection from position 8 to the end, so "set 1" of "Texture set 1" is
  // selected in the picture.
  g.edit->setCursorPosition(8);
  window.keyDown(Event::K_End, {}, Event::M_Shift);

  VectorImage image;
  // The image is declared without a size and render() takes the target's size from it, so the
  // window must paint into it first.
  window.dispatchPaintEvent(image, *atlas);
  const Pixmap      out  = render(image, ClearColor{0.f, 0.f, 0.f, 1.f});
  const std::string path = keep(out, "standard-widgets");
  std::cout << "standard widgets rendered to " << path << "\n";
  RecordProperty("picture", path);

  const Style::Palette& c = Application::style().colors();
  // Both inner panels start 8 pixels in, so (4, 4) is bare back panel.
  EXPECT_TRUE(near(px(out, 4, 4), rgba(c.panel)));
  // The group reaches down to row 311 and its lowest widget, the scroll bar, to row 259, so no
  // widget covers this pixel.
  EXPECT_TRUE(near(px(out, 12, 300), rgba(c.group)));
  // The push button's body, away from its text.
  const Point push = g.push->mapToRoot(Point{3, 3});
  EXPECT_TRUE(near(px(out, push.x, push.y), rgba(c.button)));
  // The line edit's frame shows the focus in the accent colour.
  const Point frame = g.edit->mapToRoot(Point{0, 13});
  EXPECT_TRUE(near(px(out, frame.x, frame.y), rgba(c.accent)));
}

TEST_F(StandardWidgets, AnOpenMenuAndADialogOverTheWindow) {
  Menu menu;
  menu.setMinimumWidth(160);
  menu.addItem("New project", "Ctrl+N");
  menu.addItem("Open", "Ctrl+O");
  auto& recent = menu.addItem("Recent projects");
  recent.addItem("robot.rpro");
  recent.addItem("crate.rpro");
  menu.addItem("Quit", "Ctrl+Q");

  Dialog dialog;
  dialog.resize(260, 90);
  dialog.setLayout(Vertical);
  dialog.addWidget(new Label("Save changes before closing?"));
  dialog.addWidget(new Button("Save"));

  Pixmap     menuPicture, dialogPicture;
  int        loops = 0;
  // exec() does not return until the menu or dialog closes, so the test works from inside: the
  // start of each loop posts a task that the loop then runs. The first time it handles the menu,
  // the second time the dialog, and each time it closes what it has painted to let exec() return.
  const auto id    = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      VectorImage image;
      if(++loops == 1) {
        Widget&     level = window.overlay(0).widget(0);
        // Entry 2 is "Recent projects", the one with a submenu; the pointer is put on it before
        // painting.
        const Point row   = level.widget(2).mapToRoot(Point{20, 10});
        window.mouseMove(row.x, row.y);
        window.dispatchPaintEvent(image, *atlas);
        menuPicture = render(image);
        menu.close();
      } else {
        window.dispatchPaintEvent(image, *atlas);
        dialogPicture = render(image);
        dialog.close();
      }
    });
  });
  menu.exec(*g.push, Point{0, g.push->h()});
  dialog.exec();
  // The handler refers to locals of this test, so it must not stay connected after they are gone.
  SystemApi::onModalLoopStarted().disconnect(id);
  // Stops here if a loop did not run, as its picture would be empty and have no pixels to read.
  ASSERT_EQ(loops, 2);
  std::cout << "menu rendered to " << keep(menuPicture, "standard-menu") << "\n";
  std::cout << "dialog rendered to " << keep(dialogPicture, "standard-dialog") << "\n";

  // Outside the dialog the window is darkened by the style's shade.
  const Style::Palette& c      = Application::style().colors();
  const Rgba            panel  = rgba(c.panel);
  // A 260 by 90 dialog centred in the 480 by 320 window covers columns 110 to 369 and rows 115 to
  // 204, so (4, 4) is in the shaded part and (112, 117), checked last, is just inside the dialog.
  const Rgba            shaded = px(dialogPicture, 4, 4);
  const float           keep   = 1.f - c.shade.a;
  // Blending a black shade leaves the rest of its alpha for the panel: at 0.25, for example, 100
  // would become 75.
  EXPECT_NEAR(shaded[0], panel[0] * keep, 2);
  // The dialog itself is not darkened.
  EXPECT_TRUE(near(px(dialogPicture, 240 - 130 + 2, 160 - 45 + 2), panel));
}
