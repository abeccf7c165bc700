/*
 * Formats JSON items into stack buffers and passes them straight to the device, keeping only a
 * depth and an item count per scope. The constructor writes the opening bracket and the destructor
 * the closing one, so the lifetimes of the writers give the document its nesting. Every item
 * starts with beginItem(), which uses count to place the comma, and raises count afterwards.
 * Parent and child write to the same device with no buffer between them, so the order of calls is
 * the order of the text.
 */
#include "app/foundation/jsonwriter.h"

#include "app/foundation/fixedtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Text of a key or string value: everything before the first NUL.
std::string_view untilNul(std::string_view s) {
  const size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Stops at maxLength or the first NUL, whichever comes first; s must not be null, which
// openScope() checks before calling.
std::string_view untilNul(const char* s, size_t maxLength) { return {s, ::strnlen(s, maxLength)}; }

std::string_view keyText(const char* key) { return key ? std::string_view(key) : std::string_view(); }

// Appends "%.9g" of the value; non-finite values become finite (see writeFloat).
template <size_t Capacity>
void appendFloat(FixedText<Capacity>& buf, float value) {
  // Nine significant digits are enough to bring any float back exactly: 0.1f is written as
  // 0.100000001. An infinity becomes 3.40282347e+38, which reads back as the largest float.
  double v = value;
  if(std::isnan(v))
    v = 0.0;
  else if(std::isinf(v))
    v = v > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  char       tmp[32];
  const auto r = std::to_chars(tmp, tmp + sizeof(tmp), v, std::chars_format::general, 9);
  buf << std::string_view(tmp, size_t(r.ptr - tmp));
}

// The returned view points into the caller's tmp, which must outlive its use. The longest value, a
// 64-bit one, takes 20 digits.
template <class T>
std::string_view formatInteger(char (&tmp)[32], T value) {
  const auto r = std::to_chars(tmp, tmp + sizeof(tmp), value);
  return std::string_view(tmp, size_t(r.ptr - tmp));
}

}

JsonWriter::JsonWriter(Tempest::ODevice& out) : JsonWriter(out, Object, 1) {}

JsonWriter::JsonWriter(Tempest::ODevice& out, Kind kind, uint64_t depth) : out(&out), kind(kind), depth(depth) {
  put(kind == Object ? "{" : "[");
}

JsonWriter::~JsonWriter() {
  // The closing bracket sits one blank left of the items: those of the top-level object have one
  // blank, its brace none. An empty scope skips the line feed and closes on the same line, as {}
  // or [].
  --depth;
  if(count > 0) {
    put("\n");
    putBlanks(depth);
  }
  put(kind == Object ? "}" : "]");
}

void JsonWriter::put(std::string_view text) {
  if(!text.empty())
    out->write(text.data(), text.size());
}

void JsonWriter::putBlanks(uint64_t n) {
  static constexpr char blanks[] = "                                                                ";
  constexpr uint64_t    chunk    = sizeof(blanks) - 1;
  // Writes the indent in pieces of the constant's length, so any depth works without a buffer of
  // that size.
  while(n > 0) {
    const uint64_t step = n < chunk ? n : chunk;
    out->write(blanks, size_t(step));
    n -= step;
  }
}

void JsonWriter::beginItem() {
  // The comma is written before an item, not after it, because a writer cannot know whether
  // another will follow. The caller must raise count once per item, or the next comma goes
  // missing.
  if(count > 0)
    put(",");
  put("\n");
  putBlanks(depth);
}

void JsonWriter::writeScalar(const char* key, std::string_view value) {
  beginItem();
  FixedText<MaxItemText + 1> line;
  // The key goes out unescaped, so it must hold no quote, backslash or control character. A null
  // key is written as an empty one.
  if(kind == Object)
    line << "\"" << keyText(key) << "\":";
  line << value;
  put(line.view());
  ++count;
}

