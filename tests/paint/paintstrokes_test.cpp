// Strokes drawn into painted masks and materials, replayed, redrawn at new texture-set sizes,
// and painted, undone and redone through the undo stack.

#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "paint/strokecommands.h"
#include "tests/paint/brushfixture.h"
#include "tests/platform/gfx/heldqueue.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Tempest;

namespace {

// Gives each test a small document with two texture sets and reads painted targets back as bytes.
// Strokes built by dab() reach an effect directly through drawStroke or replay, or through undo
// commands that address the effect inside doc. Most checks compare two ways of reaching the same
// image byte for byte, so the reference has to be drawn independently of the path under test.
class PaintStrokes : public ZorvaTest::BrushTest {
  protected:
    void SetUp() override {
      BrushTest::SetUp();
      // A skip raised in the base SetUp returns from that function alone, so it has to be checked
      // again here before a document is built on a fixture that may not be ready.
      if(IsSkipped())
        return;
      doc = std::make_unique<Paint::PaintMesh>(squares(2));
      // The sizes are set before anything is drawn. The texel indices in the tests are written for
      // a 32-texel row: row 16, column 16 is 16 * 32 + 16 = 528.
      for(auto& set : doc->textureSets) {
        set.format.width  = 32;
        set.format.height = 32;
      }
    }
    // The document goes before the base teardown, because its effects own render targets made on
    // the fixture's device.
    void TearDown() override {
      doc.reset();
      BrushTest::TearDown();
    }

    // A round UV dab stroke of radius 0.125 around (x, y), every channel's colour set.
    static Paint::Stroke dab(float x, float y, uint64_t set = 0) {
      // The radius comes from size times unit: 4 * 1/32 = 0.125 in UV, which is 4 texels on a
      // 32-texel tile. No channel is enabled here, so material tests set enables themselves, while
      // mask strokes use maskValue.
      Paint::Stroke s;
      s.textureSet = set;
      s.uvSpace    = 1;
      s.unit       = 1.f / 32.f;
      s.spacing    = 1;
      s.size       = 4;
      s.hardness   = 0.8f;
      s.maskValue  = 0.8f;
      s.points     = {{x, y, 0}};
      // Red steps through 0, 0.25, 0.5 and 0.75 and repeats from channel 4, so neighbouring
      // channels differ. Green is 0.5 throughout, which the tests read back as about 128.
      for(int c = 0; c < Paint::Stroke::ChannelCount; ++c)
        s.colors[c] = {0.25f * float(c % 4), 0.5f, 1.f, 1.f};
      return s;
    }

    // The cast is unchecked: it relies on the first effect of the set's first layer being a
    // material paint effect. The reference points at the effect itself, so it survives changes to
    // the layer list but not removal of the effect.
    Paint::PaintMaterialEffect& material(uint64_t set = 0) {
      return static_cast<Paint::PaintMaterialEffect&>(*doc->textureSets[set].layers[0].effects[0]);
    }

    // An unpainted target gives an empty vector, which never equals the bytes of a painted one,
    // even a painted one that is all zero. Comparisons therefore also catch a target that exists
    // on one side and not on the other.
    std::vector<uint8_t> bytes(const RenderTarget& t) {
      return t.isEmpty() ? std::vector<uint8_t>{} : dev().readTexels(t.texture());
    }

    std::unique_ptr<Paint::PaintMesh> doc;
    // Handed to the paint commands, which emit it before they replace textures. Tests connect to
    // it to count the frame syncs.
    Signal<void()>                    texturesReplacing;
};

}

TEST_F(PaintStrokes, MaterialStrokesPaintOnlyThePaintableEnabledChannels) {
  BrushExec     exec(*ctx);
  Paint::Stroke s = dab(0.5f, 0.5f);
  // Of these five, 0 and 2 are expected to be painted, so 1, 4 and 6 show that enabling a channel
  // is not enough. Channel 3 can be painted, as a later test does, but is not enabled here and
  // must stay empty.
  for(int c : {0, 1, 2, 4, 6})
    s.enables[c] = 1;
  auto& fx = material();
  fx.drawStroke(exec, s, *doc);
  ASSERT_EQ(fx.targets.size(), 1u);
  for(size_t c = 0; c < 7; ++c)
    EXPECT_EQ(fx.targets[0][c].isEmpty(), c != 0 && c != 2) << "channel " << c;
  const RenderTarget& albedo = fx.targets[0][0];
  EXPECT_EQ(albedo.format(), TextureFormat::RGBA8);
  EXPECT_EQ(albedo.w(), 32u);
  const auto px = bytes(albedo);
  // RGBA8 has four bytes a texel, so the dab's centre starts at byte 528 * 4 = 2112. Adding 1
  // reads green and adding 3 reads alpha. Green 0.5 * 255 is 127.5, hence the tolerance of 1.
  EXPECT_NEAR(px[(16 * 32 + 16) * 4 + 1], 128, 1) << "the stroke's albedo colour at the dab";
  EXPECT_EQ(px[(16 * 32 + 16) * 4 + 3], 255);
  EXPECT_EQ(px[3], 0) << "untouched far from the dab";

  // A new effect is used so that channels painted by the first stroke cannot hide what this one
  // does. Its single tile entry exists even though no channel in it gets a target.
  Paint::PaintMaterialEffect normalOnly(1);
  Paint::Stroke              n = dab(0.5f, 0.5f);
  n.enables[1]                 = 1;
  normalOnly.drawStroke(exec, n, *doc);
  for(size_t c = 0; c < 7; ++c)
    EXPECT_TRUE(normalOnly.targets[0][c].isEmpty()) << "a Normal-only stroke paints nothing, channel " << c;

  // An eraser stroke takes alpha away and keeps the colour.
  Paint::Stroke e = dab(0.5f, 0.5f);
  e.enables[0]    = 1;
  e.eraser        = 1;
  fx.drawStroke(exec, e, *doc);
  const auto erased = bytes(fx.targets[0][0]);
  EXPECT_EQ(erased[(16 * 32 + 16) * 4 + 3], 0);
  EXPECT_NEAR(erased[(16 * 32 + 16) * 4 + 1], 128, 1);
}

