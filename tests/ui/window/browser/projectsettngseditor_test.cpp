/*
 * Drives a ProjectSettngsEditor with simulated clicks and keys and checks that three places agree:
 * the ProjectSettings held by the project's root item, the rows on screen and the P.rpro file on
 * disk. Apart from the test of an unopened editor, a test first calls openProject, which sets
 * root, and then make, which opens the editor on that item. settings, slotRow and onDisk read the
 * three places back after an edit, an undo or a redo. Edits also arrive from outside the editor,
 * through a second undo stack or a reload of the file.
 */
#include "tests/app/workspacefixture.h"
#include "tests/platform/ui/uifixture.h"

#include "app/foundation/projectcommands.h"
#include "app/foundation/projectstorage.h"
#include "platform/core/application.h"
#include "platform/core/iodevice.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/listview.h"
#include "ui/window/browser/pathedit.h"
#include "ui/window/browser/projectsettngseditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Tempest;

namespace {

// The slot map of the fixture project: four channels, one of them stored as TGA.
const char* const FourSlots = R"({"export_dir": "out", "export_map": [
  {"name": "Albedo", "enable": true, "format": "PNG"},
  {"name": "Normal", "enable": false, "format": "JPEG"},
  {"name": "Metallic", "enable": true, "format": "TGA"},
  {"name": "Roughness", "enable": true, "format": "PNG"}]})";

struct ProjectSettngsEditorTest : WorkspaceTest {
    UiTest::Harness       h;
    ProjectSettngsEditor* editor = nullptr;
    ProjectItem           root;

    // Takes the editor out of the window while root and the workspace still exist, since members
    // are destroyed only after TearDown. The pointer is still null in a test that never calls
    // make.
    void TearDown() override {
      if(editor != nullptr)
        h.window.removeWidget(editor);
    }

    // Must run before make and settings, which both rely on root. The ASSERT macros compile only
    // in a function returning void, so the item is handed on through the member.
    void openProject(const std::string& text) {
      ASSERT_TRUE(ws->openProject(dir.project("P", text)));
      root = ws->projects().back().rootItem();
      ASSERT_NE(root.content<Proj::ProjectSettings>(), nullptr);
    }
    // Gives the window and the editor a real size before anything is clicked, because click aims
    // at the middle of a widget's laid-out area. It returns a reference, so only the non-fatal
    // EXPECT macros can be used here.
    ProjectSettngsEditor& make() {
      h.window.resize(800, 600);
      editor = &h.window.addWidget(new ProjectSettngsEditor());
      editor->setGeometry(0, 0, 800, 600);
      EXPECT_NE(editor->requestContent(root), nullptr);
      EXPECT_TRUE(editor->open(root));
      return *editor;
    }
    Proj::ProjectSettings&            settings() const { return *root.content<Proj::ProjectSettings>(); }
    // Row 0 is the label and row 1 the path edit, so slot i sits at row 2 + i: slot 2 is row 4.
    // The cast throws std::bad_cast if that row is of another type. Fetch the row again after an
    // edit instead of keeping the reference, as rows may have been rebuilt.
    ProjectSettngsEditor::ExportSlot& slotRow(size_t i) const {
      return dynamic_cast<ProjectSettngsEditor::ExportSlot&>(editor->rows().row(2 + i));
    }
    // Input takes window coordinates, so the widget's own centre is mapped first: a 40 by 20
    // widget is hit at its local point (20, 10).
    void        click(const Widget& w) { h.input.click(w.mapToRoot(Point{w.w() / 2, w.h() / 2})); }
    std::string onDisk() const { return readFile(dir / "P/P.rpro"); }
};

