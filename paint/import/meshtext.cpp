#include "paint/import/meshtext.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <unistd.h>

namespace MeshText {

size_t readAt(int fd, char* dst, size_t n, size_t offset) {
  size_t got = 0;
  while(got < n) {
    const ssize_t r = ::pread(fd, dst + got, n - got, off_t(offset + got));
    if(r < 0 && errno == EINTR)
      continue;
    if(r <= 0)
      break;
    got += size_t(r);
  }
  return got;
}

bool hasControlBytes(std::string_view line) {
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 && !isBlank(c); });
}

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}

std::string quoted(std::string_view line) {
  while(!line.empty() && isBlank(line.back()))
    line.remove_suffix(1);
  // ShownChars characters: a byte that continues a UTF-8 character is not one of its own.
  size_t cut = 0;
  for(size_t chars = 0; cut < line.size(); ++cut) {
    if(isContinuation(line[cut]))
      continue;
    if(chars == ShownChars)
      break;
    ++chars;
  }
  std::string out;
  for(const char c : line.substr(0, cut))
    out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
  if(cut < line.size()) {
    while(!out.empty() && isBlank(out.back()))
      out.pop_back();
    out += "...";
  }
  return "\"" + out + "\"";
}

std::string unreadable(size_t number, std::string_view line) {
  return "line " + std::to_string(number) + " is unreadable: " + quoted(line);
}

