/*
 * Turns texts, item references, images and variants into bytes and back, with each Writer method
 * laid out so that its Reader counterpart consumes exactly the same fields. Reading goes through a
 * buffer that small requests drain and refill, while large ones bypass it; writing goes straight
 * to the device. Variable-length values carry their length in front, except images, whose end is
 * found from the PNG chunks themselves. A variant is one tag byte followed by its payload. Short
 * reads, short writes and unknown tags throw, so a caller that gets a value back has all its
 * bytes.
 */
#include "app/foundation/serialize.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/projectitem.h"
#include "app/foundation/variant.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Serialize {

namespace {

// readPod24 and writePod24 copy whole records as raw memory, so on a big-endian machine their
// fields would no longer match what writeU32 produces byte by byte.
static_assert(std::endian::native == std::endian::little, "the stream's records are written as they lie in memory");

[[noreturn]] void readFailed() { throw std::runtime_error("unable to read file"); }
[[noreturn]] void writeFailed() { throw std::runtime_error("unable to write file"); }
[[noreturn]] void unsupportedVariant() { throw std::runtime_error("not supported Variant tid in serializator"); }

// These numbers are stored in files: renumbering one makes existing streams decode as another
// kind. A new kind needs a new number and a branch in both readVariant and writeVariant.
enum Tag : uint8_t {
  Empty      = 0,
  StreamByte = 1,
  Int        = 2,
  StreamUInt = 3,
  Float      = 4,
  Vec2Tag    = 5,
  Vec3Tag    = 6,
  Vec4Tag    = 7,
  Item       = 8,
};

constexpr std::array<uint8_t, 8> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores chunk lengths most significant byte first, unlike the rest of the stream: bytes 00 00
// 01 02 give 258.
uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}

// Also runs when a read throws. With 65536 bytes read ahead and 10 handed out, 65526 go back to
// the device.
Reader::~Reader() {
  if(cur != end)
    dev.unget(size_t(end - cur));
}

void Reader::requireRemaining(uint64_t count) const {
  if(count > remaining())
    readFailed();
}

void Reader::readSlow(void* dest, size_t count) {
  auto         out      = static_cast<uint8_t*>(dest);
  const size_t buffered = size_t(end - cur);
  if(buffered != 0)
    std::memcpy(out, cur, buffered);
  // Emptied before the device is touched: if the read below throws, the destructor must not give
  // back bytes already copied out.
  cur = end;
  out += buffered;
  count -= buffered;
  // With 100 bytes buffered, a request for 40000 copies those 100 and reads the other 39900
  // directly, since that is at least 32768. The read-ahead then stays empty.
  if(count >= ReadAhead / 2) {
    if(dev.read(out, count) != count)
      readFailed();
    return;
  }
  if(ahead == nullptr)
    ahead = std::make_unique_for_overwrite<uint8_t[]>(ReadAhead);
  // The rest is below half the buffer, so one refill can always cover it. Asking for no more than
  // the device has left lets the last refill be shorter.
  const size_t got = dev.read(ahead.get(), std::min(ReadAhead, dev.remaining()));
  cur              = ahead.get();
  end              = cur + got;
  if(got < count)
    readFailed();
  std::memcpy(out, cur, count);
  cur += count;
}

void Reader::readString(std::string& text) {
  const uint32_t n = readU32();
  requireRemaining(n);
  text.resize(n);
  read(text.data(), n);
}

void Reader::readPixmap(Tempest::Pixmap& image) {
  // Walk the PNG's chunks to find its end, checking every chunk length against the bytes
  // left, so a truncated or corrupt stream fails here instead of allocating what its
  // header claims; the decoder then sees exactly one image.
  std::vector<uint8_t> png(PngSignature.size());
  read(png.data(), png.size());
  if(!std::equal(PngSignature.begin(), PngSignature.end(), png.begin())) {
    // Not a PNG: let the decoder report what it is.
    Tempest::MemReader bytes(png);
    image = Tempest::Pixmap(bytes);
    return;
  }
  for(;;) {
    uint8_t head[8];
    read(head, sizeof(head));
    const uint32_t length = bigEndian32(head);
    // Widened to 64 bits first: a length of 0xFFFFFFFF plus 4 would wrap to 3 in 32 bits and pass
    // the check below.
    const uint64_t body   = uint64_t(length) + 4; // data and CRC
    requireRemaining(body);
    // An offset rather than a pointer, because the resize may move the storage. For a first chunk
    // with length 13, the vector grows from 8 to 8 + 8 + 17 = 33 bytes.
    const size_t at = png.size();
    png.resize(at + sizeof(head) + body);
    std::memcpy(png.data() + at, head, sizeof(head));
    read(png.data() + at + sizeof(head), size_t(body));
    // Tested after the chunk has been appended, so the decoder also gets the end chunk and its
    // CRC.
    if(std::memcmp(head + 4, "IEND", 4) == 0)
      break;
  }
  Tempest::MemReader bytes(png);
  image = Tempest::Pixmap(bytes);
}

