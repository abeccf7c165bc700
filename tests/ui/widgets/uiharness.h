#pragma once

// Widgets driven headless: an application on a manual clock with the plain style, a window
// without a surface and a driver for its input. For behaviour that needs no pictures.

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/window.h"

#include <string>
#include <utility>
#include <vector>

namespace ZorvaTest {

struct UiHarness {
    Tempest::ManualClock clock;
    Tempest::Application app{&clock};
    Tempest::Window      window{400, 300};
    Tempest::InputDriver input{window, &clock};

    template <class T>
    T& place(T* w, Tempest::Rect r) {
      auto& placed = window.addWidget(w);
      placed.setGeometry(r);
      return placed;
    }
};

// What a value signal with a final flag reported, in order.
using Reports = std::vector<std::pair<double, bool>>;

}
