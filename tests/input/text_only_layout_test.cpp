// An input holding only its text is laid out as one node sized from its state and builds its children
// only when drawn. It must land exactly where the same input lands when it is built whole: beside a
// prefix that takes no place in the row (an absolute one), the container is laid out child by child.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/input.h"
#include "input/state.h"
#include "kit/popup_menu.h"

namespace gui {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of Bounds.
// A failure then reads like "{0, 0, 400 x 100}".
void PrintTo(const Bounds& b, std::ostream* os) {
  *os << "{" << b.origin.x << ", " << b.origin.y << ", " << b.size.width << " x " << b.size.height << "}";
}
}  // namespace gui

namespace {

using input::input::Input;
using input::state::InputState;
namespace st = input::state;

using BuildState = std::function<InputState(InputState)>;
using Configure = std::function<Input(Input)>;
using Wrap = std::function<gui::Div(gui::AnyElement)>;

// What a frame shows of the input: the container, the state's view and the painted text.
struct Placement {
  // The node painted under the input's own id, "input#" and its entity number.
  gui::Bounds container;
  gui::Bounds view;
  // The state's last_bounds(), which placement() requires to be present.
  gui::Bounds text;
  gui::Bounds input;
  // Read from the state's mode, not counted from the painted scene.
  size_t rows = 0;
  std::string painted_text;
};

// A headless 400 by 300 window showing one input in the parent `wrap` builds.
class Page {
 public:
  // Building the window also draws it with an empty value; the case's text arrives later through
  // set_value, so a growing input has to be laid out again from its empty size.
  Page(BuildState build, Configure configure, Wrap wrap, bool whole) {
    st::init(cx_.app());
    kit::popup_menu::init(cx_.app());
    window_ = &cx_.open_window({400, 300}, [&](gui::Window& window, gui::App& app) {
      input_ = app.new_entity<InputState>(
          [&](gui::Context<InputState>& c) { return build(InputState::new_(window, c)); });
      return gui::AnyView(app.new_entity<View>([&](gui::Context<View>&) {
        return View{*input_, std::move(configure), std::move(wrap), whole};
      }));
    });
    cx_.run_until_parked();
  }

  void set_value(const std::string& text) {
    input_->update(cx_.app(),
                   [&](InputState& s, gui::Context<InputState>& c) { s.set_value(text, *window_, c); });
    cx_.run_until_parked();
  }

  // Gives nothing when either node is absent from the scene or the state has no last bounds yet.
  // The scene and the state are read together, so call this once the app is idle; set_value leaves
  // it so.
  std::optional<Placement> placement() {
    const gui::test::SceneQuery scene(window_->scene());
    const std::string id = "input#" + std::to_string(input_->entity_id());
    const auto container = scene.find(id);
    const auto view = scene.find("input-state");
    const InputState& state = input_->read(cx_.app());
    if (!container || !view || !state.last_bounds()) return std::nullopt;
    return Placement{container->bounds,    view->bounds,        *state.last_bounds(),
                     state.input_bounds(), state.mode().rows(), scene.text_of(id)};
  }

 private:
  // Renders the same input in one of two ways. With whole set, an absolute prefix of size 0 makes
  // the input more than just its text, which forces the full build without taking any room in the
  // row.
  struct View {
    gui::Entity<InputState> input;
    Configure configure;
    Wrap wrap;
    bool whole;
    gui::AnyElement render(gui::Window&, gui::Context<View>&) {
      Input field = configure(Input::new_(input));
      if (whole) field = std::move(field).prefix(gui::div().absolute().size(0));
      // wrap goes outside the finished element, so both variants meet the same parent constraints.
      return wrap(std::move(field).into_element());
    }
  };

