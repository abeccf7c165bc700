// The value edits of the properties panel turned into undo steps of a real document, with the
// compose job standing for the editor's one job in flight.

#include "editors/paint/layerpropertyedits.h"

#include "paint/filleffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/ui/widgets/headless.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture wires a LayerPropertyEdits to a real document and undo stack through its Host
// functions. Each test calls an edit, then checks three things: the value in the document, whether
// the stack can undo, and the order of the Host calls. The bool an edit returns tells whether a
// composition is due, so the tests check that too. `edits` is declared last because its lambdas
// use the members above it.
class PropertyEdits : public ::testing::Test {
  protected:
    Paint::PaintMesh                    doc;
    Action::UndoStack<Paint::PaintMesh> stack;
    // The Host reports this as the job in flight. While it is true, a value that is not final is
    // written but asks for no composition.
    bool                                running = false;
    std::vector<std::string>            calls;
    // Owned by the layer in `doc`; valid as long as that effect stays there.
    Paint::FillEffect*                  fill = nullptr;
    LayerPropertyEdits                  edits{LayerPropertyEdits::Host{[this] { return &doc; },
                                                      [this](std::unique_ptr<Paint::Command> c, bool barrier) {
                                                        calls.push_back(barrier ? "push final" : "push");
                                                        // The push also applies the command to `doc`, which
                                                        // is why the tests can read the new value right
                                                        // after an edit.
                                                        stack.push(doc, std::move(c), barrier);
                                                      },
                                                      [this](const std::function<void(Paint::PaintMesh&)>& fn) {
                                                        calls.push_back("edit");
                                                        fn(doc);
                                                      },
                                                      [this] { return running; },
                                                      [this] {
                                                        calls.push_back("close step");
                                                        stack.closeStep();
                                                      }}};

    void SetUp() override {
      doc.textureSets.emplace_back();
      auto f = std::make_unique<Paint::FillEffect>();
      // Taken before the moves below. They hand over the unique_ptr but leave the effect at its
      // address, so the pointer still names the effect inside the document.
      fill   = f.get();
      Paint::Layer l;
      l.addEffect(std::move(f));
      doc.textureSets[0].layers.push_back(std::move(l));
    }

    UvTransform rotated(float r) {
      UvTransform t;
      t.rotation = r;
      return t;
    }
};

TEST_F(PropertyEdits, ADragWhileComposingIsOneStepWithOneComposeAtTheEnd) {
  running = true;
  EXPECT_FALSE(edits.setEffectTransform(fill, rotated(10), false));
  EXPECT_FALSE(edits.setEffectTransform(fill, rotated(20), false));
  // In the document and on the stack, though no composition was asked for.
  EXPECT_EQ(fill->transform.rotation, 20);
  EXPECT_TRUE(stack.canUndo());
  // Two pushes but no "close step": the step stays open, so the final value below can still join
  // it.
  EXPECT_EQ(calls, (std::vector<std::string>{"push", "push"}));

  // The last value is composed after the running composition, which nothing waits for.
  calls.clear();
  EXPECT_TRUE(edits.setEffectTransform(fill, rotated(30), true));
  EXPECT_EQ(calls, (std::vector<std::string>{"push final"}));
  EXPECT_TRUE(running);
  EXPECT_EQ(fill->transform.rotation, 30);

  // One undo goes from 30 straight to 0, past 20 and 10, so the three pushes were merged into a
  // single step.
  stack.undo(doc);
  EXPECT_EQ(fill->transform.rotation, 0);
  EXPECT_FALSE(stack.canUndo());
}

TEST_F(PropertyEdits, AFinalTransformEqualToTheEffectsOwnPushesNothing) {
  // A click on a slider without a move: no step, but the value is composed.
  running = true;
  // The value passed is the one the effect already has, so there is nothing to push, yet the
  // result is true even with a job running because the value is final.
  EXPECT_TRUE(edits.setEffectTransform(fill, fill->transform, true));
  EXPECT_FALSE(stack.canUndo());
  EXPECT_FALSE(stack.isModified());
  EXPECT_EQ(calls, (std::vector<std::string>{"close step"}));

  // A drag that comes back to where it started ends its open step there: the next drag is a
  // step of its own.
  calls.clear();
  running = false;
  // With no job running, even a value that is not final is due for composition.
  EXPECT_TRUE(edits.setEffectTransform(fill, rotated(10), false));
  // The drag has already written 10, so the final value changes nothing and closes the step
  // instead of pushing.
  EXPECT_TRUE(edits.setEffectTransform(fill, rotated(10), true));
  EXPECT_EQ(calls, (std::vector<std::string>{"push", "close step"}));
  EXPECT_TRUE(edits.setEffectTransform(fill, rotated(20), true));
  // Undo returns to 10, not 0: had the step stayed open, the push of 20 could have merged into it
  // and one undo would have taken back both drags.
  stack.undo(doc);
  EXPECT_EQ(fill->transform.rotation, 10);
  EXPECT_TRUE(stack.canUndo());
}

TEST_F(PropertyEdits, VisibilityAndNormalFormatAreAlwaysComposed) {
  running = true;
  // Neither call has a "final" argument: each is a finished change, pushed with the barrier set
  // and due for composition despite the running job.
  EXPECT_TRUE(edits.setImageSlotVisible(fill, 2, false));
  EXPECT_EQ(fill->hide[2], 1);
  EXPECT_TRUE(edits.setNormalMapFormat(fill, 1));
  EXPECT_EQ(fill->directXNormals, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"push final", "push final"}));
}

