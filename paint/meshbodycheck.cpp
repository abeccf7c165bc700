/*
 * Looks for damage in the body of an OBJ, PLY or OFF file before it is imported: lines or binary
 * data that end early, words that are not numbers, and indices past the elements that exist.
 * check() maps the file and hands its bytes to refusal(), which picks one checker by the content's
 * first bytes and the extension. The text checkers pull lines from a Lines reader and split them
 * with words(); the binary PLY checker walks byte offsets worked out from the header. Each checker
 * returns the text of the first problem it reports, or an empty string, which check() turns into
 * an exception or a plain return. A header that cannot be understood gives no refusal here.
 */
#include "paint/meshbodycheck.h"

#include "paint/offkeyword.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// '\r' counts as a blank, so words() and quoted() drop one that stands at the end of a line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// A line's text as a refusal shows it: control bytes as '?', cut after ShownChars characters.
std::string quoted(std::string_view line) {
  // Trailing blanks go first, so a line that is too long only because of them is not shown as cut.
  while(!line.empty() && isBlank(line.back()))
    line.remove_suffix(1);
  std::string out;
  for(const char c : line.substr(0, MeshBodyCheck::ShownChars))
    out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
  if(line.size() > MeshBodyCheck::ShownChars) {
    // Blanks just before the cut go too, so that the dots follow a word directly.
    while(!out.empty() && isBlank(out.back()))
      out.pop_back();
    out += "...";
  }
  return "\"" + out + "\"";
}

std::string lineText(size_t number, std::string_view line) {
  return "line " + std::to_string(number) + ": " + quoted(line);
}

std::string endsEarly(size_t number, std::string_view line) {
  return "the file ends early, in " + lineText(number, line);
}

std::string unreadable(size_t number, std::string_view line) {
  return "line " + std::to_string(number) + " is unreadable: " + quoted(line);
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
  // A negative index counts back from its own line, so for it only the elements before that line
  // matter; a positive one is measured against the whole file.
  return refers + (index < 0 ? "only " + has + " come before it" : "the file has only " + has) + ": " + quoted(line);
}

// Text written by a person's tools never holds control bytes but tabs and line ends: a line that
// does comes from a file that is not text (or not this format).
bool hasControlBytes(std::string_view line) {
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 && !isBlank(c); });
}

bool isNumber(std::string_view t) {
  // std::from_chars takes no leading plus, though text formats may carry one. A lone "+" is left
  // empty and refused below, as is "++1".
  if(t.starts_with('+'))
    t.remove_prefix(1);
  if(t.empty() || t.front() == '+')
    return false;
  double     v   = 0;
  const auto end = t.data() + t.size();
  const auto r   = std::from_chars(t.data(), end, v);
  // Out of range ("1e999") is still a number the importer reads.
  return r.ptr == end && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
}

// Unlike isNumber(), a value outside the range of int64_t is no result here, since it could not be
// compared with a count. "1.0" is refused too, because parsing stops at the point.
std::optional<int64_t> parseInteger(std::string_view t) {
  if(t.starts_with('+'))
    t.remove_prefix(1);
  int64_t    v   = 0;
  const auto end = t.data() + t.size();
  const auto r   = std::from_chars(t.data(), end, v);
  if(t.empty() || r.ptr != end || r.ec != std::errc())
    return std::nullopt;
  return v;
}

// The lines of a text, numbered from 1, without their line ends.
class Lines {
  public:
    // next() adds one before it returns a line, so the number starts one below that of the first
    // line. A PLY body passes its own offset and line number, which keeps refusals counting from
    // the top of the file.
    explicit Lines(std::string_view text, size_t from = 0, size_t firstNumber = 1)
      : text(text), pos(from), number(firstNumber - 1) {}

