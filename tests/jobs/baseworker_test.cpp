/*
 * Exercises BaseWorker through scripted workers whose jobs and load requests run lambdas given by
 * the test. Posted work runs on the worker's thread and leaves a status in its Result, which
 * decides what follows: nothing, a result that waits for deliverResults on the test thread, or
 * another run. A Gate holds a job in mid-run so that the test can post, stop or deliver at a known
 * moment; the test waits until it is entered and releases it before waiting for later work. A
 * final "sentinel" job shows that whatever was queued ahead of it has been dealt with.
 */
#include "jobs/baseworker.h"
#include "platform/core/errors.h"

#include "tests/eventually.h"
#include "workerfixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

using Result = BaseWorker::Result;
using Job    = BaseWorker::Job;

// The blocker occupies the painter's thread, so the next posts stay queued and can be compared.
// The first argument of a TestJob tells jobs apart: the two posts with 7 become one object and 8
// stays separate.
TEST_F(WorkerTest, EqualJobsPostedBeforeTheQueueIsTakenShareOneObject) {
  Gate gate;
  auto blockC  = std::make_shared<TestJob::Counters>();
  auto c       = std::make_shared<TestJob::Counters>();
  auto blocker = painter->postJob(new TestJob(0, blockC, [&](Result& r) {
    gate.pass();
    r.content.status = ItemContent::NothingToDeliver;
  }));
  ASSERT_TRUE(gate.waitEntered());

  auto first = painter->postJob(new TestJob(7, c, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
  // Has no body, as it is merged into the first and must not run.
  auto second = painter->postJob(new TestJob(7, c));
  EXPECT_EQ(first, second);
  // postJob takes over the raw pointer, so the duplicate is the worker's to destroy.
  EXPECT_EQ(c->destroyed.load(), 1) << "the second job object is destroyed at once";
  auto other = painter->postJob(new TestJob(8, c, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
  EXPECT_NE(other, first);

  gate.release();
  ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(first) && Job::isDone(other); }));
  EXPECT_EQ(c->runs.load(), 2);
}

// A job queued behind an equal running one is dropped when the running one delivers, unless
// its poster still holds it.
TEST_F(WorkerTest, QueuedEqualJobRunsOnlyWhileSomeoneHoldsIt) {
  for(bool posterKeepsIt : {false, true}) {
    SCOPED_TRACE(posterKeepsIt ? "kept" : "dropped");
    auto item = textItem("a.txt");
    Gate gate;
    auto runningC  = std::make_shared<TestJob::Counters>();
    auto queuedC   = std::make_shared<TestJob::Counters>();
    auto sentinelC = std::make_shared<TestJob::Counters>();
    // NotLoaded still queues a result, unlike NothingToDeliver, and it is this result that makes
    // the equal job behind it unnecessary.
    auto running   = painter->postJob(new TestJob(1, runningC, [&](Result& r) {
      gate.pass();
      r.item           = item;
      r.content.status = ItemContent::NotLoaded;
    }));
    ASSERT_TRUE(gate.waitEntered());
    // The equal job ahead is already running, so this one is not merged with it but waits as a
    // second object with its own counters.
    auto queued =
        painter->postJob(new TestJob(1, queuedC, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
    if(!posterKeepsIt)
      queued.reset();
    gate.release();
    ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(running); }));
    // Whatever was queued behind it has been looked at once the sentinel is done.
    auto sentinel = painter->postJob(
        new TestJob(2, sentinelC, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
    ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(sentinel); }));
    EXPECT_EQ(queuedC->runs.load(), posterKeepsIt ? 1 : 0);
    if(posterKeepsIt)
      EXPECT_TRUE(Job::isDone(queued));
    else
      EXPECT_EQ(queuedC->destroyed.load(), 1);
    EXPECT_EQ(painter->deliverResults(), 0) << "a result with status 0 applies nothing";
  }
}

