/*
 * Turns keystrokes and pointer events into calls on InputState. Keyboard input takes two steps:
 * init gives the app bindings that turn a keystroke into an action, and attach_actions gives the
 * input's element a table of handlers, looked up by action type, that carry the action into the
 * input. A binding therefore has an effect here only if the current table holds a handler for its
 * action. The table depends on whether the input is disabled and multi-line, and is cached on the
 * input until either changes. Pointer events bypass actions and get their own listeners during
 * paint.
 */
#include "input/actions.h"

#include <functional>

#include "input/state.h"

namespace input::state {

// The cast yields null for another action type, so the result is false there instead of an error.
// Two Enters match only if their flags agree: Enter(true) differs from Enter(false).
bool Enter::equals(const gui::Action& other) const {
  const auto* enter = dynamic_cast<const Enter*>(&other);
  return enter && enter->secondary == secondary;
}

GUI_REGISTER_ACTION(Backspace);
GUI_REGISTER_ACTION(Delete);
GUI_REGISTER_ACTION(DeleteToBeginningOfLine);
GUI_REGISTER_ACTION(DeleteToEndOfLine);
GUI_REGISTER_ACTION(DeleteToPreviousWordStart);
GUI_REGISTER_ACTION(DeleteToNextWordEnd);
GUI_REGISTER_ACTION(Escape);
GUI_REGISTER_ACTION(IndentInline);
GUI_REGISTER_ACTION(OutdentInline);
GUI_REGISTER_ACTION(Indent);
GUI_REGISTER_ACTION(Outdent);
GUI_REGISTER_ACTION(Undo);
GUI_REGISTER_ACTION(Redo);
GUI_REGISTER_ACTION(Cut);
GUI_REGISTER_ACTION(Paste);
GUI_REGISTER_ACTION(ToggleCodeActions);
GUI_REGISTER_ACTION(Copy);
GUI_REGISTER_ACTION(SelectAll);
GUI_REGISTER_ACTION(MoveLeft);
GUI_REGISTER_ACTION(MoveRight);
GUI_REGISTER_ACTION(MoveHome);
GUI_REGISTER_ACTION(MoveEnd);
GUI_REGISTER_ACTION(MoveToStart);
GUI_REGISTER_ACTION(MoveToEnd);
GUI_REGISTER_ACTION(MoveToPreviousWord);
GUI_REGISTER_ACTION(MoveToNextWord);
GUI_REGISTER_ACTION(SelectToStartOfLine);
GUI_REGISTER_ACTION(SelectToEndOfLine);
GUI_REGISTER_ACTION(SelectToPreviousWordStart);
GUI_REGISTER_ACTION(SelectToNextWordEnd);
GUI_REGISTER_ACTION(SelectToStart);
GUI_REGISTER_ACTION(SelectToEnd);
GUI_REGISTER_ACTION(ShowCharacterPalette);
GUI_REGISTER_ACTION(Search);
GUI_REGISTER_ACTION(MoveUp);
GUI_REGISTER_ACTION(MoveDown);
GUI_REGISTER_ACTION(MovePageUp);
GUI_REGISTER_ACTION(MovePageDown);
GUI_REGISTER_ACTION(GoToDefinition);
GUI_REGISTER_ACTION(MoveToStartOfLine);
GUI_REGISTER_ACTION(MoveToEndOfLine);
GUI_REGISTER_ACTION(SelectLeft);
GUI_REGISTER_ACTION(SelectRight);
GUI_REGISTER_ACTION(SelectUp);
GUI_REGISTER_ACTION(SelectDown);

namespace {

// Enter carries a field that a key map cannot name.
const gui::RegisterAction<Enter> register_enter(
    [](const nlohmann::ordered_json&) -> Result<std::unique_ptr<gui::Action>> {
      // Failing here makes a request by name report an error instead of silently producing an
      // Enter with `secondary` false. The default bindings construct their Enter values directly
      // and never come through this builder.
      return fail("input::Enter cannot be built from JSON");
    });

// Unit actions are named by template argument and default-constructed; Enter is passed as a value,
// from which A is deduced. Going through here gives every default binding the same key context,
// the one attach_actions declares on the element.
template <class A>
gui::KeyBinding bind(std::string_view keystroke, A action = A()) {
  return gui::KeyBinding(keystroke, std::move(action), kKeyContext);
}

using Effect = std::function<void(InputState&, gui::Window&, gui::Context<InputState>&)>;

// A bubble-phase handler that runs `effect` on the input while it exists; dispatch stops there unless
// the effect passes the action on.
template <class A>
void handle(gui::ActionTable& table, const gui::WeakEntity<InputState>& weak, Effect effect) {
  // The entry is keyed by the exact type A. The action object itself is ignored, which suits unit
  // actions because they hold no data; an action with fields needs a handler of its own, as Enter
  // has.
  table.push_back(
      {std::type_index(typeid(A)), gui::DispatchPhase::Bubble,
       [weak, effect = std::move(effect)](const gui::Action&, gui::Window& window, gui::App& app) {
         // The inner lambda captures `effect`, `window` and the rest by reference, so it must run
         // within this call and never be stored.
         weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) { effect(self, window, cx); });
       }});
}

