// The element reuses the shaped rows of lines that did not change since the last frame: a frame built
// from reused rows must equal one shaped from scratch.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "input/element.h"
#include "tests/input/support/edit_harness.h"

namespace {

using input::Range;
using input::state::InputState;
using input::state::LastLayout;
using input_test::EditHarness;

// Styling derived from the text, as a highlighter gives it: every word and every blank its own run,
// coloured by the word's first letter; words starting with "c" in a code font on a background.
void restyle(InputState& s, gui::Context<InputState>& c) {
  const std::string text = s.value();
  std::vector<std::pair<Range, gui::TextStyleRefinement>> highlights;
  std::vector<std::pair<Range, std::string>> fonts;
  size_t start = 0;
  while (start < text.size()) {
    // A line feed counts as a blank, so one run may cross line ends: "ab  \ncd" splits into 0..2,
    // 2..5 and 5..7. The runs follow each other without gaps and cover the whole text.
    const bool word = text[start] != ' ' && text[start] != '\n';
    size_t end = start + 1;
    while (end < text.size() && (text[end] != ' ' && text[end] != '\n') == word) ++end;
    gui::TextStyleRefinement style;
    if (word) {
      // Each letter of the test alphabet gets its own colour: 'c' is 2 steps, 0x120a06, and 'u' is
      // 20 steps, 0xb4643c. An edit that changes a word's first letter therefore changes its
      // styling too.
      const auto shade = static_cast<std::uint32_t>(text[start] - 'a') * 0x090503u;
      style.color = gui::rgb(shade & 0xffffff);
      if (text[start] == 'c') {
        style.background = gui::rgb(0xdddddd);
        fonts.emplace_back(Range{start, end}, "Test Mono");
      }
      if (text[start] == 'u') style.underline = gui::UnderlineStyle{gui::rgb(0x0000ff), 1, true};
    }
    highlights.emplace_back(Range{start, end}, style);
    start = end;
  }
  s.set_inline_highlights(std::move(highlights), c);
  s.set_inline_font_ranges(std::move(fonts), c);
}

// Compares contents, not addresses, since a row shaped again is a different object. The size
// checks are ASSERTs because the loops after them index both sides.
void expect_same_row(const gui::ShapedLine& a, const gui::ShapedLine& b) {
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.layout.font_size, b.layout.font_size);
  EXPECT_EQ(a.layout.width, b.layout.width);
  EXPECT_EQ(a.layout.ascent, b.layout.ascent);
  EXPECT_EQ(a.layout.descent, b.layout.descent);
  EXPECT_EQ(a.layout.len, b.layout.len);
  ASSERT_EQ(a.layout.runs.size(), b.layout.runs.size());
  for (size_t r = 0; r < a.layout.runs.size(); ++r) {
    const auto& x = a.layout.runs[r];
    const auto& y = b.layout.runs[r];
    EXPECT_EQ(x.font_id, y.font_id);
    EXPECT_EQ(x.font_size, y.font_size);
    ASSERT_EQ(x.glyphs.size(), y.glyphs.size());
    for (size_t g = 0; g < x.glyphs.size(); ++g) {
      EXPECT_EQ(x.glyphs[g].id, y.glyphs[g].id);
      EXPECT_EQ(x.glyphs[g].position, y.glyphs[g].position);
      EXPECT_EQ(x.glyphs[g].index, y.glyphs[g].index);
      EXPECT_EQ(x.glyphs[g].is_emoji, y.glyphs[g].is_emoji);
    }
  }
  ASSERT_EQ(a.decorations.size(), b.decorations.size());
  for (size_t d = 0; d < a.decorations.size(); ++d) {
    EXPECT_EQ(a.decorations[d].len, b.decorations[d].len);
    EXPECT_EQ(a.decorations[d].color, b.decorations[d].color);
    EXPECT_EQ(a.decorations[d].background, b.decorations[d].background);
    EXPECT_EQ(a.decorations[d].underline, b.decorations[d].underline);
    EXPECT_EQ(a.decorations[d].strikethrough, b.decorations[d].strikethrough);
  }
}

