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
//   reply               sends the rest of the file, as it stands, as its reply

#include "paint/import/importerwatchdog.h"
#include "paint/import/importreply.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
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
  } else if(what == "reply") {
    writeAll(rest);
    ::_exit(0);
  }
  return 2;
}
