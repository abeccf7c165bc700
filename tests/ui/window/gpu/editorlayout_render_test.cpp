// The editors in the main window as a user meets them, at the default window size and at
// 1600 x 900: the paint-mesh editor's docks with a paint layer, a fill layer, a folder, a painted
// mask and a smart mask current, and its dialogs, popups and menus; the node editor's canvas and docks with
// nothing, a node or a frame selected, its palette and menus. Every text stays whole inside its
// box and off the icons, and the Properties dock's widgets stay inside their parents and apart;
// the pictures stay in the render folder for a person to look at.

#include "tests/app/countingworkers.h"
#include "tests/editors/paint/compiledgraph.h"
#include "tests/ui/widgets/layoutcheck.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "tests/ui/widgets/widgetfixture.h"
#include "tests/ui/window/gpu/noframes.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "designer/fontnodemetrics.h"
#include "designer/node.h"
#include "designer/nodegraph.h"
#include "editors/nodes/argumentsdelegate.h"
#include "editors/nodes/materialnodeeditor.h"
#include "editors/nodes/nodeeditor.h"
#include "editors/nodes/nodeview.h"
#include "editors/paint/blendedit.h"
#include "editors/paint/layerproperties.h"
#include "editors/paint/layerstackeditor.h"
#include "editors/paint/paintmesheditor.h"
#include "editors/paint/painttoolcombo.h"
#include "editors/paint/texturesetlist.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/iodevice.h"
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