TEST_F(PaintStrokes, MaskStrokesPaintTheValueAndBadInputDrawsNothing) {
  BrushExec              exec(*ctx);
  // The first argument is the number of tiles and the second the white byte, which says how an
  // unpainted mask reads: 0 as black, 1 as white.
  Paint::PaintMaskEffect black(1, 0), white(1, 1), unknownTip(1, 0), noSet(1, 0);
  black.drawStroke(exec, dab(0.5f, 0.5f), *doc);
  ASSERT_FALSE(black.targets[0].isEmpty());
  EXPECT_EQ(black.targets[0].format(), TextureFormat::R8);
  const auto b = bytes(black.targets[0]);
  // R8 has one byte a texel, so the index has no factor of 4, and 0.8 * 255 = 204.
  EXPECT_NEAR(b[16 * 32 + 16], 204, 1) << "the mask value 0.8 at the dab";
  EXPECT_EQ(b[0], 0) << "an unpainted black mask stays black";

  Paint::Stroke erase = dab(0.5f, 0.5f);
  erase.eraser        = 1;
  white.drawStroke(exec, erase, *doc);
  const auto w = bytes(white.targets[0]);
  EXPECT_EQ(w[16 * 32 + 16], 0) << "erasing moves towards 0";
  EXPECT_EQ(w[0], 255) << "an unpainted white mask stays white";

  Paint::Stroke odd = dab(0.5f, 0.5f);
  odd.brushImage    = 99; // no such image: the white tip
  unknownTip.drawStroke(exec, odd, *doc);
  EXPECT_EQ(bytes(unknownTip.targets[0]), b);

  // The document has sets 0 and 1, so 7 matches neither. The same mask serves the next case too,
  // which works because this call has to leave it without a target.
  noSet.drawStroke(exec, dab(0.5f, 0.5f, 7), *doc);
  EXPECT_TRUE(noSet.targets[0].isEmpty()) << "a texture set the document lacks draws nothing";
  Paint::Stroke empty = dab(0.5f, 0.5f);
  empty.points.clear();
  noSet.drawStroke(exec, empty, *doc);
  EXPECT_TRUE(noSet.targets[0].isEmpty()) << "no points and no regions draw nothing";
}

TEST_F(PaintStrokes, ReplaysAreIdenticalAndSkipOtherSets) {
  BrushExec              exec(*ctx);
  Paint::PaintMaskEffect mask(1, 0);
  // Two points with jitter in size and flow give a stroke that depends on random values. The
  // replays can match only if those values are derived from the stroke's seed and not from state
  // that carries over between draws.
  Paint::Stroke          jittered = dab(0.3f, 0.4f);
  jittered.points.push_back({0.7f, 0.6f, 0});
  jittered.spacing    = 0.5f;
  jittered.sizeJitter = 0.7f;
  jittered.flowJitter = 0.5f;
  jittered.seed       = 1234;
  mask.strokes        = {jittered, dab(0.8f, 0.2f, 1)};

  mask.replay(exec, *doc, 0);
  const auto first = bytes(mask.targets[0]);
  // The second replay has to start from the unpainted mask. Laying the strokes over the first
  // result would deepen the soft edges that a hardness of 0.8 leaves, and the bytes would differ.
  mask.replay(exec, *doc, 0);
  EXPECT_EQ(bytes(mask.targets[0]), first) << "same seeds, same order, same pixels";

  // The same jittered stroke without the set-1 stroke beside it: equal bytes show that the other
  // stroke neither painted nor disturbed the first.
  Paint::PaintMaskEffect only(1, 0);
  only.strokes = {jittered};
  only.replay(exec, *doc, 0);
  EXPECT_EQ(bytes(only.targets[0]), first) << "the set-1 stroke is skipped when set 0 replays";
  keepPng(mask.targets[0].texture(), "paintstrokes_mask_replay.png");
}

