/*
 * Exercises the export form against real project files: a click or key in the form must reach the
 * ProjectSettings of the last opened project and, for edits, its .rpro file. Tests open their
 * projects before calling make, because the form picks its item without being given one.
 * RecordingShell and Questions stand in for the desktop and the user, so the folder button can be
 * tested without opening a real folder or blocking on a message box. The last test adds a
 * ProjectSettngsEditor on the same item to see edits cross over.
 */
#include "tests/app/workspacefixture.h"
#include "tests/platform/ui/uifixture.h"
#include "tests/ui/window/combopick.h"

#include "app/foundation/projectstorage.h"
#include "app/shellservices.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/combobox.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/window/browser/pathedit.h"
#include "ui/window/browser/projectsettngseditor.h"
#include "ui/window/dialogs/exportsettingswidget.h"
#include "ui/window/questionbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

// Reports success for every target and only notes it, so a test can tell what would have been
// opened.
class RecordingShell : public Shell {
  public:
    bool open(const std::string& target) override {
      opened.push_back(target);
      return true;
    }
    std::filesystem::path    documentsDir() const override { return {}; }
    std::vector<std::string> opened;
};

// Closes every question box that opens and keeps its text.
struct Questions {
    std::vector<std::string>     asked;
    UiTest::Harness&             h;
    Signal<void(ModalLoop&)>::Id hook;
    // The work is posted instead of done in the signal handler, so the box is looked up and closed
    // once the loop is handling events. Closing it ends the modal loop, without which the click
    // that raised the question would not return.
    explicit Questions(UiTest::Harness& h) : h(h) {
      hook = SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        Application::post([this] {
          // this->h names the member; inside the constructor a plain h would mean the parameter,
          // which the lambdas do not capture.
          Widget& top = this->h.window.overlay(this->h.window.overlaysCount() - 1).widget(0);
          // Other modal overlays, such as a combo box list, fail this cast and are left alone.
          if(auto* box = dynamic_cast<QuestionBox*>(&top)) {
            asked.push_back(box->title().text());
            box->close();
          }
        });
      });
    }
    // The handler holds this, so it must not outlive the object.
    ~Questions() { SystemApi::onModalLoopStarted().disconnect(hook); }
};

const char* const Slots = R"({"export_dir": "out", "export_map": [
  {"name": "Albedo", "enable": true, "format": "PNG"},
  {"name": "Normal", "enable": true, "format": "TGA"}]})";

struct ExportSettingsWidgetTest : WorkspaceTest {
    UiTest::Harness       h;
    ExportSettingsWidget* form = nullptr;

    void TearDown() override {
      if(form != nullptr)
        h.window.removeWidget(form);
    }
    ProjectItem open(const std::string& name, const std::string& text) {
      EXPECT_TRUE(ws->openProject(dir.project(name, text)));
      return ws->projects().back().rootItem();
    }
    ExportSettingsWidget& make() {
      h.window.resize(800, 600);
      form = &h.window.addWidget(new ExportSettingsWidget());
      // An empty form may ask for next to no height, so at least 100 is given: a hint of 20
      // becomes 100, while 340 stays 340.
      form->setGeometry(0, 0, 600, std::max(form->sizeHint().h, 100));
      return *form;
    }
    void click(const Widget& w) { h.input.click(w.mapToRoot(Point{w.w() / 2, w.h() / 2})); }
};

TEST_F(ExportSettingsWidgetTest, EditsTheLastUserProject) {
  open("P", Slots);
  const ProjectItem q = open("Q", R"({"export_dir": "q-out"})");
  auto&             f = make();
  EXPECT_EQ(f.item(), q);
  ASSERT_NE(f.pathEdit(), nullptr);
  EXPECT_EQ(f.pathEdit()->lineEdit().text(), "q-out");
  // Q stores no export_map and so reads as the seven channels. P has two slots, so the count also
  // shows that the form did not take the first project.
  EXPECT_EQ(f.slotCount(), 7u);
}

TEST_F(ExportSettingsWidgetTest, WithoutAUserProjectTheFormIsEmpty) {
  auto& f = make();
  EXPECT_EQ(f.widgetsCount(), 0u);
  EXPECT_EQ(f.pathEdit(), nullptr);
  EXPECT_EQ(f.slotCount(), 0u);
}

TEST_F(ExportSettingsWidgetTest, UnityPushesThePresetAndRewritesTheProjectFile) {
  const ProjectItem p = open("P", Slots);
  auto&             f = make();
  ASSERT_NE(f.presetBox(), nullptr);
  EXPECT_EQ(f.presetBox()->currentText(), "Custom");
  // Row 0 is not the one wanted: row 1 of the preset list is the Unity package.
  UiTest::pickComboRow(h.window, h.input, *f.presetBox(), 1);
  EXPECT_EQ(p.content<Proj::ProjectSettings>()->exportPreset, Proj::ProjectSettings::UnityPackage);
  EXPECT_NE(readFile(dir / "P/P.rpro").find(R"("export_preset":"unity")"), std::string::npos);
}

