#pragma once

#include "app/backgroundworkers.h"
#include "platform/core/signal.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class ItemStorage;
class ProjectStorage;

// The document side's singleton: the map from a file path to the one ItemStorage of that
// file, the background workers, and the signals through which the user interface learns that
// items changed. Constructed once by main on the UI thread; needs no GPU.
class Workspace {
  public:
    // workers may be null: items are then never loaded or rebuilt (tools that only need the
    // item map).
    explicit Workspace(std::unique_ptr<BackgroundWorkers> workers);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();

    // Any thread; null outside the workspace's lifetime.
    static Workspace* instance();
    // True on the thread that constructed the workspace.
    static bool isUiThread();

    // The step of every wait for background work (any thread). On the UI thread it delivers
    // the results of every worker, so that a wait whose job needs a delivery can end; on any
    // other thread it sleeps 3 ms and delivers nothing.
    static void yield();

    // Any thread. The shared ItemStorage of a file: the null item for an empty path, no
    // storage at all for a relative one. A path whose storage died gets a fresh one, whose
    // content loads again. project is only used when a new storage is made.
    std::shared_ptr<ItemStorage> itemStorage(const std::weak_ptr<ProjectStorage>& project,
                                             const std::filesystem::path&         path);

    BackgroundWorkers* workers() const { return bg.get(); }
    // Has the painter deliver its results; the main window calls it at the start of a frame.
    void deliverPaintResults();

    Tempest::Signal<void()> onAssetsLoaded;
    Tempest::Signal<void()> onResultsDelivered;
    Tempest::Signal<void()> onItemsChanged;
    Tempest::Signal<void()> onProjectsReplaced;
    // Just before textures that a frame in flight may still draw are released or replaced.
    Tempest::Signal<void()> onTexturesReplacing;
    Tempest::Signal<void()> onProjectSettingsWritten;

  private:
    std::unique_ptr<BackgroundWorkers> bg;

    std::mutex                                                   itemsMutex;
    std::unordered_map<std::string, std::weak_ptr<ItemStorage>> items;
};
