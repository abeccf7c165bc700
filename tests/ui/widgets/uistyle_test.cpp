// The application's look, checked on the drawing calls it records.

#include "widgetfixture.h"

#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tempest;
using Command = VectorImage::Command;
using Kind    = VectorImage::CommandKind;
using ZorvaTest::WidgetTest;

namespace {

// The tool button's tints in the case table derive from this colour: each of red, green and blue
// moves by +0.2 when hovered (0.9 becomes 1.1) and by -0.1 when pressed (0.07 becomes -0.03).
// Changing it means changing those rows too.
const Color Accent(0.9f, 0.35f, 0.07f, 1.f);
const Color BorderGrey(0.26f, 0.26f, 0.26f, 1.f);

// The defaults describe an enabled-looking button at rest and unchecked. The three flags are
// positional, so a case that sets only checked must still pass false for hovered and pressed.
WidgetState state(WidgetState::ButtonType kind, bool hovered = false, bool pressed = false, bool checked = false) {
  WidgetState st;
  st.button  = kind;
  st.hovered = hovered;
  st.pressed = pressed;
  st.checked = checked ? WidgetState::Checked : WidgetState::Unchecked;
  return st;
}

Rect target(const Command& c) { return ZorvaTest::rectOf(c); }

// Keeps the line commands in the order they were recorded, so comparing the result checks the
// drawing order as well as the positions. Coordinates are cut to whole pixels, which means a
// fractional offset would go unnoticed.
std::vector<std::pair<Point, Point>> lines(const std::vector<Command>& cmds) {
  std::vector<std::pair<Point, Point>> out;
  for(const auto& c : cmds)
    if(c.kind == Kind::Line)
      out.push_back({Point{int(c.points[0].x), int(c.points[0].y)}, Point{int(c.points[1].x), int(c.points[1].y)}});
  return out;
}

// The tolerance is there because the style may reach a tint by float arithmetic: 0.35 + 0.2 need
// not be bit for bit the literal 0.55. Alpha is compared as strictly as the colour.
void expectColor(const Color& got, const Color& want) {
  EXPECT_NEAR(got.r, want.r, 1e-5f);
  EXPECT_NEAR(got.g, want.g, 1e-5f);
  EXPECT_NEAR(got.b, want.b, 1e-5f);
  EXPECT_NEAR(got.a, want.a, 1e-5f);
}

using Points = std::vector<std::pair<Point, Point>>;

}

