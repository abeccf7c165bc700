#pragma once

// The layer panel in a headless window over one texture set, every signal it emits logged as
// text, helpers for its menus, and a workspace whose items can be dropped on it.

#include "tests/app/tempdir.h"
#include "tests/paint/layerfixture.h"
#include "tests/ui/widgets/headless.h"
#include "tests/ui/window/combopick.h"

#include "app/settings.h"
#include "app/workspace.h"
#include "editors/paint/layerstackeditor.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/ui/menu.h"
#include "ui/widgets/projectitemview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZorvaTest {

using Log = std::vector<std::string>;

// A standard library (a copy of the one the build installs, so that a test may break it) and a
// user project with one item of each kind a drop can bring.
struct Items {
    TempDir                    dir;
    Settings                   settings{dir / "settings.json"};
    std::unique_ptr<Workspace> ws;

    Items() {
      std::filesystem::copy(std::filesystem::path(ZORVA_BIN_DIR) / "stdlib", dir / "std",
                            std::filesystem::copy_options::recursive);
      ws = std::make_unique<Workspace>(dir / "std/std.rpro", nullptr);
      dir.project("user");
      for(const char* f : {"user/materials/rust.nmat", "user/masks/leaf.nmsk", "user/nodes/curve.nfn",
                           "user/images/wood.png", "user/meshes/robot.dmat", "user/hdri/sky.hdr", "user/notes.txt"})
        dir.write(f);
      EXPECT_TRUE(ws->openProject(dir / "user/user.rpro"));
    }

    ProjectItem item(const std::string& reference) const { return ws->resolveReference(reference); }

    // A tile of the asset browser standing for the item, as a drag carries it.
    std::unique_ptr<ProjectItemView> tile(const std::string& reference) const {
      const int64_t id = ws->indexOf(item(reference));
      EXPECT_GE(id, 0) << reference;
      return std::make_unique<ProjectItemView>(uint64_t(id));
    }
};

// Three layers "L0", "L1", "L2" with one fill each.
inline std::vector<Paint::Layer> threeLayers() {
  std::vector<Paint::Layer> out;
  for(int i = 0; i < 3; ++i) {
    Paint::Layer l = LayerFixture::named("L" + std::to_string(i));
    l.addEffect(std::make_unique<Paint::FillEffect>());
    out.push_back(std::move(l));
  }
  return out;
}

inline std::string text(const Paint::EffectAddress& a) {
  return std::to_string(a.set) + "," + std::to_string(a.layer) + "," + std::to_string(a.effect) + "," +
         std::to_string(a.mask);
}

// The texts of an open menu: its rows, and the sub-items of those that have them.
struct MenuShape {
    std::vector<std::string>                        top;
    std::map<std::string, std::vector<std::string>> sub;
};

class LayerPanelTest : public ::testing::Test {
  public:
    LayerPanelTest() {
      doc.textureSets.resize(1);
      doc.textureSets[0].tileSizes.resize(1);
      logSignals();
    }

    Paint::TextureSet& set() { return doc.textureSets[0]; }

    void show(std::vector<Paint::Layer> layers) {
      panel.setTextureSet(nullptr, 0);
      set().layers = std::move(layers);
      panel.setTextureSet(&set(), 0);
      log.clear();
    }

    LayerStackEditor::Row& row(uint64_t flat) {
      LayerStackEditor::Row* r = panel.rowOf(flat);
      if(r == nullptr)
        throw std::runtime_error("no row shows layer " + std::to_string(flat));
      return *r;
    }

    // A click through the input driver, whose clock keeps separate clicks apart.
    void click(const Tempest::Widget& w, Tempest::Point p, Tempest::MouseButton b = Tempest::ButtonLeft) {
      ui.input.click(w.mapToRoot(p), b);
    }
    void click(const Tempest::Widget& w) { click(w, Tempest::Point{w.w() / 2, w.h() / 2}); }
    // The layer menu: a right click on the row's name.
    void openMenu(uint64_t flat) { click(row(flat).nameEdit(), Tempest::Point{4, 4}, Tempest::ButtonRight); }

    std::vector<Tempest::Menu::ItemButton*> menuRows() {
      std::vector<Tempest::Menu::ItemButton*> rows;
      collect(ui.window.overlay(ui.window.overlaysCount() - 1), rows);
      return rows;
    }

    MenuShape menuShape() {
      MenuShape shape;
      for(auto* r : menuRows()) {
        shape.top.push_back(r->text());
        const Tempest::Menu::Item& item = r->item();
        for(size_t i = 0; i < item.itemsCount(); ++i)
          shape.sub[r->text()].push_back(item.item(i).text);
      }
      return shape;
    }

