#pragma once

#include <memory>
#include <string_view>

#include "gui/action.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/window.h"

// The keyboard vocabulary of the text input: its action types, the default bindings of the key context
// "Input", and the handlers an input's element attaches (always; editing while enabled; vertical while
// multi-line).
namespace input::state {

class InputState;

// The key context every input declares.
inline constexpr std::string_view kKeyContext = "Input";

#define INPUT_UNIT_ACTION(Type, Name)              \
  struct Type : gui::UnitAction<Type> {            \
    static constexpr std::string_view NAME = Name; \
  }

INPUT_UNIT_ACTION(Backspace, "input::Backspace");
INPUT_UNIT_ACTION(Delete, "input::Delete");
INPUT_UNIT_ACTION(DeleteToBeginningOfLine, "input::DeleteToBeginningOfLine");
INPUT_UNIT_ACTION(DeleteToEndOfLine, "input::DeleteToEndOfLine");
INPUT_UNIT_ACTION(DeleteToPreviousWordStart, "input::DeleteToPreviousWordStart");
INPUT_UNIT_ACTION(DeleteToNextWordEnd, "input::DeleteToNextWordEnd");
INPUT_UNIT_ACTION(Escape, "input::Escape");
INPUT_UNIT_ACTION(IndentInline, "input::IndentInline");
INPUT_UNIT_ACTION(OutdentInline, "input::OutdentInline");
INPUT_UNIT_ACTION(Indent, "input::Indent");
INPUT_UNIT_ACTION(Outdent, "input::Outdent");
INPUT_UNIT_ACTION(Undo, "input::Undo");
INPUT_UNIT_ACTION(Redo, "input::Redo");
INPUT_UNIT_ACTION(Cut, "input::Cut");
INPUT_UNIT_ACTION(Paste, "input::Paste");
INPUT_UNIT_ACTION(ToggleCodeActions, "input::ToggleCodeActions");
INPUT_UNIT_ACTION(Copy, "input::Copy");
INPUT_UNIT_ACTION(SelectAll, "input::SelectAll");
INPUT_UNIT_ACTION(MoveLeft, "input::MoveLeft");
INPUT_UNIT_ACTION(MoveRight, "input::MoveRight");
INPUT_UNIT_ACTION(MoveHome, "input::MoveHome");
INPUT_UNIT_ACTION(MoveEnd, "input::MoveEnd");
INPUT_UNIT_ACTION(MoveToStart, "input::MoveToStart");
INPUT_UNIT_ACTION(MoveToEnd, "input::MoveToEnd");
INPUT_UNIT_ACTION(MoveToPreviousWord, "input::MoveToPreviousWord");
INPUT_UNIT_ACTION(MoveToNextWord, "input::MoveToNextWord");
INPUT_UNIT_ACTION(SelectToStartOfLine, "input::SelectToStartOfLine");
INPUT_UNIT_ACTION(SelectToEndOfLine, "input::SelectToEndOfLine");
INPUT_UNIT_ACTION(SelectToPreviousWordStart, "input::SelectToPreviousWordStart");
INPUT_UNIT_ACTION(SelectToNextWordEnd, "input::SelectToNextWordEnd");
INPUT_UNIT_ACTION(SelectToStart, "input::SelectToStart");
INPUT_UNIT_ACTION(SelectToEnd, "input::SelectToEnd");
INPUT_UNIT_ACTION(ShowCharacterPalette, "input::ShowCharacterPalette");
INPUT_UNIT_ACTION(Search, "input::Search");
INPUT_UNIT_ACTION(MoveUp, "input::MoveUp");
INPUT_UNIT_ACTION(MoveDown, "input::MoveDown");
INPUT_UNIT_ACTION(MovePageUp, "input::MovePageUp");
INPUT_UNIT_ACTION(MovePageDown, "input::MovePageDown");
INPUT_UNIT_ACTION(GoToDefinition, "input::GoToDefinition");
INPUT_UNIT_ACTION(MoveToStartOfLine, "input::MoveToStartOfLine");
INPUT_UNIT_ACTION(MoveToEndOfLine, "input::MoveToEndOfLine");
// Selection moves shared with other views.
INPUT_UNIT_ACTION(SelectLeft, "ui::SelectLeft");
INPUT_UNIT_ACTION(SelectRight, "ui::SelectRight");
INPUT_UNIT_ACTION(SelectUp, "ui::SelectUp");
INPUT_UNIT_ACTION(SelectDown, "ui::SelectDown");

#undef INPUT_UNIT_ACTION

// Enter, plain (`secondary` false) or with shift or the command modifier (true).
struct Enter : gui::Action {
  static constexpr std::string_view NAME = "input::Enter";
  bool secondary = false;

  Enter() = default;
  explicit Enter(bool secondary) : secondary(secondary) {}
  std::string_view name() const override { return NAME; }
  bool equals(const gui::Action& other) const override;
  std::unique_ptr<gui::Action> clone() const override { return std::make_unique<Enter>(secondary); }
};

// How many action types and default bindings the input has.
inline constexpr size_t kActionTypeCount = 46;
inline constexpr size_t kBindingCount = 53;

// The default bindings of the context "Input", in registration order.
std::vector<gui::KeyBinding> default_bindings();
// Registers the default bindings in one batch; called once at start-up, before the editor's and the
// window's bindings.
void init(gui::App& app);

// Declares the key context, tracks the input's focus and attaches the handlers of the groups that apply
// now: always; editing unless the input is disabled; vertical when it is multi-line. Returns `div`.
gui::Div&& attach_actions(gui::Div&& div, const gui::Entity<InputState>& state, gui::App& app);

// Registers, during paint, the pointer listeners of an input whose element has `hitbox`: a press over
// it starts a selection, a move over it is a hover, and the release is heard anywhere in the window, so
// a drag (followed by the text element) ends on a release anywhere.
void paint_pointer_listeners(gui::Window& window, const gui::Hitbox& hitbox,
                             const gui::Entity<InputState>& state);

}  // namespace input::state
