/*
 * Checks the file dialog functions without showing a real dialog. Each test installs a scripted
 * chooser through an override object, sets the paths it should answer with, calls the dialog
 * functions and compares the returned paths, and in most tests also the request that the chooser
 * recorded. The chooser is declared before the override, so the override is destroyed first and
 * the chooser it was given is still alive at that point.
 */
#include "app/filedialog.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Answers with prepared paths and records what each dialog asked for.
class ScriptedChooser final : public Tempest::FileChooser {
  public:
    // Returns the whole answer even when multi is false, so cutting it down to one path is left to
    // the code under test. The filters are copied because a span does not own its elements.
    std::vector<fs::path> openFiles(std::span<const Tempest::FileFilter> f, bool multi) override {
      filters.assign(f.begin(), f.end());
      multiSelect = multi;
      ++calls;
      return answer;
    }
    // Leaves filters and multiSelect as the last openFiles call set them. The empty check is
    // needed because front() on an empty vector is undefined.
    fs::path pickFolder() override {
      ++calls;
      return answer.empty() ? fs::path() : answer.front();
    }

    std::vector<fs::path>            answer;
    std::vector<Tempest::FileFilter> filters;
    bool                             multiSelect = false;
    int                              calls       = 0;
};

// Pairs of strings compare with == and gtest can print them when a comparison fails.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Tempest::FileFilter>& f) {
  std::vector<std::pair<std::string, std::string>> out;
  for(const auto& x : f)
    out.emplace_back(x.label, x.pattern);
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

}

TEST(FileDialog, ImageDialogFiltersAndMultipleSelection) {
  ScriptedChooser             chooser;
  FileDialog::ChooserOverride use(chooser);
  // Deliberately not in alphabetical order: the multiple selection must come back in the chooser's
  // order, and the single one must take c.png, not the smallest name.
  chooser.answer = {"/p/c.png", "/p/a.tga", "/p/b.jpeg"};

  EXPECT_EQ(FileDialog::openImage(true), chooser.answer);
  EXPECT_TRUE(chooser.multiSelect);
  EXPECT_EQ(pairs(chooser.filters), (Pairs{
                                        {"Png  image (*.png)", "*.png"},
                                        {"Tga  image (*.tga)", "*.tga"},
                                        {"Jpeg image (*.jpeg)", "*.jpeg;*.jpg"},
                                        {"HDRI (*.hdr)", "*.hdr"},
                                        {"All Files (*.*)", "*.*"},
                                    }));

  // Without multiple selection only the first path counts.
  EXPECT_EQ(FileDialog::openImage(false), std::vector<fs::path>{"/p/c.png"});
  EXPECT_FALSE(chooser.multiSelect);
}

TEST(FileDialog, MeshAndProjectDialogs) {
  ScriptedChooser             chooser;
  FileDialog::ChooserOverride use(chooser);
  chooser.answer = {"/m/robot.fbx"};

  EXPECT_EQ(FileDialog::openMesh(), fs::path("/m/robot.fbx"));
  EXPECT_FALSE(chooser.multiSelect);
  EXPECT_EQ(pairs(chooser.filters), (Pairs{
                                        {"Wavefront obj (*.obj)", "*.obj"},
                                        {"Autodesk fbx (*.fbx)", "*.fbx"},
                                        {"Autodesk 3ds (*.3ds)", "*.3ds"},
                                        {"All Files (*.*)", "*.*"},
                                    }));

  chooser.answer = {"/p/demo.rpro"};
  EXPECT_EQ(FileDialog::openProject(), fs::path("/p/demo.rpro"));
  EXPECT_EQ(pairs(chooser.filters), (Pairs{{"Project (*.rpro)", "*.rpro"}}));

  chooser.answer = {"/p/folder"};
  EXPECT_EQ(FileDialog::pickFolder(), fs::path("/p/folder"));
}

TEST(FileDialog, CancelAndEmptyAnswers) {
  ScriptedChooser             chooser;
  FileDialog::ChooserOverride use(chooser);

  // The answer is still an empty vector here, which plays the part of a cancelled dialog.
  EXPECT_TRUE(FileDialog::openImage(true).empty());
  EXPECT_EQ(FileDialog::openMesh(), fs::path());
  EXPECT_EQ(FileDialog::openProject(), fs::path());
  EXPECT_EQ(FileDialog::pickFolder(), fs::path());

  // A single selection drops an empty path; a multiple one keeps every entry.
  chooser.answer = {fs::path()};
  EXPECT_TRUE(FileDialog::exec(FileDialog::imageFilters(), false).empty());
  chooser.answer = {"/a.png", fs::path(), "/b.png"};
  EXPECT_EQ(FileDialog::exec(FileDialog::imageFilters(), true).size(), 3u);
  // Four cancelled dialogs and two exec calls. The count proves that the empty results came
  // through the chooser and not from an early return.
  EXPECT_EQ(chooser.calls, 6);
}

TEST(FileDialog, DialogsAreShownForTheOwnerWindow) {
  ScriptedChooser             chooser;
  FileDialog::ChooserOverride use(chooser);
  FileDialog::setOwnerWindow(4194306);
  FileDialog::openProject();
  EXPECT_EQ(chooser.owner(), 4194306u);
  // Zero must replace the earlier owner; a value left over from the previous dialog would fail the
  // last check.
  FileDialog::setOwnerWindow(0);
  FileDialog::pickFolder();
  EXPECT_EQ(chooser.owner(), 0u);
}
