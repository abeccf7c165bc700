/*
 * Implements the editing, scrolling and painting shared by text inputs on top of a TextModel that
 * holds text, cursor and anchor. Key presses end in cursor moves or in userInsert() and
 * userErase(), which record an undo snapshot and then report through userChanged(). Positions are
 * byte offsets into the UTF-8 text, and lines are split at line feeds only. Scrolling is not
 * adjusted when the cursor moves: textRect() brings it up to date whenever painting or a mouse
 * position needs it.
 */
#include "platform/ui/abstracttextinput.h"

#include "platform/core/application.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/utf8.h"

#include <algorithm>

namespace Tempest {

namespace {

// Start of the line holding pos.
size_t lineStart(const std::string& s, size_t pos) {
  // At 0, pos - 1 would wrap round and search the whole text. The search starts before pos, so a
  // cursor standing on a line feed belongs to the line it ends: in "ab\ncd", 2 gives 0 and 3 gives
  // 3.
  const size_t nl = pos == 0 ? std::string::npos : s.rfind('\n', pos - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

size_t lineEnd(const std::string& s, size_t pos) {
  const size_t nl = s.find('\n', pos);
  return nl == std::string::npos ? s.size() : nl;
}

}

AbstractTextInput::AbstractTextInput() {
  setFocusPolicy(ClickFocus);
  setCursorShape(CursorShape::IBeam);
}

AbstractTextInput::~AbstractTextInput() = default;

void AbstractTextInput::setText(std::string_view utf8) {
  // Kept for comparison, so setting the same text reports nothing. A programmatic change calls
  // onTextChanged() but not onTextEdited(), and drops the history.
  const std::string before = model.text();
  model.setText(utf8);
  undoStack.clear();
  redoStack.clear();
  update();
  if(model.text() != before)
    onTextChanged(model.text());
}

void AbstractTextInput::setFont(const Font& f) {
  fnt = f;
  update();
}

const Font& AbstractTextInput::font() const { return fnt.isEmpty() ? Application::font() : fnt; }

void AbstractTextInput::setTextColor(const Color& c) {
  color = c;
  update();
}

void AbstractTextInput::setUndoRedoEnabled(bool e) {
  undoEnabled = e;
  if(!e) {
    undoStack.clear();
    redoStack.clear();
  }
}

AbstractTextInput::Snapshot AbstractTextInput::snapshot() const {
  return {model.text(), model.cursor(), model.anchor()};
}

void AbstractTextInput::restore(const Snapshot& s) {
  model.setText(s.text);
  // Anchor first, then the cursor with the anchor kept, which brings back the selection along with
  // its direction.
  model.setCursor(s.anchor);
  model.setCursor(s.cursor, true);
}

void AbstractTextInput::recordUndo() {
  if(!undoEnabled)
    return;
  undoStack.push_back(snapshot());
  // A new edit makes the undone states unreachable.
  redoStack.clear();
}

void AbstractTextInput::userChanged() {
  update();
  // Handlers may destroy the input: take a copy of the text first.
  const std::string now = model.text();
  WidgetRef         alive(this);
  onTextChanged(now);
  if(alive)
    onTextEdited(now);
}

void AbstractTextInput::undo() { travel(undoStack, redoStack); }

void AbstractTextInput::redo() { travel(redoStack, undoStack); }

// Undo and redo are the same move with the stacks swapped: the present state goes onto one, and
// the top of the other becomes the present.
void AbstractTextInput::travel(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if(!undoEnabled || from.empty())
    return;
  to.push_back(snapshot());
  restore(from.back());
  from.pop_back();
  // Stays the last step here, as in userInsert() and userErase(), because a handler may have
  // destroyed this object.
  userChanged();
}

void AbstractTextInput::userErase(bool (TextModel::*erase)()) {
  if(readOnly)
    return;
  // Taken before erasing but stored only if something was erased, so Backspace with nothing to
  // remove adds no undo step and keeps the redo history.
  const Snapshot before = snapshot();
  if(!(model.*erase)())
    return;
  if(undoEnabled) {
    undoStack.push_back(before);
    redoStack.clear();
  }
  userChanged();
}

void AbstractTextInput::selectAll() {
  model.selectAll();
  update();
}

void AbstractTextInput::setCursorPosition(size_t bytePos) {
  model.setCursor(bytePos);
  update();
}

void AbstractTextInput::setSelection(size_t anchorPos, size_t caretPos) {
  model.setCursor(anchorPos);
  model.setCursor(caretPos, true);
  update();
}

std::string AbstractTextInput::filterInput(std::string_view utf8) const { return sanitizeUtf8(utf8); }

void AbstractTextInput::userInsert(std::string_view utf8) {
  if(readOnly)
    return;
  const std::string clean = filterInput(utf8);
  // Empty input still goes on when there is a selection for it to replace.
  if(clean.empty() && !model.hasSelection())
    return;
  recordUndo();
  model.insert(clean);
  userChanged();
}

void AbstractTextInput::keyDownEvent(KeyEvent& e) { handleKey(e); }

void AbstractTextInput::keyRepeatEvent(KeyEvent& e) { handleKey(e); }

void AbstractTextInput::handleKey(KeyEvent& e) {
  const bool shift = (e.modifier & Event::M_Shift) != 0;
  const bool ctrl  = (e.modifier & (Event::M_Ctrl | Event::M_Command)) != 0;
  // Each case in this branch returns, so an unknown shortcut is passed on instead of typing its
  // letter.
  if(ctrl) {
    switch(e.key) {
    case Event::K_A:
      selectAll();
      return;
    case Event::K_C:
      if(model.hasSelection())
        SystemApi::clipboard().setText(model.selectedText());
      return;
    case Event::K_X:
      if(model.hasSelection()) {
        SystemApi::clipboard().setText(model.selectedText());
        userErase(&TextModel::eraseSelection);
      }
      return;
    case Event::K_V:
      userInsert(SystemApi::clipboard().text());
      return;
    case Event::K_Z:
      if(shift)
        redo();
      else
        undo();
      return;
    case Event::K_Y:
      redo();
      return;
    case Event::K_Left:
      model.setCursor(lineStart(model.text(), model.cursor()), shift);
      update();
      return;
    case Event::K_Right:
      model.setCursor(lineEnd(model.text(), model.cursor()), shift);
      update();
      return;
    case Event::K_Home:
      model.setCursor(0, shift);
      update();
      return;
    case Event::K_End:
      model.setCursor(model.size(), shift);
      update();
      return;
    default:
      e.ignore();
      return;
    }
  }
  switch(e.key) {
  case Event::K_Left:
    model.moveLeft(shift);
    update();
    return;
  case Event::K_Right:
    model.moveRight(shift);
    update();
    return;
  case Event::K_Up:
    moveVertically(-1, shift);
    return;
  case Event::K_Down:
    moveVertically(1, shift);
    return;
  case Event::K_Home:
    model.setCursor(lineStart(model.text(), model.cursor()), shift);
    update();
    return;
  case Event::K_End:
    model.setCursor(lineEnd(model.text(), model.cursor()), shift);
    update();
    return;
  case Event::K_Back:
    userErase(&TextModel::eraseBackward);
    return;
  case Event::K_Delete:
    userErase(&TextModel::eraseForward);
    return;
  case Event::K_Return:
    enterPressed();
    return;
  case Event::K_ESCAPE:
  case Event::K_Tab:
    e.ignore();
    return;
  default:
    break;
  }
  // Control codes and DEL are not text; everything else is encoded as UTF-8 and inserted like a
  // paste.
  if(e.code >= 0x20 && e.code != 0x7F) {
    std::string typed;
    appendUtf8(typed, e.code);
    userInsert(typed);
    return;
  }
  e.ignore();
}

// Moves one line up or down, going by the sign of lines, to the position nearest the caret's pixel
// offset. That offset is measured afresh on each call, so no column is remembered across shorter
// lines. On the first or last line the cursor goes to the start or end of the text.
void AbstractTextInput::moveVertically(int lines, bool keepAnchor) {
  if(!multiLine)
    return;
  const std::string& s     = model.text();
  const size_t       start = lineStart(s, model.cursor());
  const int          x     = font().textSize(std::string_view(s).substr(start, model.cursor() - start)).w;
  size_t             target;
  if(lines < 0) {
    if(start == 0) {
      model.setCursor(0, keepAnchor);
      update();
      return;
    }
    // start - 1 is the line feed that ends the previous line: in "ab\ncd" with the cursor at 4,
    // start is 3 and the target is 0.
    target = lineStart(s, start - 1);
  } else {
    const size_t end = lineEnd(s, model.cursor());
    if(end >= s.size()) {
      model.setCursor(s.size(), keepAnchor);
      update();
      return;
    }
    target = end + 1;
  }
  // A model of the target line alone gives an offset within that line, hence the addition of
  // target below.
  const TextModel line(std::string_view(s).substr(target, lineEnd(s, target) - target));
  model.setCursor(target + line.positionAt(font(), x), keepAnchor);
  update();
}

void AbstractTextInput::setTextInset(int px) {
  inset = px;
  update();
}

// A negative inset stands for the style's margin.
int AbstractTextInput::textInset() const { return inset >= 0 ? inset : style().metrics().margin; }

Rect AbstractTextInput::visibleRect() const {
  const int m = textInset();
  return Rect{m, m, std::max(w() - 2 * m, 0), std::max(h() - 2 * m, 0)};
}

void AbstractTextInput::keepCaretVisible() const {
  const Rect inner = visibleRect();
  if(!multiLine) {
    const int caret = model.offsetOf(font(), model.cursor());
    const int full  = font().textSize(model.text()).w;
    // With a width of 100 and the caret at 250, scrollX becomes 151, which puts the caret on the
    // last pixel column, 99.
    if(caret - scrollX > inner.w - 1)
      scrollX = caret - inner.w + 1;
    if(caret - scrollX < 0)
      scrollX = caret;
    // Limits the scroll after text was removed, so no needless gap stays at the right; text that
    // fits gives 0.
    scrollX = std::max(0, std::min(scrollX, std::max(full - inner.w + 1, 0)));
    scrollY = 0;
    return;
  }
  const std::string& s     = model.text();
  const int          lineH = std::max(font().lineHeight(), 1);
  const int          lines = int(std::count(s.begin(), s.end(), '\n')) + 1;
  const int          top   = int(std::count(s.begin(), s.begin() + std::ptrdiff_t(model.cursor()), '\n')) * lineH;
  if(top + lineH - scrollY > inner.h)
    scrollY = top + lineH - inner.h;
  if(top < scrollY)
    scrollY = top;
  scrollY = std::max(0, std::min(scrollY, std::max(lines * lineH - inner.h, 0)));
  scrollX = 0;
}

Rect AbstractTextInput::textRect() const {
  keepCaretVisible();
  const Rect inner = visibleRect();
  if(!multiLine)
    return inner;
  const int lines = int(std::count(model.text().begin(), model.text().end(), '\n')) + 1;
  // Covers all lines, moved up by the vertical scroll; the horizontal scroll is left to the
  // callers.
  return Rect{inner.x, inner.y - scrollY, inner.w, lines * std::max(font().lineHeight(), 1)};
}

size_t AbstractTextInput::positionAt(const Point& p) const {
  const Rect         r     = textRect();
  const std::string& s     = model.text();
  size_t             start = 0;
  if(multiLine) {
    // A point above the text counts as the first line, and the loop below stops at the last line
    // for a point beneath it.
    const int line = std::max(0, (p.y - r.y) / std::max(font().lineHeight(), 1));
    for(int i = 0; i < line; ++i) {
      const size_t end = lineEnd(s, start);
      if(end >= s.size())
        break;
      start = end + 1;
    }
  }
  const TextModel line(std::string_view(s).substr(start, lineEnd(s, start) - start));
  return start + line.positionAt(font(), p.x - r.x + scrollX);
}

void AbstractTextInput::mouseDownEvent(MouseEvent& e) {
  if(e.button != ButtonLeft) {
    e.ignore();
    return;
  }
  if(e.isDoubleClick())
    model.selectAll();
  else
    model.setCursor(positionAt(e.pos()), (e.modifier & Event::M_Shift) != 0);
  update();
}

void AbstractTextInput::mouseDragEvent(MouseEvent& e) {
  // Keeps the anchor set by the press, so dragging extends the selection.
  model.setCursor(positionAt(e.pos()), true);
  update();
}

void AbstractTextInput::mouseMoveEvent(MouseEvent&) {}

void AbstractTextInput::focusEvent(FocusEvent&) { update(); }

void AbstractTextInput::paintText(Painter& p, const Rect& r) const {
  Style::Extra extra(*this);
  // The caret may stand on the last pixel column, and one centred line may reach into the margins.
  const Rect visible = visibleRect();
  if(multiLine)
    p.setScissor(visible.x, visible.y, visible.w + 1, visible.h);
  else
    p.setScissor(visible.x, 0, visible.w + 1, h());
  // Shifted left and widened by the same amount, so the right edge stays where it was.
  style().draw(p, model, Style::E_Text, widgetState(), Rect{r.x - scrollX, r.y, r.w + scrollX, r.h}, extra);
  p.resetScissor();
}

void AbstractTextInput::paintEvent(PaintEvent& e) {
  Painter p(e);
  style().drawTextInput(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra(*this));
  // textRect() runs before paintText() starts, so the scrollX used there already follows the
  // caret.
  paintText(p, textRect());
}

}
