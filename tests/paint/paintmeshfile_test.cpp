// The document file: the empty document's exact bytes, a full document kept field for field
// through saving and loading, older layouts, and the failures of broken files and saves.

#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "tests/allocationmeter.h"
#include "tests/app/tempdir.h"
#include "tests/paint/meshfixture.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes  = std::vector<uint8_t>;

Tempest::Pixmap solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Tempest::Pixmap p(w, h, Tempest::Pixmap::Format::RGBA);
  auto*           px = static_cast<uint8_t*>(p.data());
  for(size_t i = 0; i < p.dataSize(); i += 4) {
    px[i]     = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return p;
}

class PaintMeshFile : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      // Stands in for the upload pass: a target of the image's size cleared to its first
      // pixel, so solid images come back exactly.
      upload = [this](const Tempest::Pixmap& image, bool materialChannel) {
        ++(materialChannel ? materialUploads : maskUploads);
        RenderTarget              t(dev(), Tempest::TextureFormat::RGBA8, image.w(), image.h());
        const auto*               px = static_cast<const uint8_t*>(image.data());
        const Tempest::ClearColor c{px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f};
        run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) { enc.setFramebuffer({{t.attachment(), c}}); });
        return t;
      };
    }

    Bytes save(const Paint::PaintMesh& doc) {
      Bytes              bytes;
      Tempest::MemWriter mem(bytes);
      doc.save(mem, &dev());
      return bytes;
    }

    void load(Paint::PaintMesh& doc, const Bytes& bytes) {
      Tempest::MemReader mem(bytes);
      doc.load(mem, dev(), upload);
    }

    std::string loadError(const Bytes& bytes) {
      Paint::PaintMesh doc;
      try {
        load(doc, bytes);
      } catch(const std::runtime_error& e) {
        return e.what();
      }
      return "no error";
    }

    Paint::TargetUpload upload;
    int                 materialUploads = 0;
    int                 maskUploads     = 0;
};

const uint8_t EmptyDocument[] = {
    'Z', 'o', 'r', 'v', 'a', 'M', 'a', 't', 'e', 'r', 'i', 'a',  'l',  's',
    '/', 'P', 'a', 'i', 'n', 't', 'M', 'e', 's', 'h', 0,   0x14, 0x00, // version 20
    0,   0,   0,   0,                                                  // mesh name
    0,   0,   0,   0,                                                  // chunks
    0,   0,   0,   0,                                                  // materials
    1,                                                                 // Y-up
    0,   0,   0,   0,                                                  // images
};

TEST_F(PaintMeshFile, EmptyDocument) {
  const Paint::PaintMesh empty;
  const Bytes            bytes = save(empty);
  EXPECT_EQ(bytes, Bytes(std::begin(EmptyDocument), std::end(EmptyDocument)));

  // Nothing painted: no device needed, which is how the item saves it.
  Bytes              again;
  Tempest::MemWriter mem(again);
  empty.save(mem);
  EXPECT_EQ(again, bytes);

  Paint::PaintMesh doc(MeshFixture::sample());
  load(doc, bytes);
  EXPECT_TRUE(doc.mesh.isEmpty());
  EXPECT_TRUE(doc.textureSets.empty());
  EXPECT_EQ(doc.mesh.yUp, 1);
}

