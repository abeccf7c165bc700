/*
 * Creates parameter editors through their factory functions and checks which editor a type gets,
 * how stored variants are read into it and what it reports when edited. The fixture's make places
 * an editor in a headless window and records each onChanged call in one list, which the tests
 * compare with what they expect. User edits are mostly imitated by raising the inner widget's
 * signal by hand, which reaches the editor's handler without changing the inner widget first.
 * Later tests cover the list of id colours, the size of a row and odd stored values.
 */
#include "headless.h"

#include "designer/argument.h"
#include "designer/portdesc.h"
#include "designer/type.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/enabletoggle.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/intwidget.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/widgets/rotationwidget.h"
#include "ui/widgets/textureselection.h"
#include "ui/widgets/vecwidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace Tempest;
using ZorvaTest::Headless;
namespace Types = Designer::Types;

namespace {

// One onChanged call, copied so that it can be checked after the signal has returned.
struct Emitted {
    uint64_t id;
    Variant  value;
    bool     final;
};

// Shared by the tests below. Editors made in the same test all report into the one list, told
// apart only by their id.
class ParameterEditors : public ::testing::Test {
  protected:
    Headless             ui;
    std::vector<Emitted> seen;

    // Builds an editor, gives it at least 27 pixels of height and starts recording. The recording
    // is connected last, so anything reported during creation is not in the list. The limits are
    // passed on as addresses of this function's own parameters, which are valid only until it
    // returns.
    ParameterWidget& make(const Designer::Type* type, std::vector<std::string> items = {},
                          std::vector<Vec3> colors = {}, Vec4 min = {0, 0, 0, 0}, Vec4 max = {1, 1, 1, 1},
                          uint64_t id = 7) {
      ParameterWidget* w = ParameterWidget::create(type, "Param", items, colors, &min, &max, id);
      ui.place(w, 0, 0, 400, std::max(w->sizeHint().h, 27));
      w->onChanged.connect([this](uint64_t i, const Variant& v, bool f) { seen.push_back({i, v, f}); });
      return *w;
    }
};

// Every type singleton and the editor it gets; integer mode where the type is whole-numbered.
TEST_F(ParameterEditors, TheFactoryPicksTheEditorByType) {
  struct Case {
      const Designer::Type* type;
      const std::type_info& editor;
      int                   integerMode; // -1: not a number editor of that kind
  };
  const Case cases[] = {
      {&Types::angle, typeid(ParameterWidget::EditAngle), -1},
      {&Types::int1, typeid(ParameterWidget::EditInt1), -1},
      {&Types::enumeration, typeid(ParameterWidget::EditEnum), -1},
      {&Types::color, typeid(ParameterWidget::EditColorWidget), -1},
      {&Types::colorId, typeid(ParameterWidget::EditColorId), -1},
      {&Types::boolean, typeid(ParameterWidget::EditEnum), -1},
      {&Types::texture, typeid(ParameterWidget::EditTexture), -1},
      {&Types::vec1, typeid(ParameterWidget::EditFloat1), 0},
      {&Types::vec2, typeid(ParameterWidget::EditFloat2), 0},
      {&Types::vec3, typeid(ParameterWidget::EditFloat3), 0},
      {&Types::vec4, typeid(ParameterWidget::EditFloat4), 0},
      {&Types::ivec1, typeid(ParameterWidget::EditFloat1), 1},
      {&Types::ivec2, typeid(ParameterWidget::EditFloat2), 1},
      {&Types::ivec3, typeid(ParameterWidget::EditFloat3), 1},
      {&Types::ivec4, typeid(ParameterWidget::EditFloat4), 1},
      {&Types::generic, typeid(ParameterWidget), -1},
  };
  for(const Case& c : cases) {
    ParameterWidget& w = make(c.type);
    // typeid on a reference gives the object's actual class, so the match must be exact; a
    // dynamic_cast would accept a derived editor as well. The generic type is expected to give the
    // plain base class.
    EXPECT_EQ(typeid(w), c.editor) << (c.type->jsonName() ? c.type->jsonName() : "unnamed");
    if(c.integerMode < 0)
      continue;
    // The vector editors share one base over VecWidget, so a single cast covers widths 2 to 4, and
    // the first component stands for the rest.
    bool floating = true;
    if(auto* f1 = dynamic_cast<ParameterWidget::EditFloat1*>(&w))
      floating = f1->valueWidget().isFloatingPoint();
    else if(auto* v = dynamic_cast<ParameterWidget::Base<VecWidget>*>(&w))
      floating = v->valueWidget().component(0)->isFloatingPoint();
    EXPECT_EQ(floating, c.integerMode == 0) << c.type->jsonName();
  }
  // A null type with null limits still gives a plain widget. It is never placed in the window, so
  // the test deletes it itself.
  ParameterWidget* none = ParameterWidget::create(nullptr, "x", {}, {}, nullptr, nullptr, 1);
  EXPECT_EQ(typeid(*none), typeid(ParameterWidget));
  delete none;
}

TEST_F(ParameterEditors, BooleanIsAFalseTrueChoiceOfFloats) {
  auto& w   = dynamic_cast<ParameterWidget::EditEnum&>(make(&Types::boolean));
  auto& box = w.valueWidget();
  // The boolean goes in as a bool, selects the second entry and comes back as the float 1, the
  // form in which edits are reported too.
  w.setValue(Variant(true));
  EXPECT_EQ(box.currentIndex(), 1u);
  EXPECT_EQ(w.value(), Variant(1.f));
  // Raised by hand as if the user had picked the first entry. A choice is complete at once, so it
  // is reported as final.
  box.onSelectionChanged(0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 7u);
  EXPECT_EQ(seen[0].value, Variant(0.f));
  EXPECT_TRUE(seen[0].final);
}

TEST_F(ParameterEditors, EnumIgnoresIndicesItDoesNotHave) {
  auto& w = make(&Types::enumeration, {"a", "b", "c"});
  w.setValue(Variant(2));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With three entries the valid indices are 0 to 2. Refused values leave the earlier choice of 2
  // in place, and -0.5 is among them although cutting its fraction would give 0.
  for(const Variant& v : {Variant(3), Variant(-1), Variant(nan), Variant(1e30f), Variant(-0.5f)}) {
    w.setValue(v);
    EXPECT_EQ(w.value(), Variant(2.f));
  }
  // Inside the list a fraction is cut off, not rounded: 1.9 selects entry 1.
  w.setValue(Variant(1.9f));
  EXPECT_EQ(w.value(), Variant(1.f));
}

TEST_F(ParameterEditors, IntegerEditorTruncatesAndReportsFloats) {
  // The limits 5 and 6 are passed to show that they are ignored: every value set below lies
  // outside them.
  auto& w = dynamic_cast<ParameterWidget::EditInt1&>(make(&Types::int1, {}, {}, Vec4{5, 0, 0, 0}, Vec4{6, 0, 0, 0}));
  w.setValue(Variant(2.9f));
  EXPECT_EQ(w.value(), Variant(2.f));
  w.setValue(Variant(-2.9f));
  EXPECT_EQ(w.value(), Variant(-2.f));
  // No range applies.
  w.setValue(Variant(100));
  EXPECT_EQ(w.value(), Variant(100.f));
  w.setValue(Variant(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(w.value(), Variant(0.f));
  // 3e9 is above the int32 maximum and is held there. As a float that maximum is 2147483648, so
  // the expected value is converted in the same way.
  w.setValue(Variant(3e9f));
  EXPECT_EQ(w.value(), Variant(float(std::numeric_limits<int32_t>::max())));

  // The inner field's edit comes out as a float, and its flag for an unfinished edit is passed on
  // unchanged.
  w.valueWidget().field().onValueChanged(12, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value, Variant(12.f));
  EXPECT_FALSE(seen[0].final);
}

TEST_F(ParameterEditors, AngleIsInTurns) {
  auto& w = dynamic_cast<ParameterWidget::EditAngle&>(make(&Types::angle));
  // The stored number counts full turns and the field shows degrees with two decimals: 0.25 * 360
  // is 90.00. On the way back, 180 / 360 is reported as 0.5.
  w.setValue(Variant(0.25f));
  EXPECT_EQ(w.valueWidget().field().text(), "90.00");
  EXPECT_EQ(w.value(), Variant(0.25f));
  w.valueWidget().field().onValueChanged(180, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value, Variant(0.5f));
  EXPECT_TRUE(seen[0].final);
}

TEST_F(ParameterEditors, ScalarFromAnyVariant) {
  auto& w = make(&Types::vec1, {}, {}, Vec4{-10, 0, 0, 0}, Vec4{10, 0, 0, 0});
  struct Case {
      Variant in;
      float   out;
  };
  const Case cases[] = {
      {Variant(true), 1},    {Variant(false), 0}, {Variant(3), 3},
      {Variant(2.5f), 2.5f}, {Variant(), 0},      {Variant(Vec2{4, 5}), 0},
  };
  for(const Case& c : cases) {
    // Starting each case from 9 tells a value that was read as 0 from one that was ignored: the
    // empty variant and the Vec2 really set 0.
    w.setValue(Variant(9.f));
    w.setValue(c.in);
    EXPECT_EQ(w.value(), Variant(c.out));
  }
  auto& f = dynamic_cast<ParameterWidget::EditFloat1&>(w);
  // A scalar editor takes its range from the first component of the two limits.
  EXPECT_EQ(f.valueWidget().range(), (std::pair<float, float>(-10.f, 10.f)));
  f.valueWidget().onEdited(1.5f, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value, Variant(1.5f));
  EXPECT_FALSE(seen[0].final);
}

TEST_F(ParameterEditors, VectorsEmitTheirOwnWidthAndKeepUnknownKinds) {
  auto& v2 =
      dynamic_cast<ParameterWidget::EditFloat2&>(make(&Types::ivec2, {}, {}, Vec4{0, 0, 0, 0}, Vec4{10, 10, 0, 0}));
  v2.valueWidget().component(0)->setValue(3);
  // Raising the signal does not change the component, so its value is set separately above. The
  // report is built as a Vec2, the type's own width, with the untouched second component at 0.
  v2.valueWidget().component(0)->onEdited(3, true);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_NE(seen[0].value.getVec2(), nullptr);
  EXPECT_EQ(seen[0].value, Variant(Vec2{3, 0}));

  auto& v3 = make(&Types::vec3);
  // The empty variant and the bool that follow are ignored, so this vector must survive them.
  // Reading value() gives a Vec4 with the unused last component at 0, even though the type has
  // three.
  v3.setValue(Variant(Vec3{0.1f, 0.2f, 0.3f}));
  v3.setValue(Variant());
  v3.setValue(Variant(true));
  EXPECT_EQ(v3.value(), Variant(Vec4{0.1f, 0.2f, 0.3f, 0}));
  // A number fills the first component and a Vec2 the first two. The rest becomes 0 instead of
  // keeping what was there before.
  v3.setValue(Variant(4));
  EXPECT_EQ(v3.value(), Variant(Vec4{4, 0, 0, 0}));
  v3.setValue(Variant(Vec2{1, 2}));
  EXPECT_EQ(v3.value(), Variant(Vec4{1, 2, 0, 0}));
}

TEST_F(ParameterEditors, ColourEditorTakesVec3Only) {
  auto& w = make(&Types::color);
  w.setValue(Variant(Vec3{0.5f, 0.25f, 1}));
  // Both the Vec4 and the single number that follow are ignored, and the Vec3 set first stays.
  w.setValue(Variant(Vec4{1, 1, 1, 1}));
  w.setValue(Variant(0.3f));
  EXPECT_EQ(w.value(), Variant(Vec3{0.5f, 0.25f, 1}));
  auto& e = dynamic_cast<ParameterWidget::EditColorWidget&>(w);
  // The inner component says that the edit is not final, yet the colour editor reports it as
  // final, and as a Vec3.
  e.valueWidget().fields().component(0)->onEdited(0.75f, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].final);
  ASSERT_NE(seen[0].value.getVec3(), nullptr);
}

TEST_F(ParameterEditors, IdColoursAreNamed) {
  struct Case {
      Vec3        color;
      const char* name;
  };
  const Case cases[] = {
      {{0, 0, 0}, "Black"},
      {{1, 0, 0}, "Red"},
      {{0.5f, 0.5f, 0.5f}, "Gray"},
      {{0.3f, 0, 0}, "RGB=(0.3, 0, 0)"},
      {{0.95f, 0.05f, 0.05f}, "Red"},
      {{1, 0, 0.9f}, "Fuchsia"},
      {{0.75f, 0.75f, 0.75f}, "Silver"},
      {{0, 0.5f, 0.5f}, "Teal"},
  };
  // A colour need not match exactly to get a name: (1, 0, 0.9) is 0.1 away from pure fuchsia in
  // blue and is still called so. (0.3, 0, 0) is close enough to none and is written out as
  // numbers.
  for(const Case& c : cases)
    EXPECT_EQ(ParameterWidget::EditColorId::colorName(c.color), c.name);
}

TEST_F(ParameterEditors, IdColourListStartsWithBlackAndSelectsTheLastMatch) {
  const std::vector<Vec3> mesh     = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.3f, 0, 0}, {-0.f, 0, 0}, {1, 0, 0}};
  auto&                   w        = dynamic_cast<ParameterWidget::EditColorId&>(make(&Types::colorId, {}, mesh));
  // Black is always the first entry, so the mesh's own blacks are left out, including the one with
  // -0, which compares equal to 0. The second red is kept, which makes five entries.
  const std::vector<Vec3> expected = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.3f, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(w.colors(), expected);