// A stroke redraws only the texels its footprint covers and copies the rest of each image: the
// result is, to the byte, the brush laid over the whole image, over a painted image and an empty
// one, with colour and with the eraser, for material channels and for masks.
TEST_F(PaintStrokes, AStrokeDrawsItsRegionAsTheWholePassWould) {
  BrushExec     exec(*ctx);
  // The centres of paint and over are about 0.21 apart, less than two radii (0.25), so the second
  // stroke blends with painted texels as well as passing untouched ones through. Opacities below 1
  // make the result depend on what lay underneath.
  Paint::Stroke paint = dab(0.3f, 0.35f);
  paint.enables[0]    = 1;
  Paint::Stroke erase = dab(0.6f, 0.4f);
  erase.enables[0]    = 1;
  erase.eraser        = 1;
  erase.opacity       = 0.6f;
  Paint::Stroke over  = dab(0.45f, 0.5f);
  over.enables[0]     = 1;
  over.opacity        = 0.7f;
  const struct {
      const char*   name;
      bool          painted;
      Paint::Stroke stroke;
  } cases[] = {
      {"colour over an empty image", false, over},
      {"colour over a painted image", true, over},
      {"eraser over a painted image", true, erase},
      {"eraser over an empty image", false, erase},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::PaintMaterialEffect fx(1);
    if(c.painted)
      fx.drawStroke(exec, paint, *doc);
    const RenderTarget  empty;
    // This refers to the effect's own target, not to a copy, so the reference image must be made
    // from it before fx.drawStroke below changes or replaces that target.
    const RenderTarget& current = c.painted ? fx.targets[0][0] : empty;
    // The whole pass: the footprint of the stroke, and the brush through it over every texel.
    RenderTarget footprint = exec.makeFilled(32, 32, false);
    // The last argument is the index of the first point to draw, so 0 draws the stroke from its
    // beginning. fallbackWhite serves as the plain brush tip.
    exec.exec(footprint.attachment(), doc->mesh, c.stroke, 0, ctx->fallbackWhite, 0);
    ASSERT_FALSE(exec.drawn().isEmpty());
    // A dab of radius 4 texels spans about 8 of the 32. Were the drawn region as wide as the tile,
    // nothing would be copied and the comparison would say nothing about the copying.
    ASSERT_LT(exec.drawn().w, 32) << "the case needs a stroke smaller than the tile";
    const auto&        col = c.stroke.colors[0];
    const RenderTarget whole =
        exec.applyBrush(current.isEmpty() ? ctx->fallbackBlack : current.texture(), footprint.texture(),
                        c.stroke.eraser != 0, c.stroke.opacity, {col.x, col.y, col.z, col.w});
    fx.drawStroke(exec, c.stroke, *doc);
    EXPECT_EQ(bytes(fx.targets[0][0]), bytes(whole));
  }

  // The same for masks: never painted (white and black) and painted.
  const struct {
      const char*   name;
      uint8_t       white;
      bool          painted;
      Paint::Stroke stroke;
  } masks[] = {
      {"a mask value over a black mask", 0, false, over},
      {"an eraser over a white mask", 1, false, erase},
      {"a mask value over a painted mask", 0, true, over},
      {"an eraser over a painted mask", 1, true, erase},
  };
  for(const auto& c : masks) {
    SCOPED_TRACE(c.name);
    Paint::PaintMaskEffect mask(1, c.white);
    if(c.painted)
      mask.drawStroke(exec, paint, *doc);
    // Here the state before the stroke is copied into a target of its own, so later drawing into
    // the mask cannot alter it. A mask that was never painted leaves this empty, and the source
    // below is then chosen by the white byte.
    RenderTarget current = c.painted ? RenderTarget(dev(), mask.targets[0].format(), 32, 32) : RenderTarget();
    if(c.painted)
      exec.copyRect(current, mask.targets[0].texture(), {0, 0, 32, 32}, 0, 0);
    RenderTarget footprint = exec.makeFilled(32, 32, false);
    exec.exec(footprint.attachment(), doc->mesh, c.stroke, 0, ctx->fallbackWhite, 0);
    // An unpainted mask has no texture to blend over, so the flat fallback of its starting value
    // stands in. With the wrong one, the texels outside the stroke would differ as well.
    const Texture2d&   source = !current.isEmpty() ? current.texture()
                                : c.white != 0     ? ctx->fallbackWhite
                                                   : ctx->fallbackBlack;
    const RenderTarget whole =
        exec.applyMask(source, footprint.texture(), c.stroke.eraser != 0, c.stroke.opacity, c.stroke.maskValue);
    mask.drawStroke(exec, c.stroke, *doc);
    EXPECT_EQ(bytes(mask.targets[0]), bytes(whole));
  }
}

