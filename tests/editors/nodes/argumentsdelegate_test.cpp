// The argument rows of the Parameters dock: which editors each type shows, how a default value
// fills them, and which operation each edit becomes.

#include "editors/nodes/argumentsdelegate.h"

#include "designer/argument.h"
#include "designer/type.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/label.h"
#include "platform/ui/menu.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "tests/ui/widgets/widgetfixture.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/enumedit.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/imageselection.h"
#include "ui/widgets/intwidget.h"
#include "ui/widgets/rotationwidget.h"
#include "ui/widgets/typewidget.h"
#include "ui/widgets/vecwidget.h"
#include "ui/window/namewidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using Tempest::Widget;

// Records every operation a row asks for.
class RecordingArgs : public ArgumentsDelegate {
  public:
    // The tests create single rows directly, so the list side of the delegate stays empty.
    size_t  size() const override { return 0; }
    Widget* createView(size_t) override { return nullptr; }

    void addArgument() override { calls.push_back("add"); }
    void removeArgument(size_t i) override { calls.push_back("remove " + std::to_string(i)); }
    void setDisplayName(const std::string& t, bool final) override {
      calls.push_back("display " + t + (final ? " final" : ""));
    }
    void setArgumentName(size_t i, const std::string& t) override {
      calls.push_back("name " + std::to_string(i) + " " + t);
    }
    void setArgumentType(size_t i, const Type* t) override {
      // A null type, or one without a JSON name, is recorded as "?", since a string cannot be
      // built from a null pointer.
      calls.push_back("type " + std::to_string(i) + " " + (t && t->jsonName() ? t->jsonName() : "?"));
    }
    void setArgumentDefault(size_t i, const Variant& v) override {
      // The text log keeps the order of the calls and `defaults` keeps the values, so the nth
      // "default" entry belongs to the nth value. Ranges are recorded in the same way.
      calls.push_back("default " + std::to_string(i));
      defaults.push_back(v);
    }
    void setArgumentRange(size_t i, const Vec4& lo, const Vec4& hi) override {
      calls.push_back("range " + std::to_string(i));
      ranges.push_back({lo, hi});
    }
    void setArgumentEnumList(size_t i, const std::vector<std::string>& items) override {
      calls.push_back("enum " + std::to_string(i) + " " + std::to_string(items.size()));
    }

    using ArgumentsDelegate::createArgWidget;
    using ArgumentsDelegate::createAttributesTitle;
    using ArgumentsDelegate::createDisplayNameRow;

    std::vector<std::string>           calls;
    std::vector<Variant>               defaults;
    std::vector<std::pair<Vec4, Vec4>> ranges;
};

// Provides a window, an input driver that clicks and types into it, and the recording delegate
// whose rows the tests place there. A test acts on a row and then compares the delegate's log.
class ArgumentRows : public ZorvaTest::WidgetTest {
  protected:
    void SetUp() override {
      WidgetTest::SetUp();
      // If the base class skipped the test, no window is made. TearDown still runs then, and
      // resetting the empty pointers does nothing.
      if(IsSkipped())
        return;
      window = std::make_unique<Tempest::Window>(800, 900);
      input  = std::make_unique<Tempest::InputDriver>(*window, &clock);
    }
    void TearDown() override {
      // The driver works on the window, so it has to go first, and the base class is torn down
      // after both.
      input.reset();
      window.reset();
      WidgetTest::TearDown();
    }

    // The rows of the menu in the topmost overlay.
    std::vector<Tempest::Menu::ItemButton*> menuRows() const {
      std::vector<Tempest::Menu::ItemButton*> rows;
      // Walks the widget tree depth first. It is a std::function because the lambda has to call
      // itself by name.
      std::function<void(Widget&)>            collect = [&](Widget& x) {
        if(auto* b = dynamic_cast<Tempest::Menu::ItemButton*>(&x))
          rows.push_back(b);
        for(size_t i = 0; i < x.widgetsCount(); ++i)
          collect(x.widget(i));
      };
      // Valid just while a menu is open: without an overlay, the count minus one names no overlay
      // at all.
      collect(window->overlay(window->overlaysCount() - 1));
      return rows;
    }

