/*
 * Holds document edits in order and applies them in visits, each taking the whole list and putting
 * back what it did not reach. A push repeats visits until the list is empty or one is refused; the
 * timer repeats the push.
 */
#include "editors/paint/heldedits.h"

#include "app/foundation/projectitem.h"
#include "platform/core/log.h"

#include <algorithm>
#include <exception>
#include <iterator>

HeldEdits::HeldEdits(Host h) : host(std::move(h)) {
  timer.timeout.connect([this] { retry(); });
}

void HeldEdits::hold(Entry&& entry) {
  held.push_back(std::move(entry));
  if(!push(false))
    retryLater();
}

void HeldEdits::append(Entry&& entry) { held.push_back(std::move(entry)); }

void HeldEdits::holdFirst(Entry&& entry) {
  held.insert(held.begin(), std::move(entry));
  retryLater();
}

void HeldEdits::retryLater() {
  // A running timer is left alone, so a stream of new edits cannot keep postponing the retry.
  if(!timer.isRunning())
    timer.start(RetryMs);
}

void HeldEdits::retry() {
  if(host.blocked && host.blocked())
    return;
  try {
    if(!push(false))
      return;
  } catch(const std::exception& e) {
    // The entry that failed is gone, as a failed push always was; the ones after it stay.
    Tempest::Log::e("an edit held back for the document could not be applied: ", e.what());
    // The timer keeps running for the entries that remain.
    return;
  }
  timer.stop();
  if(host.drained)
    host.drained();
}

bool HeldEdits::push(bool wait) {
  while(!held.empty())
    if(!pushOneVisit(wait))
      return false;
  return true;
}

bool HeldEdits::pushOneVisit(bool wait) {
  if(!wait && host.blocked && host.blocked())
    return false;
  // Taken out first, so that entries held during the visit land in an empty list and end up behind
  // these.
  std::vector<Entry> due = std::move(held);
  held.clear();
  // What is not applied now goes back in front of whatever the entries held meanwhile.
  const auto keep = [&](size_t from) {
    held.insert(held.begin(), std::make_move_iterator(due.begin() + std::ptrdiff_t(from)),
                std::make_move_iterator(due.end()));
  };
  size_t     next     = 0;
  const auto applyDue = [&](Paint::PaintMesh& doc) {
    for(; next < due.size(); ++next)
      if(host.apply(due[next], doc)) {
        // Counts the applied entry too: if the second of three ends the visit, next is 2 and only
        // the third is kept.
        ++next;
        return;
      }
  };
  int32_t visited = ProjectItem::NothingToVisit;
  try {
    visited = host.visit(applyDue, wait);
  } catch(...) {
    // Skips the entry that threw; the bound covers a throw after the last one was applied.
    keep(std::min(next + 1, due.size()));
    if(host.applied)
      host.applied();
    throw;
  }
  if(visited == ProjectItem::Busy) {
    keep(0);
    return false;
  }
  if(visited == ProjectItem::Visited)
    keep(next);
  if(host.applied)
    host.applied();
  return true;
}
