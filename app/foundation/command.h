#pragma once

namespace Action {

// One undoable edit of a document of type T. The editor's undo stack owns the command once
// pushed, applies it with redo and then walks it back and forth, always on the same document
// and always alternating, starting with redo.
//
// A command that swaps one stored value with the document's field needs nothing but redo:
// the swap is its own inverse, so the inherited undo restores the previous value.
template <class T>
class Command {
  public:
    Command()                          = default;
    Command(const Command&)            = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command()                 = default;

    virtual void redo(T& doc) = 0;
    virtual void undo(T& doc) { redo(doc); }
    // Asked when `next` has just been pushed and applied after this command. True means this
    // command now stands for both edits: the stack deletes `next`, and undoing this command
    // must undo both.
    virtual bool canMerge(Command& next) {
      (void)next;
      return false;
    }
};

}
