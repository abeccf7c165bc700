// widget-kit-gallery: the widget kit in a real window, in the application's look, for looking at
// it and for the end-to-end test that drives it with xdotool. Not the product. It prints the
// edits of its float editors and every frame it presents on stdout, one line each, and at the
// end the count of validation messages; it exits 0 when its window is closed.
//
//   ZORVA_VULKAN_VALIDATION=1 widget-kit-gallery  (with the Vulkan validation layer)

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
#include "tests/windowprogram.h"
#include "ui/widgets/enumwidget.h"
#include "ui/widgets/floatwidget.h"
#include "ui/widgets/iconbutton.h"
#include "ui/widgets/uistyle.h"
#include "ui/widgets/widgetheader.h"

#include <charconv>
#include <memory>
#include <string>

using namespace Tempest;

namespace {

using WindowProgram::binDir;
using WindowProgram::say;

std::string number(float v) {
  char       buf[32];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

class KitGallery : public Window {
  public:
    KitGallery(Device& device, std::unique_ptr<SdlWindow> native) : Window(device, std::move(native)) {
      auto& back = addWidget(new Panel());
      back.setGeometry(0, 0, 4000, 4000);
      back.addWidget(new Label("Widget kit")).setGeometry(16, 8, 300, 27);

      auto& header = back.addWidget(new WidgetHeader());
      header.setText("Brush");
      header.setColor(Vec4{0.9f, 0.35f, 0.07f, 1.f});
      header.setGeometry(16, 40, 400, 27);
      header.onClick.connect([&header]() { say(std::string("header collapsed=") + (header.isCollapsed() ? "1" : "0")); });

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
    }

    void renderFrame() override {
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
};

}

int main() {
  return WindowProgram::run("widget-kit-gallery", [](Application& app, VulkanApi& api) {
    Device           device(api);
    Resources::Setup setup;
    setup.dataDir         = binDir() + "/" + Resources::DefaultDataDir;
    setup.environmentPath = binDir() + "/" + Resources::DefaultEnvironmentPath;
    Resources resources(device, setup);
    Application::setStyle(new UiStyle());
    Application::setFont(resources.font);

    auto           native = SdlWindow::create(NativeWindow::Normal, "widget-kit-gallery", 640, 320);
    const uint64_t handle = native->nativeHandle();
    // The window goes before the resources its style draws with.
    KitGallery window(device, std::move(native));
    say("window handle=" + std::to_string(handle));
    const int code = app.exec();
    device.waitIdle();
    return code;
  });
}
