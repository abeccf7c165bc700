/*
 * Checks text handling from raw bytes up to atlas memory: UTF-8 decoding, measuring and wrapping,
 * the choice among four faces, drawing into a vector image, and errors for bad font files. The
 * tests share no state; most build the same four-face font through one helper and restyle copies,
 * which leaves the original as the reference. Expected widths come from the font itself, as sums
 * of advances or from a font made of a single file, so few numbers depend on the faces.
 */
#include "fontpaths.h"

#include "platform/ui/font.h"
#include "platform/ui/painter.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/utf8.h"
#include "platform/ui/vectorimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

using namespace Tempest;
using ZorvaTest::boldFace;
using ZorvaTest::italicFace;
using ZorvaTest::lightFace;
using ZorvaTest::lightItalicFace;

namespace {

Font interfaceFont() { return Font(lightFace(), boldFace(), lightItalicFace(), italicFace()); }

// Passes when f throws a std::runtime_error whose text contains the path. A normal return is
// reported by ADD_FAILURE, which does not throw, and an exception of another type leaves the
// function and fails the test in GoogleTest.
void expectErrorNaming(const std::function<void()>& f, const std::string& file) {
  try {
    f();
    ADD_FAILURE() << "no error for " << file;
  } catch(const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
}

}

TEST(Utf8, DecodesValidAndReplacesInvalidSequences) {
  struct Case {
      const char*           bytes;
      std::vector<char32_t> codes;
  };
  const Case cases[] = {
      {"A\xC3\xA9", {U'A', 0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3", {0xFFFD}}, // lone lead byte at the end
      {"\xC3"
       "A",
       {0xFFFD, U'A'}},       // lead byte followed by no continuation
      {"\xE2\x82", {0xFFFD}}, // truncated three-byte sequence
      {"\xFF"
       "b",
       {0xFFFD, U'b'}},                                       // never a lead byte
      {"\x80", {0xFFFD}},                                     // stray continuation
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                         // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},             // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // beyond U+10FFFF
  };
  for(const auto& c : cases) {
    // An exact-size heap copy, so that a read past the end is caught by the address sanitizer.
    const size_t            n = std::strlen(c.bytes);
    std::unique_ptr<char[]> buf(new char[n]);
    std::memcpy(buf.get(), c.bytes, n);
    const std::string_view text(buf.get(), n);
    std::vector<char32_t>  got;
    // decodeUtf8 moves pos itself, so the loop ends only if each call consumes at least one byte.
    // A sequence that begins well but is cut short counts once, E2 82 giving one U+FFFD, while in
    // ED A0 80 the second byte cannot follow the first, so the three bytes are replaced one by
    // one.
    for(size_t pos = 0; pos < text.size();)
      got.push_back(decodeUtf8(text, pos));
    EXPECT_EQ(got, c.codes) << "case " << (&c - cases);
  }
}

TEST(Font, MeasuresBySummingAdvances) {
  Font f = interfaceFont();
  EXPECT_EQ(f.pixelSize(), 18.f);
  EXPECT_EQ(f.textSize("").w, 0);
  EXPECT_EQ(f.textSize("").h, f.lineHeight());
  EXPECT_GT(f.lineHeight(), 18);

  EXPECT_EQ(f.textSize("a\tb\r\n").w, f.textSize("ab").w) << "control characters take no room";

  const int a = f.letterGeometry(U'A').advance, v = f.letterGeometry(U'V').advance;
  // A and V are a pair that kerning would usually draw together, so a plain sum shows that none is
  // applied.
  EXPECT_EQ(f.textSize("AV").w, a + v) << "no kerning";

  Font bold = f;
  bold.setBold(true);
  EXPECT_GT(bold.textSize("Wide enough text").w, f.textSize("Wide enough text").w);

  Font small = f;
  small.setPixelSize(16);
  EXPECT_GT(f.textSize("Wide enough text").w, small.textSize("Wide enough text").w);
  EXPECT_GT(f.lineHeight(), small.lineHeight());
}

TEST(Font, TheFourFacesPlayTheirRoles) {
  Font              f        = interfaceFont();
  const std::string text     = "Roles of the faces";
  const std::string files[4] = {lightFace(), boldFace(), lightItalicFace(), italicFace()};
  // Bit 0 of role is bold and bit 1 italic, which matches the order of files: role 2 is italic
  // alone and takes lightItalicFace(), role 3 is both and takes italicFace().
  for(int role = 0; role < 4; ++role) {
    Font r = f;
    r.setBold(role & 1);
    r.setItalic(role & 2);
    const Font alone(files[role]);
    EXPECT_EQ(r.textSize(text), alone.textSize(text)) << files[role];
    EXPECT_EQ(r.letterGeometry(U'g').left, alone.letterGeometry(U'g').left) << files[role];
  }
  Font bold = f;
  bold.setBold(true);
  // If both files held the same face, the comparisons above could pass with the roles mixed up.
  EXPECT_NE(bold.textSize(text).w, f.textSize(text).w);
  // Copies share the faces: a copy is equal until its size or style changes.
  Font copy = f;
  EXPECT_EQ(copy, f);
  copy.setPixelSize(16);
  EXPECT_FALSE(copy == f);
}

TEST(Font, WrappedHeightGrowsByLines) {
  Font              f    = interfaceFont();
  const std::string text = "one two three four five six";
  const int         lh   = f.lineHeight();
  EXPECT_EQ(f.wrappedHeight(10000, text), lh);
  // The width is exactly that of two words, so a line that fills it completely must still fit.
  const int  narrow = f.textSize("one two").w;
  const auto some   = f.wrap(narrow, text);
  EXPECT_GT(some.size(), 2u);
  EXPECT_EQ(some.front(), "one two");
  for(const auto line : some)
    EXPECT_LE(f.textSize(line).w, narrow) << line;
  EXPECT_EQ(f.wrappedHeight(narrow, text), int(some.size()) * lh);
  // Narrower than any word: one word per line, none lost.
  const auto lines = f.wrap(1, text);
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.back(), "six");
  EXPECT_EQ(f.wrappedHeight(1, text), 6 * lh);
  EXPECT_EQ(f.wrap(10000, "first\nsecond").size(), 2u);
  EXPECT_EQ(f.wrappedHeight(100, ""), 0);
}

TEST(Font, InvalidUtf8DrawsReplacementGlyphs) {
  Font         f = interfaceFont();
  TextureAtlas atlas;
  const auto   replacement = f.letterGeometry(0xFFFD);
  EXPECT_GT(replacement.advance, 0);

  for(const char* bytes : {"\xC3", "\xE2\x82", "\xFF"}) {
    const size_t            n = std::strlen(bytes);
    std::unique_ptr<char[]> buf(new char[n]);
    std::memcpy(buf.get(), bytes, n);
    const std::string_view text(buf.get(), n);
    EXPECT_EQ(f.textSize(text).w, replacement.advance) << "one replacement glyph";

    VectorImage img(100, 40);
    Painter     p(img, atlas);
    p.setFont(f);
    p.drawText(0, 20, text);
    ASSERT_EQ(img.commands().size(), 1u);
    // Six vertices are the two triangles of one glyph; a replacement glyph without ink still
    // leaves the one command, with no vertices.
    EXPECT_EQ(img.commands()[0].vertexCount, replacement.width > 0 ? 6u : 0u);
  }
}

TEST(Font, TheGlyphCacheStaysWithinItsBound) {
  Font         f = interfaceFont();
  TextureAtlas atlas;
  VectorImage  img(4000, 400);
  size_t       most = 0;
  for(int size = 8; size <= 200; ++size) {
    f.setPixelSize(float(size));
    img.clear();
    Painter p(img, atlas);
    p.setFont(f);
    p.drawText(0, 250, "The quick brown fox jumps over the lazy dog 0123456789");
    // Keeps the peak, since the byte count may be lower again after the last size.
    most = std::max(most, atlas.glyphBytes());
    ASSERT_LE(atlas.glyphBytes(), TextureAtlas::MaxGlyphBytes) << "at " << size << " px";
  }
  // The budget was reached, so the bound was actually exercised.
  EXPECT_GT(most, TextureAtlas::MaxGlyphBytes / 2);

  // Huge sizes are capped; no single glyph breaks the bound.
  for(float size : {1000.f, 5000.f, 1e9f}) {
    f.setPixelSize(size);
    img.clear();
    Painter p(img, atlas);
    p.setFont(f);
    p.drawText(0, 250, "Wg");
    EXPECT_LE(atlas.glyphBytes(), TextureAtlas::MaxGlyphBytes) << size;
    EXPECT_LE(f.lineHeight(), 2000) << size;
  }
}

TEST(Font, MissingOrCorruptFilesAreNamed) {
  expectErrorNaming([] { Font f("/nonexistent/Missing.ttf"); }, "/nonexistent/Missing.ttf");
  const std::string corrupt = ::testing::TempDir() + "corrupt-font.ttf";
  // The temporary stream is closed at the end of this statement, so the text is written before the
  // font opens the file.
  std::ofstream(corrupt) << "not a font at all";
  // Only the bold face is bad, so the message must name the second file and not the first.
  expectErrorNaming([&] { Font f(lightFace(), corrupt, lightFace(), lightFace()); }, corrupt);
}
