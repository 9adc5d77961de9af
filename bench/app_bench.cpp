// The application as a whole, in real time: the window's main view on Qt's offscreen platform with
// the application's fonts (the real painter, the real tick task and poll), the real `velmora mcp` as
// the agent, and the real `velmora` program for its memory.
//
// - BM_KeystrokeToPaintedFrame: one character typed into a block in the middle of a 1 MB page, the
//   main view's reaction (the edit, the unsaved-state check) and the painted frame; p50 and p99 of
//   the samples as counters (goal: p99 <= 8 ms). BM_KeystrokeIn2MBPage and
//   BM_KeystrokeIn10000Paragraphs do the same in a page of nearly 2 MB and in one of 10,000 short
//   paragraphs.
// - BM_AgentEditToVisible: an agent's update_note of the open page, from the server's reply (the
//   commit) to the first frame painted after the window loaded it, with the edits spread over the
//   poll's phase; mean, p50 and max as counters (goal: <= 600 ms).
// - BM_PeakMemoryWithA2MBPage: the real `velmora` program opened on a 2 MB page, its peak resident
//   size (VmHWM) once the page is loaded and the first poll ran (goal: <= 200 MB). Its time is the
//   start to that first poll.
//
// Cold start to the first frame with 10,000 pages is BM_ColdStartToFirstFrame of ui_shell_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/fatal.h"
#include "bench/support/mcp_server.h"
#include "bench/support/process_status.h"
#include "bench/support/varied_page.h"
#include "gui/app.h"
#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/window.h"
#include "src/assets.h"
#include "src/block_editor.h"
#include "src/ui.h"
#include "tests/common/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t KEYSTROKE_PAGE_BYTES = 1'000'000;
// Just under the largest body the store takes (2,000,000 bytes): the generator overshoots by a block.
constexpr std::size_t MEMORY_PAGE_BYTES = 1'999'000 - 200;
constexpr std::size_t AGENT_PAGE_BYTES = 10'000;
constexpr std::size_t SHORT_PARAGRAPHS = 10'000;
constexpr int AGENT_EDITS = 20;
// Past one poll (500 ms) and a tick (100 ms): an agent's edit lands anywhere in that cycle.
constexpr auto POLL_CYCLE = 600ms;
// A page of 2 MB opens slowly today (tens of seconds on a loaded machine): wait that long.
constexpr auto START_LIMIT = 300s;

// A database holding one page of `bytes`, selected, so that the window opens on it.
std::string make_database(const std::filesystem::path& path, std::size_t bytes) {
  auto store = store::Store::open(path);
  if (!store) bench::fatal(store.error().message);
  auto created = store->create("Página grande", bench::varied_page(bytes, 0));
  if (!created) bench::fatal(created.error().message);
  if (!store->select(created->id)) bench::fatal("select");
  return created->id;
}

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

// The launched window on the Qt platform, driven by Qt's event loop as the program's run loop would.
class Shell {
 public:
  explicit Shell(const std::filesystem::path& path) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    platform_.emplace();
    app_.emplace(*platform_);
    auto source = std::make_shared<assets::Assets>();
    app_->set_asset_source(source);
    platform_->set_asset_source(source);
    auto store = store::Store::open(path);
    if (!store) bench::fatal(store.error().message);
    window_ = &ui::launch(*app_, std::move(*store));
    // Past the first poll, which writes the bounds, and the frames of the start.
    run_for(1s);
  }
  ~Shell() {
    if (window_) app_->close_window(*window_);
  }

  gui::App& app() { return *app_; }
  gui::Window& window() { return *window_; }
  gui::Entity<ui::Panel> panel() { return *ui::panel_of(*window_, *app_); }
  void run_once() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }
  void run_for(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) run_once();
  }
  void frame() {
    window_->refresh();
    window_->draw();
  }

 private:
  std::optional<gui::qt::QtPlatform> platform_;
  std::optional<gui::App> app_;
  gui::Window* window_ = nullptr;
};

gui::Keystroke typed_letter() {
  gui::Keystroke keystroke = *gui::Keystroke::parse("a");
  keystroke.key_char.emplace(1, 'a');
  return keystroke;
}

// A database holding `markdown` as its one page, selected.
void make_database_of(const std::filesystem::path& path, const std::string& markdown) {
  auto store = store::Store::open(path);
  if (!store) bench::fatal(store.error().message);
  auto created = store->create("Página grande", markdown);
  if (!created) bench::fatal(created.error().message);
  if (!store->select(created->id)) bench::fatal("select");
}

// `count` short paragraphs, one line each.
std::string short_paragraphs(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "Linha curta " + std::to_string(i) + ".\n\n";
  return text;
}

// Types into a paragraph in the middle of `markdown` opened in the launched window: the samples'
// p50 and p99 as counters.
void keystroke_to_painted_frame(benchmark::State& state, const std::string& markdown) {
  testing_support::TempDir dir;
  const auto path = dir / "notes.sqlite3";
  make_database_of(path, markdown);
  Shell shell(path);
  // The caret in a paragraph in the middle of the page, scrolled into view.
  gui::Entity<ui::Panel> panel = shell.panel();
  panel.update(shell.app(), [&](ui::Panel& p, ui::Panel::Cx& cx) {
    p.editor.update(cx.app(), [&](block_editor::BlockEditor& e, gui::Context<block_editor::BlockEditor>& ec) {
      std::size_t target = e.document.blocks.size() / 2;
      while (target < e.document.blocks.size() &&
             !e.document.blocks[target].kind.is<blocks::Kind::Paragraph>())
        ++target;
      e.activate(target, 0, shell.window(), ec);
    });
  });
  shell.frame();
  shell.frame();
  const gui::Keystroke typed = typed_letter();
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    shell.window().dispatch_event(gui::PlatformInput(gui::KeyDownEvent{typed, false}));
    shell.app().update([](gui::App&) {});
    shell.frame();
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    samples.push_back(took.count() * 1000);
  }
  state.counters["p50_ms"] = percentile(samples, 0.50);
  state.counters["p99_ms"] = percentile(samples, 0.99);
  state.counters["page_bytes"] = static_cast<double>(markdown.size());
  const gui::Entity<block_editor::BlockEditor> editor = panel.read(shell.app()).editor;
  state.counters["blocks"] = static_cast<double>(editor.read(shell.app()).document.blocks.size());
}

