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
