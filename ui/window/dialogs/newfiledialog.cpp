#include "ui/window/dialogs/newfiledialog.h"

#include "app/foundation/projectsettings.h"
#include "app/foundation/safefile.h"
#include "app/workspace.h"
#include "designer/funcreturn.h"
#include "designer/maskoutnode.h"
#include "designer/nodegraph.h"
#include "gpu/resources.h"
#include "paint/mesh.h"
#include "paint/paintmesh.h"
#include "platform/core/log.h"
#include "platform/gfx/device.h"
#include "platform/ui/systemapi.h"
#include "ui/window/pages/importmeshview.h"
#include "ui/window/pages/projectpage.h"
#include "ui/window/pages/wellcomepage.h"
#include "ui/window/questionbox.h"

#include <stdexcept>
#include <system_error>
#include <utility>

using namespace Tempest;

namespace {

bool hasUserProject() {
  const Workspace* ws = Workspace::instance();
  return ws != nullptr && ws->hasUserProject();
}

void createParent(const std::filesystem::path& file) {
  // create_directories names the operation and the path in its error.
  std::filesystem::create_directories(file.parent_path());
}

void reportFailure(const std::exception& e) {
  Log::e("unable to create project: ", e.what());
  QuestionBox::ask(std::string("unable to create project: ") + e.what(), QuestionBox::Ok);
}

}

NewFileDialog::NewFileDialog() {
  resize(800, 500);
  setMargins(0);

  welcome = new WellcomePage();
  welcome->onNewProject.connect([this] {
    project->reset();
    showPage(NewProject);
  });
  welcome->onOpenProject.connect([this] {
    if(actions.openProjectDialog && actions.openProjectDialog())
      close();
  });
  welcome->onOpenRecent.connect(this, &NewFileDialog::openRecent);

  project = new ProjectPage();
  project->onBack.connect([this] {
    // The page left gives back its mesh now, not when it opens again.
    project->reset();
    showPage(Welcome);
  });
  project->onDone.connect(this, &NewFileDialog::createProject);

  item = new ProjectPage();
  item->setNewItemMode();
  item->onBack.connect([this] {
    item->reset();
    close();
  });
  item->onDone.connect(this, &NewFileDialog::createItemAndOpen);

  pages = {welcome, project, item};
  setLayout(Vertical);
  for(size_t i = 0; i < pages.size(); ++i) {
    pages[i]->setVisible(i == Welcome);
    addWidget(pages[i]);
  }
}

NewFileDialog::~NewFileDialog() = default;

void NewFileDialog::showStart() {
  // Both pages open fresh: a name or a preview left from the last showing is no new item.
  project->reset();
  item->reset();
  showPage(hasUserProject() ? NewItem : Welcome);
}

void NewFileDialog::showPage(size_t page) {
  for(size_t i = 0; i < pages.size(); ++i)
    pages[i]->setVisible(i == page);
  pageShown = true;
  if(isOpen())
    focusName();
}

void NewFileDialog::focusName() {
  const size_t shown = visiblePage();
  if(shown != NewProject && shown != NewItem)
    return;
  auto& name = (shown == NewProject ? project : item)->nameInput();
  name.setFocus(true);
  // Only when the page opens: a focus that comes back after a message box keeps what was typed.
  if(std::exchange(pageShown, false))
    name.selectAll();
}

void NewFileDialog::showEvent() {
  if(const Widget* over = owner())
    setPosition((over->w() - w()) / 2, (over->h() - h()) / 2);
}

void NewFileDialog::focusEvent(FocusEvent& e) {
  Dialog::focusEvent(e);
  if(e.in())
    focusName();
}

size_t NewFileDialog::visiblePage() const {
  for(size_t i = 0; i < pages.size(); ++i)
    if(pages[i]->isVisible())
      return i;
  return pages.size();
}

void NewFileDialog::showNewItem(uint8_t kind) {
  project->reset();
  item->reset();
  showPage(NewItem);
  if(kind == NewItemRequest::PaintMesh)
    item->setNewPaintMode();
  else if(kind >= NewItemRequest::NodeMaterial && kind <= NewItemRequest::NodeFunction)
    item->setNewMaterialMode();
}

