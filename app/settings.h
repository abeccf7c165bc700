#pragma once

#include "platform/core/signal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The built-in keyboard actions, indexes into Settings::shortcuts.
enum ShortcutAction : uint8_t {
  SA_Undo,
  SA_Redo,
  SA_NewItem,
  SA_OpenProject,
  SA_SaveItem,
  SA_Export,
  SA_BrushTool,
  SA_EraserTool,
  SA_FillTool,
  SA_ViewPbr,
  SA_ViewAlbedo,
  SA_ViewNormal,
  SA_ViewMetallic,
  SA_ViewRoughness,
  SA_ViewAmbient,
  SA_ViewDisplacement,
  SA_ViewEmmission,
  SA_Count,
};

// What the program remembers per user between runs, kept in settings.json in the data
// folder: recent projects, painter mode, dock layout with split weights and rendering flags.
// It also carries the keyboard shortcuts, which are built in and never saved.
//
// The setters of recent projects, painter mode and rendering flags save at once; the
// layout setters do not, and the layout code calls save() once after storing a whole
// layout. Nothing is saved on destruction. Loading and saving never throw: failures are
// logged and the values at hand are kept. A file that exists but could not be read whole is
// copied to "settings.json.bad" beside it before the first save replaces it; while that copy
// cannot be made, nothing is saved.
class Settings {
  public:
    enum Side : int32_t {
      Left   = 0,
      Right  = 1,
      Bottom = 2,
    };

    struct Dock {
        int32_t  parent = Right; // Side
        uint64_t group  = 0;     // tab group within the side, 0 to 7
        uint64_t order  = 0;     // position within the group
    };

    static constexpr size_t DockCount = 8;
    static constexpr size_t MaxGroups = 8;
    static constexpr size_t MaxRecent = 16;

    // Loads dataDir()/"settings.json".
    Settings();
    // Loads the given file instead.
    explicit Settings(std::filesystem::path file);
    Settings(const Settings&)            = delete;
    Settings& operator=(const Settings&) = delete;
    ~Settings();

    static Settings& instance();

    const std::filesystem::path& file() const { return path; }

    void load();
    void save();

    // Moves or inserts the project at the front of recent (at most 16 entries) and saves.
    void addRecent(const std::filesystem::path& project);
    // The canvases the paint-mesh editor shows, stored as "3D-2D", "3D" and "2D".
    enum PainterMode : uint8_t { BothCanvases = 0, MeshCanvas = 1, UvCanvas = 2 };
    // Stores the mode (a PainterMode) and saves, also when unchanged.
    void setPainterMode(uint8_t mode);
    // A changed value is stored, saved and then announced through renderingChanged.
    void setShowSky(bool show);
    void setBlurSky(bool blur);

    // Layout: stored only; see save().
    void setDock(size_t id, int32_t parent, uint64_t group, uint64_t order);
    void setWeights(std::vector<float> root, std::vector<float> mid);
    // side: Left, Right or Bottom; other values are ignored.
    void setSideWeights(std::vector<float> weights, int32_t side);

    Dock dock(size_t id) const;
    // The weight lists come from the user's file and may be empty or shorter than the
    // number of areas they describe.
    const std::vector<float>& rootWeights() const { return root; }
    const std::vector<float>& midWeights() const { return mid; }
    const std::vector<float>& leftWeights() const { return left; }
    const std::vector<float>& rightWeights() const { return right; }
    const std::vector<float>& bottomWeights() const { return bottom; }
    bool                      showSky() const { return sky; }
    bool                      blurSky() const { return skyBlur; }

    // No operation changes a binding today; listeners rebuild their shortcuts on it.
    Tempest::Signal<void()> shortcutsChanged;
    Tempest::Signal<void()> renderingChanged;

    std::vector<std::filesystem::path> recent;
    uint8_t                            painterMode = 0;
    // Per ShortcutAction: key code in the high byte, modifier bits in the low byte.
    std::array<uint16_t, SA_Count> shortcuts;

  private:
    // False when the file is not a JSON object.
    bool loadFile();
    // Copies a file that did not load to its ".bad" name once; false when that failed.
    bool keepUnparsedFile();

    std::filesystem::path       path;
    std::array<Dock, DockCount> docks;
    std::vector<float>          root, mid, left, right, bottom;
    bool                        sky     = true;
    bool                        skyBlur = true;
    // The file on disk did not load and has not been kept aside yet.
    bool unparsed = false;
};

// The key of a dock in settings.json ("project", "layers", ...); empty for unknown ids.
std::string_view dockName(size_t id);
// The label of an action as the settings dialog shows it; "?" for unknown ones.
std::string_view shortcutLabel(size_t action);
// The display text of a binding, e.g. "Ctrl + Z".
std::string shortcutText(uint16_t binding);
