#pragma once

#include "app/foundation/assetkind.h"
#include "app/foundation/contentvisitor.h"
#include "app/foundation/filestate.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/spinrwlock.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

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
    // Thrown by save when the file changed on disk since the document was loaded or last saved
    // (another program wrote it): the edits do not go over it until the user chose so
    // (keepEditsOverOutsideChange).
    class ChangedOnDisk : public std::runtime_error {
      public:
        ChangedOnDisk();
    };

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
    bool isLoadPending() const { return file.isReadAsked(); }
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
    // The stamp of a file of that status.
    static uint64_t stampOf(const struct stat& st);
    // Requests a reload when the file changed on disk since it was loaded or saved (a rescan
    // saw its folder change). A change right after one seen less than the quiet period before
    // (FileSettling) is a file still being written: it is read once it has been still.
    void reloadIfChanged(const ProjectItem& handle);
    // UI thread, when the quiet period after a change has passed: reads the file when it has
    // been still since, else waits again.
    void lookAgain(const ProjectItem& handle);
    // Forgets the content so that the next visit loads the file again, changed or not.
    void restore();
    // How many documents read from the file replaced the one before (0 before the first).
    // Whatever keeps pointers into the document takes them again when it changes.
    uint32_t documentLoads() const { return loads.load(); }

    // UI thread. The file of a document that an editor holds with unsaved edits changed on disk:
    // what was read from it waits for the user's choice instead of replacing the edits. True
    // while a choice is awaited (a read document waits, or a save was refused for the change).
    bool hasOutsideChange() const { return offered != nullptr || file.isFileChosen(); }
    // Another program wrote the file since the document was loaded or saved (a save would
    // refuse to go over it).
    bool isChangedOnDisk() const;
    // The file is there and the user cannot, or chose not to, write it (no write permission):
    // a save refuses it ("the file is read-only").
    bool isReadOnly() const;
    // The file wins: the document read from it replaces the edits (one read now when none waits).
    void loadOutsideChange();
    // The edits win: what was read is dropped, and the next save writes over the file as it is.
    void keepEditsOverOutsideChange();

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
    // UI thread: a load of the file failed. A file that changed while it was read, or that a
    // rescan saw changing less than the quiet period before, is being written: it is read again
    // once still, and nothing is told. Otherwise a document open in an editor stays as it is (its
    // file holds something it cannot read), counts as unsaved, and the failure is told once per
    // change of the file; an item no editor holds fails.
    void applyLoadFailure(int32_t status, uint64_t fileTime, const std::string& reason);
    // Any thread: why the last read of the file failed; empty once a read worked.
    std::string loadFailure() const;
    // Any thread: the document is kept over a file that no longer loads. It is not what the file
    // holds: until it is saved (or the file loads again) it counts as unsaved.
    bool keepsDocumentOverUnreadableFile() const { return file.keepsOverUnreadable(); }
    // Why save() has nothing to write for a document kind: the document never loaded, or its
    // file could not be read. Empty when it has, or for kinds that are never written.
    std::string whyNotSaved();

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
    // never replace the file). Write errors throw and leave the file as it was; so do a file
    // the user cannot write (isReadOnly), and a file changed by another program since it was
    // loaded or saved, or while it is being written (ChangedOnDisk).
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
    bool applyDocument(int32_t loadedStatus, uint64_t fileTime, ItemContent& result, Move&& move);
    // Applies a read document by its status (a document kind).
    bool applyLoaded(int32_t loadedStatus, ItemContent&& result, uint64_t fileTime);
    // Whether a document is held that a read from the file would replace.
    bool holdsDocument() const;
    // Whether a load of the file at that time brings nothing the document does not hold: the
    // file it was loaded from or saved as, or one older than that, with no reload asked for since.
    bool holdsFileOf(uint64_t fileTime) const;
    // Whether the file seen on disk at stamp onDisk, or the one there now, is one the document
    // holds (FileState::holds).
    bool holdsFileOnDisk(uint64_t onDisk) const;

    std::weak_ptr<ProjectStorage> owner;
    std::filesystem::path         filePath;
    std::string                   fileName;
    AssetKind                     assetKind = AssetKind::None;
    ItemContent                   content;
    std::atomic<int32_t>          rev{1};
    FileState                     file;
    // Not the file's state but the loader's: whether a request for this item sits in its queue,
    // whatever the file holds.
    std::atomic<bool>     loadQueued{false};
    std::atomic<uint32_t> loads{0};
    // Not the file's state but content: the document read from a file changed on disk, waiting
    // for the user's choice (UI thread); the file's stamp is FileState::offeredStamp.
    struct OfferedLoad;
    std::unique_ptr<OfferedLoad> offered;

    // Whether the file at stamp onDisk may be read now (UI thread; FileState::isStill). When it
    // may not, a look is asked for when it may.
    bool               isStill(uint64_t onDisk, const ProjectItem& handle, bool readFirstChange);
    void               clearLoadFailure();
    mutable std::mutex failureMutex;
    std::string        failureReason;
};
