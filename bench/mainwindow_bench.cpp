// One full repaint of the main window: its widget tree (20 editor tabs, the top bar and the three
// docks showing their tool windows) painted into the display list, then rasterised into a
// 1600 x 900 target on the GPU, waiting for the result. The reference is a memcpy of the window's
// pixels (1600 x 900 x 4 bytes) in the same iteration; the counter x_memcpy is the repaint time
// over it.

#include "bench/gfxbench.h"
#include "bench/programheap.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "app/workspace.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/gfx/commandbuffer.h"
#include "platform/gfx/fence.h"
#include "platform/ui/label.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"
#include "ui/widgets/uistyle.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/main/mainwindow.h"
#include "ui/window/main/rootview.h"
#include "ui/window/toolwindow.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace Tempest;
namespace fs = std::filesystem;

constexpr int Width = 1600, Height = 900, Tabs = 20;

// Draws each frame into an off-screen target and waits for it.
class OffscreenFrames : public FrameBackend {
  public:
    OffscreenFrames(Device& dev, TextureAtlas& atlas)
      : dev(dev), atlas(atlas), target(dev.attachment(TextureFormat::RGBA8, Width, Height)), mesh(dev),
        cmd(dev.commandBuffer()), done(dev.fence()) {}

    bool     framesDone() override { return done.isComplete(); }
    uint32_t acquireImage() override { return 0; }
    void     paintTree(Window& window) override { window.dispatchPaintEvent(image, atlas); }
    bool     drawAndPresent(uint32_t, uint32_t) override {
      {
            auto enc = cmd.startEncoding(dev);
            enc.setFramebuffer({ColorTarget(target, ClearColor{0.f, 0.f, 0.f, 0.f})});
            mesh.update(image);
            mesh.draw(enc);
      }
      dev.submit(cmd, done);
      done.wait();
      return true;
    }
    bool presentPending() const override { return false; }
    bool finishPresent(bool) override { return true; }
    bool gpuIdle() override { return dev.isIdle(); }
    // Each frame is waited for as it is drawn: the next turn may come at once.
    void wakeWhenFramesDone() override { Application::wake(); }
    void wakeWhenGpuIdle(uint64_t) override { Application::wake(); }
    void releaseSpareMemory() override { dev.releaseSpareStaging(); }
    void resetSwapchain() override {}
    bool hasImages() const override { return true; }

  private:
    Device&           dev;
    TextureAtlas&     atlas;
    Attachment        target;
    VectorImage       image;
    VectorImage::Mesh mesh;
    CommandBuffer     cmd;
    Fence             done;
};

fs::path tempFolder() {
  const fs::path dir = fs::temp_directory_path() / ("zorva-window-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "std");
  fs::create_directories(dir / "P");
  std::ofstream(dir / "std" / "std.rpro") << "{}";
  std::ofstream(dir / "P" / "P.rpro") << R"({"files":[]})";
  for(int i = 0; i < Tabs; ++i)
    std::ofstream(dir / "P" / ("notes" + std::to_string(i) + ".txt")) << "Line one of " << i << "\nLine two\n";
  return dir;
}

void windowRepaint(benchmark::State& st) {
  const fs::path dir = tempFolder();
  {
    Application      app;
    Resources::Setup setup;
    setup.dataDir         = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;
    setup.environmentPath = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultEnvironmentPath;
    Resources res(ZorvaBench::device(), setup);
    Application::setStyle(new UiStyle());
    Application::setFont(res.font);
    Settings  settings(dir / "settings.json");
    Workspace ws(dir / "std" / "std.rpro", nullptr);
    ws.openProject(dir / "P" / "P.rpro");

    auto*       frames = new OffscreenFrames(ZorvaBench::device(), res.atlas);
    MainWindow  window(Width, Height, std::unique_ptr<FrameBackend>(frames), WindowLook::from(res));
    EditorArea& area = window.rootView().editorArea();
    for(int i = 0; i < Tabs; ++i) {
      const ProjectItem item = ws.resolveReference("P:notes" + std::to_string(i) + ".txt");
      ItemContent       text;
      text.text = "Line one\nLine two\n";
      item.storageRef().applyText(std::move(text), item.storageRef().lastWriteTime());
      area.openItem(item);
    }
    for(int i = 0; i < 5; ++i)
      Application::processEvents();
    // Every tool window shows a panel, so that the three docks are drawn.
    for(uint8_t k = 0; k < ToolWindow::KindCount; ++k)
      area.toolWindow(k).addWidget(new Label(ToolWindow::titleOf(k)));
    area.setCurrentTab(0);
    window.resize(Width, Height);

    ZorvaBench::RatioTimer timer(st, size_t(Width) * Height * 4);
    for(auto _ : st) {
      timer.run([&] {
        window.update();
        frames->paintTree(window);
        frames->drawAndPresent(0, 0);
      });
    }
  }
  fs::remove_all(dir);
}

}

BENCHMARK(windowRepaint)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();
