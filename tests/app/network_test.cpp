/*
 * Drives a Network against a local HTTP server, or against a closed port, and checks what is sent,
 * kept on disk, logged and delivered. Requests run on the network's own thread, while results wait
 * until the UI thread pumps them, by hand or through an Application's event loop. Tests therefore
 * queue work, call drain() so that follow-up requests are done too, and only then look at the
 * server's requests, the files and the log. Shut-down is tested by destroying the Network while it
 * is idle or in the middle of a transfer.
 */
#include "app/network.h"

#include "testhttpserver.h"
#include "tests/app/tempdir.h"
#include "tests/eventually.h"

#include "app/foundation/md5.h"
#include "app/httpclient.h"
#include "app/options.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class NetworkTest : public ::testing::Test {
  protected:
    const char* argv[2] = {"zorva-materials", "-vk"};
    Options     options{2, argv};
    TempDir     tmp;
    fs::path    crash = tmp.path();

    // Guards log, which the output callback fills from whichever thread is logging, the network
    // thread included.
    std::mutex               logLock;
    std::vector<std::string> log;

    void SetUp() override {
      TestHttpServer::ignoreProxies();
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode mode, const char* text) {
        std::lock_guard<std::mutex> guard(logLock);
        log.push_back(std::string(mode == Tempest::Log::Error ? "[E] " : "[D] ") + text);
      });
    }
    // The callback holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { Tempest::Log::setOutputCallback(nullptr); }

    // Returns a copy made under the lock, so a test can walk the lines while other threads go on
    // logging.
    std::vector<std::string> logLines() {
      std::lock_guard<std::mutex> guard(logLock);
      return log;
    }

    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete when report() returns.
    void report(const char* name, const std::string& text) { std::ofstream(crash / name, std::ios::binary) << text; }

    // Returns once every request queued so far, and every request those queue while they
    // run, has finished: a marker that re-queues itself lands behind all of them.
    static void drain(Network& net) {
      std::promise<void> done;
      net.post([&done](Network& n) { n.post([&done](Network&) { done.set_value(); }); });
      ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    }

    // The string is built from a plain char pointer, so machineId() must leave a terminating zero
    // within the buffer.
    static std::string machine() {
      char id[Md5::HexDigestSize];
      machineId(id);
      return id;
    }
};

}

// The startup answer asks for an update with build 60, which makes the network thread queue the
// release check by itself. The answer to that check then waits as a result until processEvents()
// runs it on this thread.
TEST_F(NetworkTest, StartupNoticeAndReleaseCheckDeliverNotesOnTheUiThread) {
  const std::string notes = R"({"data":{"title":"0.19","description":"Faster baking","url":"https://x/"}})";
  TestHttpServer    server([&](const TestHttpServer::Request& r) {
    if(r.path == "/api/v1/app/startup")
      return TestHttpServer::Reply{200, R"({"need_update":true,"build":60})"};
    return TestHttpServer::Reply{200, notes};
  });

  Tempest::ManualClock clock;
  Tempest::Application app(&clock);
  Network              net(server.url());
  EXPECT_EQ(Network::instance(), &net);

  std::vector<std::string> delivered;
  std::thread::id          deliveredOn;
  net.releaseNotesReceived.connect([&](const std::string& text) {
    delivered.push_back(text);
    deliveredOn = std::this_thread::get_id();
  });
  clock.advance(1000);
  // Time is moved on first, so a timer that kept running without work would show up here.
  EXPECT_FALSE(app.processEvents()) << "an idle network gives the loop nothing to do";
  net.queueStartup("Radeon \"X\" & co");
  drain(net);

  EXPECT_TRUE(delivered.empty()) << "results wait for the UI thread";
  EXPECT_TRUE(app.processEvents()) << "a result wakes the loop without any time passing";
  ASSERT_EQ(delivered.size(), 1u);
  // The result was used up by the turn before, so it is neither delivered again nor keeps the loop
  // awake.
  EXPECT_FALSE(app.processEvents());
  EXPECT_EQ(delivered[0], notes);
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/app/startup");
  // Form encoding turns spaces into + and the quotes into %22. The & in the name becomes %26, as a
  // bare one would end the gpu field early.
  EXPECT_EQ(requests[0].body, "gpu=Radeon+%22X%22+%26+co&api=Vulkan&build=51&uniq=" + machine());
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].path, "/api/v1/release/check");
  EXPECT_EQ(requests[1].query, "build=60");
}

