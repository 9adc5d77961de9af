#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/platform.h"
#include "gui/scroll.h"
#include "gui/style.h"
#include "gui/window.h"
#include "input/blink_cursor.h"
#include "input/cursor.h"
#include "input/history.h"
#include "input/mode.h"
#include "input/movement.h"
#include "input/rope.h"
#include "input/style_table.h"
#include "input/text_wrapper.h"
#include "kit/popup_menu.h"
#include "kit/size.h"

namespace input::state {

enum class SelectionUnit { Char = 0, Word = 1, Paragraph = 2 };

// What an input reports to its owner. The tag is the variant's position.
struct InputEvent {
  struct Change {};
  struct SelectionChange {};
  struct MouseDown {
    size_t offset;
    size_t click_count;
  };
  struct BlockEnter {};
  struct BackspaceAtStart {};
  struct DeleteAtEnd {};
  struct Undo {};
  struct Redo {};
  struct UpAtStart {};
  struct DownAtEnd {};
  struct PressEnter {
    bool secondary;
  };
  struct Focus {};
  struct Blur {};

  using Variant = std::variant<Change, SelectionChange, MouseDown, BlockEnter, BackspaceAtStart, DeleteAtEnd,
                               Undo, Redo, UpAtStart, DownAtEnd, PressEnter, Focus, Blur>;
  Variant value;

  size_t tag() const { return value.index(); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
};

// Which popup is open over the input.
enum class ActivePopup { None, ContextMenu };

// The layout of the input's last painted frame, kept for hit tests and caret placement until the next.
struct LastLayout {
  // The soft-wrap width the layout used: none without soft wrapping.
  std::optional<float> wrap_width;
  // One per visible logical line, top to bottom; shared with the element that painted them.
  std::shared_ptr<const std::vector<text_wrapper::LineLayout>> lines =
      std::make_shared<const std::vector<text_wrapper::LineLayout>>();
  // The logical lines laid out. The end may pass the number of lines (it counts display rows when the
  // view reaches the end of the text): only `lines` says what exists.
  Range visible_range;
  // From the start of the first visible line to the end of the last.
  Range visible_range_offset;
  // The caret in window coordinates, horizontal scroll applied, vertical not.
  std::optional<gui::Bounds> cursor_bounds;
  // The y of the first visible line relative to the text's top.
  float visible_top = 0;
  float line_height = 0;
  // The x offset of the text inside the element.
  float line_number_width = 0;
};

// The shaped rows of the logical lines of the last frame, each with everything its shaping read, so
// that the next frame shapes again only the lines that changed. The element fills and reads it.
struct ShapedLinesCache {
  struct Line {
    // The line's text, its rows (offsets within the line), its runs cut to it and the font-range
    // pieces inside it (offsets within the line).
    std::string text;
    std::vector<Range> rows;
    std::vector<gui::TextRun> runs;
    std::vector<std::pair<size_t, size_t>> font_pieces;
    text_wrapper::LineLayout layout;
  };
  // What every line was shaped with.
  const gui::TextSystem* text_system = nullptr;
  float font_size = 0;
  // The logical index of lines[0] and the number of lines the text had.
  size_t first = 0;
  size_t line_count = 0;
  std::vector<Line> lines;
};

// Where an offset lies among the painted lines.
struct LinePosition {
  // The line's index among the laid-out lines, and the row within that line.
  size_t line = 0;
  size_t row = 0;
  // Relative to the text's origin; none when no painted line holds the offset.
  std::optional<gui::Point> point;
};

// The caret's x in pixels and its byte column in its logical line, kept across vertical moves.
struct PreferredPosition {
  float x = 0;
  size_t column = 0;
};

// The state of one text input: text, selection and caret, composition, mode, undo history and the
// owner's inline styling. Every change of the text goes through `replace_text_in_range`.
class InputState {
 public:
  static InputState new_(gui::Window& window, gui::Context<InputState>& cx);

