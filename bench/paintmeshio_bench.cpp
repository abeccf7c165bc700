// Saving and loading a layered paint mesh through the real files (SafeFile, RFile) against raw
// sequential I/O of the same bytes, paired in each iteration. The raw save makes the bytes as
// durable as a document save: one write, fsync, rename, fsync of the folder. The raw load reads the whole file in
// one call. A load from memory shows what parsing and the mesh's GPU buffers take on their own,
// and the last pair what reading through the file layer adds to that.

#include "bench/gfxbench.h"
#include "bench/pairedtimer.h"
#include "bench/programheap.h"
#include "gpu/rendertarget.h"
#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/paintmesh.h"
#include "paint/textureset.h"
#include "platform/core/fdio.h"
#include "platform/core/iodevice.h"
#include "tests/paint/meshfixture.h"

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int FillLayers = 300;

using MeshFixture::vertex;

// A small grid mesh (2,048 triangles) under 300 fill layers.
Paint::PaintMesh layeredDocument() {
  Mesh m;
  m.name = "meshes/grid.fbx";
  m.materials.resize(1);
  m.materials[0].name  = "Body";
  m.materials[0].tiles = {{0, 0}};
  auto& ch             = m.chunks.emplace_back();
  ch.name              = "grid";
  constexpr int Cells  = 32;
  for(int y = 0; y <= Cells; ++y)
    for(int x = 0; x <= Cells; ++x)
      ch.vertices.push_back(vertex(float(x), float(y), 0, float(x) / Cells, float(y) / Cells));
  for(int y = 0; y < Cells; ++y)
    for(int x = 0; x < Cells; ++x) {
      const uint32_t a = uint32_t(y * (Cells + 1) + x), b = a + 1, c = a + Cells + 1, d = c + 1;
      ch.indices.insert(ch.indices.end(), {a, b, d, a, d, c});
    }
  ch.drawIndices = ch.indices;

  Paint::PaintMesh doc(std::move(m));
  for(int i = 0; i < FillLayers; ++i) {
    auto fill      = std::make_unique<Paint::FillEffect>();
    fill->color[0] = Vec4{float(i) / FillLayers, 0.5f, 0.25f, 1};
    Paint::Layer layer;
    layer.name = "Fill " + std::to_string(i);
    layer.addEffect(std::move(fill));
    Paint::insertLayer(doc.textureSets[0].layers, std::move(layer), 0);
  }
  return doc;
}

fs::path benchFolder() {
  const fs::path dir = fs::temp_directory_path() / ("zorva-paintmeshio-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void check(bool ok, const char* what) {
  if(!ok)
    throw std::runtime_error(what);
}

void rawSave(const fs::path& target, const std::vector<uint8_t>& bytes) {
  const fs::path tmp = target.string() + ".raw.tmp";
  const int      fd  = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "open");
  check(Tempest::writeFully(fd, bytes.data(), bytes.size()) == bytes.size(), "write");
  check(::fsync(fd) == 0, "fsync");
  ::close(fd);
  check(::rename(tmp.c_str(), target.c_str()) == 0, "rename");
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(dir >= 0 && ::fsync(dir) == 0, "fsync folder");
  ::close(dir);
}

void rawLoad(const fs::path& path, std::vector<uint8_t>& into) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "open");
  check(Tempest::readFully(fd, into.data(), into.size()) == into.size(), "read");
  ::close(fd);
}

Paint::TargetUpload noUpload() {
  return [](const Tempest::Pixmap&, bool) -> RenderTarget { throw std::logic_error("the document has no pixels"); };
}

void BM_SavePaintMesh(benchmark::State& st) {
  const Paint::PaintMesh doc = layeredDocument();
  std::vector<uint8_t>   bytes;
  Tempest::MemWriter     mem(bytes);
  doc.save(mem);
  const fs::path dir = benchFolder();

  ZorvaBench::PairedTimer timer(st, "x_raw");
  for(auto _ : st)
    timer.run([&] { rawSave(dir / "raw.dmat", bytes); }, [&] { doc.save(dir / "doc.dmat", nullptr); });
  st.counters["KB"] = double(bytes.size()) / 1024;
  fs::remove_all(dir);
}

// The document saved to a file of its own, and a buffer of the file's size.
struct SavedDocument {
    fs::path             dir  = benchFolder();
    fs::path             file = dir / "doc.dmat";
    std::vector<uint8_t> bytes;
    Paint::TargetUpload  upload = noUpload();

    SavedDocument() {
      layeredDocument().save(file, nullptr);
      bytes.resize(fs::file_size(file));
    }
    ~SavedDocument() { fs::remove_all(dir); }
};

