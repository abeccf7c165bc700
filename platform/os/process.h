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

}
