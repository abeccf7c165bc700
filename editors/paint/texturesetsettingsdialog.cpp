/*
 * Edits the sizes of texture sets and their tiles on a copy and hands them over only on OK. The
 * constructor copies the used sets into models, rebuildLines flattens the models into the visible
 * lines, and each line points back to its model and tile. Selecting a line loads its size into the
 * edit field, and an edit goes back to both the line and the model. apply() sends the models'
 * sizes to the writer or, without one, changes the mesh itself, provided the document has not been
 * loaded again since the dialog opened.
 */
#include "editors/paint/texturesetsettingsdialog.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "gpu/resources.h"
#include "paint/brushexec.h"
#include "paint/paintmesh.h"
#include "platform/ui/button.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "ui/window/accentframe.h"
#include "ui/window/browser/sizeedit.h"

#include <cstdio>

using namespace Tempest;

namespace {

const Resources& resources() { return *Resources::instance(); }

Font lineFont(bool bold) {
  Font f = resources().font;
  f.setPixelSize(16);
  f.setBold(bold);
  return f;
}

}

std::string TextureSetSettingsDialog::sizeLabel(TileSize s) {
  // Only square sizes get a short name: 4096 by 4096 is "4K", 512 by 512 is "512" and 2048 by 1024
  // is "2048x1024".
  if(s.w == s.h) {
    switch(s.w) {
    case 8192:
      return "8K";
    case 4096:
      return "4K";
    case 2048:
      return "2K";
    case 1024:
      return "1K";
    }
  }
  char text[32];
  if(s.w != s.h)
    std::snprintf(text, sizeof(text), "%dx%d", int(s.w), int(s.h));
  else
    std::snprintf(text, sizeof(text), "%d", int(s.w));
  return text;
}

TextureSetSettingsDialog::TileLine::TileLine(TextureSetSettingsDialog& dialog, size_t index)
  : dialog(dialog), index(index) {
  const Line&     l = dialog.lines[index];
  const SetModel& m = dialog.sets[l.model];
  btn               = &addWidget(new Button());
  btn->setFont(lineFont(false));
  btn->setButtonType(WidgetState::T_FlatButton);
  if(l.tileIndex != NoTile) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", l.tile);
    btn->setText(text);
    btn->setIcon(resources().smart_mask);
  } else {
    btn->setText(l.name);
    btn->setIcon(m.collapsed ? resources().tri_close : resources().tri_open);
  }
  // The button covers the line and takes the click, so it passes the line's index on as a
  // selection in the list.
  btn->onClick.connect([&dialog, index] { dialog.listView().delegate()->onItemSelected(index); });
  setLayout(Horizontal);
  const Margin& mg = margins();
  // The line's height follows from its button and the margins, as the vertical policy is fixed.
  setMinimumSize(0, btn->sizeHint().h + mg.top + mg.bottom);
  setSizeHint(btn->sizeHint().w, btn->sizeHint().h + mg.top + mg.bottom);
  setSizePolicy(Preferred, Fixed);
}

void TextureSetSettingsDialog::TileLine::paintEvent(PaintEvent& e) {
  Widget::paintEvent(e);
  Painter           p(e);
  const Font        bold  = lineFont(true);
  // The size is looked up at each paint, so a repaint is enough to show an edit.
  const std::string label = sizeLabel(dialog.shownSize(index));
  const Size        ts    = bold.textSize(label);
  p.setFont(bold);
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  p.drawText(w() - margins().right - ts.w - 4, (ts.h + h()) / 2, label);
  if(index == dialog.current)
    drawAccentFrame(p, w(), h());
}

Widget* TextureSetSettingsDialog::Delegate::createView(size_t position) { return new TileLine(dialog, position); }

