#pragma once

#include "app/foundation/projectitem.h"
#include "platform/core/signal.h"
#include "platform/core/timer.h"
#include "platform/ui/widget.h"
#include "ui/widgets/dragdrop.h"
#include "ui/window/baseeditor.h"
#include "ui/window/main/windowlook.h"
#include "ui/window/resizablearea.h"
#include "ui/window/tabs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ApplicationActions;
class MenuBar;
class OutsideChanges;
class Settings;
class ToolWindow;
class Workspace;

// The tabbed host of the open editors and the dock of their tool panels: a top bar with the menu
// bar and the tab strip, the editors, and three tool areas (left, right, bottom) holding the
// eight tool windows in groups. Items open in the editor their kind calls for; a tab waits for
// its item's content with a 1 ms poll; the open tabs are remembered in the project file, unsaved
// changes are asked about before they are lost, and the dock layout is stored in the settings
// whenever the user changes it.
class EditorArea : public Tempest::Widget, public DropReciver, private Tabs::Source {
  public:
    static constexpr int    EdgeZone         = 20;
    static constexpr size_t MaxQuestionBytes = 255;

    // `Save changes to "name"?`, cut to MaxQuestionBytes without splitting a character.
    static std::string saveQuestion(std::string_view fileName);
    // A question's text cut to MaxQuestionBytes without splitting a character.
    static std::string cutText(std::string text);

    // One tab: its item, its editor and the editor's tool panels. Paints the loading indicator
    // until the editor is opened and becomes its child.
    class EditorWrapper : public Tempest::Widget {
      public:
        static constexpr int      IndicatorSize = 64;
        static constexpr uint64_t TurnMs        = 3000;

        EditorWrapper(const ProjectItem& item, std::unique_ptr<BaseEditor> editor, const Tempest::Texture2d& indicator);
        ~EditorWrapper() override;

        const ProjectItem&    item() const { return subject; }
        BaseEditor&           editor() const { return *edit; }
        BaseEditor::BaseTool* tool(uint8_t kind) const { return tools[kind].get(); }
        bool                  isOpened() const { return opened; }
        // Opens the editor once the item has a load status and its project's settings are loaded;
        // true when it is open. An item that could not be loaded shows no empty editor: the tab's
        // body says why (openFailure).
        bool tryOpen();
        // Why the item could not be opened; empty when its editor is shown.
        const std::string& openFailure() const { return failure; }
        bool               failedToOpen() const { return !failure.empty(); }

        // The indicator's rotation in degrees at a tick.
        static float indicatorAngle(uint64_t tick);
        // The indicator's square, centred in a wrapper of that size.
        static Tempest::Rect indicatorRect(const Tempest::Size& wrapper);

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;

      private:
        void paintFailure(Tempest::PaintEvent& e);

        ProjectItem                                          subject;
        std::unique_ptr<BaseEditor>                          edit;
        std::array<std::unique_ptr<BaseEditor::BaseTool>, 8> tools;
        Tempest::Texture2d                                   indicator;
        bool                                                 opened = false;
        std::string                                          failure;
        // The editor while it is the wrapper's child; the wrapper still owns it through edit.
        friend class EditorArea;
    };

    // A dock side: a splitter of tool groups that paints the drop hint while a group is dragged
    // over it.
    class ToolArea : public ResizableArea {
      public:
        enum Side : uint8_t { Left = 0, Right = 1, Bottom = 2 };
        // Of a side column whose panels need no more.
        static constexpr int MinimumWidth = 100;

        ToolArea(EditorArea& owner, Side side);
        Side side() const { return areaSide; }

      protected:
        void dispatchPaintEvent(Tempest::PaintEvent& e) override;
        void resizeEvent(Tempest::SizeEvent& e) override;

      private:
        void paintDropHint(Tempest::PaintEvent& e);

        EditorArea& owner;
        Side        areaSide;
    };

