/*
 * Checks the byte stream that Serialize::Writer produces and Serialize::Reader consumes, on memory
 * devices and on a real file. written() runs a lambda against a writer and returns the bytes,
 * which are compared with literal bytes or handed to a reader. Reads must follow the order of the
 * writes, because plain fields carry no tag that would show a mismatch. Expected failures are
 * std::runtime_error with an exact message, checked by expectThrowsWith(). The last tests drive
 * the reader's buffering with a long pattern and lists of read sizes, and check where the device
 * stands afterwards.
 */
#include "app/foundation/serialize.h"

#include "app/foundation/variant.h"
#include "platform/core/file.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"
#include "tests/app/itemfixture.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies each float in the machine's own byte order; on a little-endian machine 1.f gives 00 00 80
// 3f.
Bytes floatBytes(std::initializer_list<float> values) {
  Bytes out;
  for(float f : values) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for(const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The device fills `out` directly, and both it and the writer end with this call, so the lambda
// must not keep the reference it is given.
template <class F>
Bytes written(F&& write) {
  Bytes              out;
  Tempest::MemWriter dev(out);
  Serialize::Writer  w(dev);
  write(w);
  return out;
}

// An exception of another type is not caught here and fails the calling test. A call that returns
// normally is reported by ADD_FAILURE, which lets the remaining cases run.
void expectThrowsWith(const std::function<void()>& fn, const char* message) {
  try {
    fn();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

struct VariantCase {
    const char* name;
    Variant     value;
    Bytes       bytes;
    // Empty means that `value` itself is expected, which also fits the row whose value is empty.
    Variant     readBack = {}; // what reading gives, when it is not `value`
};

TEST(Serialize, VariantsAndTextsHaveExactByteForms) {
  const ItemFixture::TestProject project({"images/a.png"});
  const ProjectItem              item = project.item("images/a.png");
  ASSERT_NE(item, ProjectItem());
  // The tag comes first, then the payload, integers with the low byte first: -2 is fe ff ff ff and
  // 0x01020304 is 04 03 02 01. An item is tag 8, a four-byte length and its text; "p:images/a.png"
  // has 2 + 12 = 14 characters.
  const VariantCase cases[] = {
      {"empty", Variant(), {0x00}},
      {"int32", Variant(int32_t(-2)), {0x02, 0xfe, 0xff, 0xff, 0xff}},
      {"float", Variant(1.f), cat({{0x04}, floatBytes({1.f})})},
      {"vec2", Variant(Vec2{1, 2}), cat({{0x05}, floatBytes({1, 2})})},
      {"vec3", Variant(Vec3{1, 2, 3}), cat({{0x06}, floatBytes({1, 2, 3})})},
      {"vec4", Variant(Vec4{1, 2, 3, 4}), cat({{0x07}, floatBytes({1, 2, 3, 4})})},
      {"stream byte", Variant::streamByte(0x7f), {0x01, 0x7f}},
      {"stream uint", Variant::streamUInt(0x01020304u), {0x03, 0x04, 0x03, 0x02, 0x01}},
      {"item", Variant(item), cat({{0x08, 14, 0, 0, 0}, text("p:images/a.png")})},
      // A bool has no tag of its own: it is a stream byte, 0 or 1.
      {"true", Variant(true), {0x01, 0x01}, Variant::streamByte(1)},
      {"false", Variant(false), {0x01, 0x00}, Variant::streamByte(0)},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written([&](Serialize::Writer& w) { w.writeVariant(c.value); }), c.bytes);

    Tempest::MemReader dev(c.bytes);
    Serialize::Reader  r(dev);
    // Starts as a float so that reading the empty variant has something to overwrite; otherwise a
    // reader that ignored tag 0 would pass.
    Variant            back(3.f);
    r.readVariant(back);
    const Variant& expected = c.readBack.isEmpty() ? c.value : c.readBack;
    EXPECT_EQ(back.operations(), expected.operations());
    EXPECT_EQ(back, expected);
    // A leftover byte would shift each later field in a longer stream.
    EXPECT_EQ(r.remaining(), 0u);
  }

  // Outside a variant, texts and items have no tag: just the four-byte length and the characters,
  // with no closing zero.
  EXPECT_EQ(written([](Serialize::Writer& w) { w.writeString("abc"); }), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(written([](Serialize::Writer& w) { w.writeString(""); }), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(written([&](Serialize::Writer& w) { w.writeItem(item); }), cat({{14, 0, 0, 0}, text("p:images/a.png")}));
}

TEST(Serialize, TextsItemsAndRecordsReadBack) {
  const ItemFixture::TestProject project({"images/b.png"});
  const ProjectItem              item = project.item("images/b.png");
  ASSERT_NE(item, ProjectItem());
  // 8 + 4 * 4 = 24 bytes without padding, so the memcmp below compares nothing but field values.
  struct Record {
      uint64_t a;
      float    b[4];
  };
  const Record rec = {0x1122334455667788ull, {1, 2, 3, 4}};

  const Bytes bytes = written([&](Serialize::Writer& w) {
    w.writeString("hello");
    w.writeItem(item);
    w.writeItem(ProjectItem());
    w.writePod24(rec);
  });

  Tempest::MemReader dev(bytes);
  Serialize::Reader  r(dev);
  EXPECT_EQ(r.version, 0);
  std::string s;
  r.readString(s);
  EXPECT_EQ(s, "hello");
  // `b` starts as a real item, so reading the null item has to replace it.
  ProjectItem a, b = item;
  r.readItem(a);
  r.readItem(b);
  EXPECT_EQ(a, item);
  EXPECT_EQ(b, ProjectItem());
  Record back = {};
  r.readPod24(back);
  EXPECT_EQ(std::memcmp(&back, &rec, sizeof(rec)), 0);
}

TEST(Serialize, UnknownReferencesReadAsTheNullItem) {
  const ItemFixture::TestProject project({"a.png"});
  // The first reference has an unknown project part, the second an unknown file in the known
  // project. Their lengths, 10 and 7, fit the single length byte set below.
  for(const char* ref : {"nope:a.png", "p:b.png"}) {
    const Bytes        bytes = cat({{8, uint8_t(std::strlen(ref)), 0, 0, 0}, text(ref)});
    Tempest::MemReader dev(bytes);
    Serialize::Reader  r(dev);
    Variant            v;
    r.readVariant(v);
    // Starts as a valid item, so the null result must come from tryGetItem. That call still
    // returns true, because the variant holds an item even though it is the null one.
    ProjectItem item = project.item("a.png");
    ASSERT_TRUE(v.tryGetItem(item)) << ref;
    EXPECT_EQ(item, ProjectItem()) << ref;
  }
}

TEST(Serialize, UnknownVariantTagsFail) {
  // 9 is one past the item tag, the highest in the table of byte forms. Four more bytes follow so
  // that the error comes from the tag and not from the end of the data.
  const Bytes        tag9 = {0x09, 0, 0, 0, 0};
  Tempest::MemReader in(tag9);
  Serialize::Reader  r(in);
  Variant            v;
  expectThrowsWith([&] { r.readVariant(v); }, "not supported Variant tid in serializator");
}

// The bytes depend on the index alone (byte 20 is 260, stored as 4), so each call gives the same
// picture.
Tempest::Pixmap smallImage() {
  Tempest::Pixmap img(3, 2, Tempest::Pixmap::Format::RGBA);
  auto*           p = static_cast<uint8_t*>(img.data());
  for(size_t i = 0; i < img.dataSize(); ++i)
    p[i] = uint8_t(i * 13);
  return img;
}

TEST(Serialize, AnImageIsOnePngAndReadingConsumesExactlyIt) {
  const Tempest::Pixmap img = smallImage();
  // Saving the image directly gives the bytes that writePixmap must start with: no length or tag
  // comes before them.
  Bytes                 png;
  {
    Tempest::MemWriter dev(png);
    img.save(dev, "png");
  }
  const Bytes bytes = written([&](Serialize::Writer& w) {
    w.writePixmap(img);
    // The text right behind the image shows whether readPixmap stops at the PNG's last byte;
    // reading further would swallow the text's length.
    w.writeString("after");
  });
  // std::equal takes png.size() bytes from `bytes`, so the test has to stop here if there are
  // fewer.
  ASSERT_GT(bytes.size(), png.size());
  EXPECT_TRUE(std::equal(png.begin(), png.end(), bytes.begin()));

  Tempest::MemReader dev(bytes);
  Serialize::Reader  r(dev);
  Tempest::Pixmap    back;
  r.readPixmap(back);
  EXPECT_TRUE(back == img);
  std::string s;
  r.readString(s);
  EXPECT_EQ(s, "after");
}

// Everything the stream carries, one after the other.
Bytes mixedFixture(const ProjectItem& item) {
  struct Record {
      uint32_t v[6];
  };
  const Record rec = {{1, 2, 3, 4, 5, 6}};
  return written([&](Serialize::Writer& w) {
    w.writeString("text");
    w.writeVariant(Variant(Vec3{1, 2, 3}));
    w.writeVariant(Variant(int32_t(9)));
    w.writeVariant(Variant(item));
    w.writeVariant(Variant());
    w.writePixmap(smallImage());
    w.writePod24(rec);
    w.writeItem(item);
  });
}

// Mirrors mixedFixture field by field, so a change to one needs the same change in the other. The
// four variants share one variable because the values are not checked here, just errors and the
// final position.
void readMixed(Tempest::IDevice& dev) {
  Serialize::Reader r(dev);
  std::string       s;
  Variant           v;
  Tempest::Pixmap   img;
  ProjectItem       item;
  uint32_t          rec[6];
  r.readString(s);
  r.readVariant(v);
  r.readVariant(v);
  r.readVariant(v);
  r.readVariant(v);
  r.readPixmap(img);
  // A record is stored as its bare 24 bytes, so a plain read does the work of readPod24.
  r.read(rec, sizeof(rec));
  r.readItem(item);
}

TEST(Serialize, EveryTruncationIsAReadError) {
  const ItemFixture::TestProject project({"images/c.png"});
  const ProjectItem              item  = project.item("images/c.png");
  const Bytes                    bytes = mixedFixture(item);
  {
    // The whole stream must read through first; this ties the failures below to the missing bytes
    // and not to a mismatch between writer and reader order.
    Tempest::MemReader whole(bytes);
    readMixed(whole);
    EXPECT_EQ(whole.remaining(), 0u);
  }
  // Cuts at each length from 0 to one byte short of the whole, so fields break at their start and
  // in their middle. The last field ends in item text, so even the final byte is needed.
  for(size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    Tempest::MemReader dev(bytes.data(), cut);
    expectThrowsWith([&] { readMixed(dev); }, "unable to read file");
  }
}

TEST(Serialize, LengthsBeyondTheDataFailWithoutAllocating) {
  // Both lengths promise far more than follows: 0xffffffff with one byte of text, and 0x7fffffff,
  // big-endian as PNG has it, for a chunk without data.
  const Bytes cases[] = {
      {0xff, 0xff, 0xff, 0xff, 'a'},                                                                // text of 4 GiB
      cat({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, {0x7f, 0xff, 0xff, 0xff}, text("IHDR")}), // PNG chunk
  };
  for(const Bytes& c : cases) {
    Tempest::MemReader dev(c);
    Serialize::Reader  r(dev);
    std::string        s;
    Tempest::Pixmap    img;
    // The first byte picks the read method. A failed huge allocation would throw std::bad_alloc or
    // std::length_error, neither of them a std::runtime_error, so it would escape the helper and
    // fail the test.
    expectThrowsWith([&] { c[0] == 0xff ? r.readString(s) : r.readPixmap(img); }, "unable to read file");
  }
}

// Accepts a fixed number of bytes, then refuses.
class ShortDevice final : public Tempest::ODevice {
  public:
    explicit ShortDevice(size_t capacity) : capacity(capacity) {}
    // With capacity 3, a write of 4 returns 3 and the next one returns 0. `used` cannot pass
    // `capacity`, so the unsigned subtraction does not wrap.
    size_t write(const void*, size_t count) override {
      const size_t n = std::min(count, capacity - used);
      used += n;
      return n;
    }
    bool   flush() override { return true; }
    size_t capacity, used = 0;
};

TEST(Serialize, ShortWritesFail) {
  const std::function<void(Serialize::Writer&)> writes[] = {
      [](Serialize::Writer& w) { w.writeString("abcdef"); },
      [](Serialize::Writer& w) {
        w.writeVariant(Variant(Vec4{1, 2, 3, 4}));
      },
      [](Serialize::Writer& w) { w.writePixmap(smallImage()); },
  };
  for(const auto& write : writes) {
    // Three bytes are too few for each of the writes: the text needs 4 + 6 = 10 and the vector 1 +
    // 16 = 17.
    ShortDevice       dev(3);
    Serialize::Writer w(dev);
    expectThrowsWith([&] { write(w); }, "unable to write file");
  }
}

}

namespace {

// 150,000 bytes in which every offset has its own short pattern.
Bytes patternBytes() {
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts each repetition. Offset 0 holds 0,
  // while offset 256 holds (1792 + 1) mod 256 = 1, so data taken from the wrong place shows up.
  Bytes out(150000);
  for(size_t i = 0; i < out.size(); ++i)
    out[i] = uint8_t(i * 7 + i / 251);
  return out;
}

// Reads `sizes` in turn, the 1- and 4-byte ones through the field readers; returns the bytes.
Bytes readPlan(Serialize::Reader& r, const std::vector<size_t>& sizes) {
  Bytes out;
  for(const size_t n : sizes) {
    const size_t at = out.size();
    out.resize(at + n);
    if(n == 1) {
      out[at] = r.readU8();
    } else if(n == 4) {
      // Copying the number back in host order restores the stream's bytes on a little-endian
      // machine.
      const uint32_t v = r.readU32();
      std::memcpy(out.data() + at, &v, 4);
    } else {
      r.read(out.data() + at, n);
    }
  }
  return out;
}

// The round brackets matter: braces would make a list of the two numbers.
std::vector<size_t> repeated(size_t size, size_t times) { return std::vector<size_t>(times, size); }

std::vector<size_t> joined(std::initializer_list<std::vector<size_t>> parts) {
  std::vector<size_t> out;
  for(const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

}

// The reader takes more from its device than it hands out; when it ends, the device must
// stand right after the last byte read, whether it is memory or a file.
TEST(Serialize, ReadingAheadLeavesTheDeviceAfterTheLastFieldRead) {
  const Bytes   bytes = patternBytes();
  const TempDir dir;
  const auto    path = dir.write("pattern.bin", std::string(bytes.begin(), bytes.end()));

  // The plans take from 0 to 150000 bytes; the last adds up to 5 + 149000 + 995, the whole
  // pattern, and so leaves no next byte to look at.
  const struct {
      const char*         what;
      std::vector<size_t> sizes;
  } plans[] = {
      {"nothing", {}},
      {"one byte", {1}},
      {"small fields", {1, 4, 2, 7, 4}},
      {"a large read after small ones", {1, 4, 40000, 4}},
      {"small fields across the read-ahead's end", repeated(4, 20000)},
      {"a read across the read-ahead's end", {30000, 30000, 10000, 3}},
      {"everything", joined({{1, 4}, repeated(1000, 149), {995}})},
  };
  for(const auto& plan : plans) {
    size_t total = 0;
    for(const size_t n : plan.sizes)
      total += n;
    ASSERT_LE(total, bytes.size()) << plan.what;
    const Bytes expected(bytes.begin(), bytes.begin() + ptrdiff_t(total));

    Tempest::MemReader mem(bytes);
    Tempest::RFile     file(path);
    // The casts give both pointers one type, which the braced list needs.
    for(Tempest::IDevice* dev : {static_cast<Tempest::IDevice*>(&mem), static_cast<Tempest::IDevice*>(&file)}) {
      SCOPED_TRACE(std::string(plan.what) + (dev == &mem ? " from memory" : " from a file"));
      {
        // The reader must end with this block before the device is examined, since its end is what
        // puts the device at the right place.
        Serialize::Reader r(*dev);
        EXPECT_EQ(readPlan(r, plan.sizes), expected);
        EXPECT_EQ(r.remaining(), bytes.size() - total);
      }
      EXPECT_EQ(dev->remaining(), bytes.size() - total);
      if(total < bytes.size()) {
        uint8_t next = 0;
        // Reading the next byte checks the actual position, not just the count that the device
        // reports.
        ASSERT_EQ(dev->read(&next, 1), 1u);
        EXPECT_EQ(next, bytes[total]);
      }
    }
  }
}

TEST(Serialize, AShortStreamFailsWhereverTheReadAheadEnds) {
  const Bytes bytes = patternBytes();
  // Each length ends inside a read. With 9 bytes the third field finds one byte; 65000 leaves 5000
  // for a read of 10000; 70001 leaves one byte after 17500 fields of four.
  const struct {
      const char*         what;
      size_t              length;
      std::vector<size_t> sizes;
  } cases[] = {
      {"a field past the end", 9, {4, 4, 4}},
      {"a large read past the end", 50000, {1, 50000}},
      {"a buffered read past the end", 65000, {30000, 30000, 10000}},
      {"small fields past the end", 70001, repeated(4, 17501)},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tempest::MemReader dev(bytes.data(), c.length);
    Serialize::Reader  r(dev);
    expectThrowsWith([&] { readPlan(r, c.sizes); }, "unable to read file");
  }
}
