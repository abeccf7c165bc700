/*
 * Exercises the material node editor on node graph items, from opening through undo, save, export
 * and drops to files rewritten by another program while they are open. Editors sit in a headless
 * window, and a graph has to be delivered to the item before open, which refuses an item without
 * one. The second fixture also answers the workspace's question whether an editor holds an item
 * with unsaved edits. A new graph then either replaces the open one or waits for the user's
 * choice.
 */
#include "editors/nodes/materialnodeeditor.h"
#include "editors/nodes/nodeeditor.h"
#include "graphfixture.h"

#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "app/workspace.h"
#include "platform/ui/dialog.h"
#include "platform/ui/uioverlay.h"
#include "ui/widgets/projectitemview.h"
#include "ui/window/dialogs/exportdialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Designer;

// One editor and one item per test. SetUp delivers no graph, so every test that opens the item
// calls deliverGraph first.
class MaterialEditor : public ::testing::Test {
  protected:
    void SetUp() override {
      item = project.item("nodes/m.nmat");
      ASSERT_NE(item, ProjectItem());
      editor = &ui.place(new MaterialNodeEditor(), 0, 0, 800, 600);
      // Connected before any open, so the signal of opening itself is counted too.
      editor->changed.connect([this] { ++changes; });
    }

    // Declared before ui and so destroyed after it: the metrics stay installed while the window
    // and its widgets go.
    NodesTest::InstalledMetrics metrics;
    ZorvaTest::Headless         ui;
    ItemFixture::TestProject    project{{"images/a.png"}, {{"nodes/m.nmat", "{}"}}};
    ProjectItem                 item;
    MaterialNodeEditor*         editor  = nullptr;
    int                         changes = 0;
};

TEST_F(MaterialEditor, OpensOnceTheGraphIsLoaded) {
  // Nothing has been delivered yet, so there is no content to give, and the refused open leaves
  // the canvas without a graph.
  EXPECT_EQ(editor->requestContent(item), nullptr);
  EXPECT_FALSE(editor->open(item));
  EXPECT_EQ(editor->nodeEditor().graph(), nullptr);

  NodesTest::deliverGraph(item, "{}");
  EXPECT_NE(editor->requestContent(item), nullptr);
  ASSERT_TRUE(editor->open(item));
  EXPECT_EQ(editor->title(), "m.nmat");
  EXPECT_EQ(editor->nodeEditor().graph(), editor->graph());
  EXPECT_FALSE(editor->isModified());
  // One signal in total over the refused open and the successful one.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(editor->nodeEditor().w(), 800) << "the canvas fills the tab";
  for(uint8_t kind : {0, 1, 2, 3, 7})
    EXPECT_EQ(editor->createTool(kind), nullptr) << int(kind);
}

TEST_F(MaterialEditor, AFileWithAFrameOfNegativeSizeStillOpens) {
  // The first frame has width -40 and is dropped. The second leaves out x and y and is kept, so a
  // missing position does not cost a frame its place.
  NodesTest::deliverGraph(item, R"({"nodes": [{"type": "pbr_out", "x": 10, "y": 20}],
    "frames": [{"name": "bad", "x": 0, "y": 0, "w": -40, "h": 30}, {"name": "good", "w": 50, "h": 60}]})");
  ASSERT_TRUE(editor->open(item));
  ASSERT_EQ(editor->graph()->nodes.size(), 1u);
  // The reader keeps frames with an area only.
  ASSERT_EQ(editor->graph()->frames.size(), 1u);
  EXPECT_EQ(editor->graph()->frames[0].name, "good");
}

TEST_F(MaterialEditor, EditsAreUndoneRedoneAndSaved) {
  NodesTest::deliverGraph(item, "{}");
  ASSERT_TRUE(editor->open(item));
  // The Edit menu greys Undo and Redo from these.
  EXPECT_FALSE(editor->canUndo());
  EXPECT_FALSE(editor->canRedo());
  NodeEditor& ne = editor->nodeEditor();
  ne.setGraphDisplayName("Rust", true);
  EXPECT_TRUE(editor->isModified());
  EXPECT_TRUE(editor->canUndo());
  // Opening gave the first signal and the rename the second.
  EXPECT_EQ(changes, 2);

  // Undoing the only step brings back the state the graph was opened in, so the modified mark goes
  // with it and the step becomes redoable.
  editor->undo();
  EXPECT_EQ(editor->graph()->displayName(), "");
  EXPECT_FALSE(editor->isModified());
  EXPECT_TRUE(editor->canRedo());
  editor->redo();
  EXPECT_EQ(editor->graph()->displayName(), "Rust");

  editor->save();
  EXPECT_FALSE(editor->isModified());
  EXPECT_NE(NodesTest::fileText(project.path("nodes/m.nmat")).find("Rust"), std::string::npos);
}

