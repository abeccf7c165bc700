#include "app/foundation/itemstorage.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/backgroundworkers.h"
#include "app/foundation/contenttypeid.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/projectstorage.h"
#include "app/foundation/safefile.h"
#include "platform/core/application.h"
#include "platform/core/log.h"

#include <cassert>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

BackgroundWorkers* workers() {
  ItemRegistry* ws = ItemRegistry::instance();
  return ws != nullptr ? ws->workers() : nullptr;
}

void postLoad(const ProjectItem& item) {
  if(auto* w = workers())
    w->postLoad(item);
}

void postCompile(const ProjectItem& item) {
  if(auto* w = workers())
    w->postCompile(item);
}

void postMaterial(const ProjectItem& item) {
  if(auto* w = workers())
    w->postMaterial(item);
}

ItemRegistry::EditorHold askEditors(const ProjectItem& item) {
  ItemRegistry::EditorHold hold;
  if(ItemRegistry* registry = ItemRegistry::instance())
    registry->askEditorHold(item, hold);
  return hold;
}

bool isWriteMode(int32_t mode) {
  return mode == ProjectItem::Write || mode == ProjectItem::WriteIfChanged || mode == ProjectItem::TryWrite;
}

// The exclusive hold of a write visit; a TryWrite takes it only when it is free.
class WriteHold {
  public:
    WriteHold(SpinRwLock& lock, int32_t mode) : lock(lock) {
      if(mode == ProjectItem::TryWrite)
        held = lock.tryLock();
      else {
        lock.lock();
        held = true;
      }
    }
    WriteHold(const WriteHold&)            = delete;
    WriteHold& operator=(const WriteHold&) = delete;
    ~WriteHold() {
      if(held)
        lock.unlock();
    }
    bool isHeld() const { return held; }

  private:
    SpinRwLock& lock;
    bool        held = false;
};

// Runs the visitor on an already locked field; true when the visit counts as a change.
bool runVisitor(void* field, const ContentVisitor& visitor, int32_t mode) {
  if(mode == ProjectItem::WriteIfChanged) {
    bool changed = true;
    visitor(field, &changed);
    return changed;
  }
  visitor(field, nullptr);
  return isWriteMode(mode);
}

}

ItemStorage::ItemStorage(std::weak_ptr<ProjectStorage> project, std::filesystem::path path)
  : owner(std::move(project)), filePath(std::move(path)) {
  fileName = filePath.filename().string();
  if(filePath.empty())
    return;

  std::error_code                    ec;
  const std::filesystem::file_status st = std::filesystem::status(filePath, ec);
  if(ec && st.type() != std::filesystem::file_type::not_found && st.type() != std::filesystem::file_type::unknown)
    throw std::filesystem::filesystem_error("directory_entry::status", filePath, ec);
  assetKind = st.type() == std::filesystem::file_type::directory ? AssetKind::Folder : assetKindFromPath(filePath);
  file.askRead();
}

ItemStorage::~ItemStorage() = default;

const std::shared_ptr<ItemStorage>& ItemStorage::null() {
  static const std::shared_ptr<ItemStorage> item =
      std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>(), std::filesystem::path());
  return item;
}

template <class T>
int32_t ItemStorage::visitCounted(ContentPtr<T>& field, SpinRwLock& guardLock, const ContentVisitor& visitor,
                                  int32_t mode) {
  if(mode == ProjectItem::Read) {
    SharedLockGuard guard(guardLock);
    if(!field)
      return ProjectItem::NothingToVisit;
    runVisitor(field.get(), visitor, mode);
    return ProjectItem::Visited;
  }
  if(!isWriteMode(mode))
    return ProjectItem::NothingToVisit;

  const WriteHold guard(guardLock, mode);
  if(!guard.isHeld())
    return ProjectItem::Busy;
  if(!field)
    return ProjectItem::NothingToVisit;
  bool changed = true;
  try {
    changed = runVisitor(field.get(), visitor, mode);
  } catch(...) {
    // A visitor that failed half-way may have changed the content: derived content must
    // not pass for fresh.
    ++rev;
    throw;
  }
  if(changed)
    ++rev;
  return ProjectItem::Visited;
}

