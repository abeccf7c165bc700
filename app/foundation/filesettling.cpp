/*
 * Keeps a list of waiting items and one timer set to the earliest due time. Each request merges
 * into the list and rearms the timer; when it fires, due items leave the list before their looks
 * run.
 */
#include "app/foundation/filesettling.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"
#include "platform/core/application.h"

#include <algorithm>

FileSettling::FileSettling() {
  timer.timeout.connect([this] { fire(); });
}

FileSettling::~FileSettling() { timer.stop(); }

void FileSettling::lookAgainAt(const std::shared_ptr<ItemStorage>& item, uint64_t dueMs) {
  for(Entry& e : entries)
    if(e.item.lock() == item) {
      e.due = std::min(e.due, dueMs);
      arm();
      return;
    }
  entries.push_back({item, dueMs});
  arm();
}

void FileSettling::arm() {
  if(entries.empty()) {
    timer.stop();
    return;
  }
  uint64_t first = entries.front().due;
  for(const Entry& e : entries)
    first = std::min(first, e.due);
  const uint64_t now = Tempest::Application::tickCount();
  // The subtraction is unsigned, so a time already passed (due 900, now 1000) gives 1 instead of
  // wrapping.
  timer.start(first > now ? first - now : 1);
}

void FileSettling::fire() {
  const uint64_t                            now = Tempest::Application::tickCount();
  // Strong references keep the due items alive until their looks are done.
  std::vector<std::shared_ptr<ItemStorage>> due;
  // Taken out first: a look may ask for another one.
  for(auto it = entries.begin(); it != entries.end();) {
    std::shared_ptr<ItemStorage> item = it->item.lock();
    if(item == nullptr || it->due <= now) {
      if(item != nullptr)
        due.push_back(std::move(item));
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  arm();
  for(const auto& item : due)
    item->lookAgain(ProjectItem(item, 0, 0));
}
