// One keystroke into a large multi-line input, end to end: the character arrives through the
// platform's text-input handler (the state's replacement path: history, rewrap, caret), then the window
// draws until it settles (layout hook, the text element's layout pass, painting and the write-back).
// The caret sits at the end or in the middle of the text; the text grows from 64 KB to 1 MB, and the
// time per keystroke should not grow with it.
//
// Two inputs: a plain multi-line input filling a window of a usual size (only a screenful of rows is
// shaped per frame), and an editor-block input (auto-grow up to 5,000 rows) inside a fixed scrolling
// viewport, whose element is as tall as its rows and so shapes up to 5,000 of them per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/state.h"

namespace {

using input::state::InputState;

constexpr gui::Size kWindowSize{1280, 800};
constexpr float kFontSize = 16;
constexpr float kLineHeight = 20;
constexpr size_t kEditorMinRows = 1;
constexpr size_t kEditorMaxRows = 5000;

// Paragraphs of words of varied length, some short, some wrapping over a few rows at the window's
// width; the same text for the same size.
std::string text_of(size_t bytes) {
  std::string out;
  out.reserve(bytes + 512);
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  while (out.size() < bytes) {
    const size_t words = 3 + next() % 60;
    for (size_t w = 0; w < words; ++w) {
      const size_t length = 1 + next() % 9;
      for (size_t c = 0; c < length; ++c) out += static_cast<char>('a' + next() % 26);
      if (w + 1 < words) out += ' ';
    }
    out += '\n';
  }
  out.pop_back();
  return out;
}

// The window's root: the input's own view in a box of the window's size, or (for the editor block) in a
// viewport of that size that scrolls.
struct Host {
  gui::Entity<InputState> input;
  bool in_viewport = false;

  gui::AnyElement render(gui::Window&, gui::Context<Host>&) {
    auto box = gui::div()
                   .id("host")
                   .flex()
                   .flex_col()
                   .w(kWindowSize.width)
                   .h(kWindowSize.height)
                   .text_size(kFontSize)
                   .line_height(kLineHeight);
    if (!in_viewport) return std::move(box).child(gui::AnyElement(input));
    return std::move(box).overflow_y_scroll().child(
        gui::div().id("block").flex().flex_col().w_full().child(gui::AnyElement(input)));
  }
};

enum class Mode { MultiLine, EditorBlock };
enum class Where { End, Middle };

class Typing {
 public:
  Typing(Mode mode, size_t bytes) {
    window_ = &cx_.open_window(kWindowSize, [&](gui::Window& window, gui::App& app) {
      input_ = app.new_entity<InputState>([&](gui::Context<InputState>& c) {
        InputState state = InputState::new_(window, c);
        if (mode == Mode::EditorBlock) return std::move(state).auto_grow(kEditorMinRows, kEditorMaxRows);
        return std::move(state).multi_line(kWindowSize.height / kLineHeight);
      });
      host_ = app.new_entity<Host>([&](gui::Context<Host>&) {
        return Host{*input_, mode == Mode::EditorBlock};
      });
      return gui::AnyView(*host_);
    });
    const std::string text = text_of(bytes);
    with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) {
      s.set_value(text, w, c);
      s.focus(w, c);
    });
    cx_.run_until_parked();
  }

  // Puts the caret there and lets the view scroll to it.
  void place_caret(Where where) {
    with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) {
      const size_t length = s.text().length();
      const size_t at = where == Where::End ? length : s.text().line_start(s.text().line_count() / 2) + 3;
      s.move_to(at, input::movement::ScrollDirection::None, w, c);
    });
    settle();
  }

  // One character through the platform's text input, as a key press delivers it.
  void type(std::string_view text) {
    auto* handler = static_cast<gui::test::TestWindow&>(window_->platform_window()).input_handler();
    handler->replace_text_in_range(std::nullopt, text);
  }

  // The timed part of a keystroke: the character arrives and the window draws until it settles.
  [[gnu::noinline]] void keystroke(std::string_view text) {
    type(text);
    settle();
  }

  void backspace() {
    with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) { s.backspace(w, c); });
  }

  void settle() { cx_.run_until_parked(); }
  std::uint64_t frames() const { return window_->frame_count(); }
  const InputState& state() { return input_->read(cx_.app()); }

 private:
  template <class F>
  void with(F&& fn) {
    input_->update(cx_.app(), [&](InputState& s, gui::Context<InputState>& c) { fn(s, *window_, c); });
  }

  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<InputState>> input_;
  std::optional<gui::Entity<Host>> host_;
};

void keystroke(benchmark::State& state, Mode mode, Where where) {
  Typing typing(mode, static_cast<size_t>(state.range(0)));
  typing.place_caret(where);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const std::uint64_t before = typing.frames();
    typing.keystroke("a");
    frames += typing.frames() - before;
    // Take the character out again untimed, so that the edited line keeps its length over the run.
    state.PauseTiming();
    typing.backspace();
    typing.settle();
    state.ResumeTiming();
  }
  const auto& input = typing.state();
  state.counters["lines"] = static_cast<double>(input.text().line_count());
  state.counters["rows"] = static_cast<double>(input.text_wrapper().row_count());
  state.counters["painted_lines"] =
      input.last_layout() ? static_cast<double>(input.last_layout()->lines->size()) : 0;
  // Frames drawn per keystroke until the window settles.
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_MultiLineTypingAtEnd(benchmark::State& state) {
  keystroke(state, Mode::MultiLine, Where::End);
}
void BM_MultiLineTypingInMiddle(benchmark::State& state) {
  keystroke(state, Mode::MultiLine, Where::Middle);
}
void BM_EditorBlockTypingAtEnd(benchmark::State& state) {
  keystroke(state, Mode::EditorBlock, Where::End);
}
void BM_EditorBlockTypingInMiddle(benchmark::State& state) {
  keystroke(state, Mode::EditorBlock, Where::Middle);
}

#define SIZES Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_MultiLineTypingAtEnd)->SIZES;
BENCHMARK(BM_MultiLineTypingInMiddle)->SIZES;
BENCHMARK(BM_EditorBlockTypingAtEnd)->SIZES;
BENCHMARK(BM_EditorBlockTypingInMiddle)->SIZES;
#undef SIZES

}  // namespace
