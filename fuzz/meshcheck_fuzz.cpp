// libFuzzer target: the two mesh checks that run before the importer, MeshHeaderCheck and
// MeshBodyCheck, on arbitrary bytes. The first byte picks the file's extension (.obj, .ply,
// .off or another), the rest is the file. The checks answer with a refusal or nothing; they may
// never crash, hang, take time beyond linear in the bytes, or allocate what the data claims.
// Seeds: fuzz/corpus/meshcheck.

#include "paint/import/meshbodycheck.h"
#include "paint/import/meshheadercheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if(size == 0)
    return 0;
  static constexpr std::string_view extensions[] = {".obj", ".ply", ".off", ".OFF", ".stl"};
  const std::string_view            extension    = extensions[data[0] % std::size(extensions)];
  const std::string_view            content(reinterpret_cast<const char*>(data + 1), size - 1);
  // The header check sees the head of a larger file too, as it does of a file past HeadBytes.
  const std::string_view head = content.substr(0, content.size() / 2 + 1);
  (void)MeshHeaderCheck::refusal(content, content.size(), extension);
  (void)MeshHeaderCheck::refusal(head, content.size() + 1, extension);
  (void)MeshBodyCheck::refusal(content, extension, [] { return true; });
  return 0;
}
