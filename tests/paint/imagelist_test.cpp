// The document's image list: de-duplication by pixels, ids that survive saving and loading,
// and the white stand-in texture for ids the list does not hold.

#include "paint/paintmesh.h"

#include "app/foundation/serialize.h"
#include "platform/core/iodevice.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tempest::Pixmap;

// Byte i is seed + 7 * i, wrapped to eight bits: seed 1 starts 1, 8, 15, and byte 37 is 260,
// stored as 4. Equal arguments give equal pixels, and another seed changes them, which the tests
// for shared entries rely on.
Pixmap filled(uint32_t w, uint32_t h, Pixmap::Format f, uint8_t seed) {
  Pixmap p(w, h, f);
  auto*  bytes = static_cast<uint8_t*>(p.data());
  for(size_t i = 0; i < p.dataSize(); ++i)
    bytes[i] = uint8_t(seed + i * 7);
  return p;
}

class ImageList : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      // The base SetUp can leave no device, and the texture is made only when there is one.
      if(device) {
        const uint8_t white[4] = {255, 255, 255, 255};
        fallback               = dev().texture(Tempest::TextureFormat::RGBA8, 1, 1, white);
      }
    }

    std::vector<uint8_t> save(const Paint::PaintMesh& doc) {
      std::vector<uint8_t> bytes;
      Tempest::MemWriter   mem(bytes);
      Serialize::Writer    out(mem);
      doc.saveImages(out);
      return bytes;
    }

    // The saved block carries no version of its own, so the caller supplies it. That lets one test
    // read the same bytes as an older file.
    void load(Paint::PaintMesh& doc, const std::vector<uint8_t>& bytes, uint16_t version) {
      Tempest::MemReader mem(bytes);
      Serialize::Reader  in(mem);
      in.version = version;
      doc.loadImages(in, dev());
    }

    // Passed to image() and compared with its result, which shows whether an id was found.
    Tempest::Texture2d fallback;
};

TEST_F(ImageList, EqualPixelsShareOneEntry) {
  Paint::PaintMesh doc;
  const Pixmap     a = filled(4, 4, Pixmap::Format::RGBA, 1);
  EXPECT_EQ(doc.addImage(dev(), a), 1u);
  // A separate pixmap with the same content, so the match must come from the pixels and not from
  // the object. Ids start at 1.
  EXPECT_EQ(doc.addImage(dev(), filled(4, 4, Pixmap::Format::RGBA, 1)), 1u);
  EXPECT_EQ(doc.images().size(), 1u);

  const auto& tex = doc.image(1, fallback);
  EXPECT_FALSE(tex == fallback);
  EXPECT_EQ(tex.w(), 4u);
  EXPECT_EQ(tex.h(), 4u);
  // A full chain for 4 x 4 would be 4, 2, 1; the test asks only that there is more than the base
  // level.
  EXPECT_GT(tex.mipCount(), 1u);
}

