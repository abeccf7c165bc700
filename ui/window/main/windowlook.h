#pragma once

#include "platform/gfx/texture2d.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/icon.h"

class Resources;

// What the main window and its editor area draw with, taken from the interface data once. Tests
// build one without a device: pictures then stay empty and are not drawn.
struct WindowLook {
    Tempest::Font font;      // the 18-px interface font
    Tempest::Font smallFont; // menus, tabs and dialogs
    // tabList: the chevron of the tab strip's list of the tabs that do not fit.
    Tempest::Icon close, closeSave, more, back, tabList;
    // "data/back.png" behind the whole window and "data/load_indicator.png" over a loading tab.
    Tempest::Texture2d background, loadIndicator;

    static WindowLook from(const Resources& resources);
};
