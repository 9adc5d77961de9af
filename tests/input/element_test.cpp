#include "input/element.h"

#include <gtest/gtest.h>

#include "input/input.h"
#include "kit/theme.h"
#include "tests/input/support/edit_harness.h"
#include "tests/input/support/input_harness.h"

namespace {

using input::Range;
using input::element::TextElement;
using input_test::EditHarness;
using input_test::EditMetrics;

EditHarness::Build multi_line() {
  return [](auto s) { return std::move(s).auto_grow(1, 5000); };
}

template <class P>
std::vector<P> primitives(const gui::Scene& scene) {
  std::vector<P> out;
  for (const auto& p : scene.primitives())
    if (const auto* typed = std::get_if<P>(&p)) out.push_back(*typed);
  return out;
}

// The caret is the only quad 1.5 px wide.
std::optional<gui::Quad> caret_quad(const gui::Scene& scene) {
  for (const auto& quad : primitives<gui::Quad>(scene))
    if (quad.bounds.size.width == input::element::kCaretWidth) return quad;
  return std::nullopt;
}

// Inline-code chips are the quads with rounded corners.
std::vector<gui::Quad> chips(const gui::Scene& scene) {
  std::vector<gui::Quad> out;
  for (const auto& quad : primitives<gui::Quad>(scene))
    if (quad.corner_radii.top_left == input::element::kChipRadius) out.push_back(quad);
  return out;
}

gui::Rgba slot(EditHarness& h, std::string_view name) {
  return kit::theme(h.app()).color(name).to_rgba();
}

const input::state::LastLayout& layout(EditHarness& h) {
  return *h.state().last_layout();
}

gui::TextRun run(size_t len) {
  gui::TextRun r;
  r.len = len;
  r.font.family = "Test Mono";
  return r;
}

gui::TextStyleRefinement with_background(gui::Rgba color) {
  gui::TextStyleRefinement style;
  style.background = color;
  return style;
}

// "abcdefghi " four times and "abcdefghi" again: 49 bytes, which a 390 px wrap width (an element of 400
// px, 10 px characters) breaks after the blank at 39.
const std::string kWrapped = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

TEST(TextElementLayout, PlaceholderIsMutedAndOneRowPerLine) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5000).placeholder("first\nsecond line"); });
  const auto lines = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line->text, "first");
  EXPECT_EQ(lines[1].line->text, "second line");
  EXPECT_EQ(lines[1].origin.y - lines[0].origin.y, EditHarness::kLineHeight);
  EXPECT_EQ(lines[0].line->decorations.front().color, slot(h, "muted.foreground"));
  h.set_value("x");
  const auto typed = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].line->decorations.front().color, slot(h, "foreground"));
}

TEST(TextElementLayout, MaskedTextShowsOneStarPerCharacterAndSitsLower) {
  EditHarness h;
  h.set_value("a\xC3\xA7");  // a, then the two-byte ç
  h.focus();
  const auto plain = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(plain.size(), 1u);
  const auto plain_caret = caret_quad(h.window().scene());
  h.with([](auto& s, auto& w, auto& c) { s.set_masked(true, w, c); });
  h.select(1, 1);  // after the first character
  const auto masked = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(masked.size(), 1u);
  EXPECT_EQ(masked[0].line->text, "**");
  EXPECT_EQ(masked[0].origin.y, plain[0].origin.y + input::element::kMaskedTextDrop);
  const auto caret = caret_quad(h.window().scene());
  ASSERT_TRUE(caret && plain_caret);
  EXPECT_EQ(caret->bounds.left(), EditHarness::kCharWidth);   // after the first "*"
  EXPECT_EQ(caret->bounds.top(), plain_caret->bounds.top());  // the caret does not move down
  // A click after the second "*" lands after the ç.
  h.input().click(EditHarness::cell(2));
  EXPECT_EQ(h.caret(), 3u);
}

TEST(TextElementLayout, RowsFollowTheWrapperAtTheElementWidthLessTen) {
  EditHarness h(multi_line());
  h.set_value(kWrapped + "\n\nend");
  const auto& last = layout(h);
  ASSERT_TRUE(last.wrap_width);
  EXPECT_EQ(*last.wrap_width, 390);
  ASSERT_EQ(last.lines->size(), 3u);
  const auto& first = (*last.lines)[0];
  ASSERT_EQ(first.row_count(), 2u);
  EXPECT_EQ(first.wrapped_lines()[0]->text, "abcdefghi abcdefghi abcdefghi abcdefghi ");
  EXPECT_EQ(first.wrapped_lines()[1]->text, "abcdefghi");
  EXPECT_EQ(h.state().text_wrapper().row_count(), 4u);
  EXPECT_EQ(h.state().mode().rows(), 4u);
  // The soft-wrap boundary is column 0 of the next row; the line's end is the end of its last row.
  EXPECT_EQ(first.position_for_index(40, 20), (gui::Point{0, 20}));
  EXPECT_EQ(first.position_for_index(49, 20), (gui::Point{90, 20}));
  const auto display = h.state().text_wrapper().offset_to_display_point(40);
  EXPECT_EQ(display, (input::text_wrapper::DisplayPoint{1, 1, 0}));
  // The empty line still has one row.
  EXPECT_EQ((*last.lines)[1].row_count(), 1u);
}

TEST(TextElementLayout, TheWrapperWrapsAtTheLaidOutWidthNotTheElementWidth) {
  // The last word ends at exactly 400 px: it fits the element, but not the 390 px wrap width.
  EditHarness h(multi_line());
  h.set_value("abcdefghi abcdefghi abcdefghi abcdefghij tail");
  const auto& rows = h.state().text_wrapper().lines()[0].wrapped_lines;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Range{0, 30}));
  // A single-line field does not wrap at all.
  EditHarness field;
  field.set_value(std::string(100, 'x'));
  EXPECT_FALSE(field.state().text_wrapper().wrap_width());
  EXPECT_EQ(field.state().text_wrapper().row_count(), 1u);
}

