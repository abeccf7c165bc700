/*
 * Forwards the operations of an item handle to the storage it shares with the other handles of the
 * same file. They go through storageRef, which puts the null item's storage in place of a missing
 * one, so callers need no null check. Operations that depend on the particular handle also pass
 * the handle itself. The two Safe methods turn exceptions into log entries, and saveSafe also into
 * a reason for the user.
 */
#include "app/foundation/projectitem.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectstorage.h"
#include "platform/core/log.h"

#include <filesystem>
#include <string>
#include <system_error>

ProjectItem::ProjectItem(std::shared_ptr<ItemStorage> storage, int64_t depth, int64_t sequence)
  : item(std::move(storage)), depthInList(depth), sequenceInList(sequence) {}

const std::shared_ptr<ItemStorage>& ProjectItem::storage() const {
  return item != nullptr ? item : ItemStorage::null();
}

ItemStorage& ProjectItem::storageRef() const { return *storage(); }

int32_t ProjectItem::visit(int32_t typeId, const ContentVisitor& visitor, int32_t mode) const {
  return storageRef().visitImpl(typeId, visitor, mode, *this);
}

int32_t ProjectItem::visitPaintMesh(const PaintMeshVisitor& visitor) const {
  return storageRef().visitPaintMesh(visitor, *this);
}

void* ProjectItem::content(int32_t typeId) const { return storageRef().contentImpl(typeId, *this); }

const Tempest::Attachment* ProjectItem::materialPreview() const { return storageRef().materialPreview(*this); }

std::string ProjectItem::displayName() const { return storageRef().displayName(*this); }

const std::string& ProjectItem::name() const { return storageRef().name(); }

const std::filesystem::path& ProjectItem::path() const { return storageRef().path(); }

AssetKind ProjectItem::kind() const { return storageRef().kind(); }

bool ProjectItem::isFailed() const { return storageRef().status() < 0; }

bool ProjectItem::hasStatus() const { return storageRef().status() != ItemContent::NotLoaded; }

std::string ProjectItem::reference() const { return storageRef().reference(); }

// The result is null both before a registry exists and when the registry does not find the
// storage's project among its own.
const ProjectRef* ProjectItem::project() const {
  ItemRegistry* ws = ItemRegistry::instance();
  if(ws == nullptr)
    return nullptr;
  const auto proj = storageRef().project();
  return ws->findProject(proj.get());
}

Proj::ProjectSettings* ProjectItem::projectSettings() const {
  const ProjectRef* p = project();
  return p != nullptr ? p->settings() : nullptr;
}

void ProjectItem::reloadIfChanged() const { storageRef().reloadIfChanged(*this); }

void ProjectItem::restoreSafe() const {
  try {
    storageRef().restore();
  } catch(...) {
    Tempest::Log::e("unable to restore file: \"", name(), "\"");
  }
}

// The outcome is gathered in a local and handed over at the end, so the log is written whether or
// not the caller wants a report.
bool ProjectItem::saveSafe(SaveReport* report) const {
  SaveReport outcome;
  bool       saved = false;
  try {
    saved = storageRef().save();
  } catch(const ItemStorage::ChangedOnDisk& e) {
    outcome.reason        = e.what();
    outcome.changedOnDisk = true;
    Tempest::Log::i("not saved: \"", name(), "\" was changed by another program");
  } catch(const std::system_error& e) {
    outcome.reason = e.code().message();
    // "No such file or directory" alone does not say that the project's folder is gone.
    std::error_code ec;
    // The folder is blamed only when the check itself succeeded; if exists fails, ec is set and
    // the system's message stays.
    const auto      folder = path().parent_path();
    if(!folder.empty() && !std::filesystem::exists(folder, ec) && !ec)
      outcome.reason = "the folder \"" + folder.string() + "\" no longer exists";
    Tempest::Log::e("unable to save file: \"", name(), "\"");
    Tempest::Log::d("save failed: ", e.what());
  } catch(const std::exception& e) {
    outcome.reason = e.what();
    Tempest::Log::e("unable to save file: \"", name(), "\"");
    Tempest::Log::d("save failed: ", e.what());
  } catch(...) {
    outcome.reason = "unknown error";
    Tempest::Log::e("unable to save file: \"", name(), "\"");
  }
  // Here save returned false without throwing. An empty answer from whyNotSaved means there is
  // nothing to complain about, so nothing is logged.
  if(!saved && outcome.reason.empty()) {
    // Nothing written although it is a document: never a silent failure.
    outcome.reason = storageRef().whyNotSaved();
    if(!outcome.reason.empty())
      Tempest::Log::e("unable to save file: \"", name(), "\": ", outcome.reason);
  }
  // The report is replaced as a whole, so a reused one keeps no reason from an earlier save.
  if(report != nullptr)
    *report = std::move(outcome);
  return saved;
}