  // Declared first and so destroyed last: the window pointer and the entity below belong to this
  // context.
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<InputState>> input_;
};

// One way to set up the state, with the text to give it. Cases that leave out the last member keep
// min_rows at 1.
struct StateCase {
  const char* name;
  BuildState build;
  std::string text;
  // The rows the text takes at least, so that growing inputs are seen grown.
  size_t min_rows = 1;
};

struct OptionCase {
  const char* name;
  Configure configure;
};

struct ParentCase {
  const char* name;
  Wrap wrap;
};

// Has to wrap to at least three rows in the parents below, as the auto-grow case asks for min_rows
// of 3. The accented letters take two bytes each, so byte and character offsets differ in it.
const std::string kLongText =
    "uma linha longa que passa da largura da janela e quebra em mais de uma fileira de texto, "
    "acentuação incluída, até a terceira fileira pelo menos";

// Pairs empty with filled text for the single-line and auto-growing modes, and adds two inputs
// whose height is limited: one grows to 2 rows at most, the other is set up with 4.
std::vector<StateCase> states() {
  return {
      {"single line", [](InputState s) { return s; }, "hello"},
      {"single line, empty", [](InputState s) { return s; }, ""},
      {"auto-grow block", [](InputState s) { return std::move(s).block_mode(true).auto_grow(1, 1000); },
       kLongText, 3},
      {"auto-grow block, empty",
       [](InputState s) { return std::move(s).block_mode(true).auto_grow(1, 1000); }, ""},
      {"auto-grow, capped at 2 rows", [](InputState s) { return std::move(s).auto_grow(1, 2); }, kLongText,
       2},
      {"multi-line, 4 rows", [](InputState s) { return std::move(s).multi_line(4); }, kLongText},
  };
}

// Covers the settings that feed into the input's size: frame, size step, explicit or full height,
// and style refinements by the owner. Anything new that changes the input's size belongs here, or
// the one-node layout goes unchecked for it.
std::vector<OptionCase> options() {
  return {
      {"bare", [](Input i) { return std::move(i).appearance(false).bare_metrics(); }},
      {"framed, medium", [](Input i) { return i; }},
      {"framed, small", [](Input i) { return std::move(i).size(kit::Size::Small); }},
      {"framed, large", [](Input i) { return std::move(i).size(kit::Size::Large); }},
      {"h_full", [](Input i) { return std::move(i).appearance(false).bare_metrics().h_full(); }},
      {"height 50", [](Input i) { return std::move(i).height(gui::px(50)); }},
      {"refined line height and padding",
       [](Input i) {
         // The style is refined in place on a named input, because a chain that goes through
         // style() ends in the style and not in an Input that could be returned.
         Input out = std::move(i).appearance(false).bare_metrics();
         out.style().line_height(30).padding_x(5);
         return out;
       }},
      {"refined text size, relative line height, minimum width",
       [](Input i) {
         Input out = std::move(i).appearance(false).bare_metrics();
         // The line height here is relative, so it depends on the refined text size: 1.5 times 24
         // is 36.
         out.style().text_size(24).line_height(gui::relative(1.5f)).w_full().min_w(0);
         return out;
       }},
      {"refined margin and border",
       [](Input i) {
         Input out = std::move(i);
         // Margin, border and padding all differ, so mixing up two of them would shift one of the
         // compared bounds.
         out.style().margin(3).border(2).padding(4);
         return out;
       }},
  };
}

// Each parent puts a different demand on the input: its natural height, stretching, centring, too
// little height, or a width shared with a sibling.
std::vector<ParentCase> parents() {
  return {
      {"column of auto height",
       [](gui::AnyElement e) { return gui::div().flex_col().w(400).child(std::move(e)); }},
      {"stretching row",
       [](gui::AnyElement e) { return gui::div().flex_row().w(400).h(120).child(std::move(e)); }},
      {"centring row",
       [](gui::AnyElement e) {
         return gui::div().flex_row().items_center().w(400).h(100).child(std::move(e));
       }},
      {"short column that shrinks it",
       [](gui::AnyElement e) { return gui::div().flex_col().w(300).h(30).child(std::move(e)); }},
      {"padded cell beside a fixed column",
       [](gui::AnyElement e) {
         // flex_1 with min_w(0) makes the cell's width come from what the row leaves over rather
         // than from the length of the text.
         return gui::div()
             .flex_row()
             .w(400)
             .padding(7)
             .gap(3)
             .child(gui::div().w(40).h(10))
             .child(gui::div().flex_1().min_w(0).child(std::move(e)));
       }},
  };
}

// Runs 6 states by 9 options by 5 parents, 270 combinations, and opens two fresh pages for each,
// so no layout carries over from one case to the next.
TEST(TextOnlyInputLayout, LandsWhereTheWholeContainerLandsForEveryOptionAndParent) {
  for (const StateCase& state : states()) {
    for (const OptionCase& option : options()) {
      for (const ParentCase& parent : parents()) {
        SCOPED_TRACE(std::string(state.name) + " / " + option.name + " / " + parent.name);
        Page text_only(state.build, option.configure, parent.wrap, false);
        Page whole(state.build, option.configure, parent.wrap, true);
        text_only.set_value(state.text);
        whole.set_value(state.text);
        const auto a = text_only.placement();
        const auto b = whole.placement();
        // Both are checked before use, since the comparisons below dereference them. A failure
        // here ends the whole test, not just this combination.
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        EXPECT_EQ(a->container, b->container);
        EXPECT_EQ(a->view, b->view);
        EXPECT_EQ(a->text, b->text);
        EXPECT_EQ(a->input, b->input);
        EXPECT_EQ(a->rows, b->rows);
        // Keeps the comparison meaningful: if the long text stopped wrapping, both pages would
        // still agree, at one row each.
        EXPECT_GE(b->rows, state.min_rows);
        EXPECT_EQ(a->painted_text, b->painted_text);
      }
    }
  }
}

// A scrolling page of block inputs of one to four rows, most of them out of view.
class LongPage {
 public:
  static constexpr size_t kInputs = 60;

