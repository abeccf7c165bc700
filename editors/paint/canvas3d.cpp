#include "editors/paint/canvas3d.h"

#include "app/foundation/assetkind.h"
#include "app/settings.h"
#include "editors/paint/brushcursor.h"
#include "editors/paint/brushstroketargets.h"
#include "editors/paint/uvoverlay.h"
#include "gpu/resources.h"
#include "paint/paintmesh.h"
#include "platform/ui/painter.h"
#include "ui/widgets/droppeditem.h"

#include <algorithm>
#include <optional>

namespace {

const Resources& resources() { return *Resources::instance(); }

bool isLineKey(Tempest::Event::KeyType k) { return k == Tempest::Event::K_LShift || k == Tempest::Event::K_RShift; }
bool lineModifier(const Tempest::MouseEvent& e) { return (e.modifier & Tempest::Event::M_Shift) != 0; }

std::optional<ProjectItem> droppedNodeMaterial(const DropOverEvent& e) {
  auto item = droppedItem(e.widget());
  if(item && item->kind() == AssetKind::NodeMaterial)
    return item;
  return std::nullopt;
}

}

Canvas3d::Canvas3d() : exec(resources()) {
  // The dabs are drawn on the UI thread: they go to the queue without a wait, and the frames that
  // show the stroke targets come after them on the same queue.
  exec.setQueued(true);
  view = &addWidget(new View(*this));
  view->setViewMode(MeshView::ModeUv);
  heldTimer.timeout.connect([this] { redrawHeld(); });
}

Canvas3d::~Canvas3d() = default;

void Canvas3d::setBrush(const BrushSettings& b) {
  if(b == brushSettings)
    return;
  brushSettings = b;
  view->setSymmetry(b.symmetry);
  view->invalidate();
  update();
}

void Canvas3d::setMesh(Paint::PaintMesh* m) {
  view->setPaintMesh(m);
  recorder.forgetBrushImage();
}

void Canvas3d::setTextureSet(uint64_t set) {
  currentSet = set;
  update();
}

void Canvas3d::setSoloSet(uint64_t set) {
  view->setSoloSet(set == MeshPicker::AllSets ? -1 : int64_t(std::min<uint64_t>(set, INT64_MAX)));
  view->picker().setSoloSet(set);
  update();
}

void Canvas3d::setViewMode(uint8_t mode) {
  view->setViewMode(mode);
  view->setGeometry(0, 0, w(), h());
}

uint8_t Canvas3d::viewMode() const { return view->viewMode(); }

void Canvas3d::setViewChannel(uint8_t channel) {
  view->setChannel(channel);
  view->invalidate();
}

void Canvas3d::setPaintable(bool p) {
  if(p == paintable)
    return;
  paintable = p;
  redrawView();
}

void Canvas3d::setStrokeTargets(std::span<RenderTarget> t, std::span<GpuExec::Rect> changed,
                                std::span<GpuExec::Rect> inked) {
  targets       = t;
  changedTexels = changed;
  inkedTexels   = inked;
}

void Canvas3d::setComposition(const Scene3d::TextureSets* sets) {
  // The same list with new contents: the view reads them when it draws next.
  if(redrawsHeld() && sets == shownSets) {
    redrawView();
    return;
  }
  shownSets = sets;
  view->setTextureSets(sets);
  view->invalidate();
}

void Canvas3d::setStrokePreview(StrokePreview* p) {
  preview = p;
  view->invalidate();
}

void Canvas3d::setEnvironment(const ProjectItem& item) { view->setEnvironment(item); }

void Canvas3d::invalidateView() { redrawView(); }

void Canvas3d::redrawView() {
  const uint64_t interval = HeldCostFactor * view->frameCost();
  if(!redrawsHeld() || interval < FrameBudget) {
    view->invalidate();
    return;
  }
  // Every request while the stroke goes on puts the redraw off again: it comes once the stroke
  // has rested, so that no move of it waits behind this canvas's frame.
  redrawDue = true;
  heldTimer.start(interval);
}

void Canvas3d::redrawHeld() {
  heldTimer.stop();
  resting = false;
  if(!redrawDue)
    return;
  redrawDue = false;
  view->invalidate();
}

