#pragma once

#include <cstdint>
#include <sys/types.h>

// Ends the importer process when the program that started it is gone, however the program ended
// (killed, crashed, cut short by its shut-down watchdog), and when the importer's resident memory
// passes the cap it was given. The program watches both too, but only while it runs: an importer
// left behind would otherwise go on at a full core, and take memory without bound, for as long
// as the mesh library likes.
class ImporterWatchdog {
  public:
    // The exit codes of an importer that the watchdog ended.
    static constexpr int OverCapExit     = 86;
    static constexpr int ProgramGoneExit = 87;
    static constexpr int PeriodMs        = 10; // how often the memory and the program are looked at

    // The two ways the end of the program is seen. The importer always uses both; each covers a
    // case the other misses (the signal follows the thread that started the importer, the check
    // a program that ended before the signal was asked for), and a test switches one off to see
    // the other hold alone.
    enum Guard : unsigned {
      DeathSignal = 1, // the kernel's parent-death signal (SIGKILL)
      ParentCheck = 2, // the parent's id compared to the program's every PeriodMs
      BothGuards  = DeathSignal | ParentCheck,
    };

    // Ends the process with SIGKILL when `program` ends (at once, through the kernel), and at
    // once here when it has ended already; then looks at the program and the resident memory at
    // each SIGALRM of a timer (ITIMER_REAL, every PeriodMs), which the process leaves to it and
    // never blocks. Never returns when the program is gone. False when the memory cannot be
    // watched.
    static bool start(pid_t program, uint64_t memoryCap, Guard guards = BothGuards);

    // The two command-line words after the file that carry the cap and the program's id, as
    // the program writes them and the importer reads them; false when they are not numbers.
    static bool parse(const char* memoryCap, const char* program, uint64_t& capOut, pid_t& programOut);
};