void BM_KeystrokeToPaintedFrame(benchmark::State& state) {
  keystroke_to_painted_frame(state, bench::varied_page(KEYSTROKE_PAGE_BYTES, 0));
}
BENCHMARK(BM_KeystrokeToPaintedFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same in a page of the largest size the store takes, and in one of 10,000 short paragraphs.
void BM_KeystrokeIn2MBPage(benchmark::State& state) {
  keystroke_to_painted_frame(state, bench::varied_page(MEMORY_PAGE_BYTES, 0));
}
BENCHMARK(BM_KeystrokeIn2MBPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_KeystrokeIn10000Paragraphs(benchmark::State& state) {
  keystroke_to_painted_frame(state, short_paragraphs(SHORT_PARAGRAPHS));
}
BENCHMARK(BM_KeystrokeIn10000Paragraphs)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AgentEditToVisible(benchmark::State& state) {
  testing_support::TempDir dir;
  const auto path = dir / "notes.sqlite3";
  const std::string id = make_database(path, AGENT_PAGE_BYTES);
  Shell shell(path);
  bench::McpServer agent(path);
  agent.initialize();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> phase(0, static_cast<int>(POLL_CYCLE.count()));
  gui::Entity<ui::Panel> panel = shell.panel();
  const auto loaded_revision = [&] {
    const auto& note = panel.read(shell.app()).note;
    return note ? note->revision : 0;
  };
  std::vector<double> samples;
  int variant = 0;
  for (auto _ : state) {
    // Anywhere in the poll's cycle, as an agent's edit would come.
    shell.run_for(std::chrono::milliseconds(phase(random)));
    const std::int64_t revision = loaded_revision();
    const nlohmann::json request = {{"jsonrpc", "2.0"},
                                    {"id", ++variant},
                                    {"method", "tools/call"},
                                    {"params",
                                     {{"name", "update_note"},
                                      {"arguments",
                                       {{"id", id},
                                        {"title", "Página grande"},
                                        {"markdown", bench::varied_page(AGENT_PAGE_BYTES, variant)},
                                        {"expected_revision", revision}}}}}};
    const std::string reply = agent.request(request.dump() + "\n");
    const auto committed = Clock::now();
    if (reply.find("\"isError\":false") == std::string::npos) bench::fatal("agent update: " + reply);
    const auto deadline = committed + 10s;
    while (loaded_revision() != revision + 1) {
      if (Clock::now() > deadline) bench::fatal("the window did not load the agent's edit");
      shell.run_once();
    }
    const std::uint64_t frames = shell.window().frame_count();
    while (shell.window().frame_count() == frames) {
      if (Clock::now() > deadline) bench::fatal("no frame after the load");
      shell.run_once();
    }
    const std::chrono::duration<double> took = Clock::now() - committed;
    state.SetIterationTime(took.count());
    samples.push_back(took.count() * 1000);
  }
  double sum = 0;
  for (double sample : samples) sum += sample;
  state.counters["mean_ms"] = samples.empty() ? 0 : sum / static_cast<double>(samples.size());
  state.counters["p50_ms"] = percentile(samples, 0.50);
  state.counters["max_ms"] = percentile(samples, 1.0);
}
BENCHMARK(BM_AgentEditToVisible)->UseManualTime()->Iterations(AGENT_EDITS)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryWithA2MBPage(benchmark::State& state) {
  testing_support::TempDir dir;
  const auto path = dir / "notes.sqlite3";
  make_database(path, MEMORY_PAGE_BYTES);
  std::filesystem::create_directories(dir / "home");
  for (auto _ : state) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VELMORA_DB=" + path.string(),
                                    "HOME=" + (dir / "home").string()};
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string executable = VELMORA_EXECUTABLE;
    char* argv[] = {executable.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
      bench::fatal("spawn velmora");
    posix_spawn_file_actions_destroy(&actions);
    // The first poll writes the window's bounds: by then the page is loaded and drawn.
    auto reader = store::Store::open(path);
    if (!reader) bench::fatal(reader.error().message);
    while (true) {
      auto bounds = reader->setting("window_bounds");
      if (bounds && *bounds) break;
      if (Clock::now() - start > START_LIMIT) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        bench::fatal("the window never polled");
      }
      std::this_thread::sleep_for(10ms);
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    std::this_thread::sleep_for(1s);
    state.counters["VmHWM_MB"] = bench::status_megabytes(std::to_string(pid), "VmHWM");
    state.counters["VmRSS_MB"] = bench::status_megabytes(std::to_string(pid), "VmRSS");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    state.SetIterationTime(took.count());
  }
  state.counters["page_bytes"] = static_cast<double>(MEMORY_PAGE_BYTES);
}
BENCHMARK(BM_PeakMemoryWithA2MBPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
