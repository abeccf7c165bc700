/*
 * Makes the host window forget an overlay that is being destroyed.
 */
#include "platform/ui/uioverlay.h"

#include "platform/ui/window.h"

namespace Tempest {

UiOverlay::UiOverlay() = default;

UiOverlay::~UiOverlay() {
  if(host != nullptr)
    host->forgetOverlay(this);
}

}