template <class T>
int32_t ItemStorage::visitDerived(ContentPtr<T>& field, int32_t ItemContent::*stamp, const ContentVisitor& visitor,
                                  int32_t mode) {
  // Freshness is judged under the lock: the stamp is written by deliveries under it.
  auto visitFresh = [&]() -> bool {
    if(content.*stamp != rev.load() || !field)
      return false;
    runVisitor(field.get(), visitor, mode);
    return true;
  };
  if(mode == ProjectItem::Read) {
    SharedLockGuard guard(derivedLock);
    return visitFresh() ? ProjectItem::Visited : ProjectItem::NotReady;
  }
  if(!isWriteMode(mode))
    return ProjectItem::NothingToVisit;
  const WriteHold guard(derivedLock, mode);
  if(!guard.isHeld())
    return ProjectItem::Busy;
  return visitFresh() ? ProjectItem::Visited : ProjectItem::NotReady;
}

int32_t ItemStorage::visitImpl(int32_t typeId, const ContentVisitor& visitor, int32_t mode, const ProjectItem& handle) {
  const int32_t st = content.status.load();
  if(st < 0 || filePath.empty())
    return ProjectItem::NothingToVisit;

  // A document field: visited once loaded, otherwise its load is requested.
  auto document = [&](int32_t loaded, auto& field, bool requestLoad = true) -> int32_t {
    if(st == loaded)
      return visitCounted(field, lock, visitor, mode);
    if(requestLoad)
      postLoad(handle);
    return ProjectItem::NotReady;
  };
  if(typeId == contentTypeId<Tempest::Texture2d>())
    return document(ItemContent::ImageLoaded, content.image);
  if(typeId == contentTypeId<Designer::NodeGraph>())
    return document(ItemContent::GraphLoaded, content.graph);
  if(typeId == contentTypeId<Paint::PaintMesh>())
    // Only a paint-mesh file can ever load one.
    return document(ItemContent::PaintMeshLoaded, content.paintMesh, assetKind == AssetKind::PaintMesh);
  if(typeId == contentTypeId<Proj::ProjectSettings>()) {
    const int32_t r = document(ItemContent::SettingsLoaded, content.settings);
    if(r == ProjectItem::Visited && isWriteMode(mode))
      notifySettingsWritten();
    return r;
  }
  if(typeId == contentTypeId<Designer::MaterialBytecode>()) {
    if(st == ItemContent::GraphLoaded) {
      const int32_t r = visitDerived(content.bytecode, &ItemContent::bytecodeRevision, visitor, mode);
      if(r == ProjectItem::Visited)
        return r;
      if(compileFailed())
        return ProjectItem::NothingToVisit;
      postCompile(handle);
    }
    postLoad(handle);
    return ProjectItem::NotReady;
  }
  if(typeId == contentTypeId<ChannelSet>()) {
    if(st == ItemContent::GraphLoaded) {
      const int32_t r = visitDerived(content.materialChannels, &ItemContent::materialRevision, visitor, mode);
      if(r == ProjectItem::Visited)
        return r;
      postMaterial(handle);
    }
    if(assetKind == AssetKind::PaintMesh || isNodeGraphKind(assetKind))
      postLoad(handle);
    return ProjectItem::NotReady;
  }
  if(typeId == contentTypeId<Paint::MeshMaps>()) {
    if(st != ItemContent::PaintMeshLoaded) {
      postLoad(handle);
      return ProjectItem::NotReady;
    }
    return visitCounted(content.meshMaps, derivedLock, visitor, mode);
  }
  return ProjectItem::NothingToVisit;
}

int32_t ItemStorage::visitPaintMesh(const PaintMeshVisitor& visitor, const ProjectItem& handle) {
  const int32_t st = content.status.load();
  if(st < 0 || filePath.empty())
    return ProjectItem::NothingToVisit;
  if(st != ItemContent::PaintMeshLoaded) {
    postLoad(handle);
    return ProjectItem::NotReady;
  }
  // The maps are written under the derived lock: hold it too so they stay put.
  SharedLockGuard doc(lock);
  SharedLockGuard derived(derivedLock);
  if(!content.paintMesh || !content.meshMaps)
    return ProjectItem::NothingToVisit;
  visitor(content.paintMesh.get(), content.meshMaps.get());
  return ProjectItem::Visited;
}

