// A text element is a handle too: the tree adopts it with its id, and a moved-from text is an
// empty one.
#include "gui/text.h"

#include <gtest/gtest.h>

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

}  // namespace
