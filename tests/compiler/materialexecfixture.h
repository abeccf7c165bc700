#pragma once

// A material executor on the test device, with graphs assembled from nodes and compiled for it,
// and the bake requests it posts.

#include "app/foundation/contentptr.h"
#include "app/foundation/itemcontent.h"
#include "compiler/materialexec.h"
#include "compiler/nodegraphcompiler.h"
#include "compiler/resultcache.h"
#include "designer/nodegraph.h"
#include "gpu/channelset.h"
#include "tests/app/itemfixture.h"
#include "tests/gpu/cpuimage.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ZorvaTest {

// A graph assembled node by node.
class GraphBuilder {
  public:
    GraphBuilder() { g.nodes.clear(); }

    template <class T, class... Args>
    T& add(Args&&... args) {
      g.nodes.push_back(std::make_unique<T>(std::forward<Args>(args)...));
      return static_cast<T&>(*g.nodes.back());
    }

    void connect(const Designer::Node& producer, uint64_t outSlot, const Designer::Node& consumer, uint64_t inSlot) {
      Designer::Connection c;
      c.producer = uint64_t(g.indexOf(&producer));
      c.prodSlot = outSlot;
      c.consumer = uint64_t(g.indexOf(&consumer));
      c.consSlot = inSlot;
      g.connections.push_back(c);
    }

    Designer::MaterialBytecode compile(uint32_t w, uint32_t h, Tempest::Device* device = nullptr) const {
      int32_t status = -1;
      auto    bc     = Designer::NodeGraphCompiler::compile(g, {w, h, 8}, status, device);
      EXPECT_EQ(status, Designer::NodeGraphCompiler::Compiled);
      return bc;
    }

    Designer::NodeGraph g;
};

struct BakeRequestRecord {
    ProjectItem item;
    uint64_t    set  = 0;
    uint64_t    tile = 0;
    uint8_t     kind = 0;
};

class GraphExecTest : public GpuExecTest {
  protected:
    void SetUp() override {
      GpuExecTest::SetUp();
      if(IsSkipped())
        return;
      cache = std::make_unique<ResultCache>();
      mexec = std::make_unique<MaterialExec>(
          *ctx, nullptr, [this](const ProjectItem& item, uint64_t set, uint64_t tile, uint8_t kind) {
            bakes.push_back({item, set, tile, kind});
          });
    }
    void TearDown() override {
      mexec.reset();
      cache.reset();
      GpuExecTest::TearDown();
    }

    // Runs the program into a fresh channel set of one entry with 8-bit RGBA channels.
    int32_t run(const Designer::MaterialBytecode& bc, uint32_t w, uint32_t h, const ExecTarget& target = {}) {
      out = ChannelSet(target.tile + 1, PixelFormat{int32_t(w), int32_t(h), 8, 4, false});
      return mexec->exec(bc, out, target, nullptr, 0);
    }

    // Channel c of the last run's tile as 32-bit floats (one-component results read (r, r, r, 1)).
    std::vector<GpuExec::Vec4> channel(size_t c, size_t tile = 0) {
      const RenderTarget& t = out[tile][c];
      RenderTarget        f(dev(), Tempest::TextureFormat::RGBA32F, t.w(), t.h());
      exec->copyTexture(f, t.texture());
      return readRgba32f(f.texture());
    }

    std::unique_ptr<ResultCache>   cache;
    std::unique_ptr<MaterialExec>  mexec;
    ChannelSet                     out;
    std::vector<BakeRequestRecord> bakes;
};

// The same with the items of a temporary project, to which the tests deliver documents and
// programs as the loader and the compiler worker would.
class ProjectGraphExecTest : public GraphExecTest {
  protected:
    ProjectItem item(const char* rel) const { return project.item(rel); }

    // The graph's document (its arguments are what callers see), then its compiled program.
    void deliver(const ProjectItem& it, const GraphBuilder& g, uint32_t size, bool withPipeline = false) {
      {
        ItemContent r;
        r.graph            = ContentPtr<Designer::NodeGraph>::make();
        r.graph->arguments = g.g.arguments;
        // Each delivery as of a newer file, so that it is applied and raises the revision.
        ASSERT_TRUE(it.storageRef().applyGraph(std::move(r), it.storageRef().lastWriteTime() + ++deliveries));
      }
      deliverBytecode(it, Designer::MaterialBytecode{});
      deliverBytecode(it, g.compile(size, size, withPipeline ? &dev() : nullptr));
    }
    void deliverBytecode(const ProjectItem& it, Designer::MaterialBytecode&& bc) {
      ItemContent r;
      r.bytecode = ContentPtr<Designer::MaterialBytecode>::make(std::move(bc));
      it.storageRef().applyBytecode(std::move(r), it.storageRef().revision());
    }
    void deliverImage(const ProjectItem& it, const Image& image) {
      ItemContent r;
      r.image = ContentPtr<Tempest::Texture2d>::make(rgba32f(image.w, image.h, image.px));
      ASSERT_TRUE(it.storageRef().applyImage(std::move(r), it.storageRef().lastWriteTime() + ++deliveries));
    }

    uint64_t                       deliveries = 0;
    const ItemFixture::TestProject project{"nodes/f.nfn", "nodes/g.nfn", "nodes/m.nmat", "img/a.png", "meshes/p.dmat"};
};

}
