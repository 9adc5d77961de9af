// The input element: its height and frame, the disabled option, the clear button, and which actions it
// keeps or lets through to its owner.
#include "input/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "input/state.h"
#include "kit/popup_menu.h"

namespace {

using input::Range;
using input::input::Input;
using input::state::InputState;
namespace st = input::state;

template <class A>
gui::Div record(gui::Div div, std::shared_ptr<std::vector<std::string>> log) {
  return std::move(div).on_action<A>(
      [log](const A& action, gui::Window&, gui::App&) { log->push_back(std::string(action.name())); });
}

// A headless 400 by 300 window whose owner view (key context "Owner", a column of auto height) holds one
// input element built by `configure`; the actions that reach the owner are recorded by name.
class ElementHarness {
 public:
  using BuildState = std::function<InputState(InputState)>;
  using Configure = std::function<Input(Input)>;

  explicit ElementHarness(Configure configure, BuildState build = {}) {
    st::init(app());
    kit::popup_menu::init(app());
    window_ = &cx_.open_window({400, 300}, [&](gui::Window& window, gui::App& app) {
      input_ = app.new_entity<InputState>([&](gui::Context<InputState>& c) {
        InputState state = InputState::new_(window, c);
        return build ? build(std::move(state)) : std::move(state);
      });
      owner_ = app.new_entity<Owner>([&](gui::Context<Owner>&) {
        return Owner{*input_, std::move(configure), actions_};
      });
      return gui::AnyView(*owner_);
    });
    keys_.emplace(cx_, *window_);
    cx_.run_until_parked();
  }

  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& keys() { return *keys_; }
  const InputState& state() { return input_->read(app()); }
  gui::test::SceneQuery scene() { return gui::test::SceneQuery(window_->scene()); }
  std::string element_id() { return "input#" + std::to_string(input_->entity_id()); }
  std::vector<std::string>& owner_actions() { return *actions_; }
  std::string clipboard() {
    const auto item = app().read_from_clipboard();
    const std::string* text = item ? item->find("text/plain") : nullptr;
    return text ? *text : "";
  }
  template <class F>
  decltype(auto) with(F&& fn) {
    return input_->update(app(),
                          [&](InputState& s, gui::Context<InputState>& c) { return fn(s, *window_, c); });
  }
  void settle() { cx_.run_until_parked(); }
  void set_value(std::string_view text) {
    with([&](auto& s, auto& w, auto& c) { s.set_value(text, w, c); });
    settle();
  }
  void focus() {
    with([](auto& s, auto& w, auto& c) { s.focus(w, c); });
    settle();
  }

