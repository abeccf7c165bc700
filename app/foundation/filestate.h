#pragma once

#include <atomic>
#include <cstdint>

// What an item knows of its file against the document it holds: the stamp of the file the
// document came from (or was written as), whether the document still is what a read gave, a read
// asked for, a read waiting for the user's choice against unsaved edits, that choice, a change
// still settling, and a read that failed. Every change of it is one of the moves below, so that a
// rule about files changed on disk is a move here and not a flag set in several places.
//
// Stamps are ItemStorage::stampOf values, 0 for "none". The stamps, the read request and the
// document's intactness are read by workers; the settling, the user's choice and the failure told
// belong to the UI thread. A save may run on a worker: its moves (writing, written) touch only
// atomics.
class FileState {
  public:
    // Whether a file of that stamp is the one the document holds: read from it, written as it,
    // kept over it, or being put in place by a running save.
    bool holds(uint64_t stamp) const { return stamp != 0 && (stamp == held.load() || stamp == beingWritten.load()); }
    // The stamp of the file the document holds; 0 when it holds none.
    uint64_t heldStamp() const { return held.load(); }
    bool     isReadAsked() const { return readAsked.load(); }
    // The document is kept over a file that no longer loads: it is not what the file holds.
    bool keepsOverUnreadable() const { return keptOverUnreadable.load(); }
    // A document was read from the file and no read asked for since failed: the fields hold the
    // user's document even while a job failure makes the status negative.
    bool isDocumentIntact() const { return documentIntact.load(); }
    // The stamp of a file whose read waits for the user's choice against unsaved edits; 0 when
    // none waits.
    uint64_t offeredStamp() const { return offered.load(); }
    // UI thread: the user chose the file over the edits before its read arrived; the next read
    // replaces them.
    bool isFileChosen() const { return fileChosen; }

    // A read of the file is asked for (a first load, a change seen, a user's choice).
    void askRead() { readAsked.store(true); }
    // The read asked for is dropped (it failed to start, or a status replaced it).
    void dropRead() { readAsked.store(false); }
    // A worker stored a status, which ends the read asked for. A failure while a read was asked
    // for is that read failing: the fields no longer hold what is on disk, and must never be
    // saved over it.
    void statusStored(bool failure) {
      if(failure && readAsked.load())
        documentIntact.store(false);
      readAsked.store(false);
    }
    // UI thread. Everything known of the file is forgotten: the next visit reads it, changed or
    // not, and no earlier read waits for a choice.
    void forget() {
      held.store(0);
      readAsked.store(true);
      keptOverUnreadable.store(false);
      documentIntact.store(false);
      offered.store(0);
      fileChosen = false;
    }
    // UI thread. A document read from the file of that stamp replaced the one before;
    // stillChanging when the file changed again while it was read, which asks for the next read.
    void documentRead(uint64_t stamp, bool stillChanging) {
      held.store(stamp);
      // What a save wrote before is no longer what the document holds.
      beingWritten.store(0);
      readAsked.store(stillChanging);
      keptOverUnreadable.store(false);
      documentIntact.store(true);
      // Whatever waited for the user's choice is older than this read.
      offered.store(0);
      fileChosen = false;
    }
    // A save is about to put a file of that stamp in place: a look that sees it first must not
    // take it for another program's write.
    void writing(uint64_t stamp) { beingWritten.store(stamp); }
    // The save's file is in place: the document holds it.
    void written(uint64_t stamp) {
      held.store(stamp);
      keptOverUnreadable.store(false);
    }
    // UI thread: a read of the file of that stamp waits for the user's choice against unsaved
    // edits; the rescans that see the same file again ask nothing more.
    void offer(uint64_t stamp) {
      offered.store(stamp);
      readAsked.store(false);
    }
    // UI thread: the user chose the file; a read that waits is taken now, else the next one
    // replaces the edits.
    void chooseFile() { fileChosen = true; }
    // UI thread: the read that waited was taken for the choice.
    void offerTaken() { offered.store(0); }
    // UI thread: the read taken for the user's choice brought nothing to replace the edits with.
    void dropFileChoice() { fileChosen = false; }
    // UI thread. The user kept the edits over another program's file of that stamp: it counts
    // as the one the document came from, so rescans leave it and the next save goes over it.
    void editsKeptOver(uint64_t stamp) {
      fileChosen = false;
      offered.store(0);
      held.store(stamp);
      beingWritten.store(0);
      readAsked.store(false);
    }
    // A read of the file of that stamp failed with no document to keep: it is not read again
    // until the file changes.
    void readFailed(uint64_t stamp) {
      held.store(stamp);
      readAsked.store(false);
    }
    // UI thread. A read of the file of that stamp failed and the document stays over it,
    // unsaved; a choice of the file made before is void. True when this failure is to be told:
    // once per change of the file.
    bool keptOverFailedRead(uint64_t stamp) {
      fileChosen = false;
      held.store(stamp);
      readAsked.store(false);
      keptOverUnreadable.store(true);
      if(toldFailure == stamp)
        return false;
      toldFailure = stamp;
      return true;
    }

    // UI thread: a file seen on disk at stamp, at loop time now. Answers whether it may be read:
    // once it has kept its stamp for `quiet`, or at once with readFirstChange when it changed
    // after a still time (a file replaced whole). When it may not, settledAt() says when to
    // look again.
    bool isStill(uint64_t stamp, uint64_t now, uint64_t quiet, bool readFirstChange) {
      if(stamp != seen) {
        // Changed again soon after the change seen before: someone is still writing it.
        const bool changingAgain = seen != 0 && now - seenSince < quiet;
        seen                     = stamp;
        seenSince                = now;
        return readFirstChange && !changingAgain;
      }
      return now - seenSince >= quiet;
    }
    // UI thread: whether the file of that stamp was seen changing less than `quiet` ago.
    bool isSettling(uint64_t stamp, uint64_t now, uint64_t quiet) const {
      return stamp != 0 && stamp == seen && now - seenSince < quiet;
    }
    // UI thread: when the change last seen will have been still for `quiet`.
    uint64_t settledAt(uint64_t quiet) const { return seenSince + quiet; }

  private:
    std::atomic<uint64_t> held{0};
    // Set before a save puts its file in place, until the save notes it as held.
    std::atomic<uint64_t> beingWritten{0};
    std::atomic<bool>     readAsked{false};
    std::atomic<bool>     keptOverUnreadable{false};
    std::atomic<bool>     documentIntact{false};
    std::atomic<uint64_t> offered{0};
    // The user's choice of the file over the edits (UI thread).
    bool fileChosen = false;
    // The change last seen on disk and the loop time it was first seen at (UI thread).
    uint64_t seen      = 0;
    uint64_t seenSince = 0;
    // The stamp of the file whose read failure was last told (UI thread).
    uint64_t toldFailure = 0;
};
