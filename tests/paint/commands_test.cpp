// The paint document's undo commands, pushed through the editor's undo stack: tree edits that
// follow their layer, value edits that swap and merge, and edits of effects that are gone.

#include "gpu/rendertarget.h"
#include "paint/commands.h"
#include "paint/filleffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "tests/app/itemfixture.h"
#include "tests/paint/layerfixture.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/platform/gfx/heldqueue.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace LayerFixture;
using Paint::EffectAddress;
using Stack = Action::UndoStack<Paint::PaintMesh>;

// One texture set of two tiles holding `layers`.
Paint::PaintMesh docWith(std::vector<Paint::Layer> layers) {
  Paint::PaintMesh doc;
  doc.textureSets.resize(1);
  // The number of entries is what counts here: a paint mask added to this document gets one target
  // per tile, so two.
  doc.textureSets[0].tileSizes = {{0, 0}, {0, 0}};
  doc.textureSets[0].layers    = std::move(layers);
  return doc;
}

// Commands name a layer by its flat index, counted from the top with a folder before its children.
// In this tree A is 0, F is 1 and B is 2.
std::vector<Paint::Layer> afb() {
  std::vector<Paint::Layer> kids;
  kids.push_back(named("B"));
  std::vector<Paint::Layer> top;
  top.push_back(named("A"));
  top.push_back(folder("F", std::move(kids)));
  return top;
}

// Writes the layers of texture set 0 as text, with a folder's children in braces, so one string
// comparison covers names, order and nesting. An empty folder shows as "H{}".
std::string tree(const Paint::PaintMesh& doc) { return shape(doc.textureSets[0].layers); }

// Adds N at several flat positions and checks that undo and redo hit the same place. The index
// where N ends up can differ from the position asked for, so undo has to look for the layer where
// it landed.
TEST(PaintCommands, AddLayerFollowsItsPlace) {
  struct Case {
      uint64_t    position;
      const char* added;
      uint64_t    undoneIndex; // where undo finds the layer
  };
  // Position 1 is the folder F, so N becomes its first child and lands at flat index 2, after A
  // and F. Position 3 equals the layer count and appends at the root. Position 7 is past that and
  // falls back to the front, at index 0.
  const Case cases[] = {
      {1, "A F{N B}", 2},
      {0, "N A F{B}", 0},
      {3, "A F{B} N", 3},
      {7, "N A F{B}", 0},
  };
  for(const auto& c : cases) {
    Paint::PaintMesh doc = docWith(afb());
    Stack            stack;
    stack.push(doc, std::make_unique<Paint::CmdAddLayer>(0, c.position, named("N")), true);
    EXPECT_EQ(tree(doc), c.added) << c.position;
    EXPECT_EQ(doc.textureSets[0].layerAt(c.undoneIndex)->name, "N") << c.position;
    stack.undo(doc);
    EXPECT_EQ(tree(doc), "A F{B}") << c.position;
    stack.redo(doc);
    EXPECT_EQ(tree(doc), c.added) << c.position;
  }

  // Undo finds nothing where the layer went: the document stays and the undo fails.
  Paint::PaintMesh   doc = docWith(afb());
  // The command is run by hand, without the stack, so that the document can be changed behind its
  // back between redo and undo.
  Paint::CmdAddLayer add(0, 3, named("N"));
  add.redo(doc);
  // N was appended at the root, so this removes exactly the layer the undo will look for.
  doc.textureSets[0].layers.pop_back();
  try {
    add.undo(doc);
    ADD_FAILURE() << "no error";
  } catch(const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "invalid del layer request");
  }
  EXPECT_EQ(tree(doc), "A F{B}");
}