TEST_F(NetworkTest, StartupAnswersThatAskForAReleaseCheck) {
  struct Case {
      int         status;
      const char* body;
      const char* releaseQuery; // nullptr: no release check
  };
  // Only need_update given as a real true, in a 200 answer, leads to a check. A build that is
  // missing or is a string counts as 0 and the check still goes out, while -5 suppresses it.
  const Case cases[] = {
      {200, R"({"need_update":true,"build":60})", "build=60"},
      {200, R"({"need_update":true})", "build=0"},
      {200, R"({"need_update":true,"build":"61"})", "build=0"},
      {200, R"({"need_update":true,"build":-5})", nullptr},
      {200, R"({"need_update":"yes","build":60})", nullptr},
      {200, R"({"need_update":false,"build":60})", nullptr},
      {200, "not json", nullptr},
      {404, R"({"need_update":true,"build":60})", nullptr},
  };
  for(const auto& c : cases) {
    // Each case gets its own server, so the request list holds only what that case sent.
    TestHttpServer server([&](const TestHttpServer::Request& r) {
      if(r.path == "/api/v1/app/startup")
        return TestHttpServer::Reply{c.status, c.body};
      return TestHttpServer::Reply{404, ""};
    });
    Network        net(server.url());
    net.queueStartup("gpu");
    drain(net);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 1u);
    if(c.releaseQuery) {
      ASSERT_EQ(requests.size(), 2u) << c.body;
      EXPECT_EQ(requests[1].query, c.releaseQuery) << c.body;
    } else {
      EXPECT_EQ(requests.size(), 1u) << c.body;
    }
  }
}

TEST_F(NetworkTest, CrashReportsAreUploadedOneByOneAndDeletedOnlyWhenTaken) {
  report("crash.AAA.log", "{\"what\":\"SIGSEGV\"}\n");
  report("crash.BBB.log", "rejected & dropped");
  report("crash.CCC.log", "not found, kept");
  report("notes.txt", "not a report");
  report("crash.DDD.txt", "not a report either");
  // A directory whose name fits the pattern of a report must be passed over and left in place.
  fs::create_directories(crash / "crash.EEE.log");

  TestHttpServer server([](const TestHttpServer::Request& r) {
    if(r.path != "/api/v1/crash/create")
      return TestHttpServer::Reply{200, "{}"};
    // The server picks its status by words from the report's text, so each file meets a different
    // answer: 500 for BBB, 404 for CCC and 200 for AAA.
    if(r.body.find("rejected") != std::string::npos)
      return TestHttpServer::Reply{500, ""};
    if(r.body.find("kept") != std::string::npos)
      return TestHttpServer::Reply{404, ""};
    return TestHttpServer::Reply{200, ""};
  });
  Network        net(server.url());
  net.queueStartup("gpu");
  net.sendCrashReports(crash);
  drain(net);

  const auto requests = server.requests();
  // One startup notice and three reports. The text file, the one with the wrong ending and the
  // directory cause no request.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/api/v1/app/startup") << "the notice goes first";
  EXPECT_EQ(requests[1].path, "/api/v1/crash/create");
  EXPECT_EQ(requests[1].body, "data=%7B%22what%22%3A%22SIGSEGV%22%7D\n");
  EXPECT_EQ(requests[2].body, "data=rejected+%26+dropped");
  EXPECT_EQ(requests[3].body, "data=not+found%2C+kept");

  EXPECT_FALSE(fs::exists(crash / "crash.AAA.log")) << "200: taken";
  EXPECT_FALSE(fs::exists(crash / "crash.BBB.log")) << "500: dropped so it is not sent forever";
  EXPECT_TRUE(fs::exists(crash / "crash.CCC.log")) << "404: offered again at the next start";
  EXPECT_TRUE(fs::exists(crash / "notes.txt"));
  EXPECT_TRUE(fs::exists(crash / "crash.DDD.txt"));
  EXPECT_TRUE(fs::exists(crash / "crash.EEE.log"));
}