void Reader::readReference(ProjectItem& item) {
  std::string reference;
  readString(reference);
  const ItemRegistry* ws = ItemRegistry::instance();
  // The text is consumed even without a registry, so the next field still starts at the right
  // byte.
  item                   = reference.empty() || ws == nullptr ? ProjectItem() : ws->resolveReference(reference);
}

void Reader::readVariant(Variant& value) {
  const uint8_t tag = readU8();
  switch(tag) {
  case Empty:
    value.reset();
    return;
  case StreamByte:
    value = Variant::streamByte(readU8());
    return;
  case Int:
    value = Variant(int32_t(readU32()));
    return;
  case StreamUInt:
    value = Variant::streamUInt(readU32());
    return;
  case Float:
    value = Variant(readF32());
    return;
  case Vec2Tag: {
    Vec2 v;
    v.x   = readF32();
    v.y   = readF32();
    value = Variant(v);
    return;
  }
  case Vec3Tag: {
    Vec3 v;
    v.x   = readF32();
    v.y   = readF32();
    v.z   = readF32();
    value = Variant(v);
    return;
  }
  case Vec4Tag: {
    Vec4 v;
    v.x   = readF32();
    v.y   = readF32();
    v.z   = readF32();
    v.w   = readF32();
    value = Variant(v);
    return;
  }
  case Item: {
    ProjectItem item;
    readItem(item);
    value = Variant(item);
    return;
  }
  default:
    unsupportedVariant();
  }
}

void Writer::write(const void* src, size_t count) {
  if(count == 0)
    return;
  if(dev.write(src, count) != count)
    writeFailed();
}

void Writer::writeU8(uint8_t v) { write(&v, 1); }

void Writer::writeU16(uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  write(b, 2);
}

void Writer::writeU32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  write(b, 4);
}

void Writer::writeF32(float v) { writeU32(std::bit_cast<uint32_t>(v)); }

void Writer::writeString(std::string_view text) {
  // The length prefix has 32 bits; a longer text is refused before any byte goes out. "abc"
  // becomes 03 00 00 00 followed by its three bytes.
  if(text.size() > UINT32_MAX)
    writeFailed();
  writeU32(uint32_t(text.size()));
  write(text.data(), text.size());
}

void Writer::writePixmap(const Tempest::Pixmap& image) {
  // Encode first so that a short write of the device is reported like every other one.
  std::vector<uint8_t> png;
  Tempest::MemWriter   out(png);
  image.save(out, "png");
  write(png.data(), png.size());
}

void Writer::writeItem(const ProjectItem& item) { writeString(item.reference()); }

void Writer::writeVariant(const Variant& value) {
  const Variant::Operations* kind = value.operations();
  if(kind == nullptr) {
    writeU8(Empty);
    return;
  }
  if(uint8_t b = 0; value.tryGetStreamByte(b)) {
    writeU8(StreamByte);
    writeU8(b);
  } else if(const bool* on = value.getBool()) {
    // The stream has no tag of its own for bools: one byte, read back as a byte that the
    // document turns into the kind it expects.
    writeU8(StreamByte);
    writeU8(*on ? 1 : 0);
  } else if(const int32_t* i = value.getInt()) {
    writeU8(Int);
    writeU32(uint32_t(*i));
  } else if(uint32_t u = 0; value.tryGetStreamUInt(u)) {
    writeU8(StreamUInt);
    writeU32(u);
  } else if(const float* f = value.getFloat()) {
    writeU8(Float);
    writeF32(*f);
  } else if(const Vec2* v2 = value.getVec2()) {
    writeU8(Vec2Tag);
    writeF32(v2->x);
    writeF32(v2->y);
  } else if(const Vec3* v3 = value.getVec3()) {
    writeU8(Vec3Tag);
    writeF32(v3->x);
    writeF32(v3->y);
    writeF32(v3->z);
  } else if(const Vec4* v4 = value.getVec4()) {
    writeU8(Vec4Tag);
    writeF32(v4->x);
    writeF32(v4->y);
    writeF32(v4->z);
    writeF32(v4->w);
  } else if(const ProjectItem* item = value.getItem()) {
    // Built before the tag is written, so an exception here leaves no tag without its payload.
    const std::string reference = item->reference();
    writeU8(Item);
    writeString(reference);
  } else {
    unsupportedVariant();
  }
}

}
