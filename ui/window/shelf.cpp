/*
 * Browses the open projects' items as tiles in a scrolling grid, next to a category list and a
 * path strip. A change of category, path or project leads to validatePath(), which trims `folders`
 * to what still exists, refreshes the strip and calls rebuildItems(). A rebuild has a fixed order:
 * clearTiles() sets reusable tiles aside, addTile() recycles them or makes new ones,
 * dropSpareTiles() removes the rest, and updateScroll() lays out the result. The grid's busy flag
 * keeps layouts out until the list is complete. Tiles carry a global id and look their item up
 * when painted, so an id that no longer resolves has to be tolerated.
 */
#include "ui/window/shelf.h"

#include "ui/window/accentframe.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/gfx/texture2d.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/style.h"
#include "platform/ui/utf8.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

using namespace Tempest;

namespace {

const ProjectItem* itemAt(uint64_t id) { return ProjectItemView::itemAt(id); }

// A file that cannot be checked (no permission, a broken mount) counts as gone.
bool existsOnDisk(const std::filesystem::path& p) {
  // With an error code passed in, a failing check comes back as a value instead of an exception
  // thrown into a refresh of the shelf.
  std::error_code ec;
  return std::filesystem::exists(p, ec) && !ec;
}

// Decides which items a kind category lists. The default branch covers Project, whose listing goes
// by depth and does not consult the filter.
bool acceptsKind(int32_t category, AssetKind kind) {
  switch(category) {
  case Shelf::Images:
    return kind == AssetKind::Image;
  case Shelf::Meshes:
    return kind == AssetKind::PaintMesh;
  case Shelf::Materials:
    return kind == AssetKind::NodeMaterial;
  case Shelf::Hdri:
    return kind == AssetKind::Environment;
  default:
    return true;
  }
}

Font boldFont() {
  Font f = Application::font();
  f.setBold(true);
  return f;
}

// The interface font of the panels, or the application's where no resources are loaded.
Font panelFont() {
  if(const Resources* res = Resources::instance())
    return res->smallFont;
  return Application::font();
}

// Keeps the box's grid at the scroll value and its bar at the right edge.
class BoxLayout : public Tempest::Layout {
  public:
    BoxLayout(Shelf::Central& grid, ScrollBar& bar) : grid(grid), bar(bar) {}
    void applyLayout() override {
      const Widget& box   = *owner();
      // A hidden bar takes no width, so the grid's width depends on the bar's visibility.
      // updateScroll() therefore applies this layout again after hiding the bar.
      const int     thick = bar.isVisible() ? bar.sizeHint().w : 0;
      if(bar.isVisible())
        bar.setGeometry(box.w() - thick, 0, thick, box.h());
      // The grid keeps its own height, which layoutTiles() sets from the rows. A bar value of 120
      // puts the grid's top edge 120 pixels above the box's.
      grid.setGeometry(0, -int(bar.value()), std::max(box.w() - thick, 0), grid.h());
    }

  private:
    Shelf::Central& grid;
    ScrollBar&      bar;
};

}