TEST(TextElementLayout, InlineFontRangesScaleTheirGlyphsAndPadTheirSpan) {
  EditHarness h;
  h.set_value("ab code cd");
  const auto width_with = [&](std::vector<std::pair<Range, std::string>> ranges) {
    return h.with([&](auto& s, auto& w, auto& c) {
      s.set_inline_font_ranges(ranges, c);
      const gui::TextRun runs[] = {run(10)};
      return TextElement::shape_inline_line(s, "ab code cd", runs, 0, w, EditHarness::kFontSize).width();
    });
  };
  const float plain = width_with({});
  EXPECT_EQ(plain, 100);
  // 8 px of padding less 0.15 of the span's natural width.
  EXPECT_FLOAT_EQ(width_with({{{3, 7}, "Test Mono"}}), plain + 8 - 0.15f * 40);
  // A span that reaches the end of the row widens it the same way.
  EXPECT_FLOAT_EQ(width_with({{{7, 10}, "Test Mono"}}), plain + 8 - 0.15f * 30);
  // Two adjacent spans are one: one pair of paddings.
  EXPECT_FLOAT_EQ(width_with({{{3, 5}, "Test Mono"}, {{5, 7}, "Test Mono"}}), plain + 8 - 0.15f * 40);
  // A row only sees the part of a range that lies in it (the row starts at byte 5 of the text).
  h.with([&](auto& s, auto& w, auto& c) {
    s.set_inline_font_ranges({{{3, 7}, "Test Mono"}}, c);
    const gui::TextRun runs[] = {run(5)};
    const auto row = TextElement::shape_inline_line(s, "de cd", runs, 5, w, EditHarness::kFontSize);
    EXPECT_FLOAT_EQ(row.width(), 50 + 8 - 0.15f * 20);
  });
}

TEST(TextElementLayout, RowsWithInlineCodeBreakWhereTheyAreDrawnToFit) {
  // Twenty one-letter code spans: 390 px of plain text fill the 390 px wrap width, but each span is
  // drawn 6.5 px wider, so one row would run 130 px past the element's edge and be clipped.
  EditHarness h(multi_line());
  std::string text;
  std::vector<std::pair<Range, gui::TextStyleRefinement>> highlights;
  std::vector<std::pair<Range, std::string>> code;
  for (size_t i = 0; i < 20; ++i) {
    if (i > 0) {
      highlights.push_back({{text.size(), text.size() + 1}, {}});
      text += " ";
    }
    highlights.push_back({{text.size(), text.size() + 1}, with_background(gui::rgb(0xdddddd))});
    code.push_back({{text.size(), text.size() + 1}, "Test Mono"});
    text += "x";
  }
  h.set_value(text);
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights(highlights, c);
    s.set_inline_font_ranges(code, c);
  });
  h.cx().run_until_parked();
  const auto& line = (*layout(h).lines)[0];
  ASSERT_EQ(line.row_count(), 2u);
  for (const auto& row : line.wrapped_lines()) EXPECT_LE(row->width(), 390 + EditHarness::kCharWidth);
  EXPECT_EQ(h.state().text_wrapper().row_count(), 2u);
  EXPECT_EQ(h.state().mode().rows(), 2u);
}

TEST(TextElementLayout, OwnerRangesAreClippedToCharacterBoundaries) {
  EditHarness h;
  h.set_value("\xC3\xA7\xC3\xA3o");  // ç ã o: two two-byte characters, then one byte
  // A font range that starts and ends inside characters covers whole characters only.
  const float width = h.with([&](auto& s, auto& w, auto& c) {
    s.set_inline_font_ranges({{{1, 3}, "Test Mono"}}, c);
    const gui::TextRun runs[] = {run(5)};
    return TextElement::shape_inline_line(s, s.value(), runs, 0, w, EditHarness::kFontSize).width();
  });
  EXPECT_FLOAT_EQ(width, 30 + 8 - 0.15f * 10);  // the ç alone
  // Highlights cut inside the ç: the first one vanishes, the second covers the text from its start.
  const gui::Rgba red = gui::rgb(0xff0000);
  gui::TextStyleRefinement colored;
  colored.color = red;
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_font_ranges({}, c);
    s.set_inline_highlights({{{0, 1}, {}}, {{1, 5}, colored}}, c);
  });
  h.cx().run_until_parked();
  const auto lines = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].line->decorations.size(), 1u);
  EXPECT_EQ(lines[0].line->decorations[0].len, 5u);
  EXPECT_EQ(lines[0].line->decorations[0].color, red);
}

TEST(TextElementLayout, HighlightsWithAGapAreIgnoredForTheFrame) {
  EditHarness h;
  h.set_value("hello");
  gui::TextStyleRefinement colored;
  colored.color = gui::rgb(0x00ff00);
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights({{{0, 2}, colored}, {{3, 5}, colored}}, c);
  });
  h.cx().run_until_parked();
  auto lines = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(lines[0].line->decorations.size(), 1u);
  EXPECT_EQ(lines[0].line->decorations[0].color, slot(h, "foreground"));
  // Covering the text exactly, they are the runs.
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights({{{0, 2}, colored}, {{2, 3}, {}}, {{3, 5}, colored}}, c);
  });
  h.cx().run_until_parked();
  lines = primitives<gui::TextLine>(h.window().scene());
  ASSERT_EQ(lines[0].line->decorations.size(), 3u);
  EXPECT_EQ(lines[0].line->decorations[0].color, gui::rgb(0x00ff00));
  EXPECT_EQ(lines[0].line->decorations[1].color, slot(h, "foreground"));
}

