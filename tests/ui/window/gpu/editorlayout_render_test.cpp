// The paint-mesh editor in the main window as a user meets it: its docks with a paint layer, a
// fill layer and a folder, in both painter modes, and its dialogs, popups and menus, at the
// default window size and at 1600 x 900. Every text stays whole inside its box and off the
// icons; the pictures stay in the render folder for a person to look at.

#include "tests/app/countingworkers.h"
#include "tests/ui/widgets/layoutcheck.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "tests/ui/widgets/widgetfixture.h"
#include "tests/ui/window/gpu/noframes.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "editors/paint/blendedit.h"
#include "editors/paint/layerstackeditor.h"
#include "editors/paint/paintmesheditor.h"
#include "editors/paint/painttoolcombo.h"
#include "editors/paint/texturesetlist.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/ui/button.h"
#include "platform/ui/listview.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "ui/window/dialogs/newfiledialog.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/mainwindow.h"
#include "ui/window/main/rootview.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tempest;

namespace {

// The first widget of type T in the tree under w, depth first.
template <class T>
T* firstOf(Widget& w) {
  if(auto* t = dynamic_cast<T*>(&w))
    return t;
  for(size_t i = 0; i < w.widgetsCount(); ++i)
    if(T* t = firstOf<T>(w.widget(i)))
      return t;
  return nullptr;
}

// The rectangles of the scrolling lists under w, in window pixels.
void collectLists(const Widget& w, std::vector<Rect>& out) {
  if(dynamic_cast<const ListView*>(&w) != nullptr && w.isVisible()) {
    const Point at = w.mapToRoot(Point{0, 0});
    out.push_back(Rect{at.x, at.y, w.w(), w.h()});
  }
  for(size_t i = 0; i < w.widgetsCount(); ++i)
    collectLists(w.widget(i), out);
}

class EditorLayoutRender : public ZorvaTest::WidgetTest {
  protected:
    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      dir.write("std/std.rpro", "{}");
      dir.write("P/P.rpro", R"({"files":["P:meshes/Crate.dmat"]})");
      dir.write("P/meshes/Crate.dmat");
      ws = std::make_unique<Workspace>(dir / "std/std.rpro", std::make_unique<CountingWorkers>());
      ASSERT_TRUE(ws->openProject(dir / "P/P.rpro"));
      item = ws->resolveReference("P:meshes/Crate.dmat");
      ASSERT_NE(item.storage(), nullptr);
      // The paint mesh as the loader delivers it: one square, its texture set of 64 x 64.
      Paint::PaintMesh doc(ZorvaTest::makeMesh(dev(), {ZorvaTest::square()}));
      for(auto& s : doc.textureSets) {
        s.format.width  = 64;
        s.format.height = 64;
      }
      ItemContent r;
      r.paintMesh = ContentPtr<Paint::PaintMesh>::make(std::move(doc));
      item.storageRef().applyPaintMesh(std::move(r), item.storageRef().lastWriteTime());
    }
    void TearDown() override {
      win.reset();
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    // The main window at the size with the Crate.dmat tab open and its editor shown.
    PaintMeshEditor& open(Size size) {
      win.reset();
      win =
          std::make_unique<MainWindow>(size.w, size.h, std::make_unique<ZorvaTest::NoFrames>(), WindowLook::from(*res));
      EditorArea& area = win->rootView().editorArea();
      for(int i = 0; i < 20 && !(area.tabCount() == 1 && area.wrapper(0).isOpened()); ++i) {
        clock.advance(1);
        Application::processEvents();
      }
      EXPECT_EQ(area.tabCount(), 1u);
      EXPECT_TRUE(area.wrapper(0).isOpened());
      area.setCurrentTab(0);
      win->resize(size.w, size.h);
      return dynamic_cast<PaintMeshEditor&>(area.wrapper(0).editor());
    }

    // Paints the window, keeps the picture and fails on every text cut or out of its box. A row
    // that a list shows in part at its top or bottom edge is scrolling, not a fault.
    VectorImage check(const std::string& name) {
      VectorImage image;
      win->dispatchPaintEvent(image, *atlas);
      keep(render(image, {0.f, 0.f, 0.f, 1.f}), name);
      std::vector<Rect> lists;
      collectLists(*win, lists);
      for(size_t i = 0; i < win->overlaysCount(); ++i)
        collectLists(win->overlay(i), lists);
      for(const std::string& fault : ZorvaTest::layoutFaults(image, ZorvaTest::CutTexts::AreFaults, lists))
        ADD_FAILURE() << name << ": " << fault;
      return image;
    }

    // Runs `open`, which shows something modal, and checks the window while it shows.
    void checkModal(const std::function<void()>& show, const std::string& name) {
      bool shown = false;
      auto hook  = SystemApi::onModalLoopStarted().connect([&](ModalLoop& loop) {
        Application::post([&] {
          shown = true;
          check(name);
          loop.exit(0);
        });
      });
      show();
      SystemApi::onModalLoopStarted().disconnect(hook);
      EXPECT_TRUE(shown) << name;
    }

    std::unique_ptr<Settings>   settings;
    std::unique_ptr<Workspace>  ws;
    std::unique_ptr<MainWindow> win;
    ProjectItem                 item;
};

TEST_F(EditorLayoutRender, DocksDialogsAndPopupsKeepTheirTextsWhole) {
  if(IsSkipped())
    return;
  for(const Size size : {Size{1024, 768}, Size{1600, 900}}) {
    const std::string at     = "-" + std::to_string(size.w);
    PaintMeshEditor&  editor = open(size);
    LayerStackEditor* layers = editor.layerPanel();
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(editor.textureSetList(), nullptr);
    if(layers->rows().size() < 3) {
      layers->onAddFolderLayer();
      layers->onAddFillLayer();
      layers->rebuildRows();
    }
    ASSERT_EQ(layers->rows().size(), 3u);

    // The fill layer on top: its seven slots and UV transform.
    layers->setCurrentLayer(0);
    check("editor-fill" + at);
    // The paint layer at the bottom: the brush panels.
    layers->setCurrentLayer(2);
    const VectorImage image = check("editor-paint" + at);
    // The view-mode button stands on a dark panel, not on the light sky of "3d only".
    const Button& mode   = editor.viewModeButton();
    const Point   origin = mode.mapToRoot(Point{0, 0});
    bool          backed = false;
    for(const auto& c : image.commands())
      backed = backed || (c.kind == VectorImage::CommandKind::Rect && c.brush.kind() == Brush::Kind::Color &&
                          c.brush.color().a == 1.f && c.brush.color().r < 0.3f &&
                          ZorvaTest::contains(ZorvaTest::shownRect(c), Rect{origin.x, origin.y, mode.w(), mode.h()}));
    EXPECT_TRUE(backed) << at;

    checkModal([&] { editor.textureSetList()->settingsButton().onClick(); }, "editor-texturesets" + at);
    checkModal([&] { editor.toolCombo().optionsButton().onClick(); }, "editor-symmetry" + at);
    checkModal([&] { editor.viewModeButton().onClick(); }, "editor-viewmode" + at);
    BlendEdit* blend = firstOf<BlendEdit>(*layers);
    ASSERT_NE(blend, nullptr);
    checkModal([&] { blend->opacityButton().onClick(); }, "editor-opacity" + at);
  }
}

}
