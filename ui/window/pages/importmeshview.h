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

    // Replaces the importer (tests); an empty function restores Assimp's.
    void setImportFunction(ImportFunction fn);

    // Cancels and joins any running import, clears the preview and starts importing path.
    void startImport(const std::filesystem::path& path);
    // Cancels the running import and waits for its thread; a result it left is dropped.
    void stopImport();
    void resetPreview();
    void setYUp(bool up);
    bool isYUp() const { return yUp; }
    // Moves a finished import into the preview, or shows its error; the timer runs it.
    void pollImport();

    bool               isImporting() const { return running.load(); }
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
    bool reportProgress(float fraction);
    void importWorker(const std::filesystem::path& path, std::shared_ptr<Mesh::ImportCallback> callback);

    Tempest::Timer                        pollTimer;
    std::shared_ptr<Mesh::ImportCallback> progressCallback;
    ImportFunction                        importFunction;
    std::thread                           thread;

    std::mutex        mutex;
    std::atomic<int>  progress{0};
    std::atomic<bool> running{false};

    Mesh        shown;
    std::string shownStem;
    // Under the mutex: what the import thread delivers for the poll.
    Mesh        pendingMesh;
    std::string pendingStem;
    // The file a failed import read, for the log.
    std::string failedPath;
    std::string pendingError;
    bool        done = false;

    std::string status;
    bool        yUp = true;
};
