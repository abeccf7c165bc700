#pragma once

#include "app/foundation/projectitem.h"
#include "platform/core/signal.h"
#include "platform/ui/panel.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <memory>
#include <string>

// The editor of one item in a tab of the editor area. The area creates it empty, asks it to
// start loading the item's content, opens it once the content has arrived and then drives it
// through the operations below, all on the UI thread.
class BaseEditor : public Tempest::Widget {
  public:
    // A panel the editor hands to the dock window of one kind; shown and hidden with the
    // editor's tab.
    class BaseTool : public Tempest::Panel {
      public:
        BaseTool();
    };

    BaseEditor();
    ~BaseEditor() override;

    // The tab caption.
    virtual std::string title() const = 0;
    // The panel for the dock window of that kind (0 to 7), or null.
    virtual std::unique_ptr<BaseTool> createTool(uint8_t kind) = 0;
    // Asks the item for the editor's kind of content: it when already loaded, else null (a load
    // is then under way).
    virtual void* requestContent(const ProjectItem& item) = 0;
    // Binds the editor to the loaded content; false when it is missing.
    virtual bool open(const ProjectItem& item) = 0;

    virtual void save();
    // The save the user asks for while working on: save() at once, or, where that would wait for
    // the workers to let go of the document, once they have, without the window waiting; true
    // when it was left for later, whose end `saveEnded` tells. The base saves at once.
    virtual bool saveWhenReady();
    // True while the document differs from the state last saved.
    virtual bool isModified() const;
    virtual void undo();
    virtual void redo();
    // Whether undo and redo have a step to take now: the menu greys them out otherwise. The
    // base, whose undo and redo do nothing, has none.
    virtual bool canUndo() const;
    virtual bool canRedo() const;
    virtual void exportItem();
    // The editor's tab became the current one: work that only the editor in front does (what
    // the next stroke needs, say) can start now. The base does nothing.
    virtual void broughtToFront();

    // While a save left for later runs: with nothing edited since it began, the editor is not
    // modified (isModified), and what closes it waits for the save's end instead of asking.
    virtual bool isSaveRunning() const;

    // How the last save went: whether it wrote the file, and if not, why.
    bool               saveWorked() const { return lastSaveWritten; }
    const std::string& saveError() const { return lastSave.reason; }
    // The last save wrote nothing because another program changed the file meanwhile.
    bool saveMetOutsideChange() const { return lastSave.changedOnDisk; }

    // After every change of the document, and after save, undo and redo.
    Tempest::Signal<void()> changed;
    // A save left for later by saveWhenReady has run; saveWorked() and saveError() tell how.
    Tempest::Signal<void()> saveEnded;

  protected:
    // Writes the item's document and keeps how it went; true when it was written.
    bool saveItem(const ProjectItem& item);
    // The outcome of a save that ran elsewhere (a worker's ProjectItem::saveSafe).
    void setSaveOutcome(bool written, ProjectItem::SaveReport report);

  private:
    bool                    lastSaveWritten = false;
    ProjectItem::SaveReport lastSave;
};
