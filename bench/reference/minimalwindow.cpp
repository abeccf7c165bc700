// The reference of the start-up and memory figures: the least a program of this kind does
// before its window shows something. It creates the same Vulkan device the application
// chooses, opens a native window, presents one cleared frame, says so on stdout
// ("first frame presented") and then idles until SIGTERM or SIGINT.
#include "platform/gfx/device.h"
#include "platform/gfx/swapchain.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/window/sdlwindow.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);

  Tempest::VulkanApi api;
  const auto         chosen = api.chooseDevice();
  Tempest::Device    device(api, chosen ? chosen->name : nullptr);
  auto               window = Tempest::SdlWindow::create(Tempest::NativeWindow::Normal, "Zorva Materials");
  {
    Tempest::Swapchain chain(device, *window);
    auto               cmd   = device.commandBuffer();
    auto               fence = device.fence();
    const uint32_t     image = chain.currentImage();
    {
      auto enc = cmd.startEncoding(device);
      enc.setFramebuffer({Tempest::ColorTarget(chain.image(image), Tempest::ClearColor{0.1f, 0.1f, 0.1f, 1.f})});
    }
    device.submit(cmd, fence);
    device.present(chain);
    std::printf("first frame presented\n");
    std::fflush(stdout);
    fence.wait();

    int sig = 0;
    sigwait(&stop, &sig);
    device.waitIdle();
  }
  return 0;
}
