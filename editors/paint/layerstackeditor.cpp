/*
 * Shows the layer tree of one texture set as a list of rows and reports what the user does there
 * through signals, without writing to the document itself. rebuildRows walks the tree depth first
 * and gives each layer a flat index that also counts the layers hidden in collapsed folders; rows,
 * miniatures and name fields keep this index and look the layer up when they need it. The
 * selection of layer, effect and mask mode lives in the panel, and clampSelection fits it to the
 * layers that exist. The panel paints the folder lines itself, behind rows that have no
 * background.
 */
#include "editors/paint/layerstackeditor.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/workspace.h"
#include "editors/paint/blendedit.h"
#include "gpu/resources.h"
#include "paint/foldereffect.h"
#include "paint/layerthumbnail.h"
#include "paint/nodeeffect.h"
#include "paint/textureset.h"
#include "platform/core/log.h"
#include "platform/ui/combobox.h"
#include "platform/ui/layout.h"
#include "platform/ui/menu.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "ui/widgets/droppeditem.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/projectitemview.h"

#include <algorithm>

using namespace Tempest;

namespace {

const Color Accent   = Resources::palette[Resources::Accent];
const Color LineGrey = Resources::palette[Resources::Border];

// Geometry of a row's header, shared by the rows and the folder lines drawn between them.
constexpr int HeaderHeight = 40;
// Equal to the width of the eye button and the miniatures, so each level of nesting shifts a row
// by exactly one of them.
constexpr int IndentStep   = 27;
// Where a folder's line to its children runs in the rows, right of the indentation.
constexpr int FolderLineX = 44;
constexpr int BarHeight   = 27;
// The blend editor's two lines, at most 100 wide.
constexpr int BlendWidth  = 100;
constexpr int BlendHeight = 2 * BlendEdit::LineHeight;
// Below this panel width a row cannot hold its eye, thumbnails, a readable name (80 pixels) and
// the blend editor side by side: the blend editor goes under the name.
constexpr int OneLineRowWidth = 4 + 3 * 27 + 80 + BlendWidth + 5 * 2;

// May be null, so callers test it before they read a font or an icon.
const Resources* resources() { return Resources::instance(); }

// Taking a pointer to the member lets callers name an icon without touching an instance that may
// not exist; the result is then an empty icon.
Icon iconOf(Icon Resources::*icon) {
  const Resources* res = resources();
  return res != nullptr ? res->*icon : Icon();
}

// The position in this list is the channel number: the combo box passes its item index to
// setChannel, which reads channels at that index. A changed order would show and edit the blend of
// another channel.
const char* const ChannelNames[] = {"Albedo",  "Normal",       "Metallic", "Roughness",
                                    "Ambient", "Displacement", "Emmission"};

// The item a dropped widget stands for, when it is a tile of the asset browser.
std::optional<ProjectItem> dropped(const DropOverEvent& e) { return droppedItem(e.widget()); }

// Calls fn whenever the workers deliver results, for as long as the returned connection is kept.
Tempest::ScopedConnection onDelivered(std::function<void()> fn) {
  // Without a registry the caller gets an empty connection, which it can keep like a real one.
  ItemRegistry* reg = ItemRegistry::instance();
  return reg != nullptr ? reg->onResultsDelivered.connectScoped(std::move(fn)) : Tempest::ScopedConnection();
}

// The lower limit wins when the limits cross, a case std::clamp leaves undefined: clampTo(50, 40,
// 30) gives 40.
int clampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

bool fixedWidth(const Widget& c) { return c.sizePolicy().typeH == Fixed; }

// The width a child claims in a line: its hint within its limits when fixed, else its minimum.
int claimedWidth(const Widget& c) {
  // A flexible child counts with its minimum, so a line is judged to fit as soon as its flexible
  // children could shrink into it.
  return fixedWidth(c) ? clampTo(c.sizeHint().w, c.minSize().w, c.maxSize().w) : c.minSize().w;
}

// Places children side by side from (x, y): fixed ones at their hint within their limits, the
// others sharing what is left of `width`; each as high as `height` unless fixed vertically.
void placeLine(const std::vector<Widget*>& line, int x, int y, int width, int height, int spacing) {
  // First pass: add up the fixed widths and count the flexible children, which the second pass
  // needs for dividing the remainder.
  int fixed = 0, preferred = 0;
  for(const Widget* c : line)
    fixedWidth(*c) ? void(fixed += claimedWidth(*c)) : void(++preferred);
  // In a width of 200 with two fixed children of 27, two flexible ones and a spacing of 5, the
  // rest is 200 - 54 - 15 = 131. The first flexible child gets 65 and the last one gets the 66
  // still left, so rounding leaves no gap at the right.
  const int rest = std::max(0, width - fixed - spacing * std::max(int(line.size()) - 1, 0));
  int       left = rest, seen = 0;
  for(Widget* c : line) {
    int cw = claimedWidth(*c);
    if(!fixedWidth(*c)) {
      cw   = clampTo(++seen == preferred ? left : rest / preferred, c->minSize().w, c->maxSize().w);
      // What is subtracted is the clamped width, so a child held at its minimum or maximum changes
      // what remains for the last one. The division above cannot be by zero, as it is reached only
      // for a flexible child and those were counted.
      left = std::max(left - cw, 0);
    }
    const int ch = c->sizePolicy().typeV == Fixed ? clampTo(c->sizeHint().h, c->minSize().h, c->maxSize().h)
                                                  : clampTo(height, c->minSize().h, c->maxSize().h);
    c->setGeometry(x, y, cw, ch);
    x += cw + spacing;
  }
}

// Hidden children take no place in a line, which is how a folder's button and a layer's miniature
// can share one spot. The exception is for a child that the caller places itself.
std::vector<Widget*> visibleChildren(Widget& owner, const Widget* except = nullptr) {
  std::vector<Widget*> out;
  for(size_t i = 0; i < owner.widgetsCount(); ++i)
    if(Widget& c = owner.widget(i); c.isVisible() && &c != except)
      out.push_back(&c);
  return out;
}

// The width the children claim side by side.
int lineWidth(const std::vector<Widget*>& line, int spacing) {
  // There is one gap fewer than there are children; the max keeps an empty line at 0 instead of a
  // negative width.
  int w = spacing * std::max(int(line.size()) - 1, 0);
  for(const Widget* c : line)
    w += claimedWidth(*c);
  return w;
}

// The toolbar's children in lines of `width`. All on one line when they fit; else the buttons
// keep the first line, the last one at its right end, and the channel box takes the second, so
// that no button stands alone on a line; in a dock too narrow for that, left to right while
// they fit, then on the next line, so that every button still shows.
std::vector<std::vector<Widget*>> toolbarLines(Widget& bar, int width) {
  const std::vector<Widget*> shown = visibleChildren(bar);
  if(lineWidth(shown, bar.spacing()) <= width)
    return {shown};
  std::vector<Widget*> buttons, boxes;
  for(Widget* c : shown)
    (dynamic_cast<ComboBox*>(c) != nullptr ? boxes : buttons).push_back(c);
  if(!boxes.empty() && lineWidth(buttons, bar.spacing()) <= width && lineWidth(boxes, bar.spacing()) <= width)
    return {buttons, boxes};

  // Starts with one empty line, so even a bar without visible children has a line and
  // toolbarHeight has at least 1 to count.
  std::vector<std::vector<Widget*>> lines(1);
  int                               used = 0;
  for(Widget* c : shown) {
    const int need = claimedWidth(*c) + (lines.back().empty() ? 0 : bar.spacing());
    // A child on an empty line is accepted whatever its width, otherwise one wider than the bar
    // would open new lines for nothing. At width 60 with a spacing of 1, two children of 27 use
    // 55, and a third would need 83 and wraps.
    if(!lines.back().empty() && used + need > width) {
      lines.emplace_back();
      used = claimedWidth(*c);
    } else {
      used += need;
    }
    lines.back().push_back(c);
  }
  return lines;
}

int toolbarHeight(Widget& bar, int width) {
  const int n = int(toolbarLines(bar, width).size());
  // Two lines with a spacing of 1 give 2 * 27 + 1 = 55 pixels.
  return n * BarHeight + (n - 1) * bar.spacing();
}

// Breaks the children into lines with the same function that toolbarHeight uses, so the height
// reserved in resizeEvent matches the lines placed here.
class ToolbarLayout : public Layout {
  public:
    void applyLayout() override {
      Widget& bar = *owner();
      int     y   = 0;
      for(const auto& line : toolbarLines(bar, bar.w())) {
        placeLine(line, 0, y, bar.w(), BarHeight, bar.spacing());
        y += BarHeight + bar.spacing();
      }
    }
};

// A narrow row's header: the eye, indentation, thumbnails and name on the 40-pixel line, and the
// blend editor under the mask thumbnail and the name, clear of the folder lines to its left.
class TwoLineHeaderLayout : public Layout {
  public:
    // Keeps references to two children of the header it lays out, so both must exist before it is
    // made and stay as long as it is in use.
    TwoLineHeaderLayout(const Widget& under, Widget& below, uint32_t depth)
      : under(under), below(below), depth(depth) {}
    void applyLayout() override {
      Widget& head = *owner();
      // The first line has to be placed before the blend editor, because the position of the
      // thumbnail it sets is read just below.
      placeLine(visibleChildren(head, &below), 0, 0, head.w(), HeaderHeight, head.spacing());
      // Under the thumbnail, or further left when the row is too narrow for the whole editor
      // there, but right of the folder lines that pass down the left of a nested row.
      const int lines = depth > 0 ? IndentStep * int(depth - 1) + FolderLineX + 4 : 0;
      // In a header 150 wide at depth 2, the whole editor would have to start at 150 - 100 = 50,
      // but the folder lines reach to 27 + 44 + 4 = 75. It starts at 75 and is narrowed to the 75
      // pixels that are left.
      const int x     = std::max(std::min(under.x(), head.w() - BlendWidth), lines);
      below.setGeometry(x, HeaderHeight + head.spacing(), std::min(BlendWidth, head.w() - x), BlendHeight);
    }