void handle_enter(gui::ActionTable& table, const gui::WeakEntity<InputState>& weak) {
  // Written out instead of using handle() because an Effect does not receive the action, and the
  // `secondary` flag has to reach the input.
  table.push_back({std::type_index(typeid(Enter)), gui::DispatchPhase::Bubble,
                   [weak](const gui::Action& action, gui::Window& window, gui::App& app) {
                     weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
                       // The unchecked cast relies on this entry being keyed by typeid(Enter):
                       // registering the same lambda under another type would make it invalid.
                       self.enter(static_cast<const Enter&>(action).secondary, window, cx);
                     });
                   }});
}

// An effect for actions that are taken but change nothing. Leaving the entry out would be
// different, since the input would then not handle the action at all.
void nothing(InputState&, gui::Window&, gui::Context<InputState>&) {}

// Declared ahead because attach_actions calls it before its definition; both unnamed namespace
// blocks in this file are the same namespace.
std::shared_ptr<const gui::ActionTable> build_action_table(const gui::Entity<InputState>& state,
                                                           bool disabled, bool multi_line);

}  // namespace

// One list covers every form of input, so a binding may yield an action the current form does not
// handle: "up" gives MoveUp even in a single-line input, whose table has no entry for it. Several
// keystrokes may share an action, as "home", "ctrl-a" and "cmd-left" do. Adding or removing a line
// also means updating kBindingCount.
std::vector<gui::KeyBinding> default_bindings() {
  return {
      // editing
      bind<Backspace>("backspace"),
      bind<Delete>("delete"),
      bind<DeleteToBeginningOfLine>("cmd-backspace"),
      bind<DeleteToEndOfLine>("cmd-delete"),
      bind<DeleteToPreviousWordStart>("alt-backspace"),
      bind<DeleteToNextWordEnd>("alt-delete"),
      bind("enter", Enter(false)),
      bind("shift-enter", Enter(true)),
      bind("secondary-enter", Enter(true)),
      bind<Escape>("escape"),
      bind<IndentInline>("tab"),
      bind<OutdentInline>("shift-tab"),
      bind<Indent>("cmd-]"),
      bind<Outdent>("cmd-["),
      bind<Undo>("cmd-z"),
      bind<Redo>("cmd-shift-z"),
      bind<Cut>("cmd-x"),
      bind<Paste>("cmd-v"),
      bind<ToggleCodeActions>("cmd-."),
      // always
      bind<Copy>("cmd-c"),
      bind<SelectAll>("cmd-a"),
      bind<MoveLeft>("left"),
      bind<MoveRight>("right"),
      bind<SelectLeft>("shift-left"),
      bind<SelectRight>("shift-right"),
      bind<MoveHome>("home"),
      bind<MoveHome>("ctrl-a"),
      bind<MoveHome>("cmd-left"),
      bind<MoveEnd>("end"),
      bind<MoveEnd>("ctrl-e"),
      bind<MoveEnd>("cmd-right"),
      bind<MoveToStart>("cmd-up"),
      bind<MoveToEnd>("cmd-down"),
      bind<MoveToPreviousWord>("alt-left"),
      bind<MoveToNextWord>("alt-right"),
      bind<SelectToStartOfLine>("shift-home"),
      bind<SelectToStartOfLine>("ctrl-shift-a"),
      bind<SelectToStartOfLine>("shift-cmd-left"),
      bind<SelectToEndOfLine>("shift-end"),
      bind<SelectToEndOfLine>("ctrl-shift-e"),
      bind<SelectToEndOfLine>("shift-cmd-right"),
      bind<SelectToPreviousWordStart>("alt-shift-left"),
      bind<SelectToNextWordEnd>("alt-shift-right"),
      bind<SelectToStart>("cmd-shift-up"),
      bind<SelectToEnd>("cmd-shift-down"),
      bind<ShowCharacterPalette>("ctrl-cmd-space"),
      bind<Search>("cmd-f"),
      // vertical
      bind<MoveUp>("up"),
      bind<MoveDown>("down"),
      bind<SelectUp>("shift-up"),
      bind<SelectDown>("shift-down"),
      bind<MovePageUp>("pageup"),
      bind<MovePageDown>("pagedown"),
  };
}

void init(gui::App& app) {
  app.bind_keys(default_bindings());
}

