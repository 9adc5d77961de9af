// The text style an element inherits: each refinement holds for its subtree only, in every phase,
// and an overlay inherits the style of the place it was deferred from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/overlay.h"
#include "gui/test/test_platform.h"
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

}  // namespace