// The path gets its root before the strip's delegate exists, because the delegate reads its
// entries from path(). The workspace is connected near the end, when the widgets its handlers
// touch are in place.
Shelf::Shelf() {
  if(const ProjectItem* root = itemAt(firstProjectRoot()))
    folders.push_back(*root);

  setMargins(Margin(4, 4, 0, 4));
  setLayout(Horizontal);

  categoryList = &addWidget(new ListView(Vertical));
  categoryList->setDelegate(new Delegate(*this));
  categoryList->setMinimumSize(100, 0);
  categoryList->setSizePolicy(Fixed, Preferred);
  categoryList->setMargins(0);

  column = &addWidget(new Widget());
  column->setMargins(0);
  column->setLayout(Vertical);

  auto& toolbar = column->addWidget(new Widget());
  toolbar.setMargins(0);
  toolbar.setLayout(Horizontal);
  toolbar.setMinimumSize(0, 27);
  toolbar.setSizePolicy(Preferred, Fixed);
  toolbar.setSizeHint(0, 27);
  // Both arrays follow the order of ToolButton: the loop stores button i in buttons[i], and the
  // enumerators index that array afterwards.
  const char* names[]       = {"Add new", "Import mesh", "New material", "Import image"};
  const char* objectNames[] = {"shelf-add-new", "shelf-import-mesh", "shelf-new-material", "shelf-import-image"};
  for(size_t i = 0; i < buttons.size(); ++i) {
    auto& b = toolbar.addWidget(new Button(names[i]));
    b.setObjectName(objectNames[i]);
    b.setFont(boldFont());
    b.setSizePolicy(Fixed, Fixed);
    buttons[i] = &b;
  }
  if(const Resources* res = Resources::instance())
    buttons[ImportImage]->setIcon(res->import);
  buttons[AddNew]->onClick.connect([this] { onAddNew(); });
  buttons[ImportMesh]->onClick.connect([this] { onImportMesh(); });
  buttons[NewMaterial]->onClick.connect([this] { onNewMaterial(); });
  buttons[ImportImage]->onClick.connect([this] { onImportImage(); });

  pathList = &toolbar.addWidget(new ListView(Horizontal));
  pathList->setMargins(0);
  pathList->setDelegate(new PathDelegate(*this));
  // Records the path the new delegate already offers, so that the first refreshPathStrip() finds
  // no difference and leaves the strip's rows alone.
  for(const ProjectItem& f : folders)
    shownPath.push_back(f.storage().get());

  tileBox = &column->addWidget(new Box(*this));
  tileBox->setObjectName("asset-grid");
  tileBox->setMargins(0);
  central = &tileBox->addWidget(new Central(*this));
  bar     = &tileBox->addWidget(new ScrollBar(Vertical));
  tileBox->setLayout(new BoxLayout(*central, *bar));
  bar->onValueChanged.connect([this](int64_t v) { central->setPosition(0, -int(v)); });

  if(Workspace* ws = Workspace::instance()) {
    connections.push_back(ws->onProjectsReplaced.connectScoped([this] { onProjectSwitched(); }));
    connections.push_back(ws->onItemsChanged.connectScoped([this] { validatePath(); }));
    connections.push_back(ws->onAssetsLoaded.connectScoped([this] { refreshNames(); }));
    connections.push_back(ws->onResultsDelivered.connectScoped([this] { onJobsDelivered(); }));
  }

  // Lists the tiles once: tiles made and destroyed again would each make the window wait for
  // its frames in flight.
  central->filter = [](const ProjectItem&) { return true; };
  // `current` starts at -1, so this call is not dismissed as a repeat of the current category. It
  // also leaves only the Add new button of the four visible.
  setCategory(Project);
}

const std::vector<Shelf::Item*>& Shelf::tiles() const { return central->tiles(); }

// Ids run on across the projects, so the entry counts of the projects in front add up to the
// root's id: after a single library of 300 entries, the first user project's root is 300.
uint64_t Shelf::firstProjectRoot() {
  const Workspace* ws = Workspace::instance();
  if(ws == nullptr)
    return 0;
  uint64_t id = 0;
  for(const ProjectRef& p : ws->projects()) {
    if(p.isUserProject())
      return id;
    id += p.storage()->entryCount();
  }
  return 0;
}

// Repeated and out-of-range values change nothing. `kindMode` and the filter must be set before
// validatePath(), because the rebuild it ends in reads both.
void Shelf::setCategory(int32_t category) {
  if(category == current || category < 0 || category >= CategoryCount)
    return;
  current  = category;
  kindMode = category != Project;
  buttons[AddNew]->setVisible(category == Project);
  buttons[ImportImage]->setVisible(category == Images);
  buttons[ImportMesh]->setVisible(category == Meshes);
  buttons[NewMaterial]->setVisible(category == Materials);
  // Back to the root alone. An empty path stays empty here and gets its root in validatePath().
  if(folders.size() > 1)
    folders.resize(1);
  setFilter([category](const ProjectItem& it) { return acceptsKind(category, it.kind()); });
  // Checks the path, refreshes the strip and lists the tiles.
  validatePath();
  // The frame of the current row moves.
  categoryList->updateView();
}