TEST_F(PaintMeshFile, BrokenHeadersAndEffects) {
  const Bytes good(std::begin(EmptyDocument), std::end(EmptyDocument));
  auto        with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at]   = value;
    return b;
  };
  // An empty document whose first material's set holds one layer with one effect of `type`.
  auto withEffect = [&](uint8_t type) {
    Bytes              b(good.begin(), good.begin() + 35);
    Tempest::MemWriter mem(b);
    Serialize::Writer  out(mem);
    out.writeU32(1);      // one material
    out.writeString("M"); // its name
    out.writeU32(0);      // no tiles
    out.writeU8(1);       // Y-up
    out.writeU32(8);      // set: width, height
    out.writeU32(8);
    out.writeU32(0); // tile sizes
    out.writeU32(1); // one layer
    out.writeString("L");
    out.writeU8(0); // hidden
    for(int c = 0; c < 7; ++c) {
      out.writeU8(0);
      out.writeF32(1.f);
    }
    out.writeU32(1);
    out.writeU8(type);
    out.write("\0\0\0\0\0\0\0\0", 8);
    return b;
  };
  struct Case {
      const char* what;
      Bytes       bytes;
      const char* error;
  };
  const Case cases[] = {
      {"version 21", with(25, 21), "unsupported save file version"},
      {"version 0", with(25, 0), "unsupported save file version"},
      {"wrong magic", with(3, 'x'), "invalid file format"},
      {"magic without its NUL", with(24, '!'), "invalid file format"},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 26), "unable to read file"},
      {"cut in the mesh block", Bytes(good.begin(), good.begin() + 35), "unable to read file"},
      {"cut in the image list", Bytes(good.begin(), good.end() - 1), "unable to read file"},
      {"effect type 0", withEffect(0), "bad file format"},
      {"effect type 7", withEffect(7), "bad file format(bad effect id)"},
      {"effect type 9", withEffect(9), "bad file format(bad effect id)"},
  };
  for(const auto& c : cases)
    EXPECT_EQ(loadError(c.bytes), c.error) << c.what;
}

// A document with every kind of effect and stroke, folders and masks, painted pixels and an
// image list.
Paint::PaintMesh richDocument(Tempest::Device& device, const Paint::TargetUpload& upload) {
  Paint::PaintMesh doc(MeshFixture::sample());
  doc.textureSets[0].format    = PixelFormat{256, 128, 8, 0, false};
  doc.textureSets[0].tileSizes = {{0, 0}, {64, 32}};

  auto fill                 = std::make_unique<Paint::FillEffect>();
  fill->hide[1]             = 1;
  fill->color[0]            = Vec4{0.1f, 0.2f, 0.3f, 0.4f};
  fill->useImage[2]         = 1;
  fill->directXNormals      = 1;
  fill->transform           = UvTransform{1, {2, 3}, 45, {0.5f, 0.25f}, 0.7f, {1, 2, 3}};
  auto nodes                = std::make_unique<Paint::NodeMaterialEffect>(ProjectItem());
  nodes->transform.rotation = 90;
  nodes->setArgument(9, Variant(0.5f));
  nodes->setArgument(2, Variant(Vec4{1, 2, 3, 4}));
  nodes->setArgument(4, Variant(true)); // a checkbox argument: the save must not fail on it
  auto smart     = std::make_unique<Paint::NodeMaskEffect>(ProjectItem());
  smart->blend   = LayerBlend::Multiply;
  smart->opacity = 0.25f;

  Paint::Stroke modern;
  modern.seed       = 77;
  modern.textureSet = 0;
  modern.uvSpace    = 1;
  modern.size       = 12;
  modern.spacing    = 3;
  modern.colors[5]  = Vec4{0.5f, 0.5f, 0.5f, 1};
  modern.enables[5] = 1;
  modern.points     = {{0.1f, 0.2f, 0}, {0.3f, 0.4f, 0}};
  modern.angles     = {1, 2};
  modern.regions    = {{0, 3, 6}};
  modern.brushImage = 1;
  modern.symmetry   = Symmetry{Symmetry::X | Symmetry::Z, 0.5f, 0, -1};
  modern.maskValue  = 0.3f;
  modern.hardness   = 0.9f;
  Paint::Stroke legacy;
  legacy.format  = 0;
  legacy.size    = 0.02f;
  legacy.eraser  = 1;
  legacy.points  = {{1, 2, 3}};
  legacy.normals = {{0, 0, 1}};

  auto mask        = std::make_unique<Paint::PaintMaskEffect>(2, 0);
  mask->blend      = LayerBlend::Overlay;
  mask->opacity    = 0.5f;
  mask->strokes    = {modern, legacy};
  mask->targets[1] = upload(solid(4, 4, 200, 100, 50, 255), false);

  Paint::Layer top;
  top.name        = "Top";
  top.hidden      = 1;
  top.channels[3] = {LayerBlend::Screen, 0.75f};
  top.addEffect(std::move(fill));
  top.addMask(std::move(smart));
  top.addMask(std::move(mask));

  Paint::Layer child;
  child.name = "Child";
  child.addEffect(std::move(nodes));
  auto folder = std::make_unique<Paint::FolderEffect>();
  folder->children.push_back(std::move(child));
  Paint::Layer group;
  group.name = "Group";
  group.addEffect(std::move(folder));

  auto& set = doc.textureSets[0].layers;
  Paint::insertLayer(set, std::move(top), 0);
  Paint::insertLayer(set, std::move(group), 1);
  // The "Paint" layer is now last; its painted material gets strokes and an Albedo image.
  auto& paint   = static_cast<Paint::PaintMaterialEffect&>(*doc.textureSets[0].layerAt(3)->effects[0]);
  paint.strokes = {modern};
  paint.targets[0].set(0, upload(solid(8, 8, 10, 20, 30, 255), true));

  doc.addImage(device, solid(2, 2, 1, 2, 3, 4));
  return doc;
}

