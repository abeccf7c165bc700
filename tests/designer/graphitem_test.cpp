/*
 * Checks how a graph document moves between a file on disk and its project item. Each test sets up
 * a project holding one file, hands the file's text to the item through deliverGraph, then calls
 * saveSafe and reads the file again. One starts from damaged JSON and the other from a valid
 * graph.
 */
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/commands.h"
#include "designer/nodegraph.h"
#include "platform/core/iodevice.h"
#include "tests/app/itemfixture.h"
#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace Designer;

std::string fileText(const std::filesystem::path& p) {
  std::ifstream     f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the loader delivers for a graph file.
void deliverGraph(const ProjectItem& item, const std::string& text) {
  Tempest::MemReader dev(text);
  ItemContent        result;
  result.graph         = ContentPtr<NodeGraph>::make(dev);
  ItemStorage& storage = item.storageRef();
  storage.applyGraph(std::move(result), storage.lastWriteTime());
}

TEST(GraphItem, AnUnreadableFileIsNotSavedOverUntilTheUserEditsTheGraph) {
  const ItemFixture::TestProject project({}, {{"nodes/m.nmsk", "{\"nodes\": [ damaged"}});
  const ProjectItem              item = project.item("nodes/m.nmsk");
  ASSERT_NE(item, ProjectItem());
  deliverGraph(item, fileText(project.path("nodes/m.nmsk")));

  // Broken JSON loads as a default graph, so a save here would replace the user's text with an
  // empty material.
  EXPECT_FALSE(item.saveSafe());
  EXPECT_EQ(fileText(project.path("nodes/m.nmsk")), "{\"nodes\": [ damaged");

  Action::UndoStack<NodeGraph> stack;
  // Pushing a command inside a write visit counts as the user's edit, after which the same
  // saveSafe call succeeds.
  const int32_t                visited = item.visit<NodeGraph>(
      [&](NodeGraph& g) { stack.push(g, std::make_unique<CmdGraphdisplayName>("Repaired"), true); },
      ProjectItem::Write);
  ASSERT_EQ(visited, ProjectItem::Visited);
  EXPECT_EQ(item.displayName(), "Repaired");
  EXPECT_TRUE(item.saveSafe());
  EXPECT_NE(fileText(project.path("nodes/m.nmsk")).find("\"name\":\"Repaired\""), std::string::npos);
}

TEST(GraphItem, ReadableGraphsSaveThroughTheirItem) {
  const ItemFixture::TestProject project(
      {}, {{"nodes/a.nmat", R"({"display": {"name": "Shown"}, "nodes": [{"type": "vec1"}]})"}});
  const ProjectItem item = project.item("nodes/a.nmat");
  deliverGraph(item, fileText(project.path("nodes/a.nmat")));
  EXPECT_EQ(item.displayName(), "Shown");
  EXPECT_TRUE(item.saveSafe());
  const std::string  saved = fileText(project.path("nodes/a.nmat"));
  // The saved text is parsed again rather than compared, since its layout and keys may differ from
  // the input.
  Tempest::MemReader dev(saved);
  NodeGraph          back(dev);
  ASSERT_EQ(back.nodes.size(), 1u);
  EXPECT_EQ(back.nodes[0]->kind(), NodeKind::Vec1);
}

}