bool sameLetters(std::string_view a, std::string_view lowerCase) {
  return std::equal(a.begin(), a.end(), lowerCase.begin(), lowerCase.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

std::optional<uint64_t> parseCount(std::string_view t) {
  if(t.empty())
    return std::nullopt;
  constexpr uint64_t Huge = UINT64_MAX;
  uint64_t           v    = 0;
  for(const char c : t) {
    if(c < '0' || c > '9')
      return std::nullopt;
    const uint64_t digit = uint64_t(c - '0');
    v                    = v > (Huge - digit) / 10 ? Huge : v * 10 + digit;
  }
  return v;
}

size_t Lines::Finder::first(const Text& text, size_t from) {
  if(found && at >= from)
    return at;
  // Bytes before `to` were searched already and hold no c past `at`.
  const size_t start = std::max(from, to);
  if(start >= text.end()) {
    found = false;
    to    = std::max(to, text.end());
    return text.end();
  }
  const std::string_view rest = text.view(start, text.end());
  const void*            hit  = std::memchr(rest.data(), c, rest.size());
  found                       = hit != nullptr;
  at                          = found ? start + size_t(static_cast<const char*>(hit) - rest.data()) : text.end();
  to                          = found ? at + 1 : text.end();
  examined += to - start;
  return at;
}

bool Lines::next(std::string_view& line) {
  if(pos >= text.end() && !text.more(pos))
    return false;
  if(poll != nullptr)
    poll->at(pos);
  size_t end = 0;
  for(;;) {
    end = std::min(lf.first(text, pos), cr.first(text, pos));
    if(end < text.end() || !text.more(pos))
      break;
  }
  terminated = end < text.end();
  // A "\r" last in the window: whether a "\n" follows decides where the next line starts.
  if(terminated && text.at(end) == '\r' && end + 1 == text.end())
    text.more(pos);
  line    = text.view(pos, end);
  lastEnd = !terminated ? End::None : text.at(end) == '\n' ? End::Lf : End::Cr;
  pos     = terminated ? end + 1 : end;
  if(lastEnd == End::Cr && pos < text.end() && text.at(pos) == '\n') {
    ++pos;
    lastEnd = End::CrLf;
  }
  ++number;
  return true;
}

namespace {

bool isTextByte(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7f); }

// Whether the first units of `width` bytes (at least two, at most 16) each hold a text byte at
// `at` and zeros elsewhere.
bool wideRun(std::string_view head, size_t width, size_t at) {
  const size_t units = std::min<size_t>(head.size() / width, 16);
  if(units < 2)
    return false;
  for(size_t u = 0; u < units; ++u)
    for(size_t b = 0; b < width; ++b) {
      const unsigned char c = static_cast<unsigned char>(head[u * width + b]);
      if(b == at ? !isTextByte(c) : c != 0)
        return false;
    }
  return true;
}

}

const char* wideTextEncoding(std::string_view head) {
  const auto opens = [&](std::string_view mark) { return head.starts_with(mark); };
  using namespace std::string_view_literals;
  if(opens("\xFF\xFE\0\0"sv) || opens("\0\0\xFE\xFF"sv) || wideRun(head, 4, 0) || wideRun(head, 4, 3))
    return "UTF-32";
  if(opens("\xFF\xFE"sv) || opens("\xFE\xFF"sv) || wideRun(head, 2, 0) || wideRun(head, 2, 1))
    return "UTF-16";
  return nullptr;
}

bool isPly(std::string_view text) {
  if(text.size() < 3 || !sameLetters(text.substr(0, 3), "ply"))
    return false;
  return text.size() == 3 || text[3] == '\n' || text[3] == '\r';
}

namespace {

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
  return {0, false};
}

std::string unknown(std::string_view what, std::string_view word, size_t number) {
  return "unknown " + std::string(what) + " " + quoted(word) + " in line " + std::to_string(number);
}

// The importer reads faces only after their vertices, and vertices by their x, y and z.
std::string plyElementRefusal(const std::vector<PlyElement>& elements) {
  bool vertices = false;
  for(const PlyElement& e : elements) {
    if(e.name == "face" && !vertices)
      return "the header has no vertex element before its faces";
    if(e.name != "vertex")
      continue;
    vertices = true;
    for(const std::string_view axis : {"x", "y", "z"})
      if(std::none_of(e.properties.begin(), e.properties.end(),
                      [&](const PlyProperty& p) { return !p.isList && p.name == axis; }))
        return "the header gives the vertices no " + std::string(axis) + " coordinate";
  }
  return {};
}

const std::string EndsInHeader = "the file ends early, in its header";

// A text that is only the first bytes of a file, up to its last line end: a line cut there is
// not the file's.
std::string_view wholeLines(std::string_view text, bool whole) {
  if(whole)
    return text;
  const size_t last = text.find_last_of("\r\n");
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}

PlyHeaderRead readPlyHeader(std::string_view text, bool whole) {
  PlyHeaderRead                 r;
  PlyHeader                     h;
  Text                          head(wholeLines(text, whole));
  Lines                         lines(head);
  std::string_view              line;
  bool                          formatSeen     = false;
  bool                          inElement      = false; // property lines belong to the last element
  size_t                        blankInElement = 0;     // a line of blanks that ended the properties
  std::vector<std::string_view> w;
  const auto                    refuse = [&r](std::string why) {
    r.refusal = std::move(why);
    return r;
  };
  while(lines.next(line)) {
    const size_t number = lines.lineNumber();
    // The header's last line cut off: the body has not begun.
    if(lines.isUnterminatedLast())
      break;
    // The importer stops at a NUL byte, and no header of a person's tools holds one.
    if(!words(line, w) || lines.misleadsPlyReader(line))
      return refuse(unreadable(number, line));
    if(number == 1) {
      if(w.size() != 1 || !sameLetters(w[0], "ply"))
        return refuse(unreadable(number, line));
      continue;
    }
    // The importer reads an element's properties from the lines right after it: any other line
    // (a comment too) ends them, and it skips a property line that follows such a line, as it
    // skips every line it does not know (free text of old exporters). A line of blanks ends them
    // too: a property after it would be skipped, and the body read otherwise than it is written.
    if(w.empty()) {
      if(inElement && !line.empty())
        blankInElement = number;
      inElement = inElement && line.empty();
      continue;
    }
    const bool property = w[0] == "property";
    if(property && !inElement && blankInElement != 0)
      return refuse("line " + std::to_string(blankInElement) +
                    " holds only blanks, which end the properties of the "
                    "element " +
                    quoted(h.elements.back().name) + " for the importer, before line " + std::to_string(number) + ": " +
                    quoted(line));
    blankInElement = 0;
    if(!property && w[0] != "element")
      inElement = false;
    if(property && !inElement)
      continue;
    if(w[0] == "comment" || w[0] == "obj_info")
      continue;
    if(w[0] == "format") {
      if(w.size() != 3)
        return refuse(unreadable(number, line));
      if(w[2] != "1.0")
        return refuse(unknown("format version", w[2], number));
      if(w[1] == "ascii")
        h.format = PlyHeader::Text;
      else if(w[1] == "binary_little_endian")
        h.format = PlyHeader::LittleEndian;
      else if(w[1] == "binary_big_endian")
        h.format = PlyHeader::BigEndian;
      else
        return refuse(unknown("format", w[1], number));
      formatSeen = true;
    } else if(w[0] == "element") {
      const auto count = w.size() >= 3 ? parseCount(w[2]) : std::nullopt;
      if(w.size() != 3 || !count)
        return refuse(unreadable(number, line));
      // The importer reads the body as the first of the two, and breaks on a second face list.
      for(const PlyElement& e : h.elements)
        if(e.name == w[1])
          return refuse("line " + std::to_string(number) + " names the element " + quoted(w[1]) + " a second time");
      h.elements.push_back({std::string(w[1]), std::string(w[2]), *count, {}});
      inElement = true;
    } else if(property) {
      PlyProperty p;
      if(w.size() >= 2 && w[1] == "list") {
        if(w.size() != 5)
          return refuse(unreadable(number, line));
        bool countIsInteger                    = false;
        std::tie(p.countBytes, countIsInteger) = plyType(w[2]);
        if(p.countBytes == 0)
          return refuse(unknown("property type", w[2], number));
        if(!countIsInteger)
          return refuse(unreadable(number, line));
        std::tie(p.bytes, p.integer) = plyType(w[3]);
        if(p.bytes == 0)
          return refuse(unknown("property type", w[3], number));
        p.isList = true;
        p.name   = w[4];
      } else {
        if(w.size() != 3)
          return refuse(unreadable(number, line));
        std::tie(p.bytes, p.integer) = plyType(w[1]);
        if(p.bytes == 0)
          return refuse(unknown("property type", w[1], number));
        p.name = w[2];
      }
      h.elements.back().properties.push_back(std::move(p));
    } else if(w[0] == "end_header") {
      if(w.size() != 1)
        return refuse(unreadable(number, line));
      if(!formatSeen)
        return refuse("the header has no format line");
      if(const std::string why = plyElementRefusal(h.elements); !why.empty())
        return refuse(why);
      h.bodyLine    = number + 1;
      h.bodyStart   = lines.position();
      h.bodyAfterLf = lines.end() == Lines::End::Lf;
      r.header      = std::move(h);
      return r;
    }
  }
  if(whole)
    return refuse(EndsInHeader);
  return r;
}

std::string offLineRefusal(size_t number, std::string_view line) {
  if(line.size() <= OffMaxLine)
    return {};
  return "line " + std::to_string(number) + " is " + std::to_string(line.size()) + " bytes long, more than the " +
         std::to_string(OffMaxLine) + " the importer reads of a line: " + quoted(line);
}

OffHeaderRead readOffHeader(std::string_view text, bool offExtension, bool whole) {
  OffHeaderRead                 r;
  OffHeader                     h;
  Text                          head(wholeLines(text, whole));
  Lines                         lines(head);
  std::string_view              line;
  std::vector<std::string_view> w;
  size_t                        at = 0; // the next word of w
  // The next word of the header, over lines without words; false at the end of the text, or
  // with the refusal of a line no text file holds.
  const auto next = [&](std::string_view& word) {
    while(at >= w.size()) {
      if(!lines.next(line))
        return false;
      if(r.refusal = offLineRefusal(lines.lineNumber(), line); !r.refusal.empty())
        return false;
      if(!words(line, w)) {
        r.refusal = unreadable(lines.lineNumber(), line);
        return false;
      }
      at = 0;
    }
    word = w[at++];
    return true;
  };
  const auto refuse = [&r](std::string why) {
    r.refusal = std::move(why);
    return r;
  };
  // The text ran out within the header.
  const auto ended = [&] {
    if(r.refusal.empty() && whole)
      r.refusal = EndsInHeader;
    return r;
  };
  std::string_view word;
  const bool       first = next(word);
  if(!offExtension && (!first || !OffKeyword::parse(word))) {
    // Neither the name nor the keyword says OFF.
    r.refusal.clear();
    return r;
  }
  r.isOff = true;
  if(!first)
    return ended();
  const std::optional<OffKeyword> keyword = OffKeyword::parse(word);
  if(keyword) {
    h.keyword    = *keyword;
    h.hasKeyword = true;
    if(!next(word))
      return ended();
  } else if(lines.isUnterminatedLast() && at == w.size() && OffKeyword::couldStart(word)) {
    return ended();
  } else if(!parseCount(word)) {
    return refuse(unreadable(lines.lineNumber(), line));
  } else if(word.starts_with('4')) {
    // The importer takes a leading "4" for the homogeneous keyword's and reads the count
    // without it.
    return refuse("line " + std::to_string(lines.lineNumber()) +
                  " needs the OFF keyword before its counts: " + quoted(line));
  }
  if(h.hasKeyword && h.keyword.dimensioned) {
    const auto dimension = parseInteger(word);
    if(!dimension)
      return refuse(unreadable(lines.lineNumber(), line));
    if(*dimension < 1 || uint64_t(*dimension) > OffMaxDimension)
      return refuse("line " + std::to_string(lines.lineNumber()) + " gives the vertices " + std::to_string(*dimension) +
                    " coordinates, but the importer reads 1 to " + std::to_string(OffMaxDimension) + ": " +
                    quoted(line));
    h.coordinates = uint64_t(*dimension);
    if(!next(word))
      return ended();
  }
  if(h.hasKeyword && h.keyword.homogeneous)
    ++h.coordinates;
  const auto vertices = parseCount(word);
  if(!vertices)
    return refuse(unreadable(lines.lineNumber(), line));
  h.vertexWord = word;
  if(!next(word))
    return ended();
  const auto faces = parseCount(word);
  if(!faces)
    return refuse(unreadable(lines.lineNumber(), line));
  h.faceWord = word;
  h.vertices = *vertices;
  h.faces    = *faces;
  // The edge count, when the line has it, is not used: the vertices start on the next line. The
  // importer stops reading the line after the face count, and takes what else it holds for the
  // start of the vertices.
  if(at < w.size()) {
    const auto edges = parseInteger(w[at]);
    if(!edges || *edges < 0)
      return refuse("line " + std::to_string(lines.lineNumber()) +
                    " gives an edge count that is not a plain integer: " + quoted(line));
    if(at + 1 < w.size())
      return refuse("line " + std::to_string(lines.lineNumber()) +
                    " holds more than the vertex, face and edge counts: " + quoted(line));
  }
  h.bodyStart = lines.position();
  h.bodyLine  = lines.lineNumber() + 1;
  r.header    = std::move(h);
  return r;
}

}
