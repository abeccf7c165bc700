/*
 * Shows one texture slot and turns drops, imports, the colour chooser and the slider into signals.
 * The selector holds the slot's state, an image item and a constant, which setTexture, setColor
 * and takeDrop write while keeping the header's hint in step. The user's paths put the new state
 * in place first and then emit onValueChanged with the slot index and a final flag. Collapsing the
 * header or wrapping its caption goes through relayout, which tells the owner by onResized.
 */
#include "ui/widgets/textureselection.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/texturechannel.h"
#include "gpu/channelset.h"
#include "gpu/resources.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/painter.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/droppeditem.h"
#include "ui/widgets/enabletoggle.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/imageimport.h"
#include "ui/widgets/sizehintfromlayout.h"

#include <algorithm>
#include <cstdio>

using namespace Tempest;

namespace {

// A failed image counts as no image, so the button shows the constant in its place.
bool isUsableImage(const ProjectItem& item) { return item.kind() == AssetKind::Image && !item.isFailed(); }

// Takes a pointer to member so that the lookup and the check for absent Resources sit in one
// place; without them the button gets an empty icon.
Icon resourceIcon(Icon Resources::*member) {
  if(const Resources* res = Resources::instance())
    return res->*member;
  return Icon();
}

// The header's line while its caption fits on one line.
constexpr int HeaderHeight = 27;

}

// ---- the value button ----

TextureSelection::Selector::Selector(TextureSelection& owner, bool scalar) : owner(owner), scalar(scalar) {
  setButtonType(WidgetState::T_FlatButton);
  setMargins(Margin(0, 8, 0, 0));
  if(scalar) {
    setSizeHint(27, 27);
    setSizePolicy(Fixed, Fixed);
  } else {
    setSizeHint(0, 27);
    setSizePolicy(Preferred, Fixed);
  }
}

void TextureSelection::Selector::dragOver(DropOverEvent& e) { acceptAnything(e); }

// Item drops are read, never kept: the refused drop puts the asset browser's tile back where it
// was instead of leaving it in the drag overlay, which goes away with the tile.
void TextureSelection::Selector::dropEvent(DropOverEvent& e) {
  // The selector does not report the slot itself: build connects onDropped to the owner's
  // onValueChanged, which adds the slot index.
  if(owner.takeDrop(e))
    onDropped();
}

// Without a usable image a scalar 0.5 reads "(0.5)", and a colour of 0.25, 0.5, 1 reads
// "RGB=(0.25, 0.5, 1)".
std::string TextureSelection::Selector::shownText() const {
  if(isUsableImage(image))
    return image.name();
  char text[256];
  if(scalar)
    std::snprintf(text, sizeof(text), "(%0.3g)", double(constant.x));
  else
    std::snprintf(text, sizeof(text), "RGB=(%0.2g, %0.2g, %0.2g)", double(constant.x), double(constant.y),
                  double(constant.z));
  return text;
}

void TextureSelection::Selector::paintEvent(PaintEvent& e) {
  Button::paintEvent(e);
  Painter p(e);
  p.setFont(font());
  const std::string text = shownText();
  p.setBrush(Brush(Resources::themeColor(Resources::Text, 0.8f)));
  const bool cut = p.drawTextLine(Rect{margins().left, 0, w() - margins().xMargin(), h()}, text, Painter::AlignRight);
  // Set while painting because whether the text is cut depends on the current width and font.
  setToolTip(cut ? std::string_view(text) : std::string_view());
}

// ---- the slot ----

TextureSelection::TextureSelection(std::string_view title, bool scalar) : scalar(scalar) { build(title); }

TextureSelection::TextureSelection(uint8_t channel) : scalar(TextureChannel::isScalar(channel)) {
  build(channelName(channel));
  // build makes the box hidden for colour slots and not at all for scalar ones. Showing it changes
  // the second row, so the layout is worked out again.
  if(channel == TextureChannel::Normal && normalBox != nullptr) {
    normalBox->setVisible(true);
    relayout();
  }
}

