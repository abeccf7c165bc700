#pragma once

// A node-graph item outside any project, holding a graph and its program as if the loader and
// the compiler had delivered them, so that visits find the program fresh.

#include "app/foundation/contentptr.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "designer/materialbytecode.h"
#include "designer/nodegraph.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ZorvaBench {

class DeliveredGraphItem {
  public:
    // `name` gives the file name and so the item's kind (".nmat", ".nfn", ...).
    DeliveredGraphItem(const std::string& name, Designer::MaterialBytecode&& bc) {
      const auto dir = std::filesystem::temp_directory_path() / ("zorva-bench-" + std::to_string(::getpid()));
      std::filesystem::create_directories(dir);
      path = dir / name;
      std::ofstream(path) << "{}";
      item           = ProjectItem(std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>(), path), 0, 0);
      ItemStorage& s = item.storageRef();
      ItemContent  graph;
      graph.graph            = ContentPtr<Designer::NodeGraph>::make();
      graph.graph->arguments = bc.arguments;
      s.applyGraph(std::move(graph), s.lastWriteTime());
      ItemContent code;
      code.bytecode = ContentPtr<Designer::MaterialBytecode>::make(std::move(bc));
      s.applyBytecode(std::move(code), s.revision());
    }
    DeliveredGraphItem(const DeliveredGraphItem&)            = delete;
    DeliveredGraphItem& operator=(const DeliveredGraphItem&) = delete;
    ~DeliveredGraphItem() {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }

    ProjectItem           item;
    std::filesystem::path path;
};

}
