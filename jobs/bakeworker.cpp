/*
 * Renders one mesh map for one tile of a texture set on the baker's thread. A request enters
 * through post as a BakeJob; its run visits the item's mesh, lets bakeTile check and draw the map,
 * and turns the outcome into a result status. The map is drawn into a separate MeshMaps, so the
 * item's own maps are only read here. Meanwhile status() lets other threads see which tile is in
 * work and how far it is.
 */
#include "jobs/bakeworker.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "paint/meshmaps.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/log.h"

BakeWorker::BakeJob::BakeJob(BakeWorker& worker, std::shared_ptr<ItemStorage> item, uint64_t set, uint64_t tile,
                             uint8_t kind)
  : worker(worker), item(std::move(item)), set(set), tile(tile), kind(kind) {}

bool BakeWorker::BakeJob::isSameTarget(const Job& other) const {
  // Items are compared by pointer, and the cast makes a job of another type simply unequal.
  const auto* o = dynamic_cast<const BakeJob*>(&other);
  return o != nullptr && o->item == item && o->set == set && o->tile == tile && o->kind == kind;
}

void BakeWorker::BakeJob::run(Result& result) {
  const uint64_t  start = Tempest::Application::tickCount();
  Paint::MeshMaps baked;
  // Stays Invalid if the visit never reaches the callback, so such a job is discarded.
  Outcome         outcome = Outcome::Invalid;

  const ProjectItem handle(item, -1, -1);
  const int32_t     visited = handle.visitPaintMesh(
      [&](Paint::PaintMesh& mesh, Paint::MeshMaps& maps) { outcome = worker.bakeTile(*this, mesh, maps, baked); });

  // Tested before the check below, which discards everything but Visited and would drop the job
  // instead of retrying it.
  if(visited == ProjectItem::NotReady) {
    // The visit has asked the loader for the mesh; the job runs again once it is delivered.
    Tempest::Log::d("baking - TryAgain");
    result.content.status.store(ItemContent::TryAgainResult);
    return;
  }
  if(visited != ProjectItem::Visited || outcome == Outcome::Invalid) {
    Tempest::Log::d("baking - Discard");
    result.content.status.store(ItemContent::DiscardResult);
    return;
  }
  if(outcome == Outcome::AlreadyPresent) {
    result.content.status.store(ItemContent::NothingToDeliver);
    return;
  }
  Tempest::Log::d("baking - OK (", Tempest::Application::tickCount() - start, "ms)");
  // Only a finished bake names an item; its maps hold just the new tile, and setIndex tells which
  // set it belongs to.
  result.item             = item;
  result.content.meshMaps = ContentPtr<Paint::MeshMaps>::make(std::move(baked));
  result.content.setIndex = set;
  result.content.status.store(ItemContent::MeshMapsResult);
}

namespace {

// Puts the bake status back to idle however the bake ends.
template <class Fn>
class OnExit {
  public:
    explicit OnExit(Fn fn) : fn(std::move(fn)) {}
    // A copy would call fn a second time when it is destroyed.
    OnExit(const OnExit&)            = delete;
    OnExit& operator=(const OnExit&) = delete;
    ~OnExit() { fn(); }

  private:
    Fn fn;
};

}

