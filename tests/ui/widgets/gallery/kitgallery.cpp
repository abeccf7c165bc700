// widget-kit-gallery: the widget kit in a real window, in the application's look, with a 3D mesh
// view of a generated sphere, for looking at it and for the end-to-end test that drives it with
// xdotool. Not the product. It prints the edits of its float editors, the mesh view's camera and
// renders, and every frame it presents on stdout, one line each, and at the end the count of
// validation messages; it exits 0 when its window is closed.
//
//   ZORVA_VULKAN_VALIDATION=1 widget-kit-gallery  (with the Vulkan validation layer)

#include "gpu/channelset.h"
#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/label.h"
#include "platform/ui/panel.h"
#include "platform/ui/window.h"
#include "platform/window/sdlwindow.h"
#include "tests/ui/widgets/installedlook.h"
#include "tests/ui/widgets/meshfixtures.h"
#include "tests/windowprogram.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/meshview.h"
#include "ui/widgets/widgetheader.h"

#include <charconv>
#include <memory>
#include <string>

using namespace Tempest;

namespace {

using WindowProgram::say;

std::string number(float v) {
  char       buf[32];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

// The mesh view, reporting its camera after every change.
class GalleryMeshView : public MeshView {
  protected:
    void onCameraChanged() override {
      const auto& r = sceneState().rotation();
      say("mesh-view rotation=" + number(r[0]) + "," + number(r[1]) + " zoom=" + number(zoom()));
    }
};

// A 4 x 4 target of one colour, for a channel of the sphere's material.
RenderTarget solid(Device& device, ClearColor c) {
  RenderTarget rt(device, TextureFormat::RGBA8, 4, 4);
  auto         cmd   = device.commandBuffer();
  auto         fence = device.fence();
  {
    auto enc = cmd.startEncoding(device);
    enc.setFramebuffer({ColorTarget(rt.attachment(), c)});
    enc.setFramebuffer({});
  }
  device.submit(cmd, fence);
  fence.wait();
  return rt;
}

// A generated sphere with an orange, half-rough material.
struct GallerySphere {
    explicit GallerySphere(Device& device)
      : mesh(ZorvaTest::makeMesh(device, {ZorvaTest::sphere(1.f, 32, 64)})), material(1, PixelFormat()) {
      material[0].set(0, solid(device, {0.9f, 0.45f, 0.15f, 1.f}));
      material[0].set(3, solid(device, {0.45f, 0.45f, 0.45f, 1.f}));
      sets = {&material};
    }
    Mesh                 mesh;
    ChannelSet           material;
    Scene3d::TextureSets sets;
};

class KitGallery : public Window {
  public:
    KitGallery(Device& device, std::unique_ptr<SdlWindow> native, GallerySphere& sphere)
      : Window(device, std::move(native)), device(device) {
      auto& back = addWidget(new Panel());
      back.setGeometry(0, 0, 4000, 4000);
      back.addWidget(new Label("Widget kit")).setGeometry(16, 8, 300, 27);

      auto& header = back.addWidget(new WidgetHeader());
      header.setText("Brush");
      header.setColor(Vec4{0.9f, 0.35f, 0.07f, 1.f});
      header.setGeometry(16, 40, 400, 27);
      header.onClick.connect(
          [&header]() { say(std::string("header collapsed=") + (header.isCollapsed() ? "1" : "0")); });

      addFloat(back, "opacity", "Opacity", 0, 1, true, 74);
      addFloat(back, "count", "Count", 0, 20, false, 108);

      auto& mode = back.addWidget(new EnumWidget("Blend"));
      mode.setItems({"Normal", "Multiply", "Screen"});
      mode.setGeometry(16, 142, 400, 27);
      mode.onSelectionChanged.connect([](size_t i) { say("enum index=" + std::to_string(i)); });

      auto& check = back.addWidget(new CheckBox("Symmetry"));
      check.setGeometry(16, 176, 160, 27);

      const Resources& res = *Resources::instance();
      int              x   = 16;
      for(const Icon* icon : {&res.add, &res.folder_open, &res.settings, &res.visibility_on, &res.delete_}) {
        back.addWidget(makeIconButton(*icon)).setGeometry(x, 210, 27, 27);
        x += 32;
      }

      meshView = &back.addWidget(new GalleryMeshView());
      meshView->setGeometry(440, 8, 300, 300);
      meshView->setMesh(&sphere.mesh);
      meshView->setTextureSets(&sphere.sets);
    }

    void renderFrame() override {
      // The 3D views render before the frame that shows them: here in a submission of their own,
      // once the frames in flight are done with their targets.
      if(View3d::anyDirty()) {
        device.waitIdle();
        auto cmd   = device.commandBuffer();
        auto fence = device.fence();
        {
          auto enc = cmd.startEncoding(device);
          View3d::renderDirtyViews(enc, 0);
        }
        device.submit(cmd, fence);
        fence.wait();
        meshView->update();
        say("mesh-view rendered");
      }
      const uint64_t before = presenter()->framesPresented();
      Window::renderFrame();
      if(presenter()->framesPresented() != before)
        say("frame presented n=" + std::to_string(presenter()->framesPresented()));
    }

  private:
    void addFloat(Widget& parent, const std::string& name, const char* caption, float lo, float hi, bool real, int y) {
      auto& f = parent.addWidget(new FloatWidget(caption));
      f.setFloatingPoint(real);
      f.setRange(lo, hi);
      f.setGeometry(16, y, 400, 27);
      f.onEdited.connect([name](float v, bool final) {
        say("float-widget name=" + name + " value=" + number(v) + " final=" + (final ? "1" : "0"));
      });
    }

    Device&          device;
    GalleryMeshView* meshView = nullptr;
};

}

int main() {
  return WindowProgram::run("widget-kit-gallery", [](Application& app, VulkanApi& api) {
    Device    device(api);
    Resources resources(device, installedResources());
    installLook(resources);

    GallerySphere sphere(device);

    auto           native = SdlWindow::create(NativeWindow::Normal, "widget-kit-gallery", 760, 320);
    const uint64_t handle = native->nativeHandle();
    // The window goes before the resources its style draws with, and the sphere it shows.
    KitGallery window(device, std::move(native), sphere);
    say("window handle=" + std::to_string(handle));
    const int code = app.exec();
    device.waitIdle();
    return code;
  });
}
