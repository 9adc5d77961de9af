// Agent tools over real pipes on a database of 10,000 nested, grouped pages: the round trips of
// get_note and update_note (median and 99th percentile) and of get_sidebar_tree, and the tree built
// and answered in-process for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/support/corpus.h"
#include "bench/support/mcp_server.h"
#include "src/mcp.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kPages = bench::Corpus::kPages;
// Ids are visited in this stride so that successive requests name pages far apart.
constexpr size_t kStride = 7919;

// One database for every benchmark of this program, every icon with a cover, removed at exit.
bench::Corpus& corpus() {
  static bench::Corpus instance("velmora:cover:mint");
  return instance;
}

std::string tool_call(std::string_view name, const mcp::Json& arguments) {
  mcp::Json message = mcp::Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = 1;
  message["method"] = "tools/call";
  message["params"] = {{"name", name}, {"arguments", arguments}};
  return message.dump() + "\n";
}

bool succeeded(const std::string& reply) {
  return reply.find(R"("isError":false)") != std::string::npos;
}

// Median and 99th percentile of the samples, in microseconds.
void report_latencies(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

template <class MakeRequest>
void round_trips(benchmark::State& state, MakeRequest make_request) {
  bench::McpServer server(corpus().path());
  server.initialize();
  std::vector<double> samples;
  size_t turn = 0;
  for (auto _ : state) {
    const std::string line = make_request(turn++);
    const auto started = Clock::now();
    const std::string& reply = server.request(line);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    if (!succeeded(reply)) {
      state.SkipWithError(reply.substr(0, 200).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  report_latencies(state, samples);
}

void BM_GetNote(benchmark::State& state) {
  const auto& ids = corpus().ids();
  round_trips(state, [&](size_t turn) {
    return tool_call("get_note", {{"id", ids[(turn * kStride) % ids.size()]}});
  });
}
BENCHMARK(BM_GetNote)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_UpdateNote(benchmark::State& state) {
  const auto& ids = corpus().ids();
  // Every page starts at revision 1 and each update raises it by one; the benchmark is the only writer.
  static std::vector<int64_t> revisions(ids.size(), 1);
  round_trips(state, [&](size_t turn) {
    const size_t at = (turn * kStride) % ids.size();
    return tool_call("update_note", {{"id", ids[at]},
                                     {"title", "Página " + std::to_string(at)},
                                     {"markdown", "# Título\n\nRevisado " + std::to_string(turn) + "\n"},
                                     {"expected_revision", revisions[at]++}});
  });
}
BENCHMARK(BM_UpdateNote)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GetSidebarTree(benchmark::State& state) {
  round_trips(state, [](size_t) { return tool_call("get_sidebar_tree", mcp::Json::object()); });
}
BENCHMARK(BM_GetSidebarTree)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same tree without the process and the pipe: reading, building and writing the reply text.
void BM_SidebarTreeInProcess(benchmark::State& state) {
  auto& db = corpus().db();
  for (auto _ : state) {
    auto tree = mcp::sidebar_tree(db);
    if (!tree || (*tree)["pages"].size() != static_cast<size_t>(kPages)) {
      state.SkipWithError("tree failed");
      break;
    }
    benchmark::DoNotOptimize(mcp::compact(*tree).size());
  }
}
BENCHMARK(BM_SidebarTreeInProcess)->Unit(benchmark::kMillisecond);

// The tree as the server answers it in-process: the tool result envelope and its reply text.
void BM_SidebarTreeDispatch(benchmark::State& state) {
  auto& db = corpus().db();
  const mcp::Json message = mcp::Json::parse(tool_call("get_sidebar_tree", mcp::Json::object()));
  for (auto _ : state) {
    auto reply = mcp::dispatch(db, message);
    benchmark::DoNotOptimize(mcp::compact(*reply).size());
  }
}
BENCHMARK(BM_SidebarTreeDispatch)->Unit(benchmark::kMillisecond);
}  // namespace
