#pragma once

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/painter.h"
#include "platform/ui/widget.h"

#include <string>
#include <string_view>

namespace Tempest {

// A line of text, drawn through the style; its size hint follows the text.
class Label : public Widget {
  public:
    Label();
    explicit Label(std::string_view text);

    void               setText(std::string_view utf8);
    const std::string& text() const { return txt; }
    // An empty font means the application's.
    void         setFont(const Font& f);
    const Font&  font() const;
    void         setTextColor(const Color& c);
    const Color& textColor() const { return color; }
    // Where a one-line text wider than the label is shortened; the whole text is its tooltip.
    void           setElide(Painter::Elide m);
    Painter::Elide elide() const { return elideMode; }
    // A text wider than the label wraps at blanks onto up to this many lines (the label is as
    // high as they are); what does not fit is shortened on the last one.
    void setMaxLines(int lines);
    int  maxLines() const { return lineLimit; }

  protected:
    void paintEvent(PaintEvent& e) override;

  private:
    void updateHint();
    // The text as it fits `width`; cut tells whether any of it is hidden.
    std::string fittedText(int width, bool& cut) const;

    std::string    txt;
    Font           fnt;
    Color          color{1.f, 1.f, 1.f, 1.f};
    Painter::Elide elideMode = Painter::ElideEnd;
    int            lineLimit = 1;
};

}
