// Resizable panels: the separator drawn at the following panel's edge, Tab focus, keyboard resizing
// within the sidebar split's ranges with the callback receiving pixel sizes, drags, and highlights.
#include "tarvic-ui/src/resizable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/theme.h"
#include "tests/gui/support/test_view.h"

namespace {

using tarvic_ui::resizable::Resizable;
using tarvic_ui::resizable::ResizablePanel;
using Sizes = std::vector<float>;

// An 800 by 400 window holding the sidebar split: 240 (180..420) and the content (240 at least), and
// a keyed "after" div that records keys the split lets through.
struct Harness {
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;
  std::vector<Sizes> reported;
  std::vector<std::string> passed_on;
  std::size_t panels;

  explicit Harness(std::size_t panel_count = 2) : panels(panel_count) {
    // The keyboard flag outlives a single harness. Clearing it first keeps an earlier test's key
    // presses from highlighting the separator here.
    tarvic_ui::focus_ring::set_keyboard(false);
    window = &gui_test::open(cx, {800, 400}, [this](gui::Window&, gui::Context<gui_test::ClosureView>&) {
      Resizable split =
          Resizable::new_("sidebar-content-split")
              .grips()
              .on_resize([this](const Sizes& s, gui::Window&, gui::App&) { reported.push_back(s); });
      // The render closure reads the panel count on every draw. The second panel has no size of
      // its own and takes what is left, 800 - 240 = 560 at the start.
      if (panels > 0)
        split = std::move(split).child(ResizablePanel::new_().size(240).min_size(180).max_size(420));
      if (panels > 1) split = std::move(split).child(ResizablePanel::new_().min_size(240));
      return gui::AnyElement(gui::div()
                                 .size_full()
                                 .child(std::move(split))
                                 .on_key_down([this](const gui::KeyDownEvent& e, gui::Window&, gui::App&) {
                                   // Reached only by keys that the split did not consume, which is
                                   // how the tests tell handled keys from ignored ones.
                                   passed_on.push_back(e.keystroke.key);
                                 }));
    });
    input.emplace(cx, *window);
    cx.run_until_parked();
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  std::optional<gui::PaintedElement> find(std::string_view id) const { return scene().find(id); }
  gui::Bounds bounds(std::string_view id) const { return find(id).value().bounds; }
  // The painted width, so a size that was computed but never laid out would not pass.
  float first_width() const { return bounds("panel#0").size.width; }
  void settle() { cx.run_until_parked(); }
  void focus_by_tab() {
    window->focus_next();
    settle();
  }
  void key(std::string_view k) {
    input->keystroke(k);
    settle();
  }
  // More than one quad can belong to the separator, so this picks the one that covers exactly the
  // separator's own bounds. It gives nullopt when none does. Callers dereference the result
  // directly and so rely on the line being drawn.
  std::optional<gui::Rgba> line_fill() const {
    for (const gui::Quad& q : scene().quads_of("separator#0"))
      if (q.bounds == bounds("separator#0")) return q.background.solid;
    return std::nullopt;
  }
};

// Goes through Hsla and back, so the expected colour carries the same kind of conversion rounding
// as a themed one.
gui::Rgba rgba(std::uint32_t rgb, float alpha) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha).to_rgba();
}

// Compares channel by channel. The 0.01 tolerance, about two and a half steps of an 8-bit channel,
// absorbs conversion rounding but still separates the two line alphas, 26 / 255 (about 0.1) and
// 0.4.
void expect_near(gui::Rgba a, gui::Rgba b) {
  EXPECT_NEAR(a.r, b.r, 0.01f);
  EXPECT_NEAR(a.g, b.g, 0.01f);
  EXPECT_NEAR(a.b, b.b, 0.01f);
  EXPECT_NEAR(a.a, b.a, 0.01f);
}

TEST(Resizable, SeparatorSitsAtTheFollowingPanelFromTheFirstFrame) {
  Harness h;
  EXPECT_FLOAT_EQ(h.first_width(), 240);
  const gui::Bounds line = h.bounds("separator#0");
  EXPECT_FLOAT_EQ(line.left(), 240);
  EXPECT_FLOAT_EQ(line.size.width, 1);
  EXPECT_FLOAT_EQ(line.size.height, 400);
  const gui::Bounds grip = h.bounds("grip");
  EXPECT_FLOAT_EQ(grip.size.width, 12);
  EXPECT_FLOAT_EQ(grip.size.height, 16);
  // Centred on the 400 px line: half the height minus half of the 16 px grip, so 192.
  EXPECT_FLOAT_EQ(grip.top(), 200 - 8);
  // A separator needs a panel on both sides, so no panels or a single one must draw none.
  for (std::size_t n : {0u, 1u}) {
    Harness single(n);
    EXPECT_FALSE(single.find("separator#0")) << n;
  }
}

