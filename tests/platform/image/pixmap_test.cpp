/*
 * Exercises reading and writing of PNG, TGA, JPEG and Radiance HDR images through memory streams
 * and files. Most tests encode generated pixels or assemble a file byte by byte, decode it from a
 * MemReader, and compare pixels, format or the bytes left in the stream. Files that encode() does
 * not give come from writeRawPng(), from the hand-built HDR and TGA helpers, or from patching an
 * encoded file at an offset found by walking its chunks or segments. Refused input goes through
 * expectImageError(), which checks the error category as well as the code. The tests share these
 * helpers but no state, so their order does not matter.
 */
#include "platform/core/errors.h"
#include "platform/core/file.h"
#include "platform/image/pixmap.h"
#include "tests/allocationmeter.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace Tempest;
using Format = Pixmap::Format;
namespace fs = std::filesystem;

namespace {

// Deterministic, non-repeating content so that a swapped row, channel or byte shows.
Pixmap pattern(uint32_t w, uint32_t h, Format f) {
  Pixmap   p(w, h, f);
  auto     d     = static_cast<uint8_t*>(p.data());
  // The seed depends on size and format, so pictures of different shapes get different content,
  // while the same arguments give the same pixels again. Tests rely on that when they call
  // pattern() a second time for the expected picture.
  uint32_t state = 0x12345678u ^ (w * 31 + h * 7 + uint32_t(f));
  for(size_t i = 0; i < p.dataSize(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a generator modulo 2^32 repeat after very
    // short periods.
    d[i]  = uint8_t(state >> 24);
  }
  return p;
}

// With a null ext the choice of format is left to save(); the PNG tests depend on that default
// being PNG.
std::vector<uint8_t> encode(const Pixmap& p, const char* ext = nullptr) {
  std::vector<uint8_t> out;
  MemWriter            w(out);
  p.save(w, ext);
  return out;
}

// Passes only if fn throws a std::system_error with the expected category and code. An exception
// of another type is not caught here and reaches gtest, which fails the test.
void expectImageError(const std::function<void()>& fn, SystemErrc code = SystemErrc::InvalidArgument) {
  try {
    fn();
    ADD_FAILURE() << "no exception";
  } catch(const std::system_error& e) {
    // Error categories are compared by address, because identity is what makes two of them equal.
    // The numeric code alone could match an error from another category.
    EXPECT_EQ(&e.code().category(), &SystemErrCategory::instance()) << e.what();
    EXPECT_EQ(e.code().value(), int(code)) << e.what();
  }
}

// Writes a PNG with libpng directly, for the colour types and options our own writer never
// produces (palettes, low bit depths, transparency keys, interlacing, chunks after the pixels).
struct PngSpec {
    uint32_t               w = 0, h = 0;
    int                    colorType = PNG_COLOR_TYPE_RGB;
    int                    depth     = 8;
    bool                   interlace = false;
    std::vector<png_color> palette;
    // One alpha per palette entry, in palette order. It may be shorter than the palette, and PNG
    // treats the entries left over as opaque.
    std::vector<uint8_t>   paletteAlpha;
    // Selects whether colorKey is written. A separate flag is needed because an all-zero key is
    // itself a valid colour.
    bool                   hasColorKey     = false;
    png_color_16           colorKey        = {};
    bool                   textAfterPixels = false;
    std::vector<uint8_t>   packedRows; // rows as libpng expects them, big-endian 16-bit
};

// Write callback for libpng: the io pointer is the output vector given to png_set_write_fn, and
// each call appends to its end.
void appendBytes(png_structp png, png_bytep data, size_t n) {
  auto out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> writeRawPng(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp          png  = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop            info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendBytes, nullptr);
  // The header, palette and transparency all have to be set before png_write_info, which writes
  // the chunks that precede the pixels.
  png_set_IHDR(png, info, s.w, s.h, s.depth, s.colorType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if(!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if(!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  // A tRNS chunk has two forms: alpha values for palette entries, or for grey and RGB images a
  // single colour that counts as transparent. This is the second.
  if(s.hasColorKey)
    png_set_tRNS(png, info, nullptr, 0, &s.colorKey);
  png_write_info(png, info);
  // libpng works out the row size from the bit depth and rounds up to whole bytes: 10 pixels at 1
  // bit take 2 bytes. packedRows must hold h rows of this size.
  const size_t           stride = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(s.h);
  for(uint32_t y = 0; y < s.h; ++y)
    rows[y] = const_cast<png_bytep>(s.packedRows.data() + y * stride);
  // The whole picture is passed at once so that libpng can make the seven Adam7 passes over it
  // itself when interlacing is on.
  png_write_image(png, rows.data());
  // The text is attached only after png_write_info has run, so png_write_end writes it behind the
  // pixel data. Set earlier, it would land in front of them and the case would test nothing new.
  if(s.textAfterPixels) {
    png_text text    = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key         = const_cast<char*>("Comment");
    text.text        = const_cast<char*>("written after the image data");
    png_set_text(png, info, &text, 1);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Pixmap pixmapOf(uint32_t w, uint32_t h, Format f, std::vector<uint8_t> bytes) {
  Pixmap p(w, h, f);
  // A literal of the wrong length fails the test here, and the copy below is limited to the
  // smaller size so that it cannot overrun either buffer.
  EXPECT_EQ(bytes.size(), p.dataSize());
  std::memcpy(p.data(), bytes.data(), std::min(bytes.size(), p.dataSize()));
  return p;
}

// Offset of the first byte of the chunk with the given type, or npos.
size_t findChunk(const std::vector<uint8_t>& png, const char* type) {
  // Chunks start after the 8-byte PNG signature.
  size_t pos = 8;
  while(pos + 8 <= png.size()) {
    const uint32_t len =
        uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    // The position returned is that of the length field, so callers find the type at +4 and the
    // data at +8.
    if(std::memcmp(&png[pos + 4], type, 4) == 0)
      return pos;
    // Besides its data a chunk has 12 bytes: length, type and CRC, 4 each. IHDR starts at 8 and
    // holds 13 bytes, so the next chunk starts at 8 + 12 + 13 = 33.
    pos += 12 + len;
  }
  return std::string::npos;
}

void putBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// A valid PNG whose header claims another size (CRC fixed up), with the pixels of the original.
std::vector<uint8_t> withClaimedSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
  const size_t ihdr = findChunk(png, "IHDR");
  putBe32(&png[ihdr + 8], w);
  putBe32(&png[ihdr + 12], h);
  // A chunk's CRC covers the type and the data but not the length, hence 4 + 13 bytes from the
  // type on. With a stale CRC the file would be refused for its checksum and the claimed size
  // would not be tested.
  const uint32_t crc = uint32_t(crc32(0, &png[ihdr + 4], 4 + 13));
  putBe32(&png[ihdr + 8 + 13], crc);
  return png;
}

}

TEST(Pixmap, FormatValuesAndLayout) {
  struct Case {
      Format   f;
      int      value;
      uint32_t components, bytesPerComponent;
  };
  // The numeric values are pinned too, so reordering the enumeration fails here. formatOf() has to
  // be the inverse of the two layout queries for every row.
  const Case cases[] = {
      {Format::R, 0, 1, 1},    {Format::RG, 1, 2, 1},    {Format::RGB, 2, 3, 1},     {Format::RGBA, 3, 4, 1},
      {Format::R16, 4, 1, 2},  {Format::RG16, 5, 2, 2},  {Format::RGB16, 6, 3, 2},   {Format::RGBA16, 7, 4, 2},
      {Format::R32F, 8, 1, 4}, {Format::RG32F, 9, 2, 4}, {Format::RGB32F, 10, 3, 4}, {Format::RGBA32F, 11, 4, 4},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(int(c.f), c.value);
    EXPECT_EQ(Pixmap::componentCount(c.f), c.components);
    EXPECT_EQ(Pixmap::bytesPerComponent(c.f), c.bytesPerComponent);
    EXPECT_EQ(Pixmap::formatOf(c.components, c.bytesPerComponent), c.f);
    Pixmap p(3, 2, c.f);
    // 3 x 2 pixels without row padding: RGB16, for example, takes 6 * 3 * 2 = 36 bytes.
    EXPECT_EQ(p.dataSize(), 6u * c.components * c.bytesPerComponent);
    EXPECT_FALSE(p.isEmpty());
    const auto d = static_cast<const uint8_t*>(p.data());
    EXPECT_TRUE(std::all_of(d, d + p.dataSize(), [](uint8_t b) { return b == 0; }));
  }
  EXPECT_TRUE(Pixmap().isEmpty());
  EXPECT_TRUE(Pixmap(0, 5, Format::RGBA).isEmpty());
}

TEST(Pixmap, SizeLimitsAreCheckedBeforeAllocating) {
  expectImageError([] { Pixmap(Pixmap::MaxSide + 1, 1, Format::R); });
  // A side of MaxSide is accepted on its own, as the last check shows with a single row. Here the
  // product of the two is what must be refused.
  expectImageError([] { Pixmap(Pixmap::MaxSide, Pixmap::MaxSide, Format::RGBA16); });
  EXPECT_TRUE(Pixmap::fitsLimits(Pixmap::MaxSide, 1, Format::RGBA32F));
}

// Every PNG layout our writer produces reads back bit-exactly from a stream, and the reader
// stops right after the image: the bytes that follow it stay for the next reader.
TEST(Pixmap, PngRoundTripThroughStreamLeavesFollowingBytes) {
  // The float formats are left out because saving them as PNG converts them to 16 bits, so they do
  // not come back unchanged.
  const Format                        formats[] = {Format::R,   Format::RG,   Format::RGB,   Format::RGBA,
                                                   Format::R16, Format::RG16, Format::RGB16, Format::RGBA16};
  const std::pair<uint32_t, uint32_t> sizes[]   = {{1, 1}, {7, 3}, {64, 33}};
  for(Format f : formats)
    for(auto [w, h] : sizes) {
      SCOPED_TRACE(testing::Message() << "format " << int(f) << " size " << w << "x" << h);
      const Pixmap         src   = pattern(w, h, f);
      std::vector<uint8_t> bytes = encode(src);
      bytes.insert(bytes.end(), {'T', 'A', 'I', 'L'});

      MemReader    in(bytes);
      const Pixmap back(in);
      EXPECT_EQ(back.format(), f);
      EXPECT_EQ(back.w(), w);
      EXPECT_EQ(back.h(), h);
      EXPECT_TRUE(back == src);
      // Stops the test if the count is wrong, since the read below needs exactly these four bytes.
      ASSERT_EQ(in.remaining(), 4u);
      char tail[4];
      in.read(tail, 4);
      EXPECT_EQ(std::string(tail, 4), "TAIL");
    }
}

TEST(Pixmap, TwoPngsInOneStreamReadOneAfterTheOther) {
  const Pixmap         a = pattern(5, 4, Format::RGBA), b = pattern(3, 9, Format::R16);
  std::vector<uint8_t> bytes  = encode(a);
  const auto           second = encode(b);
  bytes.insert(bytes.end(), second.begin(), second.end());

  MemReader in(bytes);
  // Both temporaries read from the same stream, so the second one decodes only if the first
  // consumed exactly its own bytes. The pictures differ in size and format, so anything carried
  // over would show.
  EXPECT_TRUE(Pixmap(in) == a);
  EXPECT_TRUE(Pixmap(in) == b);
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(Pixmap, SixteenBitSamplesAreNativeOrderInMemoryAndBigEndianInTheFile) {
  Pixmap   p(1, 1, Format::R16);
  uint16_t v = 0x1234;
  std::memcpy(p.data(), &v, 2);
  const auto   png  = encode(p);
  const size_t idat = findChunk(png, "IDAT");
  ASSERT_NE(idat, std::string::npos);
  // Decompress the one scanline: filter byte, then the sample in PNG (big-endian) order.
  uint8_t        raw[3] = {};
  // The filter byte in raw[0] is not checked: with no pixel to the left and no row above, every
  // PNG filter leaves the sample bytes as they are.
  uLongf         rawLen = sizeof(raw);
  const uint32_t len =
      uint32_t(png[idat]) << 24 | uint32_t(png[idat + 1]) << 16 | uint32_t(png[idat + 2]) << 8 | png[idat + 3];
  // uncompress() needs the complete zlib stream, so this relies on the writer putting it all into
  // the first IDAT chunk, as it must for a single pixel.
  ASSERT_EQ(uncompress(raw, &rawLen, &png[idat + 8], len), Z_OK);
  EXPECT_EQ(raw[1], 0x12);
  EXPECT_EQ(raw[2], 0x34);
}

TEST(Pixmap, SaveToFileAndLoadByPath) {
  TempDir      d;
  const Pixmap src  = pattern(17, 5, Format::RGB16);
  const auto   path = (d.path() / "image.png").string();
  src.save(path);
  EXPECT_TRUE(Pixmap(path) == src);
  // The format name wins over the file name.
  const auto tga = (d.path() / "really-a-tga.png").string();
  pattern(4, 4, Format::RGBA).save(tga, "TGA");
  EXPECT_TRUE(Pixmap(tga) == pattern(4, 4, Format::RGBA));
}

TEST(Pixmap, LoadMissingFileThrowsUnableToOpen) {
  expectImageError([] { Pixmap("/nonexistent/zorva/image.png"); }, SystemErrc::UnableToOpenFile);
}

// PNG variants that real files use and our writer does not produce are expanded to the
// plain 8- or 16-bit formats.
TEST(Pixmap, PngVariantsAreExpanded) {
  struct Case {
      const char* name;
      PngSpec     spec;
      Pixmap      expected;
  };
  std::vector<Case> cases;
  {
    PngSpec s;
    s.w = 10, s.h = 1, s.colorType = PNG_COLOR_TYPE_GRAY, s.depth = 1;
    // Bits are read from the highest down: 10110000 01 gives the ten pixels, with 1 expanded to
    // 255. The last six bits only pad the row to a byte.
    s.packedRows = {0b10110000, 0b01000000};
    cases.push_back({"1-bit grey", s, pixmapOf(10, 1, Format::R, {255, 0, 255, 255, 0, 0, 0, 0, 0, 255})});
  }
  {
    PngSpec s;
    s.w = 3, s.h = 1, s.colorType = PNG_COLOR_TYPE_PALETTE, s.depth = 4;
    s.palette      = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    s.paletteAlpha = {128, 255, 0};
    // The high nibble is the left pixel, so 0x21 is entry 2, then entry 1, and 0x00 is entry 0
    // plus padding. That gives transparent blue, opaque green and half-transparent red.
    s.packedRows   = {0x21, 0x00};
    cases.push_back(
        {"4-bit palette with alpha", s, pixmapOf(3, 1, Format::RGBA, {0, 0, 255, 0, 0, 255, 0, 255, 255, 0, 0, 128})});
  }
  {
    PngSpec s;
    s.w = 2, s.h = 1, s.colorType = PNG_COLOR_TYPE_PALETTE, s.depth = 8;
    s.palette    = {{1, 2, 3}, {4, 5, 6}};
    // Without palette alpha the result has three components rather than four.
    s.packedRows = {1, 0};
    cases.push_back({"8-bit palette", s, pixmapOf(2, 1, Format::RGB, {4, 5, 6, 1, 2, 3})});
  }
  {
    PngSpec s;
    s.w = 2, s.h = 1, s.colorType = PNG_COLOR_TYPE_RGB, s.depth = 8;
    s.hasColorKey  = true;
    s.colorKey.red = 10, s.colorKey.green = 20, s.colorKey.blue = 30;
    // The second pixel misses the key by one level of blue, so it must stay opaque: all three
    // components have to match.
    s.packedRows = {10, 20, 30, 10, 20, 31};
    cases.push_back({"colour key", s, pixmapOf(2, 1, Format::RGBA, {10, 20, 30, 0, 10, 20, 31, 255})});
  }
  {
    PngSpec s;
    // Nine is one more than the 8-pixel Adam7 tile, so the passes also cover a partly filled tile
    // in both directions.
    s.w = 9, s.h = 9, s.colorType = PNG_COLOR_TYPE_RGB, s.depth = 16, s.interlace = true;
    Pixmap expected(9, 9, Format::RGB16);
    auto   px = static_cast<uint16_t*>(expected.data());
    for(size_t i = 0; i < 9 * 9 * 3; ++i) {
      const uint16_t v = uint16_t(i * 811 + 7);
      px[i]            = v;
      // The file side gets the high byte first, while expected keeps the same value in native
      // order, so a missing byte swap shows.
      s.packedRows.push_back(uint8_t(v >> 8));
      s.packedRows.push_back(uint8_t(v));
    }
    cases.push_back({"interlaced 16-bit", s, expected});
  }
  {
    PngSpec s;
    s.w = 2, s.h = 2, s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, s.depth = 8, s.textAfterPixels = true;
    s.packedRows = {1, 2, 3, 4, 5, 6, 7, 8};
    cases.push_back(
        {"grey-alpha with text chunk after the pixels", s, pixmapOf(2, 2, Format::RG, {1, 2, 3, 4, 5, 6, 7, 8})});
  }

  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = writeRawPng(c.spec);
    // One byte after the image checks that the reader goes on to the end chunk, past a text chunk
    // behind the pixels, and no further.
    bytes.push_back(0x5A);
    MemReader    in(bytes);
    const Pixmap got(in);
    EXPECT_EQ(got.format(), c.expected.format());
    EXPECT_TRUE(got == c.expected);
    EXPECT_EQ(in.remaining(), 1u);
  }
}

TEST(Pixmap, FloatImagesAreSavedAsClampedSixteenBitPng) {
  Pixmap      p(1, 1, Format::RGBA32F);
  // One value below the range, one inside, one above and a NaN. The middle one gives 0.5 * 65535 =
  // 32767.5, rounded up to 32768, and NaN is expected to become 0.
  const float v[4] = {-1.f, 0.5f, 2.f, std::nanf("")};
  std::memcpy(p.data(), v, sizeof(v));
  const auto   bytes = encode(p, "png");
  MemReader    in(bytes);
  const Pixmap back(in);
  ASSERT_EQ(back.format(), Format::RGBA16);
  const auto px = static_cast<const uint16_t*>(back.data());
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 32768);
  EXPECT_EQ(px[2], 65535);
  EXPECT_EQ(px[3], 0);
}

TEST(Pixmap, TgaRoundTripIsExact) {
  for(Format f : {Format::R, Format::RGB, Format::RGBA}) {
    SCOPED_TRACE(int(f));
    const Pixmap src   = pattern(13, 6, f);
    const auto   bytes = encode(src, "tga");
    MemReader    in(bytes);
    const Pixmap back(in);
    EXPECT_EQ(back.format(), f);
    EXPECT_TRUE(back == src);
  }
}

TEST(Pixmap, SixteenBitImagesAreReducedToEightForTga) {
  Pixmap   p(2, 1, Format::RGB16);
  // An 8-bit level is worth 65535 / 255 = 257 steps, and values go to the nearest level: 32767 /
  // 257 is about 127.498 and gives 127, 32768 / 257 is about 127.502 and gives 128, and 128 is
  // just under half a level and gives 0.
  uint16_t v[6] = {0, 65535, 257 * 100, 32767, 32768, 128};
  std::memcpy(p.data(), v, sizeof(v));
  const auto   bytes = encode(p, "tga");
  MemReader    in(bytes);
  const Pixmap back(in);
  EXPECT_TRUE(back == pixmapOf(2, 1, Format::RGB, {0, 255, 100, 127, 128, 0}));
}

TEST(Pixmap, JpegRoundTripIsClose) {
  // A smooth gradient: JPEG keeps it within a few levels.
  Pixmap src(32, 16, Format::RGB);
  auto   d = static_cast<uint8_t*>(src.data());
  for(uint32_t y = 0; y < 16; ++y)
    for(uint32_t x = 0; x < 32; ++x) {
      uint8_t* px = d + (y * 32 + x) * 3;
      // The largest values are 31 * 8 = 248 and 15 * 16 = 240, so the gradient never wraps around.
      // A wrap would be a hard edge, which JPEG reproduces badly.
      px[0] = uint8_t(x * 8), px[1] = uint8_t(y * 16), px[2] = 128;
    }
  // The upper-case spelling checks that format names are matched without regard to case.
  for(const char* ext : {"jpeg", "jpg", "JPEG"}) {
    SCOPED_TRACE(ext);
    const auto bytes = encode(src, ext);
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the start-of-image marker, which shows that JPEG was written and not the default
    // format.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    MemReader    in(bytes);
    const Pixmap back(in);
    ASSERT_EQ(back.format(), Format::RGB);
    ASSERT_EQ(back.w(), 32u);
    ASSERT_EQ(back.h(), 16u);
    const auto b     = static_cast<const uint8_t*>(back.data());
    int        worst = 0;
    // The largest difference over all pixels and channels is judged, so one bad block cannot hide
    // in an average.
    for(size_t i = 0; i < src.dataSize(); ++i)
      worst = std::max(worst, std::abs(int(b[i]) - int(d[i])));
    EXPECT_LE(worst, 8);
  }
}

TEST(Pixmap, RadianceHdrDecodesToFloat) {
  // The size line gives height first, then width. A scanline under 8 pixels wide is not run-length
  // coded, so the pixels follow as plain groups of four bytes.
  std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n";
  // RGBE with exponent 129: mantissas scaled by 2^-7.
  const uint8_t px[] = {128, 64, 32, 129, 0, 0, 0, 0};
  file.append(reinterpret_cast<const char*>(px), sizeof(px));
  MemReader    in(file);
  const Pixmap img(in);
  ASSERT_EQ(img.format(), Format::RGB32F);
  ASSERT_EQ(img.w(), 2u);
  ASSERT_EQ(img.h(), 1u);
  const auto f = static_cast<const float*>(img.data());
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 0.5f);
  EXPECT_FLOAT_EQ(f[2], 0.25f);
  // An exponent byte of 0 means black in RGBE, whatever the mantissas are.
  EXPECT_FLOAT_EQ(f[3], 0.0f);
}

// Damaged input of every kind ends in an exception of the image layer, never in a crash,
// a hang or a huge allocation.
TEST(Pixmap, DamagedInputThrows) {
  const auto png = encode(pattern(40, 40, Format::RGBA));
  const auto jpg = encode(pattern(40, 40, Format::RGB), "jpeg");
  const auto tga = encode(pattern(40, 40, Format::RGB), "tga");

  auto corrupted = [](std::vector<uint8_t> v, size_t at) {
    // Flipping all eight bits changes the byte whatever its value was.
    v[at] ^= 0xFF;
    return v;
  };
  auto cut = [](const std::vector<uint8_t>& v, size_t n) { return std::vector<uint8_t>(v.begin(), v.begin() + n); };
  std::vector<uint8_t> tgaHuge = tga;
  // Bytes 12 to 15 of a TGA header are width and height, two bytes each.
  tgaHuge[12] = tgaHuge[13] = tgaHuge[14] = tgaHuge[15] = 0xFF;
  // Decoded to three floats per pixel, this size would need 16000 * 16000 * 12 = 3,072,000,000
  // bytes, while the file has no pixel data at all.
  const std::string          hdrHugeText                = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16000 +X 16000\n";
  const std::vector<uint8_t> hdrHuge(hdrHugeText.begin(), hdrHugeText.end());
  const size_t               idat = findChunk(png, "IDAT");

  // The offsets follow the chunk layout. A cut at 20 falls 4 bytes into the IHDR data, idat + 40
  // keeps 32 bytes of pixel data, removing 12 bytes takes away the whole IEND chunk, and 8 + 8 +
  // 13 is the first CRC byte of IHDR. As 8-bit RGBA, 16384 x 16384 is exactly 2^30 bytes, and the
  // case before it is one row more.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"not an image",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!', '!'}},
      {"png signature only", cut(png, 8)},
      {"png cut in the header", cut(png, 20)},
      {"png cut in the pixels", cut(png, idat + 40)},
      {"png without its end chunk", cut(png, png.size() - 12)},
      {"png with damaged pixel data", corrupted(png, idat + 20)},
      {"png with damaged header crc", corrupted(png, 8 + 8 + 13)},
      {"png claiming 100000 x 100000", withClaimedSize(png, 100000, 100000)},
      {"png claiming 16384 x 16385", withClaimedSize(png, 16384, 16385)},
      {"png claiming 16384 x 16384, far more than its data holds", withClaimedSize(png, 16384, 16384)},
      {"jpeg header only", cut(jpg, 20)},
      {"tga cut in the header", cut(tga, 10)},
      {"tga claiming 65535 x 65535", tgaHuge},
      {"hdr claiming 16000 x 16000", hdrHuge},
  };
  for(const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    MemReader in(bytes);
    expectImageError([&] { Pixmap p(in); });
  }
}

TEST(Pixmap, SaveRejectsBadRequests) {
  expectImageError([] { encode(pattern(2, 2, Format::RGB), "bmp"); });
  expectImageError([] { encode(Pixmap()); });
  expectImageError([] { encode(Pixmap(), "jpeg"); });
  TempDir d;
  // The parent directory does not exist, so the file cannot be created. This is reported as an
  // open error, unlike the unknown format names above.
  expectImageError([&] { pattern(2, 2, Format::RGB).save((d.path() / "missing" / "x.png").string()); },
                   SystemErrc::UnableToOpenFile);
  // A format name that cannot be encoded leaves no file behind.
  const auto path = (d.path() / "x.bmp").string();
  expectImageError([&] { pattern(2, 2, Format::RGB).save(path, "bmp"); });
  EXPECT_FALSE(fs::exists(path));
}

// A device that takes only so many bytes, like a full disk.
class FullDevice final : public ODevice {
  public:
    explicit FullDevice(size_t room) : room(room) {}
    size_t write(const void*, size_t count) override {
      // A full device answers with a short count and does not throw. Once room has reached 0, each
      // further write returns 0.
      const size_t n = std::min(count, room);
      room -= n;
      return n;
    }
    // Flushing succeeds, so the only sign of the failure is the count returned by write(), which
    // the encoders have to check.
    bool flush() override { return true; }

  private:
    size_t room;
};

TEST(Pixmap, ShortWritesAreDiskErrors) {
  for(const char* ext : {"png", "jpeg", "tga"}) {
    SCOPED_TRACE(ext);
    // 30 bytes are fewer than any of the three files needs. PNG already takes 8 + 25 = 33 bytes
    // for signature and header, while a TGA gets past its 18-byte header and runs out in the
    // pixels.
    FullDevice out(30);
    expectImageError([&] { pattern(16, 16, Format::RGBA).save(out, ext); }, SystemErrc::DiskError);
  }
}

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// n must not exceed the size of v, since it is added to the iterator unchecked.
std::vector<uint8_t> cutAt(const std::vector<uint8_t>& v, size_t n) {
  return std::vector<uint8_t>(v.begin(), v.begin() + n);
}

// A two-row run-length Radiance file 33 pixels wide: each scanline's four channels mix runs
// and literal stretches, one of them ending exactly on a 128-byte literal boundary's cousin
// (a literal of the whole remaining width).
std::vector<uint8_t> runLengthHdr() {
  auto out = bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 33\n");
  for(int row = 0; row < 2; ++row) {
    // Each scanline starts with 2, 2 and the width as a big-endian 16-bit number. The four
    // channels then follow one after another, and the counts of each must add up to 33.
    out.insert(out.end(), {2, 2, 0, 33});
    // A count above 128 is a run of count - 128 copies of the next byte, so 161, 128 stands for 33
    // times 128. A count up to 128 is followed by that many literal bytes.
    out.insert(out.end(), {128 + 33, 128});               // red: one run
    out.insert(out.end(), {3, 10, 20, 30, 128 + 30, 64}); // green: literal then run
    out.push_back(33);                                    // blue: all literal
    for(int i = 0; i < 33; ++i)
      out.push_back(uint8_t(i * 7));
    out.insert(out.end(), {128 + 1, 129, 32}); // exponent: run of one, then 32 literals
    for(int i = 0; i < 32; ++i)
      out.push_back(129);
  }
  return out;
}

// An uncompressed 24-bit TGA, bottom-up rows, with a 3-byte image id.
std::vector<uint8_t> plainTga(uint8_t w, uint8_t h) {
  // The first byte is the length of the id, which sits between the 18-byte header and the pixels;
  // a decoder that does not skip it shifts every pixel. Type 2 is uncompressed true colour. For 7
  // x 3 the file has 18 + 3 + 63 = 84 bytes.
  std::vector<uint8_t> out = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, w, 0, h, 0, 24, 0, 'i', 'd', '!'};
  for(int i = 0; i < w * h * 3; ++i)
    out.push_back(uint8_t(i * 13));
  return out;
}

// A colour-mapped TGA: a four-entry 24-bit palette, then one byte per pixel.
std::vector<uint8_t> mappedTga() {
  // Image type 1 with a colour map of 4 entries of 24 bits, for 3 x 2 pixels of 8 bits. The 12
  // palette bytes and 6 indices below complete a file of 18 + 12 + 6 = 36 bytes.
  std::vector<uint8_t> out = {0, 1, 1, 0, 0, 4, 0, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0};
  for(int i = 0; i < 12; ++i)
    out.push_back(uint8_t(i * 20));
  out.insert(out.end(), {0, 1, 2, 3, 2, 1});
  return out;
}

}

