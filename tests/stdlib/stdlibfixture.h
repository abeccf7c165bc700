#pragma once

// The standard library as the build installs it, and its graphs delivered to their items as
// the loader and the compiler worker would.

#include "app/foundation/contentptr.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "platform/core/file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace StdLibTest {

inline const std::filesystem::path Installed = std::filesystem::path(ZORVA_BIN_DIR) / "stdlib";

// Loads the item's graph from its installed file and gives it the bytecode compiled for
// size x size; with `onePass` false the bytecode drops the fragment pipeline that calls run in
// place of the program. On the thread that made the workspace.
inline void deliverGraph(const ProjectItem& item, Tempest::Device& device, uint32_t size, bool onePass = true) {
  ItemStorage&   storage = item.storageRef();
  Tempest::RFile file(storage.path());
  ItemContent    g;
  g.graph = ContentPtr<Designer::NodeGraph>::make(file);
  ASSERT_TRUE(storage.applyGraph(std::move(g), storage.lastWriteTime()));
  int32_t     status = -1;
  ItemContent r;
  r.bytecode = ContentPtr<Designer::MaterialBytecode>::make(
    Designer::NodeGraphCompiler::compile(*item.content<Designer::NodeGraph>(), {size, size, 8}, status, &device));
  ASSERT_EQ(status, Designer::NodeGraphCompiler::Compiled);
  if(!onePass)
    r.bytecode->pipeline.reset();
  storage.applyBytecode(std::move(r), storage.revision());
}

}