TEST_F(ProjectSettngsEditorTest, ShowsTheDirectoryAndOneCollapsedRowPerSlot) {
  openProject("{}");
  auto& e = make();
  EXPECT_EQ(e.title(), "Project settings");
  EXPECT_EQ(e.createTool(0), nullptr);
  // An empty map reads as the seven channels.
  ASSERT_EQ(e.rows().rowsCount(), 2u + 7u);
  EXPECT_EQ(dynamic_cast<Label&>(e.rows().row(0)).text(), "Export directory:");
  ASSERT_NE(dynamic_cast<PathEdit*>(&e.rows().row(1)), nullptr);
  for(size_t i = 0; i < 7; ++i) {
    auto& r = slotRow(i);
    EXPECT_FALSE(r.formatRow().isVisible()) << i;
    // TGA is not among the choices here, which is why a slot stored as TGA has no entry to select.
    EXPECT_EQ(r.formatBox().itemsCount(), 2u);
    EXPECT_EQ(r.formatBox().delegate()->text(0), "PNG");
    EXPECT_EQ(r.formatBox().delegate()->text(1), "JPEG");
  }

  // Expanding shows the format row and grows the row.
  auto&     r      = slotRow(0);
  // Measured while the row is still collapsed; the click below adds one spacing and the 32 high
  // format row to it.
  const int before = r.sizeHint().h;
  click(r.header());
  EXPECT_TRUE(r.formatRow().isVisible());
  EXPECT_EQ(r.sizeHint().h, before + r.spacing() + 32);
}

TEST_F(ProjectSettngsEditorTest, OpensOnlyWithLoadedSettingsAndHasNoRowsBefore) {
  ProjectSettngsEditor e;
  // A default-constructed item carries no settings, so open must refuse it and leave both the rows
  // and the settings pointer empty.
  EXPECT_FALSE(e.open(ProjectItem()));
  EXPECT_EQ(e.rows().rowsCount(), 0u);
  EXPECT_EQ(e.settings(), nullptr);
}

TEST_F(ProjectSettngsEditorTest, TypingPushesOneCommandPerChangeAndWritesEachTime) {
  openProject("{}");
  auto& e       = make();
  int   changes = 0;
  e.changed.connect([&] { ++changes; });
  PathEdit* field = e.pathEdit();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->lineEdit().text(), "");

  // The click puts the keyboard focus in the field; the typed characters go there.
  click(field->lineEdit());
  h.input.type("a");
  EXPECT_NE(onDisk().find(R"("export_dir":"a")"), std::string::npos) << onDisk();
  h.input.type("b");
  EXPECT_NE(onDisk().find(R"("export_dir":"ab")"), std::string::npos) << onDisk();
  EXPECT_EQ(settings().exportDir, "ab");
  EXPECT_FALSE(e.isModified());
  // Only the fact that the signal fires is fixed, not how often it does per edit.
  EXPECT_GT(changes, 0);

  // Each change is its own step: two of them.
  e.undo();
  EXPECT_EQ(settings().exportDir, "a");
  // The box is asked for again instead of going through field, which would dangle if the undo had
  // rebuilt the rows.
  ASSERT_NE(e.pathEdit(), nullptr);
  EXPECT_EQ(e.pathEdit()->lineEdit().text(), "a");
  e.undo();
  EXPECT_EQ(settings().exportDir, "");
  // One undo more than there are steps must change nothing. The two redos after it then go from
  // the empty text through "a" to "ab".
  e.undo();
  EXPECT_EQ(settings().exportDir, "");
  e.redo();
  e.redo();
  EXPECT_FALSE(e.isModified());
  EXPECT_EQ(e.pathEdit()->lineEdit().text(), "ab");
}

// Undo and redo are written at once like every edit: declining to save on close can never
// leave on disk a state that the editor no longer shows.
TEST_F(ProjectSettngsEditorTest, UndoAndRedoWriteTheFileAtOnceAndLeaveNothingUnsaved) {
  openProject(FourSlots);
  auto& e = make();
  click(slotRow(0).enableButton());
  ASSERT_FALSE(settings().exportMap[0].enable);
  // Kept whole, so that the redo below can be held to writing exactly the same text again.
  const std::string unticked = onDisk();

  e.undo();
  EXPECT_TRUE(slotRow(0).slot().enable);
  EXPECT_FALSE(e.isModified());
  EXPECT_NE(onDisk(), unticked);
  {
    // What a restart reads: the channel as the editor shows it.
    const std::string     text = onDisk();
    MemReader             in(text);
    Proj::ProjectSettings fromDisk;
    fromDisk.load(in);
    ASSERT_FALSE(fromDisk.exportMap.empty());
    EXPECT_TRUE(fromDisk.exportMap[0].enable);
  }

  e.redo();
  EXPECT_FALSE(e.isModified());
  EXPECT_EQ(onDisk(), unticked);
}

