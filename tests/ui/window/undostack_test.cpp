#include "ui/window/undostack.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Doc {
    std::string              name;
    std::vector<std::string> destroyed;
};

// Swaps its name with the document's; merges with a later rename of the same kind.
class Rename : public Action::Command<Doc> {
  public:
    Rename(std::string n, std::vector<std::string>* log, bool merges = true, bool throwOnRedo = false)
      : value(std::move(n)), tag(value), log(log), merges(merges), throwOnRedo(throwOnRedo) {}
    ~Rename() override {
      if(log != nullptr)
        log->push_back(tag);
    }
    void redo(Doc& d) override {
      if(throwOnRedo)
        throw std::runtime_error("redo failed");
      std::swap(d.name, value);
    }
    bool canMerge(Action::Command<Doc>& next) override { return merges && dynamic_cast<Rename*>(&next) != nullptr; }

  private:
    std::string               value;
    std::string               tag;
    std::vector<std::string>* log;
    bool                      merges;
    bool                      throwOnRedo;
};

using Stack = Action::UndoStack<Doc>;

std::unique_ptr<Rename> rename(const std::string& n, std::vector<std::string>* log = nullptr, bool merges = true) {
  return std::make_unique<Rename>(n, log, merges);
}

TEST(UndoStack, EmptyStackDoesNothing) {
  Doc   d{"a", {}};
  Stack s;
  s.undo(d);
  s.redo(d);
  EXPECT_EQ(d.name, "a");
  EXPECT_EQ(s.savedDistance(), 0);
  // The first push never merges, whatever the barrier.
  s.push(d, rename("b"), false);
  EXPECT_EQ(d.name, "b");
  EXPECT_EQ(s.savedDistance(), 1);
  s.undo(d);
  EXPECT_EQ(d.name, "a");
}

TEST(UndoStack, SavedDistance) {
  Doc   d{"a", {}};
  Stack s;
  s.push(d, rename("b"), true);
  s.push(d, rename("c"), true);
  s.markSaved();
  EXPECT_FALSE(s.isModified());
  s.undo(d);
  EXPECT_EQ(s.savedDistance(), -1);
  EXPECT_TRUE(s.isModified());
  s.redo(d);
  EXPECT_EQ(s.savedDistance(), 0);
  EXPECT_FALSE(s.isModified());
  EXPECT_EQ(d.name, "c");

  // A push while the saved state lies in the redo list makes it unreachable.
  s.undo(d);
  s.push(d, rename("x"), true);
  EXPECT_EQ(s.savedDistance(), Stack::Unreachable);
  for(int i = 0; i < 3; ++i) {
    s.undo(d);
    EXPECT_TRUE(s.isModified());
  }
  for(int i = 0; i < 3; ++i)
    s.redo(d);
  EXPECT_EQ(s.savedDistance(), Stack::Unreachable);
  s.markSaved();
  EXPECT_FALSE(s.isModified());
}

TEST(UndoStack, RunsWithoutBarrierMergeIntoOneStep) {
  Doc   d{"a", {}};
  Stack s;
  s.push(d, rename("b"), false);
  s.push(d, rename("c"), false);
  s.push(d, rename("d"), false);
  EXPECT_EQ(d.name, "d"); // the newest value shows
  EXPECT_EQ(s.savedDistance(), 1);
  s.undo(d);
  EXPECT_EQ(d.name, "a");
  s.undo(d);
  EXPECT_EQ(d.name, "a");
  s.redo(d);
  EXPECT_EQ(d.name, "d");

  Doc   e{"a", {}};
  Stack t;
  t.push(e, rename("b"), true);
  t.push(e, rename("c"), true);
  t.push(e, rename("d"), true);
  EXPECT_EQ(t.savedDistance(), 3);
  t.undo(e);
  EXPECT_EQ(e.name, "c");
}

TEST(UndoStack, ClosingAStepKeepsTheNextEditApart) {
  Doc   d{"a", {}};
  Stack s;
  s.push(d, rename("b"), false);
  s.closeStep();
  s.push(d, rename("c"), false);
  EXPECT_EQ(s.savedDistance(), 2);
  s.undo(d);
  EXPECT_EQ(d.name, "b");
}

TEST(UndoStack, NeverMergesIntoTheSavedState) {
  // Saved right after an edit that allowed merging: the next edit must count as a change.
  Doc   d{"a", {}};
  Stack s;
  s.push(d, rename("b"), false);
  s.markSaved();
  s.push(d, rename("c"), false);
  EXPECT_EQ(s.savedDistance(), 1);
  EXPECT_TRUE(s.isModified());
  s.undo(d);
  EXPECT_EQ(d.name, "b");
  EXPECT_FALSE(s.isModified());
  // Away from the saved state merging resumes.
  s.redo(d);
  s.push(d, rename("e"), false);
  EXPECT_EQ(s.savedDistance(), 1);
  s.undo(d);
  EXPECT_EQ(d.name, "b");
}

TEST(UndoStack, PushDiscardsUndoneCommandsEvenWhenItMerges) {
  std::vector<std::string> log;
  Doc                      d{"a", {}};
  {
    Stack s;
    s.push(d, rename("b", &log), true);
    s.push(d, rename("c", &log), false);
    s.undo(d);
    EXPECT_EQ(d.name, "b");
    // The push of "c" allowed merging: the push merges into it and drops "c" from the redo list.
    s.push(d, rename("x", &log), true);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "c"}));
    EXPECT_EQ(d.name, "x");
    s.redo(d);
    EXPECT_EQ(d.name, "x");
    s.push(d, rename("y", &log, false), true);
    s.push(d, rename("z", &log, false), true);
    s.undo(d);
    log.clear();
  }
  // Redo list first, then the undo list, each first to last.
  EXPECT_EQ(log, (std::vector<std::string>{"z", "b", "y"}));
}

TEST(UndoStack, FailingRedoLeavesTheStackAsItWas) {
  std::vector<std::string> log;
  Doc                      d{"a", {}};
  Stack                    s;
  s.push(d, rename("b", &log), true);
  s.push(d, rename("c", &log), true);
  s.undo(d);
  EXPECT_THROW(s.push(d, std::make_unique<Rename>("bad", &log, true, true), true), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"bad"}));
  EXPECT_EQ(s.savedDistance(), 1);
  s.redo(d); // "c" is still there
  EXPECT_EQ(d.name, "c");
  EXPECT_EQ(s.savedDistance(), 2);
}

}
