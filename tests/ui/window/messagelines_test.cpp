// The lines of a message box: where a path starts and ends, and how it is kept whole.

#include "tests/platform/ui/fontpaths.h"

#include "platform/ui/font.h"
#include "ui/window/messagelines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tempest;

TEST(MessageLines, FindsThePathAndWhereItsFileNameEnds) {
  const struct {
      const char* line;
      const char* path; // empty: none
  } cases[] = {
      {"Disk error", ""},
      {"/a/Quad v1_Legs_Albedo.png is read-only", "/a/Quad v1_Legs_Albedo.png"},
      {"Unable: /a b/c d.png: No space left", "/a b/c d.png:"},
      {"Export directory is not writable: /home/u/My Exports", "/home/u/My Exports"},
      {"Export directory is not writable: ~/My Exports", "~/My Exports"},
      {"and/or is no path", ""},
      {"Export directory cannot be made: /a/file is a file, not a folder", "/a/file is a file, not a folder"},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string_view   line  = c.line;
    const MessageLines::Span span  = MessageLines::findPath(line);
    const std::string        found = span.begin == std::string_view::npos
                                         ? std::string()
                                         : std::string(line.substr(span.begin, span.end - span.begin));
    EXPECT_EQ(found, c.path);
  }
}

// Whatever the width, a path breaks only at its separators or, where one name is wider than a
// line, between characters: every character stays shown and no line is wider than the box.
TEST(MessageLines, APathIsNeverBrokenAtItsBlanks) {
  Font font(ZorvaTest::lightFace());
  font.setPixelSize(14);
  const std::string text =
      "Export refused, nothing was written: /home/artist/Client Deliveries/"
      "ClientDeliveries_2026_December_Final_Approved_Round_Two/Quad v1_Legs_Albedo.png is read-only";
  for(const int width : {900, 500, 300, 160}) {
    SCOPED_TRACE(width);
    const MessageLines out = MessageLines::layout(font, text, width, 20);
    ASSERT_FALSE(out.lines.empty());
    bool fileWhole = false;
    for(const std::string& line : out.lines) {
      EXPECT_LE(font.textSize(line).w, width) << line;
      EXPECT_FALSE(line.ends_with("Quad") || line.starts_with("v1_Legs")) << line;
      fileWhole = fileWhole || line.find("Quad v1_Legs_Albedo.png") != std::string::npos;
    }
    EXPECT_TRUE(fileWhole || width < font.textSize("Quad v1_Legs_Albedo.png").w);
  }
  // Too few lines: the last one shown says that more follows.
  const MessageLines two = MessageLines::layout(font, text, 160, 2);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_TRUE(two.lines[1].ends_with("\u2026"));
  EXPECT_TRUE(two.cut);
  const MessageLines wide = MessageLines::layout(font, "Disk error\n\nagain", 900, 5);
  EXPECT_EQ(wide.lines, (std::vector<std::string>{"Disk error", "", "again"}));
  EXPECT_FALSE(wide.cut);
}