TEST_F(WorkerTest, RequestForAQueuedItemIsIgnoredAndAReleasedItemIsSkipped) {
  Gate                      gate;
  auto                      c    = std::make_shared<TestJob::Counters>();
  auto                      kept = textItem("kept.txt");
  auto                      gone = textItem("gone.txt");
  std::mutex                seenMutex;
  std::vector<ItemStorage*> seen;
  loader->onRequest = [&](const std::shared_ptr<ItemStorage>& item, Result& r) {
    std::lock_guard<std::mutex> guard(seenMutex);
    seen.push_back(item.get());
    r.content.status = ItemContent::DiscardResult;
  };
  auto blocker = loader->postJob(new TestJob(0, c, [&](Result& r) {
    gate.pass();
    r.content.status = ItemContent::NothingToDeliver;
  }));
  ASSERT_TRUE(gate.waitEntered());
  // Three requests wait behind the blocker: the second one for kept finds the first still queued
  // and adds nothing.
  loader->postRequest(kept);
  loader->postRequest(gone);
  loader->postRequest(kept);
  // A queued request does not keep its item alive, so this one is gone by the time the loader gets
  // to it.
  gone.reset();
  gate.release();

  auto sc = std::make_shared<TestJob::Counters>();
  auto sentinel =
      loader->postJob(new TestJob(1, sc, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
  ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(sentinel); }));
  std::lock_guard<std::mutex> guard(seenMutex);
  EXPECT_EQ(seen, std::vector<ItemStorage*>{kept.get()});
  EXPECT_EQ(loader->deliverResults(), 0) << "a discarded request queues nothing";
}

// Polls during a read queue one more read, however many there are: the item changed, so it
// is read again, but once.
TEST_F(WorkerTest, PostsDuringAReadQueueOneMoreRead) {
  auto             item = textItem("polled.txt");
  Gate             gate;
  std::atomic<int> reads{0};
  loader->onRequest = [&](const std::shared_ptr<ItemStorage>&, Result& r) {
    // The first read alone stops at the gate, so that the thousand posts fall within it.
    if(++reads == 1)
      gate.pass();
    r.content.status = ItemContent::DiscardResult;
  };
  loader->postRequest(item);
  ASSERT_TRUE(gate.waitEntered());
  for(int i = 0; i < 1000; ++i)
    loader->postRequest(item);
  gate.release();
  // The request being read is no longer queued, so the first of the thousand posts queues a new
  // one and the other 999 find it there: 1 + 1 reads.
  ASSERT_TRUE(TestEnv::eventually([&] { return reads.load() == 2; }));
  // Later polls find nothing queued and queue again.
  loader->postRequest(item);
  ASSERT_TRUE(TestEnv::eventually([&] { return reads.load() == 3; }));
  auto sc = std::make_shared<TestJob::Counters>();
  auto sentinel =
      loader->postJob(new TestJob(1, sc, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
  ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(sentinel); }));
  // One first read, one for the thousand posts, one for the last post; the sentinel rules out a
  // fourth.
  EXPECT_EQ(reads.load(), 3);
}

// A request that a stopped loader never took must not keep the item from the next loader
// (the workspace makes a new one when a project is opened again).
TEST_F(WorkerTest, RequestLeftInAStoppedLoaderDoesNotBlockTheNextOne) {
  auto item = textItem("reopened.txt");
  Gate gate;
  auto c       = std::make_shared<TestJob::Counters>();
  auto blocker = loader->postJob(new TestJob(0, c, [&](Result& r) {
    gate.pass();
    r.content.status = ItemContent::NothingToDeliver;
  }));
  ASSERT_TRUE(gate.waitEntered());
  loader->postRequest(item);
  // stop() waits for the running job, which is held at the gate, so it needs a thread of its own.
  // Releasing the gate before stopping() is true could let the loader go on to the queued request.
  std::thread stopper([&] { loader->stop(); });
  ASSERT_TRUE(TestEnv::eventually([&] { return loader->stopping(); }));
  gate.release();
  stopper.join();
  EXPECT_EQ(loader->requests.load(), 0) << "a stopped worker runs nothing queued";
  loader->postRequest(item);
  EXPECT_EQ(loader->requests.load(), 0) << "nor anything posted after it stopped";

  loader.reset();
  loader            = std::make_unique<ScriptedWorker>(BackgroundWorkers::Loader);
  loader->onRequest = [](const std::shared_ptr<ItemStorage>&, Result& r) {
    r.content.status = ItemContent::DiscardResult;
  };
  // This is the item whose request the first loader left unserved. The new loader counts its
  // requests from 0, so reaching 1 shows that it accepted the item.
  loader->postRequest(item);
  EXPECT_TRUE(TestEnv::eventually([&] { return loader->requests.load() == 1; }));
}

