#pragma once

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

}