    // The menu bar and the tab strip on a dark strip that keeps the mouse from what lies behind.
    class TopBar : public Tempest::Widget {
      public:
        TopBar();

      protected:
        void paintEvent(Tempest::PaintEvent& e) override;
        void mouseDownEvent(Tempest::MouseEvent& e) override;
        void mouseMoveEvent(Tempest::MouseEvent& e) override;
    };

    // Makes an empty editor for an item kind.
    using EditorFactory                     = std::function<std::unique_ptr<BaseEditor>()>;
    static constexpr size_t KindCount       = size_t(AssetKind::Environment) + 1;
    static constexpr int    BottomMinHeight = 180;

    EditorArea(ApplicationActions& actions, Workspace& workspace, Settings& settings, const WindowLook& look);
    ~EditorArea() override;

    // The editor of a kind; null leaves items of that kind unopened. Text items have theirs.
    void setEditorFactory(AssetKind kind, EditorFactory factory);

    bool hasEditorFor(AssetKind kind) const;
    // Opens the item in a new tab, or makes its tab current when it is open already. For an item
    // of a kind without an editor the user is told so (and the log) in a question box.
    void openItem(const ProjectItem& item);
    // The tree's activation: the item at a global index of the workspace.
    void openItemById(size_t index);
    // The remembered tabs of the first user project, in order; what resolves to nothing is skipped.
    // A project file that could not be read is told, with why.
    void openProjectFiles();
    // "Unable to read the project file …" with why, cut like the save question.
    static std::string unreadableProject(const std::string& fileName, const std::string& reason);
    // Makes the tab at index current; an index past the last makes none current.
    void setCurrentTab(size_t index);
    // The close button of a tab: asks about unsaved changes first. False when the tab stayed.
    // A save its editor leaves for later (saveWhenReady) closes the tab once it has worked.
    bool closeTab(size_t index);
    // Destroys every editor without asking.
    void closeAll();
    // Asks about unsaved changes before the window or the project closes: true when the user
    // cancelled, a save failed, or saves were left for later by their editors; once those have
    // all worked, `then` runs (the caller asks again, without waiting meanwhile).
    bool askSaveChanges(std::function<void()> then = {});
    // The tab strip again, and the open tabs remembered in the project file when they changed.
    void rebuildTabs();
    // Writes the open tabs into the project file's "files" when they differ.
    void storeOpenFiles();
    // Stores the whole dock layout in the settings and saves them once.
    void storeLayout();

    // The editor of the visible tab; null when none is open or it is still loading.
    BaseEditor* currentEditor() const;
    void        save();
    void        undo();
    void        redo();
    // Whether the current tab is of a kind that exports (paint meshes and node materials).
    bool canExport() const;
    // Exports the current item; when there is nothing to export, says why.
    void exportItem();

    size_t         tabCount() const { return wrappers.size(); }
    EditorWrapper& wrapper(size_t i) const { return *wrappers[i]; }
    // Whether a tab holds work that is not on disk: edits, or a document kept over a file that
    // can no longer be read. Its tab shows the mark, and closing asks.
    static bool hasUnsavedWork(const EditorWrapper& w);
    // The tab of the item; null when it has none.
    EditorWrapper*   wrapperOf(const ProjectItem& item) const;
    OutsideChanges&  outsideChanges() const { return *outside; }
    Tabs&            tabStrip() const { return *tabs; }
    MenuBar&         menuBar() const { return *menu; }
    ToolArea&        toolArea(ToolArea::Side side) const;
    ToolWindow&      toolWindow(uint8_t kind) const { return *windows[kind]; }
    ResizableArea&   rootSplit() const { return *root; }
    ResizableArea&   midSplit() const { return *mid; }
    Tempest::Widget& editorHost() const { return *host; }
    bool             isOpenPollRunning() const { return openTimer.isRunning(); }
    // The tabs wait with their loading indicators, their editors unopened, until released: the
    // main window holds the tabs restored at start until its first frame is presented, so that
    // what a document's opening sends to the GPU's one queue (its composition, its 3D view's
    // first resources) comes behind that frame instead of before it.
    void holdOpening() { openingHeld = true; }
    void releaseOpening();
    bool isOpeningHeld() const { return openingHeld; }

