#pragma once

// Editors without a device: the headless harness with a window big enough for the dialogs, clicks
// through the real dispatcher, and scripts that run inside the next modal loops.

#include "uiharness.h"

#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ZorvaTest {

struct Headless : UiHarness {
    Headless() { window.resize(800, 600); }

    // Places w in the window at (x, y), with the given size or else its size hint (at least
    // 200 x 27).
    template <class T>
    T& place(T* w, int x = 0, int y = 0, int width = 0, int height = 0) {
      const Tempest::Size hint = w->sizeHint();
      return UiHarness::place(w, Tempest::Rect{x, y, width > 0 ? width : std::max(hint.w, 200),
                                               height > 0 ? height : std::max(hint.h, 27)});
    }

    // A press and release at p, in w's coordinates.
    void click(const Tempest::Widget& w, Tempest::Point p, Tempest::MouseButton b = Tempest::ButtonLeft) {
      const Tempest::Point at = w.mapToRoot(p);
      window.mouseDown(at.x, at.y, b);
      window.mouseUp(at.x, at.y, b);
    }
    void click(const Tempest::Widget& w) { click(w, Tempest::Point{w.w() / 2, w.h() / 2}); }
};

// Runs step i at the first turn of the i-th modal loop that starts while the script lives (a step
// that closes its dialog lets the next loop start).
class ModalScript {
  public:
    explicit ModalScript(std::vector<std::function<void()>> steps) : steps(std::move(steps)) {
      id = Tempest::SystemApi::onModalLoopStarted().connect([this](Tempest::ModalLoop&) {
        const size_t i = next++;
        if(i < this->steps.size())
          Tempest::Application::post([this, i] { this->steps[i](); });
      });
    }
    ModalScript(const ModalScript&)            = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ~ModalScript() { Tempest::SystemApi::onModalLoopStarted().disconnect(id); }

    size_t started() const { return next; }

  private:
    std::vector<std::function<void()>> steps;
    size_t                             next = 0;
    size_t                             id   = 0;
};

}
