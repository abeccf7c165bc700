/*
 * Gathers what the registry reports about files changed outside the program and puts it to the
 * user one box at a time. Signal handlers and refused saves queue a change through add(), which
 * posts a single askWaiting() to the event loop; that drains the queue through ask(), and raise()
 * shows each box. The boxes run a loop of their own, so changes can arrive, tabs can close and the
 * window can be asked to close while one is up. The flags asking, posted and closeRequested carry
 * that state between the calls.
 */
#include "ui/window/main/outsidechanges.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/itemstorage.h"
#include "app/settings.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/ui/shortcut.h"
#include "platform/ui/window.h"
#include "ui/window/main/editorarea.h"
#include "ui/window/questionbox.h"

using namespace Tempest;

OutsideChanges::OutsideChanges(EditorArea& owner, ItemRegistry& registry) : area(owner) {
  holdConnection =
      registry.askEditorHold.connectScoped([this](const ProjectItem& item, ItemRegistry::EditorHold& hold) {
        EditorArea::EditorWrapper* w = area.wrapperOf(item);
        // A tab still waiting to open leaves the hold untouched, so it does not count as an open
        // document.
        if(w == nullptr || !w->isOpened())
          return;
        hold.open = true;
        // A running save writes what the document holds now, which is not on disk yet.
        hold.unsaved = hold.unsaved || w->editor().isModified() || w->editor().isSaveRunning();
      });
  changeConnection   = registry.onOutsideChange.connectScoped([this](const ProjectItem& item) {
    // First closes a box still showing an older failure of this item, then queues the question.
    readWorked(item);
    add({item, false, {}, {}});
  });
  replacedConnection = registry.onDocumentReplaced.connectScoped([this](const ProjectItem& item) { readWorked(item); });
  failureConnection = registry.onReloadFailed.connectScoped([this](const ProjectItem& item, const std::string& reason) {
    // The kept document counts as unsaved from now on: its mark shows before the box does.
    area.tabs->syncTabs();
    // The reason must not be empty: add() and ask() tell a failure from a question by a non-empty
    // text.
    add({item, false, reason.empty() ? std::string("unknown error") : reason, {}});
  });
  folderConnection  = registry.onProjectFolderLost.connectScoped(
      [this](const std::string& projectName, const std::filesystem::path& folder) {
        // A folder belongs to no single item, so the change carries a null item and its finished
        // text as the notice.
        add({ProjectItem(), false, {}, folderLost(projectName, folder.string())});
      });
}

std::string OutsideChanges::projectFileFailure(const std::string& fileName, const std::string& reason) {
  return EditorArea::cutText("\"" + fileName + "\" was changed by another program and can no longer be loaded:\n" +
                             reason +
                             "\nThe project's settings and open documents stay; saving writes them over the file.");
}

std::string OutsideChanges::folderLost(const std::string& projectName, const std::string& folder) {
  return EditorArea::cutText("The folder of project \"" + projectName + "\" was renamed or removed:\n" + folder +
                             "\nThe open documents stay; saving them fails until the folder is back.");
}

std::string OutsideChanges::question(const std::string& fileName) {
  return EditorArea::cutText("\"" + fileName +
                             "\" was changed by another program.\nLoad it from disk, losing the unsaved "
                             "edits?\nNo keeps the edits: saving writes them over the file.");
}

std::string OutsideChanges::reloadFailure(const std::string& fileName, const std::string& reason) {
  return EditorArea::cutText("\"" + fileName + "\" was changed by another program and can no longer be loaded:\n" +
                             reason + "\nThe open document stays; saving writes it over the file.");
}

// The flag makes ask() repeat the refused save once the user has chosen to keep the edits.
void OutsideChanges::saveRefused(const ProjectItem& item) { add({item, true, {}, {}}); }

// A change leaves the queue before its box is shown, so the one being asked about right now no
// longer counts.
bool OutsideChanges::isWaiting(const ProjectItem& item) const {
  for(const Change& c : waiting)
    if(c.item == item)
      return true;
  return false;
}

// Queues a change, or merges it into a waiting one of the same item and the same sort. Two
// questions about one item become one box, while a question and a failure stay two; notices are
// never merged.
void OutsideChanges::add(Change change) {
  for(Change& c : waiting)
    if(change.notice.empty() && c.notice.empty() && c.item == change.item &&
       c.failure.empty() == change.failure.empty()) {
      // Once a refused save is among the merged changes, the wish to save again stays; the failure
      // text is the latest one.
      c.saveAfterKeep = c.saveAfterKeep || change.saveAfterKeep;
      c.failure       = change.failure;
      return;
    }
  waiting.push_back(std::move(change));
  // A running askWaiting() reaches the new entry in its own loop, and a posted one will find it,
  // so one call is enough.
  if(asking || posted)
    return;
  posted = true;
  Application::post([this, alive = WidgetRef(&area)] {
    if(alive)
      askWaiting();
  });
}

