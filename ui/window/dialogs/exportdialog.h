#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/projectsettings.h"
#include "platform/core/timer.h"
#include "platform/ui/dialog.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tempest {
class Button;
}
class ExportProvider;
class ExportSettingsWidget;
class ProgressBar;

// The modal dialog that exports an item's texture sets: the export settings form, a progress
// bar and one button that starts, cancels and finally closes. The export runs on a thread of its
// own; a 100 ms timer moves the bar, notices the end and reports a failure.
class ExportDialog : public Tempest::Dialog {
  public:
    enum State : uint8_t {
      Idle    = 0,
      Running = 1,
      Done    = 2,
    };

    // Makes the exporter of an item; makeExportProvider unless a test supplies its own.
    using ProviderFactory =
        std::function<std::shared_ptr<ExportProvider>(const Proj::ProjectSettings&, const ProjectItem&)>;

    // item must outlive the dialog.
    ExportDialog(const ProjectItem& item, const Proj::ProjectSettings& settings, ProviderFactory factory = {});
    // Cancels and joins a running export first.
    ~ExportDialog() override;

    // Shows the dialog for the item until it closes.
    static void execModal(const ProjectItem& item, const Proj::ProjectSettings& settings);

    // True when an export was started; an empty export directory, a folder that is missing
    // and cannot be made, or a file of the export that cannot be replaced (read-only, a folder
    // in its place...) is reported instead, before any work.
    bool startExport();
    // Cancels and waits for a running export; back to the idle look.
    void stopExport();
    // The timer's handler.
    void pollExport();

    uint8_t                      state() const { return current; }
    const Proj::ProjectSettings& settings() const { return copy; }
    ProgressBar&                 progressBar() const { return *bar; }
    Tempest::Button&             actionButton() const { return *action; }
    Tempest::Button&             backButton() const { return *back; }
    ExportSettingsWidget&        settingsForm() const { return *form; }

    // Makes a missing export directory whose parent exists. Empty when the folder can take the
    // files, otherwise why it cannot (a file where one of its folders should be is named).
    // Separators at the end are not part of the folder's name.
    static std::string prepareFolder(const std::filesystem::path& dir);
    // The path without the separators at its end ("/" stays).
    static std::filesystem::path withoutTrailingSeparators(const std::filesystem::path& dir);

    // The message the user is shown for what an export threw.
    static std::string describe(std::exception_ptr e);

  private:
    void onAction();
    void exportThreadMain(std::shared_ptr<ExportProvider> running);
    // Joins the export thread; while it runs, the UI thread keeps delivering the workers'
    // results, which the export may be waiting for.
    void joinExport();

    Proj::ProjectSettings copy;
    const ProjectItem*    item;
    ProviderFactory       factory;
    std::thread           thread;
    std::atomic<bool>     threadDone{true};
    std::atomic<int32_t>  progress{0};
    // The error and the provider cross threads: both only under this mutex.
    std::mutex                         sync;
    std::shared_ptr<const std::string> error;
    std::shared_ptr<ExportProvider>    provider;
    uint8_t                            current = Idle;
    Tempest::WidgetState::ButtonType   idleLook{};

    ProgressBar*          bar    = nullptr;
    Tempest::Button*      action = nullptr;
    Tempest::Button*      back   = nullptr;
    ExportSettingsWidget* form   = nullptr;
    Tempest::Timer        timer;
};