BakeWorker::Outcome BakeWorker::bakeTile(const BakeJob& job, Paint::PaintMesh& doc, const Paint::MeshMaps& maps,
                                         Paint::MeshMaps& baked) {
  Mesh& mesh = doc.mesh;
  // The order matters: both set checks come before materials is indexed. With two sets, a job for
  // set 2 ends here without touching materials[2].
  if(job.kind >= Paint::MeshMaps::KindCount || job.set >= doc.textureSets.size() || job.set >= mesh.materials.size() ||
     job.tile >= mesh.materials[job.set].tiles.size())
    return Outcome::Invalid;
  const Paint::TextureSet::TileSize size = doc.textureSets[job.set].tileSize(job.tile);
  if(size.w == 0 || size.h == 0)
    return Outcome::Invalid;

  // A map counts as present only at the tile's current size: a 1024 map is baked again once the
  // tile has become 2048.
  if(const RenderTarget* present = maps.find(job.set, job.tile, job.kind))
    if(present->w() == size.w && present->h() == size.h)
      return Outcome::AlreadyPresent;

  Tempest::Log::d("baking: ", job.item->name(), " set = ", job.set, ", tile = ", job.tile,
                  ", type = ", uint32_t(job.kind));
  baked.reserveTiles(doc.textureSets.size(), job.set, mesh.materials[job.set].tiles.size());

  {
    // Each guard has its own block because setIdle and status() take the same mutex, which cannot
    // be locked twice by one thread; it must be free when repaint is called and when the function
    // returns.
    std::lock_guard<std::mutex> guard(statusMutex);
    current      = Status{};
    current.item = job.item;
  }
  // Runs on a throw from the device or the pass runner too, so a failed bake does not keep showing
  // as current.
  const OnExit idle([this] { setIdle(); });
  {
    std::lock_guard<std::mutex> guard(statusMutex);
    current.set  = job.set;
    current.tile = job.tile;
    current.kind = job.kind;
    progress.exchange(0.f);
  }
  if(repaint)
    repaint();

  // A reference into baked, so drawing to the slot fills the very maps that run moves into the
  // result.
  RenderTarget&                slot   = baked.at(job.set, job.tile, job.kind);
  const Tempest::TextureFormat format = Paint::meshMapFormat(job.kind);
  if(slot.w() != size.w || slot.h() != size.h || slot.format() != format)
    slot = RenderTarget(exec.context().device, format, size.w, size.h);

  // Only these two kinds pay for the acceleration structure; the others are drawn from the draw
  // list alone.
  if(job.kind == Paint::MeshMaps::Thickness || job.kind == Paint::MeshMaps::Ambient)
    mesh.ensureAccelerationStructure(exec.context().device);
  const MeshDrawList list = mesh.drawList();
  switch(job.kind) {
  case Paint::MeshMaps::Position:
    exec.bakePosition(slot, list, job.set, job.tile);
    break;
  case Paint::MeshMaps::Normal:
    exec.bakeNormal(slot, list, job.set, job.tile);
    break;
  case Paint::MeshMaps::Curvature:
    exec.bakeCurvature(slot, list, job.set, job.tile);
    break;
  case Paint::MeshMaps::Thickness:
    exec.bakeThickness(slot, list, job.set, job.tile);
    break;
  case Paint::MeshMaps::Id:
    exec.bakeIdMap(slot, list, job.set, job.tile);
    break;
  case Paint::MeshMaps::Ambient:
    // Only this bake reports progress; for the other kinds it stays at 0 until the end.
    exec.bakeAmbient(slot, list, job.set, job.tile, [this](float done) { progress.exchange(done); });
    break;
  }
  return Outcome::Baked;
}

void BakeWorker::setIdle() {
  std::lock_guard<std::mutex> guard(statusMutex);
  current = Status{};
  progress.exchange(0.f);
}

BakeWorker::BakeWorker(const GpuContext& context, std::function<void()> resultReady, std::function<void()> repaint)
  : BaseWorker(BackgroundWorkers::Baker, std::move(resultReady)), exec(context), repaint(std::move(repaint)) {
  // Comes last, when the pass runner is ready, because post can find the worker from here on.
  registerInstance();
}

BakeWorker::~BakeWorker() {
  // The thread may be inside a bake that uses the pass runner: end it before the members go.
  stop();
}

// Returns null without a baker or an item. The job shares ownership of the item but holds the
// worker by plain reference, so it must not run after the worker is gone.
std::shared_ptr<BaseWorker::Job> BakeWorker::post(const std::shared_ptr<ItemStorage>& item, uint64_t set, uint64_t tile,
                                                  uint8_t kind) {
  auto* w = static_cast<BakeWorker*>(instance(BackgroundWorkers::Baker));
  if(w == nullptr || item == nullptr)
    return nullptr;
  return w->postJob(new BakeJob(*w, item, set, tile, kind));
}

uint32_t BakeWorker::generation() { return generationOf(BackgroundWorkers::Baker); }

BakeWorker::Status BakeWorker::status() const {
  std::lock_guard<std::mutex> guard(statusMutex);
  Status                      s = current;
  // Read under the lock that also covers the resets, so a new tile is not paired with the previous
  // one's progress.
  s.progress                    = progress.load();
  return s;
}
