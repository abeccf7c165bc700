#pragma once

#include <filesystem>
#include <string>

namespace Tempest {

// A text file that a program outside reads while this one rewrites it: each write goes to a file
// beside it that is then renamed over it, so that a reader never sees half of it, and only when
// the text differs from what was written last. A write that failed is tried again at the next.
class ReplacedTextFile {
  public:
    explicit ReplacedTextFile(std::filesystem::path path);

    void write(std::string text);

  private:
    std::filesystem::path path;
    std::string           written;
    bool                  current = false;
};

}