void Canvas3d::holdRedraws(bool hold) {
  if(hold == held)
    return;
  held = hold;
  if(held) {
    // A stroke that starts during the rest after the last one: the redraw due waits for this
    // stroke to rest, not for the rest that began at the last release.
    if(resting && redrawDue)
      heldTimer.start(HeldCostFactor * view->frameCost());
    resting = false;
    return;
  }
  const uint64_t interval = HeldCostFactor * view->frameCost();
  if(!redrawDue || interval < FrameBudget) {
    redrawHeld();
    return;
  }
  resting = true;
  heldTimer.start(interval);
}

bool Canvas3d::isStrokeActive() const { return view->isPainting(); }

const Mesh* Canvas3d::paintedMesh() const { return view->paintMesh() ? &view->paintMesh()->mesh : nullptr; }

void Canvas3d::addStrokePoint(const MeshPicker::Hit& hit, bool uvSpace, bool replace, bool force) {
  const Mesh* mesh = paintedMesh();
  if(mesh == nullptr)
    return;
  if(!uvSpace)
    noteSetOf(hit);
  BrushStrokeTargets drawn(exec, *mesh, currentSet, targets, imageTexture, changedTexels, inkedTexels);
  if(recorder.addPoint(hit, uvSpace, replace, force, brushSettings.directional != 0, view->viewAxes(), drawn))
    onStrokeProgress();
}

void Canvas3d::noteSetOf(const MeshPicker::Hit& hit) {
  const Mesh* mesh = paintedMesh();
  if(mesh == nullptr || !hit.hit || hit.chunk >= mesh->chunks.size())
    return;
  const uint64_t set = mesh->chunks[hit.chunk].material;
  if(set != currentSet)
    otherSet = set;
}

bool Canvas3d::rehearseStroke(RehearsalPart part) {
  const Mesh* mesh = paintedMesh();
  if(mesh == nullptr || targets.empty() || targets[0].isEmpty() || shownSets == nullptr || !imageTexture ||
     currentSet >= mesh->materials.size())
    return false;
  // Rounds of the view, as its rehearseFrame reads them; a hidden view draws none.
  const bool viewPart = part == RehearseViewOverKept || part == RehearseViewUncarried || part == RehearseViewCarried;
  if(viewPart && !view->isShown())
    return false;
  switch(part) {
  case RehearseViewOverKept:
    view->rehearse(2);
    return true;
  case RehearseViewUncarried:
    view->rehearse(1);
    return true;
  case RehearseViewCarried:
    view->rehearse(0);
    return true;
  default:
    break;
  }
  // Targets of the formats the stroke draws into, a few texels in size; the device keeps them
  // until the passes queued on them are done.
  Tempest::Device&   device = exec.context().device;
  constexpr uint32_t Side   = 4;
  RenderTarget       scratch(device, targets[0].format(), Side, Side);
  if(part == RehearseDab) {
    const auto chunk = std::find_if(mesh->chunks.begin(), mesh->chunks.end(), [&](const Mesh::Chunk& c) {
      return c.material == currentSet && !c.vertices.empty();
    });
    if(chunk == mesh->chunks.end())
      return false;
    // A point of the set: on the mesh, its first vertex; in the layout, the middle of the tile.
    const bool        uv = view->viewMode() == MeshView::ModeUv;
    const MeshVertex& v  = chunk->vertices.front();
    MeshPicker::Hit   hit;
    hit.hit      = true;
    hit.chunk    = uint64_t(chunk - mesh->chunks.begin());
    hit.position = uv ? Vec3{0.5f, 0.5f, 0} : Vec3{v.position[0], v.position[1], v.position[2]};
    hit.normal   = Vec3{v.normal[0], v.normal[1], v.normal[2]};
    StrokeRecorder     rehearsal;
    BrushStrokeTargets drawn(exec, *mesh, currentSet, std::span<RenderTarget>(&scratch, 1), imageTexture);
    rehearsal.press(brushSettings, currentSet, uv);
    rehearsal.addPoint(hit, uv, false, true, brushSettings.directional != 0, view->viewAxes(), drawn);
    return true;
  }
  exec.clear(scratch, {0, 0, 0, 0});
  if(part == RehearseMask) {
    // A mask is of the stroke's format; painting and erasing it is one program.
    RenderTarget mask(device, targets[0].format(), Side, Side);
    exec.applyMask(mask, scratch.texture(), scratch.texture(), false, 1.f, 1.f);
    return true;
  }
  // A painted image is 8-bit colour.
  RenderTarget image(device, Tempest::TextureFormat::RGBA8, Side, Side);
  RenderTarget painted(device, Tempest::TextureFormat::RGBA8, Side, Side);
  exec.clear(image, {0, 0, 0, 0});
  exec.applyBrush(painted, image.texture(), scratch.texture(), part == RehearseEraser, 1.f, {1, 1, 1, 1});
  return true;
}

