/*
 * Lets the user set up a new project, or in item mode a new item of the open project, and hands
 * the result on as a NewItemRequest. The constructor builds the settings of both kinds, and
 * kindChanged shows the ones that apply. Changes of the name, the kind and the mesh lead to
 * updateHint, which writes on the Done button what is still missing. A click on Done asks isReady
 * again, lets request() derive the paths, checks the disk for files in the way, and emits onDone
 * only when there are none. No file is written here.
 */
#include "ui/window/pages/projectpage.h"

#include "app/filedialog.h"
#include "app/foundation/assetkind.h"
#include "app/shellservices.h"
#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "platform/ui/style.h"
#include "ui/widgets/iconbutton.h"
#include "ui/window/browser/actionbutton.h"
#include "ui/window/browser/sizeedit.h"
#include "ui/window/pages/importmeshview.h"
#include "ui/window/questionbox.h"

#include <algorithm>
#include <system_error>

using namespace Tempest;

namespace {

const Resources* resources() { return Resources::instance(); }

// Takes a pointer to member, so that a page built without a Resources instance gets an empty icon
// instead of reading through null.
Icon iconOf(Icon Resources::*which) {
  if(const Resources* res = resources())
    return res->*which;
  return Icon();
}

Font largeFont() {
  Font f = Application::font();
  f.setPixelSize(24);
  return f;
}

Color pageColor() { return Resources::palette[Resources::Dark]; }

// A row whose minimum size holds its visible children side by side.
void fitRowToChildren(Widget& row) {
  // A child counts with the larger of its hint and its minimum; one without width adds neither
  // width nor a gap. Children 100 and 80 wide with a spacing of 8 and no margins give 100 + 80 + 8
  // * 1 = 188.
  int width = 0, height = 0, count = 0;
  for(size_t i = 0; i < row.widgetsCount(); ++i) {
    const Widget& c = row.widget(i);
    if(!c.isVisible())
      continue;
    const int cw = std::max(c.sizeHint().w, c.minSize().w);
    const int ch = std::max(c.sizeHint().h, c.minSize().h);
    if(cw <= 0)
      continue;
    width += cw;
    height = std::max(height, ch);
    ++count;
  }
  const Margin& m = row.margins();
  // The max keeps a row without counted children from getting a negative gap.
  width += row.spacing() * std::max(count - 1, 0) + m.xMargin();
  row.setMinimumSize(width, height + m.yMargin());
}

}

ProjectPage::NameInput::NameInput() = default;

ProjectPage::NameInput::~NameInput() = default;

void ProjectPage::NameInput::setPlaceholder(std::string_view utf8) {
  placeholderText = std::string(utf8);
  update();
}

// Paints back to front: the panel colour, the style's field background, the placeholder, then the
// text.
void ProjectPage::NameInput::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(Resources::palette[Resources::Panel]));
  p.drawRect(0, 0, w(), h());
  style().drawTextInput(p, this, Style::E_Background, widgetState(), Rect{0, 0, w(), h()}, Style::Extra(*this));
  // Over the field's background, or the background hides it. It stays while the field is empty,
  // also with the keyboard focus the page gives the field: it says what to type.
  if(text().empty()) {
    p.setFont(font());
    p.setBrush(Brush(Resources::themeColor(Resources::Text, 0.5f)));
    p.drawTextLine(Rect{0, 0, w(), h()}, placeholderText, Painter::AlignCenter);
  }
  paintText(p, textRect());
}

