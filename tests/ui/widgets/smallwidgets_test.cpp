// Section headers, choice rows and item views: what they draw and when they report a click.

#include "layoutcheck.h"
#include "widgetfixture.h"

#include "app/settings.h"
#include "app/workspace.h"
#include "designer/type.h"
#include "platform/ui/combobox.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/label.h"
#include "ui/widgets/colorwidget.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/widgets/projectitemview.h"
#include "ui/widgets/vecwidget.h"
#include "ui/widgets/widgetheader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tempest;
using Command = VectorImage::Command;
using ZorvaTest::WidgetTest;

namespace {

// Rect commands drawn with a sprite brush, in target pixels.
struct SpriteDraw {
    Sprite sprite;
    Rect   at;
};

std::vector<SpriteDraw> spriteDraws(const VectorImage& img) {
  std::vector<SpriteDraw> out;
  for(const auto& c : img.commands())
    if(c.kind == VectorImage::CommandKind::Rect && c.brush.kind() == Brush::Kind::Sprite)
      out.push_back({c.brush.sprite(), ZorvaTest::rectOf(c)});
  return out;
}

bool drawsSprite(const VectorImage& img, const Sprite& s) {
  const auto draws = spriteDraws(img);
  return std::any_of(draws.begin(), draws.end(), [&](const SpriteDraw& d) { return d.sprite == s; });
}

std::vector<std::string> texts(const VectorImage& img) {
  std::vector<std::string> out;
  for(const auto& c : img.commands())
    if(c.kind == VectorImage::CommandKind::Text)
      out.push_back(c.text);
  return out;
}

class SmallWidgetsTest : public WidgetTest {
  protected:
    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      window = std::make_unique<Window>(400, 300);
      input  = std::make_unique<InputDriver>(*window, &clock);
    }
    void TearDown() override {
      input.reset();
      window.reset();
      WidgetTest::TearDown();
    }

    VectorImage paint() {
      VectorImage img;
      window->dispatchPaintEvent(img, *atlas);
      return img;
    }

    std::unique_ptr<Window>      window;
    std::unique_ptr<InputDriver> input;
};

}

TEST_F(SmallWidgetsTest, HeaderClickTogglesAndFlipsTheArrow) {
  auto& header = window->addWidget(new WidgetHeader());
  header.setGeometry(0, 0, 300, 27);
  header.setText("Brush");
  int clicks = 0;
  header.onClick.connect([&] { ++clicks; });
  EXPECT_TRUE(header.isCollapsed());
  EXPECT_EQ(header.buttonType(), WidgetState::T_FlatButton);

  const Sprite& down = res->down.sprite(300, 27);
  const Sprite& up   = res->up.sprite(300, 27);
  auto          img  = paint();
  EXPECT_TRUE(drawsSprite(img, down));
  EXPECT_FALSE(drawsSprite(img, up));
  EXPECT_EQ(texts(img), (std::vector<std::string>{"Brush"}));
  // The arrow at the right edge, vertically centred.
  const auto draws = spriteDraws(img);
  const auto arrow = std::find_if(draws.begin(), draws.end(), [&](const SpriteDraw& d) { return d.sprite == down; });
  ASSERT_NE(arrow, draws.end());
  EXPECT_EQ(arrow->at, (Rect{300 - int(down.w()), (27 - int(down.h())) / 2, int(down.w()), int(down.h())}));

  input->click(Point{100, 13});
  EXPECT_FALSE(header.isCollapsed());
  EXPECT_EQ(clicks, 1);
  img = paint();
  EXPECT_TRUE(drawsSprite(img, up));
  EXPECT_FALSE(drawsSprite(img, down));
  input->click(Point{100, 13});
  EXPECT_TRUE(header.isCollapsed());
  EXPECT_EQ(clicks, 2);
}