// Stores the filter without touching the tiles; they follow at the next rebuildItems().
void Shelf::setFilter(Filter f) { central->filter = std::move(f); }

// Drops entries from the deep end until the last one is both on disk and known to the workspace.
// Checking the last is enough, since a folder goes with its parent: for root/a/b with a deleted, b
// is dropped, then a, and root stays. Without a workspace the whole path goes.
void Shelf::validatePath() {
  const Workspace* ws = Workspace::instance();
  while(!folders.empty()) {
    const ProjectItem& last = folders.back();
    if(ws != nullptr && existsOnDisk(last.path()) && ws->indexOf(last) >= 0)
      break;
    folders.pop_back();
  }
  if(folders.empty())
    if(const ProjectItem* root = itemAt(firstProjectRoot()))
      folders.push_back(*root);
  refreshPathStrip();
  rebuildItems();
}

void Shelf::onProjectSwitched() {
  // Cleared rather than checked, so that no folder of the previous project can stay in the path.
  folders.clear();
  validatePath();
}

void Shelf::onJobsDelivered() {
  // Repaints and renames the tiles already listed; the set of tiles stays as it is.
  central->update();
  refreshNames();
}

void Shelf::refreshPathStrip() {
  // Rows that are replaced go at a later turn of the loop, and that is a repaint: only when the
  // path shown changed.
  std::vector<const ItemStorage*> now;
  // Entries are compared by the storage object behind them, not by name, so two folders with the
  // same name still count as different paths.
  for(const ProjectItem& f : folders)
    now.push_back(f.storage().get());
  if(now == shownPath)
    return;
  shownPath = std::move(now);
  if(auto* d = pathList->delegate())
    d->onInvalidateView();
}

void Shelf::addTile(uint64_t id, const ProjectItem& entry) {
  // A recycled tile still has its click connection and its place in the widget tree. Connecting it
  // again here would run onItemClicked() more than once per click.
  Item* tile = central->takeSpareTile(id, kindMode);
  if(tile == nullptr) {
    tile = new Item(id, kindMode);
    central->addTile(tile);
    tile->onClick.connect([this](ProjectItemView*, uint64_t clicked) { onItemClicked(clicked); });
  }
  tile->setDepth(int32_t(entry.depth()));
}

// Lists either the direct children of the last path folder or, in kind mode, the matching items of
// the user projects followed by the library's presets. The global id is counted along with the
// walk, so skipped projects must be counted too.
void Shelf::rebuildItems() {
  central->setBusy(true);
  central->clearTiles();

  const Workspace* ws = Workspace::instance();
  if(ws != nullptr) {
    uint64_t folderId = 0;
    int64_t  depth    = 0;
    // At the root both values stay 0. In a folder with id 12 and depth 0, the walk wants entries
    // after 12 at depth 1: those at depth 2 belong to subfolders and are passed over, and the next
    // entry at depth 0 ends the listing.
    if(folders.size() >= 2) {
      const int64_t at = ws->indexOf(folders.back());
      folderId         = at >= 0 ? uint64_t(at) : 0;
      depth            = folders.back().depth() + 1;
    }

    uint64_t   id   = 0;
    bool       done = false;
    // Held in a variable for the whole walk, because `project` and later `library` refer into it.
    const auto list = ws->projectsSnapshot();
    for(const ProjectRef& project : *list) {
      const ProjectStorage& storage = *project.storage();
      if(!project.isUserProject()) {
        // Nothing is listed from this project, but its entries take up ids; without this step the
        // following tiles would open the wrong items.
        id += storage.entryCount();
        continue;
      }
      for(size_t i = 0; i < storage.entryCount() && !done; ++i, ++id) {
        const ProjectItem& entry = storage.entry(i);
        if(kindMode) {
          if(central->filter(entry))
            addTile(id, entry);
          continue;
        }
        if(id <= folderId)
          continue;
        // Relies on a folder's contents following it directly in the entry list: the first
        // shallower entry means that the folder has been left.
        if(entry.depth() == depth)
          addTile(id, entry);
        else if(entry.depth() < depth)
          done = true;
      }
      if(done)
        break;
    }

    // The project at the front is taken as the library. Its entries use sequence() as their global
    // id with no offset added, which fits only because no project comes before it.
    if(kindMode && !list->empty()) {
      const ProjectRef& library = list->front();
      for(const char* folder : {"materials", "hdri"})
        for(const ProjectItem& entry : library.folderItems(folder))
          if(central->filter(entry))
            addTile(uint64_t(entry.sequence()), entry);
    }
  }

  // Leftover tiles go while the grid is still busy, so their removal starts no layout. The flag
  // must be cleared before updateScroll(), as layoutTiles() returns at once while it is set.
  central->dropSpareTiles();
  central->setBusy(false);
  updateScroll();
}

