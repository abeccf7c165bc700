// The reference of the start-up and memory figures: the least a program of this kind does
// before its window shows something. It creates the same Vulkan device the application
// chooses, opens a native window, presents one cleared frame, says so on stdout
// ("first frame presented") and then idles until SIGTERM or SIGINT, drawing the frame again
// whenever the window system shows or exposes the window: a frame presented before the window
// is mapped never reaches the screen.
#include "platform/gfx/device.h"
#include "platform/gfx/swapchain.h"
#include "platform/gfx/vulkanapi.h"
#include "platform/window/sdlwindow.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Clears the swapchain's image to dark grey and presents it, waiting for the queue if it must:
// nothing else would present it later.
void presentCleared(Tempest::Device& device, Tempest::Swapchain& chain, Tempest::Fence& fence) {
  auto cmd = device.commandBuffer();
  for(int attempt = 0;; ++attempt) {
    try {
      const uint32_t image = chain.currentImage();
      {
        auto enc = cmd.startEncoding(device);
        enc.setFramebuffer({Tempest::ColorTarget(chain.image(image), Tempest::ClearColor{0.1f, 0.1f, 0.1f, 1.f})});
      }
      device.submit(cmd, fence);
      device.present(chain, true);
      fence.wait();
      return;
    } catch(const Tempest::SwapchainSuboptimal&) {
      if(attempt > 0)
        throw;
      chain.reset();
    }
  }
}

bool showsOrExposes(const SDL_Event& e) {
  if(e.type != SDL_WINDOWEVENT)
    return false;
  switch(e.window.event) {
  case SDL_WINDOWEVENT_SHOWN:
  case SDL_WINDOWEVENT_EXPOSED:
  case SDL_WINDOWEVENT_SIZE_CHANGED:
  case SDL_WINDOWEVENT_RESTORED:
    return true;
  default:
    return false;
  }
}

}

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
    auto               fence = device.fence();
    presentCleared(device, chain, fence);
    std::printf("first frame presented\n");
    std::fflush(stdout);

    const timespec tick{0, 10 * 1000 * 1000};
    while(sigtimedwait(&stop, nullptr, &tick) < 0) {
      bool      redraw = false;
      SDL_Event e;
      while(SDL_PollEvent(&e) != 0)
        redraw = redraw || showsOrExposes(e);
      if(redraw)
        presentCleared(device, chain, fence);
    }
    device.waitIdle();
  }
  return 0;
}
