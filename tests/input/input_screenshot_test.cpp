// Inputs drawn by the real text system and rasterised through Qt's offscreen platform, checked for what a
// person would see: styled words, an inline-code chip, a selection over two rows, the caret, a
// placeholder and a clear button.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "input/input.h"
#include "input/state.h"
#include "kit/theme.h"
#include "tests/input/support/qt_screen.h"

namespace {

using input::Range;
using input::input::Input;
using input::state::InputState;
using input_test::QtScreen;

constexpr float kPadding = 20;
const gui::Rgba kChip = gui::rgb(0xFDE68A);  // the inline-code background

QColor over(QColor top, float alpha, QColor below) {
  return QColor::fromRgbF(top.redF() * alpha + below.redF() * (1 - alpha),
                          top.greenF() * alpha + below.greenF() * (1 - alpha),
                          top.blueF() * alpha + below.blueF() * (1 - alpha));
}

bool is_ink(QColor c) {
  return c.lightness() < 110;
}

// Dark pixels in a box.
int ink(const QImage& image, const QRect& box) {
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) count += is_ink(image.pixelColor(x, y));
  return count;
}

// Whether some pixel row of `box` is dark across nearly its whole width: a drawn line.
bool has_horizontal_line(const QImage& image, const QRect& box) {
  for (int y = box.top(); y <= box.bottom(); ++y) {
    int dark = 0;
    for (int x = box.left(); x <= box.right(); ++x) dark += is_ink(image.pixelColor(x, y));
    if (dark >= box.width() * 9 / 10) return true;
  }
  return false;
}

// Three lines: the styled words, then two plain lines that the selection spans.
constexpr std::string_view kText =
    "Plain bold italic underline strike code\nSecond line of the note\nThird line here";
constexpr Range kPlain{0, 5}, kBold{6, 10}, kItalic{11, 17}, kUnderline{18, 27}, kStrike{28, 34},
    kCode{35, 39};