// A move follows the flat order and can cross a folder's border, so its undo has to bring back the
// parent as well as the position.
TEST(PaintCommands, MoveLayerThereAndBack) {
  Paint::PaintMesh doc = docWith(afb());
  Stack            stack;
  // Moving A down from 0 puts it into the folder below it, as the first child, not past the
  // folder.
  stack.push(doc, std::make_unique<Paint::CmdMoveLayer>(0, 0, Paint::CmdMoveLayer::Down), true);
  EXPECT_EQ(tree(doc), "F{A B}");
  // The indices have shifted after the first move: F is 0, A is 1 and B is 2, so 2 now means B
  // inside the folder.
  stack.push(doc, std::make_unique<Paint::CmdMoveLayer>(0, 2, Paint::CmdMoveLayer::Up), true);
  EXPECT_EQ(tree(doc), "F{B A}");
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "F{A B}");
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "A F{B}");
  stack.redo(doc);
  stack.redo(doc);
  EXPECT_EQ(tree(doc), "F{B A}");
  // No place to go: nothing changes, in either direction.
  stack.push(doc, std::make_unique<Paint::CmdMoveLayer>(0, 0, Paint::CmdMoveLayer::Up), true);
  EXPECT_EQ(tree(doc), "F{B A}");
  // The move without effect still takes up a step. If it did not, this undo would revert the move
  // of B and give "F{A B}".
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "F{B A}");
}

// The last argument of push closes the step when it is true, so the next command cannot merge into
// it. The command pushed with true may itself still merge into the one before.
TEST(PaintCommands, RunsOfValueEditsMerge) {
  Paint::PaintMesh doc              = docWith(afb());
  doc.textureSets[0].layers[0].name = "A";
  Stack stack;
  // A drag: merging allowed until the last push.
  stack.push(doc, std::make_unique<Paint::CmdNameLayer>(0, 0, "A1"), false);
  stack.push(doc, std::make_unique<Paint::CmdNameLayer>(0, 0, "A2"), false);
  stack.push(doc, std::make_unique<Paint::CmdNameLayer>(0, 0, "A3"), false);
  // This edit follows an open step but names another layer, so it becomes a step of its own.
  stack.push(doc, std::make_unique<Paint::CmdNameLayer>(0, 2, "B1"), true);
  EXPECT_EQ(tree(doc), "A3 F{B1}");
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "A3 F{B}");
  // The merged step keeps the name from before its first edit, so one undo goes from A3 to A
  // without passing A2 or A1.
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "A F{B}");
  stack.redo(doc);
  EXPECT_EQ(tree(doc), "A3 F{B}");

  // Blends of different channels of one layer stay separate steps.
  auto& channels = doc.textureSets[0].layers[0].channels;
  // Two edits of channel 2 merge, and the edit of channel 5 stays apart although the step before
  // it is open. That leaves two steps, which the two undos below take back in reverse order.
  stack.push(doc, std::make_unique<Paint::CmdBlendLayer>(0, 0, 2, Paint::Layer::Channel{LayerBlend::Multiply, 0.5f}),
             false);
  stack.push(doc, std::make_unique<Paint::CmdBlendLayer>(0, 0, 2, Paint::Layer::Channel{LayerBlend::AddSub, 0.25f}),
             false);
  stack.push(doc, std::make_unique<Paint::CmdBlendLayer>(0, 0, 5, Paint::Layer::Channel{LayerBlend::Add, 0.75f}), true);
  EXPECT_EQ(channels[2], (Paint::Layer::Channel{LayerBlend::AddSub, 0.25f}));
  stack.undo(doc);
  EXPECT_EQ(channels[5], (Paint::Layer::Channel{LayerBlend::Normal, 1.f}));
  EXPECT_EQ(channels[2], (Paint::Layer::Channel{LayerBlend::AddSub, 0.25f}));
  // The merged step returns to the blend from before both edits, not to the Multiply at 0.5 in
  // between.
  stack.undo(doc);
  EXPECT_EQ(channels[2], (Paint::Layer::Channel{LayerBlend::Normal, 1.f}));
}

// One layer with two effects and two masks, each of a different class, so that a command can be
// aimed at the right class or at a wrong one. No device is needed for these edits.
class EffectCommands : public ::testing::Test {
  protected:
    void SetUp() override {
      std::vector<Paint::Layer> layers;
      layers.push_back(named("L"));
      doc             = docWith(std::move(layers));
      Paint::Layer& l = doc.textureSets[0].layers[0];
      l.addEffect(std::make_unique<Paint::FillEffect>());
      l.addEffect(std::make_unique<Paint::NodeMaterialEffect>(ProjectItem()));
      l.addMask(std::make_unique<Paint::NodeMaskEffect>(ProjectItem()));
      l.addMask(std::make_unique<Paint::PaintMaskEffect>(2, 1));
      // The layer owns the effects; these plain pointers only identify them. The casts rely on the
      // order of the calls above, and so do the addresses below. Tests compare the pointers to
      // show that undo brings back the same object and not a copy.
      fill  = static_cast<Paint::FillEffect*>(l.effects[0].get());
      nodes = static_cast<Paint::NodeMaterialEffect*>(l.effects[1].get());
      smart = static_cast<Paint::NodeMaskEffect*>(l.masks[0].get());
      paint = static_cast<Paint::PaintMaskEffect*>(l.masks[1].get());
    }
    Paint::Layer& layer() { return doc.textureSets[0].layers[0]; }

