#include "jobs/assetloader.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectsettings.h"
#include "designer/nodegraph.h"
#include "gpu/environment.h"
#include "gpu/gpuexec.h"
#include "paint/meshmaps.h"
#include "paint/paintmesh.h"
#include "platform/core/errors.h"
#include "platform/core/file.h"
#include "platform/core/log.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

AssetLoader::AssetLoader(const GpuContext& context, std::function<void()> resultReady)
  : BaseWorker(BackgroundWorkers::Loader, std::move(resultReady)), context(context) {
  registerInstance();
}

AssetLoader::~AssetLoader() {
  // The thread may be inside processRequest, which uses this class's members.
  stop();
}

void AssetLoader::post(const std::shared_ptr<ItemStorage>& item) {
  if(BaseWorker* loader = instance(BackgroundWorkers::Loader))
    loader->postRequest(item);
}

uint32_t AssetLoader::generation() { return generationOf(BackgroundWorkers::Loader); }

int64_t AssetLoader::deliverResults() {
  const int64_t n = BaseWorker::deliverResults();
  if(n != 0)
    changed();
  return n;
}

void AssetLoader::processRequest(const std::shared_ptr<ItemStorage>& item, Result& result) {
  const fs::path&     path = item->path();
  const std::u8string u8   = path.u8string();
  const std::string   utf8(u8.begin(), u8.end());

  std::error_code       ec;
  const fs::file_status st = fs::status(path, ec);
  if(ec && ec != std::errc::no_such_file_or_directory)
    throw fs::filesystem_error("exists", path, ec);
  const AssetKind kind   = item->kind();
  const int32_t   status = item->status();
  const int32_t loaded = kind == AssetKind::Text ? int32_t(ItemContent::TextLoaded) : ItemContent::documentStatus(kind);
  if(!fs::exists(st)) {
    // An item holding content keeps it (an external save replaces the file in two steps);
    // one that never loaded fails, so that whatever waits on it stops waiting.
    result.content.status.store(status == loaded && loaded != 0 ? int32_t(ItemContent::DiscardResult)
                                                                : int32_t(ItemContent::Failed));
    return;
  }

  // A text holding its text is never read again: its edits live only in the item.
  const bool wanted =
      kind == AssetKind::Text ? status != ItemContent::TextLoaded : status != loaded || item->isLoadPending();
  if(!wanted) {
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }

  result.fileStamp = item->lastWriteTime();
  try {
    // A graph or project file emptied over its loaded document is one cut or being rewritten,
    // not a new document.
    if((isNodeGraphKind(kind) || kind == AssetKind::Project) && status == loaded && fs::file_size(path, ec) == 0 && !ec)
      throw std::runtime_error("the file is empty");
    read(kind, utf8, result.content);
    // A text that is not a graph read as the default graph: the document it replaced, or the
    // editor's tab, would show an empty graph as the file's.
    if(result.content.graph && result.content.graph->unreadable)
      throw std::runtime_error("invalid file format");
  } catch(const std::exception& e) {
    // The item only shows that it failed; the log says which file and why.
    Tempest::Log::e("unable to load \"", utf8, "\": ", e.what());
    throw;
  }
}

void AssetLoader::read(AssetKind kind, const std::string& utf8, ItemContent& c) {
  switch(kind) {
  case AssetKind::Image: {
    const Tempest::Pixmap pm(utf8);
    c.image = ContentPtr<Tempest::Texture2d>::make(context.device.texture(pm, true));
    c.status.store(ItemContent::ImageLoaded);
    break;
  }
  case AssetKind::Environment: {
    // The item's texture is the environment's source: one upload serves both.
    auto env      = ContentPtr<Environment>::make(loadEnvironment(context, utf8));
    c.image       = ContentPtr<Tempest::Texture2d>::make(env->source);
    c.environment = std::move(env);
    c.status.store(ItemContent::ImageLoaded);
    break;
  }
  case AssetKind::PaintMesh: {
    // Painted images become targets through this thread's own pass runner: material
    // channels as 8-bit RGBA, masks in the runner's format.
    GpuExec                   exec(context);
    const Paint::TargetUpload upload = [&exec](const Tempest::Pixmap& image, bool materialChannel) {
      RenderTarget t;
      if(materialChannel)
        exec.uploadPixmap(t, Tempest::TextureFormat::RGBA8, image);
      else
        exec.uploadPixmap(t, image);
      return t;
    };
    auto           mesh = ContentPtr<Paint::PaintMesh>::make();
    Tempest::RFile in(utf8);
    mesh->load(in, context.device, upload);
    // The fill tool's first click would otherwise sort every corner of the mesh.
    mesh->mesh.prepareIslandIndex(false);
    mesh->mesh.prepareIslandIndex(true);
    c.paintMesh = std::move(mesh);
    // The item keeps the maps of its first load; bakes fill them in later.
    c.meshMaps = ContentPtr<Paint::MeshMaps>::make();
    c.status.store(ItemContent::PaintMeshLoaded);
    break;
  }
  case AssetKind::Project: {
    auto           settings = ContentPtr<Proj::ProjectSettings>::make();
    Tempest::RFile in(utf8);
    settings->load(in);
    c.settings = std::move(settings);
    c.status.store(ItemContent::SettingsLoaded);
    break;
  }
  case AssetKind::Text: {
    Tempest::RFile in(utf8);
    c.text.assign(in.size(), '\0');
    // A short read would pass zeros off as the file's text.
    if(in.read(c.text.data(), c.text.size()) != c.text.size())
      throw std::system_error(Tempest::SystemErrc::DiskError);
    c.status.store(ItemContent::TextLoaded);
    break;
  }
  case AssetKind::NodeMaterial:
  case AssetKind::NodeMask:
  case AssetKind::NodeFunction: {
    Tempest::RFile in(utf8);
    c.graph = ContentPtr<Designer::NodeGraph>::make(in);
    c.status.store(ItemContent::GraphLoaded);
    break;
  }
  default:
    // A folder or an unknown kind: the item reads as failed.
    break;
  }
}