  private:
    const Widget& under;
    Widget&       below;
    uint32_t      depth;
};

}

// ---------------------------------------------------------------------------------------------
// The panel

LayerStackEditor::LayerStackEditor() {
  setLayout(Vertical);
  setMargins(0);
  setSpacing(0);
  tools = &addWidget(createToolbar());

  view = &addWidget(new ListView(Vertical));
  view->setObjectName("layer-list");
  view->setMargins(0);
  view->setSpacing(0);
  view->centralWidget().setSpacing(0);
  // The delegate is kept by pointer because it also holds the list of flat indices, which rowOf
  // and rebuildRows use directly.
  delegate = &view->setDelegate(new Delegate(*this));
}

LayerStackEditor::~LayerStackEditor() = default;

Widget* LayerStackEditor::createToolbar() {
  auto* bar = new Widget();
  bar->setLayout(new ToolbarLayout());
  bar->setMargins(0);
  // One pixel between the buttons: the six of them then share a line of the default dock.
  bar->setSpacing(1);
  bar->setMinimumSize(0, BarHeight);
  bar->setMaximumSize(maxSize().w, BarHeight);

  // The click handler captures a reference to a signal that is a member of the panel, not to a
  // local of this function, so it remains valid after the toolbar has been built.
  auto button = [&](Icon Resources::*icon, Signal<void()>& signal, const char* name) {
    Button* b = makeIconButton(iconOf(icon));
    b->setObjectName(name);
    b->onClick.connect([this, &signal] { toolbarAction(signal); });
    bar->addWidget(b);
  };
  button(&Resources::add_paint, onAddPaintLayer, "add-paint-layer");
  button(&Resources::add_fill, onAddFillLayer, "add-fill-layer");
  button(&Resources::add_group, onAddFolderLayer, "add-folder-layer");
  button(&Resources::up_arrow, onMoveLayerUp, "move-layer-up");
  button(&Resources::down_arrow, onMoveLayerDown, "move-layer-down");

  channels = &bar->addWidget(new ComboBox());
  channels->setObjectName("layer-channel");
  channels->setItems(std::vector<std::string>(std::begin(ChannelNames), std::end(ChannelNames)));
  // At least 120 wide, and wide enough for "Displacement".
  channels->setMinimumSize(std::max(120, channels->fittingWidth()), 27);
  channels->setSizePolicy(Fixed);
  // The connection is made after the items are set, so filling the box does not reach setChannel,
  // which walks a list view that the constructor has not created yet.
  channels->onSelectionChanged.connect([this](size_t i) { setChannel(uint8_t(i)); });

  // An empty flexible widget takes up the free width of the line and so pushes the delete button
  // to the right end.
  bar->addWidget(new Widget());
  button(&Resources::remove, onDeleteLayer, "delete-layer");
  return bar;
}