  InputState(InputState&&) noexcept = default;
  InputState& operator=(InputState&&) noexcept = default;

  // Builders.
  InputState block_mode(bool on) &&;
  InputState auto_grow(size_t min_rows, size_t max_rows) &&;
  // Plain multi-line text showing `rows` rows (no input of the application uses it; benchmarks do).
  InputState multi_line(size_t rows) &&;
  InputState placeholder(std::string text) &&;
  // The text a new input starts with: what `set_value` would leave, without its event and redraw,
  // which have no subscriber and nothing drawn yet to reach.
  InputState initial_value(std::string_view text, gui::App& app) &&;

  // Queries.
  std::string value() const { return text_.to_string(); }
  const rope::Rope& text() const { return text_; }
  size_t cursor() const;
  Range selection_range() const { return selected_range_.range(); }
  bool selection_reversed() const { return selection_reversed_; }
  std::optional<Range> marked_range() const { return marked_range_; }
  bool is_masked() const { return masked_; }
  const mode::InputMode& mode() const { return mode_; }
  // Empty until the input is first laid out or edited.
  const text_wrapper::TextWrapper& text_wrapper() const;
  const std::string& placeholder_text() const { return placeholder_; }
  const history::History& history() const;
  const gui::FocusHandle& focus_handle() const { return focus_handle_; }
  const gui::ScrollHandle& scroll_handle() const;
  // The caret's blink phase; an input that was never focused has no blink of its own and reads as idle.
  const blink_cursor::BlinkCursor& blink_state(const gui::App& app) const;
  bool is_disabled() const { return disabled_; }
  // The action handlers built for this input, kept with the form they were built for.
  struct ActionTableCache {
    std::shared_ptr<const gui::ActionTable> table;
    bool disabled = false;
    bool multi_line = false;
  };
  ActionTableCache& action_table_cache() const { return action_table_cache_; }
  bool is_block_mode() const { return block_mode_; }
  SelectionUnit selection_unit() const { return selection_unit_; }
  std::optional<Range> unit_range() const { return unit_range_; }
  std::optional<PreferredPosition> preferred_position() const { return preferred_position_; }
  // The owner's runs as it set them, each with the style it shares with other runs.
  const std::vector<style_table::StyledRange>& inline_styles() const { return inline_highlights_; }
  // A copy of each run's style, for callers that inspect them.
  std::vector<std::pair<Range, gui::TextStyleRefinement>> inline_highlights() const;
  const std::vector<std::pair<Range, std::string>>& inline_font_ranges() const { return inline_font_ranges_; }
  // The same ranges clipped to the text and to character boundaries, the empty ones left out.
  std::vector<std::pair<Range, std::string>> clipped_font_ranges() const;
  // The range a click of `click_count` selects at `offset`.
  Range selection_unit_for_offset(size_t offset, size_t click_count) const;
  // The logical line holding `offset`, without its line feed (the whole text in single-line mode).
  Range paragraph_range(size_t offset) const;
  bool show_cursor(gui::Window& window, gui::Context<InputState>& cx) const;
  // The byte offset under a window point, by the mouse's hit test; 0 before the first paint.
  size_t byte_offset_for_point(gui::Point point) const { return index_for_mouse_position(point); }
  // The box of the first visual row of a non-empty selection, in window coordinates.
  std::optional<gui::Bounds> selection_first_line_bounds() const;
  bool soft_wrap() const { return soft_wrap_; }

