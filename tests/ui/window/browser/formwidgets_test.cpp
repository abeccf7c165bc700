// The small form widgets: what they report, and when they stay silent.

#include "tests/platform/ui/uifixture.h"
#include "tests/ui/window/combopick.h"

#include "app/filedialog.h"
#include "platform/os/filechooser.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "ui/window/browser/actionbutton.h"
#include "ui/window/browser/pathedit.h"
#include "ui/window/browser/sizeedit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Answers every dialog with the path it holds (empty: cancelled) and counts the calls.
class FixedChooser final : public FileChooser {
  public:
    std::vector<std::filesystem::path> openFiles(std::span<const FileFilter> filters, bool) override {
      ++fileCalls;
      // A span owns no memory, so the filters are copied for the test to read after the dialog
      // call has returned.
      shownFilters.assign(filters.begin(), filters.end());
      // Cancelling has to give an empty list: returning {answer} here would report one file with
      // an empty path.
      if(answer.empty())
        return {};
      return {answer};
    }
    std::filesystem::path pickFolder() override {
      ++folderCalls;
      // What the event loop does while the real chooser is shown.
      if(whileShown)
        whileShown();
      return answer;
    }

    std::filesystem::path   answer;
    // Runs inside pickFolder, after the call is counted and before the answer is returned. Left
    // unset it is skipped, and openFiles does not use it.
    std::function<void()>   whileShown;
    std::vector<FileFilter> shownFilters;
    int                     fileCalls   = 0;
    int                     folderCalls = 0;
};

struct PathEditTest : ::testing::Test {
    UiTest::Harness                    h;
    FixedChooser                       chooser;
    // Holds a reference to chooser, so it is declared after it: it is built on a live chooser and
    // destroyed before it.
    FileDialog::ChooserOverride        useChooser{chooser};
    PathEdit&                          edit = h.window.addWidget(new PathEdit());
    std::vector<std::filesystem::path> reported;

    PathEditTest() {
      edit.setGeometry(0, 0, 300, 27);
      // The tests judge silence by this list staying empty, so it is connected before any of them
      // touches the field.
      edit.onPathChanged.connect([this](const std::filesystem::path& p) { reported.push_back(p); });
    }
};

TEST_F(PathEditTest, SetPathShowsThePathAndReportsNothing) {
  edit.setPath("/home/artist/export");
  EXPECT_EQ(edit.lineEdit().text(), "/home/artist/export");
  EXPECT_EQ(edit.path(), std::filesystem::path("/home/artist/export"));
  EXPECT_TRUE(reported.empty());
}

TEST_F(PathEditTest, BrowsedFolderIsShownAndReportedOnceUnchanged) {
  chooser.answer  = "/données/ü";
  const Widget& b = edit.browseButton();
  // The input takes window coordinates, so the middle of the browse button is mapped from the
  // button's own space first.
  h.input.click(b.mapToRoot(Point{b.w() / 2, b.h() / 2}));
  EXPECT_EQ(chooser.folderCalls, 1);
  EXPECT_EQ(edit.lineEdit().text(), "/données/ü");
  // An assertion that ends the test, since reading reported[0] from an empty list would be
  // undefined.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], std::filesystem::path("/données/ü"));
  // Comparing the string as well pins the UTF-8 bytes of the non-ASCII name, which must come
  // through unaltered.
  EXPECT_EQ(reported[0].string(), "/données/ü");
}

TEST_F(PathEditTest, CancelledBrowseKeepsTheTextAndReportsNothing) {
  edit.setPath("/kept");
  chooser.answer.clear();
  edit.browse();
  EXPECT_EQ(chooser.folderCalls, 1);
  EXPECT_EQ(edit.lineEdit().text(), "/kept");
  EXPECT_TRUE(reported.empty());
}

// The chooser runs the event loop, in which the form holding the field may be made again (the
// project file read again from outside): the field gone takes and reports nothing.
TEST_F(PathEditTest, AFieldGoneWhileTheChooserIsShownReportsNothing) {
  // A second field is made for this, because the fixture's edit is a reference and would dangle
  // once its widget was deleted.
  auto* gone = &h.window.addWidget(new PathEdit());
  gone->onPathChanged.connect([this](const std::filesystem::path& p) { reported.push_back(p); });
  chooser.answer     = "/exports";
  chooser.whileShown = [&gone] {
    delete gone;
    gone = nullptr;
  };
  // The hook sets gone to null in the middle of browse, so the call goes through a copy of the
  // pointer. After the call the copy points at a deleted widget and must not be used.
  PathEdit* const shown = gone;
  shown->browse();
  // Null proves that the hook ran and the field was deleted during the call; without this the
  // empty list below would prove little.
  EXPECT_EQ(gone, nullptr);
  EXPECT_TRUE(reported.empty());
}

