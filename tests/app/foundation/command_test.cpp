#include "app/foundation/command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Doc {
    std::string title = "old";
};

// Swaps its value with the document's: needs no undo of its own.
class CmdSetTitle : public Action::Command<Doc> {
  public:
    explicit CmdSetTitle(std::string t) : title(std::move(t)) {}
    void redo(Doc& d) override { std::swap(d.title, title); }

  private:
    std::string title;
};

// Merges with a following edit of its own class, as the merging commands do.
class CmdRename : public CmdSetTitle {
  public:
    using CmdSetTitle::CmdSetTitle;
    bool canMerge(Action::Command<Doc>& next) override { return dynamic_cast<CmdRename*>(&next) != nullptr; }
};

}

TEST(Command, SwapCommandRedoUndoRedo) {
  Doc         d;
  CmdSetTitle cmd("new");
  cmd.redo(d);
  EXPECT_EQ(d.title, "new");
  cmd.undo(d);
  EXPECT_EQ(d.title, "old");
  cmd.redo(d);
  EXPECT_EQ(d.title, "new");
  cmd.undo(d);
  EXPECT_EQ(d.title, "old");
}

TEST(Command, DoesNotMergeUnlessOverridden) {
  CmdSetTitle a("x"), b("y");
  CmdRename   r("z");
  EXPECT_FALSE(a.canMerge(b));
  EXPECT_FALSE(a.canMerge(r));
}

TEST(Command, MergedSwapCommandUndoesBothEdits) {
  Doc       d;
  CmdRename first("one"), second("two");
  first.redo(d);
  second.redo(d);
  ASSERT_TRUE(first.canMerge(second));
  // The stack drops `second`; `first` now stands for both edits.
  first.undo(d);
  EXPECT_EQ(d.title, "old");
  first.redo(d);
  EXPECT_EQ(d.title, "two");
}
