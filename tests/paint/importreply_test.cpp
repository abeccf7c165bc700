// The reader of the importer's reply, fed generated replies: what the answer would hold in
// memory is charged against the limit before it is made, whatever the reply claims or sends.

#include "paint/import/importreply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A reply of a mesh whose material names are `count` texts of `length` bytes each, made as it
// is read; counts the names the reader has taken.
class NamesReply {
  public:
    NamesReply(uint32_t count, uint32_t length) : count(count), length(length) {
      head.assign(ImportReply::Signature, sizeof ImportReply::Signature);
      head += char(ImportReply::MeshTag);
      head.append(reinterpret_cast<const char*>(&count), 4);
    }

    ImportReply::Reader::Source source() {
      return [this](void* dst, size_t n) {
        char* out = static_cast<char*>(dst);
        while(n > 0) {
          if(at < head.size()) {
            const size_t k = std::min(n, head.size() - at);
            std::memcpy(out, head.data() + at, k);
            at += k, out += k, n -= k;
            continue;
          }
          if(names == count)
            return false; // nothing after the names: the reader must have stopped before
          // One name: its length, then its bytes; a read asks for one or the other.
          if(inName == 0) {
            if(n < 4)
              return false;
            std::memcpy(out, &length, 4);
            out += 4, n -= 4;
            inName = length;
            if(inName == 0)
              ++names;
            continue;
          }
          const size_t k = std::min<size_t>(n, inName);
          std::memset(out, 'm', k);
          out += k, n -= k, inName -= uint32_t(k);
          if(inName == 0)
            ++names;
        }
        return true;
      };
    }

    uint32_t names = 0; // read whole

  private:
    std::string head;
    size_t      at = 0;
    uint32_t    count, length, inName = 0;
};

TEST(ImportReply, TheMemoryOfEveryKeptTextCountsAgainstTheLimit) {
  constexpr uint64_t Limit = uint64_t(256) << 20;
  struct Case {
      const char* what;
      uint32_t    count, length;
      uint32_t    mostRead; // names read at most before the refusal
  };
  // Ten million empty names: 40 MB of reply, 320 MB of strings, refused at their count. Two
  // million names of 120 bytes: 240 MB of text, more than the limit with their strings.
  const Case cases[] = {
      {"ten million empty names", 10'000'000, 0, 1'000'000},
      {"two million names of 120 bytes", 2'000'000, 120, 2'000'000 - 1},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamesReply                        reply(c.count, c.length);
    ImportReply::Reader               reader(reply.source(), Limit);
    const ImportReply::Reader::Answer a = reader.read({});
    EXPECT_EQ(a.status, ImportReply::Reader::Answer::Malformed) << a.text;
    EXPECT_LE(reply.names, c.mostRead);
    EXPECT_TRUE(a.mesh.materials.empty());
  }
}

// A chunk count no memory could hold is refused at the count, charged with each chunk's own
// size: no chunk is asked for, however few bytes the count alone takes.
TEST(ImportReply, AnImpossibleChunkCountIsRefusedAtItsCount) {
  constexpr uint32_t Chunks = 10'000'000;
  std::string        reply(ImportReply::Signature, sizeof ImportReply::Signature);
  reply += char(ImportReply::MeshTag);
  const uint32_t oneMaterial = 1, nameLength = 4, chunks = Chunks;
  reply.append(reinterpret_cast<const char*>(&oneMaterial), 4);
  reply.append(reinterpret_cast<const char*>(&nameLength), 4);
  reply += "rock";
  reply.append(reinterpret_cast<const char*>(&chunks), 4);
  size_t     at         = 0;
  bool       askedAfter = false; // for a byte past the count
  const auto source     = [&](void* dst, size_t n) {
    if(at + n > reply.size()) {
      askedAfter = true;
      return false;
    }
    std::memcpy(dst, reply.data() + at, n);
    at += n;
    return true;
  };
  // Ten million chunks' records alone take more than the limit; their count takes four bytes.
  ImportReply::Reader               reader(source, uint64_t(Chunks) * sizeof(ImportedMesh::Chunk) - 1);
  const ImportReply::Reader::Answer a = reader.read({});
  EXPECT_EQ(a.status, ImportReply::Reader::Answer::Malformed);
  EXPECT_EQ(a.text, "more chunks than the memory allowed to the importer");
  EXPECT_FALSE(askedAfter);
  EXPECT_TRUE(a.mesh.chunks.empty());
}

}
