/*
 * Logs how long start-up has taken so far, with memory and thread counts read from Linux's /proc
 * at each call.
 */
#include "app/startupphases.h"

#include "platform/core/log.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

StartupPhases::StartupPhases() : started(std::chrono::steady_clock::now()) {}

void StartupPhases::reached(std::string_view phase) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The shift turns bytes into whole MB, rounding down: 157286400 becomes 150.
  Tempest::Log::d("start-up: ", phase, " after ", ms.count(), " ms, resident ", residentBytes() >> 20, " MB, ",
                  threadCount(), " threads");
}

size_t StartupPhases::threadCount() {
  std::error_code ec;
  size_t          n = 0;
  // The calling thread has an entry too, so a successful count is at least 1.
  for(std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec))
    ++n;
  return n;
}

uint64_t StartupPhases::residentBytes() {
  // statm: total and resident pages, in that order.
  FILE* f = std::fopen("/proc/self/statm", "r");
  if(f == nullptr)
    return 0;
  unsigned long long total = 0, resident = 0;
  const int          n = std::fscanf(f, "%llu %llu", &total, &resident);
  std::fclose(f);
  if(n != 2)
    return 0;
  // The kernel counts pages: 2560 pages of 4096 bytes give 10485760.
  return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}
