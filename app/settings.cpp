/*
 * Keeps the program-wide preferences in memory and mirrors them in a JSON file. The constructor
 * fills in defaults, registers the object for instance() and then loads the file over them, so
 * whatever the file leaves out keeps its default. Setters for the recent list, painter mode and
 * sky write the whole file at once, while the dock and weight setters change memory only and wait
 * for the next save(). A file that exists but could not be read sets a flag, and save() then
 * copies it aside before replacing it. Failures to load or save are logged and do not reach the
 * caller.
 */
#include "app/settings.h"

#include "app/environment.h"
#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/safefile.h"
#include "platform/core/event.h"
#include "platform/core/file.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

Settings* registered = nullptr;

// The position is the dock id and the text is the key under "interface" in the file. After a
// renaming, load() no longer finds the saved entry and the dock returns to its default place.
constexpr std::string_view dockNames[Settings::DockCount] = {
    "project", "layers", "layers_prop", "texture_set", "node_view3d", "node_view", "node_prop", "mesh_prop",
};

// Parent side, group and order for each dock, in the same sequence as dockNames.
constexpr Settings::Dock defaultDocks[Settings::DockCount] = {
    {Settings::Bottom, 0, 0}, {Settings::Right, 0, 0}, {Settings::Right, 1, 0}, {Settings::Bottom, 1, 0},
    {Settings::Right, 0, 0},  {Settings::Right, 0, 0}, {Settings::Right, 1, 0}, {Settings::Right, 0, 0},
};

constexpr std::string_view painterModes[] = {"3D-2D", "3D", "2D"};
// The position is the number kept in Dock::parent, so this sequence has to agree with Left, Right
// and Bottom.
constexpr std::string_view sideNames[]    = {"left", "right", "bottom"};

// Key in the high byte, modifiers in the low one: key 0x41 with modifiers 0x02 gives 0x4102.
// shortcutText() takes it apart the same way.
constexpr uint16_t bind(Tempest::Event::KeyType key, uint8_t modifiers) { return uint16_t(key << 8 | modifiers); }

// Indexed by action like shortcutLabels, so both tables must change together: entry 1 is Y with
// Command here and "Redo" there.
constexpr std::array<uint16_t, SA_Count> defaultShortcuts = {
    bind(Tempest::Event::K_Z, Tempest::Event::M_Command),
    bind(Tempest::Event::K_Y, Tempest::Event::M_Command),
    bind(Tempest::Event::K_N, Tempest::Event::M_Command),
    bind(Tempest::Event::K_O, Tempest::Event::M_Command),
    bind(Tempest::Event::K_S, Tempest::Event::M_Command),
    bind(Tempest::Event::K_E, Tempest::Event::M_Command),
    bind(Tempest::Event::K_B, 0),
    bind(Tempest::Event::K_E, 0),
    bind(Tempest::Event::K_F, 0),
    bind(Tempest::Event::K_1, 0),
    bind(Tempest::Event::K_2, 0),
    bind(Tempest::Event::K_3, 0),
    bind(Tempest::Event::K_4, 0),
    bind(Tempest::Event::K_5, 0),
    bind(Tempest::Event::K_6, 0),
    bind(Tempest::Event::K_7, 0),
    bind(Tempest::Event::K_8, 0),
};

constexpr std::string_view shortcutLabels[SA_Count] = {
    "Undo",          "Redo",           "New item",     "Open project",      "Save item",      "Export",
    "Brush tool",    "Eraser tool",    "Fill tool",    "View PBR",          "View Albedo",    "View Normal",
    "View Metallic", "View Roughness", "View Ambient", "View Displacement", "View Emmission",
};

// Copies the UTF-8 bytes one by one because u8string() yields char8_t, which std::string does not
// accept. path::string() would use the platform's narrow encoding instead, which on Windows may
// lack some characters of a name.
std::string pathToUtf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}

Settings::Settings() : Settings(dataDir() / "settings.json") {}

Settings::Settings(fs::path file)
  : shortcuts(defaultShortcuts),
    path(std::move(file)), root{1, 5, 1}, mid{3, 1}, left{1}, right{0.5f, 1, 1}, bottom{4, 1} {
  // Has to precede load(), which overwrites only the docks the file mentions.
  std::copy(std::begin(defaultDocks), std::end(defaultDocks), docks.begin());
  registered = this;
  load();
}

Settings::~Settings() {
  if(registered == this)
    registered = nullptr;
}

Settings& Settings::instance() {
  assert(registered != nullptr);
  return *registered;
}

