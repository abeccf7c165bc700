/*
 * Puts a node editor on a graph with one function call and checks when its window wants another
 * frame. The fixture installs the font metrics, delivers an empty graph to the material item,
 * shows it in the editor and then adds the call node by hand. The test alternates paints with
 * workspace signals: a paint must not request a further frame, while a delivery must, until the
 * function's storage carries a negative status. Asking for the repaint request also takes it, so
 * each check starts from a cleared one.
 */
#include "editors/nodes/nodeeditor.h"
#include "graphfixture.h"

#include "app/workspace.h"
#include "designer/fontnodemetrics.h"
#include "designer/funcnode.h"
#include "tests/ui/widgets/widgetfixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A graph calling a function whose file never finishes loading here (the workspace has no
// workers): the editor must not ask for a frame after every frame.
class GraphRefresh : public ZorvaTest::WidgetTest {
  protected:
    void SetUp() override {
      WidgetTest::SetUp();
      // A skip in the base SetUp returns only from that function, so it has to be tested here
      // before the resources are used.
      if(IsSkipped())
        return;
      metrics = std::make_unique<FontNodeMetrics>(res->font);
      Designer::NodeMetrics::install(metrics.get());
      project = std::make_unique<ItemFixture::TestProject>(
          std::initializer_list<const char*>{},
          std::initializer_list<std::pair<const char*, const char*>>{{"nodes/m.nmat", "{}"}, {"nodes/f.nfn", "{}"}});
      item     = project->item("nodes/m.nmat");
      function = project->item("nodes/f.nfn");
      NodesTest::deliverGraph(item, "{}");
      window = std::make_unique<Tempest::Window>(800, 600);
      editor = &window->addWidget(new NodeEditor());
      editor->setGeometry(0, 0, 800, 600);
      editor->setGraph(item, nullptr);
      auto call = std::make_unique<Designer::FuncNode>(function);
      editor->graph()->addNode(std::move(call));
    }
    void TearDown() override {
      // The window goes before the project because its editor shows an item of that project. After
      // a skipped SetUp both pointers are null and the resets do nothing.
      window.reset();
      project.reset();
      Designer::NodeMetrics::install(nullptr);
      WidgetTest::TearDown();
    }

    // Paints a frame; whether the editor asked for another one.
    bool paintAsksForMore() {
      // Drops a request left from earlier, so that the result speaks of this paint alone.
      window->takeRepaintRequest();
      Tempest::VectorImage image;
      window->dispatchPaintEvent(image, *atlas);
      return window->takeRepaintRequest();
    }

    std::unique_ptr<FontNodeMetrics>          metrics;
    std::unique_ptr<ItemFixture::TestProject> project;
    ProjectItem                               item, function;
    std::unique_ptr<Tempest::Window>          window;
    NodeEditor*                               editor = nullptr;
};

TEST_F(GraphRefresh, AFailedRefreshWaitsForTheNextDeliveryAndStopsOnceTheSourceFailed) {
  // Taken after the call node was added, so only a change made by the paints could move it.
  const int32_t rev = item.storageRef().revision();
  EXPECT_FALSE(paintAsksForMore());
  EXPECT_FALSE(paintAsksForMore());
  EXPECT_EQ(item.storageRef().revision(), rev) << "the refresh is no edit";

  Workspace::instance()->onResultsDelivered();
  EXPECT_TRUE(window->takeRepaintRequest());
  Workspace::instance()->onAssetsLoaded();
  EXPECT_TRUE(window->takeRepaintRequest());

  function.storageRef().setStatus(-1);
  EXPECT_FALSE(paintAsksForMore());
  Workspace::instance()->onResultsDelivered();
  EXPECT_FALSE(window->takeRepaintRequest());
}

}