void Canvas3d::endStroke() {
  const Mesh* mesh = paintedMesh();
  if(mesh == nullptr)
    return;
  // Dabs that met no texel of the set (all on another set's part of the mesh) changed nothing:
  // the stroke is reported without points, as one that was never drawn. A click on the set
  // itself has inked nothing yet either (its dab is drawn by the composition of its end), so
  // only a stroke that touched another set's part counts.
  const bool drewNothing =
      otherSet.has_value() && !recorder.stroke().points.empty() && !inkedTexels.empty() &&
      std::all_of(inkedTexels.begin(), inkedTexels.end(), [](const GpuExec::Rect& r) { return r.isEmpty(); });
  onStrokeFinished(drewNothing ? Paint::Stroke() : recorder.stroke());
  recorder.clearPoints();
}

void Canvas3d::dragOver(DropOverEvent& e) {
  if(droppedNodeMaterial(e))
    e.accept();
}

void Canvas3d::dropEvent(DropOverEvent& e) {
  const Mesh* mesh = paintedMesh();
  const auto  item = droppedNodeMaterial(e);
  if(mesh == nullptr || !item) {
    e.ignore();
    return;
  }
  const MeshPicker::Hit hit = view->pick(e.pos(), false);
  if(!hit.hit) {
    e.ignore();
    return;
  }
  // The UV layout shows the canvas's texture set; on the mesh the chunk under the pointer
  // names it.
  uint64_t set = currentSet;
  if(viewMode() != MeshView::ModeUv)
    set = hit.chunk < mesh->chunks.size() ? mesh->chunks[hit.chunk].material : currentSet;
  e.accept();
  onMaterialDropped(*item, set, 0);
}

void Canvas3d::paintEvent(Tempest::PaintEvent&) {}

void Canvas3d::resizeEvent(Tempest::SizeEvent&) {
  view->setGeometry(0, 0, w(), h());
  onInput();
}

Canvas3d::View::View(Canvas3d& owner) : canvas(owner) {
  setFocusPolicy(Tempest::ClickFocus);
  applyRenderingSettings();
  renderingConnection = Settings::instance().renderingChanged.connectScoped([this] { applyRenderingSettings(); });
}

void Canvas3d::View::applyRenderingSettings() {
  const Tempest::Color c = resources().palette[Resources::Dark];
  setClearColor({c.r, c.g, c.b, c.a});
  setShowSky(Settings::instance().showSky());
  setBlurSky(Settings::instance().blurSky());
}

void Canvas3d::View::setPaintMesh(Paint::PaintMesh* m) {
  setMesh(m != nullptr ? &m->mesh : nullptr);
  if(m != nullptr)
    meshPicker.setMesh(m->mesh);
  else
    meshPicker.setMesh(Mesh());
  mesh = m;
}

void Canvas3d::View::resultsDelivered() { canvas.redrawView(); }

void Canvas3d::View::onCameraChanged() { meshPicker.setMatrix(viewProjection() * modelMatrix()); }

FrameAxes Canvas3d::View::viewAxes() const { return FrameAxes::ofView(viewProjection() * modelMatrix()); }

