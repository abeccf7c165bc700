#include "platform/core/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Tempest::Signal;

TEST(Signal, ListenersRunInConnectionOrder) {
  Signal<void(int)> sig;
  std::vector<int>  calls;
  sig.connect([&](int v) { calls.push_back(v * 10 + 1); });
  sig.connect([&](int v) { calls.push_back(v * 10 + 2); });
  sig(3);
  EXPECT_EQ(calls, (std::vector<int>{31, 32}));
}

TEST(Signal, DisconnectByIdAndByObject) {
  struct Listener {
      int  n = 0;
      void hit(int) { ++n; }
  };
  Signal<void(int)> sig;
  Listener          a, b;
  sig.connect(&a, &Listener::hit);
  sig.connect(&b, &Listener::hit);
  int  lambdaCalls = 0;
  auto id          = sig.connect([&](int) { ++lambdaCalls; });
  sig(0);
  sig.disconnect(id);
  sig.disconnect(&a);
  sig(0);
  EXPECT_EQ(a.n, 1);
  EXPECT_EQ(b.n, 2);
  EXPECT_EQ(lambdaCalls, 1);
}

TEST(Signal, ListenerDisconnectingALaterOneDuringEmission) {
  Signal<void()>     sig;
  std::vector<int>   calls;
  Signal<void()>::Id second = 0;
  sig.connect([&] {
    calls.push_back(1);
    sig.disconnect(second);
  });
  second = sig.connect([&] { calls.push_back(2); });
  sig.connect([&] { calls.push_back(3); });
  sig();
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(Signal, ListenerDeletingTheEmitterEndsTheEmissionSafely) {
  auto             sig = std::make_unique<Signal<void()>>();
  std::vector<int> calls;
  sig->connect([&] {
    calls.push_back(1);
    sig.reset();
  });
  sig->connect([&] { calls.push_back(2); });
  sig->emit();
  EXPECT_EQ(calls, (std::vector<int>{1}));
  EXPECT_EQ(sig, nullptr);
}

// A connection that ends itself, in every order its owner and the signal may go.
TEST(ScopedConnection, EndsTheListenerWhenDestroyedFirst) {
  Signal<void()> sig;
  int            calls = 0;
  {
    Tempest::ScopedConnection c = sig.connectScoped([&] { ++calls; });
    sig();
  }
  sig();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(sig.empty());
}

TEST(ScopedConnection, OutlivesItsSignalAndLeavesTheNextSignalAlone) {
  // The next signal may take the same memory and hand out the same ids: ending the connection
  // to the dead one must not disconnect a listener of the new one.
  auto                            first = std::make_unique<Signal<void()>>();
  std::unique_ptr<Signal<void()>> second;
  int                             calls = 0;
  {
    Tempest::ScopedConnection c = first->connectScoped([] {});
    first.reset();
    second = std::make_unique<Signal<void()>>();
    second->connect([&] { ++calls; });
  }
  (*second)();
  EXPECT_EQ(calls, 1);
}

TEST(ScopedConnection, MovingKeepsOneConnectionAndAssigningEndsTheOldOne) {
  Signal<void()>            sig;
  std::vector<int>          calls;
  Tempest::ScopedConnection a = sig.connectScoped([&] { calls.push_back(1); });
  Tempest::ScopedConnection b = std::move(a);
  a                           = {}; // a moved-from connection ends nothing
  sig();
  b = sig.connectScoped([&] { calls.push_back(2); });
  sig();
  std::vector<Tempest::ScopedConnection> held;
  held.push_back(std::move(b));
  held.push_back(sig.connectScoped([&] { calls.push_back(3); })); // may reallocate held
  sig();
  held.clear();
  sig();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_TRUE(sig.empty());
}

TEST(ScopedConnection, EndedDuringAnEmission) {
  // A listener ends its own connection, then a later one's: it finishes running, the later one
  // is not called, and nothing runs on a destroyed listener.
  Signal<void()>                             sig;
  std::vector<int>                           calls;
  std::unique_ptr<Tempest::ScopedConnection> self, later;
  self  = std::make_unique<Tempest::ScopedConnection>(sig.connectScoped([&] {
    self.reset();
    calls.push_back(1);
    later.reset();
  }));
  later = std::make_unique<Tempest::ScopedConnection>(sig.connectScoped([&] { calls.push_back(2); }));
  Tempest::ScopedConnection last = sig.connectScoped([&] { calls.push_back(3); });
  sig();
  sig();
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 3}));
}

TEST(ScopedConnection, EndedAfterTheSignalDiedDuringAnEmission) {
  auto                      sig = std::make_unique<Signal<void()>>();
  Tempest::ScopedConnection own;
  own = sig->connectScoped([&] {
    sig.reset();
    own = {};
  });
  sig->emit();
  EXPECT_EQ(sig, nullptr);
}
