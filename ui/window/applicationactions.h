#pragma once

// The operations that act on the application as a whole. The menu bar, the shortcuts and the
// pages of the start dialog end in them; the root view implements them.
class ApplicationActions {
  public:
    virtual ~ApplicationActions() = default;

    virtual void openProjectDialog() = 0;
    virtual void newItem()           = 0;
    virtual void save()              = 0;
    virtual void exportItem()        = 0;
    virtual void undo()              = 0;
    virtual void redo()              = 0;
    virtual void showSettings()      = 0;
    virtual void showHelp()          = 0;

    // Whether an action applies now; the menu greys out those that do not.
    virtual bool canUndo() const { return false; }
    virtual bool canRedo() const { return false; }
    virtual bool canExport() const { return false; }
};
