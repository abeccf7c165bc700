#pragma once

#include "app/foundation/backgroundworkers.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectstorage.h"
#include "platform/core/signal.h"
#include "platform/core/timer.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ItemStorage;

// The document side's singleton: the open projects (the standard library first), the map
// from a file path to the one ItemStorage of that file, the background workers, the 1 ms
// poll that brings their results into the items and notices changed project folders, and
// the signals through which the user interface learns that something changed.
// Constructed once by main on the UI thread; needs no GPU.
//
// An idle program must not wake a thousand times a second: after IdleTicksBeforeParking
// ticks in a row that delivered nothing and rescanned nothing, the poll parks (its period
// becomes ParkedPeriodMs). Whatever produces work for it (a worker's result, a folder
// watcher's change count) calls wake(), which brings the 1 ms poll back at once.
class Workspace : public ItemRegistry {
  public:
    static constexpr uint64_t PollPeriodMs           = 1;
    static constexpr int      IdleTicksBeforeParking = 8;
    // Only a safety net for a producer that did not call wake(): every producer does, and an
    // idle program wakes no thread more than once a second.
    static constexpr uint64_t ParkedPeriodMs = 10000;

    // Opens the standard-library project at stdProject (throws when it cannot be opened,
    // after stopping the workers). workers may be null: items are then never loaded or
    // rebuilt (tools that only need the projects and the item map).
    Workspace(const std::filesystem::path& stdProject, std::unique_ptr<BackgroundWorkers> workers);
    Workspace(const Workspace&)            = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace() override;

    // Any thread; null outside the workspace's lifetime.
    static Workspace* instance();

    // Opens a user project from its project file. Failures are logged; false then.
    bool openProject(const std::filesystem::path& projectFile);
    // Closes every project and reopens the standard library alone. When it cannot be opened
    // again, the failure is logged and the standard library already open is kept.
    void closeAll();
    // Rescans every project now and tells listeners that items changed; for code that has
    // just created files.
    void refreshProjects();
    // What the 1 ms timer runs: delivers every worker's results, then polls the projects.
    // True when anything was delivered or rescanned.
    bool poll();
    // The wake handler (reached through ItemRegistry::wake(), which also ends a UI-thread
    // yield()): something for the poll has arrived or is about to be noticed by it. A parked
    // poll runs at the next turn of the event loop and ticks every millisecond again.
    static void wake();

    // UI thread: the open projects in opening order, the standard library first. Valid until
    // the list next changes.
    const std::vector<ProjectRef>& projects() const { return *projectList; }
    // Any thread: the list as it is now, kept alive for the caller.
    std::shared_ptr<const std::vector<ProjectRef>> projectsSnapshot() const override;
    bool                                           hasUserProject() const;
    // The root folder of the first user project; empty when there is none.
    std::filesystem::path currentProjectPath() const;
    // The list entry of a project (searched from the last); null when it is not open.
    const ProjectRef* findProject(const ProjectStorage* storage) const override;

    // The entry at a global index over all projects' lists, valid until that project's next
    // rescan. Throws std::logic_error "invalid item id" past the end.
    const ProjectItem& itemById(size_t index) const;
    // The global index of the first entry of the item's file; -1 when none.
    int64_t indexOf(const ProjectItem& item) const;
    // Any thread: the item an item reference names ("project:relative/path", or an absolute
    // path below a project's folder), or the null item.
    ProjectItem resolveReference(std::string_view reference) const override;

    // Any thread. The shared ItemStorage of a file: the null item for an empty path, no
    // storage at all for a relative one. A path whose storage died gets a fresh one, whose
    // content loads again. project is only used when a new storage is made.
    std::shared_ptr<ItemStorage> itemStorage(const std::weak_ptr<ProjectStorage>& project,
                                             const std::filesystem::path&         path) override;

    // Lets the user choose image and HDR files (several with multiSelect) and imports them
    // with importFiles; nothing for an empty project folder.
    std::vector<std::filesystem::path> importAsset(const std::filesystem::path& projectFolder, bool multiSelect);
    // Copies image and HDR files into the project folder ("hdri" for ".hdr", "images"
    // otherwise) and returns the paths of the copies. A file already in place is listed
    // without copying, and so is one whose copy is already there; a different file of the
    // same name gets a unique name; files that cannot be copied are logged and left out.
    std::vector<std::filesystem::path> importFiles(const std::filesystem::path&              projectFolder,
                                                   const std::vector<std::filesystem::path>& files);

    BackgroundWorkers* workers() const override { return bg.get(); }
    // Has the painter deliver its results; the main window calls it at the start of a frame.
    void deliverPaintResults();

    Tempest::Signal<void()> onAssetsLoaded;
    Tempest::Signal<void()> onItemsChanged;
    Tempest::Signal<void()> onProjectsReplaced;

  private:
    void setProjects(std::vector<ProjectRef> list);
    void stopWorkers();
    // The timer's handler: poll, then park after enough idle ticks.
    void tick();
    void park();
    // Back to the 1 ms period.
    void unpark();
    // unpark, then poll at once: the event a parked poll's wake() posts.
    void resume();

    Tempest::Timer                     pollTimer;
    int                                idleTicks = 0;
    bool                               parked    = false;
    std::unique_ptr<BackgroundWorkers> bg;

    // Replaced as a whole on the UI thread; readers elsewhere take a snapshot.
    mutable std::mutex                             projectsMutex;
    std::shared_ptr<const std::vector<ProjectRef>> projectList;

    std::mutex                                                  itemsMutex;
    std::unordered_map<std::string, std::weak_ptr<ItemStorage>> items;

    std::filesystem::path stdProject;
};