// The number of toolbar lines depends on the width, so the height is worked out again here and set
// only when it differs. Rows turn narrow below 4 + 81 + 80 + 100 + 10 = 275 pixels. A row chooses
// its header layout in its constructor, so crossing that width means making the rows again.
void LayerStackEditor::resizeEvent(SizeEvent&) {
  const int barH = toolbarHeight(*tools, w());
  if(tools->minSize().h != barH) {
    tools->setMinimumSize(0, barH);
    tools->setMaximumSize(tools->maxSize().w, barH);
  }
  const bool narrow = w() < OneLineRowWidth;
  if(narrow != narrowRows) {
    narrowRows = narrow;
    rebuildRows();
  }
}

// Without a texture set there is nothing to act on and the click is dropped. Otherwise the rows
// are rebuilt after the signal has returned, so they show what its receivers changed.
void LayerStackEditor::toolbarAction(Signal<void()>& signal) {
  if(shown == nullptr)
    return;
  signal();
  rebuildRows();
}

// Null is allowed and empties the list. The selection is clamped before the rows are made, because
// each row asks for the current layer to decide whether it lists effects, and listeners hear of
// the change when both are done.
void LayerStackEditor::setTextureSet(Paint::TextureSet* s, uint64_t index) {
  if(s == shown)
    return;
  shown = s;
  set   = index;
  clampSelection();
  rebuildRows();
  onSelectionChanged();
}

// Only the pointer is kept, and the miniatures read it whenever they paint, so the set must live
// until another one or null is passed.
void LayerStackEditor::setPreviews(const PreviewSet* p) {
  thumbnails = p;
  update();
}

// Only the current layer's row lists effects. The old row is therefore refreshed to drop its list
// and the new one to build it, which changes the heights of both. Listeners are told even when the
// index stays the same.
void LayerStackEditor::setCurrentLayer(uint64_t flat) {
  const uint64_t previous = layer;
  layer                   = flat;
  clampSelection();
  refreshRow(previous);
  if(layer != previous)
    refreshRow(layer);
  update();
  onSelectionChanged();
}

// Takes the index as given, while the setters for the layer and the mask mode clamp it; when all
// three change, this one is called last.
void LayerStackEditor::setCurrentEffect(uint64_t e) {
  effect = e;
  update();
  onSelectionChanged();
}

// Asking for mask mode on a layer without an enabled mask ends with the mode off, because
// clampSelection resets it. The row is refreshed since its list switches between masks and
// effects.
void LayerStackEditor::setEditMask(bool m) {
  mask = m ? 1 : 0;
  clampSelection();
  refreshRow(layer);
  update();
  onSelectionChanged();
}

void LayerStackEditor::setChannel(uint8_t c) {
  if(c >= ChannelCount)
    return;
  shownChannel = c;
  // The comparison stops a loop: if setting the index makes the box emit its signal, the nested
  // call finds the index already equal.
  if(channels->currentIndex() != c)
    channels->setCurrentIndex(c);
  // Gives the existing blend editors the values of the new channel in place, so no row has to be
  // made again.
  for(size_t i = 0; i < view->rowsCount(); ++i)
    if(auto* r = dynamic_cast<Row*>(&view->row(i)); r != nullptr && shown != nullptr)
      if(const Paint::Layer* l = shown->layerAt(r->flatIndex()))
        r->blendEdit().setValue(l->channels[c]);
}

void LayerStackEditor::refreshRow(uint64_t flat) {
  if(Row* r = rowOf(flat))
    r->refresh();
}

Paint::EffectAddress LayerStackEditor::selection() const { return Paint::EffectAddress{set, layer, effect, mask}; }

const std::vector<uint64_t>& LayerStackEditor::rows() const { return delegate->rows; }

// Translates a flat index into a row position, which differ as soon as a folder is collapsed. Null
// means the layer has no row, or that the view has not yet made as many rows as the delegate
// lists.
LayerStackEditor::Row* LayerStackEditor::rowOf(uint64_t flat) const {
  const auto& r  = delegate->rows;
  const auto  it = std::find(r.begin(), r.end(), flat);
  if(it == r.end() || size_t(it - r.begin()) >= view->rowsCount())
    return nullptr;
  return dynamic_cast<Row*>(&view->row(size_t(it - r.begin())));
}

namespace {

// Appends the flat indices of the children that have rows, with the layer and its depth; the
// counter runs over every child.
void collectRows(const std::vector<Paint::Layer>& children, bool visible, uint32_t depth, uint64_t& counter,
                 std::vector<uint64_t>& out, std::vector<LayerStackEditor::Delegate::Found>& found) {
  for(const Paint::Layer& child : children) {
    if(visible) {
      out.push_back(counter);
      found.push_back({&child, depth});
    }
    // Counted for hidden children too, so the numbers agree with layerAt. With a collapsed folder
    // at 0 holding layers 1 and 2, and a layer after it, the rows are 0 and 3.
    ++counter;
    if(const Paint::FolderEffect* f = child.folder())
      collectRows(f->children, visible && f->collapsed == 0, depth + 1, counter, out, found);
  }
}

}

// Making rows destroys the old ones, and the focus they lose can call back into this function.
// Such a nested call only leaves a note, and the loop then runs once more with the newest state
// instead of replacing rows that are just being made.
void LayerStackEditor::rebuildRows() {
  if(rebuilding) {
    rebuildAgain = true;
    return;
  }
  rebuilding = true;
  std::optional<NameEdit::Session> open;
  // The session is copied out before the rows go, as the open name field is destroyed with its
  // row.
  if(const NameEdit* field = openNameField())
    open = field->session();
  do {
    rebuildAgain = false;
    auto& out    = delegate->rows;
    auto& found  = delegate->found;
    out.clear();
    found.clear();
    if(shown != nullptr) {
      uint64_t counter = 0;
      collectRows(shown->layers, true, 0, counter, out, found);
    }
    // The rows are made now, while the layers found are those of the tree.
    delegate->walked = true;
    // While this is set, the field's loss of focus is not taken as the end of a rename, so a
    // half-typed name is not committed just because the rows are replaced.
    carryingName     = open.has_value();
    view->invalidateView();
    carryingName     = false;
    delegate->walked = false;
    // These pointers lead into the layer vectors and could dangle after the next edit, so they are
    // dropped as soon as the rows exist.
    found.clear();
  } while(rebuildAgain);
  rebuilding = false;

  if(!open)
    return;
  // The layer may have moved, so its key decides which row gets the field back. The old index
  // serves only a session without a key. If the layer is gone or has no row now, the typed text is
  // dropped.
  const std::optional<uint64_t> flat = open->layer != nullptr ? flatIndexOf(open->layer) : open->flat;
  if(Row* r = flat ? rowOf(*flat) : nullptr)
    r->nameEdit().resume(*open);
}

