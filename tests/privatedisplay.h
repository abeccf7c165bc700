#pragma once

// A private X server for tests that open windows or dialogs: Xvfb picks a free display itself
// (-displayfd), so tests running in parallel never share one.

#include "platform/os/process.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace ZorvaTest {

inline bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  if(path == nullptr)
    return false;
  std::string all   = path;
  size_t      begin = 0;
  while(begin <= all.size()) {
    size_t end = all.find(':', begin);
    if(end == std::string::npos)
      end = all.size();
    if(::access((std::filesystem::path(all.substr(begin, end - begin)) / program).c_str(), X_OK) == 0)
      return true;
    begin = end + 1;
  }
  return false;
}

// The server goes away with the object; `name` is empty when it did not start.
class PrivateDisplay {
  public:
    PrivateDisplay() {
      int fds[2];
      if(::pipe(fds) != 0)
        return;
      pid = Tempest::Process::start(
          {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
      ::close(fds[1]);
      char   buf[32] = {};
      size_t got     = 0;
      // Xvfb writes the display number once it accepts connections.
      while(pid > 0 && got < sizeof(buf) - 1) {
        const ssize_t n = ::read(fds[0], buf + got, sizeof(buf) - 1 - got);
        if(n <= 0 || buf[got + size_t(n) - 1] == '\n') {
          got += n > 0 ? size_t(n) : 0;
          break;
        }
        got += size_t(n);
      }
      ::close(fds[0]);
      if(got > 0)
        name = ":" + std::string(buf, got - (buf[got - 1] == '\n' ? 1 : 0));
    }
    ~PrivateDisplay() {
      if(pid > 0) {
        ::kill(pid, SIGTERM);
        while(!Tempest::Process::reapIfFinished(pid))
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    PrivateDisplay(const PrivateDisplay&)            = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    pid_t       pid = -1;
    std::string name;
};

}
