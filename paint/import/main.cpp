// The importer process: reads one mesh file and answers on its standard output (ImportReply).
// The program starts one per import, so that nothing a file does to the mesh library (a crash,
// a hang, memory without end) reaches the program or the user's work; the program ends it to
// cancel. It ends itself when the program is gone or its memory passes the cap
// (ImporterWatchdog), and reads the file confined to reading (ImporterConfinement). No crash
// handler: a fault here is the program's to report, not a crash of its own. Its error output is
// a pipe the program reads into its log.
//
//   zorva-mesh-importer <file> <memory cap in bytes> <the program's process id>

#include "paint/import/importerconfinement.h"
#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"
#include "paint/import/meshfilereader.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>

#if defined(ZORVA_IMPORTER_PROBE)
// The tests' build of the importer: the same steps, then one action its file asks for.
#include "tests/paint/importerprobe/importerprobe.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// A fault in the mesh library ends the process by its signal, as in a normal build, so that the
// program tells the user the same.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0";
}
#endif

namespace {

class Reporter : public MeshFileReader::Listener {
  public:
    explicit Reporter(ImportReply::Writer& out) : out(out) {}

    bool progress(float fraction) override {
      // One record per percent: the library reports far more often than anyone can see.
      const int percent = int(fraction * 100.f);
      if(percent != last) {
        last = percent;
        out.progress(fraction);
      }
      return true;
    }
    void log(bool error, std::string_view line) override { out.log(error, line); }

  private:
    ImportReply::Writer& out;
    int                  last = -1;
};

}

int main(int argc, char** argv) {
  uint64_t memoryCap = 0;
  pid_t    program   = 0;
  if(argc != 4 || !ImporterWatchdog::parse(argv[2], argv[3], memoryCap, program)) {
    std::fputs("usage: zorva-mesh-importer <mesh file> <memory cap in bytes> <the program's process id>\n", stderr);
    return 2;
  }
  ImporterConfinement::closeInherited();
#if defined(ZORVA_IMPORTER_PROBE)
  const ImporterProbe           probe(argv[1]);
  const ImporterWatchdog::Guard guards = probe.guards();
#else
  constexpr ImporterWatchdog::Guard guards = ImporterWatchdog::BothGuards;
#endif
  const bool watched = ImporterWatchdog::start(program, memoryCap, guards); // never returns when the program is gone
  // The reply owns the standard output; anything the library prints goes to the error output.
  const int reply = ::dup(1);
  if(reply < 0 || ::dup2(2, 1) < 0)
    return 2;
  ImportReply::Writer out(reply);
  if(!watched) {
    out.refusal("the importer cannot watch its memory (/proc/self/statm cannot be read)");
    ::_exit(0);
  }
  // Nothing of the file is read unconfined.
  const ImporterConfinement::Outcome confined = ImporterConfinement::apply(argv[1]);
  if(!confined.failure.empty()) {
    out.refusal("the importer could not confine itself (" + confined.failure + ")");
    ::_exit(0);
  }
  if(!confined.readsLimited)
    out.log(false, ImporterConfinement::ReadsNotLimited);
#if defined(ZORVA_IMPORTER_PROBE)
  probe.run(out);
#endif
  Reporter reporter(out);
  try {
    const ImportedMesh mesh = MeshFileReader::read(argv[1], reporter);
    out.mesh(mesh);
  } catch(const std::bad_alloc&) {
    out.refusal("Out of memory");
  } catch(const std::exception& e) {
    out.refusal(e.what());
  }
  // The answer is out: nothing is left to free, and no leak report is wanted of the library.
  ::_exit(0);
}
