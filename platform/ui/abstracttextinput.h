#pragma once

#include "platform/core/signal.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/textmodel.h"
#include "platform/ui/widget.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tempest {

class Painter;

// Editable text: typing, caret and selection by code point (Shift extends), Backspace and
// Delete, Home and End, Ctrl+A/C/X/V through the clipboard service and Ctrl+Z/Y (or
// Ctrl+Shift+Z) for undo and redo. LineEdit and TextEdit differ in what Enter does.
class AbstractTextInput : public Widget {
  public:
    AbstractTextInput();
    ~AbstractTextInput() override;

    // Replaces the text; emits onTextChanged only. The undo history is dropped.
    void               setText(std::string_view utf8);
    const std::string& text() const { return model.text(); }
    const TextModel&   textModel() const { return model; }

    // An empty font means the application's.
    void         setFont(const Font& f);
    const Font&  font() const;
    void         setTextColor(const Color& c);
    const Color& textColor() const { return color; }

    // A read-only input still moves the caret, selects and copies, but takes no typing, erasing,
    // cutting or pasting.
    void setReadOnly(bool r) { readOnly = r; }
    bool isReadOnly() const { return readOnly; }

    // The gap between the edge and the text on every side; negative (the default) takes the
    // style's input margin.
    void setTextInset(int px);
    int  textInset() const;

    void setUndoRedoEnabled(bool e);
    bool isUndoRedoEnabled() const { return undoEnabled; }
    void undo();
    void redo();

    void selectAll();
    void setCursorPosition(size_t bytePos);
    // The selection from the anchor to the caret (byte offsets, kept on code points).
    void setSelection(size_t anchorPos, size_t caretPos);

    // On every change of the text, setText included.
    Signal<void(const std::string&)> onTextChanged;
    // On changes the user made only.
    Signal<void(const std::string&)> onTextEdited;

  protected:
    // The key handling of the input; overrides that filter keys call it for the rest.
    void keyDownEvent(KeyEvent& e) override;
    void keyRepeatEvent(KeyEvent& e) override;
    void mouseDownEvent(MouseEvent& e) override;
    void mouseDragEvent(MouseEvent& e) override;
    void mouseMoveEvent(MouseEvent& e) override;
    void focusEvent(FocusEvent& e) override;
    void paintEvent(PaintEvent& e) override;

    // Multi-line text is laid out from the top; a single line is centred vertically and scrolls
    // sideways to keep the caret in view.
    void setMultiLine(bool m) { multiLine = m; }
    bool isMultiLine() const { return multiLine; }

    // Enter (Return) was pressed.
    virtual void enterPressed() = 0;
    // What an insertion of text by the user becomes (LineEdit keeps one line).
    virtual std::string filterInput(std::string_view utf8) const;
    // The user inserts text at the caret, replacing the selection.
    void userInsert(std::string_view utf8);
    // Draws only the text (with caret and selection while focused) into r.
    void paintText(Painter& p, const Rect& r) const;
    // Where the text is drawn, in the widget's coordinates (shifted by the scrolling that keeps
    // the caret in view)...
    Rect textRect() const;
    // ...and the part of the input it shows.
    Rect visibleRect() const;
    // The position under a point of the widget.
    size_t positionAt(const Point& p) const;

  private:
    struct Snapshot {
        std::string text;
        size_t      cursor = 0;
        size_t      anchor = 0;
    };
    Snapshot snapshot() const;
    void     restore(const Snapshot& s);
    void     recordUndo();
    void     userChanged();
    // Moves one step through the history: the current state goes onto `to`.
    void travel(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    // A user's erasing through one of the model's erase operations, undoable when it removed text.
    void userErase(bool (TextModel::*erase)());
    void handleKey(KeyEvent& e);
    void moveVertically(int lines, bool keepAnchor);
    void keepCaretVisible() const;

    TextModel             model;
    Font                  fnt;
    Color                 color{1.f, 1.f, 1.f, 1.f};
    bool                  undoEnabled = true;
    bool                  multiLine   = false;
    bool                  readOnly    = false;
    int                   inset       = -1;
    std::vector<Snapshot> undoStack;
    std::vector<Snapshot> redoStack;
    // Scrolling that keeps the caret in view, in pixels: sideways for one line, downwards for
    // several.
    mutable int scrollX = 0;
    mutable int scrollY = 0;
};

}