// Every prefix of a valid file is refused, never decoded as if whole, never hangs: a cut
// inside a run-length HDR scanline used to send the decoder into an endless loop on a
// zero run count, and cut JPEG, TGA and flat HDR files loaded with their missing pixels
// grey or black.
TEST(Pixmap, EveryCutOfAnImageIsRefused) {
  const auto hdrText = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n";
  auto       flatHdr = bytesOf(hdrText);
  for(int i = 0; i < 6; ++i)
    flatHdr.insert(flatHdr.end(), {64, 128, 32, 130});
  // These files must end with data that the decoder needs. With an optional trailer, the longer
  // prefixes would still be whole images and would rightly load.
  const std::pair<const char*, std::vector<uint8_t>> files[] = {
      {"run-length hdr", runLengthHdr()},
      {"flat hdr", flatHdr},
      {"baseline jpeg", encode(pattern(24, 9, Format::RGB), "jpeg")},
      {"run-length tga", encode(pattern(21, 5, Format::RGBA), "tga")},
      {"plain tga", plainTga(7, 3)},
      {"colour-mapped tga", mappedTga()},
  };
  for(const auto& [name, whole] : files) {
    SCOPED_TRACE(name);
    MemReader    in(whole);
    const Pixmap full(in);
    // The whole file has to load first; otherwise the refusals below would prove nothing about the
    // cuts.
    ASSERT_FALSE(full.isEmpty());
    // Starts with the empty input and ends one byte short of the whole file. Giving MemReader the
    // shorter length makes each cut without copying.
    for(size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      MemReader cut(whole.data(), n);
      expectImageError([&] { Pixmap p(cut); });
    }
  }
}

