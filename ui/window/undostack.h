#pragma once

#include "app/foundation/command.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Action {

// The command history of one editor over one document: applies pushed commands, merges runs
// of like edits into one step, and counts how many steps the document is from the state last
// saved. The owner calls it inside write visits of its item, passing that visit's document.
template <class T>
class UndoStack {
  public:
    // The saved state can no longer be reached by undo or redo.
    static constexpr int64_t Unreachable = std::numeric_limits<int64_t>::max();

    UndoStack()                            = default;
    UndoStack(const UndoStack&)            = delete;
    UndoStack& operator=(const UndoStack&) = delete;
    virtual ~UndoStack();

    // Applies the command and keeps it. `barrier` false lets the next push merge into this
    // one (a continuous run of edits becomes one undo step).
    void push(T& document, std::unique_ptr<Command<T>> command, bool barrier);
    void undo(T& document);
    void redo(T& document);
    // Ends a run of merging edits without pushing: the next push is a step of its own (an
    // edit committed with the value it already had).
    void closeStep() { mergeBarrier = true; }

    // 0: saved state; n > 0: n undo steps away; n < 0: -n redo steps away.
    int64_t savedDistance() const { return distance; }
    bool    isModified() const { return distance != 0; }
    bool    canUndo() const { return !undoList.empty(); }
    bool    canRedo() const { return !redoList.empty(); }
    size_t  undoSteps() const { return undoList.size(); }
    size_t  redoSteps() const { return redoList.size(); }
    // Called by the owner right after the document was written to disk.
    void markSaved() { distance = 0; }
    // The document was replaced by the file's: no step applies to it, and it is the saved state.
    void clear() {
      destroyInOrder(redoList);
      destroyInOrder(undoList);
      distance     = 0;
      mergeBarrier = false;
    }

  private:
    static void destroyInOrder(std::vector<std::unique_ptr<Command<T>>>& list) {
      for(auto& c : list)
        c.reset();
      list.clear();
    }

    std::vector<std::unique_ptr<Command<T>>> undoList;
    std::vector<std::unique_ptr<Command<T>>> redoList;
    int64_t                                  distance     = 0;
    bool                                     mergeBarrier = false;
};

template <class T>
UndoStack<T>::~UndoStack() {
  destroyInOrder(redoList);
  destroyInOrder(undoList);
}

template <class T>
void UndoStack<T>::push(T& document, std::unique_ptr<Command<T>> command, bool barrier) {
  undoList.push_back(std::move(command));
  bool merged = false;
  try {
    Command<T>& added = *undoList.back();
    added.redo(document);
    // Never merge into the command that produced the saved state: the merged edit would
    // leave the distance at 0 and the change would be reported as saved.
    if(undoList.size() >= 2 && !mergeBarrier && distance != 0)
      merged = undoList[undoList.size() - 2]->canMerge(added);
  } catch(...) {
    undoList.pop_back();
    throw;
  }
  if(merged)
    undoList.pop_back();

  destroyInOrder(redoList);
  mergeBarrier = barrier;

  if(!merged) {
    if(distance < 0)
      distance = Unreachable; // the saved state lay in the redo list just dropped
    else if(distance != Unreachable)
      ++distance;
  }
}

template <class T>
void UndoStack<T>::undo(T& document) {
  if(undoList.empty())
    return;
  undoList.back()->undo(document);
  redoList.push_back(std::move(undoList.back()));
  undoList.pop_back();
  if(distance != Unreachable)
    --distance;
}

template <class T>
void UndoStack<T>::redo(T& document) {
  if(redoList.empty())
    return;
  redoList.back()->redo(document);
  undoList.push_back(std::move(redoList.back()));
  redoList.pop_back();
  if(distance != Unreachable)
    ++distance;
}

}
