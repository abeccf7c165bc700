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

namespace {

using namespace Designer;

class MaterialEditor : public ::testing::Test {
  protected:
    void SetUp() override {
      item = project.item("nodes/m.nmat");
      ASSERT_NE(item, ProjectItem());
      editor = &ui.place(new MaterialNodeEditor(), 0, 0, 800, 600);
      editor->changed.connect([this] { ++changes; });
    }

    NodesTest::InstalledMetrics metrics;
    ZorvaTest::Headless         ui;
    ItemFixture::TestProject    project{{"images/a.png"}, {{"nodes/m.nmat", "{}"}}};
    ProjectItem                 item;
    MaterialNodeEditor*         editor  = nullptr;
    int                         changes = 0;
};

TEST_F(MaterialEditor, OpensOnceTheGraphIsLoaded) {
  EXPECT_EQ(editor->requestContent(item), nullptr);
  EXPECT_FALSE(editor->open(item));
  EXPECT_EQ(editor->nodeEditor().graph(), nullptr);

  NodesTest::deliverGraph(item, "{}");
  EXPECT_NE(editor->requestContent(item), nullptr);
  ASSERT_TRUE(editor->open(item));
  EXPECT_EQ(editor->title(), "m.nmat");
  EXPECT_EQ(editor->nodeEditor().graph(), editor->graph());
  EXPECT_FALSE(editor->isModified());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(editor->nodeEditor().w(), 800) << "the canvas fills the tab";
  for(uint8_t kind : {0, 1, 2, 3, 7})
    EXPECT_EQ(editor->createTool(kind), nullptr) << int(kind);
}

TEST_F(MaterialEditor, AFileWithAFrameOfNegativeSizeStillOpens) {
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
  EXPECT_EQ(changes, 2);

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
  std::filesystem::remove_all(project.path("nodes"));
  std::filesystem::create_directories(project.path("nodes/m.nmat")); // a folder where the file was
  editor->save();
  EXPECT_TRUE(editor->isModified());
}

TEST_F(MaterialEditor, ExportRunsTheExportDialogOnlyWithProjectSettings) {
  NodesTest::deliverGraph(item, "{}");
  ASSERT_TRUE(editor->open(item));
  const ProjectItem project = item.project()->rootItem();
  ASSERT_EQ(item.projectSettings(), nullptr) << "nothing delivered the project file yet";
  bool                   exported = false;
  ZorvaTest::ModalScript script({[this, &exported] {
    Tempest::Widget& top = ui.window.overlay(ui.window.overlaysCount() - 1);
    exported             = dynamic_cast<ExportDialog*>(&top.widget(0)) != nullptr;
    static_cast<Tempest::Dialog&>(top.widget(0)).close();
  }});
  editor->exportItem();
  EXPECT_EQ(script.started(), 0u) << "no project settings: nothing to export with";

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
  ASSERT_GE(id, 0);
  ProjectItemView view{uint64_t(id)};
  DropOverEvent   over(&view, Tempest::Point(450, 320));
  editor->dragOver(over);
  EXPECT_TRUE(over.isAccepted());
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
  const Node& added = *editor->graph()->nodes.back();
  EXPECT_EQ(added.kind(), NodeKind::Texture);
  EXPECT_EQ(added.x, 50);
  EXPECT_EQ(added.y, 20);
  EXPECT_TRUE(editor->isModified());
}

}