    // Nothing lays the row out here, so its place is set by hand, at least 27 high. The reference
    // lasts until the window is reset or the row is deleted.
    ArgumentsDelegate::ArgWidget& row(const Argument& a, size_t index = 0) {
      auto& w = window->addWidget(delegate.createArgWidget(a, index));
      w.setGeometry(0, 0, 400, std::max(w.sizeHint().h, 27));
      return w;
    }
    static Argument argument(const Type& t, Variant value = Variant()) {
      Argument a;
      a.type         = &t;
      a.defaultValue = std::move(value);
      return a;
    }
    // The type chosen in the combo box as the user picks it.
    static void choose(ArgumentsDelegate::ArgWidget& w, const Type& t) {
      const auto& entries = TypeWidget::entries();
      for(size_t i = 0; i < entries.size(); ++i)
        if(entries[i].type == &t) {
          // Sets the index and then raises the selection signal by hand, which makes the row
          // switch its editors and report the new type.
          w.type().comboBox().setCurrentIndex(i);
          w.type().comboBox().onSelectionChanged(i);
          return;
        }
      // FAIL leaves just this function, so the calling test goes on with the type unchanged.
      FAIL() << "no entry for the type";
    }

    // Which editors of a row are visible. The tables fill it by position, so the order of the
    // fields matters.
    struct Shown {
        bool texture, angle, integer, vector, color, range, items;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown(const ArgumentsDelegate::ArgWidget& w) {
      // `range` is taken from the minimum editor alone, so the two range editors have to appear
      // and disappear together.
      EXPECT_EQ(w.minimum().isVisible(), w.maximum().isVisible());
      return Shown{w.textureDefault().isVisible(), w.angleDefault().isVisible(), w.integerDefault().isVisible(),
                   w.vectorDefault().isVisible(),  w.colorDefault().isVisible(), w.minimum().isVisible(),
                   w.enumItems().isVisible()};
    }