// Draws each kind and state into a recording of its own, so a command from one case cannot be
// taken for another's.
TEST_F(WidgetTest, ButtonLayerFollowsKindAndState) {
  const UiStyle style;
  const Rect    r{10, 20, 60, 27};
  // Lines end on the last pixel inside the rectangle: 10 + 60 - 1 = 69 across and 20 + 27 - 1 = 46
  // down. The order top, bottom, left, right is part of the expectation.
  const Points  outline = {{{10, 20}, {69, 20}}, {{10, 46}, {69, 46}}, {{10, 20}, {10, 46}}, {{69, 20}, {69, 46}}};
  struct Case {
      const char* name;
      WidgetState st;
      bool        drawn;
      // Not looked at when drawn is false, which is why the resting cases leave it empty.
      Color       fill;
      bool        outlined;
  };
  // Channels above 1 and below 0 are intended, so the style must hand its tints on unclamped. The
  // flat pressed row leaves hovered false, showing that a press alone is enough to draw the layer.
  const Case cases[] = {
      {"push", state(WidgetState::T_PushButton), true, Accent, false},
      {"tool at rest", state(WidgetState::T_ToolButton), false, {}, false},
      {"tool hovered", state(WidgetState::T_ToolButton, true), true, {1.1f, 0.55f, 0.27f, 1.f}, true},
      {"tool pressed", state(WidgetState::T_ToolButton, true, true), true, {0.8f, 0.25f, -0.03f, 1.f}, true},
      {"flat at rest", state(WidgetState::T_FlatButton), false, {}, false},
      {"flat hovered", state(WidgetState::T_FlatButton, true), true, {1.2f, 1.2f, 1.2f, 0.2f}, false},
      {"flat pressed", state(WidgetState::T_FlatButton, false, true), true, {0.9f, 0.9f, 0.9f, 0.2f}, false},
      {"checkable on", state(WidgetState::T_CheckableButton, false, false, true), true, Accent, false},
      {"checkable off", state(WidgetState::T_CheckableButton), true, {0.1f, 0.1f, 0.15f, 0.5f}, false},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording rec;
    // The typed null selects the overload for buttons, and the drawing has to manage with the
    // state and rectangle alone, without a widget behind them.
    style.draw(rec.painter, static_cast<Button*>(nullptr), Style::E_Background, c.st, r, Style::Extra());
    const auto& cmds = rec.commands();
    if(!c.drawn) {
      EXPECT_TRUE(cmds.empty());
      continue;
    }
    // Stops the test here on an empty recording, since the checks below index the first command.
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].kind, Kind::Rect);
    EXPECT_EQ(target(cmds[0]), r);
    expectColor(cmds[0].brush.color(), c.fill);
    // Alpha blending is expected for opaque fills too, not just for the translucent flat and
    // checkable ones.
    EXPECT_EQ(cmds[0].brush.blendMode(), BlendMode::Alpha);
    if(c.outlined) {
      EXPECT_EQ(lines(cmds), outline);
      for(const auto& l : cmds)
        if(l.kind == Kind::Line)
          expectColor(l.pen.color(), Color(0.f, 0.f, 0.f, 1.f));
    } else {
      // Without an outline the fill must be the sole command, so a stray line or second layer
      // fails here.
      EXPECT_EQ(cmds.size(), 1u);
    }
  }

  // A menu row (element 4) keeps the library's highlight under the style's own layer.
  Recording         plain, styled;
  const WidgetState hovered = state(WidgetState::T_PushButton, true);
  // The qualified call bypasses the override and records the base class's highlight alone. The
  // styled recording must then be one command longer, with the style's own layer last, on top of
  // the highlight.
  style.Style::draw(plain.painter, static_cast<Button*>(nullptr), Style::E_ItemHover, hovered, r, Style::Extra());
  style.draw(styled.painter, static_cast<Button*>(nullptr), Style::E_ItemHover, hovered, r, Style::Extra());
  ASSERT_EQ(styled.commands().size(), plain.commands().size() + 1);
  expectColor(styled.commands().back().brush.color(), Color(1.2f, 1.2f, 1.2f, 0.2f));
  // A default state is not hovered, so neither the base highlight nor the added layer may appear.
  Recording idle;
  style.draw(idle.painter, static_cast<Button*>(nullptr), Style::E_ItemHover, WidgetState(), r, Style::Extra());
  EXPECT_TRUE(idle.commands().empty());
}