    // The fields are texture set, layer, index in the list, and 1 for the mask list or 0 for the
    // effect list. So atPaint means set 0, layer 0, second mask.
    const EffectAddress        atFill{0, 0, 0, 0}, atNodes{0, 0, 1, 0}, atSmart{0, 0, 0, 1}, atPaint{0, 0, 1, 1};
    Paint::PaintMesh           doc;
    Paint::FillEffect*         fill  = nullptr;
    Paint::NodeMaterialEffect* nodes = nullptr;
    Paint::NodeMaskEffect*     smart = nullptr;
    Paint::PaintMaskEffect*    paint = nullptr;
    Stack                      stack;
};

TEST_F(EffectCommands, ValueEditsOfEachClass) {
  const UvTransform moved{1, {2, 2}, 90, {0.5f, 0}, 0.3f, {0, 1, 0}};
  stack.push(doc, std::make_unique<Paint::CmdSetEffectTransform>(moved, atFill), true);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectTransform>(moved, atNodes), true);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectNormalMapFormat>(1, atFill), true);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectBlend>(Paint::Layer::Channel{LayerBlend::Max, 0.5f}, atSmart),
             true);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectBlend>(Paint::Layer::Channel{LayerBlend::Divide, 0.25f}, atPaint),
             true);
  // The command takes visibility while the effect stores the opposite: false sets hide[4] to 1.
  stack.push(doc, std::make_unique<Paint::CmdSetImageSlotVis>(false, 4, atFill), true);
  EXPECT_EQ(fill->transform, moved);
  EXPECT_EQ(nodes->transform, moved);
  EXPECT_EQ(fill->directXNormals, 1);
  EXPECT_EQ(smart->blend, LayerBlend::Max);
  EXPECT_EQ(paint->opacity, 0.25f);
  EXPECT_EQ(fill->hide[4], 1);
  // Each of the six edits was pushed with true, so six undos are needed to reach the defaults.
  for(int i = 0; i < 6; ++i)
    stack.undo(doc);
  EXPECT_EQ(fill->transform, UvTransform{});
  EXPECT_EQ(nodes->transform, UvTransform{});
  EXPECT_EQ(fill->directXNormals, 0);
  EXPECT_EQ(smart->blend, LayerBlend::Normal);
  EXPECT_EQ(smart->opacity, 1.f);
  EXPECT_EQ(paint->blend, LayerBlend::Normal);
  EXPECT_EQ(fill->hide[4], 0);
}

TEST_F(EffectCommands, ArgumentDragIsOneStep) {
  // Closed with true, so the drag below starts a new step and the undo stops at 0.1 instead of at
  // the empty argument.
  stack.push(doc, std::make_unique<Paint::CmdSetEffectArg>(Variant(0.1f), 4, atNodes), true);
  // Only the last value closes the step. Comparing floats with == works here because both sides
  // come from the same literal.
  for(const float v : {0.2f, 0.3f, 0.4f})
    stack.push(doc, std::make_unique<Paint::CmdSetEffectArg>(Variant(v), 4, atNodes), v == 0.4f);
  EXPECT_TRUE(nodes->argument(4) == Variant(0.4f));
  stack.undo(doc);
  EXPECT_TRUE(nodes->argument(4) == Variant(0.1f));
  stack.redo(doc);
  EXPECT_TRUE(nodes->argument(4) == Variant(0.4f));
}

TEST_F(EffectCommands, EditsOfTwoArgumentsAreTwoSteps) {
  // No barrier between them: only the argument id keeps them apart.
  stack.push(doc, std::make_unique<Paint::CmdSetEffectArg>(Variant(0.1f), 4, atNodes), false);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectArg>(Variant(0.2f), 5, atNodes), false);
  stack.undo(doc);
  EXPECT_TRUE(nodes->argument(4) == Variant(0.1f));
  // Argument 5 had no value before, so undo leaves it empty rather than at some default number.
  EXPECT_TRUE(nodes->argument(5).isEmpty());
  stack.undo(doc);
  EXPECT_TRUE(nodes->argument(4).isEmpty());
}