TEST_F(PropertyEdits, SlotsArgumentsAndBlends) {
  LayerProperties::ImageSlot slot{3, ProjectItem(), Vec4{0.5f, 0.5f, 0.5f, 0.5f}};
  EXPECT_TRUE(edits.setImageSlot(fill, slot, true));
  EXPECT_EQ(fill->color[3], (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
  // The slot carries an empty ProjectItem, so the plain colour is used and the image flag stays 0.
  EXPECT_EQ(fill->useImage[3], 0);

  auto  mask = std::make_unique<Paint::NodeMaskEffect>(ProjectItem());
  auto* m    = mask.get();
  // Added directly, not through the stack; the edits only need to find the mask in the document.
  doc.textureSets[0].layers[0].addMask(std::move(mask));
  // Not final, but still true because `running` is false here.
  EXPECT_TRUE(edits.setEffectBlend(m, Paint::Layer::Channel{LayerBlend::Overlay, 0.5f}, false));
  EXPECT_EQ(m->blend, LayerBlend::Overlay);
  EXPECT_EQ(m->opacity, 0.5f);
  EXPECT_TRUE(edits.setEffectArg(m, Variant(0.25f), 4, true));
  EXPECT_TRUE(m->argument(4) == Variant(0.25f));
}

TEST_F(PropertyEdits, APreviewWritesWithoutACommand) {
  LayerProperties::ImageSlot slot{0, ProjectItem(), Vec4{1, 0, 0, 1}};
  EXPECT_TRUE(edits.previewImageSlot(fill, slot, true));
  EXPECT_EQ(fill->color[0], (Vec4{1, 0, 0, 1}));
  EXPECT_FALSE(stack.canUndo());
  // The preview goes through the Host's edit function alone, so there is no step to undo or close.
  EXPECT_EQ(calls, (std::vector<std::string>{"edit"}));
  // Put back without recomposing, or while a job runs: written, no composition.
  EXPECT_FALSE(edits.previewImageSlot(fill, LayerProperties::ImageSlot{0, ProjectItem(), Vec4{0, 0, 0, 1}}, false));
  running = true;
  EXPECT_FALSE(edits.previewImageSlot(fill, slot, true));
  EXPECT_EQ(fill->color[0], (Vec4{1, 0, 0, 1}));
  // A channel past the fill's seven: nothing.
  EXPECT_FALSE(edits.previewImageSlot(fill, LayerProperties::ImageSlot{7, ProjectItem(), Vec4{}}, true));
}

// The editor applies a change once the document is free, after the edit has returned.
TEST_F(PropertyEdits, APreviewAppliedLaterWritesTheValueItWasGiven) {
  // Stands for an editor that keeps changes for later: the functions are stored, not run.
  std::vector<std::function<void(Paint::PaintMesh&)>> kept;
  // The push and close-step functions are left empty. Calling an empty std::function throws, so a
  // preview that used either would fail here.
  LayerPropertyEdits                                  later{
      LayerPropertyEdits::Host{[this] { return &doc; },
                               {},
                               [&](const std::function<void(Paint::PaintMesh&)>& fn) { kept.push_back(fn); },
                               [] { return true; },
                               {}}};
  {
    // This slot is gone before the kept function runs, so the function must hold its own copy of
    // the values; a reference to the slot would dangle.
    const LayerProperties::ImageSlot slot{2, ProjectItem(), Vec4{0, 0, 1, 1}};
    EXPECT_FALSE(later.previewImageSlot(fill, slot, true));
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(fill->color[2], (Vec4{0, 0, 1, 1}));
  kept[0](doc);
  EXPECT_EQ(fill->color[2], (Vec4{0, 0, 1, 1}));
}

TEST_F(PropertyEdits, EffectsNoLongerInTheDocumentPushNothing) {
  // A valid effect that was never added to the document. It is refused just like a null pointer,
  // before any Host function that writes is called.
  Paint::FillEffect stray;
  EXPECT_FALSE(edits.setEffectTransform(&stray, rotated(5), false));
  EXPECT_FALSE(edits.setEffectTransform(nullptr, rotated(5), false));
  EXPECT_FALSE(edits.previewImageSlot(&stray, LayerProperties::ImageSlot{}, true));
  EXPECT_FALSE(stack.canUndo());
  EXPECT_TRUE(calls.empty());

  Paint::PaintMesh*  none = nullptr;
  // With no document, the edit must return false before it reaches the other Host functions, which
  // are all empty.
  LayerPropertyEdits closed{LayerPropertyEdits::Host{[none] { return none; }, {}, {}, {}, {}}};
  EXPECT_FALSE(closed.setEffectTransform(fill, rotated(5), true));
}

TEST_F(PropertyEdits, ThePanelsSignalsReachTheEdits) {
  ZorvaTest::Headless ui;
  auto&               panel = ui.place(new LayerProperties());
  int                 due   = 0;
  // The callback runs when an edit signalled by the panel is due for composition. No job is
  // running, so the transform and the preview each count once, giving 2.
  edits.connect(panel, [&] { ++due; });
  panel.onSetEffectTransform(fill, rotated(45), true);
  panel.onPreviewImageSlot(fill, LayerProperties::ImageSlot{1, ProjectItem(), Vec4{0, 1, 0, 1}}, true);
  EXPECT_EQ(fill->transform.rotation, 45);
  EXPECT_EQ(fill->color[1], (Vec4{0, 1, 0, 1}));
  EXPECT_EQ(due, 2);
  edits.disconnect();
  // After disconnect the signal has no listener, so the rotation stays at 45.
  panel.onSetEffectTransform(fill, rotated(90), true);
  EXPECT_EQ(fill->transform.rotation, 45);
}

}