  w.setValue(Variant(Vec3{1, 0, 0}));
  // Red stands at 1 and at 4, and the later one is selected.
  EXPECT_EQ(w.valueWidget().currentIndex(), 4u);
  // A colour that is not in the list falls back to the first entry, black.
  w.setValue(Variant(Vec3{0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(w.valueWidget().currentIndex(), 0u);
  // Moves the selection away from black first, so that the next line shows a plain number putting
  // it back to 0 and not just being ignored.
  w.setValue(Variant(Vec3{0.3f, 0, 0}));
  w.setValue(Variant(1.f));
  EXPECT_EQ(w.valueWidget().currentIndex(), 0u);

  w.valueWidget().onSelectionChanged(2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value, Variant(Vec3{0.5f, 0.5f, 0.5f}));

  // Only this editor reacts to new mesh colours.
  w.setIdColors({});
  EXPECT_EQ(w.colors().size(), 1u);
  auto& other = make(&Types::vec3);
  // There is nothing to compare here: the call must simply do no harm on an editor without id
  // colours.
  other.setIdColors(mesh);
}

// Every distinct colour of the mesh is offered, however many there are: its list opens with a row
// per colour, those that do not fit scrolling, and each row shows its colour's name.
TEST_F(ParameterEditors, IdColourListOffersEveryColourOfTheMesh) {
  for(const size_t count : {size_t(4), size_t(561)}) {
    SCOPED_TRACE(count);
    std::vector<Vec3> mesh;
    // The three channels are the base 9 digits of i divided by 8, so no two colours are equal.
    // Counting from 1 avoids (0, 0, 0), which would merge with the black entry. For i = 561 the
    // digits are 3, 8 and 6, giving (0.375, 1, 0.75).
    for(size_t i = 1; i <= count; ++i)
      mesh.push_back(Vec3{float(i % 9) / 8.f, float(i / 9 % 9) / 8.f, float(i / 81) / 8.f});
    auto& w = dynamic_cast<ParameterWidget::EditColorId&>(make(&Types::colorId, {}, mesh));
    ASSERT_EQ(w.colors().size(), count + 1);
    Tempest::ComboBox& box   = w.valueWidget().comboBox();
    size_t             rows  = 0;
    int                shown = 0;
    std::string        lastName;
    // Opening the list starts a modal loop, and the click below returns only when that loop ends.
    // The list is therefore inspected from inside the loop, in a posted call that runs after the
    // list has been opened, and exit then lets the click return.
    auto               hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop& loop) {
      Application::post([&] {
        // The list sits two levels down in the overlay opened last. The cast to a reference throws
        // if something else is found there.
        auto& list = dynamic_cast<ListView&>(ui.window.overlay(ui.window.overlaysCount() - 1).widget(0).widget(0));
        rows  = list.rowsCount();
        shown = list.h();
        list.scrollBar().setValue(list.scrollBar().maxValue());
        if(rows > 0)
          lastName = static_cast<const Button&>(list.row(rows - 1)).text();
        loop.exit(0);
      });
    });
    ui.input.click(box.mapToRoot(Point{box.w() / 2, box.h() / 2}));
    // The hook refers to variables of this pass of the loop, so it has to be gone before they are.
    SystemApi::onModalLoopStarted().disconnect(hook);
    EXPECT_EQ(rows, count + 1);
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, ui.window.h());
    EXPECT_EQ(lastName, ParameterWidget::EditColorId::colorName(mesh.back()));
  }
}