TEST_F(MaterialEditor, AFailedSaveLeavesTheGraphModified) {
  NodesTest::deliverGraph(item, "{}");
  ASSERT_TRUE(editor->open(item));
  editor->nodeEditor().setGraphDisplayName("Rust", true);
  // The folder goes with its file first, because a directory cannot be created under a name that a
  // file still holds. Saving onto a directory then fails whatever permissions the test runs with.
  std::filesystem::remove_all(project.path("nodes"));
  std::filesystem::create_directories(project.path("nodes/m.nmat")); // a folder where the file was
  editor->save();
  EXPECT_TRUE(editor->isModified());
}

TEST_F(MaterialEditor, ExportRunsTheExportDialogOnlyWithProjectSettings) {
  NodesTest::deliverGraph(item, "{}");
  ASSERT_TRUE(editor->open(item));
  // The root item, where the settings are applied below; it hides the fixture's member of the same
  // name from here on.
  const ProjectItem project = item.project()->rootItem();
  ASSERT_EQ(item.projectSettings(), nullptr) << "nothing delivered the project file yet";
  bool                   exported = false;
  // The export dialog runs modally, so the script acts while exportItem is still on the stack. It
  // looks at the topmost overlay, notes whether its child is the export dialog and closes it in
  // either case, since exportItem could not return otherwise. The flag is declared before the
  // script, which holds a reference to it.
  ZorvaTest::ModalScript script({[this, &exported] {
    Tempest::Widget& top = ui.window.overlay(ui.window.overlaysCount() - 1);
    exported             = dynamic_cast<ExportDialog*>(&top.widget(0)) != nullptr;
    static_cast<Tempest::Dialog&>(top.widget(0)).close();
  }});
  editor->exportItem();
  EXPECT_EQ(script.started(), 0u) << "no project settings: nothing to export with";

  // Settings are applied with the storage's own write time, the same way deliverGraph hands over a
  // graph.
  ItemContent settings;
  settings.settings = ContentPtr<Proj::ProjectSettings>::make();
  ASSERT_TRUE(project.storageRef().applyProjectSettings(std::move(settings), project.storageRef().lastWriteTime()));
  editor->exportItem();
  EXPECT_EQ(script.started(), 1u);
  EXPECT_TRUE(exported);
}

TEST_F(MaterialEditor, AnItemDroppedFromTheBrowserBecomesANode) {
  NodesTest::deliverGraph(item, "{}");
  ASSERT_TRUE(editor->open(item));
  const size_t before = editor->graph()->nodes.size();

  const ProjectItem image = project.item("images/a.png");
  const int64_t     id    = Workspace::instance()->indexOf(image);
  // Checked before the cast to unsigned below, which would turn a negative index into a huge one.
  ASSERT_GE(id, 0);
  ProjectItemView view{uint64_t(id)};
  DropOverEvent   over(&view, Tempest::Point(450, 320));
  editor->dragOver(over);
  EXPECT_TRUE(over.isAccepted());
  // A plain widget as the source carries no project item, so the drag is refused.
  Tempest::Widget other;
  DropOverEvent   refused(&other, Tempest::Point(0, 0));
  editor->dragOver(refused);
  EXPECT_FALSE(refused.isAccepted());

  // A tile made before the browser rescanned names no item any more.
  ProjectItemView stale{uint64_t(1) << 40};
  DropOverEvent   lost(&stale, Tempest::Point(450, 320));
  editor->dropEvent(lost);
  EXPECT_FALSE(lost.isAccepted());
  EXPECT_EQ(editor->graph()->nodes.size(), before);

  DropOverEvent drop(&view, Tempest::Point(450, 320));
  editor->dropEvent(drop);
  ASSERT_EQ(editor->graph()->nodes.size(), before + 1);
  // A dropped item is appended, so the new node is the last one.
  const Node& added = *editor->graph()->nodes.back();
  EXPECT_EQ(added.kind(), NodeKind::Texture);
  // The graph origin lies at the centre of the 800 x 600 canvas, at (400, 300), so the drop at
  // (450, 320) lands on graph point (50, 20).
  EXPECT_EQ(added.x, 50);
  EXPECT_EQ(added.y, 20);
  EXPECT_TRUE(editor->isModified());
}

}

