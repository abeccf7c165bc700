/*
 * Checks how the log joins its arguments, where it cuts a message and that it hands messages over
 * one at a time. A recording callback receives the log's output during each test and keeps the
 * text with its mode. The tests read the recorded lines without the lock, so threads that log must
 * be joined first.
 */
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Tempest::Log;

namespace {

// Installs a recording callback for the lifetime of a test.
struct LogCapture {
    std::vector<std::pair<Log::Mode, std::string>> lines;
    std::mutex                                     lock;
    // Atomic: the detector must not race itself when the log fails to serialise its callers.
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};

    LogCapture() {
      // Captures this, so the destructor has to take the callback out before the members go.
      Log::setOutputCallback([this](Log::Mode m, const char* msg) {
        // The callback takes no lock of its own in production; detect concurrent entry here.
        if(inside.exchange(true))
          overlapped = true;
        std::string copy = msg;
        // Gives other threads a chance to enter while inside is set, which makes an overlap more
        // likely to be seen.
        std::this_thread::yield();
        {
          std::lock_guard<std::mutex> g(lock);
          lines.emplace_back(m, std::move(copy));
        }
        inside = false;
      });
    }
    ~LogCapture() { Log::setOutputCallback(nullptr); }
};

}

TEST(Log, ConcatenatesArgumentsOfEveryKind) {
  LogCapture cap;
  Log::d("a", std::string("b"), 12, " ", -3, " ", 7u, ' ', true, " ", 0.5, u"ü");
  Log::e("err");
  Log::i("info");
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[0].first, Log::Debug);
  EXPECT_EQ(cap.lines[0].second, "ab12 -3 7 true 0.5\xC3\xBC");
  EXPECT_EQ(cap.lines[1].first, Log::Error);
  EXPECT_EQ(cap.lines[2].first, Log::Info);
}

TEST(Log, MessageIsCutAt255Bytes) {
  LogCapture        cap;
  const std::string longText(300, 'x');
  Log::d(longText, "tail");
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].second, std::string(255, 'x'));

  // The cut falls inside the second argument: 250 bytes leave room for five of its ten digits.
  Log::d(std::string(250, 'y'), "0123456789");
  EXPECT_EQ(cap.lines[1].second, std::string(250, 'y') + "01234");
}

TEST(Log, MessagesFromManyThreadsArriveOneAtATime) {
  LogCapture               cap;
  std::vector<std::thread> threads;
  for(int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for(int i = 0; i < 200; ++i)
        Log::d("thread ", t, " message ", i);
    });
  for(auto& t : threads)
    t.join();
  EXPECT_FALSE(cap.overlapped);
  ASSERT_EQ(cap.lines.size(), 1600u);
  // A backward search from position 0 can match only at the very start of the text.
  for(auto& [mode, text] : cap.lines)
    EXPECT_EQ(text.rfind("thread ", 0), 0u) << text;
}