TEST(InputScreenshot, AMultiLineInputWithInlineStylesAChipASelectionAndTheCaret) {
  std::optional<gui::Entity<InputState>> state;
  QtScreen screen({480, 110}, {}, [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
    if (!state) {
      state = app.new_entity<InputState>(
          [&](gui::Context<InputState>& cx) { return InputState::new_(window, cx).auto_grow(1, 10); });
    }
    const kit::Theme& theme = kit::theme(app);
    return gui::div()
        .size_full()
        .padding(kPadding)
        .bg(theme.color("background"))
        .font_family(input_test::kSansFamily)
        .text_size(16)
        .child(Input::new_(*state).appearance(false).bare_metrics().into_element());
  });
  gui::App& app = screen.app();
  gui::Window& window = screen.window();
  const kit::Theme& theme = kit::theme(app);
  const gui::Rgba foreground = theme.color("foreground").to_rgba();

  state->update(app, [&](InputState& s, gui::Context<InputState>& cx) {
    s.set_value(kText, window, cx);
    auto style = [](auto&& set) {
      gui::TextStyleRefinement r;
      set(r);
      return r;
    };
    s.set_inline_highlights(
        {
            {{0, 6}, {}},
            {kBold, style([](auto& r) { r.font_weight = gui::FontWeight{gui::FontWeight::BOLD}; })},
            {{10, 11}, {}},
            {kItalic, style([](auto& r) { r.font_style = gui::FontStyle::Italic; })},
            {{17, 18}, {}},
            {kUnderline, style([&](auto& r) {
               r.underline = gui::UnderlineStyle{foreground, 1, false};
             })},
            {{27, 28}, {}},
            {kStrike, style([&](auto& r) {
               r.strikethrough = gui::StrikethroughStyle{foreground, 1};
             })},
            {{34, 35}, {}},
            {kCode, style([](auto& r) { r.background = kChip; })},
            {{39, kText.size()}, {}},
        },
        cx);
    s.set_inline_font_ranges({{kCode, input_test::kCodeFamily}}, cx);
    s.focus(window, cx);
    // From "line" of the second line to "line" of the third: over two rows, the caret at its end.
    s.set_byte_selection(47, 70, cx);
  });
  screen.shoot("input_rich_multi_line");
  const QImage image = screen.shoot("input_rich_multi_line");

  const InputState& s = state->read(app);
  ASSERT_TRUE(s.last_layout() && s.last_bounds());
  ASSERT_EQ(s.text_wrapper().row_count(), 3u);  // nothing wraps at this width
  const gui::Point origin = s.last_bounds()->origin;
  const float line_height = s.last_layout()->line_height;
  EXPECT_FLOAT_EQ(line_height, 20);  // 1.25 rem
  // A word's box on the painted image.
  const auto box = [&](Range range) {
    const auto a = s.line_and_position_for_offset(range.start);
    const auto b = s.line_and_position_for_offset(range.end);
    EXPECT_TRUE(a.point && b.point);
    const gui::Point from = origin + a.point.value_or(gui::Point{});
    const gui::Point to = origin + b.point.value_or(gui::Point{});
    return QRect(static_cast<int>(from.x) + 1, static_cast<int>(from.y), static_cast<int>(to.x - from.x) - 2,
                 static_cast<int>(line_height));
  };

  // Bold strokes are heavier than regular ones.
  const QRect plain = box(kPlain), bold = box(kBold);
  EXPECT_GT(static_cast<double>(ink(image, bold)) / bold.width(),
            1.2 * static_cast<double>(ink(image, plain)) / plain.width());
  EXPECT_GT(ink(image, box(kItalic)), 20);
  // Underline: a line low in the row; strike: a line through the middle; neither under plain words.
  const auto lower = [](QRect r) { return QRect(r.left(), r.top() + 14, r.width(), 6); };
  const auto middle = [](QRect r) { return QRect(r.left(), r.top() + 7, r.width(), 6); };
  EXPECT_TRUE(has_horizontal_line(image, lower(box(kUnderline))));
  EXPECT_FALSE(has_horizontal_line(image, lower(box(kItalic))));
  EXPECT_TRUE(has_horizontal_line(image, middle(box(kStrike))));
  EXPECT_FALSE(has_horizontal_line(image, middle(box(kUnderline))));
  // The inline code sits on a chip of its background colour, wider than the glyphs by the padding.
  const QColor chip = QColor::fromRgbF(kChip.r, kChip.g, kChip.b);
  const QRect code = box(kCode);
  EXPECT_GT(input_test::count_near(image, code, chip, 12), code.width() * 6);
  EXPECT_EQ(input_test::count_near(image, box({0, 34}), chip, 12), 0);

  // The selection covers the second row from "line" to its end and the third from its start to "line".
  const QColor page = input_test::to_qcolor(theme.color("background"));
  const gui::Hsla selection = theme.color("selection.background");
  const QColor selected = over(input_test::to_qcolor(selection), selection.a, page);
  const int row1 = static_cast<int>(origin.y + line_height * 1.5f);
  const int row2 = static_cast<int>(origin.y + line_height * 2.5f);
  const int start_x = static_cast<int>(origin.x + s.line_and_position_for_offset(47).point->x);
  const int end_x = static_cast<int>(origin.x + s.line_and_position_for_offset(70).point->x);
  EXPECT_GT(input_test::count_near(image, QRect(start_x + 2, row1 - 8, 60, 16), selected, 24), 300);
  EXPECT_GT(input_test::count_near(image, QRect(static_cast<int>(origin.x), row2 - 8, end_x - 24, 16),
                                   selected, 24),
            200);
  EXPECT_EQ(input_test::count_near(image, QRect(static_cast<int>(origin.x), row1 - 8, start_x - 30, 16),
                                   selected, 24),
            0);  // before "line" on the second row
  EXPECT_EQ(input_test::count_near(image, box({0, 39}), selected, 24), 0);

  // The caret: a thin bar at the selection's end on the third row.
  const auto caret = s.last_layout()->cursor_bounds;
  ASSERT_TRUE(caret);
  EXPECT_NEAR(caret->origin.x, end_x, 1);
  const QColor caret_colour = input_test::to_qcolor(theme.color("caret"));
  EXPECT_GE(input_test::count_near(image, QRect(static_cast<int>(caret->origin.x), row2 - 8, 2, 16),
                                   caret_colour, 120),
            14);
}

