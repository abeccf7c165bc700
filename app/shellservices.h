#pragma once

#include "platform/os/shell.h"

#include <cstdint>
#include <filesystem>

namespace Tempest {
class Pixmap;
}

// Opens a web page in the default browser. An address without "?" gets "?utm_source=windows"
// appended. Only "http://" and "https://" addresses are opened: addresses can come from the
// network (release notes), and a local path or an option-like text must never reach the
// opener. Anything else is refused with an error in the log. False when the page was not handed
// to a browser (refused, or the opener could not be started): the caller tells the user.
bool openUrl(const char* url);
// Opens a file or folder with its associated program (a folder in the file manager).
void shellOpen(const std::filesystem::path& path);
// The user's documents folder joined with "ZorvaMaterials". The folder is not created.
// Throws std::runtime_error "documents dir not exist" when there is no documents folder.
std::filesystem::path documentsDir();

// Sets the title of the native window of that handle (an X11 window id), as UTF-8. A handle
// of no open window is logged and ignored.
void setNativeTitle(uint64_t nativeWindow, const char* title);
// Sets the program's icon, "data/ic/logo.png" beside the executable, on the native window of
// that handle. An icon that cannot be read is logged and the window keeps the system's.
void setNativeIcon(uint64_t nativeWindow);
// The same with a picture of the caller's.
void setNativeIcon(uint64_t nativeWindow, const Tempest::Pixmap& icon);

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
