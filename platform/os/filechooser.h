#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Tempest {

// One entry of a file-type list: the label shown to the user and a pattern such as "*.png"
// (several patterns separated by ';').
struct FileFilter {
    std::string label;
    std::string pattern;
};

// The desktop's file dialogs. Each call returns once the user has chosen or cancelled; on the
// event loop's thread the loop keeps running meanwhile.
class FileChooser {
  public:
    virtual ~FileChooser() = default;

    // The chosen files in the dialog's order; empty when cancelled or when no dialog could
    // be shown. Without multiSelect at most one path.
    virtual std::vector<std::filesystem::path> openFiles(std::span<const FileFilter> filters, bool multiSelect) = 0;
    // The chosen folder, or an empty path.
    virtual std::filesystem::path pickFolder() = 0;

    // The dialogs of this desktop.
    static FileChooser& system();

    // The native window (an X11 window id) the dialogs are shown for; 0 for none.
    void     setOwner(uint64_t nativeWindow) { ownerWindow = nativeWindow; }
    uint64_t owner() const { return ownerWindow; }

  private:
    uint64_t ownerWindow = 0;
};

}