TextureSelection::~TextureSelection() = default;

// The order matters: relayout reads the header and both rows, so it runs once they exist, and the
// signals are connected last so that the set-up calls above do not reach the handlers.
void TextureSelection::build(std::string_view title) {
  setSizeHint(0, 27);
  setSizePolicy(Preferred, Fixed);

  row1 = &addWidget(new Widget());
  row1->setMargins(0);
  row1->setLayout(Horizontal);
  row1->setSizePolicy(Preferred, Fixed);
  row1->setMinimumSize(0, HeaderHeight);
  toggle = &row1->addWidget(new EnableToggle());
  head   = &row1->addWidget(new WidgetHeader());
  // As high as its line, which grows when the caption takes two lines in a narrow panel.
  head->setSizePolicy(Preferred, Preferred);
  head->setText(std::string(title));
  head->setObjectName("slot-header:" + std::string(title));

  row2 = &addWidget(new Widget());
  row2->setMargins(0);
  importBtn = &row2->addWidget(makeIconButton(resourceIcon(&Resources::folder_open)));
  if(!scalar) {
    normalBox = &row2->addWidget(new CheckBox("DirectX normals"));
    normalBox->setVisible(false);
  }
  selector = &row2->addWidget(new Selector(*this, scalar));
  selector->setObjectName("slot-value:" + std::string(title));
  if(scalar) {
    slider = &row2->addWidget(new FloatWidget("value"));
    slider->setRange(0, 1);
    // The hidden button still holds the slot's state: slider edits are stored in it through
    // setColor.
    selector->setVisible(false);
  }
  row2->setSizePolicy(Preferred, Fixed);
  row2->setMinimumSize(0, 32);
  row2->setLayout(Horizontal);

  setLayout(Vertical);
  relayout();

  toggle->onClick.connect([this] {
    enabled = !enabled;
    // The button does not switch its own look here; the flag is flipped first and then shown, as
    // in setEnabled, which emits nothing.
    toggle->showState(enabled);
    onEnabledChanged(enabled);
  });
  head->onClick.connect([this] { relayout(); });
  importBtn->onClick.connect([this] { importImage(); });
  if(normalBox)
    // The box says the image is in the DirectX convention: format 1, which the composition flips
    // into the convention the views and exports use.
    normalBox->onStateChanged.connect([this](bool ticked) { onNormalFormatChanged(ticked ? 1 : 0); });
  selector->onClick.connect([this] { openChooser(); });
  selector->onDropped.connect([this] { onValueChanged(slotIndex, true); });
  if(slider)
    slider->onEdited.connect([this](float v, bool final) {
      // The one number fills all four components, so the swatch gets a grey and the x component
      // can go back to the slider.
      setColor(Vec4{v, v, v, v});
      onValueChanged(slotIndex, final);
    });
}

void TextureSelection::resizeEvent(SizeEvent&) { fitHeader(); }

void TextureSelection::fitHeader() {
  // With a line height of 16, a caption on two lines needs 32, while one line stays at the minimum
  // of 27.
  const int need = std::max(HeaderHeight, head->captionLines() * head->font().lineHeight());
  // Stops here when nothing changed, so a resize that follows from relayout does not start another
  // round.
  if(row1->minSize().h == need)
    return;
  row1->setMinimumSize(0, need);
  relayout();
}

void TextureSelection::relayout() {
  // Visibility comes first because the size hint counts only visible children; a collapsed slot
  // shrinks to its header.
  row2->setVisible(!head->isCollapsed());
  updateSizeHintFromLayout(*this);
  onResized();
}

void TextureSelection::showHint(const ProjectItem& item) {
  head->setHint(isUsableImage(item) ? item.name() : std::string());
}

