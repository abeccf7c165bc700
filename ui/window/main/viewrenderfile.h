#pragma once

#include "platform/core/replacedtextfile.h"

#include <filesystem>
#include <string>

class View3d;

// The end-to-end checks' view of the 3D views: a file that lists every live view after each frame
// that rendered one, a line per view in construction order: its name (that of the nearest named
// widget it lies in), whether it is shown (1 or 0) and how many times it rendered, tab-separated.
// Written whole, and only when a count changed.
class ViewRenderFile {
  public:
    explicit ViewRenderFile(std::filesystem::path path);

    // The counts as they stand.
    static std::string describe();
    // Writes the file when the counts changed since it was last written.
    void update();

  private:
    Tempest::ReplacedTextFile file;
};