void Shelf::refreshNames() {
  for(Item* tile : central->tiles())
    if(tile->isKindMode())
      tile->refreshName();
}

// Folders extend the path, other items are announced through onOpenItem. A click on a tile whose
// id no longer resolves is ignored.
void Shelf::onItemClicked(uint64_t id) {
  const ProjectItem* it = itemAt(id);
  if(it == nullptr)
    return;
  if(it->kind() == AssetKind::Folder) {
    // Copied first: the rebuild below destroys the tile and may replace the list it came from.
    const ProjectItem folder = *it;
    folders.push_back(folder);
    validatePath();
    return;
  }
  onOpenItem(id);
}

// With three entries, index 0 keeps just the root. The test covers the last entry and indices past
// the end alike, so resize() can only shorten the path.
void Shelf::goUpTo(size_t index) {
  if(index + 1 >= folders.size())
    return;
  folders.resize(index + 1);
  validatePath();
}

void Shelf::goBack() {
  if(folders.size() < 2)
    return;
  folders.pop_back();
  validatePath();
}

void Shelf::updateScroll() {
  if(tileBox == nullptr)
    return;
  // Tries the narrow layout with the bar first. If the grid turns out shorter than the box, the
  // bar is hidden and the tiles flow again over the full width, which cannot need more rows. A
  // grid exactly as high as the box keeps its bar.
  bar->setVisible(true);
  tileBox->applyLayout();
  central->layoutTiles();
  if(central->h() < tileBox->h()) {
    bar->setVisible(false);
    tileBox->applyLayout();
    central->layoutTiles();
    bar->setRange(0, 0);
    bar->setValue(0);
  } else {
    // The range lets the last row scroll up to the top of the box: a grid 500 pixels high gives 0
    // to 416, and at 416 its last 84 pixels start at the box's top edge.
    bar->setRange(0, central->h() - TileHeight);
    bar->setPageSize(std::max(tileBox->h(), 1));
  }
  // Placed directly, because the steps above may leave the bar's value unchanged and its signal
  // then cannot be relied on to move the grid.
  central->setPosition(0, -int(bar->value()));
}

void Shelf::resizeEvent(SizeEvent&) {
  // A shelf higher than wide puts the categories in a row on top; a square or wider one puts them
  // in a column at the left.
  if(w() < h()) {
    // A row and, when the categories do not fit across, the scroll bar below them.
    const Style::UiMetrics& m = style().metrics();
    categoryList->setMinimumSize(0, std::max(34, m.buttonSize + m.scrollBarSize));
    categoryList->setSizePolicy(Preferred, Fixed);
    categoryList->setOrientation(Horizontal);
    setLayout(Vertical);
  } else {
    categoryList->setMinimumSize(100, 0);
    categoryList->setSizePolicy(Fixed, Preferred);
    categoryList->setOrientation(Vertical);
    setLayout(Horizontal);
  }
  // The layout comes first, since updateScroll() measures the box that it sizes.
  applyLayout();
  updateScroll();
}