    RecordingArgs                         delegate;
    std::unique_ptr<Tempest::Window>      window;
    std::unique_ptr<Tempest::InputDriver> input;
};

// One row goes through all the types in turn, so each step also checks that the editors of the
// previous type are hidden again.
TEST_F(ArgumentRows, EachTypeShowsItsEditorsAndRange) {
  struct Case {
      const Type* type;
      Shown       shown;
      uint8_t     components;
      bool        floating;
  };
  const Case cases[] = {
      {&Types::texture, {true, false, false, false, false, false, false}, 1, true},
      {&Types::int1, {false, false, true, false, false, true, false}, 1, false},
      {&Types::angle, {false, true, false, false, false, true, false}, 1, true},
      {&Types::color, {false, false, false, false, true, false, false}, 3, true},
      {&Types::colorId, {false, false, false, false, false, false, false}, 3, true},
      {&Types::enumeration, {false, false, false, false, false, false, true}, 1, false},
      {&Types::vec3, {false, false, false, true, false, true, false}, 3, true},
      {&Types::ivec2, {false, false, false, true, false, true, false}, 2, false},
  };
  // A new argument starts as a texture.
  ArgumentsDelegate::ArgWidget& w = row(argument(Types::texture));
  EXPECT_TRUE(shown(w) == cases[0].shown);
  for(const Case& c : cases) {
    SCOPED_TRACE(c.type->jsonName());
    choose(w, *c.type);
    EXPECT_TRUE(shown(w) == c.shown);
    // The component count is set on hidden editors too: a color has three although its vector
    // editor is not shown. A texture has no components of its own, yet its editors keep one.
    EXPECT_EQ(w.minimum().componentCount(), c.components);
    EXPECT_EQ(w.vectorDefault().componentCount(), c.components);
    EXPECT_EQ(w.minimum().component(0)->isFloatingPoint(), c.floating);
    EXPECT_EQ(w.maximum().component(0)->isFloatingPoint(), c.floating);
  }
  // The first case chooses the texture type that the row already has. The log starts with int1, so
  // choosing the same type again reports nothing.
  EXPECT_EQ(delegate.calls.front(), "type 0 int1") << "choosing another type reports it";
  EXPECT_EQ(delegate.calls.back(), "type 0 ivec2");
}

TEST_F(ArgumentRows, AFloatDefaultFillsEveryNumericEditor) {
  ArgumentsDelegate::ArgWidget& w = row(argument(Types::vec1, Variant(2.7f)));
  EXPECT_EQ(w.integerDefault().value(), 2);
  // The angle editor holds turns within one revolution: 2.7 turns is the angle of 0.7.
  EXPECT_NEAR(w.angleDefault().value(), 0.7f, 1e-5f);
  EXPECT_EQ(w.vectorDefault().value(), (Vec4{2.7f, 0, 0, 0}));
  const Vec3 c = w.colorDefault().value();
  EXPECT_NEAR(c.x, 2.7f, 1e-5f);
  EXPECT_EQ(c.y, 0.f);
  EXPECT_EQ(c.z, 0.f);
  EXPECT_TRUE(shown(w) == (Shown{false, false, false, true, false, true, false}));
  EXPECT_EQ(w.vectorDefault().componentCount(), 1);
  EXPECT_TRUE(delegate.calls.empty()) << "filling a row edits nothing";
}

TEST_F(ArgumentRows, TheTitleCountsFromZeroAndDeletesThroughItsMenu) {
  ArgumentsDelegate::ArgWidget& w = row(argument(Types::texture), 2);
  EXPECT_EQ(w.title().label().text(), "Custom parameter #2");
  EXPECT_TRUE(w.title().label().font().isBold());

  Tempest::Button& more = w.title().menuButton();
  Tempest::Point   menuAt;
  int              menuWidth = 0;
  // Opening the menu starts a modal loop, so the click further down does not return until the menu
  // closes. The steps that use the menu are therefore posted from this hook and run inside that
  // loop.
  const auto       hook      = Tempest::SystemApi::onModalLoopStarted().connect([&](Tempest::ModalLoop&) {
    Tempest::Application::post([&] {
      const std::vector<Tempest::Menu::ItemButton*> rows = menuRows();
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0]->text(), "Delete");
      const Widget& level = *rows[0]->owner();
      // The position and width are noted before the click, because choosing the entry closes the
      // menu.
      menuAt              = level.mapToRoot(Tempest::Point{0, 0});
      menuWidth           = level.w();
      input->click(rows[0]->mapToRoot(Tempest::Point{rows[0]->w() / 2, rows[0]->h() / 2}));
    });
  });
  // Moves the row away from the window's origin, so that a position not mapped to the window would
  // fail the comparison below.
  w.setGeometry(300, 100, 400, w.h());
  window->resize(800, 900);
  input->click(more.mapToRoot(Tempest::Point{more.w() / 2, more.h() / 2}));
  // The signal is shared by all windows and the hook refers to local variables, so it must not
  // stay connected after this test.
  Tempest::SystemApi::onModalLoopStarted().disconnect(hook);

  EXPECT_EQ(menuWidth, ArgumentsDelegate::Title::MenuWidth);
  // The menu is 200 wide and ends at the button's right edge, so it starts at the button's width
  // minus 200: for a button 27 wide, at -173 relative to the button.
  const Tempest::Point corner = more.mapToRoot(Tempest::Point{more.w() - 200, more.h()});
  EXPECT_EQ(menuAt.x, corner.x) << "the menu's right edge lines up with the button";
  EXPECT_EQ(menuAt.y, corner.y);
  ASSERT_EQ(delegate.calls.size(), 1u);
  EXPECT_EQ(delegate.calls[0], "remove 2");
}

