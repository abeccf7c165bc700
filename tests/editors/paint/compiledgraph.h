#pragma once

// A node graph item made to look compiled, so that panels show editors for its arguments
// without a compiler worker.

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"
#include "designer/type.h"

#include <string>
#include <vector>

namespace ZorvaTest {

// Gives a graph item these compiled arguments; again for a recompiled graph.
inline void compileNamedArguments(const ProjectItem& graph, std::vector<Designer::Argument> arguments) {
  ItemContent g;
  g.graph = ContentPtr<Designer::NodeGraph>::make();
  // The graph is taken once per file time; a recompile keeps it.
  graph.storageRef().applyGraph(std::move(g), graph.storageRef().lastWriteTime());
  ItemContent r;
  r.bytecode            = ContentPtr<Designer::MaterialBytecode>::make();
  r.bytecode->arguments = std::move(arguments);
  graph.storageRef().applyBytecode(std::move(r), graph.storageRef().revision());
}

// Compiled arguments of the given types (ids 1, 2, ..., names "a0", "a1", ...).
inline void compileArguments(const ProjectItem& graph, const std::vector<const Designer::Type*>& types) {
  std::vector<Designer::Argument> arguments(types.size());
  for(size_t i = 0; i < types.size(); ++i) {
    arguments[i].type   = types[i];
    arguments[i].name   = "a" + std::to_string(i);
    arguments[i].uniqId = uint32_t(i + 1);
  }
  compileNamedArguments(graph, std::move(arguments));
}

}
