// libFuzzer target: one image decoded from arbitrary bytes (PNG, JPEG, TGA or Radiance HDR,
// told apart by their headers). Decoding may fail with an exception, never crash, hang,
// allocate what the data merely claims, or return an image the data does not cover.
// Seeds: fuzz/corpus/pixmap.

#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <cstddef>
#include <cstdint>
#include <exception>

// The JPEG, TGA and HDR decoder compiled into the target, instrumented, so that the fuzzer
// is guided by its branches too; the program's own definitions take precedence over the
// shared library's.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tempest::MemReader in(data, size);
  try {
    const Tempest::Pixmap image(in);
    // Touch every pixel, so that a buffer shorter than its size shows.
    const auto* p   = static_cast<const volatile uint8_t*>(image.data());
    uint8_t     sum = 0;
    for(size_t i = 0; i < image.dataSize(); ++i)
      sum = uint8_t(sum + p[i]);
    (void)sum;
  } catch(const std::exception&) {
  }
  return 0;
}