void OutsideChanges::askWaiting() {
  posted = false;
  // The loop of a box can deliver a posted call while the outer one is still asking; a second box
  // must not open over the first.
  if(asking)
    return;
  asking = true;
  while(!waiting.empty()) {
    // Taken out of the queue before asking, because add() may grow the vector while the box is
    // shown.
    const Change c = std::move(waiting.front());
    waiting.erase(waiting.begin());
    if(!closeRequested) {
      ask(c);
      continue;
    }
    // The window is closing: what is still to ask keeps the edits, which its save question
    // covers; what is only told is moot.
    if(c.failure.empty() && c.notice.empty() && c.item.storageRef().hasOutsideChange())
      c.item.storageRef().keepEditsOverOutsideChange();
  }
  asking = false;
  if(closeRequested) {
    closeRequested = false;
    Log::i("the window's close goes on after the question it interrupted");
    // Posted so that the close starts after this call has returned; the reference guards against
    // an area destroyed by then.
    Application::post([alive = WidgetRef(&area)] {
      if(Widget* a = alive.get())
        if(Window* w = a->window())
          w->requestClose();
    });
  }
}

void OutsideChanges::readWorked(const ProjectItem& item) {
  // Only a box raised for an item is recorded in shownFailure, so questions and notices stay up.
  if(shownFailure != nullptr && shownFailureItem == item) {
    Log::i("\"", item.name(), "\" loaded again: its failure is no longer shown");
    shownFailure->close();
  }
}

// Shows one box and returns its answer, after noting a close request and a save shortcut that came
// in meanwhile.
uint8_t OutsideChanges::raise(const std::string& text, uint8_t mask, const ProjectItem& about) {
  const QuestionBox::Outcome outcome = QuestionBox::askFully(text, mask, [this, &about](QuestionBox* box) {
    shownFailure     = about.kind() != AssetKind::None ? box : nullptr;
    shownFailureItem = box != nullptr ? about : ProjectItem();
  });
  closeRequested                     = closeRequested || outcome.windowCloseRequested;
  const uint16_t saveKey             = area.settings.shortcuts[SA_SaveItem];
  // The shortcut holds the key in its high byte and the modifier in its low byte: 0x5301 splits
  // into 0x53 and 0x01. The first match ends the search, so typing it twice still saves once.
  for(const auto& [key, modifier] : outcome.keys)
    if(Shortcut::matches(key, modifier, Event::KeyType(saveKey >> 8), uint8_t(saveKey & 0xFF))) {
      // Typed as the box came up: the save the user asked for is not lost.
      Log::i("a save typed while a box was shown runs after it");
      Application::post([alive = WidgetRef(&area)] {
        if(Widget* a = alive.get())
          static_cast<EditorArea*>(a)->save();
      });
      break;
    }
  return outcome.answer;
}

void OutsideChanges::ask(const Change& c) {
  // Handled before the storage is looked up, since a notice has a null item.
  if(!c.notice.empty()) {
    raise(c.notice, QuestionBox::Ok);
    return;
  }
  ItemStorage&               storage = c.item.storageRef();
  EditorArea::EditorWrapper* w       = area.wrapperOf(c.item);
  if(!c.failure.empty()) {
    // Not for a tab closed meanwhile, nor for a file that has loaded since. The project file
    // needs no tab: the open project holds its settings.
    const bool projectFile = c.item.kind() == AssetKind::Project;
    if((w == nullptr && !projectFile) || !storage.keepsDocumentOverUnreadableFile())
      return;
    Log::i("\"", c.item.name(), "\" can no longer be loaded (", c.failure, "): the open document stays");
    raise(projectFile ? projectFileFailure(c.item.name(), c.failure) : reloadFailure(c.item.name(), c.failure),
          QuestionBox::Ok, c.item);
    return;
  }
  // A running save counts as unsaved here too, as it does in the answer to askEditorHold.
  const bool unsaved = w != nullptr && (w->editor().isModified() || w->editor().isSaveRunning());
  if(!unsaved) {
    // The tab closed, or its edits were undone, while the question waited: nothing is lost.
    if(storage.hasOutsideChange())
      storage.loadOutsideChange();
    return;
  }
  if(!storage.hasOutsideChange() && !storage.isChangedOnDisk()) {
    // Answered meanwhile (a question about the same change came first): the edits were kept.
    if(c.saveAfterKeep)
      area.saveAgain(*w);
    return;
  }
  Log::i("\"", c.item.name(), "\" was changed by another program while it had unsaved edits");
  const uint8_t answer = raise(question(c.item.name()), QuestionBox::Yes | QuestionBox::No);
  // The box ran a loop of its own: the tab may be gone.
  w = area.wrapperOf(c.item);
  // Every answer other than Yes keeps the edits, so nothing is discarded without an explicit
  // choice.
  if(answer == QuestionBox::Yes) {
    Log::i("\"", c.item.name(), "\": the file replaces the unsaved edits");
    if(w != nullptr)
      area.stopWaitingForSave(*w);
    storage.loadOutsideChange();
    return;
  }
  Log::i("\"", c.item.name(), "\": the unsaved edits are kept over the file");
  storage.keepEditsOverOutsideChange();
  // The repeated save comes after keepEditsOverOutsideChange(), and only if the tab outlived the
  // box.
  if(c.saveAfterKeep && w != nullptr)
    area.saveAgain(*w);
}
