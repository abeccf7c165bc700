#pragma once

#include "app/foundation/filesettling.h"
#include "app/foundation/projectitem.h"
#include "platform/core/signal.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BackgroundWorkers;
class ItemStorage;
class ProjectRef;
class ProjectStorage;

// What items, projects and the libraries below the application need of the one object that
// owns the open projects (the workspace): finding projects and items, the background workers,
// and the notifications the user interface listens to. The owner registers itself for its
// whole lifetime; the thread that constructs it is the UI thread.
class ItemRegistry {
  public:
    ItemRegistry(const ItemRegistry&)            = delete;
    ItemRegistry& operator=(const ItemRegistry&) = delete;

    // Any thread; null outside the owner's lifetime.
    static ItemRegistry* instance();
    // True on the thread that constructed the registered owner.
    static bool isUiThread();
    // Any thread: something for the owner's poll has arrived (a worker's result, a folder
    // change). Nothing when no owner installed a wake handler.
    static void wake();
    // The step of every wait for background work (any thread). On the UI thread it delivers
    // the results of every worker, so that a wait whose job needs a delivery can end, then
    // sleeps until the next wake() (at most 50 ms); on any other thread it sleeps 3 ms and
    // delivers nothing.
    static void yield();
    // Returns once `done` holds (any thread). On the UI thread it yields between the checks; on
    // any other thread it sleeps until a wake() (at most 50 ms), checking `done` under the wake's
    // lock, so that a job finished between two checks is never missed. `done` must not wait.
    static void waitUntil(const std::function<bool()>& done);

    // Any thread: the list of open projects as it is now, kept alive for the caller.
    virtual std::shared_ptr<const std::vector<ProjectRef>> projectsSnapshot() const = 0;
    // The list entry of a project (searched from the last); null when it is not open.
    virtual const ProjectRef* findProject(const ProjectStorage* storage) const = 0;
    // Any thread: the item an item reference names ("project:relative/path", or an absolute
    // path below a project's folder), or the null item.
    virtual ProjectItem resolveReference(std::string_view reference) const = 0;
    // Any thread. The shared ItemStorage of a file: the null item for an empty path, no
    // storage at all for a relative one. project is only used when a new storage is made.
    virtual std::shared_ptr<ItemStorage> itemStorage(const std::weak_ptr<ProjectStorage>& project,
                                                     const std::filesystem::path&         path) = 0;
    // Null when items are never loaded or rebuilt.
    virtual BackgroundWorkers* workers() const = 0;

    Tempest::Signal<void()> onResultsDelivered;
    // Just before textures that a frame in flight may still draw are released or replaced.
    Tempest::Signal<void()> onTexturesReplacing;
    Tempest::Signal<void()> onProjectSettingsWritten;

    // Whether editors hold an item's document, and whether with edits not saved yet.
    struct EditorHold {
        bool open    = false;
        bool unsaved = false;
    };
    // UI thread, asked before a document read from its changed file replaces the one loaded, and
    // before a failed read fails it: each editor of the item adds what it holds.
    Tempest::Signal<void(const ProjectItem&, EditorHold&)> askEditorHold;
    // UI thread: a document read from the file replaced the item's document, which is gone:
    // whatever pointed into it takes its pointers again.
    Tempest::Signal<void(const ProjectItem&)> onDocumentReplaced;
    // UI thread: the file of a document held with unsaved edits changed on disk; the item waits
    // for ItemStorage::loadOutsideChange or ItemStorage::keepEditsOverOutsideChange.
    Tempest::Signal<void(const ProjectItem&)> onOutsideChange;
    // UI thread: the file of a document open in an editor no longer loads, and has stayed so for
    // the quiet period; the document stays. Once per change of the file.
    Tempest::Signal<void(const ProjectItem&, const std::string& reason)> onReloadFailed;
    // UI thread: the folder of an open project was renamed or removed; once until it is back.
    Tempest::Signal<void(const std::string& projectName, const std::filesystem::path& folder)> onProjectFolderLost;

    // Files changed on disk that are read once they have been still for a while (UI thread).
    FileSettling& fileSettling() { return settling; }

  protected:
    // Registers this object as the instance, on the calling thread as the UI thread.
    ItemRegistry();
    // Unregisters it, when the owner has not done so itself.
    virtual ~ItemRegistry();
    // For an owner that must stop being found before the rest of it goes away.
    void unregister();
    // The handler wake() calls; one for the process, a plain function so that a wake on a
    // worker thread never touches an owner that is going away.
    static void setWakeHandler(void (*handler)());

  private:
    FileSettling settling;
};
