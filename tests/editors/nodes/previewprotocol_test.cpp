// The material node editor's preview jobs and its Parameters dock, with the jobs posted to the
// test's own worker.

#include "previewfixture.h"

#include "designer/node.h"
#include "platform/ui/listview.h"
#include "ui/widgets/parameterwidget.h"
#include "ui/window/namewidget.h"

#include <gtest/gtest.h>

namespace {

using namespace Designer;
using NodesTest::PreviewEditorTest;

// The tests address these by position: node 0 is the material output, nodes 1 and 2 are the
// noises, and frame 0 is "Rust". Reordering the text would change what they select.
constexpr const char* ThreeNodes = R"({"nodes": [{"type": "pbr_out", "x": 0, "y": 0},
  {"type": "perlin", "x": -200, "y": 0}, {"type": "perlin", "x": -200, "y": 150}],
  "frames": [{"name": "Rust", "x": -400, "y": -200, "w": 100, "h": 80}]})";

using PreviewJobs = PreviewEditorTest;

// Renaming the graph serves as the edit. While the first job waits at its gate the three renames
// only mark the preview as out of date; the delivery announced by finish is what lets the editor
// post the one job that covers them. The second job ends with nothing outstanding, so the count
// stays at two.
TEST_F(PreviewJobs, OneJobRunsAtATimeAndEditsMeanwhileMakeExactlyOneMore) {
  open(ThreeNodes);
  ASSERT_EQ(worker->posted.size(), 1u) << "opening renders the graph";
  auto first = lastJob();
  EXPECT_EQ(editor->resultView(0)->pendingJob(), first);
  EXPECT_EQ(editor->resultView(1)->pendingJob(), first);

  for(const char* name : {"R", "Ru", "Rust"})
    nodes().setGraphDisplayName(name, true);
  EXPECT_EQ(worker->posted.size(), 1u) << "no second job while the first runs";

  giveChannels(*first);
  finish(first);
  ASSERT_EQ(worker->posted.size(), 2u) << "the three edits are rendered by one job";
  finish(lastJob());
  EXPECT_EQ(worker->posted.size(), 2u) << "nothing changed since";

  nodes().setGraphDisplayName("Iron", true);
  EXPECT_EQ(worker->posted.size(), 3u) << "with no job running an edit posts at once";
}

// Follows three jobs in turn: one without channels, one with them, and another without. Only the
// second reaches the views, and it stays there after the third ends.
TEST_F(PreviewJobs, OutputsMoveIntoTheViewsOnlyWhenPresent) {
  open(ThreeNodes);
  auto failed = lastJob();
  finish(failed);
  for(size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(editor->resultView(i)->shownJob(), nullptr) << "a job without outputs shows nothing";
    EXPECT_EQ(editor->resultView(i)->pendingJob(), failed) << "it stays pending until a newer one replaces it";
    EXPECT_EQ(editor->resultView(i)->material(), nullptr);
  }
  EXPECT_EQ(editor->shownJob(), nullptr);

  nodes().setGraphDisplayName("Rust", true);
  auto good = lastJob();
  ASSERT_NE(good, failed);
  giveChannels(*good);
  finish(good);
  for(size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(editor->resultView(i)->shownJob(), good);
    EXPECT_EQ(editor->resultView(i)->pendingJob(), nullptr);
    // The view points at the channels inside the job instead of holding a copy, so the job has to
    // live for as long as it is shown.
    EXPECT_EQ(editor->resultView(i)->material(), &good->channels);
  }
  EXPECT_EQ(editor->shownJob(), good) << "the node editor draws the job's thumbnails";
  EXPECT_EQ(editor->pendingJob(), nullptr);

  // A graph that stops compiling: the views keep the last picture.
  nodes().setGraphDisplayName("Broken", true);
  finish(lastJob());
  EXPECT_EQ(editor->resultView(0)->material(), &good->channels);
  EXPECT_EQ(editor->shownJob(), good);
}

TEST_F(PreviewJobs, TheNodeViewShowsTheSelectedNodesOutputOnceTheJobHasIt) {
  open(ThreeNodes);
  // Ending the opening job first lets the selection post its own job at once; otherwise lastJob
  // would still return the opening one.
  finish(lastJob());
  Node* noise = graph().nodes[1].get();
  select({noise});
  auto job = lastJob();
  ASSERT_EQ(job->nodeKey, noise);
  EXPECT_EQ(editor->resultView(0)->node(), nullptr) << "the 3D view always shows the whole material";
  EXPECT_EQ(editor->resultView(1)->node(), noise);

  giveChannels(*job);
  // The output is stored under the node's address, the same key the view uses to look it up.
  giveNodeOutput(*job, noise);
  finish(job);
  EXPECT_EQ(editor->resultView(0)->material(), &job->channels);
  ASSERT_NE(editor->resultView(1)->material(), nullptr);
  EXPECT_EQ(editor->resultView(1)->material(), job->previews.output(uint64_t(reinterpret_cast<uintptr_t>(noise))));

  // The job of the other node has no output for it: the node view waits for a newer job.
  Node* other = graph().nodes[2].get();
  select({other});
  auto second = lastJob();
  giveChannels(*second);
  finish(second);
  // The second job has channels but no output for its node. Judged on its own needs, the node view
  // keeps waiting and goes on showing the earlier job.
  EXPECT_EQ(editor->resultView(1)->pendingJob(), second);
  EXPECT_EQ(editor->resultView(1)->shownJob(), job);
}