  // Commands.
  void set_byte_selection(size_t start, size_t end, gui::Context<InputState>& cx);
  void cancel_mouse_selection();
  void set_inline_highlights(std::vector<std::pair<Range, gui::TextStyleRefinement>> highlights,
                             gui::Context<InputState>& cx);
  // The same, with styles shared among inputs.
  void set_inline_styles(std::vector<style_table::StyledRange> highlights, gui::Context<InputState>& cx);
  void set_inline_font_ranges(std::vector<std::pair<Range, std::string>> ranges,
                              gui::Context<InputState>& cx);
  void focus(gui::Window& window, gui::Context<InputState>& cx);
  void set_value(std::string_view text, gui::Window& window, gui::Context<InputState>& cx);
  void replace_text(std::string_view text, gui::Window& window, gui::Context<InputState>& cx);
  void insert(std::string_view text, gui::Window& window, gui::Context<InputState>& cx);
  void replace(std::string_view text, gui::Window& window, gui::Context<InputState>& cx);
  void set_placeholder(std::string text, gui::Window& window, gui::Context<InputState>& cx);
  void set_masked(bool masked, gui::Window& window, gui::Context<InputState>& cx);
  void set_disabled(bool disabled) { disabled_ = disabled; }
  // The size of the element that shows the input, as its element last set it.
  void set_size(kit::Size size) { size_ = size; }
  kit::Size size() const { return size_; }
  void set_clean_on_escape(bool on) { clean_on_escape_ = on; }
  void on_blur(gui::Window& window, gui::Context<InputState>& cx);
  void undo(gui::Window& window, gui::Context<InputState>& cx);
  void redo(gui::Window& window, gui::Context<InputState>& cx);

  // Single-line validation of a whole new text (never used by this application's fields).
  void set_validate(std::function<bool(std::string_view)> validate);
  void set_pattern(std::optional<std::regex> pattern);
  bool is_valid_input(std::string_view text) const;

  // Conversions at the platform boundary.
  size_t offset_to_utf16(size_t offset) const { return text_.offset_to_utf16(offset); }
  size_t offset_from_utf16(size_t offset) const { return text_.offset_from_utf16(offset); }
  gui::Utf16Range range_to_utf16(Range range) const;
  Range range_from_utf16(gui::Utf16Range range) const;

