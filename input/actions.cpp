#include "input/actions.h"

#include <functional>

#include "input/state.h"

namespace input::state {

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
      return fail("input::Enter cannot be built from JSON");
    });

template <class A>
gui::KeyBinding bind(std::string_view keystroke, A action = A()) {
  return gui::KeyBinding(keystroke, std::move(action), kKeyContext);
}

using Effect = std::function<void(InputState&, gui::Window&, gui::Context<InputState>&)>;

// A bubble-phase handler that runs `effect` on the input while it exists; dispatch stops there unless
// the effect passes the action on.
template <class A>
gui::Div handle(gui::Div div, const gui::WeakEntity<InputState>& weak, Effect effect) {
  return std::move(div).on_action<A>(
      [weak, effect = std::move(effect)](const A&, gui::Window& window, gui::App& app) {
        weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) { effect(self, window, cx); });
      });
}

gui::Div handle_enter(gui::Div div, const gui::WeakEntity<InputState>& weak) {
  return std::move(div).on_action<Enter>([weak](const Enter& action, gui::Window& window, gui::App& app) {
    weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
      self.enter(action.secondary, window, cx);
    });
  });
}

void nothing(InputState&, gui::Window&, gui::Context<InputState>&) {}

}  // namespace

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

gui::Div attach_actions(gui::Div div, const gui::Entity<InputState>& state, gui::App& app) {
  const InputState& input = state.read(app);
  const auto weak = state.downgrade();
  // Chained setters return a reference to `div` itself: build a new value before assigning.
  gui::Div tracked = std::move(div).key_context(kKeyContext).track_focus(input.focus_handle());
  div = std::move(tracked);

  // always
  div = handle<Copy>(std::move(div), weak, [](auto& s, auto&, auto& cx) { s.copy(cx); });
  div = handle<SelectAll>(std::move(div), weak, [](auto& s, auto&, auto& cx) { s.select_all(cx); });
  div = handle<MoveLeft>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.left(w, cx); });
  div = handle<MoveRight>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.right(w, cx); });
  div = handle<SelectLeft>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.select_left(w, cx); });
  div = handle<SelectRight>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.select_right(w, cx); });
  div = handle<MoveHome>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.home(w, cx); });
  div = handle<MoveEnd>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.end(w, cx); });
  div = handle<MoveToStart>(std::move(div), weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(0, movement::ScrollDirection::None, w, cx);
  });
  div = handle<MoveToEnd>(std::move(div), weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(s.text().length(), movement::ScrollDirection::None, w, cx);
  });
  div = handle<MoveToPreviousWord>(std::move(div), weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(s.previous_start_of_word(), movement::ScrollDirection::None, w, cx);
  });
  div = handle<MoveToNextWord>(std::move(div), weak, [](auto& s, auto& w, auto& cx) {
    s.move_to(s.next_end_of_word(), movement::ScrollDirection::None, w, cx);
  });
  div = handle<SelectToStartOfLine>(std::move(div), weak,
                                    [](auto& s, auto& w, auto& cx) { s.select_to_start_of_line(w, cx); });
  div = handle<SelectToEndOfLine>(std::move(div), weak,
                                  [](auto& s, auto& w, auto& cx) { s.select_to_end_of_line(w, cx); });
  div = handle<SelectToPreviousWordStart>(std::move(div), weak, [](auto& s, auto& w, auto& cx) {
    s.select_to(s.previous_start_of_word(), w, cx);
  });
  div = handle<SelectToNextWordEnd>(
      std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.select_to(s.next_end_of_word(), w, cx); });
  div =
      handle<SelectToStart>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.select_to(0, w, cx); });
  div = handle<SelectToEnd>(std::move(div), weak,
                            [](auto& s, auto& w, auto& cx) { s.select_to(s.text().length(), w, cx); });
  div = handle<ShowCharacterPalette>(std::move(div), weak,
                                     [](auto&, auto& w, auto&) { w.show_character_palette(); });
  // No input here is searchable; the key is still consumed.
  div = handle<Search>(std::move(div), weak, nothing);

  if (!input.is_disabled()) {
    div = handle<Backspace>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.backspace(w, cx); });
    div = handle<Delete>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.delete_(w, cx); });
    div = handle<DeleteToBeginningOfLine>(
        std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.delete_to_beginning_of_line(w, cx); });
    div = handle<DeleteToEndOfLine>(std::move(div), weak,
                                    [](auto& s, auto& w, auto& cx) { s.delete_to_end_of_line(w, cx); });
    div = handle<DeleteToPreviousWordStart>(
        std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.delete_previous_word(w, cx); });
    div = handle<DeleteToNextWordEnd>(std::move(div), weak,
                                      [](auto& s, auto& w, auto& cx) { s.delete_next_word(w, cx); });
    div = handle_enter(std::move(div), weak);
    div = handle<Escape>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.escape(w, cx); });
    div = handle<IndentInline>(std::move(div), weak,
                               [](auto& s, auto& w, auto& cx) { s.indent_inline(w, cx); });
    div = handle<OutdentInline>(std::move(div), weak,
                                [](auto& s, auto& w, auto& cx) { s.outdent(false, w, cx); });
    div = handle<Indent>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.indent(true, w, cx); });
    div = handle<Outdent>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.outdent(true, w, cx); });
    div = handle<Undo>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.undo(w, cx); });
    div = handle<Redo>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.redo(w, cx); });
    div = handle<Cut>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.cut(w, cx); });
    div = handle<Paste>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.paste(w, cx); });
    div = handle<ToggleCodeActions>(std::move(div), weak, nothing);
  }

  if (input.mode().is_multi_line()) {
    div = handle<MoveUp>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.up(w, cx); });
    div = handle<MoveDown>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.down(w, cx); });
    div = handle<SelectUp>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.select_up(w, cx); });
    div = handle<SelectDown>(std::move(div), weak, [](auto& s, auto& w, auto& cx) { s.select_down(w, cx); });
    div = handle<MovePageUp>(std::move(div), weak,
                             [](auto& s, auto& w, auto& cx) { s.move_page(false, w, cx); });
    div = handle<MovePageDown>(std::move(div), weak,
                               [](auto& s, auto& w, auto& cx) { s.move_page(true, w, cx); });
    div = handle<GoToDefinition>(std::move(div), weak, nothing);
  }
  return div;
}

void paint_pointer_listeners(gui::Window& window, const gui::Hitbox& hitbox,
                             const gui::Entity<InputState>& state) {
  const auto weak = state.downgrade();
  window.on_mouse_event<gui::MouseDownEvent>([weak, hitbox](const gui::MouseDownEvent& event,
                                                            gui::DispatchPhase phase, gui::Window& window,
                                                            gui::App& app) {
    if (phase != gui::DispatchPhase::Bubble || !hitbox.is_hovered(window)) return;
    weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
      if (!self.focus_handle().is_focused(window)) window.focus(self.focus_handle());
      self.on_mouse_down(event, window, cx);
    });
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
          if (self.is_selecting() || self.pending_click_offset()) self.on_mouse_up(event, window, cx);
        });
      });
}

}  // namespace input::state