void NewFileDialog::importImages() {
  Workspace* ws = Workspace::instance();
  if(ws == nullptr)
    return;
  try {
    if(!ws->importAsset(ws->currentProjectPath(), true).empty())
      close();
  } catch(const std::exception& e) {
    Log::e("unable to import images: ", e.what());
    QuestionBox::ask(std::string("Unable to import images: ") + e.what(), QuestionBox::Ok);
  }
}

std::filesystem::path NewFileDialog::createItem(const NewItemRequest& request) {
  switch(request.kind) {
  case NewItemRequest::PaintMesh: {
    if(request.mesh == nullptr || request.mesh->isEmpty())
      throw std::runtime_error("no mesh to paint on");
    createParent(request.itemPath);
    Device& device = Resources::instance()->device;
    // No wait for the frames that may still draw the preview's mesh: its buffers move into the
    // document, and the device destroys them with it only once those frames have completed.
    Paint::PaintMesh doc(std::move(*request.mesh));
    try {
      doc.save(request.itemPath, &device);
    } catch(...) {
      // The preview keeps its mesh for another try.
      *request.mesh = std::move(doc.mesh);
      throw;
    }
    return request.itemPath;
  }
  case NewItemRequest::NodeMaterial:
  case NewItemRequest::NodeMask:
  case NewItemRequest::NodeFunction: {
    createParent(request.itemPath);
    Designer::NodeGraph graph;
    if(request.kind == NewItemRequest::NodeMask) {
      graph.takeNode(0);
      graph.addNode(std::make_unique<Designer::MaskOutNode>());
    } else if(request.kind == NewItemRequest::NodeFunction) {
      graph.takeNode(0);
      graph.addNode(std::make_unique<Designer::FuncReturn>());
    }
    graph.setExportSize(request.width, request.height);
    writeFileWhole(request.itemPath, [&](Tempest::ODevice& f) { graph.save(f); });
    return request.itemPath;
  }
  default:
    return {};
  }
}

void NewFileDialog::createProject(const NewItemRequest& request) {
  namespace fs = std::filesystem;
  try {
    const bool projectFileExisted = fs::exists(request.projectFile);
    fs::create_directories(request.projectFolder);
    writeFileWhole(request.projectFile, [](Tempest::ODevice& f) { Proj::ProjectSettings().save(f); });
    try {
      createItem(request);
    } catch(...) {
      // A project file without its first item is no project the user asked for.
      std::error_code ignored;
      if(!projectFileExisted)
        fs::remove(request.projectFile, ignored);
      throw;
    }
  } catch(const std::exception& e) {
    reportFailure(e);
    return;
  }

  Workspace* ws = Workspace::instance();
  ws->closeAll();
  if(!ws->openProject(request.projectFile)) {
    QuestionBox::ask("Unable to load project!", QuestionBox::Ok);
    return;
  }
  ws->refreshProjects();
  if(actions.openItem)
    actions.openItem(request.itemPath);
  // Its mesh went into the document: the page shows nothing more to add.
  project->reset();
  close();
}

void NewFileDialog::createItemAndOpen(const NewItemRequest& request) {
  std::filesystem::path created;
  try {
    created = createItem(request);
  } catch(const std::exception& e) {
    reportFailure(e);
    return;
  }
  item->reset();
  close();
  if(Workspace* ws = Workspace::instance())
    ws->refreshProjects();
  if(actions.openItem && !created.empty())
    actions.openItem(created);
}

void NewFileDialog::openRecent(const std::filesystem::path& path) {
  bool opened = false;
  try {
    opened = actions.openProject && actions.openProject(path);
  } catch(const std::exception& e) {
    Log::e("unable to open project: ", e.what());
  }
  if(opened)
    close();
  else
    QuestionBox::ask("Unable to load project!", QuestionBox::Ok);
}

void NewFileDialog::closeEvent(CloseEvent& e) {
  if(hasUserProject()) {
    // Closed without creating anything: no import goes on behind the window, and no mesh stays
    // in memory for a page that opens fresh.
    project->reset();
    item->reset();
    Dialog::closeEvent(e);
    return;
  }
  e.accept();
  SystemApi::exit();
}
