/*
 * Runs modal file and folder dialogs through one chooser, either the system's or an override. The
 * open functions pass their filter table to exec, which reduces a single selection to at most one
 * path; pickFolder asks the chooser directly. Both refuse to start while the shared shown flag is
 * set, and a scoped guard keeps that flag and the onShown signal in step.
 */
#include "app/filedialog.h"

namespace fs = std::filesystem;

namespace {

Tempest::FileChooser* overridden = nullptr;
uint64_t              owner      = 0;
bool                  shown      = false;

// Marks a dialog as shown while it lives.
class ShownDialog {
  public:
    // The flag changes before the signal fires, here and in the destructor, so a listener that
    // asks isShown() gets the new state.
    ShownDialog() {
      shown = true;
      FileDialog::onShown()(true);
    }
    ~ShownDialog() {
      shown = false;
      FileDialog::onShown()(false);
    }
    ShownDialog(const ShownDialog&)            = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;
};

Tempest::FileChooser& chooser() {
  Tempest::FileChooser& c = overridden != nullptr ? *overridden : Tempest::FileChooser::system();
  // Set on every fetch, so a changed owner window or a newly installed override takes effect with
  // the next dialog.
  c.setOwner(owner);
  return c;
}

// The labels are shown as they stand, two blanks included.
const Tempest::FileFilter images[] = {
    {"Png  image (*.png)", "*.png"},
    {"Tga  image (*.tga)", "*.tga"},
    {"Jpeg image (*.jpeg)", "*.jpeg;*.jpg"}, // the label as it stands; both spellings are listed
    {"HDRI (*.hdr)", "*.hdr"},
    {"All Files (*.*)", "*.*"},
};

const Tempest::FileFilter meshes[] = {
    {"Wavefront obj (*.obj)", "*.obj"},
    {"Autodesk fbx (*.fbx)", "*.fbx"},
    {"Autodesk 3ds (*.3ds)", "*.3ds"},
    {"All Files (*.*)", "*.*"},
};

const Tempest::FileFilter projects[] = {
    {"Project (*.rpro)", "*.rpro"},
};

fs::path firstOf(const std::vector<fs::path>& paths) { return paths.empty() ? fs::path() : paths.front(); }

}

std::vector<fs::path> FileDialog::exec(std::span<const Tempest::FileFilter> filters, bool multiSelect) {
  if(shown)
    return {};
  std::vector<fs::path> chosen;
  {
    // The inner scope ends the guard before the result is filtered, also when openFiles throws;
    // otherwise shown would stay true and block every later dialog.
    const ShownDialog dialog;
    chosen = chooser().openFiles(filters, multiSelect);
  }
  if(multiSelect)
    return chosen;
  std::vector<fs::path> one;
  // A chooser result holding one empty path thus becomes an empty vector, the same as a cancel.
  if(!chosen.empty() && !chosen.front().empty())
    one.push_back(std::move(chosen.front()));
  return one;
}

std::vector<fs::path> FileDialog::openImage(bool multiSelect) { return exec(imageFilters(), multiSelect); }

fs::path FileDialog::openMesh() { return firstOf(exec(meshFilters(), false)); }

fs::path FileDialog::openProject() { return firstOf(exec(projectFilters(), false)); }

fs::path FileDialog::pickFolder() {
  if(shown)
    return {};
  const ShownDialog dialog;
  return chooser().pickFolder();
}

void FileDialog::setOwnerWindow(uint64_t nativeWindow) { owner = nativeWindow; }

uint64_t FileDialog::ownerWindow() { return owner; }

Tempest::Signal<void(bool)>& FileDialog::onShown() {
  static Tempest::Signal<void(bool)> signal;
  return signal;
}

bool FileDialog::isShown() { return shown; }

std::span<const Tempest::FileFilter> FileDialog::imageFilters() { return images; }
std::span<const Tempest::FileFilter> FileDialog::meshFilters() { return meshes; }
std::span<const Tempest::FileFilter> FileDialog::projectFilters() { return projects; }

// Overrides nest: each restores the one it replaced, so they must be destroyed in reverse order of
// creation.
FileDialog::ChooserOverride::ChooserOverride(Tempest::FileChooser& c) : previous(overridden) { overridden = &c; }

FileDialog::ChooserOverride::~ChooserOverride() { overridden = previous; }
