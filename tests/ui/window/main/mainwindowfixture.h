#pragma once

// What the tests of the main window, its root view and its editor area share: the real
// workspace over a temporary user project "P", a look without a device, fake editors for the
// kinds whose editors are built elsewhere, and an answerer for the question box.

#include "app/foundation/assetkind.h"
#include "app/foundation/contenttypeid.h"
#include "tests/app/standin.h"
#include "tests/app/workspacefixture.h"
#include "tests/platform/ui/fontpaths.h"
#include "tests/platform/ui/uifixture.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectsettings.h"
#include "app/foundation/projectstorage.h"
#include "platform/core/application.h"
#include "platform/image/pixmap.h"
#include "platform/ui/button.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/uioverlay.h"
#include "ui/window/baseeditor.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/windowlook.h"
#include "ui/window/questionbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MainWindowTest {

// Stands in for the paint-mesh and node editors: a Layers panel, and save, undo and redo that
// only count (a save that fails leaves the editor modified; one asked with `saveLater` is left
// for the test to make and end).
class FakeEditor : public BaseEditor {
  public:
    struct Calls {
        int saves = 0, undos = 0, redos = 0, exports = 0, opens = 0;
    };

    explicit FakeEditor(Calls& calls) : calls(calls) {}

    std::string               title() const override { return edited.name(); }
    std::unique_ptr<BaseTool> createTool(uint8_t kind) override {
      return kind == 1 ? std::make_unique<BaseTool>() : nullptr;
    }
    void* requestContent(const ProjectItem& item) override {
      requested = item;
      return nullptr;
    }
    bool open(const ProjectItem& item) override {
      ++calls.opens;
      edited = item;
      return !item.isFailed();
    }
    void save() override {
      ++calls.saves;
      ProjectItem::SaveReport report;
      // Refused once over another program's change; the save after the user's choice writes.
      const bool works     = saveWorks && !saveMeetsOutsideChange;
      report.changedOnDisk = saveMeetsOutsideChange;
      if(saveMeetsOutsideChange)
        report.reason = "changed by another program";
      else if(!saveWorks)
        report.reason = "No space left on device";
      saveMeetsOutsideChange = false;
      setSaveOutcome(works, report);
      if(works)
        modified = false;
    }
    bool saveWhenReady() override {
      if(saveLater) {
        saveRunning = true;
        return true;
      }
      save();
      return false;
    }
    // Ends a save left for later as the editor would, with edits made meanwhile still unsaved.
    void endSave() {
      saveRunning       = false;
      const bool edited = editedWhileSaving;
      editedWhileSaving = false;
      save();
      modified = modified || edited;
      saveEnded();
    }
    bool isModified() const override { return modified && !(saveRunning && !editedWhileSaving); }
    bool isSaveRunning() const override { return saveRunning; }
    void undo() override { ++calls.undos; }
    void redo() override { ++calls.redos; }
    void exportItem() override { ++calls.exports; }

    Calls&      calls;
    ProjectItem edited, requested;
    bool        modified               = false;
    bool        saveWorks              = true;
    bool        saveLater              = false;
    bool        saveMeetsOutsideChange = false;
    bool        saveRunning            = false;
    bool        editedWhileSaving      = false;
};

inline Tempest::Icon solidIcon(Tempest::TextureAtlas& atlas, uint8_t grey) {
  Tempest::Pixmap p(16, 16, Tempest::Pixmap::Format::RGBA);
  auto*           d = static_cast<uint8_t*>(p.data());
  for(size_t i = 0; i < 16 * 16 * 4; ++i)
    d[i] = grey;
  return Tempest::Icon(p, atlas);
}

inline WindowLook testLook(Tempest::TextureAtlas& atlas) {
  using namespace ZorvaTest;
  WindowLook look;
  look.font = Tempest::Font(lightFace(), boldFace(), lightItalicFace(), italicFace());
  look.font.setPixelSize(18);
  look.smallFont = look.font;
  look.smallFont.setPixelSize(16);
  look.close     = solidIcon(atlas, 100);
  look.closeSave = solidIcon(atlas, 200);
  look.more      = solidIcon(atlas, 150);
  look.back      = solidIcon(atlas, 50);
  return look;
}

// Answers every question box with the button given, and remembers the texts and masks asked.
// The boxes numbered in typeSaveAt get a Ctrl+S first; those in closeWindowAt get the user's
// request to close the window instead of a button.
struct Answerer {
    Tempest::Window&                               window;
    Tempest::InputDriver&                          input;
    std::vector<QuestionBox::Flag>                 answers;
    std::vector<size_t>                            typeSaveAt, closeWindowAt;
    std::vector<std::string>                       texts;
    std::vector<uint8_t>                           masks;
    Tempest::Signal<void(Tempest::ModalLoop&)>::Id hook = 0;

