#pragma once

#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"

#include <string>

// What the tests' build of the importer (zorva-mesh-importer-probe, the importer's own main.cpp)
// does beyond the importer: once confined by the importer's own code, one action its "mesh file"
// asks for on its first line (an OBJ comment), answered as the refusal "<errno>" (0 when the
// action worked):
//
//   # probe <action> [death-signal-only | parent-check-only] [no-landlock]
//
// death-signal-only and parent-check-only start the watchdog with one of its two guards;
// no-landlock makes the kernel answer that it has no Landlock. The actions are the rows of the
// confinement table (importerprobe.cpp), "hang" (a progress of 0.5, then waits forever) and
// "import" (the file is imported as the importer would). A file of any other first line is
// imported too.
class ImporterProbe {
  public:
    // Reads the instructions before anything is confined (the probe's own file only).
    explicit ImporterProbe(const char* file);

    ImporterWatchdog::Guard guards() const { return guard; }
    // Runs the action and ends the process; returns at once when the file asks for none.
    void run(ImportReply::Writer& out) const;

  private:
    std::string             folder, action;
    ImporterWatchdog::Guard guard = ImporterWatchdog::BothGuards;
};
