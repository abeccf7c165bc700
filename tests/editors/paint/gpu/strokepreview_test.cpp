// The live stroke in the paint-mesh editor's canvases while the composition that carries it is
// held back: drawn over the last delivered composition at the window's frame, kept after the
// release until the composition posted after it is delivered.

#include "tests/editors/paint/gpu/editorfixture.h"

#include "gpu/gpuexec.h"
#include "ui/widgets/view3d.h"

using namespace Tempest;
using PaintEditorTest::EditorTest;

namespace {

struct Tally {
    size_t red  = 0; // the brush's colour
    size_t blue = 0; // the delivered composition's
};

// What a rectangle of the window's picture shows.
Tally tally(const Pixmap& p, const Rect& canvas) {
  Tally t;
  for(int y = canvas.y; y < canvas.y + canvas.h; ++y)
    for(int x = canvas.x; x < canvas.x + canvas.w; ++x) {
      const uint8_t* q = static_cast<const uint8_t*>(p.data()) + (size_t(y) * p.w() + size_t(x)) * 4;
      t.red += q[0] > 150 && q[1] < 60 && q[2] < 60;
      t.blue += q[0] < 60 && q[1] < 60 && q[2] > 70;
    }
  return t;
}

}

TEST_F(EditorTest, TheLiveStrokeShowsOverTheCompositionWhileItsOwnIsHeldBack) {
  openSquare();
  // A delivered composition whose albedo is dark blue; the UV canvases show the albedo alone.
  {
    GpuExec      exec(*res);
    ChannelSet   set(1, PixelFormat{64, 64, 8, 4, false});
    RenderTarget albedo(dev(), TextureFormat::RGBA8, 64, 64);
    exec.clear(albedo, {0.05f, 0.05f, 0.5f, 1});
    set[0].set(0, std::move(albedo));
    ItemContent r;
    r.composed.push_back(ContentPtr<ChannelSet>::make(std::move(set)));
    r.setIndex = ItemContent::AllSets;
    item.storageRef().applyComposed(std::move(r));
    ws->onResultsDelivered();
  }
  for(size_t i = 0; i < 2; ++i)
    editor->canvas(i).setViewChannel(0);
  BrushSettings red;
  red.colors[0]  = {1, 0, 0, 1};
  red.enables[0] = 1;
  red.size       = 10;
  red.hardness   = 1;
  editor->setBrush(red);

  // Around the stroke, inside the square's UV layout.
  Canvas3d&   uv = editor->canvas(1);
  const Point at = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  const Rect  area{at.x - 100, at.y - 100, 200, 200};
  const auto  frame = [&](const char* name) {
    run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, 0); });
    return tally(renderWindow(*window, name), area);
  };
  const Tally before = frame("live_stroke_before");
  EXPECT_EQ(before.blue, 200u * 200u);
  EXPECT_EQ(before.red, 0u);

  input->press(at);
  input->move(Point{at.x + 30, at.y});
  ASSERT_TRUE(uv.isStrokeActive());
  ASSERT_FALSE(queue->posted.empty());
  ASSERT_FALSE(queue->last().finished) << "the composition of the stroke is held back";
  const Tally painting = frame("live_stroke_held_back");
  EXPECT_TRUE(editor->liveStroke().isShown());
  EXPECT_GT(painting.red, 200u) << "the stroke shows before its composition";
  EXPECT_GT(painting.blue, 20000u) << "over the composition delivered before";

  // Released, the stroke stays until the composition posted after the release is delivered:
  // the one held back carries only part of it.
  input->release(Point{at.x + 30, at.y});
  EXPECT_GT(frame("live_stroke_released").red, 200u);
  finishPending();
  EXPECT_TRUE(editor->liveStroke().isShown());
  EXPECT_GT(frame("live_stroke_first_delivered").red, 200u);
  finishPending();
  EXPECT_FALSE(editor->liveStroke().isShown());
  EXPECT_EQ(frame("live_stroke_done").red, 0u) << "the delivered composition is shown as it is";
}

TEST_F(EditorTest, AnErasingStrokeShowsOnlyThroughTheComposition) {
  openSquare();
  BrushSettings eraser;
  eraser.tool = BrushSettings::Eraser;
  editor->setBrush(eraser);
  Canvas3d&   uv = editor->canvas(1);
  const Point at = uv.mapToRoot(Point{uv.w() / 2, uv.h() / 2});
  input->press(at);
  input->move(Point{at.x + 30, at.y});
  ASSERT_TRUE(uv.isStrokeActive());
  EXPECT_FALSE(editor->liveStroke().isShown());
  input->release(Point{at.x + 30, at.y});
}