void BM_LoadPaintMesh(benchmark::State& st) {
  auto&                   dev = ZorvaBench::device();
  SavedDocument           saved;
  ZorvaBench::PairedTimer timer(st, "x_raw");
  for(auto _ : st) {
    Paint::PaintMesh loaded;
    timer.run([&] { rawLoad(saved.file, saved.bytes); }, [&] { loaded.load(saved.file, dev, saved.upload); });
  }
  st.counters["KB"] = double(saved.bytes.size()) / 1024;
}

// The same load from the bytes in memory, against the raw read: what is not file I/O.
void BM_LoadPaintMeshFromMemory(benchmark::State& st) {
  auto&                dev = ZorvaBench::device();
  SavedDocument        saved;
  std::vector<uint8_t> scratch(saved.bytes.size());
  rawLoad(saved.file, saved.bytes);

  ZorvaBench::PairedTimer timer(st, "x_raw");
  for(auto _ : st) {
    Paint::PaintMesh loaded;
    timer.run([&] { rawLoad(saved.file, scratch); },
              [&] {
                Tempest::MemReader mem(saved.bytes);
                loaded.load(mem, dev, saved.upload);
              });
  }
}

// What reading through RFile costs over reading the whole file at once and parsing the bytes
// in memory: the reference is the raw read followed by the load from memory.
void BM_LoadPaintMeshFileOverhead(benchmark::State& st) {
  auto&                   dev = ZorvaBench::device();
  SavedDocument           saved;
  ZorvaBench::PairedTimer timer(st, "x_raw_then_memory");
  for(auto _ : st) {
    Paint::PaintMesh fromMemory, fromFile;
    timer.run(
        [&] {
          rawLoad(saved.file, saved.bytes);
          Tempest::MemReader mem(saved.bytes);
          fromMemory.load(mem, dev, saved.upload);
        },
        [&] { fromFile.load(saved.file, dev, saved.upload); });
  }
}

// Where a load's time goes, each part against the same raw read: the mesh block (read, checked,
// derived data and GPU buffers), its GPU buffers alone, and the texture set with its layers.
struct DocumentParts : SavedDocument {
    size_t           meshEnd = 0; // offset of the first texture set in the file
    Paint::PaintMesh loaded;

    explicit DocumentParts(Tempest::Device& dev) {
      rawLoad(file, bytes);
      loaded.load(file, dev, upload);
      std::vector<uint8_t> header;
      Tempest::MemWriter   mem(header);
      Serialize::Writer    out(mem);
      loaded.mesh.save(out);
      meshEnd = header.size() + 25 + 2; // magic and version come first
    }

    // A reader over the saved bytes, past the magic and version, at `offset`.
    Serialize::Reader& readerAt(Tempest::MemReader& mem, std::optional<Serialize::Reader>& in, size_t offset) const {
      in.emplace(mem);
      in->version = Paint::PaintMesh::FileVersion;
      mem.skip(offset);
      return *in;
    }
};

void BM_LoadPartMeshBlock(benchmark::State& st) {
  auto&                   dev = ZorvaBench::device();
  DocumentParts           parts(dev);
  std::vector<uint8_t>    scratch(parts.bytes.size());
  ZorvaBench::PairedTimer timer(st, "x_raw");
  for(auto _ : st) {
    Mesh mesh;
    timer.run([&] { rawLoad(parts.file, scratch); },
              [&] {
                Tempest::MemReader               mem(parts.bytes);
                std::optional<Serialize::Reader> in;
                mesh.load(parts.readerAt(mem, in, 25 + 2), dev);
              });
  }
}

void BM_LoadPartMeshGpuBuffers(benchmark::State& st) {
  auto&                   dev = ZorvaBench::device();
  DocumentParts           parts(dev);
  std::vector<uint8_t>    scratch(parts.bytes.size());
  ZorvaBench::PairedTimer timer(st, "x_raw");
  for(auto _ : st)
    timer.run([&] { rawLoad(parts.file, scratch); }, [&] { parts.loaded.mesh.uploadBuffers(dev); });
}

void BM_LoadPartLayers(benchmark::State& st) {
  auto&                   dev = ZorvaBench::device();
  DocumentParts           parts(dev);
  std::vector<uint8_t>    scratch(parts.bytes.size());
  const size_t            tiles = parts.loaded.mesh.materials[0].tiles.size();
  ZorvaBench::PairedTimer timer(st, "x_raw");
  for(auto _ : st) {
    Paint::TextureSet set;
    timer.run([&] { rawLoad(parts.file, scratch); },
              [&] {
                Tempest::MemReader               mem(parts.bytes);
                std::optional<Serialize::Reader> in;
                set.load(parts.readerAt(mem, in, parts.meshEnd), tiles, parts.upload);
              });
  }
}
}

BENCHMARK(BM_SavePaintMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPaintMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPaintMeshFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPaintMeshFileOverhead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPartMeshBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPartMeshGpuBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPartLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