TEST_F(PreviewJobs, OutputNodesStandForTheWholeMaterial) {
  struct Case {
      NodeKind kind;
      bool     replaced;
  };
  const Case cases[] = {
      {NodeKind::PbrOut, true}, {NodeKind::Return, true}, {NodeKind::Perlin, false}, {NodeKind::Vec1, false}};
  for(const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    auto node = Node::createByKind(c.kind);
    ASSERT_NE(node, nullptr);
    MaterialNodeEditor::ResultView& view = *editor->resultView(1);
    // No job and no open graph are needed, since the replacement of output nodes by null happens
    // as the view takes the node.
    view.setJob(nullptr, node.get());
    EXPECT_EQ(view.node(), c.replaced ? nullptr : node.get());
    // The node is destroyed at the end of this pass, so the view must let go of the pointer first.
    view.setJob(nullptr, nullptr);
  }
}

TEST_F(PreviewJobs, AFunctionOpensWithTheThreeDViewInSingleTextureMode) {
  struct Case {
      const char* file;
      const char* json;
      uint8_t     mode;
  };
  const Case cases[] = {{"nodes/f.nfn", R"({"nodes": [{"type": "return"}]})", MaterialView::SingleTexture},
                        {"nodes/m.nmat", R"({"nodes": [{"type": "pbr_out"}]})", MaterialView::Material}};
  // Both files are opened in the same editor, so the second pass also shows that the 3D view
  // leaves single texture mode again, while the node view keeps it.
  for(const Case& c : cases) {
    SCOPED_TRACE(c.json);
    open(c.json, c.file);
    EXPECT_EQ(editor->resultView(0)->drawingMode(), c.mode);
    EXPECT_EQ(editor->resultView(1)->drawingMode(), MaterialView::SingleTexture);
    // Leaves no job running when the next file is opened.
    finish(lastJob());
  }
}

// The faults around nodes that leave the graph: a pointer kept by the editor must never reach
// the worker or the panels once its node is gone.
TEST_F(PreviewJobs, ANodeDestroyedByAnUndoneAddIsNeverPostedOrShown) {
  open(R"({"nodes": [{"type": "pbr_out"}]})");
  finish(lastJob());
  const ProjectItem image = project->item("images/a.png");
  nodes().addImageNodeAt(image, Tempest::Point{100, 100});
  // Each step ends its job before the next begins, so that every change can post immediately and
  // lastJob belongs to the latest change.
  finish(lastJob());
  Node* added = graph().nodes.back().get();
  select({added});
  EXPECT_EQ(editor->previewNode(), added);
  EXPECT_EQ(editor->resultView(1)->node(), added);
  finish(lastJob());

  editor->undo();
  finish(lastJob());
  // The add command, and the node with it, are dropped with the redo history here.
  nodes().setGraphDisplayName("Rust", true);
  // The added node was alive when its key was posted, so its address may appear in the history. By
  // now the pointer dangles and may be compared but not dereferenced.
  for(const void* key : editor->postedKeys)
    EXPECT_TRUE(key == nullptr || key == graph().nodes[0].get() || key == added) << "only live nodes";
  EXPECT_EQ(lastJob()->nodeKey, nullptr) << "the gone node is not posted";
  EXPECT_EQ(editor->previewNode(), nullptr);
  EXPECT_EQ(editor->selectedNode(), nullptr);
  EXPECT_EQ(editor->resultView(1)->node(), nullptr);
}

TEST_F(PreviewJobs, DeletingTheNodeShownInTheNodeViewClearsIt) {
  open(ThreeNodes);
  finish(lastJob());
  Node* noise = graph().nodes[1].get();
  select({noise});
  ASSERT_EQ(editor->resultView(1)->node(), noise);
  nodes().deleteSelection();
  // The job posted by the selection is still waiting at its gate, so the deletion itself has to
  // clear the view, without help from a delivery.
  EXPECT_EQ(editor->resultView(1)->node(), nullptr);
  EXPECT_EQ(editor->resultView(0)->node(), nullptr);
}

TEST_F(PreviewJobs, MissingViewsAreSkipped) {
  // An editor whose docks were never made, or were destroyed first.
  auto& bare = window->addWidget(new NodesTest::SeamEditor(*worker));
  NodesTest::deliverGraph(item, ThreeNodes);
  ASSERT_TRUE(bare.open(item));
  EXPECT_EQ(bare.resultView(0), nullptr);
  ASSERT_EQ(bare.postedKeys.size(), 1u);
  finish(lastJob());

  open(ThreeNodes);
  // Destroys the dock that holds the node view. The editor must then report null for it and still
  // deliver the next job to the remaining view.
  delete editor->resultView(1)->owner();
  EXPECT_EQ(editor->resultView(1), nullptr);
  auto job = lastJob();
  giveChannels(*job);
  finish(job);
  nodes().setGraphDisplayName("Rust", true);
  EXPECT_EQ(editor->resultView(0)->shownJob(), job);
}

