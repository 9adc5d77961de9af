// The agent server over real pipes: requests per second and median latency of ping and tools/list, and
// the time from process start to the initialize reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/mcp_server.h"
#include "tests/common/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                          "\n";
const std::string kToolsList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                               "\n";

// The database the first server creates, removed with the benchmark program.
const fs::path& database() {
  static testing_support::TempDir folder;
  static const fs::path path = folder.path() / "notes.sqlite3";
  return path;
}

double median_microseconds(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
  return samples[samples.size() / 2];
}

void round_trips(benchmark::State& state, const std::string& line) {
  bench::McpServer server(database());
  server.initialize();
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto started = Clock::now();
    benchmark::DoNotOptimize(server.request(line).size());
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["median_us"] = median_microseconds(latencies);
}

void BM_Ping(benchmark::State& state) {
  round_trips(state, kPing);
}
// Wall-clock time, so that items per second counts requests the client saw answered.
BENCHMARK(BM_Ping)->UseRealTime();

void BM_ToolsList(benchmark::State& state) {
  round_trips(state, kToolsList);
}
BENCHMARK(BM_ToolsList)->UseRealTime();

// From fork to the initialize reply, on a database that already exists; the exit afterwards is not timed.
void BM_StartToInitializeReply(benchmark::State& state) {
  { bench::McpServer warm_up(database()); }
  std::vector<double> samples;
  for (auto _ : state) {
    const auto started = Clock::now();
    {
      bench::McpServer server(database());
      benchmark::DoNotOptimize(server.initialize().size());
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      state.SetIterationTime(seconds);
      samples.push_back(seconds * 1e6);
    }
  }
  state.counters["median_us"] = median_microseconds(samples);
}
BENCHMARK(BM_StartToInitializeReply)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