TEST(TextElementLayout, AHighlightInsideAFontRangeTakesItsFamilyAndLosesItsBackground) {
  EditHarness h;
  h.set_value("ab code cd");
  const gui::Rgba blue = gui::rgb(0x0000ff);
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights(
        {{{0, 3}, {}}, {{3, 7}, with_background(gui::rgb(0xdddddd))}, {{7, 10}, with_background(blue)}}, c);
    s.set_inline_font_ranges({{{3, 7}, "Code Family"}, {{6, 9}, "Other"}}, c);
  });
  h.cx().run_until_parked();
  const auto& row = *(*layout(h).lines)[0].wrapped_lines()[0];
  ASSERT_EQ(row.decorations.size(), 3u);
  EXPECT_FALSE(row.decorations[1].background);  // inside the range: a chip instead
  ASSERT_TRUE(row.decorations[2].background);   // straddles "Other": keeps its own style
  // The run background is painted first, as a quad of its own; the text is drawn without it.
  const auto& scene = h.window().scene().primitives();
  size_t background = scene.size(), text = scene.size();
  for (size_t i = 0; i < scene.size(); ++i) {
    if (const auto* quad = std::get_if<gui::Quad>(&scene[i]); quad && quad->background.solid == blue)
      background = i;
    if (std::holds_alternative<gui::TextLine>(scene[i])) text = i;
  }
  ASSERT_LT(background, text);
  const auto painted = primitives<gui::TextLine>(h.window().scene());
  EXPECT_FALSE(painted[0].line->decorations[2].background);
  const auto quad = std::get<gui::Quad>(scene[background]);
  EXPECT_FLOAT_EQ(quad.bounds.left(), row.x_for_index(7));
  EXPECT_FLOAT_EQ(quad.bounds.right(), row.width());
  EXPECT_EQ(quad.bounds.size.height, EditHarness::kLineHeight);
}

TEST(TextElementLayout, CaretIsOneAndAHalfPixelsWideAndCentredInItsRow) {
  EditHarness h({}, true, EditMetrics{16, 20});
  h.set_value("abc");
  h.focus();
  h.select(2, 2);
  const auto caret = caret_quad(h.window().scene());
  ASSERT_TRUE(caret);
  EXPECT_FLOAT_EQ(caret->bounds.size.width, 1.5f);
  EXPECT_FLOAT_EQ(caret->bounds.size.height, 19.2f);
  EXPECT_NEAR(caret->bounds.top(), 0.4f, 1e-4);
  EXPECT_FLOAT_EQ(caret->bounds.left(), 16);  // two 8 px characters
  EXPECT_EQ(caret->background.solid, slot(h, "caret"));
}

TEST(TextElementLayout, ASelectedEmptyLineShowsASixPixelBlock) {
  EditHarness h(multi_line());
  h.set_value("ab\n\ncd");
  h.select(0, 6);
  const auto paths = primitives<gui::PathFill>(h.window().scene());
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].color, slot(h, "selection.background"));
  // The empty line's rectangle: its right edge 6 px from the left.
  bool six_wide = false;
  for (const auto& p : paths[0].points) six_wide |= p == gui::Point{6, 40};
  EXPECT_TRUE(six_wide);
  // The outline spans the three rows.
  float bottom = 0;
  for (const auto& p : paths[0].points) bottom = std::max(bottom, p.y);
  EXPECT_EQ(bottom, 60);
}

TEST(TextElementLayout, SelectionOutlineTurnsItsCorners) {
  input::state::LastLayout last;
  last.line_height = 20;
  auto lines = std::make_shared<std::vector<input::text_wrapper::LineLayout>>();
  gui::test::TestTextSystem text_system(0.5f);
  const auto shape = [&](std::string_view text) {
    const gui::TextRun runs[] = {run(text.size())};
    return std::make_shared<const gui::ShapedLine>(text_system.shape_line(text, 20, runs));
  };
  input::text_wrapper::LineLayout line;
  line.set_wrapped_lines({shape("0123456789"), shape("abcdefghij"), shape("ABCDE")});
  lines->push_back(line);
  last.lines = lines;
  last.visible_range = {0, 1};
  last.visible_range_offset = {0, 25};
  // From byte 4 of the first row to byte 3 of the last: three rectangles.
  const auto path = TextElement::layout_match_range(4, 23, last, {100, 0});
  ASSERT_TRUE(path);
  const std::vector<gui::Point> expected{
      {200, 0},  {200, 20}, {140, 20},  // first row: 40..100
      {200, 20}, {200, 40}, {100, 40},  // middle row: 0..100
      {130, 40}, {130, 60}, {100, 60},  // last row: 0..30
      {100, 40},                        // the last row's top-left
      {100, 20},                        // the middle row's top-left (no step)
      {140, 20}, {140, 0},              // the step right to the first row, then its top-left
  };
  EXPECT_EQ(*path, expected);
  EXPECT_FALSE(TextElement::layout_match_range(5, 5, last, {0, 0}));
}

TEST(TextElementLayout, NoSelectionIsDrawnWhileComposing) {
  EditHarness h;
  h.set_value("hello");
  h.focus();
  h.select(0, 5);
  EXPECT_EQ(primitives<gui::PathFill>(h.window().scene()).size(), 1u);
  h.with([](auto& s, auto& w, auto& c) {
    s.replace_and_mark_text_in_range(std::nullopt, "xy", gui::Utf16Range{0, 2}, w, c);
  });
  h.cx().run_until_parked();
  EXPECT_EQ(h.selection(), (Range{0, 2}));
  EXPECT_TRUE(primitives<gui::PathFill>(h.window().scene()).empty());
  // The composed text is underlined only where highlight runs lie inside it: none here.
  const auto lines = primitives<gui::TextLine>(h.window().scene());
  EXPECT_FALSE(lines[0].line->decorations[0].underline);
}