TEST_F(SmallWidgetsTest, EnumWidgetIgnoresIndicesPastItsItems) {
  auto& e = window->addWidget(new EnumWidget("Mode"));
  e.setGeometry(0, 0, 300, 27);
  EXPECT_EQ(e.sizeHint(), (Size{0, 27}));
  std::vector<size_t> changed;
  e.onSelectionChanged.connect([&](size_t i) { changed.push_back(i); });
  e.setItems({"One", "Two", "Three"});
  e.setCurrentIndex(2);
  EXPECT_EQ(e.currentIndex(), 2u);
  e.setCurrentIndex(5);
  EXPECT_EQ(e.currentIndex(), 2u);
  EXPECT_EQ(e.comboBox().currentIndex(), 2u);
  e.setCurrentIndex(3);
  EXPECT_EQ(e.currentIndex(), 2u);
}

// In a panel too narrow for a caption beside its field the caption goes above it, and the row
// grows by that line; widened again, the row is back at its one-line height. The same for a
// colour's wheel beside its fields.
TEST_F(SmallWidgetsTest, NarrowRowsStackTheirCaptionsAndWideOnesPutThemBack) {
  auto& choice = window->addWidget(new EnumWidget("Blend mode"));
  choice.setGeometry(0, 0, 400, 27);
  choice.setItems({"Normal", "Multiply"});
  auto& colour = window->addWidget(new ColorWidget("Default value"));
  colour.setGeometry(0, 40, 400, colour.sizeHint().h);
  const int   oneLine = choice.sizeHint().h, sideBySide = colour.sizeHint().h;
  const auto& caption = static_cast<const Label&>(choice.widget(0));
  const int   text    = caption.font().textSize("Blend mode").w;

  struct Case {
      int  width;
      bool stacked;
  };
  for(const Case c : {Case{400, false}, Case{120, true}, Case{400, false}}) {
    choice.resize(c.width, choice.sizeHint().h);
    colour.resize(c.width, colour.sizeHint().h);
    EXPECT_EQ(choice.comboBox().y() > caption.y(), c.stacked) << c.width;
    EXPECT_EQ(choice.sizeHint().h == oneLine, !c.stacked) << c.width;
    // Whole, above the box or beside it.
    EXPECT_GE(caption.w(), text) << c.width;

    EXPECT_EQ(colour.isStacked(), c.stacked) << c.width;
    EXPECT_EQ(colour.fields().y() > colour.wheel().y(), c.stacked) << c.width;
    // The wheel as high as the fields, above them or beside them.
    const int fields = colour.fields().h();
    EXPECT_EQ(colour.sizeHint().h, colour.margins().yMargin() + (c.stacked ? 2 * fields + colour.spacing() : fields))
        << c.width;
    EXPECT_EQ(colour.sizeHint().h == sideBySide, !c.stacked) << c.width;
  }
  EXPECT_TRUE(ZorvaTest::layoutFaults(paint(), ZorvaTest::CutTexts::AreFaults).empty());
}

// A parameter row holding such a choice grows and shrinks with it, as the list that holds it lays
// it out at its height hint: in a narrow dock the combo stands whole under its caption instead of
// being cut off at the row's one-line height.
TEST_F(SmallWidgetsTest, ParameterRowsFollowTheirCaptionsAboveTheField) {
  auto&     row     = window->addWidget(ParameterWidget::create(
              &Designer::Types::enumeration, "pattern", {"Square", "Disc", "Paraboloid", "Bell"}, {}, nullptr, nullptr, 0));
  const int oneLine = row.sizeHint().h;
  row.setGeometry(0, 0, 400, oneLine);
  for(const int width : {400, 120, 400}) {
    row.resize(width, row.h());
    row.resize(width, row.sizeHint().h);
    const auto& choice = dynamic_cast<const EnumWidget&>(row.widget(0));
    EXPECT_EQ(row.sizeHint().h == oneLine, width == 400) << width;
    EXPECT_EQ(row.sizeHint().h, choice.sizeHint().h + row.margins().yMargin()) << width;
    std::vector<std::string> faults;
    ZorvaTest::widgetFaults(row, faults);
    EXPECT_TRUE(faults.empty()) << width << ": " << (faults.empty() ? "" : faults.front());
  }
}

