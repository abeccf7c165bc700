/*
 * Holds editable text as UTF-8 bytes and keeps the caret and the anchor on code point boundaries.
 * Text passes through sanitizeUtf8 on its way in, which is what lets previous and next find
 * boundaries just by skipping continuation bytes. The erasing methods try eraseSelection first and
 * touch a single code point only when nothing is selected.
 */
#include "platform/ui/textmodel.h"

#include "platform/ui/font.h"
#include "platform/ui/utf8.h"

#include <algorithm>
#include <cstdlib>

namespace Tempest {

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}

std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  // Only a starting guess: the result can outgrow the input, since one bad byte may become the
  // three bytes of U+FFFD.
  out.reserve(text.size());
  size_t pos = 0;
  while(pos < text.size()) {
    const size_t   start = pos;
    const char32_t cp    = decodeUtf8(text, pos);
    if(cp == ReplacementCharacter && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD"))
      appendUtf8(out, ReplacementCharacter);
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

void TextModel::setText(std::string_view utf8) {
  str       = sanitizeUtf8(utf8);
  caret     = str.size();
  selAnchor = caret;
}

std::string_view TextModel::selectedText() const {
  return std::string_view(str).substr(selectionBegin(), selectionEnd() - selectionBegin());
}

size_t TextModel::previous(size_t pos) const {
  pos = std::min(pos, str.size());
  if(pos == 0)
    return 0;
  --pos;
  // With "é" (C3 A9), previous(2) lands on A9, a continuation byte, and steps on to 0.
  while(pos > 0 && isContinuation(str[pos]))
    --pos;
  return pos;
}

size_t TextModel::next(size_t pos) const {
  if(pos >= str.size())
    return str.size();
  ++pos;
  while(pos < str.size() && isContinuation(str[pos]))
    ++pos;
  return pos;
}

void TextModel::setCursor(size_t pos, bool keepAnchor) {
  pos = std::min(pos, str.size());
  // The end of the text is a boundary already, and str[pos] is only looked at before it.
  while(pos > 0 && pos < str.size() && isContinuation(str[pos]))
    --pos;
  caret = pos;
  if(!keepAnchor)
    selAnchor = caret;
}

void TextModel::selectAll() {
  selAnchor = 0;
  caret     = str.size();
}

void TextModel::moveLeft(bool keepAnchor) {
  // A plain move with a selection drops it and goes to its left edge, without stepping a further
  // code point.
  if(hasSelection() && !keepAnchor)
    setCursor(selectionBegin());
  else
    setCursor(previous(caret), keepAnchor);
}

void TextModel::moveRight(bool keepAnchor) {
  if(hasSelection() && !keepAnchor)
    setCursor(selectionEnd());
  else
    setCursor(next(caret), keepAnchor);
}

void TextModel::insert(std::string_view utf8) {
  eraseSelection();
  const std::string clean = sanitizeUtf8(utf8);
  str.insert(caret, clean);
  // Counts the cleaned bytes, as utf8 may have had a different length.
  caret += clean.size();
  selAnchor = caret;
}

bool TextModel::eraseSelection() {
  if(!hasSelection())
    return false;
  const size_t b = selectionBegin();
  str.erase(b, selectionEnd() - b);
  caret     = b;
  selAnchor = b;
  return true;
}

bool TextModel::eraseBackward() {
  if(eraseSelection())
    return true;
  if(caret == 0)
    return false;
  const size_t b = previous(caret);
  str.erase(b, caret - b);
  caret     = b;
  selAnchor = b;
  return true;
}

bool TextModel::eraseForward() {
  if(eraseSelection())
    return true;
  if(caret >= str.size())
    return false;
  // The anchor needs no update: without a selection it equals the caret, which stays put.
  str.erase(caret, next(caret) - caret);
  return true;
}

int TextModel::offsetOf(const Font& font, size_t pos) const {
  pos = std::min(pos, str.size());
  return font.textSize(std::string_view(str).substr(0, pos)).w;
}

size_t TextModel::positionAt(const Font& font, int x) const {
  size_t best     = 0;
  int    bestDist = std::abs(x);
  // Measures the prefix up to each boundary. With boundaries at 0 and 10 pixels, x = 5 is a tie
  // and keeps the earlier position, while x = 6 picks the later one. Empty text gives next(0) ==
  // 0, so the loop is skipped and 0 returned.
  for(size_t pos = next(0); pos > 0 && pos <= str.size(); pos = next(pos)) {
    const int d = std::abs(offsetOf(font, pos) - x);
    if(d < bestDist) {
      best     = pos;
      bestDist = d;
    }
    // next stays at the end once there, so without this break the loop would never finish.
    if(pos == str.size())
      break;
  }
  return best;
}

}
