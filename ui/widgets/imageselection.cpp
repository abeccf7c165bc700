/*
 * Holds one image item and lets a nested button show and replace it. A drop, a finished import or
 * a clear raises onValueChanged if the item differs from the one held, and then onEdited even if
 * it does not. setTexture() alone raises no onEdited, so code can set the item without it counting
 * as an edit. The button keeps no copy: it reads the held item from its owner at each paint.
 */
#include "ui/widgets/imageselection.h"

#include "app/foundation/assetkind.h"
#include "gpu/resources.h"
#include "platform/ui/label.h"
#include "platform/ui/menu.h"
#include "platform/ui/painter.h"
#include "ui/widgets/droppeditem.h"
#include "ui/widgets/imageimport.h"

using namespace Tempest;

namespace {
bool isImage(const ProjectItem& item) { return item.kind() == AssetKind::Image; }
}

ImageSelection::ImageSelection(std::optional<std::string_view> caption) {
  setMargins(0);
  setLayout(Horizontal);
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);
  label = &addWidget(new Label(caption.value_or("")));
  // Without a caption the label is still made and only hidden, so captionLabel() has a widget to
  // return.
  label->setVisible(caption.has_value());
  texSlot = &addWidget(new TexSlot(*this));
}

ImageSelection::~ImageSelection() = default;

void ImageSelection::paintEvent(PaintEvent&) {}

void ImageSelection::mouseDownEvent(MouseEvent& e) { e.accept(); }

void ImageSelection::mouseUpEvent(MouseEvent& e) { e.accept(); }

void ImageSelection::setTexture(const ProjectItem& item) {
  if(item == held)
    return;
  held = item;
  onValueChanged();
  texSlot->update();
}

void ImageSelection::clear() {
  setTexture(ProjectItem());
  onEdited();
}

void ImageSelection::importImage() {
  // The file chooser runs the event loop: the panel holding the slot may be made again meanwhile.
  const WidgetRef self(this);
  const auto      item = importImageIntoProject();
  if(!item || !self)
    return;
  setTexture(*item);
  onEdited();
}

ImageSelection::TexSlot::TexSlot(ImageSelection& owner) : owner(owner) {
  setButtonType(WidgetState::T_FlatButton);
  setSizePolicy(Preferred, Preferred);
  setSpacing(8);
  auto* menu = new Menu();
  menu->addItem("clear").onActivated.connect([this] { this->owner.clear(); });
  menu->addItem("import").onActivated.connect([this] { this->owner.importImage(); });
  setMenu(menu);
  onClick.connect([this] { this->owner.importImage(); });
}

ImageSelection::TexSlot::~TexSlot() = default;

void ImageSelection::TexSlot::dragOver(DropOverEvent& e) { acceptAnything(e); }

void ImageSelection::TexSlot::dragLeave(DropOverEvent&) {}

// The kind of item is tested here, not while dragging: a drop that is no image keeps the held item
// and raises no signal.
void ImageSelection::TexSlot::dropEvent(DropOverEvent& e) {
  const auto item = droppedItem(e.widget());
  if(!item || !isImage(*item))
    return;
  if(*item != owner.held) {
    owner.held = *item;
    owner.onValueChanged();
    update();
  }
  owner.onEdited();
}

std::string ImageSelection::TexSlot::shownText() const {
  return isImage(owner.held) ? owner.held.name() : std::string("no texture");
}

bool ImageSelection::TexSlot::isPolling() const {
  const ProjectItem& item = owner.held;
  // An item that is no image has nothing to wait for, and content or a status ends the wait.
  return isImage(item) && item.content<Texture2d>() == nullptr && !item.hasStatus();
}

void ImageSelection::TexSlot::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  Painter          p(e);
  const Margin&    m   = margins();
  const int        sp  = spacing();
  const Resources* res = Resources::instance();
  if(res != nullptr) {
    const Sprite icon = res->folder.sprite(16, 16);
    p.setBrush(Brush(icon));
    p.drawRect(w() - m.right - 16, (h() - 16) / 2, 16, 16);
  }
  const ProjectItem& item = owner.held;
  const Texture2d*   tex  = isImage(item) ? item.content<Texture2d>() : nullptr;
  // The thumbnail ends one spacing left of the folder icon. With a width of 200, a right margin of
  // 4 and a spacing of 8, the icon starts at 180 and the thumbnail covers 156 to 172; the name
  // ends at 148.
  const int          tx   = w() - m.right - sp - 32;
  if(tex != nullptr && !tex->isEmpty()) {
    p.setBrush(Brush(*tex, BlendMode::Alpha, ClampMode::ClampToEdge));
    p.drawRect(tx, (h() - 16) / 2, 16, 16, 0, 0, float(tex->w()), float(tex->h()));
  } else {
    p.setBrush(Brush(Resources::palette[Resources::Shade], BlendMode::NoBlend));
    p.drawRect(tx, (h() - 16) / 2, 16, 16);
    // Poll until the loader has given the item a status: loaded or failed, never forever.
    if(isPolling())
      update();
  }
  // Set only after both pictures are drawn, since they lie right of this edge and would be cut
  // away.
  p.setScissor(0, 0, w() - m.right - 2 * sp - 32, h());
  p.setFont(font());
  const Rect box{m.left, 0, w() - m.right - 2 * sp - 32 - m.left, h()};
  if(isImage(item)) {
    // In white: the thumbnail's brush is black while the picture loads.
    p.setBrush(Brush(Resources::palette[Resources::Text]));
    const bool cut = p.drawTextLine(box, item.name());
    // The empty text also removes the tooltip left by an earlier, longer name.
    setToolTip(cut ? std::string_view(item.name()) : std::string_view());
  } else {
    p.setBrush(Brush(Resources::themeColor(Resources::Text, 0.5f)));
    p.drawTextLine(box, "no texture");
  }
}