gui::Div&& attach_actions(gui::Div&& div, const gui::Entity<InputState>& state, gui::App& app) {
  const InputState& input = state.read(app);
  // The handlers reach the input through a weak handle only, so one table serves every frame while
  // the input keeps the form that chose its handlers.
  auto& cache = input.action_table_cache();
  const bool disabled = input.is_disabled(), multi_line = input.mode().is_multi_line();
  // Rebuilds on first use, when the table is still null, and whenever either flag differs from the
  // one stored with it. Disabling an enabled input, for example, replaces the table on the next
  // call, which drops its editing handlers. Any new condition that selects handlers must be stored
  // and compared here too, or a stale table would stay in use.
  if (!cache.table || cache.disabled != disabled || cache.multi_line != multi_line) {
    cache = {build_action_table(state, disabled, multi_line), disabled, multi_line};
  }
  // The result is an rvalue reference, not a new element, so the caller's div must outlive its
  // use.
  return std::move(div).key_context(kKeyContext).track_focus(input.focus_handle()).actions(cache.table);
}

namespace {

// Collects the handlers for one combination of flags. The two conditions are independent: the 20
// common entries are joined by 17 for editing and 7 for vertical movement, so a disabled
// multi-line input gets 27 and an enabled single-line one 37.
std::shared_ptr<const gui::ActionTable> build_action_table(const gui::Entity<InputState>& state,
                                                           bool disabled, bool multi_line) {
  // The table is cached on the input, so a strong handle in its handlers would let the input keep
  // itself alive.
  const auto weak = state.downgrade();
  auto owned = std::make_shared<gui::ActionTable>();
  gui::ActionTable& table = *owned;

  // always
  handle<Copy>(table, weak, [](auto& s, auto&, auto& cx) { s.copy(cx); });
  handle<SelectAll>(table, weak, [](auto& s, auto&, auto& cx) { s.select_all(cx); });
  handle<MoveLeft>(table, weak, [](auto& s, auto& w, auto& cx) { s.left(w, cx); });
  handle<MoveRight>(table, weak, [](auto& s, auto& w, auto& cx) { s.right(w, cx); });
  handle<SelectLeft>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_left(w, cx); });
  handle<SelectRight>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_right(w, cx); });
  handle<MoveHome>(table, weak, [](auto& s, auto& w, auto& cx) { s.home(w, cx); });
  handle<MoveEnd>(table, weak, [](auto& s, auto& w, auto& cx) { s.end(w, cx); });
  handle<MoveToStart>(
      table, weak, [](auto& s, auto& w, auto& cx) { s.move_to(0, movement::ScrollDirection::None, w, cx); });
  // The length is read when the action runs, not when the table is built; a cached table would
  // otherwise keep jumping to an old end of the text.
  handle<MoveToEnd>(table, weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(s.text().length(), movement::ScrollDirection::None, w, cx);
  });
  handle<MoveToPreviousWord>(table, weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(s.previous_start_of_word(), movement::ScrollDirection::None, w, cx);
  });
  handle<MoveToNextWord>(table, weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(s.next_end_of_word(), movement::ScrollDirection::None, w, cx);
  });
  handle<SelectToStartOfLine>(table, weak,
                              [](auto& s, auto& w, auto& cx) { s.select_to_start_of_line(w, cx); });
  handle<SelectToEndOfLine>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_to_end_of_line(w, cx); });
  // Uses the same word boundary as MoveToPreviousWord, so moving and selecting by word stop at the
  // same offset.
  handle<SelectToPreviousWordStart>(
      table, weak, [](auto& s, auto& w, auto& cx) { s.select_to(s.previous_start_of_word(), w, cx); });
  handle<SelectToNextWordEnd>(table, weak,
                              [](auto& s, auto& w, auto& cx) { s.select_to(s.next_end_of_word(), w, cx); });
  handle<SelectToStart>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_to(0, w, cx); });
  handle<SelectToEnd>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_to(s.text().length(), w, cx); });
  handle<ShowCharacterPalette>(table, weak, [](auto&, auto& w, auto&) { w.show_character_palette(); });
  // No input here is searchable; the key is still consumed.
  handle<Search>(table, weak, nothing);

  // Everything that alters the text belongs in this block; that is why Cut is here while Copy
  // stays available to a disabled input.
  if (!disabled) {
    handle<Backspace>(table, weak, [](auto& s, auto& w, auto& cx) { s.backspace(w, cx); });
    handle<Delete>(table, weak, [](auto& s, auto& w, auto& cx) { s.delete_(w, cx); });
    handle<DeleteToBeginningOfLine>(table, weak,
                                    [](auto& s, auto& w, auto& cx) { s.delete_to_beginning_of_line(w, cx); });
    handle<DeleteToEndOfLine>(table, weak,
                              [](auto& s, auto& w, auto& cx) { s.delete_to_end_of_line(w, cx); });
    handle<DeleteToPreviousWordStart>(table, weak,
                                      [](auto& s, auto& w, auto& cx) { s.delete_previous_word(w, cx); });
    handle<DeleteToNextWordEnd>(table, weak, [](auto& s, auto& w, auto& cx) { s.delete_next_word(w, cx); });
    handle_enter(table, weak);
    handle<Escape>(table, weak, [](auto& s, auto& w, auto& cx) { s.escape(w, cx); });
    handle<IndentInline>(table, weak, [](auto& s, auto& w, auto& cx) { s.indent_inline(w, cx); });
    // Both outdent actions share one method and differ only in this flag, whereas the inline
    // indent has a method of its own.
    handle<OutdentInline>(table, weak, [](auto& s, auto& w, auto& cx) { s.outdent(false, w, cx); });
    handle<Indent>(table, weak, [](auto& s, auto& w, auto& cx) { s.indent(true, w, cx); });
    handle<Outdent>(table, weak, [](auto& s, auto& w, auto& cx) { s.outdent(true, w, cx); });
    handle<Undo>(table, weak, [](auto& s, auto& w, auto& cx) { s.undo(w, cx); });
    handle<Redo>(table, weak, [](auto& s, auto& w, auto& cx) { s.redo(w, cx); });
    handle<Cut>(table, weak, [](auto& s, auto& w, auto& cx) { s.cut(w, cx); });
    handle<Paste>(table, weak, [](auto& s, auto& w, auto& cx) { s.paste(w, cx); });
    handle<ToggleCodeActions>(table, weak, nothing);
  }

  // Not tied to `disabled`, so a disabled multi-line input can still be navigated and selected
  // from the keyboard.
  if (multi_line) {
    handle<MoveUp>(table, weak, [](auto& s, auto& w, auto& cx) { s.up(w, cx); });
    handle<MoveDown>(table, weak, [](auto& s, auto& w, auto& cx) { s.down(w, cx); });
    handle<SelectUp>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_up(w, cx); });
    handle<SelectDown>(table, weak, [](auto& s, auto& w, auto& cx) { s.select_down(w, cx); });
    handle<MovePageUp>(table, weak, [](auto& s, auto& w, auto& cx) { s.move_page(false, w, cx); });
    handle<MovePageDown>(table, weak, [](auto& s, auto& w, auto& cx) { s.move_page(true, w, cx); });
    handle<GoToDefinition>(table, weak, nothing);
  }
  return owned;
}

}  // namespace