TextureSetSettingsDialog::TextureSetSettingsDialog(const ProjectItem& it)
  : item(it), loadsAtOpen(it == ProjectItem() ? 0 : it.storageRef().documentLoads()) {
  if(ItemRegistry* registry = ItemRegistry::instance())
    replacedConnection = registry->onDocumentReplaced.connectScoped([this](const ProjectItem& replaced) {
      // The signal comes for any document, so only the replacement of this one closes the dialog.
      if(replaced == item)
        close();
    });
  if(const Paint::PaintMesh* mesh = item.content<Paint::PaintMesh>()) {
    for(size_t j = 0; j < mesh->textureSets.size(); ++j) {
      const Paint::TextureSet& ts = mesh->textureSets[j];
      if(ts.used == 0)
        continue;
      SetModel m;
      // Unused sets are skipped, so a model's position can differ from the set's index in the
      // mesh; the index is kept for apply().
      m.set   = j;
      m.name  = ts.name;
      m.size  = TileSize{uint32_t(ts.format.width), uint32_t(ts.format.height)};
      m.tiles = ts.tileSizes;
      for(size_t k = 0; k < ts.tileSizes.size(); ++k) {
        Mesh::Tile t;
        // The sizes and the mesh's tiles are separate lists, so a size without a matching tile
        // keeps a default one, and tileNumbers still gets one entry per size, as rebuildLines
        // needs.
        if(j < mesh->mesh.materials.size() && k < mesh->mesh.materials[j].tiles.size())
          t = mesh->mesh.materials[j].tiles[k];
        // The UDIM number: ten tiles to a row, counted from 1001, so u = 2, v = 1 gives 1013.
        m.tileNumbers.push_back(uint32_t(1001 + t.u + 10 * t.v));
      }
      sets.push_back(std::move(m));
    }
  }
  rebuildLines();

  edit = &addWidget(new SizeEdit());
  edit->onSizeChanged.connect([this](const SizeEdit::Value& v) {
    sizeEdited(TileSize{uint32_t(v.first), uint32_t(v.second)});
  });

  auto& box = addWidget(new Widget());
  box.setLayout(Vertical);
  view = &box.addWidget(new ListView(Vertical));
  view->setDelegate(new Delegate(*this));
  view->onItemSelected.connect([this](size_t i) { selectLine(i); });

  auto& bottom = addWidget(new Widget());
  // The buttons take the row's whole height: inner margins would push them out of it.
  bottom.setMargins(0);
  bottom.setMinimumSize(0, 27);
  bottom.setSizePolicy(Preferred, Fixed);
  bottom.setLayout(Horizontal);
  cancel = &bottom.addWidget(new Button("Close"));
  cancel->setButtonType(WidgetState::T_FlatButton);
  cancel->onClick.connect([this] { close(); });
  ok = &bottom.addWidget(new Button("OK"));
  ok->setButtonType(WidgetState::T_FlatButton);
  ok->onClick.connect([this] { apply(); });

  resize(400, 400);
  setLayout(Vertical);

  // The first line starts out selected, with its size in the edit field. With no lines current is
  // not set here.
  if(!lines.empty()) {
    current          = 0;
    const TileSize s = shownSize(0);
    edit->setSize(int32_t(s.w), int32_t(s.h));
    update();
  }
}

TextureSetSettingsDialog::~TextureSetSettingsDialog() = default;

// Writes a header line for each set, followed by its tiles unless it is collapsed: a set with two
// tiles takes three lines open and one closed. Lines hold copies of the sizes, so an edit kept
// only in a line would be lost here.
void TextureSetSettingsDialog::rebuildLines() {
  lines.clear();
  for(size_t i = 0; i < sets.size(); ++i) {
    const SetModel& m = sets[i];
    lines.push_back(Line{m.name, 0, m.size, i, NoTile});
    if(m.collapsed)
      continue;
    for(size_t k = 0; k < m.tiles.size(); ++k)
      lines.push_back(Line{m.name, m.tileNumbers[k], m.tiles[k], i, k});
  }
}

TextureSetSettingsDialog::TileSize TextureSetSettingsDialog::shownSize(size_t line) const {
  if(line >= lines.size())
    return {};
  const Line& l = lines[line];
  // A tile with a zero width or height has no size of its own and shows its set's: 0 by 0 in a
  // 4096 by 4096 set reads "4K", and follows when the set's size is edited.
  if(l.size.w == 0 || l.size.h == 0)
    return sets[l.model].size;
  return l.size;
}

void TextureSetSettingsDialog::selectLine(size_t index) {
  if(index >= lines.size())
    return;
  // The first click on a set's line selects it, and a click while it is selected folds or unfolds
  // it. Only lines after it come or go, so current still names the same line.
  if(index == current && lines[index].tileIndex == NoTile) {
    SetModel& m = sets[lines[index].model];
    m.collapsed = !m.collapsed;
    rebuildLines();
    view->invalidateView();
    return;
  }
  // sizeEdited writes to the line that current names, so current moves before the edit field gets
  // the new line's size.
  current          = index;
  const TileSize s = shownSize(index);
  edit->setSize(int32_t(s.w), int32_t(s.h));
  view->updateView();
  update();
}

void TextureSetSettingsDialog::sizeEdited(TileSize size) {
  if(current >= lines.size())
    return;
  Line&     l = lines[current];
  SetModel& m = sets[l.model];
  // The line is changed for display, the model so that the size survives a rebuild and reaches
  // apply().
  l.size      = size;
  if(l.tileIndex == NoTile)
    m.size = size;
  else
    m.tiles[l.tileIndex] = size;
  view->updateView();
  update();
}

void TextureSetSettingsDialog::apply() {
  // A document read again meanwhile may hold other sets at the places the sizes name.
  if(item == ProjectItem() || item.storageRef().documentLoads() != loadsAtOpen) {
    close();
    return;
  }
  std::vector<Paint::TextureSetResize::Size> sizes;
  // Sends every listed set, edited or not, under its index in the mesh and not its place in the
  // list.
  for(const SetModel& m : sets)
    sizes.push_back(Paint::TextureSetResize::Size{m.set, m.size, m.tiles});
  // Captures the sizes by reference, so it may run only within this call.
  const auto change = [&](Paint::PaintMesh& mesh) {
    BrushExec               exec(resources());
    Paint::TextureSetResize resize(sizes);
    resize.replay(exec, mesh);
    resize.apply(mesh);
  };
  const bool accepted =
      write ? write(sizes) : item.visit<Paint::PaintMesh>(change, ProjectItem::Write) == ProjectItem::Visited;
  // Listeners hear only of sizes that were accepted, while the dialog closes either way.
  if(accepted)
    onSetsChanged();
  close();
}