// The key is compared by address and not dereferenced, so a key whose layer was deleted is
// harmless to pass and usually finds nothing.
std::optional<uint64_t> LayerStackEditor::flatIndexOf(const Paint::Effect* key) const {
  if(shown == nullptr)
    return std::nullopt;
  const uint64_t count = shown->layerCount();
  for(uint64_t f = 0; f < count; ++f)
    if(const Paint::Layer* l = shown->layerAt(f);
       l != nullptr && !l->effects.empty() && l->effects.front().get() == key)
      return f;
  return std::nullopt;
}

// Focus is the sign that a field is open, so there is no separate flag to keep in step with it.
LayerStackEditor::NameEdit* LayerStackEditor::openNameField() const {
  for(size_t i = 0; i < view->rowsCount(); ++i)
    if(auto* r = dynamic_cast<Row*>(&view->row(i)); r != nullptr && r->nameEdit().hasFocus())
      return &r->nameEdit();
  return nullptr;
}

// The order matters: the layer decides whether mask mode is possible, and the mode decides which
// list limits the effect. With 2 masks, effect 4 becomes 1; with an empty list it becomes 0.
// Without a texture set or layers, the old values stay.
void LayerStackEditor::clampSelection() {
  if(shown == nullptr)
    return;
  const uint64_t count = shown->layerCount();
  if(count == 0)
    return;
  layer                 = std::min(layer, count - 1);
  const Paint::Layer* l = shown->layerAt(layer);
  if(l == nullptr)
    return;
  if(l->maskEnabled == 0)
    mask = 0;
  const size_t n = mask != 0 ? l->masks.size() : l->effects.size();
  if(n == 0)
    effect = 0;
  else if(effect >= n)
    effect = n - 1;
}

void LayerStackEditor::paintEvent(PaintEvent& e) {
  if(shown == nullptr)
    return;
  Painter     p(e);
  // The difference between the two root positions is where the scrolled content of the list begins
  // in the panel, so the lines move along with the rows.
  const Point origin = view->centralWidget().mapToRoot(Point{0, 0}) - mapToRoot(Point{0, 0});
  // Set before the translation because the view's rectangle is in panel coordinates; it keeps
  // scrolled lines off the toolbar.
  p.setScissor(view->x(), view->y(), view->w(), view->h());
  p.translate(float(origin.x), float(origin.y));
  p.setPen(Pen(LineGrey, BlendMode::Alpha, 1.f));

  // Counts rows in the order in which collectRows made them. Both walks must skip the children of
  // collapsed folders alike, or the lines would point at the wrong rows.
  size_t row = 0;
  for(const Paint::Layer& top : shown->layers) {
    const size_t folderRow = row;
    ++row;
    const Paint::FolderEffect* f = top.folder();
    if(f != nullptr && f->collapsed == 0 && folderRow < view->rowsCount())
      paintFolderLines(p, f->children, 1, row, view->row(folderRow));
  }
}

// The row counter is shared through all levels: on return it stands at the first row after this
// subtree. The early return covers a view that has fewer rows than the tree calls for.
void LayerStackEditor::paintFolderLines(Painter& p, const std::vector<Paint::Layer>& children, int depth, size_t& row,
                                        const Widget& folderRow) const {
  for(size_t i = 0; i < children.size(); ++i) {
    if(row >= view->rowsCount())
      return;
    const Widget& r = view->row(row);
    // At depth 1 with a margin of 2, x is 27 + 2 + 44 = 73, and the short line runs from there
    // left to 46, below the parent folder's button. The vertical line at 46 is drawn once, at the
    // last child, and passes all its siblings on the way.
    const int     x = IndentStep * depth + r.margins().left + FolderLineX;
    const int     y = r.y() + r.margins().top + HeaderHeight / 2;
    p.drawLine(x, y, x - IndentStep, y);
    // From the middle of the folder's own line, which is the middle of its row unless the
    // row also shows effect rows or the blend editor below that line.
    if(i + 1 == children.size())
      p.drawLine(x - IndentStep, folderRow.y() + folderRow.margins().top + HeaderHeight / 2, x - IndentStep, y);
    ++row;
    const Paint::FolderEffect* f = children[i].folder();
    if(f != nullptr && f->collapsed == 0)
      paintFolderLines(p, f->children, depth + 1, row, r);
  }
}

void LayerStackEditor::dragOver(DropOverEvent& e) { acceptProjectItems(e); }

// A drop beside the rows adds the graph at the end of the stack, for which the layer count is the
// position. All three kinds of graph become a layer here, while a mask or function dropped on a
// row becomes a mask of that layer.
void LayerStackEditor::dropEvent(DropOverEvent& e) {
  const auto item = dropped(e);
  if(!item || shown == nullptr) {
    e.ignore();
    return;
  }
  switch(item->kind()) {
  case AssetKind::NodeMaterial:
  case AssetKind::NodeMask:
  case AssetKind::NodeFunction:
    e.accept();
    onAddMaterialLayer(*item, set, shown->layerCount());
    rebuildRows();
    return;
  default:
    e.ignore();
  }
}

// During rebuildRows the layer and its depth are already known from the walk, which spares a
// search through the tree for each row. At other times those pointers are gone and the row looks
// the layer up by its index.
Widget* LayerStackEditor::Delegate::createView(size_t position) {
  if(position >= rows.size())
    return nullptr;
  if(walked && position < found.size())
    return new Row(owner, rows[position], found[position].layer, found[position].depth);
  return new Row(owner, rows[position]);
}

