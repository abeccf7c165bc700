#include "paint/foldereffect.h"

#include "paint/streamfields.h"

#include <stdexcept>

namespace Paint {

FolderEffect::FolderEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload, uint32_t depth) {
  if(depth >= MaxDepth)
    throw std::runtime_error("bad file format");
  // A layer record takes at least its name's length and three lists' counts.
  const uint32_t count = Stream::readCount(in, 4);
  children.reserve(count);
  for(uint32_t i = 0; i < count; ++i)
    children.emplace_back(in, tiles, upload, depth + 1);
}

void FolderEffect::save(Serialize::Writer& out, Tempest::Device* device) const {
  out.writeU32(uint32_t(children.size()));
  for(const Layer& l : children)
    l.save(out, device);
}

}
