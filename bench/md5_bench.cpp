// MD5 throughput on 256 MiB against the system's md5sum hashing the same bytes from a
// file in the page cache; both digests are compared so a wrong result cannot look fast.
#include "app/foundation/md5.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 256 MiB: shifting left by 20 multiplies by 1024 * 1024.
constexpr size_t Size = size_t(256) << 20;

// Built on the first call and shared from then on. An xorshift generator with a fixed, nonzero
// seed gives the same bytes in every run; a zero state would stay zero for ever.
const std::vector<uint8_t>& data() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(Size);
    uint32_t             x = 0x12345678;
    for(auto& v : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v = uint8_t(x);
    }
    return b;
  }();
  return bytes;
}

// The buffer is returned as a C string, so the digest must be terminated within HexDigestSize.
std::string ourDigest() {
  Md5 md5;
  md5.update(data().data(), data().size());
  char hex[Md5::HexDigestSize];
  md5.hexDigest(hex);
  return hex;
}

// Written before the timed loop and removed when the benchmark returns, early exits included. The
// process id keeps concurrent runs apart.
struct TempFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zorva-md5-bench-" + std::to_string(::getpid()));
    TempFile() { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data().data()), Size); }
    ~TempFile() { std::filesystem::remove(path); }
};

void BM_Md5(benchmark::State& state) {
  data(); // generate the input outside the timed loop
  std::string digest;
  for(auto _ : state)
    digest = ourDigest();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
  state.SetLabel(digest);
}
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5sum(benchmark::State& state) {
  TempFile    file;
  std::string digest;
  for(auto _ : state) {
    const std::string cmd       = "md5sum '" + file.path.string() + "'";
    FILE*             p         = ::popen(cmd.c_str(), "r");
    char              line[128] = {};
    if(!p || !std::fgets(line, sizeof(line), p)) {
      // SkipWithError does not leave the function, hence the return; the pipe is closed first if
      // it opened.
      state.SkipWithError("md5sum failed");
      if(p)
        ::pclose(p);
      return;
    }
    ::pclose(p);
    // md5sum prints 32 hex digits and then the file name, which is dropped here.
    digest.assign(line, 32);
  }
  // md5sum writes lowercase digits, while the comparison below expects uppercase ones.
  for(auto& c : digest)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  if(digest != ourDigest())
    state.SkipWithError("digests differ");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Size));
  state.SetLabel(digest);
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}
