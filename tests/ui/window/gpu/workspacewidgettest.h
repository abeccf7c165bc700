#pragma once

// Windows of the application on the test device over a real workspace: the settings in the
// test folder and the standard library "std" (empty), with workers that only count what is
// posted to them.

#include "tests/app/countingworkers.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "app/settings.h"
#include "app/workspace.h"

#include <memory>

namespace ZorvaTest {

struct WorkspaceWidgetTest : WidgetTest {
    std::unique_ptr<Settings>  settings;
    std::unique_ptr<Workspace> ws;

    void SetUp() override {
      WidgetTest::SetUp();
      if(IsSkipped())
        return;
      settings = std::make_unique<Settings>(dir / "settings.json");
      dir.write("std/std.rpro", "{}");
      ws = std::make_unique<Workspace>(dir / "std/std.rpro", std::make_unique<CountingWorkers>());
    }
    void TearDown() override {
      ws.reset();
      settings.reset();
      WidgetTest::TearDown();
    }
};

}