MeshPicker::Hit Canvas3d::View::uvHit(const Tempest::Matrix4x4& model, Tempest::Size size, Tempest::Point p) {
  const float     x = 2.f * float(p.x) / float(std::max(size.w, 1)) - 1.f;
  const float     y = 2.f * float(p.y) / float(std::max(size.h, 1)) - 1.f;
  const auto      q = model.inverted().project(x, y, 0.f);
  MeshPicker::Hit h;
  h.position = Vec3{(q[0] + 1.f) / 2.f, (q[1] + 1.f) / 2.f, 0.f};
  h.normal   = Vec3{0, 0, 1};
  h.hit      = true;
  return h;
}

MeshPicker::Hit Canvas3d::View::pick(Tempest::Point p, bool fillQuery) {
  if(viewMode() == ModeUv) {
    MeshPicker::Hit h = uvHit(modelMatrix(), size(), p);
    if(fillQuery) {
      const Vec3 at = h.position;
      h             = meshPicker.pickAll({at.x, 1.f - at.y});
      h.position    = at;
    }
    return h;
  }
  if(viewMode() == Mode3d) {
    const float x = 2.f * float(p.x) / float(std::max(w(), 1)) - 1.f;
    const float y = 2.f * float(p.y) / float(std::max(h(), 1)) - 1.f;
    return meshPicker.pick({x, y});
  }
  return MeshPicker::Hit{};
}

void Canvas3d::View::strokeAtCursor(bool force) {
  if(canvas.targets.empty())
    return;
  // The fill tool works on the island under the release, never along a path.
  if(canvas.brushSettings.tool == BrushSettings::Fill)
    return;
  const MeshPicker::Hit h = pick(Tempest::Point{cursor[0], cursor[1]}, false);
  if(h.hit)
    canvas.addStrokePoint(h, viewMode() == ModeUv, modifierHeld, force);
}

void Canvas3d::View::fillAtCursor() {
  Mesh* m = mesh != nullptr ? &mesh->mesh : nullptr;
  if(canvas.targets.empty() || m == nullptr)
    return;
  const MeshPicker::Hit h = pick(Tempest::Point{cursor[0], cursor[1]}, true);
  if(!h.hit)
    return;
  if(viewMode() != ModeUv)
    canvas.noteSetOf(h);
  Paint::Stroke fill   = canvas.recorder.stroke();
  const auto    island = m->uvIsland(h.chunk, h.triangle, viewMode() == ModeUv);
  fill.regions         = fillRegions(island, *m, canvas.currentSet);
  if(!island.empty())
    canvas.onFillFinished(fill);
}

void Canvas3d::View::setStrokeState(bool a, bool b) {
  if(a == pressed && b == modifierHeld)
    return;
  const bool fillTool = canvas.brushSettings.tool == BrushSettings::Fill;
  if(!painting) {
    if(a) {
      painting = true;
      if(!fillTool) {
        canvas.onStrokeStarted();
        strokeAtCursor(false);
      }
    }
  } else if(!a && !b) {
    painting = false;
    if(fillTool) {
      canvas.onStrokeStarted();
      fillAtCursor();
    }
    canvas.endStroke();
  } else if(b != modifierHeld) {
    strokeAtCursor(true);
  }
  pressed      = a;
  modifierHeld = b;
}

void Canvas3d::View::mouseDownEvent(Tempest::MouseEvent& e) {
  canvas.onInput();
  if(painting)
    return;
  if(e.button != Tempest::ButtonLeft || mesh == nullptr) {
    MeshView::mouseDownEvent(e);
    return;
  }
  cursor = {e.x, e.y};
  canvas.otherSet.reset();
  canvas.recorder.press(canvas.brushSettings, canvas.currentSet, viewMode() == ModeUv);
  setStrokeState(true, lineModifier(e));
}

void Canvas3d::View::mouseDragEvent(Tempest::MouseEvent& e) {
  canvas.onInput();
  cursor = {e.x, e.y};
  if(painting) {
    strokeAtCursor(false);
    return;
  }
  MeshView::mouseDragEvent(e);
  invalidate();
  update();
}

void Canvas3d::View::mouseMoveEvent(Tempest::MouseEvent& e) {
  canvas.onInput();
  MeshView::mouseMoveEvent(e);
  cursor = {e.x, e.y};
  // The brush ring is drawn into the view's picture over the mesh: moving it draws the view.
  canvas.redrawView();
}