TEST_F(PaintMeshFile, EveryFieldSurvivesSavingAndLoading) {
  const Paint::PaintMesh src   = richDocument(dev(), upload);
  const Bytes            bytes = save(src);
  materialUploads = maskUploads = 0;

  Paint::PaintMesh doc;
  load(doc, bytes);
  EXPECT_EQ(materialUploads, 1);
  EXPECT_EQ(maskUploads, 1);
  // Saving the loaded document gives the same bytes, pixels read back included.
  EXPECT_EQ(save(doc), bytes);

  ASSERT_EQ(doc.textureSets.size(), 2u);
  const auto& set = doc.textureSets[0];
  EXPECT_EQ(set.name, "Body");
  EXPECT_EQ(set.used, 1);
  EXPECT_EQ(set.format, (PixelFormat{256, 128, 8, 0, false}));
  EXPECT_EQ(set.tileSize(1), (Paint::TextureSet::TileSize{64, 32}));
  ASSERT_EQ(set.layerCount(), 4u);
  EXPECT_EQ(set.layerAt(2)->name, "Child");
  EXPECT_EQ(set.layerDepth(2), 1u);

  const Paint::Layer& top = *set.layerAt(0);
  EXPECT_EQ(top.hidden, 1);
  EXPECT_EQ(top.channels[3], (Paint::Layer::Channel{LayerBlend::Screen, 0.75f}));
  EXPECT_EQ(top.maskEnabled, 1);
  const auto& fill = static_cast<const Paint::FillEffect&>(*top.effects[0]);
  EXPECT_EQ(fill.transform, (UvTransform{1, {2, 3}, 45, {0.5f, 0.25f}, 0.7f, {1, 2, 3}}));
  EXPECT_EQ(fill.directXNormals, 1);
  EXPECT_EQ(fill.hide[1], 1);
  EXPECT_EQ(fill.useImage[2], 1);
  const auto& smart = static_cast<const Paint::NodeMaskEffect&>(*top.masks[0]);
  EXPECT_EQ(smart.blend, LayerBlend::Multiply);
  EXPECT_EQ(smart.opacity, 0.25f);
  const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*top.masks[1]);
  EXPECT_EQ(mask.white, 0);
  EXPECT_EQ(mask.blend, LayerBlend::Overlay);
  EXPECT_EQ(mask.tileCount, 2u);
  ASSERT_EQ(mask.targets.size(), 2u);
  EXPECT_TRUE(mask.targets[0].isEmpty());
  const auto px = dev().readTexels(mask.targets[1].texture());
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[2], 50);
  ASSERT_EQ(mask.strokes.size(), 2u);
  const Paint::Stroke& s = mask.strokes[0];
  EXPECT_EQ(s.seed, 77u);
  EXPECT_EQ(s.regions, (std::vector<Paint::Stroke::FillRegion>{{0, 3, 6}}));
  EXPECT_EQ(s.angles, (std::vector<float>{1, 2}));
  EXPECT_EQ(s.symmetry, (Symmetry{Symmetry::X | Symmetry::Z, 0.5f, 0, -1}));
  EXPECT_EQ(s.hardness, 0.9f);
  EXPECT_EQ(mask.strokes[1].format, 0);
  EXPECT_EQ(mask.strokes[1].eraser, 1);
  EXPECT_EQ(mask.strokes[1].normals, (std::vector<Vec3>{{0, 0, 1}}));

  const auto& nodes = static_cast<const Paint::NodeMaterialEffect&>(*set.layerAt(2)->effects[0]);
  EXPECT_EQ(nodes.transform.rotation, 90.f);
  EXPECT_TRUE(nodes.argument(9) == Variant(0.5f));
  EXPECT_TRUE(nodes.argument(2) == Variant(Vec4{1, 2, 3, 4}));
  // Without the graph to say it is a bool, the value stays the byte the file holds.
  EXPECT_TRUE(nodes.argument(4) == Variant::streamByte(1));

  const auto& paint = static_cast<const Paint::PaintMaterialEffect&>(*set.layerAt(3)->effects[0]);
  EXPECT_EQ(paint.tileCount, 2u);
  ASSERT_EQ(paint.targets.size(), 1u) << "tile 1 holds no image: no row";
  EXPECT_FALSE(paint.targets[0][0].isEmpty());
  EXPECT_TRUE(paint.targets[0][1].isEmpty());
  EXPECT_EQ(doc.images().size(), 1u);
}

