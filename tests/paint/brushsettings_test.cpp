// The paint-tool record: its defaults and which differences make two records unequal.

#include "paint/brushsettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

// A default record is checked by exact comparison, without a tolerance. Channels 0, 2, 3 and 5
// start enabled with a nonzero colour, while 1, 4 and 6 start disabled with an all-zero one, so
// the two tables below agree channel by channel.
TEST(BrushSettings, DefaultsPaintOnlyThePaintableChannels) {
  const BrushSettings b;
  EXPECT_EQ(b.tool, BrushSettings::Brush);
  EXPECT_EQ(b.size, 25.f);
  EXPECT_EQ(b.spacing, 10.f);
  EXPECT_EQ(b.flow, 1.f);
  EXPECT_EQ(b.opacity, 1.f);
  EXPECT_EQ(b.hardness, 0.f);
  EXPECT_EQ(b.maskValue, 1.f);
  EXPECT_EQ(b.brushImage, 0u);
  EXPECT_EQ(b.directional, 0);
  EXPECT_EQ(b.symmetry.axes, 0u);

  const uint8_t enables[7] = {1, 0, 1, 1, 0, 1, 0};
  EXPECT_EQ(std::memcmp(b.enables, enables, 7), 0);

  // 0.501960813999176 is 128/255 rounded to a float, with enough digits to give back that same
  // float.
  const Vec4 colors[7] = {{1, 1, 1, 1}, {0, 0, 0, 0},
                          {0, 0, 0, 1}, {1, 1, 1, 1},
                          {0, 0, 0, 0}, {0.501960813999176f, 0.501960813999176f, 0.501960813999176f, 0.5f},
                          {0, 0, 0, 0}};
  for(int c = 0; c < 7; ++c)
    EXPECT_EQ(b.colors[c], colors[c]) << "channel " << c;
}

TEST(BrushSettings, EveryFieldTakesPartInTheComparison) {
  struct Case {
      std::string                         what;
      std::function<void(BrushSettings&)> change;
  };
  // Each row changes one field of a default record, so a failing row names the field a comparison
  // leaves out. The new value has to differ from the default, or the row fails by itself. The -0.0
  // row expects == to tell the two zeros apart in a colour, which plain float comparison would not
  // do.
  const Case cases[] = {
      {"tool", [](BrushSettings& b) { b.tool = BrushSettings::Fill; }},
      {"size", [](BrushSettings& b) { b.size = 26; }},
      {"angle", [](BrushSettings& b) { b.angle = 90; }},
      {"spacing", [](BrushSettings& b) { b.spacing = 11; }},
      {"flow", [](BrushSettings& b) { b.flow = 0.5f; }},
      {"size jitter", [](BrushSettings& b) { b.sizeJitter = 0.1f; }},
      {"angle jitter", [](BrushSettings& b) { b.angleJitter = 0.1f; }},
      {"flow jitter", [](BrushSettings& b) { b.flowJitter = 0.1f; }},
      {"hardness", [](BrushSettings& b) { b.hardness = 0.3f; }},
      {"opacity", [](BrushSettings& b) { b.opacity = 0.3f; }},
      {"emission colour, never painted", [](BrushSettings& b) { b.colors[6].x = 0.2f; }},
      {"colour 0.0 against -0.0", [](BrushSettings& b) { b.colors[1].y = -0.0f; }},
      {"enable", [](BrushSettings& b) { b.enables[4] = 1; }},
      {"mask value", [](BrushSettings& b) { b.maskValue = 0.f; }},
      {"brush image", [](BrushSettings& b) { b.brushImage = 3; }},
      {"directional", [](BrushSettings& b) { b.directional = 1; }},
      {"symmetry axes", [](BrushSettings& b) { b.symmetry.axes = Symmetry::X | Symmetry::Z; }},
      {"symmetry plane", [](BrushSettings& b) { b.symmetry.y = 0.5f; }},
  };
  // Without this baseline the inequalities in the loop would prove nothing.
  EXPECT_TRUE(BrushSettings() == BrushSettings());
  for(const auto& c : cases) {
    BrushSettings changed;
    c.change(changed);
    // Both operand orders are tried, so a comparison that looks at one side only is caught.
    EXPECT_FALSE(changed == BrushSettings()) << c.what;
    EXPECT_FALSE(BrushSettings() == changed) << c.what;
    BrushSettings copy = changed;
    EXPECT_TRUE(copy == changed) << c.what;
    EXPECT_FALSE(changed.identical(BrushSettings())) << c.what;
    EXPECT_TRUE(copy.identical(changed)) << c.what;
  }
}

// NaN differs from itself as a float, so a copy is unequal under ==, while identical() still
// matches it.
TEST(BrushSettings, NanSizeIsNeverEqual) {
  BrushSettings a;
  a.size                = std::nanf("");
  const BrushSettings b = a;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.identical(b));
}

// Two records with the same fields over different padding bytes are identical.
TEST(BrushSettings, PaddingTakesNoPartInIdentity) {
  alignas(BrushSettings) unsigned char zeros[sizeof(BrushSettings)];
  alignas(BrushSettings) unsigned char ones[sizeof(BrushSettings)];
  std::memset(zeros, 0, sizeof(zeros));
  std::memset(ones, 0xff, sizeof(ones));
  BrushSettings* a = new(zeros) BrushSettings();
  BrushSettings* b = new(ones) BrushSettings();
  // With NaN in both sizes == would say unequal, so identical() cannot pass here by relying on it.
  a->size = b->size = std::nanf("");
  EXPECT_TRUE(a->identical(*b));
  EXPECT_TRUE(b->identical(*a));
  // The default w of channel 2 is 1, so this makes it -1: a real difference must still be seen.
  b->colors[2].w = -b->colors[2].w;
  EXPECT_FALSE(a->identical(*b));
}

TEST(Symmetry, PlanePositionsCountWithoutAxes) {
  Symmetry a, b;
  EXPECT_FALSE(a != b);
  b.z = -1.f;
  EXPECT_TRUE(a != b);
  // Starting again from a leaves the axes as the only difference.
  b      = a;
  b.axes = Symmetry::Y;
  EXPECT_TRUE(a != b);
}

}
