#pragma once

#include "ui/window/applicationactions.h"

// The application's actions, doing nothing: for widgets that need someone to call.
struct NoActions : ApplicationActions {
    void openProjectDialog() override {}
    void newItem() override {}
    void save() override {}
    void exportItem() override {}
    void undo() override {}
    void redo() override {}
    void showSettings() override {}
    void showHelp() override {}
};
