#pragma once

#include "paint/mesh.h"
#include "platform/core/signal.h"
#include "platform/core/timer.h"
#include "ui/widgets/meshview.h"
#include "ui/window/pages/projectpage.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The 3D preview of the new-project page. It imports a mesh file on a thread of its own, shows
// the progress ("Loading: n%") while the window stays responsive, reports failures as
// "Import error: " messages and then shows the mesh with the orbit camera. The shown mesh is the
// one a new paint mesh is made from.
class ProjectPage::ImportMeshView : public MeshView {
  public:
    // Imports a file on the import thread. The callback reports progress and cancels.
    using ImportFunction = std::function<Mesh(const std::filesystem::path&, std::shared_ptr<Mesh::ImportCallback>)>;

    static constexpr uint64_t PollMs = 100;

    ImportMeshView();
    ~ImportMeshView() override;

    // Replaces the import (tests); an empty function restores the import in the importer process.
    void setImportFunction(ImportFunction fn);

    // Cancels any running import, clears the preview and starts importing path.
    void startImport(const std::filesystem::path& path);
    // Cancels the running import and returns at once; the import's thread ends the importer
    // process within MeshImportProcess::WaitMs and ends with it. Whatever it delivers after this
    // is dropped.
    void stopImport();
    void resetPreview();
    void setYUp(bool up);
    bool isYUp() const { return yUp; }
    // Moves a finished import into the preview, or shows its error; the timer runs it.
    void pollImport();

    bool isImporting() const;
    // Cancelled imports whose threads have not ended yet (the poll joins them once they have).
    size_t             cancelledImports() const { return cancelled.size(); }
    Mesh&              shownMesh() { return shown; }
    const Mesh&        shownMesh() const { return shown; }
    const std::string& fileStem() const { return shownStem; }
    const std::string& statusText() const { return status; }

    Tempest::Signal<void()> onMeshChanged;

    // The message an import failure shows after "Import error: "; empty for no message.
    static std::string errorText(const std::exception_ptr& failure);

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    // What one import's thread shares with the view. The thread owns its share of it, so that
    // a cancelled import finishes on its own without reaching the view again.
    struct ImportRun;

    static void importWorker(ImportRun& run, const ImportFunction& import, const std::filesystem::path& path);
    // Joins the threads of cancelled imports that have ended; with wait, all of them.
    void joinCancelled(bool wait);

    Tempest::Timer pollTimer;
    ImportFunction importFunction;

    struct RunThread {
        std::shared_ptr<ImportRun> run;
        std::thread                thread;
    };
    RunThread              current;
    std::vector<RunThread> cancelled;

    Mesh        shown;
    std::string shownStem;
    std::string status;
    bool        yUp = true;
};
