#pragma once

#include "app/foundation/command.h"
#include "app/foundation/projectsettings.h"

#include <filesystem>

// The undoable edits of project settings. Each swaps its value with the settings' field, so
// the inherited undo restores the previous value; none merges.
namespace Proj {

class SettingsCommand : public Action::Command<ProjectSettings> {
  public:
    void redo(ProjectSettings& s) final { apply(s); }

  protected:
    virtual void apply(ProjectSettings& s) = 0;
};

class CmdSetExportDir : public SettingsCommand {
  public:
    explicit CmdSetExportDir(std::filesystem::path dir) : dir(std::move(dir)) {}
    void apply(ProjectSettings& s) override { std::swap(s.exportDir, dir); }

  private:
    std::filesystem::path dir;
};

class CmdSetExportPreset : public SettingsCommand {
  public:
    explicit CmdSetExportPreset(uint8_t preset) : preset(preset) {}
    void apply(ProjectSettings& s) override { std::swap(s.exportPreset, preset); }

  private:
    uint8_t preset;
};

// A slot index past the end of the map (a project file may hold fewer than seven) changes
// nothing.
class CmdSetExportSlot : public SettingsCommand {
  public:
    CmdSetExportSlot(ExportSlot slot, size_t index) : value(std::move(slot)), index(index) {}
    void apply(ProjectSettings& s) override {
      if(ExportSlot* target = s.slot(index))
        std::swap(*target, value);
    }

  private:
    ExportSlot value;
    size_t     index;
};

}