// The footprints the canvas drew point by point while the stroke was painted stand for drawing
// them again: the images come out the same. One of another texture set or size is not taken.
TEST_F(PaintStrokes, DrawnFootprintsStandForDrawingTheStrokeAgain) {
  BrushExec     exec(*ctx);
  Paint::Stroke s = dab(0.2f, 0.3f);
  // Four points are enough to pass through both ways of drawing in the loop below: the first two
  // rounds start over, the last two add to what is there.
  s.points        = {{0.2f, 0.3f, 0}, {0.4f, 0.35f, 0}, {0.55f, 0.5f, 0}, {0.6f, 0.7f, 0}};
  s.spacing       = 0.3f;
  s.sizeJitter    = 0.5f;
  s.seed          = 77;
  s.enables[0]    = 1;
  s.enables[3]    = 1;
  // As the canvas draws it: a point at a time, the first two from a cleared target.
  RenderTarget  canvas = exec.makeFilled(32, 32, false);
  GpuExec::Rect inked;
  Paint::Stroke growing = s;
  // growing holds the first n points and from is the index of the newest. Rounds n = 1 and n = 2
  // clear the target and draw from point 0, while n = 3 draws from point 2 and n = 4 from point 3
  // on top of the earlier ink. The earlier points are still passed along, so the stroke keeps its
  // indices.
  for(size_t n = 1; n <= s.points.size(); ++n) {
    growing.points.assign(s.points.begin(), s.points.begin() + std::ptrdiff_t(n));
    const size_t from = n - 1;
    if(from < 2) {
      // The target and inked are reset together, since inked must describe exactly the ink now in
      // the target.
      exec.clear(canvas, {0, 0, 0, 0});
      inked = {};
    }
    exec.exec(canvas.attachment(), doc->mesh, growing, 0, ctx->fallbackWhite, from < 2 ? 0 : from);
    // drawn() reports the region of the latest exec call, so the regions are united. Keeping just
    // the last one would leave out the start of the stroke when the footprint is laid down.
    inked = inked.united(exec.drawn());
  }
  // Copies the tile into a target owned by the returned footprint, so several cases can be built
  // from the same source. tiles and inked run in parallel, one rectangle for each tile.
  const auto drawnFor = [&](uint64_t set, const RenderTarget& tile, const GpuExec::Rect& rect) {
    Paint::DrawnFootprints d;
    d.set = set;
    d.tiles.push_back(RenderTarget(dev(), tile.format(), tile.w(), tile.h()));
    exec.copyRect(d.tiles[0], tile.texture(), {0, 0, int32_t(tile.w()), int32_t(tile.h())}, 0, 0);
    d.inked.push_back(rect);
    return d;
  };
  // The reference: the same stroke drawn without a ready footprint, so the effect draws its own.
  Paint::PaintMaterialEffect again(1);
  again.drawStroke(exec, s, *doc);
  const auto isBlank = [](const std::vector<uint8_t>& px) {
    return std::all_of(px.begin(), px.end(), [](uint8_t b) { return b == 0; });
  };
  // The cases below tell a taken footprint from a rejected one by whether the image is blank,
  // which works only if the ordinary drawing is not blank.
  ASSERT_FALSE(isBlank(bytes(again.targets[0][0])));

  // A footprint that covers nothing shows whether the one given is taken: the images stay blank.
  const RenderTarget nothing = exec.makeFilled(32, 32, false);
  const RenderTarget small   = exec.makeFilled(16, 16, false);
  // blank is true where the given footprint must be used although it is empty. In the last two
  // cases the footprint is just as empty but does not fit the set or the tile size, so the effect
  // must ignore it and draw the stroke itself, giving the reference image.
  const struct {
      const char*            name;
      Paint::DrawnFootprints drawn;
      bool                   blank;
  } cases[] = {
      {"drawn point by point", drawnFor(0, canvas, inked), false},
      {"a footprint that covers nothing", drawnFor(0, nothing, {0, 0, 32, 32}), true},
      {"drawn for another texture set", drawnFor(1, nothing, {0, 0, 32, 32}), false},
      {"drawn at another size", drawnFor(0, small, {0, 0, 16, 16}), false},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::PaintMaterialEffect fx(1);
    fx.drawStroke(exec, s, *doc, nullptr, nullptr, &c.drawn);
    // The two channels the stroke enables; both are laid down through the one footprint.
    for(const size_t channel : {size_t(0), size_t(3)}) {
      const auto px = bytes(fx.targets[0][channel]);
      if(c.blank)
        EXPECT_TRUE(isBlank(px)) << "channel " << channel;
      else
        EXPECT_EQ(px, bytes(again.targets[0][channel])) << "channel " << channel;
    }
  }
}