// The listeners run after this function has returned, so they capture the weak handle and the
// hitbox by value.
void paint_pointer_listeners(gui::Window& window, const gui::Hitbox& hitbox,
                             const gui::Entity<InputState>& state) {
  const auto weak = state.downgrade();
  window.on_mouse_event<gui::MouseDownEvent>([weak, hitbox](const gui::MouseDownEvent& event,
                                                            gui::DispatchPhase phase, gui::Window& window,
                                                            gui::App& app) {
    // The listener hears presses across the window, so those outside the hitbox must leave here,
    // before focus or propagation is touched.
    if (phase != gui::DispatchPhase::Bubble || !hitbox.is_hovered(window)) return;
    weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
      // Focus is settled before the press is handled, so on_mouse_down already runs on a focused
      // input.
      if (!self.focus_handle().is_focused(window)) window.focus(self.focus_handle());
      self.on_mouse_down(event, window, cx);
    });
    // Reached for every press over the hitbox, even if the input no longer exists and the update
    // did nothing.
    app.stop_propagation();
  });
  window.on_mouse_event<gui::MouseMoveEvent>([weak, hitbox](const gui::MouseMoveEvent& event,
                                                            gui::DispatchPhase phase, gui::Window& window,
                                                            gui::App& app) {
    if (phase != gui::DispatchPhase::Bubble) return;
    weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
      // A selection drag is followed by the text element's window-level listener, wherever it goes.
      if (event.dragging() && self.is_selecting()) return;
      if (hitbox.is_hovered(window)) self.on_mouse_move(event, window, cx);
    });
  });
  window.on_mouse_event<gui::MouseUpEvent>(
      [weak](const gui::MouseUpEvent& event, gui::DispatchPhase phase, gui::Window& window, gui::App& app) {
        if (phase != gui::DispatchPhase::Bubble) return;
        weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
          // Releases arrive from the whole window, so one that ends neither a selection nor a
          // pending click of this input is ignored.
          if (self.is_selecting() || self.pending_click_offset()) self.on_mouse_up(event, window, cx);
        });
      });
}

}  // namespace input::state
