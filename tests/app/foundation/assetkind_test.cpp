#include "app/foundation/assetkind.h"

#include <gtest/gtest.h>

namespace {

struct KindCase {
    const char* path;
    int32_t     kind;
};

class AssetKindOfPath : public ::testing::TestWithParam<KindCase> {};

}

TEST_P(AssetKindOfPath, ByExtension) {
  EXPECT_EQ(AssetKind::fromPath(GetParam().path), GetParam().kind) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, AssetKindOfPath,
                         ::testing::Values(KindCase{"/p/std.rpro", 1}, KindCase{"/p/notes.txt", 3},
                                           KindCase{"/p/a.png", 4}, KindCase{"/p/a.jpg", 4}, KindCase{"/p/a.jpeg", 4},
                                           KindCase{"/p/m.dmat", 5}, KindCase{"/p/m.nmat", 6}, KindCase{"/p/m.nmsk", 7},
                                           KindCase{"/p/f.nfn", 8}, KindCase{"/p/sky.hdr", 9},
                                           // Case-sensitive, and only the part after the last dot counts.
                                           KindCase{"/p/a.PNG", 0}, KindCase{"/p/a.JPG", 0}, KindCase{"/p/sky.HDR", 0},
                                           KindCase{"/p/a.png.bak", 0}, KindCase{"/p/archive.tar.png", 4},
                                           // Names without an extension.
                                           KindCase{"/p/.png", 0}, KindCase{"/p/png", 0}, KindCase{"/p/.", 0},
                                           KindCase{"/p/..", 0}, KindCase{"/p/a.", 0}, KindCase{"/p.png/file", 0},
                                           KindCase{"", 0}));

TEST(AssetKind, ExtensionOfNewFiles) {
  const char* expected[] = {"", ".rpro", "", ".txt", ".png", ".dmat", ".nmat", ".nmsk", ".nfn", ".hdr"};
  for(int32_t kind = 0; kind < 10; ++kind)
    EXPECT_STREQ(AssetKind::extension(kind), expected[kind]) << kind;
  EXPECT_STREQ(AssetKind::extension(10), "");
  EXPECT_STREQ(AssetKind::extension(-1), "");
}

TEST(AssetKind, NewFileExtensionReadsBackAsItsKind) {
  for(int32_t kind : {1, 3, 4, 5, 6, 7, 8, 9})
    EXPECT_EQ(AssetKind::fromExtension(AssetKind::extension(kind)), kind);
}