    // False after the last line. A line ends at "\n", "\r\n" or a lone "\r" (older tools).
    bool next(std::string_view& line) {
      if(pos >= text.size())
        return false;
      // Two byte searches beat one search for either byte on files of millions of lines.
      size_t       end = text.find('\n', pos);
      // Searching only up to the '\n' found above keeps this from scanning the rest of the file
      // for a '\r' on every line.
      const size_t cr  = text.substr(0, end).find('\r', pos);
      if(cr != std::string_view::npos && cr + 1 != end)
        end = cr;
      // Only a last line without any line break leaves this false; the checkers read it through
      // isUnterminatedLast() to tell a cut file from a bad line.
      terminated = end != std::string_view::npos;
      line       = text.substr(pos, (terminated ? end : text.size()) - pos);
      pos        = terminated ? end + 1 : text.size();
      if(terminated && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
        ++pos;
      ++number;
      return true;
    }
    // Where the next line starts.
    size_t position() const { return pos; }
    size_t lineNumber() const { return number; }
    // Whether the line last returned is the file's last, cut off without a line break.
    bool isUnterminatedLast() const { return !terminated && pos >= text.size(); }

  private:
    // A view of the caller's bytes: the lines handed out point into it and live only as long as
    // those bytes do.
    std::string_view text;
    size_t           pos = 0, number = 0;
    bool             terminated = true;
};

// The whitespace-separated words of a line, up to a '#' comment, into `out` (whose room is kept
// from line to line).
void words(std::string_view line, std::vector<std::string_view>& out) {
  // The words are views into `line`, so they must not be used after the text behind it is gone.
  out.clear();
  size_t i = 0;
  while(i < line.size()) {
    while(i < line.size() && isBlank(line[i]))
      ++i;
    if(i >= line.size() || line[i] == '#')
      break;
    const size_t start = i;
    // A '#' ends a word even without a blank before it: "1 2#3" gives "1" and "2".
    while(i < line.size() && !isBlank(line[i]) && line[i] != '#')
      ++i;
    out.push_back(line.substr(start, i - start));
  }
}

bool allNumbers(const std::vector<std::string_view>& w, size_t from) {
  // `from` is limited to the size so that the start never lies past the end; with no words left
  // the answer is true.
  return std::all_of(w.begin() + std::ptrdiff_t(std::min(from, w.size())), w.end(), isNumber);
}

// ---- OBJ ----

// One corner of a face: vertex[/texture coordinate[/normal]]; 0 for a part left out.
struct ObjCorner {
    // In the order vertex, texture coordinate, normal, which must stay that of `kinds` in
    // objRefusal(). 0 can mean "left out" because parseCorner() refuses a written 0.
    std::array<int64_t, 3> index{};
    // Tells "3" from "3/", whose indices are alike; objRefusal() uses the difference to spot a
    // last corner that was cut short.
    int                    slashes = 0;
};

// Takes one part per round, up to the next slash. "3//7" gives the indices 3, 0, 7 and two
// slashes; "/2" fails because the vertex is required, and "1/2/3/4" because a third slash follows
// the third part.
std::optional<ObjCorner> parseCorner(std::string_view t) {
  ObjCorner c;
  for(int part = 0;; ++part) {
    const size_t     slash  = t.find('/');
    std::string_view digits = t.substr(0, slash);
    if(!digits.empty()) {
      const auto v = parseInteger(digits);
      // OBJ numbers its elements from 1, or from -1 backwards, so 0 refers to nothing.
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

// The vertex, texture coordinate and normal counts, with the line of the largest index that
// refers forward: the importer resolves indices against the whole file.
struct ObjKind {
    const char*      name;
    const char*      plural;
    // Elements read so far, which is what a negative index is measured against; the file's total
    // once the last line is read.
    uint64_t         count       = 0;
    // Keeping just the largest positive index is enough: if it is within the total, so are the
    // others, and no list of references has to be stored.
    int64_t          largest     = 0;
    size_t           largestLine = 0;
    std::string_view largestText = {};
};

// Goes through the file once. Negative indices are checked on the spot against the elements
// counted so far, positive ones after the last line, since they may refer forward. Statements
// other than vertex data, faces, lines and points are passed over, apart from the search for
// control bytes.
std::string objRefusal(std::string_view text) {
  std::array<ObjKind, 3> kinds{ObjKind{"vertex", "vertices"}, ObjKind{"texture coordinate", "texture coordinates"},
                               ObjKind{"normal", "normals"}};
  Lines                  lines(text);
  std::string_view       line;
  std::vector<std::string_view> w;
  while(lines.next(line)) {
    // Taken before any continuation lines are read, so a refusal names and quotes the line on
    // which the statement starts.
    const size_t     number = lines.lineNumber();
    const bool       cut    = lines.isUnterminatedLast();
    // Declared outside the block below because `whole` and the words in `w` point into it for the
    // rest of the round.
    std::string      joined;
    std::string_view whole = line;
    // A backslash at the end carries the statement on to the next line.
    if(line.ends_with('\\')) {
      joined = line;
      std::string_view more;
      while(joined.ends_with('\\') && lines.next(more)) {
        // The backslash becomes a blank, which keeps the words of both lines apart: "f 1 2\" and
        // "3 4" join to "f 1 2 3 4".
        joined.back() = ' ';
        joined += more;
      }
      whole = joined;
    }
    if(hasControlBytes(whole))
      return unreadable(number, line);
    words(whole, w);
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
      ++kinds[key == "v" ? 0 : key == "vt" ? 1 : 2].count;
    } else if(key == "f" || key == "l" || key == "p") {
      const size_t least = key == "f" ? 3 : key == "l" ? 2 : 1;
      // `w` is not empty here, so the subtraction cannot wrap.
      if(w.size() - 1 < least)
        return broken();
      std::optional<ObjCorner> first;
      for(size_t i = 1; i < w.size(); ++i) {
        const auto corner = parseCorner(w[i]);
        if(!corner)
          return broken();
        // Every corner of a face has the same parts: a last one with fewer was cut short.
        if(cut && first &&
           (corner->slashes != first->slashes || (corner->index[1] == 0) != (first->index[1] == 0) ||
            (corner->index[2] == 0) != (first->index[2] == 0)))
          return endsEarly(number, line);
        if(!first)
          first = corner;
        for(size_t k = 0; k < 3; ++k) {
          ObjKind&      kind = kinds[k];
          const int64_t v    = corner->index[k];
          // The magnitude in unsigned arithmetic: the most negative index has no positive.
          if(v < 0 && uint64_t(0) - uint64_t(v) > kind.count)
            return outOfRange(kind.name, kind.plural, v, kind.count, number, line);
          // The strict comparison keeps the first line that uses the largest index, so that is the
          // one a refusal shows.
          if(v > kind.largest) {
            kind.largest     = v;
            kind.largestLine = number;
            // Stores `line`, which points into the file's text, and not `whole`, which may point
            // into `joined` and would dangle after this round.
            kind.largestText = line;
          }
        }
      }
    }
  }
  // Vertices come first, so a file with several kinds out of range is refused for its vertices.
  for(const ObjKind& kind : kinds)
    if(uint64_t(kind.largest) > kind.count)
      return outOfRange(kind.name, kind.plural, kind.largest, kind.count, kind.largestLine, kind.largestText);
  return {};
}

// ---- PLY ----

struct PlyProperty {
    std::string name;
    // Never 0 in a header that plyHeader() returns; plyBinaryRefusal() divides by it.
    uint64_t    bytes      = 0; // of one value; of one item for a list
    bool        integer    = false;
    bool        isList     = false;
    // Bytes of the number in front of a list's items; 0 for a property that is not a list.
    uint64_t    countBytes = 0;
};

struct PlyElement {
    std::string              name;
    uint64_t                 count = 0;
    std::vector<PlyProperty> properties;
};

struct PlyHeader {
    enum Format { Text, LittleEndian, BigEndian } format = Text;
    std::vector<PlyElement> elements;
    // Offset of the first byte after the end_header line, and the number of the line that starts
    // there.
    size_t                  bodyStart = 0, bodyLine = 0;
};

// Bytes of a PLY scalar type and whether it is an integer; 0 bytes for a name the format lacks.
std::pair<uint64_t, bool> plyType(std::string_view type) {
  struct Type {
      std::string_view name;
      uint64_t         bytes;
      bool             integer;
  };
  static constexpr Type types[] = {
      {"char", 1, true},   {"int8", 1, true},     {"uchar", 1, true},   {"uint8", 1, true},
      {"short", 2, true},  {"int16", 2, true},    {"ushort", 2, true},  {"uint16", 2, true},
      {"int", 4, true},    {"int32", 4, true},    {"uint", 4, true},    {"uint32", 4, true},
      {"float", 4, false}, {"float32", 4, false}, {"double", 8, false}, {"float64", 8, false}};
  for(const Type& t : types)
    if(t.name == type)
      return {t.bytes, t.integer};
  // Both callers in plyHeader() treat 0 bytes as a header that cannot be read.
  return {0, false};
}

// Returns nothing for a header it cannot follow, for which plyRefusal() has no complaint. An
// "element" line with too few words, or a "property" before the first element, matches no branch
// and ends up with the unknown keywords at the bottom.
std::optional<PlyHeader> plyHeader(std::string_view text) {
  PlyHeader                     h;
  Lines                         lines(text);
  std::string_view              line;
  bool                          formatSeen = false;
  std::vector<std::string_view> w;
  while(lines.next(line)) {
    words(line, w);
    if(lines.lineNumber() == 1) {
      if(w.size() != 1 || w[0] != "ply")
        return std::nullopt;
      continue;
    }
    if(w.empty())
      continue;
    if(w[0] == "format" && w.size() >= 2) {
      formatSeen = true;
      if(w[1] == "ascii")
        h.format = PlyHeader::Text;
      else if(w[1] == "binary_little_endian")
        h.format = PlyHeader::LittleEndian;
      else if(w[1] == "binary_big_endian")
        h.format = PlyHeader::BigEndian;
      else
        return std::nullopt;
    } else if(w[0] == "element" && w.size() >= 3) {
      // Parsed as signed so that a negative count is seen and refused before it is stored as
      // unsigned.
      const auto count = parseInteger(w[2]);
      if(!count || *count < 0)
        return std::nullopt;
      h.elements.push_back({std::string(w[1]), uint64_t(*count), {}});
    } else if(w[0] == "property" && !h.elements.empty()) {
      PlyProperty p;
      // In "property list uchar int vertex_indices" the words after "list" are the type of the
      // count, the type of the items and the name.
      if(w.size() >= 5 && w[1] == "list") {
        p.isList                     = true;
        p.countBytes                 = plyType(w[2]).first;
        std::tie(p.bytes, p.integer) = plyType(w[3]);
        p.name                       = w[4];
        if(p.countBytes == 0 || !plyType(w[2]).second)
          return std::nullopt;
      } else if(w.size() >= 3) {
        // A list line with too few words also lands here; "list" is no scalar type, so its size is
        // 0 and the header is given up below.
        std::tie(p.bytes, p.integer) = plyType(w[1]);
        p.name                       = w[2];
      }
      if(p.bytes == 0)
        return std::nullopt;
      h.elements.back().properties.push_back(std::move(p));
    } else if(w[0] == "end_header") {
      // Without a line break after end_header there is no place where the body starts.
      if(!formatSeen || lines.isUnterminatedLast())
        return std::nullopt;
      h.bodyLine  = lines.lineNumber() + 1;
      h.bodyStart = lines.position();
      return h;
    } else if(w[0] != "comment" && w[0] != "obj_info") {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Only these lists have their values compared with the vertex count; other properties are checked
// just for being there and, in a text file, for being numbers.
bool isFaceIndexList(const PlyElement& e, const PlyProperty& p) {
  return e.name == "face" && p.isList && p.integer && (p.name == "vertex_indices" || p.name == "vertex_index");
}

// 0 when the header declares no vertices, which makes any face index out of range.
uint64_t vertexCount(const PlyHeader& h) {
  for(const PlyElement& e : h.elements)
    if(e.name == "vertex")
      return e.count;
  return 0;
}

// `i` counts from 0 and the text from 1: 4 becomes "face 5 of 12" in an element of 12 faces.
std::string elementName(const PlyElement& e, uint64_t i) {
  return e.name + " " + std::to_string(i + 1) + " of " + std::to_string(e.count);
}

// Expects one element per line, in the header's order, and consumes the words property by property
// with `at`. Words left over after the last property are not looked at.
std::string plyTextRefusal(std::string_view text, const PlyHeader& h) {
  const uint64_t                vertices = vertexCount(h);
  Lines                         lines(text, h.bodyStart, h.bodyLine);
  std::string_view              line;
  std::vector<std::string_view> w;
  for(const PlyElement& e : h.elements) {
    // Such an element has no values and so no lines; reading one for it would shift all that
    // follow.
    if(e.properties.empty())
      continue;
    for(uint64_t i = 0; i < e.count; ++i) {
      // Blank lines between elements hold nothing.
      do {
        if(!lines.next(line))
          return "the file ends early, before " + elementName(e, i);
        // An empty last line without a line break also ends the loop, so the checks below report
        // it as the place where the file ends early.
        words(line, w);
      } while(w.empty() && !lines.isUnterminatedLast());
      const size_t number = lines.lineNumber();
      const auto   broken = [&] {
        return lines.isUnterminatedLast() ? endsEarly(number, line) : unreadable(number, line);
      };
      if(hasControlBytes(line))
        return unreadable(number, line);
      size_t at = 0;
      for(const PlyProperty& p : e.properties) {
        uint64_t n = 1;
        if(p.isList) {
          // A line with no word left for the count is as broken as one with a bad count.
          const auto count = at < w.size() ? parseInteger(w[at]) : std::nullopt;
          if(!count || *count < 0)
            return broken();
          n = uint64_t(*count);
          ++at;
        }
        // `at` never passes the number of words, so this cannot wrap, and it bounds the loop below
        // however large the count is. "3 0 1" has 2 words left for 3 items and is refused.
        if(w.size() - at < n)
          return broken();
        for(uint64_t k = 0; k < n; ++k, ++at) {
          if(!isNumber(w[at]))
            return broken();
          if(isFaceIndexList(e, p)) {
            // isNumber() lets "1.5" through, but an index must be whole. Valid ones run from 0 to
            // one below the vertex count.
            const auto index = parseInteger(w[at]);
            if(!index)
              return broken();
            if(*index < 0 || uint64_t(*index) >= vertices)
              return outOfRange("vertex", "vertices", *index, vertices, number, line);
          }
        }
      }
    }
  }
  return {};
}

// Moves `pos` over the body exactly as the header lays it out. Each property takes at least one
// byte or ends the check, so a huge element count stops at the end of the data.
std::string plyBinaryRefusal(std::string_view text, const PlyHeader& h) {
  const uint64_t vertices = vertexCount(h);
  const bool     big      = h.format == PlyHeader::BigEndian;
  size_t         pos      = h.bodyStart;
  // An unsigned value of `bytes` bytes at pos, with its sign when `isSigned`.
  const auto read = [&](uint64_t bytes, bool isSigned) -> std::optional<int64_t> {
    // `pos` never passes the end of the text, so the difference cannot wrap.
    if(text.size() - pos < bytes)
      return std::nullopt;
    uint64_t v = 0;
    for(uint64_t b = 0; b < bytes; ++b) {
      // The most significant byte is taken first in either order: the little-endian bytes 34 12
      // and the big-endian 12 34 (hex) both give 0x1234.
      const uint64_t byte = static_cast<unsigned char>(text[pos + (big ? b : bytes - 1 - b)]);
      v                   = v << 8 | byte;
    }
    pos += bytes;
    // A set top bit means a negative value: the four bytes FF FF FF FF give 4294967295 -
    // 4294967296 = -1. Eight bytes are left out because a shift by 64 bits is undefined.
    if(isSigned && bytes < 8 && (v >> (bytes * 8 - 1)) != 0)
      return int64_t(v) - (int64_t(1) << (bytes * 8));
    return int64_t(v);
  };
  for(const PlyElement& e : h.elements) {
    // An element without properties takes no bytes; testing that here saves counting through all
    // of them.
    for(uint64_t i = 0; i < e.count && !e.properties.empty(); ++i) {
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
          // Dividing the room left avoids a product that might overflow. With 10 bytes left, a
          // list of 2 doubles needs more than 10 / 8 = 1 value and is refused.
          if((text.size() - pos) / p.bytes < n)
            return "the file ends early, in " + elementName(e, i);
          pos += size_t(n * p.bytes);
          continue;
        }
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
  return {};
}

std::string plyRefusal(std::string_view text) {
  const auto h = plyHeader(text);
  if(!h)
    return {};
  return h->format == PlyHeader::Text ? plyTextRefusal(text, *h) : plyBinaryRefusal(text, *h);
}

// ---- OFF ----

std::string offRefusal(std::string_view text, bool offExtension) {
  Lines                         lines(text);
  std::string_view              line;
  std::vector<std::string_view> w;
  // The next line with words on it; false at the end of the file.
  const auto nextWords = [&] {
    while(lines.next(line)) {
      words(line, w);
      if(!w.empty())
        return true;
    }
    return false;
  };
  if(!nextWords())
    return {};
  const std::optional<OffKeyword> keyword = OffKeyword::parse(w[0]);
  // Without a keyword only the extension says that this is an OFF file, and its first words are
  // then taken as the counts.
  if(!keyword && !offExtension)
    return {};
  // A binary body ("OFF BINARY") and vertices of a dimension given in the file are not read here.
  if(keyword && (keyword->dimensioned || (w.size() > 1 && !parseInteger(w[1]))))
    return {};
  const uint64_t coordinates = keyword && keyword->homogeneous ? 4 : 3;
  // "OFF 8 6 12" has its counts from word 1 on; when the keyword stands alone, or there is none,
  // they start at word 0.
  size_t         at          = keyword ? 1 : 0;
  if(at >= w.size()) {
    if(!nextWords())
      return {};
    at = 0;
  }
  // Only the vertex and face counts are needed; a third number, if there is one, is not read.
  if(w.size() - at < 2)
    return {};
  const auto vertexWord = parseInteger(w[at]), faceWord = parseInteger(w[at + 1]);
  if(!vertexWord || !faceWord || *vertexWord < 0 || *faceWord < 0)
    return {};
  const uint64_t vertices = uint64_t(*vertexWord), faces = uint64_t(*faceWord);
  // The sum cannot overflow, as each count is at most the largest int64_t.
  for(uint64_t i = 0; i < vertices + faces; ++i) {
    const bool isVertex = i < vertices;
    if(!nextWords())
      return "the file ends early, before " +
             (isVertex ? "vertex " + std::to_string(i + 1) + " of " + std::to_string(vertices)
                       : "face " + std::to_string(i - vertices + 1) + " of " + std::to_string(faces));
    const size_t number = lines.lineNumber();
    const auto broken = [&] { return lines.isUnterminatedLast() ? endsEarly(number, line) : unreadable(number, line); };
    if(hasControlBytes(line))
      return unreadable(number, line);
    if(isVertex) {
      // More words than coordinates are fine as long as they are numbers.
      if(w.size() < coordinates || !allNumbers(w, 0))
        return broken();
      continue;
    }
    // The first word is the face's number of corners, so "4 0 1 2 3" is a quad. Numbers after the
    // corners are allowed and not compared with the vertex count.
    const auto n = parseInteger(w[0]);
    if(!n || *n < 0 || w.size() - 1 < uint64_t(*n) || !allNumbers(w, 1))
      return broken();
    for(int64_t k = 1; k <= *n; ++k) {
      const auto index = parseInteger(w[size_t(k)]);
      if(!index)
        return broken();
      if(*index < 0 || uint64_t(*index) >= vertices)
        return outOfRange("vertex", "vertices", *index, vertices, number, line);
    }
  }
  return {};
}

// A file's bytes mapped for reading: a copy of a large mesh file would cost as much as the
// whole check. Empty when the file cannot be opened or mapped.
class MappedFile {
  public:
    explicit MappedFile(const std::filesystem::path& file) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if(fd < 0)
        return;
      struct stat st = {};
      // An empty file is left out because a mapping of length 0 fails.
      if(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // The mapping stays valid after the descriptor is closed, so only the address and size
        // need keeping.
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if(p != MAP_FAILED) {
          data = p;
          size = size_t(st.st_size);
        }
      }
      ::close(fd);
    }
    ~MappedFile() {
      if(data != nullptr)
        ::munmap(data, size);
    }
    // A copy would unmap the same pages a second time.
    MappedFile(const MappedFile&)            = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Valid only while this object lives; an empty view when nothing was mapped.
    std::string_view bytes() const { return {static_cast<const char*>(data), size}; }

  private:
    void*  data = nullptr;
    size_t size = 0;
};

// Only `a` is lowered, so `b` must already be in lower case. Different lengths compare as unequal.
bool sameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

}

// The content goes before the name: a file that starts with the line "ply" is checked as PLY even
// if it is called .obj. Anything else that is not .obj goes to the OFF check, which without the
// .off extension acts only on a file that starts with an OFF keyword.
std::string MeshBodyCheck::refusal(std::string_view content, std::string_view extension) {
  if(content.starts_with("ply\n") || content.starts_with("ply\r\n"))
    return plyRefusal(content);
  if(sameLetters(extension, ".obj"))
    return objRefusal(content);
  return offRefusal(content, sameLetters(extension, ".off"));
}

// Returns without a word for other extensions and throws std::runtime_error with the refusal's
// text for a damaged body.
void MeshBodyCheck::check(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if(!sameLetters(extension, ".obj") && !sameLetters(extension, ".ply") && !sameLetters(extension, ".off"))
    return;
  // A file that could not be opened or mapped gives empty content, for which no checker has a
  // refusal, so this returns normally.
  const MappedFile  mapped(file);
  const std::string why = refusal(mapped.bytes(), extension);
  if(!why.empty())
    throw std::runtime_error(why);
}
