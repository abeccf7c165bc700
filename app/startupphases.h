#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The start-up's progress in the log: after each phase, the time since the process began its
// start-up, the resident memory and the number of threads, so that a slow or heavy phase shows
// where it is.
class StartupPhases {
  public:
    StartupPhases();
    // Logs "start-up: <phase> after <ms> ms, resident <MB> MB, <n> threads".
    void reached(std::string_view phase);

    // The process's resident memory in bytes, from /proc (0 when it cannot be read).
    static uint64_t residentBytes();
    // The process's threads, from /proc (0 when they cannot be listed).
    static size_t threadCount();

  private:
    std::chrono::steady_clock::time_point started;
};
