#pragma once

#include "app/httpclient.h"
#include "platform/core/signal.h"
#include "platform/core/timer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Talks to the program's web service without ever blocking the user interface: requests
// run in order on a thread of their own over HttpClient, and their results come back
// through a queue that the UI thread drains when the event loop next turns: each result
// wakes the loop, and an idle program is not woken at all.
//
// Requests: the start-up notice (which also learns whether a newer build exists), the
// release check that fetches the release notes, and the upload of the crash reports left
// by earlier runs.
class Network {
  public:
    // A crash report larger than this is not uploaded (it stays on disk): every report the
    // program writes is far smaller.
    static constexpr uint64_t MaxReportBytes = uint64_t(1) << 20;
    // Where the service is reached when ZORVA_SERVICE_URL is not set.
    static constexpr const char* DefaultServiceUrl = "https://service.zorva-materials.example/";
    // $ZORVA_SERVICE_URL (scheme, host, optional port and path prefix) or the default. An
    // address HttpClient::isAllowedServiceUrl refuses is logged as an error and gives an empty
    // text: the program then talks to no service at all.
    static std::string serviceUrl();

    using Request = std::function<void(Network&)>;
    using Result  = std::function<void()>;

    // Starts the network thread; nothing is sent until a request is queued.
    Network();
    explicit Network(std::string serviceBaseUrl);
    Network(const Network&)            = delete;
    Network& operator=(const Network&) = delete;
    // Stops the thread: the request it is running ends at its transfer's next progress report,
    // and queued requests, also those of the batch it took, are dropped (crash reports stay on
    // disk for the next start).
    ~Network();

    static Network* instance();

    // Any thread: queues a request for the network thread.
    void post(Request request);
    // Network thread: queues a function for the UI thread and wakes its event loop.
    void postResult(Result result);

    // UI thread. The start-up notice with the device's name and the interface chosen on
    // the command line.
    void queueStartup(const std::string& deviceName);
    // One upload per report "crash.*.log" in crashDir(), or in the given folder.
    void sendCrashReports();
    void sendCrashReports(const std::filesystem::path& folder);
    // Reads the report now and queues its upload; a report over MaxReportBytes is skipped with a
    // log line and left where it is.
    void queueCrashFile(const std::filesystem::path& file);
    // Runs the queued results, in order.
    void pumpResults();
    // UI thread. Results are then run by a timer of this interval, started when a batch arrives
    // and stopped once none waits, so an idle program is still not woken; without it each batch
    // runs at the next turn of the loop.
    void startResultTimer(uint64_t intervalMs);
    void stopResultTimer();

    // UI thread: the release notes (the service's JSON text) when a newer build exists.
    // The window connects it to its update dialog.
    Tempest::Signal<void(const std::string& notes)> releaseNotesReceived;

  private:
    void run();
    void appStartup(const std::string& deviceName, const char* api);
    void releaseCheck(uint32_t build);
    void sendCrash(const std::string& report, const std::filesystem::path& file);

    std::mutex              queueLock;
    std::condition_variable queueWake;
    std::vector<Request>    requests;
    std::atomic<bool>       stop{false};
    HttpClient              http;
    std::mutex              resultLock;
    std::vector<Result>     results;
    Tempest::Timer          resultTimer;
    uint64_t                resultIntervalMs = 0;
    // Posted pumps hold it weakly: one that runs after the object is gone does nothing.
    std::shared_ptr<Network*> alive = std::make_shared<Network*>(this);
    std::thread               thread; // last: starts once everything it uses exists
};
