#include "paint/import/meshbodycheck.h"

#include "paint/import/meshtext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using MeshText::Lines;
using MeshText::parseInteger;
using MeshText::Poll;
using MeshText::quoted;
using MeshText::unreadable;
using MeshText::words;

const std::string NoTriangles = "mesh has no triangles";

std::string lineText(size_t number, std::string_view line) {
  return "line " + std::to_string(number) + ": " + quoted(line);
}

std::string endsEarly(size_t number, std::string_view line) {
  return "the file ends early, in " + lineText(number, line);
}

// A reference past the elements of its kind; `plural` names them.
std::string outOfRange(std::string_view what, std::string_view plural, int64_t index, uint64_t count, size_t number,
                       std::string_view line) {
  const std::string refers =
      "line " + std::to_string(number) + " refers to " + std::string(what) + " " + std::to_string(index) + ", but ";
  const std::string p(plural);
  if(count == 0)
    return refers + (index < 0 ? "no " + p + " come before it" : "the file has no " + p) + ": " + quoted(line);
  const std::string has = std::to_string(count) + " " + p;
  return refers + (index < 0 ? "only " + has + " come before it" : "the file has only " + has) + ": " + quoted(line);
}

// The importers' triangulation fails on a face of no corners.
std::string noCorners(size_t number, std::string_view line) {
  return "line " + std::to_string(number) + " is a face without corners: " + quoted(line);
}

// A decimal number as the importers read it: [+-]digits[.digits][(e|E)[+-]digits], with digits
// before or after the point; "inf" and "nan" too. Checked by hand: parsing the value is
// most of the cost of reading a large text file, and the check needs only its form.
bool isNumber(std::string_view t) {
  size_t i = 0;
  if(i < t.size() && (t[i] == '+' || t[i] == '-'))
    ++i;
  const auto digits = [&] {
    const size_t from = i;
    while(i < t.size() && t[i] >= '0' && t[i] <= '9')
      ++i;
    return i - from;
  };
  size_t mantissa = digits();
  if(i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if(mantissa == 0) {
    const std::string_view rest = t.substr(i);
    return MeshText::sameLetters(rest, "inf") || MeshText::sameLetters(rest, "infinity") ||
           MeshText::sameLetters(rest, "nan");
  }
  if(i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if(i < t.size() && (t[i] == '+' || t[i] == '-'))
      ++i;
    if(digits() == 0)
      return false;
  }
  return i == t.size();
}

// "inf", "infinity" or "nan" with an optional sign: the importers read these as 0 where they
// read texture coordinates and colours, so they never reach a check as numbers.
bool isNonFinite(std::string_view t) {
  if(!t.empty() && (t[0] == '+' || t[0] == '-'))
    t.remove_prefix(1);
  return !t.empty() && (t[0] == 'i' || t[0] == 'I' || t[0] == 'n' || t[0] == 'N') && isNumber(t);
}

std::string notFinite(size_t number, std::string_view what, std::string_view line) {
  return "line " + std::to_string(number) + " holds " + std::string(what) +
         " that is not a finite number: " + quoted(line);
}

const char* const UvOrColour = "a texture coordinate or colour";

bool allNumbers(const std::vector<std::string_view>& w, size_t from) {
  return std::all_of(w.begin() + std::ptrdiff_t(std::min(from, w.size())), w.end(), isNumber);
}

// ---- OBJ ----

// One corner of a face: vertex[/texture coordinate[/normal]]; 0 for a part left out.
struct ObjCorner {
    std::array<int64_t, 3> index{};
    int                    slashes = 0;
};

std::optional<ObjCorner> parseCorner(std::string_view t) {
  ObjCorner c;
  for(int part = 0;; ++part) {
    const size_t     slash  = t.find('/');
    std::string_view digits = t.substr(0, slash);
    if(!digits.empty()) {
      const auto v = parseInteger(digits);
      if(!v || *v == 0)
        return std::nullopt;
      c.index[size_t(part)] = *v;
    } else if(part == 0) {
      return std::nullopt;
    }
    if(slash == std::string_view::npos)
      return c;
    if(part == 2)
      return std::nullopt;
    ++c.slashes;
    t.remove_prefix(slash + 1);
  }
}

// The statements of the OBJ format. The importer reads the geometry, groups and materials among
// them and skips the rest on purpose (free-form curves and surfaces, display and render
// attributes); any other first word is no statement of the format, and the importer drops its
// line without a word.
constexpr std::string_view ObjKeywords[] = {
    "v",          "vt",        "vn",    "vp",    "cstype",   "deg",      "bmat", "step",   "p",      "l",      "f",
    "curv",       "curv2",     "surf",  "parm",  "trim",     "hole",     "scrv", "sp",     "end",    "con",    "g",
    "s",          "mg",        "o",     "bevel", "c_interp", "d_interp", "lod",  "usemtl", "mtllib", "usemap", "maplib",
    "shadow_obj", "trace_obj", "ctech", "stech", "call",     "csh",      "bsp",  "bzp",    "cdc",    "cdp",    "res"};

bool isObjKeyword(std::string_view w) {
  return std::find(std::begin(ObjKeywords), std::end(ObjKeywords), w) != std::end(ObjKeywords);
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Why a first word that is no statement of the format is refused: a line whose keyword was lost
// (it begins with a number, an index tuple or punctuation), a keyword written in capitals or with
// punctuation, or a word the format does not know.
std::string objUnknownStatement(size_t number, std::string_view key, std::string_view line) {
  const std::string at = "line " + std::to_string(number);
  if(std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || std::strchr("/+-.", c); }))
    return at + " begins with " + quoted(key) + " where its keyword belongs: " + quoted(line);
  std::string_view bare = key;
  while(!bare.empty() && !isWordCharacter(bare.front()))
    bare.remove_prefix(1);
  while(!bare.empty() && !isWordCharacter(bare.back()))
    bare.remove_suffix(1);
  std::string lower(bare);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if(isObjKeyword(lower))
    return at + " begins with " + quoted(key) + ", not the keyword " + quoted(std::string_view(lower)) + ": " +
           quoted(line);
  return at + " begins with the unknown keyword " + quoted(key) + ": " + quoted(line);
}

