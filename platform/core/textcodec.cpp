/*
 * Converts between UTF-8 and UTF-16, putting U+FFFD where the input is malformed.
 */
#include "platform/core/textcodec.h"

#include <iterator>
#include <utf8.h>

namespace Tempest {

std::u16string TextCodec::toUtf16(std::string_view utf8) {
  std::string valid;
  // This pass must come first, because the unchecked conversion below relies on valid input.
  utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(valid));
  std::u16string out;
  out.reserve(valid.size());
  utf8::unchecked::utf8to16(valid.begin(), valid.end(), std::back_inserter(out));
  return out;
}

std::string TextCodec::toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  auto it = utf16.begin();
  while(it != utf16.end()) {
    char32_t c = *it++;
    if(c >= 0xD800 && c <= 0xDBFF) {
      // A pair such as D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. After an unpaired high
      // surrogate the next unit is not consumed, so it is decoded by itself.
      if(it != utf16.end() && *it >= 0xDC00 && *it <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*it++) - 0xDC00);
      else
        c = 0xFFFD;
    } else if(c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    utf8::unchecked::append(uint32_t(c), std::back_inserter(out));
  }
  return out;
}

}
