// libFuzzer target: one variant and one image read from arbitrary bytes. Reading may fail
// with an exception, never crash, hang or allocate what the data merely claims.

#include "app/foundation/serialize.h"
#include "app/foundation/variant.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tempest::MemReader dev(data, size);
  Serialize::Reader  reader(dev);
  try {
    Variant v;
    reader.readVariant(v);
    Tempest::Pixmap image;
    reader.readPixmap(image);
  } catch(const std::exception&) {
  }
  return 0;
}
