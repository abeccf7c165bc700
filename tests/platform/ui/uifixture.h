/*
 * Lets tests drive widgets through a window by hand-fed input and hand-set time, and see in one
 * list which widget got what and in which order. A Probe made by a Harness writes to that
 * harness's log, and the flags and callbacks set on it decide how it answers an event. The driver
 * and the application share one clock, so a test that moves the clock moves time for both.
 */
#pragma once

#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/ui/inputdriver.h"
#include "platform/ui/widget.h"
#include "platform/ui/window.h"

#include <functional>
#include <string>
#include <vector>

namespace UiTest {

using EventLog = std::vector<std::string>;

// A widget that records what reaches it ("name:kind x,y") and accepts the kinds it is told to.
class Probe : public Tempest::Widget {
  public:
    Probe(EventLog& log, std::string name) : log(log), name(std::move(name)) {}

    bool acceptPress = false;
    bool acceptMove  = false;
    bool acceptWheel = false;
    bool acceptKeys  = false;
    // Runs inside the press handler, after logging (a handler that destroys widgets).
    std::function<void()> onPress;
    std::function<void()> onRelease;

  protected:
    void mouseDownEvent(Tempest::MouseEvent& e) override {
      record("down", e);
      if(e.isDoubleClick())
        log.push_back(name + ":double");
      accept(e, acceptPress);
      // Comes last because the callback may destroy this probe; no member is touched after it.
      if(onPress)
        onPress();
    }
    void mouseUpEvent(Tempest::MouseEvent& e) override {
      record("up", e);
      if(onRelease)
        onRelease();
    }
    void mouseDragEvent(Tempest::MouseEvent& e) override { record("drag", e); }
    void mouseMoveEvent(Tempest::MouseEvent& e) override { accept(e, acceptMove); }
    void mouseWheelEvent(Tempest::MouseEvent& e) override {
      log.push_back(name + ":wheel " + std::to_string(e.delta));
      accept(e, acceptWheel);
    }
    void mouseEnterEvent(Tempest::MouseEvent&) override { log.push_back(name + ":enter"); }
    void mouseLeaveEvent(Tempest::MouseEvent&) override { log.push_back(name + ":leave"); }
    void keyDownEvent(Tempest::KeyEvent& e) override {
      // Key, character code and modifier go in as decimal numbers, so a typed "a" has 97 as its
      // second number.
      log.push_back(name + ":key " + std::to_string(e.key) + " " + std::to_string(uint32_t(e.code)) + " " +
                    std::to_string(e.modifier));
      accept(e, acceptKeys);
    }
    void focusEvent(Tempest::FocusEvent& e) override { log.push_back(name + (e.in() ? ":focus-in" : ":focus-out")); }

  private:
    void record(const char* kind, const Tempest::MouseEvent& e) {
      log.push_back(name + ":" + kind + " " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
    static void accept(Tempest::Event& e, bool yes) {
      if(yes)
        e.accept();
      else
        e.ignore();
    }

    EventLog&   log;
    std::string name;
};

// An application on a manual clock, a 400 x 300 window without a surface and a driver for it.
struct Harness {
    // The order of the members matters: they are built from the top down and destroyed from the
    // bottom up. The clock must exist before the application and the driver that point to it, and
    // the log must outlive the probes in the window, which hold a reference to it.
    EventLog             log;
    Tempest::ManualClock clock;
    Tempest::Application app{&clock};
    Tempest::Window      window{400, 300};
    Tempest::InputDriver input{window, &clock};

    Probe& probe(Tempest::Widget& parent, std::string name, Tempest::Rect r) {
      auto& p = parent.addWidget(new Probe(log, std::move(name)));
      p.setGeometry(r);
      return p;
    }
};

}
