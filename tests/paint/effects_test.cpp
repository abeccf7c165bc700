// The effect classes: defaults, names, which items they depend on, and node-effect
// argument values; and the document's walk over folders for those dependencies.

#include "app/foundation/itemcontent.h"
#include "app/foundation/serialize.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "designer/type.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "tests/app/itemfixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ItemFixture::makeItem;

// Pins what a newly constructed fill holds. A changed default shows up here, and the streamed
// index tells which of the seven entries differs.
TEST(PaintEffects, FillDefaults) {
  const Paint::FillEffect fill;
  const Vec4 colors[] = {{0.75f, 0.75f, 0.75f, 1}, {0.5f, 0.5f, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1},
                         {0.5f, 0.5f, 0.5f, 1},    {0, 0, 0, 1}};
  // The bound is the length of colors written out. Change the two together, since a larger bound
  // would read past the array.
  for(size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(fill.color[i], colors[i]) << i;
    EXPECT_EQ(fill.hide[i], 0) << i;
    EXPECT_EQ(fill.useImage[i], 0) << i;
    EXPECT_TRUE(fill.image[i] == ProjectItem()) << i;
  }
  EXPECT_EQ(fill.directXNormals, 0);
  EXPECT_EQ(fill.transform, UvTransform{});
  // Comparing with UvTransform{} alone would pass whatever defaults that type has, even a scale of
  // zero, so the scale is pinned by value as well.
  EXPECT_EQ(fill.transform.scale, (Vec2{1, 1}));
  EXPECT_EQ(fill.typeId(), Paint::Effect::Fill);
  EXPECT_EQ(fill.name(), "Fill");
}

// The ids are literal numbers, so renumbering the effect types fails here even when the code still
// agrees with itself.
TEST(PaintEffects, TypeIdsAndNames) {
  const ProjectItem none;
  struct Case {
      std::unique_ptr<Paint::Effect> effect;
      uint8_t                        type;
      const char*                    name;
  };
  Case cases[] = {
      {std::make_unique<Paint::FolderEffect>(), 4, "Effect"},
      {std::make_unique<Paint::NodeMaterialEffect>(none), 2, "Nodes"},
      {std::make_unique<Paint::NodeMaskEffect>(none), 5, "Nodes"},
      {std::make_unique<Paint::PaintMaskEffect>(2, 1), 3, "Paint"},
      {std::make_unique<Paint::PaintMaterialEffect>(2), 6, "Paint"},
  };
  // Taken by reference because a Case owns its effect through a unique_ptr and cannot be copied.
  for(const auto& c : cases) {
    EXPECT_EQ(c.effect->typeId(), c.type);
    // "Nodes" and "Paint" each belong to a mask class and a material class. The name cannot tell
    // them apart, so a failure prints the type id.
    EXPECT_EQ(c.effect->name(), c.name) << int(c.type);
  }
  // The first argument sets how many targets there are and the second sets white: (3, 0) gives
  // three targets and white 0.
  const Paint::PaintMaskEffect black(3, 0);
  EXPECT_EQ(black.targets.size(), 3u);
  EXPECT_EQ(black.white, 0);
  EXPECT_EQ(black.blend, LayerBlend::Normal);
  EXPECT_EQ(black.opacity, 1.f);
}

// Works in two halves: the table asks single effects about themselves, then a document is asked
// about an item buried in a folder.
TEST(PaintEffects, UsesFile) {
  const ProjectItem image = makeItem("brick.png");
  const ProjectItem other = makeItem("wood.png");
  const ProjectItem graph = makeItem("rust.nmat");
  const ProjectItem none;

  Paint::FillEffect albedoImage;
  albedoImage.image[0]    = image;
  albedoImage.useImage[0] = 1;
  Paint::FillEffect imageNotUsed;
  // useImage[3] keeps its default of 0, so the image is stored but the colour is what counts. A
  // stored image alone must not make the fill depend on it.
  imageNotUsed.image[3] = image;
  Paint::FillEffect nullImage;
  // The flag is set while image[0] stays the null item. Asking about the null item then compares
  // equal and gives true, a case callers of usesFile must expect.
  nullImage.useImage[0] = 1;
  const Paint::NodeMaterialEffect material(graph);
  const Paint::NodeMaskEffect     mask(graph);
  Paint::FolderEffect             folder;
  // The child uses image, yet the folder itself must answer false for it. Looking into children is
  // left to the document's walk.
  folder.children.emplace_back().addEffect(std::make_unique<Paint::NodeMaterialEffect>(image));
  const Paint::PaintMaterialEffect painted(1);

  struct Case {
      const char*          what;
      // The rows hold references, so the effects and items they name have to be declared before
      // the table and outlive it.
      const Paint::Effect& effect;
      const ProjectItem&   item;
      bool                 uses;
  };
  const Case cases[] = {
      {"fill with its albedo image", albedoImage, image, true},
      {"fill, another image", albedoImage, other, false},
      {"fill, image set but colour used", imageNotUsed, image, false},
      {"fill with a null image, the null item", nullImage, none, true},
      {"fill with a null image, an image", nullImage, image, false},
      {"node material, its graph", material, graph, true},
      {"node material, another item", material, image, false},
      {"node mask, its graph", mask, graph, true},
      {"folder: children are the document's", folder, image, false},
      {"painted", painted, image, false},
  };
  for(const auto& c : cases)
    EXPECT_EQ(c.effect.usesFile(c.item), c.uses) << c.what;

  // The document looks into folders and masks.
  Paint::PaintMesh doc;
  // The layer goes into the second of two texture sets, so a walk that stops after the first set
  // would miss it.
  doc.textureSets.resize(2);
  auto& top = doc.textureSets[1].layers.emplace_back();
  auto  f   = std::make_unique<Paint::FolderEffect>();
  // The graph hangs on a mask of a layer inside a folder. The walk finds it only by going through
  // the folder's children and then through their masks.
  f->children.emplace_back().addMask(std::make_unique<Paint::NodeMaskEffect>(graph));
  top.addEffect(std::move(f));
  EXPECT_TRUE(doc.usesFile(graph));
  EXPECT_FALSE(doc.usesFile(image));
}