TEST_F(ImageList, SameBytesInAnotherShapeOrFormatIsAnotherImage) {
  // Every image holds the same 64 pixel bytes, so the digests are equal; only the
  // description tells them apart.
  struct Case {
      const char*    what;
      uint32_t       w, h;
      Pixmap::Format format;
  };
  // The sizes multiply out to 64 bytes in each row, for example 4 * 4 * 4 for RGBA, 8 * 8 * 1 for
  // grey and 4 * 2 * 8 for RGBA16.
  const Case cases[] = {
      {"4 x 4 RGBA", 4, 4, Pixmap::Format::RGBA}, {"8 x 2 RGBA", 8, 2, Pixmap::Format::RGBA},
      {"8 x 8 grey", 8, 8, Pixmap::Format::R},    {"4 x 2 RGBA16", 4, 2, Pixmap::Format::RGBA16},
      {"4 x 4 R32F", 4, 4, Pixmap::Format::R32F},
  };
  Paint::PaintMesh     doc;
  std::vector<uint8_t> bytes(64);
  for(size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = uint8_t(i * 3);
  for(size_t i = 0; i < std::size(cases); ++i) {
    Pixmap p(cases[i].w, cases[i].h, cases[i].format);
    // Must stop the test on a mismatch, since the memcpy below would otherwise run past the
    // pixmap.
    ASSERT_EQ(p.dataSize(), bytes.size()) << cases[i].what;
    std::memcpy(p.data(), bytes.data(), bytes.size());
    // A new image gets the next id, so a row wrongly matched to an earlier one would return a
    // smaller number.
    EXPECT_EQ(doc.addImage(dev(), p), i + 1) << cases[i].what;
  }
}

TEST_F(ImageList, EmptyPixmapAndUnknownIdsUseTheWhiteTexture) {
  Paint::PaintMesh doc;
  // Nothing is added for an empty pixmap, and 0 is returned, an id that no image ever gets.
  EXPECT_EQ(doc.addImage(dev(), Pixmap()), 0u);
  EXPECT_TRUE(doc.images().empty());
  EXPECT_TRUE(doc.image(0, fallback) == fallback);
  EXPECT_TRUE(doc.image(1, fallback) == fallback);

  doc.addImage(dev(), filled(2, 2, Pixmap::Format::RGBA, 9));
  // With one image held, 0 and 2 are the ids just outside the valid range on either side.
  EXPECT_TRUE(doc.image(0, fallback) == fallback);
  EXPECT_FALSE(doc.image(1, fallback) == fallback);
  EXPECT_TRUE(doc.image(2, fallback) == fallback);
}

TEST_F(ImageList, IdsSurviveSavingAndLoading) {
  Paint::PaintMesh doc;
  // The grey image has rows of 3 bytes and the RGB one rows of 6, so row padding slipping in on
  // the way would change the pixels.
  const Pixmap     images[] = {filled(2, 2, Pixmap::Format::RGBA, 1), filled(3, 1, Pixmap::Format::R, 2),
                               filled(2, 3, Pixmap::Format::RGB, 3)};
  for(const auto& p : images)
    doc.addImage(dev(), p);

  Paint::PaintMesh loaded;
  load(loaded, save(doc), 20);
  ASSERT_EQ(loaded.images().size(), 3u);
  for(uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.images()[i].key, doc.images()[i].key);
    EXPECT_EQ(loaded.images()[i].image, images[i]);
    EXPECT_EQ(loaded.image(i + 1, fallback).w(), images[i].w());
    // Adding the same pixels after loading must find the loaded entry and return its old id, so
    // the count below stays at 3.
    EXPECT_EQ(loaded.addImage(dev(), images[i]), i + 1);
  }
  EXPECT_EQ(loaded.images().size(), 3u);
}

TEST_F(ImageList, FilesBeforeVersion14HaveNoList) {
  Paint::PaintMesh doc;
  doc.addImage(dev(), filled(2, 2, Pixmap::Format::RGBA, 1));
  const auto bytes = save(doc);

  Paint::PaintMesh old;
  // The bytes hold one image, but under version 13 the loader must not take them for a list.
  load(old, bytes, 13);
  EXPECT_TRUE(old.images().empty());
  EXPECT_TRUE(old.image(1, fallback) == fallback);
}

TEST_F(ImageList, StoredKeysAreNotRecomputed) {
  Paint::PaintMesh doc;
  const Pixmap     p = filled(2, 2, Pixmap::Format::RGBA, 5);
  doc.addImage(dev(), p);
  auto bytes = save(doc);
  bytes[4] ^= 0xFF; // first key byte, after the u32 count

  Paint::PaintMesh loaded;
  load(loaded, bytes, 20);
  ASSERT_EQ(loaded.images().size(), 1u);
  // The altered key was kept as stored, so the same pixels no longer match and become a second
  // entry. Had loading recomputed the key, this would return 1.
  EXPECT_EQ(loaded.addImage(dev(), p), 2u);
}

TEST_F(ImageList, ShortReadKeepsTheListAndFails) {
  Paint::PaintMesh doc;
  doc.addImage(dev(), filled(2, 2, Pixmap::Format::RGBA, 1));
  doc.addImage(dev(), filled(2, 2, Pixmap::Format::RGBA, 2));
  auto bytes = save(doc);

  Paint::PaintMesh target;
  // One image is already held, so a count of 1 after a failed load shows that the old list was
  // neither cleared nor partly replaced.
  target.addImage(dev(), filled(1, 1, Pixmap::Format::R, 7));
  // Two bytes end inside the count, twelve end eight bytes past it, and the last cut lacks only
  // the final byte, after the first image could be read whole.
  for(const size_t keep : {size_t(2), size_t(4 + 8), bytes.size() - 1}) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + keep);
    try {
      load(target, cut, 20);
      ADD_FAILURE() << "no error for " << keep << " bytes";
    } catch(const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to read file") << keep << " bytes";
    }
    EXPECT_EQ(target.images().size(), 1u);
  }

  // A count far beyond what the block holds fails the same way without reserving for it.
  std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F};
  // Read low byte first, the count is 0x7FFFFFFF, or 2147483647 images, with no byte after it.
  EXPECT_THROW(load(target, huge, 20), std::runtime_error);
  EXPECT_EQ(target.images().size(), 1u);
}

}
