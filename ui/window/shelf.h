#pragma once

#include "app/foundation/projectitem.h"
#include "platform/core/signal.h"
#include "platform/ui/button.h"
#include "platform/ui/layout.h"
#include "platform/ui/listdelegate.h"
#include "ui/widgets/projectitemview.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ItemStorage;
namespace Tempest {
class ListView;
class Painter;
class ScrollBar;
}

// The asset browser of the open project: tiles of the user project's items, either folder by
// folder ("Project") or every item of one asset kind followed by the standard library's presets
// of that kind. A click on a folder tile enters it, a click on another tile asks for the item to
// be opened; tiles can be dragged onto the editors' drop targets.
//
// Items are named by their global id: the position of the entry in the item lists of all open
// projects, concatenated in project order (Workspace::itemById).
class Shelf : public Tempest::Widget {
  public:
    enum Category : int32_t {
      Project   = 0,
      Images    = 1,
      Meshes    = 2,
      Materials = 3,
      Hdri      = 4,
    };
    static constexpr int32_t CategoryCount = 5;
    // Wide enough for the names of the folders new items go to ("materials") on one line.
    static constexpr int TileWidth  = 84;
    static constexpr int TileHeight = 84;

    class Item;
    class Central;
    class Box;
    class Row;
    class PathItem;
    class Delegate;
    class PathDelegate;

    // The toolbar's buttons, in toolbar order.
    enum ToolButton : uint8_t {
      AddNew      = 0,
      ImportMesh  = 1,
      NewMaterial = 2,
      ImportImage = 3,
    };

    Shelf();

    // Shows a category: another category than the current one starts again at the project root.
    void    setCategory(int32_t category);
    int32_t category() const { return current; }
    bool    isKindMode() const { return kindMode; }

    // Drops path entries whose folders vanished, then lists the tiles again.
    void validatePath();
    void rebuildItems();
    void onItemClicked(uint64_t id);
    // Re-reads the display names that kind-mode tiles show.
    void refreshNames();
    // The path was replaced by another project's: starts at its root.
    void onProjectSwitched();
    void onJobsDelivered();

    // The project root first, then each folder inside the one before it.
    const std::vector<ProjectItem>& path() const { return folders; }
    // Cuts the path after its entry at index; nothing for the last entry.
    void goUpTo(size_t index);
    // One level up; nothing at the project root.
    void goBack();

    // The global id of the first user project's root entry; 0 (the standard library's root)
    // without a user project.
    static uint64_t firstProjectRoot();

    Tempest::ListView&        categories() const { return *categoryList; }
    Tempest::ListView&        pathStrip() const { return *pathList; }
    Central&                  grid() const { return *central; }
    Box&                      box() const { return *tileBox; }
    Tempest::ScrollBar&       scrollBar() const { return *bar; }
    Tempest::Button&          toolButton(ToolButton b) const { return *buttons[b]; }
    const std::vector<Item*>& tiles() const;

    // Draws one tile in its own coordinates.
    static void paintItem(Tempest::Painter& p, Item& tile);
    // Where a tile's name's first line box ends.
    static constexpr int NameBottom = 82;
    // A tile's name in lines of at most `width` pixels.
    static std::vector<std::string_view> nameLines(const Tempest::Font& f, std::string_view name, int width);

    // A non-folder tile was clicked: the item should open.
    Tempest::Signal<void(uint64_t)> onOpenItem;
    // The toolbar's requests, one per button.
    Tempest::Signal<void()> onAddNew;
    Tempest::Signal<void()> onImportMesh;
    Tempest::Signal<void()> onNewMaterial;
    Tempest::Signal<void()> onImportImage;

  protected:
    void resizeEvent(Tempest::SizeEvent& e) override;
    void mouseDownEvent(Tempest::MouseEvent& e) override;
    void mouseUpEvent(Tempest::MouseEvent& e) override;
    void mouseWheelEvent(Tempest::MouseEvent& e) override;

  private:
    using Filter = std::function<bool(const ProjectItem&)>;

    friend class Box;

    void setFilter(Filter f);
    void addTile(uint64_t id, const ProjectItem& entry);
    void refreshPathStrip();
    // Lays the tiles out and fits the scroll bar to the grid.
    void updateScroll();

