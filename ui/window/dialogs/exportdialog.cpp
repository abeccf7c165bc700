#include "ui/window/dialogs/exportdialog.h"

#include "app/foundation/itemregistry.h"
#include "app/foundation/projectstorage.h"
#include "gpu/resources.h"
#include "jobs/exportfilecheck.h"
#include "jobs/exportprovider.h"
#include "platform/core/application.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "ui/widgets/iconbutton.h"
#include "ui/window/dialogs/exportsettingswidget.h"
#include "ui/window/progressbar.h"
#include "ui/window/questionbox.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

using namespace Tempest;

namespace {

// A row of the dialog as tall as its content needs and no taller.
Widget& fixedRow(Widget& parent, int height) {
  auto& row = parent.addWidget(new Widget());
  row.setMargins(0);
  row.setLayout(Horizontal);
  row.setMinimumSize(0, height);
  row.setSizeHint(0, height);
  row.setSizePolicy(Preferred, Fixed);
  return row;
}

// The line after a failure's reason that says what of the export is in place.
std::string writtenBefore(uint32_t files) {
  if(files == 0)
    return "\nNo file was written";
  if(files == 1)
    return "\n1 file was written before it";
  return "\n" + std::to_string(files) + " files were written before it";
}

}

ExportDialog::ExportDialog(const ProjectItem& item, const Proj::ProjectSettings& settings, ProviderFactory f)
  : copy(settings), item(&item), factory(std::move(f)) {
  if(!factory)
    factory = [](const Proj::ProjectSettings& s, const ProjectItem& it) { return makeExportProvider(s, it); };
  resize(800, 600);
  setLayout(Vertical);

  auto&            header = fixedRow(*this, 42);
  const Resources* res    = Resources::instance();
  back                    = &header.addWidget(makeIconButton(res != nullptr ? res->left_arrow : Icon()));
  back->setMinimumSize(42, 42);
  back->setObjectName("export-back");
  auto& title = header.addWidget(new Label("Export"));
  Font  big   = res != nullptr ? res->font : Application::font();
  big.setPixelSize(24);
  title.setFont(big);
  title.setSizePolicy(Preferred, Preferred);
  back->onClick.connect([this] {
    stopExport();
    close();
  });

  form = &addWidget(new ExportSettingsWidget());
  addWidget(new Widget());

  auto& bottom = fixedRow(*this, 27);
  bar          = &bottom.addWidget(new ProgressBar());
  bar->setObjectName("export-progress");
  action = &bottom.addWidget(new Button("Start export"));
  action->setObjectName("export-action");
  action->setMinimumSize(100, 0);
  action->setSizePolicy(Fixed, Preferred);

  idleLook = action->buttonType();
  action->onClick.connect([this] { onAction(); });
  // "Done" exported the settings as they were: a change asks for another export.
  form->onSettingsChanged.connect([this] {
    if(current == Done)
      stopExport();
  });
  // Polled only while an export runs, so an idle dialog lets the program sleep.
  timer.timeout.connect([this] { pollExport(); });
  stopExport();
}

ExportDialog::~ExportDialog() {
  timer.stop();
  stopExport();
}

void ExportDialog::execModal(const ProjectItem& item, const Proj::ProjectSettings& settings) {
  ExportDialog dlg(item, settings);
  dlg.exec();
}

void ExportDialog::onAction() {
  switch(current) {
  case Idle:
    if(startExport())
      current = Running;
    break;
  case Running:
    current = Idle;
    stopExport();
    break;
  default:
    stopExport();
    close();
    break;
  }
}

bool ExportDialog::startExport() {
  stopExport();
  if(const Proj::ProjectSettings* now = item->projectSettings()) {
    copy.exportPreset = now->exportPreset;
    copy.exportDir    = now->exportDir;
    copy.exportMap    = now->exportMap;
    copy.files        = now->files;
  }
  // A relative export directory belongs to the project, wherever the program was started.
  if(const ProjectRef* project = item->project())
    copy.exportDir = copy.exportFolder(project->rootFolder());
  if(copy.exportDir.empty()) {
    QuestionBox::ask("Export directory is not set", QuestionBox::Ok);
    return false;
  }
  copy.exportDir = withoutTrailingSeparators(copy.exportDir);
  // Seconds of composing must not end in a folder that cannot take the files, nor in a file the
  // user protected after others were already replaced.
  std::string refused = prepareFolder(copy.exportDir);
  if(refused.empty())
    if(const std::string file = firstExportRefusal(plannedExportFiles(copy, *item)); !file.empty())
      refused = "Export refused, nothing was written: " + file;
  if(!refused.empty()) {
    Log::i("export refused: ", refused);
    QuestionBox::ask(refused, QuestionBox::Ok);
    return false;
  }
  action->setText("Cancel");

  std::shared_ptr<ExportProvider> made = factory(copy, *item);
  if(made == nullptr) {
    action->setText("Start export");
    return false;
  }
  made->progress = [this](uint8_t p) { progress.store(p); };
  {
    std::lock_guard<std::mutex> guard(sync);
    provider = made;
    error.reset();
  }
  threadDone.store(false);
  thread = std::thread([this, made] { exportThreadMain(made); });
  timer.start(100);
  return true;
}