JsonWriter JsonWriter::openScope(const char* key, size_t keyLength, Kind scopeKind) {
  beginItem();
  if(kind == Object) {
    FixedText<MaxItemText + 1> prefix;
    prefix << "\"" << (key ? untilNul(key, keyLength) : std::string_view()) << "\": ";
    put(prefix.view());
  }
  // Counted as soon as it opens, so the parent's next item gets its comma even if the nested scope
  // stays empty.
  ++count;
  // Constructed directly in the caller's variable, as the type cannot be copied; so exactly one
  // destructor writes the closing bracket.
  return JsonWriter(*out, scopeKind, depth + 1);
}

// The unlimited length leaves the key's own NUL as the only end.
JsonWriter JsonWriter::object(const char* key) { return openScope(key, std::numeric_limits<size_t>::max(), Object); }

JsonWriter JsonWriter::object(const char* key, size_t keyLength) { return openScope(key, keyLength, Object); }

JsonWriter JsonWriter::array(const char* key) { return openScope(key, std::numeric_limits<size_t>::max(), Array); }

void JsonWriter::writeNull(const char* key) { writeScalar(key, "null"); }

void JsonWriter::writeBool(const char* key, bool value) { writeScalar(key, value ? "true" : "false"); }

void JsonWriter::writeInt(const char* key, int32_t value) {
  char tmp[32];
  writeScalar(key, formatInteger(tmp, value));
}

void JsonWriter::writeUInt(const char* key, uint32_t value) {
  char tmp[32];
  writeScalar(key, formatInteger(tmp, value));
}

void JsonWriter::writeUInt64(const char* key, uint64_t value) {
  char tmp[32];
  writeScalar(key, formatInteger(tmp, value));
}

void JsonWriter::writeFloat(const char* key, float value) {
  FixedText<32> num;
  appendFloat(num, value);
  writeScalar(key, num.view());
}

void JsonWriter::writeVec2(const char* key, float x, float y) { writeVector(key, {x, y}); }

void JsonWriter::writeVec3(const char* key, float x, float y, float z) { writeVector(key, {x, y, z}); }

void JsonWriter::writeVec4(const char* key, float x, float y, float z, float w) { writeVector(key, {x, y, z, w}); }

void JsonWriter::writeVector(const char* key, std::initializer_list<float> components) {
  FixedText<256> vec;
  vec << "[";
  for(const float c : components) {
    // The opening bracket alone makes the size 1, so the first component gets no comma: 1 and 0.5
    // give [1, 0.5]. The vector stays on one line because writeScalar() takes it as a single
    // finished value.
    if(vec.size() > 1)
      vec << ", ";
    appendFloat(vec, c);
  }
  vec << "]";
  writeScalar(key, vec.view());
}

void JsonWriter::writeFloatList(const char* key, std::span<const float> values) {
  // Its destructor writes the closing bracket when the function returns; an empty span gives [].
  JsonWriter list = array(key);
  for(const float v : values)
    list.writeFloat("", v);
}

void JsonWriter::writeString(const char* key, std::string_view text) {
  beginItem();
  if(kind == Object) {
    // The key has a buffer of its own, so its length limit never cuts the text, which follows in
    // chunks.
    FixedText<MaxItemText + 1> prefix;
    prefix << "\"" << keyText(key) << "\":";
    put(prefix.view());
  }

  static constexpr char   hex[]         = "0123456789ABCDEF";
  static constexpr size_t LongestEscape = 6;
  FixedText<256>          chunk;
  chunk << '"';
  for(const char ch : untilNul(text)) {
    // Flushes while the longest form of one character might not fit, so no escape is cut off in
    // the buffer.
    if(chunk.room() < LongestEscape) {
      put(chunk.view());
      chunk.clear();
    }
    // Bytes of multi-byte UTF-8 characters can be negative as plain char and would pass the
    // control character test below; as unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if(c == '\\') {
      chunk << "\\\\";
    } else if(c == '"') {
      chunk << "\\\"";
    } else if(c < 0x20) {
      const char esc[LongestEscape] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      chunk << std::string_view(esc, sizeof(esc));
    } else {
      chunk << ch;
    }
  }
  chunk << '"';
  put(chunk.view());
  ++count;
}
