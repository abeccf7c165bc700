// The result cache: which calls it keys, what a run scope finds and hands back, and what each
// way of emptying the cache removes.
#include "compiler/resultcache.h"

#include "app/foundation/itemstorage.h"
#include "app/foundation/projectitem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Vec4 = GpuValue::Vec4;

// The project pointer is expired and the path empty, so two items made here differ only by being
// separate objects.
std::shared_ptr<ItemStorage> newItem() {
  return std::make_shared<ItemStorage>(std::weak_ptr<ProjectStorage>{}, std::filesystem::path{});
}

ProjectItem handleOf(const std::shared_ptr<ItemStorage>& s) { return ProjectItem(s, 0, 0); }

std::vector<GpuValue> constants(std::initializer_list<Vec4> values) {
  std::vector<GpuValue> v;
  for(const Vec4& c : values)
    v.emplace_back().setConstant(c);
  return v;
}

class ResultCacheTest : public ::testing::Test {
  protected:
    // Makes paint the current item before each test. A run for another item commits nothing, so
    // the size checks after runs for paint rely on this.
    void SetUp() override { cache.setCurrentItem(handleOf(paint)); }

    // One run that fills the entry for graph with its output 0 = value.
    ResultCache::Entry* runOnce(const std::shared_ptr<ItemStorage>& graph, const std::vector<GpuValue>& args,
                                float value, const std::shared_ptr<ItemStorage>& runItem = {}) {
      // The scope opens and commits within this call, so the entry is back in the cache before a
      // test looks for it through a scope of its own.
      ResultCache::RunScope scope(cache);
      auto*                 e = scope.lookup(graph, runItem ? runItem : paint, 0, 0, args.data(), args.size());
      // A fresh entry has stamp -1 and gets filled. A hit already has stamp 1 and keeps its
      // earlier output, so a second call with another value does not overwrite it. Calls that
      // cannot be cached give null.
      if(e != nullptr && e->stamp != 1) {
        e->stamp = 1;
        e->outputs[0].setConstant({value, 0, 0, 1});
      }
      scope.commit();
      return e;
    }

    ResultCache                  cache;
    std::shared_ptr<ItemStorage> paint  = newItem();
    std::shared_ptr<ItemStorage> graphA = newItem();
    std::shared_ptr<ItemStorage> graphB = newItem();
};

TEST_F(ResultCacheTest, RegistersItselfWhileItLives) {
  EXPECT_EQ(ResultCache::instance(), &cache);
  {
    ResultCache inner;
    EXPECT_EQ(ResultCache::instance(), &inner);
  }
  // Registration is a single slot, not a stack: destroying the inner cache leaves null, although
  // the outer one still exists.
  EXPECT_EQ(ResultCache::instance(), nullptr);
}

TEST_F(ResultCacheTest, OnlyCallsWithConstantArgumentsAreCached) {
  std::vector<GpuValue> args = constants({{1, 2, 3, 4}, {0, 0, 0, 0}});
  // A null texture still makes this a texture value, and one such argument beside a constant is
  // enough to refuse the whole call.
  args[1].setTexture(nullptr);
  ResultCache::RunScope scope(cache);
  EXPECT_EQ(scope.lookup(graphA, paint, 0, 0, args.data(), args.size()), nullptr);
  args.emplace_back(); // an empty value is not a constant either
  // Turned back into a constant so that the empty third value alone causes the next refusal.
  args[1].setConstant({0, 0, 0, 0});
  EXPECT_EQ(scope.lookup(graphA, paint, 0, 0, args.data(), args.size()), nullptr);
  EXPECT_EQ(scope.size(), 0u);
}

TEST_F(ResultCacheTest, TheSameCallTwiceInOneRunIsOneEntry) {
  const auto            args = constants({{1, 2, 3, 4}});
  ResultCache::RunScope scope(cache);
  auto*                 first = scope.lookup(graphA, paint, 2, 0, args.data(), 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->stamp, -1);
  EXPECT_EQ(scope.lookup(graphA, paint, 2, 0, args.data(), 1), first);
  // Another set, tile, graph or argument is another entry.
  EXPECT_NE(scope.lookup(graphA, paint, 3, 0, args.data(), 1), first);
  EXPECT_NE(scope.lookup(graphA, paint, 2, 1, args.data(), 1), first);
  EXPECT_NE(scope.lookup(graphB, paint, 2, 0, args.data(), 1), first);
  const auto other = constants({{1, 2, 3, 5}});
  EXPECT_NE(scope.lookup(graphA, paint, 2, 0, other.data(), 1), first);
  // The first call plus four variations: set 3, tile 1, graphB, and a last component of 5 instead
  // of 4. The count matters because the EXPECT_NE checks would also pass on null.
  EXPECT_EQ(scope.size(), 5u);
}

