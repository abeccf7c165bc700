#pragma once

#include "app/itemcontent.h"
#include "app/itemstorage.h"
#include "app/projectitem.h"
#include "app/workspace.h"
#include "designer/nodegraph.h"
#include "tests/app/countingworkers.h"
#include "tests/app/tempdir.h"

#include <gtest/gtest.h>

#include <vector>
#include <memory>
#include <string>

// A workspace whose standard project "p" holds the files a test names, so that items
// written to JSON as references ("p:images/a.png") resolve again when read.
class ProjectFixture : public ::testing::Test {
  protected:
    // Files below the project folder that the next SetUp creates (empty files: only their
    // asset kind, from the extension, matters).
    virtual std::vector<std::string> files() const = 0;

    void SetUp() override {
      for(const std::string& rel : files())
        dir.write("p/" + rel);
      ws = std::make_unique<Workspace>(dir.project("p"), std::make_unique<CountingWorkers>());
    }
    void TearDown() override { ws.reset(); }

    // The item of a file created by SetUp.
    ProjectItem item(const std::string& rel) const {
      ProjectItem it = ws->resolveReference("p:" + rel);
      EXPECT_NE(it, ProjectItem()) << rel;
      return it;
    }

    // Makes `graph` the loaded document of a node-graph item.
    static void deliverGraph(const ProjectItem& it, ContentPtr<Designer::NodeGraph> graph) {
      ItemContent r;
      r.graph = std::move(graph);
      ASSERT_TRUE(it.storageRef().applyGraph(std::move(r), it.storageRef().lastWriteTime()));
    }

    TempDir                    dir;
    std::unique_ptr<Workspace> ws;
};
