/*
 * Draws a mesh in 3D, over a sky if wanted, or as a UV layout. Setters store what to show, while
 * drags and the wheel move the camera; invalidate() asks for a new frame, which setStroke(),
 * setStrokeBefore() and setSymmetry() leave to the caller. For each frame render() first hands the
 * matrices, texture sets, strokes and environment to the scene through prepareScene(), because the
 * sky and the mesh are both drawn from the scene's state.
 */
#include "ui/widgets/meshview.h"

#include "app/workspace.h"
#include "gpu/channelset.h"
#include "gpu/environment.h"
#include "gpu/resources.h"
#include "paint/mesh.h"

#include <algorithm>
#include <cmath>

namespace {

const Resources& resources() { return *Resources::instance(); }

// Half the diagonal of the bounds: the sphere that holds the mesh from every side the camera
// orbits to. An empty mesh counts as radius 1, so that fitting the camera never divides by zero.
float boundingRadius(const Bounds& b) {
  const float dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
  const float r = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
  // Bounds of 2 x 2 x 1 give 1.5. Broken bounds end at 1 too: NaN fails the first test, infinity
  // the second.
  return r > 0 && std::isfinite(r) ? r : 1.f;
}

// The zoom at which a sphere of that radius, 4 units in front of the camera (45° vertical field),
// fills 90% of the narrower side of a view of that aspect.
float fittingZoom(float radius, float aspect) {
  constexpr float Distance = 4.f, Margin = 0.9f;
  // A line of sight touches a sphere of radius r at distance d at the angle whose sine is r / d,
  // hence the sine below. Radius 1 in a square view gives 4 * 0.383 * 0.9 = 1.38, and an aspect of
  // 0.5 lowers it to 0.73. A wide view counts as square, since its height is the narrower side.
  const float     halfTan = std::tan(22.5f * 3.14159265f / 180.f) * std::min(aspect > 0 ? aspect : 1.f, 1.f);
  return Distance * std::sin(std::atan(halfTan)) * Margin / radius;
}

// Uploaded byte for byte, so the order and types of the fields must match what the blur shader
// reads.
struct UboBlur {
    float dir[2];
    float r;
};

}

MeshView::MeshView() {
  scene.setRotation(15, 105);
  if(Workspace* ws = Workspace::instance())
    deliveredConnection = ws->onResultsDelivered.connectScoped([this] { resultsDelivered(); });
}

void MeshView::resultsDelivered() { invalidate(); }

void MeshView::setMesh(const Mesh* m) {
  mesh = m;
  if(mesh != nullptr) {
    const float aspect = w() > 0 && h() > 0 ? float(w()) / float(h()) : 1.f;
    const float zoom   = fittingZoom(boundingRadius(mesh->bounds), aspect);
    scene.setZoom(zoom);
    // The scene gets the fitted zoom in either mode, but viewZoom, which scales the UV layout,
    // starts at 0.9 there. Pan and rotation stay as they were.
    viewZoom = mode == ModeUv ? 0.9f : zoom;
    centre   = {(mesh->bounds.min.x + mesh->bounds.max.x) * 0.5f, (mesh->bounds.min.y + mesh->bounds.max.y) * 0.5f,
                (mesh->bounds.min.z + mesh->bounds.max.z) * 0.5f};
  }
  onCameraChanged();
  invalidate();
}

void MeshView::clearMesh() {
  // No wait for the frames that still draw the mesh: its buffers, once their owner releases
  // them, are destroyed by the device only after those frames have completed.
  mesh = nullptr;
  invalidate();
}

void MeshView::setTextureSets(const Scene3d::TextureSets* sets) {
  textureSets = sets;
  invalidate();
}

void MeshView::setStroke(const Scene3d::Stroke* s) { stroke = s; }

void MeshView::setStrokeBefore(const Scene3d::Stroke* s) { strokeBefore = s; }

void MeshView::setEnvironment(const ProjectItem& item) {
  environmentItem = item;
  invalidate();
}

void MeshView::setShowSky(bool show) {
  showSky = show;
  invalidate();
}