TEST(TextElementLayout, HighlightRunsInsideACompositionAreUnderlined) {
  EditHarness h;
  h.set_value("ab");
  h.focus();
  h.with([](auto& s, auto& w, auto& c) {
    s.replace_and_mark_text_in_range(gui::Utf16Range{2, 2}, "cd", std::nullopt, w, c);
    s.set_inline_highlights({{{0, 3}, {}}, {{3, 4}, {}}}, c);
  });
  h.cx().run_until_parked();
  const auto& row = *(*layout(h).lines)[0].wrapped_lines()[0];
  ASSERT_EQ(row.decorations.size(), 2u);
  EXPECT_FALSE(row.decorations[0].underline);  // straddles the composition's start
  ASSERT_TRUE(row.decorations[1].underline);
  EXPECT_EQ(row.decorations[1].underline->color, slot(h, "foreground"));
  EXPECT_EQ(row.decorations[1].underline->thickness, 1);
  EXPECT_FALSE(row.decorations[1].underline->wavy);
}

TEST(TextElementLayout, SingleLineFieldScrollsToKeepTheCaretInside) {
  EditHarness h;
  h.focus();
  h.input().type(std::string(45, 'x'));
  // The caret at 450 px stays 10 px inside the 400 px field.
  EXPECT_EQ(h.state().scroll_handle().offset().x, -60);
  auto caret = caret_quad(h.window().scene());
  ASSERT_TRUE(caret);
  EXPECT_EQ(caret->bounds.left(), 390);
  // Home scrolls back: the caret sits at the left edge.
  ASSERT_TRUE(h.key("home"));
  EXPECT_EQ(h.state().scroll_handle().offset().x, 0);
  caret = caret_quad(h.window().scene());
  EXPECT_EQ(caret->bounds.left(), 0);
  // Selecting everything moves the caret to the end without scrolling.
  h.with([](auto& s, auto&, auto& c) { s.select_all(c); });
  h.cx().run_until_parked();
  EXPECT_EQ(h.state().scroll_handle().offset().x, 0);
  EXPECT_EQ(h.state().scroll_handle().offset().y, 0);
}

TEST(TextElementLayout, AVisibleRangePastTheLastLineLaysOutOnlyExistingLines) {
  // One logical line over two rows: the range counts rows, so it ends past the only line.
  EditHarness h(multi_line());
  h.set_value(kWrapped);
  const auto& last = layout(h);
  EXPECT_EQ(last.visible_range, (Range{0, 2}));
  EXPECT_EQ(last.lines->size(), 1u);
  EXPECT_EQ(last.visible_range_offset, (Range{0, kWrapped.size()}));
  h.select(45, 45);
  EXPECT_TRUE(layout(h).cursor_bounds);
  h.input().click(EditHarness::cell(3, 1));
  EXPECT_EQ(h.caret(), 43u);
  h.input().click(EditHarness::cell(3, 4));  // below the text
  EXPECT_EQ(h.caret(), kWrapped.size());
}

TEST(TextElementPaint, CaretOnlyWhenFocusedAndInTheShownPhase) {
  EditHarness h;
  h.set_value("abc");
  EXPECT_FALSE(caret_quad(h.window().scene()));  // not focused
  EXPECT_EQ(primitives<gui::TextLine>(h.window().scene()).size(), 1u);
  h.focus();
  EXPECT_TRUE(caret_quad(h.window().scene()));
  // 500 ms later the blink hides the caret.
  h.cx().advance_clock(std::chrono::milliseconds(500));
  ASSERT_FALSE(h.state().blink_state(h.app()).visible());
  EXPECT_FALSE(caret_quad(h.window().scene()));
  h.cx().advance_clock(std::chrono::milliseconds(500));
  EXPECT_TRUE(caret_quad(h.window().scene()));
}

TEST(TextElementPaint, UnfocusedSelectionShowsOnlyInAnActiveWindow) {
  EditHarness h;
  h.set_value("abc");
  h.select(0, 2);
  EXPECT_EQ(primitives<gui::PathFill>(h.window().scene()).size(), 1u);
  auto& platform_window = static_cast<gui::test::TestWindow&>(h.window().platform_window());
  platform_window.set_active(false);
  h.window().refresh();
  h.cx().run_until_parked();
  EXPECT_TRUE(primitives<gui::PathFill>(h.window().scene()).empty());
  EXPECT_EQ(h.selection(), (Range{0, 2}));  // still there
  EXPECT_EQ(primitives<gui::TextLine>(h.window().scene()).size(), 1u);
}

