// The layer panel's signals turned into undo steps on a real document: new layers, moves with
// the selection following, renames and blend drags as single steps, the guards against
// indices that name nothing, and the edits that are no undo step.

#include "tests/editors/paint/layerpanelfixture.h"

#include "editors/paint/blendedit.h"
#include "editors/paint/layerstackactions.h"
#include "paint/nodeeffect.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

using namespace Tempest;
using namespace LayerFixture;
using namespace ZorvaTest;

namespace {

// The editor's side: the document, its undo stack, and what was asked of it.
class LayerActions : public LayerPanelTest {
  public:
    // `actions` is the last member, so the state that the Host's lambdas refer to is already built
    // when it is constructed.
    LayerActions() : actions(panel, host()) {}

    LayerStackActions::Host host() {
      LayerStackActions::Host h;
      // Clearing `open` makes the Host report a null document, as when the editor has none.
      h.document   = [this] { return open ? &doc : nullptr; };
      h.currentSet = [this] { return currentSet; };
      h.apply      = [this](std::unique_ptr<Paint::Command> c, bool barrier) {
        stack.push(doc, std::move(c), barrier);
        ++pushes;
      };
      // Goes to the same stack as `apply` but has its own counter, so a test can tell edits that
      // change pixels from those that do not.
      h.applyUnseen = [this](std::unique_ptr<Paint::Command> c, bool barrier) {
        stack.push(doc, std::move(c), barrier);
        ++unseenPushes;
      };
      h.closeStep        = [this] { stack.closeStep(); };
      // Writes to the document directly, leaving no undo step.
      h.edit             = [this](const std::function<void(Paint::PaintMesh&)>& fn) { fn(doc); };
      h.compose          = [this](ComposeLevel level) { composes.push_back(level); };
      h.selectSet        = [this](uint64_t s) { currentSet = s; };
      h.selectionChanged = [this] { ++selectionChanges; };
      // While `busy` (a composition reads the document) the edits wait in `held`.
      h.whenWritable = [this](std::function<void()> change) {
        // Even when the document is free, the change passes through `held` and release(), so both
        // cases take the same path.
        held.push_back(std::move(change));
        if(!busy)
          release();
      };
      h.afterwards = [this](std::function<void()> then) {
        // Inside a change the follow-up waits until that change has finished; outside one there is
        // nothing to wait for, so it runs at once.
        if(inChange)
          afters.push_back(std::move(then));
        else
          then();
      };
      return h;
    }

    // The document is free: the held edits run in order, each followed by what it left for after.
    void release() {
      // The list is taken out first, because a change may queue another one, and appending to the
      // vector being looped over would invalidate the loop.
      std::vector<std::function<void()>> due = std::move(held);
      held.clear();
      for(const std::function<void()>& change : due) {
        inChange = true;
        change();
        // Cleared before the follow-ups run, so that one which calls `afterwards` itself runs its
        // function at once instead of leaving it in `afters`.
        inChange                                = false;
        std::vector<std::function<void()>> then = std::move(afters);
        afters.clear();
        for(const std::function<void()>& f : then)
          f();
      }
    }

    // Nothing is saved in these tests, so the distance from the saved state is the number of steps
    // made.
    int64_t steps() const { return stack.savedDistance(); }
    void    undo() {
         stack.undo(doc);
         // The undo changes the document without the panel's knowledge, so its rows have to be
         // rebuilt to match.
         panel.rebuildRows();
    }

