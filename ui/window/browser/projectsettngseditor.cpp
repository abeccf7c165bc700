/*
 * Edits the settings of one project item through a list whose rows the delegate builds from the
 * current settings. A user's change travels from a row's signal to setExportDir() or
 * setExportSlot(), becomes a command that apply() pushes on the undo stack inside a write visit,
 * and is then saved. Undo and redo take the same way through step(). The applying flag separates
 * the editor's own writes from outside ones, which make the rows be rebuilt. open() has to succeed
 * first: until then there are no settings, no rows, and commands are dropped.
 */
#include "ui/window/browser/projectsettngseditor.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/projectcommands.h"
#include "gpu/resources.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/panel.h"
#include "platform/ui/style.h"
#include "ui/window/browser/pathedit.h"

using namespace Tempest;

ProjectSettngsEditor::ProjectSettngsEditor() {
  setLayout(Horizontal);
  setMargins(0);
  // The empty widgets on both sides keep the column in the middle of a wide window.
  addWidget(new Widget());
  auto& column = addWidget(new Panel());
  column.setMinimumSize(500, 0);
  column.setLayout(Horizontal);
  list     = &column.addWidget(new ListView(Vertical));
  // The delegate already asks for the settings here; opened is still false, so it reports no rows.
  delegate = &list->setDelegate(new Delegate(*this));
  addWidget(new Widget());

  if(ItemRegistry* reg = ItemRegistry::instance()) {
    writtenConnection = reg->onProjectSettingsWritten.connectScoped([this] { settingsWritten(); });
    // The file's settings replaced the ones the history was made on.
    replacedConnection = reg->onDocumentReplaced.connectScoped([this](const ProjectItem& item) {
      // The registry announces every replaced document, so other items are filtered out.
      if(!opened || !(item == edited))
        return;
      // The old commands would undo to values the new settings never had, so the history goes
      // before the rows are renewed and listeners ask canUndo().
      stack.clear();
      list->invalidateView();
      changed();
    });
  }
}

std::string ProjectSettngsEditor::title() const { return "Project settings"; }

std::unique_ptr<BaseEditor::BaseTool> ProjectSettngsEditor::createTool(uint8_t) { return nullptr; }

void* ProjectSettngsEditor::requestContent(const ProjectItem& item) { return item.content<Proj::ProjectSettings>(); }

bool ProjectSettngsEditor::open(const ProjectItem& item) {
  // The content is checked before anything is stored, so a failed open leaves the editor as it
  // was.
  if(item.content<Proj::ProjectSettings>() == nullptr)
    return false;
  edited = item;
  opened = true;
  list->updateView();
  return true;
}

Proj::ProjectSettings* ProjectSettngsEditor::settings() const {
  // Looked up anew on each call, since a reload may put another object in place.
  return opened ? edited.content<Proj::ProjectSettings>() : nullptr;
}

PathEdit* ProjectSettngsEditor::pathEdit() const { return delegate->pathEdit(); }

void ProjectSettngsEditor::save() {
  // A failed write leaves the file as it was: the edits are still unsaved.
  if(saveItem(edited))
    stack.markSaved();
  // Sent after markSaved(), and after a failed write too, so that listeners asking isModified() or
  // saveWorked() get the current answer.
  changed();
}

bool ProjectSettngsEditor::isModified() const { return stack.isModified(); }

void ProjectSettngsEditor::undo() { step(false); }

void ProjectSettngsEditor::redo() { step(true); }

void ProjectSettngsEditor::step(bool forward) {
  // A write announced during the visit must not reach the rows through settingsWritten(); they are
  // renewed once, after the visit.
  applying = true;
  edited.visit<Proj::ProjectSettings>(
      [this, forward](Proj::ProjectSettings& s) {
        if(forward)
          stack.redo(s);
        else
          stack.undo(s);
      },
      ProjectItem::Write);
  applying = false;
  // Like every edit, an undo or redo is written at once: the file always holds what the editor
  // shows, and a later "No" to saving cannot leave a state on disk that the user undid.
  list->invalidateView();
  save();
}

void ProjectSettngsEditor::setExportDir(const std::filesystem::path& dir) {
  apply(std::make_unique<Proj::CmdSetExportDir>(dir));
}

void ProjectSettngsEditor::setExportSlot(const Proj::ExportSlot& slot, size_t index) {
  apply(std::make_unique<Proj::CmdSetExportSlot>(slot, index));
}