// ---------------------------------------------------------------------------------------------
// Miniatures

LayerStackEditor::Miniature::Miniature(LayerStackEditor& owner, uint64_t flat, uint8_t kind)
  : owner(owner), flat(flat), what(kind) {
  // The height is the sum of what paintEvent draws: a square of 27, a gap of 4 and a selection bar
  // of 4.
  setMinimumSize(27, 35);
  setSizePolicy(Fixed, Fixed);
  // Thumbnails may depend on results from the workers, so the miniature is painted again when some
  // arrive. The connection is a member and ends with the widget.
  delivered = onDelivered([this] { update(); });
}

// Kind 0 stands for the layer's effects and kind 1 for its mask. The layer is looked up anew on
// each call, because the index may have no layer behind it by now.
bool LayerStackEditor::Miniature::hasContent() const {
  const Paint::TextureSet* s = owner.textureSet();
  const Paint::Layer*      l = s != nullptr ? s->layerAt(flat) : nullptr;
  if(l == nullptr)
    return false;
  return what == 0 ? !l->effects.empty() : l->maskEnabled != 0;
}

void LayerStackEditor::Miniature::paintEvent(PaintEvent& e) {
  if(!hasContent())
    return;
  // Neither lookup can give null here, as hasContent has just made the same ones.
  const Paint::Layer& l = *owner.textureSet()->layerAt(flat);
  const int           s = w();
  Painter             p(e);
  // The grey square shows as a frame one pixel wide, since the thumbnail is drawn 2 pixels smaller
  // and shifted by 1: 25 by 25 inside 27 by 27.
  p.setBrush(Brush(LineGrey));
  p.drawRect(0, 0, s, s);
  p.translate(1.f, 1.f);
  Paint::drawLayerThumbnail(l, p, owner.previews(), s - 2, s - 2, what);
  p.translate(-1.f, -1.f);
  const bool selected = flat == owner.currentLayer() && what == (owner.editMask() ? 1 : 0);
  p.setBrush(Brush(selected ? Accent : LineGrey));
  p.drawRect(0, s + 4, s, 4);
}

// A press on an empty miniature is ignored and so goes on to the row, as does the right button
// that opens the layer menu.
void LayerStackEditor::Miniature::mouseDownEvent(MouseEvent& e) {
  if(e.button != ButtonLeft || !hasContent())
    e.ignore();
}

void LayerStackEditor::Miniature::mouseUpEvent(MouseEvent& e) {
  if(e.button != ButtonLeft)
    return;
  // The layer is selected before the mode, since the mode is checked against the mask of the layer
  // that is current.
  owner.setCurrentLayer(flat);
  owner.setEditMask(what == 1);
}

// ---------------------------------------------------------------------------------------------
// The name field

LayerStackEditor::NameEdit::NameEdit(LayerStackEditor& owner, uint64_t flat) : owner(owner), flat(flat) {
  // Focus by tab only, so a single click selects the layer and it takes a double click, handled in
  // mouseDownEvent, to open the field.
  setFocusPolicy(TabFocus);
  setUndoRedoEnabled(false);
  // Enter commits: the field gives its focus back, which closes the rename.
  onEnter.connect([this](const std::string&) { this->owner.setFocus(true); });
}

// Holds all that a new field needs to go on with the rename, including the name from before the
// edit, with which the commit still has to compare.
LayerStackEditor::NameEdit::Session LayerStackEditor::NameEdit::session() const {
  Session s;
  s.layer    = layerKey;
  s.flat     = flat;
  s.original = original;
  s.text     = text();
  s.anchor   = textModel().anchor();
  s.cursor   = textModel().cursor();
  return s;
}

// The pointer is set just for the duration of setFocus: focusEvent runs inside that call and,
// seeing it, restores the session instead of starting a new edit.
void LayerStackEditor::NameEdit::resume(const Session& s) {
  resuming = &s;
  setFocus(true);
  resuming = nullptr;
}

// On Escape the old text is put back before the focus goes, so focusEvent finds the name unchanged
// and sends no rename.
void LayerStackEditor::NameEdit::keyDownEvent(KeyEvent& e) {
  if(e.key != Event::K_ESCAPE || !hasFocus()) {
    LineEdit::keyDownEvent(e);
    return;
  }
  // The old name back, and the field closes without a rename.
  setText(original);
  owner.setFocus(true);
}

// A closed field draws its text alone, so it looks like a label in the row until it has focus.
void LayerStackEditor::NameEdit::paintEvent(PaintEvent& e) {
  if(hasFocus()) {
    LineEdit::paintEvent(e);
    return;
  }
  Painter p(e);
  style().draw(p, textModel(), Style::E_Text, widgetState(), Rect{0, 0, w(), h()}, Style::Extra(*this));
}

void LayerStackEditor::NameEdit::mouseDownEvent(MouseEvent& e) {
  // Other buttons reach the row (its layer menu).
  if(e.button != ButtonLeft) {
    e.ignore();
    return;
  }
  if(hasFocus()) {
    LineEdit::mouseDownEvent(e);
    return;
  }
  if(e.isDoubleClick())
    setFocus(true);
}

void LayerStackEditor::NameEdit::mouseUpEvent(MouseEvent& e) {
  if(e.button != ButtonLeft) {
    e.ignore();
    return;
  }
  if(hasFocus())
    return;
  // Panel and index are copied to locals because the setters emit signals, and a listener that
  // rebuilds the rows would destroy this field in the middle of the function.
  LayerStackEditor& panel = owner;
  const uint64_t    f     = flat;
  panel.setCurrentLayer(f);
  panel.setEditMask(panel.editMask());
  panel.setFocus(true);
}

// Without focus the mouse must not select text, as the field then serves as a label.
void LayerStackEditor::NameEdit::mouseMoveEvent(MouseEvent& e) {
  if(hasFocus())
    LineEdit::mouseMoveEvent(e);
}

void LayerStackEditor::NameEdit::mouseDragEvent(MouseEvent& e) {
  if(hasFocus())
    LineEdit::mouseDragEvent(e);
}

