#pragma once

// A GPU test with a real SDL window of 320 x 200 on a private X server of its own.

#include "tests/platform/gfx/gpufixture.h"
#include "tests/privatedisplay.h"

#include "platform/window/sdlwindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace ZorvaTest {

class SdlWindowFixture : public GpuTest {
  protected:
    void SetUp() override {
      for(const char* tool : {"Xvfb"})
        if(!onPath(tool))
          SKIP_OR_FAIL_IN_CI(std::string(tool) + " is not installed");
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      display = std::make_unique<PrivateDisplay>();
      ASSERT_FALSE(display->name.empty()) << "Xvfb did not start";
      ::setenv("DISPLAY", display->name.c_str(), 1);
      native = Tempest::SdlWindow::create(Tempest::NativeWindow::Normal, "test window", 320, 200);
    }

    void TearDown() override {
      native.reset();
      GpuTest::TearDown();
    }

    // Reads SDL's events until `done` holds or 10 s pass.
    static bool pumpUntil(Tempest::NativeWindow& w, const std::function<bool()>& done) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while(!done()) {
        if(std::chrono::steady_clock::now() > end)
          return false;
        w.processInput();
        SDL_Delay(5);
      }
      return true;
    }

    ~SdlWindowFixture() override { display.reset(); }

    std::unique_ptr<PrivateDisplay>     display;
    std::unique_ptr<Tempest::SdlWindow> native;
};

}
