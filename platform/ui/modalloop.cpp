/*
 * Nests event turns inside exec, between entering and leaving UiRuntime's modal state, until exit
 * sets finished.
 */
#include "platform/ui/modalloop.h"

#include "platform/core/application.h"
#include "platform/ui/uiruntime.h"

namespace Tempest {

int ModalLoop::exec() {
  auto& rt = UiRuntime::instance();
  running  = true;
  finished = false;
  result   = -1;
  rt.enterModal(*this);
  while(!finished && Application::isRunning())
    Application::processEventsBlocking();
  rt.leaveModal();
  running = false;
  return finished ? result : -1;
}

// The first call decides the result; the wake lets a blocked turn end.
void ModalLoop::exit(int code) {
  if(!running || finished)
    return;
  finished = true;
  result   = code;
  Application::wake();
}

}