TEST_F(ResultCacheTest, AHitMovesTheEntryIntoTheRunAndCommitBringsItBack) {
  const auto args = constants({{0.5f, 0, 0, 1}});
  runOnce(graphA, args, 7);
  runOnce(graphB, args, 8);
  ASSERT_EQ(cache.size(), 2u);

  ResultCache::RunScope scope(cache);
  auto*                 e = scope.lookup(graphA, paint, 0, 0, args.data(), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->stamp, 1);
  EXPECT_EQ(e->outputs[0].constantValue()[0], 7);
  // The hit took graphA's entry out of the cache and left graphB's, so commit has one entry to
  // bring back.
  EXPECT_EQ(cache.size(), 1u);
  scope.commit();
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(scope.size(), 0u);
}

TEST_F(ResultCacheTest, ArgumentsCompareExactlyAndNaNNeverMatches) {
  const float nan     = std::numeric_limits<float>::quiet_NaN();
  const auto  withNaN = constants({{nan, 0, 0, 0}});
  runOnce(graphA, withNaN, 1);
  ResultCache::RunScope scope(cache);
  // The earlier run stored this very argument with stamp 1, yet NaN is unequal even to itself, so
  // the lookup yields a fresh entry.
  EXPECT_EQ(scope.lookup(graphA, paint, 0, 0, withNaN.data(), 1)->stamp, -1);
  const auto close = constants({{std::nextafter(0.5f, 1.f), 0, 0, 1}});
  // This run commits its own scope while the outer one is still open, so its entry for 0.5 is in
  // the cache when the next larger float, about 6e-8 above, is looked up and still misses.
  runOnce(graphB, constants({{0.5f, 0, 0, 1}}), 2);
  EXPECT_EQ(scope.lookup(graphB, paint, 0, 0, close.data(), 1)->stamp, -1);
}

TEST_F(ResultCacheTest, ARunForAnotherItemFindsNothingAndLeavesNothing) {
  const auto args = constants({{1, 1, 1, 1}});
  runOnce(graphA, args, 3);
  ASSERT_EQ(cache.size(), 1u);

  const auto            preview = newItem();
  ResultCache::RunScope scope(cache);
  // The first lookup ties the scope to preview. Graph and arguments equal those of the stored
  // call, but the entry made for paint is not handed out.
  auto*                 e = scope.lookup(graphA, preview, 0, 0, args.data(), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->stamp, -1);
  // Marked as filled, so the unchanged size below shows that even a finished entry is dropped when
  // its item is not the current one.
  e->stamp = 1;
  // Within one scope, a second item is not served at all.
  EXPECT_EQ(scope.lookup(graphA, paint, 0, 0, args.data(), 1), nullptr);
  scope.commit();
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(ResultCacheTest, InvalidateRemovesEveryEntryOfTheGraphEvenAdjacentOnes) {
  // A, A, B, A, A: removing A moves entries into the holes, which are looked at again.
  float v = 0;
  for(const auto& g : {graphA, graphA, graphB, graphA, graphA})
    runOnce(g, constants({{v++, 0, 0, 0}}), v);
  // The first argument component runs from 0 to 4, so the four calls of graphA are four different
  // entries.
  ASSERT_EQ(cache.size(), 5u);
  cache.invalidateItem(*graphA);
  ASSERT_EQ(cache.size(), 1u);
  ResultCache::RunScope scope(cache);
  // graphB ran third, so its argument is 2; stamp 1 shows that its filled entry survived the
  // removals.
  const auto            args = constants({{2, 0, 0, 0}});
  EXPECT_EQ(scope.lookup(graphB, paint, 0, 0, args.data(), 1)->stamp, 1);
}

TEST_F(ResultCacheTest, TurningToAnotherItemEmptiesTheCache) {
  runOnce(graphA, constants({{1, 0, 0, 0}}), 1);
  // A new handle to the same storage counts as the same item, so nothing is emptied.
  cache.setCurrentItem(handleOf(paint));
  EXPECT_EQ(cache.size(), 1u);
  cache.setCurrentItem(handleOf(newItem()));
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(ResultCacheTest, EntriesOfReleasedGraphsAreNotCommitted) {
  auto                  gone = newItem();
  const auto            args = constants({{1, 0, 0, 0}});
  ResultCache::RunScope scope(cache);
  ASSERT_NE(scope.lookup(gone, paint, 0, 0, args.data(), 1), nullptr);
  ASSERT_NE(scope.lookup(graphA, paint, 0, 0, args.data(), 1), nullptr);
  // Drops the test's own reference. The entry must not keep the graph alive, or commit could not
  // tell that it is gone.
  gone.reset();
  scope.commit();
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(ResultCacheTest, UnfilledEntriesAreCommittedAndClearKeepsTheItem) {
  runOnce(graphA, constants({{1, 0, 0, 0}}), 1);
  {
    ResultCache::RunScope scope(cache);
    const auto            args = constants({{9, 0, 0, 0}});
    // Nobody fills this entry, so it stays at stamp -1, and commit keeps it all the same.
    scope.lookup(graphA, paint, 0, 0, args.data(), 1);
    scope.commit();
  }
  EXPECT_EQ(cache.size(), 2u);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  // Had clear also forgotten the current item, this run would count as one for another item and
  // the size would stay 0.
  runOnce(graphA, constants({{1, 0, 0, 0}}), 1);
  EXPECT_EQ(cache.size(), 1u) << "the cache still belongs to the paint mesh";
}

}