namespace {

// The three node-graph kinds open in editors, one in front and one behind, as the editor area
// holds them; their files are touched or rewritten by another program.
class ReplacedGraph : public ::testing::Test {
  protected:
    // Each graph used here has a node at (10, 20), the point that use() presses, so the same
    // gesture works before and after a replacement. The second node, at x = 300, is out of its
    // way.
    static constexpr const char* OneNode  = R"({"nodes": [{"type": "pbr_out", "x": 10, "y": 20}]})";
    static constexpr const char* TwoNodes = R"({"nodes": [{"type": "pbr_out", "x": 10, "y": 20},
                                              {"type": "pbr_out", "x": 300, "y": 20}]})";

    void SetUp() override {
      // What the editor area answers for its tabs: whether one holds the item with unsaved edits.
      holdConnection = Workspace::instance()->askEditorHold.connectScoped(
          [this](const ProjectItem& it, ItemRegistry::EditorHold& hold) {
            for(MaterialNodeEditor* e : editors)
              if(e->item() == it) {
                hold.open    = true;
                // Combined with what is already there, so one modified editor is enough even when
                // a clean one holds the same item.
                hold.unsaved = hold.unsaved || e->isModified();
              }
          });
    }

    MaterialNodeEditor& openEditor(const ProjectItem& it, bool front) {
      auto& e = ui.place(new MaterialNodeEditor(), 0, 0, 800, 600);
      e.setVisible(front);
      NodesTest::deliverGraph(it, NodesTest::fileText(it.path()));
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
      // must return the editor.
      EXPECT_TRUE(e.open(it));
      editors.push_back(&e);
      return e;
    }

    // Another program writes the file: the same bytes again, or other ones.
    void writeOutside(const ProjectItem& it, const char* text) {
      // Two writes close together can get the same file time and would then pass unnoticed. Each
      // round therefore sets the time i seconds ahead, until the storage reports a time other than
      // the one before.
      const uint64_t before = it.storageRef().lastWriteTime();
      for(int i = 1; it.storageRef().lastWriteTime() == before; ++i) {
        if(text != nullptr)
          std::ofstream(it.path(), std::ios::binary) << text;
        std::filesystem::last_write_time(it.path(),
                                         std::filesystem::file_time_type::clock::now() + std::chrono::seconds(i));
      }
    }

    // The editor works on the graph in the item: a press, a drag and the refresh all walk it.
    void use(MaterialNodeEditor& e) {
      NodeEditor& ne = e.nodeEditor();
      // Item, editor and canvas must share one graph object; a pointer left on a replaced graph
      // would show here. A failed ASSERT leaves only this helper, and the calling test goes on.
      ASSERT_EQ(e.graph(), e.item().content<Designer::NodeGraph>());
      ASSERT_EQ(ne.graph(), e.graph());
      Workspace::instance()->onResultsDelivered();
      // The node at graph point (10, 20), at pan (0, 0) and zoom 1.
      const Tempest::Point node = ne.mapToRoot(Tempest::Point{410, 320});
      ui.window.mouseMove(node.x, node.y);
      ui.window.mouseDown(node.x, node.y, Tempest::ButtonLeft);
      ui.window.mouseMove(node.x + 30, node.y + 10);
      ui.window.mouseUp(node.x + 30, node.y + 10, Tempest::ButtonLeft);
    }

    NodesTest::InstalledMetrics      metrics;
    ZorvaTest::Headless              ui;
    ItemFixture::TestProject         project{{},
                                     {{"nodes/m.nmat", OneNode},
                                              {"nodes/k.nmsk", OneNode},
                                              {"nodes/f.nfn", R"({"nodes": [{"type": "return", "x": 10, "y": 20}]})"}}};
    std::vector<MaterialNodeEditor*> editors;
    // Declared last and so disconnected first: the handler reads editors, which must still exist
    // whenever it is called.
    Tempest::ScopedConnection        holdConnection;
};

}

