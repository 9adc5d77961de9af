/*
 * Drives test windows with keystrokes, clicks and focus calls, and checks which handlers ran and
 * where the focus ended up. A keystroke is matched against the contexts around the focused
 * element, and the resulting action passes capture handlers on its way in and ordinary handlers on
 * its way out, then global ones. Keys that trigger no binding can arrive as text at the focused
 * element's input handler. Handlers append to a log that the tests compare with the expected
 * order. After a focus change the tests usually run the app until it is idle, except where keys
 * arriving before the next frame are the point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "tests/gui/support/test_view.h"

namespace {

using gui::AnyElement;
using gui::App;
using gui::Context;
using gui::FocusHandle;
using gui::KeyBinding;
using gui::Window;
using gui_test::ClosureView;

UNIT_ACTION(SelectAll, "keys::SelectAll");
UNIT_ACTION(MoveHome, "keys::MoveHome");
UNIT_ACTION(SelectDocument, "keys::SelectDocument");
UNIT_ACTION(Copy, "keys::Copy");
UNIT_ACTION(MoveUp, "keys::MoveUp");
UNIT_ACTION(EditorUp, "keys::EditorUp");
UNIT_ACTION(Enter, "keys::Enter");
UNIT_ACTION(Submit, "keys::Submit");
UNIT_ACTION(Quit, "keys::Quit");

// Only replace_text_in_range has an effect: it logs the typed text under the input's name. The
// queries return empty values, so a caller finds no selection, no marked text and no bounds.
class InputHandlerLog final : public gui::PlatformInputHandler {
 public:
  explicit InputHandlerLog(std::vector<std::string>& log, std::string name)
      : log_(log), name_(std::move(name)) {}
  std::optional<std::string> text_for_range(gui::Utf16Range, std::optional<gui::Utf16Range>&) override {
    return {};
  }
  std::optional<gui::Utf16Range> selected_text_range(bool) override { return {}; }
  std::optional<gui::Utf16Range> marked_text_range() override { return {}; }
  void unmark_text() override {}
  void replace_text_in_range(std::optional<gui::Utf16Range>, std::string_view text) override {
    log_.push_back(name_ + " typed " + std::string(text));
  }
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range>, std::string_view,
                                      std::optional<gui::Utf16Range>) override {}
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range) override { return {}; }
  std::optional<std::size_t> character_index_for_point(gui::Point) override { return {}; }

 private:
  // Refers to the test's own log, which must outlive the handler.
  std::vector<std::string>& log_;
  std::string name_;
};

// Velmora > BlockEditor > Input (two inputs, "a" and "b"), like the window around the editor.
class KeysTest : public ::testing::Test {
 protected:
  // Has to stay the first member: app refers into it and the focus handles are constructed from
  // app, in declaration order.
  gui::test::TestAppContext cx;
  App& app = cx.app();
  std::vector<std::string> log;
  FocusHandle a{app}, b{app}, editor{app};
  // This flag and the next are read when a handler runs, not when the view is built, so a test can
  // flip them between two key presses without a redraw.
  bool input_propagates_enter = false;
  bool editor_captures_copy = false;
  Window* window = nullptr;

  void SetUp() override {
    // MoveUp is bound here but no element handles it, which lets a test see the "up" key pass on
    // to the editor's binding.
    app.bind_keys({KeyBinding("cmd-a", SelectAll{}, "Input"), KeyBinding("ctrl-a", MoveHome{}, "Input"),
                   KeyBinding("cmd-c", Copy{}, "Input"), KeyBinding("up", MoveUp{}, "Input"),
                   KeyBinding("enter", Enter{}, "Input")});
    // Comes after the first batch so that at equal depth these win: in an input, cmd-a selects the
    // document. Quit has no context and so matches wherever the focus is.
    app.bind_keys({KeyBinding("cmd-a", SelectDocument{}, "BlockEditor > Input"),
                   KeyBinding("cmd-a", SelectDocument{}, "BlockEditor"),
                   KeyBinding("up", EditorUp{}, "BlockEditor"), KeyBinding("enter", Submit{}, "Velmora"),
                   KeyBinding("cmd-q", Quit{})});
    app.on_action<Quit>([this](const Quit&, App&) { log.push_back("global quit"); });
    // The view's callbacks capture the fixture through this and write to its log, so they depend
    // on the fixture staying alive while the window is in use.
    window = &gui_test::open(cx, {400, 400}, [this](Window&, Context<ClosureView>&) -> AnyElement {
      return gui::div()
          .key_context("Velmora")
          .size(400)
          .on_action<Submit>([this](const Submit&, Window&, App&) { log.push_back("velmora submit"); })
          .child(
              gui::div()
                  .key_context("BlockEditor")
                  .track_focus(editor)
                  .flex_col()
                  .size(300)
                  .capture_action<Copy>([this](const Copy&, Window&, App& app) {
                    // Logged before the flag is checked, so the entry appears whether or not the
                    // action is allowed to go on to the input.
                    log.push_back("editor captures copy");
                    if (editor_captures_copy) app.stop_propagation();
                  })
                  .on_action<SelectDocument>([this](const SelectDocument&, Window&, App&) {
                    log.push_back("editor select document");
                  })
                  .on_action<EditorUp>([this](const EditorUp&, Window&, App&) { log.push_back("editor up"); })
                  .on_action<Enter>([this](const Enter&, Window&, App&) { log.push_back("editor enter"); })
                  .child(input("a", a))
                  .child(input("b", b)));
    });
  }

  // Builds one input element. The handlers run long after this call returns, so they hold their
  // own copy of the name.
  AnyElement input(std::string name, const FocusHandle& focus) {
    return gui::div()
        .id(name)
        .key_context("Input")
        .track_focus(focus)
        .h(50)
        .on_action<SelectAll>(
            [this, name](const SelectAll&, Window&, App&) { log.push_back(name + " select all"); })
        .on_action<MoveHome>([this, name](const MoveHome&, Window&, App&) { log.push_back(name + " home"); })
        .on_action<Copy>([this, name](const Copy&, Window&, App&) { log.push_back(name + " copy"); })
        .on_action<Enter>([this, name](const Enter&, Window&, App& app) {
          log.push_back(name + " enter");
          // An action handler in the bubble phase ends the dispatch by default. This call lets the
          // action go on to the editor's Enter handler.
          if (input_propagates_enter) app.propagate();
        })
        .child(gui::canvas([](gui::Bounds, Window&, App&) { return 0; },
                           [this, name, focus](gui::Bounds, int&, Window& w, App&) {
                             // The handler is handed over while painting and tied to this focus
                             // handle, so typed text goes to whichever input has the focus. The
                             // zero returned by the first callback is just a placeholder for the
                             // canvas state.
                             w.handle_input(focus, std::make_shared<InputHandlerLog>(log, name));
                           }));
  }

  // Running until idle lets the window take up the new focus before a test sends keys.
  void focus(const FocusHandle& h) {
    h.focus(*window);
    cx.run_until_parked();
  }
  // Clears the log first and returns a copy, so each expectation sees only what its own keystroke
  // caused.
  std::vector<std::string> press(std::string_view keys) {
    log.clear();
    gui::test::TestInput(cx, *window).keystroke(keys);
    return log;
  }
};

using Log = std::vector<std::string>;

TEST_F(KeysTest, TheDeepestContextWinsAndEachContextGetsItsOwnBinding) {
  focus(a);
  EXPECT_EQ(press("cmd-a"), (Log{"editor select document"}));
  EXPECT_EQ(press("ctrl-a"), (Log{"a home"}));
  focus(editor);
  // The result equals the one for the focused input but comes from another binding: the path now
  // ends at BlockEditor, so the plain "BlockEditor" entry matches.
  EXPECT_EQ(press("cmd-a"), (Log{"editor select document"}));
  // MoveHome is bound only inside "Input", which is not on the path while the editor itself has
  // the focus.
  EXPECT_EQ(press("ctrl-a"), (Log{}));
}

TEST_F(KeysTest, CaptureRunsFirstAndContinuesUnlessStopped) {
  focus(b);
  // The editor is the outer element, yet it logs first, because capture handlers run before the
  // input's own handler. They also let the action continue unless they stop it, the reverse of the
  // bubble phase.
  EXPECT_EQ(press("cmd-c"), (Log{"editor captures copy", "b copy"}));
  editor_captures_copy = true;
  EXPECT_EQ(press("cmd-c"), (Log{"editor captures copy"}));
}

TEST_F(KeysTest, BubbleStopsUnlessTheHandlerPropagatesThenTheNextBindingGetsItsTurn) {
  focus(a);
  // The input's handler ends the dispatch, so neither the editor's Enter handler nor the Submit
  // binding on "Velmora" runs.
  EXPECT_EQ(press("enter"), (Log{"a enter"}));
  input_propagates_enter = true;
  // The editor also handles Enter in the bubble phase and stops it there.
  EXPECT_EQ(press("enter"), (Log{"a enter", "editor enter"}));
  // Without a handler for the deeper binding's action, the next binding runs.
  EXPECT_EQ(press("up"), (Log{"editor up"}));
}

TEST_F(KeysTest, UnhandledActionsReachGlobalHandlersAndTextReachesTheFocusedInput) {
  // Nothing has been focused yet in this test, and the context-free binding still reaches the
  // handler registered on the app.
  EXPECT_EQ(press("cmd-q"), (Log{"global quit"}));
  focus(b);
  EXPECT_EQ(press("x"), (Log{"b typed x"}));
  // Shift alone does not make a command: it changes the text that is typed to a capital letter.
  EXPECT_EQ(press("shift-x"), (Log{"b typed X"}));
  EXPECT_EQ(press("cmd-x"), (Log{}));  // a command, not text
  focus(editor);
  EXPECT_EQ(press("x"), (Log{}));  // the editor itself takes no text
}

TEST_F(KeysTest, ClickingFocusesTheInnermostFocusableAndFocusChangesReportOutThenIn) {
  // Declared before the subscriptions that write to it, so it is destroyed after them.
  std::vector<std::string> events;
  auto s1 = window->on_focus_in(a, [&](Window&, App&) { events.push_back("in a"); });
  auto s2 = window->on_focus_out(a, [&](Window&, App&) { events.push_back("out a"); });
  auto s3 = window->on_focus_in(b, [&](Window&, App&) { events.push_back("in b"); });
  auto s4 = window->on_focus_out(b, [&](Window&, App&) { events.push_back("out b"); });
  auto s5 = window->on_focus_in(editor, [&](Window&, App&) { events.push_back("in editor"); });
  std::vector<std::vector<gui::FocusId>> paths;
  auto s6 = window->on_focus_change(
      [&](const gui::FocusEvent& e, Window&, App&) { paths.push_back(e.current_focus_path); });
  gui::test::TestInput input(cx, *window);
  // The inputs are 50 high and stacked from the top, so a covers y from 0 to 50 and b from 50 to
  // 100. A click at y 10 hits a, and one at y 60 hits b.
  input.click({10, 10});  // input a
  EXPECT_TRUE(a.is_focused(*window));
  // contains_focused also holds for an element around the focused one, while is_focused holds only
  // for the focused element itself.
  EXPECT_TRUE(editor.contains_focused(*window));
  EXPECT_FALSE(editor.is_focused(*window));
  EXPECT_TRUE(a.within_focused(*window));
  input.click({10, 60});  // input b
  input.click(
      {10, 60});  // again: no change
                  // Listeners of one kind run in registration order; blur listeners run before the others.
  EXPECT_EQ(events, (std::vector<std::string>{"in a", "in editor", "out a", "in b"}));
  // Three clicks give two reports, because the last one lands on the input that already has the
  // focus. The editor likewise reports "in" just once, since moving from a to b never leaves it.
  ASSERT_EQ(paths.size(), 2u);
  // The path lists focusable elements from the outside in. The "Velmora" element tracks no focus
  // handle and so is absent.
  EXPECT_EQ(paths[1], (std::vector<gui::FocusId>{editor.id(), b.id()}));
  events.clear();
  window->blur();
  cx.run_until_parked();
  // The editor loses the focus inside it as well, but only a focus-in listener was registered for
  // it.
  EXPECT_EQ(events, (std::vector<std::string>{"out b"}));
  EXPECT_FALSE(editor.contains_focused(*window));
}

TEST_F(KeysTest, TabOrderFollowsTabIndexThenPaintingOrder) {
  gui::test::TestAppContext tcx;
  FocusHandle first(tcx.app()), second(tcx.app()), third(tcx.app()), skipped(tcx.app());
  // The fourth handle, skipped, is never made a tab stop, so the walk must pass over it although
  // it is drawn.
  first.tab_stop(true);
  second.tab_stop(true).tab_index(1);
  third.tab_stop(true);
  auto& w = gui_test::open(tcx, {100, 100}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div()
        .child(gui::div().track_focus(second))
        .child(gui::div().track_focus(first))
        .child(gui::div().track_focus(skipped))
        .child(gui::div().track_focus(third));
  });
  std::vector<gui::FocusId> order;
  // Drawn order is second, first, skipped, third. The stops without an index come before index 1,
  // which gives first, third, second, and the fourth step wraps round to first.
  for (int i = 0; i < 4; ++i) {
    w.focus_next();
    tcx.run_until_parked();
    order.push_back(*w.focused());
  }
  EXPECT_EQ(order, (std::vector<gui::FocusId>{first.id(), third.id(), second.id(), first.id()}));
  w.focus_prev();
  tcx.run_until_parked();
  // Going back from the first stop wraps to the last one, second.
  EXPECT_EQ(w.focused(), second.id());
}

UNIT_ACTION(Indent, "keys::Indent");

// Tab and shift-Tab walk the tab stops unless the focused element takes the key: a binding whose
// handler does not let it through, or a key listener that stops it.
TEST_F(KeysTest, TabMovesThroughThreeFieldsUnlessTheFocusedOneHandlesTab) {
  gui::test::TestAppContext tcx;
  FocusHandle name(tcx.app()), code(tcx.app()), note(tcx.app());
  for (FocusHandle* f : {&name, &code, &note}) f->tab_stop(true);
  bool code_indents = false;
  std::vector<std::string> handled;
  // Like a text input: tab is bound in "Field"; a single-line field lets it through.
  tcx.app().bind_keys({KeyBinding("tab", Indent{}, "Field")});
  // The id is captured by value because it is a parameter that is gone when the handler runs. The
  // flag and the list are captured by reference, so later changes to them are seen.
  auto field = [&](FocusHandle& focus, std::string id) {
    return gui::div().id(id).key_context("Field").track_focus(focus).h(20).on_action<Indent>(
        [&, id](const Indent&, Window&, App& app) {
          if (id == "code" && code_indents) {
            handled.push_back("indent " + id);
            return;  // handled: dispatch stops here
          }
          // The binding matches in each of the three fields. Letting the action through is what
          // leaves Tab free to move the focus.
          app.propagate();
        });
  };
  bool note_listens = false;
  auto& w = gui_test::open(tcx, {200, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    return gui::div()
        .child(field(name, "name"))
        .child(field(code, "code"))
        .child(field(note, "note").on_key_down([&](const gui::KeyDownEvent& e, Window&, App& app) {
          // While the flag is off the listener does nothing and Tab moves on as usual. Stopping
          // the event keeps it from becoming a focus move.
          if (note_listens && e.keystroke.key == "tab") {
            handled.push_back("note listener");
            app.stop_propagation();
          }
        }));
  });
  gui::test::TestInput input(tcx, w);
  name.focus(w);
  tcx.run_until_parked();

  struct Step {
    std::string keystroke;
    gui::FocusId focused;
  };
  // Starting at name, three tabs go forward and wrap from note back to name, then three shift-tabs
  // wrap the other way. The walk ends at name, which the modified-tab check below relies on.
  const Step walk[] = {{"tab", code.id()},       {"tab", note.id()},       {"tab", name.id()},
                       {"shift-tab", note.id()}, {"shift-tab", code.id()}, {"shift-tab", name.id()}};
  for (const Step& step : walk) {
    // A focus move counts as handling the key, so the result is true here, while the cmd-tab
    // further down returns false.
    EXPECT_TRUE(input.keystroke(step.keystroke));
    EXPECT_EQ(w.focused(), step.focused) << step.keystroke;
  }
  // Modified tabs are not focus moves.
  EXPECT_FALSE(input.keystroke("cmd-tab"));
  EXPECT_EQ(w.focused(), name.id());

  // A field that handles Tab keeps focus; so does one whose key listener stops it.
  code_indents = true;
  // The two fields keep Tab in different ways: code by an action handler that simply returns, note
  // by a key listener that must stop the event explicitly.
  note_listens = true;
  code.focus(w);
  tcx.run_until_parked();
  EXPECT_TRUE(input.keystroke("tab"));
  EXPECT_EQ(w.focused(), code.id());
  note.focus(w);
  tcx.run_until_parked();
  EXPECT_TRUE(input.keystroke("tab"));
  EXPECT_EQ(w.focused(), note.id());
  // Exactly two entries also shows that the earlier walk logged nothing, since both flags were off
  // then.
  EXPECT_EQ(handled, (std::vector<std::string>{"indent code", "note listener"}));
}

}  // namespace

// The focused element goes away (its sidebar hidden): the window's keys go to the nearest focusable
// element around it that is still drawn, not to the window's root alone, which would leave the
// bindings of everything in between unreachable.
TEST(KeysAfterTheFocusedElementGoes, TheNearestFocusableAroundItStillDrawnTakesTheKeys) {
  gui::test::TestAppContext tcx;
  App& app = tcx.app();
  app.bind_keys({KeyBinding("enter", Submit{}, "Velmora")});
  // The panel handle belongs to the "Velmora" element and tree to the one inside it, so panel is
  // the nearest focusable element left once the tree is gone.
  FocusHandle panel(app), tree(app);
  bool sidebar = true;
  std::vector<std::string> log;
  auto& w = gui_test::open(tcx, {200, 200}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto content = gui::div().key_context("Velmora").track_focus(panel).size(200).on_action<Submit>(
        [&](const Submit&, Window&, App&) { log.push_back("velmora submit"); });
    if (sidebar) content.child(gui::div().id("tree").key_context("Tree").track_focus(tree).h(20));
    // "Root" encloses the panel and tracks no focus. If keys went only there, the path would lack
    // "Velmora" and the Enter binding would not match.
    return gui::div().key_context("Root").size(200).child(std::move(content));
  });
  tree.focus(w);
  tcx.run_until_parked();
  const auto press = [&] {
    log.clear();
    gui::test::TestInput(tcx, w).keystroke("enter");
    return log;
  };
  EXPECT_EQ(press(), (std::vector<std::string>{"velmora submit"}));
  sidebar = false;
  // The sidebar flag is a plain local that the window does not watch, so a redraw has to be
  // requested. Otherwise the last frame would still contain the tree.
  w.refresh();
  tcx.run_until_parked();
  EXPECT_EQ(press(), (std::vector<std::string>{"velmora submit"}));
  EXPECT_TRUE(tree.is_focused(w)) << "the focus itself stays where it was put";
}

UNIT_ACTION(Split, "keys::Split");

// Enter in an input makes a new input and focuses it; keys pressed before the next frame draws it must
// still reach the new input's bindings and its text handler, not the root or the old input.
TEST(KeysBeforeTheNextFrame, AKeyReachesAnInputFocusedBeforeAnyFrameDrewIt) {
  gui::test::TestAppContext tcx;
  App& app = tcx.app();
  app.bind_keys({KeyBinding("enter", Split{}, "Editor > Input")});
  std::vector<FocusHandle> inputs{FocusHandle(app)};
  std::vector<std::string> log;
  auto& w = gui_test::open(tcx, {200, 400}, [&](Window&, Context<ClosureView>&) -> AnyElement {
    auto editor = gui::div().key_context("Editor").flex_col().size(200);
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string name = "input" + std::to_string(i);
      // A copy, not a reference into the vector: the split handler appends to inputs, which may
      // move its elements while this frame's callbacks still need their handle.
      const FocusHandle focus = inputs[i];
      editor.child(gui::div()
                       .id(name)
                       .key_context("Input")
                       .track_focus(focus)
                       .h(20)
                       .on_action<Split>([&, name](const Split&, Window& window, App&) {
                         log.push_back(name + " split");
                         // The new input exists only as a focus handle at this point. Its element,
                         // bindings and text handler appear when the view is next built from the
                         // longer list.
                         inputs.emplace_back(app);
                         inputs.back().focus(window);
                       })
                       .child(gui::canvas([](gui::Bounds, Window&, App&) { return 0; },
                                          [&log, name, focus](gui::Bounds, int&, Window& window, App&) {
                                            window.handle_input(focus,
                                                                std::make_shared<InputHandlerLog>(log, name));
                                          })));
    }
    return editor;
  });
  inputs[0].focus(w);
  tcx.run_until_parked();
  // Makes a bare key event for direct dispatch, so the test does not run the app until idle
  // between keys. The text is optional because Enter types none.
  auto key = [](std::string key, std::optional<std::string> text = std::nullopt) {
    gui::Keystroke k;
    k.key = std::move(key);
    k.key_char = std::move(text);
    return gui::PlatformInput(gui::KeyDownEvent{k, false});
  };
  // Three keys with no frame between them.
  EXPECT_TRUE(w.dispatch_event(key("enter")));
  // The name "input1" is given out only while the view is being built, so logging it requires the
  // window to build the new input before this key is delivered.
  EXPECT_TRUE(w.dispatch_event(key("enter")));
  EXPECT_TRUE(w.dispatch_event(key("x", "x")));
  // Each entry names the input that was focused last: the first Enter creates input1, the second
  // creates input2, and the letter is typed there.
  EXPECT_EQ(log, (Log{"input0 split", "input1 split", "input2 typed x"}));
}
