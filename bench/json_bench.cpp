// JSON throughput: the streaming writer against RapidJSON's PrettyWriter on the same
// 100,000-item document, and parsing a 10 MB document against RapidJSON's own DOM parse
// and a plain memcpy of the same bytes.
#include "app/jsonnode.h"
#include "app/jsonwriter.h"
#include "platform/core/iodevice.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int Records = 20000; // five items each: 100,000 items

std::string recordName(int i) { return "material_" + std::to_string(i) + "/albedo \"main\""; }

struct ByteStream {
  using Ch = char;
  std::vector<uint8_t>* out;
  void Put(char c) { out->push_back(uint8_t(c)); }
  void Flush() {}
};

std::vector<std::string> names() {
  std::vector<std::string> n;
  for(int i = 0; i < Records; ++i)
    n.push_back(recordName(i));
  return n;
}

void writeOurs(std::vector<uint8_t>& bytes, const std::vector<std::string>& n) {
  Tempest::MemWriter out(bytes);
  JsonWriter         doc(out);
  JsonWriter         items = doc.array("items");
  for(int i = 0; i < Records; ++i) {
    JsonWriter r = items.object("");
    r.writeString("name", n[size_t(i)]);
    r.writeInt("id", i);
    r.writeFloat("weight", float(i) * 0.37f);
    r.writeVec3("color", 0.25f, float(i % 7) / 7.f, 1.f);
    r.writeBool("hidden", (i & 1) != 0);
  }
}

void writeRapid(std::vector<uint8_t>& bytes, const std::vector<std::string>& n) {
  ByteStream                             stream{&bytes};
  rapidjson::PrettyWriter<ByteStream>    w(stream);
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
    w.Double(double(float(i) * 0.37f));
    w.Key("color");
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    w.StartArray();
    w.Double(0.25);
    w.Double(double(float(i % 7) / 7.f));
    w.Double(1.0);
    w.EndArray();
    w.SetFormatOptions(rapidjson::kFormatDefault);
    w.Key("hidden");
    w.Bool((i & 1) != 0);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

void BM_WriteJsonWriter(benchmark::State& state) {
  const auto           n = names();
  std::vector<uint8_t> bytes;
  bytes.reserve(8 << 20);
  for(auto _ : state) {
    bytes.clear();
    writeOurs(bytes, n);
    benchmark::DoNotOptimize(bytes.data());
  }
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

// About 10 MB of the writer's own output.
const std::string& tenMegabytes() {
  static const std::string text = [] {
    const auto           n = names();
    std::vector<uint8_t> bytes;
    Tempest::MemWriter   out(bytes);
    {
      JsonWriter doc(out);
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
    doc.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseRapidJsonDom)->Unit(benchmark::kMillisecond);

void BM_Memcpy10MB(benchmark::State& state) {
  const std::string& text = tenMegabytes();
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
