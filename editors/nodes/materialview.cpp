/*
 * Draws a material's textures either on a library mesh through Scene3d or as a flat rectangle
 * through a Painter. Setters and mouse handlers write shared view state (shape, zoom, pan, model
 * angle, scene rotation) and then call changed() to ask for a repaint, and painting reads that
 * state back. paintEvent splits on the shape: it paints Image2d itself and hands the others to
 * View3d, for which render records the draw. Mesh and environment contents are requested again at
 * each draw, so one that was still loading appears on a later frame, after delivered results
 * invalidate the view.
 */
#include "editors/nodes/materialview.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemregistry.h"
#include "app/foundation/projectstorage.h"
#include "gpu/channelset.h"
#include "gpu/environment.h"
#include "gpu/resources.h"
#include "paint/paintmesh.h"
#include "platform/ui/painter.h"
#include "ui/widgets/droppeditem.h"

#include <algorithm>

namespace {

// Has static lifetime because previewMesh returns a reference to it.
const ProjectItem noItem;

// Without a registry or an open project this gives the null item, so a view can still be built and
// its mesh shapes simply draw nothing.
ProjectItem libraryItem(const ItemRegistry* registry, const char* path) {
  if(registry == nullptr)
    return ProjectItem();
  const auto projects = registry->projectsSnapshot();
  if(projects == nullptr || projects->empty())
    return ProjectItem();
  // The standard library is always the first project opened.
  return projects->front().findItem(path);
}

}

MaterialView::MaterialView() {
  resetTransform();
  ItemRegistry* registry = ItemRegistry::instance();
  shaderBallMesh         = libraryItem(registry, "meshes/shaderball.dmat");
  planeMesh              = libraryItem(registry, "meshes/plane.dmat");
  boxMesh                = libraryItem(registry, "meshes/box.dmat");
  sphereMesh             = libraryItem(registry, "meshes/sphere.dmat");
  cylinderMesh           = libraryItem(registry, "meshes/cylinder.dmat");
  if(registry != nullptr)
    deliveredConnection = registry->onResultsDelivered.connectScoped([this] { invalidate(); });
}

MaterialView::~MaterialView() {
  // No wait, and so nothing to fail on a lost device: frames in flight may still draw the
  // scene's descriptor sets and buffers, which the device destroys once they have completed.
}

void MaterialView::changed() {
  invalidate();
  update();
}

void MaterialView::setMaterial(const ChannelSet* material) {
  shown = material;
  scene.setMaterial(material);
  changed();
}

void MaterialView::setPreviewShape(uint8_t s) {
  if(s > ShaderBall)
    return;
  if(s == Image2d)
    scene.setRotation(0, 0);
  // This factor is kept apart from the user's zoom and multiplied in by render: after one wheel
  // step up a sphere is drawn at 1.4 * 1.1 = 1.54, a cube at 0.99.
  scale = s == Cube || s == Cylinder ? 0.9f : 1.4f;
  shape = s;
  changed();
}

void MaterialView::setDrawingMode(uint8_t m) {
  // Any value other than SingleTexture selects Material, so mode holds one of the two enumerators.
  mode = m == SingleTexture ? SingleTexture : Material;
  changed();
}

void MaterialView::resetTransform() {
  // Only the camera, zoom, model angle and pan go back; the shape, its scale and the dropped
  // environment stay.
  scene.setRotation(45, 100);
  userZoom = 1.f;
  angle    = 0;
  offset   = {0, 0};
  changed();
}

const ProjectItem& MaterialView::previewMesh(uint8_t s) const {
  switch(s) {
  case Sphere:
    return sphereMesh;
  case Cube:
    return boxMesh;
  case Plane:
    return planeMesh;
  case Cylinder:
    return cylinderMesh;
  case ShaderBall:
    return shaderBallMesh;
  default:
    return noItem;
  }
}