TEST(InputScreenshot, SingleLineFieldsWithAPlaceholderAndAClearButton) {
  std::optional<gui::Entity<InputState>> search, title;
  QtScreen screen({360, 120}, {}, [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
    if (!search) {
      search = app.new_entity<InputState>([&](gui::Context<InputState>& cx) {
        return InputState::new_(window, cx).placeholder("Buscar p\xC3\xA1ginas");
      });
      title = app.new_entity<InputState>(
          [&](gui::Context<InputState>& cx) { return InputState::new_(window, cx); });
    }
    const kit::Theme& theme = kit::theme(app);
    return gui::div()
        .size_full()
        .flex_col()
        .gap(16)
        .padding(kPadding)
        .bg(theme.color("background"))
        .font_family(input_test::kSansFamily)
        .text_size(14)
        .child(Input::new_(*search).cleanable(true).into_element())
        .child(Input::new_(*title).cleanable(true).into_element());
  });
  gui::App& app = screen.app();
  gui::Window& window = screen.window();
  title->update(app, [&](InputState& s, gui::Context<InputState>& cx) {
    s.set_value("Notas de maio", window, cx);
    s.focus(window, cx);
  });
  screen.shoot("input_single_line_fields");
  const QImage image = screen.shoot("input_single_line_fields");
  const kit::Theme& theme = kit::theme(app);
  const QColor muted = input_test::to_qcolor(theme.color("muted.foreground"));
  const QColor text = input_test::to_qcolor(theme.color("foreground"));
  const QColor page = input_test::to_qcolor(theme.color("background"));

  // Each field is one 32 px high framed row; the first shows its placeholder in the muted colour.
  const auto field = [&](const gui::Entity<InputState>& s) {
    const gui::Bounds b = *s.read(app).last_bounds();
    return QRect(static_cast<int>(b.origin.x), static_cast<int>(b.origin.y), 120,
                 static_cast<int>(b.size.height));
  };
  const QRect placeholder = field(*search);
  EXPECT_GT(input_test::count_near(image, placeholder, muted, 40), 40);
  EXPECT_EQ(input_test::count_near(image, placeholder, text, 40), 0);
  EXPECT_FALSE(search->read(app).last_layout()->cursor_bounds &&
               search->read(app).focus_handle().is_focused(window));
  // The second shows its text in the text colour, and no clear button is drawn for the empty first.
  const QRect typed = field(*title);
  EXPECT_GT(input_test::count_near(image, typed, text, 60), 60);
  // The field's right edge, its 12 px padding, then half the 16 px button.
  const int button_x = static_cast<int>(360 - kPadding) - 12 - 8;
  const int search_y = placeholder.center().y(), title_y = typed.center().y();
  // The clear button: a round mark in the muted colour at the right end of the second field only.
  EXPECT_LT(input_test::colour_distance(image.pixelColor(button_x - 6, title_y), muted), 60);
  EXPECT_LT(input_test::colour_distance(image.pixelColor(button_x + 6, title_y), muted), 60);
  EXPECT_LT(input_test::colour_distance(image.pixelColor(button_x - 7, title_y - 7), page),
            60);  // round corner
  EXPECT_EQ(input_test::count_near(image, QRect(button_x - 8, search_y - 8, 16, 16), muted, 60), 0);
  // The caret blinks in the focused field after its text.
  const auto caret = title->read(app).last_layout()->cursor_bounds;
  ASSERT_TRUE(caret);
  EXPECT_GT(caret->origin.x, typed.left() + 60);
}

TEST(InputScreenshot, TheRightClickMenuOpensAtThePointerAboveTheField) {
  std::optional<gui::Entity<InputState>> field;
  QtScreen screen({360, 200}, {}, [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
    if (!field) {
      field = app.new_entity<InputState>(
          [&](gui::Context<InputState>& cx) { return InputState::new_(window, cx); });
    }
    const kit::Theme& theme = kit::theme(app);
    return gui::div()
        .size_full()
        .padding(kPadding)
        .bg(theme.color("background"))
        .font_family(input_test::kSansFamily)
        .text_size(14)
        .child(Input::new_(*field).into_element());
  });
  gui::App& app = screen.app();
  gui::Window& window = screen.window();
  field->update(app, [&](InputState& s, gui::Context<InputState>& cx) {
    s.set_value("Notas de maio", window, cx);
    s.set_byte_selection(0, 5, cx);
  });
  screen.shoot("input_context_menu");
  const gui::Point press{60, 36};
  window.dispatch_event(gui::MouseDownEvent{gui::MouseButton::Right, press, {}, 1, false});
  window.dispatch_event(gui::MouseUpEvent{gui::MouseButton::Right, press, {}, 1});
  screen.shoot("input_context_menu");
  const QImage image = screen.shoot("input_context_menu");

  const auto& menu = field->read(app).context_menu().read(app);
  ASSERT_TRUE(menu.is_open());
  EXPECT_EQ(field->read(app).selection_range(), (Range{0, 5}));  // pressed inside the selection: kept
  const kit::Theme& theme = kit::theme(app);
  const QColor panel = input_test::to_qcolor(theme.color("popover.background"));
  const QColor page = input_test::to_qcolor(theme.color("background"));
  const QColor text = input_test::to_qcolor(theme.color("popover.foreground"));
  const QColor muted = input_test::to_qcolor(theme.color("muted.foreground"));
  // The panel hangs from the pointer, over the field and the page below it, at least 160 px wide.
  const QRect body(static_cast<int>(press.x) + 4, static_cast<int>(press.y) + 4, 150, 100);
  EXPECT_GT(input_test::count_near(image, body, panel, 10), 150 * 100 / 2);
  EXPECT_LT(input_test::colour_distance(image.pixelColor(static_cast<int>(press.x) - 30, 120), page), 10);
  // Its rows: "Cut" and "Copy" (a selection exists) in the text colour, "Paste" (empty clipboard) muted.
  const QRect rows(static_cast<int>(press.x) + 8, static_cast<int>(press.y) + 4, 140, 130);
  EXPECT_GT(input_test::count_near(image, rows, text, 60), 40);
  EXPECT_GT(input_test::count_near(image, rows, muted, 40), 10);
}

}  // namespace
