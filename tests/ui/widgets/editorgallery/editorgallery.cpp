// editor-gallery: the value and parameter editors in a real window, in the application's look,
// for looking at them and for the end-to-end test that drives the colour chooser with xdotool.
// Not the product. It prints one line per event on stdout: the frames it presents, the chooser
// opening (with the window positions of its square and its buttons) and every colour the colour
// row takes; it exits 0 when its window is closed.
//
//   ZORVA_VULKAN_VALIDATION=1 loads the Vulkan validation layer.

#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/ui/button.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/panel.h"
#include "platform/ui/systemapi.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/window.h"
#include "platform/window/sdlwindow.h"
#include "tests/ui/widgets/installedlook.h"
#include "tests/ui/widgets/samplerows.h"
#include "tests/windowprogram.h"
#include "ui/widgets/colorchooserdialog.h"
#include "ui/widgets/colorselection.h"
#include "ui/widgets/parameterwidget.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace Tempest;
using WindowProgram::say;

namespace {

std::string colorText(const Vec4& c) {
  char text[128];
  std::snprintf(text, sizeof(text), "%.3f,%.3f,%.3f,%.3f", double(c.x), double(c.y), double(c.z), double(c.w));
  return text;
}

std::string rectText(const Widget& w) {
  const Point p = w.mapToRoot(Point{});
  return "x=" + std::to_string(p.x) + " y=" + std::to_string(p.y) + " w=" + std::to_string(w.w()) +
         " h=" + std::to_string(w.h());
}

class EditorGallery : public Window {
  public:
    EditorGallery(Device& device, std::unique_ptr<SdlWindow> native) : Window(device, std::move(native)) {
      auto& back = addWidget(new Panel());
      back.setGeometry(0, 0, 4000, 4000);

      auto& row = back.addWidget(new ColorSelection("Base colour"));
      row.setGeometry(16, 16, 320, 27);
      row.setColor(Vec4{0.2f, 0.4f, 0.8f, 1});
      row.onColorChanged.connect([](const Vec4& c) { say("color-selection color=" + colorText(c)); });
      say("color-selection " + rectText(row.chooserButton()));

      auto& rows = back.addWidget(new Widget());
      rows.setLayout(Vertical);
      rows.setMargins(0);
      rows.setGeometry(16, 56, 600, 570);
      for(ParameterWidget* w : ZorvaTest::addSampleParameterRows(rows))
        w->onChanged.connect([](uint64_t i, const Variant&, bool final) {
          say("parameter id=" + std::to_string(i) + (final ? " final" : ""));
        });

      // The chooser runs in a modal loop of its own: once it is shown, say where its parts are.
      SystemApi::onModalLoopStarted().connect([this](ModalLoop&) {
        Application::post([this] {
          if(overlaysCount() == 0)
            return;
          auto* dlg = dynamic_cast<ColorChooserDialog*>(&overlay(overlaysCount() - 1).widget(0));
          if(dlg == nullptr)
            return;
          say("chooser opened square " + rectText(dlg->colorQuad()));
          say("chooser ok " + rectText(dlg->okButton()));
          dlg->onColorChanged.connect([](const Vec4& c) { say("chooser color=" + colorText(c)); });
        });
      });
    }

    void renderFrame() override {
      const uint64_t before = presenter()->framesPresented();
      Window::renderFrame();
      if(presenter()->framesPresented() != before)
        say("frame presented n=" + std::to_string(presenter()->framesPresented()));
    }
};

}

int main() {
  return WindowProgram::run("editor-gallery", [](Application& app, VulkanApi& api) {
    Device    device(api);
    Resources resources(device, installedResources());
    installLook(resources);
    int code = 0;
    {
      auto           native = SdlWindow::create(NativeWindow::Normal, "editor-gallery", 720, 640);
      const uint64_t handle = native->nativeHandle();
      EditorGallery  window(device, std::move(native));
      say("window handle=" + std::to_string(handle));
      code = app.exec();
      device.waitIdle();
    }
    // The style draws with the resources: it goes before them.
    Application::setStyle(nullptr);
    return code;
  });
}
