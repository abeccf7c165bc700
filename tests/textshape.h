#pragma once

#include <algorithm>
#include <string_view>

// Shapes of generated text that tests check without a regular expression.
namespace TextShape {

// `n` hexadecimal digits, lower case (`upper` false) or upper case.
inline bool isHex(std::string_view s, size_t n, bool upper) {
  const std::string_view letters = upper ? "ABCDEF" : "abcdef";
  return s.size() == n && std::all_of(s.begin(), s.end(), [&](char c) {
           return (c >= '0' && c <= '9') || letters.find(c) != std::string_view::npos;
         });
}

// At least one decimal digit and nothing else.
inline bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `prefix`, a decimal number, then `suffix`.
inline bool isNumberBetween(std::string_view s, std::string_view prefix, std::string_view suffix) {
  return s.size() > prefix.size() + suffix.size() && s.starts_with(prefix) && s.ends_with(suffix) &&
         isNumber(s.substr(prefix.size(), s.size() - prefix.size() - suffix.size()));
}

}