TEST(TextElementPaint, InlineCodeChipsArePaddedAndSizedByTheirInk) {
  EditHarness h;
  h.set_value("ab code x  cd");
  const gui::Rgba grey = gui::rgb(0xdddddd);
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights({{{0, 3}, {}},
                             {{3, 7}, with_background(grey)},
                             {{7, 9}, {}},
                             {{9, 11}, with_background(grey)},
                             {{11, 13}, {}}},
                            c);
    s.set_inline_font_ranges({{{3, 7}, "Test Mono"}, {{9, 11}, "Test Mono"}}, c);
  });
  h.cx().run_until_parked();
  const auto found = chips(h.window().scene());
  ASSERT_EQ(found.size(), 2u);
  // "code": from the span's left edge (30) over 0.85 of its 40 px and both paddings.
  const auto& code = found[0];
  EXPECT_FLOAT_EQ(code.bounds.left(), 30);
  EXPECT_FLOAT_EQ(code.bounds.size.width, 0.85f * 40 + 8);
  // Ink of the scaled glyphs (17 px): 0.7 of it above the baseline (16 px down the 20 px row).
  EXPECT_NEAR(code.bounds.top(), 16 - 0.7f * 17 - 4, 1e-4);
  EXPECT_NEAR(code.bounds.size.height, 0.7f * 17 + 8, 1e-4);
  EXPECT_EQ(code.background.solid, grey);
  // Two blanks have no ink: 0.85 of the row's ascent and descent, and the paddings.
  EXPECT_NEAR(found[1].bounds.size.height, 0.85f * 20 + 8, 1e-4);
  // Chips lie under the text.
  const auto& scene = h.window().scene().primitives();
  size_t last_chip = 0, text = 0;
  for (size_t i = 0; i < scene.size(); ++i) {
    if (const auto* q = std::get_if<gui::Quad>(&scene[i]); q && q->corner_radii.top_left == 4) last_chip = i;
    if (std::holds_alternative<gui::TextLine>(scene[i])) text = i;
  }
  EXPECT_LT(last_chip, text);
}

TEST(TextElementPaint, ACodeSpanWithoutABackgroundGetsNoChipButStaysScaled) {
  EditHarness h;
  h.set_value("ab code cd");
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights({{{0, 10}, {}}}, c);
    s.set_inline_font_ranges({{{3, 7}, "Test Mono"}}, c);
  });
  h.cx().run_until_parked();
  EXPECT_TRUE(chips(h.window().scene()).empty());
  const auto lines = primitives<gui::TextLine>(h.window().scene());
  EXPECT_FLOAT_EQ(lines[0].line->width(), 100 + 8 - 0.15f * 40);
}

TEST(TextElementPaint, AWrappedSpanGetsOneChipPerRow) {
  EditHarness h(multi_line());
  h.set_value(kWrapped);
  const gui::Rgba grey = gui::rgb(0xdddddd);
  // "abcdefghi abc|defghi": the span crosses the soft-wrap boundary at 40.
  h.with([&](auto& s, auto&, auto& c) {
    s.set_inline_highlights({{{0, 30}, {}}, {{30, 46}, with_background(grey)}, {{46, 49}, {}}}, c);
    s.set_inline_font_ranges({{{30, 46}, "Test Mono"}}, c);
  });
  h.cx().run_until_parked();
  const auto found = chips(h.window().scene());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_LT(found[0].bounds.top(), EditHarness::kLineHeight);
  EXPECT_GT(found[1].bounds.top(), EditHarness::kLineHeight);
  EXPECT_FLOAT_EQ(found[1].bounds.left(), 0);  // the second row's part starts the row, padded
}

TEST(TextElementPaint, ChipsEndAtTheLastGlyphBeforeASoftBreakInsteadOfAroundTheHangingBlanks) {
  // Blanks before a soft break hang past the 390 px wrap width; a chip around them ran past the
  // element's 400 px edge, where it was cut off.
  struct Case {
    const char* name;
    std::string before, code, after;
    size_t chips;
    float first_right;  // the first chip's right edge
  };
  const std::string three_words = "abcdefghi abcdefghi abcdefghi ";
  const std::vector<Case> cases = {
      // 300 px of text, then the span's nine letters at 0.85 (76.5 px) after its 4 px padding; its
      // five blanks hang, and the chip closes 4 px after the last letter.
      {"span ends in blanks at the break", three_words, "abcdefghi     ", "tail", 1, 300 + 4 + 76.5f + 4},
      // A span of blanks alone at the break has nothing to show on that row.
      {"span of blanks at the break", "abcdefghi abcdefghi abcdefghi abcdefgh", "  ", "tail", 0, 0},
      // On the line's last row the blanks are the span's own and keep their chip.
      {"span ends in blanks at the line end", "ab ", "cd  ", "", 1, 30 + 0.85f * 40 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditHarness h(multi_line());
    const std::string text = c.before + c.code + c.after;
    h.set_value(text);
    const size_t a = c.before.size();
    const size_t b = a + c.code.size();
    const gui::Rgba grey = gui::rgb(0xdddddd);
    std::vector<std::pair<Range, gui::TextStyleRefinement>> highlights = {{{0, a}, {}},
                                                                          {{a, b}, with_background(grey)}};
    if (b < text.size()) highlights.push_back({{b, text.size()}, {}});
    h.with([&](auto& s, auto&, auto& cx) {
      s.set_inline_highlights(highlights, cx);
      s.set_inline_font_ranges({{{a, b}, "Test Mono"}}, cx);
    });
    h.cx().run_until_parked();
    const auto found = chips(h.window().scene());
    ASSERT_EQ(found.size(), c.chips);
    for (const auto& chip : found) EXPECT_LE(chip.bounds.right(), 400 - input::element::kRightInset);
    if (c.chips > 0) {
      EXPECT_NEAR(found[0].bounds.right(), c.first_right, 1e-3);
    }
  }
}

TEST(TextElementPaint, PaintingRegistersTheTextInputHandlerWithTheTextBounds) {
  EditHarness h(multi_line());
  h.set_value("first line\nsecond");
  h.focus();
  auto* handler = static_cast<gui::test::TestWindow&>(h.window().platform_window()).input_handler();
  ASSERT_TRUE(handler);
  // The range rectangle: one line high on its start's line, even when the range ends on another.
  const auto rect = handler->bounds_for_range({2, 14});
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (gui::Bounds{{20, 0}, {10, 20}}));  // to x 30 of "sec|ond"
  // The character under a point; none past a line's last character or outside the input.
  EXPECT_EQ(handler->character_index_for_point({35, 25}), 14u);
  EXPECT_FALSE(handler->character_index_for_point({200, 25}));
  EXPECT_FALSE(handler->character_index_for_point({500, 5}));
  // Typing through it lands in the state.
  h.input().type("X");
  EXPECT_EQ(h.value(), "Xfirst line\nsecond");
}