void* ItemStorage::contentImpl(int32_t typeId, const ProjectItem& handle) {
  assert(ItemRegistry::isUiThread() && "content pointers are for the UI thread; workers use visits");
  const int32_t st = content.status.load();
  // The null item has no file: a job posted for it could only fail, and its failure status
  // would make every default handle look failed.
  if(st < 0 || filePath.empty())
    return nullptr;

  auto document = [&](int32_t loaded, void* field) -> void* {
    if(st == loaded && field != nullptr)
      return field;
    postLoad(handle);
    return nullptr;
  };

  if(typeId == contentTypeId<std::string>())
    return document(ItemContent::TextLoaded, &content.text);
  if(typeId == contentTypeId<Tempest::Texture2d>())
    return document(ItemContent::ImageLoaded, content.image.get());
  if(typeId == contentTypeId<Environment>())
    return document(ItemContent::ImageLoaded, content.environment.isEmpty() ? nullptr : content.environment.get());
  if(typeId == contentTypeId<Proj::ProjectSettings>())
    return document(ItemContent::SettingsLoaded, content.settings.get());
  if(typeId == contentTypeId<Designer::NodeGraph>())
    return document(ItemContent::GraphLoaded, content.graph.get());
  if(typeId == contentTypeId<Paint::PaintMesh>())
    return document(ItemContent::PaintMeshLoaded, content.paintMesh.get());
  if(typeId == contentTypeId<Designer::MaterialBytecode>()) {
    if(content.bytecodeRevision == rev.load() && content.bytecode)
      return content.bytecode.get();
    if(st == ItemContent::GraphLoaded && !compileFailed())
      postCompile(handle);
    return nullptr;
  }
  if(typeId == contentTypeId<ItemContent::ComposedSets>())
    return st == ItemContent::PaintMeshLoaded ? &content.composed : nullptr;
  return nullptr;
}

const Tempest::Attachment* ItemStorage::materialPreview(const ProjectItem& handle) {
  assert(ItemRegistry::isUiThread() && "the preview is replaced on the UI thread");
  const int32_t st = content.status.load();
  if(!filePath.empty() && content.previewRevision != rev.load() &&
     (st == ItemContent::NotLoaded || st == ItemContent::GraphLoaded))
    postMaterial(handle);
  return content.materialPreview.get();
}

std::string ItemStorage::displayName(const ProjectItem& handle) {
  if(!isNodeGraphKind(assetKind))
    return fileName;
  if(content.status.load() == ItemContent::GraphLoaded) {
    std::string shown;
    {
      SharedLockGuard guard(lock);
      shown = content.graph.displayName();
    }
    if(!shown.empty())
      return shown;
  }
  postLoad(handle);
  return fileName;
}

int32_t ItemStorage::status() {
  SharedLockGuard guard(lock);
  return content.status.load();
}

void ItemStorage::setStatus(int32_t s) {
  ExclusiveLockGuard guard(lock);
  content.status.store(s);
  file.statusStored(s <= ItemContent::Failed && s >= ItemContent::OutOfGpuMemory);
}

void ItemStorage::notifySettingsWritten() {
  if(ItemRegistry::isUiThread()) {
    if(ItemRegistry* ws = ItemRegistry::instance())
      ws->onProjectSettingsWritten();
    return;
  }
  // Listeners are widgets: tell them on their own thread.
  Tempest::Application::post([] {
    if(ItemRegistry* ws = ItemRegistry::instance())
      ws->onProjectSettingsWritten();
  });
}

namespace {

void texturesReplacing() {
  if(ItemRegistry* ws = ItemRegistry::instance())
    ws->onTexturesReplacing();
}

}

uint64_t ItemStorage::lastWriteTime() const {
  if(filePath.empty())
    return 0;
  struct stat st = {};
  if(::stat(filePath.c_str(), &st) != 0)
    return 0;
  return stampOf(st);
}

uint64_t ItemStorage::stampOf(const struct stat& st) {
  const uint64_t ns = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
  // Coarse clocks can give a rewrite the same time; a different size still tells it apart.
  const uint64_t stamp = ns ^ (uint64_t(st.st_size) * 0x9E3779B97F4A7C15ull);
  return stamp != 0 ? stamp : 1;
}

