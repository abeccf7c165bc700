#pragma once

#include "app/foundation/assetkind.h"
#include "app/foundation/contentptr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Tempest {
class Texture2d;
class Attachment;
}
namespace Proj {
class ProjectSettings;
}
namespace Designer {
class NodeGraph;
class MaterialBytecode;
}
namespace Paint {
class PaintMesh;
class MeshMaps;
}
class Environment;
class ChannelSet;

// The content of one item: the document loaded from its file and what the GPU derived from
// it, each derived part stamped with the item revision it was built from. The same record
// carries a worker's result to the item; then `status` holds the result kind.
//
// Document fields are guarded by ItemStorage::lock, derived fields by
// ItemStorage::derivedLock. Documents are held through ContentPtr because their types belong
// to the libraries above this one.
class ItemContent {
  public:
    // Stored in an item: what is loaded, or why nothing is.
    enum Status : int32_t {
      NotLoaded       = 0,
      SettingsLoaded  = 1,
      ImageLoaded     = 2,
      GraphLoaded     = 3,
      PaintMeshLoaded = 5,
      TextLoaded      = 6,
      Failed          = -1,
      DiskError       = -2,
      OutOfMemory     = -3,
      OutOfGpuMemory  = -4,
    };
    // Carried by worker results besides the document statuses above.
    enum Result : int32_t {
      BytecodeResult    = 1001,
      MaterialResult    = 1002,
      ComposedResult    = 1003,
      ComposedSetResult = 1004,
      MeshMapsResult    = 1005,
      DiscardResult     = -100,
      TryAgainResult    = -101,
      NothingToDeliver  = -102,
    };
    using ComposedSets = std::vector<ContentPtr<ChannelSet>>;

    // setIndex of a result that concerns every texture set.
    static constexpr uint64_t AllSets = ~uint64_t(0);

    ItemContent() = default;
    ItemContent(ItemContent&& other) noexcept;
    ItemContent& operator=(ItemContent&& other) noexcept;
    ItemContent(const ItemContent&)            = delete;
    ItemContent& operator=(const ItemContent&) = delete;
    ~ItemContent();

    // The status that means "document loaded" for an asset kind; 0 for kinds without one.
    static int32_t documentStatus(AssetKind assetKind);

    // Documents.
    ContentPtr<Tempest::Texture2d>    image;
    ContentPtr<Environment>           environment;
    ContentPtr<Proj::ProjectSettings> settings;
    ContentPtr<Designer::NodeGraph>   graph;
    ContentPtr<Paint::PaintMesh>      paintMesh;
    std::string                       text;

    // Derived from the documents.
    int32_t                                bytecodeRevision = 0;
    ContentPtr<Designer::MaterialBytecode> bytecode;
    // The revision whose compile failed (a cycle of calls): visits answer "failed" until the
    // graph changes, rather than compiling it again and again.
    int32_t compileFailedRevision = 0;
    // The revision whose compile failed because the graph calls itself through other graphs;
    // a compile result carries it to the item.
    int32_t                         callCycleRevision = 0;
    int32_t                         materialRevision  = 0;
    ContentPtr<ChannelSet>          materialChannels;
    int32_t                         previewRevision = 0;
    ContentPtr<Tempest::Attachment> materialPreview;
    ContentPtr<Paint::MeshMaps>     meshMaps;
    ComposedSets                    composed;

    uint64_t             setIndex = 0;
    std::atomic<int32_t> status{0};
};