// Takes the press; the back button acts on its release, in mouseUpEvent().
void Shelf::mouseDownEvent(MouseEvent& e) { e.accept(); }

void Shelf::mouseUpEvent(MouseEvent& e) {
  if(e.button == ButtonBack)
    goBack();
}

// Goes through the bar, whose value signal moves the grid. A positive delta lowers the value and
// so scrolls towards the top.
void Shelf::mouseWheelEvent(MouseEvent& e) { bar->setValue(bar->value() - e.delta); }

// The lines are views rather than copies, so the text behind `name` must outlive them.
std::vector<std::string_view> Shelf::nameLines(const Font& f, std::string_view name, int width) {
  // Wrapped at blanks; a word wider than the tile is broken between characters, so that the
  // raised tile shows the whole name.
  std::vector<std::string_view> lines;
  for(std::string_view line : f.wrap(width, name)) {
    while(f.textSize(line).w > width) {
      size_t cut = 0;
      // Finds the longest prefix that fits. With a width of 80 and characters 30 wide, prefixes of
      // 30 and 60 pass and 90 does not, so the cut falls after the second character. The first
      // character is accepted even if too wide, which guarantees progress, and a character of no
      // width stays with the one before it.
      for(size_t pos = 0; pos < line.size();) {
        const size_t at = pos;
        decodeUtf8(line, pos);
        if(at > 0 && f.textSize(line.substr(0, pos)).w > width && f.textSize(line.substr(at, pos - at)).w > 0)
          break;
        cut = pos;
      }
      // Nothing is left to split off, as with a single character wider than the tile. The line is
      // then kept whole, although it exceeds the width.
      if(cut == 0 || cut >= line.size())
        break;
      lines.push_back(line.substr(0, cut));
      line.remove_prefix(cut);
    }
    lines.push_back(line);
  }
  return lines;
}