TEST_F(WorkerTest, LoadedResultReachesItsItemOnDelivery) {
  auto item         = textItem("notes.txt", "hello");
  loader->onRequest = [](const std::shared_ptr<ItemStorage>& it, Result& r) {
    r.fileStamp      = it->lastWriteTime();
    r.content.text   = "hello";
    r.content.status = ItemContent::TextLoaded;
  };
  const int32_t  rev        = item->revision();
  const uint32_t generation = loader->generation();
  loader->postRequest(item);
  ASSERT_TRUE(TestEnv::eventually([&] { return loader->announced.load() > 0; }));
  // Announced only once a delivery finds it.
  EXPECT_EQ(loader->deliverResults(), 1);
  // One delivery sets the item's status, raises its revision by one, leaves no load pending and
  // moves the loader's generation on by one.
  EXPECT_EQ(item->status(), ItemContent::TextLoaded);
  EXPECT_EQ(item->revision(), rev + 1);
  EXPECT_FALSE(item->isLoadPending());
  EXPECT_EQ(loader->generation(), generation + 1);
  EXPECT_EQ(loader->deliveredTo, std::vector<ItemStorage*>{item.get()});
}

TEST_F(WorkerTest, DeliveryCountsAndGenerations) {
  EXPECT_EQ(painter->deliverResults(), 0);
  EXPECT_EQ(painter->generation(), 1u) << "an empty delivery is no batch";

  // Two results whose item is gone, one that applies nothing to a live item.
  auto                              live = textItem("live.txt");
  auto                              gone = textItem("gone.txt");
  auto                              c    = std::make_shared<TestJob::Counters>();
  std::vector<std::shared_ptr<Job>> posted;
  for(int i = 0; i < 2; ++i)
    posted.push_back(painter->postJob(new TestJob(10 + i, c, [w = std::weak_ptr<ItemStorage>(gone)](Result& r) {
      r.item           = w;
      r.content.status = ItemContent::BytecodeResult;
    })));
  posted.push_back(painter->postJob(new TestJob(12, c, [&](Result& r) {
    r.item           = live;
    r.content.status = ItemContent::NotLoaded;
  })));
  ASSERT_TRUE(
      TestEnv::eventually([&] { return Job::isDone(posted[0]) && Job::isDone(posted[1]) && Job::isDone(posted[2]); }));
  // Released after the jobs ran and before delivery, so the results are queued but their item is
  // gone. All three jobs must be done first, or the results could fall into separate batches.
  gone.reset();
  // Three results less the NotLoaded one give 2, so results for a vanished item still count. The
  // list of items delivered to works the other way: it has the live item, though nothing was
  // applied to it, and not the vanished one.
  EXPECT_EQ(painter->deliverResults(), 2) << "the batch less the result with nothing to apply";
  EXPECT_EQ(painter->generation(), 2u);
  EXPECT_EQ(painter->deliveredTo, std::vector<ItemStorage*>{live.get()});

  // What deliver() applied is reported by the next deliverResults.
  int  announced = painter->announced.load();
  auto failing   = painter->postJob(new TestJob(13, c, [&](Result& r) {
    r.item           = live;
    r.content.status = ItemContent::Failed;
  }));
  ASSERT_TRUE(TestEnv::eventually([&] { return painter->announced.load() > announced; }));
  announced = painter->announced.load();
  // Applies the pending result without returning a count. The worker keeps that count for the next
  // deliverResults, which returns 1 and clears it.
  painter->deliver();
  EXPECT_EQ(live->status(), ItemContent::Failed);
  EXPECT_EQ(painter->generation(), 3u);
  EXPECT_EQ(painter->deliverResults(), 1) << "nothing pending, yet what deliver() applied is announced";
  EXPECT_EQ(painter->deliverResults(), 0) << "and only once";
  auto again = painter->postJob(new TestJob(14, c, [&](Result& r) {
    r.item           = live;
    r.content.status = ItemContent::DiskError;
  }));
  ASSERT_TRUE(TestEnv::eventually([&] { return painter->announced.load() > announced; }));
  EXPECT_EQ(painter->deliverResults(), 1);
  EXPECT_EQ(live->status(), ItemContent::DiskError);
}

