// ui-gallery: the standard widgets in a real window, for looking at them and for the end-to-end
// tests that drive them with xdotool. Not the product. It prints every event it receives and
// every frame it presents on stdout, one line each, and at the end the count of validation
// messages; it exits 0 when its window is closed.
//
//   ui-gallery [--exit-after-ms N]
//   ZORVA_VULKAN_VALIDATION=1 loads the Vulkan validation layer.

#include "app/shellservices.h"
#include "platform/core/application.h"
#include "platform/core/timer.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/image/pixmap.h"
#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/font.h"
#include "platform/ui/framepresenter.h"
#include "platform/ui/label.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/panel.h"
#include "platform/ui/style.h"
#include "platform/ui/window.h"
#include "platform/window/sdlwindow.h"
#include "tests/windowprogram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

using namespace Tempest;

namespace {

using WindowProgram::binDir;
using WindowProgram::say;

// The gallery's own icon: a disc on a transparent square, so it differs from the program's.
Pixmap galleryIcon() {
  Pixmap p(32, 32, Pixmap::Format::RGBA);
  auto*  d = static_cast<uint8_t*>(p.data());
  for(int y = 0; y < 32; ++y)
    for(int x = 0; x < 32; ++x) {
      // The centre lies between pixels 15 and 16, the middle of 0 to 31. Pixel (15, 15) is about
      // 0.7 away and opaque; the corner (0, 0) is about 21.9 away and transparent.
      const float r  = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
      uint8_t*    px = d + (size_t(y) * 32 + size_t(x)) * 4;
      px[0] = 230, px[1] = 90, px[2] = 18, px[3] = r < 14.f ? 255 : 0;
    }
  return p;
}

// Shown by exec() from the gallery's "Open dialog" button; its own button closes it, which ends
// that call.
class GalleryDialog : public Dialog {
  public:
    GalleryDialog() {
      resize(280, 100);
      setLayout(Vertical);
      addWidget(new Label("A modal dialog: Escape closes it"));
      auto& ok = addWidget(new Button("Close"));
      ok.onClick.connect([this]() { close(); });
    }
};

// The widgets report through say() from their own signals, so the output shows what a widget made
// of the input, next to the raw events traced in main.
class Gallery : public Window {
  public:
    Gallery(Device& device, std::unique_ptr<SdlWindow> native) : Window(device, std::move(native)) {
      auto& back = addWidget(new Panel());
      // Far larger than the window at its start, so the panel still fills it after a resize
      // without a layout. Its origin is the window's, so the positions of its children are window
      // positions too.
      back.setGeometry(0, 0, 4000, 4000);

      auto& title = back.addWidget(new Label("Standard widgets"));
      title.setGeometry(16, 12, 300, 22);

      auto& push = back.addWidget(new Button("Push"));
      push.setGeometry(16, 44, 120, 27);
      push.onClick.connect([]() { say("button clicked name=push"); });

      edit = &back.addWidget(new LineEdit());
      edit->setGeometry(16, 84, 240, 27);
      edit->onTextChanged.connect([](const std::string& t) { say("line-edit text=\"" + t + "\""); });

      auto& combo = back.addWidget(new ComboBox());
      combo.setItems({"UV projection", "Tri-Planar projection", "Planar projection"});
      combo.setGeometry(16, 124, 240, 27);
      combo.onSelectionChanged.connect([](size_t i) { say("combo-box index=" + std::to_string(i)); });

      auto& check = back.addWidget(new CheckBox("Normalized"));
      check.setGeometry(16, 164, check.sizeHint().w, 24);
      check.onStateChanged.connect([](bool on) { say(std::string("check-box checked=") + (on ? "1" : "0")); });

      auto& open = back.addWidget(new Button("Open dialog"));
      open.setGeometry(16, 200, 120, 27);
      open.onClick.connect([]() {
        say("dialog opened");
        // The dialog lives on the stack: exec() returns only once it is closed, so the line below
        // is printed after that and the dialog is destroyed as the handler ends.
        GalleryDialog dialog;
        dialog.exec();
        say("dialog closed");
      });
    }

    void renderFrame() override {
      // Both counters are read before the base renders, since it is the base call that may reset
      // the swapchain or present; a call that does neither prints nothing. A reset is printed
      // before the frame, so a reader learns the new size first.
      const uint64_t before = presenter()->framesPresented();
      const uint64_t resets = presenter()->swapchainResets();
      Window::renderFrame();
      if(presenter()->swapchainResets() != resets)
        say("swapchain reset w=" + std::to_string(presenter()->swapchain().w()) +
            " h=" + std::to_string(presenter()->swapchain().h()));
      if(presenter()->framesPresented() != before)
        say("frame presented n=" + std::to_string(presenter()->framesPresented()) + " w=" +
            std::to_string(presenter()->swapchain().w()) + " h=" + std::to_string(presenter()->swapchain().h()));
    }

  protected:
    void closeEvent(CloseEvent& e) override {
      say("close requested");
      e.ignore();
    }

  private:
    LineEdit* edit = nullptr;
};

}

int main(int argc, char** argv) {
  uint64_t exitAfterMs = 0;
  // Stopping one short of the end means the flag has a value after it; as the last argument it is
  // passed over. Text that is no number reads as 0, which, like no flag, starts no quit timer.
  for(int i = 1; i + 1 < argc; ++i)
    if(std::strcmp(argv[i], "--exit-after-ms") == 0)
      exitAfterMs = std::strtoull(argv[i + 1], nullptr, 10);

  return WindowProgram::run("ui-gallery", [&](Application& app, VulkanApi& api) {
    const std::string fonts = binDir() + "/data/font/";
    Application::setFont(Font(fonts + "Roboto-Light.ttf", fonts + "Roboto-Bold.ttf", fonts + "Roboto-LightItalic.ttf",
                              fonts + "Roboto-Italic.ttf"));
    // Declared before the window, which uses it, and so destroyed after it.
    Device device(api);
    auto   native = SdlWindow::create(NativeWindow::Normal, "ui-gallery", 640, 480);
    native->setEventTrace([](const std::string& line) { say("event " + line); });
    // Trace and handle are taken while native still owns the window; it is empty after the move
    // below.
    const uint64_t handle = native->nativeHandle();
    Gallery        window(device, std::move(native));
    setNativeTitle(handle, "Zorva UI gallery");
    setNativeIcon(handle, galleryIcon());
    say("window handle=" + std::to_string(handle));

    // Loop turns per second: a handful while idle, since the loop sleeps until something happens.
    Timer    idle;
    // The count is a running total, so each report prints the difference from the last reading:
    // 130 after 120 gives 10.
    uint64_t lastTurns = Application::turnCount();
    idle.timeout.connect([&]() {
      const uint64_t now = Application::turnCount();
      say("loop turns last-second=" + std::to_string(now - lastTurns));
      lastTurns = now;
    });
    idle.start(1000);
    Timer quit;
    quit.timeout.connect([]() { Application::exit(0); });
    if(exitAfterMs > 0)
      quit.start(exitAfterMs);

    const int code = app.exec();
    // Lets the GPU finish before the return destroys the window and then the device.
    device.waitIdle();
    return code;
  });
}