// A header too narrow for its caption beside the swatch and the arrow draws it on more lines
// when it is tall enough for them; one line long is shortened.
TEST_F(SmallWidgetsTest, NarrowHeaderWrapsItsCaptionWhenTallEnough) {
  auto& header = window->addWidget(new WidgetHeader());
  header.setText("Displacement map");
  struct Case {
      int                      width, height;
      std::vector<std::string> drawn;
  };
  for(const Case& c : {Case{300, 27, {"Displacement map"}}, Case{150, 42, {"Displacement", "map"}}}) {
    header.setGeometry(0, 0, c.width, c.height);
    EXPECT_EQ(header.captionLines(), int(c.drawn.size())) << c.width;
    const VectorImage img = paint();
    EXPECT_EQ(texts(img), c.drawn) << c.width;
    EXPECT_TRUE(ZorvaTest::layoutFaults(img, ZorvaTest::CutTexts::AreFaults).empty()) << c.width;
  }
  header.setGeometry(0, 0, 150, 27);
  EXPECT_EQ(header.captionLines(), 2);
  EXPECT_EQ(texts(paint()).size(), 1u) << "one line, shortened";
}

TEST_F(SmallWidgetsTest, IconButtonIsFlatAndSmall) {
  std::unique_ptr<Button> b(makeIconButton(res->add));
  EXPECT_EQ(b->buttonType(), WidgetState::T_FlatButton);
  EXPECT_EQ(b->maxSize(), (Size{27, 27}));
  EXPECT_EQ(b->sizePolicy().typeH, Fixed);
  EXPECT_EQ(b->sizePolicy().typeV, Fixed);
  EXPECT_EQ(b->margins(), Margin(0));
  EXPECT_FALSE(b->icon().isEmpty());
}

namespace {

// Item views over a workspace: the standard library "std" (std.rpro, nodes, nodes/blend.nmat)
// and the user project "user" (user.rpro, c, c/d.txt, m.nmat, photo.png).
class ItemViewTest : public SmallWidgetsTest {
  protected:
    void SetUp() override {
      SmallWidgetsTest::SetUp();
      if(IsSkipped())
        return;
      files.write("std/nodes/blend.nmat", "{}");
      files.write("user/c/d.txt", "text");
      files.write("user/m.nmat", "{}");
      files.write("user/photo.png");
      settings = std::make_unique<Settings>(files / "settings.json");
      ws       = std::make_unique<Workspace>(files.project("std"), nullptr);
      ASSERT_TRUE(ws->openProject(files.project("user")));
    }
    void TearDown() override {
      window.reset();
      ws.reset();
      settings.reset();
      SmallWidgetsTest::TearDown();
    }

    // The global id of the entry named `name`.
    uint64_t idOf(const std::string& name) {
      for(uint64_t i = 0;; ++i) {
        const ProjectItem& it = ws->itemById(i);
        if(it.name() == name)
          return i;
      }
    }

    ProjectItemView& view(const std::string& name, Rect r = Rect{0, 0, 200, 27}) {
      auto& v = window->addWidget(new ProjectItemView(idOf(name)));
      v.setGeometry(r);
      v.setName(name);
      v.onClick.connect([this](ProjectItemView*, uint64_t id) { clicked.push_back(id); });
      return v;
    }

    TempDir                    files;
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;
    std::vector<uint64_t>      clicked;
};

}

TEST_F(ItemViewTest, ClicksOnlyForUserItemsReleasedInsideWithoutALift) {
  auto& user = view("m.nmat");
  EXPECT_EQ(user.sizeHint(), (Size{27, 27}));
  input->click(Point{50, 13});
  EXPECT_EQ(clicked, (std::vector<uint64_t>{idOf("m.nmat")}));

  // Released outside after a short press.
  clicked.clear();
  input->press(Point{50, 13});
  input->release(Point{50, 40});
  EXPECT_TRUE(clicked.empty());

  // Dragged more than 15 pixels and released over itself.
  input->press(Point{50, 13});
  input->move(Point{50, 40});
  EXPECT_TRUE(user.isDragged());
  input->move(Point{52, 14});
  input->release(Point{52, 14});
  EXPECT_TRUE(clicked.empty());
  EXPECT_FALSE(user.isDragged());
  EXPECT_EQ(user.owner(), window.get()) << "nothing accepted it: back in its place";

  // An item of the standard library is never clicked, but can be dragged.
  auto& preset = view("blend.nmat", Rect{0, 100, 200, 27});
  input->click(Point{50, 113});
  EXPECT_TRUE(clicked.empty());
  input->press(Point{50, 113});
  input->move(Point{50, 150});
  EXPECT_TRUE(preset.isDragged());
  input->release(Point{50, 150});

  // A stale id (the list shrank) paints nothing and is never clicked.
  auto& stale = window->addWidget(new ProjectItemView(1000));
  stale.setGeometry(0, 200, 200, 27);
  stale.onClick.connect([this](ProjectItemView*, uint64_t id) { clicked.push_back(id); });
  input->click(Point{50, 213});
  EXPECT_TRUE(clicked.empty());
  user.setVisible(false);
  preset.setVisible(false);
  EXPECT_TRUE(paint().commands().empty());
}

