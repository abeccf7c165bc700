// Texts shortened to their box and single lines placed in it.

#include "fontpaths.h"
#include "uifixture.h"

#include "platform/core/application.h"
#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tempest;

namespace {

constexpr std::string_view Ellipsis = "\u2026";

struct ElideCase {
    const char*    name;
    std::string    text;
    Painter::Elide mode;
    // The box is as wide as this text (with the font used below), so the expected result fits it
    // exactly; an empty string means a width of 0.
    std::string fitTo;
    std::string expected;
};

class Elision : public ::testing::TestWithParam<ElideCase> {};

TEST_P(Elision, ShortensToTheBoxAndKeepsWhatMatters) {
  const Font  f(ZorvaTest::lightFace());
  const auto& c     = GetParam();
  const int   width = c.fitTo.empty() ? 0 : f.textSize(c.fitTo).w;
  const auto  out   = Painter::elided(f, c.text, width, c.mode);
  EXPECT_EQ(out, c.expected);
  EXPECT_LE(f.textSize(out).w, width);
}

const std::string RockPath = "/home/artist/Documents/ZorvaMaterials/Rock/Rock.rpro";

INSTANTIATE_TEST_SUITE_P(
    Texts, Elision,
    ::testing::Values(ElideCase{"Ascii", "Open existing ZorvaMaterials project", Painter::ElideEnd,
                                "Open existing Zorva\u2026", "Open existing Zorva\u2026"},
                      ElideCase{"FitsWhole", "New project", Painter::ElideEnd, "New project", "New project"},
                      // Cyrillic letters are two bytes each: a cut between the bytes would draw U+FFFD.
                      ElideCase{"MultiByte", "Крыша из сланца", Painter::ElideEnd, "Крыша\u2026", "Крыша\u2026"},
                      // An accent written as a combining mark (no advance of its own) stays with its letter.
                      ElideCase{"CombiningMarkStaysWithItsLetter", "cafe\u0301 noir", Painter::ElideEnd, "cafe\u2026",
                                "cafe\u0301\u2026"},
                      ElideCase{"PathKeepsTheFileName", RockPath, Painter::ElidePath, "/home/artist\u2026/Rock.rpro",
                                "/home/artist\u2026/Rock.rpro"},
                      ElideCase{"PathWhoseFileNameAloneIsTooWide", RockPath, Painter::ElidePath, "Rock.r\u2026",
                                "Rock.r\u2026"},
                      ElideCase{"WidthZero", "anything", Painter::ElideEnd, "", ""},
                      ElideCase{"EllipsisDoesNotFit", "anything", Painter::ElideEnd, "a", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextLine, IsCentredInItsBoxAndReportsWhetherItWasShortened) {
  TextureAtlas atlas;
  VectorImage  image(300, 100);
  Painter      p(image, atlas);
  const Font   f(ZorvaTest::lightFace());
  p.setFont(f);
  const Rect box{10, 20, f.textSize("label").w + 6, 40};
  EXPECT_FALSE(p.drawTextLine(box, "label", Painter::AlignCenter));
  EXPECT_TRUE(p.drawTextLine(box, "a much longer label", Painter::AlignRight));
  // Shortened to as many bytes as it had: still reported as shortened.
  EXPECT_TRUE(p.drawTextLine(Rect{0, 0, f.textSize("ab\u2026").w, 40}, "abcde"));
  const auto& c = image.commands();
  ASSERT_EQ(c.size(), 3u);
  // The line box's top sits (box height - line height) / 2 below the box's top, the baseline
  // one ascent below that.
  const float baseline = float(20 + (40 - f.lineHeight()) / 2 + f.ascent());
  EXPECT_EQ(c[0].points[0], (PointF{float(10 + 3), baseline}));
  EXPECT_EQ(c[1].points[0].y, baseline);
  EXPECT_TRUE(c[1].text.ends_with(Ellipsis));
  EXPECT_EQ(c[1].points[0].x + float(f.textSize(c[1].text).w), float(box.right()));
}

// A label narrower than its text shows its start and "…", and offers the whole text as the
// tooltip, which appears once the pointer rests and goes with the next move.
TEST(TextLine, AShortenedLabelShowsItsWholeTextAsTheTooltipWhenThePointerRests) {
  UiTest::Harness h;
  const Font      f(ZorvaTest::lightFace());
  h.window.setFont(f);
  auto& label = h.window.addWidget(new Label("Open existing ZorvaMaterials project"));
  label.setFont(f);
  label.setGeometry(10, 10, f.textSize("Open existing").w, 30);
  auto& fits = h.window.addWidget(new Label("Fits"));
  fits.setFont(f);
  fits.setGeometry(10, 100, 200, 30);

  TextureAtlas atlas;
  VectorImage  image;
  h.window.dispatchPaintEvent(image, atlas);
  std::vector<std::string> texts;
  for(const auto& c : image.commands())
    if(c.kind == VectorImage::CommandKind::Text)
      texts.push_back(c.text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].ends_with(Ellipsis)) << texts[0];
  EXPECT_LE(f.textSize(texts[0]).w, label.w());
  EXPECT_EQ(texts[1], "Fits");
  EXPECT_EQ(label.toolTip(), label.text());
  EXPECT_EQ(fits.toolTip(), "");

  // Labels take no mouse moves: the tooltip is found under the pointer all the same.
  h.input.move(Point{15, 20});
  h.clock.advance(Window::ToolTipDelayMs - 1);
  Application::processEvents();
  EXPECT_EQ(h.window.shownToolTip(), "");
  h.clock.advance(1);
  Application::processEvents();
  EXPECT_EQ(h.window.shownToolTip(), label.text());
  h.window.dispatchPaintEvent(image, atlas);
  EXPECT_EQ(image.commands().back().text, label.text()) << "the tooltip is drawn last, whole";

  h.input.move(Point{16, 20});
  EXPECT_EQ(h.window.shownToolTip(), "");
  h.input.move(Point{15, 110});
  h.clock.advance(Window::ToolTipDelayMs);
  Application::processEvents();
  EXPECT_EQ(h.window.shownToolTip(), "") << "a label that fits has no tooltip";
}

// A label of two lines wraps a text that does not fit one; only what does not fit two ends in
// "…" and makes the whole text its tooltip.
TEST(TextLine, ALabelOfTwoLinesWrapsBeforeItShortens) {
  UiTest::Harness h;
  const Font      f(ZorvaTest::lightFace());
  struct Case {
      const char* text;
      const char* shown;
      bool        tooltip;
  };
  const Case cases[] = {
      {"alpha beta", "alpha beta", false},
      {"alpha beta gamma", "alpha beta\ngamma", false},
      {"alpha beta gamma delta epsilon", "alpha beta\ngamma \u2026", true},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.text);
    h.window.removeAllWidgets();
    auto& label = h.window.addWidget(new Label(c.text));
    label.setFont(f);
    label.setMaxLines(2);
    EXPECT_EQ(label.sizeHint().h, 2 * f.lineHeight());
    label.setGeometry(0, 0, f.textSize("alpha beta").w + 1, 2 * f.lineHeight());
    TextureAtlas atlas;
    VectorImage  image;
    h.window.dispatchPaintEvent(image, atlas);
    std::string shown;
    for(const auto& cmd : image.commands())
      if(cmd.kind == VectorImage::CommandKind::Text)
        shown += (shown.empty() ? "" : "\n") + cmd.text;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(label.toolTip(), c.tooltip ? std::string(c.text) : std::string());
  }
}

}

