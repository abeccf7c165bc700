#pragma once

// The start dialog's pages on the test device: Resources with the application's look, settings
// and a workspace over a temporary standard library, a documents folder of the test's own, a
// file chooser that answers what the test says, and a recorder of question boxes.

#include "tests/eventually.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "app/filedialog.h"
#include "app/settings.h"
#include "app/shellservices.h"
#include "app/workspace.h"
#include "platform/core/application.h"
#include "platform/os/filechooser.h"
#include "platform/os/shell.h"
#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/label.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/pages/importmeshview.h"
#include "ui/window/questionbox.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ZorvaTest {

class DocumentsShell final : public Tempest::Shell {
  public:
    explicit DocumentsShell(std::filesystem::path docs) : docs(std::move(docs)) {}
    bool open(const std::string& target) override {
      opened.push_back(target);
      return true;
    }
    std::filesystem::path documentsDir() const override { return docs; }

    std::filesystem::path    docs;
    std::vector<std::string> opened;
};

class AnswerChooser final : public Tempest::FileChooser {
  public:
    std::vector<std::filesystem::path> openFiles(std::span<const Tempest::FileFilter>, bool) override {
      ++calls;
      return answer;
    }
    std::filesystem::path pickFolder() override { return {}; }

    std::vector<std::filesystem::path> answer;
    int                                calls = 0;
};

// A click in the middle of w.
inline void clickOn(Tempest::InputDriver& input, const Tempest::Widget& w) {
  input.click(w.mapToRoot(Tempest::Point{w.w() / 2, w.h() / 2}));
}

// A quad with texture coordinates, or without, as Wavefront OBJ text.
inline std::string quadObj(bool withUv) {
  std::string s = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 1\n";
  if(withUv)
    return s + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
  return s + "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";
}

class StartPagesTest : public WidgetTest {
  protected:
    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      settings     = std::make_unique<Settings>(dir / "settings.json");
      ws           = std::make_unique<Workspace>(dir.project("std"), nullptr);
      shell        = std::make_unique<DocumentsShell>(dir / "docs");
      useShell     = std::make_unique<ShellOverride>(*shell);
      useChooser   = std::make_unique<FileDialog::ChooserOverride>(chooser);
      window       = std::make_unique<Tempest::Window>(1000, 700);
      input        = std::make_unique<Tempest::InputDriver>(*window, &clock);
      questionHook = Tempest::SystemApi::onModalLoopStarted().connect(
          [this](Tempest::ModalLoop&) { Tempest::Application::post([this] { answerQuestion(); }); });
    }

    void TearDown() override {
      // Connected in SetUp unless it skipped before; a test may skip itself after it.
      if(questionHook != 0)
        Tempest::SystemApi::onModalLoopStarted().disconnect(questionHook);
      input.reset();
      window.reset();
      useChooser.reset();
      useShell.reset();
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    std::filesystem::path docs() const { return dir / "docs" / "ZorvaMaterials"; }

    // Waits for the preview's import thread to end, then lets the poll deliver its result.
    static void finishImport(ProjectPage::ImportMeshView& view) {
      ASSERT_TRUE(TestEnv::eventually([&] { return !view.isImporting(); })) << "the import never ended";
      view.pollImport();
    }

    // Imports an OBJ written by the test into the preview.
    void importObj(ProjectPage::ImportMeshView& view, const std::string& name, bool withUv = true) {
      view.startImport(dir.write(name, quadObj(withUv)));
      finishImport(view);
    }

    std::unique_ptr<Settings>                    settings;
    std::unique_ptr<Workspace>                   ws;
    std::unique_ptr<DocumentsShell>              shell;
    std::unique_ptr<ShellOverride>               useShell;
    AnswerChooser                                chooser;
    std::unique_ptr<FileDialog::ChooserOverride> useChooser;
    std::unique_ptr<Tempest::Window>             window;
    std::unique_ptr<Tempest::InputDriver>        input;
    // The question boxes shown, by text, each answered with OK.
    std::vector<std::string> questions;

  private:
    void answerQuestion() {
      if(window == nullptr || window->overlaysCount() == 0)
        return;
      auto* box = dynamic_cast<QuestionBox*>(&window->overlay(window->overlaysCount() - 1).widget(0));
      if(box == nullptr)
        return;
      questions.push_back(box->title().text());
      const Tempest::Widget& ok = box->button(QuestionBox::Ok);
      input->click(ok.mapToRoot(Tempest::Point{ok.w() / 2, ok.h() / 2}));
    }

    Tempest::Signal<void(Tempest::ModalLoop&)>::Id questionHook = 0;
};

}