void MaterialView::render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  if(shown == nullptr)
    return;
  const Resources& res = *Resources::instance();
  // The null item has no content; an item still loading gives null too: the default sky.
  scene.setEnvironment(environmentItem.path().empty() ? nullptr : environmentItem.content<Environment>());
  scene.setZoom(scale * userZoom);
  Tempest::Matrix4x4 model;
  model.rotateOX(90);
  model.rotateOY(float(angle));
  scene.setModelMatrix(model);
  // Comes after the environment, zoom and model matrix are set, so that the uniforms of this slot
  // are updated from this frame's values.
  scene.updateUniforms(slot, Scene3d::AllChannels);
  if(mode == SingleTexture)
    scene.bindChunk(enc, slot, 0, 0, scene.meshPipeline(slot, 0, 0, true));
  else
    scene.bindChunk(enc, slot, 0, 0);

  if(shape == Image2d) {
    enc.draw(res.quadBuffer());
    return;
  }
  // A mesh missing from the library, or still loading, leaves the view blank.
  const ProjectItem& item = previewMesh(shape);
  if(item.path().empty())
    return;
  const Paint::PaintMesh* mesh = item.content<Paint::PaintMesh>();
  if(mesh == nullptr)
    return;
  for(const Mesh::Chunk& chunk : mesh->mesh.chunks)
    if(!chunk.drawIndices.empty())
      enc.draw(chunk.vbo, chunk.ibo);
}

void MaterialView::paintEvent(Tempest::PaintEvent& e) {
  if(shape != Image2d) {
    View3d::paintEvent(e);
    return;
  }
  Tempest::Painter p(e);
  p.setBrush(Tempest::Brush(Resources::palette[Resources::Shade], Tempest::BlendMode::NoBlend));
  p.drawRect(0, 0, w(), h());
  if(shown == nullptr || shown->size() == 0)
    return;
  const Tempest::Texture2d& first = (*shown)[0][0].texture();
  if(first.isEmpty())
    return;
  // The side is the shorter edge times the zoom, less 10 pixels: a 400 by 300 view at zoom 1 gives
  // 290, placed at x 55 and y 5 without pan. The clamp keeps a tiny view from yielding a negative
  // size.
  const int side = std::max(0, int(float(std::min(w(), h())) * userZoom) - 10);
  const int x    = (w() - side) / 2 + int(userZoom * offset[0]);
  const int y    = (h() - side) / 2 + int(userZoom * offset[1]);
  p.setBrush(Tempest::Brush(first, Tempest::BlendMode::NoBlend, Tempest::ClampMode::ClampToEdge));
  p.drawRect(x, y, side, side);
}

void MaterialView::resizeEvent(Tempest::SizeEvent& e) {
  View3d::resizeEvent(e);
  scene.setPerspective(e.w, e.h);
}

void MaterialView::mouseDownEvent(Tempest::MouseEvent& e) {
  menuPending = e.button == Tempest::ButtonRight;
  lastPos     = {e.x, e.y};
}

void MaterialView::mouseDragEvent(Tempest::MouseEvent& e) {
  const int dx  = e.x - lastPos[0];
  const int dy  = e.y - lastPos[1];
  auto      rot = scene.rotation();
  if((e.modifier & Tempest::Event::M_Shift) != 0) {
    // The view rotation takes the opposite of the model's turn: a drag of 10 pixels adds 10 to
    // angle and takes 10 from rot[0].
    angle += dx;
    rot[0] -= float(dx);
  } else if(shape != Image2d) {
    rot[0] += float(dx);
    rot[1] += float(dy);
  } else {
    // Pan is stored in unzoomed units and multiplied by the zoom when painted, so the image
    // follows the pointer: 11 pixels at zoom 1.1 add about 10.
    offset[0] += float(dx) / userZoom;
    offset[1] += float(dy) / userZoom;
  }
  lastPos = {e.x, e.y};
  scene.setRotation(rot[0], rot[1]);
  menuPending = false;
  changed();
}

void MaterialView::mouseUpEvent(Tempest::MouseEvent& e) {
  if(!menuPending)
    return;
  // Cleared before the call, so that the flag is already down if a context menu override handles
  // further events.
  menuPending = false;
  contextMenu(e);
}

void MaterialView::mouseWheelEvent(Tempest::MouseEvent& e) {
  // Steps are factors, so one up and one down return to about the same zoom and the value never
  // turns negative.
  if(e.delta > 0)
    userZoom *= 1.1f;
  else
    userZoom /= 1.1f;
  changed();
}

void MaterialView::contextMenu(Tempest::MouseEvent&) {}

void MaterialView::dragOver(DropOverEvent& e) { acceptProjectItems(e); }

void MaterialView::dropEvent(DropOverEvent& e) {
  const std::optional<ProjectItem> dropped = droppedItem(e.widget());
  if(!dropped || dropped->kind() != AssetKind::Environment) {
    e.ignore();
    return;
  }
  environmentItem = *dropped;
  e.accept();
  changed();
}