void TextureSelection::setTexture(const ProjectItem& item) {
  // The constant is left as it was, and the button falls back to it if the item is not a usable
  // image.
  selector->image = item;
  selector->update();
  showHint(item);
}

bool TextureSelection::hasTexture() const { return isUsableImage(selector->image); }

void TextureSelection::setColor(const Vec4& c) {
  const Vec4 capped{std::min(c.x, 1.f), std::min(c.y, 1.f), std::min(c.z, 1.f), std::min(c.w, 1.f)};
  selector->image    = ProjectItem();
  selector->constant = capped;
  selector->update();
  head->setColor(capped);
  showHint(ProjectItem());
  if(slider)
    slider->setValue(capped.x);
}

void TextureSelection::setEnabled(bool e) {
  if(e == enabled)
    return;
  enabled = e;
  toggle->showState(enabled);
}

void TextureSelection::setNormalFormat(int32_t value) {
  // Slots without the box ignore the format; any value other than 1 unticks it.
  if(normalBox)
    normalBox->setChecked(value == 1);
}

void TextureSelection::setToggleVisible(bool v) { toggle->setVisible(v); }

int TextureSelection::oneLineWidth() const {
  // A hidden toggle takes its spacing with it: a toggle 20 wide with spacing 4 adds 24 when
  // visible and 0 otherwise.
  const int beside = toggle->isVisible() ? std::max(toggle->sizeHint().w, toggle->minSize().w) + row1->spacing() : 0;
  return margins().xMargin() + row1->margins().xMargin() + beside + head->oneLineWidth();
}

void TextureSelection::dragOver(DropOverEvent& e) { acceptProjectItems(e); }

void TextureSelection::dropEvent(DropOverEvent& e) {
  if(takeDrop(e))
    onValueChanged(slotIndex, true);
}

// Stores a copy of the item and leaves the reporting to the two drop handlers. Only the kind is
// tested, so a failed image is taken too, though hasTexture stays false for it.
bool TextureSelection::takeDrop(const DropOverEvent& e) {
  const auto item = droppedItem(e.widget());
  if(!item || item->kind() != AssetKind::Image)
    return false;
  selector->image = *item;
  selector->update();
  showHint(*item);
  return true;
}

void TextureSelection::importImage() {
  // The file chooser runs the event loop: the panel holding the slot may be made again meanwhile.
  const WidgetRef self(this);
  const auto      item = importImageIntoProject();
  // The check on self has to come before any member is touched.
  if(!item || !self)
    return;
  setTexture(*item);
  onValueChanged(slotIndex, true);
}

// Each colour picked while the dialog runs is applied and sent as a preview. Afterwards the old
// state returns, and only an accepted colour is applied again and reported through onValueChanged.
void TextureSelection::openChooser() {
  if(scalar)
    return;
  // Copies, not references: each preview calls setColor, which replaces both the image and the
  // constant in the selector.
  const ProjectItem oldItem  = selector->image;
  const Vec4        oldColor = selector->constant;

  ColorChooserDialog dlg(oldColor, this);
  // The panel holding the slot may go away while the dialog runs.
  const WidgetRef self(this);
  dlg.onColorChanged.connect([this, self](const Vec4& c) {
    if(!self)
      return;
    setColor(c);
    onColorPreview(slotIndex, c, 1);
  });
  dlg.exec();
  if(!self)
    return;
  // Read from the dialog and not from the selector, whose constant is overwritten next.
  const Vec4 chosen = dlg.color();
  const bool ok     = dlg.accepted();

  // Put the old state back first, so the owner sees one change from old to new.
  setColor(oldColor);
  // Has to follow setColor, which has just cleared the image.
  selector->image = oldItem;
  selector->update();
  showHint(oldItem);
  onColorPreview(slotIndex, oldColor, ok ? 0 : 1);
  if(!ok)
    return;
  setColor(chosen);
  onValueChanged(slotIndex, true);
}
