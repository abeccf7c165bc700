#include "tests/ui/widgets/viewfixture.h"

#include "platform/gfx/faultinjection.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/meshview.h"
#include "ui/widgets/view3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tempest;
using ZorvaTest::ViewTest;

namespace {

// Counts the renders it is asked for.
class CountingView : public View3d {
  public:
    int renders = 0;

  protected:
    void render(Encoder<CommandBuffer>&, uint32_t) override { ++renders; }
};

class View3dTest : public ViewTest {
  protected:
    void frame(uint32_t slot) {
      run([&](Encoder<CommandBuffer>& enc) { View3d::renderDirtyViews(enc, slot); });
    }
};

}

TEST_F(View3dTest, AViewNeverSizedIsSkippedAndStaysDirty) {
  CountingView v;
  v.invalidate();
  EXPECT_TRUE(View3d::anyDirty());
  frame(0);
  EXPECT_EQ(v.renders, 0);
  EXPECT_TRUE(v.isDirty(0));
  EXPECT_TRUE(v.isDirty(1));
  EXPECT_FALSE(View3d::anyDirty()) << "the frame clears the flag before looking at the views";

  v.resize(32, 16);
  frame(0);
  EXPECT_EQ(v.renders, 1);
}

// One colour target, drawn whole by each render: the frame of the other slot shows the same
// picture, so drawing it again there would only cost a frame.
TEST_F(View3dTest, AnInvalidatedViewRendersOnceWhicheverSlotDrawsNext) {
  CountingView v;
  v.resize(32, 32);
  frame(0);
  v.renders = 0;

  for(const uint32_t slot : {1u, 0u}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    v.invalidate();
    frame(slot);
    EXPECT_EQ(v.renders, 1);
    EXPECT_FALSE(v.isDirty(0));
    EXPECT_FALSE(v.isDirty(1));
    frame(slot ^ 1u);
    frame(slot);
    EXPECT_EQ(v.renders, 1) << "the next frames show it without drawing it";
    v.renders = 0;
  }

  // Invalidated again after slot 0 rendered it: slot 0 renders it again before slot 1 has.
  v.invalidate();
  frame(0);
  v.invalidate();
  frame(0);
  EXPECT_EQ(v.renders, 2);
}

// A view the user cannot see (itself hidden, or below a hidden widget, as the editors of the
// tabs behind are) neither renders nor asks for a frame however often it is invalidated; shown
// again, it renders once.
TEST_F(View3dTest, AHiddenViewRendersOnceWhenShownAgain) {
  struct Case {
      const char* name;
      bool        hideParent;
  };
  for(const Case c : {Case{"the view hidden", false}, Case{"its parent hidden", true}}) {
    SCOPED_TRACE(c.name);
    Widget        parent;
    CountingView& v = parent.addWidget(new CountingView());
    v.resize(32, 32);
    frame(0);
    ASSERT_EQ(v.renders, 1);
    ASSERT_TRUE(v.isShown());

    Widget& hidden = c.hideParent ? parent : static_cast<Widget&>(v);
    hidden.setVisible(false);
    EXPECT_FALSE(v.isShown());
    for(uint32_t i = 0; i < 6; ++i) {
      v.invalidate();
      EXPECT_FALSE(View3d::anyDirty()) << "a hidden view asked for a frame";
      frame(i % 2);
    }
    EXPECT_EQ(v.renders, 1) << "a hidden view rendered";
    EXPECT_TRUE(v.isDirty(0));
    EXPECT_TRUE(v.isDirty(1));

    hidden.setVisible(true);
    frame(0);
    frame(1);
    frame(0);
    EXPECT_EQ(v.renders, 2) << "shown again, the view renders once";
    EXPECT_EQ(v.renderCount(), 2u);
  }
}