TEST_F(PathEditTest, MeshModeOpensTheMeshDialogAndUnknownModesNothing) {
  chooser.answer = "/m/crate.fbx";
  edit.setMode(PathEdit::MeshFile);
  edit.browse();
  EXPECT_EQ(chooser.fileCalls, 1);
  ASSERT_EQ(chooser.shownFilters.size(), 4u);
  EXPECT_EQ(chooser.shownFilters[0].label, "Wavefront obj (*.obj)");
  EXPECT_EQ(reported, std::vector<std::filesystem::path>{"/m/crate.fbx"});

  // No dialog belongs to mode 7. The answer is still set, so a dialog opened by mistake would show
  // up both in the call counts and as a second report.
  edit.setMode(7);
  edit.browse();
  // The sum covers both kinds of dialog; the 1 is the mesh dialog opened above.
  EXPECT_EQ(chooser.fileCalls + chooser.folderCalls, 1);
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(PathEditTest, TypedTextIsReportedAfterEveryEdit) {
  edit.lineEdit().setFocus(true);
  h.input.type("/é");
  // The é takes two bytes in UTF-8 but counts as one edit, so two characters give two reports,
  // each with the whole text so far.
  EXPECT_EQ(reported, (std::vector<std::filesystem::path>{"/", "/é"}));
}

struct ActionButtonTest : ::testing::Test {
    UiTest::Harness h;
    ActionButton&   button = h.window.addWidget(new ActionButton());
    int             clicks = 0;

    ActionButtonTest() {
      button.setGeometry(10, 10, 200, 64);
      button.onClick.connect([this] { ++clicks; });
    }
    // Turns a point in the button's own space into window coordinates: with the button placed at
    // 10, 10, the point 100, 30 becomes 110, 40.
    Point at(int x, int y) const { return button.mapToRoot(Point{x, y}); }
};

TEST_F(ActionButtonTest, StartsFlatWithTheLookOfALargeButton) {
  EXPECT_EQ(button.widgetState().button, WidgetState::T_FlatButton);
  EXPECT_EQ(button.margins(), Margin(32, 0, 0, 0));
  EXPECT_EQ(button.minSize(), Size(0, 64));
  EXPECT_EQ(button.sizePolicy().typeH, Preferred);
  EXPECT_EQ(button.sizePolicy().typeV, Fixed);
  EXPECT_EQ(button.focusPolicy(), ClickFocus);
  EXPECT_EQ(button.descriptionLabel().textColor(), Color(1.f, 1.f, 1.f, 0.4f));
  button.setTitle("Open project");
  button.setDescription("Open existing ZorvaMaterials project");
  EXPECT_EQ(button.titleLabel().text(), "Open project");
  EXPECT_EQ(button.descriptionLabel().text(), "Open existing ZorvaMaterials project");
  button.setButtonType(0);
  EXPECT_EQ(button.widgetState().button, WidgetState::T_PushButton);
}

TEST_F(ActionButtonTest, ClickNeedsALeftPressAndAReleaseInsideEdgesIncluded) {
  struct Case {
      const char* name;
      Point       press;
      Point       release;
      MouseButton button;
      int         clicks;
  };
  // The button is 200 x 64, and both 0 and the full width or height count as inside: a release at
  // x = 200 clicks, one at 201 does not.
  const Case cases[] = {
      {"inside", {100, 30}, {100, 30}, ButtonLeft, 1},
      {"released on the right and bottom edge", {100, 30}, {200, 64}, ButtonLeft, 1},
      {"released on the left and top edge", {100, 30}, {0, 0}, ButtonLeft, 1},
      {"released outside", {100, 30}, {260, 30}, ButtonLeft, 0},
      {"released just past the edge", {100, 30}, {201, 30}, ButtonLeft, 0},
      {"right button", {100, 30}, {100, 30}, ButtonRight, 0},
      {"middle button", {100, 30}, {100, 30}, ButtonMid, 0},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so that a click counted in one cannot hide a missing one in the next.
    clicks = 0;
    h.input.press(at(c.press.x, c.press.y), c.button);
    // Only the left button puts the widget into the pressed state, which is why the right and
    // middle cases end without a click.
    EXPECT_EQ(button.isPressed(), c.button == ButtonLeft);
    h.input.release(at(c.release.x, c.release.y), c.button);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_FALSE(button.isPressed());
  }
}

TEST_F(ActionButtonTest, DisabledButtonAndAReleaseWithoutAPressDoNotClick) {
  h.input.release(at(100, 30));
  EXPECT_EQ(clicks, 0);
  button.setEnabled(false);
  h.input.click(at(100, 30));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button.isPressed());
}