TEST(Pixmap, RunLengthHdrDecodesRunsAndLiterals) {
  const auto   bytes = runLengthHdr();
  MemReader    in(bytes);
  const Pixmap img(in);
  ASSERT_EQ(img.w(), 33u);
  ASSERT_EQ(img.h(), 2u);
  const auto f = static_cast<const float*>(img.data());
  // Exponent 129 scales a mantissa m to m / 128 (the first pixel's exponent run is also 129).
  EXPECT_FLOAT_EQ(f[0], 1.f);          // red run of 128
  EXPECT_FLOAT_EQ(f[1], 10.f / 128.f); // green literal
  // Pixel 5 lies behind the three green literals, so it comes from the run: 64 / 128 = 0.5.
  EXPECT_FLOAT_EQ(f[3 * 5 + 1], 0.5f); // green run of 64
  // Blue is written as i * 7, so pixel 5 holds 35.
  EXPECT_FLOAT_EQ(f[3 * 5 + 2], 35.f / 128.f);
}

TEST(Pixmap, BrokenRunLengthHdrScanlinesAreRefused) {
  const auto head = bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 33\n");
  auto       with = [&](std::vector<uint8_t> tail) {
    auto v = head;
    v.insert(v.end(), tail.begin(), tail.end());
    // Without this padding the scanline could also be refused for running out of data, and the
    // test would pass without the count being checked.
    v.resize(v.size() + 200, 1); // plenty of data after the fault
    return v;
  };
  // Each fault is the smallest possible: a run of 34 in a row of 33, 20 literals followed by 14
  // more for 34 in total, and a scanline header that says 32 instead of 33.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"zero count", with({2, 2, 0, 33, 0})},
      {"run past the width", with({2, 2, 0, 33, 128 + 34, 5})},
      {"literal past the width",
       with({2, 2, 0, 33, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 14})},
      {"scanline length other than the width", with({2, 2, 0, 32})},
  };
  for(const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    MemReader in(bytes);
    expectImageError([&] { Pixmap p(in); });
  }
}

