#pragma once

#include <filesystem>
#include <string>

namespace Tempest {

// The desktop's shell: hands addresses and files to the user's preferred programs and
// knows the user's folders.
class Shell {
  public:
    virtual ~Shell() = default;

    // Opens a web address in the browser, or a file or folder with its associated program.
    // The target reaches the opener as one argument. False when the opener could not be started.
    virtual bool open(const std::string& target) = 0;
    // The user's documents folder; empty when it cannot be determined.
    virtual std::filesystem::path documentsDir() const = 0;

    // The shell of this desktop.
    static Shell& system();
};

}
