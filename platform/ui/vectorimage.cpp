/*
 * Collects the quads of a frame as triangles, merges neighbours that can share a draw call, and
 * replays them on the GPU. Each addQuad between beginCommand and endCommand appends six vertices
 * and extends the last batch or opens a new one. Mesh::update copies the vertices, clips the
 * batches and pairs them with descriptor sets; Mesh::draw then issues the calls that the last
 * update prepared.
 */
#include "platform/ui/vectorimage.h"

#include "platform/gfx/device.h"
#include "platform/ui/uiprograms.h"

#include <algorithm>
#include <cstring>

namespace Tempest {

namespace {

// Tells whether a quad of src can join b without a second texture. A colour quad fits any batch,
// and a batch that has no texture yet accepts any textured quad, from which addQuad then takes the
// texture.
bool sameSource(const VectorImage::Batch& b, const Brush& src) {
  switch(src.kind()) {
  case Brush::Kind::Color:
    return true;
  case Brush::Kind::Texture:
    return !b.textured || (b.sprite.isEmpty() && b.texture == src.texture() && b.clamp == src.clampMode());
  case Brush::Kind::Sprite:
    return !b.textured || (b.sprite.pageId() == src.sprite().pageId());
  }
  return false;
}

}

void VectorImage::clear() {
  cmds.clear();
  verts.clear();
  runs.clear();
}

// The reference holds only until the next beginCommand, which may reallocate cmds.
VectorImage::Command& VectorImage::beginCommand(CommandKind kind) {
  Command& c    = cmds.emplace_back();
  c.kind        = kind;
  c.firstVertex = uint32_t(verts.size());
  return c;
}

void VectorImage::endCommand() {
  Command& c    = cmds.back();
  // With 12 vertices at the start and 30 now, the command owns 18, which is three quads.
  c.vertexCount = uint32_t(verts.size()) - c.firstVertex;
}

void VectorImage::addQuad(const Command&, const std::array<Vertex, 4>& q, const Brush& src, BlendMode blend,
                          const Rect& scissor) {
  const uint32_t first = uint32_t(verts.size());
  for(int i : {0, 1, 2, 0, 2, 3})
    verts.push_back(q[size_t(i)]);

  // Colour quads join any batch of the same blend and scissor; textured ones need its texture.
  if(!runs.empty()) {
    // Only the last batch is a candidate: joining an earlier one would change the painting order
    // and break its run of adjacent vertices.
    Batch& b = runs.back();
    if(b.blend == blend && b.scissor == scissor && sameSource(b, src)) {
      if(!b.textured && src.kind() != Brush::Kind::Color) {
        b.textured = true;
        b.texture  = src.texture();
        b.sprite   = src.sprite();
        b.clamp    = src.kind() == Brush::Kind::Texture ? src.clampMode() : ClampMode::ClampToEdge;
      }
      b.count += 6;
      return;
    }
  }
  Batch& b   = runs.emplace_back();
  b.textured = src.kind() != Brush::Kind::Color;
  b.texture  = src.texture();
  b.sprite   = src.sprite();
  b.clamp    = src.kind() == Brush::Kind::Texture ? src.clampMode() : ClampMode::ClampToEdge;
  b.blend    = blend;
  b.scissor  = scissor;
  b.first    = first;
  b.count    = 6;
}

VectorImage::Mesh::Mesh(Device& device) : dev(&device) {
  const auto& vsCode = UiPrograms::get("painter.vert.sprv");
  const auto& fsCode = UiPrograms::get("painter.frag.sprv");
  const auto  vs     = device.shader(vsCode.words, vsCode.size);
  const auto  fs     = device.shader(fsCode.words, fsCode.size);

  RenderState plain;
  opaque = device.pipeline(Topology::Triangles, plain, vs, fs);
  RenderState blended;
  blended.setBlendSource(RenderState::BlendMode::SrcAlpha);
  blended.setBlendDest(RenderState::BlendMode::OneMinusSrcAlpha);
  alpha = device.pipeline(Topology::Triangles, blended, vs, fs);

  const uint32_t px = 0xFFFFFFFFu;
  // Bound for batches without a texture, so that every descriptor set has one at slot 0.
  white             = device.texture(TextureFormat::RGBA8, 1, 1, &px, false);
}

VectorImage::Mesh::~Mesh() = default;

void VectorImage::Mesh::update(const VectorImage& image) {
  width  = image.w();
  height = image.h();
  sets.clear();
  textures.clear();
  calls.clear();

  const auto& verts = image.vertices();
  if(!verts.empty()) {
    if(vbo.size() < verts.size()) {
      // Capacity doubles from at least 1024 and never shrinks: 3000 vertices in an empty buffer
      // give 4096.
      size_t capacity = std::max<size_t>(vbo.size(), 1024);
      while(capacity < verts.size())
        capacity *= 2;
      vbo = dev->vbo<Vertex>(BufferHeap::Upload, nullptr, capacity);
    }
    vbo.update(verts.data(), 0, verts.size() * sizeof(Vertex));
  }

  struct SetKey {
      Texture2d tex;
      ClampMode clamp;
      BlendMode blend;
  };
  // Entry i describes sets[i]; the two grow together, so an index found here serves as Call::set.
  std::vector<SetKey> keys;
  const Rect          target{0, 0, width, height};
  for(const auto& b : image.batches()) {
    const Rect sc = b.scissor.intersected(target);
    if(sc.isEmpty() || b.count == 0)
      continue;
    const Texture2d& tex = !b.textured ? white : !b.sprite.isEmpty() ? b.sprite.pageTexture() : b.texture;
    // keys.size() stands for not found, and is also the index a new set will get.
    size_t           set = keys.size();
    for(size_t i = 0; i < keys.size(); ++i)
      if(keys[i].tex == tex && keys[i].clamp == b.clamp && keys[i].blend == b.blend) {
        set = i;
        break;
      }
    if(set == keys.size()) {
      keys.push_back(SetKey{tex, b.clamp, b.blend});
      Sampler smp = Sampler::trillinear();
      smp.setClamping(b.clamp);
      auto d = dev->descriptors(b.blend == BlendMode::Alpha ? alpha : opaque);
      d.set(0, tex, smp);
      sets.push_back(std::move(d));
      textures.push_back(tex);
    }
    calls.push_back(Call{set, b.blend, sc, b.first, b.count});
  }
}

void VectorImage::Mesh::draw(Encoder<CommandBuffer>& enc) const {
  if(calls.empty())
    return;
  // update drops batches whose scissor misses the target, so once a call exists width and height
  // are above zero.
  const float invSize[2] = {1.f / float(width), 1.f / float(height)};
  for(const auto& c : calls) {
    enc.setScissor(c.scissor.x, c.scissor.y, c.scissor.w, c.scissor.h);
    enc.setUniforms(c.blend == BlendMode::Alpha ? alpha : opaque, sets[c.set], invSize, sizeof(invSize));
    enc.draw(vbo, c.first, c.count);
  }
  // Later drawing through enc would otherwise be cut to the last call's scissor.
  enc.setScissor(0, 0, width, height);
}

}
