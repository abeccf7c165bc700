/*
 * Pins the mapping between asset kinds and file extensions in both directions. A table of paths
 * checks the kind that is recognised, and plain tests check the extension given to a new file and
 * that it reads back as the same kind. The mapping is not one to one: .png, .jpg and .jpeg all
 * read as Image, while a new image gets .png.
 */
#include "app/foundation/assetkind.h"

#include <gtest/gtest.h>

namespace {

struct KindCase {
    const char* path;
    AssetKind   kind;
};

class AssetKindOfPath : public ::testing::TestWithParam<KindCase> {};

}

// The path is added to the failure message because the generated test names carry only an index.
TEST_P(AssetKindOfPath, ByExtension) {
  EXPECT_EQ(assetKindFromPath(GetParam().path), GetParam().kind) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssetKindOfPath,
    ::testing::Values(KindCase{"/p/std.rpro", AssetKind::Project}, KindCase{"/p/notes.txt", AssetKind::Text},
                      KindCase{"/p/a.png", AssetKind::Image}, KindCase{"/p/a.jpg", AssetKind::Image},
                      KindCase{"/p/a.jpeg", AssetKind::Image}, KindCase{"/p/m.dmat", AssetKind::PaintMesh},
                      KindCase{"/p/m.nmat", AssetKind::NodeMaterial}, KindCase{"/p/m.nmsk", AssetKind::NodeMask},
                      KindCase{"/p/f.nfn", AssetKind::NodeFunction}, KindCase{"/p/sky.hdr", AssetKind::Environment},
                      // Case-sensitive, and only the part after the last dot counts.
                      KindCase{"/p/a.PNG", AssetKind::None}, KindCase{"/p/a.JPG", AssetKind::None},
                      KindCase{"/p/sky.HDR", AssetKind::None}, KindCase{"/p/a.png.bak", AssetKind::None},
                      KindCase{"/p/archive.tar.png", AssetKind::Image},
                      // Names without an extension.
                      KindCase{"/p/.png", AssetKind::None}, KindCase{"/p/png", AssetKind::None},
                      KindCase{"/p/.", AssetKind::None}, KindCase{"/p/..", AssetKind::None},
                      KindCase{"/p/a.", AssetKind::None}, KindCase{"/p.png/file", AssetKind::None},
                      KindCase{"", AssetKind::None}));

TEST(AssetKind, ExtensionOfNewFiles) {
  // Indexed by the stored number of each kind, so a renumbered kind fails here.
  const char* expected[] = {"", ".rpro", "", ".txt", ".png", ".dmat", ".nmat", ".nmsk", ".nfn", ".hdr"};
  // Kinds 0 and 2 expect an empty extension. EXPECT_STREQ compares the text, not the pointers.
  for(int32_t kind = 0; kind < 10; ++kind)
    EXPECT_STREQ(assetKindExtension(AssetKind(kind)), expected[kind]) << kind;
  // One past the last listed number and one below the first. Both need a real empty string:
  // EXPECT_STREQ treats a null pointer as different from "".
  EXPECT_STREQ(assetKindExtension(AssetKind(10)), "");
  EXPECT_STREQ(assetKindExtension(AssetKind(-1)), "");
}

TEST(AssetKind, NewFileExtensionReadsBackAsItsKind) {
  // Only kinds with a non-empty extension can make the round trip, so the others are left out.
  for(const AssetKind kind :
      {AssetKind::Project, AssetKind::Text, AssetKind::Image, AssetKind::PaintMesh, AssetKind::NodeMaterial,
       AssetKind::NodeMask, AssetKind::NodeFunction, AssetKind::Environment})
    EXPECT_EQ(assetKindFromExtension(assetKindExtension(kind)), kind) << int(kind);
}
