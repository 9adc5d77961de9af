// The input state's caret moves, selection moves, vertical and page moves and scrolling.
#include <algorithm>
#include <cmath>

#include "input/movement.h"
#include "input/rope_ext.h"
#include "input/selection.h"
#include "input/state.h"

namespace input::state {

using movement::ScrollDirection;

// Collapses the selection to a caret, asks for a scroll and closes the open popup. The caret's x
// and column are stored here, and move_vertical reads them later to aim at the same place on
// another row.
void InputState::move_to(size_t offset, ScrollDirection direction, gui::Window&,
                         gui::Context<InputState>& cx) {
  // Clipped before anything else, because the selection, the scroll and the column below are all
  // derived from this offset.
  offset = rope_ext::RopeExt(text_).clip_offset(offset, rope_ext::Bias::Left);
  selected_range_ = {offset, offset};
  scroll_to(offset, direction, cx);
  pause_blink(cx.app());
  // Cleared first, since position_in_line may find no position and an old x must not survive the
  // move. The column is a byte distance: offset 27 on a line starting at 20 stores 7.
  preferred_position_.reset();
  if (const auto position = position_in_line(offset)) {
    const size_t column = offset - text_.line_start(text_.line_of_offset(offset));
    preferred_position_ = PreferredPosition{position->x, column};
  }
  active_popup_ = ActivePopup::None;
  if (engaged_) engaged_->context_menu_position.reset();
  cx.notify();
}

// Moves one end of the selection to `offset`. move_selection_end returns an ordered range plus a
// flag for which end moves, so a drag across the anchor still yields start <= end. No scroll is
// requested here, unlike in move_to.
void InputState::select_to(size_t offset, gui::Window&, gui::Context<InputState>& cx) {
  offset = rope_ext::RopeExt(text_).clip_offset(offset, rope_ext::Bias::Left);
  const auto moved = movement::move_selection_end(selected_range_.range(), selection_reversed_, offset);
  Range range = moved.range;
  selection_reversed_ = moved.reversed;
  // The word or paragraph picked by a multiple click stays covered wherever the pointer goes: a
  // range of 4..10 with a unit of 10..15 becomes 4..15.
  if (unit_range_) {
    range.start = std::min(range.start, unit_range_->start);
    range.end = std::max(range.end, unit_range_->end);
  }
  // An empty range is left alone, otherwise a bare caret would grow into a word or paragraph.
  if (range.start != range.end && selection_unit_ != SelectionUnit::Char) {
    // Extend to whole units at both ends, never shrinking the selection.
    const auto unit_at = [&](size_t at) -> std::optional<Range> {
      if (selection_unit_ == SelectionUnit::Word) return selection::TextSelector(text_).word_range(at);
      return paragraph_range(at);
    };
    if (const auto first = unit_at(range.start)) range.start = std::min(range.start, first->start);
    // The end is exclusive, so the last selected byte decides the unit. For 5..12 the lookup is at
    // 11, as offset 12 may already belong to the next unit. The max keeps the lookup from falling
    // before the start.
    if (const auto last = unit_at(std::max(range.end - 1, range.start)))
      range.end = std::max(range.end, last->end);
  }
  selected_range_ = cursor::Selection(range);
  // An empty result is a caret again, so it records its x and column as move_to does. A non-empty
  // selection leaves the remembered position as it was.
  if (range.start == range.end) {
    preferred_position_.reset();
    const size_t caret = cursor();
    if (const auto position = position_in_line(caret)) {
      preferred_position_ =
          PreferredPosition{position->x, caret - text_.line_start(text_.line_of_offset(caret))};
    }
  }
  cx.notify();
}

// left_target receives the selection as well as the caret, so the choice between stepping and
// collapsing is made there and move_to only applies the result.
void InputState::left(gui::Window& window, gui::Context<InputState>& cx) {
  pause_blink(cx.app());
  move_to(movement::left_target(text_, selected_range_.range(), cursor()), ScrollDirection::None, window, cx);
}

void InputState::right(gui::Window& window, gui::Context<InputState>& cx) {
  pause_blink(cx.app());
  move_to(movement::right_target(text_, selected_range_.range()), ScrollDirection::None, window, cx);
}

void InputState::home(gui::Window& window, gui::Context<InputState>& cx) {
  pause_blink(cx.app());
  move_to(movement::home_target(text_, cursor(), mode_.is_single_line()), ScrollDirection::Upward, window,
          cx);
}

void InputState::end(gui::Window& window, gui::Context<InputState>& cx) {
  pause_blink(cx.app());
  move_to(movement::end_target(text_, cursor(), mode_.is_single_line()), ScrollDirection::Downward, window,
          cx);
}

// Steps from cursor() and hands the result to select_to, so repeated calls walk the moving end
// while the other end holds.
void InputState::select_left(gui::Window& window, gui::Context<InputState>& cx) {
  select_to(rope_ext::RopeExt(text_).previous_boundary(cursor()), window, cx);
}

void InputState::select_right(gui::Window& window, gui::Context<InputState>& cx) {
  select_to(rope_ext::RopeExt(text_).next_boundary(cursor()), window, cx);
}

// Shares its target with home but goes through select_to, so the selection is extended instead of
// collapsed.
void InputState::select_to_start_of_line(gui::Window& window, gui::Context<InputState>& cx) {
  select_to(movement::home_target(text_, cursor(), mode_.is_single_line()), window, cx);
}

void InputState::select_to_end_of_line(gui::Window& window, gui::Context<InputState>& cx) {
  select_to(movement::end_target(text_, cursor(), mode_.is_single_line()), window, cx);
}

void InputState::select_up(gui::Window& window, gui::Context<InputState>& cx) {
  if (mode_.is_single_line()) return;
  select_to(movement::select_up_target(text_, cursor()), window, cx);
}

void InputState::select_down(gui::Window& window, gui::Context<InputState>& cx) {
  if (mode_.is_single_line()) return;
  select_to(movement::select_down_target(text_, cursor()), window, cx);
}

// Writes the range directly, without select_to, so a word or paragraph unit left from a click
// plays no part.
void InputState::select_all(gui::Context<InputState>& cx) {
  selected_range_ = {0, text_.length()};
  cx.notify();
}

// In block mode, a plain caret at offset 0 reports UpAtStart instead of moving. This is tested
// before the single-line return, so a single-line block input reports it too.
void InputState::up(gui::Window& window, gui::Context<InputState>& cx) {
  if (block_mode_ && cursor() == 0 && !marked_range_ && selected_range_.empty()) {
    cx.emit(InputEvent{InputEvent::UpAtStart{}});
    return;
  }
  if (mode_.is_single_line()) return;
  // A selection is collapsed first. That move_to also renews the remembered position, so the
  // vertical move below starts from the collapsed caret and its x.
  if (!selected_range_.empty()) {
    move_to(movement::collapse_up_target(text_, selected_range_.range()), ScrollDirection::Upward, window,
            cx);
  }
  pause_blink(cx.app());
  move_vertical(-1, window, cx);
}

// Mirrors up: DownAtEnd is emitted only for a plain caret at the end of the text, with no marked
// range.
void InputState::down(gui::Window& window, gui::Context<InputState>& cx) {
  if (block_mode_ && cursor() == text_.length() && !marked_range_ && selected_range_.empty()) {
    cx.emit(InputEvent{InputEvent::DownAtEnd{}});
    return;
  }
  if (mode_.is_single_line()) return;
  if (!selected_range_.empty()) {
    move_to(movement::collapse_down_target(text_, selected_range_.range()), ScrollDirection::Downward, window,
            cx);
  }
  pause_blink(cx.app());
  move_vertical(1, window, cx);
}

// Moves by display rows, so a soft-wrapped line takes several steps. The remembered x picks the
// offset when the target line is in the painted layout; elsewhere the remembered byte column is
// used, and without a remembered position the caret goes to the row's start.
void InputState::move_vertical(long rows, gui::Window& window, gui::Context<InputState>& cx) {
  if (mode_.is_single_line() || !painted().last_layout) return;
  // Copied because move_to below overwrites the member with the position of the new caret.
  const auto remembered = preferred_position_;
  const text_wrapper::TextWrapper& wrapper = text_wrapper();
  const text_wrapper::DisplayPoint from = wrapper.offset_to_display_point(cursor());
  // Computed as a signed number so that moving up from row 0 gives max(0, -1) = 0 rather than a
  // huge unsigned row. A row past the last one is resolved by display_point_to_offset.
  const auto row = static_cast<size_t>(std::max(0L, static_cast<long>(from.row) + rows));
  const size_t row_start = wrapper.display_point_to_offset({row, 0, 0});
  size_t target = row_start;
  if (remembered) {
    const size_t line = text_.line_of_offset(row_start);
    const size_t line_start = text_.line_start(line);
    const LastLayout& layout = *painted().last_layout;
    const size_t first = layout.visible_range.start;
    if (line >= first && line - first < layout.lines->size()) {
      const size_t local_row = wrapper.offset_to_display_point(row_start).local_row;
      // The y is the top edge of the target row inside its line, which row_at_y counts as part of
      // that row: local row 2 at height 20 gives 40, inside 40..60.
      const gui::Point at{remembered->x, static_cast<float>(local_row) * layout.line_height};
      const auto index = (*layout.lines)[line - first].closest_index_for_position(at, layout.line_height);
      target = index ? line_start + *index : row_start;
    } else {
      const size_t line_length = rope_ext::RopeExt(text_).line_end_offset(line) - line_start;
      // A short line stops the caret at its end: a remembered column of 30 on a 12-byte line gives
      // 12.
      target = line_start + std::min(remembered->column, line_length);
    }
  }
  pause_blink(cx.app());
  move_to(target, rows < 0 ? ScrollDirection::Upward : ScrollDirection::Downward, window, cx);
  // A run of vertical moves keeps the column of its first move.
  preferred_position_ = remembered;
  cx.notify();
}

// A page is the number of whole rows that fit in the input, so a height of 410 with rows of 20
// moves 20 rows.
void InputState::move_page(bool down, gui::Window& window, gui::Context<InputState>& cx) {
  if (mode_.is_single_line() || !painted().last_layout) return;
  const float line_height = painted().last_layout->line_height;
  // Guards the division below.
  if (line_height <= 0) return;
  const auto rows = static_cast<long>(std::trunc(painted().input_bounds.size.height / line_height));
  move_vertical(down ? rows : -rows, window, cx);
}

size_t InputState::previous_start_of_word() const {
  return movement::previous_start_of_word(text_, cursor());
}

size_t InputState::next_end_of_word() const {
  return movement::next_end_of_word(text_, cursor());
}

// Does not move the scroll handle. It leaves a pending offset in the painted state, and before the
// first layout and bounds exist it does nothing.
void InputState::scroll_to(size_t offset, ScrollDirection direction, gui::Context<InputState>& cx) {
  if (!painted().last_layout || !painted().last_bounds) return;
  offset = std::min(offset, text_.length());
  const float h = painted().last_layout->line_height;
  movement::ScrollGeometry geometry;
  geometry.line_height = h;
  geometry.text_x_offset = painted().last_layout->line_number_width;
  geometry.painted_size = painted().last_bounds->size;
  const size_t line_start = text_.line_start(text_.line_of_offset(offset));
  // The top counts display rows, so wrapped lines above are included: three earlier lines of two
  // rows each at height 20 put it at 120.
  geometry.line_top = static_cast<float>(text_wrapper().offset_to_display_point(line_start).row) * h;
  geometry.position_in_line = position_in_line(offset);
  // An offset still pending takes precedence over the handle's, so a second request builds on the
  // first.
  const auto current = painted().pending_scroll_offset.value_or(scroll_handle().offset());
  painted_mut().pending_scroll_offset =
      movement::scroll_offset_for(geometry, direction, current, mode_.is_code_editor());
  cx.notify();
}

// Clamps and applies a scroll offset; without one it clamps the current offset again, which
// matters after the content or view has changed size.
void InputState::update_scroll_offset(std::optional<gui::Point> offset, gui::Context<InputState>& cx) {
  gui::ScrollHandle& scroll_handle = engage().scroll_handle;
  const gui::Point previous = scroll_handle.offset();
  gui::Point next = offset.value_or(previous);
  const gui::Size view = painted().input_bounds.size;
  // Offsets run from zero down to a negative limit. A view of 300 over content of 1000 allows
  // -700..0; content of 200 gives min(0, 100) = 0, so it cannot scroll.
  next.x = std::clamp(next.x, std::min(0.0f, view.width - painted().scroll_size.width), 0.0f);
  next.y = mode_.is_single_line()
               ? 0
               : std::clamp(next.y, std::min(0.0f, view.height - painted().scroll_size.height), 0.0f);
  // The handle clamps to the geometry it knows: give it the input's own.
  scroll_handle.update_geometry(painted().input_bounds,
                                {std::max(painted().scroll_size.width, view.width),
                                 std::max(painted().scroll_size.height, view.height)});
  scroll_handle.set_offset(next);
  // Painting applies the offset every frame: redrawing when nothing moved would never settle.
  if (!(scroll_handle.offset() == previous)) cx.notify();
}

// Wheel deltas are turned into pixels by line height, taken from the window until a layout has
// been painted. At a scroll limit the offset stays equal and the event goes on to whatever lies
// outside.
void InputState::on_scroll_wheel(const gui::ScrollWheelEvent& event, gui::Window& window,
                                 gui::Context<InputState>& cx) {
  const float line_height = painted().last_layout ? painted().last_layout->line_height : window.line_height();
  const gui::Point before = scroll_handle().offset();
  update_scroll_offset(before + event.delta.pixel_delta(line_height), cx);
  // An input that can still scroll keeps the wheel.
  if (!(scroll_handle().offset() == before)) cx.app().stop_propagation();
}

// Records the bounds painting found. Only a change of width rewraps the text, as the height has no
// effect on where rows break.
void InputState::set_input_bounds(gui::Bounds bounds, gui::Context<InputState>& cx) {
  const auto previous = painted().input_bounds;
  painted_mut().input_bounds = bounds;
  // Painting calls this every frame: redrawing on equal bounds would repaint forever.
  if (previous == bounds) return;
  if (painted().last_layout && wrapper_ && previous.size.width != bounds.size.width) {
    // The wrap width the layout derived from this width (none without soft wrapping).
    wrapper_->set_wrap_width(soft_wrap_ ? painted().last_layout->wrap_width : std::nullopt,
                             cx.app().text_system());
    // Must follow the rewrap, which can change the row count.
    mode_.update_rows(wrapper_->row_count());
  }
  cx.notify();
}

}  // namespace input::state