void ItemStorage::reloadIfChanged(const ProjectItem& handle) {
  try {
    {
      SharedLockGuard guard(lock);
      const uint64_t  onDisk = lastWriteTime();
      // A read that waits for the user's choice stands for this change already.
      if(file.isReadAsked() || holdsFileOnDisk(onDisk) || onDisk == file.offeredStamp())
        return;
      if(!isStill(onDisk, handle, true))
        return;
      file.askRead();
    }
    postLoad(handle);
  } catch(const std::exception& e) {
    // A rescan must go on with the other items, and a later one must try this item again.
    file.dropRead();
    Tempest::Log::e("unable to reload \"", fileName, "\": ", e.what());
  } catch(...) {
    file.dropRead();
    Tempest::Log::e("unable to reload \"", fileName, "\"");
  }
}

bool ItemStorage::isStill(uint64_t onDisk, const ProjectItem& handle, bool readFirstChange) {
  ItemRegistry*  registry = ItemRegistry::instance();
  const uint64_t quiet    = registry != nullptr ? registry->fileSettling().quietPeriod() : 0;
  if(file.isStill(onDisk, Tempest::Application::tickCount(), quiet, readFirstChange))
    return true;
  if(registry != nullptr)
    registry->fileSettling().lookAgainAt(handle.storage(), file.settledAt(quiet));
  return false;
}

void ItemStorage::lookAgain(const ProjectItem& handle) {
  assert(ItemRegistry::isUiThread());
  const uint64_t onDisk = lastWriteTime();
  if(file.isReadAsked() || holdsFileOnDisk(onDisk) || onDisk == file.offeredStamp())
    return;
  if(!isStill(onDisk, handle, false))
    return;
  file.askRead();
  postLoad(handle);
}

void ItemStorage::restore() {
  if(filePath.empty())
    return;
  {
    // Shared: no document field changes, but a writer in progress is waited out.
    SharedLockGuard guard(lock);
    content.status.store(ItemContent::NotLoaded);
    // Whatever the file holds now is read anew: no earlier read waits for a choice.
    file.forget();
  }
  clearLoadFailure();
  offered.reset();
  if(ItemRegistry* ws = ItemRegistry::instance())
    ws->onResultsDelivered();
}

void ItemStorage::releaseContent() {
  ItemContent gone;
  {
    ExclusiveLockGuard doc(lock);
    ExclusiveLockGuard derived(derivedLock);
    gone = std::move(content);
    content.status.store(ItemContent::NotLoaded);
  }
  // Destroyed here, outside the locks: the last reference to another item may go with it.
}

void ItemStorage::bumpRevision() {
  ExclusiveLockGuard guard(lock);
  ++rev;
}

struct ItemStorage::OfferedLoad {
    ItemContent content;
    int32_t     status = 0;
};

ItemStorage::ChangedOnDisk::ChangedOnDisk()
  : std::runtime_error("the file was changed by another program since it was opened or saved") {}