void MeshView::setBlurSky(bool blur) {
  blurSky = blur;
  invalidate();
}

void MeshView::setChannel(uint8_t c) {
  channel = c;
  invalidate();
}

void MeshView::setSoloSet(int64_t set) {
  // The editor names the solo set again after every change of the document.
  if(set == soloSet)
    return;
  soloSet = set;
  invalidate();
}

void MeshView::setViewMode(uint8_t m) {
  mode = m;
  onCameraChanged();
  invalidate();
}

void MeshView::setSymmetry(Symmetry s) {
  if(mesh == nullptr) {
    scene.setSymmetry(s, 0);
    return;
  }
  const Bounds& b = mesh->bounds;
  // For bounds from 2 to 6, a position of -1 becomes 2, 0 becomes 4 and 1 becomes 6. The result is
  // tied to the present mesh, so a new mesh needs the symmetry set again.
  s.x             = (s.x * 0.5f + 0.5f) * (b.max.x - b.min.x) + b.min.x;
  s.y             = (s.y * 0.5f + 0.5f) * (b.max.y - b.min.y) + b.min.y;
  s.z             = (s.z * 0.5f + 0.5f) * (b.max.z - b.min.z) + b.min.z;
  scene.setSymmetry(s, 0.002f * b.maxExtent());
}

Tempest::Matrix4x4 MeshView::modelMatrix3d() const {
  Tempest::Matrix4x4 m;
  if(mesh != nullptr && mesh->yUp != 0) {
    m.rotateOX(90);
    m.rotateOY(float(angle));
  } else {
    m.rotateOZ(float(angle));
  }
  // The call made last acts on the vertices first: the mesh is moved to its centre before it
  // turns, otherwise it would swing around the origin. For the same reason a y-up mesh spins about
  // its own Y before it is tipped by 90 degrees.
  m.translate(-centre[0], -centre[1], -centre[2]);
  return m;
}

Tempest::Matrix4x4 MeshView::uvModelMatrix() const {
  Tempest::Matrix4x4 m;
  m.scale(viewZoom);
  m.translate(pan);
  if(w() > 0 && h() > 0) {
    // Keeps the layout from being stretched: in a view of 800 x 400 x is scaled by 0.5 and y by 1.
    const float side = float(std::min(w(), h()));
    for(int r = 0; r < 4; ++r) {
      m.at(0, r) *= side / float(w());
      m.at(1, r) *= side / float(h());
    }
  }
  return m;
}

void MeshView::onCameraChanged() {}

// Uses the inverse saved when the middle button went down, so both ends of a pan are measured with
// the same camera although the offset changes during the drag. In a view 400 wide, px 100 becomes
// -0.5.
std::array<float, 3> MeshView::unproject(int px, int py) const {
  const float x = float(px) / float(std::max(w(), 1)) * 2.f - 1.f;
  const float y = float(py) / float(std::max(h(), 1)) * 2.f - 1.f;
  return panStart.project(x, y, 0.5f);
}

void MeshView::mouseDownEvent(Tempest::MouseEvent& e) {
  if(e.button == Tempest::ButtonMid) {
    drag           = Pan;
    panStartOffset = pan;
    panStart       = scene.viewProjection().inverted();
  } else {
    drag = Orbit;
  }
  pressPos = {e.x, e.y};
  lastPos  = {e.x, e.y};
}

void MeshView::mouseMoveEvent(Tempest::MouseEvent& e) {
  lastPos = {e.x, e.y};
  update();
}

