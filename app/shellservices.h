#pragma once

#include "platform/os/shell.h"

#include <filesystem>

// Opens a web page in the default browser. An address without "?" gets "?utm_source=windows"
// appended. Only "http://" and "https://" addresses are opened: addresses can come from the
// network (release notes), and a local path or an option-like text must never reach the
// opener. Anything else is refused with an error in the log.
void openUrl(const char* url);
// Opens a file or folder with its associated program (a folder in the file manager).
void shellOpen(const std::filesystem::path& path);
// The user's documents folder joined with "ZorvaMaterials". The folder is not created.
// Throws std::runtime_error "documents dir not exist" when there is no documents folder.
std::filesystem::path documentsDir();

// Routes the functions above to another shell while it lives (tests).
class ShellOverride {
  public:
    explicit ShellOverride(Tempest::Shell& shell);
    ~ShellOverride();
    ShellOverride(const ShellOverride&)            = delete;
    ShellOverride& operator=(const ShellOverride&) = delete;

  private:
    Tempest::Shell* previous;
};
