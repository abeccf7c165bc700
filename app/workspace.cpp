#include "app/workspace.h"

#include "app/filedialog.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/pathkey.h"
#include "app/foundation/safefile.h"
#include "app/settings.h"
#include "platform/core/application.h"
#include "platform/core/file.h"
#include "platform/core/log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The parking handshake between the poll and the threads that produce work for it. It lives
// beside the instance pointer rather than in the workspace, so that wake() on a worker or
// watcher thread never touches a workspace that is going away.
// pollParked: set by the UI thread when it parks; whoever turns it back to false resumes.
// wakeSignalled: set by every wake() and cleared by the poll before it delivers; park() reads
// it, so that a wake() between a poll's deliveries and the parking is not lost.
std::atomic<bool> pollParked{false};
std::atomic<bool> wakeSignalled{false};

constexpr BackgroundWorkers::Worker stopOrder[] = {BackgroundWorkers::Painter, BackgroundWorkers::Compiler,
                                                   BackgroundWorkers::Baker, BackgroundWorkers::Loader};

}

Workspace::Workspace(const fs::path& stdProjectFile, std::unique_ptr<BackgroundWorkers> workers)
  : bg(std::move(workers)), projectList(std::make_shared<const std::vector<ProjectRef>>()), stdProject(stdProjectFile) {
  setWakeHandler(&Workspace::wake);
  pollParked.store(false);
  wakeSignalled.store(false);
  pollTimer.timeout.connect([this] { tick(); });
  pollTimer.start(PollPeriodMs);

  if(bg != nullptr) {
    bg->delivered[BackgroundWorkers::Loader].connect([this] { onAssetsLoaded(); });
    bg->delivered[BackgroundWorkers::Painter].connect([this] { onResultsDelivered(); });
    bg->delivered[BackgroundWorkers::Compiler].connect([this] { onResultsDelivered(); });
  }

  try {
    ProjectRef std = ProjectStorage::create(stdProject);
    std.setUserProject(false);
    setProjects({std});
  } catch(...) {
    // No destructor runs for a constructor that throws: leave nothing running behind.
    pollTimer.stop();
    pollParked.store(false);
    stopWorkers();
    unregister();
    throw;
  }
  onItemsChanged();
  onProjectsReplaced();
}

Workspace::~Workspace() {
  pollTimer.stop();
  pollParked.store(false);
  stopWorkers();
  unregister();
  bg.reset();
  std::vector<std::shared_ptr<ItemStorage>> alive;
  {
    std::lock_guard<std::mutex> guard(itemsMutex);
    for(const auto& entry : items)
      if(auto item = entry.second.lock())
        alive.push_back(std::move(item));
    items.clear();
  }
  // Items whose documents refer to each other (graphs calling each other, a graph calling
  // itself) would keep one another, and the GPU objects they hold, alive past the device.
  for(const auto& item : alive)
    item->releaseContent();
  alive.clear();
  setProjects({});
}

void Workspace::stopWorkers() {
  if(bg == nullptr)
    return;
  for(auto w : stopOrder)
    bg->stop(w);
}

Workspace* Workspace::instance() { return dynamic_cast<Workspace*>(ItemRegistry::instance()); }

void Workspace::setProjects(std::vector<ProjectRef> list) {
  auto                        next = std::make_shared<const std::vector<ProjectRef>>(std::move(list));
  std::lock_guard<std::mutex> guard(projectsMutex);
  projectList.swap(next);
  // The old list dies here or with the last snapshot a reader still holds.
}

std::shared_ptr<const std::vector<ProjectRef>> Workspace::projectsSnapshot() const {
  std::lock_guard<std::mutex> guard(projectsMutex);
  return projectList;
}

namespace {

// Logs why a project could not be opened; call from a catch block.
void logOpenFailure(const fs::path& projectFile) {
  try {
    throw;
  } catch(const std::exception& e) {
    Tempest::Log::e("unable to load project: [", projectFile.string(), "]. ", e.what());
  } catch(...) {
    Tempest::Log::e("unable to load project: [", projectFile.string(), "]");
  }
}

}

bool Workspace::openProject(const fs::path& projectFile) {
  try {
    Settings::instance().addRecent(projectFile);
    ProjectRef project = ProjectStorage::create(projectFile);
    auto       list    = *projectList;
    list.push_back(project);
    setProjects(std::move(list));
    project.loadSettings();
    onItemsChanged();
    onProjectsReplaced();
    return true;
  } catch(...) {
    logOpenFailure(projectFile);
  }
  return false;
}

