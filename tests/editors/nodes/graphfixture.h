#pragma once

// A node graph item of a small project, loaded as the loader delivers it, with the fixed node
// metrics of the designer tests; and the node editor bound to it in an 800 x 600 headless window.

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/commands.h"
#include "designer/nodegraph.h"
#include "designer/nodemetrics.h"
#include "editors/nodes/nodeeditor.h"
#include "platform/core/iodevice.h"
#include "tests/app/itemfixture.h"
#include "tests/designer/fixtures.h"
#include "tests/ui/widgets/headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace NodesTest {

inline std::string fileText(const std::filesystem::path& p) {
  std::ifstream     f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the loader delivers for a graph file.
inline void deliverGraph(const ProjectItem& item, const std::string& text) {
  Tempest::MemReader dev(text);
  ItemContent        result;
  result.graph         = ContentPtr<Designer::NodeGraph>::make(dev);
  ItemStorage& storage = item.storageRef();
  storage.applyGraph(std::move(result), storage.lastWriteTime());
}

// Metrics installed for as long as the object lives.
struct InstalledMetrics {
    DesignerTest::FixedMetrics metrics;
    InstalledMetrics() { Designer::NodeMetrics::install(&metrics); }
    ~InstalledMetrics() { Designer::NodeMetrics::install(nullptr); }
};

class EditorFixture : public ::testing::Test {
  protected:
    // The widget point over a graph point at pan (0, 0) and zoom 1.
    static Tempest::Point at(const Designer::Point& g) { return Tempest::Point{g.x + 400, g.y + 300}; }
    static Tempest::Point at(int x, int y) { return at(Designer::Point{x, y}); }

    void SetUp() override {
      item = project.item("nodes/m.nmat");
      ASSERT_NE(item, ProjectItem());
      deliverGraph(item, "{}");
      editor = &ui.place(new NodeEditor(), 0, 0, 800, 600);
      editor->setGraph(item, nullptr);
      ASSERT_NE(editor->graph(), nullptr);
      // Each test places what it needs.
      graph().nodes.clear();
      graph().connections.clear();
      editor->graphChanged.connect([this] { ++graphChanges; });
      editor->selectionChanged.connect([this] { ++selectionChanges; });
    }

    Designer::NodeGraph& graph() const { return *editor->graph(); }

    // A node of that kind added to the graph directly (no history) with its centre at (x, y).
    template <class T = Designer::Node>
    T& addNode(Designer::NodeKind kind, int x, int y) {
      auto n = Designer::Node::createByKind(kind);
      n->x   = x;
      n->y   = y;
      T& ref = dynamic_cast<T&>(*n);
      graph().addNode(std::move(n));
      return ref;
    }

    Designer::Frame& addFrame(int x, int y, int w, int h) {
      Designer::Frame f;
      f.name = "F";
      f.x = x, f.y = y, f.w = w, f.h = h;
      graph().frames.push_back(f);
      return graph().frames.back();
    }

    // Pushes made through the editor since the item was bound.
    int32_t revision() const { return item.storageRef().revision(); }

    InstalledMetrics         metrics;
    ZorvaTest::Headless      ui;
    ItemFixture::TestProject project{{}, {{"nodes/m.nmat", "{}"}}};
    ProjectItem              item;
    NodeEditor*              editor           = nullptr;
    int                      graphChanges     = 0;
    int                      selectionChanges = 0;
};

}