void MeshView::mouseDragEvent(Tempest::MouseEvent& e) {
  // Orbit adds the step since the last event and then moves lastPos on. Pan starts again from the
  // press position and the offset saved there, so its steps do not add up rounding errors.
  const int dx = e.x - lastPos[0];
  const int dy = e.y - lastPos[1];
  if(drag == Orbit) {
    auto rot = scene.rotation();
    if((e.modifier & Tempest::Event::M_Shift) != 0) {
      angle += dx;
      rot[0] -= float(dx);
    } else {
      rot[0] += float(dx);
      rot[1] += float(dy);
    }
    scene.setRotation(rot[0], rot[1]);
    lastPos = {e.x, e.y};
  } else if(drag == Pan) {
    if(mode == ModeUv) {
      // Dividing by viewZoom cancels the scale in uvModelMatrix(), so a drag moves the layout
      // equally far at any zoom.
      pan[0] = panStartOffset[0] + float(e.x - pressPos[0]) * 2.f / float(std::max(w(), 1)) / viewZoom;
      pan[1] = panStartOffset[1] + float(e.y - pressPos[1]) * 2.f / float(std::max(h(), 1)) / viewZoom;
      pan[2] = panStartOffset[2];
    } else {
      const auto a = unproject(pressPos[0], pressPos[1]);
      const auto b = unproject(e.x, e.y);
      for(int i = 0; i < 3; ++i)
        pan[i] = panStartOffset[i] + (b[i] - a[i]) * 10.f;
    }
  }
  scene.setOffset(pan);
  onCameraChanged();
  invalidate();
  update();
}

void MeshView::mouseWheelEvent(Tempest::MouseEvent& e) {
  if(e.delta > 0)
    viewZoom *= 1.1f;
  else
    viewZoom /= 1.1f;
  // In the UV layout viewZoom takes effect through uvModelMatrix() instead, and the scene's zoom
  // stays.
  if(mode == Mode3d)
    scene.setZoom(viewZoom);
  onCameraChanged();
  invalidate();
}

void MeshView::resizeEvent(Tempest::SizeEvent& e) {
  View3d::resizeEvent(e);
  scene.setPerspective(e.w, e.h);
  onCameraChanged();
}

void MeshView::fitBlurTargets() {
  const Tempest::Attachment& color = colorTarget();
  // Testing the first target is enough, as both are made together at one size.
  if(!blurTargets[0].isEmpty() && blurTargets[0].w() == color.w() && blurTargets[0].h() == color.h())
    return;
  // The targets replaced are released without a wait: frames in flight keep them alive.
  const Resources& res   = resources();
  Tempest::Sampler clamp = Tempest::Sampler::nearest();
  clamp.setClamping(Tempest::ClampMode::ClampToEdge);
  for(size_t k = 0; k < blurTargets.size(); ++k) {
    blurTargets[k] = res.device.attachment(Tempest::TextureFormat::RGBA8, color.w(), color.h(), false);
    blurSets[k]    = res.device.descriptors(res.pipelines.blur_pipe);
    blurSets[k].set(0, blurTargets[k].texture(), clamp);
  }
}

void MeshView::prepareScene(uint32_t slot) {
  scene.setModelMatrix(modelMatrix3d());
  scene.setUvMatrix(uvModelMatrix());
  // The null item has no file and no content; an item not loaded yet gives null as well.
  scene.setEnvironment(environmentItem.path().empty() ? nullptr : environmentItem.content<Environment>());
  if(mesh != nullptr)
    scene.setDisplace(0.02f * mesh->bounds.maxExtent());
  if(textureSets != nullptr && !textureSets->empty())
    scene.setTextureSets(textureSets);
  else
    scene.setMaterial(nullptr);
  scene.setStroke(stroke);
  scene.setStrokeBefore(strokeBefore);
  // Comes last, so that the uniforms of this slot are written after all the state above is set.
  scene.updateUniforms(slot, channel);
}

void MeshView::render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  prepareScene(slot);
  if(mode == Mode3d && showSky) {
    const Environment* env    = scene.environment();
    // An environment that is missing, not loaded yet or empty gives way to the default one.
    const auto&        source = env != nullptr && !env->isEmpty() ? env->source : resources().environment().source;
    if(blurSky)
      drawBlurredSky(enc, slot);
    else
      drawSky(enc, scene.viewProjection(), source, slot);
  }
  drawMesh(enc, slot);
}

