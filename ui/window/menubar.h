#pragma once

#include "platform/ui/font.h"
#include "platform/ui/icon.h"
#include "platform/ui/menu.h"
#include "platform/ui/widget.h"
#include <functional>

class ApplicationActions;
class Settings;

namespace Tempest {
class Button;
}

// The left end of the editor area's top bar: "File", "Edit" and a "more" icon button, each
// opening a drop-down menu whose entries show the current shortcut text of their action.
class MenuBar : public Tempest::Widget {
  public:
    // The drop-down itself: rows in the interface font, at least 30 px tall.
    class Menu : public Tempest::Menu {
      public:
        explicit Menu(const Tempest::Font& font);

      protected:
        ItemButton* createItem(Item& item) override;

      private:
        Tempest::Font fnt;
    };

    enum Which : uint8_t { FileMenu, EditMenu, MoreMenu };

    static constexpr int MinMenuWidth  = 200;
    static constexpr int MinItemHeight = 30;

    // font: the 16-px interface font; more: the icon of the third button.
    MenuBar(ApplicationActions& actions, const Settings& settings, const Tempest::Font& font,
            const Tempest::Icon& more);
    ~MenuBar() override;

    // Fills m with the entries of one menu, their shortcut texts as the settings hold them now.
    void buildMenu(Which which, Tempest::Menu& m) const;
    // Runs that menu modally below its button; returns once it closed.
    void openMenu(Which which);

    Tempest::Button& button(Which which) const;

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    using Call = void (ApplicationActions::*)();

    void fillMenu(Which which, Tempest::Menu& m, const std::function<void(Call)>& picked) const;
    void fitToChildren();

    ApplicationActions& actions;
    const Settings&     settings;
    Tempest::Font       fnt;
    Tempest::Button*    file = nullptr;
    Tempest::Button*    edit = nullptr;
    Tempest::Button*    more = nullptr;
};