TEST_F(PaintMeshFile, CutFilesFailAndLeaveTheDocument) {
  const Bytes      bytes = save(richDocument(dev(), upload));
  Paint::PaintMesh doc(MeshFixture::sample());
  for(size_t keep = 0; keep < bytes.size(); keep += 97) {
    try {
      load(doc, Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(keep)));
      ADD_FAILURE() << keep << " bytes loaded";
    } catch(const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to read file") << keep;
    }
    ASSERT_EQ(doc.textureSets.size(), 2u) << keep;
    EXPECT_EQ(doc.textureSets[0].layers[0].name, "Paint") << keep;
  }
}

TEST_F(PaintMeshFile, SavingToAFileKeepsTheOldOneOnFailure) {
  const TempDir  tmp;
  const fs::path dir  = tmp.path();
  const fs::path path = dir / "doc.dmat";

  const Paint::PaintMesh painted = richDocument(dev(), upload);
  painted.save(path, &dev());
  Paint::PaintMesh doc;
  doc.load(path, dev(), upload);
  EXPECT_EQ(doc.textureSets[0].layerCount(), 4u);
  const auto before = fs::file_size(path);

  // Without the device the painted pixels cannot be written: the save fails part-way and
  // the file on disk is the complete old one.
  EXPECT_THROW(painted.save(path, nullptr), std::logic_error);
  EXPECT_EQ(fs::file_size(path), before);
  Paint::PaintMesh again;
  again.load(path, dev(), upload);
  EXPECT_EQ(save(again), save(doc));

  // A folder cannot be replaced by a file.
  fs::create_directories(dir / "folder.dmat");
  try {
    Paint::PaintMesh().save(dir / "folder.dmat", nullptr);
    ADD_FAILURE() << "saved over a folder";
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unable to write file");
  }
}

// Writes a file of an older version by hand.
class OldFile {
  public:
    // `unusedMaterial` adds a second material that no chunk uses, so it has no tiles.
    explicit OldFile(uint16_t version, bool unusedMaterial = false) : mem(bytes), out(mem), version(version) {
      out.write("ZorvaMaterials/PaintMesh", 25);
      out.writeU16(version);
      // One material whose triangles lie in tiles (0, 0), (1, 0) and (2, 0).
      Mesh m;
      m.materials.resize(1);
      m.materials[0].name = "Skin";
      auto& ch            = m.chunks.emplace_back();
      for(int t = 0; t < 3; ++t) {
        const float u = float(t);
        MeshFixture::addTriangle(ch, MeshFixture::vertex(u, 0, 0, u + 0.1f, 0.1f),
                                 MeshFixture::vertex(u, 1, 0, u + 0.9f, 0.1f),
                                 MeshFixture::vertex(u, 0, 1, u + 0.5f, 0.9f));
      }
      m.materials[0].tiles = {{0, 0}, {1, 0}, {2, 0}};
      if(unusedMaterial)
        m.materials.emplace_back().name = "Spare";
      MeshFixture::writeBlock(out, m, version);
      if(version >= 5) {
        out.writeU32(64);
        out.writeU32(32);
      }
      if(version >= 15) {
        out.writeU32(3);
        for(int i = 0; i < 6; ++i)
          out.writeU32(0);
      }
    }

