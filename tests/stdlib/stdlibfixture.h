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

#include <algorithm>
#include <filesystem>

namespace StdLibTest {

// The blend of a new mask value s over the mask so far d, as the table of blend modes gives it,
// mixed in by the opacity and clamped: what "nodes/blend.nmat" computes.
inline float blendedMask(int mode, float s, float d, float opacity) {
  float b = s;
  switch(mode) {
  case 4:
    b = d + 2.f * (s - 0.5f);
    break;
  case 5:
    b = std::max(d, s);
    break;
  case 6:
    b = std::min(d, s);
    break;
  case 8:
    b = d >= 0.5f ? 1.f - (1.f - 2.f * (d - 0.5f)) * (1.f - s) : 2.f * s * d;
    break;
  case 9:
    b = 1.f - (1.f - d) * (1.f - s);
    break;
  }
  return std::clamp(d + (b - d) * opacity, 0.f, 1.f);
}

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