TEST_F(ParameterEditors, PortEditorsHaveOnlyBlackAsIdColour) {
  Designer::PortDesc               port(&Types::colorId, "Mask colour");
  std::unique_ptr<ParameterWidget> w(ParameterWidget::createForPort(port, Variant(Vec3{1, 0, 0}), 3));
  auto&                            ids = dynamic_cast<ParameterWidget::EditColorId&>(*w);
  EXPECT_EQ(ids.colors().size(), 1u);
  // The port's red is not among the offered colours, so the selection falls back to black.
  EXPECT_EQ(w->value(), Variant(Vec3{0, 0, 0}));
}

TEST_F(ParameterEditors, ArgumentEditorsTakeTheArgumentsRangeAndValue) {
  Designer::Argument arg;
  arg.type = &Types::vec2;
  arg.name = "Offset";
  arg.min  = Vec4{-2, -3, 0, 0};
  arg.max  = Vec4{2, 3, 0, 0};
  std::unique_ptr<ParameterWidget> w(ParameterWidget::createForArgument(arg, {}, Variant(Vec2{1, -1}), 5));
  auto&                            vec = dynamic_cast<ParameterWidget::EditFloat2&>(*w);
  // Component 1 takes the y parts of the two limits, -3 and 3, not those of x.
  EXPECT_EQ(vec.valueWidget().component(1)->range(), (std::pair<float, float>(-3.f, 3.f)));
  EXPECT_EQ(w->value(), Variant(Vec4{1, -1, 0, 0}));
  EXPECT_EQ(vec.rowId(), 5u);
}

