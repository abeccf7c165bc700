#pragma once

#include "app/foundation/serialize.h"
#include "app/foundation/vec.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// The document file's small fields, on top of the stream's primitives: 64-bit numbers, flag
// bytes, vectors, and counts checked against the bytes left.
namespace Paint::Stream {

// A count of records of at least `minRecordSize` bytes; a count that the rest of the stream
// cannot hold fails as a short read, before anything is allocated for it.
inline uint32_t readCount(Serialize::Reader& in, size_t minRecordSize) {
  const uint32_t n = in.readU32();
  if(uint64_t(n) * minRecordSize > in.remaining())
    throw std::runtime_error("unable to read file");
  return n;
}

inline uint64_t readU64(Serialize::Reader& in) {
  uint64_t v = 0;
  in.read(&v, sizeof(v));
  return v;
}

inline void writeU64(Serialize::Writer& out, uint64_t v) { out.write(&v, sizeof(v)); }

// Written as 0 or 1; any non-zero byte reads as 1.
inline uint8_t readFlag(Serialize::Reader& in) { return in.readU8() != 0 ? 1 : 0; }
inline void    writeFlag(Serialize::Writer& out, uint8_t v) { out.writeU8(v != 0 ? 1 : 0); }

inline Vec2 readVec2(Serialize::Reader& in) {
  Vec2 v;
  in.read(&v, sizeof(v));
  return v;
}
inline Vec3 readVec3(Serialize::Reader& in) {
  Vec3 v;
  in.read(&v, sizeof(v));
  return v;
}
inline Vec4 readVec4(Serialize::Reader& in) {
  Vec4 v;
  in.read(&v, sizeof(v));
  return v;
}
template <class V>
void writeVec(Serialize::Writer& out, const V& v) {
  static_assert(sizeof(V) % sizeof(float) == 0);
  out.write(&v, sizeof(v));
}

inline void readVec3List(Serialize::Reader& in, std::vector<Vec3>& list) {
  list.resize(readCount(in, sizeof(Vec3)));
  in.read(list.data(), list.size() * sizeof(Vec3));
}
inline void writeVec3List(Serialize::Writer& out, const std::vector<Vec3>& list) {
  out.writeU32(uint32_t(list.size()));
  out.write(list.data(), list.size() * sizeof(Vec3));
}

}