 private:
  struct Owner {
    gui::Entity<InputState> input;
    Configure configure;
    std::shared_ptr<std::vector<std::string>> actions;
    gui::AnyElement render(gui::Window&, gui::Context<Owner>&) {
      auto owner = gui::div().key_context("Owner").flex_col().w(400);
      owner = record<st::MoveUp>(std::move(owner), actions);
      owner = record<st::MoveDown>(std::move(owner), actions);
      owner = record<st::MovePageUp>(std::move(owner), actions);
      owner = record<st::MovePageDown>(std::move(owner), actions);
      owner = record<st::SelectUp>(std::move(owner), actions);
      owner = record<st::SelectDown>(std::move(owner), actions);
      owner = record<st::Backspace>(std::move(owner), actions);
      owner = record<st::Cut>(std::move(owner), actions);
      owner = record<st::Paste>(std::move(owner), actions);
      owner = record<st::Undo>(std::move(owner), actions);
      owner = record<st::Enter>(std::move(owner), actions);
      return std::move(owner).child(configure(Input::new_(input)).into_element());
    }
  };

  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<InputState>> input_;
  std::optional<gui::Entity<Owner>> owner_;
  std::optional<gui::test::TestInput> keys_;
  std::shared_ptr<std::vector<std::string>> actions_ = std::make_shared<std::vector<std::string>>();
};

Input bare(Input input) {
  return std::move(input).appearance(false).bare_metrics();
}

TEST(InputElementTest, ABareSingleLineInputIsOneTextLineHighWithoutAFrame) {
  ElementHarness h(bare);
  h.set_value("hello");
  const auto painted = h.scene().find(h.element_id());
  ASSERT_TRUE(painted);
  // 1.25 rem of the window's 16 px rem, whatever the font size.
  EXPECT_FLOAT_EQ(painted->bounds.size.height, 20);
  EXPECT_FLOAT_EQ(painted->bounds.size.width, 400);
  EXPECT_TRUE(h.scene().quads_of(h.element_id()).empty());  // no border, no background, no caret
  EXPECT_EQ(h.scene().text_of(h.element_id()), "hello");

  // The owner's own line height and padding win over the element's.
  ElementHarness framed([](Input input) {
    Input out = bare(std::move(input));
    out.style().line_height(30).padding_x(5);
    return out;
  });
  framed.set_value("hello");
  const auto own = framed.scene().find(framed.element_id());
  ASSERT_TRUE(own);
  EXPECT_FLOAT_EQ(own->bounds.size.height, 30);
  const auto text = framed.scene().find("input-state");
  ASSERT_TRUE(text);
  EXPECT_FLOAT_EQ(text->bounds.left(), 5);

  // With its own appearance the element draws a frame and takes the size's height.
  ElementHarness appearance([](Input input) { return input; });
  const auto frame = appearance.scene().quads_of(appearance.element_id());
  ASSERT_FALSE(frame.empty());
  EXPECT_GT(frame.front().border_widths.top, 0);
  EXPECT_FLOAT_EQ(appearance.scene().find(appearance.element_id())->bounds.size.height, 32);
}

TEST(InputElementTest, ADisabledInputMovesSelectsAndCopiesButLetsEditingThrough) {
  ElementHarness h([](Input input) { return bare(std::move(input)).disabled(true); });
  h.set_value("hello");  // an owner's setter still replaces the text
  h.focus();
  EXPECT_TRUE(h.state().is_disabled());

  h.keys().type("x");
  EXPECT_EQ(h.state().value(), "hello");  // typing is refused
  for (const char* key : {"backspace", "cmd-x", "cmd-v", "cmd-z", "enter"}) h.keys().keystroke(key);
  EXPECT_EQ(h.owner_actions(), (std::vector<std::string>{"input::Backspace", "input::Cut", "input::Paste",
                                                         "input::Undo", "input::Enter"}));
  EXPECT_EQ(h.state().value(), "hello");

  h.keys().keystroke("left");
  h.keys().keystroke("left");
  EXPECT_EQ(h.state().cursor(), 3u);
  h.keys().keystroke("shift-left");
  EXPECT_EQ(h.state().selection_range(), (Range{2, 3}));
  h.keys().keystroke("cmd-a");
  h.keys().keystroke("cmd-c");
  EXPECT_EQ(h.clipboard(), "hello");

  // Re-enabled by its element, the same input edits again.
  ElementHarness enabled(bare);
  enabled.set_value("hello");
  enabled.focus();
  enabled.keys().keystroke("backspace");
  EXPECT_EQ(enabled.state().value(), "hell");
  EXPECT_TRUE(enabled.owner_actions().empty());
}

TEST(InputElementTest, TheClearButtonShowsForNonEmptySingleLineFieldsAndEmptiesThem) {
  ElementHarness h([](Input input) { return bare(std::move(input)).cleanable(true); });
  EXPECT_FALSE(h.scene().find("clear-button"));  // empty: nothing to clear
  h.set_value("hello world");
  h.focus();
  const auto button = h.scene().find("clear-button");
  ASSERT_TRUE(button);
  ASSERT_TRUE(h.scene().find("suffix"));
  EXPECT_GT(button->bounds.left(), 300);  // after the text, at the right end

  h.keys().click(button->bounds.center());
  h.settle();
  EXPECT_EQ(h.state().value(), "");
  EXPECT_EQ(h.state().selection_range(), (Range{0, 0}));
  EXPECT_TRUE(h.state().focus_handle().is_focused(h.window()));
  EXPECT_FALSE(h.scene().find("clear-button"));
  EXPECT_FALSE(h.scene().find("suffix"));

  // A multi-line input never shows one.
  ElementHarness multi([](Input input) { return bare(std::move(input)).cleanable(true); },
                       [](InputState s) { return std::move(s).auto_grow(1, 10); });
  multi.set_value("hello");
  EXPECT_FALSE(multi.scene().find("clear-button"));
}

TEST(InputElementTest, VerticalActionsPassThroughASingleLineInputToItsOwner) {
  const std::vector<std::string> keys = {"up", "down", "pageup", "pagedown", "shift-up", "shift-down"};
  ElementHarness single(bare);
  single.set_value("one");
  single.focus();
  for (const auto& key : keys) single.keys().keystroke(key);
  EXPECT_EQ(single.owner_actions(),
            (std::vector<std::string>{"input::MoveUp", "input::MoveDown", "input::MovePageUp",
                                      "input::MovePageDown", "ui::SelectUp", "ui::SelectDown"}));

  ElementHarness multi(bare, [](InputState s) { return std::move(s).auto_grow(1, 10); });
  multi.set_value("one\ntwo\nthree");
  multi.focus();
  for (const auto& key : keys) multi.keys().keystroke(key);
  EXPECT_TRUE(multi.owner_actions().empty());
  multi.with([](auto& s, auto&, auto& c) { s.set_byte_selection(4, 4, c); });
  multi.settle();
  multi.keys().keystroke("right");  // a caret move remembers its column
  multi.keys().keystroke("up");
  EXPECT_EQ(multi.state().cursor(), 1u);  // one row up at the same column
}

TEST(InputElementTest, TypingAndClickingGoThroughTheElement) {
  ElementHarness h(bare);
  h.keys().click({5, 10});  // a press on the text focuses the input
  EXPECT_TRUE(h.state().focus_handle().is_focused(h.window()));
  h.keys().type("abc");
  EXPECT_EQ(h.state().value(), "abc");
  EXPECT_EQ(h.state().cursor(), 3u);
}

TEST(InputElementTest, TheWheelAnywhereOverTheContainerScrollsAMultiLineInput) {
  // Three rows shown of ten, inside 20 px of the container's own padding on either side.
  const auto configure = [](Input input) {
    Input out = bare(std::move(input)).height(gui::px(60));
    out.style().padding_x(20);
    return out;
  };
  const auto ten_rows = [](InputState s) { return std::move(s).multi_line(3); };
  const std::string text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";

  ElementHarness over_text(configure, ten_rows);
  over_text.set_value(text);
  over_text.keys().scroll({200, 30}, {0, -40});
  EXPECT_LT(over_text.state().scroll_handle().offset().y, 0);

  // The padding belongs to the container, not to the text: the wheel still reaches the input there.
  ElementHarness over_padding(configure, ten_rows);
  over_padding.set_value(text);
  over_padding.keys().scroll({5, 30}, {0, -40});
  EXPECT_LT(over_padding.state().scroll_handle().offset().y, 0);

  // Below the input the wheel is not the input's.
  ElementHarness below(configure, ten_rows);
  below.set_value(text);
  below.keys().scroll({200, 90}, {0, -40});
  EXPECT_EQ(below.state().scroll_handle().offset().y, 0);
}

TEST(InputElementTest, AKeyRightAfterTheClickThatFocusedTheInputReachesIt) {
  ElementHarness h(bare);
  h.set_value("abc");
  ASSERT_FALSE(h.state().focus_handle().is_focused(h.window()));
  // Press, release and key with no frame drawn between them: the last frame drew the input unfocused,
  // and its bindings and handlers must already be there for the key.
  const gui::Point end{390, 10};
  h.window().dispatch_event(gui::MouseMoveEvent{end, std::nullopt, {}});
  h.window().dispatch_event(gui::MouseDownEvent{gui::MouseButton::Left, end, {}, 1, false});
  h.window().dispatch_event(gui::MouseUpEvent{gui::MouseButton::Left, end, {}, 1});
  ASSERT_TRUE(h.state().focus_handle().is_focused(h.window()));
  EXPECT_EQ(h.state().cursor(), 3u);  // the caret went where the click was
  const auto backspace = gui::Keystroke::parse("backspace");
  ASSERT_TRUE(backspace);
  h.window().dispatch_event(gui::KeyDownEvent{*backspace, false});
  EXPECT_EQ(h.state().value(), "ab");
  EXPECT_TRUE(h.owner_actions().empty());
}

TEST(InputElementTest, TheStateViewSitsUnderTheInputAndClipsItsTextAtTheSides) {
  ElementHarness h(bare);
  h.set_value(std::string(200, 'w'));  // far wider than the 400 px window
  // The state's view is drawn under the input's id and the state's own.
  const std::string entity = h.element_id().substr(std::string("input#").size());
  const auto view = h.scene().find(h.element_id() + "/#" + entity + "/input-state");
  ASSERT_TRUE(view);
  EXPECT_FLOAT_EQ(view->bounds.size.width, 400);
  const auto& primitives = h.window().scene().primitives();
  ASSERT_LT(view->first + 1, view->last);
  const auto* clip = std::get_if<gui::PushClip>(&primitives[view->first]);
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->bounds.left(), view->bounds.left());
  EXPECT_FLOAT_EQ(clip->bounds.right(), view->bounds.right());
  EXPECT_LT(clip->bounds.top(), view->bounds.top());  // open above and below
  EXPECT_GT(clip->bounds.bottom(), view->bounds.bottom());
  EXPECT_TRUE(std::holds_alternative<gui::PopClip>(primitives[view->last - 1]));
  EXPECT_EQ(h.scene().text_of(h.element_id()), std::string(200, 'w'));
}

}  // namespace
