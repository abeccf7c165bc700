#pragma once

#include "tests/platform/ui/uifixture.h"

#include "platform/core/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"

#include <functional>

namespace UiTest {

// Runs a dialog modally in the harness window; once its loop runs, `act` looks at it and acts on
// it. The dialog must be closed by `act` (or by what it does).
inline int execWith(Tempest::Dialog& dialog, const std::function<void()>& act) {
  auto hook = Tempest::SystemApi::onModalLoopStarted().connect(
      [&](Tempest::ModalLoop&) { Tempest::Application::post([&] { act(); }); });
  const int r = dialog.exec();
  Tempest::SystemApi::onModalLoopStarted().disconnect(hook);
  return r;
}

// A click in the middle of w.
inline void clickOn(Harness& h, const Tempest::Widget& w) {
  h.input.click(w.mapToRoot(Tempest::Point{w.w() / 2, w.h() / 2}));
}

}
