#pragma once

#include "platform/os/filechooser.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// The program's open-file and folder dialogs. Each blocks until the user has chosen;
// a cancel or a dialog that cannot be shown gives an empty result.
class FileDialog {
  public:
    // The chosen paths in the dialog's order. With multiSelect every returned path is
    // kept; a single selection keeps its path only when it is not empty.
    static std::vector<std::filesystem::path> exec(std::span<const Tempest::FileFilter> filters, bool multiSelect);
    // PNG, TGA, JPEG and HDR images.
    static std::vector<std::filesystem::path> openImage(bool multiSelect);
    // OBJ, FBX and 3DS meshes; one file.
    static std::filesystem::path openMesh();
    // A project file (*.rpro).
    static std::filesystem::path openProject();
    static std::filesystem::path pickFolder();

    static std::span<const Tempest::FileFilter> imageFilters();
    static std::span<const Tempest::FileFilter> meshFilters();
    static std::span<const Tempest::FileFilter> projectFilters();

    // The native window the dialogs stay above (an X11 window id); 0 for none.
    static void     setOwnerWindow(uint64_t nativeWindow);
    static uint64_t ownerWindow();

    // Shows the dialogs through another chooser while it lives (tests).
    class ChooserOverride {
      public:
        explicit ChooserOverride(Tempest::FileChooser& chooser);
        ~ChooserOverride();
        ChooserOverride(const ChooserOverride&)            = delete;
        ChooserOverride& operator=(const ChooserOverride&) = delete;

      private:
        Tempest::FileChooser* previous;
    };
};
