#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads sharing one list of tasks, for work that splits into pieces of
// uneven size, some of which split further (a tree build, chunks of one pass). The caller's
// thread works as one of the team while it waits in run(), so a team of one runs every task
// on the caller's thread and starts no thread at all. The heaviest waiting task is taken
// first: a long one starts early and the short ones fill the gaps around it.
//
// Which thread runs a task, and in what order tasks finish, is left open: a task that needs
// its results in a fixed order writes them to its own slot and the caller reads them after
// run().
class TaskTeam {
  public:
    using Task = std::function<void()>;

    // `threads` in all, the caller's included; 0 counts as 1. The others start here and
    // wait for tasks.
    explicit TaskTeam(size_t threads);
    TaskTeam(const TaskTeam&)            = delete;
    TaskTeam& operator=(const TaskTeam&) = delete;
    // Stops and joins the threads; tasks still waiting are dropped.
    ~TaskTeam();

    // The processors the calling thread may run on (its affinity mask, so a program started
    // under taskset counts only those), at most `limit` and at least 1.
    static size_t availableThreads(size_t limit);

    size_t size() const { return workers.size() + 1; }

    // Any thread, also a task of this team. A task added outside run() waits for the next.
    void add(uint64_t weight, Task task);
    // Runs tasks, on this thread and the others, until every task added so far and every
    // task those add has finished. When a task throws, the tasks not yet started are
    // dropped and the first exception is thrown here once the running ones have finished.
    // Called by one thread at a time, never from a task.
    void run();

  private:
    struct Entry {
        uint64_t weight;
        uint64_t order; // earlier first among equal weights
        Task     task;
        bool     operator<(const Entry& o) const { return weight != o.weight ? weight < o.weight : order > o.order; }
    };

    void workerLoop();
    // With `lock` held: takes the heaviest task, runs it without the lock, and records its end.
    void runOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    // A task was added, the last unfinished one finished, a run began or the team stops.
    std::condition_variable  changed;
    std::vector<Entry>       waiting; // a heap, the heaviest on top
    uint64_t                 added      = 0;
    size_t                   unfinished = 0; // waiting or running
    bool                     running    = false;
    bool                     stopping   = false;
    std::exception_ptr       failure;
    std::vector<std::thread> workers;
};
