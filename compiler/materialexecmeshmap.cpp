// Op 46 and the baked maps a run needs: cheap maps are rendered on the spot, ray-traced and
// curvature maps come from the paint mesh's table and are requested from the baker when
// missing or of another size.
#include "compiler/materialexec.h"

#include "paint/meshmaps.h"
#include "paint/paintmesh.h"

namespace {

bool hasTiles(const Paint::PaintMesh* doc, uint64_t set) {
  return doc != nullptr && set < doc->mesh.materials.size() && !doc->mesh.materials[set].tiles.empty();
}

}

int32_t MaterialExec::checkMeshMaps(RunContext& rc, const Designer::MaterialBytecode& bc) {
  RunTarget&        run = *rc.target;
  const ExecTarget& t   = run.target;
  // Curvature too: without it the curvature node could only ever read white.
  for(const uint8_t kind : {Paint::MeshMaps::Curvature, Paint::MeshMaps::Thickness, Paint::MeshMaps::Ambient}) {
    if((bc.meshMaps & (1u << kind)) == 0)
      continue;
    // Op 46 reads every map as white where there is no mesh to bake from.
    if(!hasTiles(t.paintMesh, t.textureSet))
      continue;
    // A map is current when it has the size the baker gives it, the tile's: a run of another
    // size (a node graph's preview on the preview mesh) samples it rather than asking for a
    // bake the baker would skip as already done, which would leave the run waiting forever.
    const RenderTarget* map  = t.meshMaps != nullptr ? t.meshMaps->find(t.textureSet, t.tile, kind) : nullptr;
    const auto          size = t.paintMesh->textureSets.size() > t.textureSet
                                   ? t.paintMesh->textureSets[t.textureSet].tileSize(t.tile)
                                   : Paint::TextureSet::TileSize{};
    if(map != nullptr && map->w() == size.w && map->h() == size.h) {
      run.bakedMaps[kind] = map;
      continue;
    }
    if(bakeRequest)
      bakeRequest(t.paintItem, t.textureSet, t.tile, kind);
    run.bakeRequested = true;
    return WaitForBaker;
  }
  return Done;
}

int32_t MaterialExec::execMeshMap(RunContext& rc, const Instruction& ins) {
  const ExecTarget& t    = rc.target->target;
  const uint8_t     kind = uint8_t(ins.imm & 0xFF);
  GpuValue&         out  = value(ins.operands[0]);
  if(!hasTiles(t.paintMesh, t.textureSet)) {
    out.setTexture(&whiteTexture());
    return Done;
  }
  switch(kind) {
  case Paint::MeshMaps::Position:
  case Paint::MeshMaps::Normal:
  case Paint::MeshMaps::Id: {
    RenderTarget&      target = targetFor(ins.operands[0], Paint::meshMapFormat(kind), uint32_t(rc.runFormat.width),
                                          uint32_t(rc.runFormat.height));
    const MeshDrawList list   = t.paintMesh->mesh.drawList();
    if(kind == Paint::MeshMaps::Position)
      bakePosition(target, list, t.textureSet, t.tile);
    else if(kind == Paint::MeshMaps::Normal)
      bakeNormal(target, list, t.textureSet, t.tile);
    else
      bakeIdMap(target, list, t.textureSet, t.tile);
    return Done;
  }
  case Paint::MeshMaps::Curvature:
  case Paint::MeshMaps::Thickness:
  case Paint::MeshMaps::Ambient: {
    const RenderTarget* map = rc.target->bakedMaps[kind];
    out.setTexture(map != nullptr ? &map->texture() : &whiteTexture());
    return Done;
  }
  case Paint::MeshMaps::None:
    out.setTexture(&whiteTexture());
    return Done;
  default:
    return Done;
  }
}
