#include "jobs/texturesetresizejob.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/projectitem.h"
#include "jobs/paintworker.h"
#include "paint/brushexec.h"
#include "paint/paintmesh.h"
#include "paint/texturesetresize.h"

TextureSetResizeJob::TextureSetResizeJob(std::shared_ptr<ItemStorage>             item,
                                         std::shared_ptr<Paint::TextureSetResize> resize, const GpuContext& context)
  : item(std::move(item)), resize(std::move(resize)), context(context) {}

void TextureSetResizeJob::run(BaseWorker::Result& result) {
  // Nothing reaches the item: the poster applies the replayed targets.
  result.content.status.store(ItemContent::NothingToDeliver);
  BrushExec         exec(context);
  const ProjectItem handle(item, -1, -1);
  const int32_t     visited = handle.visit<Paint::PaintMesh>([&](Paint::PaintMesh& doc) {
    // Pass by pass, each waited for here (the brush's dab buffer is rewritten between its passes),
    // so that the window's frames go to the queue between them.
    resize->replay(exec, doc);
  });
  ran.store(visited == ProjectItem::Visited);
}

bool TextureSetResizeJob::isSameTarget(const Job& other) const { return &other == this; }

std::shared_ptr<TextureSetResizeJob> TextureSetResizeJob::post(const std::shared_ptr<ItemStorage>&             item,
                                                               const std::shared_ptr<Paint::TextureSetResize>& resize) {
  PaintWorker* worker = PaintWorker::instance();
  if(worker == nullptr || item == nullptr || resize == nullptr)
    return nullptr;
  return std::static_pointer_cast<TextureSetResizeJob>(
      worker->postJob(new TextureSetResizeJob(item, resize, worker->gpuContext())));
}