ProjectPage::ProjectPage() {
  // Left column: the name row, the preview and the procedural settings.
  auto& left = addWidget(new Widget());
  left.setLayout(Vertical);
  left.setMargins(8);

  auto& nameRow = left.addWidget(new Widget());
  nameRow.setLayout(Horizontal);
  nameRow.setMinimumSize(0, 42);
  nameRow.setSizeHint(0, 42);
  nameRow.setMargins(0);
  nameRow.setSizePolicy(Preferred, Fixed);
  back = &nameRow.addWidget(makeIconButton(iconOf(&Resources::left_arrow)));
  back->setMinimumSize(42, 42);
  back->setMaximumSize(42, 42);
  back->setSizeHint(42, 42);
  back->setObjectName("page-back");
  // Leaving the page cancels the import it started: its result or error would show on a page
  // the user left.
  back->onClick.connect([this] {
    preview->stopImport();
    onBack();
  });
  title = &nameRow.addWidget(new Label("New project: "));
  title->setFont(largeFont());
  title->setSizePolicy(Fixed, Preferred);
  name = &nameRow.addWidget(new NameInput());
  name->setObjectName("item-name");
  name->setFont(largeFont());
  // As high as its row: the large font's line does not fit an input of the standard height.
  name->setMinimumSize(0, 42);
  name->setSizeHint(name->sizeHint().w, 42);
  name->setSizePolicy(Preferred, Fixed);
  name->onTextChanged.connect([this](const std::string&) { updateHint(); });

  preview = &left.addWidget(new ImportMeshView());
  preview->setObjectName("mesh-preview");
  preview->onMeshChanged.connect(this, &ProjectPage::meshChanged);

  kindPanel = &left.addWidget(new Widget());
  kindPanel->setLayout(Vertical);
  kindPanel->setMargins(Margin(45, 0, 0, 0));
  auto& typeRow = kindPanel->addWidget(new Widget());
  typeRow.setLayout(Horizontal);
  typeRow.setMargins(0);
  typeRow.setSizePolicy(Preferred, Fixed);
  auto& typeLabel = typeRow.addWidget(new Label("Material type"));
  typeLabel.setSizePolicy(Fixed, Preferred);
  itemKind = &typeRow.addWidget(new ComboBox());
  itemKind->setObjectName("material-type");
  // The order is that of NodeMaterial, NodeMask and NodeFunction: request() adds the selected
  // index to NodeMaterial.
  itemKind->setItems({"Material", "Smart mask", "Function"});
  size = &kindPanel->addWidget(new SizeEdit());
  size->setSize(1024, 1024);
  // Its rows line up with the type row above: no margins of its own.
  size->setMargins(0);
  // One label column for "Material type", "Width" and "Height", a gap wider than the label:
  // the three combos start at one x and no label touches its combo.
  Widget* const labels[3] = {&typeLabel, &size->widthBox().owner()->widget(0), &size->heightBox().owner()->widget(0)};
  int           labelW    = 0;
  for(Widget* l : labels)
    labelW = std::max(labelW, l->sizeHint().w);
  // With a widest label of 90 and a style margin of 4, the column is 90 + 2 * 4 = 98 wide.
  labelW += 2 * style().metrics().margin;
  for(Widget* l : labels) {
    l->setMinimumSize(labelW, 0);
    l->setSizeHint(labelW, l->sizeHint().h);
  }
  // After the label widths are set, since the row's minimum is summed from them.
  fitRowToChildren(typeRow);
  typeRow.setSizeHint(typeRow.minSize());
  kindPanel->addWidget(new Widget());

  // Right column: the kind, the import controls or their empty stand-in, and Done.
  auto& right = addWidget(new Widget());
  right.setLayout(Vertical);
  right.setMargins(8);
  right.setSpacing(16);
  // paintEvent subtracts the same 300 from the page's width: change both together.
  right.setMinimumSize(300, 0);
  right.setSizeHint(300, 0);
  right.setSizePolicy(Fixed, Preferred);

  kind = &right.addWidget(new ComboBox());
  kind->setObjectName("item-kind");
  // The order must match PaintOnMesh and Procedural, which are used as indexes into this box.
  kind->setItems({"Paint on mesh", "Procedural material"});
  kind->setMinimumSize(42, 42);
  kind->setSizeHint(42, 42);
  kind->setSizePolicy(Preferred, Fixed);
  // Connected after the items are set: kindChanged uses the two columns and the Done button, which
  // do not exist yet.
  kind->onSelectionChanged.connect(this, &ProjectPage::kindChanged);

  importCol = &right.addWidget(new Widget());
  importCol->setLayout(Vertical);
  importCol->setMargins(0);
  importBtn = &importCol->addWidget(new ActionButton());
  importBtn->setButtonType(WidgetState::T_PushButton);
  importBtn->setIcon(iconOf(&Resources::download));
  importBtn->setObjectName("import-mesh");
  importBtn->setTitle("Import");
  importBtn->setDescription("import an *.fbx or *.obj mesh and start paint");
  importBtn->onClick.connect(this, &ProjectPage::importMesh);
  yUp = &importCol->addWidget(new CheckBox("Y up"));
  // The box takes its first state from the preview and is connected afterwards, so this does not
  // call back into it.
  yUp->setChecked(preview->isYUp());
  yUp->onStateChanged.connect([this](bool s) { preview->setYUp(s); });
  importCol->addWidget(new Widget());

  // Stays empty: it stands where importCol would be while the procedural kind is selected.
  proceduralCol = &right.addWidget(new Widget());
  proceduralCol->setLayout(Vertical);

  doneBtn = &right.addWidget(new ActionButton());
  doneBtn->setIcon(iconOf(&Resources::accept));
  doneBtn->setObjectName("item-done");
  doneBtn->setTitle("Done");
  doneBtn->onClick.connect(this, &ProjectPage::done);

  setSpacing(0);
  setMargins(0);
  setLayout(Horizontal);

  // Matches the box's first entry, "Paint on mesh", as kindChanged has not run yet.
  kindPanel->setVisible(false);
  proceduralCol->setVisible(false);
  updateHint();
}