// The panel makes its rows again when the graph is read again from its file, also while a row's
// menu is open: "Delete" then names an argument of a graph that is gone, and removes nothing.
TEST_F(ArgumentRows, ADeleteChosenAfterTheRowWasMadeAgainRemovesNothing) {
  ArgumentsDelegate::ArgWidget* w    = &row(argument(Types::texture), 1);
  Tempest::Button&              more = w->title().menuButton();
  const auto                    hook = Tempest::SystemApi::onModalLoopStarted().connect([&](Tempest::ModalLoop&) {
    Tempest::Application::post([&] {
      const std::vector<Tempest::Menu::ItemButton*> rows = menuRows();
      ASSERT_EQ(rows.size(), 1u);
      // Worked out while the menu is known to be open, and captured by value below because it is
      // gone by the time the later turn clicks there.
      const Tempest::Point at = rows[0]->mapToRoot(Tempest::Point{rows[0]->w() / 2, rows[0]->h() / 2});
      // As the list does with the rows it makes again: gone at the end of this turn.
      w->setVisible(false);
      w->deleteLater();
      w = nullptr;
      // Posted once more so that the click comes in a later turn than deleteLater and meets a menu
      // whose row is already gone.
      Tempest::Application::post([&, at] { input->click(at); });
    });
  });
  // The last use of `more`: the button belongs to the row, which is deleted before this call
  // returns.
  input->click(more.mapToRoot(Tempest::Point{more.w() / 2, more.h() / 2}));
  Tempest::SystemApi::onModalLoopStarted().disconnect(hook);

  // Shows that the hook really ran. Without this check an empty log would also pass if the menu
  // had never opened.
  EXPECT_EQ(w, nullptr);
  EXPECT_TRUE(delegate.calls.empty());
}

// Typing "ab" logs nothing until Return, which then gives one rename. The display name logs each
// change as it is typed and Return adds a final call, so a single "y" after "Rust" gives two
// entries.
TEST_F(ArgumentRows, TheNameIsAppliedAtTheCommitAndTheDisplayNameAtEveryKeystroke) {
  ArgumentsDelegate::ArgWidget& w = row(argument(Types::texture), 1);
  w.name().nameEdit().setFocus(true);
  input->type("ab");
  EXPECT_TRUE(delegate.calls.empty()) << "keystrokes rename nothing";
  input->key(Tempest::Event::K_Return);
  ASSERT_EQ(delegate.calls.size(), 1u);
  EXPECT_EQ(delegate.calls[0], "name 1 ab");

  delegate.calls.clear();
  auto& display = window->addWidget(delegate.createDisplayNameRow("Rust"));
  display.setGeometry(0, 600, 400, 27);
  // A cast to a reference throws if the row is some other widget, so the test fails here and does
  // not go on with a wrong object.
  auto& field = dynamic_cast<NameWidget&>(display);
  EXPECT_EQ(field.text(), "Rust");
  field.nameEdit().setFocus(true);
  input->type("y");
  input->key(Tempest::Event::K_Return);
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"display Rusty", "display Rusty final"}));
}