// A tooltip wider than the window, near its right edge: every line of it stays inside the window,
// and together they show the whole text, a path with blanks included.
TEST(TextLine, ATooltipWiderThanTheWindowGoesOnLinesInsideIt) {
  UiTest::Harness h;
  const Font      f(ZorvaTest::lightFace());
  h.window.setFont(f);
  const std::string text  = "/home/artist/Client Deliveries/ClientDeliveries_2026_December_Final_Approved_Round_Two/"
                            "Quad v1_Legs_Albedo.png is read-only";
  auto&             label = h.window.addWidget(new Label(text));
  label.setFont(f);
  label.setGeometry(300, 250, 90, 30);
  TextureAtlas atlas;
  VectorImage  image;
  h.window.dispatchPaintEvent(image, atlas); // the label learns that it is shortened
  h.input.move(Point{380, 260});
  h.clock.advance(Window::ToolTipDelayMs);
  Application::processEvents();
  ASSERT_EQ(h.window.shownToolTip(), text);
  h.window.dispatchPaintEvent(image, atlas);
  std::string shown;
  int         lines = 0;
  for(const auto& c : image.commands()) {
    if(c.kind != VectorImage::CommandKind::Text || c.text == label.text() || c.text.ends_with(Ellipsis))
      continue;
    ++lines;
    shown += c.text;
    EXPECT_GE(c.points[0].x, 0.f) << c.text;
    EXPECT_LE(c.points[0].x + float(f.textSize(c.text).w), 400.f) << c.text;
    EXPECT_GE(c.points[0].y - float(f.ascent()), 0.f) << c.text;
    EXPECT_LE(c.points[0].y, 300.f) << c.text;
  }
  EXPECT_GT(lines, 1);
  std::string whole = text;
  std::erase(whole, ' ');
  std::erase(shown, ' ');
  EXPECT_EQ(shown, whole) << "every character of the text is shown";
}