    explicit Answerer(UiTest::Harness& h) : Answerer(h.window, h.input) {}
    Answerer(Tempest::Window& window, Tempest::InputDriver& input) : window(window), input(input) {
      hook = Tempest::SystemApi::onModalLoopStarted().connect([this](Tempest::ModalLoop&) {
        Tempest::Application::post([this] {
          auto* box = dynamic_cast<QuestionBox*>(&this->window.overlay(this->window.overlaysCount() - 1).widget(0));
          if(box == nullptr)
            return;
          texts.push_back(box->title().text());
          uint8_t mask = 0;
          for(auto f : {QuestionBox::Cancel, QuestionBox::Ok, QuestionBox::No, QuestionBox::Yes})
            if(box->button(f).isVisible())
              mask |= f;
          masks.push_back(mask);
          const size_t at = texts.size() - 1;
          const auto has  = [at](const std::vector<size_t>& v) { return std::find(v.begin(), v.end(), at) != v.end(); };
          if(has(typeSaveAt))
            this->input.key(Tempest::Event::K_S, Tempest::Event::M_Ctrl);
          if(has(closeWindowAt)) {
            this->window.requestClose();
            return;
          }
          const QuestionBox::Flag f = answers.size() >= texts.size() ? answers[texts.size() - 1] : QuestionBox::Ok;
          Tempest::Button&        b = box->button(f);
          this->input.click(b.mapToRoot(Tempest::Point{b.w() / 2, b.h() / 2}));
        });
      });
    }
    ~Answerer() { Tempest::SystemApi::onModalLoopStarted().disconnect(hook); }
};

// The real workspace with the standard library "std" and a user project "P" holding notes.txt,
// rock.dmat, wood.dmat, a folder, an image and an environment.
struct Fixture : WorkspaceTest {
    UiTest::Harness          h;
    Tempest::TextureAtlas    atlas;
    WindowLook               look = testLook(atlas);
    FakeEditor::Calls        calls;
    std::vector<FakeEditor*> made;

    std::filesystem::path projectFile() const { return dir / "P" / "P.rpro"; }

    void writeProject(const std::string& filesJson) const {
      dir.write("P/P.rpro", R"({"export_preset":"files","files":)" + filesJson + "}");
    }

    void SetUp() override {
      WorkspaceTest::SetUp();
      dir.write("P/notes.txt", "Hello notes");
      dir.write("P/rock.dmat", "not read by the fake editor");
      dir.write("P/wood.dmat", "not read either");
      dir.write("P/sub/inner.txt", "inner");
      dir.write("P/images/a.png", "");
      dir.write("P/hdri/sky.hdr", "");
      h.window.resize(1200, 800);
    }

    bool openP() { return ws->openProject(projectFile()); }

    ProjectItem item(const std::string& rel) const {
      for(const ProjectRef& p : ws->projects())
        if(p.isUserProject())
          return p.findItem(rel);
      return ProjectItem();
    }

    // What the loader would deliver: the text, or a loaded status for the other kinds.
    static void arrive(const ProjectItem& it, const std::string& text = {}) {
      ItemStorage& s = it.storageRef();
      if(it.kind() == AssetKind::Text) {
        ItemContent r;
        r.text = text;
        s.applyText(std::move(r), s.lastWriteTime());
      } else {
        s.setStatus(ItemContent::PaintMeshLoaded);
      }
    }

    // The editor factories of the kinds built elsewhere.
    void installFakes(EditorArea& area) {
      for(const AssetKind kind :
          {AssetKind::PaintMesh, AssetKind::NodeMaterial, AssetKind::NodeMask, AssetKind::NodeFunction})
        area.setEditorFactory(kind, [this] {
          auto e = std::make_unique<FakeEditor>(calls);
          made.push_back(e.get());
          return e;
        });
    }

    // Lets the 1 ms timers run.
    void pump(int turns = 3) {
      for(int i = 0; i < turns; ++i) {
        h.clock.advance(1);
        Tempest::Application::processEvents();
      }
    }

    std::vector<std::string> filesOnDisk() const {
      Proj::ProjectSettings s;
      const std::string     text = dir.read("P/P.rpro");
      const auto            at   = text.find("\"files\":");
      if(at == std::string::npos)
        return {};
      std::vector<std::string> out;
      size_t                   p   = text.find('[', at);
      const size_t             end = text.find(']', p);
      while(true) {
        const size_t a = text.find('"', p + 1);
        if(a == std::string::npos || a > end)
          break;
        const size_t b = text.find('"', a + 1);
        out.push_back(text.substr(a + 1, b - a - 1));
        p = b;
      }
      return out;
    }
};

// The paint mesh of a tab as the loader delivers it: a stand-in document of a value.
inline void deliverMesh(const ProjectItem& it, int value) {
  ItemContent r;
  r.paintMesh = standIn<Paint::PaintMesh>(value);
  it.storageRef().applyPaintMesh(std::move(r), it.storageRef().lastWriteTime());
}

inline int meshValue(const ProjectItem& it) {
  int  v  = -1;
  auto fn = [&](StandIn& m) { v = m.value; };
  it.visit(contentTypeId<Paint::PaintMesh>(), standInVisitor(fn), ProjectItem::Read);
  return v;
}

}
