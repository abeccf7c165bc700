#pragma once

#include "platform/core/signal.h"
#include "platform/ui/widget.h"

#include <cstdint>
#include <filesystem>

namespace Tempest {
class LineEdit;
}

// A line edit for a file-system path with a browse button beside it. Only the user's own
// changes are reported, so that a form can show a stored path without recording an edit.
class PathEdit : public Tempest::Widget {
  public:
    enum Mode : uint8_t {
      Folder   = 0,
      MeshFile = 1,
    };

    PathEdit();
    ~PathEdit() override;

    void    setMode(uint8_t m) { mode = m; }
    uint8_t browseMode() const { return mode; }

    // Shows the path; emits nothing.
    void setPath(const std::filesystem::path& p);
    // The text as a path.
    std::filesystem::path path() const;

    // Runs the chooser of the mode; a chosen path replaces the text and is reported.
    void browse();

    Tempest::LineEdit& lineEdit() const { return *edit; }
    Tempest::Widget&   browseButton() const { return *button; }

    // After every edit of the text by the user and after a browse that chose something.
    Tempest::Signal<void(const std::filesystem::path&)> onPathChanged;

  private:
    void textEdited();

    uint8_t            mode   = Folder;
    Tempest::LineEdit* edit   = nullptr;
    Tempest::Widget*   button = nullptr;
};
