/*
 * Carries an importer's result over a byte stream as tagged records; the writing and reading ends
 * must agree on the order and width of the fields. Numbers and vertices cross as they lie in
 * memory, without conversion. Progress and log records may repeat, while a refusal or a mesh ends
 * the reading. The reading end charges arrays and longer kept texts to one memory limit before
 * allocating them, and turns malformed or short input into an answer's status.
 */
#include "paint/import/importreply.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace ImportReply {

// Vertices are sent as raw bytes and checked as 18 floats in a row, so padding or a field of
// another type would break both.
static_assert(sizeof(MeshVertex) == 18 * sizeof(float));

Writer::Writer(int fd) : fd(fd) { put(Signature, sizeof(Signature)); }

// A write may take only part of the bytes, so the loop goes on from where it stopped. On failure
// the process exits at once with code 3, and callers need no error check.
void Writer::put(const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while(n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if(w < 0 && errno == EINTR)
      continue;
    if(w <= 0)
      ::_exit(3);
    p += w;
    n -= size_t(w);
  }
}

void Writer::putText(std::string_view text) {
  // The reader refuses a text above MaxText, so a longer one is cut here, by bytes.
  text                = text.substr(0, MaxText);
  const uint32_t size = uint32_t(text.size());
  put(&size, 4);
  put(text.data(), text.size());
}

void Writer::progress(float fraction) {
  put(&ProgressTag, 1);
  put(&fraction, 4);
}

void Writer::log(bool error, std::string_view line) {
  const uint8_t e = error ? 1 : 0;
  put(&LogTag, 1);
  put(&e, 1);
  putText(line);
}

void Writer::refusal(std::string_view text) {
  put(&RefusalTag, 1);
  putText(text);
}

void Writer::mesh(const ImportedMesh& mesh) {
  put(&MeshTag, 1);
  const uint32_t materials = uint32_t(mesh.materials.size());
  put(&materials, 4);
  for(const std::string& name : mesh.materials)
    putText(name);
  const uint32_t chunks = uint32_t(mesh.chunks.size());
  put(&chunks, 4);
  for(const ImportedMesh::Chunk& c : mesh.chunks) {
    putText(c.name);
    put(&c.material, 8);
    const uint32_t counts[2] = {uint32_t(c.vertices.size()), uint32_t(c.indices.size())};
    put(counts, 8);
    put(c.vertices.data(), c.vertices.size() * sizeof(MeshVertex));
    put(c.indices.data(), c.indices.size() * sizeof(uint32_t));
  }
  put(&EndTag, 1);
}

namespace {

[[noreturn]] void malformed(const std::string& what) { throw std::runtime_error(what); }

}

void Reader::get(void* dst, size_t n) {
  if(n > 0 && !source(dst, n)) {
    // Set before the throw, so that read() can tell a stream that ended from one with bad
    // contents.
    ended = true;
    malformed("cut short");
  }
}

uint8_t Reader::u8() {
  uint8_t v = 0;
  get(&v, 1);
  return v;
}

uint32_t Reader::u32() {
  uint32_t v = 0;
  get(&v, 4);
  return v;
}

uint64_t Reader::u64() {
  uint64_t v = 0;
  get(&v, 8);
  return v;
}

float Reader::f32() {
  float v = 0;
  get(&v, 4);
  return v;
}

std::string Reader::text(bool kept) {
  const uint32_t n = u32();
  if(n > MaxText)
    malformed("a text of " + std::to_string(n) + " bytes");
  // A text kept in the mesh costs its buffer when it does not fit in the string itself; the
  // string's own bytes are charged with the array that holds it.
  static const size_t inlineChars = std::string().capacity();
  // With room for 15 characters inline, a text of 20 claims 21 bytes, its terminator included, and
  // one of 10 claims nothing.
  if(kept && n > inlineChars)
    claim(uint64_t(n) + 1, "texts");
  std::string s(n, '\0');
  get(s.data(), n);
  return s;
}

void Reader::claim(uint64_t bytes, const char* what) {
  // Compared with what is left, since a sum could overflow: with a limit of 100 and 60 claimed, 50
  // is refused because 40 remain.
  if(bytes > limit - claimed)
    malformed(std::string("more ") + what + " than the memory allowed to the importer");
  claimed += bytes;
}

