/*
 * Keeps the list of a project's files and folders in step with the disk. The constructor fixes the
 * paths and starts the watcher; create then runs the first scan, and poll repeats it when the
 * watcher's change count moves. rescan builds a new list and index aside and swaps both in under
 * the mutex, so a scan that throws leaves the old ones in use. The index maps path keys to list
 * positions, so the two must be replaced together. loadSettings reads the project file and hands
 * the result or the failure to its item.
 */
#include "app/foundation/projectstorage.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/dirwatcher.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/pathkey.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/safefile.h"
#include "platform/core/file.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace fs = std::filesystem;

ProjectStorage::ProjectStorage(const fs::path& path) {
  std::error_code ec;
  file = fs::absolute(path, ec).lexically_normal();
  if(ec)
    throw fs::filesystem_error("absolute", path, ec);

  // The type is tested before ec, because a missing file may set ec as well and would then get the
  // less helpful message.
  const fs::file_status st = fs::status(path, ec);
  if(st.type() == fs::file_type::not_found)
    throw std::runtime_error("project doen't exists: " + path.filename().string());
  if(ec)
    throw fs::filesystem_error("exists", path, ec);
  // Its parent would become the project: a whole tree scanned and watched by mistake.
  if(st.type() == fs::file_type::directory)
    throw std::runtime_error("not a project file: " + path.filename().string());

  root = file.parent_path();
  // Drops a trailing separator, so that "/a/" becomes "/a"; the bare root directory has no
  // relative part and ends the loop.
  while(root.has_relative_path() && !root.has_filename())
    root = root.parent_path();
  projectName = file.stem().string();
  // The workspace's poll rests while nothing happens; a counted change must wake it.
  watcher = std::make_unique<DirWatcher>(root.string(), DirWatcher::DefaultSettle, [] { ItemRegistry::wake(); });
}

ProjectStorage::~ProjectStorage() = default;

ProjectRef ProjectStorage::create(const fs::path& projectFile) {
  ProjectRef ref(std::make_shared<ProjectStorage>(projectFile), true);
  // The scan has to wait until make_shared is done: inside the constructor weak_from_this would
  // still be empty, and the items could not refer to their project.
  ref.storage()->rescan();
  return ref;
}

void ProjectStorage::rescan() {
  ItemRegistry* ws = ItemRegistry::instance();
  if(ws == nullptr)
    throw std::logic_error("projects are scanned by the workspace");
  const std::weak_ptr<ProjectStorage> self = weak_from_this();

  // The project file leads the list with depth 0 and sequence 0; the scanned entries are numbered
  // from 1.
  ProjectItem              rootFile(ws->itemStorage(self, file), 0, 0);
  std::vector<ProjectItem> list;
  list.push_back(rootFile);
  int64_t counter = 1;
  scanFolder(list, root, 0, counter);

  std::unordered_map<std::string, size_t> newIndex;
  newIndex.reserve(list.size());
  for(size_t i = 0; i < list.size(); ++i)
    newIndex.emplace(pathKey(list[i].path()), i);

  for(const auto& it : list)
    it.storageRef().reloadIfChanged(it);

  // The lock covers only the swap, not the slow disk work. The guard is declared after list and
  // newIndex, so it is released before the old contents, now held by those two, are destroyed.
  std::lock_guard<std::mutex> guard(mutex);
  rootEntry = rootFile;
  items.swap(list);
  index.swap(newIndex);
  scanned = true;
}

// Signal 0 delivers nothing and only probes the process. Only ESRCH shows that the owner is gone;
// a refusal for lack of permission means it is alive, so the file stays.
void ProjectStorage::removeStaleTemporary(const fs::path& path, int64_t owner) const {
  // Another live process (or this one) may still be writing it.
  if(::kill(pid_t(owner), 0) == 0 || errno != ESRCH)
    return;
  std::error_code ec;
  if(fs::remove(path, ec))
    Tempest::Log::d("project \"", projectName, "\": removed \"", path.filename().string(),
                    "\", left by an unfinished save");
}

