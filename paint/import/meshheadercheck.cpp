#include "paint/import/meshheadercheck.h"

#include "paint/import/meshtext.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t Huge = std::numeric_limits<uint64_t>::max();

// Counts in headers are the file's own words: arithmetic on them saturates instead of wrapping.
uint64_t mulSat(uint64_t a, uint64_t b) { return (a != 0 && b > Huge / a) ? Huge : a * b; }
uint64_t addSat(uint64_t a, uint64_t b) { return b > Huge - a ? Huge : a + b; }

// count: as the header writes it, which may be past any integer type.
std::string claim(std::string_view count, std::string_view what, uint64_t fileSize) {
  return "the header claims " + std::string(count) + " " + std::string(what) + ", more than the " +
         std::to_string(fileSize) + " bytes of the file can hold";
}

// The fewest bytes of a text body of `numbers` values: one digit each, a separator between two.
uint64_t textBytes(uint64_t numbers) { return numbers == 0 ? 0 : mulSat(numbers, 2) - 1; }

// OFF: the counts of the header, each vertex at least its coordinates, a face at least its size.
std::string offRefusal(std::string_view head, uint64_t fileSize, bool offExtension) {
  const MeshText::OffHeaderRead read = MeshText::readOffHeader(head, offExtension, head.size() >= fileSize);
  if(!read.header)
    return read.refusal;
  const MeshText::OffHeader& h             = *read.header;
  const uint64_t             body          = fileSize > h.bodyStart ? fileSize - h.bodyStart : 0;
  const uint64_t             vertexNumbers = mulSat(h.vertices, h.coordinates);
  if(textBytes(addSat(vertexNumbers, h.faces)) <= body)
    return {};
  if(textBytes(vertexNumbers) > body)
    return claim(h.vertexWord, "vertices", fileSize);
  if(textBytes(h.faces) > body)
    return claim(h.faceWord, "faces", fileSize);
  return claim(h.vertexWord, "vertices and " + h.faceWord + " faces", fileSize);
}

// PLY: each property takes at least one value (a list at least its length); in text one digit
// and a separator, in binary the size of its type.
std::string plyRefusal(std::string_view head, uint64_t fileSize) {
  const MeshText::PlyHeaderRead read = MeshText::readPlyHeader(head, head.size() >= fileSize);
  if(!read.header)
    return read.refusal;
  const MeshText::PlyHeader&  h      = *read.header;
  const bool                  text   = h.format == MeshText::PlyHeader::Text;
  uint64_t                    needed = 0, most = 0;
  const MeshText::PlyElement* largest = nullptr;
  for(const MeshText::PlyElement& e : h.elements) {
    uint64_t one = 0; // the fewest bytes of one element
    for(const MeshText::PlyProperty& p : e.properties)
      one = addSat(one, text ? 2 : p.isList ? p.countBytes : p.bytes);
    const uint64_t bytes = mulSat(e.count, one);
    needed               = addSat(needed, bytes);
    if(largest == nullptr || bytes > most) {
      largest = &e;
      most    = bytes;
    }
  }
  // A text body may end without a separator after its last value.
  if(text && needed > 0)
    --needed;
  const uint64_t body = fileSize > h.bodyStart ? fileSize - h.bodyStart : 0;
  if(needed <= body || largest == nullptr)
    return {};
  return claim(largest->countWord, largest->name + " elements", fileSize);
}

}

std::string MeshHeaderCheck::refusal(std::string_view head, uint64_t fileSize, std::string_view extension) {
  // Every format the importer reads is UTF-8 text or binary; wide text reads as garbage.
  if(const char* encoding = MeshText::wideTextEncoding(head))
    return std::string("the file is ") + encoding + " text; save it as UTF-8";
  if(MeshText::isPly(head) || MeshText::sameLetters(extension, ".ply"))
    return plyRefusal(head, fileSize);
  return offRefusal(head, fileSize, MeshText::sameLetters(extension, ".off"));
}

void MeshHeaderCheck::check(const std::filesystem::path& file) {
  // Opened without waiting: a FIFO put in the file's place must not hold the import.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if(fd < 0)
    return;
  struct stat st = {};
  std::string head;
  if(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head.resize(std::min<uint64_t>(uint64_t(st.st_size), HeadBytes));
    head.resize(MeshText::readAt(fd, head.data(), head.size(), 0));
  }
  ::close(fd);
  if(!S_ISREG(st.st_mode))
    return;
  const std::string why = refusal(head, uint64_t(st.st_size), file.extension().native());
  if(!why.empty())
    throw std::runtime_error(why);
}
