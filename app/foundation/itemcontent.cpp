/*
 * Moves a content record from one holder to another and maps asset kinds to the status that means
 * loaded. Move construction starts from default members and runs the assignment, which carries
 * derived parts along with the revisions they were built from. No lock is taken here, so callers
 * must guard both records.
 */
#include "app/foundation/itemcontent.h"

#include "app/foundation/assetkind.h"

ItemContent::ItemContent(ItemContent&& other) noexcept { *this = std::move(other); }

ItemContent& ItemContent::operator=(ItemContent&& other) noexcept {
  if(this == &other)
    return *this;
  image             = std::move(other.image);
  environment       = std::move(other.environment);
  settings          = std::move(other.settings);
  graph             = std::move(other.graph);
  paintMesh         = std::move(other.paintMesh);
  text              = std::move(other.text);
  bytecodeRevision  = other.bytecodeRevision;
  bytecode          = std::move(other.bytecode);
  callCycleRevision = other.callCycleRevision;
  materialRevision  = other.materialRevision;
  materialChannels  = std::move(other.materialChannels);
  previewRevision   = other.previewRevision;
  materialPreview   = std::move(other.materialPreview);
  meshMaps          = std::move(other.meshMaps);
  composed          = std::move(other.composed);
  setIndex          = other.setIndex;
  // An atomic cannot be moved, so its value is copied; the source still reports its old status
  // afterwards.
  status.store(other.status.load());
  return *this;
}

ItemContent::~ItemContent() = default;

int32_t ItemContent::documentStatus(AssetKind kind) {
  switch(kind) {
  case AssetKind::Project:
    return SettingsLoaded;
  case AssetKind::Image:
  case AssetKind::Environment:
    return ImageLoaded;
  case AssetKind::NodeMaterial:
  case AssetKind::NodeMask:
  case AssetKind::NodeFunction:
    return GraphLoaded;
  case AssetKind::PaintMesh:
    return PaintMeshLoaded;
  case AssetKind::Text:
    return TextLoaded;
  default:
    return NotLoaded;
  }
}