    Tempest::ListView*              categoryList = nullptr;
    Tempest::ListView*              pathList     = nullptr;
    Box*                            tileBox      = nullptr;
    Central*                        central      = nullptr;
    Tempest::ScrollBar*             bar          = nullptr;
    std::array<Tempest::Button*, 4> buttons{};
    Widget*                         column = nullptr;

    std::vector<ProjectItem> folders;
    // The folders the path strip shows now.
    std::vector<const ItemStorage*> shownPath;
    int32_t                         current  = -1;
    bool                            kindMode = false;
    // Connections to the workspace, which may go first. Last, so that they end before the rest
    // of the shelf goes.
    std::vector<Tempest::ScopedConnection> connections;
};

// One tile: the item's icon or thumbnail and its name wrapped below it.
class Shelf::Item : public ProjectItemView {
  public:
    Item(uint64_t id, bool kindMode);
    // Leaves the grid's list: a tile dropped and accepted elsewhere goes with the drag's layer.
    ~Item() override;
    // Shows another item: the grid recycles its tiles when it is rebuilt.
    void reuseFor(uint64_t id, bool kindMode);

    bool isKindMode() const { return kindMode; }
    // The item's display name in kind mode, its file name otherwise.
    void refreshName();
    // Hovered and not lifted: the grid draws it above its neighbours.
    bool isRaised() const { return isHovered() && !isDragged(); }

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    friend class Central;
    bool     kindMode;
    Central* grid = nullptr;
};

// The grid of tiles, in a flow from the margins.
class Shelf::Central : public Tempest::Widget {
  public:
    explicit Central(Shelf& owner);
    ~Central() override;

    // Places the tiles in rows and fits the grid's height to them (no bottom margin).
    void layoutTiles();
    // Takes every tile out of the grid's list. Tiles that no gesture holds stay in the widget
    // tree for takeSpareTile() (the window's hover, focus and grab leave them, as they leave a
    // removed tile); the others are destroyed or, when lifted by a drag, left to its layer.
    // The grid must get its tiles again, then dropSpareTiles(), before it is painted.
    void clearTiles();
    // A tile of the last clearTiles() recycled for another item, or null when none is left.
    Item* takeSpareTile(uint64_t id, bool kindMode);
    // Destroys the tiles of the last clearTiles() that no item took.
    void dropSpareTiles();
    void addTile(Item* tile);

    const std::vector<Item*>& tiles() const { return items; }
    bool                      isBusy() const { return busy; }
    void                      setBusy(bool b) { busy = b; }

    Shelf::Filter filter;

  protected:
    void dispatchPaintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    class Layout : public Tempest::Layout {
      public:
        void applyLayout() override;
    };

    friend class Item;
    void forget(const Item* tile);

    Shelf&             shelf;
    std::vector<Item*> items;
    // Rebuilding the grid reuses its tiles: a full grid would otherwise free and allocate
    // thousands of widgets at once, which costs more per tile the more tiles there are.
    std::vector<Item*> spare;
    size_t             spareTaken = 0;
    bool               busy       = false;
};

// Holds the grid and its scroll bar.
class Shelf::Box : public Tempest::Widget {
  public:
    explicit Box(Shelf& owner) : shelf(owner) {}

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;
    void resizeEvent(Tempest::SizeEvent& e) override;

  private:
    Shelf& shelf;
};

// A category row; the current category is framed in the accent colour.
class Shelf::Row : public Tempest::Button {
  public:
    Row(Shelf& shelf, int32_t index);

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    Shelf&  shelf;
    int32_t index;
};

// An entry of the path strip, showing its folder's file name.
class Shelf::PathItem : public Tempest::Button {
  public:
    PathItem(Shelf& shelf, size_t index);

  private:
    Shelf& shelf;
    size_t index;
};

class Shelf::Delegate : public Tempest::ListDelegate {
  public:
    explicit Delegate(Shelf& shelf) : shelf(shelf) {}
    size_t           size() const override { return titles.size(); }
    Tempest::Widget* createView(size_t position) override;
    Tempest::Widget* update(Tempest::Widget* w, size_t position, Role role) override;

    static constexpr std::array<const char*, 5> titles = {"Project", "Images", "Meshes", "Materials", "Hdri"};

  private:
    Shelf& shelf;
};

class Shelf::PathDelegate : public Tempest::ListDelegate {
  public:
    explicit PathDelegate(Shelf& shelf) : shelf(shelf) {}
    size_t           size() const override;
    Tempest::Widget* createView(size_t position) override;

  private:
    Shelf& shelf;
};