bool ItemStorage::isChangedOnDisk() const {
  // A missing file was moved away or deleted: nothing of it is lost by writing it. Something
  // else in its place (a folder) is no document either: the write fails with what it is.
  struct stat st = {};
  if(filePath.empty() || ::stat(filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  return file.heldStamp() != 0 && !holdsFileOnDisk(lastWriteTime());
}

bool ItemStorage::isReadOnly() const { return isWriteProtected(filePath); }

bool ItemStorage::holdsFileOnDisk(uint64_t onDisk) const {
  // A save on a worker may have put its file in place and noted its time between the look that
  // gave onDisk and this one: the second look sees its file.
  return file.holds(onDisk) || file.holds(lastWriteTime());
}

bool ItemStorage::holdsFileOf(uint64_t fileTime) const {
  if(file.isReadAsked())
    return false;
  if(file.holds(fileTime))
    return true;
  // Read from another file than the one on disk now, which is the one the document holds: the
  // read began before a save of this program replaced the file, and what it holds is older.
  const uint64_t onDisk = lastWriteTime();
  return fileTime != onDisk && file.holds(onDisk);
}

bool ItemStorage::holdsDocument() const {
  return file.isDocumentIntact() && content.status.load() == ItemContent::documentStatus(assetKind);
}

template <class Move>
bool ItemStorage::applyDocument(int32_t loadedStatus, uint64_t fileTime, ItemContent& result, Move&& move) {
  assert(ItemRegistry::isUiThread());
  if(holdsFileOf(fileTime) || (offered != nullptr && file.offeredStamp() == fileTime))
    return false;
  const ProjectItem handle(shared_from_this(), 0, 0);
  const bool        replacing = holdsDocument();
  if(replacing && !file.isFileChosen() && askEditors(handle).unsaved) {
    // Unsaved edits are never replaced unasked: the read waits for the user's choice, and the
    // rescans that see the same file again ask nothing more.
    const bool asked                   = offered != nullptr;
    auto       kept                    = std::make_unique<OfferedLoad>();
    kept->content                      = std::move(result);
    kept->status                       = loadedStatus;
    std::unique_ptr<OfferedLoad> older = std::move(offered);
    offered                            = std::move(kept);
    file.offer(fileTime);
    older.reset();
    if(!asked)
      if(ItemRegistry* registry = ItemRegistry::instance())
        registry->onOutsideChange(handle);
    return false;
  }
  {
    ExclusiveLockGuard guard(lock);
    // A save on a worker holds the document until it has noted the time of the file it wrote,
    // and the load may have read that very file: the document already is what it holds.
    if(holdsFileOf(fileTime))
      return false;
    move();
    content.status.store(loadedStatus);
    ++rev;
    ++loads;
    // No save runs under the exclusive lock.
    file.documentRead(fileTime, lastWriteTime() != fileTime);
  }
  clearLoadFailure();
  offered.reset();
  // Before anything else runs: the document before is freed with the delivery.
  if(replacing) {
    Tempest::Log::i("\"", fileName, "\" was read again from disk");
    if(ItemRegistry* registry = ItemRegistry::instance())
      registry->onDocumentReplaced(handle);
  }
  // The file changed while it was read: what was applied is already old, read it again.
  if(file.isReadAsked())
    postLoad(handle);
  return true;
}

bool ItemStorage::applyLoaded(int32_t loadedStatus, ItemContent&& result, uint64_t fileTime) {
  switch(loadedStatus) {
  case ItemContent::SettingsLoaded:
    return applyProjectSettings(std::move(result), fileTime);
  case ItemContent::ImageLoaded:
    return applyImage(std::move(result), fileTime);
  case ItemContent::GraphLoaded:
    return applyGraph(std::move(result), fileTime);
  case ItemContent::PaintMeshLoaded:
    return applyPaintMesh(std::move(result), fileTime);
  case ItemContent::TextLoaded:
    return applyText(std::move(result), fileTime);
  default:
    return false;
  }
}

void ItemStorage::loadOutsideChange() {
  assert(ItemRegistry::isUiThread());
  file.chooseFile();
  if(offered == nullptr) {
    // A save found the change before any read of it: read the file now.
    file.askRead();
    postLoad(ProjectItem(shared_from_this(), 0, 0));
    return;
  }
  const std::unique_ptr<OfferedLoad> chosen = std::move(offered);
  const uint64_t                     stamp  = file.offeredStamp();
  file.offerTaken();
  if(!applyLoaded(chosen->status, std::move(chosen->content), stamp))
    file.dropFileChoice();
}

void ItemStorage::keepEditsOverOutsideChange() {
  assert(ItemRegistry::isUiThread());
  const uint64_t seen = offered != nullptr ? file.offeredStamp() : lastWriteTime();
  offered.reset();
  file.editsKeptOver(seen);
}

void ItemStorage::applyLoadFailure(int32_t status, uint64_t fileTime, const std::string& reason) {
  assert(ItemRegistry::isUiThread());
  const ProjectItem handle(shared_from_this(), 0, 0);
  const uint64_t    onDisk = lastWriteTime();
  ItemRegistry*     reg    = ItemRegistry::instance();
  const uint64_t    quiet  = reg != nullptr ? reg->fileSettling().quietPeriod() : 0;
  // Changed while it was read, or seen changing by a rescan a moment ago: another program is
  // writing it. Nothing is told of a file half written; it is read again once still.
  const bool changing = fileTime != 0 && onDisk != fileTime;
  const bool recent   = fileTime != 0 && file.isSettling(fileTime, Tempest::Application::tickCount(), quiet);
  if(changing || recent) {
    file.dropRead();
    isStill(onDisk, handle, false);
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(failureMutex);
    failureReason = reason.empty() ? std::string("unknown error") : reason;
  }
  const uint64_t failed = fileTime != 0 ? fileTime : onDisk;
  // The settings of an open project are held by the project itself, tab or no tab: they name
  // the documents that open with it, and a save must never write defaults over the user's.
  const bool held = assetKind == AssetKind::Project ? project() != nullptr : askEditors(handle).open;
  if(!holdsDocument() || !held) {
    setStatus(status);
    file.readFailed(failed);
    return;
  }
  // What is shown stays usable, and is no longer what the file holds: unsaved. This file is
  // not read again until it changes, and its failure is told once.
  if(file.keptOverFailedRead(failed) && reg != nullptr)
    reg->onReloadFailed(handle, loadFailure());
}

std::string ItemStorage::loadFailure() const {
  const std::lock_guard<std::mutex> guard(failureMutex);
  return failureReason;
}

void ItemStorage::clearLoadFailure() {
  const std::lock_guard<std::mutex> guard(failureMutex);
  failureReason.clear();
}

std::string ItemStorage::whyNotSaved() {
  const int32_t docStatus = ItemContent::documentStatus(assetKind);
  const bool    written =
      isNodeGraphKind(assetKind) || assetKind == AssetKind::PaintMesh || assetKind == AssetKind::Project;
  if(filePath.empty() || !written)
    return {};
  const int32_t st = status();
  if(st == docStatus || (st < 0 && file.isDocumentIntact()))
    return {};
  if(st < 0) {
    const std::string why = loadFailure();
    return why.empty() ? std::string("the file could not be loaded") : "the file could not be loaded: " + why;
  }
  return "the document is not loaded yet";
}

bool ItemStorage::applyProjectSettings(ItemContent&& result, uint64_t fileTime) {
  return applyDocument(ItemContent::SettingsLoaded, fileTime, result, [&] { content.settings.swap(result.settings); });
}

bool ItemStorage::applyImage(ItemContent&& result, uint64_t fileTime) {
  if(holdsFileOf(fileTime))
    return false;
  if(content.status.load() == ItemContent::ImageLoaded)
    texturesReplacing();
  return applyDocument(ItemContent::ImageLoaded, fileTime, result, [&] {
    content.image.swap(result.image);
    content.environment.swap(result.environment);
  });
}

bool ItemStorage::applyGraph(ItemContent&& result, uint64_t fileTime) {
  return applyDocument(ItemContent::GraphLoaded, fileTime, result, [&] { content.graph.swap(result.graph); });
}

bool ItemStorage::applyPaintMesh(ItemContent&& result, uint64_t fileTime) {
  if(holdsFileOf(fileTime))
    return false;
  texturesReplacing();
  return applyDocument(ItemContent::PaintMeshLoaded, fileTime, result, [&] {
    content.paintMesh.swap(result.paintMesh);
    if(!content.meshMaps && result.meshMaps) {
      // The first load brings the (empty) maps that bakes later fill in.
      ExclusiveLockGuard derived(derivedLock);
      content.meshMaps.swap(result.meshMaps);
    }
  });
}

bool ItemStorage::applyText(ItemContent&& result, uint64_t fileTime) {
  return applyDocument(ItemContent::TextLoaded, fileTime, result, [&] { content.text.swap(result.text); });
}

void ItemStorage::applyBytecode(ItemContent&& result, int32_t stamp) {
  assert(ItemRegistry::isUiThread());
  if(!result.bytecode) {
    // A failed compile: the previous bytecode stays, stale, and the revision is remembered.
    ExclusiveLockGuard guard(derivedLock);
    content.compileFailedRevision = stamp;
    content.callCycleRevision     = result.callCycleRevision;
    return;
  }
  texturesReplacing();
  ExclusiveLockGuard guard(derivedLock);
  content.bytecode.swap(result.bytecode);
  content.bytecodeRevision = stamp;
}

bool ItemStorage::compileFailed() {
  SharedLockGuard guard(derivedLock);
  return content.compileFailedRevision == rev.load();
}

bool ItemStorage::inCallCycle() {
  SharedLockGuard guard(derivedLock);
  const int32_t   now = rev.load();
  return content.compileFailedRevision == now && content.callCycleRevision == now;
}

void ItemStorage::applyMaterialResult(ItemContent&& result, int32_t stamp) {
  assert(ItemRegistry::isUiThread());
  if(!content.materialChannels.isEmpty())
    texturesReplacing();
  ExclusiveLockGuard guard(derivedLock);
  content.materialChannels.swap(result.materialChannels);
  content.materialRevision = stamp;
}

void ItemStorage::applyMaterialTexture(ItemContent&& result, int32_t stamp) {
  assert(ItemRegistry::isUiThread());
  texturesReplacing();
  ExclusiveLockGuard guard(derivedLock);
  content.materialPreview.swap(result.materialPreview);
  content.previewRevision = stamp;
}

void ItemStorage::applyComposed(ItemContent&& result) {
  assert(ItemRegistry::isUiThread());
  texturesReplacing();
  ExclusiveLockGuard guard(derivedLock);
  const uint64_t     set = result.setIndex;
  if(set < content.composed.size()) {
    // One recomposed set; a result that does not carry it changes nothing.
    if(set < result.composed.size())
      content.composed[set].swap(result.composed[set]);
    return;
  }
  content.composed.swap(result.composed);
}

void ItemStorage::applyMeshMaps(ItemContent&& result) {
  assert(ItemRegistry::isUiThread());
  texturesReplacing();
  ExclusiveLockGuard guard(derivedLock);
  if(!content.meshMaps)
    content.meshMaps.swap(result.meshMaps);
  else
    content.meshMaps.mergeSet(result.setIndex, result.meshMaps);
}

bool ItemStorage::save() {
  if(filePath.empty())
    return false;
  SharedLockGuard guard(lock);

  const int32_t docStatus = ItemContent::documentStatus(assetKind);
  const int32_t st        = content.status.load();
  // A negative status after a job failed on a loaded document still leaves the document intact.
  if(!(st == docStatus || (st < 0 && file.isDocumentIntact())))
    return false;

  // Texts, images, environments and folders are never written here. Decided before the
  // temporary file exists: even a short-lived one would make the project rescan.
  const bool graph = isNodeGraphKind(assetKind);
  if(!graph && assetKind != AssetKind::PaintMesh && assetKind != AssetKind::Project)
    return false;

  // A file the user protected is not replaced, although its folder would let the save rename
  // over it. Refused before the temporary exists: nothing of the save happens.
  if(isReadOnly())
    throw std::runtime_error("the file is read-only");
  // Another program's write since the document was loaded or saved is never overwritten unasked.
  if(isChangedOnDisk())
    throw ChangedOnDisk();
  const uint64_t onDisk = lastWriteTime();

  SafeFile out(filePath);
  try {
    if(graph)
      content.graph.save(out);
    else if(assetKind == AssetKind::PaintMesh)
      content.paintMesh.save(out);
    else
      content.settings.save(out);
  } catch(const std::exception&) {
    // A writer only sees its writes fail; the file knows why (no folder, no permission, a
    // full disk), and that is what the user is told.
    if(out.error())
      throw std::system_error(out.error(), "unable to write file");
    throw;
  }
  if(!out.finish())
    throw std::system_error(out.error(), "unable to write file");
  // A large document takes a while to write: another program may have written the file
  // meanwhile, and the temporary must not replace what it wrote.
  if(lastWriteTime() != onDisk)
    throw ChangedOnDisk();
  // The program's own write must never look like a change on disk, to a rescan or a read that
  // sees the file before this thread took note of it: its time is known before it is in place.
  // A later write by another program has another time, and is seen as a change.
  const uint64_t written = stampOf(out.written());
  file.writing(written);
  if(!out.commit())
    throw std::system_error(out.error(), "unable to write file");
  file.written(written);
  return true;
}

std::string ItemStorage::reference() const {
  const auto proj = owner.lock();
  if(proj == nullptr)
    return fileName;
  std::error_code ec;
  const auto      item = std::filesystem::weakly_canonical(filePath, ec);
  std::string     rel;
  if(!ec) {
    const auto rootDir = std::filesystem::weakly_canonical(proj->rootFolder(), ec);
    if(!ec)
      rel = item.lexically_relative(rootDir).generic_string();
  }
  return proj->name() + ":" + rel;
}