// The vector and color editors hand over four components, and the row cuts them to the chosen
// type: {3, 4, 5, 6} becomes {3, 4} for vec2, and a color loses its fourth component.
TEST_F(ArgumentRows, DefaultsAreReportedInTheShapeOfTheChosenType) {
  ArgumentsDelegate::ArgWidget& w = row(argument(Types::vec2, Variant(Vec2{1, 2})));
  // A drag in progress applies nothing; its end does.
  w.vectorDefault().onValueChanged(Vec4{3, 4, 5, 6}, false);
  EXPECT_TRUE(delegate.defaults.empty());
  w.vectorDefault().onValueChanged(Vec4{3, 4, 5, 6}, true);
  choose(w, Types::color);
  w.colorDefault().onValueChanged(Vec4{0.1f, 0.2f, 0.3f, 1}, true);
  choose(w, Types::vec1);
  w.vectorDefault().onValueChanged(Vec4{7, 0, 0, 0}, true);
  // The signals are raised directly, although vec1 shows neither editor. Each reports its own kind
  // of value, an int32 from the integer editor and a float from the angle editor.
  w.integerDefault().onEdited(5, true);
  w.angleDefault().onEdited(0.5f, true);
  // Five finished edits give five defaults, so the two changes of type in between reported no
  // default of their own.
  ASSERT_EQ(delegate.defaults.size(), 5u);
  EXPECT_EQ(delegate.defaults[0], Variant(Vec2{3, 4}));
  EXPECT_EQ(delegate.defaults[1], Variant(Vec3{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(delegate.defaults[2], Variant(7.f));
  EXPECT_EQ(delegate.defaults[3], Variant(int32_t(5)));
  EXPECT_EQ(delegate.defaults[4], Variant(0.5f));
  EXPECT_TRUE(w.angleDefault().isNormalized());

  w.maximum().onValueChanged(Vec4{2, 2, 2, 2}, true);
  ASSERT_EQ(delegate.ranges.size(), 1u);
  w.enumItems().addElement();
  // The list starts empty, so adding one element reports a list of one.
  EXPECT_EQ(delegate.calls.back(), "enum 0 1");
}

// The first component has a NaN minimum, the second has its ends swapped at 5 and -5, and the
// third has an infinite maximum. The editors still have to get finite limits, with the lower one
// not above the upper.
TEST_F(ArgumentRows, ABrokenRangeStillGivesUsableEditors) {
  Argument a                      = argument(Types::vec2, Variant(Vec2{0.5f, 0.5f}));
  a.min                           = Vec4{NAN, 5, 0, 0};
  a.max                           = Vec4{1, -5, INFINITY, 1};
  ArgumentsDelegate::ArgWidget& w = row(a);
  for(int i = 0; i < 2; ++i) {
    const auto [lo, hi] = w.vectorDefault().component(i)->range();
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << i;
    EXPECT_LE(lo, hi) << i;
  }
  // The two range editors show the broken numbers themselves, so they need finite values as well,
  // even in the third component, which a vec2 does not use.
  EXPECT_TRUE(std::isfinite(w.minimum().value().x));
  EXPECT_TRUE(std::isfinite(w.maximum().value().z));
  // The default of {0.5, 0.5} reaches the integer editor through its first component, truncated to
  // 0.
  EXPECT_EQ(w.integerDefault().value(), 0);

  // A NaN default reaches the integer editor as zero, not as an undefined conversion.
  ArgumentsDelegate::ArgWidget& nan = row(argument(Types::int1, Variant(NAN)));
  EXPECT_EQ(nan.integerDefault().value(), 0);
}

TEST_F(ArgumentRows, TheHeaderAddsAnArgument) {
  Widget& header = window->addWidget(delegate.createAttributesTitle());
  header.setGeometry(0, 0, 300, 27);
  // The casts below rely on this order: the label is the first child and the add button the
  // second.
  ASSERT_EQ(header.widgetsCount(), 2u);
  auto& label = dynamic_cast<Tempest::Label&>(header.widget(0));
  EXPECT_EQ(label.text(), "Attributes");
  EXPECT_TRUE(label.font().isBold());
  EXPECT_EQ(header.minSize().h, 27);
  auto& add = dynamic_cast<Tempest::Button&>(header.widget(1));
  // Clicks the middle of the button through the window, so the button has to be laid out within
  // the header and be reachable there.
  input->click(add.mapToRoot(Tempest::Point{add.w() / 2, add.h() / 2}));
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"add"});
}

}
