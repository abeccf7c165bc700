#pragma once

#include "platform/core/timer.h"

#include <cstdint>
#include <memory>
#include <vector>

class ItemStorage;

// Files that changed on disk and may still be being written (a copy, a sync client, a program
// that writes in pieces): each is looked at again once it has been still for the quiet period,
// however seldom the project folder is rescanned meanwhile. Times are those of the event loop's
// clock. Owned by the item registry; UI thread.
class FileSettling {
  public:
    static constexpr uint64_t DefaultQuietMs = 1000;

    FileSettling();
    FileSettling(const FileSettling&)            = delete;
    FileSettling& operator=(const FileSettling&) = delete;
    ~FileSettling();

    // How long a file must keep its size and time before it is read.
    uint64_t quietPeriod() const { return quiet; }
    void     setQuietPeriod(uint64_t ms) { quiet = ms; }

    // Has the item look at its file again (ItemStorage::lookAgain) at dueMs, or at the earlier
    // time asked before.
    void lookAgainAt(const std::shared_ptr<ItemStorage>& item, uint64_t dueMs);

  private:
    void fire();
    void arm();

    struct Entry {
        std::weak_ptr<ItemStorage> item;
        uint64_t                   due = 0;
    };
    std::vector<Entry> entries;
    Tempest::Timer     timer;
    uint64_t           quiet = DefaultQuietMs;
};
