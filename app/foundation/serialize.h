#pragma once

#include "platform/core/iodevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class ProjectItem;
class Variant;

namespace Tempest {
class Pixmap;
}

// Little-endian stream forms of the composite values of the binary paint-mesh file: texts,
// item references, PNG images, variants and one 24-byte record. The file's own integers
// and arrays go through the same device with the same byte order.
namespace Serialize {

class Reader {
  public:
    explicit Reader(Tempest::IDevice& device) : dev(device) {}

    Tempest::IDevice& device() { return dev; }

    // Format version of the file being read; the document reader stores it after the header.
    uint16_t version = 0;

    // Reads exactly `count` bytes or throws "unable to read file".
    void     read(void* dest, size_t count);
    uint8_t  readU8();
    uint16_t readU16();
    uint32_t readU32();
    float    readF32();

    template <class T>
    void readPod24(T& record) {
      static_assert(sizeof(T) == 24 && std::is_trivially_copyable_v<T>);
      read(&record, sizeof(T));
    }

    void readString(std::string& text);
    // Exactly one PNG image; whatever follows it stays in the stream.
    void readPixmap(Tempest::Pixmap& image);
    // An item reference, resolved through the workspace; the null item when nothing matches.
    void readItem(ProjectItem& item);
    void readVariant(Variant& value);

  private:
    // Fails before anything is allocated when the stream cannot hold `count` more bytes.
    void requireRemaining(uint64_t count) const;

    Tempest::IDevice& dev;
};

class Writer {
  public:
    explicit Writer(Tempest::ODevice& device) : dev(device) {}

    Tempest::ODevice& device() { return dev; }

    // Writes all `count` bytes or throws "unable to write file".
    void write(const void* src, size_t count);
    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeF32(float v);

    template <class T>
    void writePod24(const T& record) {
      static_assert(sizeof(T) == 24 && std::is_trivially_copyable_v<T>);
      write(&record, sizeof(T));
    }

    void writeString(std::string_view text);
    void writePixmap(const Tempest::Pixmap& image);
    void writeItem(const ProjectItem& item);
    // A bool is written as a stream byte (tag 1, then 0 or 1) and reads back as one. Throws
    // "not supported Variant tid in serializator", before writing anything, for a kind the
    // stream has no tag for.
    void writeVariant(const Variant& value);

  private:
    Tempest::ODevice& dev;
};

}