    // DropReciver: tool groups dragged by their header.
    void dragOver(DropOverEvent& e) override;
    void dragLeave(DropOverEvent& e) override;
    void dropEvent(DropOverEvent& e) override;

    const ToolArea* dropTarget() const { return target; }
    int             dropIndex() const { return targetIndex; }
    bool            dropMerge() const { return merge; }

  private:
    // Tabs::Source
    size_t            editorCount() const override { return wrappers.size(); }
    const BaseEditor& editor(size_t index) const override { return *wrappers[index]->edit; }
    std::string       tabTitle(size_t index) const override;
    bool              isUnsaved(size_t index) const override { return hasUnsavedWork(*wrappers[index]); }

    void open(const ProjectItem& item, const EditorFactory& factory);
    void openPoll();
    void destroyWrapper(size_t index);
    // Every group updates its tabs; an area shows when it is the drop target or has something to show.
    void updateToolAreas();
    void projectsChanged();
    // The tree of the project's items in the Project window (built with the asset browser).
    void createProjectTree();
    // Asks "Save changes to ...?" with Yes, No and Cancel; answers the button.
    uint8_t askSave(const std::string& question) const;
    // A save left for later has ended: it is told when it failed, and what waited for it goes on.
    void savedLater(EditorWrapper& w);
    // Removes the tab of the wrapper, keeping the current one where it can.
    void removeTab(EditorWrapper& w);
    // Tells a save that failed; true when it worked. One refused because another program changed
    // the file asks which of the two to keep instead.
    bool toldSaved(EditorWrapper& w) const;
    // `Unable to save "name"` with why.
    void        tellNotSaved(const EditorWrapper& w, const std::string& reason) const;
    static void tellNotSaved(const std::string& fileName, const std::string& reason);
    // The first user project's settings when they are kept over a project file that no longer
    // loads and no tab holds them: they count as unsaved work of their own. Else the null item.
    ProjectItem projectKeptWithoutTab() const;
    // Once the edits were kept over another program's change: the refused save again, and
    // what waited for it goes on when it has worked.
    void saveAgain(EditorWrapper& w);
    // The file replaced the edits: the close or the window's end that waited for their save
    // stops waiting (the user sees the file and decides again).
    void stopWaitingForSave(EditorWrapper& w);

    ApplicationActions&                  actions;
    Workspace&                           workspace;
    Settings&                            settings;
    WindowLook                           look;
    std::array<EditorFactory, KindCount> factories;
    // Children of the host, in tab order.
    std::vector<EditorWrapper*> wrappers;
    // Tabs to close once their saves have ended; saves a closing window or project waits for,
    // and what it does once they have all worked.
    std::vector<EditorWrapper*> closeAfterSave;
    std::vector<EditorWrapper*> savesBeforeAll;
    std::function<void()>       afterSaves;
    Tabs*                       tabs = nullptr;
    MenuBar*                    menu = nullptr;
    ResizableArea*              root = nullptr;
    Tempest::Widget*            host = nullptr;
    // The project tree; null until the asset browser provides it.
    Tempest::Widget*                projectTree = nullptr;
    ToolArea*                       left        = nullptr;
    ToolArea*                       right       = nullptr;
    ToolArea*                       bottom      = nullptr;
    ResizableArea*                  mid         = nullptr;
    std::array<ToolWindow*, 8>      windows{};
    Tempest::Timer                  openTimer;
    bool                            openingHeld = false;
    ToolArea*                       target      = nullptr;
    int                             targetIndex = -1;
    bool                            merge       = false;
    Tempest::ScopedConnection       projectsConnection;
    std::unique_ptr<OutsideChanges> outside;

    friend class ToolArea;
    friend class OutsideChanges;
};
