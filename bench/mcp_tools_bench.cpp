// Agent tools over real pipes on a database of 10,000 nested, grouped pages: the round trips of
// get_note and update_note (median and 99th percentile) and of get_sidebar_tree, and the tree built
// and answered in-process for comparison.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/mcp.h"
#include "src/store.h"
#include "src/uuid.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 10'000;
constexpr int kGroups = 20;
constexpr int kRootPages = 1'000;
constexpr int kMaxDepth = 4;
// Ids are visited in this stride so that successive requests name pages far apart.
constexpr size_t kStride = 7919;

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
    "\n";

// A database of 10,000 pages (1,000 roots, half of them in 20 groups, the rest nested up to four levels
// deep, every fifth with an icon, every third with a position), removed at exit.
class Corpus {
 public:
  Corpus() {
    std::string pattern = (fs::temp_directory_path() / "velmora-tools-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    auto opened = store::Store::open(path());
    if (!opened) {
      std::fprintf(stderr, "open: %s\n", opened.error().message.c_str());
      std::abort();
    }
    store_.emplace(std::move(*opened));
    fill();
  }
  ~Corpus() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path path() const { return folder_ / "notes.sqlite3"; }
  store::Store& db() { return *store_; }
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  static void run(sqlite::Statement& stmt) {
    if (!stmt.run()) std::abort();
    stmt.reset();
  }

  void fill() {
    auto& conn = store_->connection();
    if (!conn.execute_batch("BEGIN IMMEDIATE")) std::abort();
    std::vector<std::string> groups;
    for (int g = 0; g < kGroups; ++g) {
      auto made = store_->create_group("Grupo " + std::to_string(g));
      if (!made) std::abort();
      groups.push_back(made->id);
    }
    auto note = conn.prepare("INSERT INTO notes(id,title,markdown,parent_id) VALUES(?1,?2,?3,?4)");
    auto member = conn.prepare("INSERT INTO sidebar_membership(note_id,group_id) VALUES(?1,?2)");
    auto icon = conn.prepare("INSERT INTO note_presentation(note_id,icon,cover) VALUES(?1,?2,?3)");
    auto order = conn.prepare("INSERT INTO sidebar_note_order(note_id,position) VALUES(?1,?2)");
    if (!note || !member || !icon || !order) std::abort();
    const std::string body =
        "# Título\n\nUm parágrafo de texto com **negrito** e uma lista:\n\n- um\n- dois\n";
    std::vector<int> depth;
    for (int i = 0; i < kPages; ++i) {
      const std::string id = uuid::v4();
      std::optional<std::string> parent;
      int level = 0;
      if (i >= kRootPages) {
        int candidate = (i * 7919) % i;
        while (depth[candidate] >= kMaxDepth) candidate = (candidate * 31 + 7) % kRootPages;
        parent = ids_[candidate];
        level = depth[candidate] + 1;
      }
      if (!note->bind_all(id, "Página " + std::to_string(i), body, parent)) std::abort();
      run(*note);
      if (!parent && i % 2 == 0) {
        if (!member->bind_all(id, groups[i % kGroups])) std::abort();
        run(*member);
      }
      if (i % 5 == 0) {
        if (!icon->bind_all(id, "📝", "velmora:cover:mint")) std::abort();
        run(*icon);
      }
      if (i % 3 == 0) {
        if (!order->bind_all(id, static_cast<int64_t>(i % 50))) std::abort();
        run(*order);
      }
      ids_.push_back(id);
      depth.push_back(level);
    }
    if (!conn.execute_batch("COMMIT")) std::abort();
  }

  fs::path folder_;
  std::optional<store::Store> store_;
  std::vector<std::string> ids_;
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

// `velmora mcp` on pipes over the corpus; the end of its input ends it.
class Server {
 public:
  explicit Server(const fs::path& database) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
    const std::string executable = VELMORA_EXECUTABLE;
    const std::string db = "VELMORA_DB=" + database.string();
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
    request(kInitialize);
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
      const size_t newline = pending_.find('\n', scanned_);
      if (newline != std::string::npos) {
        reply_.assign(pending_, 0, newline);
        pending_.erase(0, newline + 1);
        scanned_ = 0;
        return reply_;
      }
      scanned_ = pending_.size();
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
  size_t scanned_ = 0;
  std::string reply_;
};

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
  Server server(corpus().path());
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