TEST(Resizable, KeysResizeWithinTheRangesAndReportPixelSizes) {
  struct Step {
    const char* key;
    // Also the separator's expected left edge, since the line sits where the first panel ends.
    float first;  // the first panel's width after the key
    bool consumed;
  };
  // 5 % of 800 is 40; Home stops at the minimum 180, End at the maximum 420 (the content keeps 380).
  const Step steps[] = {{"right", 280, true}, {"right", 320, true}, {"left", 280, true}, {"home", 180, true},
                        {"home", 180, true},  {"left", 180, true},  {"end", 420, true},  {"right", 420, true},
                        {"up", 420, false},   {"down", 420, false}, {"a", 420, false},   {"left", 380, true}};
  Harness h;
  h.focus_by_tab();
  // The starting width, so the first key is already judged as a change or not.
  float before = 240;
  std::size_t calls = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    const std::size_t passed = h.passed_on.size();
    h.key(s.key);
    EXPECT_FLOAT_EQ(h.first_width(), s.first);
    EXPECT_FLOAT_EQ(h.bounds("separator#0").left(), s.first);
    // An arrow or Home key that runs into a limit is still consumed, although nothing moves. Keys
    // off the split's axis and plain letters travel on to the outer div, exactly once each.
    EXPECT_EQ(h.passed_on.size(), passed + (s.consumed ? 0 : 1));
    // The callback hears of every change, and of nothing else.
    if (s.first != before) {
      ASSERT_EQ(h.reported.size(), ++calls);
      // The two sizes fill the window, so the second is always 800 minus the first: 280 goes with
      // 520.
      EXPECT_EQ(h.reported.back(), (Sizes{s.first, 800 - s.first}));
    }
    // Catches a callback fired for a key that changed nothing, such as the second home at 180.
    EXPECT_EQ(h.reported.size(), calls);
    before = s.first;
  }
}

TEST(Resizable, DragReportsPixelSizesAndKeysStartFromTheDraggedSize) {
  Harness h;
  // Starts on the line at 240 and moves 60 px right, giving 300 and 500. The whole drag is
  // reported once.
  h.input->drag({240, 100}, {300, 100});
  h.settle();
  EXPECT_FLOAT_EQ(h.first_width(), 300);
  EXPECT_FLOAT_EQ(h.bounds("separator#0").left(), 300);
  ASSERT_EQ(h.reported.size(), 1u);
  EXPECT_EQ(h.reported.back(), (Sizes{300, 500}));
  // The pointer ends at 10, far below the minimum, so the panel stops at 180 and the content gets
  // 620.
  h.input->drag({300, 100}, {10, 100});
  h.settle();
  EXPECT_FLOAT_EQ(h.first_width(), 180);
  EXPECT_EQ(h.reported.back(), (Sizes{180, 620}));
  h.focus_by_tab();
  // One key step is 40, so 180 becomes 220. Starting from the configured 240 would give 280
  // instead.
  h.key("right");
  EXPECT_FLOAT_EQ(h.first_width(), 220);
  EXPECT_EQ(h.reported.back(), (Sizes{220, 580}));
  // A drag after keys starts from the keyboard size.
  h.input->drag({220, 100}, {250, 100});
  h.settle();
  EXPECT_FLOAT_EQ(h.first_width(), 250);
  EXPECT_EQ(h.reported.back(), (Sizes{250, 550}));
}

