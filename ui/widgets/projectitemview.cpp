/*
 * Shows one project item as a row with an indent, an icon and a title, and turns mouse input into
 * clicks or drags. The view stores the item's id, not a pointer, and looks the item up in the
 * workspace whenever it paints or is clicked, so an item that has gone leaves an empty, inert row.
 * Setters only store state and ask for a repaint. Presses go to the drag helper, and a release
 * that ended no drag may become a click.
 */
#include "ui/widgets/projectitemview.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"

#include <stdexcept>

using namespace Tempest;

ProjectItemView::ProjectItemView(uint64_t id) : id(id) {
  setMargins(4);
  const int side = style().metrics().buttonSize;
  setSizeHint(side, side);
  setSizePolicy(Preferred, Fixed);
  setFocusPolicy(ClickFocus);
  setButtonType(WidgetState::T_FlatButton);
}

ProjectItemView::~ProjectItemView() {
  // The main window lets its frames in flight finish before the item's textures may go.
  if(ItemRegistry* registry = ItemRegistry::instance())
    registry->onTexturesReplacing();
}

// Lets an existing view stand for another item without being rebuilt. Depth, title and collapsed
// state return to their defaults, so the caller sets them again afterwards.
void ProjectItemView::reuseFor(uint64_t itemId) {
  id        = itemId;
  level     = 0;
  collapsed = true;
  title.clear();
  setToolTip({});
  setFocusPolicy(ClickFocus);
  update();
}

void ProjectItemView::setName(std::string_view name) {
  title = std::string(name);
  update();
}

void ProjectItemView::setDepth(int32_t depth) {
  level = depth;
  update();
}

void ProjectItemView::setCollapsed(bool c) {
  collapsed = c;
  update();
}

// Returns null without a workspace or for an id it no longer knows. The pointer belongs to the
// workspace, so use it at once and do not store it.
const ProjectItem* ProjectItemView::itemAt(uint64_t id) {
  const Workspace* ws = Workspace::instance();
  if(ws == nullptr)
    return nullptr;
  try {
    return &ws->itemById(size_t(id));
  } catch(const std::logic_error&) {
    // The project was rescanned since the id was taken; its owner rebuilds its views.
    return nullptr;
  }
}

const ProjectItem* ProjectItemView::item() const { return itemAt(id); }

void ProjectItemView::paintEvent(PaintEvent& e) {
  const ProjectItem* it = item();
  if(it == nullptr)
    return;
  Painter p(e);
  // The null Button pointer only selects the overload of draw() that paints buttons.
  style().draw(p, static_cast<Button*>(nullptr), Style::E_Background, widgetState(), Rect{0, 0, w(), h()},
               Style::Extra());

  const Resources& res  = *Resources::instance();
  // Each level indents by 8 pixels after a margin of 4, so depth 2 starts at 20. From here on x is
  // the left edge of whatever is drawn next.
  int              x    = level * 8 + 4;
  const Icon*      icon = nullptr;
  switch(it->kind()) {
  case AssetKind::Project:
  case AssetKind::Folder:
    icon = collapsed ? &res.tri_close : &res.tri_open;
    break;
  case AssetKind::NodeMaterial:
  case AssetKind::NodeMask:
  case AssetKind::NodeFunction:
    icon = &res.smaterial;
    break;
  case AssetKind::Image:
  case AssetKind::Environment:
    // Without a loaded texture x stays put and the title moves into the place of the thumbnail.
    if(const auto* tex = it->content<Texture2d>(); tex != nullptr && !tex->isEmpty()) {
      p.setBrush(Brush(*tex));
      p.drawRect(x, (h() - 16) / 2, 16, 16);
      x += 20;
    }
    break;
  default:
    break;
  }
  if(icon != nullptr) {
    const Sprite& s = icon->sprite(w(), h());
    p.setBrush(Brush(s));
    p.drawRect(x, (h() - int(s.h())) / 2, int(s.w()), int(s.h()));
    x += int(s.w()) + 4;
  }

  const Font& f = Application::font();
  p.setFont(f);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  const bool cut = p.drawTextLine(Rect{x, 0, w() - x, h()}, title);
  // The full title becomes the tool tip only when the line did not fit. This is decided on every
  // paint, since width and title may change.
  setToolTip(cut ? std::string_view(title) : std::string_view());
}

void ProjectItemView::mouseDownEvent(MouseEvent& e) {
  update();
  drag.mouseDown(e, this);
}

void ProjectItemView::mouseDragEvent(MouseEvent& e) { drag.mouseDrag(e); }

void ProjectItemView::mouseUpEvent(MouseEvent& e) {
  // Read before the release is handled, so that the end of a drag is not also taken for a click.
  const bool      wasLifted = drag.isLifted();
  const WidgetRef self(this);
  drag.mouseUp(e);
  // A receiver may have destroyed the view (a list rebuilt by the drop).
  if(!self)
    return;
  update();

  const bool inside = e.x >= 0 && e.y >= 0 && e.x < w() && e.y < h();
  if(!inside || wasLifted)
    return;
  const ProjectItem* it = item();
  if(it == nullptr)
    return;
  // Items of the standard library are presets: they are dragged, never opened.
  if(const ProjectRef* project = it->project(); project != nullptr && !project->isUserProject())
    return;
  // Nothing may touch the view after this call, as a receiver may destroy it.
  onClick(this, id);
}

void ProjectItemView::mouseMoveEvent(MouseEvent& e) { e.accept(); }

// Entering and leaving repaint the row because its background is drawn from the widget state.
void ProjectItemView::mouseEnterEvent(MouseEvent&) { update(); }

void ProjectItemView::mouseLeaveEvent(MouseEvent&) { update(); }