TEST_F(WidgetTest, NinePatchKeepsCornersAndStretchesTheMiddle) {
  // A 32 x 32 sprite into 100 x 26: the corner is 13, so the edges are 74 wide, from the sprite's
  // 6-texel middle strip.
  Recording rec;
  rec.painter.setBrush(Brush(res->rect));
  // All source coordinates below assume this size; with another sprite they would be wrong rather
  // than the drawing.
  ASSERT_EQ(res->rect.w(), 32u);
  UiStyle::drawNinePatch(rec.painter, Rect{5, 7, 100, 26});
  const auto& cmds = rec.commands();
  // The middle row is 26 - 2 x 13 = 0 high: nothing of it is drawn.
  ASSERT_EQ(cmds.size(), 6u);
  // One of the nine pieces: dst is where it lands in the target, s0 and s1 are the opposite
  // corners of its source area in texels.
  struct Piece {
      Rect   dst;
      PointF s0, s1;
  };
  // Listed row by row. The sprite is cut at 13 and at 32 - 13 = 19 in both directions, the target
  // at 5 + 13 = 18 and 18 + 74 = 92 across. The middle row has height 0 and stays in the table so
  // that all nine pieces are visible.
  const Piece pieces[9] = {
      {{5, 7, 13, 13}, {0, 0}, {13, 13}},     {{18, 7, 74, 13}, {13, 0}, {19, 13}},
      {{92, 7, 13, 13}, {19, 0}, {32, 13}},   {{5, 20, 13, 0}, {0, 13}, {13, 19}},
      {{18, 20, 74, 0}, {13, 13}, {19, 19}},  {{92, 20, 13, 0}, {19, 13}, {32, 19}},
      {{5, 20, 13, 13}, {0, 19}, {13, 32}},   {{18, 20, 74, 13}, {13, 19}, {19, 32}},
      {{92, 20, 13, 13}, {19, 19}, {32, 32}},
  };
  // Counts recorded commands, not pieces: it stands still for the three empty ones, so the seventh
  // piece is compared with the fourth command.
  size_t k = 0;
  for(const auto& piece : pieces) {
    if(piece.dst.isEmpty())
      continue;
    SCOPED_TRACE(k);
    ASSERT_LT(k, cmds.size());
    EXPECT_EQ(target(cmds[k]), piece.dst);
    EXPECT_EQ(cmds[k].source0, piece.s0);
    EXPECT_EQ(cmds[k].source1, piece.s1);
    ++k;
  }
  // Nine pieces less the empty middle row; a smaller count would mean that recorded commands were
  // left uncompared.
  EXPECT_EQ(k, 6u);
  EXPECT_EQ(rec.painter.transform().map(0.f, 0.f), (PointF{0.f, 0.f})) << "translation taken back";

  // A taller target gets the middle row: 100 x 40 gives corners of 16 and a centre 68 x 8 from
  // the sprite's empty middle (16..16).
  Recording tall;
  tall.painter.setBrush(Brush(res->rect));
  UiStyle::drawNinePatch(tall.painter, Rect{0, 0, 100, 40});
  // Half of 40 would be 20, but the corner stops at 16, half the sprite. That leaves 40 - 2 x 16 =
  // 8 for the middle row, so all nine pieces are drawn and the centre is the fifth, index 4.
  ASSERT_EQ(tall.commands().size(), 9u);
  EXPECT_EQ(target(tall.commands()[4]), (Rect{16, 16, 68, 8}));
}

