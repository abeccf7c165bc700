#include "platform/ui/uiruntime.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/window.h"

#include <algorithm>

namespace Tempest {

UiRuntime& UiRuntime::instance() {
  static UiRuntime rt;
  return rt;
}

UiRuntime::UiRuntime() : clip(std::make_unique<Clipboard>()) { Application::setLoopClient(this); }

UiRuntime::~UiRuntime() = default;

Clipboard& UiRuntime::clipboard() { return *clip; }

void UiRuntime::setClipboard(std::unique_ptr<Clipboard> c) {
  clip = c != nullptr ? std::move(c) : std::make_unique<Clipboard>();
}

void UiRuntime::runTurn() {
  // Copies: a handler may open or close windows.
  const std::vector<Window*> list = windowList;
  auto alive = [this](Window* w) { return std::find(windowList.begin(), windowList.end(), w) != windowList.end(); };
  for(Window* w : list)
    if(alive(w))
      w->processNativeInput();
  runDeletions();
  for(Window* w : list)
    if(alive(w) && !w->closed)
      w->renderFrame();
}

bool UiRuntime::hasPendingWork() const {
  for(const Window* w : windowList)
    if(!w->closed && w->wantsFrame())
      return true;
  for(const Pending& p : pending)
    if(p.depth >= depth && p.widget)
      return true;
  return false;
}

void UiRuntime::runDeletions() {
  std::vector<Pending> now;
  for(auto it = pending.begin(); it != pending.end();) {
    if(!it->widget) {
      it = pending.erase(it);
    } else if(it->depth >= depth) {
      now.push_back(std::move(*it));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  for(Pending& p : now) {
    // A widget may have gone with an earlier one of this batch.
    Widget* w = p.widget.get();
    if(w == nullptr)
      continue;
    if(Widget* parent = w->owner())
      parent->removeWidget(w);
    else
      delete w;
  }
}

void UiRuntime::addWindow(Window* w) { windowList.push_back(w); }

void UiRuntime::removeWindow(Window* w) {
  windowList.erase(std::remove(windowList.begin(), windowList.end(), w), windowList.end());
}

void UiRuntime::addShortcut(Shortcut* s) { shortcutList.push_back(s); }

void UiRuntime::removeShortcut(Shortcut* s) {
  shortcutList.erase(std::remove(shortcutList.begin(), shortcutList.end(), s), shortcutList.end());
}

void UiRuntime::deleteLater(Widget* w) {
  if(w == nullptr)
    return;
  for(const Pending& p : pending)
    if(p.widget == w)
      return;
  pending.push_back({WidgetRef(w), depth});
  Application::wake();
}

void UiRuntime::enterModal(ModalLoop& loop) {
  ++depth;
  modalLoopStarted(loop);
}

void UiRuntime::leaveModal() { --depth; }

}