    // A layer up to its effect list, hidden; with version <= 5 a transform rotated by
    // `rotation`, from version 19 every channel normal at full opacity.
    void layerHead(const char* name, float rotation) {
      out.writeString(name);
      if(version <= 5) {
        out.writeF32(2); // scale
        out.writeF32(2);
        out.writeF32(rotation);
        out.writeF32(0); // offset
        out.writeF32(0);
      }
      out.writeU8(5); // hidden, any non-zero byte
      if(version >= 19) {
        for(int c = 0; c < 7; ++c) {
          out.writeU8(0);
          out.writeF32(1.f);
        }
      }
    }
    void layerTail(uint8_t maskEnabled) {
      if(version >= 7)
        out.writeU8(maskEnabled);
    }
    void fill() {
      out.writeU8(Paint::Effect::Fill);
      for(int c = 0; c < 7; ++c) {
        out.writeU8(0);
        out.writeString("");
        const float v[4] = {0.25f, 0.25f, 0.25f, 1};
        out.write(v, sizeof(v));
        out.writeU8(0);
      }
      if(version >= 6) {
        for(int i = 0; i < (version >= 17 ? 37 : version == 16 ? 21 : 20); ++i)
          out.writeU8(0);
      }
      if(version >= 20)
        out.writeU8(1);
    }
    void legacyStroke(float size) {
      if(version >= 12)
        out.writeU8(0);
      out.write("\0\0\0\0\0\0\0\0", 8); // texture set
      out.writeF32(size);
      out.writeU8(1); // UV space
      if(version >= 9)
        out.writeU8(1); // eraser
      if(version >= 10) {
        out.writeF32(0.5f);
        out.writeF32(0.75f);
      }
      if(version >= 12) {
        for(int i = 0; i < 7 * 16; ++i)
          out.writeU8(0);
        for(int i = 0; i < 7; ++i)
          out.writeU8(1);
      }
      out.writeU32(1);
      const float p[3] = {0.5f, 0.5f, 0};
      out.write(p, sizeof(p));
      if(version >= 4) {
        out.writeU32(0);
      }
    }
    // A format-3 record: up to the brush image and angles.
    void format3Stroke() {
      out.writeU8(3);
      out.writeU32(42);                 // seed
      out.write("\0\0\0\0\0\0\0\0", 8); // texture set
      out.writeU8(0);
      out.writeU8(0);
      for(int i = 0; i < 9; ++i)
        out.writeF32(0.125f);
      for(int i = 0; i < 7 * 16 + 7; ++i)
        out.writeU8(0);
      out.writeU32(0); // points
      out.writeU32(0); // normals
      out.writeU32(0); // regions
      out.writeU32(6); // brush image
      out.writeU32(0); // angles
    }
    void target(const Tempest::Pixmap* image) {
      out.writeU8(image == nullptr ? 1 : 0);
      if(image != nullptr)
        out.writePixmap(*image);
    }

    Bytes              bytes;
    Tempest::MemWriter mem;
    Serialize::Writer  out;
    uint16_t           version;
};

TEST_F(PaintMeshFile, Version5LayerTransformMovesIntoItsFill) {
  OldFile f(5);
  f.out.writeU32(2); // layers
  // A fill first: it takes the layer's transform.
  f.layerHead("Filled", 30);
  f.out.writeU32(1);
  f.fill();
  f.out.writeU32(0); // masks
  f.layerTail(0);
  // A painted mask first: the transform is dropped. Its empty byte ends its record, so the
  // fill after it starts right there.
  f.layerHead("Painted", 60);
  f.out.writeU32(2);
  f.out.writeU8(Paint::Effect::PaintMask);
  f.out.writeU8(0); // white
  f.target(nullptr);
  f.fill();
  f.out.writeU32(0);
  f.layerTail(0);

  Paint::PaintMesh doc;
  load(doc, f.bytes);
  const auto& set = doc.textureSets.at(0);
  EXPECT_EQ(set.format, (PixelFormat{64, 32, 8, 0, false}));
  EXPECT_EQ(set.tileSizes.size(), 3u);
  ASSERT_EQ(set.layers.size(), 2u);
  const auto& first = static_cast<const Paint::FillEffect&>(*set.layers[0].effects.at(0));
  EXPECT_EQ(first.transform.rotation, 30.f);
  EXPECT_EQ(first.transform.scale, (Vec2{2, 2}));
  EXPECT_EQ(set.layers[0].hidden, 1);
  EXPECT_EQ(set.layers[0].channels[0], (Paint::Layer::Channel{LayerBlend::Normal, 1.f}));
  const auto& painted = set.layers[1];
  ASSERT_EQ(painted.effects.size(), 2u);
  const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*painted.effects[0]);
  EXPECT_EQ(mask.white, 0);
  EXPECT_TRUE(mask.strokes.empty());
  EXPECT_EQ(mask.tileCount, 3u);
  EXPECT_TRUE(mask.targets.empty());
  EXPECT_EQ(static_cast<const Paint::FillEffect&>(*painted.effects[1]).transform, UvTransform{});
  EXPECT_EQ(static_cast<const Paint::FillEffect&>(*painted.effects[1]).color[0], (Vec4{0.25f, 0.25f, 0.25f, 1}));
  EXPECT_TRUE(doc.images().empty());
}

