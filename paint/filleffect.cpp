/*
 * Sets up, loads and stores a fill's settings for each channel, and tells whether an item is among
 * the images in use. The loading constructor must read the fields in exactly the order save writes
 * them.
 */
#include "paint/filleffect.h"

#include "paint/streamfields.h"

namespace Paint {

FillEffect::FillEffect() {
  color = {Vec4{0.75f, 0.75f, 0.75f, 1}, Vec4{0.5f, 0.5f, 1, 1}, Vec4{1, 1, 1, 1}, Vec4{0, 0, 0, 1}, Vec4{1, 1, 1, 1},
           Vec4{0.5f, 0.5f, 0.5f, 1},    Vec4{0, 0, 0, 1}};
}

bool FillEffect::usesFile(const ProjectItem& item) const {
  for(size_t i = 0; i < ChannelCount; ++i) {
    if(useImage[i] != 0 && image[i] == item)
      return true;
  }
  return false;
}

}

namespace Paint {

FillEffect::FillEffect(Serialize::Reader& in) : FillEffect() {
  for(size_t i = 0; i < ChannelCount; ++i) {
    hide[i] = Stream::readFlag(in);
    in.readItem(image[i]);
    color[i]    = Stream::readVec4(in);
    useImage[i] = Stream::readFlag(in);
  }
  // Data before version 6 holds no transform, and before version 20 no directXNormals: reading
  // them there would consume the bytes that follow, so the defaults stay.
  if(in.version >= 6)
    transform.load(in);
  if(in.version >= 20)
    directXNormals = in.readU8();
}

void FillEffect::save(Serialize::Writer& out, Tempest::Device*) const {
  for(size_t i = 0; i < ChannelCount; ++i) {
    Stream::writeFlag(out, hide[i]);
    out.writeItem(image[i]);
    Stream::writeVec(out, color[i]);
    Stream::writeFlag(out, useImage[i]);
  }
  transform.save(out);
  out.writeU8(directXNormals);
}

}
