#pragma once

#include <cstddef>

namespace Tempest {

// No supported encoding expands its data by more than about 1400:1 (deflate tops out at
// 1032:1; a progressive JPEG with the largest sampling factors needs about one bit per
// 8x8 block). A header that claims more pixels than its file can possibly hold is corrupt,
// and is refused before the pixel buffer is allocated.
inline constexpr size_t MaxDecodeExpansion = 2048;
inline constexpr size_t DecodeSlackBytes   = 64 * 1024;

inline bool isPlausibleDecodedSize(size_t decodedBytes, size_t encodedBytes) {
  return decodedBytes / MaxDecodeExpansion <= encodedBytes + DecodeSlackBytes / MaxDecodeExpansion;
}

}