// The vertex, texture coordinate and normal counts, with the line of the largest index that
// refers forward: the importer resolves indices against the whole file.
struct ObjKind {
    const char* name;
    const char* plural;
    uint64_t    count       = 0;
    int64_t     largest     = 0;
    size_t      largestLine = 0;
    std::string largestText = {}; // a copy: the file's text is read block by block
};

std::string objRefusal(MeshText::Text& text, Poll& poll) {
  std::array<ObjKind, 3> kinds{ObjKind{"vertex", "vertices"}, ObjKind{"texture coordinate", "texture coordinates"},
                               ObjKind{"normal", "normals"}};
  uint64_t               faces = 0;
  Lines                  lines(text, 0, 1, &poll);
  std::string_view       line;
  std::vector<std::string_view> w;
  while(lines.next(line)) {
    const size_t     number = lines.lineNumber();
    const bool       cut    = lines.isUnterminatedLast();
    std::string      joined, first;
    std::string_view whole = line;
    // A backslash at the end carries the statement on to the next line.
    if(line.ends_with('\\')) {
      first  = line; // the next lines may take the place of its bytes
      joined = line;
      std::string_view more;
      while(joined.ends_with('\\') && lines.next(more)) {
        joined.back() = ' ';
        joined += more;
      }
      whole = joined;
      line  = first;
    }
    if(!words(whole, w))
      return unreadable(number, line);
    if(w.empty())
      continue;
    const std::string_view key    = w[0];
    const auto             broken = [&] { return cut ? endsEarly(number, line) : unreadable(number, line); };
    if(key == "v" || key == "vt" || key == "vn") {
      // Positions need x, y and z (colours may follow), texture coordinates u and v (w may
      // follow), normals x, y and z.
      const size_t least = key == "vt" ? 2 : 3, most = key == "vt" ? 3 : key == "vn" ? 3 : SIZE_MAX;
      if(w.size() - 1 < least || w.size() - 1 > most || !allNumbers(w, 1))
        return broken();
      // Texture coordinates, and the colour after a position.
      const size_t checked = key == "vt" ? 1 : key == "v" ? 4 : w.size();
      if(std::any_of(w.begin() + std::ptrdiff_t(std::min(checked, w.size())), w.end(), isNonFinite))
        return notFinite(number, key == "vt" ? "a texture coordinate" : "a colour", line);
      ++kinds[key == "v" ? 0 : key == "vt" ? 1 : 2].count;
    } else if(key == "f" || key == "l" || key == "p") {
      const size_t least = key == "f" ? 3 : key == "l" ? 2 : 1;
      if(w.size() - 1 < least)
        return broken();
      faces += key == "f" ? 1 : 0;
      std::optional<ObjCorner> first;
      for(size_t i = 1; i < w.size(); ++i) {
        const auto corner = parseCorner(w[i]);
        if(!corner)
          return broken();
        // Every corner of a face has the same parts: the importer reads the parts of each by
        // the first's, and shifts them. A last line's corner with fewer was cut short.
        if(first && (corner->slashes != first->slashes || (corner->index[1] == 0) != (first->index[1] == 0) ||
                     (corner->index[2] == 0) != (first->index[2] == 0)))
          return cut ? endsEarly(number, line)
                     : "line " + std::to_string(number) + " mixes corners of different forms (" + std::string(w[1]) +
                           " and " + std::string(w[i]) + "): " + quoted(line);
        if(!first)
          first = corner;
        for(size_t k = 0; k < 3; ++k) {
          ObjKind&      kind = kinds[k];
          const int64_t v    = corner->index[k];
          // The magnitude in unsigned arithmetic: the most negative index has no positive.
          if(v < 0 && uint64_t(0) - uint64_t(v) > kind.count)
            return outOfRange(kind.name, kind.plural, v, kind.count, number, line);
          if(v > kind.largest) {
            kind.largest     = v;
            kind.largestLine = number;
            kind.largestText.assign(line);
          }
        }
      }
    } else if(key[0] != '#' && !isObjKeyword(key)) {
      // The importer drops such a line without a word: a face or vertex whose keyword was lost
      // or miswritten would go missing.
      return objUnknownStatement(number, key, line);
    }
  }
  for(const ObjKind& kind : kinds)
    if(uint64_t(kind.largest) > kind.count)
      return outOfRange(kind.name, kind.plural, kind.largest, kind.count, kind.largestLine, kind.largestText);
  return faces == 0 ? NoTriangles : std::string();
}

