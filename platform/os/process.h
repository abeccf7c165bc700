#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Tempest {

// Child processes started without a shell: argv[0] is looked up in PATH and every other
// element reaches the program as exactly one argument, whatever characters it holds.
// The child's standard input is /dev/null.
class Process final {
  public:
    struct Result {
        // The exit status, or -1 when the program was ended by a signal.
        int         exitCode = -1;
        std::string out;
    };

    // Starts the program and returns at once with its process id, or -1 when it could not
    // be started. The caller reaps it (reapIfFinished).
    static pid_t start(const std::vector<std::string>& argv);
    // Collects the exit status of a started child without waiting; true once it has ended.
    static bool reapIfFinished(pid_t pid);
    // Runs the program to its end and collects its standard output; its standard error is
    // discarded. Empty when it could not be started.
    static std::optional<Result> run(const std::vector<std::string>& argv);
};

// A child whose standard output is collected without blocking, for a caller that keeps its
// event loop running meanwhile (a file dialog shown by another program). The child starts in a
// process group of its own, so ending it also ends whatever it started; its standard input is
// /dev/null and its standard error is discarded. Destroying it while the child runs ends the
// child and reaps it: no child outlives its owner, not even as a zombie.
class ChildProcess final {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&)            = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started; such a child counts as finished.
    bool  started() const { return pid > 0; }
    pid_t id() const { return pid; }
    // The pipe the child writes to, for a caller that sleeps in poll(2); -1 once it ended.
    int outputDescriptor() const { return out; }

    // Takes what the child has written so far and collects its exit status once it has ended.
    // Never blocks; true once the child has ended and been reaped.
    bool poll();
    // Blocks until the child has ended.
    void wait();
    bool finished() const { return reaped; }
    // Its exit status and output; complete once finished().
    const Process::Result& result() const { return res; }

    // Ends the child's process group (SIGTERM, SIGKILL after a grace period) and reaps the child.
    void terminate();

    // How long a child has to end after SIGTERM before it is killed.
    static constexpr int GraceMs = 1000;

  private:
    void readAvailable();
    void closeOutput();

    pid_t           pid    = -1;
    int             out    = -1;
    bool            reaped = false;
    Process::Result res;
};

// A helper program of the project's own whose binary answer the caller reads from a pipe as it
// comes (the mesh importer). argv[0] is the program's path, not looked up in PATH. The child runs
// in a process group of its own (nothing it does to its group reaches the caller's); its standard
// input is /dev/null and its error output a pipe of its own, which the caller takes with
// takeErrorOutput(). It is ended at once with SIGKILL, never asked: it holds nothing that needs a
// clean end. Destroying it kills and reaps a child that still runs; so does a crash of the
// caller's (endAllRunning, from the crash handler).
class HelperProcess final {
  public:
    // How the child ended.
    struct Exit {
        int exitCode = -1; // when it exited
        int signal   = 0;  // when a signal ended it
    };

    // environment: "NAME=value" entries that the child gets in place of the program's own of
    // those names. pipeBytes: the capacity asked for the pipe, so that a large answer takes fewer
    // wake-ups.
    explicit HelperProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                           int pipeBytes = 1 << 20);
    ~HelperProcess();
    HelperProcess(const HelperProcess&)            = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool  started() const { return pid > 0; }
    pid_t id() const { return pid; }

    // Reads up to n bytes, waiting at most timeoutMs for the first: the count read, 0 at the end
    // of the output, -1 when nothing came in time.
    ssize_t read(void* dst, size_t n, int timeoutMs);
    // The child's resident memory in bytes, 0 when it cannot be read (the child has ended).
    uint64_t residentBytes() const;
    // Reaps the child once it has ended, waiting at most timeoutMs (-1: as long as it takes).
    std::optional<Exit> reap(int timeoutMs);
    // Ends the child with SIGKILL and reaps it; nothing of it remains when this returns.
    void kill();

    // What the child wrote on its error output since the last call; read() and reap() collect
    // it as it comes, so that the child never waits on it. The most kept is ErrorOutputBytes:
    // past that the rest is dropped, and the text ends with "...".
    std::string             takeErrorOutput();
    static constexpr size_t ErrorOutputBytes = 64 * 1024;

    // Ends every helper child still running with SIGKILL, without reaping it. Async-signal-safe:
    // for a crash handler, before it spends seconds writing its report.
    static void endAllRunning();

  private:
    void collectErrorOutput();

    pid_t       pid    = -1;
    int         out    = -1;
    int         errors = -1;
    bool        reaped = false;
    Exit        exit;
    std::string errorText;
    bool        errorTextCut = false;
};

}