  // The platform's text-input protocol, in UTF-16 offsets.
  std::optional<std::string> text_for_range(gui::Utf16Range range,
                                            std::optional<gui::Utf16Range>& adjusted) const;
  std::optional<gui::Utf16Range> selected_text_range(bool ignore_disabled_input) const;
  std::optional<gui::Utf16Range> marked_text_range() const;
  void unmark_text();
  // The rectangle of a range (one line high, on its start's line), for the input method's window.
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range range, gui::Bounds text_bounds) const;
  std::optional<size_t> character_index_for_point(gui::Point point) const;
  // The one path by which the text changes.
  void replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text, gui::Window& window,
                             gui::Context<InputState>& cx);
  void replace_text_in_range_silent(std::optional<gui::Utf16Range> range, std::string_view text,
                                    gui::Window& window, gui::Context<InputState>& cx);
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                      std::optional<gui::Utf16Range> new_selected_range, gui::Window& window,
                                      gui::Context<InputState>& cx);

  void push_history(const rope::Rope& before, Range range, std::string_view new_text, gui::App& app);
  // Every edit and caret move keeps a blinking caret solid for a moment; an idle one has nothing to
  // pause.
  void pause_blink(gui::App& app);

  // ---- caret movement and selection (input/state_movement.cpp) ----
  void move_to(size_t offset, movement::ScrollDirection direction, gui::Window& window,
               gui::Context<InputState>& cx);
  void select_to(size_t offset, gui::Window& window, gui::Context<InputState>& cx);
  void left(gui::Window& window, gui::Context<InputState>& cx);
  void right(gui::Window& window, gui::Context<InputState>& cx);
  void home(gui::Window& window, gui::Context<InputState>& cx);
  void end(gui::Window& window, gui::Context<InputState>& cx);
  void up(gui::Window& window, gui::Context<InputState>& cx);
  void down(gui::Window& window, gui::Context<InputState>& cx);
  void select_left(gui::Window& window, gui::Context<InputState>& cx);
  void select_right(gui::Window& window, gui::Context<InputState>& cx);
  void select_up(gui::Window& window, gui::Context<InputState>& cx);
  void select_down(gui::Window& window, gui::Context<InputState>& cx);
  void select_to_start_of_line(gui::Window& window, gui::Context<InputState>& cx);
  void select_to_end_of_line(gui::Window& window, gui::Context<InputState>& cx);
  void select_all(gui::Context<InputState>& cx);
  void move_vertical(long rows, gui::Window& window, gui::Context<InputState>& cx);
  void move_page(bool down, gui::Window& window, gui::Context<InputState>& cx);
  size_t previous_start_of_word() const;
  size_t next_end_of_word() const;
  void scroll_to(size_t offset, movement::ScrollDirection direction, gui::Context<InputState>& cx);
  void set_input_bounds(gui::Bounds bounds, gui::Context<InputState>& cx);
  // Clamps the offset (none: the current one) to what the content allows and gives it to the scroll handle.
  void update_scroll_offset(std::optional<gui::Point> offset, gui::Context<InputState>& cx);
  void on_scroll_wheel(const gui::ScrollWheelEvent& event, gui::Window& window, gui::Context<InputState>& cx);
  gui::Bounds input_bounds() const { return painted().input_bounds; }
  std::optional<gui::Point> pending_scroll_offset() const { return painted().pending_scroll_offset; }
  gui::Size scroll_size() const { return painted().scroll_size; }

  // ---- the painted frame (input/state_layout.cpp) ----
  // Absent before the first paint.
  const std::optional<LastLayout>& last_layout() const { return painted().last_layout; }
  // Where the text's own origin lay at the last paint (the element's bounds moved by the scroll offset).
  std::optional<gui::Bounds> last_bounds() const { return painted().last_bounds; }
  std::optional<size_t> last_cursor() const { return painted().last_cursor; }
  ShapedLinesCache& shaped_lines_cache() { return painted_mut().shaped_lines_cache; }
  std::optional<Range> last_selected_range() const { return painted().last_selected_range; }
  // Where an offset lies among the painted lines.
  LinePosition line_and_position_for_offset(size_t offset) const;
  // Where an offset lies in the layout of its logical line (relative to that line's top-left), when that
  // line is painted.
  std::optional<gui::Point> position_in_line(size_t offset) const;
  // Owner ranges clipped to the text and to character boundaries: text from outside may cut a character.
  Range clip_range(Range range) const;

  // The view the state renders: the text element, then its open popup.
  gui::AnyElement render(gui::Window& window, gui::Context<InputState>& cx);
  // Run by the text element while it lays out: font, first wrap, rich-text rewrap and auto-grow rows.
  void layout_update(const gui::Font& font, float font_size, gui::Window& window,
                     gui::Context<InputState>& cx);
  // Run by the text element at the end of its paint: keeps the painted layout, bounds, caret and scroll,
  // and reports a changed selection.
  void paint_write_back(gui::Bounds text_bounds, LastLayout layout, gui::Size content_size,
                        gui::Point scroll_offset, gui::Bounds element_bounds, Range painted_selection,
                        gui::Context<InputState>& cx);

  // ---- editing actions (input/state_editing.cpp) ----
  void backspace(gui::Window& window, gui::Context<InputState>& cx);
  void delete_(gui::Window& window, gui::Context<InputState>& cx);
  void delete_previous_word(gui::Window& window, gui::Context<InputState>& cx);
  void delete_next_word(gui::Window& window, gui::Context<InputState>& cx);
  void delete_to_beginning_of_line(gui::Window& window, gui::Context<InputState>& cx);
  void delete_to_end_of_line(gui::Window& window, gui::Context<InputState>& cx);
  void enter(bool secondary, gui::Window& window, gui::Context<InputState>& cx);
  void escape(gui::Window& window, gui::Context<InputState>& cx);
  void cut(gui::Window& window, gui::Context<InputState>& cx);
  void copy(gui::Context<InputState>& cx);
  void paste(gui::Window& window, gui::Context<InputState>& cx);
  void indent_inline(gui::Window& window, gui::Context<InputState>& cx);
  void indent(bool line_wise, gui::Window& window, gui::Context<InputState>& cx);
  void outdent(bool line_wise, gui::Window& window, gui::Context<InputState>& cx);

  // ---- pointer (input/state_pointer.cpp) ----
  size_t index_for_mouse_position(gui::Point point) const;
  void on_mouse_down(const gui::MouseDownEvent& event, gui::Window& window, gui::Context<InputState>& cx);
  void on_drag_move(const gui::MouseMoveEvent& event, gui::Window& window, gui::Context<InputState>& cx);
  void on_mouse_up(const gui::MouseUpEvent& event, gui::Window& window, gui::Context<InputState>& cx);
  void on_mouse_move(const gui::MouseMoveEvent& event, gui::Window& window, gui::Context<InputState>& cx);
  bool is_selecting() const { return selecting_; }
  std::optional<size_t> pending_click_offset() const { return pending_click_offset_; }
  ActivePopup active_popup() const { return active_popup_; }
  // Whether its view shows the right-click menu beside the text.
  bool shows_popup() const { return active_popup_ != ActivePopup::None && has_context_menu(); }
  // Whether it follows the window's focus and activation already; `follow_window` makes it.
  bool follows_window() const { return engaged_ && !engaged_->subscriptions.empty(); }
  void follow_window(gui::Window& window, gui::Context<InputState>& cx) { listen_to_window(window, cx); }
  // Where the right-click menu opened, while it is open.
  std::optional<gui::Point> context_menu_position() const {
    return engaged_ ? engaged_->context_menu_position : std::nullopt;
  }
  // The right-click menu, created when it first opens.
  const gui::Entity<kit::popup_menu::PopupMenu>& context_menu() const { return *engaged_->context_menu; }
  bool has_context_menu() const { return engaged_ && engaged_->context_menu.has_value(); }
  void close_context_menu(gui::Window& window, gui::Context<InputState>& cx);
  // Opens the right-click menu at `position`: "Cut", "Copy", "Paste", a separator, "Select All".
  void open_context_menu(gui::Point position, gui::Window& window, gui::Context<InputState>& cx);

 private:
  mutable ActionTableCache action_table_cache_;
  InputState(gui::FocusHandle focus_handle, history::Instant created);

  Range target_range(std::optional<gui::Utf16Range> range) const;
  // A page holds thousands of inputs that are never drawn: the window listeners, the blink and the
  // right-click menu are made only for an input that is drawn, focused or right-clicked.
  void listen_to_window(gui::Window& window, gui::Context<InputState>& cx);
  void ensure_blink(gui::Context<InputState>& cx);
  void start_blink(gui::Context<InputState>& cx);
  void ensure_context_menu(gui::Context<InputState>& cx);
  void on_focus_change(const gui::FocusEvent& event, gui::Window& window, gui::Context<InputState>& cx);
  void redraw_if_painted(gui::Context<InputState>& cx);
  // Gives up the selection a press inside it kept: the caret goes where the press landed.
  void collapse_to_pending_click();

  rope::Rope text_;
  mode::InputMode mode_;
  std::string placeholder_;
  std::vector<style_table::StyledRange> inline_highlights_;
  std::vector<std::pair<Range, std::string>> inline_font_ranges_;

  cursor::Selection selected_range_;
  bool selection_reversed_ = false;
  SelectionUnit selection_unit_ = SelectionUnit::Char;
  std::optional<Range> unit_range_;
  std::optional<size_t> pending_click_offset_;
  std::optional<Range> marked_range_;
  std::optional<PreferredPosition> preferred_position_;

  gui::FocusHandle focus_handle_;
  ActivePopup active_popup_ = ActivePopup::None;

  kit::Size size_ = kit::Size::Medium;
  bool block_mode_ = false;
  bool disabled_ = false;
  bool masked_ = false;
  bool clean_on_escape_ = false;
  bool soft_wrap_ = true;
  bool selecting_ = false;
  bool silent_replace_ = false;
  // `focus` gave the focus and the focus hook has not reported it yet.
  bool focus_pending_ = false;

  // What the last paint left, made at the first paint: most inputs of a long page are never painted.
  struct Painted {
    std::optional<LastLayout> last_layout;
    std::optional<gui::Bounds> last_bounds;
    ShapedLinesCache shaped_lines_cache;
    std::optional<size_t> last_cursor;
    std::optional<Range> last_selected_range;
    gui::Size scroll_size;
    std::optional<gui::Point> pending_scroll_offset;
    gui::Bounds input_bounds;
  };
  const Painted& painted() const;
  Painted& painted_mut();
  std::unique_ptr<Painted> painted_;
  // The validation of a whole new text, which no field of this application sets.
  struct Validation {
    std::function<bool(std::string_view)> validate;
    std::optional<std::regex> pattern;
  };
  std::unique_ptr<Validation> validation_;

  // What an input needs once it is drawn, focused, edited or scrolled, made then: most inputs of a long
  // page are none of these. Its history is the one a new input starts with, as of `created_at_`.
  struct Engaged {
    explicit Engaged(history::Instant created) : history(created) {}
    history::History history;
    gui::ScrollHandle scroll_handle;
    std::optional<gui::Entity<blink_cursor::BlinkCursor>> blink_cursor;
    // The window's focus and activation listeners, once the input was drawn or focused.
    std::vector<gui::Subscription> subscriptions;
    std::optional<gui::Subscription> blink_subscription;
    std::optional<gui::Subscription> menu_subscription;
    std::optional<gui::Point> context_menu_position;
    std::optional<gui::Entity<kit::popup_menu::PopupMenu>> context_menu;
  };
  Engaged& engage();
  std::unique_ptr<Engaged> engaged_;
  history::Instant created_at_;
  // The soft-wrap index, made at the first layout or edit, from the text as it is before that edit:
  // until then the rows are the text's lines.
  text_wrapper::TextWrapper& wrapper_for(gui::Window& window, const rope::Rope& text);
  size_t row_count() const;
  std::unique_ptr<text_wrapper::TextWrapper> wrapper_;
};