TEST_F(WorkerTest, JobsEndingWithoutAResultAreDoneAndQueueNothing) {
  EXPECT_TRUE(Job::isDone(nullptr));
  Job::waitDone(nullptr);
  auto item = textItem("a.txt");
  // The status doubles as the job's identity, so the second round posts a different job. The
  // results name an item, yet nothing reaches it: both statuses end the job without queueing a
  // result.
  for(int32_t status : {int32_t(ItemContent::NothingToDeliver), int32_t(ItemContent::DiscardResult)}) {
    SCOPED_TRACE(status);
    auto c   = std::make_shared<TestJob::Counters>();
    auto job = painter->postJob(new TestJob(status, c, [&, status](Result& r) {
      r.item           = item;
      r.content.status = status;
    }));
    Job::waitDone(job);
    EXPECT_TRUE(Job::isDone(job));
    EXPECT_EQ(c->runs.load(), 1);
  }
  EXPECT_EQ(painter->announced.load(), 0);
  EXPECT_EQ(painter->deliverResults(), 0);
  EXPECT_EQ(item->status(), ItemContent::NotLoaded);
}

TEST_F(WorkerTest, TryAgainJobWaitsForADeliveryOfTheLoaderCompilerOrBaker) {
  for(ScriptedWorker* producer : {loader.get(), compiler.get(), baker.get()}) {
    SCOPED_TRACE(int(producer->kind()));
    auto              item = textItem("in.txt");
    std::atomic<bool> ready{false};
    auto              c   = std::make_shared<TestJob::Counters>();
    auto              job = painter->postJob(new TestJob(1, c, [&](Result& r) {
      r.content.status = ready ? int32_t(ItemContent::NothingToDeliver) : int32_t(ItemContent::TryAgainResult);
    }));
    // Waits until the painter sleeps, not just until the job has run, so that the delivery below
    // is sure to meet a parked job. A delivery that comes during the run has its own test.
    ASSERT_TRUE(TestEnv::eventually([&] { return painter->sleepsOnParkedJobs(); }));
    EXPECT_EQ(c->runs.load(), 1) << "parked until a delivery";
    EXPECT_FALSE(Job::isDone(job));

    // Set before the delivery, since the delivery wakes the job: if it still read false it would
    // park again, and this round brings no further batch.
    ready = true;
    // A batch of the producer: a failed job result that names the item.
    auto pc = std::make_shared<TestJob::Counters>();
    producer->postJob(new TestJob(2, pc, [&](Result& r) {
      r.item           = item;
      r.content.status = ItemContent::Failed;
    }));
    EXPECT_EQ(deliverWhenReady(*producer), 1);
    ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(job); }));
    EXPECT_EQ(c->runs.load(), 2);
  }
}

// A parked job waits on the worker's condition, not in a loop: over two seconds the process
// uses a small part of one core (the figure is CPU time, so a slow machine does not fail it).
TEST_F(WorkerTest, AParkedJobCostsNoCpu) {
  // The round without a baker comes last because it destroys the fixture's baker.
  for(const bool withBaker : {true, false}) {
    SCOPED_TRACE(withBaker ? "every producer" : "no baker: its generation stays 0");
    if(!withBaker) {
      baker->stop();
      baker.reset();
    }
    auto c   = std::make_shared<TestJob::Counters>();
    auto job = painter->postJob(new TestJob(1, c, [](Result& r) { r.content.status = ItemContent::TryAgainResult; }));
    ASSERT_TRUE(TestEnv::eventually([&] { return c->runs.load() == 1; }));
    // The limit is 0.05 * 2 = 0.1 s, five percent of one core over the two seconds.
    const double used = quietestCpuSeconds(std::chrono::seconds(2), 0.05 * 2);
    EXPECT_LT(used, 0.05 * 2) << used << " s of CPU in the quietest two seconds";
    EXPECT_EQ(c->runs.load(), 1);

    // New work still wakes the thread, and the parked job waits on.
    auto other =
        painter->postJob(new TestJob(2, c, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
    ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(other); }));
    EXPECT_FALSE(Job::isDone(job));
    // The parked job would not end by itself, as nothing here is delivered. The painter is stopped
    // and replaced, so the next round starts with an empty one.
    painter->stop();
    painter = std::make_unique<ScriptedWorker>(BackgroundWorkers::Painter);
  }
}

// A file that stays half-written is read again a bounded number of times, a moment apart,
// and then fails.
TEST_F(WorkerTest, ARequestThatKeepsAskingToTryAgainEndsFailed) {
  auto item         = textItem("growing.txt");
  loader->onRequest = [](const std::shared_ptr<ItemStorage>&, Result& r) {
    r.content.status = ItemContent::TryAgainResult;
  };
  item->restore(); // a load is pending, as when a visit asked for it
  const double before = processCpuSeconds();
  loader->postRequest(item);
  ASSERT_TRUE(TestEnv::eventually([&] { return loader->announced.load() > 0; }));
  const double used = processCpuSeconds() - before;
  // The first read plus MaxRequestRetries more. After the last one the request ends as Failed and
  // queues a result, whereas a job that asks to try again is parked.
  EXPECT_EQ(loader->requests.load(), BaseWorker::MaxRequestRetries + 1);
  EXPECT_EQ(loader->deliverResults(), 1);
  EXPECT_EQ(item->status(), ItemContent::Failed);
  EXPECT_LT(used, 0.5) << used << " s of CPU while it waited";
}

