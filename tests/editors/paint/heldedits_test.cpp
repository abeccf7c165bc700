// The scheduler of edits held back while another thread holds the document: a document that is
// free, busy or gone, entries that make the others wait for another visit, an entry that fails,
// and the retries the event loop makes.

#include "editors/paint/heldedits.h"

#include "app/foundation/projectitem.h"
#include "paint/paintmesh.h"
#include "platform/core/application.h"
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The callbacks handed to the scheduler answer from state and blocked, and write each call to log
// in the order it comes. A test sets those two, holds or pushes entries, moves the clock by hand
// and compares the whole log, so the number of visits is checked along with their order. No second
// thread runs: a busy document is only a returned status.
class HeldEditsTest : public ::testing::Test {
  protected:
    enum class Doc { Free, Busy, Gone };

    // Declared before app, which takes its address: members are built in this order and destroyed
    // in reverse.
    Tempest::ManualClock     clock;
    Tempest::Application     app{&clock};
    Paint::PaintMesh         doc;
    Doc                      state   = Doc::Free;
    bool                     blocked = false;
    std::vector<std::string> log;
    HeldEdits edits{HeldEdits::Host{[this](const std::function<void(Paint::PaintMesh&)>& write, bool wait) {
                                      log.push_back(wait ? "visit waiting" : "visit");
                                      // A visit that may wait gets through a busy document, as if
                                      // it had blocked until the other holder let go.
                                      if(state == Doc::Busy && !wait)
                                        return int32_t(ProjectItem::Busy);
                                      if(state == Doc::Gone)
                                        return int32_t(ProjectItem::NothingToVisit);
                                      // Runs the entries inside the visit, so an exception thrown
                                      // by one leaves through here and Visited is not returned.
                                      write(doc);
                                      return int32_t(ProjectItem::Visited);
                                    },
                                    [this](HeldEdits::Entry& e, Paint::PaintMesh& d) {
                                      e.edit(d);
                                      // True ends the visit after this entry; what is queued
                                      // behind it needs another visit.
                                      return e.kind == HeldEdits::Entry::Action;
                                    },
                                    [this] { log.push_back("applied"); }, [this] { return blocked; },
                                    [this] { log.push_back("drained"); }}};

    // An entry that logs its name when applied; an action makes the entries after it wait.
    HeldEdits::Entry named(std::string name, HeldEdits::Entry::Kind kind = HeldEdits::Entry::Edit) {
      HeldEdits::Entry e;
      e.kind = kind;
      e.edit = [this, name](Paint::PaintMesh& d) {
        EXPECT_EQ(&d, &doc);
        // Throws before the name is logged, so a failed entry leaves no trace of its own in log.
        if(name == "bad")
          throw std::runtime_error("bad entry");
        log.push_back(name);
      };
      return e;
    }
    void turn(uint64_t ms) {
      clock.advance(ms);
      Tempest::Application::processEvents();
    }
};

}

TEST_F(HeldEditsTest, AFreeDocumentTakesEachEditAtOnceAndABusyOneKeepsThemInOrder) {
  edits.hold(named("a"));
  EXPECT_EQ(log, (std::vector<std::string>{"visit", "a", "applied"}));
  EXPECT_TRUE(edits.empty());
  EXPECT_FALSE(edits.isRetrying());

  log.clear();
  state = Doc::Busy;
  edits.hold(named("b"));
  edits.append(named("c"));
  edits.hold(named("d"));
  EXPECT_EQ(edits.entries().size(), 3u);
  EXPECT_TRUE(edits.isRetrying());
  turn(HeldEdits::RetryMs);
  EXPECT_EQ(edits.entries().size(), 3u) << "still busy: nothing goes in";

  // Free again: the next retry applies them in their order, in one visit, and stops retrying.
  log.clear();
  // The log was cleared before this, so the single "visit" expected below proves that one visit
  // took all three entries.
  state = Doc::Free;
  turn(HeldEdits::RetryMs);
  EXPECT_EQ(log, (std::vector<std::string>{"visit", "b", "c", "d", "applied", "drained"}));
  EXPECT_TRUE(edits.empty());
  EXPECT_FALSE(edits.isRetrying());
}

TEST_F(HeldEditsTest, AnActionEndsItsVisitAndAnEntryHeldFirstGoesBeforeTheOthers) {
  state = Doc::Busy;
  edits.hold(named("a"));
  edits.hold(named("act", HeldEdits::Entry::Action));
  edits.hold(named("b"));
  edits.holdFirst(named("first"));
  log.clear();
  state = Doc::Free;
  // One push is enough for both visits: the first stops after "act", the second takes "b".
  EXPECT_TRUE(edits.push(false));
  EXPECT_EQ(log, (std::vector<std::string>{"visit", "first", "a", "act", "applied", "visit", "b", "applied"}));
}

TEST_F(HeldEditsTest, ABlockedDocumentWaitsUnlessPushedWithAWaitAndAGoneOneDropsThem) {
  blocked = true;
  edits.hold(named("a"));
  EXPECT_EQ(log, std::vector<std::string>{}) << "nothing visits the document while it is blocked";
  turn(HeldEdits::RetryMs);
  EXPECT_EQ(edits.entries().size(), 1u);
  // The document is still blocked here; only the wait lets the push through.
  EXPECT_TRUE(edits.push(true));
  EXPECT_EQ(log, (std::vector<std::string>{"visit waiting", "a", "applied"}));

  log.clear();
  blocked = false;
  state   = Doc::Busy;
  edits.hold(named("b"));
  state = Doc::Gone;
  EXPECT_TRUE(edits.push(false));
  EXPECT_TRUE(edits.empty()) << "without a document there is nothing to apply them to";
  // The first visit is the hold that met a busy document, the second is the push that found none.
  // The push reports "applied" although the entry was dropped without running.
  EXPECT_EQ(log, (std::vector<std::string>{"visit", "visit", "applied"}));
}

TEST_F(HeldEditsTest, AFailedEntryIsDroppedAndTheOnesAfterItStay) {
  state = Doc::Busy;
  edits.hold(named("a"));
  edits.hold(named("bad"));
  edits.hold(named("c"));
  log.clear();
  state = Doc::Free;
  EXPECT_THROW(edits.push(false), std::runtime_error);
  // The visit is still reported as applied after the throw, because "a" had already gone into the
  // document.
  EXPECT_EQ(log, (std::vector<std::string>{"visit", "a", "applied"}));
  ASSERT_EQ(edits.entries().size(), 1u) << "the failed entry is gone, the one after it kept";
  // A retry logs a failure and tries again later; here the rest goes in.
  log.clear();
  // The throw did not end the retries begun while the document was busy, so moving the clock is
  // enough to bring in "c".
  turn(HeldEdits::RetryMs);
  EXPECT_EQ(log, (std::vector<std::string>{"visit", "c", "applied", "drained"}));
}