TEST(TextElementGeometry, NothingIsPlacedBeforeTheFirstPaint) {
  // This harness registers the text-input handler but never draws the text element.
  input_test::InputHarness h([](auto s) { return std::move(s).auto_grow(1, 5000); });
  h.with([](auto& s, auto& w, auto& c) { s.focus(w, c); });
  h.type("abc");
  h.with([](auto& s, auto&, auto& c) { s.set_byte_selection(0, 2, c); });
  h.cx().run_until_parked();
  auto* handler = static_cast<gui::test::TestWindow&>(h.window().platform_window()).input_handler();
  ASSERT_TRUE(handler);
  EXPECT_FALSE(handler->bounds_for_range({0, 1}));
  EXPECT_FALSE(handler->character_index_for_point({1, 1}));
  EXPECT_EQ(handler->selected_text_range(false), (gui::Utf16Range{0, 2}));
  EXPECT_FALSE(h.state().selection_first_line_bounds());
  EXPECT_EQ(h.state().byte_offset_for_point({15, 5}), 0u);
  EXPECT_FALSE(h.state().preferred_position());
}

TEST(TextElementGeometry, SelectionFirstLineBoundsCoverOnlyTheFirstRow) {
  EditHarness h(multi_line());
  h.set_value(kWrapped + " more words to wrap again abcdefghi abcdefghi");
  h.select(35, 85);
  const auto first = h.state().selection_first_line_bounds();
  ASSERT_TRUE(first);
  // From byte 35 to the last offset still on the first row (the one after byte 39 starts the next).
  EXPECT_EQ(*first, (gui::Bounds{{350, 0}, {40, 20}}));
  h.select(3, 3);
  EXPECT_FALSE(h.state().selection_first_line_bounds());
  // Before the first paint there is none; neither is there a hit.
  input_test::EditHarness painted(multi_line());
  painted.set_value("abc");
  EXPECT_EQ(painted.state().byte_offset_for_point(EditHarness::cell(2)), 2u);
  const auto position = painted.state().line_and_position_for_offset(2);
  EXPECT_EQ(position.line, 0u);
  ASSERT_TRUE(position.point);
  EXPECT_EQ(*position.point, (gui::Point{20, 0}));
}

struct VerticalCase {
  const char* keys;
  size_t from;
  size_t to;
};

TEST(TextElementMovement, UpDownAndPageMoveByDisplayRow) {
  // Rows: 0..40 and 40..49 of the first line, then "short" (50..55), then "x" (56..57).
  EditHarness h(multi_line());
  h.set_value(kWrapped + "\nshort\nx");
  h.focus();
  const VerticalCase cases[] = {
      {"down", 5, 45},            // the wrapped row below, same x
      {"down down", 5, 55},       // on to the short line, clamped to its end
      {"down down up", 5, 45},    // back up keeps the first move's column
      {"down down up up", 5, 5},  //
      {"up", 45, 5},              //
      {"down", 42, 52},           //
      {"up", 2, 2},               // the first row: nowhere to go
      {"down", 56, 56},           // the last row: stays in its column
      {"down", 38, 49},           // x 380 past the last row's end: the line's end
      {"up", 49, 9},              // x 90 on the row above
      {"pagedown", 3, 57},        // five rows a page: past the last row
      {"pageup", 57, 1},          // and back to the first row, at x 10
  };
  for (const auto& c : cases) {
    h.select(c.from, c.from);
    h.with([&](auto& s, auto& w, auto& cx) {
      s.move_to(c.from, input::movement::ScrollDirection::None, w, cx);
    });
    h.cx().run_until_parked();
    std::string keys = c.keys;
    size_t at = 0;
    while (at < keys.size()) {
      const size_t space = keys.find(' ', at);
      const std::string key = keys.substr(at, space == std::string::npos ? std::string::npos : space - at);
      h.key(key);
      if (space == std::string::npos) break;
      at = space + 1;
    }
    EXPECT_EQ(h.caret(), c.to) << c.keys << " from " << c.from;
  }
}

TEST(TextElementMovement, TypingKeepsTheCaretColumnFromThePaintedLayout) {
  EditHarness h(multi_line());
  h.set_value("abc\nabc");
  h.focus();
  h.select(1, 1);
  h.input().type("x");  // the caret at 2, placed in the layout painted before the keystroke
  ASSERT_TRUE(h.state().preferred_position());
  EXPECT_EQ(h.state().preferred_position()->x, 20);
  EXPECT_EQ(h.state().preferred_position()->column, 2u);
  ASSERT_TRUE(h.key("down"));
  EXPECT_EQ(h.caret(), 7u);  // column 2 of "abc"
}

TEST(InputStateHooks, ASelectionChangeIsReportedOnceAfterTheNextPaint) {
  EditHarness h;
  h.set_value("hello");
  h.with([](auto& s, auto&, auto& c) { s.set_byte_selection(1, 3, c); });
  EXPECT_TRUE(h.events().empty());  // nothing before the paint
  h.cx().run_until_parked();
  ASSERT_EQ(h.tags(), (std::vector<size_t>{1}));
  // A paint showing the same selection reports nothing.
  h.window().refresh();
  h.cx().run_until_parked();
  EXPECT_EQ(h.tags(), (std::vector<size_t>{1}));
  EXPECT_EQ(h.state().last_selected_range(), (Range{1, 3}));
  EXPECT_EQ(h.state().last_cursor(), 3u);
}