void Canvas3d::View::mouseUpEvent(Tempest::MouseEvent& e) {
  canvas.onInput();
  cursor = {e.x, e.y};
  meshPicker.rebuild();
  if(pressed && e.button != Tempest::ButtonLeft)
    setStrokeState(true, lineModifier(e));
  else
    setStrokeState(false, lineModifier(e));
}

void Canvas3d::View::mouseWheelEvent(Tempest::MouseEvent& e) {
  canvas.onInput();
  MeshView::mouseWheelEvent(e);
  update();
}

void Canvas3d::View::mouseEnterEvent(Tempest::MouseEvent&) {
  canvas.onInput();
  hover = true;
  invalidate();
  canvas.onPointerOver(true);
}

void Canvas3d::View::mouseLeaveEvent(Tempest::MouseEvent&) {
  canvas.onInput();
  hover = false;
  invalidate();
  canvas.onPointerOver(false);
}

// Only the line modifier is the canvas's: every other key goes on to the shortcuts (tools,
// channels, undo), which take only keys that no widget accepted.
void Canvas3d::View::keyDownEvent(Tempest::KeyEvent& e) {
  canvas.onInput();
  if(!isLineKey(e.key)) {
    Tempest::Widget::keyDownEvent(e);
    return;
  }
  setStrokeState(pressed, true);
  e.accept();
}

void Canvas3d::View::keyUpEvent(Tempest::KeyEvent& e) {
  canvas.onInput();
  if(!isLineKey(e.key)) {
    Tempest::Widget::keyUpEvent(e);
    return;
  }
  setStrokeState(pressed, false);
  e.accept();
}

void Canvas3d::View::render(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot) {
  setStroke(canvas.preview != nullptr ? canvas.preview->stroke() : nullptr);
  setStrokeBefore(canvas.preview != nullptr ? canvas.preview->strokeBefore() : nullptr);
  MeshView::render(enc, slot);
  if(!hover || !canvas.paintable || mesh == nullptr)
    return;
  const MeshPicker::Hit h = pick(Tempest::Point{cursor[0], cursor[1]}, false);
  if(!h.hit)
    return;
  const float            size = canvas.brushSettings.size;
  const BrushCursorBlock block =
      viewMode() == ModeUv ? brushCursorInUv(modelMatrix(), h.position, size)
                           : brushCursorOnMesh(viewProjection(), modelMatrix(), h, mesh->mesh.bounds.maxExtent(), size);
  enc.setUniforms(resources().brush_priview, &block, sizeof(block));
  enc.draw(resources().skyQuad);
}

void Canvas3d::View::rehearseFrame(Tempest::Encoder<Tempest::CommandBuffer>& enc, uint32_t slot, uint8_t round) {
  if(canvas.targets.empty() || canvas.currentSet == uint64_t(-1))
    return;
  // 1: a stroke whose composition carries none of it yet; 0: one it carries part of; 2: the same
  // over a stroke before it that no composition shown carries yet, read from images of the
  // targets' format, as a press made before that composition shows them.
  const std::span<const RenderTarget> targets(canvas.targets);
  StrokePreview                       laid;
  laid.show(canvas.currentSet, targets, canvas.brushSettings, round == 1 ? std::span<const RenderTarget>() : targets);
  if(laid.stroke() != nullptr)
    drawMeshWithStroke(enc, slot, laid.stroke(), round == 2 ? laid.stroke() : nullptr);
}

void Canvas3d::View::paintEvent(Tempest::PaintEvent& e) {
  View3d::paintEvent(e);
  if(viewMode() != ModeUv)
    return;
  Tempest::Painter p(e);
  p.setFont(resources().font);
  const Mesh*                    m     = mesh != nullptr ? &mesh->mesh : nullptr;
  const std::vector<Mesh::Tile>* tiles = nullptr;
  if(m != nullptr && canvas.currentSet < m->materials.size())
    tiles = &m->materials[canvas.currentSet].tiles;
  paintUvOverlay(p, modelMatrix(), size(), tiles);
}
