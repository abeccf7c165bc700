// libFuzzer target: the reader of the importer's reply (ImportReply::Reader) on arbitrary bytes,
// as the program reads them from an importer that may have gone wrong in any way. It answers a
// mesh, a refusal or what is malformed; it may never crash, hang, or hold more memory than its
// limit, whatever the counts and lengths claim. Seeds: fuzz/corpus/importreply.

#include "paint/import/importreply.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t                            at     = 0;
  const ImportReply::Reader::Source source = [&](void* dst, size_t n) {
    if(n > size - at)
      return false;
    std::memcpy(dst, data + at, n);
    at += n;
    return true;
  };
  // A limit small enough that the sanitizer's own cap on one allocation never decides.
  ImportReply::Reader reader(source, uint64_t(64) << 20);
  (void)reader.read({});
  return 0;
}