// ---- PLY ----

using MeshText::PlyElement;
using MeshText::PlyHeader;
using MeshText::PlyProperty;

bool isPointOrNormal(std::string_view name) {
  return name == "x" || name == "y" || name == "z" || name == "nx" || name == "ny" || name == "nz";
}

bool isFaceIndexList(const PlyElement& e, const PlyProperty& p) {
  return e.name == "face" && p.isList && p.integer && (p.name == "vertex_indices" || p.name == "vertex_index");
}

uint64_t vertexCount(const PlyHeader& h) {
  for(const PlyElement& e : h.elements)
    if(e.name == "vertex")
      return e.count;
  return 0;
}

std::string elementName(const PlyElement& e, uint64_t i) {
  return e.name + " " + std::to_string(i + 1) + " of " + std::to_string(e.count);
}

// Triangles the faces of a PLY make; a file with none is refused, unless it has triangle strips,
// which the check does not count.
struct PlyTriangles {
    uint64_t faces  = 0;
    bool     strips = false;

    explicit PlyTriangles(const PlyHeader& h) {
      for(const PlyElement& e : h.elements)
        strips = strips || (e.name == "tristrips" && e.count > 0);
    }
    std::string refusal() const { return faces == 0 && !strips ? NoTriangles : std::string(); }
};

