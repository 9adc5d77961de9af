// The page editor's history on a large page: a 2 MB page of about 15,000 blocks, one-character edits
// typed into different blocks, each recording a whole-page undo step.
//
// - BM_HistoryRetainedBytes: 100 steps (the undo limit), then the bytes the history holds, measured as
//   what the heap gives back when the undo and redo stacks are dropped; beside it the page's size.
// - BM_EditWithCheckpoint: one character into a block's input, delivered to the editor as the input's
//   Change: the undo step, the block's new text and the sync of the inputs, with the history full.
// - BM_CheckpointAlone: the undo step by itself.
// - BM_SyncedPageBytes: the shared page the sync keeps, whose block values the snapshots share.
// - BM_UnsavedCheckAfterAnEdit, BM_UnsavedCheckAgainstANewText, BM_UnsavedCheckByWritingThePage:
//   whether the page differs from a stored text, after an edit, against a text not seen before, and
//   by writing the whole page out.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "src/block_editor.h"

// Live heap bytes, counted by the global allocation functions.
namespace {
std::atomic<int64_t> live_bytes{0};
}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  live_bytes += static_cast<int64_t>(malloc_usable_size(p));
  return p;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  if (!p) return;
  live_bytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

using block_editor::BlockEditor;

constexpr size_t kPageBytes = 2'000'000;
constexpr size_t kEdits = block_editor::kUndoLimit;

// Paragraphs with some emphasis, headings, bullets, numbered items and tasks, about 130 bytes each,
// until the page is 2 MB long.
std::string page_text() {
  std::string out;
  uint32_t seed = 2024;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  const auto words = [&](size_t count) {
    std::string line;
    for (size_t w = 0; w < count; ++w) {
      const size_t length = 2 + next() % 8;
      for (size_t c = 0; c < length; ++c) line += static_cast<char>('a' + next() % 26);
      if (w + 1 < count) line += ' ';
    }
    return line;
  };
  size_t i = 0;
  while (out.size() < kPageBytes) {
    switch (i++ % 8) {
      case 0:
        out += "## " + words(4) + "\n\n";
        break;
      case 1:
      case 2:
        out += "- " + words(16) + "\n";
        break;
      case 3:
        out += "\n1. " + words(16) + "\n\n";
        break;
      case 4:
        out += "- [ ] " + words(12) + "\n\n";
        break;
      default:
        out += words(13) + " *" + words(3) + "* " + words(14) + "\n\n";
        break;
    }
  }
  return out;
}

// The window's root view is empty: the benchmark times the editor's work, not the drawing of 15,000 rows.
struct EmptyRoot {
  gui::AnyElement render(gui::Window&, gui::Context<EmptyRoot>&) { return gui::AnyElement(gui::div()); }
};

struct Fixture {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::Entity<EmptyRoot>> root;
  std::optional<gui::Entity<BlockEditor>> editor;
  std::string page = page_text();

  Fixture() {
    input::state::init(cx.app());
    kit::popup_menu::init(cx.app());
    window = &cx.open_window({1280, 800}, [&](gui::Window& w, gui::App& app) {
      root = app.new_entity<EmptyRoot>([](auto&) { return EmptyRoot{}; });
      editor =
          app.new_entity<BlockEditor>([&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(w, c); });
      return gui::AnyView(*root);
    });
    editor->update(cx.app(), [&](BlockEditor& e, auto& c) { e.set_value(page, *window, c); });
    cx.run_until_parked();
  }

  size_t blocks() { return editor->read(cx.app()).document.blocks.size(); }

  // One character typed at the start of block `index`; the editor takes it when the input's Change
  // arrives, as the outermost update returns.
  void type_into(size_t index) {
    const auto input = editor->read(cx.app()).state(index);
    input.update(cx.app(), [&](input::state::InputState& s, auto& c) {
      s.set_byte_selection(0, 0, c);
      s.insert("x", *window, c);
    });
  }
};

Fixture& fixture() {
  static Fixture* shared = new Fixture();
  return *shared;
}

