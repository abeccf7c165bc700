/*
 * Static entry points that forward to the runtime singleton, the application or the most recent
 * window.
 */
#include "platform/ui/systemapi.h"

#include "platform/core/application.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/uioverlay.h"
#include "platform/ui/uiruntime.h"
#include "platform/ui/window.h"

namespace Tempest {

void SystemApi::addOverlay(UiOverlay* o) {
  if(o == nullptr)
    return;
  const auto& windows = UiRuntime::instance().windows();
  if(windows.empty() || o->hostWindow() != nullptr || o->owner() != nullptr) {
    // An overlay that already has a host or an owner belongs to someone else, so only a free one
    // is deleted when it cannot be placed.
    if(o->hostWindow() == nullptr && o->owner() == nullptr)
      delete o;
    return;
  }
  windows.back()->addOverlay(o);
}

void SystemApi::exit() { Application::exit(0); }

Clipboard& SystemApi::clipboard() { return UiRuntime::instance().clipboard(); }

void SystemApi::setClipboard(std::unique_ptr<Clipboard> c) { UiRuntime::instance().setClipboard(std::move(c)); }

Signal<void(ModalLoop&)>& SystemApi::onModalLoopStarted() { return UiRuntime::instance().modalLoopStarted; }

}