// Serves both Item::paintEvent() for resting tiles and the grid's second pass for the raised one.
// A missing item or missing resources leave out the picture; the background and name are still
// drawn.
void Shelf::paintItem(Painter& p, Item& tile) {
  const ProjectItem* it    = itemAt(tile.itemId());
  const Resources*   res   = Resources::instance();
  const Font         f     = Application::font();
  const int          w     = tile.w();
  const int          lh    = f.lineHeight();
  const auto         lines = nameLines(f, tile.name(), w - 4);
  // Grows with the wrapped name: for an 84 pixel tile and 16 pixel lines, one line gives 84 and
  // three give 116.
  const int          bh    = tile.h() + int(lines.size()) * lh - 16;
  // The thumbnail's square ends above the first line of the name.
  const int  side = std::min(64, NameBottom - lh - 4);
  // With 16 pixel lines, `side` is min(64, 82 - 16 - 4) = 62, so the square starts at x = 11 and
  // ends at y = 64, two pixels above the name's first line.
  const Rect thumb{(w - side) / 2, 2, side, side};

  if(tile.isRaised()) {
    p.setBrush(Brush(Resources::palette[Resources::Raised]));
    p.drawRect(0, 0, w, bh);
    p.setBrush(Brush(Resources::palette[Resources::Text]));
  } else {
    tile.style().draw(p, static_cast<Button*>(nullptr), Style::E_Background, tile.widgetState(), Rect{0, 0, w, bh},
                      Style::Extra());
  }

  if(it != nullptr && res != nullptr) {
    const Icon* icon = nullptr;
    switch(it->kind()) {
    case AssetKind::Project:
      icon = &res->file_project;
      break;
    case AssetKind::Folder:
      icon = &res->folder_large;
      break;
    case AssetKind::PaintMesh:
      icon = &res->mesh;
      break;
    case AssetKind::NodeMaterial:
    case AssetKind::NodeMask:
    case AssetKind::NodeFunction:
      if(const Attachment* preview = it->materialPreview(); preview != nullptr && !preview->isEmpty()) {
        const int pw = int(preview->w()), ph = int(preview->h());
        // Masks and functions are mostly dark: a lighter backing keeps their ball visible on the
        // dark tile.
        p.setBrush(Brush(tile.style().colors().border));
        p.drawRect(thumb.x, thumb.y, thumb.w, thumb.h);
        p.setBrush(Brush(*preview, BlendMode::Alpha));
        // Previews are shrunk to the square but not enlarged: in a square of 62, a preview of 128
        // is drawn at 62, and one of 48 keeps its size with 7 pixels around it.
        const int dw = std::min(pw, side), dh = std::min(ph, side);
        p.drawRect(thumb.x + (side - dw) / 2, thumb.y + (side - dh) / 2, dw, dh, 0.f, 0.f, float(pw), float(ph));
      } else {
        icon = &res->smaterial;
      }
      break;
    case AssetKind::Image:
    case AssetKind::Environment:
      // Without a filled texture the square stays empty; there is no substitute icon as there is
      // for materials.
      if(const auto* tex = it->content<Texture2d>(); tex != nullptr && !tex->isEmpty()) {
        p.setBrush(Brush(*tex, BlendMode::NoBlend));
        p.drawRect(thumb.x, thumb.y, thumb.w, thumb.h);
      }
      break;
    default:
      icon = &res->file_large;
      break;
    }
    if(icon != nullptr) {
      // The sprite may differ in size from the one asked for, so it is centred by its own width
      // and height.
      const Sprite& s = icon->sprite(side, side);
      p.setBrush(Brush(s));
      p.drawRect(thumb.x + (side - int(s.w())) / 2, thumb.y + (side - int(s.h())) / 2, int(s.w()), int(s.h()));
    }
  }

  p.setFont(f);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  // The first line box ends at NameBottom, inside the tile. A resting tile shows one line,
  // ending in "…" when the name is longer (the whole name is its tooltip); the raised one shows
  // every line of the name below it.
  if(tile.isRaised()) {
    for(size_t i = 0; i < lines.size(); ++i)
      p.drawTextLine(Rect{2, NameBottom - lh + int(i) * lh, w - 4, lh}, lines[i], Painter::AlignCenter);
    return;
  }
  // Only drawing tells whether the name was cut, so the tooltip is updated here; a name that fits
  // gets an empty one.
  const bool cut = p.drawTextLine(Rect{2, NameBottom - lh, w - 4, lh}, tile.name(), Painter::AlignCenter);
  tile.setToolTip(cut ? std::string_view(tile.name()) : std::string_view());
}

// Tiles

Shelf::Item::Item(uint64_t id, bool kindMode) : ProjectItemView(id), kindMode(kindMode) {
  setSizeHint(TileWidth, TileHeight);
  setMinimumSize(TileWidth, TileHeight);
  // layoutTiles() moves tiles without sizing them and reads their actual size, so it must be set
  // here.
  resize(TileWidth, TileHeight);
  refreshName();
}

Shelf::Item::~Item() {
  // A null grid means the grid has already let go of the tile. Otherwise its lists would keep a
  // pointer to a destroyed widget.
  if(grid != nullptr)
    grid->forget(this);
}

void Shelf::Item::reuseFor(uint64_t id, bool kind) {
  // The base takes the new id first, because refreshName() looks the item up through itemId().
  ProjectItemView::reuseFor(id);
  kindMode = kind;
  refreshName();
}

void Shelf::Item::refreshName() {
  const ProjectItem* it = itemAt(itemId());
  // The item is gone: the tile keeps the name it last showed and loses only its object name.
  if(it == nullptr) {
    setObjectName({});
    return;
  }
  const std::string next = kindMode ? it->displayName() : it->name();
  if(next != name())
    setName(next);
  setObjectName("tile:" + next);
}

void Shelf::Item::paintEvent(PaintEvent& e) {
  // The grid draws a raised tile over its neighbours.
  if(isRaised())
    return;
  Painter p(e);
  Shelf::paintItem(p, *this);
}

// The grid

Shelf::Central::Central(Shelf& owner) : shelf(owner) {
  setMargins(4);
  setLayout(new Layout());
}