void BM_HistoryRetainedBytes(benchmark::State& state) {
  Fixture& f = fixture();
  const size_t n = f.blocks();
  int64_t retained = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kEdits; ++i) f.type_into((i * 149 + 7) % n);
    steps = static_cast<int64_t>(f.editor->read(f.cx.app()).undo.size());
    const int64_t with_history = live_bytes.load();
    f.editor->update(f.cx.app(), [](BlockEditor& e, auto&) {
      e.undo.clear();
      e.redo.clear();
    });
    retained = with_history - live_bytes.load();
  }
  state.counters["blocks"] = static_cast<double>(n);
  state.counters["page_bytes"] = static_cast<double>(f.page.size());
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["retained_bytes"] = static_cast<double>(retained);
  state.counters["retained_per_page"] = static_cast<double>(retained) / static_cast<double>(f.page.size());
}
BENCHMARK(BM_HistoryRetainedBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditWithCheckpoint(benchmark::State& state) {
  Fixture& f = fixture();
  const size_t n = f.blocks();
  // A full history first: every timed edit also drops the oldest step.
  for (size_t i = 0; i < kEdits; ++i) f.type_into((i * 149 + 7) % n);
  size_t i = 0;
  for (auto _ : state) f.type_into((i++ * 4099 + 11) % n);
  state.counters["blocks"] = static_cast<double>(n);
  state.counters["steps"] = static_cast<double>(f.editor->read(f.cx.app()).undo.size());
}
BENCHMARK(BM_EditWithCheckpoint)->Unit(benchmark::kMicrosecond);

// The undo step alone, on the same page with the history full.
void BM_CheckpointAlone(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.editor->update(f.cx.app(), [](BlockEditor& e, auto& c) { e.checkpoint(c); });
  }
  state.counters["blocks"] = static_cast<double>(f.blocks());
}
BENCHMARK(BM_CheckpointAlone)->Unit(benchmark::kMicrosecond);

// Whether the page differs from its stored text after a one-character edit: the pieces of the edited
// block compared where they changed.
void BM_UnsavedCheckAfterAnEdit(benchmark::State& state) {
  Fixture& f = fixture();
  const size_t n = f.blocks();
  const std::string stored = f.editor->read(f.cx.app()).value();
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.type_into((i++ * 4099 + 11) % n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.editor->read(f.cx.app()).value_differs(stored));
  }
  state.counters["blocks"] = static_cast<double>(n);
}
BENCHMARK(BM_UnsavedCheckAfterAnEdit)->Unit(benchmark::kMicrosecond);

// The same check against a text it has not seen (as after a save), of the page's own length: the
// whole page is read against it once.
void BM_UnsavedCheckAgainstANewText(benchmark::State& state) {
  Fixture& f = fixture();
  std::string texts[2] = {f.editor->read(f.cx.app()).value(), f.editor->read(f.cx.app()).value()};
  texts[1][texts[1].size() / 2] ^= 1;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.editor->read(f.cx.app()).value_differs(texts[i++ % 2]));
  state.counters["blocks"] = static_cast<double>(f.blocks());
}
BENCHMARK(BM_UnsavedCheckAgainstANewText)->Unit(benchmark::kMicrosecond);

// For comparison: the page written out whole and compared.
void BM_UnsavedCheckByWritingThePage(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string stored = f.page;
  for (auto _ : state) benchmark::DoNotOptimize(f.editor->read(f.cx.app()).value() != stored);
  state.counters["blocks"] = static_cast<double>(f.blocks());
}
BENCHMARK(BM_UnsavedCheckByWritingThePage)->Unit(benchmark::kMicrosecond);

// Last, since it takes the page apart: the bytes of the shared page the sync keeps (the block values
// that every snapshot shares), held with or without history.
void BM_SyncedPageBytes(benchmark::State& state) {
  Fixture& f = fixture();
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t before = live_bytes.load();
    f.editor->update(f.cx.app(), [](BlockEditor& e, auto&) {
      e.undo.clear();
      e.redo.clear();
      e.synced_page = block_editor::SharedDocument();
    });
    bytes = before - live_bytes.load();
  }
  state.counters["synced_page_bytes"] = static_cast<double>(bytes);
  state.counters["blocks"] = static_cast<double>(f.blocks());
}
BENCHMARK(BM_SyncedPageBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
