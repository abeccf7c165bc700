#pragma once

#include "platform/core/signal.h"
#include "platform/os/filechooser.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// The program's open-file and folder dialogs, modal to the main window. Each returns once the
// user has chosen; meanwhile the event loop keeps running, so the window keeps presenting and
// answers a close request or a termination signal, which ends the dialog. A cancel, a dialog
// that cannot be shown, a dialog asked for while another is shown, and a dialog ended because
// the program is ending give an empty result.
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

    // Emitted with true before a dialog is shown and with false once it has gone. The window
    // keeps input from its widgets in between: the caller of a dialog is still on the stack.
    static Tempest::Signal<void(bool shown)>& onShown();
    static bool                               isShown();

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