// A view's frame cost is what the frames that rendered it took, the least of the last few; a
// frame that did not render it says nothing about it.
TEST_F(View3dTest, FrameCostComesFromTheFramesThatRenderedTheView) {
  CountingView drawn, idle;
  drawn.resize(8, 8);
  idle.resize(8, 8);
  frame(0);
  EXPECT_EQ(drawn.frameCost(), 0u) << "not known before its frame completed";
  View3d::frameCompleted(0, 300);
  EXPECT_EQ(drawn.frameCost(), 300u);
  EXPECT_EQ(idle.frameCost(), 300u);

  struct Step {
      bool     invalidateDrawn, invalidateIdle;
      uint64_t took;
      uint64_t drawnCost, idleCost;
  };
  const Step steps[] = {
      {true, false, 40, 40, 300}, // only the drawn view rendered
      {false, false, 5, 40, 300}, // nothing rendered: no sample for either
      {true, true, 120, 40, 120}, // both: the drawn view keeps its least
      {true, false, 90, 40, 120}, {true, false, 80, 40, 120},
      {true, false, 70, 70, 120}, // the 40 fell out of the last CostSamples
  };
  uint32_t slot = 1;
  for(const Step& s : steps) {
    SCOPED_TRACE("frame taking " + std::to_string(s.took));
    if(s.invalidateDrawn)
      drawn.invalidate();
    if(s.invalidateIdle)
      idle.invalidate();
    frame(slot);
    View3d::frameCompleted(slot, s.took);
    EXPECT_EQ(drawn.frameCost(), s.drawnCost);
    EXPECT_EQ(idle.frameCost(), s.idleCost);
    slot ^= 1u;
  }
  // A completion reported twice for one frame counts once.
  View3d::frameCompleted(slot ^ 1u, 1);
  EXPECT_EQ(drawn.frameCost(), 70u);
}

TEST_F(View3dTest, SetClearColorAlwaysRerendersAndClearsToIt) {
  CountingView v;
  v.resize(16, 16);
  frame(0);
  frame(1);
  for(int i = 0; i < 2; ++i) {
    v.setClearColor({1, 0, 0, 1});
    frame(0);
    EXPECT_EQ(v.renders, 2 + i);
  }
  const auto px = pixels(v.colorTarget());
  EXPECT_EQ(px[0], (std::array<float, 4>{1, 0, 0, 1}));
}

TEST_F(View3dTest, ResizingToZeroKeepsTheTargets) {
  CountingView v;
  v.resize(40, 20);
  ASSERT_FALSE(v.colorTarget().isEmpty());
  EXPECT_EQ(v.colorTarget().w(), 40u);
  EXPECT_EQ(v.depthTarget().w(), 40u);
  v.resize(0, 20);
  EXPECT_EQ(v.colorTarget().w(), 40u);
  v.resize(50, 0);
  EXPECT_EQ(v.colorTarget().h(), 20u);
  v.resize(24, 12);
  EXPECT_EQ(v.colorTarget().w(), 24u);
  EXPECT_EQ(v.colorTarget().h(), 12u);
}

TEST_F(View3dTest, NeedsAUniformBufferOf64Bytes) {
  limitUniformBuffers(dev(), 63);
  ZorvaTest::expectGraphicsError([] { CountingView v; }, GraphicsErrc::TooLargeUbo);
}

// The paint event puts the rendered picture into the window's 2D picture at the view's place.
TEST_F(View3dTest, PaintEventDrawsTheRenderedPicture) {
  Window win(60, 40);
  auto&  v = win.addWidget(new CountingView());
  v.setGeometry(10, 10, 30, 20);
  v.setClearColor({0, 0.5f, 1, 1});
  frame(0);
  const auto p = renderWindow(win, "view3d_in_window");
  EXPECT_EQ(px(p, 25, 20), (ZorvaTest::Rgba{0, 128, 255, 255}));
  EXPECT_NE(px(p, 5, 5), (ZorvaTest::Rgba{0, 128, 255, 255}));
}

// Views and the resources torn down after the device was lost: nothing of their teardown throws,
// so that the program lives on to ask about unsaved work.
TEST_F(View3dTest, ViewsAndResourcesAreDestroyedAfterTheDeviceIsLost) {
  // The fixture's resources live on the shared device, which must stay usable.
  app.reset();
  res.reset();
  app = std::make_unique<Application>(&clock);
  Device lost(*api);
  auto   own      = resourcesOn(lost);
  auto   view     = std::make_unique<CountingView>();
  auto   meshView = std::make_unique<MeshView>();
  auto   chooser  = std::make_unique<ColorChooserDialog>();
  view->resize(16, 16);
  lost.waitIdle();

  injectDeviceLoss(lost);
  chooser.reset();
  meshView.reset();
  view.reset();
  own.reset();
  // Callers that can report the loss still do.
  ZorvaTest::expectGraphicsError([&] { lost.waitIdle(); }, GraphicsErrc::DeviceLost);
}