// The rectangles of the views under w whose content scrolls (lists) or pans (the node canvas),
// in window pixels.
void collectLists(const Widget& w, std::vector<Rect>& out) {
  if((dynamic_cast<const ListView*>(&w) != nullptr || dynamic_cast<const NodeView*>(&w) != nullptr) && w.isVisible()) {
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
      // The one item the project lists: the main window opens it in its only tab.
      dir.write("P/P.rpro", R"({"files":["P:)" + openedFile() + R"("]})");
      dir.write("P/" + openedFile());
      ws = std::make_unique<Workspace>(dir / "std/std.rpro", std::make_unique<CountingWorkers>());
      ASSERT_TRUE(ws->openProject(dir / "P/P.rpro"));
      item = ws->resolveReference("P:" + openedFile());
      ASSERT_NE(item.storage(), nullptr);
      deliver(item.storageRef());
    }

    virtual std::string openedFile() const { return "meshes/Crate.dmat"; }

    // The item's content as the loader delivers it: here a paint mesh of one square, its
    // texture set of 64 x 64.
    virtual void deliver(ItemStorage& storage) {
      Paint::PaintMesh doc(ZorvaTest::makeMesh(dev(), {ZorvaTest::square()}));
      for(auto& s : doc.textureSets) {
        s.format.width  = 64;
        s.format.height = 64;
      }
      ItemContent r;
      r.paintMesh = ContentPtr<Paint::PaintMesh>::make(std::move(doc));
      storage.applyPaintMesh(std::move(r), storage.lastWriteTime());
    }

    void TearDown() override {
      win.reset();
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }

    // The main window at the size with the item's tab open and its editor shown.
    BaseEditor& open(Size size) {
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
      return area.wrapper(0).editor();
    }

    // Paints the window, keeps the picture and fails on every text cut or out of its box. A row
    // that a list shows in part at its top or bottom edge is scrolling, and a node the canvas
    // shows in part there is panning, not a fault.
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

    // Lets the editor run what it put off: commands held while it was busy, rows rebuilt after
    // them.
    void settle() {
      for(int i = 0; i < 5; ++i) {
        clock.advance(1);
        Application::processEvents();
      }
    }

    // `check`, and fails on every widget of the Properties dock that leaves its parent or lies
    // over a sibling.
    VectorImage checkProperties(const LayerProperties& panel, const std::string& name) {
      VectorImage              image = check(name);
      const Widget&            dock  = panel.owner() != nullptr ? *panel.owner() : static_cast<const Widget&>(panel);
      std::vector<std::string> faults;
      ZorvaTest::widgetFaults(dock, faults);
      for(const std::string& fault : faults)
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

// The flat index of the first layer of the set whose first effect is a T.
template <class T>
uint64_t layerOf(const Paint::TextureSet& set) {
  for(uint64_t i = 0; i < set.layerCount(); ++i)
    if(const Paint::Layer* l = set.layerAt(i); !l->effects.empty() && dynamic_cast<const T*>(l->effects[0].get()))
      return i;
  return set.layerCount();
}

TEST_F(EditorLayoutRender, DocksDialogsAndPopupsKeepTheirTextsWhole) {
  if(IsSkipped())
    return;
  // A smart mask as the standard library's pattern mask compiles: a shape and its tiling.
  dir.write("P/masks/Pattern.nmsk", "{}");
  ws->refreshProjects();
  const ProjectItem pattern = ws->resolveReference("P:masks/Pattern.nmsk");
  ASSERT_NE(pattern, ProjectItem());
  Designer::Argument shape, tiling;
  shape.type          = &Designer::Types::enumeration;
  shape.name          = "pattern";
  shape.uniqId        = 1;
  shape.enumItems     = {"Square", "Disc", "Paraboloid", "Bell", "Gaussian", "Thorn", "Pyramid"};
  tiling.type         = &Designer::Types::vec2;
  tiling.name         = "tiling";
  tiling.uniqId       = 2;
  tiling.defaultValue = Variant(Vec2{4, 4});
  tiling.min          = Vec4{1, 1, 0, 0};
  tiling.max          = Vec4{64, 64, 0, 0};
  ZorvaTest::compileNamedArguments(pattern, {shape, tiling});

  for(const Size size : {Size{1024, 768}, Size{1600, 900}}) {
    const std::string at     = "-" + std::to_string(size.w);
    auto&             editor = dynamic_cast<PaintMeshEditor&>(open(size));
    LayerStackEditor* layers = editor.layerPanel();
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(editor.textureSetList(), nullptr);
    ASSERT_NE(editor.layerProperties(), nullptr);
    ASSERT_NE(layers->textureSet(), nullptr);
    const Paint::TextureSet& set = *layers->textureSet();
    if(set.layerCount() < 3) {
      // Beside the paint layer, a fill layer and a folder; the paint layer masked by a painted
      // mask and a smart mask.
      layers->onAddFolderLayer();
      settle();
      layers->onAddFillLayer();
      settle();
      const uint64_t painted = layerOf<Paint::PaintMaterialEffect>(set);
      layers->onAddPaintMask(painted, true);
      settle();
      layers->setCurrentLayer(painted);
      layers->setEditMask(true);
      layers->onAddSmartMask(painted, pattern);
      settle();
      layers->rebuildRows();
    }
    ASSERT_EQ(set.layerCount(), 3u);
    const uint64_t painted = layerOf<Paint::PaintMaterialEffect>(set);
    ASSERT_LT(painted, 3u);
    ASSERT_EQ(set.layerAt(painted)->masks.size(), 2u);

    // Each kind of layer current, and each mask of the paint layer: what the Properties dock
    // shows for it.
    struct Step {
        const char*                     name;
        uint64_t                        layer;
        bool                            mask;
        uint64_t                        effect;
        LayerProperties::Delegate::Kind shows;
    };
    using Kind             = LayerProperties::Delegate::Kind;
    const auto&    masks   = set.layerAt(painted)->masks;
    const uint64_t smart   = dynamic_cast<const Paint::NodeMaskEffect*>(masks[0].get()) != nullptr ? 0u : 1u;
    const Step     steps[] = {
            {"fill", layerOf<Paint::FillEffect>(set), false, 0, Kind::Fill},
            {"folder", layerOf<Paint::FolderEffect>(set), false, 0, Kind::None},
            {"mask", painted, true, 1 - smart, Kind::Paint},
            {"smartmask", painted, true, smart, Kind::Node},
            {"paint", painted, false, 0, Kind::Paint},
    };
    LayerProperties& properties = *editor.layerProperties();
    VectorImage      image;
    for(const Step& step : steps) {
      ASSERT_LT(step.layer, 3u) << step.name;
      layers->setCurrentLayer(step.layer);
      layers->setEditMask(step.mask);
      layers->setCurrentEffect(step.effect);
      settle();
      ASSERT_NE(properties.currentDelegate(), nullptr) << step.name;
      EXPECT_EQ(properties.currentDelegate()->kind(), step.shows) << step.name;
      EXPECT_EQ(properties.rowsCount() == 0, step.shows == Kind::None) << step.name;
      if(step.shows == Kind::Node) {
        EXPECT_EQ(properties.currentDelegate()->size(), 2u + 3u) << step.name;
      }
      image = checkProperties(properties, "editor-" + std::string(step.name) + at);
    }
    // The paint layer, walked last, stays current for the dialogs and popups below.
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

namespace {

// A material of a few nodes under a frame, with two arguments of the graph.
constexpr const char* RustGraph = R"({
  "display": {"name": "Rust"},
  "args": [{"type": "color", "name": "Tint", "uniqId": 1, "default": [0.6, 0.3, 0.1]},
           {"type": "enum", "name": "Pattern", "uniqId": 2, "enum": ["Bricks", "Tiles"]}],
  "nodes": [{"type": "pbr_out", "x": 0, "y": -120},
            {"type": "tile_sampler", "x": -200, "y": -120},
            {"type": "perlin", "x": 0, "y": 200},
            {"type": "levels", "x": -320, "y": -100}],
  "frames": [{"name": "Surface detail", "x": -330, "y": -160, "w": 300, "h": 540}],
  "connections": [{"producer": 1, "prod_slot": 0, "consumer": 0, "cons_slot": 0},
                  {"producer": 3, "prod_slot": 0, "consumer": 1, "cons_slot": 0}]
})";

class NodeEditorLayoutRender : public EditorLayoutRender {
  protected:
    // Nodes are laid out with the interface font, as the program installs it at start.
    void SetUp() override {
      EditorLayoutRender::SetUp();
      if(IsSkipped())
        return;
      metrics = std::make_unique<FontNodeMetrics>(res->font);
      Designer::NodeMetrics::install(metrics.get());
    }
    void TearDown() override {
      EditorLayoutRender::TearDown();
      Designer::NodeMetrics::install(nullptr);
      metrics.reset();
    }

    std::string openedFile() const override { return "materials/Rust.nmat"; }

    void deliver(ItemStorage& storage) override {
      Tempest::MemReader text{std::string_view(RustGraph)};
      ItemContent        r;
      r.graph = ContentPtr<Designer::NodeGraph>::make(text);
      storage.applyGraph(std::move(r), storage.lastWriteTime());
    }

    // Selects one node (null: none) or one frame, as a click on it does.
    static void select(MaterialNodeEditor& editor, const Designer::Node* node, const Designer::Frame* frame) {
      Designer::NodeGraph& g = *editor.graph();
      g.deselectNodes();
      g.deselectFrames();
      if(node != nullptr)
        g.selectNode(node);
      if(frame != nullptr)
        g.selectFrame(frame);
      editor.nodeEditor().selectionChanged();
    }

    std::unique_ptr<FontNodeMetrics> metrics;
};

TEST_F(NodeEditorLayoutRender, CanvasDocksAndPopupsKeepTheirTextsWhole) {
  if(IsSkipped())
    return;
  for(const Size size : {Size{1024, 768}, Size{1600, 900}}) {
    const std::string    at     = "-" + std::to_string(size.w);
    auto&                editor = dynamic_cast<MaterialNodeEditor&>(open(size));
    Designer::NodeGraph& g      = *editor.graph();
    ASSERT_EQ(g.nodes.size(), 4u);
    ASSERT_EQ(g.frames.size(), 1u);

    // Nothing selected: the graph's name and arguments.
    select(editor, nullptr, nullptr);
    ASSERT_NE(editor.argumentList(), nullptr);
    EXPECT_TRUE(editor.argumentList()->isVisible());
    check("nodes-arguments" + at);
    ArgumentsDelegate::Title* title = firstOf<ArgumentsDelegate::Title>(*editor.argumentList());
    ASSERT_NE(title, nullptr);
    checkModal([&] { title->menuButton().onClick(); }, "nodes-argumentmenu" + at);

    // The node of most properties, then the frame.
    select(editor, g.nodes[1].get(), nullptr);
    EXPECT_TRUE(editor.propertyList()->isVisible());
    check("nodes-properties" + at);
    select(editor, nullptr, &g.frames[0]);
    EXPECT_TRUE(editor.frameList()->isVisible());
    check("nodes-frame" + at);

    checkModal([&] { editor.nodeEditor().execAddNodeMenu(Point{40, 40}); }, "nodes-palette" + at);
    // A right click on the 3D view opens its shape menu.
    MaterialNodeEditor::ResultView* view = editor.resultView(0);
    ASSERT_NE(view, nullptr);
    const Point centre = view->mapToRoot(Point{view->w() / 2, view->h() / 2});
    checkModal(
        [&] {
          win->mouseDown(centre.x, centre.y, ButtonRight);
          win->mouseUp(centre.x, centre.y, ButtonRight);
        },
        "nodes-viewmenu" + at);
  }
}

}