void Workspace::closeAll() {
  // Opening checks that the standard library is still there. When it is not (its folder was
  // removed while the program ran) the one already open stays, so the list never lacks it
  // and nothing is thrown into the user interface that asked.
  std::shared_ptr<ProjectStorage> reopened;
  try {
    reopened = std::make_shared<ProjectStorage>(stdProject);
  } catch(...) {
    logOpenFailure(stdProject);
    std::vector<ProjectRef> kept;
    if(!projectList->empty())
      kept.push_back(projectList->front());
    setProjects(std::move(kept));
    onItemsChanged();
    onProjectsReplaced();
    return;
  }
  // The old projects go before the scan, so that the items are made anew for the reopened
  // project instead of staying with the closed one.
  setProjects({});
  try {
    reopened->rescan();
  } catch(...) {
    logOpenFailure(stdProject);
  }
  setProjects({ProjectRef(std::move(reopened), false)});
  onItemsChanged();
  onProjectsReplaced();
}

void Workspace::refreshProjects() {
  // The caller has just written files, which the watchers report only after a quiet moment.
  const auto list = projectList;
  for(const auto& p : *list)
    p.poll(true);
  onItemsChanged();
}

bool Workspace::poll() {
  // Whatever was announced before this point is visible to the deliveries below.
  wakeSignalled.store(false);
  size_t delivered = 0;
  if(bg != nullptr) {
    for(auto w :
        {BackgroundWorkers::Loader, BackgroundWorkers::Baker, BackgroundWorkers::Compiler, BackgroundWorkers::Painter})
      delivered += bg->deliverResults(w);
  }
  // Hold the list: a listener may open or close projects.
  const auto list      = projectList;
  bool       rescanned = false;
  for(const auto& p : *list)
    rescanned |= p.poll();
  if(rescanned)
    onItemsChanged();
  return delivered != 0 || rescanned;
}

void Workspace::wake() {
  wakeSignalled.store(true);
  if(pollParked.exchange(false)) {
    Tempest::Application::post([] {
      // Posted events run on the UI thread, which is also where the workspace is destroyed.
      if(Workspace* ws = instance())
        ws->resume();
    });
  }
}

void Workspace::tick() {
  if(poll()) {
    // While parked, only when a producer did not call wake(): catch up at the full rate.
    unpark();
    return;
  }
  if(parked || ++idleTicks >= IdleTicksBeforeParking)
    park();
}

void Workspace::park() {
  if(!parked) {
    parked = true;
    pollTimer.start(ParkedPeriodMs);
  }
  pollParked.store(true);
  // A wake() that came after this tick's poll looked may have found the poll still running:
  // then nobody posted a resume, so take it here (unless that producer just did).
  if(wakeSignalled.load() && pollParked.exchange(false))
    resume();
}

void Workspace::unpark() {
  pollParked.store(false);
  idleTicks = 0;
  if(parked) {
    parked = false;
    pollTimer.start(PollPeriodMs);
  }
}

void Workspace::resume() {
  unpark();
  poll();
}

bool Workspace::hasUserProject() const {
  for(const auto& p : projects())
    if(p.isUserProject())
      return true;
  return false;
}

fs::path Workspace::currentProjectPath() const {
  for(const auto& p : projects())
    if(p.isUserProject())
      return p.rootFolder();
  return {};
}

const ProjectRef* Workspace::findProject(const ProjectStorage* storage) const {
  if(storage == nullptr)
    return nullptr;
  const auto& list = projects();
  for(size_t i = list.size(); i-- > 0;)
    if(list[i].storage().get() == storage)
      return &list[i];
  return nullptr;
}

const ProjectItem& Workspace::itemById(size_t index) const {
  for(const auto& p : projects()) {
    const size_t n = p.storage()->entryCount();
    if(index < n)
      return p.storage()->entry(index);
    index -= n;
  }
  throw std::logic_error("invalid item id");
}

int64_t Workspace::indexOf(const ProjectItem& item) const {
  int64_t base = 0;
  for(const auto& p : projects()) {
    const ProjectStorage& s = *p.storage();
    for(size_t i = 0; i < s.entryCount(); ++i)
      if(s.entry(i) == item)
        return base + int64_t(i);
    base += int64_t(s.entryCount());
  }
  return -1;
}