void Settings::load() {
  // A missing file is the first start: defaults, silently. Any other failure to look at the
  // file (a symbolic-link loop, a name too long) must not stop the program either.
  std::error_code ec;
  const bool      exists = fs::exists(path, ec);
  if(ec) {
    Tempest::Log::d("unable to load global settings file: ", ec.message());
    return;
  }
  if(!exists)
    return;

  // From here on the file exists: whatever stops it from being read whole, the next save
  // must not be the end of it.
  try {
    // loadFile() writes straight into the members, so values read before an exception stay in
    // force along with the defaults of the rest.
    unparsed = !loadFile();
  } catch(const std::exception& e) {
    unparsed = true;
    Tempest::Log::d("unable to load global settings file: ", e.what());
  } catch(...) {
    unparsed = true;
    Tempest::Log::d("unable to load global settings file");
  }
}

bool Settings::keepUnparsedFile() {
  if(!unparsed)
    return true;
  fs::path        kept = path;
  std::error_code ec;
  // Appends to the file name itself, so settings.json becomes settings.json.bad in the same
  // folder; an older copy of that name is overwritten.
  kept += ".bad";
  fs::copy_file(path, kept, fs::copy_options::overwrite_existing, ec);
  // The file may have gone in the meantime: then there is nothing left to keep.
  if(ec && ec != std::errc::no_such_file_or_directory) {
    Tempest::Log::d("unable to save global settings file: the unreadable file could not be kept as ",
                    kept.filename().string(), ": ", ec.message());
    // Makes save() give up, which leaves the unreadable original in place. The flag stays set, so
    // the next save tries the copy again.
    return false;
  }
  if(!ec)
    Tempest::Log::i("the unreadable global settings file is kept as ", kept.filename().string());
  // Without this, the following save would copy the newly written file over the one just kept.
  unparsed = false;
  return true;
}

bool Settings::loadFile() {
  Tempest::RFile file(path);
  // An empty file holds nothing to lose.
  if(file.size() == 0)
    return true;
  const JsonNode doc(file);
  // The parse error is already in the log.
  if(!doc.isObject())
    return false;

  const JsonNode recentList = doc["recent"];
  for(size_t i = 0; i < recentList.size(); ++i) {
    fs::path        p = recentList.at(i).toPath();
    std::error_code ec;
    const bool      found = fs::exists(p, ec);
    // A path that cannot even be looked at (a symbolic-link loop, a name too long) drops out
    // of the list like a missing one; the rest of the settings still load.
    if(ec)
      Tempest::Log::d("recent project skipped: ", pathToUtf8(p), ": ", ec.message());
    if(found)
      recent.push_back(std::move(p));
  }

  if(const JsonNode painter = doc["painter"]; painter.isObject()) {
    const std::string_view mode = painter["mode"].toString();
    // A mode that matches no name leaves painterMode as it was.
    for(size_t i = 0; i < std::size(painterModes); ++i)
      if(mode == painterModes[i])
        painterMode = uint8_t(i);
  }

  if(const JsonNode ui = doc["interface"]; ui.isObject()) {
    for(size_t id = 0; id < DockCount; ++id) {
      const JsonNode d = ui[dockNames[id]];
      if(d.isNull())
        continue;
      Dock&                  dock   = docks[id];
      const std::string_view parent = d["parent"].toString();
      // The fallback for an entry whose side is unknown; a dock with no entry at all was skipped
      // above and keeps its default side.
      dock.parent                   = Right;
      for(size_t s = 0; s < std::size(sideNames); ++s)
        if(parent == sideNames[s])
          dock.parent = int32_t(s);
      dock.group = d["group"].toUint();
      dock.order = d["order"].toUint();
      if(dock.group >= MaxGroups)
        dock.group = 0;
    }

    if(const JsonNode weights = ui["weights"]; !weights.isNull()) {
      weights["root"].toFloatList(root);
      weights["mid"].toFloatList(mid);
      weights["left"].toFloatList(left);
      weights["right"].toFloatList(right);
      weights["bottom"].toFloatList(bottom);
    }
  }

  if(const JsonNode rendering = doc["rendering"]; !rendering.isNull()) {
    sky     = rendering["showSky"].toBool();
    skyBlur = rendering["blurSky"].toBool();
  }
  return true;
}