template <class T>
void Reader::reserve(std::vector<T>& out, uint32_t count, const char* what) {
  claim(uint64_t(count) * sizeof(T), what);
  out.reserve(count);
}

template <class T, class Check>
void Reader::readArray(std::vector<T>& out, uint32_t count, const Check& check) {
  reserve(out, count, "vertices and indices");
  // Read in steps into the room reserved: a count the reply does not go on to fill touches no
  // more memory than the bytes that came, and each step is checked while it is at hand.
  constexpr size_t Step = (size_t(1) << 20) / sizeof(T);
  out.clear();
  while(out.size() < count) {
    const size_t from = out.size();
    // Stays within the reserved capacity, so nothing moves. A step is 14563 vertices of 72 bytes:
    // 40000 arrive as 14563, 14563 and 10874.
    out.resize(std::min<size_t>(count, from + Step));
    get(out.data() + from, (out.size() - from) * sizeof(T));
    for(size_t i = from; i < out.size(); ++i)
      check(out[i], i);
  }
}

void Reader::readMesh(ImportedMesh& mesh) {
  const uint32_t materials = u32();
  reserve(mesh.materials, materials, "material names");
  for(uint32_t m = 0; m < materials; ++m)
    mesh.materials.push_back(text(true));
  const uint32_t chunks = u32();
  reserve(mesh.chunks, chunks, "chunks");
  for(uint32_t c = 0; c < chunks; ++c) {
    ImportedMesh::Chunk chunk;
    chunk.name                 = text(true);
    chunk.material             = u64();
    // Declarators are evaluated from left to right, so the vertex count is read first, as the
    // writer sends it.
    const uint32_t    vertices = u32(), indices = u32();
    const std::string where = "chunk " + std::to_string(c + 1) + " of " + std::to_string(chunks);
    // With no materials every chunk is refused here, as even material 0 is out of range.
    if(chunk.material >= materials)
      malformed(where + " names material " + std::to_string(chunk.material) + " of " + std::to_string(materials));
    if(indices == 0 || indices % 3 != 0)
      malformed(where + " has " + std::to_string(indices) + " indices, not whole triangles");
    readArray(chunk.vertices, vertices, [&](const MeshVertex& vertex, size_t v) {
      const float* f = vertex.position;
      for(size_t k = 0; k < sizeof(MeshVertex) / sizeof(float); ++k)
        if(!std::isfinite(f[k]))
          malformed(where + ": vertex " + std::to_string(v + 1) + " holds a number that is not finite");
    });
    // Read after the vertices, whose count bounds each index: with 3 vertices, 0 to 2 pass and 3
    // is refused.
    readArray(chunk.indices, indices, [&](uint32_t i, size_t) {
      if(i >= vertices)
        malformed(where + " refers to vertex " + std::to_string(i) + " of " + std::to_string(vertices));
    });
    mesh.chunks.push_back(std::move(chunk));
  }
  if(mesh.chunks.empty())
    malformed("a mesh without chunks");
  if(u8() != EndTag)
    malformed("no end after the mesh");
}

Reader::Answer Reader::read(const Events& events) {
  Answer a;
  try {
    char signature[sizeof(Signature)];
    get(signature, sizeof(signature));
    if(std::memcmp(signature, Signature, sizeof(Signature)) != 0)
      malformed("it does not begin with the importer's signature");
    for(;;) {
      const uint8_t tag = u8();
      if(tag == ProgressTag) {
        const float f = f32();
        // Negated so that a NaN, for which both comparisons are false, is refused too.
        if(!(f >= 0.f && f <= 1.f))
          malformed("a progress of " + std::to_string(f));
        if(events.progress)
          events.progress(f);
      } else if(tag == LogTag) {
        const bool        error = u8() != 0;
        const std::string line  = text(false);
        if(events.log)
          events.log(error, line);
      } else if(tag == RefusalTag) {
        a.text   = text(false);
        a.status = Answer::Refused;
        return a;
      } else if(tag == MeshTag) {
        readMesh(a.mesh);
        a.status = Answer::Mesh;
        return a;
      } else {
        malformed("an unknown record " + std::to_string(tag));
      }
    }
  } catch(const std::runtime_error& e) {
    // Drops whatever was read before the failure, so the caller gets no partial mesh.
    a.mesh   = ImportedMesh();
    a.status = ended ? Answer::CutShort : Answer::Malformed;
    a.text   = e.what();
  }
  return a;
}

}
