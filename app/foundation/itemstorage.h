#pragma once

#include "app/foundation/assetkind.h"
#include "app/foundation/contentvisitor.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/spinrwlock.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class ProjectItem;
class ProjectStorage;

// The one shared object per file of an open project: the file's path, name and asset kind,
// its content (document and derived GPU results) with the two locks that guard them, and the
// revision counter that tells derived content whether it is stale. Reached only through
// ProjectItem handles, whose operations forward here.
//
// Content is built on demand: a visit or content request that finds its content missing or
// stale posts the load or rebuild to the background workers and answers "not ready"; the
// workers' results are applied on the UI thread.
class ItemStorage : public std::enable_shared_from_this<ItemStorage> {
  public:
    // project may be empty; path must be empty or absolute. Examines the file: a folder is of
    // kind 2, anything else (also a missing file) of the kind of its extension. A failing
    // status query other than "no such file" throws std::filesystem::filesystem_error.
    ItemStorage(std::weak_ptr<ProjectStorage> project, std::filesystem::path path);
    ItemStorage(const ItemStorage&)            = delete;
    ItemStorage& operator=(const ItemStorage&) = delete;
    ~ItemStorage();

    // The process-wide null item: no project, empty path, kind 0, never loads anything.
    static const std::shared_ptr<ItemStorage>& null();

    // Runs visitor on the content field named by typeId under its lock (see
    // ProjectItem::VisitMode); returns ProjectItem::VisitResult. handle is the caller's handle,
    // which requests are posted with.
    int32_t visitImpl(int32_t typeId, const ContentVisitor& visitor, int32_t mode, const ProjectItem& handle);
    int32_t visitPaintMesh(const PaintMeshVisitor& visitor, const ProjectItem& handle);
    // UI thread only: a field without a lock, or null after requesting it.
    void* contentImpl(int32_t typeId, const ProjectItem& handle);
    // UI thread only.
    const Tempest::Attachment* materialPreview(const ProjectItem& handle);
    std::string                displayName(const ProjectItem& handle);

    int32_t status();
    // Stores a worker's status (a failure, or a job code); clears the load request.
    void setStatus(int32_t status);
    bool isLoadPending() const { return loadPending.load(); }
    // Any thread: marks a load request for the item as queued; false when one already is, so
    // that a poll at every frame costs one flag and never grows the loader's queue. The loader
    // clears the mark as it takes the request: a post during the read queues the next one.
    bool    markLoadQueued() { return !loadQueued.exchange(true); }
    void    clearLoadQueued() { loadQueued.store(false); }
    int32_t revision() const { return rev.load(); }
    // Any thread: the compile of the current revision failed; it is not tried again until
    // the graph changes.
    bool compileFailed();
    // Any thread: the compile of the current revision failed because the graph calls itself
    // through the graphs it calls.
    bool inCallCycle();

    // A 64-bit stamp of the file's last write (nanosecond time and size); 0 for an empty path
    // or when the file cannot be examined. Only ever compared for equality.
    uint64_t lastWriteTime() const;
    // Requests a reload when the file changed on disk since it was loaded or saved.
    void reloadIfChanged(const ProjectItem& handle);
    // Forgets the content so that the next visit loads the file again, changed or not.
    void restore();
    // Marks every derived content stale (a node function that this graph uses was recompiled).
    void bumpRevision();
    // Drops the document and everything derived from it. Documents refer to other items (a
    // graph calling a function, a layer using an image), so items that refer to each other,
    // or a graph that calls itself, would otherwise keep one another alive.
    void releaseContent();

    // UI thread: apply a document a worker loaded. fileTime is lastWriteTime as read before
    // the file. Returns false when the result is stale (already applied, nothing changed).
    bool applyProjectSettings(ItemContent&& result, uint64_t fileTime);
    bool applyImage(ItemContent&& result, uint64_t fileTime);
    bool applyGraph(ItemContent&& result, uint64_t fileTime);
    bool applyPaintMesh(ItemContent&& result, uint64_t fileTime);
    bool applyText(ItemContent&& result, uint64_t fileTime);

    // UI thread: apply derived content built from revision `stamp`.
    // A result without bytecode records that the compile of `stamp` failed.
    void applyBytecode(ItemContent&& result, int32_t stamp);
    void applyMaterialResult(ItemContent&& result, int32_t stamp);
    void applyMaterialTexture(ItemContent&& result, int32_t stamp);
    void applyComposed(ItemContent&& result);
    void applyMeshMaps(ItemContent&& result);

    // UI thread: writes the document to its file through a temporary that replaces the file
    // only when complete. True when written; false when there is nothing to write (a text,
    // image, HDR or folder item, nothing loaded, or a document whose load failed, which must
    // never replace the file). Write errors throw and leave the file as it was.
    bool save();

    // "project:relative/path" as documents store it; the file name alone when the project is
    // gone.
    std::string reference() const;
    // The owning project; empty when it was closed or there is none.
    std::shared_ptr<ProjectStorage> project() const { return owner.lock(); }

    const std::filesystem::path& path() const { return filePath; }
    const std::string&           name() const { return fileName; }
    AssetKind                    kind() const { return assetKind; }

    SpinRwLock lock;        // the document fields and the status
    SpinRwLock derivedLock; // the derived fields

  private:
    // A visit whose writes raise the revision (documents, mesh maps).
    template <class T>
    int32_t visitCounted(ContentPtr<T>& field, SpinRwLock& guardLock, const ContentVisitor& visitor, int32_t mode);
    // A visit of content derived from a given revision; runs only while that is current.
    template <class T>
    int32_t visitDerived(ContentPtr<T>& field, int32_t ItemContent::*stamp, const ContentVisitor& visitor,
                         int32_t mode);
    void    notifySettingsWritten();
    // The shared steps of the document applies; move moves the loaded fields in under the lock.
    template <class Move>
    bool applyDocument(int32_t loadedStatus, uint64_t fileTime, Move&& move);
    // Whether a load of the file at that time brings nothing the document does not hold: the
    // file it was loaded from or saved as, with no reload asked for since.
    bool holdsFileOf(uint64_t fileTime) const { return fileTime == loadedTime.load() && !loadPending.load(); }

    std::weak_ptr<ProjectStorage> owner;
    std::filesystem::path         filePath;
    std::string                   fileName;
    AssetKind                     assetKind = AssetKind::None;
    ItemContent                   content;
    std::atomic<int32_t>          rev{1};
    std::atomic<uint64_t>         loadedTime{0};
    std::atomic<bool>             loadPending{false};
    std::atomic<bool>             loadQueued{false};
    // A document was loaded and no later load failed, so the fields hold the user's document
    // even while a job failure makes the status negative.
    std::atomic<bool> documentIntact{false};
};
