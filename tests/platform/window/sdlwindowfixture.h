/*
 * SetUp starts the server and points DISPLAY at it before creating the window, which tests then
 * drive through pumpUntil. TearDown destroys the window before the GPU base is torn down, and the
 * server ends last, in the destructor.
 */
#pragma once

// A GPU test with a real SDL window of 320 x 200 on a private X server of its own.

#include "tests/eventually.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/privatedisplay.h"

#include "platform/window/sdlwindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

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
      // A skip in the base only returns from its own SetUp, so it is checked here before a server
      // is started.
      if(IsSkipped())
        return;
      display = std::make_unique<PrivateDisplay>();
      ASSERT_FALSE(display->name.empty()) << display->problem;
      ::setenv("DISPLAY", display->name.c_str(), 1);
      native = Tempest::SdlWindow::create(Tempest::NativeWindow::Normal, "test window", 320, 200);
    }

    void TearDown() override {
      native.reset();
      GpuTest::TearDown();
    }

    // Reads SDL's events until `done` holds.
    static bool pumpUntil(Tempest::NativeWindow& w, const std::function<bool()>& done) {
      return TestEnv::eventually([&] {
        // Tested first, so a condition that already holds reads no events.
        if(done())
          return true;
        w.processInput();
        return done();
      });
    }

    ~SdlWindowFixture() override { display.reset(); }

    std::unique_ptr<PrivateDisplay>     display;
    std::unique_ptr<Tempest::SdlWindow> native;
};

}
