// The window's start-up and its poll, on the headless backend over a real database.
//
// - BM_ColdStartToFirstFrame: on a database of 10,000 pages, opening the store, the launch step (fonts,
//   keys, the main view reading settings, the sidebar and the first page) and the first painted frame.
// - BM_PollWithoutChange: one poll whose data version is unchanged (presence, the show request, the
//   bounds and the data version).
// - BM_PollWithChangeToOpenPage: one poll after another connection changed the open page of 100 KB:
//   the full re-read and the reload of the page into the title and the editor.
//   Every fifth block of the page changes (each paragraph), so most of the page is read again.
// - BM_PollWithOneBlockChangedInTheOpenPage: the same poll after an agent's usual change: one paragraph
//   in the middle of the page edited.
// - BM_PollWithOneBlockChangedAmong10000Pages: that poll with 10,000 other pages in the sidebar.
// - BM_PollWithOneBlockChangedToPaintedFrame: that poll and the frame painted after it, what it takes
//   until the window shows the change.
// - BM_EditorTakesTheOpenPage: of the first, the block editor's own part: taking the page's Markdown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bench/support/corpus.h"
#include "bench/support/fatal.h"
#include "bench/support/varied_page.h"
#include "gui/test/test_platform.h"
#include "src/ui.h"
#include "tests/common/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t PAGE_BYTES = 100'000;

bench::Corpus& corpus() {
  static bench::Corpus* shared = new bench::Corpus();
  return *shared;
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
  const auto path = corpus().path();
  for (auto _ : state) {
    gui::test::TestAppContext cx;
    auto store = store::Store::open(path);
    if (!store) bench::fatal(store.error().message);
    gui::Window& window = ui::launch(cx.app(), std::move(*store));
    cx.run_until_parked();
    if (window.frame_count() == 0) bench::fatal("no frame was painted");
    benchmark::DoNotOptimize(window.scene().size());
  }
}
BENCHMARK(BM_ColdStartToFirstFrame)->Unit(benchmark::kMillisecond);

// A launched window on a page of `PAGE_BYTES`, with another connection to change it.
struct PollFixture {
  testing_support::TempDir dir;
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<store::Store> agent;
  std::string id;

  // On a database of its own, or on `database` with the page added and selected.
  explicit PollFixture(std::optional<std::filesystem::path> database = std::nullopt) {
    const auto path = database ? *database : dir / "notes.sqlite3";
    auto store = store::Store::open(path);
    if (!store) bench::fatal(store.error().message);
    auto created = store->create("Página grande", bench::varied_page(PAGE_BYTES, 0));
    if (!created) bench::fatal(created.error().message);
    id = created->id;
    if (!store->select(id)) bench::fatal("select");
    window = &ui::launch(cx.app(), std::move(*store));
    cx.run_until_parked();
    agent.emplace(std::move(*store::Store::open(path)));
    cx.advance_clock(1s);  // past the first poll and its bounds write
  }

  gui::Entity<ui::Panel> panel() { return *ui::panel_of(*window, cx.app()); }
  // One tick that polls: the poll interval has passed.
  void poll() {
    panel().update(cx.app(), [&](ui::Panel& p, ui::Panel::Cx& c) {
      p.last_poll = cx.app().clock().now() - ui::POLL_INTERVAL;
      p.tick(*window, c);
    });
  }
  // One timed poll that loads the page an agent has just written as `page_text()` (set up untimed),
  // with the frame painted after it when `with_frame`.
  template <class PageText>
  void time_poll_after_agent_writes(benchmark::State& state, PageText page_text, bool with_frame = false) {
    state.PauseTiming();
    const std::string markdown = page_text();
    const auto current = agent->get(id);
    if (!current) bench::fatal(current.error().message);
    if (!agent->update(id, "Página grande", markdown, current->revision)) bench::fatal("agent update");
    state.ResumeTiming();
    poll();
    if (with_frame) cx.run_until_parked();
    state.PauseTiming();
    if (panel().read(cx.app()).note->revision != current->revision + 1)
      bench::fatal("the poll did not load the change");
    if (!with_frame) cx.run_until_parked();
    state.ResumeTiming();
  }
};

void BM_PollWithoutChange(benchmark::State& state) {
  PollFixture fixture;
  for (auto _ : state) fixture.poll();
}
BENCHMARK(BM_PollWithoutChange)->Unit(benchmark::kMicrosecond);

void BM_PollWithChangeToOpenPage(benchmark::State& state) {
  PollFixture fixture;
  int variant = 0;
  for (auto _ : state)
    fixture.time_poll_after_agent_writes(state, [&] { return bench::varied_page(PAGE_BYTES, ++variant); });
}
BENCHMARK(BM_PollWithChangeToOpenPage)->Unit(benchmark::kMillisecond);

// The page with one paragraph in its middle edited, a new edit at each call: an agent's usual change.
class OneParagraphEdited {
 public:
  OneParagraphEdited()
      : page_(bench::varied_page(PAGE_BYTES, 0)), middle_(page_.find(PARAGRAPH, page_.size() / 2)) {}
  std::string operator()() {
    std::string changed = page_;
    changed.replace(middle_, PARAGRAPH.size(), "Parágrafo mudado " + std::to_string(++variant_) + " com");
    return changed;
  }

 private:
  static constexpr std::string_view PARAGRAPH = "Parágrafo 0 com";
  std::string page_;
  std::size_t middle_;
  int variant_ = 0;
};

void BM_PollWithOneBlockChangedInTheOpenPage(benchmark::State& state) {
  PollFixture fixture;
  OneParagraphEdited edited;
  for (auto _ : state) fixture.time_poll_after_agent_writes(state, [&] { return edited(); });
}
BENCHMARK(BM_PollWithOneBlockChangedInTheOpenPage)->Unit(benchmark::kMillisecond);

// The same poll in a window whose sidebar holds 10,000 pages besides the open one.
void BM_PollWithOneBlockChangedAmong10000Pages(benchmark::State& state) {
  static bench::Corpus* pages = new bench::Corpus();
  PollFixture fixture(pages->path());
  OneParagraphEdited edited;
  for (auto _ : state) fixture.time_poll_after_agent_writes(state, [&] { return edited(); });
}
BENCHMARK(BM_PollWithOneBlockChangedAmong10000Pages)->Unit(benchmark::kMillisecond);

void BM_PollWithOneBlockChangedToPaintedFrame(benchmark::State& state) {
  PollFixture fixture;
  OneParagraphEdited edited;
  for (auto _ : state)
    fixture.time_poll_after_agent_writes(
        state, [&] { return edited(); }, true);
}
BENCHMARK(BM_PollWithOneBlockChangedToPaintedFrame)->Unit(benchmark::kMillisecond);

void BM_EditorTakesTheOpenPage(benchmark::State& state) {
  PollFixture fixture;
  int variant = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string page = bench::varied_page(PAGE_BYTES, ++variant);
    state.ResumeTiming();
    fixture.panel().update(fixture.cx.app(), [&](ui::Panel& p, ui::Panel::Cx& c) {
      p.editor.update(c.app(), [&](auto& e, auto& ec) { e.set_value(std::move(page), *fixture.window, ec); });
    });
  }
}
BENCHMARK(BM_EditorTakesTheOpenPage)->Unit(benchmark::kMillisecond);

}  // namespace