TEST_F(PaintMeshFile, OldPaintedEffects) {
  const Tempest::Pixmap red = solid(2, 2, 255, 0, 0, 255);
  for(const uint16_t version : {uint16_t(10), uint16_t(11), uint16_t(12), uint16_t(13), uint16_t(14)}) {
    OldFile f(version);
    f.out.writeU32(1);
    f.layerHead("L", 0);
    f.out.writeU32(2);
    // A painted mask with a picture in tile 0 and two strokes.
    f.out.writeU8(Paint::Effect::PaintMask);
    if(version <= 10) {
      f.out.writeU8(1);
      f.target(&red);
      f.out.writeU32(1);
      f.legacyStroke(0.5f);
    } else {
      f.out.writeU32(version >= 12 ? 2 : 1);
      f.legacyStroke(0.5f);
      if(version >= 12)
        f.format3Stroke();
      f.out.writeU8(1);
      f.target(&red);
    }
    // A painted material with one stroke and the Albedo of tile 0.
    f.out.writeU8(Paint::Effect::PaintMaterial);
    f.out.writeU32(1);
    f.legacyStroke(0.25f);
    if(version <= 13) {
      // The old colour block: channel c painted with (c, 0.5, 0.25, 1), odd channels enabled.
      for(int c = 0; c < 7; ++c) {
        const float colour[4] = {float(c), 0.5f, 0.25f, 1};
        f.out.write(colour, sizeof(colour));
        f.out.writeU8(c % 2);
      }
    }
    for(int c = 0; c < 7; ++c)
      f.target(c == 0 ? &red : nullptr);
    f.out.writeU32(0);
    f.layerTail(1);
    if(version >= 14)
      f.out.writeU32(0);

    Paint::PaintMesh doc;
    materialUploads = maskUploads = 0;
    load(doc, f.bytes);
    const auto& layer = doc.textureSets.at(0).layers.at(0);
    EXPECT_EQ(layer.maskEnabled, version >= 7 ? 1 : 0) << version;
    const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*layer.effects.at(0));
    // Tile 0 is all an old file stores; the other tiles get no entry.
    EXPECT_EQ(mask.tileCount, 3u) << version;
    ASSERT_EQ(mask.targets.size(), 1u) << version;
    EXPECT_FALSE(mask.targets[0].isEmpty()) << version;
    ASSERT_EQ(mask.strokes.size(), version >= 12 ? 2u : 1u) << version;
    const Paint::Stroke& legacy = mask.strokes[0];
    EXPECT_EQ(legacy.format, 0) << version;
    EXPECT_EQ(legacy.size, 0.5f) << version;
    EXPECT_EQ(legacy.eraser, 1) << version;
    EXPECT_EQ(legacy.opacity, 0.5f) << version;
    EXPECT_EQ(legacy.points, (std::vector<Vec3>{{0.5f, 0.5f, 0}})) << version;
    if(version >= 12) {
      const Paint::Stroke& s = mask.strokes[1];
      EXPECT_EQ(s.format, 5) << version;
      EXPECT_EQ(s.seed, 42u) << version;
      EXPECT_EQ(s.brushImage, 6u) << version;
      EXPECT_EQ(s.maskValue, 1.f) << "not stored before format 5";
      EXPECT_EQ(s.symmetry, Symmetry{}) << version;
    }

    const auto& paint = static_cast<const Paint::PaintMaterialEffect&>(*layer.effects.at(1));
    EXPECT_EQ(paint.tileCount, 3u) << version;
    ASSERT_EQ(paint.targets.size(), 1u) << version;
    EXPECT_FALSE(paint.targets[0][0].isEmpty()) << version;
    EXPECT_EQ(paint.strokes.at(0).size, 0.25f) << version;
    // Records before version 12 carry no colours: the block's are the stroke's. Later ones
    // carry their own (black, every channel enabled), which the block does not override.
    for(int c = 0; c < 7; ++c) {
      const Paint::Stroke& s = paint.strokes.at(0);
      if(version <= 11) {
        EXPECT_EQ(s.colors[c], (Vec4{float(c), 0.5f, 0.25f, 1})) << version << " " << c;
        EXPECT_EQ(s.enables[c], c % 2) << version << " " << c;
      } else {
        EXPECT_EQ(s.colors[c], Vec4{}) << version << " " << c;
        EXPECT_EQ(s.enables[c], 1) << version << " " << c;
      }
    }
    EXPECT_EQ(materialUploads, 1) << version;
    EXPECT_EQ(maskUploads, 1) << version;

    // Saved in the current form and read again, nothing changes.
    const Bytes      current = save(doc);
    Paint::PaintMesh again;
    load(again, current);
    EXPECT_EQ(save(again), current) << version;
  }
}

