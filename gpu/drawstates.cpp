/*
 * Packs what identifies a full-screen draw into a byte string and keeps the distinct ones in a set
 * behind a mutex, so the set's size is the number of different states noted.
 */
#include "gpu/drawstates.h"

#include <bit>
#include <cstring>

namespace {

template <class T>
void append(std::string& key, const T& v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  key.append(bytes, sizeof(T));
}

}

bool DrawStates::note(const void* pipeline, Tempest::TextureFormat target, std::span<const Texture> textures) {
  // The sizes count only as the device tells them apart: a power of two or not.
  std::string key;
  append(key, pipeline);
  append(key, target);
  for(const Texture& t : textures) {
    const Tempest::Sampler& s = t.sampler;
    append(key, t.format);
    // Bit 0 stands for the width and bit 1 for the height: 256 x 100 gives 1, 100 x 256 gives 2,
    // 512 x 512 gives 3.
    append(key, uint8_t(std::has_single_bit(t.w) | std::has_single_bit(t.h) << 1));
    for(const auto v : {uint8_t(s.minFilter), uint8_t(s.magFilter), uint8_t(s.mipFilter), uint8_t(s.uClamp),
                        uint8_t(s.vClamp), uint8_t(s.wClamp), uint8_t(s.anisotropic), uint8_t(s.mapping.r),
                        uint8_t(s.mapping.g), uint8_t(s.mapping.b), uint8_t(s.mapping.a)})
      append(key, v);
  }
  // The key is complete by now, so the lock covers just the insertion.
  const std::lock_guard<std::mutex> guard(lock);
  return seen.insert(std::move(key)).second;
}

uint64_t DrawStates::count() const {
  const std::lock_guard<std::mutex> guard(lock);
  return seen.size();
}
