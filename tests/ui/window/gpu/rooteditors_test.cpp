// The root view with the editors the program builds, not stand-ins: the kind of an opened item
// picks its editor; a paint mesh changed without an undo step is asked about on closing; a save
// that fails is told with the file and the system's reason.

#include "tests/ui/widgets/headless.h"
#include "tests/ui/window/gpu/editoritems.h"
#include "tests/ui/window/gpu/workspacewidgettest.h"

#include "app/foundation/assetkind.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/nodegraph.h"
#include "editors/nodes/materialnodeeditor.h"
#include "editors/paint/layerproperties.h"
#include "editors/paint/layerstackeditor.h"
#include "editors/paint/paintmesheditor.h"
#include "editors/paint/texturesetlist.h"
#include "paint/filleffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/rootview.h"
#include "ui/window/questionbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>
#include <unistd.h>
#include <vector>

using namespace Tempest;

namespace {

namespace fs = std::filesystem;

// Opens project items in a real root view and checks which editor each gets, when closing a tab
// asks about changes, and what a failed save says. SetUp opens the project before it builds the
// root view, and the tests then go through `open` to get an editor in a tab. They change it
// directly, then close or save through the editor area, the editor or the root view. Question
// boxes met on the way are answered by an `Answers` object, which has to be alive while the call
// that may open them runs.
struct RootEditors : ZorvaTest::WorkspaceWidgetTest {
    std::unique_ptr<Tempest::Window> window;
    // Owned by the window, so it dangles once the window is reset; it stays null when the test is
    // skipped.
    RootView*                        root = nullptr;

    void SetUp() override {
      WorkspaceWidgetTest::SetUp();
      if(IsSkipped())
        return;
      dir.write("P/P.rpro", "{}");
      for(const char* f : {"P/meshes/m.dmat", "P/materials/m.nmat", "P/masks/k.nmsk", "P/nodes/f.nfn"})
        dir.write(f, "read by nobody: the test delivers the content");
      ASSERT_TRUE(ws->openProject(dir / "P/P.rpro"));
      // With a user project open the root view restores its tabs instead of asking for one.
      window = std::make_unique<Tempest::Window>(1024, 768);
      root   = &window->addWidget(new RootView(*ws, *settings, WindowLook::from(*res)));
      root->setGeometry(0, 0, 1024, 768);
    }
    // The root view was built on the workspace and the settings of the base class, so the window
    // that owns it has to go before the base tears down.
    void TearDown() override {
      window.reset();
      WorkspaceWidgetTest::TearDown();
    }

    EditorArea& area() const { return root->editorArea(); }
    ProjectItem item(const std::string& rel) const { return ws->resolveReference("P:" + rel); }

    // Opens the item in a tab with its editor.
    BaseEditor& open(const std::string& rel) {
      EditorArea::EditorWrapper* w = ZorvaTest::openEditor(dev(), area(), item(rel), clock);
      // Throws because a function returning a reference has nothing to return here; the test
      // framework reports the exception as a failure.
      if(w == nullptr)
        throw std::runtime_error(rel + " did not open");
      return w->editor();
    }

    // Answers the question boxes that open while it lives with the given buttons, and keeps
    // their texts.
    struct Answers {
        std::vector<std::string>                texts;
        // Declared after `texts` and therefore destroyed before it, so the steps never outlive the
        // list they write to.
        std::unique_ptr<ZorvaTest::ModalScript> script;

        // Makes one step per button, so the first box gets the first button and so on. The steps
        // hold `this` and a reference to the window: the object must stay where it was built, and
        // the window must outlive it.
        Answers(Tempest::Window& window, std::vector<QuestionBox::Flag> buttons) {
          std::vector<std::function<void()>> steps;
          for(QuestionBox::Flag f : buttons)
            steps.push_back([this, &window, f] {
              auto* box = dynamic_cast<QuestionBox*>(&window.overlay(window.overlaysCount() - 1).widget(0));
              ASSERT_NE(box, nullptr);
              // The text is copied before the click, because the click answers the box and may end
              // it.
              texts.push_back(box->title().text());
              box->button(f).onClick();
            });
          script = std::make_unique<ZorvaTest::ModalScript>(std::move(steps));
        }
    };
};

}

TEST_F(RootEditors, EachKindOpensInItsOwnEditor) {
  if(IsSkipped())
    return;
  struct Case {
      const char*           path;
      const std::type_info& editor;
  };
  const Case cases[] = {
      {"meshes/m.dmat", typeid(PaintMeshEditor)},
      {"materials/m.nmat", typeid(MaterialNodeEditor)},
      {"masks/k.nmsk", typeid(MaterialNodeEditor)},
      {"nodes/f.nfn", typeid(MaterialNodeEditor)},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BaseEditor& e = open(c.path);
    // Compares the exact dynamic type, so even a class derived from the expected editor would not
    // pass.
    EXPECT_EQ(typeid(e), c.editor);
    EXPECT_EQ(e.title(), fs::path(c.path).filename().string());
    EXPECT_FALSE(e.isModified());
  }
  // The tabs are never closed between the cases, so four items must have given four separate tabs.
  EXPECT_EQ(area().tabCount(), 4u);
}