TEST(Pixmap, TruncatedFileErrorNamesTheFile) {
  TempDir    d;
  const auto path  = (d.path() / "half-copied.tga").string();
  const auto whole = plainTga(7, 3);
  // 42 of the 84 bytes remain. Header and id take 21, so the cut falls inside the pixels.
  const auto half  = cutAt(whole, whole.size() / 2);
  {
    // The inner block ends the writer's lifetime before the file is read back.
    WFile f(path);
    ASSERT_EQ(f.write(half.data(), half.size()), half.size());
  }
  // Written out instead of using expectImageError(), because the message has to be checked as
  // well: it must give both the reason and the path.
  try {
    Pixmap p(path);
    ADD_FAILURE() << "a truncated file loaded";
  } catch(const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(SystemErrc::InvalidArgument));
    EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// 51 bytes: a 1x1 header, then a text chunk claiming 0x7FFFFFFF bytes. Through a path or a
// stream, the length is checked against the data left before libpng allocates for it.
TEST(Pixmap, PngChunkLongerThanTheFileIsRefusedBeforeAllocating) {
  if(!AllocationMeter::available())
    GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";
  std::vector<uint8_t> png = encode(pattern(1, 1, Format::RGBA));
  // Keeps the signature and the IHDR chunk, which is 4 + 4 + 13 + 4 = 25 bytes long, so 33 bytes
  // remain. The 18 bytes appended next are a chunk header and the 10 bytes of text that are really
  // there.
  png.resize(findChunk(png, "IHDR") + 25);
  png.insert(png.end(), {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', 'b'});
  ASSERT_EQ(png.size(), 51u);

  TempDir    d;
  const auto path = (d.path() / "text.png").string();
  {
    WFile f(path);
    ASSERT_EQ(f.write(png.data(), png.size()), png.size());
  }
  for(const bool byPath : {true, false}) {
    SCOPED_TRACE(byPath ? "path" : "stream");
    // A new meter for each way of loading, so the peak of the first does not count towards the
    // second.
    AllocationMeter meter;
    MemReader       in(png);
    expectImageError([&] { byPath ? Pixmap(path) : Pixmap(in); });
    // The limit of 1 MiB leaves room for the decoder's ordinary buffers but is far below the 2 GiB
    // that the chunk claims.
    EXPECT_LT(meter.peakBytes(), size_t(1) << 20);
  }
}

namespace {

// Offset of the first segment with the given marker in a JPEG, or npos.
size_t findJpegSegment(const std::vector<uint8_t>& jpg, uint8_t marker) {
  // Starts behind the two-byte start marker and needs four readable bytes for marker and length.
  // Only the segments up to the first scan can be found this way, because compressed data without
  // a length follows the scan header.
  for(size_t at = 2; at + 4 <= jpg.size();) {
    if(jpg[at] != 0xFF)
      return std::string::npos;
    if(jpg[at + 1] == marker)
      return at;
    // The stored length counts its own two bytes but not the marker, so a length of 67 moves on by
    // 69.
    at += 2 + (size_t(jpg[at + 2]) << 8 | jpg[at + 3]);
  }
  return std::string::npos;
}

}

// The JPEG decoder keeps its tables in memory it never clears: a scan naming a table the file
// never defined decoded garbage, or read far outside the tables.
TEST(Pixmap, JpegUsingUndefinedTablesIsRefused) {
  const auto   jpg = encode(pattern(16, 16, Format::RGB), "jpeg");
  const size_t dht = findJpegSegment(jpg, 0xC4);
  const size_t sof = findJpegSegment(jpg, 0xC0);
  ASSERT_NE(dht, std::string::npos);
  ASSERT_NE(sof, std::string::npos);
  {
    // Shows that the encoded file is good, so the refusals further down come from the patched byte
    // alone.
    MemReader in(jpg);
    EXPECT_EQ(Pixmap(in).w(), 16u) << "the unchanged file decodes";
    auto trailing = jpg;
    trailing.insert(trailing.end(), {0, 1, 2, 0xFF});
    MemReader withTail(trailing);
    EXPECT_EQ(Pixmap(withTail).w(), 16u) << "bytes after the end marker are ignored";
  }

  // Redefine every Huffman table of class/id `from` as `to` instead.
  auto retagHuffman = [&](uint8_t from, uint8_t to) {
    auto         v   = jpg;
    // Only the first DHT segment is walked, so the tables to be renamed must all be in it. If one
    // were not found, the file would stay unchanged, decode, and fail its case.
    const size_t end = dht + 2 + (size_t(v[dht + 2]) << 8 | v[dht + 3]);
    // A table is one class and id byte, 16 counts of codes by length, then one byte per code. With
    // 12 codes it takes 17 + 12 = 29 bytes.
    for(size_t at = dht + 4; at + 17 <= end;) {
      size_t count = 0;
      for(size_t i = 1; i <= 16; ++i)
        count += v[at + i];
      if(v[at] == from)
        v[at] = to;
      at += 17 + count;
    }
    return v;
  };
  auto withQuantTable = [&](uint8_t table) {
    auto v             = jpg;
    // From the marker: 4 bytes of marker and length, 6 for precision, height, width and component
    // count, then the id and sampling bytes of the first component.
    v[sof + 4 + 6 + 2] = table; // the first component's quantisation table
    return v;
  };
  // The high nibble of a Huffman table byte is the class, 0 for DC and 1 for AC, and the low
  // nibble is the id. Renaming 0x11 to 0x10 leaves the scan pointing at AC table 1, which is then
  // nowhere defined.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"AC table 1 defined as AC table 0", retagHuffman(0x11, 0x10)},
      {"DC table 0 defined as DC table 2", retagHuffman(0x00, 0x02)},
      {"a component on quantisation table 3", withQuantTable(3)},
  };
  for(const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    MemReader in(bytes);
    expectImageError([&] { Pixmap p(in); });
  }
}

// Every input the fuzz target ever found a crash or hang with stays here, and is refused.
TEST(Pixmap, FuzzFindingsAreRefused) {
  const fs::path dir  = fs::path(ZORVA_TEST_DATA) / "images" / "fuzz";
  size_t         seen = 0;
  // The directory is the list of cases: a new finding is covered by adding its file, with no
  // change here.
  for(const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++seen;
    expectImageError([&] { Pixmap p(entry.path().string()); });
  }
  // An empty directory would skip the loop and pass unnoticed without this check.
  EXPECT_GT(seen, 0u) << dir;
}
