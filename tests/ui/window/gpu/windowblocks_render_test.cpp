// The dock, the editor tabs and the question box rendered offscreen into pictures a person can
// look at, with a few pixels checked against the colours the widgets paint with.

#include "tests/platform/ui/fontpaths.h"
#include "tests/platform/ui/gpu/paintfixture.h"

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/image/pixmap.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "ui/window/baseeditor.h"
#include "ui/window/dialogs/questionbox.h"
#include "ui/window/resizablearea.h"
#include "ui/window/tabs.h"
#include "ui/window/toolgroup.h"
#include "ui/window/toolwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

using namespace Tempest;
using ZorvaTest::PaintGpuTest;
using ZorvaTest::Rgba;

namespace {

class Editor : public BaseEditor {
  public:
    Editor(std::string name, bool modified) : name(std::move(name)), modified(modified) {}
    std::string               title() const override { return name; }
    std::unique_ptr<BaseTool> createTool(uint8_t) override { return nullptr; }
    void*                     requestContent(const ProjectItem&) override { return nullptr; }
    bool                      open(const ProjectItem&) override { return true; }
    bool                      isModified() const override { return modified; }

  private:
    std::string name;
    bool        modified;
};

struct Editors : Tabs::Source {
  std::vector<std::unique_ptr<Editor>> list;
  size_t            editorCount() const override { return list.size(); }
  const BaseEditor& editor(size_t i) const override { return *list[i]; }
};

// A cross, or a filled disc, on a transparent square: the close icons.
Pixmap closeIcon(bool modified) {
  const uint32_t side = 32;
  Pixmap         p(side, side, Pixmap::Format::RGBA);
  auto*          d = static_cast<uint8_t*>(p.data());
  for(uint32_t y = 0; y < side; ++y)
    for(uint32_t x = 0; x < side; ++x) {
      const float fx = float(x) + 0.5f - 16.f, fy = float(y) + 0.5f - 16.f;
      const bool  on = modified ? fx * fx + fy * fy < 64.f
                                : (std::abs(fx - fy) < 2.5f || std::abs(fx + fy) < 2.5f) && std::abs(fx) < 10.f;
      uint8_t* t = d + (size_t(y) * side + x) * 4;
      t[0] = t[1] = t[2] = 230;
      t[3] = on ? 255 : 0;
    }
  return p;
}

Font interfaceFont(float px) {
  using namespace ZorvaTest;
  Font f(lightFace(), boldFace(), lightItalicFace(), italicFace());
  f.setPixelSize(px);
  return f;
}

// A tool window whose panel shows a few rows of text.
ToolWindow* toolWith(uint8_t kind, std::initializer_list<const char*> rows) {
  auto* t     = new ToolWindow(kind);
  auto& panel = t->addWidget(new Panel());
  panel.setLayout(Vertical);
  for(const char* r : rows)
    panel.addWidget(new Label(r));
  return t;
}

struct WindowBlocksRender : PaintGpuTest {
  ManualClock clock;
  Application app{&clock};

  void SetUp() override {
    PaintGpuTest::SetUp();
    Application::setFont(interfaceFont(18));
  }
  void TearDown() override {
    Application::setFont(Font());
    PaintGpuTest::TearDown();
  }
};

}