void ProjectSettngsEditor::apply(std::unique_ptr<Proj::SettingsCommand> c) {
  if(!opened)
    return;
  // The command usually comes from a row's own signal. Without the flag, a write announced during
  // the visit would invalidate the rows while that row is still in its handler.
  applying = true;
  // Not run while the settings are not loaded: the command is dropped with c.
  edited.visit<Proj::ProjectSettings>([this, &c](Proj::ProjectSettings& s) { stack.push(s, std::move(c), true); },
                                      ProjectItem::Write);
  applying = false;
  list->updateView();
  save();
}

void ProjectSettngsEditor::settingsWritten() {
  if(applying || !opened)
    return;
  list->invalidateView();
}

// Rows

size_t ProjectSettngsEditor::Delegate::size() const {
  const Proj::ProjectSettings* s = editor.settings();
  // The two extra rows are the caption and the directory field: three slots give five rows, at
  // positions 0 to 4.
  return s == nullptr ? 0 : 2 + s->exportMap.size();
}

Widget* ProjectSettngsEditor::Delegate::createView(size_t position) {
  const Proj::ProjectSettings* s = editor.settings();
  if(position == 0)
    return new Label("Export directory:");
  if(position == 1) {
    // Each build makes a new field and path follows the latest one, which pathEdit() hands out.
    path = new PathEdit();
    path->lineEdit().setObjectName("project-export-directory");
    path->setMode(PathEdit::Folder);
    if(s != nullptr)
      path->setPath(s->exportDir);
    path->onPathChanged.connect([this](const std::filesystem::path& p) { editor.setExportDir(p); });
    return path;
  }
  // Position 4 is slot 2. With three slots, position 5 gives index 3, which is out of range and
  // yields no widget.
  const size_t index = position - 2;
  if(s == nullptr || index >= s->exportMap.size())
    return nullptr;
  auto* row = new ExportSlot(s->exportMap[index], index);
  row->onChanged.connect([this](const Proj::ExportSlot& slot, uint64_t i) { editor.setExportSlot(slot, size_t(i)); });
  // Expanding a row changes its size hint, and the list has to be laid out again to make room.
  row->onResized.connect([this] { editor.rows().applyLayout(); });
  return row;
}

Widget* ProjectSettngsEditor::Delegate::update(Widget* w, size_t position, Role role) {
  if(position == 1 && w == path) {
    if(const Proj::ProjectSettings* s = editor.settings())
      path->setPath(s->exportDir);
    return w;
  }
  if(auto* row = dynamic_cast<ExportSlot*>(w)) {
    row->setSlot(row->slot());
    return w;
  }
  if(w == path)
    path = nullptr;
  return ListDelegate::update(w, position, role);
}

// The header and the slot row

ProjectSettngsEditor::Header::Header(std::string_view text) {
  setText(text);
  setButtonType(WidgetState::T_FlatButton);
}

void ProjectSettngsEditor::Header::emitClick() {
  // The flag must flip before the base emits the click, because the row's handler reads it through
  // isExpanded() to decide whether the format row is shown.
  collapsed = !collapsed;
  update();
  Button::emitClick();
}

void ProjectSettngsEditor::Header::paintEvent(PaintEvent& e) {
  Painter p(e);
  style().draw(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra());
  const Font& f = font();
  p.setFont(f);
  p.setBrush(Brush(textColor()));
  // Up to the arrow at the right, which is as wide as the header is high.
  p.drawTextLine(Rect{margins().left, 0, w() - h() - margins().left, h()}, text());
  if(const Resources* res = Resources::instance()) {
    // The arrow is chosen for the header's height and centred vertically: a 21 pixel sprite in a
    // 27 pixel header starts at (27 - 21) / 2 = 3. Without resources only the text is drawn.
    const Sprite& arrow = (collapsed ? res->down : res->up).sprite(h(), h());
    p.setBrush(Brush(arrow));
    p.drawRect(w() - margins().right - int(arrow.w()), (h() - int(arrow.h())) / 2, int(arrow.w()), int(arrow.h()));
  }
}

ProjectSettngsEditor::ExportSlot::ExportSlot(const Proj::ExportSlot& slot, size_t index)
  : ExportSlotRow(slot, index, {"PNG", "JPEG"}, new Header(slot.name)) {}

bool ProjectSettngsEditor::ExportSlot::isExpanded() const {
  // The cast holds because the constructor above passes a Header to the base, and the base keeps
  // that pointer unchanged.
  return !static_cast<const Header&>(header()).isCollapsed();
}

void ProjectSettngsEditor::ExportSlot::paintEvent(PaintEvent& e) {
  Painter p(e);
  style().drawFlatPanel(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra());
}
