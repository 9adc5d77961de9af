// Typing one character into a large multi-line input, at the end and in the middle of the text, for growing
// text sizes (it should stay flat): the soft-wrap index's incremental rewrap alone, and the whole keystroke
// with its frame.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/input.h"
#include "input/rope_ext.h"
#include "input/state.h"
#include "input/text_wrapper.h"

namespace {

constexpr float kFontSize = 16;
constexpr float kWrapWidth = 400;

std::string text_of(size_t bytes) {
  const std::string line = "Uma linha de nota com algumas palavras que passa da largura da coluna.\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

void typing(benchmark::State& state, bool middle) {
  gui::test::TestTextSystem text_system;
  input::text_wrapper::TextWrapper wrapper(gui::Font{"Test Mono", {}, gui::FontStyle::Normal, {}, {}},
                                           kFontSize);
  wrapper.set_wrap_width(kWrapWidth, text_system);
  input::rope::Rope text(text_of(static_cast<size_t>(state.range(0))));
  wrapper.update(text, {0, 0}, text.to_string(), text_system);
  for (auto _ : state) {
    const size_t at = middle ? text.length() / 2 : text.length();
    const input::Range range{at, at};
    input::rope_ext::RopeExt::replace(text, range, "a");
    wrapper.update(text, range, "a", text_system);
    benchmark::DoNotOptimize(wrapper.row_count());
    // Erase it again, so that the edited line keeps its length over the run.
    input::rope_ext::RopeExt::replace(text, {at, at + 1}, "");
    wrapper.update(text, {at, at + 1}, "", text_system);
  }
  state.counters["rows"] = static_cast<double>(wrapper.row_count());
}

void BM_RewrapTypingAtEnd(benchmark::State& state) {
  typing(state, false);
}
void BM_RewrapTypingInMiddle(benchmark::State& state) {
  typing(state, true);
}

BENCHMARK(BM_RewrapTypingAtEnd)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_RewrapTypingInMiddle)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

}  // namespace

// The whole keystroke as the window sees it: the replacement (with its incremental rewrap), then the frame
// it asks for: the layout hook, the visible rows' layout and the paint, on the headless backend. The
// input shows 30 rows of the text at a time, as a tall note in a window does.
namespace frame {

constexpr size_t kVisibleRows = 30;
constexpr float kViewWidth = 600;

struct Host {
  gui::Entity<input::state::InputState> input;
  gui::AnyElement render(gui::Window&, gui::Context<Host>&) {
    return gui::div()
        .w(kViewWidth)
        .flex_col()
        .child(input::input::Input::new_(input).appearance(false).bare_metrics().into_element());
  }
};

void typing(benchmark::State& state, bool middle) {
  using input::state::InputState;
  gui::test::TestAppContext cx;
  gui::App& app = cx.app();
  input::state::init(app);
  std::optional<gui::Entity<InputState>> input;
  std::optional<gui::Entity<Host>> host;
  gui::Window& window = cx.open_window({800, 700}, [&](gui::Window& w, gui::App& a) {
    input = a.new_entity<InputState>(
        [&](gui::Context<InputState>& c) { return InputState::new_(w, c).auto_grow(1, kVisibleRows); });
    host = a.new_entity<Host>([&](gui::Context<Host>&) { return Host{*input}; });
    return gui::AnyView(*host);
  });
  const std::string text = text_of(static_cast<size_t>(state.range(0)));
  input->update(app, [&](InputState& s, gui::Context<InputState>& c) {
    s.set_value(text, window, c);
    s.focus(window, c);
  });
  cx.run_until_parked();
  input->update(app, [&](InputState& s, gui::Context<InputState>& c) {
    s.move_to(middle ? text.size() / 2 : text.size(), input::movement::ScrollDirection::None, window, c);
  });
  cx.run_until_parked();
  cx.run_until_parked();
  // Every other keystroke is a backspace, so that the edited line keeps its length over the run.
  bool typed = false;
  for (auto _ : state) {
    input->update(app, [&](InputState& s, gui::Context<InputState>& c) {
      if (typed) {
        s.backspace(window, c);
      } else {
        s.replace_text_in_range(std::nullopt, "a", window, c);
      }
    });
    typed = !typed;
    cx.run_until_parked();
  }
  const InputState& s = input->read(app);
  state.counters["rows"] = static_cast<double>(s.text_wrapper().row_count());
  state.counters["painted_lines"] = s.last_layout() ? static_cast<double>(s.last_layout()->lines->size()) : 0;
}

void BM_KeystrokeFrameAtEnd(benchmark::State& state) {
  typing(state, false);
}
void BM_KeystrokeFrameInMiddle(benchmark::State& state) {
  typing(state, true);
}

BENCHMARK(BM_KeystrokeFrameAtEnd)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Arg(2 << 20);
BENCHMARK(BM_KeystrokeFrameInMiddle)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Arg(2 << 20);

}  // namespace frame
