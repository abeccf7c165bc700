#pragma once

#include "platform/core/signal.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/icon.h"
#include "platform/ui/textmodel.h"
#include "platform/ui/widget.h"

#include <memory>
#include <string>
#include <string_view>

namespace Tempest {

class Menu;

// A push button: a left press followed by a release inside it is a click. It draws its
// background, icon and text through the style; its button type picks the look (push, tool, flat,
// checkable).
class Button : public Widget {
  public:
    Button();
    explicit Button(std::string_view text);
    ~Button() override;

    void               setText(std::string_view utf8);
    const std::string& text() const { return textModel.text(); }
    const TextModel&   textData() const { return textModel; }
    void               setIcon(const Icon& i);
    const Icon&        icon() const { return ico; }
    // An empty font means the application's.
    void                    setFont(const Font& f);
    const Font&             font() const;
    void                    setTextColor(const Color& c);
    const Color&            textColor() const { return txtColor; }
    WidgetState::ButtonType buttonType() const { return widgetState().button; }

    // A menu opened under the button by a right press; the button owns it (nullptr removes it).
    void  setMenu(Menu* m);
    Menu* menu() const { return popupMenu.get(); }

    Signal<void()> onClick;

  protected:
    // A completed click. Overrides that act before the signal call the base at the end.
    virtual void emitClick();
    // Opens the menu at p, in the button's coordinates.
    void showMenu(const Point& p);

    void paintEvent(PaintEvent& e) override;
    void mouseDownEvent(MouseEvent& e) override;
    void mouseUpEvent(MouseEvent& e) override;
    void mouseMoveEvent(MouseEvent& e) override;
    void keyDownEvent(KeyEvent& e) override;

    // Sets the size hint from the text, icon and font.
    virtual void updateHint();

  private:
    TextModel             textModel;
    Icon                  ico;
    Font                  fnt;
    Color                 txtColor{1.f, 1.f, 1.f, 1.f};
    std::unique_ptr<Menu> popupMenu;
};

}