// The input's side of the platform's text-input protocol: forwards each call to the state entity as
// one update. Registered with the window by the text element while it paints; does nothing once the
// state is gone.
class InputHandler final : public gui::PlatformInputHandler {
 public:
  InputHandler(gui::WeakEntity<InputState> state, gui::Window& window, gui::Bounds text_bounds = {})
      : state_(std::move(state)), window_(window), text_bounds_(text_bounds) {}

  std::optional<std::string> text_for_range(gui::Utf16Range range,
                                            std::optional<gui::Utf16Range>& adjusted) override;
  std::optional<gui::Utf16Range> selected_text_range(bool ignore_disabled_input) override;
  std::optional<gui::Utf16Range> marked_text_range() override;
  void unmark_text() override;
  void replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text) override;
  void replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                      std::optional<gui::Utf16Range> new_selected_range) override;
  // Geometry needs a painted layout; without one there is no answer.
  std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range range) override;
  std::optional<size_t> character_index_for_point(gui::Point point) override;

 private:
  gui::WeakEntity<InputState> state_;
  gui::Window& window_;
  // Where the text's origin lay when the handler was installed.
  gui::Bounds text_bounds_;
};

// The family a run over `run` takes from `font_ranges` (sorted by start): that of the first range
// ending after the run starts, when it holds the whole run; a run only partly inside keeps its font.
const std::string* inline_font_family(std::span<const std::pair<Range, std::string>> font_ranges, Range run);

}  // namespace input::state
