#pragma once

#include "app/foundation/projectitem.h"
#include "platform/core/signal.h"

#include <string>
#include <vector>

class EditorArea;
class QuestionBox;
class ItemRegistry;

// What the editor area asks and tells when files open in its tabs are changed by another
// program: a document held with unsaved edits is not replaced until the user chose between
// the file and the edits, a save that would go over such a change waits for the same choice,
// and a file that no longer loads is told while its document stays open. One question per
// change, asked from the event loop, never from inside the delivery that noticed it. A project
// folder renamed or removed is told once as well.
//
// These boxes come up unasked: a save the user typed as one came up runs after it, and a request
// to close the window answers it as keeping the edits, then closes (asking about them).
class OutsideChanges {
  public:
    OutsideChanges(EditorArea& area, ItemRegistry& registry);
    OutsideChanges(const OutsideChanges&)            = delete;
    OutsideChanges& operator=(const OutsideChanges&) = delete;

    // `Load "name" from disk, losing the unsaved edits?` with why, cut like the save question.
    static std::string question(const std::string& fileName);
    static std::string reloadFailure(const std::string& fileName, const std::string& reason);
    // The same for the project file, whose settings and list of open documents stay.
    static std::string projectFileFailure(const std::string& fileName, const std::string& reason);
    static std::string folderLost(const std::string& projectName, const std::string& folder);

    // A save of the item wrote nothing because the file changed: the user chooses, and keeping
    // the edits saves them again.
    void saveRefused(const ProjectItem& item);
    // Whether a choice about the item is still to be asked.
    bool isWaiting(const ProjectItem& item) const;

  private:
    struct Change {
        ProjectItem item;
        bool        saveAfterKeep = false;
        std::string failure; // set for a file that no longer loads: told, not asked
        std::string notice;  // set for a text told about no item (a project folder gone)
    };
    void add(Change change);
    // Asks the waiting questions in order; re-entered by nothing (the box runs a loop).
    void askWaiting();
    void ask(const Change& change);
    // Shows a box; a save typed meanwhile is run after it, a request to close the window noted.
    // A box told about `about` closes once a later read of its file worked.
    uint8_t raise(const std::string& text, uint8_t mask, const ProjectItem& about = ProjectItem());
    // A read of the item's file worked: a failure shown for it no longer holds.
    void readWorked(const ProjectItem& item);

    EditorArea&         area;
    std::vector<Change> waiting;
    bool                asking = false;
    bool                posted = false;
    // The user asked to close the window while a box was shown: the close goes on after them.
    bool closeRequested = false;
    // The failure box shown, and the item it tells about.
    QuestionBox*              shownFailure = nullptr;
    ProjectItem               shownFailureItem;
    Tempest::ScopedConnection holdConnection, changeConnection, failureConnection, folderConnection, replacedConnection;
};