std::filesystem::path ExportDialog::withoutTrailingSeparators(const std::filesystem::path& dir) {
  std::string text = dir.string();
  while(text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

std::string ExportDialog::prepareFolder(const std::filesystem::path& typed) {
  namespace fs = std::filesystem;
  // "~/exports/" names the folder "~/exports": its parent is the home folder, not itself.
  const fs::path  dir = withoutTrailingSeparators(typed);
  std::error_code ec;
  const auto      st = fs::status(dir, ec);
  if(fs::exists(st)) {
    if(!fs::is_directory(st))
      return "Export directory is not a folder: " + dir.string();
  } else {
    // A file where a folder of the path should be is named: no folder can be made below it.
    for(fs::path above = dir.parent_path(); !above.empty(); above = above.parent_path()) {
      if(const auto kind = fs::status(above, ec); fs::exists(kind)) {
        if(!fs::is_directory(kind))
          return "Export directory cannot be made: " + above.string() + " is a file, not a folder";
        break;
      }
      if(above == above.parent_path())
        break;
    }
    // One level only: a parent that is missing too is more likely a mistyped path than a wish.
    const fs::path parent = dir.parent_path();
    if(parent.empty() || !fs::is_directory(parent, ec))
      return "Export directory does not exist, nor does its parent folder: " + dir.string();
    if(!fs::create_directory(dir, ec) && ec)
      return "Unable to make the export directory: " + dir.string() + ": " + ec.message();
    Log::i("export directory made: ", dir.string());
  }
  if(::access(dir.c_str(), W_OK | X_OK) != 0)
    return "Export directory is not writable: " + dir.string();
  return {};
}

std::string ExportDialog::describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch(const std::system_error& err) {
    const std::error_code code = err.code();
    if(code.category() == GraphicsErrCategory::instance()) {
      if(code.value() == int(GraphicsErrc::OutOfVideoMemory))
        return "Out of gpu memory";
      if(code.value() == int(GraphicsErrc::OutOfHostMemory))
        return "Out of memory";
    }
    if(code.category() == SystemErrCategory::instance()) {
      if(code.value() == int(SystemErrc::DiskError))
        return "Disk error";
      if(code.value() == int(SystemErrc::TryAgain))
        return "Unable to write output file";
    }
    return err.what();
  } catch(const std::bad_alloc&) {
    return "Out of memory";
  } catch(const std::exception& err) {
    return err.what();
  } catch(...) {
    return "unknown error";
  }
}

void ExportDialog::exportThreadMain(std::shared_ptr<ExportProvider> running) {
  try {
    running->run();
    std::lock_guard<std::mutex> guard(sync);
    provider.reset();
  } catch(...) {
    // What stays of the failed export is said: the folder may now mix maps of two exports.
    auto message = std::make_shared<const std::string>(describe(std::current_exception()) +
                                                       writtenBefore(running->filesWritten()));
    Log::e("export failed: ", *message);
    std::lock_guard<std::mutex> guard(sync);
    error = std::move(message);
  }
  running.reset();
  threadDone.store(true);
  // A UI thread waiting in joinExport stops waiting at once.
  ItemRegistry::wake();
}

void ExportDialog::pollExport() {
  bar->setValue(float(progress.load()) / 100.f);
  std::shared_ptr<const std::string> failed;
  {
    std::lock_guard<std::mutex> guard(sync);
    failed.swap(error);
  }
  if(failed != nullptr) {
    // The dialog stays with its settings, so that the user can mend them and start again.
    stopExport();
    QuestionBox::ask("Export error: " + *failed, QuestionBox::Ok);
    return;
  }
  if(current == Running && progress.load() >= 100) {
    current = Done;
    action->setText("Done");
    action->setButtonType(WidgetState::T_FlatButton);
    timer.stop();
  }
}

void ExportDialog::joinExport() {
  if(!thread.joinable())
    return;
  while(!threadDone.load())
    ItemRegistry::yield();
  thread.join();
}

void ExportDialog::stopExport() {
  timer.stop();
  action->setText("Start export");
  action->setButtonType(idleLook);
  std::shared_ptr<ExportProvider> running;
  {
    std::lock_guard<std::mutex> guard(sync);
    running = provider;
  }
  if(running != nullptr)
    running->cancel();
  joinExport();
  {
    std::lock_guard<std::mutex> guard(sync);
    provider.reset();
  }
  running.reset();
  progress.store(0);
  bar->setValue(0.f);
  current = Idle;
}