ProjectPage::~ProjectPage() = default;

void ProjectPage::setNewItemMode() {
  // Besides the texts, this decides in request() whether files go below the open project or into a
  // new project folder.
  itemMode = true;
  title->setText("New item: ");
  name->setPlaceholder("type item name here");
  updateHint();
}

void ProjectPage::setNewPaintMode() {
  setNewItemMode();
  kind->setCurrentIndex(PaintOnMesh);
  // Called directly too, so that the panels are right whether or not setting the index emits a
  // signal; a second call sets the same visibility again.
  kindChanged(PaintOnMesh);
}

void ProjectPage::setNewMaterialMode() {
  setNewItemMode();
  kind->setCurrentIndex(Procedural);
  kindChanged(Procedural);
}

// The import stops first, so that its result can not arrive in the emptied preview. The preview is
// emptied before meshChanged runs, or the old mesh's file stem would fill the name just cleared.
// The kind and the size keep their values.
void ProjectPage::reset() {
  preview->stopImport();
  preview->resetPreview();
  name->setText("");
  meshChanged();
  updateHint();
}

// Looks only at the page itself; whether the files already exist is left to done(). While a first
// import is still running the shown mesh is empty, so the page is not ready.
bool ProjectPage::isReady() const {
  if(!invalidNameReason(name->text()).empty())
    return false;
  return kind->currentIndex() != PaintOnMesh || !preview->shownMesh().isEmpty();
}

// The button's description is the only copy of the hint, so it is as fresh as the last updateHint.
const std::string& ProjectPage::hint() const { return doneBtn->descriptionLabel().text(); }

// Changes visibility only: a running import and a shown mesh survive a switch to the procedural
// kind and back.
void ProjectPage::kindChanged(size_t index) {
  preview->setVisible(index == PaintOnMesh);
  importCol->setVisible(index == PaintOnMesh);
  kindPanel->setVisible(index == Procedural);
  proceduralCol->setVisible(index == Procedural);
  updateHint();
}

void ProjectPage::importMesh() {
  const std::filesystem::path path = FileDialog::openMesh();
  // No file was chosen: the shown mesh and a running import stay as they are.
  if(path.empty())
    return;
  // Catches a failure to start the import, such as no thread to be had. Errors in reading the file
  // occur on that thread, and the preview reports them from its poll.
  try {
    preview->startImport(path);
  } catch(const std::exception& e) {
    QuestionBox::ask(std::string("Import error: ") + e.what(), QuestionBox::Ok);
  }
}

void ProjectPage::meshChanged() {
  if(preview->shownMesh().isEmpty()) {
    importBtn->setButtonType(WidgetState::T_PushButton);
  } else {
    importBtn->setButtonType(WidgetState::T_FlatButton);
    // Fills in a name only where the user has none and is not about to type one: importing "Chair
    // v2.obj" suggests "Chair v2".
    if(!name->hasFocus() && name->text().empty())
      name->setText(preview->fileStem());
  }
  updateHint();
}