void expect_same_layout(const LastLayout& a, const LastLayout& b) {
  EXPECT_EQ(a.wrap_width, b.wrap_width);
  EXPECT_EQ(a.visible_range.start, b.visible_range.start);
  EXPECT_EQ(a.visible_range.end, b.visible_range.end);
  EXPECT_EQ(a.visible_range_offset.start, b.visible_range_offset.start);
  EXPECT_EQ(a.visible_range_offset.end, b.visible_range_offset.end);
  EXPECT_EQ(a.cursor_bounds, b.cursor_bounds);
  EXPECT_EQ(a.visible_top, b.visible_top);
  EXPECT_EQ(a.line_height, b.line_height);
  ASSERT_EQ(a.lines->size(), b.lines->size());
  for (size_t i = 0; i < a.lines->size(); ++i) {
    const auto& x = (*a.lines)[i];
    const auto& y = (*b.lines)[i];
    EXPECT_EQ(x.len(), y.len());
    EXPECT_EQ(x.longest_width(), y.longest_width());
    ASSERT_EQ(x.row_count(), y.row_count()) << "line " << i;
    // Rows are held by pointer, so they are dereferenced to compare what they contain.
    for (size_t r = 0; r < x.row_count(); ++r) expect_same_row(*x.wrapped_lines()[r], *y.wrapped_lines()[r]);
  }
}

// The painted text lines: where they stand and what they hold.
void expect_same_text_painted(const gui::Scene& a, const gui::Scene& b) {
  // Keeps only the text lines, in scene order, and leaves out primitives of other kinds.
  std::vector<gui::TextLine> x, y;
  for (const auto& p : a.primitives())
    if (const auto* line = std::get_if<gui::TextLine>(&p)) x.push_back(*line);
  for (const auto& p : b.primitives())
    if (const auto* line = std::get_if<gui::TextLine>(&p)) y.push_back(*line);
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(x[i].origin, y[i].origin);
    EXPECT_EQ(x[i].line_height, y[i].line_height);
    expect_same_row(*x[i].line, *y[i].line);
  }
}

// Collects the addresses of the rows. An address also found in the preceding frame's set is how
// the test recognises a reused row.
std::unordered_set<const gui::ShapedLine*> rows_of(const LastLayout& layout) {
  std::unordered_set<const gui::ShapedLine*> out;
  for (const auto& line : *layout.lines)
    for (const auto& row : line.wrapped_lines()) out.insert(row.get());
  return out;
}

std::string random_text(std::mt19937& rng, size_t length) {
  // The repeats weight the draw: of 16 characters four are blanks, four are 'c', two are 'u' and
  // one is a line feed. All are ASCII, so byte and UTF-16 offsets agree.
  static constexpr std::string_view kAlphabet = "abcdefuuccc    \n";
  std::string out;
  for (size_t i = 0; i < length; ++i) out += kAlphabet[rng() % kAlphabet.size()];
  return out;
}

