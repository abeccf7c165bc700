/*
 * Checks the drawn size of a background picture over a table of windows and pictures: both sides
 * take one scale, the largest of 1 and the two window-to-picture ratios, and fractions are cut
 * off.
 */
#include "ui/window/backgroundpicture.h"

#include <gtest/gtest.h>

using Tempest::Size;

TEST(BackgroundPicture, CoversTheWindowAndIsNeverShrunk) {
  struct Case {
      const char* name;
      Size        window, picture, drawn;
  };
  // A 300 x 700 picture in a 1000 x 1000 window scales by 1000/300, and its height of 2333.3
  // becomes 2333.
  const Case cases[] = {
      {"smaller window: own size", {800, 600}, {1920, 1080}, {1920, 1080}},
      {"same size", {1920, 1080}, {1920, 1080}, {1920, 1080}},
      {"taller window: height rules", {1000, 2160}, {1920, 1080}, {3840, 2160}},
      {"wider window: width rules", {2880, 1100}, {1920, 1080}, {2880, 1620}},
      {"scale truncated", {1000, 1000}, {300, 700}, {1000, 2333}},
      {"fractional scale truncated", {1601, 900}, {1600, 900}, {1601, 900}},
      {"empty picture", {800, 600}, {0, 0}, {0, 0}},
      {"empty window", {0, 0}, {64, 32}, {64, 32}},
  };
  for(const Case& c : cases)
    EXPECT_EQ(backgroundPictureSize(c.window, c.picture), c.drawn) << c.name;
}
