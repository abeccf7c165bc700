/*
 * A light handle on a shared ItemStorage, together with a depth and a sequence number. Queries are
 * forwarded to the storage; visits, content, preview and display name also pass the item itself,
 * while name, path, kind and status depend on the storage alone.
 */
#include "app/projectitem.h"

#include "app/itemstorage.h"

ProjectItem::ProjectItem() : item(ItemStorage::null()) {}

ProjectItem::ProjectItem(std::shared_ptr<ItemStorage> storage, int64_t depth, int64_t sequence)
    : item(std::move(storage)), depthInList(depth), sequenceInList(sequence) {}

// storageRef() dereferences this result unchecked, so an empty pointer given to the constructor is
// swapped for the null storage here.
const std::shared_ptr<ItemStorage>& ProjectItem::storage() const { return item != nullptr ? item : ItemStorage::null(); }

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

int32_t ProjectItem::kind() const { return storageRef().kind(); }

bool ProjectItem::isFailed() const { return storageRef().status() < 0; }

// A failed item has a status too: -1 satisfies both tests, 1 only this one.
bool ProjectItem::hasStatus() const { return storageRef().status() != 0; }