TEST_F(ExportSettingsWidgetTest, TypingADirectoryWritesTheFileAfterEveryChange) {
  const ProjectItem p = open("P", "{}");
  auto&             f = make();
  click(f.pathEdit()->lineEdit());
  h.input.type("x");
  EXPECT_NE(readFile(dir / "P/P.rpro").find(R"("export_dir":"x")"), std::string::npos);
  h.input.type("y");
  EXPECT_NE(readFile(dir / "P/P.rpro").find(R"("export_dir":"xy")"), std::string::npos);
  EXPECT_EQ(p.content<Proj::ProjectSettings>()->exportDir, "xy");
}

TEST_F(ExportSettingsWidgetTest, SlotRowsShowAllThreeFormatsStartCollapsedAndGrowTheForm) {
  const ProjectItem p = open("P", Slots);
  auto&             f = make();
  ASSERT_EQ(f.slotCount(), 2u);
  // This form offers TGA as well, unlike ProjectSettngsEditor with its two formats, so the TGA
  // slot shows its name here.
  EXPECT_EQ(f.slotRow(0).formatBox().itemsCount(), 3u);
  EXPECT_EQ(f.slotRow(1).formatBox().currentText(), "TGA");
  for(size_t i = 0; i < f.slotCount(); ++i)
    EXPECT_FALSE(f.slotRow(i).formatRow().isVisible());

  const int before = f.sizeHint().h;
  click(f.slotRow(0).header());
  EXPECT_TRUE(f.slotRow(0).formatRow().isVisible());
  EXPECT_EQ(f.sizeHint().h, before + f.slotRow(0).spacing() + 32);

  // Toggling a slot and choosing a format write the file.
  f.resize(600, f.sizeHint().h);
  click(f.slotRow(1).enableButton());
  EXPECT_FALSE(p.content<Proj::ProjectSettings>()->exportMap[1].enable);
  // Row 1 of the format list is JPEG; slot 0 started as PNG.
  UiTest::pickComboRow(h.window, h.input, f.slotRow(0).formatBox(), 1);
  EXPECT_EQ(p.content<Proj::ProjectSettings>()->exportMap[0].format, Proj::ExportSlot::Jpeg);
  const std::string text = readFile(dir / "P/P.rpro");
  EXPECT_NE(text.find(R"("format":"JPEG")"), std::string::npos) << text;
}

TEST_F(ExportSettingsWidgetTest, ShowInExplorerOpensOnlyAnExistingFolder) {
  RecordingShell shell;
  // Declared after shell and therefore destroyed before it, so the override never refers to a dead
  // object.
  ShellOverride  route{shell};
  Questions      questions(h);
  struct Case {
      std::string dir;
      bool        create;
      bool        opens;
      bool        asks;
  };
  // An unset directory does nothing at all, a path without a folder raises the question, and only
  // a folder that exists reaches the shell.
  const Case cases[] = {
      {"", false, false, false},
      {"missing", false, false, true},
      {"present", true, true, false},
  };
  const ProjectItem p = open("P", "{}");
  auto&             f = make();
  for(const Case& c : cases) {
    shell.opened.clear();
    questions.asked.clear();
    // The empty case must stay empty: joining "" to dir would name the temporary folder itself,
    // which exists, and the button would open it.
    const std::filesystem::path target = c.dir.empty() ? std::filesystem::path() : dir / c.dir;
    if(c.create)
      std::filesystem::create_directories(target);
    // Set directly, without a command, while the same form stays up, so the button has to read the
    // directory at the moment of the click.
    p.content<Proj::ProjectSettings>()->exportDir = target;
    click(*f.explorerButton());
    EXPECT_EQ(shell.opened.size(), c.opens ? 1u : 0u) << c.dir;
    if(c.opens) {
      EXPECT_EQ(shell.opened[0], target.string());
    }
    // Fatal on a mismatch, because the text of the first question is read right after it.
    ASSERT_EQ(questions.asked.size(), c.asks ? 1u : 0u) << c.dir;
    if(c.asks) {
      EXPECT_NE(questions.asked[0].find("does not exist"), std::string::npos) << questions.asked[0];
    }
  }
}

TEST_F(ExportSettingsWidgetTest, AnEditInTheFormRebuildsAnOpenProjectSettingsEditor) {
  const ProjectItem p = open("P", Slots);
  auto&             f = make();
  auto&             e = h.window.addWidget(new ProjectSettngsEditor());
  e.setGeometry(0, 300, 800, 300);
  ASSERT_TRUE(e.open(p));
  ASSERT_NE(e.pathEdit(), nullptr);
  EXPECT_EQ(e.pathEdit()->lineEdit().text(), "out");

  click(f.pathEdit()->lineEdit());
  h.input.type("2");
  // "out" plus one character makes four. Only the length is checked, as the click decides where
  // the caret stands and the "2" may land anywhere in the text.
  EXPECT_EQ(f.pathEdit()->lineEdit().text().size(), 4u);
  EXPECT_EQ(e.pathEdit()->lineEdit().text(), f.pathEdit()->lineEdit().text());
  click(f.slotRow(0).enableButton());
  // Row 2 is the first slot, after the label and the path edit.
  EXPECT_FALSE(dynamic_cast<ProjectSettngsEditor::ExportSlot&>(e.rows().row(2)).slot().enable);
  EXPECT_FALSE(e.isModified());
  // TearDown removes only the form, so this second widget is taken out here, while the project is
  // still open.
  h.window.removeWidget(&e);
}

}
