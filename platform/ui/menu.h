#pragma once

#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/icon.h"

#include <memory>
#include <string>
#include <vector>

namespace Tempest {

class ModalLoop;
class UiOverlay;
class Widget;

// A pop-up menu of items, each with a text, an extra text (a shortcut), an icon, an activation
// signal and sub-items. exec shows it above the window and returns once the user chose an item,
// pressed outside the menu or pressed Escape.
class Menu {
  public:
    class Item {
      public:
        Item(std::string text, std::string extraText = {}, Icon icon = {});
        Item(const Item&)            = delete;
        Item& operator=(const Item&) = delete;

        Item&  addItem(std::string text, std::string extraText = {}, Icon icon = {});
        size_t itemsCount() const { return children.size(); }
        Item&  item(size_t i) const { return *children[i]; }
        bool   hasSubMenu() const { return !children.empty(); }

        std::string text;
        std::string extraText;
        Icon        icon;
        // A disabled item is shown greyed and cannot be chosen.
        bool           enabled = true;
        Signal<void()> onActivated;

      private:
        std::vector<std::unique_ptr<Item>> children;
    };

    // The row of one item: its icon, text and extra text inside its margins. A click on an item
    // without sub-items emits onClick; one with sub-items (clicked or hovered) emits onSubMenu.
    class ItemButton : public Button {
      public:
        explicit ItemButton(Item& item);
        Item&              item() const { return it; }
        void               setExtraText(std::string_view utf8);
        const std::string& extraText() const { return extra; }
        // Measures the row again from its texts, font, icon and margins (the menu does this after
        // createItem, which may change them).
        void updateSizeHint();

        Signal<void()> onSubMenu;

      protected:
        void emitClick() override;
        void paintEvent(PaintEvent& e) override;
        void mouseEnterEvent(MouseEvent& e) override;

      private:
        Item&       it;
        std::string extra;
    };

    Menu();
    Menu(const Menu&)            = delete;
    Menu& operator=(const Menu&) = delete;
    virtual ~Menu();

    Item&  addItem(std::string text, std::string extraText = {}, Icon icon = {});
    size_t itemsCount() const { return root.itemsCount(); }
    Item&  item(size_t i) const { return root.item(i); }

    void setMinimumWidth(int w) { minWidth = w; }
    int  minimumWidth() const { return minWidth; }

    // Shows the menu with its top-left corner at pos in owner's coordinates (moved to stay inside
    // the window) and runs a modal loop until it closes. With matchOwnerWidth the menu is at
    // least as wide as the owner.
    void exec(Widget& owner, const Point& pos, bool matchOwnerWidth = false);
    // Ends exec.
    void close();
    bool isOpen() const { return loop != nullptr; }

    // Opens the sub-items of item beside the row `from`, closing deeper sub-menus first.
    void openSubMenu(Item& item, Widget& from);

  protected:
    // The row of an item. Overrides connect the row's onClick to the item's activation followed by
    // close(), and its onSubMenu to openSubMenu, as the default does.
    virtual ItemButton* createItem(Item& item);

  private:
    class Overlay;
    class Level;

    Level*   openLevel(Item& items, const Point& at, int minW, size_t depth);
    Overlay* shownOverlay() const;
    // Keyboard moves between levels: into the sub-menu opened from level, or out of level.
    void focusLevelAfter(Level& level);
    void closeLevel(Level& level);

    Item                   root{""};
    int                    minWidth = 0;
    WidgetRef              overlay;
    ModalLoop*             loop = nullptr;
    std::vector<WidgetRef> levels;
    // Cleared when the menu is destroyed, so that an exec running below finds out.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}