TEST_F(ItemViewTest, IconFollowsKindDepthAndFolderState) {
  struct Case {
      const char* name;
      int         depth;
      bool        collapsed;
      const Icon* icon;
  };
  const Case cases[] = {
      {"m.nmat", 2, true, &res->smaterial},    {"c", 0, true, &res->tri_close}, {"c", 1, false, &res->tri_open},
      {"user.rpro", 0, true, &res->tri_close}, {"d.txt", 2, true, nullptr},     {"photo.png", 1, true, nullptr},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(c.depth));
    auto& v = view(c.name);
    v.setDepth(c.depth);
    v.setCollapsed(c.collapsed);
    const VectorImage img   = paint();
    const auto        draws = spriteDraws(img);
    const int         x     = c.depth * 8 + 4;
    if(c.icon != nullptr) {
      const Sprite& s = c.icon->sprite(200, 27);
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].sprite, s);
      EXPECT_EQ(draws[0].at.x, x);
      EXPECT_EQ(draws[0].at.y, (27 - int(s.h())) / 2);
    } else {
      // A text item shows only its name; an image not loaded yet has no picture either.
      EXPECT_TRUE(draws.empty());
    }
    // The name follows the icon.
    bool named = false;
    for(const auto& cmd : img.commands())
      if(cmd.kind == VectorImage::CommandKind::Text && cmd.text == c.name) {
        named = true;
        EXPECT_EQ(int(cmd.points[0].x), c.icon != nullptr ? x + int(c.icon->sprite(200, 27).w()) + 4 : x);
      }
    EXPECT_TRUE(named);
    window->removeWidget(&v);
  }
}

TEST_F(ItemViewTest, DestructionSynchronisesWithTheFrames) {
  int syncs = 0;
  ws->onTexturesReplacing.connect([&] { ++syncs; });
  auto& v = view("m.nmat");
  window->removeWidget(&v);
  EXPECT_EQ(syncs, 1);
}

TEST_F(ItemViewTest, HeaderSwatchIsAnOpaqueSocketOrTheLoadedImage) {
  auto& header = window->addWidget(new WidgetHeader());
  header.setGeometry(0, 0, 300, 27);
  header.setColor(Vec4{1.f, 0.f, 0.f, 0.5f});
  const int  sw = int(res->down.sprite(300, 27).w());
  const Rect square{300 - sw - 4 - 16, (27 - 16) / 2, 16, 16};

  auto swatches = [&](const VectorImage& img) {
    std::vector<const Command*> out;
    for(const auto& c : img.commands())
      if(c.brush.kind() == Brush::Kind::Texture && ZorvaTest::rectOf(c) == square)
        out.push_back(&c);
    return out;
  };
  auto img = paint();
  auto s   = swatches(img);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]->brush.texture(), res->socket);
  EXPECT_EQ(s[0]->brush.color(), Color(1.f, 0.f, 0.f, 1.f));

  // An image item that has not loaded (there are no workers here) draws no swatch.
  header.setImage(ws->itemById(idOf("photo.png")));
  img = paint();
  EXPECT_TRUE(swatches(img).empty());
  header.setColor(Vec4{0.f, 1.f, 0.f, 1.f});
  header.setColorVisible(false);
  img = paint();
  EXPECT_TRUE(swatches(img).empty());
}
