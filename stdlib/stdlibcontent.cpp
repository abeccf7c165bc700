/*
 * Turns the library's graphs and meshes into byte buffers and brings a folder on disk into line
 * with them. Generating and writing meet only in the list of GeneratedFile: generateContent fills
 * it from the two tables, and writeContent compares each entry with the file on disk before
 * replacing it.
 */
#include "stdlib/stdlibcontent.h"

#include "app/foundation/safefile.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "stdlib/presetgraphs.h"
#include "stdlib/previewmeshes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace StdLib {

std::vector<GeneratedFile> generateContent() {
  std::vector<GeneratedFile> files;
  for(const PresetGraph& g : presetGraphs()) {
    GeneratedFile      f{g.path, {}};
    Tempest::MemWriter out(f.bytes);
    g.build()->save(out);
    files.push_back(std::move(f));
  }
  for(const PreviewMesh& m : previewMeshes()) {
    GeneratedFile      f{m.path, {}};
    Tempest::MemWriter out(f.bytes);
    // Nothing is painted, so no device is needed to read painted pixels back.
    Paint::PaintMesh(m.build()).save(out, nullptr);
    files.push_back(std::move(f));
  }
  return files;
}

namespace {

bool sameBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if(!in)
    return false;
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return old == bytes;
}

}

void writeContent(const std::filesystem::path& root, const std::vector<GeneratedFile>& files) {
  for(const GeneratedFile& f : files) {
    const std::filesystem::path path = root / f.path;
    if(sameBytes(path, f.bytes))
      continue;
    std::error_code ec;
    // The error code is not looked at: without the folder the write that follows cannot succeed,
    // and that is what throws.
    std::filesystem::create_directories(path.parent_path(), ec);
    writeFileWhole(path, [&](Tempest::ODevice& out) { out.write(f.bytes.data(), f.bytes.size()); });
  }
}

}