// One command sets three fields of a slot and derives useImage from the item: 1 for the image, 0
// for the node graph and for the null item. The colour is stored in all three cases.
TEST_F(EffectCommands, ImageSlotSwapsItemColourAndUseTogether) {
  struct Case {
      const char* what;
      ProjectItem item;
      uint8_t     useImage;
  };
  const Case cases[] = {
      {"an image", ItemFixture::makeItem("brick.png"), 1},
      {"a node graph", ItemFixture::makeItem("rust.nmat"), 0},
      {"the null item", ProjectItem(), 0},
  };
  for(const auto& c : cases) {
    stack.push(doc, std::make_unique<Paint::CmdSetImageSlot>(c.item, Vec4{1, 0, 0, 1}, 3, atFill), true);
    EXPECT_TRUE(fill->image[3] == c.item) << c.what;
    EXPECT_EQ(fill->useImage[3], c.useImage) << c.what;
    EXPECT_EQ(fill->color[3], (Vec4{1, 0, 0, 1})) << c.what;
    // Undo restores all three fields, which also gives the next case the same starting slot.
    stack.undo(doc);
    EXPECT_TRUE(fill->image[3] == ProjectItem()) << c.what;
    EXPECT_EQ(fill->useImage[3], 0) << c.what;
    EXPECT_EQ(fill->color[3], (Vec4{0, 0, 0, 1})) << c.what;
  }
}

// The steps below build on each other's state, so their order matters. maskEnabled is followed
// throughout, since adding or deleting masks changes it along with the list.
TEST_F(EffectCommands, MasksComeAndGo) {
  // Delete the whole stack and bring it back in order.
  stack.push(doc, std::make_unique<Paint::CmdDelMask>(0, 0), true);
  EXPECT_TRUE(layer().masks.empty());
  EXPECT_EQ(layer().maskEnabled, 0);
  stack.undo(doc);
  ASSERT_EQ(layer().masks.size(), 2u);
  EXPECT_EQ(layer().masks[0].get(), smart);
  EXPECT_EQ(layer().masks[1].get(), paint);
  EXPECT_EQ(layer().maskEnabled, 1);

  // A mask moves toward the end and back; its address follows it.
  stack.push(doc, std::make_unique<Paint::CmdMoveEffect>(atSmart, 0), true);
  EXPECT_EQ(layer().masks[1].get(), smart);
  stack.undo(doc);
  EXPECT_EQ(layer().masks[0].get(), smart);
  // Effects of the effect list do not move.
  stack.push(doc, std::make_unique<Paint::CmdMoveEffect>(atFill, 0), true);
  EXPECT_EQ(layer().effects[0].get(), fill);

  // Delete one mask and one effect, then restore them at their places.
  stack.push(doc, std::make_unique<Paint::CmdDelEffect>(atSmart), true);
  stack.push(doc, std::make_unique<Paint::CmdDelEffect>(atFill), true);
  EXPECT_EQ(layer().masks.size(), 1u);
  EXPECT_EQ(layer().effects[0].get(), nodes);
  // Cleared by hand so that the check after the undos means something: bringing the mask back must
  // leave the flag at 1.
  layer().maskEnabled = 0;
  stack.undo(doc);
  stack.undo(doc);
  EXPECT_EQ(layer().effects[0].get(), fill);
  EXPECT_EQ(layer().masks[0].get(), smart);
  EXPECT_EQ(layer().maskEnabled, 1);

  // A smart mask on a layer with masks hidden: redo shows them, undo hides them again.
  layer().maskEnabled     = 0;
  const ProjectItem graph = ItemFixture::makeItem("dirt.nmsk");
  // The address only picks the layer here. Its index is 0, yet the new mask goes to the end, at
  // index 2.
  stack.push(doc, std::make_unique<Paint::CmdAddSmartMask>(graph, EffectAddress{0, 0, 0, 0}), true);
  ASSERT_EQ(layer().masks.size(), 3u);
  EXPECT_TRUE(static_cast<Paint::NodeMaskEffect&>(*layer().masks[2]).material == graph);
  EXPECT_EQ(layer().maskEnabled, 1);
  stack.undo(doc);
  EXPECT_EQ(layer().masks.size(), 2u);
  EXPECT_EQ(layer().maskEnabled, 0);
  // A plain mask keeps to the same rule: the undo returns the flag to 0, the value from before the
  // command, although two other masks remain.
  stack.push(doc, std::make_unique<Paint::CmdAddMask>(0, 0), true);
  EXPECT_EQ(layer().maskEnabled, 1);
  stack.undo(doc);
  EXPECT_EQ(layer().maskEnabled, 0);
}