void ProjectPage::updateHint() {
  if(isReady()) {
    doneBtn->setButtonType(WidgetState::T_PushButton);
    doneBtn->setDescription(itemMode ? "add new item to project" : "start new awesome project!");
    return;
  }
  doneBtn->setButtonType(WidgetState::T_FlatButton);
  if(name->text().empty())
    doneBtn->setDescription(itemMode ? "enter item name" : "enter project name");
  else
    doneBtn->setDescription(invalidNameReason(name->text()));
  // Comes last so that it replaces the name's message: without a mesh, importing is the first
  // step. A valid name has left an empty description above, and then the missing mesh is the
  // reason the page is not ready.
  if(kind->currentIndex() == PaintOnMesh && preview->shownMesh().isEmpty())
    doneBtn->setDescription("click import mesh first");
}

// Expects a page that isReady() accepts, and throws when item mode finds no open project.
NewItemRequest ProjectPage::request() const {
  const std::string& typed = name->text();
  NewItemRequest     r;
  if(itemMode) {
    r.projectFolder =
        Workspace::instance() != nullptr ? Workspace::instance()->currentProjectPath() : std::filesystem::path();
    // With an empty folder the item's path would be relative to the working directory. done()
    // shows this text to the user.
    if(r.projectFolder.empty())
      throw std::runtime_error("no project is open");
  } else {
    // "Chair" gives the folder "Chair" in the documents folder and in it "Chair.rpro". The name
    // must have passed invalidNameReason: operator/ drops its left side when the right one is an
    // absolute path.
    r.projectFolder = documentsDir() / std::filesystem::path(typed);
    r.projectFile   = r.projectFolder / NewItemRequest::fileOfName(typed, assetKindExtension(AssetKind::Project));
  }
  if(kind->currentIndex() == PaintOnMesh) {
    r.kind   = NewItemRequest::PaintMesh;
    // Points at the preview's own mesh, not a copy: a reset or a new import before the receiver
    // takes it would leave it empty.
    r.mesh   = &preview->shownMesh();
    // Fixed, because the size fields are hidden for this kind.
    r.width  = 1024;
    r.height = 1024;
  } else {
    // "Smart mask" has index 1, so 2 + 1 = 3, which is NodeMask.
    r.kind                      = uint8_t(NewItemRequest::NodeMaterial + itemKind->currentIndex());
    std::tie(r.width, r.height) = size->size();
  }
  r.itemPath = r.projectFolder / std::string(NewItemRequest::subFolder(r.kind)) /
               NewItemRequest::fileOfName(typed, NewItemRequest::extension(r.kind));
  return r;
}

void ProjectPage::done() {
  if(!isReady()) {
    // The click answers: the line under Done may have been read before the page changed.
    updateHint();
    QuestionBox::ask(hint(), QuestionBox::Ok);
    return;
  }
  NewItemRequest        r;
  std::filesystem::path existingProject;
  bool                  exists = false;
  // Covers request() and the disk checks, so that a missing project or an unreadable folder ends
  // in a message and not in an exception out of the click.
  try {
    r = request();
    // A folder that already holds a project is that project: a new one there would write its
    // settings over the user's.
    if(!itemMode)
      existingProject = NewItemRequest::projectFileIn(r.projectFolder);
    std::error_code ec;
    const auto      st = std::filesystem::status(r.itemPath, ec);
    // A missing file or parent folder is the good case. Other errors, such as denied access, leave
    // it open whether the item exists, so they must not pass for "not there".
    if(ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw std::filesystem::filesystem_error("exists", r.itemPath, ec);
    exists = std::filesystem::exists(st);
  } catch(const std::exception& e) {
    QuestionBox::ask(std::string("Unable to create item: ") + e.what(), QuestionBox::Ok);
    return;
  }
  if(!existingProject.empty()) {
    QuestionBox::ask(NewItemRequest::projectExistsText(existingProject), QuestionBox::Ok);
    return;
  }
  // Also reached for a new project, whose folder may hold an item file without holding a project
  // file.
  if(exists) {
    QuestionBox::ask(NewItemRequest::itemExistsText(r.itemPath), QuestionBox::Ok);
    return;
  }
  // Outside the try, so that an exception from a receiver is not reported as a failed check.
  onDone(r);
}

void ProjectPage::paintEvent(PaintEvent& e) {
  Painter p(e);
  p.setBrush(Brush(pageColor()));
  // Leaves out the right column: a page 1280 wide is filled up to 980.
  p.drawRect(0, 0, w() - 300, h());
}