TEST_F(NetworkTest, OfflineStartNeitherThrowsNorWaitsAndKeepsReports) {
  report("crash.AAA.log", "report");
  {
    Network net(TestHttpServer::closedUrl());
    // The network thread is held: queueing that waited for it would never return.
    std::promise<void> release;
    std::promise<void> held;
    net.post([&](Network&) {
      held.set_value();
      release.get_future().wait();
    });
    // Waits until the network thread really sits in the blocking job. Otherwise the calls below
    // might be queued while it is still free, and the test would prove nothing.
    held.get_future().wait();
    // Queueing runs on a thread of its own, so that a call that blocks shows as a missed deadline
    // while this thread can still release the network.
    auto queued = std::async(std::launch::async, [&] {
      net.queueStartup("gpu");
      net.sendCrashReports(crash);
    });
    EXPECT_EQ(queued.wait_for(TestEnv::EventuallyDeadline), std::future_status::ready)
        << "queueing never waits for the network";
    release.set_value();
    queued.wait();
    drain(net);
  }
  EXPECT_TRUE(fs::exists(crash / "crash.AAA.log"));

  // Each attempt ends on the refused connection, not on a time-out.
  const auto lines = logLines();
  // Two attempts, the startup notice and the one report, leave two lines each: the error at index
  // 0 and 2, and the general failure line right after it.
  ASSERT_EQ(lines.size(), 4u);
  for(size_t i : {0, 2}) {
    EXPECT_EQ(lines[i].rfind("[E] network connect failed: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find("(" + std::to_string(ECONNREFUSED) + ")"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i + 1], "[D] network query failed");
  }
}

TEST_F(NetworkTest, LinksAreSkippedAndMissingReportsAreNotQueued) {
  report("crash.AAA.log", "first");
  // The link's target does not exist, so a scan that followed links would run into an error here.
  fs::create_symlink("crash.missing.log", crash / "crash.BBB.log");
  report("crash.CCC.log", "third");
  // A link is not a regular file: the scan skips it rather than failing on it. A report
  // that cannot be read is not queued.
  TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Reply{404, ""}; });
  Network        net(server.url());
  net.sendCrashReports(crash);
  net.queueCrashFile(crash / "crash.CCC.log");
  // The file is read when it is queued, so the failure reaches the caller instead of the network
  // thread.
  EXPECT_THROW(net.queueCrashFile(crash / "crash.gone.log"), std::system_error);
  drain(net);
  // The scan finds AAA and CCC, and the direct call sends CCC a second time. The 404 answers keep
  // the files in place.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(NetworkTest, ResultsRunInOrderOutsideTheLocks) {
  Network          net(TestHttpServer::closedUrl());
  std::vector<int> order;
  net.postResult([&] {
    order.push_back(1);
    // Queueing from inside a result would deadlock if results ran under a lock.
    net.postResult([&] { order.push_back(3); });
    net.post([](Network&) {});
  });
  net.postResult([&] { order.push_back(2); });
  net.pumpResults();
  // A pump runs only the results that were waiting when it began. Number 3 was posted by the first
  // result, so it waits for the next call, and a result that keeps posting cannot hold up the
  // caller forever.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  net.pumpResults();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(NetworkTest, TheResultTimerRunsOnlyWhileResultsWait) {
  Tempest::ManualClock clock;
  Tempest::Application app(&clock);
  Network              net(TestHttpServer::closedUrl());
  // With a timer of 10 ms, results wait for the next tick instead of the next turn of the event
  // loop. The manual clock makes that wait exact.
  net.startResultTimer(10);
  int ran = 0;
  net.post([&ran](Network& n) { n.postResult([&ran] { ++ran; }); });
  drain(net);
  // The batch's arrival starts the timer; the result runs when it fires, 10 ms later.
  Tempest::Application::processEvents();
  EXPECT_EQ(ran, 0);
  clock.advance(10);
  Tempest::Application::processEvents();
  EXPECT_EQ(ran, 1);
  // Nothing waits: the timer stopped, and further turns run nothing.
  clock.advance(100);
  EXPECT_FALSE(Tempest::Application::processEvents());
  net.stopResultTimer();
  net.post([&ran](Network& n) { n.postResult([&ran] { ++ran; }); });
  drain(net);
  Tempest::Application::processEvents();
  EXPECT_EQ(ran, 2) << "without the timer a batch runs at the next turn";
}

TEST_F(NetworkTest, ShutdownIsPromptWhenIdleAndBoundedWithARequestInFlight) {
  {
    // The thread has run a request and waits for the next one.
    auto               net = std::make_unique<Network>(TestHttpServer::closedUrl());
    std::promise<void> ran;
    net->post([&](Network&) { ran.set_value(); });
    // Makes sure the thread has started and has already taken work, so that the shut-down measured
    // below meets a thread that is running.
    ran.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    net.reset();
    // A missed wake-up would hang; anything waiting on the transport would take a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(HttpClient::PhaseTimeoutMs));
  }

  std::promise<void> arrived;
  TestHttpServer     server([&](const TestHttpServer::Request&) {
    arrived.set_value();
    return TestHttpServer::Reply{200, "", true};
  });
  auto               net = std::make_unique<Network>(server.url());
  net->queueStartup("gpu");
  // The request must have reached the server before the Network is destroyed; only then is a
  // transfer in flight, and only then does the job posted next have to queue behind it.
  ASSERT_EQ(arrived.get_future().wait_for(5s), std::future_status::ready);
  net->post([](Network&) { ADD_FAILURE() << "requests still queued at shut-down are dropped"; });
  const auto start = std::chrono::steady_clock::now();
  net.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 3500ms) << "bounded by the transport's time-outs";
}