void MeshView::drawMeshWithStroke(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot,
                                  const Scene3d::Stroke* laid, const Scene3d::Stroke* laidBefore) {
  // prepareScene() reads the strokes from the members, so they are swapped for this draw and put
  // back for the next render(). A return added in between would have to restore them as well.
  const Scene3d::Stroke* own       = stroke;
  const Scene3d::Stroke* ownBefore = strokeBefore;
  stroke                           = laid;
  strokeBefore                     = laidBefore;
  prepareScene(slot);
  drawMesh(enc, slot);
  stroke       = own;
  strokeBefore = ownBefore;
}

// Draws the sky into the first target, blurs it across into the second and then down into the
// view's own colour target. Two passes along one axis each need far fewer samples than one pass
// over a square. The view's framebuffer must be bound again at the end, because drawMesh() draws
// into whatever is bound.
void MeshView::drawBlurredSky(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  const Resources&          res    = resources();
  const Environment*        env    = scene.environment();
  const auto&               source = env != nullptr && !env->isEmpty() ? env->source : res.environment().source;
  const auto&               c      = clearColor();
  const Tempest::ClearColor background{c[0], c[1], c[2], c[3]};
  fitBlurTargets();

  enc.setFramebuffer({Tempest::ColorTarget(blurTargets[0], background)});
  drawSky(enc, scene.viewProjection(), source, slot);

  enc.setFramebuffer({Tempest::ColorTarget(blurTargets[1], background)});
  // The direction is one pixel in texture coordinates: 1 / 800 = 0.00125 for a width of 800.
  UboBlur across{{1.f / float(colorTarget().w()), 0.f}, 32.f};
  enc.setUniforms(res.pipelines.blur_pipe, blurSets[0], &across, sizeof(across));
  enc.draw(res.quadBuffer());

  enc.setFramebuffer({Tempest::ColorTarget(colorAttachment(), Tempest::AccessOp::Preserve)},
                     Tempest::DepthTarget(depthAttachment(), 1.f));
  UboBlur down{{0.f, 1.f / float(colorTarget().h())}, 32.f};
  enc.setUniforms(res.pipelines.blur_pipe, blurSets[1], &down, sizeof(down));
  enc.draw(res.quadBuffer());
}

void MeshView::drawMesh(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  if(mesh == nullptr)
    return;
  const Resources& res = resources();
  const bool       all = channel == Scene3d::AllChannels;
  // In 3D only a set displaced by a varying image tessellates (see Scene3d::meshPipeline); the
  // UV layout never does.
  const auto pipeline = [&](size_t set, size_t tile) -> const Tempest::RenderPipeline& {
    if(mode == ModeUv)
      return all ? res.uv_view : res.one_tex_uv;
    return scene.meshPipeline(slot, set, tile, !all);
  };

  const uint64_t chunkCount = mesh->chunks.size();
  for(const Mesh::Chunk& chunk : mesh->chunks) {
    const uint64_t s = chunk.material;
    // As unsigned, -1 becomes the largest value and so passes the second test. With three chunks,
    // 1 draws only the chunks of material 1, while -1 or 3 draws them all.
    if(!(int64_t(s) == soloSet || uint64_t(soloSet) >= chunkCount))
      continue;
    if(textureSets != nullptr && s < textureSets->size()) {
      const ChannelSet* set    = (*textureSets)[s];
      // A null set counts as having no groups, so nothing of its chunk is drawn.
      const size_t      groups = set ? set->size() : 0;
      for(const Mesh::TileRange& range : chunk.tileRanges) {
        // Leaving the loop here relies on ranges sorted by tile: with two groups and tiles 0 to 3
        // it stops at tile 2.
        if(range.tile >= groups)
          break;
        if(range.count == 0)
          continue;
        scene.bindChunk(enc, slot, s, size_t(range.tile), pipeline(s, size_t(range.tile)));
        enc.draw(chunk.vbo, chunk.ibo, range.first, range.count);
      }
    } else {
      // Without a texture set for its material the chunk is drawn whole, not by tile, with set 0
      // and tile 0.
      scene.bindChunk(enc, slot, 0, 0, pipeline(0, 0));
      enc.draw(chunk.vbo, chunk.ibo);
    }
  }
}