TEST_F(PaintStrokes, ResizingReplaysEveryPaintedEffectOfTheSetFoldersIncluded) {
  BrushExec     exec(*ctx);
  Paint::Stroke s = dab(0.5f, 0.5f);
  s.enables[0]    = 1;
  auto& top       = material();
  top.strokes     = {s};
  top.replay(exec, *doc, 0);

  // A folder whose child layer has a painted mask with a stroke of its own.
  Paint::Layer child;
  // The mask gets a stroke in its list but is never drawn, so its target stays empty until
  // something replays it. A target found there later proves that the resize reached into the
  // folder.
  auto         mask = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  mask->strokes     = {dab(0.25f, 0.25f)};
  // Ownership passes from the mask pointer to the child layer, then to the folder and the
  // document. The object itself stays where it is on the heap, so this pointer remains usable.
  auto* maskPtr     = mask.get();
  child.addMask(std::move(mask));
  Paint::Layer folder;
  auto         f = std::make_unique<Paint::FolderEffect>();
  f->children.push_back(std::move(child));
  folder.addEffect(std::move(f));
  // The layer list may reallocate here. top still refers to a live effect, because layers hold
  // their effects by pointer.
  doc->textureSets[0].layers.push_back(std::move(folder));

  // Keeps a handle to the current texture, so that an unwanted redraw shows up as a different
  // texture even if its pixels are the same.
  const Texture2d before = top.targets[0][0].texture();
  // A tile size of {0, 0} means the tile takes the set's own size, so this asks for the 32 x 32
  // already in place.
  EXPECT_FALSE(doc->setTextureSetSize(exec, 0, {32, 32}, {{0, 0}})) << "nothing changed";
  EXPECT_TRUE(top.targets[0][0].texture() == before) << "and nothing was redrawn";
  EXPECT_TRUE(maskPtr->targets[0].isEmpty());

  // The set's size stays at 32 x 32 and the tile gets its own 16 x 8. Unequal sides would expose a
  // swap of width and height.
  EXPECT_TRUE(doc->setTextureSetSize(exec, 0, {32, 32}, {{16, 8}}));
  EXPECT_EQ(doc->textureSets[0].tileSizes[0], (Paint::TextureSet::TileSize{16, 8}));
  ASSERT_FALSE(top.targets[0][0].isEmpty());
  EXPECT_EQ(top.targets[0][0].w(), 16u);
  EXPECT_EQ(top.targets[0][0].h(), 8u);
  ASSERT_FALSE(maskPtr->targets[0].isEmpty()) << "the mask inside the folder was replayed too";
  EXPECT_EQ(maskPtr->targets[0].w(), 16u);
  EXPECT_TRUE(material(1).targets.isEmpty()) << "the other set is left alone";

  EXPECT_FALSE(doc->setTextureSetSize(exec, 5, {8, 8}, {})) << "an unknown set changes nothing";
}

TEST_F(PaintStrokes, StrokeCommandsDrawAppendUndoAndReplay) {
  // A painted mask on the layer of set 0: address (0, 0, 0, mask 1).
  auto  maskOwned = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  auto* mask      = maskOwned.get();
  doc->textureSets[0].layers[0].addMask(std::move(maskOwned));
  // The last number picks the effect within the layer: 0 is the material paint and 1 the mask just
  // added.
  const Paint::EffectAddress maskAt{0, 0, 0, 1};
  const Paint::EffectAddress materialAt{0, 0, 0, 0};

  int  syncs           = 0;
  bool drawnBeforeSync = false;
  // The flag records whether the mask had a target at the moment of the signal. That is meaningful
  // for the first stroke alone, since later signals find the mask already painted, so it is
  // checked right after the first push.
  texturesReplacing.connect([&] {
    ++syncs;
    drawnBeforeSync = drawnBeforeSync || !mask->targets[0].isEmpty();
  });

  // Being local, the stack is destroyed before TearDown frees the document. Its commands release
  // saved states held by the document's effects, so it must not outlive them.
  Action::UndoStack<Paint::PaintMesh> stack;
  Paint::Stroke                       first = dab(0.3f, 0.3f), second = dab(0.7f, 0.7f);
  first.eraser = second.eraser = 1;
  // push applies the command at once: when it returns, the stroke is in the effect's list and
  // drawn into its target.
  stack.push(*doc, std::make_unique<Paint::CmdChangeMask>(*ctx, texturesReplacing, first, maskAt), true);
  EXPECT_EQ(syncs, 1);
  EXPECT_FALSE(drawnBeforeSync) << "the frame sync comes before the drawing";
  ASSERT_EQ(mask->strokes.size(), 1u);
  const auto afterFirst = bytes(mask->targets[0]);

  stack.push(*doc, std::make_unique<Paint::CmdChangeMask>(*ctx, texturesReplacing, second, maskAt), true);
  ASSERT_EQ(mask->strokes.size(), 2u);
  EXPECT_NE(bytes(mask->targets[0]), afterFirst);

  stack.undo(*doc);
  ASSERT_EQ(mask->strokes.size(), 1u);
  EXPECT_EQ(bytes(mask->targets[0]), afterFirst) << "undo replays the remaining stroke";
  // Two pushes and one undo, each with one sync: undo replaces textures too and needs the same
  // wait.
  EXPECT_EQ(syncs, 3);

  stack.undo(*doc);
  EXPECT_TRUE(mask->strokes.empty());
  ASSERT_EQ(mask->targets.size(), 1u);
  EXPECT_TRUE(mask->targets[0].isEmpty()) << "no strokes left: empty targets, read by the white byte";
  EXPECT_EQ(mask->white, 1);

  stack.redo(*doc);
  ASSERT_EQ(mask->strokes.size(), 1u);
  EXPECT_EQ(bytes(mask->targets[0]), afterFirst) << "redo draws the stroke again";

  // Material strokes through the same path.
  Paint::Stroke paint = dab(0.5f, 0.5f);
  paint.enables[3]    = 1;
  stack.push(*doc, std::make_unique<Paint::CmdChangeMaterial>(*ctx, texturesReplacing, paint, materialAt), true);
  ASSERT_EQ(material().strokes.size(), 1u);
  EXPECT_FALSE(material().targets[0][3].isEmpty());
  stack.undo(*doc);
  EXPECT_TRUE(material().strokes.empty());
  EXPECT_TRUE(material().targets[0][3].isEmpty());

  // Addresses that name no effect of the command's class record nothing.
  const int syncsBefore = syncs;
  // A mask command aimed at the material, a material command aimed at the mask, and a default
  // address that names nothing. The single stroke expected on the mask is the one put back by the
  // redo above.
  stack.push(*doc, std::make_unique<Paint::CmdChangeMask>(*ctx, texturesReplacing, paint, materialAt), true);
  stack.push(*doc, std::make_unique<Paint::CmdChangeMaterial>(*ctx, texturesReplacing, paint, maskAt), true);
  stack.push(*doc, std::make_unique<Paint::CmdChangeMask>(*ctx, texturesReplacing, paint, Paint::EffectAddress{}),
             true);
  EXPECT_EQ(mask->strokes.size(), 1u);
  EXPECT_TRUE(material().strokes.empty());
  EXPECT_EQ(syncs, syncsBefore) << "nothing drawn, no frame sync";
}