TEST_F(WidgetTest, PanelsArrowsAndIndicatorsFollowThePart) {
  const UiStyle      style;
  const Style::Extra none;

  // The dialog's outline lies one pixel outside it; the shaded area is darkened first.
  {
    Recording  rec;
    const Rect dialog{50, 40, 200, 100};
    style.drawShadowPanel(rec.painter, nullptr, Style::E_Background, WidgetState(), dialog, none, dialog,
                          Rect{0, 0, 400, 300});
    const auto& cmds = rec.commands();
    // One rectangle for the shade and four lines for the outline.
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(target(cmds[0]), (Rect{0, 0, 400, 300}));
    expectColor(cmds[0].brush.color(), Color(0.1f, 0.1f, 0.1f, 0.55f));
    // The dialog covers x 50 to 249 and y 40 to 139, so the first pixels outside are 49 and 250
    // across, 39 and 140 down. The horizontal lines run on to 251, the verticals start at 40.
    const Points want = {
        {{49, 39}, {251, 39}}, {{49, 140}, {251, 140}}, {{49, 40}, {49, 140}}, {{250, 40}, {250, 140}}};
    EXPECT_EQ(lines(cmds), want);
    expectColor(cmds[1].pen.color(), BorderGrey);
  }

  // The drop-down arrow: 26 px and more gets the underline and the large icon, 25 the small one.
  for(const int h : {26, 25}) {
    SCOPED_TRACE(h);
    Recording  rec;
    const Rect r{10, 30, 120, h};
    style.drawDropDownArrow(rec.painter, nullptr, Style::E_Background, WidgetState(), r, none);
    const Icon&   icon = h > 25 ? res->tri_open : res->tri_open_small;
    const Sprite& s    = icon.sprite(r.w, r.h);
    const auto&   cmds = rec.commands();
    ASSERT_EQ(cmds.size(), h > 25 ? 2u : 1u);
    if(h > 25) {
      // The underline lies on the last row inside the rectangle, 30 + 26 - 1 = 55, and runs to the
      // exclusive right edge, 10 + 120 = 130.
      EXPECT_EQ(lines(cmds), (Points{{{10, 55}, {130, 55}}}));
      expectColor(cmds[0].pen.color(), BorderGrey);
    }
    // The icon is recorded after the underline, so the last command is the icon at both heights.
    const Command& ic = cmds.back();
    EXPECT_EQ(ic.brush.sprite(), s);
    // The icon keeps 8 pixels from the right edge and is centred vertically with integer division,
    // so an odd remainder puts it half a pixel high.
    EXPECT_EQ(target(ic), (Rect{10 + 120 - int(s.w()) - 8, 30 + (h - int(s.h())) / 2, int(s.w()), int(s.h())}));
  }

  // The check indicator: the checked or unchecked icon centred in the square at the origin.
  for(const bool checked : {true, false}) {
    Recording   rec;
    WidgetState st;
    st.checked = checked ? WidgetState::Checked : WidgetState::Unchecked;
    // The rectangle is wider than high on purpose: the indicator's square takes the shorter side,
    // 24, and starts at the left edge. A 16 pixel icon then lands at 4 + 4 = 8 and 6 + 4 = 10, not
    // in the middle of the 40 pixel width.
    style.drawCheckIndicator(rec.painter, nullptr, Style::E_Background, st, Rect{4, 6, 40, 24}, none);
    const Sprite& s = (checked ? res->check_on : res->check_off).sprite(24, 24);
    ASSERT_EQ(rec.commands().size(), 1u);
    EXPECT_EQ(rec.commands()[0].brush.sprite(), s);
    EXPECT_EQ(target(rec.commands()[0]), (Rect{4 + (24 - 16) / 2, 6 + (24 - 16) / 2, 16, 16}));
  }

  // The scroll handle is the nine-patched scroll sprite, brighter while pressed; the track is
  // left to the plain look.
  {
    Recording   handle, pressed, track, plainTrack;
    WidgetState down;
    down.pressed = true;
    style.draw(handle.painter, static_cast<ScrollBar*>(nullptr), Style::E_ScrollHandle, WidgetState(),
               Rect{0, 0, 12, 60}, none);
    style.draw(pressed.painter, static_cast<ScrollBar*>(nullptr), Style::E_ScrollHandle, down, Rect{0, 0, 12, 60},
               none);
    ASSERT_FALSE(handle.commands().empty());
    EXPECT_EQ(handle.commands()[0].brush.sprite(), res->scroll);
    expectColor(handle.commands()[0].brush.color(), Color(1.f));
    // The brightening is a brush colour of 2 multiplied into the sprite, with alpha left at 1 so
    // that the handle does not change its opacity.
    expectColor(pressed.commands()[0].brush.color(), Color(2.f, 2.f, 2.f, 1.f));
    style.draw(track.painter, static_cast<ScrollBar*>(nullptr), Style::E_Background, WidgetState(), Rect{0, 0, 12, 60},
               none);
    style.Style::draw(plainTrack.painter, static_cast<ScrollBar*>(nullptr), Style::E_Background, WidgetState(),
                      Rect{0, 0, 12, 60}, none);
    // Equal counts are required first, because the loop walks both recordings with one index.
    ASSERT_EQ(track.commands().size(), plainTrack.commands().size());
    for(size_t i = 0; i < track.commands().size(); ++i) {
      EXPECT_EQ(track.commands()[i].brush, plainTrack.commands()[i].brush);
      EXPECT_EQ(target(track.commands()[i]), target(plainTrack.commands()[i]));
    }
  }

  // Panels: flat in panel grey; a group in group grey with a faint outline; other elements of a
  // group panel in panel grey, opaque, without outline.
  {
    Recording flat, group, other;
    style.drawFlatPanel(flat.painter, nullptr, Style::E_Background, WidgetState(), Rect{0, 0, 50, 30}, none);
    style.drawGroupPanel(group.painter, nullptr, Style::E_Group, WidgetState(), Rect{0, 0, 50, 30}, none);
    style.drawGroupPanel(other.painter, nullptr, Style::E_Background, WidgetState(), Rect{0, 0, 50, 30}, none);
    expectColor(flat.commands()[0].brush.color(), Color(0.15f, 0.15f, 0.15f, 1.f));
    expectColor(group.commands()[0].brush.color(), Color(0.25f, 0.25f, 0.25f, 1.f));
    // The group fill replaces what lies beneath instead of blending with it. It comes first, so
    // command 1 below is the first line of the outline.
    EXPECT_EQ(group.commands()[0].brush.blendMode(), BlendMode::NoBlend);
    EXPECT_EQ(lines(group.commands()).size(), 4u);
    expectColor(group.commands()[1].pen.color(), Color(1.f, 1.f, 1.f, 0.05f));
    ASSERT_EQ(other.commands().size(), 1u);
    expectColor(other.commands()[0].brush.color(), Color(0.15f, 0.15f, 0.15f, 1.f));
  }

  // The text input's frame is the text_edit sprite tinted dark grey.
  {
    Recording rec;
    style.drawTextInput(rec.painter, nullptr, Style::E_Background, WidgetState(), Rect{0, 0, 100, 27}, none);
    ASSERT_FALSE(rec.commands().empty());
    EXPECT_EQ(rec.commands()[0].brush.sprite(), res->text_edit);
    expectColor(rec.commands()[0].brush.color(), Color(0.1f, 0.1f, 0.1f, 1.f));
  }
}