// A subclass reports its click through emitClick, as the recent-project rows do.
TEST_F(ActionButtonTest, SubclassesReplaceTheClickReport) {
  struct Row : ActionButton {
      int& own;
      explicit Row(int& own) : own(own) {}
      void emitClick() override { ++own; }
  };
  int  rowClicks = 0;
  Row& row       = h.window.addWidget(new Row(rowClicks));
  // The fixture's button ends at y = 74, so a row starting at 100 does not overlap it.
  row.setGeometry(10, 100, 200, 64);
  h.input.click(row.mapToRoot(Point{50, 30}));
  EXPECT_EQ(rowClicks, 1);
  // This counter hangs on the fixture's own button, which must not hear of a click on the row.
  EXPECT_EQ(clicks, 0);
}

struct SizeEditTest : ::testing::Test {
    UiTest::Harness              h;
    SizeEdit&                    edit = h.window.addWidget(new SizeEdit());
    std::vector<SizeEdit::Value> reported;

    SizeEditTest() {
      edit.setGeometry(0, 0, 300, edit.sizeHint().h);
      edit.onSizeChanged.connect([this](const SizeEdit::Value& v) { reported.push_back(v); });
    }
};

// Each side is rounded up on its own to the next listed size and held within 512 to 8192: 513
// becomes 1024, 3000 becomes 4096, 20000 stops at 8192, and zero or negative values give 512.
TEST_F(SizeEditTest, SetSizeSelectsTheSmallestSizeNotBelowAndEmitsNothing) {
  struct Case {
      int32_t         w, h;
      SizeEdit::Value shown;
  };
  const Case cases[] = {
      {3000, 20000, {4096, 8192}}, {0, 513, {512, 1024}},      {-5, 512, {512, 512}},
      {8192, 8191, {8192, 8192}},  {1024, 2048, {1024, 2048}}, {INT32_MAX, INT32_MIN, {8192, 512}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    edit.setSize(c.w, c.h);
    EXPECT_EQ(edit.size(), c.shown);
    EXPECT_EQ(edit.widthBox().currentText(), std::to_string(c.shown.first));
  }
  edit.setSize(SizeEdit::Value{2048, 4096});
  EXPECT_EQ(edit.size(), SizeEdit::Value(2048, 4096));
  // Covers both forms of setSize, the two integers and the pair.
  EXPECT_TRUE(reported.empty());
}

TEST_F(SizeEditTest, ListsTheFiveSizesInLabelledRows) {
  std::vector<std::string> items;
  for(size_t i = 0; i < edit.heightBox().itemsCount(); ++i) {
    // currentText gives only the selected row, so each row is selected in turn to read the whole
    // list.
    edit.heightBox().setCurrentIndex(i);
    items.push_back(edit.heightBox().currentText());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"512", "1024", "2048", "4096", "8192"}));
  ASSERT_EQ(edit.widgetsCount(), 2u);
  // A cast to a reference throws if the first child of the row is not a Label, so a changed layout
  // fails the test here.
  EXPECT_EQ(dynamic_cast<Label&>(edit.widget(0).widget(0)).text(), "Width");
  EXPECT_EQ(dynamic_cast<Label&>(edit.widget(1).widget(0)).text(), "Height");
  EXPECT_EQ(edit.widget(0).minSize().h, 27);
  EXPECT_GE(edit.sizeHint().h, 2 * 27);
}

TEST_F(SizeEditTest, AUsersChoiceReportsBothValues) {
  edit.setSize(1024, 1024);
  // Rows count from 0, so row 2 is 2048.
  UiTest::pickComboRow(h.window, h.input, edit.heightBox(), 2);
  // Checked first, so that a pick that missed its row is not mistaken for a wrong report.
  ASSERT_EQ(edit.heightBox().currentIndex(), 2u);
  // One entry only: the setSize above stayed silent, and the report carries the untouched width
  // along with the new height.
  EXPECT_EQ(reported, (std::vector<SizeEdit::Value>{{1024, 2048}}));
}

}