// The tiles are cut off from the grid here, or each destructor would call forget() on vectors that
// no longer exist.
Shelf::Central::~Central() {
  setBusy(true);
  // The tiles go after the list, with the widget's children.
  for(Item* t : items)
    t->grid = nullptr;
  for(Item* t : spare)
    t->grid = nullptr;
}

void Shelf::Central::Layout::applyLayout() { static_cast<Central*>(owner())->layoutTiles(); }

void Shelf::Central::clearTiles() {
  // The earlier state is restored at the end, since rebuildItems() calls this with the flag
  // already set and needs it to stay set.
  const bool wasBusy = busy;
  busy               = true;
  // Empties `spare` and resets `spareTaken`, so that the list afterwards holds only tiles set
  // aside by this call.
  dropSpareTiles();
  std::vector<Item*> held;
  for(Item* t : items) {
    if(t->owner() != this) {
      // Lifted by a drag: it goes with the drag's layer.
      t->grid = nullptr;
    } else if(t->isHeld()) {
      // Pressed: the gesture ends with the tile.
      t->grid = nullptr;
      // Collected and removed after the loop, when `items` is empty and nothing walks it any more.
      held.push_back(t);
    } else {
      if(t->isHovered() || t->hasFocus() || t->isPressed()) {
        // The window's hover, focus and grab leave it, as they would leave a removed tile.
        t->setVisible(false);
        t->setVisible(true);
      }
      spare.push_back(t);
    }
  }
  items.clear();
  removeWidgets(held);
  busy = wasBusy;
}

Shelf::Item* Shelf::Central::takeSpareTile(uint64_t id, bool kindMode) {
  // Tiles are handed out from the front and stay in `spare` as well; `spareTaken` marks the border
  // between those back in use and those still free.
  if(spareTaken == spare.size())
    return nullptr;
  Item* tile = spare[spareTaken++];
  tile->reuseFor(id, kindMode);
  items.push_back(tile);
  return tile;
}

void Shelf::Central::dropSpareTiles() {
  // Only the part behind the border is destroyed: with 50 spare tiles and 30 taken, the last 20
  // go.
  const std::span<Item* const> unused(spare.data() + spareTaken, spare.size() - spareTaken);
  // Must come before the removal: ~Item() would otherwise call forget(), which erases from `spare`
  // in the middle of this.
  for(Item* t : unused)
    t->grid = nullptr;
  const bool wasBusy = busy;
  busy               = true;
  removeWidgets(std::vector<Item*>(unused.begin(), unused.end()));
  busy = wasBusy;
  spare.clear();
  spareTaken = 0;
}

void Shelf::Central::addTile(Item* tile) {
  addWidget(tile);
  items.push_back(tile);
  // Lets the tile report its own destruction. Recycled tiles keep this link and do not pass
  // through here again.
  tile->grid = this;
}

void Shelf::Central::forget(const Item* tile) {
  items.erase(std::remove(items.begin(), items.end(), tile), items.end());
  if(const auto at = std::find(spare.begin(), spare.end(), tile); at != spare.end()) {
    // Keeps the border in place: with 5 tiles taken, erasing index 2 lowers the count to 4, while
    // erasing index 7 leaves it at 5.
    if(size_t(at - spare.begin()) < spareTaken)
      --spareTaken;
    spare.erase(at);
  }
  // Only a repaint: the other tiles keep their places until the next layout.
  update();
}

void Shelf::Central::layoutTiles() {
  // Stops layouts during a rebuild and also re-entry, as the resize() below can lead back here
  // through resizeEvent().
  if(busy)
    return;
  busy             = true;
  const Margin m   = margins();
  const int    s   = spacing();
  const int    wid = w();
  int          x = m.left, y = m.top, rowHeight = 0;
  bool         rowUsed = false;
  for(Item* t : items) {
    const int tw = t->w(), th = t->h();
    // With a width of 200, margins and spacing of 4 and tiles of 84, tiles land at x = 4 and 92; a
    // third would need 180 + 84 + 4 = 268, so it wraps to y = 92. `rowUsed` lets a tile wider than
    // the grid still occupy a row of its own.
    if(rowUsed && x + tw + m.right > wid) {
      x = m.left;
      y += rowHeight + s;
      rowHeight = 0;
      rowUsed   = false;
    }
    t->setPosition(x, y);
    x += tw + s;
    rowHeight = std::max(rowHeight, th);
    rowUsed   = true;
  }
  resize(wid, y + rowHeight);
  busy = false;
}