void LayerStackEditor::NameEdit::focusEvent(FocusEvent& e) {
  LineEdit::focusEvent(e);
  if(e.in()) {
    // A resumed edit keeps its first original name and its cursor. Going on to the code below
    // would take the half-typed text as the original and select all of it.
    if(resuming != nullptr) {
      layerKey = resuming->layer;
      original = resuming->original;
      setText(resuming->text);
      setSelection(resuming->anchor, resuming->cursor);
      return;
    }
    original                     = text();
    const Paint::TextureSet* set = owner.textureSet();
    const Paint::Layer*      l   = set != nullptr ? set->layerAt(flat) : nullptr;
    // The first effect's address identifies the layer if the rows are rebuilt during the edit; a
    // layer without effects leaves the key null, and the flat index is used instead.
    layerKey                     = l != nullptr && !l->effects.empty() ? l->effects.front().get() : nullptr;
    owner.setCurrentLayer(flat);
    selectAll();
    return;
  }
  // Moving the cursor to the end also clears the selection, which a closed field should not show.
  setCursorPosition(text().size());
  update();
  // The row goes with the rows made again; its successor takes the edit over.
  if(owner.carryingName)
    return;
  // The text is copied because the signal's receiver may rebuild the rows and destroy this field.
  // An equal name sends nothing, so opening and leaving the field has no effect.
  const std::string name = text();
  if(name != original)
    owner.onRenameLayer(flat, name);
}

// ---------------------------------------------------------------------------------------------
// Rows

LayerStackEditor::Row::Row(LayerStackEditor& owner, uint64_t flat)
  : Row(owner, flat, owner.textureSet() != nullptr ? owner.textureSet()->layerAt(flat) : nullptr,
        owner.textureSet() != nullptr ? owner.textureSet()->layerDepth(flat) : 0) {}

// The layer pointer is used only while the row is being built and is not stored; later calls go
// through layer(). It may be null, and the row then has neither name nor icons.
LayerStackEditor::Row::Row(LayerStackEditor& owner, uint64_t flat, const Paint::Layer* l, uint32_t depth)
  : owner(owner), flat(flat) {
  setFocusPolicy(ClickFocus);
  setLayout(Vertical);
  setSpacing(0);
  setMargins(Margin(2));

  head = &addWidget(new Widget());
  head->setLayout(Horizontal);
  head->setMargins(0);
  head->setMinimumSize(0, HeaderHeight);
  head->setMaximumSize(head->maxSize().w, HeaderHeight);

  eye = &head->addWidget(new Button());
  eye->setMinimumSize(27, 27);
  // As wide as an icon button, so that the folder lines meet the folder buttons' centres.
  eye->setMaximumSize(27, eye->maxSize().h);
  eye->setMargins(0);
  eye->setSizePolicy(Fixed, Preferred);
  eye->setButtonType(WidgetState::T_FlatButton);
  eye->onClick.connect([this] { toggleVisibility(); });

  auto* hint = &head->addWidget(new FolderHint());
  // At depth 2 this empty widget is 54 wide and moves everything after the eye to the right, while
  // the eyes stay in one column.
  hint->setSizeHint(int(IndentStep * depth), 1);
  hint->setSizePolicy(Fixed, Preferred);

  folderBtn = &head->addWidget(makeIconButton(iconOf(&Resources::folder_open)));
  folderBtn->onClick.connect([this] { toggleCollapsed(); });
  folderBtn->setVisible(l != nullptr && l->folder() != nullptr);

  minis[0] = &head->addWidget(new Miniature(owner, flat, 0));
  // A folder shows its open and close button in the place where other layers show their effect
  // thumbnail.
  minis[0]->setVisible(!folderBtn->isVisible());
  // Stays visible on a layer without a mask and simply paints nothing, so the names line up and
  // the two-line header can take its position as a guide.
  minis[1] = &head->addWidget(new Miniature(owner, flat, 1));

  name  = &head->addWidget(new NameEdit(owner, flat));
  blend = &head->addWidget(new BlendEdit());
  // As wide as its combo and button, so that the name takes the rest of the line.
  blend->setMaximumSize(BlendWidth, blend->maxSize().h);
  if(owner.hasNarrowRows()) {
    // Replaces the horizontal layout once the children exist, as the new one needs references to
    // two of them. The header's height is then raised by the blend editor and one spacing.
    head->setLayout(new TwoLineHeaderLayout(*minis[1], *blend, depth));
    const int h = HeaderHeight + head->spacing() + BlendHeight;
    head->setMinimumSize(0, h);
    head->setMaximumSize(head->maxSize().w, h);
  }
  // The channel is read when the value changes, not when the row is made, so the edit goes to the
  // one chosen in the toolbar at that moment.
  blend->onValueChanged.connect([this](const Paint::Layer::Channel& b, bool final) {
    this->owner.onSetLayerBlend(this->flat, this->owner.channel(), b, final);
  });

  effects = &addWidget(new ListView(Vertical));
  effects->setMargins(0);
  effects->centralWidget().setSpacing(0);
  effects->setDelegate(new EffectDelegate(owner, flat, depth));
  // An effect row copies its title when it is made, so new results need new rows and not just
  // another paint.
  delivered = onDelivered([this] { effects->invalidateView(); });

  refresh(l);
}

const Paint::Layer* LayerStackEditor::Row::layer() const {
  const Paint::TextureSet* s = owner.textureSet();
  return s != nullptr ? s->layerAt(flat) : nullptr;
}

void LayerStackEditor::Row::refresh() { refresh(layer()); }

void LayerStackEditor::Row::refresh(const Paint::Layer* l) {
  if(l != nullptr) {
    // An open field keeps what is typed in it: the document has the name until the commit.
    if(!name->hasFocus())
      name->setText(l->name);
    setObjectName("layer:" + l->name);
    eye->setObjectName("layer-eye:" + l->name);
    name->setObjectName("layer-name:" + l->name);
    blend->opacityButton().setObjectName("layer-opacity:" + l->name);
    eye->setIcon(iconOf(l->hidden != 0 ? &Resources::visibility_off : &Resources::visibility_on));
    blend->setValue(l->channels[owner.channel()]);
    if(const Paint::FolderEffect* f = l->folder())
      folderBtn->setIcon(iconOf(f->collapsed != 0 ? &Resources::folder : &Resources::folder_open));
  }
  // The effect rows are made and laid out right here, because the size hints read below must
  // already include them.
  effects->invalidateView();
  effects->centralWidget().applyLayout();

  const Widget& list    = effects->centralWidget();
  int           h       = std::max(head->sizeHint().h, head->minSize().h);
  const int     content = std::max(list.sizeHint().h, list.minSize().h);
  // An empty list is hidden, so that it adds neither height nor spacing. With three effect rows of
  // 16 and no spacing, a header of 40 grows to 88.
  effects->setVisible(content > 0);
  if(content > 0)
    h += spacing() + content;
  setSizeHint(Size{0, h}, margins());
  // The minimum and maximum height are both the hint, which keeps the list from stretching or
  // squeezing a row.
  setMinimumSize(sizeHint());
  setMaximumSize(maxSize().w, sizeHint().h);
  update();
}