// Each nested writer ends with its block before the next sibling starts, and doc is gone before
// commit() is called. Keep that nesting when adding a section.
void Settings::save() {
  if(!keepUnparsedFile())
    return;
  try {
    SafeFile file(path);
    {
      JsonWriter doc(file);
      {
        JsonWriter list = doc.array("recent");
        for(const auto& p : recent)
          list.writeString("", pathToUtf8(p));
      }
      {
        JsonWriter painter = doc.object("painter");
        // setPainterMode() stores its argument unchecked, so the index is tested here; an unknown
        // mode is simply left out of the file.
        if(painterMode < std::size(painterModes))
          painter.writeString("mode", painterModes[painterMode]);
      }
      {
        JsonWriter ui = doc.object("interface");
        for(size_t id = 0; id < DockCount; ++id) {
          JsonWriter d = ui.object(dockNames[id].data(), dockNames[id].size());
          // setDock() does not check the side either, hence both bounds before the lookup.
          if(docks[id].parent >= 0 && size_t(docks[id].parent) < std::size(sideNames))
            d.writeString("parent", sideNames[docks[id].parent]);
          d.writeUInt64("group", docks[id].group);
          d.writeUInt64("order", docks[id].order);
        }
        JsonWriter weights = ui.object("weights");
        weights.writeFloatList("root", root);
        weights.writeFloatList("mid", mid);
        weights.writeFloatList("left", left);
        weights.writeFloatList("right", right);
        weights.writeFloatList("bottom", bottom);
      }
      {
        JsonWriter rendering = doc.object("rendering");
        rendering.writeBool("showSky", sky);
        rendering.writeBool("blurSky", skyBlur);
      }
    }
    if(!file.commit())
      Tempest::Log::d("unable to save global settings file: ", file.error().message());
  } catch(const std::exception& e) {
    Tempest::Log::d("unable to save global settings file: ", e.what());
  } catch(...) {
    Tempest::Log::d("unable to save global settings file");
  }
}

void Settings::addRecent(const fs::path& project) {
  // Removing the project first means reopening one from a full list pushes nothing else out: it
  // just moves to the front. For a new project the last entry is dropped to make room. Paths are
  // compared as written, so two spellings of one file count as two entries.
  std::erase_if(recent, [&](const fs::path& p) { return p == project; });
  if(recent.size() >= MaxRecent)
    recent.resize(MaxRecent - 1);
  recent.insert(recent.begin(), project);
  save();
}

void Settings::setPainterMode(uint8_t mode) {
  painterMode = mode;
  save();
}

void Settings::setShowSky(bool show) {
  // An unchanged value causes neither a file write nor a notification. Otherwise the new value is
  // stored and saved before renderingChanged() runs.
  if(sky == show)
    return;
  sky = show;
  save();
  renderingChanged();
}

void Settings::setBlurSky(bool blur) {
  if(skyBlur == blur)
    return;
  skyBlur = blur;
  save();
  renderingChanged();
}

// Does not save by itself, so several docks can be set before one write. An id out of range is
// ignored.
void Settings::setDock(size_t id, int32_t parent, uint64_t group, uint64_t order) {
  if(id < DockCount)
    docks[id] = Dock{parent, group, order};
}

void Settings::setWeights(std::vector<float> rootWeights, std::vector<float> midWeights) {
  root = std::move(rootWeights);
  mid  = std::move(midWeights);
}

void Settings::setSideWeights(std::vector<float> weights, int32_t side) {
  // Weights for an unknown side are discarded.
  switch(side) {
  case Left:
    left = std::move(weights);
    break;
  case Right:
    right = std::move(weights);
    break;
  case Bottom:
    bottom = std::move(weights);
    break;
  default:
    break;
  }
}

Settings::Dock Settings::dock(size_t id) const { return id < DockCount ? docks[id] : Dock{}; }

std::string_view dockName(size_t id) { return id < Settings::DockCount ? dockNames[id] : std::string_view(); }

std::string_view shortcutLabel(size_t action) { return action < SA_Count ? shortcutLabels[action] : "?"; }

// Builds the text from the modifiers first and the key last: the default Undo binding, Z with
// Command, becomes "Ctrl + Z".
std::string shortcutText(uint16_t binding) {
  const uint8_t modifiers = uint8_t(binding);
  const uint8_t key       = uint8_t(binding >> 8);

  std::string text;
  const auto  add = [&](std::string_view piece) {
    if(!text.empty())
      text += " + ";
    text += piece;
  };
  if(modifiers & Tempest::Event::M_Ctrl)
    add("Ctrl");
  // Command is shown as "Ctrl" as well; the second test keeps a binding that carries both from
  // reading "Ctrl + Ctrl".
  if((modifiers & Tempest::Event::M_Command) && !(modifiers & Tempest::Event::M_Ctrl))
    add("Ctrl");
  if(modifiers & Tempest::Event::M_Alt)
    add("Alt");
  if(modifiers & Tempest::Event::M_Shift)
    add("Shift");

  if(key != 0) {
    if(!text.empty())
      text += " + ";
    // Relies on the digit and letter key codes being consecutive: K_7 lies 7 after K_0, and '0' +
    // 7 is '7'.
    if(key >= Tempest::Event::K_0 && key <= Tempest::Event::K_9)
      text += char('0' + (key - Tempest::Event::K_0));
    else if(key >= Tempest::Event::K_A && key <= Tempest::Event::K_Z)
      text += char('A' + (key - Tempest::Event::K_A));
  }
  return text;
}
