#pragma once

#include "app/foundation/projectitem.h"
#include "designer/node.h"

namespace Designer {

// A node that refers to a file of a project: an image or a called graph.
class FileNode : public Node {
  public:
    ProjectItem item;

    bool usesFile(const ProjectItem& other) const override { return item == other; }

  protected:
    FileNode() = default;
    explicit FileNode(const ProjectItem& item) : item(item) {}
};

}