std::string plyTextRefusal(MeshText::Text& text, const PlyHeader& h, Poll& poll) {
  const uint64_t                vertices = vertexCount(h);
  Lines                         lines(text, h.bodyStart, h.bodyLine, &poll);
  std::string_view              line;
  std::vector<std::string_view> w;
  PlyTriangles                  triangles(h);
  // The importer reads each line as an element, but for an empty line right after a line that
  // ends with a lone "\n": it takes that for the "\n" of a "\r\n" and skips it.
  using End            = Lines::End;
  End  previous        = h.bodyAfterLf ? End::Lf : End::None;
  bool previousSkipped = false;
  for(const PlyElement& e : h.elements) {
    if(e.properties.empty())
      continue;
    for(uint64_t i = 0; i < e.count; ++i) {
      for(;;) {
        if(!lines.next(line))
          return "the file ends early, before " + elementName(e, i);
        if(!words(line, w) || lines.misleadsPlyReader(line))
          return unreadable(lines.lineNumber(), line);
        if(!w.empty() || lines.isUnterminatedLast())
          break;
        const bool skipped = line.empty() && previous == End::Lf && !previousSkipped &&
                             (lines.end() == End::Lf || lines.end() == End::CrLf);
        if(!skipped)
          return unreadable(lines.lineNumber(), line);
        previous        = lines.end();
        previousSkipped = true;
      }
      previous            = lines.end();
      previousSkipped     = false;
      const size_t number = lines.lineNumber();
      const auto   broken = [&] {
        return lines.isUnterminatedLast() ? endsEarly(number, line) : unreadable(number, line);
      };
      size_t at        = 0;
      bool   faceIndex = false;
      for(const PlyProperty& p : e.properties) {
        uint64_t n = 1;
        if(p.isList) {
          const auto count = at < w.size() ? parseInteger(w[at]) : std::nullopt;
          if(!count || *count < 0)
            return broken();
          n = uint64_t(*count);
          ++at;
        }
        if(w.size() - at < n)
          return broken();
        const bool indices = isFaceIndexList(e, p);
        faceIndex          = faceIndex || indices;
        if(indices && n == 0)
          return noCorners(number, line);
        if(indices && n >= 3)
          ++triangles.faces;
        const bool beyondFrame = e.name == "vertex" && !isPointOrNormal(p.name);
        for(uint64_t k = 0; k < n; ++k, ++at) {
          if(!isNumber(w[at]))
            return broken();
          if(beyondFrame && isNonFinite(w[at]))
            return notFinite(number, UvOrColour, line);
          if(indices) {
            const auto index = parseInteger(w[at]);
            if(!index)
              return broken();
            if(*index < 0 || uint64_t(*index) >= vertices)
              return outOfRange("vertex", "vertices", *index, vertices, number, line);
          }
        }
      }
      // The importer reads a face's corners by its count and drops what follows.
      if(faceIndex && at < w.size())
        return "line " + std::to_string(number) + " holds more numbers than its count says: " + quoted(line);
    }
  }
  return triangles.refusal();
}

