// JSON throughput: the streaming writer against RapidJSON's PrettyWriter on the same
// 100,000-item document, and parsing a 10 MB document against RapidJSON's own DOM parse
// and a plain memcpy of the same bytes.
#include "app/foundation/jsonnode.h"
#include "app/foundation/jsonwriter.h"
#include "app/foundation/safefile.h"
#include "bench/pairedtimer.h"
#include "platform/core/file.h"
#include "platform/core/iodevice.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both sides produce the same records from one names() list: writeOurs through nested JsonWriter
// scopes, writeRapid through explicit start and end calls. Each has a form for any stream and an
// overload that fills a byte vector; the in-memory benchmarks use the vector form, the file
// benchmarks pass the stream form to saveAgainstRapid. The field lists of the two must change
// together, or the comparison is between different documents. The parse benchmarks and the memcpy
// share one text, built once by tenMegabytes().
constexpr int Records = 20000; // five items each: 100,000 items

// The quotes inside the name make both writers escape: i = 7 gives material_7/albedo "main".
std::string recordName(int i) { return "material_" + std::to_string(i) + "/albedo \"main\""; }

// The least RapidJSON asks of an output stream. It appends to a vector owned by the caller, and
// Flush has nothing to do because Put has already stored the byte.
struct ByteStream {
    using Ch = char;
    std::vector<uint8_t>* out;
    void                  Put(char c) { out->push_back(uint8_t(c)); }
    void                  Flush() {}
};

// Built before the timed loops, so that string formatting is not measured as JSON writing.
std::vector<std::string> names() {
  std::vector<std::string> n;
  for(int i = 0; i < Records; ++i)
    n.push_back(recordName(i));
  return n;
}

void writeOurs(Tempest::ODevice& out, const std::vector<std::string>& n) {
  JsonWriter doc(out);
  JsonWriter items = doc.array("items");
  for(int i = 0; i < Records; ++i) {
    // No closing call is made; r goes out of scope before the next record is asked for, so keep it
    // inside the loop body.
    JsonWriter r = items.object("");
    r.writeString("name", n[size_t(i)]);
    r.writeInt("id", i);
    r.writeFloat("weight", float(i) * 0.37f);
    r.writeVec3("color", 0.25f, float(i % 7) / 7.f, 1.f);
    r.writeBool("hidden", (i & 1) != 0);
  }
}

void writeOurs(std::vector<uint8_t>& bytes, const std::vector<std::string>& n) {
  Tempest::MemWriter out(bytes);
  writeOurs(out, n);
}

