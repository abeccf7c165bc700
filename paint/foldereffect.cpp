#include "paint/foldereffect.h"

#include "paint/streamfields.h"

namespace Paint {

FolderEffect::FolderEffect(Serialize::Reader& in, size_t tiles, const TargetUpload& upload) {
  // A layer record takes at least its name's length and three lists' counts.
  const uint32_t count = Stream::readCount(in, 4);
  children.reserve(count);
  for(uint32_t i = 0; i < count; ++i)
    children.emplace_back(in, tiles, upload);
}

void FolderEffect::save(Serialize::Writer& out, Tempest::Device* device) const {
  out.writeU32(uint32_t(children.size()));
  for(const Layer& l : children)
    l.save(out, device);
}

}
