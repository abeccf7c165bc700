#include "ui/window/pages/importmeshview.h"

#include "gpu/resources.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/ui/painter.h"
#include "platform/ui/paintevent.h"
#include "ui/window/questionbox.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utf8.h>

using namespace Tempest;

namespace {

// The path's UTF-8 bytes as wide characters. path::wstring() converts through the process's
// locale, which is "C" in the program and fails on any non-ASCII name.
std::wstring widePath(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::wstring       wide;
  utf8::utf8to32(bytes.begin(), bytes.end(), std::back_inserter(wide));
  return wide;
}

Mesh importWithAssimp(const std::filesystem::path& path, std::shared_ptr<Mesh::ImportCallback> callback) {
  return Mesh(widePath(path), std::move(callback), Resources::instance()->device);
}

}

ProjectPage::ImportMeshView::ImportMeshView() : importFunction(importWithAssimp) {
  progressCallback           = std::make_shared<Mesh::ImportCallback>();
  progressCallback->progress = [this](float f) { return reportProgress(f); };
  setShowSky(false);
  setClearColor({0.1f, 0.1f, 0.1f, 1.f});
  // The poll runs only while an import is under way, so that an idle dialog lets the event
  // loop sleep.
  pollTimer.timeout.connect(this, &ImportMeshView::pollImport);
}

ProjectPage::ImportMeshView::~ImportMeshView() {
  running.exchange(false);
  if(thread.joinable())
    thread.join();
  clearMesh();
}

void ProjectPage::ImportMeshView::setImportFunction(ImportFunction fn) {
  importFunction = fn ? std::move(fn) : ImportFunction(importWithAssimp);
}

void ProjectPage::ImportMeshView::startImport(const std::filesystem::path& path) {
  stopImport();
  resetPreview();
  progress.exchange(0);
  running.exchange(true);
  try {
    thread = std::thread([this, path, callback = progressCallback] { importWorker(path, callback); });
  } catch(...) {
    running.exchange(false);
    throw;
  }
  pollTimer.start(PollMs);
}

void ProjectPage::ImportMeshView::stopImport() {
  running.exchange(false);
  if(thread.joinable())
    thread.join();
  // A result the cancelled import left must not reach the next poll.
  std::lock_guard<std::mutex> guard(mutex);
  done        = false;
  pendingMesh = Mesh();
  pendingStem.clear();
  pendingError.clear();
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

bool ProjectPage::ImportMeshView::reportProgress(float fraction) {
  const int n = int(fraction * 100.f);
  Log::d("mesh import: ", n);
  progress.exchange(std::min(n, 99));
  return running.load();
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

void ProjectPage::ImportMeshView::importWorker(const std::filesystem::path&          path,
                                               std::shared_ptr<Mesh::ImportCallback> callback) {
  const std::string stem = path.stem().string();
  try {
    Mesh m = importFunction(path, callback);
    // Files without a single triangle import as an empty mesh, which nothing can be painted on.
    if(m.isEmpty())
      throw std::runtime_error("mesh has no triangles");
    std::lock_guard<std::mutex> guard(mutex);
    if(running.load()) {
      pendingMesh = std::move(m);
      pendingStem = stem;
      done        = true;
    }
  } catch(...) {
    std::string                 text = errorText(std::current_exception());
    std::lock_guard<std::mutex> guard(mutex);
    // A cancelled import has nothing to say: its error is the cancellation.
    if(running.load()) {
      pendingError = std::move(text);
      failedPath   = path.string();
      done         = true;
    }
  }
  running.exchange(false);
}

void ProjectPage::ImportMeshView::pollImport() {
  bool        showed = false;
  std::string error, failed;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if(running.load()) {
      char text[256];
      std::snprintf(text, sizeof(text), "Loading: %d%%", progress.load());
      status = text;
      update();
    }
    if(done && !pendingError.empty())
      failed = failedPath;
    if(done) {
      clearMesh();
      shown     = std::move(pendingMesh);
      shownStem = std::move(pendingStem);
      showed    = !shown.isEmpty();
      shown.setYUp(yUp ? 1 : 0);
      setMesh(&shown);
      done = false;
      status.clear();
      update();
    }
    error = std::move(pendingError);
    pendingError.clear();
    if(!running.load() && !done)
      pollTimer.stop();
  }
  if(showed)
    onMeshChanged();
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
  p.setBrush(Brush(Color(1.f)));
  p.drawTextLine(Rect{0, 0, w(), h()}, status, Painter::AlignCenter);
}