    Action::UndoStack<Paint::PaintMesh> stack;
    bool                                open             = true;
    uint64_t                            currentSet       = 0;
    int                                 pushes           = 0;
    int                                 unseenPushes     = 0;
    int                                 selectionChanges = 0;
    std::vector<ComposeLevel>           composes;
    bool                                busy     = false;
    bool                                inChange = false;
    std::vector<std::function<void()>>  held;
    std::vector<std::function<void()>>  afters;
    // Destroyed first as the last member, while the panel of the base class and the state used by
    // the Host are still alive.
    LayerStackActions                   actions;
};

TEST_F(LayerActions, NewLayersAreNamedAndTakeTheSelectedPlace) {
  show(threeLayers());
  struct Case {
      size_t      button;
      const char* name;
      uint8_t     effect;
  };
  // The order matters: the document is kept between cases, so the second fill must be named "Fill
  // 2", while paint layers and folders start their own count at 1.
  const Case cases[] = {
      {1, "Fill 1", Paint::Effect::Fill},
      {1, "Fill 2", Paint::Effect::Fill},
      {0, "Paint 1", Paint::Effect::PaintMaterial},
      {2, "Folder 1", Paint::Effect::Folder},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Selected anew each time, because the new layer must take index 1 and push the layer there
    // down.
    panel.setCurrentLayer(1);
    const uint64_t before = set().layerCount();
    click(panel.toolbar().widget(c.button));
    ASSERT_EQ(set().layerCount(), before + 1);
    const Paint::Layer& added = *set().layerAt(1);
    EXPECT_EQ(added.name, c.name);
    ASSERT_EQ(added.effects.size(), 1u);
    EXPECT_EQ(added.effects[0]->typeId(), c.effect);
    EXPECT_EQ(panel.rows().size(), size_t(set().layerCount())) << "the rows were rebuilt";
  }
  EXPECT_EQ(steps(), 4);
  // Before the undo the order is L0, Folder 1, Paint 1, Fill 2, Fill 1, L1, L2. Taking back the
  // folder brings Paint 1 to index 1 and Fill 2 to index 2.
  undo();
  EXPECT_EQ(set().layerAt(1)->name, "Paint 1");
  EXPECT_EQ(set().layerAt(2)->name, "Fill 2");
}

TEST_F(LayerActions, MovesFollowTheSelectedEffect) {
  std::vector<Paint::Layer> layers = threeLayers();
  layers[2].addMask(std::make_unique<Paint::PaintMaskEffect>(1, 1));
  layers[2].addMask(std::make_unique<Paint::PaintMaskEffect>(1, 0));
  show(std::move(layers));
  panel.setCurrentLayer(2);
  panel.setEditMask(true);
  panel.setCurrentEffect(1);
  // Kept to compare by address after the move: the selection must lead to the same effect object,
  // not just to the same indices.
  const Paint::Effect* selected = doc.findEffect(panel.selection());

  click(panel.toolbar().widget(3)); // up
  EXPECT_EQ(set().layerAt(1)->name, "L2");
  // The layer went from index 2 to 1, and the selection went with it, including the mask mode and
  // the chosen mask effect.
  EXPECT_EQ(panel.currentLayer(), 1u);
  EXPECT_TRUE(panel.editMask());
  EXPECT_EQ(panel.currentEffect(), 1u);
  EXPECT_EQ(doc.findEffect(panel.selection()), selected);

  click(panel.toolbar().widget(4)); // down
  EXPECT_EQ(set().layerAt(2)->name, "L2");
  EXPECT_EQ(panel.currentLayer(), 2u);
  EXPECT_EQ(steps(), 2);
}

TEST_F(LayerActions, MovesThatGoNowherePushNothing) {
  struct Case {
      const char* what;
      uint64_t    layer;
      size_t      button;
  };
  // Indices count through folders: A is 0, F is 1, and L0, L1 and L2 inside it are 2, 3 and 4.
  // Layer 4 is therefore the last in its folder, and F is the last at the top level even though
  // three indices follow it.
  const Case cases[] = {
      {"the first layer up", 0, 3},
      {"the last layer down", 4, 4},
      {"the last top-level folder down", 1, 4},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built again for each case, since show() takes the layers over.
    std::vector<Paint::Layer> top;
    top.push_back(named("A"));
    top.push_back(folder("F", threeLayers()));
    show(std::move(top));
    panel.setCurrentLayer(c.layer);
    click(panel.toolbar().widget(c.button));
    EXPECT_EQ(pushes, 0);
    EXPECT_FALSE(stack.isModified());
    EXPECT_EQ(shape(set().layers), "A F{L0 L1 L2}");
  }
}

TEST_F(LayerActions, NameTypedLetterByLetterIsOneStep) {
  show(threeLayers());
  // Reused for the second rename, which works because a rename leaves the row where it is.
  const Point at = row(1).nameEdit().mapToRoot(Point{10, 10});
  ui.input.doubleClick(at);
  ui.input.key(Event::K_Delete); // the whole name is selected
  ui.input.type("Écorce");
  ui.input.key(Event::K_Return);
  EXPECT_EQ(set().layerAt(1)->name, "Écorce");
  EXPECT_EQ(steps(), 1);

  ui.input.doubleClick(at);
  // Moves the caret to the end, so that the "2" is appended instead of replacing the selected
  // name.
  ui.input.key(Event::K_End);
  ui.input.type("2");
  panel.setFocus(true); // the field loses the focus
  EXPECT_EQ(set().layerAt(1)->name, "Écorce2");
  EXPECT_EQ(steps(), 2) << "a rename after the commit is a step of its own";
  // The typing goes through `applyUnseen`, whose pushes merge into one step until the name is
  // committed.
  EXPECT_GT(unseenPushes, 0);
  EXPECT_EQ(pushes, 0) << "a name changes no pixel";
  EXPECT_TRUE(composes.empty());

  undo();
  EXPECT_EQ(set().layerAt(1)->name, "Écorce");
  undo();
  EXPECT_EQ(set().layerAt(1)->name, "L1");
}

TEST_F(LayerActions, EachBlendDragIsOneStep) {
  show(threeLayers());
  // The same widget is used for both drags, so a blend edit must not replace the row while it is
  // being dragged.
  BlendEdit& blend = row(0).blendEdit();
  for(float v : {0.9f, 0.8f, 0.7f})
    blend.onValueChanged({LayerBlend::Normal, v}, false);
  // Repeats the last value, 0.7, as final: it ends the step without adding one, so the count is 1
  // after four signals.
  blend.onValueChanged({LayerBlend::Normal, 0.7f}, true);
  EXPECT_EQ(steps(), 1);
  for(float v : {0.6f, 0.5f})
    blend.onValueChanged({LayerBlend::Normal, v}, false);
  blend.onValueChanged({LayerBlend::Normal, 0.5f}, true);
  EXPECT_EQ(steps(), 2) << "a second drag is a step of its own";
  EXPECT_FLOAT_EQ(set().layerAt(0)->channels[0].opacity, 0.5f);
  undo();
  // The first undo takes back the whole second drag, from 0.5 to 0.7, skipping 0.6; the next takes
  // back the first drag, to 1.
  EXPECT_FLOAT_EQ(set().layerAt(0)->channels[0].opacity, 0.7f);
  undo();
  EXPECT_FLOAT_EQ(set().layerAt(0)->channels[0].opacity, 1.f);

  // Of the channel the panel shows.
  panel.setChannel(3);
  // The row is looked up again after the channel change instead of reusing `blend`.
  row(0).blendEdit().onValueChanged({LayerBlend::Overlay, 1.f}, true);
  EXPECT_EQ(set().layerAt(0)->channels[3].blend, LayerBlend::Overlay);
}

TEST_F(LayerActions, IndicesThatNameNothingAreRefused) {
  Items items;
  show(threeLayers());
  const ProjectItem mask     = items.item("user:masks/leaf.nmsk");
  const ProjectItem material = items.item("user:materials/rust.nmat");
  // With three layers the valid indices are 0 to 2, so 3 is just past the end. The next call uses
  // the largest uint64_t, which would wrap to 0 if 1 were added to it.
  panel.onSetLayerState(3, false, true);
  panel.onSetLayerState(uint64_t(-1), false, true);
  panel.onAddSmartMask(3, mask);
  panel.onAddSmartMask(0, ProjectItem()); // a preset missing from the library
  // The last argument is an insertion place: 3 is still valid for three layers and means the
  // bottom, as shown further down, so 4 is the first one refused.
  panel.onAddMaterialLayer(material, 0, 4);
  panel.onAddMaterialLayer(material, 1, 0);
  panel.onAddMaterialLayer(ProjectItem(), 0, 0);
  panel.onRenameLayer(9, "x");
  panel.onSetLayerBlend(9, 0, {LayerBlend::Add, 1.f}, true);
  // The layer exists here; it is the channel, 7, that is refused.
  panel.onSetLayerBlend(0, 7, {LayerBlend::Add, 1.f}, true);
  panel.onAddMaskStack(3);
  panel.onRemoveMask(3);
  panel.onDeleteEffect(Paint::EffectAddress{0, 3, 0, 0});
  panel.onMoveEffectDown(Paint::EffectAddress{0, 0, 0, 1});
  EXPECT_EQ(pushes, 0);
  EXPECT_TRUE(composes.empty());

  // From here `document` returns null, so each button and the material signal must give up before
  // pushing.
  open = false;
  for(size_t i : {0u, 1u, 2u, 3u, 4u, 7u})
    click(panel.toolbar().widget(i));
  panel.onAddMaterialLayer(material, 0, 0);
  EXPECT_EQ(pushes, 0) << "no document";
  open = true;

  panel.onAddMaterialLayer(material, 0, 3);
  ASSERT_EQ(set().layerCount(), 4u);
  EXPECT_EQ(set().layerAt(3)->name, material.displayName()) << "at the bottom";
  EXPECT_NE(dynamic_cast<const Paint::NodeMaterialEffect*>(set().layerAt(3)->effects[0].get()), nullptr);
  panel.onAddSmartMask(1, mask);
  ASSERT_EQ(set().layerAt(1)->masks.size(), 1u);
  // Only the two accepted calls left steps; the refused ones above added none.
  EXPECT_EQ(steps(), 2);
}

TEST_F(LayerActions, VisibilityAndFolderStateAreNoUndoStep) {
  std::vector<Paint::Layer> top;
  top.push_back(folder("F", threeLayers()));
  show(std::move(top));
  click(row(0).eyeButton());
  EXPECT_EQ(set().layers[0].hidden, 1);
  click(row(0).folderButton());
  EXPECT_EQ(set().layers[0].folder()->collapsed, 1);
  // Collapsing the folder must leave the hidden flag set by the eye button as it was.
  EXPECT_EQ(set().layers[0].hidden, 1);
  // Only the folder's own row is left; its three layers are still in the document but have no
  // rows.
  EXPECT_EQ(panel.rows(), (std::vector<uint64_t>{0}));
  EXPECT_EQ(pushes, 0);
  EXPECT_EQ(composes, (std::vector<ComposeLevel>{ComposeLevel::Incremental})) << "a collapse changes no pixel";
}

TEST_F(LayerActions, MaskStackAndMaskEffects) {
  Items items;
  show(threeLayers());
  // Set up before the menu opens, because the script has to act while the menu is modal.
  ModalScript add({[&] { clickMenuRow("add mask stack"); }});
  openMenu(1);
  EXPECT_EQ(set().layerAt(1)->maskEnabled, 1);
  EXPECT_TRUE(panel.editMask());
  EXPECT_EQ(panel.currentLayer(), 1u);

  panel.onAddSmartMask(1, items.item("user:masks/leaf.nmsk"));
  panel.onAddSmartMask(1, items.item("std:masks/invert.nmsk"));
  const Paint::Layer& l = *set().layerAt(1);
  ASSERT_EQ(l.masks.size(), 2u);
  ASSERT_EQ(row(1).effectList().rowsCount(), 2u) << "the rows were rebuilt";
  // Remembered by address, to show that the move below reorders the same effect object.
  const Paint::Effect* second = l.masks[1].get();

  panel.setCurrentEffect(1);
  ModalScript up({[&] { clickMenuRow("move mask up"); }});
  click(row(1).effectList().row(1), Point{2, 8}, ButtonRight);
  EXPECT_EQ(l.masks[0].get(), second);
  // The selection follows the moved mask from index 1 to index 0.
  EXPECT_EQ(panel.currentEffect(), 0u);

  panel.onMoveEffectUp(Paint::EffectAddress{0, 1, 0, 1});
  panel.onMoveEffectUp(Paint::EffectAddress{0, 0, 0, 0}); // effects of the effect list stay
  const int64_t before = steps();
  // The mask stack, the two smart masks and the menu move make four steps, so the two direct
  // onMoveEffectUp calls just above pushed nothing.
  EXPECT_EQ(before, 4);

  click(row(1).effectList().row(0).widget(1)); // the close button
  EXPECT_EQ(l.masks.size(), 1u);
  EXPECT_EQ(steps(), 5);
  // Five undos take back the removal, the move, both smart masks and the mask stack, leaving the
  // layer with no masks and the mask switched off.
  for(int i = 0; i < 5; ++i)
    undo();
  EXPECT_EQ(set().layerAt(1)->maskEnabled, 0);
  EXPECT_TRUE(set().layerAt(1)->masks.empty());
}

TEST(LayerActionsLifetime, ThePanelMayGoFirst) {
  ZorvaTest::Headless     ui;
  auto*                   panel = new LayerStackEditor();
  LayerStackActions::Host host;
  {
    LayerStackActions actions(*panel, host);
    // The panel dies while the actions still exist, so their destructor at the end of the block
    // must not touch it.
    delete panel;
  }
  auto* other = new LayerStackEditor();
  { LayerStackActions actions(*other, host); }
  // The reverse order: the actions are gone and must have taken their connections with them, or
  // this signal would call into a destroyed object.
  other->onAddFillLayer(); // nothing listens any more
  delete other;
}

TEST_F(LayerActions, SelectionReachesTheEditor) {
  show(threeLayers());
  // Reset so that only the click is counted, not what show() may have reported.
  selectionChanges = 0;
  click(row(2), Point{1, 1}); // the row's own margin
  EXPECT_EQ(panel.currentLayer(), 2u);
  EXPECT_EQ(selectionChanges, 1);
}

}

