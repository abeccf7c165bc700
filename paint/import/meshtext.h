#pragma once

#include "paint/import/offkeyword.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the two mesh checks (MeshHeaderCheck, MeshBodyCheck) share: the lines and words of a
// text file, the refusals' quoting, the PLY and OFF headers, and the poll of the import's
// cancel. Both checks read a header with the same code, so they agree on what it says and on
// the words of their refusals.
namespace MeshText {

// Thrown by a check whose poll answered that the import is cancelled.
class Cancelled : public std::runtime_error {
  public:
    Cancelled() : std::runtime_error("mesh import cancelled") {}
};

// Asks whether the import goes on each time the check has read another Step bytes; throws
// Cancelled when it does not. An empty function never cancels.
class Poll {
  public:
    static constexpr size_t Step = 1024 * 1024;

    Poll() = default;
    explicit Poll(std::function<bool()> goOn) : goOn(std::move(goOn)) {}

    // The check has read up to pos.
    void at(size_t pos) {
      if(pos < next)
        return;
      next = (pos / Step + 1) * Step;
      if(goOn && !goOn())
        throw Cancelled();
    }

  private:
    std::function<bool()> goOn;
    size_t                next = Step;
};

// Reads up to n bytes of the open file at `offset` into dst: fewer only at its end or on an error.
size_t readAt(int fd, char* dst, size_t n, size_t offset);

// At most this many characters of a line are shown in a refusal.
constexpr size_t ShownChars = 40;

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
// Bytes below 0x20 but tabs and line ends, which no text of a person's tools holds.
bool hasControlBytes(std::string_view line);
// A line's (or word's) text as a refusal shows it, in quotes: control bytes as '?', cut after
// ShownChars characters, never inside a UTF-8 character.
std::string quoted(std::string_view line);
std::string unreadable(size_t number, std::string_view line);
bool        sameLetters(std::string_view a, std::string_view lowerCase);
// Inline: a large text file holds millions of them.
inline std::optional<int64_t> parseInteger(std::string_view t) {
  size_t i = 0;
  if(i < t.size() && (t[i] == '+' || t[i] == '-'))
    ++i;
  const bool negative = i > 0 && t[0] == '-';
  if(i == t.size() || t.size() - i > 19)
    return std::nullopt;
  // Up to 19 digits fit an unsigned 64-bit value; the sign decides the range.
  uint64_t v = 0;
  for(; i < t.size(); ++i) {
    const unsigned digit = unsigned(t[i]) - unsigned('0');
    if(digit > 9)
      return std::nullopt;
    v = v * 10 + digit;
  }
  if(v > uint64_t(INT64_MAX) + (negative ? 1 : 0))
    return std::nullopt;
  return negative ? int64_t(uint64_t(0) - v) : int64_t(v);
}
// A count as a header writes it, digits only; one past any integer saturates.
std::optional<uint64_t> parseCount(std::string_view t);

// The bytes a check reads, by absolute position: all of them at hand (a text in memory), or a
// window into a file read block by block (MeshBodyCheck), which a reader asks for more while
// keeping the bytes it still needs. A position's bytes stay valid until the next call of more().
class Text {
  public:
    explicit Text(std::string_view whole = {}) : window(whole), total(whole.size()) {}
    virtual ~Text()              = default;
    Text(const Text&)            = delete;
    Text& operator=(const Text&) = delete;

    // The bytes [base(), end()) are at hand.
    size_t base() const { return windowBase; }
    size_t end() const { return windowBase + window.size(); }
    // The bytes of the whole text (a file's size when it was opened).
    size_t size() const { return total; }
    char   at(size_t pos) const { return window[pos - windowBase]; }
    // Bytes [from, to) of those at hand.
    std::string_view view(size_t from, size_t to) const { return window.substr(from - windowBase, to - from); }
    // Brings the next bytes in, dropping those before `keep` (which may lie past end()); false
    // when there are none.
    virtual bool more(size_t /*keep*/) { return false; }

  protected:
    std::string_view window;
    size_t           windowBase = 0;
    size_t           total      = 0;
};

// The lines of a text, numbered from 1, without their line ends. A line ends at "\n", "\r\n"
// or a lone "\r" (older tools). Linear in the text whatever its line ends: each byte is
// searched for once for each kind of line end. A line stays valid until the next call.
class Lines {
  public:
    explicit Lines(Text& text, size_t from = 0, size_t firstNumber = 1, Poll* poll = nullptr)
      : text(text), pos(from), number(firstNumber - 1), poll(poll) {}

    // False after the last line.
    bool next(std::string_view& line);
    // Where the next line starts.
    size_t position() const { return pos; }
    size_t lineNumber() const { return number; }
    // Whether the line last returned is the file's last, cut off without a line break.
    bool isUnterminatedLast() const { return !terminated; }
    // How the line last returned ended.
    enum class End { None, Lf, CrLf, Cr };
    End end() const { return lastEnd; }
    // Whether the line last returned is one the PLY importer reads otherwise: it takes a line
    // end right after another for the start of a "\r\n" and skips to the next "\n", so an
    // empty line ended by a lone "\r" hides the lines after it; and it ends lines at form feeds.
    bool misleadsPlyReader(std::string_view line) const {
      return (line.empty() && lastEnd == End::Cr) || line.find_first_of("\f\v") != line.npos;
    }
    // How many bytes the search for line ends has looked at so far, over both kinds of end.
    size_t bytesExamined() const { return lf.examined + cr.examined; }

