#pragma once

#include "app/foundation/assetkind.h"
#include "app/foundation/contenttypeid.h"
#include "app/foundation/contentvisitor.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

class ItemStorage;
class ProjectRef;
namespace Proj {
class ProjectSettings;
}
namespace Tempest {
class Attachment;
}
namespace Paint {
class PaintMesh;
class MeshMaps;
}

// The handle through which everything names a file of a project and reaches its content: a
// shared reference to the file's one ItemStorage, plus the item's depth and position in its
// project's list. Handles are plain values, copied freely and passed to any thread; all
// handles of one file share its content, lock and revision.
//
// A default handle is the null item. A handle without storage (what a relative path gives)
// behaves exactly like the null item in every operation.
class ProjectItem {
  public:
    enum VisitMode : int32_t {
      Read  = 0,
      Write = 1,
      // Write; the visitor gets a flag that it clears when it changed nothing, and only then
      // does the revision stay.
      WriteIfChanged = 3,
      // Write, but only when the lock is free at once (a UI thread that must not wait for a
      // worker's long read); otherwise Busy, with the visitor not run.
      TryWrite = 4,
    };
    enum VisitResult : int32_t {
      Visited        = 0,
      NothingToVisit = 1, // failed item, null item, or no content of that type
      NotReady       = 2, // a load or rebuild was requested; try again later
      Busy           = 3, // TryWrite only: another thread holds the lock
    };

    // The null item, without touching the null item's storage: documents hold many of these.
    ProjectItem() = default;
    ProjectItem(std::shared_ptr<ItemStorage> storage, int64_t depth, int64_t sequence);

    // Same ItemStorage; depth and sequence do not count.
    bool operator==(const ProjectItem& other) const { return &storageRef() == &other.storageRef(); }
    bool operator!=(const ProjectItem& other) const { return !(*this == other); }

    // Runs fn on the content of type T under the item's lock: fn(T&), or fn(T&, bool& changed)
    // in mode WriteIfChanged.
    template <class T, class F>
    int32_t visit(F&& fn, int32_t mode = Read) const {
      auto v = ContentVisitor::of<T>(fn);
      return visit(contentTypeId<T>(), v, mode);
    }
    int32_t visit(int32_t typeId, const ContentVisitor& visitor, int32_t mode) const;

    // Runs fn(Paint::PaintMesh&, Paint::MeshMaps&) with both held unchanged.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, PaintMeshVisitor>) int32_t visitPaintMesh(F&& fn)
    const {
      auto v = PaintMeshVisitor::of<Paint::PaintMesh, Paint::MeshMaps>(fn);
      return visitPaintMesh(v);
    }
    int32_t visitPaintMesh(const PaintMeshVisitor& visitor) const;

    // UI thread only: the content without a lock, or null (a load or rebuild is then
    // requested). The pointer is valid until the UI thread next delivers worker results.
    void* content(int32_t typeId) const;
    template <class T>
    T* content() const {
      return static_cast<T*>(content(contentTypeId<T>()));
    }

    // UI thread only: the node material's preview, possibly stale or null.
    const Tempest::Attachment*   materialPreview() const;
    std::string                  displayName() const;
    const std::string&           name() const;
    const std::filesystem::path& path() const;
    AssetKind                    kind() const;
    bool                         isFailed() const;
    bool                         hasStatus() const;
    // "project:relative/path", the form in which documents store links to items.
    std::string reference() const;

    // UI thread: the open project the item belongs to, or null.
    const ProjectRef* project() const;
    // UI thread: the settings of the item's project, or null while they are not loaded (a
    // load is then requested) or the project is closed.
    Proj::ProjectSettings* projectSettings() const;

    // Requests a reload when the file changed on disk.
    void reloadIfChanged() const;
    // Forgets the content so that it loads again; failures are logged.
    void restoreSafe() const;
    // Why a save did not write, for the user.
    struct SaveReport {
        // Why nothing was written: the system's account of a failed write, or why a document
        // has nothing to write (its file could not be loaded); empty after a save that wrote, or
        // of a kind that is never written.
        std::string reason;
        // Another program changed the file since it was loaded or saved: nothing was written.
        bool changedOnDisk = false;
    };
    // Writes the document to its file; true only when it was written. Failures are logged
    // and leave the file as it was, so a caller marks its document saved only on true.
    bool saveSafe(SaveReport* report = nullptr) const;

    int64_t depth() const { return depthInList; }
    int64_t sequence() const { return sequenceInList; }
    // The storage, the null item's for a handle without one.
    const std::shared_ptr<ItemStorage>& storage() const;
    ItemStorage&                        storageRef() const;

  private:
    std::shared_ptr<ItemStorage> item;
    int64_t                      depthInList    = 0;
    int64_t                      sequenceInList = 0;
};