TEST_F(EffectCommands, AddressesOfNothingDoNothing) {
  // An effect index, a layer and a texture set that do not exist, then the address that stands for
  // nothing.
  const EffectAddress gone[] = {{0, 0, 5, 0}, {0, 3, 0, 0}, {2, 0, 0, 0}, EffectAddress::none()};
  for(const auto& at : gone) {
    // None of these may throw, unlike deleting a layer that is not there. Two of the four are also
    // undone, because an undo must cope with an edit that found no target.
    stack.push(doc, std::make_unique<Paint::CmdSetEffectTransform>(UvTransform{1}, at), true);
    stack.push(doc, std::make_unique<Paint::CmdDelEffect>(at), true);
    stack.push(doc, std::make_unique<Paint::CmdMoveEffect>(at, 1), true);
    stack.push(doc, std::make_unique<Paint::CmdSetEffectArg>(Variant(1.f), 1, at), true);
    stack.undo(doc);
    stack.undo(doc);
  }
  // The right place, the wrong class.
  stack.push(doc, std::make_unique<Paint::CmdSetEffectNormalMapFormat>(1, atNodes), true);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectBlend>(Paint::Layer::Channel{LayerBlend::Multiply, 0}, atFill),
             true);
  stack.push(doc, std::make_unique<Paint::CmdSetImageSlot>(ProjectItem(), Vec4{}, 0, atSmart), true);
  stack.push(doc, std::make_unique<Paint::CmdSetEffectArg>(Variant(1.f), 1, atPaint), true);
  // These checks cover the loop above too: nothing was deleted, and no value was written to the
  // effects that do exist.
  EXPECT_EQ(layer().effects.size(), 2u);
  EXPECT_EQ(layer().masks.size(), 2u);
  EXPECT_EQ(fill->transform, UvTransform{});
  EXPECT_EQ(smart->blend, LayerBlend::Normal);
  EXPECT_EQ(paint->blend, LayerBlend::Normal);
  EXPECT_TRUE(nodes->arguments.empty());
}

class DeviceCommands : public ZorvaTest::GpuTest {};

TEST_F(DeviceCommands, DeleteAFolderWithItsChildren) {
  std::vector<Paint::Layer> layers = afb();
  layers.push_back(named("D"));
  Paint::PaintMesh doc = docWith(std::move(layers));
  Stack            stack;
  // Flat index 1 is the folder F, and its child B goes with it.
  stack.push(doc, std::make_unique<Paint::CmdDelLayer>(0, 1), true);
  EXPECT_EQ(tree(doc), "A D");
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "A F{B} D");
  stack.redo(doc);
  EXPECT_EQ(tree(doc), "A D");

  // A layer that is not there: the push fails and keeps nothing.
  EXPECT_THROW(stack.push(doc, std::make_unique<Paint::CmdDelLayer>(0, 5), true), std::runtime_error);
  EXPECT_EQ(tree(doc), "A D");
  // If the failed command had stayed on the stack, this would undo it instead of the folder's
  // deletion.
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "A F{B} D");
}

