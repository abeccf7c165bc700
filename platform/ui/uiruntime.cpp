/*
 * Runs the interface's share of each event loop turn: native input, postponed deletions, then
 * frames. Windows and shortcuts are listed by plain pointer and have to be removed before they
 * die, while widgets awaiting deletion are held through references that are tested before use. The
 * modal depth decides which deletions may run.
 */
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
  // clip is never left null, so clipboard can dereference it unchecked.
  clip = c != nullptr ? std::move(c) : std::make_unique<Clipboard>();
}

void UiRuntime::runTurn() {
  // Copies: a handler may open or close windows.
  const std::vector<Window*> list = windowList;
  // Compares addresses only, so a window destroyed by an earlier handler is skipped without being
  // touched.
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
  std::vector<Pending> now, later;
  // A widget queued at depth 0 waits while a modal loop runs at depth 1, as the code that queued
  // it may still be running underneath. One queued at depth 1 can go at depth 1 or, after the loop
  // has ended, at 0.
  for(Pending& p : pending) {
    if(!p.widget)
      continue;
    (p.depth >= depth ? now : later).push_back(std::move(p));
  }
  // Done before anything is deleted, so that a deleteLater call from a destructor joins the new
  // list. The index is rebuilt because positions have shifted.
  pending = std::move(later);
  pendingAt.clear();
  for(size_t i = 0; i < pending.size(); ++i)
    pendingAt[pending[i].widget.get()] = i;

  // Siblings that follow each other leave their parent together, which lays out once for all
  // of them instead of once each.
  std::vector<Widget*> siblings;
  Widget*              parent = nullptr;
  auto                 flush  = [&] {
    if(parent != nullptr)
      parent->removeWidgets(siblings);
    siblings.clear();
    parent = nullptr;
  };
  for(Pending& p : now) {
    Widget* w = p.widget.get();
    if(w != nullptr && w->owner() != parent) {
      flush();
      // A widget may have gone with an earlier one of this batch.
      w = p.widget.get();
    }
    if(w == nullptr)
      continue;
    if(w->owner() == nullptr) {
      delete w;
      continue;
    }
    parent = w->owner();
    siblings.push_back(w);
  }
  // The last group has no following widget to trigger its removal.
  flush();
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
  const auto known = pendingAt.find(w);
  // The map is keyed by address, which a new widget may have taken over from a dead one, so the
  // entry counts only if its reference still leads to w.
  if(known != pendingAt.end() && known->second < pending.size() && pending[known->second].widget.get() == w)
    return;
  pendingAt[w] = pending.size();
  pending.push_back({WidgetRef(w), depth});
  Application::wake();
}

void UiRuntime::enterModal(ModalLoop& loop) {
  // Raised before the signal, so that widgets its handlers queue belong to the new loop.
  ++depth;
  modalLoopStarted(loop);
}

void UiRuntime::leaveModal() { --depth; }

}
