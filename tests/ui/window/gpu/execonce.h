#pragma once

// Runs a dialog modally; `act` runs once, at the first turn of the dialog's own loop (not in the
// loops of the question boxes it opens).

#include "platform/core/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modalloop.h"
#include "platform/ui/systemapi.h"

#include <functional>
#include <utility>

namespace ZorvaTest {

inline void execActing(Tempest::Dialog& dialog, const std::function<void()>& act) {
  bool once = false;
  auto hook = Tempest::SystemApi::onModalLoopStarted().connect([&](Tempest::ModalLoop&) {
    if(!std::exchange(once, true))
      Tempest::Application::post([&] { act(); });
  });
  dialog.exec();
  Tempest::SystemApi::onModalLoopStarted().disconnect(hook);
}

}