  // The two variants get identical texts, so any difference between them comes from how the inputs
  // are built.
  explicit LongPage(bool whole) {
    st::init(cx_.app());
    kit::popup_menu::init(cx_.app());
    window_ = &cx_.open_window({400, 300}, [&](gui::Window& window, gui::App& app) {
      for (size_t i = 0; i < kInputs; ++i) {
        inputs_.push_back(app.new_entity<InputState>([&](gui::Context<InputState>& c) {
          InputState s = InputState::new_(window, c).block_mode(true).auto_grow(1, 1000);
          // Varies the length with i: 20, 57, 94, then 131 bytes for the first four. The remainder
          // keeps the extra below the text's length, and substr stops at its end when the sum goes
          // beyond it.
          s.set_value(kLongText.substr(0, 20 + (i * 37) % kLongText.size()), window, c);
          return s;
        }));
      }
      return gui::AnyView(app.new_entity<View>([&](gui::Context<View>&) {
        // The view tracks a copy of scroll_, while tests read and move the page through the
        // member, so this relies on copies of a handle sharing one state.
        return View{inputs_, scroll_, whole};
      }));
    });
    keys_.emplace(cx_, *window_);
    cx_.run_until_parked();
  }

  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& keys() { return *keys_; }
  gui::ScrollHandle& scroll() { return scroll_; }
  const InputState& state(size_t i) { return inputs_[i].read(app()); }
  void scroll_to(float y) {
    // The offset moves the content, not the view, so scrolling down is negative: y = 433.5 becomes
    // {0, -433.5}.
    scroll_.set_offset({0, -y});
    window_->refresh();
    cx_.run_until_parked();
  }
  void settle() { cx_.run_until_parked(); }
  // The painted bounds of each input, none for an input the frame did not draw.
  std::vector<std::optional<gui::Bounds>> painted() {
    const gui::test::SceneQuery scene(window_->scene());
    std::vector<std::optional<gui::Bounds>> out;
    // Inputs that were not drawn still get an entry, so index i here is always input i of the
    // page.
    for (const auto& input : inputs_) {
      const auto found = scene.find("input#" + std::to_string(input.entity_id()));
      out.push_back(found ? std::optional(found->bounds) : std::nullopt);
    }
    return out;
  }

