/*
 * Tests the settings dialog against a Settings object backed by a file in a temporary folder.
 * Pages are inspected directly where their content is enough; where clicks matter, execWith runs
 * the dialog modally and the checks happen inside its callback. That callback has to get the
 * dialog closed, since exec returns only then. A change is followed from the check box to the
 * Settings object, its renderingChanged signal and the JSON on disk.
 */
#include "tests/app/tempdir.h"
#include "tests/ui/window/dialogs/modalfixture.h"

#include "app/foundation/jsonnode.h"
#include "app/settings.h"
#include "platform/ui/abstracttextinput.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/icon.h"
#include "platform/ui/label.h"
#include "platform/ui/listview.h"
#include "ui/window/dialogs/settingsdialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace Tempest;

namespace {

// A file that cannot be opened yields an empty string, not an error.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream     in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Searches the widget and everything below it, depth first, and stops at the first hit. Testing
// for the base class also catches the inputs derived from it.
bool hasTextInput(Widget& w) {
  if(dynamic_cast<AbstractTextInput*>(&w) != nullptr)
    return true;
  for(size_t i = 0; i < w.widgetsCount(); ++i)
    if(hasTextInput(w.widget(i)))
      return true;
  return false;
}

// The order of the members matters: settings needs dir for its path and dialog needs settings, and
// they are destroyed in reverse.
struct SettingsDialogTest : ::testing::Test {
    TempDir         dir;
    Settings        settings{dir / "settings.json"};
    UiTest::Harness h;
    SettingsDialog  dialog{settings, Icon()};

    SettingsDialogTest() { h.window.resize(1200, 800); }

    // A row holds two labels, the action's name and then its key text. The static_casts are
    // unchecked, so this fits only rows of the Shortcuts page.
    std::pair<std::string, std::string> shortcutRow(size_t i) const {
      Widget& line = dialog.page(SettingsDialog::Shortcuts).row(i);
      return {static_cast<Label&>(line.widget(0)).text(), static_cast<Label&>(line.widget(1)).text()};
    }
    CheckBox& renderingBox(size_t i) const {
      return dynamic_cast<CheckBox&>(dialog.page(SettingsDialog::Rendering).row(i));
    }
};

TEST_F(SettingsDialogTest, OpensOnAReadOnlyTableOfTheSeventeenBindings) {
  EXPECT_EQ(dialog.size(), Size(700, 500));
  EXPECT_EQ(dialog.category(), SettingsDialog::Shortcuts);
  EXPECT_TRUE(dialog.page(SettingsDialog::Shortcuts).isVisible());
  EXPECT_FALSE(dialog.page(SettingsDialog::Rendering).isVisible());
  ASSERT_EQ(dialog.page(SettingsDialog::Shortcuts).rowsCount(), 17u);
  // Samples that include the first and the last of the 17 rows, 0 and 16, so a shifted or
  // shortened table shows up.
  const std::pair<size_t, std::pair<std::string, std::string>> rows[] = {
      {0, {"Undo", "Ctrl + Z"}}, {3, {"Open project", "Ctrl + O"}}, {6, {"Brush tool", "B"}},
      {9, {"View PBR", "1"}},    {16, {"View Emmission", "8"}},
  };
  for(const auto& [i, texts] : rows)
    EXPECT_EQ(shortcutRow(i), texts) << i;
  EXPECT_FALSE(hasTextInput(dialog.page(SettingsDialog::Shortcuts)));
}

TEST_F(SettingsDialogTest, RowsShowTheBindingsHeldWhenTheDialogIsBuilt) {
  // Changed before fresh is built, because the fixture's own dialog already took its texts from
  // the earlier bindings. SA_Redo serves as the row index too.
  settings.shortcuts[SA_Redo] = 0x4800 | 4 | 8 | 1;
  SettingsDialog fresh(settings, Icon());
  Widget&        line = fresh.page(SettingsDialog::Shortcuts).row(SA_Redo);
  EXPECT_EQ(static_cast<Label&>(line.widget(1)).text(), "Ctrl + Shift + Y");
}

TEST_F(SettingsDialogTest, RenderingPageTicksWriteTheSettingsAtOnce) {
  int changed = 0;
  settings.renderingChanged.connect([&] { ++changed; });
  // Both start as true, so skyInFile can become false only by being read from the file.
  bool skyInFile = true, blurInFile = true;
  UiTest::execWith(dialog, [&] {
    // The category has to be switched first: a click goes to a position in the window, and the
    // Rendering boxes are hidden until then.
    UiTest::clickOn(h, dialog.categoryList().row(SettingsDialog::Rendering));
    EXPECT_EQ(dialog.category(), SettingsDialog::Rendering);
    EXPECT_FALSE(dialog.page(SettingsDialog::Shortcuts).isVisible());
    EXPECT_TRUE(dialog.page(SettingsDialog::Rendering).isVisibleInTree());
    ASSERT_EQ(dialog.page(SettingsDialog::Rendering).rowsCount(), 2u);
    EXPECT_EQ(renderingBox(0).text(), "Skybox");
    EXPECT_EQ(renderingBox(1).text(), "Blur background");
    EXPECT_TRUE(renderingBox(0).isChecked());

    UiTest::clickOn(h, renderingBox(0));
    // The file is read while the dialog is still open, which shows that saving does not wait for
    // it to close.
    const JsonNode saved(readFile(settings.file()));
    skyInFile  = saved["rendering"]["showSky"].toBool();
    blurInFile = saved["rendering"]["blurSky"].toBool();
    dialog.close();
  });
  EXPECT_FALSE(settings.showSky());
  EXPECT_FALSE(skyInFile);
  EXPECT_TRUE(blurInFile);
  EXPECT_EQ(changed, 1);
}

TEST_F(SettingsDialogTest, BoxesStartFromTheSettings) {
  // Only one of the two flags is changed, so boxes wired to the wrong setting would be noticed.
  settings.setBlurSky(false);
  SettingsDialog fresh(settings, Icon());
  auto&          page = fresh.page(SettingsDialog::Rendering);
  EXPECT_TRUE(dynamic_cast<CheckBox&>(page.row(0)).isChecked());
  EXPECT_FALSE(dynamic_cast<CheckBox&>(page.row(1)).isChecked());
}

TEST_F(SettingsDialogTest, BackButtonClosesTheDialog) {
  bool stillOpen = false;
  UiTest::execWith(dialog, [&] {
    // The back button is the first child of the title bar.
    UiTest::clickOn(h, dialog.widget(0).widget(0));
    // Runs at the next turn only when the click did not end the loop.
    Application::post([&] {
      // Closing here lets exec return, so a back button that does nothing makes the test fail
      // instead of hang.
      if(dialog.isOpen()) {
        stillOpen = true;
        dialog.close();
      }
    });
  });
  EXPECT_FALSE(stillOpen);
}

}