std::string plyBinaryRefusal(MeshText::Text& text, const PlyHeader& h, Poll& poll) {
  const uint64_t vertices = vertexCount(h);
  const bool     big      = h.format == PlyHeader::BigEndian;
  size_t         pos      = h.bodyStart;
  PlyTriangles   triangles(h);
  // Whether the `bytes` bytes at pos are at hand, bringing them in.
  const auto have = [&](uint64_t bytes) {
    while(text.end() < pos + bytes)
      if(!text.more(pos))
        return false;
    return true;
  };
  // The importer takes a line feed right after the header for the header's own and reads the
  // body from the next byte on.
  if(have(1) && text.at(pos) == '\n')
    return "the binary body begins with a line feed, which the importer skips";
  // An unsigned value of `bytes` bytes at pos, with its sign when `isSigned`.
  const auto read = [&](uint64_t bytes, bool isSigned) -> std::optional<int64_t> {
    if(text.size() - pos < bytes || !have(bytes))
      return std::nullopt;
    uint64_t v = 0;
    for(uint64_t b = 0; b < bytes; ++b) {
      const uint64_t byte = static_cast<unsigned char>(text.at(pos + (big ? b : bytes - 1 - b)));
      v                   = v << 8 | byte;
    }
    pos += bytes;
    if(isSigned && bytes < 8 && (v >> (bytes * 8 - 1)) != 0)
      return int64_t(v) - (int64_t(1) << (bytes * 8));
    return int64_t(v);
  };
  for(const PlyElement& e : h.elements) {
    // Every element of properties takes a byte at least: the loop ends with the file.
    for(uint64_t i = 0; i < e.count && !e.properties.empty(); ++i) {
      poll.at(pos);
      for(const PlyProperty& p : e.properties) {
        uint64_t n = 1;
        if(p.isList) {
          // Counts of a signed type below zero are as unreadable as missing ones.
          const auto count = read(p.countBytes, false);
          if(!count)
            return "the file ends early, in " + elementName(e, i);
          n = uint64_t(*count);
        }
        if(!isFaceIndexList(e, p)) {
          if((text.size() - pos) / p.bytes < n)
            return "the file ends early, in " + elementName(e, i);
          pos += size_t(n * p.bytes);
          continue;
        }
        if(n == 0)
          return elementName(e, i) + " has no corners";
        if(n >= 3)
          ++triangles.faces;
        for(uint64_t k = 0; k < n; ++k) {
          const auto index = read(p.bytes, true);
          if(!index)
            return "the file ends early, in " + elementName(e, i);
          if(*index < 0 || uint64_t(*index) >= vertices)
            return elementName(e, i) + " refers to vertex " + std::to_string(*index) + ", but the file has only " +
                   std::to_string(vertices) + " vertices";
        }
      }
    }
  }
  return triangles.refusal();
}

// ---- OFF ----

std::string offRefusal(MeshText::Text& text, const MeshText::OffHeader& h, Poll& poll) {
  Lines                         lines(text, h.bodyStart, h.bodyLine, &poll);
  std::string_view              line;
  std::vector<std::string_view> w;
  std::string                   refusal;
  // The next line with words on it; false at the end of the file, or at a line no text holds
  // (the importer stops reading at a NUL byte, even in a comment).
  const auto nextWords = [&] {
    while(lines.next(line)) {
      if(refusal = MeshText::offLineRefusal(lines.lineNumber(), line); !refusal.empty())
        return false;
      if(!words(line, w)) {
        refusal = unreadable(lines.lineNumber(), line);
        return false;
      }
      if(!w.empty())
        return true;
    }
    return false;
  };
  uint64_t triangles = 0;
  for(uint64_t i = 0; i < h.vertices + h.faces; ++i) {
    const bool isVertex = i < h.vertices;
    if(!nextWords()) {
      if(!refusal.empty())
        return refusal;
      return "the file ends early, before " +
             (isVertex ? "vertex " + std::to_string(i + 1) + " of " + std::to_string(h.vertices)
                       : "face " + std::to_string(i - h.vertices + 1) + " of " + std::to_string(h.faces));
    }
    const size_t number = lines.lineNumber();
    const auto broken = [&] { return lines.isUnterminatedLast() ? endsEarly(number, line) : unreadable(number, line); };
    if(isVertex) {
      if(w.size() < h.coordinates || !allNumbers(w, 0))
        return broken();
      // A normal may follow the point; a colour and texture coordinates after it.
      const size_t frame = h.coordinates + (h.keyword.normals ? 3 : 0);
      if(std::any_of(w.begin() + std::ptrdiff_t(std::min(frame, w.size())), w.end(), isNonFinite))
        return notFinite(number, UvOrColour, line);
      continue;
    }
    const auto n = parseInteger(w[0]);
    if(!n || *n < 0 || w.size() - 1 < uint64_t(*n))
      return broken();
    if(*n == 0)
      return noCorners(number, line);
    triangles += *n >= 3 ? 1 : 0;
    for(int64_t k = 1; k <= *n; ++k) {
      const auto index = parseInteger(w[size_t(k)]);
      if(!index)
        return broken();
      if(*index < 0 || uint64_t(*index) >= h.vertices)
        return outOfRange("vertex", "vertices", *index, h.vertices, number, line);
    }
    // A colour may follow the corners.
    if(!allNumbers(w, size_t(*n) + 1))
      return broken();
  }
  return triangles == 0 ? NoTriangles : std::string();
}

