#include "ui/window/pages/importmeshview.h"

#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "ui/window/questionbox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

using namespace Tempest;

namespace {

// In the importer process, whatever the file does to the mesh library there.
Mesh importInProcessOfItsOwn(const std::filesystem::path& path, std::shared_ptr<Mesh::ImportCallback> callback) {
  return Mesh(path, std::move(callback), Resources::instance()->device);
}

}

struct ProjectPage::ImportMeshView::ImportRun {
    // Import thread: logs the report and answers whether to go on (false cancels the import).
    bool reportProgress(float fraction) {
      const int n = int(fraction * 100.f);
      // Asked again with the same fraction while the importer is quiet: one line per step.
      if(progress.exchange(std::min(n, 99)) != std::min(n, 99) || !logged) {
        Log::d("mesh import: ", n);
        logged = true;
      }
      return running.load();
    }

    std::shared_ptr<Mesh::ImportCallback> callback = std::make_shared<Mesh::ImportCallback>();
    std::atomic<int>                      progress{0};
    bool                                  logged = false; // import thread only
    // True from the start of the import until the view cancels it or the thread is done.
    std::atomic<bool> running{true};
    // Set by the thread as its last action: a join returns at once.
    std::atomic<bool> ended{false};

    std::mutex mutex;
    // Under the mutex: what the thread delivers for the poll.
    Mesh        mesh;
    std::string stem;
    std::string error;
    // The file a failed import read, for the log.
    std::string failedPath;
    bool        done = false;
};

ProjectPage::ImportMeshView::ImportMeshView() : importFunction(importInProcessOfItsOwn) {
  setShowSky(false);
  const Color c = Resources::palette[Resources::Dark];
  setClearColor({c.r, c.g, c.b, c.a});
  // The poll runs only while an import is under way or a cancelled one has not ended, so
  // that an idle dialog lets the event loop sleep.
  pollTimer.timeout.connect(this, &ImportMeshView::pollImport);
}

ProjectPage::ImportMeshView::~ImportMeshView() {
  stopImport();
  // The threads use the importer and the device, which must outlive them.
  joinCancelled(true);
  clearMesh();
}

void ProjectPage::ImportMeshView::setImportFunction(ImportFunction fn) {
  importFunction = fn ? std::move(fn) : ImportFunction(importInProcessOfItsOwn);
}

bool ProjectPage::ImportMeshView::isImporting() const { return current.run != nullptr && !current.run->ended.load(); }

void ProjectPage::ImportMeshView::startImport(const std::filesystem::path& path) {
  stopImport();
  resetPreview();
  auto  run = std::make_shared<ImportRun>();
  auto* r   = run.get();
  // The callback lives as long as the run, which the thread owns a share of.
  run->callback->progress = [r](float f) { return r->reportProgress(f); };
  current.run             = run;
  try {
    current.thread = std::thread([run, import = importFunction, path] { importWorker(*run, import, path); });
  } catch(...) {
    current.run.reset();
    throw;
  }
  pollTimer.start(PollMs);
}

void ProjectPage::ImportMeshView::stopImport() {
  if(current.run == nullptr)
    return;
  // Whatever the thread still delivers stays in its own run, which nothing polls any more.
  current.run->running.exchange(false);
  if(current.thread.joinable())
    cancelled.push_back(std::move(current));
  current = RunThread();
  status.clear();
  update();
  joinCancelled(false);
  if(!cancelled.empty())
    pollTimer.start(PollMs);
}

void ProjectPage::ImportMeshView::joinCancelled(bool wait) {
  for(RunThread& c : cancelled)
    if(wait || c.run->ended.load())
      c.thread.join();
  std::erase_if(cancelled, [](const RunThread& c) { return !c.thread.joinable(); });
}

void ProjectPage::ImportMeshView::resetPreview() {
  clearMesh();
  shown = Mesh();
  shownStem.clear();
}

void ProjectPage::ImportMeshView::setYUp(bool up) {
  yUp = up;
  shown.setYUp(up ? 1 : 0);
  invalidate();
}

std::string ProjectPage::ImportMeshView::errorText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch(const std::system_error& e) {
    const std::error_code c = e.code();
    if(c.category() == GraphicsErrCategory::instance() && c.value() == int(GraphicsErrc::OutOfVideoMemory))
      return "Out of gpu memory";
    if(c.category() == GraphicsErrCategory::instance() && c.value() == int(GraphicsErrc::OutOfHostMemory))
      return "Out of memory";
    if(c.category() == SystemErrCategory::instance() && c.value() == int(SystemErrc::DiskError))
      return "Disk error";
    return e.what();
  } catch(const std::bad_alloc&) {
    return "Out of memory";
  } catch(const std::runtime_error& e) {
    return e.what();
  } catch(...) {
    return "Unable to import mesh";
  }
}

void ProjectPage::ImportMeshView::importWorker(ImportRun& run, const ImportFunction& import,
                                               const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  try {
    Mesh m = import(path, run.callback);
    // Files without a single triangle import as an empty mesh, which nothing can be painted on.
    if(m.isEmpty())
      throw std::runtime_error("mesh has no triangles");
    std::lock_guard<std::mutex> guard(run.mutex);
    if(run.running.load()) {
      run.mesh = std::move(m);
      run.stem = stem;
      run.done = true;
    }
  } catch(...) {
    std::string                 text = errorText(std::current_exception());
    std::lock_guard<std::mutex> guard(run.mutex);
    // A cancelled import has nothing to say: its error is the cancellation.
    if(run.running.load()) {
      run.error      = std::move(text);
      run.failedPath = path.string();
      run.done       = true;
    }
  }
  run.running.exchange(false);
  run.ended.store(true);
}

void ProjectPage::ImportMeshView::pollImport() {
  joinCancelled(false);
  bool        showed = false;
  std::string error, failed;
  // Read before the result: a thread that had ended by then has left all it delivers.
  const bool ended = current.run != nullptr && current.run->ended.load();
  if(current.run != nullptr) {
    ImportRun&                  run = *current.run;
    std::lock_guard<std::mutex> guard(run.mutex);
    if(run.running.load()) {
      char text[256];
      std::snprintf(text, sizeof(text), "Loading: %d%%", run.progress.load());
      status = text;
      update();
    }
    if(run.done && !run.error.empty())
      failed = run.failedPath;
    if(run.done) {
      clearMesh();
      shown     = std::move(run.mesh);
      shownStem = std::move(run.stem);
      showed    = !shown.isEmpty();
      shown.setYUp(yUp ? 1 : 0);
      setMesh(&shown);
      run.done = false;
      status.clear();
      update();
    }
    error = std::move(run.error);
    run.error.clear();
  }
  if(ended) {
    // Its result is taken: the thread has nothing more to give.
    current.thread.join();
    current = RunThread();
  }
  if(current.run == nullptr && cancelled.empty())
    pollTimer.stop();
  if(showed) {
    Log::d("mesh import shown: ", shownStem);
    onMeshChanged();
  }
  if(!error.empty()) {
    Log::e("mesh import failed: ", failed, ": ", error);
    QuestionBox::ask("Import error: " + error, QuestionBox::Ok);
    resetPreview();
  }
}

void ProjectPage::ImportMeshView::paintEvent(PaintEvent& e) {
  MeshView::paintEvent(e);
  if(status.empty())
    return;
  Painter p(e);
  p.setFont(Application::font());
  p.setBrush(Brush(Resources::palette[Resources::Text]));
  p.drawTextLine(Rect{0, 0, w(), h()}, status, Painter::AlignCenter);
}