using ParametersDock = PreviewEditorTest;

TEST_F(ParametersDock, TheSelectionChoosesTheListShown) {
  open(ThreeNodes);
  Node* a = graph().nodes[1].get();
  Node* b = graph().nodes[2].get();
  // The three flags are the expected visibility of the argument, property and frame lists, and
  // exactly one is set in each case. A single node wins over a selected frame, while two nodes
  // fall back to the graph's arguments.
  struct Case {
      const char*         what;
      std::vector<Node*>  nodes;
      std::vector<size_t> frames;
      bool                args, props, frame;
  };
  const Case cases[] = {
      {"nothing", {}, {}, true, false, false},       {"one node", {a}, {}, false, true, false},
      {"one frame", {}, {0}, false, false, true},    {"a node and a frame", {a}, {0}, false, true, false},
      {"two nodes", {a, b}, {}, true, false, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The selection is written by hand because the fixture's select takes initializer lists, which
    // cannot be built from the vectors in the table.
    for(auto& n : graph().nodes)
      n->selected = 0;
    graph().frames[0].selected = 0;
    for(Node* n : c.nodes)
      n->selected = 1;
    for(size_t f : c.frames)
      graph().frames[f].selected = 1;
    nodes().selectionChanged();
    EXPECT_EQ(editor->argumentList()->isVisible(), c.args);
    EXPECT_EQ(editor->propertyList()->isVisible(), c.props);
    EXPECT_EQ(editor->frameList()->isVisible(), c.frame);
  }
  // With several nodes selected the preview may still follow the last one, but no list shows it.
  EXPECT_EQ(editor->selectedNode(), nullptr);
  EXPECT_EQ(editor->previewNode(), b);
}

TEST_F(ParametersDock, APropertyEditIsOneCommandWithItsFinalFlagForALiveNodeOnly) {
  open(ThreeNodes);
  Node* noise = graph().nodes[1].get();
  select({noise});
  // Row 1 is the noise's "Disorder".
  ASSERT_EQ(editor->propertyList()->rowsCount(), noise->properties().size());
  // The cast is to a reference, so a row of another type throws and fails the test instead of
  // yielding a null pointer.
  auto&         row    = dynamic_cast<ParameterWidget&>(editor->propertyList()->row(1));
  const Variant before = noise->property(1);

  // Two edits raise the revision by two, yet a single undo restores the starting value: every
  // change reaches the item, while the history merges them until the final flag ends the step.
  const int32_t rev = item.storageRef().revision();
  row.onChanged(1, Variant(0.25f), false);
  row.onChanged(1, Variant(0.5f), true);
  EXPECT_EQ(item.storageRef().revision(), rev + 2);
  EXPECT_EQ(noise->property(1), Variant(0.5f));
  editor->undo();
  EXPECT_EQ(noise->property(1), before) << "a drag and its end are one step";

  // The row outlives the node for a loop turn: its late edits are dropped.
  select({noise});
  // Taken before the deletion, so that the edit afterwards comes from a row whose node has left
  // the graph. An unchanged revision proves that no command was run.
  auto& late = dynamic_cast<ParameterWidget&>(editor->propertyList()->row(1));
  nodes().deleteSelection();
  const int32_t afterDelete = item.storageRef().revision();
  late.onChanged(1, Variant(0.75f), true);
  EXPECT_EQ(item.storageRef().revision(), afterDelete);
}

TEST_F(ParametersDock, AFrameTitleIsOneStepUntilCommittedAndDroppedOnceTheFrameIsGone) {
  open(ThreeNodes);
  select({}, {0});
  ASSERT_EQ(editor->frameList()->rowsCount(), 1u);
  auto& title = dynamic_cast<NameWidget&>(editor->frameList()->row(0));
  EXPECT_EQ(title.text(), "Rust");

  // Three unfinished edits and the committed "Iron" make four revisions, but one undo goes all the
  // way back to "Rust" and not to "Iro".
  const int32_t rev = item.storageRef().revision();
  for(const char* text : {"I", "Ir", "Iro"})
    title.onEdited(text, false);
  title.onEdited("Iron", true);
  EXPECT_EQ(item.storageRef().revision(), rev + 4) << "one command per keystroke";
  EXPECT_EQ(graph().frames[0].name, "Iron");
  editor->undo();
  EXPECT_EQ(graph().frames[0].name, "Rust") << "the keystrokes merged into one step";

  select({}, {0});
  // The row is fetched again after the undo and the new selection, rather than reusing the earlier
  // reference, which the list may no longer hold.
  auto& late = dynamic_cast<NameWidget&>(editor->frameList()->row(0));
  nodes().deleteSelection();
  // With the list of frames empty, a late edit that still used index 0 would reach past its end.
  ASSERT_TRUE(graph().frames.empty());
  const int32_t afterDelete = item.storageRef().revision();
  late.onEdited("Gone", true);
  EXPECT_EQ(item.storageRef().revision(), afterDelete);
}

}