TEST_F(ReplacedGraph, EveryEditorFollowsTheGraphReadFromItsFile) {
  struct Case {
      const char* file;
      bool        front;
      const char* outside; // null: touched, same bytes
  };
  // Three files, front or behind, touched or rewritten: twelve cases. Editors of earlier cases
  // stay open on the same items.
  std::vector<Case> cases;
  for(const char* file : {"nodes/m.nmat", "nodes/k.nmsk", "nodes/f.nfn"})
    for(const bool front : {true, false})
      for(const char* outside : {static_cast<const char*>(nullptr), TwoNodes})
        cases.push_back({file, front, outside});
  for(const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.front ? ", in front" : ", behind") +
                 (c.outside != nullptr ? ", other content" : ", touched"));
    const ProjectItem   it     = project.item(c.file);
    MaterialNodeEditor& e      = openEditor(it, c.front);
    // Read from the graph and not assumed to be 1: the second case of a file leaves two nodes on
    // disk, so the third starts with two.
    const size_t        before = e.graph()->nodes.size();
    use(e);
    e.undo(); // the drag's step, so that nothing is unsaved

    ASSERT_FALSE(e.isModified());
    writeOutside(it, c.outside);
    NodesTest::deliverGraph(it, NodesTest::fileText(it.path()));
    EXPECT_EQ(e.graph()->nodes.size(), c.outside != nullptr ? 2u : before);
    EXPECT_FALSE(e.isModified());
    EXPECT_FALSE(e.canUndo()) << "no step of the graph before applies to this one";
    // A tab behind is used once the user brings it to the front.
    e.setVisible(true);
    use(e);
    EXPECT_TRUE(e.isModified()) << "the drag is a step on the new graph";
    e.undo();
    EXPECT_FALSE(e.isModified());
    // All editors fill the same area of the window, so the finished one is hidden before the next
    // is placed there.
    e.setVisible(false);
  }
}

// Unsaved edits stay, with their history and mark, until the user chose; then each answer does
// what it says.
TEST_F(ReplacedGraph, UnsavedEditsWaitForTheUsersChoice) {
  for(const bool loadFile : {true, false}) {
    SCOPED_TRACE(loadFile ? "the file chosen" : "the edits kept");
    // Each pass takes its own file, so the second does not start from the one rewritten in the
    // first.
    const ProjectItem   it = project.item(loadFile ? "nodes/m.nmat" : "nodes/k.nmsk");
    MaterialNodeEditor& e  = openEditor(it, true);
    e.nodeEditor().setGraphDisplayName("Edited", true);
    ASSERT_TRUE(e.isModified());

    writeOutside(it, TwoNodes);
    NodesTest::deliverGraph(it, NodesTest::fileText(it.path()));
    // Delivery must not have swapped the graph, so the canvas still works on the edited one; its
    // single node tells it from the two in the file.
    use(e);
    EXPECT_EQ(e.graph()->displayName(), "Edited");
    EXPECT_EQ(e.graph()->nodes.size(), 1u);
    EXPECT_TRUE(e.isModified());
    EXPECT_TRUE(e.canUndo());
    ASSERT_TRUE(it.storageRef().hasOutsideChange());

    if(loadFile) {
      // Choosing the file drops the edits together with their history, and the two nodes written
      // outside appear.
      it.storageRef().loadOutsideChange();
      EXPECT_EQ(e.graph()->nodes.size(), 2u);
      EXPECT_EQ(e.graph()->displayName(), "");
      EXPECT_FALSE(e.isModified());
      EXPECT_FALSE(e.canUndo());
      use(e);
      continue;
    }
    it.storageRef().keepEditsOverOutsideChange();
    EXPECT_EQ(e.graph()->displayName(), "Edited");
    EXPECT_TRUE(e.isModified());
    // Keeping the edits writes nothing by itself: the graph is still modified, and only this save
    // puts it over the other program's text.
    e.save();
    EXPECT_TRUE(e.saveWorked()) << e.saveError();
    EXPECT_FALSE(e.isModified());
    EXPECT_NE(NodesTest::fileText(it.path()).find("Edited"), std::string::npos);
  }
}
