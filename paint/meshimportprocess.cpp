#include "paint/meshimportprocess.h"

#include "paint/import/importerconfinement.h"
#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"
#include "platform/core/log.h"
#include "platform/os/process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string failure(const std::string& why) { return MeshImportProcess::Failure + why; }

std::string signalName(int signal) {
  const char* abbrev = ::sigabbrev_np(signal);
  return abbrev != nullptr ? "SIG" + std::string(abbrev) : "signal " + std::to_string(signal);
}

std::string howItEnded(const Tempest::HelperProcess::Exit& exit) {
  if(exit.signal != 0)
    return "the importer stopped (" + signalName(exit.signal) + ")";
  return "the importer ended with code " + std::to_string(exit.exitCode);
}

// Watches the running importer: the caller's cancel and the memory cap, each at most WaitMs apart.
class Watch {
  public:
    enum Stop { None, Cancelled, OverCap };

    Watch(Tempest::HelperProcess& child, const std::function<bool(float)>& progress, uint64_t cap)
      : child(child), progress(progress), cap(cap) {}

    // Whether to go on; asked after every read and every quiet wait.
    bool goOn(bool quiet) {
      const auto now = Clock::now();
      if(!quiet && now - last < std::chrono::milliseconds(MeshImportProcess::WaitMs))
        return stop == None;
      last = now;
      if(stop == None && progress && !progress(fraction))
        stop = Cancelled;
      if(stop == None && child.residentBytes() > cap)
        stop = OverCap;
      return stop == None;
    }
    void report(float f) {
      fraction = f;
      if(stop == None && progress && !progress(f))
        stop = Cancelled;
    }

    Stop stop = None;

  private:
    Tempest::HelperProcess&           child;
    const std::function<bool(float)>& progress;
    uint64_t                          cap;
    float                             fraction = 0.f;
    Clock::time_point                 last     = Clock::now();
};

// Reaps the importer, still watching it: one that closed its output but goes on is ended.
Tempest::HelperProcess::Exit reap(Tempest::HelperProcess& child, Watch& watch) {
  for(;;) {
    if(const auto exit = child.reap(MeshImportProcess::WaitMs))
      return *exit;
    if(!watch.goOn(true)) {
      child.kill();
      return Tempest::HelperProcess::Exit{};
    }
  }
}

// The importer's log lines; the one that says its reads are not limited only once a run, as it
// holds for every import.
void logImporterLine(bool error, const std::string& line) {
  static std::atomic<bool> toldUnlimited = false;
  if(line == ImporterConfinement::ReadsNotLimited) {
    if(!toldUnlimited.exchange(true))
      Tempest::Log::i(line);
  } else if(error) {
    Tempest::Log::e(line);
  } else {
    Tempest::Log::d(line);
  }
}

// What the importer wrote on its error output (the mesh library, the sanitizers, its watch of
// its memory) goes into the log under its name once the import is over, however it ended.
class ErrorOutputToLog {
  public:
    explicit ErrorOutputToLog(Tempest::HelperProcess& child) : child(child) {}
    ~ErrorOutputToLog() {
      const std::string text = child.takeErrorOutput();
      for(size_t at = 0; at < text.size();) {
        const size_t           end  = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if(!line.empty())
          Tempest::Log::e(MeshImportProcess::ProgramName, ": ", line);
        at = end + 1;
      }
    }
    ErrorOutputToLog(const ErrorOutputToLog&)            = delete;
    ErrorOutputToLog& operator=(const ErrorOutputToLog&) = delete;

  private:
    Tempest::HelperProcess& child;
};

// The importer's heap on transparent huge pages where the system offers them, growing 64 MiB at
// a time and holding every block below 32 MiB: a fresh process first touches every page it
// allocates, each fault is dear on a virtual machine, and the library's read of a large file
// allocates much (a knot of 131,072 triangles: 2,300 faults on the default heap, 520 so).
std::string importerTunables() {
  const char*       own   = std::getenv("GLIBC_TUNABLES");
  const std::string extra = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864:glibc.malloc.mmap_threshold=33554432";
  return "GLIBC_TUNABLES=" + (own != nullptr && *own != '\0' ? std::string(own) + ":" + extra : extra);
}

}

MeshImportProcess::Options MeshImportProcess::Options::standard() {
  Options         o;
  std::error_code ec;
  o.program            = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / ProgramName;
  const uint64_t pages = uint64_t(::sysconf(_SC_PHYS_PAGES)), page = uint64_t(::sysconf(_SC_PAGESIZE));
  o.memoryCap = pages * page / 2;
  return o;
}

ImportedMesh MeshImportProcess::run(const std::filesystem::path& file, const std::function<bool(float)>& progress,
                                    const Options& options) {
  // The importer bounds its own memory by the cap too, and ends with the program: neither needs
  // the program to be running.
  Tempest::HelperProcess child(
      {options.program.string(), file.string(), std::to_string(options.memoryCap), std::to_string(::getpid())},
      {importerTunables()});
  if(!child.started())
    throw std::runtime_error("the mesh importer could not be started (" + options.program.string() + ")");
  const ErrorOutputToLog            errorOutput(child);
  Watch                             watch(child, progress, options.memoryCap);
  const ImportReply::Reader::Source source = [&](void* dst, size_t n) {
    char* p = static_cast<char*>(dst);
    while(n > 0) {
      const ssize_t got = child.read(p, n, WaitMs);
      if(!watch.goOn(got < 0))
        return false;
      if(got == 0)
        return false;
      if(got > 0) {
        p += got;
        n -= size_t(got);
      }
    }
    return true;
  };
  ImportReply::Reader         reader(source, options.memoryCap);
  ImportReply::Reader::Events events;
  events.progress                    = [&](float f) { watch.report(f); };
  events.log                         = logImporterLine;
  ImportReply::Reader::Answer answer = reader.read(events);

  using Answer = ImportReply::Reader::Answer;
  // A cancel or the cap ends the import whatever the reply said.
  const auto throwIfStopped = [&] {
    if(watch.stop == Watch::Cancelled)
      throw std::runtime_error("mesh import cancelled");
    if(watch.stop == Watch::OverCap)
      throw std::runtime_error(
          failure("the importer used more than " + std::to_string(options.memoryCap >> 20) + " MB of memory"));
  };
  // Nothing more is wanted of it after a malformed reply, nor anything at all after a stop.
  if(watch.stop != Watch::None || answer.status == Answer::Malformed)
    child.kill();
  throwIfStopped();
  if(answer.status == Answer::Malformed)
    throw std::runtime_error(failure("the importer's reply is malformed (" + answer.text + ")"));

  if(answer.status == Answer::Mesh) {
    // The reply ends with its mesh.
    char extra = 0;
    if(source(&extra, 1)) {
      child.kill();
      throw std::runtime_error(failure("the importer's reply is malformed (bytes after its end)"));
    }
  }
  const Tempest::HelperProcess::Exit exit = reap(child, watch);
  if(exit.signal == 0 && exit.exitCode == ImporterWatchdog::OverCapExit)
    watch.stop = Watch::OverCap;
  throwIfStopped();
  if(answer.status == Answer::Refused)
    throw std::runtime_error(answer.text);
  if(answer.status == Answer::CutShort && exit.signal == 0 && exit.exitCode == 0)
    throw std::runtime_error(failure("the importer's reply was cut short"));
  if(answer.status == Answer::CutShort || exit.signal != 0 || exit.exitCode != 0)
    throw std::runtime_error(failure(howItEnded(exit)));
  return std::move(answer.mesh);
}