void LayerStackEditor::Row::toggleVisibility() {
  const Paint::Layer* l = layer();
  if(l == nullptr)
    return;
  const Paint::FolderEffect* f = l->folder();
  // The signal carries both states, so the one not being toggled is sent as it is. A hidden layer
  // gives true for visible, which is the flip.
  owner.onSetLayerState(flat, l->hidden != 0, f != nullptr && f->collapsed != 0);
  refresh();
}

void LayerStackEditor::Row::toggleCollapsed() {
  const Paint::Layer* l = layer();
  if(l == nullptr || l->folder() == nullptr)
    return;
  // The reverse of toggleVisibility: visible is sent unchanged, and an open folder gives true for
  // collapsed.
  owner.onSetLayerState(flat, l->hidden == 0, l->folder()->collapsed == 0);
  refresh();
  // Rows of children appear or vanish, so a refresh of this one is not enough. It must remain the
  // last statement, because this row is replaced along with the others.
  owner.rebuildRows();
}

void LayerStackEditor::Row::paintEvent(PaintEvent& e) {
  // No background: the folder lines of the panel show between the row's widgets.
  if(flat != owner.currentLayer())
    return;
  Painter p(e);
  p.setPen(Pen(Accent, BlendMode::Alpha, 1.f));
  // The frame is drawn inside the widget's edges, hence the - 1 on the right and bottom lines.
  p.drawLine(0, 0, w(), 0);
  p.drawLine(0, h() - 1, w(), h() - 1);
  p.drawLine(0, 1, 0, h() - 1);
  p.drawLine(w() - 1, 1, w() - 1, h() - 1);
}

// The press is accepted without doing anything; the release is what selects the layer or opens its
// menu.
void LayerStackEditor::Row::mouseDownEvent(MouseEvent&) {}

// Passed on so that the list around the rows can scroll.
void LayerStackEditor::Row::mouseWheelEvent(MouseEvent& e) { e.ignore(); }

void LayerStackEditor::Row::mouseUpEvent(MouseEvent& e) {
  if(e.button == ButtonLeft)
    owner.setCurrentLayer(flat);
  else if(e.button == ButtonRight)
    showLayerMenu(e.pos());
}

void LayerStackEditor::Row::showLayerMenu(Point at) {
  const Paint::Layer* l = layer();
  if(l == nullptr)
    return;
  // The menu's actions use these copies and not the row's members, as the row may be replaced
  // while the menu is open.
  LayerStackEditor& panel = owner;
  const uint64_t    f     = flat;
  Menu              menu;
  // The rows are made again when the document is read again from its file, or an edit held
  // back lands, while the menu is open: the layer this row showed may then be another one, or gone
  // with the document, and the menu acts on nothing.
  const WidgetRef self(this);
  // Wraps each action in a test of the row's weak reference, so it runs only while the row whose
  // menu was opened still exists.
  auto            add = [self](Menu::Item& item, std::function<void()> fn) {
    item.onActivated.connect([self, fn = std::move(fn)] {
      if(self)
        fn();
    });
  };
  // The mask mode belongs to the current layer: the layer whose menu it was becomes current.
  auto maskMode = [&panel, f](bool on) {
    // The layer comes first here too: turning the mode on for the layer that was current before
    // would test the wrong mask.
    panel.setCurrentLayer(f);
    panel.setEditMask(on);
  };

  if(l->maskEnabled == 0) {
    // The request is sent before mask mode is asked for, because the mode holds only once the
    // layer has its mask.
    add(menu.addItem("add mask stack"), [&panel, f, maskMode] {
      panel.onAddMaskStack(f);
      maskMode(true);
    });
    add(menu.addItem("add black mask"), [&panel, f, maskMode] {
      panel.onAddPaintMask(f, false);
      maskMode(true);
    });
    add(menu.addItem("add white mask"), [&panel, f, maskMode] {
      panel.onAddPaintMask(f, true);
      maskMode(true);
    });
  } else {
    // These closures capture the row itself, which is valid because add checks that it still
    // exists before calling them.
    auto preset = [this](const char* path) { return [this, path] { addSmartMaskPreset(path); }; };
    add(menu.addItem("remove mask"), [&panel, f, maskMode] {
      panel.onRemoveMask(f);
      maskMode(false);
    });
    add(menu.addItem("add paint"), [&panel, f, maskMode] {
      panel.onAddPaintMask(f, false);
      maskMode(true);
    });
    add(menu.addItem("add solid"), preset("masks/solid.nmsk"));
    add(menu.addItem("add map"), preset("masks/map.nmsk"));
    Menu::Item& generators = menu.addItem("generators");
    add(generators.addItem("perlin"), preset("masks/perlin.nmsk"));
    add(generators.addItem("simplex"), preset("masks/simplex.nmsk"));
    add(menu.addItem("pattern"), preset("masks/pattern.nmsk"));
    add(menu.addItem("color id"), preset("masks/color_selection.nmsk"));
    Menu::Item& filters = menu.addItem("filters");
    add(filters.addItem("clamp"), preset("masks/clamp.nmsk"));
    add(filters.addItem("invert"), preset("masks/invert.nmsk"));
  }
  // Blocks until the menu closes, which is why the menu can be a local variable.
  menu.exec(*this, at);
}

// Presets are looked up in the first project of the workspace. A missing workspace, an empty
// project list and an unknown path all leave the item empty and end in the same log line.
void LayerStackEditor::Row::addSmartMaskPreset(std::string_view path) {
  const Workspace* ws = Workspace::instance();
  ProjectItem      item;
  if(ws != nullptr && !ws->projects().empty() && ws->projects().front())
    item = ws->projects().front().findItem(path);
  if(item == ProjectItem()) {
    // A mask of no graph could never be composed: leave the layer as it is.
    Log::e("smart mask preset is missing from the standard library: ", path);
    return;
  }
  owner.onAddSmartMask(flat, item);
}