TEST(Resizable, HighlightWhilePressedOrKeyboardFocused) {
  // The theme has to be set before the harness is built, because building it already draws the
  // first frame. A new harness per mode also brings back an unfocused separator.
  for (const auto mode : {tarvic_ui::theme::ThemeMode::Light, tarvic_ui::theme::ThemeMode::Dark}) {
    tarvic_ui::theme::set_theme(mode);
    const bool light = mode == tarvic_ui::theme::ThemeMode::Light;
    // A faint line, black on light and white on dark, at an alpha of about 0.1.
    const gui::Rgba idle = light ? rgba(0x000000, 26 / 255.0f) : rgba(0xFFFFFF, 26 / 255.0f);
    const gui::Rgba strong = light ? rgba(0x18181B, 0.4f) : rgba(0xF3F3F3, 0.4f);
    Harness h;
    expect_near(*h.line_fill(), idle);
    // Focus alone (Tab) is no keyboard work yet; a handled key is.
    h.focus_by_tab();
    expect_near(*h.line_fill(), idle);
    h.key("right");
    EXPECT_TRUE(tarvic_ui::focus_ring::keyboard());
    expect_near(*h.line_fill(), strong);
    // A press on the hit area ends keyboard mode and highlights the line until the release.
    const float x = h.bounds("separator#0").left();
    // The line is only 1 px wide, so 3 px to its right is off the line but still within the wider
    // area that reacts to presses.
    h.input->mouse_down({x + 3, 50});
    h.settle();
    EXPECT_FALSE(tarvic_ui::focus_ring::keyboard());
    expect_near(*h.line_fill(), strong);
    // The release happens far from the separator and must still end the highlight. The earlier Tab
    // focus does not keep it lit, because the press switched keyboard mode off.
    h.input->mouse_up({600, 300});
    h.settle();
    expect_near(*h.line_fill(), idle);
    // A press beside the hit area does nothing to the line.
    h.input->mouse_down({x + 20, 50});
    h.settle();
    expect_near(*h.line_fill(), idle);
    h.input->mouse_up({x + 20, 50});
  }
  // The theme belongs to the thread and outlasts this test, so later tests get Dark back.
  tarvic_ui::theme::set_theme(tarvic_ui::theme::ThemeMode::Dark);
}

// Separator n stands before panel n + 1, and a hidden panel keeps its number. Here separator#0
// belongs to the hidden panel#1, and separator#1 to panel#2.
TEST(Resizable, SeparatorBeforeAHiddenPanelIsNotDrawn) {
  gui::test::TestAppContext cx;
  gui::Window& window =
      gui_test::open(cx, {800, 400}, [](gui::Window&, gui::Context<gui_test::ClosureView>&) {
        return gui::AnyElement(Resizable::new_("split")
                                   .child(ResizablePanel::new_().size(240))
                                   .child(ResizablePanel::new_().visible(false))
                                   .child(ResizablePanel::new_()));
      });
  cx.run_until_parked();
  const gui::test::SceneQuery scene(window.scene());
  EXPECT_FALSE(scene.find("separator#0"));
  // The one after the hidden panel sits at the edge of the panel that follows it.
  ASSERT_TRUE(scene.find("separator#1"));
  EXPECT_FLOAT_EQ(scene.find("separator#1")->bounds.left(), 240);
  EXPECT_FLOAT_EQ(scene.find("panel#0").value().bounds.size.width, 240);
  // The hidden panel takes up no width, so the third panel begins right where the first ends.
  EXPECT_FLOAT_EQ(scene.find("panel#2").value().bounds.left(), 240);
}

TEST(Resizable, KeyDeltaAndMoveDivider) {
  struct DeltaCase {
    const char* key;
    bool row;
    std::optional<float> delta;
  };
  // With a size of 200 an arrow moves 5 %, which is 10. Home and End return the full size as a
  // distance, leaving the ranges to stop it. An arrow across the split's direction has no delta,
  // which is different from a delta of 0.
  const DeltaCase deltas[] = {{"left", true, -10}, {"right", true, 10},  {"up", true, {}},
                              {"down", true, {}},  {"up", false, -10},   {"down", false, 10},
                              {"left", false, {}}, {"home", true, -200}, {"end", false, 200},
                              {"pageup", true, {}}};
  for (const DeltaCase& c : deltas)
    EXPECT_EQ(tarvic_ui::resizable::key_delta(c.key, c.row, 200), c.delta) << c.key << " " << c.row;

  // One minimum and maximum per panel, in panel order.
  const tarvic_ui::resizable::Ranges ranges{{100, 300}, {250, 400}};
  struct MoveCase {
    Sizes sizes;
    std::size_t n;
    float delta;
    Sizes expected;
  };
  // Both panels limit a move and their sum stays fixed. With 200 + 300 = 500, the first may go
  // from 100 to 250, since the second needs at least 250. So +50 just fits, and -500 stops at 100
  // and 400. Divider 1 has no panel after it, so the sizes come back unchanged.
  const MoveCase moves[] = {{{200, 300}, 0, 50, {250, 250}},
                            {{200, 300}, 0, 0, {200, 300}},
                            {{200, 300}, 1, 50, {200, 300}},
                            {{100, 200}, 0, 50, {100, 200}},  // no admissible position: 100 + 200 < 100 + 250
                            {{200, 300}, 0, -500, {100, 400}}};
  for (const MoveCase& c : moves)
    EXPECT_EQ(tarvic_ui::resizable::move_divider(c.sizes, ranges, c.n, c.delta), c.expected) << c.delta;
}

}  // namespace
