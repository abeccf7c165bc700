// The menu bar with an open menu and the application's dialogs, rendered offscreen into pictures
// a person can look at, with a few pixels checked against the colours they paint with.

#include "tests/ui/widgets/layoutcheck.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "app/settings.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textedit.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/applicationactions.h"
#include "ui/window/backgroundpicture.h"
#include "ui/window/browser/texteditor.h"
#include "ui/window/dialogs/settingsdialog.h"
#include "ui/window/dialogs/updateappdialog.h"
#include "ui/window/menubar.h"

#include "tests/ui/window/noactions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tempest;
using ZorvaTest::Rgba;

namespace {

struct MenusAndDialogsRender : ZorvaTest::WidgetTest {
    // Runs `run`, which opens something modal; once its loop runs, the window is painted into the
    // returned picture and `close` ends the modal loop.
    Pixmap renderModal(Window& window, const std::function<void()>& run, const std::function<void()>& close,
                       const std::string& name) {
      VectorImage image;
      auto        hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
        Application::post([&] {
          window.dispatchPaintEvent(image, *atlas);
          close();
        });
      });
      run();
      SystemApi::onModalLoopStarted().disconnect(hook);
      Pixmap p = render(image, ClearColor{0.f, 0.f, 0.f, 1.f});
      keep(p, name);
      // Every text inside its box and off the icons.
      for(const std::string& fault : ZorvaTest::layoutFaults(image))
        ADD_FAILURE() << name << ": " << fault;
      return p;
    }
};

}

TEST_F(MenusAndDialogsRender, MenuBarWithTheFileMenuOpen) {
  if(IsSkipped())
    return;
  Window window(600, 300);
  window.addWidget(new Panel()).setGeometry(0, 0, 600, 300);
  TempDir   settingsDir;
  Settings  settings(settingsDir / "settings.json");
  NoActions actions;
  auto&     bar = window.addWidget(new MenuBar(actions, settings, res->smallFont, res->more));
  bar.setGeometry(0, 0, bar.sizeHint().w, 27);

  InputDriver  input(window, &clock);
  const Pixmap out = renderModal(
      window, [&] { bar.openMenu(MenuBar::FileMenu); }, [&] { input.key(Event::K_ESCAPE); }, "menubar-file-menu");

  // The bar's own dark fill, and the menu right below the "File" button, at least 200 px wide.
  const Button& file = bar.button(MenuBar::FileMenu);
  EXPECT_EQ(px(out, bar.w() - 2, 2), (Rgba{26, 26, 26, 255}));
  EXPECT_NE(px(out, file.x() + 199, file.h() + 20), px(out, file.x() + 201, file.h() + 20));
  EXPECT_EQ(px(out, 590, 290), (Rgba{38, 38, 38, 255}));
}

TEST_F(MenusAndDialogsRender, SettingsDialogPages) {
  if(IsSkipped())
    return;
  Window window(900, 600);
  window.addWidget(new Panel()).setGeometry(0, 0, 900, 600);
  TempDir  settingsDir;
  Settings settings(settingsDir / "settings.json");
  settings.setBlurSky(false);

  for(auto category : {SettingsDialog::Shortcuts, SettingsDialog::Rendering}) {
    SettingsDialog dialog(settings, res->left_arrow);
    dialog.setCategory(category);
    // Where the top lines of the two category buttons are, while the dialog is shown.
    Point        at, off;
    const Pixmap out = renderModal(
        window, [&] { dialog.exec(); },
        [&] {
          const Widget& current = dialog.categoryList().row(category);
          const Widget& other   = dialog.categoryList().row(1 - category);
          at                    = current.mapToRoot(Point{current.w() / 2, 0});
          off                   = other.mapToRoot(Point{other.w() / 2, 0});
          dialog.close();
        },
        category == SettingsDialog::Shortcuts ? "settings-shortcuts" : "settings-rendering");
    // The current category's button is framed in the accent colour; the other is not.
    EXPECT_EQ(px(out, at.x, at.y), (Rgba{230, 89, 18, 255}));
    EXPECT_NE(px(out, off.x, off.y), (Rgba{230, 89, 18, 255}));
  }
}

TEST_F(MenusAndDialogsRender, UpdateDialog) {
  if(IsSkipped())
    return;
  Window window(800, 400);
  window.addWidget(new Panel()).setGeometry(0, 0, 800, 400);
  UpdateAppDialog dialog;
  ASSERT_TRUE(dialog.setUpdateInfo(
      R"({"data":{"title":"Zorva Materials 1.4","description":"Faster bakes and a new fill tool.","url":"https://z.example/r"}})"));
  renderModal(
      window, [&] { dialog.exec(); }, [&] { dialog.close(); }, "update-dialog");
}

TEST_F(MenusAndDialogsRender, TextEditorShowsItsTextAt24Pixels) {
  if(IsSkipped())
    return;
  Window window(700, 300);
  auto&  editor = window.addWidget(new TextEditor());
  editor.setGeometry(0, 0, 700, 300);
  // Opening needs a loaded item; the text box is what shows it.
  editor.textBox().setText("Wood planks: oak, 2 m\nRust: edges only\nkeep the seams clean");
  const Pixmap out = renderWindow(window, "text-editor");
  EXPECT_EQ(editor.textBox().font().pixelSize(), 24.f);
  EXPECT_EQ(editor.textBox().rect(), (Rect{0, 0, 700, 300}));
  // Nothing is drawn in the 16-px margin left of the text and above it; text pixels lie just inside.
  const Rgba background = px(out, 8, 150);
  for(int y = 2; y < 16; ++y)
    EXPECT_EQ(px(out, 100, y), background) << y;
  for(int x = 2; x < 16; ++x)
    EXPECT_EQ(px(out, x, 30), background) << x;
  bool inked = false;
  for(int x = 16; x < 30 && !inked; ++x)
    for(int y = 16; y < 40 && !inked; ++y)
      inked = px(out, x, y) != background;
  EXPECT_TRUE(inked);
}

TEST_F(MenusAndDialogsRender, BackgroundPictureCoversTheWindow) {
  if(IsSkipped())
    return;
  const Size picture{int(res->back.w()), int(res->back.h())};
  ASSERT_GT(picture.w, 0);
  struct Case {
      const char* name;
      Size        window;
  };
  const Case cases[] = {{"background-small-window", {picture.w / 2, picture.h / 2}},
                        {"background-tall-window", {picture.w / 4, picture.h * 2}}};
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording rec(c.window.w, c.window.h);
    paintBackgroundPicture(rec.painter, res->back, c.window);
    ASSERT_EQ(rec.commands().size(), 1u);
    const Size drawn = backgroundPictureSize(c.window, picture);
    EXPECT_EQ(ZorvaTest::rectOf(rec.commands()[0]), (Rect{0, 0, drawn.w, drawn.h}));
    keep(render(rec.image, ClearColor{1.f, 0.f, 1.f, 1.f}), c.name);
  }
}