namespace {

// Painting many strokes through the undo stack, then undoing to points and comparing the
// targets with a fresh replay of the strokes left.
class StrokeHistory : public PaintStrokes {
  protected:
    // Stroke i: a short jittered line whose place, seed and channels change with i; every
    // seventh erases. Material strokes leave some paintable channels alone, which the saved
    // states then copy.
    static Paint::Stroke line(int i) {
      // x runs from 0.15 to 0.78 and y from 0.2 to 0.8, so the end point, 0.2 and 0.1 further on,
      // stays inside the tile. The cycles of 10 and 11 repeat a place only after 110 strokes, more
      // than the tests use, so no two strokes coincide.
      const float   x = 0.15f + 0.07f * float(i % 10), y = 0.2f + 0.06f * float(i % 11);
      Paint::Stroke s = dab(x, y);
      s.points.push_back({x + 0.2f, y + 0.1f, 0});
      s.spacing    = 0.5f;
      s.seed       = uint32_t(1000 + i);
      s.sizeJitter = 0.4f;
      s.opacity    = 0.6f;
      s.eraser     = i % 7 == 6 ? 1 : 0;
      // Each paintable channel sits out one stroke in three. Stroke 0 leaves channels 0 and 3
      // alone and paints 2; stroke 1 leaves 2 alone and paints 0 and 3.
      for(const uint8_t c : TextureChannel::Paintable)
        s.enables[c] = (i + c) % 3 != 0 ? 1 : 0;
      return s;
    }

    using Images = std::vector<std::vector<uint8_t>>; // per tile and channel; empty when unpainted

    Images imagesOf(const Paint::PaintMaskEffect& fx) {
      Images out;
      for(const RenderTarget& r : fx.targets)
        out.push_back(bytes(r));
      return out;
    }
    // Flattened tile by tile, then channel by channel. Unpainted channels keep their place as
    // empty entries, so equality also checks which channels have a target.
    Images imagesOf(const Paint::PaintMaterialEffect& fx) {
      Images out;
      for(size_t i = 0; i < fx.targets.size(); ++i)
        for(size_t c = 0; c < ChannelTargets::Count; ++c)
          out.push_back(bytes(fx.targets[i][c]));
      return out;
    }

    // The effect's strokes replayed into a new effect of the same kind.
    Images freshReplay(const Paint::PaintMaskEffect& fx) {
      BrushExec              exec(*ctx);
      // A new effect has no saved states to start from, so this replay draws the whole list and is
      // a reference independent of them. The white byte must be carried over, or untouched texels
      // would start from the wrong value.
      Paint::PaintMaskEffect fresh(1, fx.white);
      fresh.strokes = fx.strokes;
      fresh.replay(exec, *doc, 0);
      return imagesOf(fresh);
    }
    Images freshReplay(const Paint::PaintMaterialEffect& fx) {
      BrushExec                  exec(*ctx);
      Paint::PaintMaterialEffect fresh(1);
      fresh.strokes = fx.strokes;
      fresh.replay(exec, *doc, 0);
      return imagesOf(fresh);
    }

    template <class Command, class Painted>
    void paint(Action::UndoStack<Paint::PaintMesh>& stack, Painted& fx, const Paint::EffectAddress& at, int from,
               int to) {
      // Strokes from up to but not including to are pushed. The count is taken first because fx
      // may already hold strokes, and each push must add exactly one.
      const size_t before = fx.strokes.size();
      for(int i = from; i < to; ++i)
        stack.push(*doc, std::make_unique<Command>(*ctx, texturesReplacing, line(i), at), true);
      ASSERT_EQ(fx.strokes.size(), before + size_t(to - from));
    }

