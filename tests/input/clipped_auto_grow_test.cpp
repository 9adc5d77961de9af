// An auto-grow input in a scrolling viewport, as an editor block sits in its page: the element is as tall
// as all its rows, while only the rows the viewport shows (and a margin of rows either side) are laid out
// and painted, wherever the viewport is scrolled.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/scroll.h"
#include "gui/test/test_platform.h"
#include "input/element.h"
#include "input/movement.h"
#include "input/state.h"

namespace {

using input::state::InputState;

constexpr gui::Size kWindowSize{400, 200};
constexpr float kLineHeight = 20;
constexpr size_t kLines = 500;
constexpr size_t kVisibleRows = 10;  // the window's height in rows
// Every line is one row at this width. The page gives the block the height of its rows, as a page of
// blocks lays them out.
constexpr float kBlockHeight = static_cast<float>(kLines) * kLineHeight;

struct Host {
  gui::Entity<InputState> input;
  gui::ScrollHandle scroll;

  gui::AnyElement render(gui::Window&, gui::Context<Host>&) {
    return gui::div()
        .id("page")
        .flex()
        .flex_col()
        .w(kWindowSize.width)
        .h(kWindowSize.height)
        .text_size(16)
        .line_height(kLineHeight)
        .overflow_y_scroll()
        .track_scroll(scroll)
        .child(gui::div()
                   .id("block")
                   .flex()
                   .flex_col()
                   .w_full()
                   .h(kBlockHeight)
                   .flex_shrink(0)
                   .child(gui::AnyElement(input)));
  }
};

class ClippedAutoGrow : public testing::Test {
 protected:
  void SetUp() override {
    window_ = &cx_.open_window(kWindowSize, [&](gui::Window& window, gui::App& app) {
      input_ = app.new_entity<InputState>(
          [&](gui::Context<InputState>& c) { return InputState::new_(window, c).auto_grow(1, 5000); });
      host_ = app.new_entity<Host>([&](gui::Context<Host>&) { return Host{*input_, gui::ScrollHandle()}; });
      return gui::AnyView(*host_);
    });
    std::string text;
    for (size_t i = 0; i < kLines; ++i) text += "line " + std::to_string(i) + (i + 1 < kLines ? "\n" : "");
    input_->update(cx_.app(), [&](InputState& s, gui::Context<InputState>& c) {
      s.set_value(text, *window_, c);
      s.focus(*window_, c);
    });
    cx_.run_until_parked();
  }

  void scroll_to_line(size_t line) {
    gui::ScrollHandle handle = host_->read(cx_.app()).scroll;  // copies share the offset
    handle.set_offset({0, -static_cast<float>(line) * kLineHeight});
    window_->refresh();
    cx_.run_until_parked();
  }

  const input::state::LastLayout& layout() { return *input_->read(cx_.app()).last_layout(); }

  // The texts of the lines painted in the last frame.
  std::vector<std::string> painted() {
    std::vector<std::string> out;
    for (const auto& primitive : window_->scene().primitives()) {
      if (const auto* line = std::get_if<gui::TextLine>(&primitive)) out.push_back(line->line->text);
    }
    return out;
  }

  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<InputState>> input_;
  std::optional<gui::Entity<Host>> host_;
};

TEST_F(ClippedAutoGrow, OnlyTheShownRowsAndTheMarginAreLaidOutWhileTheHeightCountsEveryRow) {
  const auto margin = static_cast<size_t>(input::element::kClippedMarginRows);
  // The element is as tall as every row, however few of them are laid out.
  ASSERT_TRUE(input_->read(cx_.app()).last_bounds());
  EXPECT_EQ(input_->read(cx_.app()).last_bounds()->size.height, kBlockHeight);

  struct Case {
    size_t top_line;  // the first line the viewport shows
  };
  for (const Case c : {Case{0}, Case{200}, Case{kLines - kVisibleRows}}) {
    SCOPED_TRACE(c.top_line);
    scroll_to_line(c.top_line);
    const auto& laid_out = layout();
    const size_t first = laid_out.visible_range.start;
    const size_t count = laid_out.lines->size();
    // Every shown line is laid out, at its place in the text, and no more than the margin around it (and
    // the line wholly above it, which the layout always starts from).
    EXPECT_LE(first, c.top_line);
    EXPECT_GE(first + count, std::min(kLines, c.top_line + kVisibleRows));
    EXPECT_LE(c.top_line - first, margin + 2);
    EXPECT_LE(count, kVisibleRows + 2 * margin + 3);
    EXPECT_EQ(laid_out.visible_top, static_cast<float>(first) * kLineHeight);

    const auto texts = painted();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "line " + std::to_string(first));
    EXPECT_LE(texts.size(), count);
    const std::string shown = "line " + std::to_string(c.top_line + kVisibleRows / 2);
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end());
  }
}

TEST_F(ClippedAutoGrow, TypingIntoAScrolledBlockEditsTheTextAtTheCaret) {
  scroll_to_line(300);
  input_->update(cx_.app(), [&](InputState& s, gui::Context<InputState>& c) {
    s.move_to(s.text().line_start(305), input::movement::ScrollDirection::None, *window_, c);
  });
  cx_.run_until_parked();
  auto* handler = static_cast<gui::test::TestWindow&>(window_->platform_window()).input_handler();
  handler->replace_text_in_range(std::nullopt, "typed ");
  cx_.run_until_parked();
  const auto& state = input_->read(cx_.app());
  const size_t start = state.text().line_start(305);
  EXPECT_EQ(state.text().text_in({start, start + 14}), "typed line 305");
  const auto texts = painted();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "typed line 305"), texts.end());
  ASSERT_TRUE(layout().cursor_bounds);
}

}  // namespace