TEST_F(RootEditors, APaintMeshChangedWithoutAnUndoStepIsAskedAboutOnClosing) {
  if(IsSkipped())
    return;
  struct Case {
      const char*                             name;
      std::function<void(PaintMeshEditor& e)> change;
  };
  const Case cases[] = {
      {"hidden layer", [](PaintMeshEditor& e) { e.layerPanel()->onSetLayerState(0, false, false); }},
      {"texture-set sizes", [](PaintMeshEditor& e) { e.textureSetList()->onSetsChanged(); }},
      {"tried slot colour",
       [](PaintMeshEditor& e) {
         // Relies on the freshly opened editor having a fill effect selected. If it has not, the
         // assertion leaves only this lambda, and the check for a modified editor fails as well.
         Paint::Effect* fill = e.paintMesh()->findEffect(e.selection());
         ASSERT_NE(dynamic_cast<Paint::FillEffect*>(fill), nullptr);
         e.layerProperties()->onPreviewImageSlot(fill, LayerProperties::ImageSlot{0, ProjectItem(), Vec4{1, 0, 0, 1}},
                                                 true);
       }},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& editor = dynamic_cast<PaintMeshEditor&>(open("meshes/m.dmat"));
    ASSERT_NE(editor.layerPanel(), nullptr) << "the area gave it its docks";
    ASSERT_NE(editor.layerProperties(), nullptr);
    ASSERT_FALSE(editor.isModified());
    c.change(editor);
    EXPECT_TRUE(editor.isModified());
    // With nothing to undo, the question on closing can only come from the modified state, not
    // from the undo history.
    EXPECT_FALSE(editor.canUndo()) << "no undo step";
    {
      Answers ask(*window, {QuestionBox::Cancel});
      // Cancel must keep the tab: closeTab returns false and the count stays at one.
      EXPECT_FALSE(area().closeTab(0));
      EXPECT_EQ(ask.texts, std::vector<std::string>{"Save changes to \"m.dmat\"?"});
      ASSERT_EQ(area().tabCount(), 1u);
    }
    editor.save();
    EXPECT_FALSE(editor.isModified());
    {
      // Cancel is scripted although no box is expected, so a box that did open would be answered
      // and recorded instead of leaving its loop waiting.
      Answers ask(*window, {QuestionBox::Cancel});
      EXPECT_TRUE(area().closeTab(0));
      EXPECT_TRUE(ask.texts.empty()) << "saved: nothing to ask";
      EXPECT_EQ(area().tabCount(), 0u);
    }
  }
}

TEST_F(RootEditors, AFailedSaveTellsTheFileAndTheSystemsReason) {
  if(IsSkipped())
    return;
  struct Case {
      const char*                               name;
      std::function<void(const fs::path& file)> breakFile;
      std::errc                                 reason;
      bool                                      needsPermissions;
  };
  const Case cases[] = {
      {"a path under a regular file",
       [](const fs::path& file) {
         // The folder is replaced by a regular file of the same name, so the path to the document
         // now leads through something that is not a folder.
         fs::remove_all(file.parent_path());
         std::ofstream(file.parent_path()) << "a file, not a folder";
       },
       std::errc::not_a_directory, false},
      {"a read-only folder",
       [](const fs::path& file) {
         // Only the folder loses its write bits, not the document in it. The save is still
         // expected to fail, so it has to need a new entry in the folder and not just write into
         // the existing file.
         fs::permissions(file.parent_path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       std::errc::permission_denied, true},
  };
  const fs::path file   = item("meshes/m.dmat").path();
  const fs::path folder = file.parent_path();
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Permissions do not hold for the superuser.
    if(c.needsPermissions && ::geteuid() == 0)
      continue;
    auto& editor = dynamic_cast<PaintMeshEditor&>(open("meshes/m.dmat"));
    editor.layerPanel()->onSetLayerState(0, false, false);
    ASSERT_TRUE(editor.isModified());
    c.breakFile(file);
    {
      Answers ask(*window, {QuestionBox::Ok});
      root->save();
      // Restored right after the save, since the folder is emptied and made again below. In the
      // first case the path is a regular file, and the call merely adds owner bits to it.
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
      // The expected reason is taken from the error code at run time, so the check does not depend
      // on how the system words it.
      EXPECT_EQ(ask.texts,
                std::vector<std::string>{"Unable to save \"m.dmat\"\n" + std::make_error_code(c.reason).message()});
    }
    EXPECT_TRUE(editor.isModified()) << "the work is not on disk";

    // Removes whichever obstacle the case left, file or folder, and starts with an empty folder.
    // The document found afterwards was therefore written by the second save.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      Answers ask(*window, {QuestionBox::Ok});
      root->save();
      EXPECT_TRUE(ask.texts.empty()) << "a save that works says nothing";
    }
    EXPECT_FALSE(editor.isModified());
    EXPECT_GT(fs::file_size(file), 0u);
    // The editor is unmodified by now, so closing asks nothing, and the next case opens the item
    // afresh.
    area().closeTab(0);
  }
}
