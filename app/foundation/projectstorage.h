#pragma once

#include "app/foundation/projectitem.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DirWatcher;
class ProjectRef;

// One open project: a folder holding the project file (".rpro") and, below it, the
// project's items. Keeps the flattened list of every file and folder of the tree and rebuilds
// it when its folder watcher reports a change.
//
// The list: entry 0 is the project file (the root item); then the contents of the root
// folder, files first and then each sub-folder followed by its contents, both sorted by name;
// each entry carries its depth (0 directly in the root folder) and its position. Only regular
// files and folders are listed; linked folders are listed but not entered. An entry whose
// status cannot be read (a dangling link, a loop of links) is skipped, and so are the
// temporaries of saves in progress (".<name>.<pid>.<n>.tmp"); the first scan removes those whose
// process is gone.
//
// Scans and list replacement run on the UI thread. findItem may run on any thread (documents
// resolve references while a worker loads them) and locks; entry, entryCount and
// folderItems are for the UI thread and do not.
class ProjectStorage : public std::enable_shared_from_this<ProjectStorage> {
  public:
    // Opens the project of a project file; neither reads nor scans it. Throws
    // std::runtime_error "project doen't exists: " + file name when the file is missing, and
    // "not a project file: " + name for a folder.
    explicit ProjectStorage(const std::filesystem::path& projectFile);
    ProjectStorage(const ProjectStorage&)            = delete;
    ProjectStorage& operator=(const ProjectStorage&) = delete;
    ~ProjectStorage();

    // Opens and scans a project; the workspace must exist.
    static ProjectRef create(const std::filesystem::path& projectFile);

    // Rebuilds the list, then asks every item to reload when its file changed. Throws
    // std::filesystem::filesystem_error when a folder cannot be enumerated; the list is
    // then unchanged.
    void rescan();
    // Rescans when the watcher counted changes since the last poll, or always with force
    // (the watcher reports a burst only once it is over, so code that has just written files
    // forces the rescan); true when it rescanned. A failing rescan is logged, keeps the
    // previous list and is retried at the next change; a root folder that is gone is told once
    // (ItemRegistry::onProjectFolderLost).
    bool poll(bool force = false);
    // Reads the project file into the root item now. An unreadable file leaves the settings as
    // they were, or fails the root item with why (ItemStorage::loadFailure) when none were read.
    void loadSettings();

    // The entry at a path relative to the root folder ('/' or '\\' between elements, "." and
    // ".." resolved), or the null item.
    ProjectItem findItem(std::string_view relativeUtf8) const;
    // The entries inside the first folder of that name (at any depth); the whole list for
    // an empty name.
    std::vector<ProjectItem> folderItems(std::string_view name) const;

    const ProjectItem& entry(size_t i) const { return items[i]; }
    size_t             entryCount() const { return items.size(); }
    ProjectItem        rootItem() const;

    const std::string&           name() const { return projectName; }
    const std::filesystem::path& projectFile() const { return file; }
    const std::filesystem::path& rootFolder() const { return root; }

  private:
    void scanFolder(std::vector<ProjectItem>& list, const std::filesystem::path& folder, int64_t depth,
                    int64_t& counter);
    // A save's temporary left by a process that is gone: removed on the first scan.
    void removeStaleTemporary(const std::filesystem::path& file, int64_t owner) const;

    std::string                 projectName;
    std::filesystem::path       file;
    std::unique_ptr<DirWatcher> watcher;
    std::filesystem::path       root;
    mutable std::mutex          mutex;
    ProjectItem                 rootEntry;
    std::vector<ProjectItem>    items;
    // pathKey of every entry to its position: reference lookups stay fast in large projects.
    std::unordered_map<std::string, size_t> index;
    int32_t                                 lastChangeCount = 0;
    // Entries whose status could not be read (a loop of links), logged once each.
    std::unordered_set<std::string> unreadable;
    bool                            scanned = false;
    // The root folder is gone (renamed or removed): told once, until a rescan works again.
    bool folderLost = false;
};

// One entry of the workspace's project list: a project and whether the user opened it (the
// standard library is not a user project).
class ProjectRef {
  public:
    ProjectRef() = default;
    explicit ProjectRef(std::shared_ptr<ProjectStorage> project, bool userProject = true)
      : project(std::move(project)), user(userProject) {}

    explicit                               operator bool() const { return project != nullptr; }
    const std::shared_ptr<ProjectStorage>& storage() const { return project; }

    const std::string&           name() const { return project->name(); }
    const std::filesystem::path& rootFolder() const { return project->rootFolder(); }
    ProjectItem                  rootItem() const { return project->rootItem(); }
    ProjectItem              findItem(std::string_view relativeUtf8) const { return project->findItem(relativeUtf8); }
    std::vector<ProjectItem> folderItems(std::string_view name) const { return project->folderItems(name); }
    void                     loadSettings() const { project->loadSettings(); }
    bool                     poll(bool force = false) const { return project->poll(force); }

    // UI thread: the project settings of the root item, or null while they are not loaded
    // (a load is then requested).
    Proj::ProjectSettings* settings() const;

    bool isUserProject() const { return user; }
    void setUserProject(bool u) { user = u; }

  private:
    std::shared_ptr<ProjectStorage> project;
    bool                            user = true;
};
