#pragma once

#include "app/foundation/backgroundworkers.h"
#include "app/foundation/itemcontent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ItemStorage;

// One background thread that runs load requests and jobs, and the hand-over of what they
// produce to the UI thread. The worker thread never writes an item's content: each finished
// request or job becomes a Result, which deliverResults applies to its item on the UI thread.
//
// A job that needs something another worker has not produced yet answers TryAgainResult and
// is parked: it stays queued, but does not run again until the loader, the compiler or the
// baker has delivered a new batch (their delivery generations tell). A thread holding only
// parked jobs sleeps on its condition until such a delivery or new work arrives.
//
// A load request that answers TryAgainResult (its file is being written) is read again after
// a short wait, at most MaxRequestRetries times; then it fails, and the folder watcher's
// report of the finished file brings the next request.
class BaseWorker {
  public:
    // What one request or job produced. content.status holds the ItemContent status or
    // result kind; the runner presets it to Failed.
    struct Result {
        Result();
        // The item the result is applied to. Requests carry it from the start; a job sets it
        // only when its result is to reach the item.
        std::weak_ptr<ItemStorage> item;
        ItemContent                content;
        // The item revision derived content was computed from.
        int32_t revision = 0;
        // lastWriteTime of the item's file as the loader saw it before reading.
        uint64_t fileStamp = 0;
        // The result of a load request; when it failed, why, in the reader's words.
        bool        fromLoad = false;
        std::string loadError;
    };

    class Job {
      public:
        Job()                      = default;
        Job(const Job&)            = delete;
        Job& operator=(const Job&) = delete;
        virtual ~Job()             = default;

        // Worker thread: does the work and fills the result (status, item, content).
        virtual void run(Result& result) = 0;
        // Content the job keeps for its poster after it is done; null by default.
        virtual void* outputFor(int32_t contentTypeId);
        // True when `other` would produce the same thing, so that one of the two is enough.
        virtual bool isSameTarget(const Job& other) const = 0;

        // True for an empty pointer, else whether the job has ended for good.
        static bool isDone(const std::shared_ptr<Job>& job);
        // Waits (ItemRegistry::waitUntil) until the job has ended for good.
        static void waitDone(const std::shared_ptr<Job>& job);

      private:
        friend class BaseWorker;
        // Marks the job ended and wakes whoever waits on it.
        void finish();

        std::atomic<uint8_t> done{0};
        // The job answered TryAgainResult in its last run.
        bool parked = false;
        // The delivery generations read at the start of the cycle in which the job last
        // answered TryAgainResult.
        uint32_t loaderGeneration   = 0;
        uint32_t compilerGeneration = 0;
        uint32_t bakerGeneration    = 0;
    };

    // Starts the thread (std::system_error when it cannot). resultReady runs after every batch
    // of results the thread has queued, once a delivery would find them (it wakes the
    // workspace's poll).
    static constexpr int                       MaxRequestRetries = 40;
    static constexpr std::chrono::milliseconds RetryDelay{25};

    BaseWorker(BackgroundWorkers::Worker kind, std::function<void()> resultReady);
    BaseWorker(const BaseWorker&)            = delete;
    BaseWorker& operator=(const BaseWorker&) = delete;
    virtual ~BaseWorker();

    // UI thread: applies the pending results to their items and returns the batch size,
    // less the results with nothing to apply, plus what deliver() applied since last time.
    virtual int64_t deliverResults();
    // Takes ownership of the job. Any thread. When an equal job is already queued, the new
    // one is destroyed and the queued one returned.
    virtual std::shared_ptr<Job> postJob(Job* job);
    // Any thread: takes the job out of the queue when the thread has not taken it yet; it then
    // ends without running and delivers nothing. False when it runs or has run already.
    bool withdraw(const std::shared_ptr<Job>& job);
    // Any thread. A request for an item that is already queued is dropped.
    virtual void postRequest(const std::shared_ptr<ItemStorage>& item);

    // UI thread: the base delivery (never an override), counted for the next deliverResults;
    // returns what it applied.
    int64_t deliver();
    // Stops and joins the thread; nothing when already stopped. Queued work is not run.
    void stop();

    BackgroundWorkers::Worker kind() const { return workerKind; }
    // True while the thread sleeps holding only parked jobs, until a delivery or new work.
    bool sleepsOnParkedJobs() const { return asleepOnParkedJobs.load(); }
    // Jobs waiting in the queue, not counting the ones the thread has taken to run.
    size_t queuedJobs();
    // True from the moment stop() is called.
    bool     stopping() const { return stopFlag.load(); }
    uint32_t generation() const { return deliveryGeneration.load(); }
    // The delivery generation of the live worker of that kind; 0 when there is none.
    static uint32_t    generationOf(BackgroundWorkers::Worker kind);
    static BaseWorker* instance(BackgroundWorkers::Worker kind);

  protected:
    // Makes the worker the process-wide instance of its kind, which the static posting and
    // generation functions reach. The most derived constructor calls it last, so that nothing
    // is posted to a worker under construction; the destructor withdraws it.
    void registerInstance();

    // Worker thread: loads the item into result. The base does nothing.
    virtual void processRequest(const std::shared_ptr<ItemStorage>& item, Result& result);
    // UI thread: called for every item a delivered batch reached, after the batch.
    virtual void onDelivered(const std::shared_ptr<ItemStorage>& item);

  private:
    struct Request {
        std::weak_ptr<ItemStorage> item;
        int                        retries = 0;
    };
    // What one cycle of the thread achieved, and so whether it may sleep before the next.
    struct Cycle {
        bool progressed = false; // a request or job ran to an answer other than "try again"
        bool retrying   = false; // a request waits to be read again
    };

    void threadMain();
    void runRequests(std::vector<Request>& requests, Cycle& cycle);
    void runJobs(std::vector<std::shared_ptr<Job>>& jobs, Cycle& cycle);
    // The sum of the loader's, compiler's and baker's delivery generations: it changes with
    // every delivery a parked job may be waiting for.
    static uint32_t producerDeliveries();
    // Wakes every worker's thread after a delivery, so that its parked jobs look again.
    static void wakeAll();
    void        requeue(std::shared_ptr<Job>&& job);
    void        queueResult(Result&& result);
    void        finishJob(Job& job, Result&& result);
    int64_t     deliverBatch();
    static void apply(ItemStorage& item, Result& r);

    const BackgroundWorkers::Worker workerKind;
    const std::function<void()>     announce;

    std::mutex                        queueMutex;
    std::condition_variable           queueCv;
    std::vector<Request>              requests;
    std::vector<std::shared_ptr<Job>> jobs;
    // Counts the requests and jobs posted from outside, so that a sleeping thread knows new
    // work from its own parked and retried entries.
    uint64_t             posted = 0;
    std::atomic<int32_t> parkedDeliveries{0};

    std::mutex          resultMutex;
    std::vector<Result> pending;
    std::vector<Result> delivering;

    std::atomic<bool>     stopFlag{false};
    std::atomic<bool>     asleepOnParkedJobs{false};
    std::atomic<uint32_t> deliveryGeneration{1};
    std::thread           thread;
};