TEST_F(WindowBlocksRender, TwoGroupDockAndEditorTabs) {
  if(IsSkipped())
    return;
  const Icon close(closeIcon(false), *atlas), closeSave(closeIcon(true), *atlas);
  Window     window(900, 420);
  window.setFont(interfaceFont(18));

  auto& root = window.addWidget(new ResizableArea(Horizontal));
  root.setMargins(0);
  auto& middle = root.addWidget(new Widget());
  middle.setMargins(0);
  middle.setSpacing(0);
  middle.setLayout(Vertical);
  Editors editors;
  editors.list.push_back(std::make_unique<Editor>("wood_planks.dmat", false));
  editors.list.push_back(std::make_unique<Editor>("rust.nmat", true));
  editors.list.push_back(std::make_unique<Editor>("Project settings", false));
  auto& tabs = middle.addWidget(new Tabs(editors, close, closeSave, interfaceFont(16)));
  tabs.syncTabs();
  tabs.setCurrentIndex(1);
  middle.addWidget(new Panel());

  auto& side = root.addWidget(new ResizableArea(Vertical));
  side.setMargins(0);
  auto& top = side.addWidget(new ToolGroup());
  top.addTool(toolWith(ToolWindow::Layers, {"Paint layer 2", "Fill layer 1", "Base"}));
  top.addTool(toolWith(ToolWindow::View3d, {"(3D view)"}));
  top.rebuildTabs();
  top.setCurrent(0);
  top.updateTabs();
  auto& bottom = side.addWidget(new ToolGroup());
  bottom.addTool(toolWith(ToolWindow::Properties, {"Blend: Normal", "Opacity: 100"}));
  bottom.rebuildTabs();
  bottom.setCurrent(0);
  bottom.updateTabs();
  side.setSizes({1.f, 1.f});
  root.setSizes({5.f, 2.f});
  root.setGeometry(0, 0, window.w(), window.h());

  VectorImage image;
  window.dispatchPaintEvent(image, *atlas);
  const Pixmap      out  = render(image, ClearColor{0.f, 0.f, 0.f, 1.f});
  const std::string path = keep(out, "dock-and-tabs");
  std::cout << "dock and tabs rendered to " << path << "\n";
  RecordProperty("picture", path);

  // The current tab: grey fill under a 3-px accent bar.
  const Tabs::Tab& current = tabs.tab(1);
  EXPECT_EQ(px(out, current.x() + 4, 1), (Rgba{230, 89, 18, 255}));
  EXPECT_EQ(px(out, current.x() + 4, 5), (Rgba{66, 66, 66, 255}));
  // Another tab: the same grey at half alpha over the strip's (0.1, 0.1, 0.1).
  const int mixed = int(std::lround((0.26 * 0.5 + 0.1 * 0.5) * 255));
  EXPECT_NEAR(px(out, tabs.tab(0).x() + 4, 5)[0], mixed, 1);
  // The splitter gaps: between the columns and between the two groups.
  EXPECT_EQ(px(out, side.x() - 2, 200), (Rgba{26, 26, 26, 255}));
  EXPECT_EQ(px(out, side.x() + 40, bottom.y() - 2), (Rgba{26, 26, 26, 255}));
  // The header of a group: the current label's rectangle lighter than the rest.
  EXPECT_EQ(px(out, side.x() + 2, top.y() + 2), (Rgba{38, 38, 38, 255}));
  EXPECT_EQ(px(out, side.x() + side.w() - 3, top.y() + 2), (Rgba{26, 26, 26, 255}));
}

TEST_F(WindowBlocksRender, QuestionBox) {
  if(IsSkipped())
    return;
  Window window(700, 400);
  window.setFont(interfaceFont(18));
  window.addWidget(new Panel()).setGeometry(0, 0, 700, 400);

  VectorImage image;
  auto        hook = SystemApi::onModalLoopStarted().connect([&](ModalLoop&) {
    Application::post([&] {
      window.dispatchPaintEvent(image, *atlas);
      auto& box = dynamic_cast<QuestionBox&>(window.overlay(window.overlaysCount() - 1).widget(0));
      box.button(QuestionBox::Cancel).onClick();
    });
  });
  EXPECT_EQ(QuestionBox::ask("Save changes to \"wood_planks.dmat\"?", 13), QuestionBox::Cancel);
  SystemApi::onModalLoopStarted().disconnect(hook);

  const Pixmap      out  = render(image, ClearColor{0.f, 0.f, 0.f, 1.f});
  const std::string path = keep(out, "question-box");
  std::cout << "question box rendered to " << path << "\n";
  RecordProperty("picture", path);
}
