// A text element is a handle too: the tree adopts it with its id, and a moved-from text is an
// empty one.
#include "gui/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::Context;
using gui::ElementId;
using gui::Window;
using gui::test::SceneQuery;
using gui_test::ClosureView;

TEST(TextHandle, TheTreeAdoptsTheTextWithItsIdAndWhatIsLeftIsEmpty) {
  gui::test::TestAppContext cx;
  auto& window = gui_test::open(cx, {300, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    gui::TextElement label = gui::text("plain bold plain").id("label");
    gui::TextStyleRefinement bold;
    bold.font_weight = gui::FontWeight{gui::FontWeight::BOLD};
    gui::TextElement moved = std::move(label).with_highlights({{6, 10, bold}});
    AnyElement adopted(std::move(moved));
    EXPECT_EQ(adopted.get()->element_id(), ElementId("label"));
    EXPECT_EQ(moved.element_id(), std::nullopt);
    // The handle left behind, used again, is a text of its own.
    AnyElement again(std::move(label).id("again"));
    return gui::div().flex_col().items_start().child(std::move(adopted)).child(std::move(again));
  });
  SceneQuery scene(window.scene());
  EXPECT_EQ(scene.text_of("label"), "plain bold plain");
  ASSERT_TRUE(scene.find("again").has_value());
  EXPECT_EQ(scene.text_of("again"), "");
  EXPECT_EQ(scene.find("again")->bounds.size.width, 0.0f);
}

// A lent text is copied and a text handed over is kept: either way the element draws its bytes,
// with an id and highlights, whatever their length.
TEST(TextHandle, ALentOrHandedOverTextDrawsItsBytesWithItsIdAndHighlights) {
  const std::string long_text(200, 'x');
  struct Case {
    const char* what;
    std::function<gui::TextElement()> make;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"lent", [] { return gui::text("short"); }, "short"},
      {"lent, long", [&] { return gui::text(long_text); }, long_text},
      {"handed over", [] { return gui::text(std::string("short")); }, "short"},
      {"handed over, long", [&] { return gui::text(std::string(long_text)); }, long_text},
      {"empty", [] { return gui::text(std::string()); }, ""},
  };
  gui::TextStyleRefinement bold;
  bold.font_weight = gui::FontWeight{gui::FontWeight::BOLD};
  for (const Case& c : cases) {
    gui::test::TestAppContext cx;
    auto& window = gui_test::open(cx, {4000, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      return gui::div()
          .flex_col()
          .items_start()
          .child(c.make().id("plain"))
          .child(c.make().with_highlights({{0, 2, bold}}).id("highlighted"));
    });
    SceneQuery scene(window.scene());
    EXPECT_EQ(scene.text_of("plain"), c.expected) << c.what;
    EXPECT_EQ(scene.text_of("highlighted"), c.expected) << c.what;
  }
}

// A text keys its bytes as it takes them: a frame whose text changed, at any length, is laid out as a
// fresh window lays it out, not as the last frame was. Each text is one glyph too wide for its box:
// with a space inside it wraps, with the space at its end it fits.
TEST(TextKey, ATextWhoseBytesChangeIsLaidOutAgain) {
  struct Case {
    std::string before, after;
  };
  const std::vector<Case> cases{
      {"a b", "ab "},
      {"abc de", "abcde "},
      {"abcdefgh ijk", "abcdefghijk "},
      {"aaaa bbbb cccc dd ee", "aaaa bbbb cccc ddee "},
  };
  constexpr float GLYPH = 8;  // the test text system's advance at the default 16 px
  for (const bool handed_over : {false, true}) {
    for (const Case& c : cases) {
      const float width = GLYPH * static_cast<float>(c.before.size() - 1);
      auto row = [&](const std::string& shown) -> AnyElement {
        auto text = handed_over ? gui::text(std::string(shown)) : gui::text(shown);
        return gui::div().items_start().child(gui::div().id("box").w(width).child(std::move(text)));
      };
      auto fresh = [&](const std::string& shown) {
        gui::test::TestAppContext cx;
        auto& window =
            gui_test::open(cx, {400, 200}, [&](Window&, Context<ClosureView>&) { return row(shown); });
        return SceneQuery(window.scene()).find("box")->bounds;
      };
      ASSERT_NE(fresh(c.before), fresh(c.after)) << c.before;  // the change shows in the layout
      gui::test::TestAppContext cx;
      std::string shown = c.before;
      auto& window =
          gui_test::open(cx, {400, 200}, [&](Window&, Context<ClosureView>&) { return row(shown); });
      shown = c.after;
      window.refresh();
      cx.run_until_parked();
      EXPECT_EQ(SceneQuery(window.scene()).find("box")->bounds, fresh(c.after)) << c.after << handed_over;
      EXPECT_EQ(SceneQuery(window.scene()).text_of("box"), c.after);
    }
  }
}

// An element that lays its child out at another rem size, set as its layout is asked for.
struct AtRemSize final : gui::Element {
  AtRemSize(float rem, AnyElement child) : rem(rem), child(std::move(child)) {}
  gui::LayoutId request_layout(Window& window, gui::App& app) override {
    window.set_rem_size(rem);
    return child.request_layout(window, app);
  }
  void prepaint(gui::Bounds, Window& window, gui::App& app) override { child.prepaint(window, app); }
  void paint(gui::Bounds, Window& window, gui::App& app) override { child.paint(window, app); }
  float rem;
  AnyElement child;
};

