#pragma once

#include "platform/core/signal.h"
#include "platform/ui/icon.h"
#include "platform/ui/widget.h"

#include <string_view>

namespace Tempest {
class Label;
}

// A large button: an icon at the left, a bold title over a dimmed description. A left press
// followed by a release inside it (edges included) is a click.
class ActionButton : public Tempest::Widget {
  public:
    ActionButton();
    ~ActionButton() override;

    void                 setTitle(std::string_view utf8);
    void                 setDescription(std::string_view utf8);
    void                 setIcon(const Tempest::Icon& i);
    const Tempest::Icon& icon() const { return ico; }
    // The look: push (0) for the choice that is ready, flat (2) otherwise.
    void setButtonType(uint8_t type);

    Tempest::Label& titleLabel() const { return *title; }
    Tempest::Label& descriptionLabel() const { return *description; }

    Tempest::Signal<void()> onClick;

  protected:
    // A completed click; the base emits onClick.
    virtual void emitClick();

    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseMoveEvent(Tempest::MouseEvent& e) override;
    void mouseEnterEvent(Tempest::MouseEvent& e) override;
    void mouseLeaveEvent(Tempest::MouseEvent& e) override;
    void paintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    static int iconLeft();
    void       placeTexts();

    Tempest::Icon   ico;
    Tempest::Label* title       = nullptr;
    Tempest::Label* description = nullptr;
    // Armed by a left press on the enabled button, until the release.
    bool armed = false;
};