 private:
  struct View {
    std::vector<gui::Entity<InputState>> inputs;
    gui::ScrollHandle scroll;
    bool whole;
    gui::AnyElement render(gui::Window&, gui::Context<View>&) {
      auto page = gui::div()
                      .id("page")
                      .size_full()
                      .flex_col()
                      .overflow_y_scroll()
                      .track_scroll(scroll)
                      .padding(12)
                      .gap(2);
      for (size_t i = 0; i < inputs.size(); ++i) {
        Input field = Input::new_(inputs[i]).appearance(false).bare_metrics();
        // The same zero-sized prefix as in Page forces the full build.
        if (whole) field = std::move(field).prefix(gui::div().absolute().size(0));
        // flex_shrink_0 keeps each block at its own height; if the blocks could shrink, the column
        // might squeeze them to fit instead of overflowing and scrolling.
        page.child(
            gui::div().id(gui::ElementId("block", i)).flex_shrink_0().child(std::move(field).into_element()));
      }
      return page;
    }
  };

  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::vector<gui::Entity<InputState>> inputs_;
  gui::ScrollHandle scroll_;
  std::optional<gui::test::TestInput> keys_;
};

// Inputs out of view must still take their right height without being drawn: one wrong height
// would change the content size and move every input below it.
TEST(TextOnlyInputLayout, ALongPageScrollsToTheSameExtentAndPlacesEveryInputAsWhenBuiltWhole) {
  LongPage text_only(false);
  LongPage whole(true);
  // Without this the test could pass on a page that hardly scrolls.
  ASSERT_GT(whole.scroll().content_size().height, 1000);  // far taller than the window
  EXPECT_EQ(text_only.scroll().content_size(), whole.scroll().content_size());
  EXPECT_EQ(text_only.scroll().max_offset(), whole.scroll().max_offset());
  // Takes in the top, a fractional offset and the very bottom, where errors in the heights above
  // would add up.
  for (const float y : {0.0f, 433.5f, 1000.0f, whole.scroll().max_offset().height}) {
    SCOPED_TRACE("scrolled " + std::to_string(y));
    text_only.scroll_to(y);
    whole.scroll_to(y);
    const auto a = text_only.painted();
    const auto b = whole.painted();
    // Compares the missing entries too, so both pages must draw the same set of inputs.
    EXPECT_EQ(a, b);
    // Only what the window shows is drawn.
    EXPECT_LT(std::count_if(a.begin(), a.end(), [](const auto& p) { return p.has_value(); }), 30);
    for (size_t i = 0; i < LongPage::kInputs; ++i) {
      // The state of an input that was not drawn is not compared.
      if (!a[i]) continue;
      EXPECT_EQ(text_only.state(i).mode().rows(), whole.state(i).mode().rows()) << i;
      EXPECT_EQ(text_only.state(i).last_bounds(), whole.state(i).last_bounds()) << i;
    }
  }
}

// Follows the last input of the page, which has not been drawn when it takes focus, through
// focusing, typing and being scrolled into view.
TEST(TextOnlyInputLayout, AnInputOutOfViewTakesTheFocusAndItsKeys) {
  LongPage page(false);
  const size_t far = LongPage::kInputs - 1;
  // The premise of the test: if the last input were already drawn, the steps below would prove
  // nothing about one out of view.
  ASSERT_FALSE(page.painted()[far]);
  // Focused through its handle, as tabbing or an owner would, not through the state.
  page.state(far).focus_handle().focus(page.window());
  page.settle();
  ASSERT_TRUE(page.state(far).focus_handle().is_focused(page.window()));
  const std::string before = page.state(far).value();
  // Selects the whole old text, so typing replaces it and the value ends up as exactly "novo".
  page.keys().keystroke("cmd-a");
  page.keys().type("novo");
  page.settle();
  EXPECT_EQ(page.state(far).value(), "novo");
  // Rules out a starting text that already equals the typed one.
  EXPECT_NE(before, "novo");

  // Scrolled back into view it shows the new text, and a press on another input moves the caret there.
  page.scroll_to(page.scroll().max_offset().height);
  const auto shown = page.painted();
  ASSERT_TRUE(shown[far]);
  // The neighbour just above, input 58, expected to be in view as well at the bottom of the page.
  size_t other = far - 1;
  ASSERT_TRUE(shown[other]);
  // The point lies 2 right of and 5 below the input's corner, in its first row and near the left
  // edge, so the caret is expected at offset 0.
  page.keys().click(shown[other]->origin + gui::Point{2, 5});
  page.settle();
  EXPECT_TRUE(page.state(other).focus_handle().is_focused(page.window()));
  EXPECT_EQ(page.state(other).cursor(), 0u);
}

}  // namespace