// The first bytes of a file, for its header: as many as it takes.
class Head {
  public:
    virtual ~Head() = default;

    virtual std::string_view bytes() const = 0;
    // Whether bytes() is the whole file.
    virtual bool whole() const = 0;
    // Reads more of the file; false when there is no more.
    virtual bool grow() = 0;
};

class MemoryHead : public Head {
  public:
    explicit MemoryHead(std::string_view content) : content(content) {}
    std::string_view bytes() const override { return content; }
    bool             whole() const override { return true; }
    bool             grow() override { return false; }

  private:
    std::string_view content;
};

// A header read whole from the head, or its refusal; neither when the file cannot be read
// further.
template <class Read>
auto readHeader(Head& head, Read read) {
  for(;;) {
    auto r = read(head.bytes(), head.whole());
    if(r.header || !r.refusal.empty() || !head.grow())
      return r;
  }
}

std::string refusalOf(MeshText::Text& text, Head& head, std::string_view extension, Poll& poll) {
  using MeshText::sameLetters;
  if(MeshText::isPly(head.bytes()) || sameLetters(extension, ".ply")) {
    const MeshText::PlyHeaderRead read = readHeader(head, MeshText::readPlyHeader);
    if(!read.header)
      return read.refusal;
    return read.header->format == PlyHeader::Text ? plyTextRefusal(text, *read.header, poll)
                                                  : plyBinaryRefusal(text, *read.header, poll);
  }
  if(sameLetters(extension, ".obj"))
    return objRefusal(text, poll);
  const bool                    offExtension = sameLetters(extension, ".off");
  const MeshText::OffHeaderRead read         = readHeader(head, [offExtension](std::string_view bytes, bool whole) {
    return MeshText::readOffHeader(bytes, offExtension, whole);
  });
  if(!read.header)
    return read.refusal;
  return offRefusal(text, *read.header, poll);
}

// A file read block by block, not mapped: a file that shrinks under a mapping ends the program
// with a signal, and a copy of the whole file in fresh memory costs, on a virtual machine, more
// in page faults than the check itself. The window keeps the line being read and the block
// after it; the poll is asked between blocks. The bytes kept move to the front of the buffer
// only once those dropped before them are as many, and the buffer doubles when it is full, so
// that a line of any length costs time linear in its size.
class FileText : public MeshText::Text {
  public:
    static constexpr size_t Block = Poll::Step;

    FileText(int fd, size_t size, Poll& poll) : fd(fd), poll(poll) { total = size; }

