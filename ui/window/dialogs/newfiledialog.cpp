#include "ui/window/dialogs/newfiledialog.h"

#include "app/foundation/projectsettings.h"
#include "app/workspace.h"
#include "designer/funcreturn.h"
#include "designer/maskoutnode.h"
#include "designer/nodegraph.h"
#include "gpu/resources.h"
#include "paint/mesh.h"
#include "paint/paintmesh.h"
#include "platform/core/fdio.h"
#include "platform/core/iodevice.h"
#include "platform/core/log.h"
#include "platform/gfx/device.h"
#include "platform/ui/systemapi.h"
#include "ui/window/pages/importmeshview.h"
#include "ui/window/pages/projectpage.h"
#include "ui/window/pages/wellcomepage.h"
#include "ui/window/questionbox.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Folders made for a new project, removed again (deepest first, and only while empty) unless
// kept: a failed create leaves the disk as it found it.
class NewFolders {
  public:
    NewFolders()                             = default;
    NewFolders(const NewFolders&)            = delete;
    NewFolders& operator=(const NewFolders&) = delete;
    ~NewFolders() {
      std::error_code ignored;
      for(auto it = made.rbegin(); it != made.rend(); ++it)
        std::filesystem::remove(*it, ignored); // a folder that is not empty stays
    }

    // Makes the folder and those above it that are missing, noting each one made.
    void make(const std::filesystem::path& folder) {
      std::vector<std::filesystem::path> missing;
      for(std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(std::filesystem::symlink_status(p));
          p                       = p.parent_path()) {
        missing.push_back(p);
        if(p == p.parent_path())
          break;
      }
      for(auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // create_directory names the operation and the path in its error.
        std::filesystem::create_directory(*it);
        made.push_back(*it);
      }
      // Throws when the path is there but no folder (a file in the way).
      if(!std::filesystem::is_directory(folder))
        throw std::filesystem::filesystem_error("unable to create folder", folder,
                                                std::make_error_code(std::errc::not_a_directory));
    }
    void keep() { made.clear(); }

  private:
    std::vector<std::filesystem::path> made;
};

// A file created where none was, closed when it goes.
class ExclusiveFile {
  public:
    explicit ExclusiveFile(const std::filesystem::path& path)
      : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) {}
    ExclusiveFile(const ExclusiveFile&)            = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile() { close(); }

    bool isOpen() const { return fd >= 0; }
    int  descriptor() const { return fd; }
    // 0, or the error of the close that ends the write.
    int close() {
      if(fd < 0)
        return 0;
      return ::close(std::exchange(fd, -1)) == 0 ? 0 : errno;
    }

  private:
    int fd = -1;
};

// Writes a file that is not there yet, and never one in place of a file that is: the content is
// made in memory and the file created exclusively. A file that appeared since it was looked for
// is refused with `existsText`; one that cannot be written completely is removed again.
void writeNewFile(const std::filesystem::path& path, const std::string& existsText,
                  const std::function<void(Tempest::ODevice&)>& produce) {
  std::vector<uint8_t> bytes;
  {
    Tempest::MemWriter out(bytes);
    produce(out);
  }
  ExclusiveFile file(path);
  if(!file.isOpen()) {
    if(errno == EEXIST)
      throw std::runtime_error(existsText);
    throw std::system_error(errno, std::generic_category(), "unable to write file: " + path.string());
  }
  int error = 0;
  if(Tempest::writeFully(file.descriptor(), bytes.data(), bytes.size(), &error) != bytes.size() && error == 0)
    error = ENOSPC;
  if(error == 0 && ::fsync(file.descriptor()) != 0)
    error = errno;
  if(const int closing = file.close(); error == 0)
    error = closing;
  if(error != 0) {
    ::unlink(path.c_str());
    throw std::system_error(error, std::generic_category(), "unable to write file: " + path.string());
  }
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
    writeNewFile(request.itemPath, NewItemRequest::itemExistsText(request.itemPath),
                 [&](Tempest::ODevice& f) { graph.save(f); });
    return request.itemPath;
  }
  default:
    return {};
  }
}

void NewFileDialog::createProject(const NewItemRequest& request) {
  namespace fs = std::filesystem;
  try {
    // Refused before anything is written: the page checked too, but the folder may have
    // changed since, and a request may come from elsewhere.
    if(const fs::path existing = NewItemRequest::projectFileIn(request.projectFolder); !existing.empty()) {
      QuestionBox::ask(NewItemRequest::projectExistsText(existing), QuestionBox::Ok);
      return;
    }
    if(fs::exists(fs::symlink_status(request.itemPath))) {
      QuestionBox::ask(NewItemRequest::itemExistsText(request.itemPath), QuestionBox::Ok);
      return;
    }
    // What this create made goes again when it fails: the folders it made, its project file.
    NewFolders folders;
    folders.make(request.projectFolder);
    folders.make(request.itemPath.parent_path());
    writeNewFile(request.projectFile, NewItemRequest::projectExistsText(request.projectFile),
                 [](Tempest::ODevice& f) { Proj::ProjectSettings().save(f); });
    try {
      createItem(request);
    } catch(...) {
      // A project file without its first item is no project the user asked for; it is the one
      // written above, since a file already there makes writeNewFile fail.
      std::error_code ignored;
      fs::remove(request.projectFile, ignored);
      throw;
    }
    folders.keep();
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