// Each step makes one random edit, draws a frame that may reuse rows, then empties the cache and
// draws the same state again. Layout and painted text of the two frames must match, and the reused
// rows are counted along the way.
TEST(ShapedLinesCache, AFrameOfReusedRowsEqualsOneShapedAfresh) {
  // Tall enough to show every line: reuse is checked on all of them.
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); }, true, input_test::EditMetrics{20, 2});
  std::mt19937 rng(20261215);
  std::string initial;
  // Gives 30 stretches of 5 to 74 characters, each closed by a line feed. The random text can hold
  // line feeds of its own, so there may be more than 30 lines.
  for (size_t line = 0; line < 30; ++line) initial += random_text(rng, 5 + rng() % 70) + "\n";
  h.set_value(initial);
  h.focus();
  size_t reused = 0;
  size_t rows_painted = 0;
  std::unordered_set<const gui::ShapedLine*> before;
  for (int step = 0; step < 80; ++step) {
    SCOPED_TRACE(step);
    h.with([&](InputState& s, gui::Window& w, gui::Context<InputState>& c) {
      const size_t length = s.text().length();
      const size_t a = rng() % (length + 1);
      // Two steps in three remove nothing, and the others remove up to 11 characters, cut at the
      // end of the text.
      const size_t b = std::min(length, a + (rng() % 3 == 0 ? rng() % 12 : 0));
      const std::string inserted = rng() % 4 == 0 ? std::string() : random_text(rng, 1 + rng() % 6);
      // Byte offsets can be passed as UTF-16 here only because the whole text is ASCII.
      s.replace_text_in_range(gui::Utf16Range{a, b}, inserted, w, c);
      // Every fifth step keeps the old styling for a frame, as an owner that restyles late would.
      if (step % 5 != 4) restyle(s, c);
    });
    h.cx().run_until_parked();
    // The layout and the scene are copied because the second draw below replaces both in the
    // window and the state.
    const LastLayout cached = *h.state().last_layout();
    const gui::Scene cached_scene = h.window().scene();
    // Counts only steps where both this frame and the one before were restyled. Remainder 4 skips
    // the restyling, and remainder 0 follows such a frame, or at step 0 has no frame before it, so
    // steps 1, 2 and 3 of each five are left.
    if (step % 5 != 4 && step % 5 != 0) {
      for (const auto* row : rows_of(cached)) reused += before.contains(row) ? 1 : 0;
      rows_painted += rows_of(cached).size();
    }

    h.with([&](InputState& s, gui::Window&, gui::Context<InputState>& c) {
      // Emptying the cache changes nothing the window knows of, so `notify` is needed to get a new
      // frame.
      s.shaped_lines_cache() = {};
      c.notify();
    });
    h.cx().run_until_parked();
    const LastLayout& fresh = *h.state().last_layout();
    expect_same_layout(cached, fresh);
    expect_same_text_painted(cached_scene, h.window().scene());
    // A failed ASSERT in the helpers only leaves the helper. Returning here ends the test at the
    // first step that differs, which the trace names.
    if (testing::Test::HasFailure()) return;
    // The second frame filled the emptied cache again, so its rows are the ones the next step can
    // reuse.
    before = rows_of(fresh);
  }
  // Between two restyled frames most lines are untouched by one edit: most rows come from the frame
  // before.
  EXPECT_GT(reused * 10, rows_painted * 8);
}

TEST(ShapedLinesCache, ARestyledLineIsShapedAgainAndTheOthersAreNot) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.set_value("one\ntwo\nthree");
  const auto style_second_line = [&](gui::Rgba color) {
    h.with([&](InputState& s, gui::Window&, gui::Context<InputState>& c) {
      gui::TextStyleRefinement colored;
      colored.color = color;
      // The three ranges cover all 13 bytes: "one" with its line feed, "two", then the other line
      // feed with "three". Only the middle style differs between the two calls.
      s.set_inline_highlights({{{0, 4}, {}}, {{4, 7}, colored}, {{7, 13}, {}}}, c);
    });
    h.cx().run_until_parked();
    // Returned by value, because the next call draws a new frame and the two layouts are compared
    // afterwards.
    return *h.state().last_layout();
  };
  const LastLayout red = style_second_line(gui::rgb(0xff0000));
  const LastLayout green = style_second_line(gui::rgb(0x00ff00));
  ASSERT_EQ(green.lines->size(), 3u);
  // Yields the row's pointer, so the comparisons below test identity: equal means the same shaped
  // object was kept, different means the line was shaped again.
  const auto row = [](const LastLayout& layout, size_t line) {
    return (*layout.lines)[line].wrapped_lines()[0];
  };
  EXPECT_EQ(row(green, 0), row(red, 0));
  EXPECT_EQ(row(green, 2), row(red, 2));
  EXPECT_NE(row(green, 1), row(red, 1));
  EXPECT_EQ(row(green, 1)->decorations[0].color, gui::rgb(0x00ff00));
}

}  // namespace