TEST(PaintEffects, NodeArguments) {
  // The braces matter: with parentheses around ProjectItem() the line would declare a function,
  // not an effect.
  Paint::NodeMaskEffect mask{ProjectItem()};
  EXPECT_EQ(mask.blend, LayerBlend::Normal);
  EXPECT_EQ(mask.opacity, 1.f);
  // Nothing stored and no compiled graph to ask: empty.
  EXPECT_TRUE(mask.argument(7) == Variant());

  mask.setArgument(7, Variant(0.5f));
  mask.setArgument(3, Variant(Vec2{1, 2}));
  EXPECT_TRUE(mask.argument(7) == Variant(0.5f));
  // Setting an id again replaces the value and its kind, here a float by an integer, without
  // touching argument 3.
  mask.setArgument(7, Variant(int32_t(4)));
  EXPECT_TRUE(mask.argument(7) == Variant(int32_t(4)));
  EXPECT_TRUE(mask.argument(3) == Variant(Vec2{1, 2}));
  // Three calls to setArgument used two different ids, so two entries remain.
  EXPECT_EQ(mask.arguments.size(), 2u);
  // Id 7 was set first, yet 3 comes first: the arguments are kept in order of id, not of
  // insertion.
  EXPECT_EQ(mask.arguments.begin()->first, 3u);
}

// Saves and reloads the same values through both node effect classes. Row i of the table has
// argument id i + 1, so the first boolean is 1 and the texture is 8; the compiled graph, the
// setters and the final checks must use the same numbering.
TEST(PaintEffects, NodeArgumentsOfEveryKindSurviveTheFile) {
  const ItemFixture::TestProject project{{"nodes/m.nmat", "images/a.png"}};
  const ProjectItem              material = project.item("nodes/m.nmat");
  const ProjectItem              image    = project.item("images/a.png");
  struct Case {
      const Designer::Type* type;
      Variant               value;
  };
  const Case cases[] = {
      {&Designer::Types::boolean, Variant(true)},
      {&Designer::Types::boolean, Variant(false)},
      {&Designer::Types::vec1, Variant(0.5f)},
      {&Designer::Types::int1, Variant(int32_t(-3))},
      {&Designer::Types::vec2, Variant(Vec2{1, 2})},
      {&Designer::Types::vec3, Variant(Vec3{1, 2, 3})},
      {&Designer::Types::color, Variant(Vec4{1, 2, 3, 4})},
      {&Designer::Types::texture, Variant(image)},
  };

  // The compiled graph names the kind of every argument.
  ItemContent g;
  g.graph = ContentPtr<Designer::NodeGraph>::make();
  ASSERT_TRUE(material.storageRef().applyGraph(std::move(g), material.storageRef().lastWriteTime()));
  ItemContent r;
  r.bytecode = ContentPtr<Designer::MaterialBytecode>::make();
  for(size_t i = 0; i < std::size(cases); ++i) {
    auto& arg  = r.bytecode->arguments.emplace_back();
    arg.type   = cases[i].type;
    arg.uniqId = uint32_t(i + 1);
  }
  // The revision is read only now, after applyGraph, so that the bytecode is handed over for the
  // graph just applied and not for an earlier state.
  material.storageRef().applyBytecode(std::move(r), material.storageRef().revision());

  for(const bool mask : {false, true}) {
    std::unique_ptr<Paint::NodeEffect> effect;
    if(mask)
      effect = std::make_unique<Paint::NodeMaskEffect>(material);
    else
      effect = std::make_unique<Paint::NodeMaterialEffect>(material);
    for(size_t i = 0; i < std::size(cases); ++i)
      effect->setArgument(uint32_t(i + 1), cases[i].value);

    std::vector<uint8_t> bytes;
    Tempest::MemWriter   out(bytes);
    Serialize::Writer    w(out);
    ASSERT_NO_THROW(effect->save(w, nullptr));

    Tempest::MemReader in(bytes);
    Serialize::Reader  rd(in);
    // Has to be set before the effect is built below, because the constructor itself reads from
    // rd.
    rd.version = Paint::PaintMesh::FileVersion;
    std::unique_ptr<Paint::NodeEffect> back;
    if(mask)
      back = std::make_unique<Paint::NodeMaskEffect>(rd);
    else
      back = std::make_unique<Paint::NodeMaterialEffect>(rd);
    // The constructor must consume exactly what save wrote. A leftover byte would shift whatever
    // follows an effect in a real file.
    EXPECT_EQ(rd.remaining(), 0u);
    for(size_t i = 0; i < std::size(cases); ++i) {
      const Variant v = back->argument(uint32_t(i + 1));
      // Checks the kind apart from the value, so that a boolean coming back as a plain byte is
      // noticed.
      EXPECT_EQ(v.operations(), cases[i].value.operations()) << i;
      EXPECT_TRUE(v == cases[i].value) << i;
    }
  }

  // A byte stored for an argument that is not boolean stays what it is.
  Paint::NodeMaterialEffect other(material);
  // Id 3 is the third row of the table, which the compiled graph declares as vec1, so the stored
  // byte must not be turned into a boolean.
  other.setArgument(3, Variant::streamByte(1));
  EXPECT_EQ(other.argument(3).operations(), &Variant::StreamByteOps);
}

}