void LayerStackEditor::Row::dragOver(DropOverEvent& e) { acceptAnything(e); }

void LayerStackEditor::Row::dropEvent(DropOverEvent& e) {
  const auto item = dropped(e);
  if(!item) {
    e.ignore();
    return;
  }
  switch(item->kind()) {
  case AssetKind::NodeMask:
  case AssetKind::NodeFunction:
    e.accept();
    owner.onAddSmartMask(flat, *item);
    return;
  case AssetKind::NodeMaterial:
    e.accept();
    // The material is placed at this row's own flat index, while a drop beside the rows adds it at
    // the end.
    owner.onAddMaterialLayer(*item, owner.setIndex(), flat);
    return;
  default:
    e.ignore();
  }
}

// ---------------------------------------------------------------------------------------------
// Effect rows

size_t LayerStackEditor::EffectDelegate::size() const {
  // Only the current layer lists its effects, which is why changing the layer refreshes two rows.
  if(flat != owner.currentLayer() || owner.textureSet() == nullptr)
    return 0;
  const Paint::Layer* l = owner.textureSet()->layerAt(flat);
  if(l == nullptr)
    return 0;
  if(owner.editMask())
    return l->masks.size();
  // The last effect gets no row: of 3 effects, 0 and 1 are listed. The test for an empty list
  // keeps the unsigned subtraction from wrapping to a huge count.
  return l->effects.empty() ? 0 : l->effects.size() - 1;
}

Widget* LayerStackEditor::EffectDelegate::createView(size_t position) {
  // The current layer can stand for this row's layer, because size is 0 for all others. The
  // position serves directly as the effect index.
  const Paint::EffectAddress a{owner.setIndex(), owner.currentLayer(), position, uint8_t(owner.editMask() ? 1 : 0)};
  return new EffectRow(owner, a, depth);
}

LayerStackEditor::EffectRow::EffectRow(LayerStackEditor& owner, const Paint::EffectAddress& address, uint32_t depth)
  : owner(owner), at(address) {
  setLayout(Horizontal);
  addWidget(new Widget());
  close = &addWidget(makeIconButton(iconOf(&Resources::close)));
  close->onClick.connect([this] { this->owner.onDeleteEffect(at); });

  // Title and kind are copied out here and the effect pointer is not kept, so the row can still
  // paint after the effect is gone. An address that leads nowhere leaves an empty title and the
  // brush icon.
  const Paint::TextureSet*   set  = owner.textureSet();
  const Paint::Layer*        l    = set != nullptr ? set->layerAt(at.layer) : nullptr;
  const Paint::Effect::List* list = l == nullptr ? nullptr : at.mask != 0 ? &l->masks : &l->effects;
  if(list != nullptr && at.effect < list->size()) {
    const Paint::Effect* e = (*list)[at.effect].get();
    title                  = e->name();
    nodeEffect             = dynamic_cast<const Paint::NodeEffect*>(e) != nullptr;
  }
  icon = iconOf(nodeEffect ? &Resources::smart_mask : &Resources::brush);

  const int m = at.mask != 0 ? 1 : 0;
  setSizeHint(0, 16);
  // At depth 1 an effect row starts at 27 + 31 = 58 and a mask row at 54 + 33 = 87, one step
  // further right.
  setMargins(Margin(int(depth + uint32_t(m)) * IndentStep + (m == 1 ? 33 : 31), 0, 0, 0));
}

void LayerStackEditor::EffectRow::paintEvent(PaintEvent& e) {
  Painter   p(e);
  const int left = margins().left;
  // From here on x = 0 is the left margin, so the hover background covers the row without its
  // indentation.
  p.translate(float(left), 0.f);
  if(isHovered()) {
    p.setBrush(Brush(Resources::themeColor(Resources::Text, 0.1f)));
    p.drawRect(0, 0, w() - left, h());
  }
  int textX = 8;
  if(!icon.isEmpty()) {
    const Sprite& s        = icon.sprite(h(), h());
    // Whole addresses are compared, so the same effect index in another layer or in the other list
    // is not highlighted.
    const bool    selected = at == owner.selection();
    p.setBrush(Brush(s, selected ? Accent : Color(1.f, 1.f, 1.f, 1.f)));
    p.drawRect(0, (h() - int(s.h())) / 2, int(s.w()), int(s.h()));
    textX += int(s.w());
  }
  if(const Resources* res = resources())
    p.setFont(res->font);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  p.drawText(textX, h() - 4, title);
}

void LayerStackEditor::EffectRow::mouseDownEvent(MouseEvent&) {}

void LayerStackEditor::EffectRow::mouseUpEvent(MouseEvent& e) {
  if(e.button == ButtonLeft) {
    // Only the effect has to change: this row is listed for the current layer in the current mode,
    // so the rest of the selection already fits.
    owner.effect = at.effect;
    owner.update();
    owner.onSelectionChanged();
    return;
  }
  if(e.button != ButtonRight)
    return;
  LayerStackEditor&          panel = owner;
  // Copied because the row, and its address with it, may be gone before the menu closes.
  const Paint::EffectAddress a     = at;
  Menu                       menu;
  // As the layer menu: rows made again meanwhile leave the address naming another mask.
  const WidgetRef self(this);
  menu.addItem("remove mask").onActivated.connect([&panel, a, self] {
    if(self)
      panel.onDeleteEffect(a);
  });
  // The menu also opens on effects outside a mask; LayerStackActions drops a move for those, since
  // it accepts mask addresses only.
  menu.addItem("move mask up").onActivated.connect([&panel, a, self] {
    if(self)
      panel.onMoveEffectUp(a);
  });
  menu.addItem("move mask down").onActivated.connect([&panel, a, self] {
    if(self)
      panel.onMoveEffectDown(a);
  });
  menu.exec(*this, e.pos());
}

// The row's background depends on the mouse being over it, so moving, entering and leaving ask for
// a new paint.
void LayerStackEditor::EffectRow::mouseMoveEvent(MouseEvent&) { update(); }
void LayerStackEditor::EffectRow::mouseEnterEvent(MouseEvent&) { update(); }
void LayerStackEditor::EffectRow::mouseLeaveEvent(MouseEvent&) { update(); }