  private:
    // The first of one byte at or after a position; remembers how far it searched, so that
    // no byte is searched twice.
    struct Finder {
        char   c;
        size_t at       = 0;
        size_t to       = 0;
        bool   found    = false;
        size_t examined = 0;

        size_t first(const Text& text, size_t from);
    };

    Text&  text;
    size_t pos = 0, number = 0;
    Finder lf{'\n'}, cr{'\r'};
    bool   terminated = true;
    End    lastEnd    = End::None;
    Poll*  poll       = nullptr;
};

// What a byte is to the words of a line, by table: one pass over a large file's lines decides
// both their words and whether they hold control bytes.
enum class CharKind : uint8_t { Word, Blank, Comment, Control };
inline constexpr auto CharKinds = [] {
  std::array<CharKind, 256> kinds{};
  for(unsigned c = 0; c < 0x20; ++c)
    kinds[c] = CharKind::Control;
  for(const char c : {' ', '\t', '\v', '\f', '\r'})
    kinds[static_cast<unsigned char>(c)] = CharKind::Blank;
  kinds['#'] = CharKind::Comment;
  return kinds;
}();
inline CharKind kindOf(char c) { return CharKinds[static_cast<unsigned char>(c)]; }

// Puts the whitespace-separated words of a line, up to a '#' comment, into `out` (whose room is
// kept from line to line). False when the line (its comment too) holds a control byte.
inline bool words(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  const size_t size = line.size();
  size_t       i    = 0;
  for(;;) {
    while(i < size && kindOf(line[i]) == CharKind::Blank)
      ++i;
    if(i >= size)
      return true;
    const CharKind k = kindOf(line[i]);
    if(k == CharKind::Comment)
      return !hasControlBytes(line.substr(i));
    if(k == CharKind::Control)
      return false;
    const size_t start = i;
    while(i < size && kindOf(line[i]) == CharKind::Word)
      ++i;
    out.push_back(line.substr(start, i - start));
  }
}

// "UTF-16" or "UTF-32" when the file's first bytes are text in one of them (by its byte-order
// mark, or by the zero bytes its first characters have), otherwise nullptr. Binary formats do
// not open with such a run of characters, each of one byte and zeros.
const char* wideTextEncoding(std::string_view head);

// Whether the text opens with the line "ply" (any letter case), the signature of PLY files, or
// is just that word.
bool isPly(std::string_view text);

struct PlyProperty {
    std::string name;
    uint64_t    bytes      = 0; // of one value; of one item for a list
    bool        integer    = false;
    bool        isList     = false;
    uint64_t    countBytes = 0;
};

struct PlyElement {
    std::string              name;
    std::string              countWord; // as the header writes it
    uint64_t                 count = 0;
    std::vector<PlyProperty> properties;
};

struct PlyHeader {
    enum Format { Text, LittleEndian, BigEndian } format = Text;
    std::vector<PlyElement> elements;
    size_t                  bodyStart = 0, bodyLine = 0;
    // Whether "end_header" ends with a lone "\n" (the importer then skips an empty line after it).
    bool bodyAfterLf = false;
};

// A PLY header read, or why it is refused: a file that ends in it ("the file ends early, in its
// header"), a first line other than the signature, a format or type the check does not know
// ("unknown ... in line N"), an element named twice, a line it cannot read, no format. Lines the
// importer skips are skipped as it skips them. `whole`: the text is the whole file;
// otherwise its first bytes, and a header that goes on past them is neither read nor refused.
struct PlyHeaderRead {
    std::optional<PlyHeader> header;
    std::string              refusal;
};
PlyHeaderRead readPlyHeader(std::string_view text, bool whole);

// The head of an OFF file: [ST][C][N][4][n]OFF, the dimension after "n", then the vertex, face
// and edge counts, over as many lines as the file likes.
struct OffHeader {
    OffKeyword keyword;
    bool       hasKeyword = false;
    // Numbers each vertex starts with: the dimension, one more when homogeneous.
    uint64_t    coordinates = 3;
    uint64_t    vertices = 0, faces = 0;
    std::string vertexWord, faceWord; // as the header writes them
    size_t      bodyStart = 0, bodyLine = 0;
};
// The dimensions the importer reads.
constexpr uint64_t OffMaxDimension = 3;
// The bytes of an OFF line the importer reads: it takes the rest of a longer line for lines of
// their own (a mesh with other faces, without a word) and breaks on very long ones.
constexpr size_t OffMaxLine = 4096;
// The refusal of a longer line; empty for a line the importer reads whole.
std::string offLineRefusal(size_t number, std::string_view line);

// Whether the file is OFF at all (its keyword, or the extension `offExtension`), the header
// read, or why it is refused; `whole` as for readPlyHeader.
struct OffHeaderRead {
    bool                     isOff = false;
    std::optional<OffHeader> header;
    std::string              refusal;
};
OffHeaderRead readOffHeader(std::string_view text, bool offExtension, bool whole);

}