    // Undoes down to each count in turn (descending) and compares with a fresh replay there.
    template <class Painted>
    void undoTo(Action::UndoStack<Paint::PaintMesh>& stack, Painted& fx, std::initializer_list<size_t> counts,
                const char* what) {
      for(const size_t count : counts) {
        // Undo takes whatever is on top of the stack, so the commands for fx must be the latest
        // ones. Anything above them would be undone on the way without changing this count.
        while(fx.strokes.size() > count)
          stack.undo(*doc);
        ASSERT_EQ(fx.strokes.size(), count);
        EXPECT_EQ(imagesOf(fx), freshReplay(fx)) << what << ": undone to " << count << " strokes";
      }
    }

    template <class Command, class Painted>
    void checkHistory(Painted& fx, const Paint::EffectAddress& at, const char* what) {
      // Held by pointer so that the history can be destroyed inside the test while the effect
      // lives on, which the last check needs.
      auto stack = std::make_unique<Action::UndoStack<Paint::PaintMesh>>();
      paint<Command>(*stack, fx, at, 0, 40);
      const size_t most = Painted::Snapshots::RecentCount + Painted::Snapshots::PeriodicCount;
      EXPECT_LE(fx.snapshots.heldCount(), most) << what << ": the saved states are bounded";
      EXPECT_GE(fx.snapshots.heldCount(), Painted::Snapshots::RecentCount) << what;

      // Single steps and long jumps are mixed, so that some undos land next to a saved state and
      // others have to replay strokes from further back. The result must not depend on which
      // happened.
      undoTo(*stack, fx, {39, 38, 35, 29, 17, 16, 3}, what);
      // Redo some, then undo through states saved before and after.
      for(int i = 0; i < 20; ++i)
        stack->redo(*doc);
      // The undo stopped at 3 strokes, and 20 redone make 23.
      ASSERT_EQ(fx.strokes.size(), 23u);
      EXPECT_EQ(imagesOf(fx), freshReplay(fx)) << what << ": redone to 23 strokes";
      undoTo(*stack, fx, {22, 12, 0}, what);

      // New strokes after undoing drop the redo list and its saved states with it.
      for(int i = 0; i < 10; ++i)
        stack->redo(*doc);
      // From 10 strokes, six new ones make 16. They differ from the old strokes 10 to 15, so at 14
      // a state left over from the dropped history would show the wrong pixels. Undoing to 9 then
      // crosses back into strokes that both histories share.
      paint<Command>(*stack, fx, at, 50, 56);
      undoTo(*stack, fx, {14, 9}, what);

      stack.reset();
      EXPECT_EQ(fx.snapshots.heldCount(), 0u) << what << ": released with the undo history";
    }
};

}

TEST_F(StrokeHistory, UndoToAnyPointEqualsAFreshReplay) {
  // The reference is taken before ownership moves into the layer and stays valid, since the effect
  // itself does not move.
  auto  maskOwned = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  auto& mask      = *maskOwned;
  doc->textureSets[0].layers[0].addMask(std::move(maskOwned));
  checkHistory<Paint::CmdChangeMask>(mask, Paint::EffectAddress{0, 0, 0, 1}, "mask");
  checkHistory<Paint::CmdChangeMaterial>(material(), Paint::EffectAddress{0, 0, 0, 0}, "material");
  keepPng(mask.targets[0].texture(), "strokehistory_mask.png");
}

TEST_F(StrokeHistory, UndoAfterAResizeEqualsAFreshReplayAtTheNewSize) {
  auto  maskOwned = std::make_unique<Paint::PaintMaskEffect>(1, 0);
  auto& mask      = *maskOwned;
  doc->textureSets[0].layers[0].addMask(std::move(maskOwned));
  const Paint::EffectAddress          maskAt{0, 0, 0, 1}, materialAt{0, 0, 0, 0};
  Action::UndoStack<Paint::PaintMesh> stack;
  // Both effects share one stack, mask strokes first. The material's 30 must therefore be undone
  // completely before an undo reaches the mask.
  paint<Paint::CmdChangeMask>(stack, mask, maskAt, 0, 30);
  paint<Paint::CmdChangeMaterial>(stack, material(), materialAt, 0, 30);

  BrushExec exec(*ctx);
  // Both effects are redrawn at 24 x 16 while the states saved so far are 32 x 32. An undo that
  // restored one of those would bring back the old size.
  ASSERT_TRUE(doc->setTextureSetSize(exec, 0, {32, 32}, {{24, 16}}));
  undoTo(stack, material(), {29, 27, 13}, "material at 24 x 16");
  // Takes the material from 13 strokes to none, so that the next undo belongs to the mask.
  for(int i = 0; i < 13; ++i)
    stack.undo(*doc);
  ASSERT_TRUE(material().strokes.empty());
  undoTo(stack, mask, {29, 21, 2}, "mask at 24 x 16");
  ASSERT_EQ(mask.targets.size(), 1u);
  EXPECT_EQ(mask.targets[0].w(), 24u);

  // Back at the first size: states drawn at 24 x 16 are not taken for it.
  for(int i = 0; i < 10; ++i)
    stack.redo(*doc);
  // The ten redone strokes bring the mask from 2 to 12, drawn at 24 x 16. The resize redraws it at
  // 32 x 32, and the undos below must give images of that size too.
  ASSERT_TRUE(doc->setTextureSetSize(exec, 0, {32, 32}, {{0, 0}}));
  undoTo(stack, mask, {11, 6}, "mask back at 32 x 32");
  EXPECT_EQ(mask.targets[0].w(), 32u);
}

