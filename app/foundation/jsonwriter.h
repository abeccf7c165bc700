#pragma once

#include "platform/core/iodevice.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

// Streams one pretty-printed JSON document to an output device as values are added.
// Each writer is one open scope (object or array); nested scopes are writers of their own,
// returned by object() and array(), and a scope closes when its writer is destroyed. A
// nested writer must be destroyed before the next item is added to its parent.
//
// Layout: every item on its own line, indented by one blank per nesting level; scalars and
// strings follow their key without a blank ("key":1), nested scopes with one ("key": {).
// No line feed follows the document's final brace.
//
// Nothing is allocated: every piece is formatted in small stack buffers and written at
// once, and numbers are formatted without the C library's locale-dependent printf. The
// crash-report writer relies on this inside its signal handler.
//
// In an array scope keys are ignored; callers pass "".
class JsonWriter {
  public:
    // Opens the document's top-level object.
    explicit JsonWriter(Tempest::ODevice& out);
    JsonWriter(const JsonWriter&)            = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter();

    // Key and formatted value of one scalar item are cut together at this many bytes;
    // the key prefix of strings and nested scopes likewise.
    static constexpr size_t MaxItemText = 255;

    JsonWriter object(const char* key);
    // Key given as text and length (read up to its first NUL).
    JsonWriter object(const char* key, size_t keyLength);
    JsonWriter array(const char* key);

    void writeNull(const char* key);
    void writeBool(const char* key, bool value);
    void writeInt(const char* key, int32_t value);
    void writeUInt(const char* key, uint32_t value);
    void writeUInt64(const char* key, uint64_t value);
    // Nine significant digits of the value; NaN is written as 0 and infinities as the largest
    // finite float of their sign, since the JSON text has no spelling for them and an
    // unreadable file would be replaced by defaults on the next save.
    void writeFloat(const char* key, float value);
    void writeVec2(const char* key, float x, float y);
    void writeVec3(const char* key, float x, float y, float z);
    void writeVec4(const char* key, float x, float y, float z, float w);
    // A nested array with one number per line.
    void writeFloatList(const char* key, std::span<const float> values);
    // The text up to its first NUL, quoted and escaped; not cut.
    void writeString(const char* key, std::string_view text);

  private:
    enum Kind : uint8_t {
      Object = 1,
      Array  = 2,
    };

    JsonWriter(Tempest::ODevice& out, Kind kind, uint64_t depth);

    void       put(std::string_view text);
    void       putBlanks(uint64_t n);
    void       beginItem();
    void       writeScalar(const char* key, std::string_view value);
    void       writeVector(const char* key, std::initializer_list<float> components);
    JsonWriter openScope(const char* key, size_t keyLength, Kind kind);

    Tempest::ODevice* out;
    Kind              kind;
    uint64_t          depth;
    uint64_t          count = 0;
};
