#pragma once

// A private X server for tests that open windows or dialogs: Xvfb picks a free display itself
// (-displayfd), so tests running in parallel never share one, and a display that another server
// still answers on is refused rather than attached to. The server does not reset when its last
// client leaves (-noreset): a client connecting during such a reset is dropped.

#include "platform/os/process.h"
#include "tests/childdeadline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// True when every listening socket named for the display number (the abstract one that clients
// try first, and the file) belongs to the process. Xvfb keeps a number whose abstract socket a
// server in another mount namespace holds, and clients would then reach that server.
inline bool displayServedOnlyBy(const std::string& number, pid_t pid) {
  const std::string        abstractName = "@/tmp/.X11-unix/X" + number;
  const std::string        fileName     = "/tmp/.X11-unix/X" + number;
  std::vector<std::string> inodes;
  std::ifstream            table("/proc/net/unix");
  for(std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string        num, refs, protocol, flags, type, state, inode, path;
    if(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path)
      if(state == "01" && (path == abstractName || path == fileName))
        inodes.push_back("socket:[" + inode + "]");
  }
  if(inodes.empty())
    return false;
  std::vector<std::string> owned;
  std::error_code          ec;
  for(const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    owned.push_back(std::filesystem::read_symlink(fd.path(), ec).string());
  for(const auto& inode : inodes)
    if(std::find(owned.begin(), owned.end(), inode) == owned.end())
      return false;
  return true;
}

// The server goes away with the object; `name` is empty when it did not start or when its
// display is also served by another server (`problem` says which).
class PrivateDisplay {
  public:
    PrivateDisplay() {
      int fds[2];
      if(::pipe(fds) != 0)
        return;
      // Only the server gets the writing end: a child another thread starts meanwhile must not
      // hold the pipe open.
      ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
      pid = Tempest::Process::start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nopn", "-noreset", "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"});
      ::close(fds[1]);
      // Xvfb writes the display number once it accepts connections; a server that neither does
      // nor ends fails the test instead of holding it.
      std::string written;
      const bool  answered =
          pid > 0 && readWithin(fds[0], written, DeadlineClock::now() + ChildDeadline, [](const std::string& s) {
            return s.find('\n') != std::string::npos || s.size() >= 32;
          });
      ::close(fds[0]);
      const std::string number = written.substr(0, written.find('\n'));
      if(number.empty()) {
        problem = answered ? "Xvfb did not start" : "Xvfb named no display within the deadline";
        return;
      }
      if(!displayServedOnlyBy(number, pid)) {
        problem = "display :" + number + " is also served by an X server this test did not start";
        return;
      }
      name = ":" + number;
    }
    ~PrivateDisplay() {
      if(pid > 0) {
        ::kill(pid, SIGTERM);
        reapWithin(pid, std::chrono::seconds(30));
      }
    }
    PrivateDisplay(const PrivateDisplay&)            = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    pid_t       pid = -1;
    std::string name;
    std::string problem;
};

}
