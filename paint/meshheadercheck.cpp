#include "paint/meshheadercheck.h"

#include "paint/offkeyword.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

constexpr uint64_t Huge = std::numeric_limits<uint64_t>::max();

// Counts in headers are the file's own words: arithmetic on them saturates instead of wrapping.
uint64_t mulSat(uint64_t a, uint64_t b) { return (a != 0 && b > Huge / a) ? Huge : a * b; }
uint64_t addSat(uint64_t a, uint64_t b) { return b > Huge - a ? Huge : a + b; }

std::optional<uint64_t> parseCount(std::string_view token) {
  if(token.empty())
    return std::nullopt;
  uint64_t v = 0;
  for(const char c : token) {
    if(c < '0' || c > '9')
      return std::nullopt;
    v = addSat(mulSat(v, 10), uint64_t(c - '0'));
  }
  return v;
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whitespace-separated words of a text header; '#' starts a comment that runs to the line's end.
struct Words {
    std::string_view text;
    size_t           pos = 0;

    void skip() {
      while(pos < text.size()) {
        if(isSpace(text[pos])) {
          ++pos;
        } else if(text[pos] == '#') {
          while(pos < text.size() && text[pos] != '\n')
            ++pos;
        } else {
          break;
        }
      }
    }
    std::string_view peek() {
      skip();
      size_t end = pos;
      while(end < text.size() && !isSpace(text[end]) && text[end] != '#')
        ++end;
      return text.substr(pos, end - pos);
    }
    std::string_view take() {
      const std::string_view w = peek();
      pos += w.size();
      return w;
    }
};

// count: as the header writes it, which may be past any integer type.
std::string claim(std::string_view count, std::string_view what, uint64_t fileSize) {
  return "the header claims " + std::string(count) + " " + std::string(what) + ", more than the " +
         std::to_string(fileSize) + " bytes of the file can hold";
}

// The fewest bytes of a text body of `numbers` values: one digit each, a separator between two.
uint64_t textBytes(uint64_t numbers) { return numbers == 0 ? 0 : mulSat(numbers, 2) - 1; }

// OFF: an optional keyword ([ST][C][N][4][n]OFF; n: the dimension follows), then the vertex,
// face and edge counts. A vertex holds at least its coordinates, a face at least its size.
std::string offRefusal(std::string_view head, uint64_t fileSize, bool offExtension) {
  Words                           words{head};
  const std::optional<OffKeyword> parsed      = OffKeyword::parse(words.peek());
  const bool                      keyword     = parsed.has_value();
  const bool                      homogeneous = keyword && parsed->homogeneous;
  const bool                      dimensioned = keyword && parsed->dimensioned;
  if(!keyword && !offExtension)
    return {};
  if(keyword)
    words.take();
  uint64_t coordinates = 3;
  if(keyword && dimensioned) {
    const auto dimension = parseCount(words.take());
    if(!dimension)
      return {};
    coordinates = *dimension;
  }
  if(homogeneous)
    coordinates = addSat(coordinates, 1);
  const std::string_view vertexWord = words.take();
  const std::string_view faceWord   = words.take();
  const auto             vertices   = parseCount(vertexWord);
  const auto             faces      = parseCount(faceWord);
  if(!vertices || !faces)
    return {};
  const uint64_t body          = fileSize > words.pos ? fileSize - words.pos : 0;
  const uint64_t vertexNumbers = mulSat(*vertices, coordinates);
  if(textBytes(addSat(vertexNumbers, *faces)) <= body)
    return {};
  if(textBytes(vertexNumbers) > body)
    return claim(vertexWord, "vertices", fileSize);
  if(textBytes(*faces) > body)
    return claim(faceWord, "faces", fileSize);
  return claim(vertexWord, "vertices and " + std::string(faceWord) + " faces", fileSize);
}

// Bytes of one value of a PLY scalar type in a binary body; 0 for a name the format lacks.
uint64_t plyTypeBytes(std::string_view type) {
  struct Type {
      std::string_view name;
      uint64_t         bytes;
  };
  static constexpr Type types[] = {{"char", 1},  {"int8", 1},    {"uchar", 1},  {"uint8", 1},
                                   {"short", 2}, {"int16", 2},   {"ushort", 2}, {"uint16", 2},
                                   {"int", 4},   {"int32", 4},   {"uint", 4},   {"uint32", 4},
                                   {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  for(const Type& t : types)
    if(t.name == type)
      return t.bytes;
  return 0;
}

// PLY: "ply", a format line, then elements with their counts and properties up to "end_header".
// Each property takes at least one value (a list at least its length); in text one digit and a
// separator, in binary the size of its type.
std::string plyRefusal(std::string_view head, uint64_t fileSize) {
  struct Element {
      std::string name;
      std::string countWord;
      uint64_t    count = 0;
      uint64_t    bytes = 0; // the fewest bytes of one element
  };
  std::vector<Element> elements;
  std::optional<bool>  text; // the body's format: true for ascii
  size_t               pos = 0, bodyStart = 0;
  bool                 first = true;
  while(bodyStart == 0) {
    const size_t end = head.find('\n', pos);
    if(end == std::string_view::npos)
      return {}; // the header goes on past what was read
    Words line{head.substr(pos, end - pos)};
    pos                        = end + 1;
    const std::string_view key = line.take();
    if(first) {
      if(key != "ply" || !line.take().empty())
        return {};
      first = false;
    } else if(key == "format") {
      const std::string_view f = line.take();
      if(f == "ascii")
        text = true;
      else if(f == "binary_little_endian" || f == "binary_big_endian")
        text = false;
      else
        return {};
    } else if(key == "element") {
      const std::string_view name      = line.take();
      const std::string_view countWord = line.take();
      const auto             count     = parseCount(countWord);
      if(!count)
        return {};
      elements.push_back({std::string(name), std::string(countWord), *count, 0});
    } else if(key == "property") {
      if(elements.empty() || !text)
        return {};
      std::string_view type = line.take();
      if(type == "list")
        type = line.take(); // the length's type; the items may be none
      if(plyTypeBytes(type) == 0)
        return {};
      const uint64_t bytes  = *text ? 2 : plyTypeBytes(type);
      elements.back().bytes = addSat(elements.back().bytes, bytes);
    } else if(key == "end_header") {
      bodyStart = pos;
    } else if(key != "comment" && key != "obj_info" && !key.empty()) {
      return {};
    }
  }
  if(!text)
    return {};
  uint64_t       needed = 0;
  const Element* most   = nullptr;
  for(const Element& e : elements) {
    const uint64_t bytes = mulSat(e.count, e.bytes);
    needed               = addSat(needed, bytes);
    if(most == nullptr || bytes > mulSat(most->count, most->bytes))
      most = &e;
  }
  // A text body may end without a separator after its last value.
  if(*text && needed > 0)
    --needed;
  const uint64_t body = fileSize > bodyStart ? fileSize - bodyStart : 0;
  if(needed <= body || most == nullptr)
    return {};
  return claim(most->countWord, most->name + " elements", fileSize);
}

bool sameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

}

std::string MeshHeaderCheck::refusal(std::string_view head, uint64_t fileSize, std::string_view extension) {
  if(head.starts_with("ply\n") || head.starts_with("ply\r\n") || head.starts_with("ply "))
    return plyRefusal(head, fileSize);
  return offRefusal(head, fileSize, sameLetters(extension, ".off"));
}

void MeshHeaderCheck::check(const std::filesystem::path& file) {
  std::error_code ec;
  const uint64_t  size = std::filesystem::file_size(file, ec);
  if(ec)
    return;
  std::ifstream in(file, std::ios::binary);
  if(!in)
    return;
  std::string head(std::min<uint64_t>(size, HeadBytes), '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  const std::string why = refusal(head, size, file.extension().native());
  if(!why.empty())
    throw std::runtime_error(why);
}