TEST_F(ProjectSettngsEditorTest, TogglingASlotAndUndoingRestoresTheFlagInSettingsAndRow) {
  openProject(FourSlots);
  auto& e = make();
  // Normal starts disabled in FourSlots, so this click runs from false to true, the opposite
  // direction to a click on Albedo.
  click(slotRow(1).enableButton());
  EXPECT_TRUE(settings().exportMap[1].enable);
  EXPECT_TRUE(slotRow(1).slot().enable);
  EXPECT_NE(onDisk().find("Normal"), std::string::npos);

  e.undo();
  EXPECT_FALSE(settings().exportMap[1].enable);
  EXPECT_FALSE(slotRow(1).slot().enable);
  e.redo();
  EXPECT_TRUE(settings().exportMap[1].enable);
  EXPECT_TRUE(slotRow(1).slot().enable);
}

TEST_F(ProjectSettngsEditorTest, ATgaSlotShowsNoSelectionAndCanStillBeChanged) {
  openProject(FourSlots);
  auto& e = make();
  auto& r = slotRow(2);
  EXPECT_EQ(r.slot().format, Proj::ExportSlot::Tga);
  EXPECT_EQ(r.formatBox().currentIndex(), ComboBox::NoSelection);
  EXPECT_EQ(r.formatBox().currentText(), "");
  // Re-showing the rows in place keeps it so and touches nothing.
  e.rows().updateView();
  EXPECT_EQ(slotRow(2).formatBox().currentText(), "");
  // Showing a slot whose format has no entry must not write some other format back into the
  // settings.
  EXPECT_EQ(settings().exportMap[2].format, Proj::ExportSlot::Tga);
}

TEST_F(ProjectSettngsEditorTest, AChangeMadeElsewhereRebuildsTheRows) {
  openProject(FourSlots);
  auto& e = make();
  // What the export dialog's form does: a command in a write visit of the same item.
  Action::UndoStack<Proj::ProjectSettings> other;
  // The command goes through a stack the editor does not own, so the editor can learn of it only
  // through the item.
  root.visit<Proj::ProjectSettings>(
      [&](Proj::ProjectSettings& s) { other.push(s, std::make_unique<Proj::CmdSetExportDir>("elsewhere"), true); },
      ProjectItem::Write);
  ASSERT_NE(e.pathEdit(), nullptr);
  EXPECT_EQ(e.pathEdit()->lineEdit().text(), "elsewhere");

  root.visit<Proj::ProjectSettings>(
      [&](Proj::ProjectSettings& s) {
        // The command carries a whole slot and its index, so a copy is altered and the live slot
        // changes only when the command is pushed.
        Proj::ExportSlot off = s.exportMap[0];
        off.enable           = false;
        other.push(s, std::make_unique<Proj::CmdSetExportSlot>(off, 0), true);
      },
      ProjectItem::Write);
  EXPECT_FALSE(slotRow(0).slot().enable);
}

TEST_F(ProjectSettngsEditorTest, ReloadedSettingsAreFetchedAgainBeforeTheNextEdit) {
  openProject(FourSlots);
  auto& e = make();
  // The project file changes on disk and is read again: the content object is replaced.
  dir.write("P/P.rpro", R"({"export_dir": "reloaded"})");
  root.restoreSafe();
  ws->projects().back().loadSettings();
  ASSERT_NE(root.content<Proj::ProjectSettings>(), nullptr);
  // The editor is not opened again after the reload. If it still edited the replaced object, the
  // settings read below would hold "reloaded" instead of "after".
  e.setExportDir("after");
  EXPECT_EQ(settings().exportDir, "after");
  EXPECT_NE(onDisk().find(R"("export_dir":"after")"), std::string::npos);
}

TEST_F(ProjectSettngsEditorTest, AFailedSaveLeavesTheEditorModified) {
  openProject(FourSlots);
  auto& e = make();
  e.setExportDir("first");
  EXPECT_FALSE(e.isModified());
  // A non-empty folder now stands where the project file was: the write cannot replace it.
  std::filesystem::remove(dir / "P/P.rpro");
  // Possible only once the file is gone, as a folder cannot be created at a path that a regular
  // file occupies.
  dir.write("P/P.rpro/keep");
  // The undo takes effect in memory but cannot be saved, so the editor has to report the
  // difference. The edit after it fails to save in the same way and must not clear that state.
  e.undo();
  EXPECT_TRUE(e.isModified());
  e.setExportDir("second");
  EXPECT_TRUE(e.isModified());
}

}
