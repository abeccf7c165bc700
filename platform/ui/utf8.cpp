/*
 * Converts between UTF-8 bytes and code points, one code point per call and without state between
 * calls; both directions put U+FFFD in place of invalid input.
 */
#include "platform/ui/utf8.h"

namespace Tempest {

// pos must be below text.size(), as the first byte is read without a test.
char32_t decodeUtf8(std::string_view text, size_t& pos) {
  const auto          byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0   = byte(pos);
  if(b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t   len = 0;
  char32_t cp  = 0;
  // The first continuation byte's allowed range excludes overlong forms, surrogates and values
  // beyond U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out, since they could only start overlong forms of values below 0x80.
  if(b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp  = b0 & 0x1F;
  } else if(b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp  = b0 & 0x0F;
    if(b0 == 0xE0)
      lo = 0xA0;
    if(b0 == 0xED)
      hi = 0x9F;
  } else if(b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp  = b0 & 0x07;
    if(b0 == 0xF0)
      lo = 0x90;
    if(b0 == 0xF4)
      hi = 0x8F;
  } else {
    ++pos;
    return ReplacementCharacter;
  }
  size_t i = pos + 1;
  for(size_t k = 1; k < len; ++k, ++i) {
    if(i >= text.size()) {
      pos = i;
      return ReplacementCharacter;
    }
    const unsigned char b = byte(i);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if(b < l || b > h) {
      // pos stays on the byte that did not fit, so the next call decodes it afresh: E2 41 gives
      // U+FFFD, then 'A'.
      pos = i;
      return ReplacementCharacter;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = i;
  return cp;
}

}

namespace Tempest {

void appendUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so a surrogate comes out as the three bytes EF BF BD.
  if((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    cp = ReplacementCharacter;
  if(cp < 0x80) {
    out.push_back(char(cp));
  } else if(cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if(cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

}