namespace {

TEST_F(NetworkTest, ShutdownDropsTheRestOfABatchAndAbortsTheTransferInFlight) {
  for(const char* name : {"crash.A1.log", "crash.A2.log", "crash.A3.log", "crash.A4.log", "crash.A5.log"})
    report(name, name);
  std::promise<void> arrived;
  std::atomic<int>   seen{0};
  TestHttpServer     server([&](const TestHttpServer::Request&) {
    // Only the first request may set the promise, since setting it twice throws. The count goes
    // on, so that a second upload would be noticed.
    if(seen++ == 0)
      arrived.set_value();
    return TestHttpServer::Reply{200, "", true};
  });
  auto               net = std::make_unique<Network>(server.url());
  net->sendCrashReports(crash);
  ASSERT_EQ(arrived.get_future().wait_for(10s), std::future_status::ready);
  const auto start = std::chrono::steady_clock::now();
  net.reset();
  // Waiting for the transfers to time out one after another would exceed this limit, so the
  // running one has to be cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(seen.load(), 1) << "the other uploads of the batch are dropped";
  for(const char* name : {"crash.A1.log", "crash.A2.log", "crash.A3.log", "crash.A4.log", "crash.A5.log"})
    EXPECT_TRUE(fs::exists(crash / name)) << name << " stays for the next start";
  for(const auto& line : logLines())
    EXPECT_EQ(line.rfind("[E] ", 0), std::string::npos) << "stopping is not an error: " << line;
}

TEST_F(NetworkTest, ReportsOverTheLimitStayOnDiskUnsent) {
  struct Case {
      const char* name;
      uint64_t    size;
      bool        sent;
  };
  // The limit itself is still allowed and one byte more is not. The last case is 7 * 1048576 =
  // 7340032 bytes.
  const Case cases[] = {{"crash.LIMIT.log", Network::MaxReportBytes, true},
                        {"crash.OVER.log", Network::MaxReportBytes + 1, false},
                        {"crash.HUGE.log", uint64_t(7) << 20, false}};
  for(const auto& c : cases)
    report(c.name, std::string(c.size, 'r'));
  TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Reply{404, ""}; });
  Network        net(server.url());
  net.sendCrashReports(crash);
  drain(net);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The letter r needs no form encoding, so the body is exactly the report plus the five
  // characters of "data=".
  EXPECT_EQ(requests[0].body.size(), std::string("data=").size() + Network::MaxReportBytes);
  const auto lines = logLines();
  for(const auto& c : cases) {
    EXPECT_TRUE(fs::exists(crash / c.name)) << c.name;
    const bool logged = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind("[E] crash report not sent: \"" + std::string(c.name), 0) == 0;
    });
    EXPECT_EQ(logged, !c.sent) << c.name;
  }
}

}

namespace {

TEST_F(NetworkTest, UnusableAnswersLeaveOneErrorLineWithThePath) {
  struct Case {
      int         status;
      const char* body;
      const char* line;
  };
  const Case cases[] = {
      {302, "", "[E] web service: api/v1/app/startup answered with status 302"},
      {404, "", "[E] web service: api/v1/app/startup answered with status 404"},
      {200, "{\"need_update\":", "[E] web service: the answer of api/v1/app/startup does not parse: "},
  };
  for(const auto& c : cases) {
    {
      std::lock_guard<std::mutex> guard(logLock);
      // The log is emptied for each case, so the count of one error line is not disturbed by the
      // case before.
      log.clear();
    }
    TestHttpServer server([&](const TestHttpServer::Request&) { return TestHttpServer::Reply{c.status, c.body}; });
    Network        net(server.url());
    net.queueStartup("gpu");
    drain(net);
    const auto lines = logLines();
    const auto errors =
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[E] ", 0) == 0; });
    EXPECT_EQ(errors, 1) << c.status;
    // Compares only the beginning of the line, because the parse error goes on with text that is
    // not fixed here.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }))
        << c.line;
  }
}

TEST_F(NetworkTest, ARefusedServiceAddressIsLoggedAndNothingIsSent) {
  for(const char* url : {"ftp://127.0.0.1/", "http://service.example/"}) {
    ::setenv("ZORVA_SERVICE_URL", url, 1);
    EXPECT_EQ(Network::serviceUrl(), "") << url;
  }
  ::setenv("ZORVA_SERVICE_URL", "http://127.0.0.1:1/", 1);
  EXPECT_EQ(Network::serviceUrl(), "http://127.0.0.1:1/");
  ::unsetenv("ZORVA_SERVICE_URL");
  // Without the variable the default applies. Removing it also matters for later tests, as the
  // environment belongs to the whole process.
  EXPECT_EQ(Network::serviceUrl(), Network::DefaultServiceUrl);
  const auto lines = logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("[E] ZORVA_SERVICE_URL refused: ", 0) == 0; }),
            2);

  // An empty address is what serviceUrl() returns after a refusal, so this shows that a Network
  // built on it still takes requests and works through them.
  Network net("");
  net.queueStartup("gpu");
  drain(net); // the request fails at once, without a transfer
}

}