TEST_F(PaintMeshFile, Version1DocumentKeepsEverythingInTheCurrentForm) {
  const Tempest::Pixmap grey = solid(2, 2, 90, 90, 90, 255);
  OldFile               f(1);
  f.out.writeU32(1);
  f.layerHead("First", 15);
  f.out.writeU32(2);
  // A node material first: it takes the layer's transform; it stores no argument values.
  f.out.writeU8(Paint::Effect::NodeMaterial);
  f.out.writeString("");
  // A painted mask of the old layout: no white byte, a picture, one stroke without normals.
  f.out.writeU8(Paint::Effect::PaintMask);
  f.target(&grey);
  f.out.writeU32(1);
  f.legacyStroke(0.125f);
  f.out.writeU32(0);
  f.layerTail(0);

  Paint::PaintMesh doc;
  load(doc, f.bytes);
  const auto& set = doc.textureSets.at(0);
  EXPECT_EQ(set.format, (PixelFormat{512, 512, 8, 0, false}));
  const auto& layer = set.layers.at(0);
  const auto& nodes = static_cast<const Paint::NodeMaterialEffect&>(*layer.effects.at(0));
  EXPECT_EQ(nodes.transform.rotation, 15.f);
  EXPECT_TRUE(nodes.arguments.empty());
  const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*layer.effects.at(1));
  EXPECT_EQ(mask.white, 1);
  ASSERT_EQ(mask.strokes.size(), 1u);
  EXPECT_EQ(mask.strokes[0].size, 0.125f);
  EXPECT_EQ(mask.strokes[0].eraser, 0);
  EXPECT_EQ(mask.strokes[0].opacity, 1.f);
  EXPECT_TRUE(mask.strokes[0].normals.empty());
  EXPECT_EQ(dev().readTexels(mask.targets.at(0).texture())[0], 90);

  const Bytes      current = save(doc);
  Paint::PaintMesh again;
  load(again, current);
  EXPECT_EQ(save(again), current);
  EXPECT_EQ(again.textureSets[0].layers[0].effects.size(), 2u);
}

TEST_F(PaintMeshFile, FoldersNestedTooDeepAreRefused) {
  // Folders in folders, each layer holding only its folder effect.
  auto nested = [](uint32_t levels) {
    OldFile f(20);
    f.out.writeU32(1);
    for(uint32_t i = 0; i <= levels; ++i) {
      f.layerHead("F", 0);
      f.out.writeU32(i < levels ? 1 : 0);
      if(i < levels) {
        f.out.writeU8(Paint::Effect::Folder);
        f.out.writeU32(1);
      }
    }
    // Close every layer from the innermost out: masks and the mask-enabled byte.
    for(uint32_t i = 0; i <= levels; ++i) {
      f.out.writeU32(0);
      f.layerTail(0);
    }
    f.out.writeU32(0); // images
    return f.bytes;
  };
  Paint::PaintMesh doc;
  load(doc, nested(Paint::FolderEffect::MaxDepth));
  EXPECT_EQ(doc.textureSets[0].layerDepth(Paint::FolderEffect::MaxDepth), Paint::FolderEffect::MaxDepth);
  EXPECT_EQ(loadError(nested(Paint::FolderEffect::MaxDepth + 1)), "bad file format");
  EXPECT_EQ(loadError(nested(20000)), "bad file format");
}

