/*
 * Runs a modal box with a text over up to four buttons and returns the flag of the one pressed.
 * ask and askFully build the box on the stack, let prepare set the text and hide the buttons not
 * in the mask, and block in exec until it closes. A button stores its flag in answer before
 * closing; without a press the initial Cancel stands. The event overrides gather keys and close
 * requests in seen, which only askFully hands out.
 */
#include "ui/window/questionbox.h"

#include "app/shellservices.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/painter.h"
#include "platform/ui/style.h"
#include "ui/window/messagelines.h"

#include <algorithm>

using namespace Tempest;

QuestionBox::Title::Title() = default;

void QuestionBox::Title::setText(std::string_view utf8) {
  txt.assign(utf8);
  update();
}

void QuestionBox::Title::setFont(const Font& f) {
  fnt = f;
  update();
}

void QuestionBox::Title::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setFont(fnt);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  const int          side  = style().metrics().margin * 2;
  const int          width = std::max(w() - 2 * side, 0);
  const int          lh    = std::max(fnt.lineHeight(), 1);
  // The line budget is the whole lines that fit, but at least one: a height of 128 with 20-pixel
  // lines allows 6. If 3 are used, the block starts at (128 - 60) / 2 = 34.
  const MessageLines shown = MessageLines::layout(fnt, txt, width, size_t(std::max(h() / lh, 1)));
  int                top   = std::max((h() - int(shown.lines.size()) * lh) / 2, 0);
  for(const std::string& line : shown.lines) {
    p.drawTextLine(Rect{side, top, width, lh}, line, Painter::AlignCenter);
    top += lh;
  }
  // Set while painting, because only the layout at the current size tells whether text was cut; an
  // empty tooltip clears an earlier one.
  setToolTip(shown.cut ? std::string_view(txt) : std::string_view());
}

QuestionBox::QuestionBox() {
  resize(500, 200);
  Font bold = Application::font();
  bold.setBold(true);

  titleWidget = &addWidget(new Title());
  titleWidget->setSizePolicy(Preferred, Fixed);
  titleWidget->setMinimumSize(0, 128);
  titleWidget->setFont(bold);

  auto& row = addWidget(new Widget());
  row.setSizePolicy(Preferred, Fixed);
  // The row is exactly one button high: margins would cut into the buttons.
  row.setMargins(0);
  row.setLayout(Horizontal);

  yes    = &row.addWidget(new Button());
  no     = &row.addWidget(new Button());
  ok     = &row.addWidget(new Button());
  cancel = &row.addWidget(new Button());
  setLayout(Vertical);
  const struct {
      Button*     button;
      const char* text;
      Flag        flag;
      const char* name;
  } buttons[] = {{yes, "Yes", Yes, "question-yes"},
                 {no, "No", No, "question-no"},
                 {ok, "OK", Ok, "question-ok"},
                 {cancel, "Cancel", Cancel, "question-cancel"}};
  for(const auto& b : buttons) {
    b.button->setText(b.text);
    b.button->setObjectName(b.name);
    b.button->setButtonType(WidgetState::T_FlatButton);
    // The flag is captured by value because b refers to the constructor's local array, which is
    // gone when a click arrives.
    b.button->onClick.connect([this, flag = b.flag] {
      answer = flag;
      close();
    });
  }
  row.setMinimumSize(yes->sizeHint());
  fitToContent();
}

QuestionBox::~QuestionBox() = default;

Button& QuestionBox::button(Flag f) const {
  switch(f) {
  case Yes:
    return *yes;
  case No:
    return *no;
  case Ok:
    return *ok;
  case Cancel:
    break;
  }
  return *cancel;
}

// Hidden children and those without height add neither height nor spacing: two children of 128 and
// 27 with a spacing of 4 make 159 before margins.
void QuestionBox::fitToContent() {
  int width = 0, height = 0, n = 0;
  for(size_t i = 0; i < widgetsCount(); ++i) {
    const Widget& c  = widget(i);
    const int     ch = std::max(c.sizeHint().h, c.minSize().h);
    if(!c.isVisible() || ch <= 0)
      continue;
    width = std::max(width, std::max(c.sizeHint().w, c.minSize().w));
    height += ch;
    ++n;
  }
  if(n > 1)
    height += spacing() * (n - 1);
  width += margins().xMargin();
  height += 2 * margins().yMargin();
  resize(std::max(width, w()), height);
}

uint8_t QuestionBox::ask(const std::string& text, uint8_t mask) { return ask(text.c_str(), mask); }

void QuestionBox::prepare(const char* text, uint8_t mask) {
  // A string_view cannot be made from a null pointer, so null becomes an empty text.
  titleWidget->setText(text != nullptr ? text : "");
  fitToContent();
  yes->setVisible((mask & Yes) != 0);
  no->setVisible((mask & No) != 0);
  ok->setVisible((mask & Ok) != 0);
  cancel->setVisible((mask & Cancel) != 0);
}

uint8_t QuestionBox::ask(const char* text, uint8_t mask) {
  QuestionBox box;
  box.prepare(text, mask);
  box.exec();
  return box.answer;
}

QuestionBox::Outcome QuestionBox::askFully(const std::string& text, uint8_t mask,
                                           const std::function<void(QuestionBox*)>& shown) {
  QuestionBox box;
  box.prepare(text.c_str(), mask);
  // The callback may keep this pointer only until it is called again with null, which happens
  // before the box is destroyed.
  if(shown)
    shown(&box);
  box.exec();
  if(shown)
    shown(nullptr);
  box.seen.answer = box.answer;
  // A member is not moved implicitly on return; the explicit move saves copying the keys.
  return std::move(box.seen);
}

void QuestionBox::windowCloseRequested() {
  seen.windowCloseRequested = true;
  Dialog::windowCloseRequested();
}

void QuestionBox::keyDownEvent(KeyEvent& e) {
  // The base class goes first, so that a key it accepts is not recorded as unused.
  Dialog::keyDownEvent(e);
  if(!e.isAccepted() && e.key != Event::K_NoKey)
    seen.keys.emplace_back(e.key, e.modifier);
}

void openPageOrTell(const char* url) {
  if(!openUrl(url))
    QuestionBox::ask(std::string("Unable to open the web page ") + (url != nullptr ? url : "") +
                         "\nno web browser could be started",
                     QuestionBox::Ok);
}
