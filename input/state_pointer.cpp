// The input state's pointer handling: clicks with their counts, drags, the release and the right-click
// menu.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "input/selection.h"
#include "input/state.h"

namespace input::state {

// Maps a window point to a byte offset in the text. It starts from the offset of the first painted
// line and adds the lengths of the lines above the point. Empty text, or an input not yet painted,
// gives 0.
size_t InputState::index_for_mouse_position(gui::Point point) const {
  if (text_.length() == 0 || !painted().last_layout || !painted().last_bounds) return 0;
  const LastLayout& layout = *painted().last_layout;
  const float x = point.x - painted().last_bounds->left() - layout.line_number_width;
  const float y = point.y - painted().last_bounds->top();
  const float h = layout.line_height;
  size_t index = layout.visible_range_offset.start;
  if (mode_.is_single_line()) {
    if (!layout.lines->empty()) index += layout.lines->front().closest_index_for_x(x);
  } else {
    // Walks down the painted lines. With rows of 20, a first line of two rows covers 0..40, so y =
    // 50 misses it, top becomes 40 and the second line is tested at 10.
    float top = layout.visible_top;
    for (const auto& line : *layout.lines) {
      if (const auto hit = line.closest_index_for_position({x, y - top}, h)) {
        index += *hit;
        break;
      }
      // The point lies above this line, so the index stays at the line's start.
      if (y < top) break;
      // The extra one is the line feed, which the line's own length leaves out. After the last
      // line it overshoots the text by one, which the final min takes back.
      index += line.len() + 1;
      top += static_cast<float>(line.row_count()) * h;
    }
  }
  // The painted mask has one byte per character of the real text.
  if (masked_) index = text_.offset_from_char_index(index);
  return std::min(index, text_.length());
}

// The click count picks the unit that later drags extend by: one for characters, two for words,
// three or more for paragraphs. The unit and its range are kept in members because select_to reads
// them on each drag move.
void InputState::on_mouse_down(const gui::MouseDownEvent& event, gui::Window& window,
                               gui::Context<InputState>& cx) {
  cx.notify();
  if (marked_range_ && marked_range_->end <= marked_range_->start) marked_range_.reset();
  selecting_ = true;
  const size_t offset = index_for_mouse_position(event.position);
  // Raised to 0 before the cast, since a negative count would turn into a huge one and select a
  // paragraph.
  const auto click_count = static_cast<size_t>(std::max(event.click_count, 0));
  if (block_mode_ && event.button == gui::MouseButton::Left) {
    cx.emit(InputEvent{InputEvent::MouseDown{offset, click_count}});
  }
  const bool shift = event.modifiers.shift;
  if (event.button == gui::MouseButton::Left) {
    if (click_count == 1 && !shift) {
      const auto range = selected_range_;
      // The range is half-open: with 5..9 selected, a press at 8 waits for the release, while a
      // press at 9 moves the caret at once.
      if (!range.empty() && range.start <= offset && offset < range.end) {
        // The selection stays until the release: a drag from here may still carry it elsewhere.
        pending_click_offset_ = offset;
        return;
      }
      pending_click_offset_.reset();
      selection_unit_ = SelectionUnit::Char;
      unit_range_.reset();
      move_to(offset, movement::ScrollDirection::None, window, cx);
      return;
    }
    pending_click_offset_.reset();
    if (!shift) {
      if (click_count == 0) {
        selection_unit_ = SelectionUnit::Char;
        move_to(offset, movement::ScrollDirection::None, window, cx);
      } else if (click_count == 2) {
        selection_unit_ = SelectionUnit::Word;
      } else if (click_count >= 3) {
        selection_unit_ = SelectionUnit::Paragraph;
      }
    }
    if (click_count >= 3) {
      const Range paragraph = paragraph_range(offset);
      selected_range_ = cursor::Selection(paragraph);
      selection_reversed_ = false;
      unit_range_ = paragraph;
      cx.notify();
      return;
    }
    if (click_count == 2) {
      // Where no word is found, the selection and its unit range stay as they were.
      if (const auto word = selection::TextSelector(text_).word_range(offset)) {
        selected_range_ = cursor::Selection(*word);
        unit_range_ = *word;
        cx.notify();
      }
      return;
    }
    if (shift) select_to(offset, window, cx);
    return;
  }
  pending_click_offset_.reset();
  if (event.button == gui::MouseButton::Right) {
    const auto range = selected_range_;
    // A right click inside the selection keeps it for the menu to act on. The caret has to move
    // before the menu opens, because the entries are enabled according to the selection.
    if (offset < range.start || offset >= range.end)
      move_to(offset, movement::ScrollDirection::None, window, cx);
    open_context_menu(event.position, window, cx);
    return;
  }
  if (shift) {
    select_to(offset, window, cx);
  } else {
    move_to(offset, movement::ScrollDirection::None, window, cx);
  }
}

// Needs a pending offset, which it dereferences unchecked; both callers test for one first.
void InputState::collapse_to_pending_click() {
  selected_range_ = {*pending_click_offset_, *pending_click_offset_};
  selection_reversed_ = false;
  unit_range_.reset();
  selection_unit_ = SelectionUnit::Char;
  pending_click_offset_.reset();
}

void InputState::on_drag_move(const gui::MouseMoveEvent& event, gui::Window& window,
                              gui::Context<InputState>& cx) {
  if (text_.length() == 0 || !painted().last_layout || !focus_handle_.is_focused(window) || !selecting_)
    return;
  const size_t offset = index_for_mouse_position(event.position);
  // A drag from inside a selection starts a new one at the press.
  if (pending_click_offset_) collapse_to_pending_click();
  select_to(offset, window, cx);
}

// A press inside the selection that never became a drag is settled here: the selection collapses
// to the pressed offset, as a plain click would have done on the press.
void InputState::on_mouse_up(const gui::MouseUpEvent&, gui::Window&, gui::Context<InputState>& cx) {
  if (selected_range_.empty()) selection_reversed_ = false;
  selecting_ = false;
  if (pending_click_offset_) collapse_to_pending_click();
  cx.notify();
}

void InputState::on_mouse_move(const gui::MouseMoveEvent&, gui::Window&, gui::Context<InputState>& cx) {
  cx.notify();
}

// Builds the menu rows from the current selection, the disabled state and whether the clipboard
// holds an item, so they describe the moment of opening.
void InputState::open_context_menu(gui::Point position, gui::Window& window, gui::Context<InputState>& cx) {
  const bool has_item = cx.app().read_from_clipboard().has_value();
  std::vector<kit::popup_menu::Row> rows;
  for (const auto& entry : selection::context_menu_entries(disabled_, !selected_range_.empty(), has_item)) {
    if (entry.is_separator()) {
      rows.push_back(kit::popup_menu::Row::separator());
      continue;
    }
    auto action = gui::ActionRegistry::global().build(entry.action, nullptr);
    if (!action) continue;  // every entry names an action of this module, registered at start-up
    rows.push_back(kit::popup_menu::Row::item(
        std::string(entry.label), std::shared_ptr<const gui::Action>(std::move(*action)), entry.enabled));
  }
  // Comes before the lines below, which dereference engaged_ and its menu without a test.
  ensure_context_menu(cx);
  active_popup_ = ActivePopup::ContextMenu;
  engaged_->context_menu_position = position;
  engaged_->context_menu->update(cx.app(), [&](kit::popup_menu::PopupMenu& menu, auto& mcx) {
    menu.open(std::move(rows), position, focus_handle_, window, mcx);
  });
  cx.notify();
}

// The menu is dismissed only if one exists, but the popup state and position are cleared either
// way.
void InputState::close_context_menu(gui::Window& window, gui::Context<InputState>& cx) {
  if (has_context_menu())
    engaged_->context_menu->update(
        cx.app(), [&](kit::popup_menu::PopupMenu& menu, auto& mcx) { menu.dismiss(window, mcx); });
  active_popup_ = ActivePopup::None;
  if (engaged_) engaged_->context_menu_position.reset();
  cx.notify();
}

}  // namespace input::state
