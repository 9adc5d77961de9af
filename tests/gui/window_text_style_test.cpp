// The text style an element inherits: each refinement holds for its subtree only, in every phase,
// and an overlay inherits the style of the place it was deferred from; texts paint in the style
// they were laid out in, frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/overlay.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::Window;
using gui_test::ClosureView;

// An element that logs, per phase, the font size and colour it inherits.
class StyleProbe final : public gui::Element {
 public:
  StyleProbe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  gui::LayoutId request_layout(Window& window, App&) override {
    record("layout", window);
    gui::Style style;
    style.size = {gui::px(10), gui::px(10)};
    return window.request_layout(style, {});
  }
  void prepaint(gui::Bounds, Window& window, App&) override { record("prepaint", window); }
  void paint(gui::Bounds, Window& window, App&) override { record("paint", window); }

 private:
  void record(const char* phase, const Window& window) {
    const gui::TextStyle& style = window.text_style();
    log_->push_back(std::string(phase) + " " + name_ + " " +
                    std::to_string(static_cast<int>(style.font_size_px(window.rem_size()))) +
                    (style.color == gui::rgb(0xff0000) ? " red" : " plain"));
  }
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(WindowTextStyle, ARefinementHoldsForItsSubtreeOnly) {
  gui::test::TestAppContext cx;
  std::vector<std::string> log;
  auto probe = [&](const char* name) { return AnyElement(StyleProbe(name, &log)); };
  gui_test::open(cx, {200, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div()
        .size_full()
        .text_size(20)
        .child(gui::div().text_color(gui::rgb(0xff0000)).child(gui::div().text_size(30).child(probe("deep"))))
        // After a deeper refinement: the parent's style, not what its sibling left behind.
        .child(probe("sibling"))
        .child(gui::div().text_size(12).child(probe("small")))
        // An overlay deferred from inside a red subtree is red there too, drawn after everything.
        .child(gui::div().text_color(gui::rgb(0xff0000)).child(gui::deferred(probe("overlay"))))
        .child(probe("last"));
  });
  // Each probe sees its own style in every phase it goes through (once per phase: one frame).
  const std::vector<std::pair<std::string, std::string>> styles = {{"deep", "30 red"},
                                                                   {"sibling", "20 plain"},
                                                                   {"small", "12 plain"},
                                                                   {"overlay", "20 red"},
                                                                   {"last", "20 plain"}};
  for (const auto& [name, style] : styles)
    for (const char* phase : {"layout", "prepaint", "paint"})
      EXPECT_EQ(std::count(log.begin(), log.end(), std::string(phase) + " " + name + " " + style), 1)
          << phase << " " << name;
  EXPECT_EQ(log.size(), styles.size() * 3);
}

// A text line as painted: its text, colour and line height.
struct Painted {
  std::string text;
  gui::Rgba colour;
  float line_height;
  bool operator==(const Painted&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Painted& p) {
    return out << p.text << " " << p.line_height << (p.colour == gui::rgb(0xff0000) ? " red" : "");
  }
};

// Texts keep the inherited style of their own place for the whole frame, though siblings refine
// the same depth of the style stack after them, and again in the next frame, which reuses it:
// each paints in its own colour and lays out at its own size.
TEST(WindowTextStyle, TextsPaintInTheStyleOfTheirOwnPlace) {
  gui::test::TestAppContext cx;
  int frame = 0;
  Window& window = gui_test::open(cx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    ++frame;
    const float second = frame == 1 ? 20 : 30;
    return gui::div()
        .size_full()
        .flex_col()
        .text_size(10)
        .text_color(gui::rgb(0x111111))
        .child(gui::div().text_size(40).text_color(gui::rgb(0xff0000)).child(gui::text("big")))
        .child(gui::div().text_size(second).child(gui::text("second")))
        .child(gui::div()
                   .text_color(gui::rgb(0x222222))
                   .child(gui::div().text_size(16).child(gui::text("deep"))))
        .child(gui::text("plain"));
  });
  auto painted = [&] {
    std::vector<Painted> out;
    for (const auto& p : window.scene().primitives())
      if (const auto* line = std::get_if<gui::TextLine>(&p))
        out.push_back({line->line->text, line->line->decorations.front().color, line->line_height});
    return out;
  };
  // Line heights are 1.3 times the font size.
  EXPECT_EQ(painted(), (std::vector<Painted>{{"big", gui::rgb(0xff0000), 52},
                                             {"second", gui::rgb(0x111111), 26},
                                             {"deep", gui::rgb(0x222222), 20.8f},
                                             {"plain", gui::rgb(0x111111), 13}}));
  window.refresh();
  cx.draw(window);
  EXPECT_EQ(frame, 2);
  EXPECT_EQ(painted(), (std::vector<Painted>{{"big", gui::rgb(0xff0000), 52},
                                             {"second", gui::rgb(0x111111), 39},
                                             {"deep", gui::rgb(0x222222), 20.8f},
                                             {"plain", gui::rgb(0x111111), 13}}));
}

}  // namespace