// Appends the files of a folder, then each subfolder followed at once by its own contents one
// level deeper. A folder with a.png and b/c.png gives a.png (depth 0), b (depth 0), c.png (depth
// 1). folderItems relies on this order.
void ProjectStorage::scanFolder(std::vector<ProjectItem>& list, const fs::path& folder, int64_t depth,
                                int64_t& counter) {
  struct Entry {
      fs::path path;
      bool     dir;
      bool     linked;
  };
  std::vector<Entry> entries;

  std::error_code        ec;
  fs::directory_iterator it(folder, ec);
  if(ec)
    throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
  for(const fs::directory_iterator end; it != end;) {
    std::error_code       sec;
    const fs::file_status st = it->status(sec);
    // A link to nothing is passed over silently. Other failures are logged once per path, since
    // insert reports only the first time; otherwise each rescan would repeat them.
    if(sec && st.type() != fs::file_type::not_found && unreadable.insert(it->path().string()).second)
      Tempest::Log::e("project \"", projectName, "\": skipped \"", it->path().string(), "\": ", sec.message());
    const int64_t owner =
        st.type() == fs::file_type::regular ? SafeFile::temporaryOwner(it->path().filename().string()) : 0;
    if(owner != 0) {
      // Leftovers are removed only until a first scan has completed, but a temporary file is kept
      // out of the list in every scan.
      if(!scanned)
        removeStaleTemporary(it->path(), owner);
    } else if(!sec && (st.type() == fs::file_type::regular || st.type() == fs::file_type::directory)) {
      entries.push_back({it->path(), st.type() == fs::file_type::directory, it->is_symlink(sec)});
    }
    it.increment(ec);
    if(ec)
      throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
  }
  // The system lists a folder in no particular order; the list is shown to the user.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  ItemRegistry*                       ws   = ItemRegistry::instance();
  const std::weak_ptr<ProjectStorage> self = weak_from_this();
  for(const auto& e : entries) {
    // The project file already stands at the head of the list.
    if(e.dir || samePath(e.path, file))
      continue;
    list.emplace_back(ws->itemStorage(self, e.path), depth, counter++);
  }
  for(const auto& e : entries) {
    if(!e.dir)
      continue;
    list.emplace_back(ws->itemStorage(self, e.path), depth, counter++);
    // A linked folder is listed but not entered, so a link to one of its own parents cannot make
    // the scan endless.
    if(!e.linked)
      scanFolder(list, e.path, depth + 1, counter);
  }
}

bool ProjectStorage::poll(bool force) {
  const int32_t changes = watcher != nullptr ? watcher->changeCount() : 0;
  if(changes == lastChangeCount && !force)
    return false;
  // The count is read and stored before the scan, so a change made during it triggers another one.
  // A failed scan is likewise not repeated until the count moves again or force is set.
  lastChangeCount = changes;
  try {
    rescan();
  } catch(const std::exception& e) {
    Tempest::Log::e("unable to rescan project \"", projectName, "\": ", e.what());
    std::error_code ec;
    // folderLost limits the notice to one per loss; the next successful scan rearms it.
    if(!fs::is_directory(root, ec) && !folderLost) {
      // The documents stay open; the user must learn why their saves now fail.
      folderLost = true;
      Tempest::Log::e("the folder of project \"", projectName, "\" was renamed or removed: ", root.string());
      if(ItemRegistry* registry = ItemRegistry::instance())
        registry->onProjectFolderLost(projectName, root);
    }
    return false;
  }
  folderLost = false;
  return true;
}

void ProjectStorage::loadSettings() {
  const ProjectItem root = rootItem();
  ItemStorage&      item = root.storageRef();
  // The time is taken before the file is read, so a write during the load leaves the file newer
  // than the recorded time.
  const uint64_t    time = item.lastWriteTime();
  ItemContent       result;
  try {
    // A fresh object is filled, so a load that throws halfway leaves no mixed settings behind.
    auto           settings = ContentPtr<Proj::ProjectSettings>::make();
    Tempest::RFile in(file);
    settings->load(in);
    result.settings = std::move(settings);
  } catch(const std::exception& e) {
    // The file is there but could not be read: its settings are unknown, not gone. Defaults in
    // their place would be written over the file by the next save; the item fails instead, with
    // why, until the file changes.
    Tempest::Log::e("unable to read project file \"", projectName, "\": ", e.what());
    item.applyLoadFailure(ItemContent::Failed, time, e.what());
    return;
  }
  item.applyProjectSettings(std::move(result), time);
}

ProjectItem ProjectStorage::findItem(std::string_view relativeUtf8) const {
  std::string rel(relativeUtf8);
  // References are written with '/', but hand-made ones may use the other separator.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  // The key must be formed as in rescan. With the root "/w", "tex\..\a.png" becomes "/w/a.png".
  const std::string key = pathKey((root / rel).lexically_normal());

  std::lock_guard<std::mutex> guard(mutex);
  auto                        it = index.find(key);
  if(it == index.end())
    return ProjectItem();
  return items[it->second];
}

// An empty name gives the whole list, project file included. Otherwise the first folder of that
// name counts, and its contents are the run of deeper items right after it, nested ones included;
// the first item at the folder's own depth or above ends the run.
std::vector<ProjectItem> ProjectStorage::folderItems(std::string_view name) const {
  if(name.empty())
    return items;
  for(size_t i = 0; i < items.size(); ++i) {
    if(items[i].kind() != AssetKind::Folder || items[i].name() != name)
      continue;
    std::vector<ProjectItem> inside;
    for(size_t j = i + 1; j < items.size() && items[j].depth() > items[i].depth(); ++j)
      inside.push_back(items[j]);
    return inside;
  }
  return {};
}

// Returns a copy made under the lock, since a rescan may replace rootEntry at the same time.
ProjectItem ProjectStorage::rootItem() const {
  std::lock_guard<std::mutex> guard(mutex);
  return rootEntry;
}

Proj::ProjectSettings* ProjectRef::settings() const { return project->rootItem().content<Proj::ProjectSettings>(); }
