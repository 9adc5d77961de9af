// The agent server over real pipes: requests per second and median latency of ping and tools/list, and
// the time from process start to the initialize reply.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
    "\n";
const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                          "\n";
const std::string kToolsList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                               "\n";

// A folder for the database, removed with the benchmark program.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& database() {
  static TempFolder folder;
  static const fs::path path = folder.path() / "notes.sqlite3";
  return path;
}

// `velmora mcp` on pipes; the end of its input ends it.
class Server {
 public:
  Server() {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
    const std::string executable = VELMORA_EXECUTABLE;
    const std::string db = "VELMORA_DB=" + database().string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("mcp"), nullptr};
      char* envp[] = {const_cast<char*>(db.c_str()), nullptr};
      execve(argv[0], argv, envp);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    close(to_);
    close(from_);
    int status;
    waitpid(pid_, &status, 0);
  }

  // Sends one request line and waits for its reply line.
  const std::string& request(const std::string& line) {
    for (size_t sent = 0; sent < line.size();) {
      const ssize_t n = write(to_, line.data() + sent, line.size() - sent);
      if (n <= 0) throw std::runtime_error("write");
      sent += static_cast<size_t>(n);
    }
    reply_.clear();
    for (;;) {
      const size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        reply_.assign(pending_, 0, newline);
        pending_.erase(0, newline + 1);
        return reply_;
      }
      char buffer[65536];
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the server ended");
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
  std::string reply_;
};

double median_microseconds(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
  return samples[samples.size() / 2];
}

void round_trips(benchmark::State& state, const std::string& line) {
  Server server;
  server.request(kInitialize);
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
  { Server warm_up; }
  std::vector<double> samples;
  for (auto _ : state) {
    const auto started = Clock::now();
    {
      Server server;
      benchmark::DoNotOptimize(server.request(kInitialize).size());
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      state.SetIterationTime(seconds);
      samples.push_back(seconds * 1e6);
    }
  }
  state.counters["median_us"] = median_microseconds(samples);
}
BENCHMARK(BM_StartToInitializeReply)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