// A wait for a job on the UI thread sleeps on the workspace's wake between deliveries.
TEST_F(WorkerTest, WaitingForAJobOnTheUiThreadSleeps) {
  auto         c      = std::make_shared<TestJob::Counters>();
  auto         job    = painter->postJob(new TestJob(1, c, [](Result& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r.content.status = ItemContent::NothingToDeliver;
  }));
  const double before = processCpuSeconds();
  // The job sleeps for its half second, so CPU time used up to its end comes mainly from the
  // waiting side. The limit below is a quarter of that time, 0.125 s.
  Job::waitDone(job);
  const double used = processCpuSeconds() - before;
  EXPECT_TRUE(Job::isDone(job));
  // A spinning wait burns the whole half second; the process's other threads (sanitizers, the
  // GPU driver's) may add a little on a loaded machine.
  EXPECT_LT(used, 0.25 * 0.5) << used << " s of CPU";
}

TEST_F(WorkerTest, DeliveryDuringATryAgainRunMakesItRunInTheNextCycle) {
  Gate gate;
  auto c   = std::make_shared<TestJob::Counters>();
  auto job = painter->postJob(new TestJob(1, c, [&](Result& r) {
    // The run is counted before the lambda is called, so 1 means the first run.
    if(c->runs.load() == 1) {
      gate.pass();
      r.content.status = ItemContent::TryAgainResult;
    } else {
      r.content.status = ItemContent::NothingToDeliver;
    }
  }));
  ASSERT_TRUE(gate.waitEntered());
  auto item = textItem("in.txt");
  auto lc   = std::make_shared<TestJob::Counters>();
  loader->postJob(new TestJob(2, lc, [&](Result& r) {
    r.item           = item;
    r.content.status = ItemContent::Failed;
  }));
  // The batch is delivered while the job is still in its first run. The worker has to notice this
  // when the job asks to try again; if it slept until the next batch, the job would not end, as no
  // other delivery follows.
  EXPECT_EQ(deliverWhenReady(*loader), 1);
  gate.release();
  ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(job); }));
  EXPECT_EQ(c->runs.load(), 2);
}

TEST_F(WorkerTest, TryAgainJobIsDroppedWhenAnEqualOneWasQueuedWhileItRan) {
  Gate gate;
  auto parkedC = std::make_shared<TestJob::Counters>();
  auto laterC  = std::make_shared<TestJob::Counters>();
  // Nobody holds the first job; the equal job posted while it runs takes its place.
  painter->postJob(new TestJob(1, parkedC, [&](Result& r) {
    gate.pass();
    r.content.status = ItemContent::TryAgainResult;
  }));
  ASSERT_TRUE(gate.waitEntered());
  auto later =
      painter->postJob(new TestJob(1, laterC, [](Result& r) { r.content.status = ItemContent::NothingToDeliver; }));
  gate.release();
  ASSERT_TRUE(TestEnv::eventually([&] { return Job::isDone(later); }));
  // Destruction is polled, since the painter may let go of the first job a little after the later
  // one is done.
  EXPECT_TRUE(TestEnv::eventually([&] { return parkedC->destroyed.load() == 1; }));
  EXPECT_EQ(parkedC->runs.load(), 1);
  EXPECT_EQ(laterC->runs.load(), 1);
}