// The texts of one inherited style take the sizes of the rem size each is laid out at, when it
// changes between them, lent or handed over.
TEST(TextKey, TextsOfOneStyleTakeTheRemSizeEachIsLaidOutAt) {
  for (const bool handed_over : {false, true}) {
    auto text = [&](const char* id) {
      return (handed_over ? gui::text(std::string("ab")) : gui::text("ab")).id(id);
    };
    gui::test::TestAppContext cx;
    auto& window = gui_test::open(cx, {400, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      return gui::div()
          .flex_col()
          .items_start()
          .child(AtRemSize(16, text("at 16")))
          .child(AtRemSize(32, text("at 32")))
          .child(AtRemSize(16, text("at 16 again")));
    });
    SceneQuery scene(window.scene());
    const gui::Size small = scene.find("at 16")->bounds.size, large = scene.find("at 32")->bounds.size;
    EXPECT_GT(small.width, 0) << handed_over;
    EXPECT_EQ(large.width, 2 * small.width) << handed_over;
    EXPECT_EQ(large.height, 2 * small.height) << handed_over;
    EXPECT_EQ(scene.find("at 16 again")->bounds.size, small) << handed_over;
  }
}

// A text of many lines taller than the box that clips it draws only the rows that reach into the box
// and a row either side, wherever the lines above and below it lie.
TEST(TextPaint, LinesOutsideTheMaskAreNotDrawn) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += (i ? "\n" : "") + std::string("row ") + std::to_string(i);
  struct Case {
    float shift;  // how far the text starts above the clipping box
    float box;    // the box's height
  };
  for (const Case c : {Case{0, 60}, Case{400, 60}, Case{400, 0.5f}}) {
    SCOPED_TRACE(c.shift);
    gui::test::TestAppContext cx;
    auto& window = gui_test::open(cx, {300, 300}, [&](Window&, Context<ClosureView>&) -> AnyElement {
      return gui::div().padding_top(20).child(
          gui::div()
              .h(gui::px(c.box))
              .overflow_hidden()
              .child(gui::div().margin_top(-c.shift).child(gui::text(text).id("long"))));
    });
    std::vector<gui::TextLine> rows;
    for (const auto& p : window.scene().primitives())
      if (const auto* line = std::get_if<gui::TextLine>(&p)) rows.push_back(*line);
    ASSERT_FALSE(rows.empty());
    const float top = 20, bottom = 20 + c.box;
    for (const auto& row : rows) {
      EXPECT_GE(row.origin.y + 2 * row.line_height, top) << row.line->text;
      EXPECT_LE(row.origin.y - row.line_height, bottom) << row.line->text;
    }
    // The rows drawn are the ones the box shows, in order: the first starts at or above its top.
    EXPECT_LE(rows.front().origin.y, top);
    EXPECT_GE(rows.back().origin.y + rows.back().line_height, bottom);
    EXPECT_LT(rows.size(), 200u);
  }
}

// A paragraph of thousands of rows paints, at every frame, only the rows in view and a row either side,
// wherever it is scrolled to: cutting every row out of its line each frame made a long one hang.
TEST(TextPaint, OnlyTheRowsInViewArePainted) {
  // Words of four digits and a blank: five to a row of 200 px (eight px a glyph).
  std::string paragraph;
  for (int i = 0; i < 5000; ++i) paragraph += std::to_string(1000 + i) + " ";
  constexpr size_t kRows = 1000;
  gui::test::TestAppContext cx;
  gui::ScrollHandle scroll;
  auto& window = gui_test::open(cx, {300, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div().id("page").flex().flex_col().size_full().overflow_y_scroll().track_scroll(scroll).child(
        gui::div().id("box").w(200).flex_shrink_0().child(gui::text(paragraph)));
  });
  const auto box = SceneQuery(window.scene()).find("box");
  ASSERT_TRUE(box);
  const float line_height = box->bounds.size.height / static_cast<float>(kRows);
  ASSERT_GT(line_height, 0);
  for (const size_t top_row : {size_t{0}, size_t{400}, kRows - 5}) {
    SCOPED_TRACE(top_row);
    scroll.set_offset({0, -static_cast<float>(top_row) * line_height});
    window.refresh();
    cx.run_until_parked();
    std::vector<const gui::TextLine*> rows;
    for (const auto& p : window.scene().primitives())
      if (const auto* line = std::get_if<gui::TextLine>(&p)) rows.push_back(line);
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), static_cast<size_t>(100 / line_height) + 5);
    // The rows in view are there, each with its own words, where it belongs.
    for (const auto* row : rows) {
      const auto index = static_cast<size_t>(
          std::lround((row->origin.y + static_cast<float>(top_row) * line_height) / line_height));
      EXPECT_EQ(row->line->text.substr(0, 4), std::to_string(1000 + 5 * index));
    }
    EXPECT_LE(rows.front()->origin.y, 0);
    EXPECT_GE(rows.back()->origin.y + line_height, 100);
  }
}

}  // namespace
