/*
 * Reads and writes the transform's fields in one fixed order, which load and save must share; load
 * skips those the reader's version lacks, while save writes them all.
 */
#include "paint/uvtransform.h"

#include "paint/streamfields.h"

using namespace Paint::Stream;

void UvTransform::load(Serialize::Reader& in) {
  if(in.version >= 16)
    projection = in.readU8();
  scale    = readVec2(in);
  rotation = in.readF32();
  offset   = readVec2(in);
  if(in.version >= 17) {
    hardness = in.readF32();
    offset3d = readVec3(in);
  }
}

void UvTransform::save(Serialize::Writer& out) const {
  out.writeU8(projection);
  writeVec(out, scale);
  out.writeF32(rotation);
  writeVec(out, offset);
  out.writeF32(hardness);
  writeVec(out, offset3d);
}
