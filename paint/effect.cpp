/*
 * Turns effect lists into document records and back, and names the blend modes. A list is a 32-bit
 * count followed by a type id byte and a record for each effect. loadList picks the constructor by
 * the id, and that constructor reads the record, so it must consume just what the matching save
 * wrote. No record length is stored between them, which is why an unknown id cannot be skipped and
 * throws.
 */
#include "paint/effect.h"

#include "app/foundation/texturechannel.h"
#include "gpu/layerblend.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/streamfields.h"

#include <stdexcept>

namespace Paint {

// The names are indexed by the enum's number, so their order must follow LayerBlend: 3 gives
// "Multiply".
std::string_view blendModeName(LayerBlend mode) {
  static constexpr std::string_view names[LayerBlendCount] = {"Normal", "Add", "Subtract", "Multiply", "Add sub",
                                                              "Max",    "Min", "Divide",   "Overlay",  "Screen"};
  const uint8_t                     i                      = uint8_t(mode);
  return i < std::size(names) ? names[i] : std::string_view();
}

}

namespace Paint {

Effect::List Effect::loadList(Serialize::Reader& in, size_t tiles, const TargetUpload& upload, uint32_t depth) {
  // Every effect takes at least its type id byte.
  const uint32_t count = Stream::readCount(in, 1);
  List           list;
  list.reserve(count);
  for(uint32_t i = 0; i < count; ++i) {
    const uint8_t type = in.readU8();
    switch(type) {
    case Fill:
      list.push_back(std::make_unique<FillEffect>(in));
      break;
    case NodeMaterial:
      list.push_back(std::make_unique<NodeMaterialEffect>(in));
      break;
    case PaintMask:
      list.push_back(std::make_unique<PaintMaskEffect>(in, tiles, upload));
      break;
    case Folder:
      list.push_back(std::make_unique<FolderEffect>(in, tiles, upload, depth));
      break;
    case NodeMask:
      list.push_back(std::make_unique<NodeMaskEffect>(in));
      break;
    case PaintMaterial:
      list.push_back(std::make_unique<PaintMaterialEffect>(in, tiles, upload));
      break;
    case 0:
      throw std::runtime_error("bad file format");
    default:
      // The effects read so far are freed with `list` as the exception leaves, so a caller never
      // sees half a list.
      throw std::runtime_error("bad file format(bad effect id)");
    }
  }
  return list;
}

void Effect::saveList(Serialize::Writer& out, const List& list, Tempest::Device* device) {
  out.writeU32(uint32_t(list.size()));
  for(const auto& e : list) {
    out.writeU8(e->typeId());
    e->save(out, device);
  }
}

}
