#pragma once

#include <cstddef>
#include <string_view>

namespace Tempest {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos` and moves `pos` past it. A byte that cannot start a sequence,
// a truncated or overlong sequence, a surrogate or a value past U+10FFFF gives U+FFFD and
// skips the longest prefix of a valid sequence (at least one byte); nothing past the end of
// the text is read.
char32_t decodeUtf8(std::string_view text, size_t& pos);

}

#include <string>

namespace Tempest {

// Appends the UTF-8 form of cp (U+FFFD for a surrogate or a value past U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

}