TEST(InputStateHooks, FocusIsReportedOncePerGain) {
  EditHarness h;
  h.set_value("hello");
  h.input().click(EditHarness::cell(1));
  size_t focus = 0;
  for (const auto tag : h.tags()) focus += tag == 11;
  EXPECT_EQ(focus, 1u);
  h.events().clear();
  h.input().click(EditHarness::cell(3));
  h.with([](auto& s, auto& w, auto& c) { s.focus(w, c); });
  h.cx().run_until_parked();
  for (const auto tag : h.tags()) EXPECT_NE(tag, 11u);
}

TEST(InputStateHooks, RichRewrapFollowsTheRowsAndRedrawsOnlyWhenTheyChange) {
  EditHarness h(multi_line());
  std::string text;
  for (int i = 0; i < 10; ++i) text += "abcdefghi ";  // 100 bytes: three rows at 10 px a character
  h.set_value(text);
  h.with([&](auto& s, auto&, auto& c) { s.set_inline_highlights({{{0, text.size()}, {}}}, c); });
  h.cx().run_until_parked();
  ASSERT_EQ(h.state().mode().rows(), 3u);
  const gui::Font font = h.state().text_wrapper().font();
  size_t redraws = 0;
  const auto observed =
      h.app().observe(h.entity(), [&](gui::Entity<input::state::InputState>, gui::App&) { ++redraws; });
  const auto update = [&](float size) {
    const size_t before = redraws;
    h.with([&](auto& s, auto& w, auto& c) { s.layout_update(font, size, w, c); });
    return redraws > before;
  };
  // At 5 px (2.5 px a character) the text fits one row; back at 20 px it takes three: each redraws.
  EXPECT_TRUE(update(5));
  EXPECT_EQ(h.state().mode().rows(), 1u);
  EXPECT_TRUE(update(20));
  EXPECT_EQ(h.state().mode().rows(), 3u);
  // The same three rows again: no redraw.
  EXPECT_FALSE(update(20));
  EXPECT_EQ(h.state().mode().rows(), 3u);
}

TEST(InputStateHooks, WithoutRunsTheRowsFollowANewFontSizeToo) {
  EditHarness h(multi_line());
  std::string text;
  for (int i = 0; i < 10; ++i) text += "abcdefghi ";  // three rows at 10 px a character
  h.set_value(text);
  h.cx().run_until_parked();
  ASSERT_TRUE(h.state().inline_styles().empty());
  ASSERT_EQ(h.state().mode().rows(), 3u);
  const gui::Font font = h.state().text_wrapper().font();
  h.with([&](auto& s, auto& w, auto& c) { s.layout_update(font, 5, w, c); });
  EXPECT_EQ(h.state().mode().rows(), 1u);
  h.with([&](auto& s, auto& w, auto& c) { s.layout_update(font, 20, w, c); });
  EXPECT_EQ(h.state().mode().rows(), 3u);
}

TEST(InputStateHooks, ASingleLineInputKeepsItsRowCount) {
  EditHarness h;
  h.set_value(kWrapped + kWrapped);
  h.with([&](auto& s, auto&, auto& c) { s.set_inline_highlights({{{0, 98}, {}}}, c); });
  h.cx().run_until_parked();
  EXPECT_EQ(h.state().mode().rows(), 1u);
}

TEST(InputStateHooks, WriteBackRedrawsOnlyWhenBoundsOrContentSizeChange) {
  EditHarness h(multi_line());
  h.set_value("one\ntwo");
  ASSERT_FALSE(h.window().is_dirty());
  const gui::Bounds text_bounds = *h.state().last_bounds();
  const gui::Size content = h.state().scroll_size();
  const gui::Bounds element = h.state().input_bounds();
  const auto write_back = [&](gui::Bounds bounds, gui::Size size) {
    h.with([&](auto& s, auto&, auto& c) {
      s.paint_write_back(bounds, *s.last_layout(), size, {0, 0}, element, s.selection_range(), c);
    });
    const bool dirty = h.window().is_dirty();
    h.cx().run_until_parked();
    return dirty;
  };
  EXPECT_FALSE(write_back(text_bounds, content));
  EXPECT_TRUE(write_back(text_bounds.offset({0, -20}), content));  // scrolled: the text moved
  EXPECT_TRUE(write_back(text_bounds, {content.width, content.height + 20}));
  // A settled input draws no further frames.
  const auto frames = h.window().frame_count();
  h.cx().run_until_parked();
  EXPECT_EQ(h.window().frame_count(), frames);
}

// A window whose whole content is one multi-line input's own view, so the input follows the window's size.
struct Fill {
  gui::Entity<input::state::InputState> input;
  gui::AnyElement render(gui::Window&, gui::Context<Fill>&) {
    return gui::div().size_full().text_size(20).line_height(20).child(gui::AnyElement(input));
  }
};

TEST(InputStateHooks, ResizingRepaintsInNewBoundsAndThenSettles) {
  gui::test::TestAppContext cx;
  std::optional<gui::Entity<input::state::InputState>> input;
  std::optional<gui::Entity<Fill>> fill;
  gui::Window& window = cx.open_window({400, 300}, [&](gui::Window& w, gui::App& app) {
    input = app.new_entity<input::state::InputState>(
        [&](auto& c) { return input::state::InputState::new_(w, c).auto_grow(1, 5000); });
    fill = app.new_entity<Fill>([&](auto&) { return Fill{*input}; });
    return gui::AnyView(*fill);
  });
  input->update(cx.app(), [&](auto& s, auto& c) { s.set_value(kWrapped, window, c); });
  cx.run_until_parked();
  ASSERT_EQ(input->read(cx.app()).text_wrapper().row_count(), 2u);
  auto frames = window.frame_count();
  static_cast<gui::test::TestWindow&>(window.platform_window()).resize({600, 300});
  cx.run_until_parked();
  // The frame in the new size, then one more for the changed bounds; then nothing.
  EXPECT_EQ(window.frame_count(), frames + 2);
  EXPECT_EQ(input->read(cx.app()).input_bounds().size.width, 600);
  EXPECT_EQ(input->read(cx.app()).text_wrapper().row_count(), 1u);  // 590 px hold the line
  frames = window.frame_count();
  window.refresh();
  cx.run_until_parked();
  EXPECT_EQ(window.frame_count(), frames + 1);
  EXPECT_FALSE(window.is_dirty());
}