// What each exception out of a job or a load request becomes.
TEST_F(WorkerTest, ExceptionsBecomeStatuses) {
  using Tempest::GraphicsErrc;
  using Tempest::SystemErrc;
  // The two status columns differ in one row: "try again" fails a job but makes a request read the
  // file once more.
  struct Case {
      const char*           name;
      std::function<void()> raise;
      int32_t               jobStatus;
      int32_t               requestStatus;
  };
  const Case cases[] = {
      {"out of video memory", [] { throw std::system_error(GraphicsErrc::OutOfVideoMemory); },
       ItemContent::OutOfGpuMemory, ItemContent::OutOfGpuMemory},
      {"out of host memory", [] { throw std::system_error(GraphicsErrc::OutOfHostMemory); }, ItemContent::OutOfMemory,
       ItemContent::OutOfMemory},
      {"device lost", [] { throw std::system_error(GraphicsErrc::DeviceLost); }, ItemContent::Failed,
       ItemContent::Failed},
      {"disk error", [] { throw std::system_error(SystemErrc::DiskError); }, ItemContent::DiskError,
       ItemContent::DiskError},
      // A request reads the file again; the second read succeeds.
      {"try again", [] { throw std::system_error(SystemErrc::TryAgain); }, ItemContent::Failed,
       ItemContent::TextLoaded},
      {"other category", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); },
       ItemContent::Failed, ItemContent::Failed},
      {"bad_alloc", [] { throw std::bad_alloc(); }, ItemContent::OutOfMemory, ItemContent::OutOfMemory},
      {"anything else", [] { throw 42; }, ItemContent::Failed, ItemContent::Failed},
  };
  int target = 0;
  for(const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto jobItem = textItem("job.txt");
    auto c       = std::make_shared<TestJob::Counters>();
    auto job     = painter->postJob(new TestJob(++target, c, [&](Result& r) {
      r.item           = jobItem;
      // The item and a good status are filled in before the throw. The item tells where the
      // failure goes, while the status has to be replaced by the one that stands for the
      // exception.
      r.content.status = ItemContent::BytecodeResult;
      tc.raise();
    }));
    EXPECT_EQ(deliverWhenReady(*painter), 1);
    EXPECT_TRUE(Job::isDone(job));
    EXPECT_EQ(jobItem->status(), tc.jobStatus);

    auto             reqItem = textItem("req.txt");
    std::atomic<int> calls{0};
    loader->onRequest = [&](const std::shared_ptr<ItemStorage>& it, Result& r) {
      // Throws on the first read alone, so a retry succeeds. The count below is then 2 for the
      // "try again" row and 1 for the others.
      if(calls++ == 0)
        tc.raise();
      r.fileStamp      = it->lastWriteTime();
      r.content.status = ItemContent::TextLoaded;
    };
    loader->postRequest(reqItem);
    EXPECT_EQ(deliverWhenReady(*loader), 1);
    EXPECT_EQ(reqItem->status(), tc.requestStatus);
    EXPECT_EQ(calls.load(), tc.requestStatus == ItemContent::TextLoaded ? 2 : 1);
  }
}

TEST_F(WorkerTest, StopTwiceDoesNothingAndQueuedJobsAreReleasedUnrun) {
  Gate gate;
  auto c       = std::make_shared<TestJob::Counters>();
  auto running = painter->postJob(new TestJob(1, c, [&](Result& r) {
    gate.pass();
    r.content.status = ItemContent::NothingToDeliver;
  }));
  ASSERT_TRUE(gate.waitEntered());
  // Shares its counters with the running job, so a run count of 1 at the end shows that this one
  // was not run.
  auto queued = painter->postJob(new TestJob(2, c));
  // Opened while stop() waits for the running job.
  std::thread opener([&] {
    // stop() blocks the main thread, so another one has to open the gate, and not before
    // stopping() is true, or the painter could take the queued job.
    EXPECT_TRUE(TestEnv::eventually([&] { return painter->stopping(); }));
    gate.release();
  });
  painter->stop();
  opener.join();
  painter->stop();
  EXPECT_EQ(c->runs.load(), 1);
  // A job left in the queue is not reported as done, even though it will not run any more.
  EXPECT_FALSE(Job::isDone(queued));
  painter.reset();
  EXPECT_EQ(queued.use_count(), 1) << "the worker released its queue";
}

TEST_F(WorkerTest, WorkersAreFoundByKind) {
  EXPECT_EQ(BaseWorker::instance(BackgroundWorkers::Compiler), compiler.get());
  EXPECT_EQ(BaseWorker::generationOf(BackgroundWorkers::Compiler), compiler->generation());
  compiler->stop();
  // Destroying the worker takes it out of the lookup by kind. The generation for that kind then
  // reads 0, which differs from the 1 that a fresh worker starts with.
  compiler.reset();
  EXPECT_EQ(BaseWorker::instance(BackgroundWorkers::Compiler), nullptr);
  EXPECT_EQ(BaseWorker::generationOf(BackgroundWorkers::Compiler), 0u);
}