// Painter state is shared by whatever is drawn next, so each drawing has to hand back the brush,
// pen and transform it was given.
TEST_F(WidgetTest, EveryDrawingRestoresBrushAndPen) {
  const UiStyle                       style;
  const Style::Extra                  none;
  const Rect                          r{3, 4, 80, 30};
  // All flags are set because some parts draw nothing at rest, a tool button for one, and would
  // then pass without having touched the painter.
  WidgetState                         lit        = state(WidgetState::T_ToolButton, true, true, true);
  const std::function<void(Painter&)> drawings[] = {
      [&](Painter& p) { style.draw(p, static_cast<ScrollBar*>(nullptr), Style::E_ScrollHandle, lit, r, none); },
      [&](Painter& p) { style.drawTextInput(p, nullptr, Style::E_Background, lit, r, none); },
      [&](Painter& p) { style.drawShadowPanel(p, nullptr, Style::E_Background, lit, r, none, r, r); },
      [&](Painter& p) { style.drawDropDownArrow(p, nullptr, Style::E_Background, lit, r, none); },
      [&](Painter& p) { style.drawCheckIndicator(p, nullptr, Style::E_Background, lit, r, none); },
      [&](Painter& p) { style.draw(p, static_cast<Button*>(nullptr), Style::E_Background, lit, r, none); },
      [&](Painter& p) { style.draw(p, static_cast<Button*>(nullptr), Style::E_ItemHover, lit, r, none); },
      [&](Painter& p) { style.drawFlatPanel(p, nullptr, Style::E_Background, lit, r, none); },
      [&](Painter& p) { style.drawGroupPanel(p, nullptr, Style::E_Group, lit, r, none); },
  };
  // Brush and pen differ from the painter's usual state in colour, blend mode and, for the pen,
  // width, so resetting to defaults instead of restoring would be noticed.
  const Brush brush(Color(0.3f, 0.6f, 0.9f, 1.f), BlendMode::NoBlend);
  const Pen   pen(Color(0.2f, 0.4f, 0.8f, 1.f), BlendMode::NoBlend, 3.f);
  size_t      i = 0;
  for(const auto& draw : drawings) {
    SCOPED_TRACE(i++);
    Recording rec;
    rec.painter.setBrush(brush);
    rec.painter.setPen(pen);
    draw(rec.painter);
    // Guards against an empty pass: a drawing that did nothing would leave the painter unchanged
    // as well.
    EXPECT_FALSE(rec.commands().empty());
    EXPECT_EQ(rec.painter.brush(), brush);
    EXPECT_EQ(rec.painter.pen(), pen);
    EXPECT_EQ(rec.painter.transform().map(5.f, 5.f), (PointF{5.f, 5.f}));
  }
}

TEST_F(WidgetTest, MetricsKeepTheRowHeightAndWidenTheMargin) {
  const UiStyle style;
  EXPECT_EQ(style.metrics().buttonSize, 27);
  // The pointer form of the cast yields null for another style, so a wrong type shows up as a
  // failed check and not as an exception.
  EXPECT_EQ(style.metrics().margin, 8);
  // Installed at start-up, it is what every widget draws through.
  EXPECT_NE(dynamic_cast<const UiStyle*>(&Application::style()), nullptr);
  EXPECT_EQ(Application::font(), res->font);
}
