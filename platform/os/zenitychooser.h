#pragma once

#include "platform/os/filechooser.h"

#include <string>
#include <vector>

namespace Tempest {

// File dialogs shown by zenity, run as a child process without a shell. Called on the event
// loop's thread, a dialog runs the loop until it is answered, so the program's windows keep
// presenting and answering meanwhile; when the program is asked to end (a quit or a termination
// signal) the dialog is ended and reaped and gives an empty answer.
//
// Patterns keep the meaning they have in the program's file-type lists: "*.*" matches
// every file (also one without a dot) and letters match in either case, so "*.png" finds
// "SCAN.PNG" too.
class ZenityChooser final : public FileChooser {
  public:
    explicit ZenityChooser(std::string program = "zenity");

    std::vector<std::filesystem::path> openFiles(std::span<const FileFilter> filters, bool multiSelect) override;
    std::filesystem::path              pickFolder() override;

    // The zenity arguments of one dialog (after the program name).
    // With an owner window the dialog stays above it (transient for it).
    static std::vector<std::string> openArguments(std::span<const FileFilter> filters, bool multiSelect,
                                                  uint64_t ownerWindow = 0);
    static std::vector<std::string> folderArguments(uint64_t ownerWindow = 0);
    // A pattern list rewritten for zenity's case-sensitive, space-separated globs.
    static std::string zenityPatterns(const std::string& pattern);

  private:
    std::string program;
};

}
