// The input state's editing actions: deletions, Enter, Escape, the clipboard and indentation.
#include <algorithm>

#include "gui/platform.h"
#include "input/editing.h"
#include "input/indent.h"
#include "input/rope_ext.h"
#include "input/state.h"

namespace input::state {
namespace {

// Carries out the editing commands of an input state by turning each into a replacement of a range
// of the text. Deletions replace the selection if there is one, and otherwise a range worked out
// from the caret; the clipboard commands and Enter pass no range. Offsets held here are bytes, so
// a computed range goes through range_to_utf16 before it is handed over. Where a command is not
// the input's to handle, it emits an event or propagates the action and leaves the text alone.
constexpr std::string_view kPlainText = "text/plain";

}  // namespace

void InputState::backspace(gui::Window& window, gui::Context<InputState>& cx) {
  if (!selected_range_.empty()) {
    replace_text_in_range(std::nullopt, "", window, cx);
    pause_blink(cx.app());
    return;
  }
  // Reached only with an empty selection. In block mode a caret at 0 leaves the text unchanged and
  // reports the event instead, except while a marked range exists.
  if (block_mode_ && !marked_range_ && cursor() == 0) {
    cx.emit(InputEvent{InputEvent::BackspaceAtStart{}});
    return;
  }
  const size_t caret = cursor();
  // The selection is widened back to the previous boundary first, because the replacement below is
  // given no range of its own. Stepping by boundary rather than by one byte keeps a multi-byte
  // character whole.
  set_byte_selection(rope_ext::RopeExt(text_).previous_boundary(caret), caret, cx);
  replace_text_in_range(std::nullopt, "", window, cx);
  pause_blink(cx.app());
}

void InputState::delete_(gui::Window& window, gui::Context<InputState>& cx) {
  if (!selected_range_.empty()) {
    replace_text_in_range(std::nullopt, "", window, cx);
    pause_blink(cx.app());
    return;
  }
  // Mirror of the check in backspace: with 5 bytes of text, a caret at 5 has nothing after it, so
  // block mode emits DeleteAtEnd.
  if (block_mode_ && !marked_range_ && cursor() == text_.length()) {
    cx.emit(InputEvent{InputEvent::DeleteAtEnd{}});
    return;
  }
  const size_t caret = cursor();
  set_byte_selection(caret, rope_ext::RopeExt(text_).next_boundary(caret), cx);
  replace_text_in_range(std::nullopt, "", window, cx);
  pause_blink(cx.app());
}

namespace {

// Word and line deletions: a selection goes as it is; otherwise the computed range.
template <class RangeFn>
void delete_range(InputState& self, RangeFn range, gui::Window& window, gui::Context<InputState>& cx) {
  if (!self.selection_range().empty()) {
    self.replace_text_in_range(std::nullopt, "", window, cx);
  } else {
    // range() is called only here, so the word or line boundary is not looked up when a selection
    // decides what goes.
    self.replace_text_in_range_silent(self.range_to_utf16(range()), "", window, cx);
  }
  self.pause_blink(cx.app());
}

}  // namespace

void InputState::delete_previous_word(gui::Window& window, gui::Context<InputState>& cx) {
  delete_range(
      *this,
      [&] {
        return Range{previous_start_of_word(), cursor()};
      },
      window, cx);
}

void InputState::delete_next_word(gui::Window& window, gui::Context<InputState>& cx) {
  delete_range(
      *this,
      [&] {
        return Range{cursor(), next_end_of_word()};
      },
      window, cx);
}

void InputState::delete_to_beginning_of_line(gui::Window& window, gui::Context<InputState>& cx) {
  delete_range(
      *this, [&] { return editing::to_beginning_of_line(text_, cursor(), mode_.is_single_line()); }, window,
      cx);
}

void InputState::delete_to_end_of_line(gui::Window& window, gui::Context<InputState>& cx) {
  delete_range(
      *this, [&] { return editing::to_end_of_line(text_, cursor(), mode_.is_single_line()); }, window, cx);
}

void InputState::enter(bool secondary, gui::Window& window, gui::Context<InputState>& cx) {
  // Tested before the single-line case, so a block emits BlockEnter in either mode and does not
  // propagate. A secondary Enter, or one during marked text, falls through to the code below.
  if (block_mode_ && !secondary && !marked_range_) {
    cx.emit(InputEvent{InputEvent::BlockEnter{}});
    return;
  }
  if (mode_.is_single_line()) {
    // The owner's view (a form, a dialog) acts on Enter.
    cx.propagate();
    cx.emit(InputEvent{InputEvent::PressEnter{secondary}});
    return;
  }
  replace_text_in_range_silent(std::nullopt, "\n", window, cx);
  pause_blink(cx.app());
  // Emitted after the insertion, so a listener that reads the text finds the newline already in
  // it.
  cx.emit(InputEvent{InputEvent::PressEnter{secondary}});
}

void InputState::escape(gui::Window& window, gui::Context<InputState>& cx) {
  // The marked range is dropped whether or not the text is cleared.
  marked_range_.reset();
  if (clean_on_escape_) {
    replace_text("", window, cx);
    selected_range_ = {0, 0};
    scroll_to(0, movement::ScrollDirection::None, cx);
    return;
  }
  // Reached only when Escape did not clear the input, so one key press does not do both.
  cx.propagate();
}

void InputState::copy(gui::Context<InputState>& cx) {
  if (selected_range_.empty()) return;
  cx.app().write_to_clipboard(gui::ClipboardItem::plain_text(text_.text_in(selected_range_.range())));
}

void InputState::cut(gui::Window& window, gui::Context<InputState>& cx) {
  if (selected_range_.empty()) return;
  // Must come before the replacement, which removes the very text being copied.
  cx.app().write_to_clipboard(gui::ClipboardItem::plain_text(text_.text_in(selected_range_.range())));
  replace_text_in_range_silent(std::nullopt, "", window, cx);
}

void InputState::paste(gui::Window& window, gui::Context<InputState>& cx) {
  const auto item = cx.app().read_from_clipboard();
  if (!item) return;
  const std::string* found = item->find(kPlainText);
  std::string text = found ? *found : std::string();
  if (mode_.is_single_line()) text = editing::single_line_paste(text);
  replace_text_in_range_silent(std::nullopt, text, window, cx);
  scroll_to(cursor(), movement::ScrollDirection::None, cx);
}

void InputState::indent_inline(gui::Window& window, gui::Context<InputState>& cx) {
  indent(false, window, cx);
}

void InputState::indent(bool line_wise, gui::Window& window, gui::Context<InputState>& cx) {
  // Editor blocks and single-line fields leave Tab to their owner.
  if (mode_.is_auto_grow() || !mode_.is_multi_line()) {
    cx.propagate();
    return;
  }
  const auto plan = indent::plan_indent(text_, selected_range_.range(), mode_.tab().unit(), line_wise);
  for (const auto& edit : plan.edits) {
    // The plan is made once, before the loop, but each range is converted as its turn comes, after
    // the earlier edits. The edits must therefore be applied in the plan's order. An edit at 4
    // that removes 2 covers bytes 4 to 6; one that removes 0 is a pure insertion.
    replace_text_in_range_silent(range_to_utf16({edit.offset, edit.offset + edit.remove}), edit.insert,
                                 window, cx);
  }
  // Set after the loop so that the planned selection overrides whatever the replacements left.
  selected_range_ = cursor::Selection(plan.selection);
  cx.notify();
}

void InputState::outdent(bool line_wise, gui::Window& window, gui::Context<InputState>& cx) {
  // Same condition as in indent, so both directions are left to the owner in the same modes.
  if (mode_.is_auto_grow() || !mode_.is_multi_line()) {
    cx.propagate();
    return;
  }
  const auto plan = indent::plan_outdent(text_, selected_range_.range(), mode_.tab().unit(), line_wise);
  for (const auto& edit : plan.edits) {
    replace_text_in_range_silent(range_to_utf16({edit.offset, edit.offset + edit.remove}), edit.insert,
                                 window, cx);
  }
  selected_range_ = cursor::Selection(plan.selection);
  cx.notify();
}

}  // namespace input::state