    bool more(size_t keep) override {
      if(keep >= end()) {
        // Past what is at hand: nothing to keep, and the file is read on from there.
        start = used = 0;
        if(keep != readPos && ::lseek(fd, off_t(keep), SEEK_SET) < 0) {
          failed = true;
          return false;
        }
        readPos = keep;
      } else {
        start += keep - windowBase;
      }
      windowBase = keep;
      window     = {buffer.get() + start, used - start};
      if(readPos >= total || failed)
        return false;
      poll.at(readPos);
      const size_t kept = used - start;
      if(start > 0 && start >= kept) {
        std::memmove(buffer.get(), buffer.get() + start, kept);
        start = 0;
        used  = kept;
      }
      if(capacity < used + Block) {
        capacity   = std::max(2 * capacity, used + Block);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if(kept > 0)
          std::memcpy(grown.get(), buffer.get() + start, kept);
        buffer = std::move(grown);
        start  = 0;
        used   = kept;
      }
      ssize_t n = 0;
      do
        n = ::read(fd, buffer.get() + used, std::min(Block, total - readPos));
      while(n < 0 && errno == EINTR);
      window = {buffer.get() + start, used - start};
      if(n <= 0) {
        // Read to its end, the file is shorter than it was when opened.
        (n == 0 ? shrank : failed) = true;
        return false;
      }
      readPos += size_t(n);
      used += size_t(n);
      window = {buffer.get() + start, used - start};
      return true;
    }

    bool shrank = false, failed = false;

  private:
    int                     fd;
    Poll&                   poll;
    std::unique_ptr<char[]> buffer;
    // The window is buffer[start, used).
    size_t capacity = 0, start = 0, used = 0, readPos = 0;
};

// The file's first bytes, for its header: read again fourfold until the header is whole, up to
// MeshBodyCheck::MaxHeader, asking the poll before each read.
class FileHead : public Head {
  public:
    FileHead(int fd, size_t size, Poll& poll) : fd(fd), size(size), poll(poll) { grow(); }

    std::string_view bytes() const override { return bytesRead; }
    bool             whole() const override { return ended; }
    bool             grow() override {
      if(ended || bytesRead.size() >= MeshBodyCheck::MaxHeader)
        return false;
      const size_t want = std::min({size, MeshBodyCheck::MaxHeader, std::max<size_t>(64 * 1024, 4 * bytesRead.size())});
      const size_t had = bytesRead.size();
      poll.at(want);
      bytesRead.resize(want);
      const size_t got = had + MeshText::readAt(fd, bytesRead.data() + had, want - had, had);
      bytesRead.resize(got);
      ended = got >= size || got < want;
      return got > had;
    }
    bool full() const { return !ended && bytesRead.size() >= MeshBodyCheck::MaxHeader; }

  private:
    int         fd;
    size_t      size;
    Poll&       poll;
    std::string bytesRead;
    bool        ended = false;
};

// The file, open for reading; fd is -1 when it cannot be opened.
class FileDescriptor {
  public:
    explicit FileDescriptor(const std::filesystem::path& file)
      : fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FileDescriptor() {
      if(fd >= 0)
        ::close(fd);
    }
    FileDescriptor(const FileDescriptor&)            = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    const int fd;
};

}

std::string MeshBodyCheck::refusal(std::string_view content, std::string_view extension,
                                   const std::function<bool()>& goOn) {
  Poll           poll(goOn);
  MeshText::Text text(content);
  MemoryHead     head(content);
  return refusalOf(text, head, extension, poll);
}

void MeshBodyCheck::check(const std::filesystem::path& file, const std::function<bool()>& goOn) {
  using MeshText::sameLetters;
  const std::string extension = file.extension().string();
  if(!sameLetters(extension, ".obj") && !sameLetters(extension, ".ply") && !sameLetters(extension, ".off"))
    return;
  // What cannot be read is the importer's to report.
  const FileDescriptor in(file);
  struct stat          st = {};
  if(in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  Poll              reading(goOn), checking(goOn), heading(goOn);
  FileText          text(in.fd, size_t(st.st_size), reading);
  FileHead          head(in.fd, size_t(st.st_size), heading);
  const std::string why = refusalOf(text, head, extension, checking);
  if(why.empty() && head.full())
    throw std::runtime_error("the header goes on past the first " + std::to_string(MaxHeader >> 20) +
                             " MiB of the file, far longer than any mesh file's");
  if(text.shrank)
    throw std::runtime_error("the file got shorter while it was read");
  if(text.failed)
    return;
  if(!why.empty())
    throw std::runtime_error(why);
}