TEST_F(ParameterEditors, TextureEditorIsAnItemOrAColour) {
  auto& w = dynamic_cast<ParameterWidget::EditTexture&>(make(&Types::texture));
  EXPECT_FALSE(w.valueWidget().toggleButton().isVisible());
  w.setValue(Variant(Vec4{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_EQ(w.value(), Variant(Vec4{0.2f, 0.4f, 0.6f, 1}));
  // A single number is neither an item nor a colour and leaves the colour set above unchanged.
  w.setValue(Variant(3.f));
  EXPECT_EQ(w.value(), Variant(Vec4{0.2f, 0.4f, 0.6f, 1}));
  // An item that is no image is not a texture: the colour stays the value.
  w.setValue(Variant(ProjectItem()));
  EXPECT_EQ(w.value(), Variant(Vec4{0.2f, 0.4f, 0.6f, 1}));
}

TEST_F(ParameterEditors, RowsAreSizedFromTheirLayout) {
  auto& vec   = make(&Types::vec4);
  auto& inner = dynamic_cast<ParameterWidget::EditFloat4&>(vec).valueWidget();
  EXPECT_EQ(vec.sizeHint().h, inner.sizeHint().h);
  // Collapsing changes the inner widget's height, and the row must follow without being asked to
  // lay itself out again.
  inner.setCollapsed(true);
  EXPECT_EQ(vec.sizeHint().h, inner.sizeHint().h);

  Widget box;
  box.setMargins(Margin(1, 2, 3, 4));
  box.setSpacing(5);
  auto& a = box.addWidget(new Widget());
  a.setSizeHint(30, 10);
  auto& b = box.addWidget(new Widget());
  b.setSizeHint(10, 4);
  b.setMinimumSize(50, 20);
  auto& hidden = box.addWidget(new Widget());
  hidden.setSizeHint(500, 500);
  hidden.setVisible(false);
  box.addWidget(new Widget()); // no height: not counted
  updateSizeHintFromLayout(box);
  // The width is that of the widest child, whose minimum of 50 beats its hint of 10, plus the side
  // margins 1 and 2. The height adds 10 and 20 (the minimum again, over a hint of 4), one spacing
  // of 5 and the margins 3 and 4, giving 42. The hidden child and the one without height add
  // neither size nor spacing.
  EXPECT_EQ(box.sizeHint(), (Size{50 + 1 + 2, 10 + 20 + 5 + 3 + 4}));
}

}

namespace {

// Whatever a stored document holds, every editor takes it without crashing or hanging, and
// answers a value of its own kind.
TEST_F(ParameterEditors, StrangeStoredValuesAreTakenCalmly) {
  const float   nan      = std::numeric_limits<float>::quiet_NaN();
  const float   inf      = std::numeric_limits<float>::infinity();
  // The smallest int32 is written as a subtraction because the literal 2147483648 does not fit an
  // int.
  const Variant values[] = {
      Variant(),
      Variant(nan),
      Variant(inf),
      Variant(-inf),
      Variant(1e30f),
      Variant(-1e30f),
      Variant(int32_t(-2147483647 - 1)),
      Variant(true),
      Variant(Vec2{nan, inf}),
      Variant(Vec3{nan, -inf, 1e30f}),
      Variant(Vec4{nan, nan, nan, nan}),
      Variant(ProjectItem()),
  };
  const Designer::Type* types[] = {&Types::angle,   &Types::int1,    &Types::enumeration, &Types::color,
                                   &Types::colorId, &Types::boolean, &Types::texture,     &Types::vec1,
                                   &Types::ivec2,   &Types::vec3,    &Types::vec4};
  for(const Designer::Type* t : types) {
    // The same entries and colours go to every type, and the colours include one with NaN, which
    // does not compare equal even to itself.
    ParameterWidget& w    = make(t, {"a", "b"}, {{nan, 0, 0}, {1, 1, 1}});
    const char*      name = t->jsonName() ? t->jsonName() : "boolean";
    // The values go into one editor in turn, so each meets whatever state the previous one left
    // behind.
    for(const Variant& v : values) {
      w.setValue(v);
      EXPECT_FALSE(w.value().isEmpty()) << name;
    }
  }
  // Setting a value from code is not an edit, so none of the calls above may have been reported.
  EXPECT_TRUE(seen.empty());
}

}
