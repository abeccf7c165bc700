#pragma once

#include "platform/core/fatalerror.h"

#include <csignal>
#include <cstddef>
#include <string_view>

// Turns a hard failure (a fault or fatal signal, an exception nobody caught, a broken
// invariant reported through fatalError) into one JSON report in crashDir(), then lets
// the process end. The helper processes still running (the mesh importer) are ended first. The report holds the
// failure's name, an identifier derived from the name and the build, the build number, the GPU name and the stack of
// every thread.
//
// The report is written from inside signal handlers while other threads run on, one of
// which may hold the allocator's lock: the writer allocates nothing, takes no locks and
// uses no stdio. Symbol names come from a forked copy of the process, which may allocate;
// when that copy does not finish in time the report is written without them. A fault
// while the report is being written ends the process at once, and a watchdog ends it if
// the report takes too long.
//
// Without a crash folder, or when it cannot be written, the report goes to stderr.
class CrashHandler {
  public:
    // Handlers for SIGSEGV, SIGABRT, SIGFPE, SIGILL and SIGBUS (on an alternate stack), for
    // std::terminate and for fatalError. Call first thing in main.
    static void install();
    // Gives the calling thread an alternate signal stack, so that a stack overflow on that
    // thread is reported too. The thread that calls install() has one already.
    static void prepareThread();
    // Keeps at most 63 characters of the device name for the reports.
    static void setGpuName(const char* name);
    // Writes one report; a null name stands for "SIGSEGV". The caller ends the process.
    static void writeReport(const char* name);

    static void              onSignal(int sig, siginfo_t* info, void* context);
    [[noreturn]] static void onTerminate();

    // The report's name for a signal: "SIGSEGV", "SIGABRT", "SIGFPE", "SIGILL", "SIGBUS",
    // or the signal's number.
    static const char* signalName(int sig, char (&buffer)[16]);
    // The report's name for the exception in flight, as onTerminate gives it: the kind and
    // the message, "std::runtime_error(disk full)", cut to 127 characters;
    // "std::terminate" when there is none or it is of another type.
    static void exceptionName(char (&buffer)[128]);

    // Copies text into out (capacity bytes, always NUL-terminated, cut when full) with every
    // occurrence of the home folder that ends a path element ("/home/ann/x", "/home/ann")
    // written "~": reports leave the machine, and the login name is the user's. Allocates
    // nothing; returns the length written.
    static size_t redactHome(std::string_view text, std::string_view home, char* out, size_t capacity);

    static constexpr size_t MaxFrameText       = 260;
    static constexpr int    CaptureTimeoutMs   = 2000;
    static constexpr int    SymbolizeTimeoutMs = 5000;
    static constexpr int    WatchdogSeconds    = 20;

  private:
    static void writeReport(const char* name, const void* signalContext);
};
