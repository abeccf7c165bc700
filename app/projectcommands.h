#pragma once

#include "app/command.h"
#include "app/projectsettings.h"

#include <filesystem>

// The undoable edits of project settings. Each swaps its value with the settings' field, so
// the inherited undo restores the previous value; none merges.
namespace Proj {

class CmdSetExportDir : public Action::Command<ProjectSettings> {
  public:
    explicit CmdSetExportDir(std::filesystem::path dir) : dir(std::move(dir)) {}
    void redo(ProjectSettings& s) override { std::swap(s.exportDir, dir); }

  private:
    std::filesystem::path dir;
};

class CmdSetExportPreset : public Action::Command<ProjectSettings> {
  public:
    explicit CmdSetExportPreset(uint8_t preset) : preset(preset) {}
    void redo(ProjectSettings& s) override { std::swap(s.exportPreset, preset); }

  private:
    uint8_t preset;
};

// A slot index past the end of the map (a project file may hold fewer than seven) changes
// nothing.
class CmdSetExportSlot : public Action::Command<ProjectSettings> {
  public:
    CmdSetExportSlot(ExportSlot slot, size_t index) : value(std::move(slot)), index(index) {}
    void redo(ProjectSettings& s) override {
      if(ExportSlot* target = s.slot(index))
        std::swap(*target, value);
    }

  private:
    ExportSlot value;
    size_t     index;
};

}