TEST(InputStateHooks, TheStateRendersItsContainerAndTheOpenMenu) {
  EditHarness h(multi_line());
  h.set_value("text");
  const auto container = gui::test::SceneQuery(h.window().scene()).find("input-state");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->bounds, EditHarness::kInputBounds);  // a multi-line state fills its parent
  EXPECT_EQ(gui::test::SceneQuery(h.window().scene()).text_of("input-state"), "text");
}

// The part of each painted text row that the clips around it let through, in painting order.
std::vector<std::pair<float, float>> visible_row_spans(const gui::Scene& scene) {
  std::vector<std::pair<float, float>> spans;
  std::vector<std::pair<float, float>> clips{{-1e9f, 1e9f}};
  for (const auto& p : scene.primitives()) {
    if (const auto* clip = std::get_if<gui::PushClip>(&p)) {
      clips.emplace_back(std::max(clips.back().first, clip->bounds.top()),
                         std::min(clips.back().second, clip->bounds.bottom()));
    } else if (std::holds_alternative<gui::PopClip>(p)) {
      clips.pop_back();
    } else if (const auto* line = std::get_if<gui::TextLine>(&p)) {
      const float top = std::max(clips.back().first, line->origin.y);
      const float bottom = std::min(clips.back().second, line->origin.y + line->line_height);
      if (top < bottom) spans.emplace_back(top, bottom);
    }
  }
  return spans;
}

// An auto-grow input as tall as its rows, as an editor block sits in its page, with a box after it.
struct GrowingHost {
  gui::Entity<input::state::InputState> input;
  gui::AnyElement render(gui::Window&, gui::Context<GrowingHost>&) {
    return gui::div()
        .flex()
        .flex_col()
        .w(400)
        .text_size(16)
        .line_height(EditHarness::kLineHeight)
        .child(input::input::Input::new_(input).appearance(false).bare_metrics().into_element())
        .child(gui::div().id("after").w_full().h(40));
  }
};

TEST(InputStateScroll, RowsPastTheMostRowsOfAnAutoGrowInputAreClippedAtItsBottom) {
  // The last line laid out is drawn whole: its rows past an input grown to its most rows lay over the
  // box that follows the input.
  struct Case {
    const char* name;
    size_t max_rows;
    std::string text;
  };
  std::string words;  // twenty words of nine letters: five rows at 390 px
  for (int i = 0; i < 20; ++i) words += i == 0 ? "abcdefghi" : " abcdefghi";
  const std::vector<Case> cases = {
      {"one line of five rows, three shown", 3, words},
      {"a short line, then one of five rows, four shown", 4, "ab\n" + words},
      {"fewer rows than the most: all shown", 8, "ab\n" + words},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::test::TestAppContext cx;
    std::optional<gui::Entity<input::state::InputState>> input;
    gui::Window& window = cx.open_window({400, 300}, [&](gui::Window& w, gui::App& app) {
      input = app.new_entity<input::state::InputState>([&](gui::Context<input::state::InputState>& ic) {
        return input::state::InputState::new_(w, ic).auto_grow(1, c.max_rows);
      });
      return gui::AnyView(app.new_entity<GrowingHost>([&](auto&) { return GrowingHost{*input}; }));
    });
    input->update(cx.app(), [&](auto& s, auto& ic) { s.set_value(c.text, window, ic); });
    cx.run_until_parked();
    const size_t rows = std::min(c.max_rows, input->read(cx.app()).text_wrapper().row_count());
    const auto after = gui::test::SceneQuery(window.scene()).find("after");
    ASSERT_TRUE(after);
    ASSERT_EQ(after->bounds.top(), static_cast<float>(rows) * EditHarness::kLineHeight);
    const auto spans = visible_row_spans(window.scene());
    EXPECT_EQ(spans.size(), rows);
    for (const auto& [top, bottom] : spans) EXPECT_LE(bottom, after->bounds.top());
  }
}

TEST(InputStateScroll, TheWheelScrollsAMultiLineInputWithinItsContent) {
  EditHarness h([](auto s) { return std::move(s).auto_grow(1, 5); });
  h.set_value("1\n2\n3\n4\n5\n6\n7\n8");
  ASSERT_EQ(h.state().scroll_size().height, 160);
  h.with([](auto& s, auto& w, auto& c) {
    s.on_scroll_wheel(gui::ScrollWheelEvent{{10, 10}, {{0, -200}, true}, {}, {}}, w, c);
  });
  EXPECT_EQ(h.state().scroll_handle().offset().y, -60);  // 160 px of content in 100
  h.cx().run_until_parked();
  EXPECT_FLOAT_EQ(h.state().last_bounds()->top(), -60);
  // The first visible line is the last one wholly above the view.
  EXPECT_EQ(layout(h).visible_range.start, 1u);
  EXPECT_EQ(gui::test::SceneQuery(h.window().scene()).text_of("input-state").substr(0, 1), "2");
  h.with([](auto& s, auto&, auto& c) { s.update_scroll_offset(gui::Point{-5, 30}, c); });
  EXPECT_EQ(h.state().scroll_handle().offset(), (gui::Point{0, 0}));
}

}  // namespace