// Tries every flat index in a tree with nested, empty and neighbouring folders, since undo must
// restore the parent and the place among its children.
TEST_F(DeviceCommands, DeletingAnyLayerIsUndoneToTheExactTree) {
  const auto make = [] {
    std::vector<Paint::Layer> inner;
    inner.push_back(named("C"));
    std::vector<Paint::Layer> kids;
    kids.push_back(named("B"));
    kids.push_back(folder("G", std::move(inner)));
    kids.push_back(named("E"));
    std::vector<Paint::Layer> top;
    top.push_back(named("A"));
    top.push_back(folder("F", std::move(kids)));
    top.push_back(folder("H", {}));
    top.push_back(named("D"));
    return top;
  };
  const std::string whole = "A F{B G{C} E} H{} D";
  // The eight indices are A 0, F 1, B 2, G 3, C 4, E 5, H 6 and D 7. Deleting 3 gives "A F{B E}
  // H{} D", and the undo must put G between B and E with C still inside.
  for(uint64_t flat = 0; flat < 8; ++flat) {
    Paint::PaintMesh doc = docWith(make());
    ASSERT_EQ(tree(doc), whole);
    Stack stack;
    stack.push(doc, std::make_unique<Paint::CmdDelLayer>(0, flat), true);
    const std::string deleted = tree(doc);
    // A deletion that did nothing would pass all the other checks, so the tree has to differ here.
    EXPECT_NE(deleted, whole) << flat;
    stack.undo(doc);
    EXPECT_EQ(tree(doc), whole) << flat;
    stack.redo(doc);
    EXPECT_EQ(tree(doc), deleted) << flat;
    // The second undo shows that redo took the layer back into the command in a state that can be
    // restored again.
    stack.undo(doc);
    EXPECT_EQ(tree(doc), whole) << flat;
  }
}

TEST_F(DeviceCommands, PaintMaskOnAHiddenMaskStack) {
  std::vector<Paint::Layer> layers;
  layers.push_back(named("L"));
  Paint::PaintMesh doc = docWith(std::move(layers));
  // The reference holds through the test because the commands change the masks of this layer and
  // not the list of layers.
  Paint::Layer&    l   = doc.textureSets[0].layers[0];
  Stack            stack;
  stack.push(doc, std::make_unique<Paint::CmdAddPaintMask>(0, 0, 0), true);
  ASSERT_EQ(l.masks.size(), 1u);
  const auto& mask = static_cast<const Paint::PaintMaskEffect&>(*l.masks[0]);
  // The last argument of the command arrives as the white flag of the mask, and the two targets
  // match the two tiles.
  EXPECT_EQ(mask.white, 0);
  EXPECT_EQ(mask.targets.size(), 2u);
  EXPECT_EQ(l.maskEnabled, 1);
  stack.undo(doc);
  EXPECT_TRUE(l.masks.empty());
  EXPECT_EQ(l.maskEnabled, 0);
}

TEST_F(DeviceCommands, MaskUndoAndLayerDeletionReturnWhileTheQueueIsHeld) {
  std::vector<Paint::Layer> layers;
  layers.push_back(named("L"));
  layers.push_back(named("D"));
  Paint::PaintMesh doc = docWith(std::move(layers));
  Stack            stack;
  // Declared outside the block so that both live until the submitted work is done, after the queue
  // has been let go.
  auto             cmd   = dev().commandBuffer();
  auto             fence = dev().fence();
  {
    // Work of another thread holds the queue, and work behind it draws into the mask's target.
    ZorvaTest::HeldQueue held(dev());
    stack.push(doc, std::make_unique<Paint::CmdAddPaintMask>(0, 0, 1), true);
    auto& mask      = static_cast<Paint::PaintMaskEffect&>(*doc.textureSets[0].layers[0].masks[0]);
    // Gives the mask a real target to draw into, on the same device as the held queue.
    mask.targets[0] = RenderTarget(dev(), Tempest::TextureFormat::RGBA8, 4, 4);
    {
      // The inner block ends the encoder before the command buffer is submitted.
      auto enc = cmd.startEncoding(dev());
      enc.setFramebuffer({{mask.targets[0].attachment(), Tempest::ClearColor{1, 1, 1, 1}}});
    }
    dev().submit(cmd, fence);

    // The undo drops the mask, the deletion takes a layer out: neither waits for the queue, and
    // the target outlives the work that draws into it (the validation layer reports a target
    // destroyed while that work is pending).
    stack.undo(doc);
    // Looked up through the document again, as the mask reference above no longer refers to an
    // effect of the layer.
    EXPECT_TRUE(doc.textureSets[0].layers[0].masks.empty());
    stack.push(doc, std::make_unique<Paint::CmdDelLayer>(0, 1), true);
    EXPECT_EQ(tree(doc), "L");
    EXPECT_TRUE(held.held()) << "a command waited for the queue";
  }
  // The wait has to come after the block: inside it, the submitted work is still stuck behind the
  // held queue.
  fence.wait();
  stack.undo(doc);
  EXPECT_EQ(tree(doc), "L D");
}

}
