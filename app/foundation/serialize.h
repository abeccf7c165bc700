#pragma once

#include "app/foundation/projectitem.h"
#include "platform/core/iodevice.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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
    // Reads ahead of the fields it hands out; whatever it took from `device` and did not hand
    // out goes back to it when the reader ends, so the device then stands right after the
    // last field read.
    explicit Reader(Tempest::IDevice& device) : dev(device) {}
    Reader(const Reader&)            = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Bytes left to read: those read ahead and those still in the device.
    size_t remaining() const { return size_t(end - cur) + dev.remaining(); }

    // Format version of the file being read; the document reader stores it after the header.
    uint16_t version = 0;

    // Reads exactly `count` bytes or throws "unable to read file".
    void read(void* dest, size_t count) {
      if(count <= size_t(end - cur)) {
        if(count != 0)
          std::memcpy(dest, cur, count);
        cur += count;
        return;
      }
      readSlow(dest, count);
    }
    uint8_t readU8() {
      if(cur != end)
        return *cur++;
      uint8_t v = 0;
      readSlow(&v, 1);
      return v;
    }
    uint16_t readU16() { return readNative<uint16_t>(); }
    uint32_t readU32() { return readNative<uint32_t>(); }
    float    readF32() { return std::bit_cast<float>(readU32()); }

    template <class T>
    void readPod24(T& record) {
      static_assert(sizeof(T) == 24 && std::is_trivially_copyable_v<T>);
      read(&record, sizeof(T));
    }

    void readString(std::string& text);
    // Exactly one PNG image; whatever follows it stays in the stream.
    void readPixmap(Tempest::Pixmap& image);
    // An item reference, resolved through the workspace; the null item when nothing matches.
    void readItem(ProjectItem& item) {
      // Most references in a document are empty: no text, no lookup.
      if(end - cur >= 4 && (cur[0] | cur[1] | cur[2] | cur[3]) == 0) {
        cur += 4;
        item = ProjectItem();
        return;
      }
      readReference(item);
    }
    void readVariant(Variant& value);

  private:
    static constexpr size_t ReadAhead = 64 * 1024;

    // The stream is little-endian, as the machine is.
    template <class T>
    T readNative() {
      static_assert(std::endian::native == std::endian::little);
      T v;
      if(sizeof(T) <= size_t(end - cur)) {
        std::memcpy(&v, cur, sizeof(T));
        cur += sizeof(T);
      } else {
        readSlow(&v, sizeof(T));
      }
      return v;
    }
    // Serves what the read-ahead holds, then reads large requests straight from the device
    // and refills the read-ahead for small ones.
    void readSlow(void* dest, size_t count);
    void readReference(ProjectItem& item);
    // Fails before anything is allocated when the stream cannot hold `count` more bytes.
    void requireRemaining(uint64_t count) const;

    Tempest::IDevice&          dev;
    std::unique_ptr<uint8_t[]> ahead;
    const uint8_t*             cur = nullptr; // next byte of the read-ahead
    const uint8_t*             end = nullptr; // end of what the read-ahead holds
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