void Shelf::Central::resizeEvent(SizeEvent&) { layoutTiles(); }

void Shelf::Central::dispatchPaintEvent(PaintEvent& e) {
  paintEvent(e);
  paintNested(e);
  // The raised tile again, above its neighbours, so that its whole name shows. It may spill out
  // of the grid, but not out of the shelf's area below the box's corner.
  const Point boxCorner = shelf.box().mapToRoot(Point{0, 0});
  const Point gridInWin = mapToRoot(Point{0, 0});
  // The window's origin in the coordinates of the image being painted. If the grid is at y = 50 in
  // the window and painted at y = 30, this gives -20, and a box corner at y = 90 then maps to 70.
  const Point origin0{e.origin().x - gridInWin.x, e.origin().y - gridInWin.y};
  const Rect  area{boxCorner.x + origin0.x, boxCorner.y + origin0.y, shelf.w(), shelf.h()};
  for(Item* t : items) {
    if(!t->isVisible() || !t->isRaised())
      continue;
    const Point at{e.origin().x + t->x(), e.origin().y + t->y()};
    PaintEvent  te(e.image(), e.atlas(), at, area, t->size(), e.font());
    Painter     p(te);
    Shelf::paintItem(p, *t);
  }
}

// The box

void Shelf::Box::resizeEvent(SizeEvent&) { shelf.updateScroll(); }

void Shelf::Box::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Dark]));
  // Covers the whole box, including the part below a grid that is shorter than it.
  p.drawRect(0, 0, w(), h());
}

// Category rows and the path strip

Shelf::Row::Row(Shelf& shelf, int32_t index) : shelf(shelf), index(index) {
  // The index is both a position in `titles` and a Category value, so the titles must stay in the
  // order of the enum.
  setText(Delegate::titles[size_t(index)]);
  setObjectName("category:" + std::string(Delegate::titles[size_t(index)]));
  setFont(panelFont());
  setButtonType(WidgetState::T_FlatButton);
  // Written with `this->` because the constructor's parameters hide the members of the same name,
  // and the lambda captures only `this`.
  onClick.connect([this] { this->shelf.setCategory(this->index); });
}

void Shelf::Row::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  // Compared at each paint, so a repaint is enough to move the frame when the category changes.
  if(shelf.category() != index)
    return;
  Painter p(e);
  drawAccentFrame(p, w(), h());
}

Widget* Shelf::Delegate::createView(size_t position) { return new Row(shelf, int32_t(position)); }

Widget* Shelf::Delegate::update(Widget* w, size_t, Role) {
  // The rows stay; only the frame of the current one moves.
  w->update();
  return w;
}

// The name is read once, on creation, so a changed path needs new items, which refreshPathStrip()
// asks for. An index past the end gives an empty label.
Shelf::PathItem::PathItem(Shelf& shelf, size_t index) : shelf(shelf), index(index) {
  setText(index < shelf.path().size() ? shelf.path()[index].name() : std::string());
  setObjectName("path:" + text());
  setFont(panelFont());
  setButtonType(WidgetState::T_FlatButton);
  setSizePolicy(Fixed, Fixed);
  onClick.connect([this] { this->shelf.goUpTo(this->index); });
}

// Read from the live path, so the strip must be told whenever `folders` changes; validatePath()
// sees to that.
size_t Shelf::PathDelegate::size() const { return shelf.path().size(); }

Widget* Shelf::PathDelegate::createView(size_t position) { return new PathItem(shelf, position); }
