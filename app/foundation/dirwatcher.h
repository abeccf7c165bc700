#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

// Tells an open project that something changed in its folder tree: files created, deleted,
// renamed, written (closed after writing) or given new attributes (a restored modification
// time), anywhere below the folder. It only counts; the
// project's rescan finds out what changed.
//
// Built on inotify, which watches single folders: every folder of the tree gets a watch,
// folders that appear later get one as they are reported, and a queue overflow re-watches
// the whole tree and counts as a change. Linked folders below the watched one (which may
// itself be a link) are not entered. A burst of events counts once, after the folder has
// been quiet for a moment, so that one save or copy of many files leads to one rescan.
class DirWatcher {
  public:
    static constexpr std::chrono::milliseconds DefaultSettle{20};

    // Starts watching. When the system refuses (no inotify, or the folder cannot be watched)
    // the failure is logged and the watcher never counts a change. counted, when given, runs
    // on the watcher's thread after each count, so that a waiting reader can be woken.
    explicit DirWatcher(const std::string& folderUtf8, std::chrono::milliseconds settle = DefaultSettle,
                        std::function<void()> counted = {});
    DirWatcher(const DirWatcher&)            = delete;
    DirWatcher& operator=(const DirWatcher&) = delete;
    // Stops and joins the thread promptly.
    ~DirWatcher();

    // Any thread.
    int32_t changeCount() const { return count.load(); }
    bool    isWatching() const { return thread.joinable(); }

  private:
    void run();
    // Watches dir and every folder below it; false when dir itself cannot be watched.
    bool watchTree(const std::filesystem::path& dir);
    // Reads every queued event; true when any of them was a change.
    bool drain();

    std::filesystem::path                          root;
    std::chrono::milliseconds                      settle;
    std::function<void()>                          counted;
    int                                            inotifyFd = -1;
    int                                            stopFd    = -1;
    std::unordered_map<int, std::filesystem::path> watches;
    std::atomic<int32_t>                           count{0};
    // Used by the constructor, then only by the watcher's thread.
    bool        subfolderFailureLogged = false;
    std::thread thread;
};
