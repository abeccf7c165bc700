#pragma once

#include "platform/ui/utf8.h"

#include <cstddef>
#include <string_view>

// The length of the longest prefix of text that has at most `limit` bytes and ends on a code
// point boundary: where a text may be cut to fit a buffer without splitting a character.
inline size_t utf8PrefixWithin(std::string_view text, size_t limit) {
  size_t pos = 0;
  while(pos < text.size()) {
    size_t next = pos;
    Tempest::decodeUtf8(text, next);
    if(next > limit)
      break;
    pos = next;
  }
  return pos;
}