// Edits made while a composition reads the document run once it is free, in order: each sees
// the document as the edits before it left it and the layer selected when its button was
// clicked, and the result is that of the same clicks with nothing in flight.
TEST_F(LayerActions, EditsHeldForTheDocumentEndAsWithout) {
  struct Click {
      uint64_t layer;
      size_t   button; // of the toolbar: 1 fill, 3 up, 4 down, 7 delete
  };
  struct Case {
      const char*        name;
      std::vector<Click> clicks;
  };
  // From L0 L1 L2 these end as L0, the new fill, L2; as L2; as L1 L2 L0; and as L0 L1. In the
  // first, index 2 means L1, which the new fill has pushed down, although when the edits are held
  // the panel still shows the old order as it is clicked.
  const Case cases[] = {
      {"add, then delete the layer that moved down", {{1, 1}, {2, 7}}},
      {"delete twice at one place", {{0, 7}, {0, 7}}},
      {"down, then down again from the new place", {{0, 4}, {1, 4}}},
      {"delete, then a move that no longer goes anywhere", {{2, 7}, {1, 4}}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string calm;
    // The free run comes first, because its result, `calm`, is what the held run is compared with.
    for(const bool hold : {false, true}) {
      show(threeLayers());
      busy = hold;
      for(const Click& k : c.clicks) {
        panel.setCurrentLayer(k.layer);
        click(panel.toolbar().widget(k.button));
      }
      if(hold) {
        EXPECT_EQ(shape(set().layers), "L0 L1 L2") << "nothing is written while the document is read";
        // The user looks at another layer meanwhile: the edits keep the layers they were made on.
        panel.setCurrentLayer(0);
        // Cleared before release(), so an edit queued while the held ones run is not left waiting.
        busy = false;
        release();
        EXPECT_EQ(shape(set().layers), calm);
      } else
        calm = shape(set().layers);
      // The stack outlives each pass while show() puts in new layers, so the steps are undone
      // here, on the layers they were made for.
      while(stack.undoSteps() > 0)
        stack.undo(doc);
    }
  }
}

// An edit still held when its panel closes changes the document all the same; only what it
// would have shown in the panel is dropped.
TEST(LayerActionsLifetime, AHeldEditOutlivesItsPanelAndItsActions) {
  ZorvaTest::Headless                 ui;
  Paint::PaintMesh                    doc;
  Action::UndoStack<Paint::PaintMesh> stack;
  std::vector<std::function<void()>>  held;
  doc.textureSets.emplace_back();
  doc.textureSets[0].layers = threeLayers();
  LayerStackActions::Host host;
  host.document   = [&] { return &doc; };
  host.currentSet = [] { return uint64_t(0); };
  host.apply      = [&](std::unique_ptr<Paint::Command> c, bool barrier) { stack.push(doc, std::move(c), barrier); };
  host.compose    = [](ComposeLevel) {};
  host.selectSet  = [](uint64_t) {};
  host.selectionChanged = [] {};
  // Only collects: both signals below return with the document unchanged.
  host.whenWritable     = [&](std::function<void()> change) { held.push_back(std::move(change)); };
  std::vector<std::function<void()>> afters;
  // Follow-ups are collected as well, so they too run after the panel is deleted and must cope
  // with its absence.
  host.afterwards = [&](std::function<void()> then) { afters.push_back(std::move(then)); };
  auto* panel     = new LayerStackEditor();
  panel->setTextureSet(&doc.textureSets[0], 0);
  {
    LayerStackActions actions(*panel, host);
    panel->setCurrentLayer(1);
    panel->onMoveLayerDown();
    // Index 2 is meant for the document after the move: L1 goes from 1 to 2, so L1 gets the mask
    // stack, not L2.
    panel->onAddMaskStack(2);
  }
  delete panel;
  // By now both the actions and the panel are destroyed, so the held functions must own what they
  // need and may rely on neither.
  for(const std::function<void()>& change : held)
    change();
  for(const std::function<void()>& then : afters)
    then();
  EXPECT_EQ(shape(doc.textureSets[0].layers), "L0 L2 L1");
  // Index 2 is now L1, which shows that the held edits ran in order and that the second saw the
  // result of the first.
  EXPECT_EQ(doc.textureSets[0].layers[2].maskEnabled, 1);
}
