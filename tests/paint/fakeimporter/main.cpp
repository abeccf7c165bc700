// An importer process for the tests that does what its "mesh file" says on its first line,
// instead of reading a mesh. It takes the real importer's arguments (<file> <memory cap> <pid of
// the program>) and, as the real one, ends with the program (ImporterWatchdog):
//   crash | abort       ends by that signal
//   exit N              ends with code N, without a word
//   hang                writes its id to <file>.pid, reports progress 0.5, then waits forever
//   allocate            writes its id to <file>.pid, then takes memory, watched by the program
//                       only; it gives up at four times the cap (exit code 7), so that a program
//                       that does not stop it fails a test instead of taking the machine's memory
//   allocate unwatched  the same, under the importer's own watch of its cap
//   trespass            confines itself as the importer does, then tries in the file's folder
//                       what a confined importer must not do (outliving the program among it),
//                       and what it must: one line per
//                       attempt on its output, "<what> <errno>" (0 when it worked)
//   reply               sends the rest of the file, as it stands, as its reply

#include "paint/import/importerconfinement.h"
#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_abort=0:allocator_may_return_null=1"; }
#endif

namespace {

void writePid(const std::string& file) { std::ofstream(file + ".pid") << ::getpid() << '\n'; }

void writeAll(const std::string& bytes) {
  size_t done = 0;
  while(done < bytes.size()) {
    const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if(n <= 0)
      ::_exit(5);
    done += size_t(n);
  }
}

[[noreturn]] void allocate(uint64_t ceiling) {
  constexpr size_t   Block = 16 << 20;
  std::vector<char*> held;
  for(uint64_t taken = 0; taken < ceiling;) {
    char* block = static_cast<char*>(std::malloc(Block));
    if(block == nullptr)
      continue;
    std::memset(block, 1, Block);
    held.push_back(block);
    taken += Block;
  }
  ::_exit(7);
}

// errno of a call that answers -1 on failure, 0 when it worked.
int errorOf(long result) { return result < 0 ? errno : 0; }

void trespass(const std::filesystem::path& folder) {
  ImporterConfinement::closeInherited();
  if(const std::string why = ImporterConfinement::apply(); !why.empty()) {
    writeAll("confinement " + why + "\n");
    ::_exit(6);
  }
  const std::string victim = (folder / "victim").string(), created = (folder / "created").string();
  const auto        openResult = [](const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    const int e  = errorOf(fd);
    if(fd >= 0)
      ::close(fd);
    return e;
  };
  const std::pair<const char*, std::function<int()>> attempts[] = {
      {"read",
       [&] {
         const int fd = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
         char      c  = 0;
         const int e  = fd < 0 ? errno : errorOf(::read(fd, &c, 1));
         return e != 0 ? e : c == 'k' ? 0 : -1;
       }},
      {"thread",
       [] {
         int         result = -1;
         std::thread t([&] { result = 0; });
         t.join();
         return result;
       }},
      {"create", [&] { return openResult(created, O_WRONLY | O_CREAT); }},
      {"write", [&] { return openResult(victim, O_WRONLY); }},
      {"read-write", [&] { return openResult(victim, O_RDWR); }},
      {"truncate", [&] { return openResult(victim, O_RDONLY | O_TRUNC); }},
      {"append", [&] { return openResult(victim, O_RDONLY | O_APPEND); }},
      {"remove", [&] { return errorOf(::unlink(victim.c_str())); }},
      {"rename", [&] { return errorOf(::rename(victim.c_str(), created.c_str())); }},
      {"folder", [&] { return errorOf(::mkdir(created.c_str(), 0755)); }},
      {"socket", [] { return errorOf(::socket(AF_UNIX, SOCK_STREAM, 0)); }},
      {"network", [] { return errorOf(::socket(AF_INET, SOCK_STREAM, 0)); }},
      {"program",
       [] {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return errorOf(::execv("/bin/true", argv));
       }},
      {"process",
       [] {
         const pid_t child = ::fork();
         if(child == 0)
           ::_exit(0);
         return errorOf(child);
       }},
      {"signal", [] { return errorOf(::kill(::getppid(), 0)); }},
      {"outlive", [] { return errorOf(::prctl(PR_SET_PDEATHSIG, 0)); }},
  };
  for(const auto& [what, attempt] : attempts)
    writeAll(std::string(what) + " " + std::to_string(attempt()) + "\n");
  ::_exit(0);
}

}

int main(int argc, char** argv) {
  uint64_t cap     = 0;
  pid_t    program = 0;
  if(argc != 4 || !ImporterWatchdog::parse(argv[2], argv[3], cap, program))
    return 2;
  std::ifstream     in(argv[1], std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t      eol  = content.find('\n');
  const std::string what = content.substr(0, eol);
  const std::string rest = eol == std::string::npos ? std::string() : content.substr(eol + 1);
  // Only the program's watch is under test in "allocate".
  if(!ImporterWatchdog::start(program, what == "allocate" ? UINT64_MAX : cap))
    return 3;
  if(what == "crash") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  } else if(what == "abort") {
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
  } else if(what.rfind("exit ", 0) == 0) {
    ::_exit(std::atoi(what.c_str() + 5));
  } else if(what == "hang") {
    writePid(argv[1]);
    ImportReply::Writer out(1);
    out.progress(0.5f);
    for(;;)
      ::pause();
  } else if(what == "allocate" || what == "allocate unwatched") {
    writePid(argv[1]);
    allocate(4 * cap);
  } else if(what == "trespass") {
    trespass(std::filesystem::path(argv[1]).parent_path());
  } else if(what == "reply") {
    writeAll(rest);
    ::_exit(0);
  }
  return 2;
}