    // Clicks the entry with that text, opening the sub-menu that holds it first.
    void clickMenuRow(const std::string& entry) {
      for(auto* r : menuRows())
        if(r->text() == entry) {
          click(*r);
          return;
        }
      for(auto* r : menuRows()) {
        const Tempest::Menu::Item& item = r->item();
        for(size_t i = 0; i < item.itemsCount(); ++i)
          if(item.item(i).text == entry) {
            click(*r);
            clickMenuRow(entry);
            return;
          }
      }
      ADD_FAILURE() << "no menu entry " << entry;
      ui.input.key(Tempest::Event::K_ESCAPE);
    }

    Headless          ui;
    Paint::PaintMesh  doc;
    LayerStackEditor& panel = ui.place(new LayerStackEditor(), 0, 0, 460, 560);
    Log               log;
    // Answer the state and mask signals as the editor does, so that the panel sees the result.
    bool applyEdits = false;

  private:
    static void collect(Tempest::Widget& w, std::vector<Tempest::Menu::ItemButton*>& out) {
      if(auto* b = dynamic_cast<Tempest::Menu::ItemButton*>(&w)) {
        out.push_back(b);
        return;
      }
      for(size_t i = 0; i < w.widgetsCount(); ++i)
        collect(w.widget(i), out);
    }

    void logSignals() {
      auto& p = panel;
      auto  n = [](uint64_t v) { return std::to_string(v); };
      p.onAddFillLayer.connect([this] { log.push_back("addFill"); });
      p.onAddPaintLayer.connect([this] { log.push_back("addPaint"); });
      p.onAddFolderLayer.connect([this] { log.push_back("addFolder"); });
      p.onDeleteLayer.connect([this] { log.push_back("delete"); });
      p.onMoveLayerUp.connect([this] { log.push_back("up"); });
      p.onMoveLayerDown.connect([this] { log.push_back("down"); });
      p.onAddMaterialLayer.connect([this, n](const ProjectItem& item, uint64_t s, uint64_t at) {
        log.push_back("material " + item.reference() + " " + n(s) + " " + n(at));
      });
      p.onAddPaintMask.connect([this, n](uint64_t l, bool white) {
        log.push_back("paintMask " + n(l) + " white=" + n(white));
        if(applyEdits)
          set().layerAt(l)->addMask(std::make_unique<Paint::PaintMaskEffect>(1, uint8_t(white)));
      });
      p.onAddMaskStack.connect([this, n](uint64_t l) {
        log.push_back("maskStack " + n(l));
        if(applyEdits)
          set().layerAt(l)->maskEnabled = 1;
      });
      p.onRemoveMask.connect([this, n](uint64_t l) {
        log.push_back("removeMask " + n(l));
        if(applyEdits) {
          set().layerAt(l)->masks.clear();
          set().layerAt(l)->maskEnabled = 0;
        }
      });
      p.onRenameLayer.connect([this, n](uint64_t l, const std::string& name) {
        log.push_back("rename " + n(l) + " " + name);
        if(applyEdits)
          set().layerAt(l)->name = name;
      });
      p.onSetLayerBlend.connect([this, n](uint64_t l, uint8_t c, const Paint::Layer::Channel& b, bool final) {
        log.push_back("blend " + n(l) + " " + n(c) + " " + n(uint8_t(b.blend)) + " " + std::to_string(b.opacity) + " " +
                      n(final));
      });
      p.onAddSmartMask.connect([this, n](uint64_t l, const ProjectItem& item) {
        log.push_back("smartMask " + n(l) + " " + item.reference());
      });
      p.onSetLayerState.connect([this, n](uint64_t l, bool visible, bool collapsed) {
        log.push_back("state " + n(l) + " visible=" + n(visible) + " collapsed=" + n(collapsed));
        if(applyEdits) {
          set().layerAt(l)->hidden = visible ? 0 : 1;
          if(auto* f = set().layerAt(l)->folder())
            f->collapsed = collapsed;
        }
      });
      p.onDeleteEffect.connect([this](const Paint::EffectAddress& a) { log.push_back("effectDelete " + text(a)); });
      p.onMoveEffectUp.connect([this](const Paint::EffectAddress& a) { log.push_back("effectUp " + text(a)); });
      p.onMoveEffectDown.connect([this](const Paint::EffectAddress& a) { log.push_back("effectDown " + text(a)); });
      p.onSelectionChanged.connect([this] { log.push_back("selection"); });
    }
};

}