ProjectItem Workspace::resolveReference(std::string_view text) const {
  if(text.empty())
    return ProjectItem();
  const auto list = projectsSnapshot();

  const size_t colon = text.find(':');
  if(colon != std::string_view::npos) {
    const std::string_view project = text.substr(0, colon);
    for(size_t i = list->size(); i-- > 0;)
      if((*list)[i].name() == project)
        return (*list)[i].findItem(text.substr(colon + 1));
  }
  for(size_t i = list->size(); i-- > 0;) {
    const std::string root = (*list)[i].rootFolder().string();
    // The root must be followed by a separator: /p/proj is no prefix of /p/project2/x.png.
    if(text.size() > root.size() + 1 && text.substr(0, root.size()) == root && text[root.size()] == '/')
      return (*list)[i].findItem(text.substr(root.size() + 1));
  }
  return ProjectItem();
}

std::shared_ptr<ItemStorage> Workspace::itemStorage(const std::weak_ptr<ProjectStorage>& project,
                                                    const fs::path&                      path) {
  if(path.empty())
    return ItemStorage::null();
  if(!path.is_absolute())
    return nullptr;

  const std::string           key = pathKey(path);
  std::lock_guard<std::mutex> guard(itemsMutex);
  auto&                       entry = items[key];
  if(auto alive = entry.lock())
    return alive;
  auto created = std::make_shared<ItemStorage>(project, path);
  entry        = created;
  return created;
}

void Workspace::deliverPaintResults() {
  if(bg != nullptr)
    bg->deliverResults(BackgroundWorkers::Painter);
}

namespace {

bool sameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const auto      sa = fs::file_size(a, ec);
  if(ec)
    return false;
  const auto sb = fs::file_size(b, ec);
  if(ec || sa != sb)
    return false;
  Tempest::RFile fa(a), fb(b);
  char           ba[64 * 1024], bb[64 * 1024];
  for(;;) {
    const size_t na = fa.read(ba, sizeof(ba));
    const size_t nb = fb.read(bb, sizeof(bb));
    if(na != nb || std::memcmp(ba, bb, na) != 0)
      return false;
    if(na == 0)
      return true;
  }
}

// Copies through a temporary beside the destination that is renamed into place only when
// complete, so a failure leaves no partial file and never touches another file.
void copyFile(const fs::path& dest, const fs::path& src) {
  Tempest::RFile in(src);
  SafeFile       out(dest);
  char           buf[64 * 1024];
  size_t         left = in.size();
  while(left > 0) {
    const size_t n = in.read(buf, std::min(left, sizeof(buf)));
    if(n == 0)
      throw std::runtime_error("i/o error");
    if(out.write(buf, n) != n)
      break;
    left -= n;
  }
  if(!out.commit())
    throw std::system_error(out.error(), "i/o error");
}

// dest, or the first of "name_1.ext", "name_2.ext" ... that does not exist yet.
fs::path unusedName(const fs::path& dest) {
  const fs::path stem = dest.stem(), ext = dest.extension();
  for(int n = 1;; ++n) {
    fs::path        candidate = dest.parent_path() / (stem.string() + "_" + std::to_string(n) + ext.string());
    std::error_code ec;
    if(!fs::exists(fs::symlink_status(candidate, ec)))
      return candidate;
  }
}

}

std::vector<fs::path> Workspace::importAsset(const fs::path& projectFolder, bool multiSelect) {
  if(projectFolder.empty())
    return {};
  return importFiles(projectFolder, FileDialog::openImage(multiSelect));
}

std::vector<fs::path> Workspace::importFiles(const fs::path& projectFolder, const std::vector<fs::path>& files) {
  std::vector<fs::path> imported;
  if(projectFolder.empty())
    return imported;

  for(const auto& src : files) {
    const fs::path  folder = projectFolder / (src.extension() == ".hdr" ? "hdri" : "images");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if(ec)
      throw fs::filesystem_error("create_directory", folder, ec);

    fs::path dest = folder / src.filename();
    try {
      if(samePath(dest, src) || fs::equivalent(dest, src, ec)) {
        imported.push_back(dest);
        continue;
      }
      if(fs::exists(fs::symlink_status(dest, ec))) {
        if(sameContent(dest, src)) {
          imported.push_back(dest);
          continue;
        }
        dest = unusedName(dest);
      }
      copyFile(dest, src);
      imported.push_back(dest);
    } catch(const std::exception& e) {
      Tempest::Log::e("unable to import file: \"", src.string(), "\": ", e.what());
    }
  }
  return imported;
}