TEST_F(PaintMeshFile, OldEffectsOfAMaterialWithoutTilesSaveReadably) {
  const Tempest::Pixmap grey = solid(2, 2, 90, 90, 90, 255);
  OldFile               f(14, true);
  f.out.writeU32(0);  // set 0: no layers
  f.out.writeU32(64); // set 1
  f.out.writeU32(64);
  f.out.writeU32(1);
  f.layerHead("Spare paint", 0);
  f.out.writeU32(2);
  // Old files store tile 0 of every painted effect, even for a material without tiles.
  f.out.writeU8(Paint::Effect::PaintMaterial);
  f.out.writeU32(0);
  for(int c = 0; c < 7; ++c)
    f.target(c == 0 ? &grey : nullptr);
  f.out.writeU8(Paint::Effect::PaintMask);
  f.out.writeU32(0);
  f.out.writeU8(1);
  f.target(&grey);
  f.out.writeU32(0);
  f.layerTail(0);
  f.out.writeU32(0); // images

  Paint::PaintMesh doc;
  load(doc, f.bytes);
  const auto& set = doc.textureSets.at(1);
  EXPECT_EQ(set.used, 0);
  EXPECT_TRUE(set.tileSizes.empty());
  EXPECT_EQ(static_cast<const Paint::PaintMaterialEffect&>(*set.layers.at(0).effects.at(0)).targets.size(), 0u);
  EXPECT_TRUE(static_cast<const Paint::PaintMaskEffect&>(*set.layers.at(0).effects.at(1)).targets.empty());

  // Saved in the current form, one entry per tile, and read back.
  const Bytes      current = save(doc);
  Paint::PaintMesh again;
  load(again, current);
  EXPECT_EQ(save(again), current);
  EXPECT_EQ(again.textureSets.at(1).layers.at(0).effects.size(), 2u);
}

// An old file derives its tiles from the UVs, as many as 1,100 of them: here 400 triangles
// in 400 tiles, and 400 painted effects that each store tile 0 only. Entries are made for the
// images read, not per tile, so the load takes memory linear in the file (one entry per tile
// per effect was quadratic: a 4.6 MB file took 6.3 GB).
TEST_F(PaintMeshFile, OldFileWithManyTilesAndEffectsLoadsInLinearMemory) {
  if(!AllocationMeter::available())
    GTEST_SKIP() << "needs the sanitizer runtime's allocation hooks";
  constexpr uint32_t tiles = 400, effects = tiles;
  const Bytes        bytes = MeshFixture::oldFileOfManyTiles(tiles, 1);
  ASSERT_LT(bytes.size(), 100000u);

  Paint::PaintMesh doc;
  {
    AllocationMeter meter;
    load(doc, bytes);
    EXPECT_LT(meter.peakBytes(), size_t(2) << 20) << "one entry per tile per effect takes 10 MB here";
  }
  ASSERT_EQ(doc.mesh.materials.at(0).tiles.size(), tiles);
  const auto& layer = doc.textureSets.at(0).layers.at(0);
  ASSERT_EQ(layer.effects.size(), effects);
  const auto& paint = static_cast<const Paint::PaintMaterialEffect&>(*layer.effects[0]);
  EXPECT_EQ(paint.tileCount, tiles);
  EXPECT_EQ(paint.targets.size(), 0u);
  const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*layer.effects[1]);
  EXPECT_EQ(mask.tileCount, tiles);
  EXPECT_TRUE(mask.targets.empty());

  // The current form stores every tile's entry, and reads back the same.
  const Bytes current = save(doc);
  EXPECT_GT(current.size(), size_t(effects / 2) * tiles * 8);
  Paint::PaintMesh again;
  load(again, current);
  EXPECT_EQ(save(again), current);
}

}
