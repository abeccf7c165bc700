#pragma once

#include "platform/ui/dialog.h"
#include "ui/window/pages/newitemrequest.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

class ProjectPage;
class WellcomePage;

// The modal dialog through which a project is opened or created and new items are added to the
// open project. One of three pages shows: the welcome page, the new-project page and the
// new-item page. It turns the pages' requests into folders and files, opens the new project in
// the workspace and the new item in an editor.
class NewFileDialog : public Tempest::Dialog {
  public:
    enum Page : size_t { Welcome = 0, NewProject = 1, NewItem = 2 };

    // What the dialog asks of the application: the root view's project and item operations.
    struct Actions {
        // Lets the user choose a project file and opens it; whether a project was opened.
        std::function<bool()> openProjectDialog;
        // Whether the project at the path was opened.
        std::function<bool(const std::filesystem::path&)> openProject;
        // Opens the item of that path in an editor.
        std::function<void(const std::filesystem::path&)> openItem;
    };

    NewFileDialog();
    ~NewFileDialog() override;

    void setActions(Actions a) { actions = std::move(a); }

    // The new-item page when a user project is open, the welcome page otherwise; both project
    // pages open fresh, without the name or the mesh of the last showing.
    void showStart();
    void showPage(size_t page);
    // The new-item page for a paint mesh (kind 1) or a procedural item (kinds 2 to 4).
    void showNewItem(uint8_t kind);
    // Lets the user choose images and copies them into the open project; closes on success.
    void importImages();

    // Writes the item file of the request and answers its path (empty for an unknown kind). A
    // node graph's file is created only where no file is; a paint mesh goes to a temporary in its
    // folder and takes its name only once complete. The request's mesh is taken only when the
    // paint mesh was written.
    static std::filesystem::path createItem(const NewItemRequest& request);

    size_t        visiblePage() const;
    WellcomePage& welcomePage() const { return *welcome; }
    ProjectPage&  projectPage() const { return *project; }
    ProjectPage&  itemPage() const { return *item; }

  protected:
    // Closing without a user project ends the application.
    void closeEvent(Tempest::CloseEvent& e) override;
    // Centred in the window at every showing: the window may have changed size since the last.
    void showEvent() override;
    // The keyboard goes on to the shown page's name field, so that typing names the item.
    void focusEvent(Tempest::FocusEvent& e) override;

  private:
    // The name field of the shown page, when it has one; at the first focus after the page was
    // shown its text is selected, so that typing replaces whatever the field holds.
    void focusName();
    void createProject(const NewItemRequest& request);
    void createItemAndOpen(const NewItemRequest& request);
    void openRecent(const std::filesystem::path& path);

    std::array<Tempest::Widget*, 3> pages   = {};
    WellcomePage*                   welcome = nullptr;
    ProjectPage*                    project = nullptr;
    ProjectPage*                    item    = nullptr;
    Actions                         actions;
    bool                            pageShown = false;
};