template <class Stream>
void writeRapid(Stream& stream, const std::vector<std::string>& n) {
  rapidjson::PrettyWriter<Stream> w(stream);
  // Indentation counts towards the bytes processed; RapidJSON would otherwise use four spaces.
  w.SetIndent(' ', 1);
  w.StartObject();
  w.Key("items");
  w.StartArray();
  for(int i = 0; i < Records; ++i) {
    w.StartObject();
    w.Key("name");
    w.String(n[size_t(i)].c_str(), rapidjson::SizeType(n[size_t(i)].size()));
    w.Key("id");
    w.Int(i);
    w.Key("weight");
    // Multiplied as float and only then widened, to match the value writeOurs passes. Widening
    // shows in the text: for i = 1 a double needs about 0.3700000047683716, not 0.37.
    w.Double(double(float(i) * 0.37f));
    w.Key("color");
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    w.StartArray();
    w.Double(0.25);
    w.Double(double(float(i % 7) / 7.f));
    w.Double(1.0);
    w.EndArray();
    // The option belongs to the writer, not to one array. Left on, it would also put the records
    // of the outer array on a single line.
    w.SetFormatOptions(rapidjson::kFormatDefault);
    w.Key("hidden");
    w.Bool((i & 1) != 0);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

void writeRapid(std::vector<uint8_t>& bytes, const std::vector<std::string>& n) {
  ByteStream stream{&bytes};
  writeRapid(stream, n);
}

void BM_WriteJsonWriter(benchmark::State& state) {
  const auto           n = names();
  std::vector<uint8_t> bytes;
  // clear() keeps this capacity, so the iterations do not pay for growing the vector again.
  bytes.reserve(8 << 20);
  for(auto _ : state) {
    bytes.clear();
    writeOurs(bytes, n);
    benchmark::DoNotOptimize(bytes.data());
  }
  // The vector is cleared at the start of an iteration, not at its end, so it still holds the last
  // document here; all iterations write the same size.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_WriteJsonWriter)->Unit(benchmark::kMillisecond);

void BM_WriteRapidJsonPretty(benchmark::State& state) {
  const auto           n = names();
  std::vector<uint8_t> bytes;
  bytes.reserve(8 << 20);
  for(auto _ : state) {
    bytes.clear();
    writeRapid(bytes, n);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_WriteRapidJsonPretty)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

fs::path jsonFile(const char* name) {
  // The process id keeps benchmarks running at the same time off each other's files.
  return fs::temp_directory_path() / ("zorva-json-bench-" + std::to_string(::getpid()) + "-" + name);
}

// RapidJSON's pretty writer through a 64 KiB buffered stream on a file descriptor; with
// `durable`, made as safe as a document save: fsync, rename over the target, fsync the folder.
void saveRapid(const fs::path& target, const std::vector<std::string>& n, bool durable) {
  const fs::path tmp = durable ? fs::path(target.string() + ".tmp") : target;
  FILE*          f   = std::fopen(tmp.c_str(), "wb");
  if(f == nullptr)
    std::abort();
  // Static, so shared by all calls: two threads must not save at once.
  static char                buffer[64 * 1024];
  rapidjson::FileWriteStream stream(f, buffer, sizeof(buffer));
  writeRapid(stream, n);
  // The order matters: this empties the stream's buffer into the FILE, fflush hands that to the
  // kernel, and fsync can only sync what the kernel has.
  stream.Flush();
  std::fflush(f);
  if(durable)
    ::fsync(::fileno(f));
  std::fclose(f);
  // Renaming before the fsync could leave the target's name on contents lost in a power cut. The
  // new directory entry is not covered by the file's own fsync.
  if(durable) {
    std::rename(tmp.c_str(), target.c_str());
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
}

// Our writer saving `target` against RapidJSON saving `theirs`, paired in each iteration.
template <class Ours>
void saveAgainstRapid(benchmark::State& state, bool durable, Ours&& saveOurs) {
  const auto              n    = names();
  const fs::path          ours = jsonFile("ours.json"), theirs = jsonFile("rapid.json");
  // The flag changes only RapidJSON's side; saveOurs has to match it by itself. RapidJSON runs
  // first, as the reference.
  ZorvaBench::PairedTimer timer(state, "x_rapidjson");
  for(auto _ : state)
    timer.run([&] { saveRapid(theirs, n, durable); }, [&] { saveOurs(ours, n); });
  state.counters["MB"] = double(fs::file_size(ours)) / (1 << 20);
  fs::remove(ours);
  fs::remove(theirs);
}

// The streaming writer through a buffered WFile against RapidJSON through a buffered stream.
void BM_WriteJsonFile(benchmark::State& state) {
  saveAgainstRapid(state, false, [](const fs::path& target, const std::vector<std::string>& n) {
    Tempest::WFile out(target);
    writeOurs(out, n);
  });
}
BENCHMARK(BM_WriteJsonFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A document save: SafeFile with its commit, against RapidJSON made as durable.
void BM_SaveJsonFileDurably(benchmark::State& state) {
  saveAgainstRapid(state, true, [](const fs::path& target, const std::vector<std::string>& n) {
    SafeFile out(target);
    // Every JsonWriter is destroyed when this returns, so the document is complete before the
    // commit.
    writeOurs(out, n);
    if(!out.commit())
      std::abort();
  });
}
BENCHMARK(BM_SaveJsonFileDurably)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 10 MB of the writer's own output.
const std::string& tenMegabytes() {
  static const std::string text = [] {
    const auto           n = names();
    std::vector<uint8_t> bytes;
    Tempest::MemWriter   out(bytes);
    {
      // The inner block destroys doc before the bytes are copied into the string.
      JsonWriter doc(out);
      // The size is checked only between whole parts, so the text may overshoot: with parts of 3
      // MiB it would stop at 12 MiB. The number keeps the keys distinct.
      for(int part = 0; bytes.size() < (10u << 20); ++part) {
        JsonWriter items = doc.array(("part" + std::to_string(part)).c_str());
        for(int i = 0; i < Records; ++i) {
          JsonWriter r = items.object("");
          r.writeString("name", n[size_t(i)]);
          r.writeInt("id", i);
          r.writeFloat("weight", float(i) * 0.37f);
          r.writeVec3("color", 0.25f, float(i % 7) / 7.f, 1.f);
          r.writeBool("hidden", (i & 1) != 0);
        }
      }
    }
    return std::string(bytes.begin(), bytes.end());
  }();
  return text;
}

void BM_ParseJsonNode(benchmark::State& state) {
  const std::string& text = tenMegabytes();
  for(auto _ : state) {
    // Built and destroyed in each iteration, so freeing the tree is timed too, as it is for
    // RapidJSON below.
    JsonNode root(text);
    benchmark::DoNotOptimize(root.isObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseJsonNode)->Unit(benchmark::kMillisecond);

void BM_ParseRapidJsonDom(benchmark::State& state) {
  const std::string& text = tenMegabytes();
  for(auto _ : state) {
    rapidjson::Document doc;
    // This form of Parse leaves its input unchanged, so the same text serves every iteration.
    doc.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseRapidJsonDom)->Unit(benchmark::kMillisecond);

void BM_Memcpy10MB(benchmark::State& state) {
  const std::string& text = tenMegabytes();
  // Filled with zeros here, so the first touch of its pages is not timed.
  std::vector<char>  copy(text.size());
  for(auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Memcpy10MB)->Unit(benchmark::kMillisecond);

}