// Strokes, undo and redo run on the UI thread: while work of another thread holds the GPU's
// queue, each returns with its passes queued behind it, and once the queue runs the effects hold
// what the same history makes without the hold, texel for texel.
TEST_F(StrokeHistory, StrokesUndoAndRedoReturnWhileTheQueueIsHeldAndDrawTheSame) {
  auto  maskOwned = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  auto& mask      = *maskOwned;
  doc->textureSets[0].layers[0].addMask(std::move(maskOwned));
  const Paint::EffectAddress maskAt{0, 0, 0, 1}, materialAt{0, 0, 0, 0};
  // Painting leaves 12 strokes on each effect. The 14 undos remove the mask's 12 and two of the
  // material's; the 3 redos restore those two and one mask stroke, ending at 12 and 1. Nothing in
  // here may read texels back, as that would wait for the queue.
  const auto                 history = [&](Action::UndoStack<Paint::PaintMesh>& stack) {
    paint<Paint::CmdChangeMaterial>(stack, material(), materialAt, 0, 12);
    paint<Paint::CmdChangeMask>(stack, mask, maskAt, 0, 12);
    // Through every mask stroke into the material's, then forward again.
    for(int i = 0; i < 14; ++i)
      stack.undo(*doc);
    for(int i = 0; i < 3; ++i)
      stack.redo(*doc);
  };

  Images expectedMaterial, expectedMask;
  {
    Action::UndoStack<Paint::PaintMesh> stack;
    history(stack);
    expectedMaterial = imagesOf(material());
    expectedMask     = imagesOf(mask);
    // Undoes the whole first run after its images are read, so that the second run starts from the
    // same unpainted effects.
    while(stack.canUndo())
      stack.undo(*doc);
  }
  ASSERT_TRUE(material().strokes.empty());

  // Declared outside the held scope so that the history, and the effects as it leaves them,
  // outlast the hold.
  Action::UndoStack<Paint::PaintMesh> stack;
  {
    // The hold lasts to the end of this block. The images are read after it, once the queued
    // passes are able to run.
    ZorvaTest::HeldQueue held(dev());
    history(stack);
    EXPECT_TRUE(held.held()) << "a stroke, an undo or a redo waited for the queue";
  }
  EXPECT_EQ(material().strokes.size(), 12u);
  EXPECT_EQ(mask.strokes.size(), 1u);
  EXPECT_EQ(imagesOf(material()), expectedMaterial);
  EXPECT_EQ(imagesOf(mask), expectedMask);
}

// Checks the rule for saved states alone, without a device or a document. keeps(n, count, bytes)
// answers whether the state after n strokes is held when the effect has count strokes and one
// state takes bytes.
TEST(StrokeSnapshots, KeepsTheLastFewAndEveryPeriodthStateWithinTheBudget) {
  using Snapshots     = Paint::PaintMaskEffect::Snapshots;
  // Small enough that the byte budget does not decide the first cases, leaving the recent and
  // periodic rules to be tested by themselves.
  const size_t small  = 1 << 20;
  const size_t budget = Snapshots::ByteBudget;
  // Read the budget cases together: at half the budget two states fit, and the newest win, so 99
  // and 98 stay and 96 goes although it is a multiple of the period. At twice the budget not even
  // one fits, yet 99 is kept, so undoing the last stroke still has a state to return to.
  struct Case {
      size_t      n, count, bytes;
      bool        kept;
      const char* why;
  } cases[] = {
      {99, 100, small, true, "the state before the last stroke"},
      {97, 100, small, true, "the last few"},
      {96, 100, small, true, "a multiple of the period"},
      {95, 100, small, false, "neither"},
      {8, 100, small, false, "the period has grown past 8 at 100 strokes"},
      {8, 20, small, true, "but not at 20"},
      {0, 100, small, false, "empty targets are not saved"},
      {100, 100, small, false, "the current state lives in the effect"},
      {99, 100, budget * 2, true, "over the budget the state before the last stroke stays"},
      {98, 100, budget * 2, false, "and nothing else"},
      {98, 100, budget / 2, true, "two fit the budget"},
      {96, 100, budget / 2, false, "no periodic one then"},
  };
  for(const Case& c : cases)
    EXPECT_EQ(Snapshots::keeps(c.n, c.count, c.bytes), c.kept) << c.why;
}
