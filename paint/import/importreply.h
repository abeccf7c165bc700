#pragma once

#include "paint/import/importedmesh.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The importer process's answer on its standard output: the signature, then records, each a tag
// byte and its fields, little-endian:
//   'P' f32 fraction                                      progress of the read
//   'L' u8 error, u32 n, n bytes                          a line for the program's log
//   'E' u32 n, n bytes                                    the refusal; the last record
//   'M' u32 m, m x (u32 n, n bytes)                       the material names
//       u32 c, c x (u32 n, n bytes name, u64 material,
//                   u32 v, u32 i, v vertices, i indices)  the chunks; followed by 'Z', the last
// The vertices are MeshVertex records as they lie in memory.
namespace ImportReply {

constexpr char     Signature[8] = {'Z', 'M', 'I', 'M', 'P', 'R', 'T', '1'};
constexpr uint8_t  ProgressTag = 'P', LogTag = 'L', RefusalTag = 'E', MeshTag = 'M', EndTag = 'Z';
constexpr uint32_t MaxText = 64 * 1024; // the longest text a record carries

// Writes records to a descriptor, whole or not at all: a write that fails ends the process, as
// nobody is left to read the reply.
class Writer {
  public:
    explicit Writer(int fd);
    void progress(float fraction);
    void log(bool error, std::string_view line);
    void refusal(std::string_view text);
    void mesh(const ImportedMesh& mesh);

  private:
    void put(const void* bytes, size_t n);
    void putText(std::string_view text);
    int  fd;
};

// The program's side: reads the reply from a byte source and checks all of it (counts, indices,
// numbers, lengths), since it comes from a process that may have gone wrong in any way.
class Reader {
  public:
    // Fills the n bytes at dst; false when the source ends first.
    using Source = std::function<bool(void* dst, size_t n)>;
    struct Events {
        std::function<void(float)>                    progress;
        std::function<void(bool, const std::string&)> log;
    };
    struct Answer {
        // CutShort: the source ended before the reply did; Malformed: text says what is wrong.
        enum Status { Mesh, Refused, CutShort, Malformed } status = Malformed;
        std::string  text; // the refusal, or what is malformed
        ImportedMesh mesh;
    };

    // byteLimit bounds the memory of the answer in all (the importer's memory cap): every array
    // the reply announces, each of its items' own size (a name's string, a chunk), and every
    // kept text's buffer are charged before they are made.
    Reader(Source source, uint64_t byteLimit) : source(std::move(source)), limit(byteLimit) {}

    Answer read(const Events& events);

  private:
    void     get(void* dst, size_t n);
    uint8_t  u8();
    uint32_t u32();
    uint64_t u64();
    float    f32();
    // kept: the text stays in the mesh, and its memory is charged.
    std::string text(bool kept);
    // Charges bytes the answer will hold against the limit; refused past it.
    void claim(uint64_t bytes, const char* what);
    // Charges and reserves the room of an array whose count the reply announces.
    template <class T>
    void reserve(std::vector<T>& out, uint32_t count, const char* what);
    void readMesh(ImportedMesh& mesh);
    // Reads an array of `count` items, passing each to check(item, index) as it arrives.
    template <class T, class Check>
    void readArray(std::vector<T>& out, uint32_t count, const Check& check);

    Source   source;
    uint64_t limit   = 0;
    uint64_t claimed = 0;
    bool     ended   = false; // the source ended early
};

}
