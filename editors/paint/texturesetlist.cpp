/*
 * Lists the texture sets of the bound paint mesh with one marked as current, and draws progress
 * bars over the canvases. A click on a row and a call from outside both end in makeCurrent, which
 * checks the index, refreshes the rows and raises onCurrentChanged; binding an item and toggling
 * "Solo" raise the same signal, so listeners have one place to react. The canvas area polls its
 * two status functions at each paint and asks for another paint while either has something to
 * show.
 */
#include "editors/paint/texturesetlist.h"

#include "app/foundation/itemregistry.h"
#include "editors/paint/texturesetsettingsdialog.h"
#include "gpu/resources.h"
#include "paint/paintmesh.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "ui/widgets/iconbutton.h"
#include "ui/window/accentframe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Tempest;

namespace {

const Resources& resources() { return *Resources::instance(); }

Font rowFont() {
  Font f = resources().font;
  f.setPixelSize(16);
  return f;
}

}

TextureSetList::Row::Row(TextureSetList& owner, uint64_t index) : owner(owner), set(index) {
  setFont(rowFont());
  setButtonType(WidgetState::T_FlatButton);
  const Paint::PaintMesh* m = owner.paintMesh();
  if(m != nullptr && index < m->textureSets.size()) {
    setText(m->textureSets[index].name);
    // Sets of materials that no chunk uses take no room.
    setVisible(m->textureSets[index].used != 0);
  }
  setIcon(index == owner.current() ? resources().radio_on : resources().radio_off);
}

void TextureSetList::Row::emitClick() {
  // A click on the current row stops here, so listeners are not told of a change that did not
  // happen.
  if(set == owner.current())
    return;
  owner.makeCurrent(set);
}

void TextureSetList::Row::paintEvent(PaintEvent& e) {
  // The accent frame is drawn after the button so that it lies on top of it.
  Button::paintEvent(e);
  if(set != owner.current())
    return;
  Painter p(e);
  drawAccentFrame(p, w(), h());
}

size_t TextureSetList::Delegate::size() const {
  return owner.paintMesh() != nullptr ? owner.paintMesh()->textureSets.size() : 0;
}

Widget* TextureSetList::Delegate::createView(size_t position) { return new Row(owner, position); }

// Refreshes an existing row in place. Only the icon follows the current set; the name and
// visibility are read when a row is built, so a change of those needs invalidateView.
Widget* TextureSetList::Delegate::update(Widget* w, size_t position, Role) {
  auto* row = dynamic_cast<Row*>(w);
  if(row == nullptr)
    return ListDelegate::update(w, position);
  row->setIcon(position == owner.current() ? resources().radio_on : resources().radio_off);
  row->update();
  return row;
}

TextureSetList::TextureSetList() {
  auto& header = addWidget(new Widget());
  // "Solo" and the button take the header's whole height: inner margins would push them onto
  // the list below.
  header.setMargins(0);
  header.setMinimumSize(0, 27);
  header.setSizePolicy(Preferred, Fixed);
  header.setLayout(Horizontal);
  solo = &header.addWidget(new CheckBox("Solo"));
  solo->onStateChanged.connect([this](bool) { onCurrentChanged(); });
  settings = &header.addWidget(makeIconButton(resources().settings));
  settings->setButtonType(WidgetState::T_FlatButton);
  settings->onClick.connect([this] { showSettings(); });

  view     = &addWidget(new ListView(Vertical));
  delegate = &view->setDelegate(new Delegate(*this));
  view->setMargins(0);
  setLayout(Vertical);
}

TextureSetList::~TextureSetList() = default;

void TextureSetList::setItem(const ProjectItem& item) {
  edited = item;
  mesh   = item.content<Paint::PaintMesh>();
  // The rows were built from the previous mesh, so they are made anew and not just updated.
  view->invalidateView();
  onCurrentChanged();
}

void TextureSetList::setCurrent(uint64_t index) {
  if(index == currentSet)
    return;
  makeCurrent(index);
}

void TextureSetList::makeCurrent(uint64_t index) {
  // An index past the end is dropped without a signal, and the current set stays as it was.
  if(mesh == nullptr || index >= mesh->textureSets.size())
    return;
  currentSet = index;
  update();
  view->updateView();
  onCurrentChanged();
}

bool TextureSetList::isSolo() const { return solo->isChecked(); }

void TextureSetList::showSettings() {
  if(mesh == nullptr)
    return;
  // The dialog can live on the stack because exec() runs it modally.
  TextureSetSettingsDialog dlg(edited);
  dlg.write = writeSets;
  dlg.onSetsChanged.connect([this] { onSetsChanged(); });
  dlg.exec();
}

CanvasArea::CanvasArea(Orientation o) : ResizableArea(o) {
  // Without a baker an empty status is returned.
  bakeStatus = [] {
    auto* baker = dynamic_cast<BakeWorker*>(BaseWorker::instance(BackgroundWorkers::Baker));
    return baker != nullptr ? baker->status() : BakeWorker::Status{};
  };
  if(ItemRegistry* reg = ItemRegistry::instance())
    replacingConnection = reg->onTexturesReplacing.connectScoped([this] { update(); });
}

namespace {

void paintBar(Painter& p, int y, float progress, const char* text) {
  const int x = 8;
  p.setBrush(Brush(resources().palette[Resources::Dark]));
  p.drawRect(x, y, CanvasArea::BarWidth, CanvasArea::BarHeight);
  // The fill lies inside a border of one pixel, hence 198 pixels at full progress; 0.5 gives 99.
  // The clamp keeps a share outside 0 to 1 from overrunning the bar.
  const int fill = int(std::trunc(float(CanvasArea::BarWidth - 2) * std::clamp(progress, 0.f, 1.f)));
  p.setBrush(Brush(resources().palette[Resources::Accent]));
  p.drawRect(x + 1, y + 1, fill, CanvasArea::BarHeight - 2);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  p.drawText(x + 4, y + CanvasArea::BarHeight - 4, text);
}

}

bool CanvasArea::paintBakeStatus(Painter& p, int height, const BakeWorker::Status& s) {
  if(s.item.expired())
    return false;
  char text[128] = {};
  std::snprintf(text, sizeof(text), "Baking [set=%d, tile=%d]", int(s.set), int(s.tile));
  // The bar is 20 high, so starting 28 above the bottom leaves 8 pixels, the same as at the left.
  paintBar(p, height - 28, s.progress, text);
  return true;
}

bool CanvasArea::paintResizeStatus(Painter& p, int height, float progress) {
  if(progress < 0)
    return false;
  // Starts at height - 52 and ends at height - 32, which leaves 4 pixels to the bake's bar whether
  // or not that one is drawn.
  paintBar(p, height - 28 - BarHeight - 4, progress, "Resizing textures");
  return true;
}

void CanvasArea::dispatchPaintEvent(PaintEvent& e) {
  // The canvases paint first; the bars would otherwise be covered by them.
  ResizableArea::dispatchPaintEvent(e);
  const BakeWorker::Status s = bakeStatus ? bakeStatus() : BakeWorker::Status{};
  Painter                  p(e);
  // Both results are stored before they are combined: calling the functions inside the || would
  // skip the resize bar while a bake runs.
  const bool               baking   = paintBakeStatus(p, h(), s);
  const bool               resizing = paintResizeStatus(p, h(), resizeStatus ? resizeStatus() : -1.f);
  // Requests the next frame so that the bar moves; the repainting ends by itself once neither bar
  // is drawn.
  if(baking || resizing)
    update();
}
