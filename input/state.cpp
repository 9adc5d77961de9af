/*
 * Edits and queries the text of one input and ties it to window focus, a blinking caret and the
 * platform's text-input calls. Owner edits, undo and redo end in replace_text_in_range,
 * composition steps in replace_and_mark_text_in_range; both change the rope first, put it back if
 * validation fails, then bring wrapper, selection, history and row count in line. Offsets are
 * bytes inside and UTF-16 units at those two entry points. Engaged, painted and wrapper parts are
 * made on demand, so const accessors fall back to shared empty objects. InputHandler forwards
 * platform calls through a weak handle.
 */
#include "input/state.h"

#include <algorithm>

#include "base/utf8.h"
#include "input/rope_ext.h"
#include "input/selection.h"
#include "kit/root.h"

namespace input::state {
namespace {

// Text from outside (clipboard, input method, owners) may be ill-formed; inside it is always valid.
std::string repaired(std::string_view text) {
  return utf8::is_valid(text) ? std::string(text) : utf8::repair(text);
}

// The focus change made `id` the innermost focused handle (it was not before).
bool gained_innermost(const gui::FocusEvent& event, gui::FocusId id) {
  // The last id of a path is the innermost handle; the empty test must come first because back()
  // on an empty vector is undefined. Going from path {1, 4} to {1, 7}, handle 7 gains, 4 loses,
  // and 1 does neither.
  const bool now = !event.current_focus_path.empty() && event.current_focus_path.back() == id;
  const bool before = !event.previous_focus_path.empty() && event.previous_focus_path.back() == id;
  return now && !before;
}

bool lost_innermost(const gui::FocusEvent& event, gui::FocusId id) {
  const bool now = !event.current_focus_path.empty() && event.current_focus_path.back() == id;
  const bool before = !event.previous_focus_path.empty() && event.previous_focus_path.back() == id;
  return before && !now;
}

}  // namespace

InputState::InputState(gui::FocusHandle focus_handle, history::Instant created)
    : focus_handle_(std::move(focus_handle)), created_at_(created) {}

InputState InputState::new_(gui::Window&, gui::Context<InputState>& cx) {
  gui::FocusHandle focus_handle(cx.app());
  focus_handle.tab_stop(true);
  return InputState(focus_handle, cx.app().clock().now());
}

// Callers that have gone through here, directly or by ensure_blink, may dereference engaged_
// without a test. The history starts at the creation time, not at the time of this first use.
InputState::Engaged& InputState::engage() {
  if (!engaged_) engaged_ = std::make_unique<Engaged>(created_at_);
  return *engaged_;
}

text_wrapper::TextWrapper& InputState::wrapper_for(gui::Window& window, const rope::Rope& text) {
  if (!wrapper_) {
    // What the wrapper would hold had it followed every change since the input was made: the text's
    // lines, unwrapped, since nothing sets a wrap width before the first layout.
    wrapper_ = std::make_unique<text_wrapper::TextWrapper>(window.text_style().font(), window.rem_size());
    // The empty wrapper receives the text as one insertion at offset 0. A caller about to report
    // an edit must pass the text from before it, or the edit would be counted twice.
    wrapper_->update(text, {0, 0}, text.to_string(), window.app().text_system());
  }
  return *wrapper_;
}

size_t InputState::row_count() const {
  return wrapper_ ? wrapper_->row_count() : text_.line_count();
}

const text_wrapper::TextWrapper& InputState::text_wrapper() const {
  // One empty wrapper serves the inputs that have none, so a read returns a reference without
  // shaping anything.
  static const text_wrapper::TextWrapper kUnmade;
  return wrapper_ ? *wrapper_ : kUnmade;
}

const history::History& InputState::history() const {
  // Do not keep this reference across an edit: the first edit gives the input its own history,
  // while this shared one stays empty.
  static const history::History kUntouched{history::Instant()};
  return engaged_ ? engaged_->history : kUntouched;
}

const gui::ScrollHandle& InputState::scroll_handle() const {
  // Read only: an input never scrolled sits at the origin.
  static const gui::ScrollHandle kUnscrolled;
  return engaged_ ? engaged_->scroll_handle : kUnscrolled;
}

// Safe to repeat: a non-empty subscription list means the listeners exist, and a second set would
// report each focus change twice.
void InputState::listen_to_window(gui::Window& window, gui::Context<InputState>& cx) {
  std::vector<gui::Subscription>& subscriptions = engage().subscriptions;
  if (!subscriptions.empty()) return;
  // The callbacks hold a weak handle because the state itself owns the subscriptions; a strong one
  // would make the state keep itself alive.
  const auto weak = cx.weak_entity();
  subscriptions.push_back(
      window.on_focus_change([weak](const gui::FocusEvent& event, gui::Window& window, gui::App& app) {
        weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
          self.on_focus_change(event, window, cx);
        });
      }));
  // Coming back to the window while the input is focused restarts the blink.
  subscriptions.push_back(window.observe_activation([weak](gui::Window& window, gui::App& app) {
    if (!window.is_window_active()) return;
    weak.update(app, [&](InputState& self, gui::Context<InputState>& cx) {
      if (!self.focus_handle_.is_focused(window)) return;
      self.start_blink(cx);
    });
  }));
}

void InputState::on_focus_change(const gui::FocusEvent& event, gui::Window& window,
                                 gui::Context<InputState>& cx) {
  const gui::FocusId id = focus_handle_.id();
  // This case is tested first, so focus returning from the context menu to the input counts as a
  // gain and not as leaving the menu.
  if (gained_innermost(event, id)) {
    focus_pending_ = false;
    start_blink(cx);
    cx.emit(InputEvent{InputEvent::Focus{}});
  } else if (lost_innermost(event, id)) {
    focus_pending_ = false;
    // If the focus went to the input's own menu, on_blur returns early and no Blur is sent yet;
    // the branch below sends it once the menu loses the focus too.
    on_blur(window, cx);
  } else if (has_context_menu() && lost_innermost(event, context_menu().read(cx.app()).focus_handle().id())) {
    // The focus left our own menu for something else: the input has lost it too.
    close_context_menu(window, cx);
    on_blur(window, cx);
  }
}

void InputState::ensure_blink(gui::Context<InputState>& cx) {
  Engaged& engaged = engage();
  if (engaged.blink_cursor) return;
  engaged.blink_cursor = cx.new_entity<blink_cursor::BlinkCursor>(
      [](gui::Context<blink_cursor::BlinkCursor>&) { return blink_cursor::BlinkCursor(); });
  // Any change of the blink phase redraws the input.
  engaged.blink_subscription = cx.observe(
      *engaged.blink_cursor,
      [](InputState&, gui::Entity<blink_cursor::BlinkCursor>, gui::Context<InputState>& cx) { cx.notify(); });
}

// Goes through ensure_blink first, so both engaged_ and the blink entity exist when they are
// dereferenced.
void InputState::start_blink(gui::Context<InputState>& cx) {
  ensure_blink(cx);
  engaged_->blink_cursor->update(cx.app(), [](auto& blink, auto& bcx) { blink.start(bcx); });
}

void InputState::ensure_context_menu(gui::Context<InputState>& cx) {
  Engaged& engaged = engage();
  if (engaged.context_menu) return;
  engaged.context_menu = cx.new_entity<kit::popup_menu::PopupMenu>(
      [&](gui::Context<kit::popup_menu::PopupMenu>& mcx) { return kit::popup_menu::PopupMenu(mcx.app()); });
  engaged.menu_subscription = cx.template subscribe<kit::popup_menu::Closed>(
      *engaged.context_menu, [](InputState& self, gui::Entity<kit::popup_menu::PopupMenu>,
                                const kit::popup_menu::Closed&, gui::Context<InputState>& cx) {
        // Closing resets the popup state but keeps the menu entity, which the next opening reuses
        // through the early return above.
        self.active_popup_ = ActivePopup::None;
        self.engaged_->context_menu_position.reset();
        cx.notify();
      });
}

const InputState::Painted& InputState::painted() const {
  static const Painted kUnpainted;
  return painted_ ? *painted_ : kUnpainted;
}

// Creating this part also marks the input as painted, since redraw_if_painted tests the pointer.
// Code that merely reads should use painted().
InputState::Painted& InputState::painted_mut() {
  if (!painted_) painted_ = std::make_unique<Painted>();
  return *painted_;
}

// The new check applies to later edits; the present text is not tested again. An empty function
// switches it off, as an empty optional does for the pattern.
void InputState::set_validate(std::function<bool(std::string_view)> validate) {
  if (!validation_) validation_ = std::make_unique<Validation>();
  validation_->validate = std::move(validate);
}

void InputState::set_pattern(std::optional<std::regex> pattern) {
  if (!validation_) validation_ = std::make_unique<Validation>();
  validation_->pattern = std::move(pattern);
}

const blink_cursor::BlinkCursor& InputState::blink_state(const gui::App& app) const {
  static const blink_cursor::BlinkCursor kIdle;
  return engaged_ && engaged_->blink_cursor ? engaged_->blink_cursor->read(app) : kIdle;
}

// The builders consume the temporary they are called on and return it moved, so they chain in one
// expression. A named state needs std::move and is left moved-from.
InputState InputState::block_mode(bool on) && {
  block_mode_ = on;
  return std::move(*this);
}

InputState InputState::auto_grow(size_t min_rows, size_t max_rows) && {
  mode_ = mode::InputMode::auto_grow(min_rows, max_rows);
  return std::move(*this);
}

InputState InputState::multi_line(size_t rows) && {
  mode_ = mode::InputMode::multi_line(rows);
  return std::move(*this);
}

InputState InputState::placeholder(std::string text) && {
  placeholder_ = repaired(text);
  return std::move(*this);
}

// Call this after the mode builders: the mode decides where the caret goes and receives the row
// count, and a later mode builder would replace the mode without moving the caret. It writes the
// rope directly, so neither the disabled flag nor validation applies.
InputState InputState::initial_value(std::string_view text, gui::App& app) && {
  const std::string value = repaired(text);
  // Taken before the replacement, because both the rope and the wrapper expect the range in
  // offsets of the old text.
  const Range whole{0, text_.length()};
  rope_ext::RopeExt::replace(text_, whole, value);
  if (wrapper_) wrapper_->update(text_, whole, value, app.text_system());
  mode_.update_rows(row_count());
  if (engaged_) engaged_->history.clear();
  marked_range_.reset();
  preferred_position_.reset();
  if (mode_.is_single_line()) {
    selected_range_ = {text_.length(), text_.length()};
  } else {
    selected_range_ = {0, 0};
  }
  return std::move(*this);
}

// During a composition the caret is the end of the marked text, whatever the input method selected
// inside it. Otherwise it is the moving end of the selection: for {2, 7} that is 7, or 2 when
// reversed.
size_t InputState::cursor() const {
  if (marked_range_) return marked_range_->end;
  return selection_reversed_ ? selected_range_.start : selected_range_.end;
}

// In the multi-line text "ab\ncd", offset 4 lies on row 1 and gives {3, 5}, while offset 1 gives
// {0, 2}, which leaves out the line feed at 2.
Range InputState::paragraph_range(size_t offset) const {
  if (mode_.is_single_line()) return {0, text_.length()};
  const rope_ext::RopeExt ext(text_);
  const size_t row = text_.line_of_offset(offset);
  return {text_.line_start(row), ext.line_end_offset(row)};
}

// The offset is clamped to the text first. A single click, or a double click where no word is
// found, gives an empty range at the offset, which the caller can use as a caret.
Range InputState::selection_unit_for_offset(size_t offset, size_t click_count) const {
  offset = std::min(offset, text_.length());
  if (click_count == 2) {
    return selection::TextSelector(text_).word_range(offset).value_or(Range{offset, offset});
  }
  if (click_count >= 3) return paragraph_range(offset);
  return {offset, offset};
}

bool InputState::show_cursor(gui::Window& window, gui::Context<InputState>& cx) const {
  // An open popup counts as focus, since the menu takes the focus away from the input while the
  // caret should stay in view.
  const bool focused = focus_handle_.is_focused(window) || active_popup_ != ActivePopup::None;
  const auto& blink = blink_state(cx.app());
  // A paused blink shows the caret whatever its phase, which keeps it solid while the user types.
  return focused && (blink.visible() || blink.paused()) && window.is_window_active();
}

// Left bias moves an offset inside a character back to its start: with a two-byte character at 1,
// offset 2 becomes 1. The ends are not swapped, so pass start no greater than end. The word or
// paragraph unit and pending click of an earlier mouse selection are dropped, so they cannot
// affect the new one.
void InputState::set_byte_selection(size_t start, size_t end, gui::Context<InputState>& cx) {
  const rope_ext::RopeExt ext(text_);
  selected_range_ = {ext.clip_offset(start, rope_ext::Bias::Left),
                     ext.clip_offset(end, rope_ext::Bias::Left)};
  selection_reversed_ = false;
  unit_range_.reset();
  pending_click_offset_.reset();
  selection_unit_ = SelectionUnit::Char;
  cx.notify();
}

// Ends the drag but leaves the selected range as it is.
void InputState::cancel_mouse_selection() {
  selecting_ = false;
  pending_click_offset_.reset();
}

void InputState::set_inline_highlights(std::vector<std::pair<Range, gui::TextStyleRefinement>> highlights,
                                       gui::Context<InputState>& cx) {
  set_inline_styles(style_table::unshared(std::move(highlights)), cx);
}

void InputState::set_inline_styles(std::vector<style_table::StyledRange> highlights,
                                   gui::Context<InputState>& cx) {
  inline_highlights_ = std::move(highlights);
  redraw_if_painted(cx);
}

std::vector<std::pair<Range, gui::TextStyleRefinement>> InputState::inline_highlights() const {
  std::vector<std::pair<Range, gui::TextStyleRefinement>> copies;
  copies.reserve(inline_highlights_.size());
  for (const style_table::StyledRange& run : inline_highlights_) copies.emplace_back(run.range, *run.style);
  return copies;
}

void InputState::set_inline_font_ranges(std::vector<std::pair<Range, std::string>> ranges,
                                        gui::Context<InputState>& cx) {
  // inline_font_family needs the ranges sorted by start. The stable sort keeps the owner's order
  // among equal starts: starts 5, 0, 5 become 0, then the two fives in the order given.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
  inline_font_ranges_ = std::move(ranges);
  redraw_if_painted(cx);
}

void InputState::redraw_if_painted(gui::Context<InputState>& cx) {
  // An input never painted has no picture to change: the first paint takes the styling as it is then.
  if (painted_) cx.notify();
}

void InputState::focus(gui::Window& window, gui::Context<InputState>& cx) {
  // The listeners must be in place before the focus moves, or the change would go unheard and
  // neither the blink nor the Focus event would follow.
  listen_to_window(window, cx);
  // A focus change reaches the focus hook, which starts the blink: starting it here as well would flip
  // the caret twice. Focused already, the hook will not run.
  if (!focus_handle_.is_focused(window)) {
    focus_pending_ = true;
    focus_handle_.focus(window);
    return;
  }
  // A second call made before the hook has run finds the handle focused but the flag still set;
  // the hook will start the blink, so this call leaves it alone.
  if (!focus_pending_) start_blink(cx);
}

// Replaces the whole text on the owner's behalf, even in a disabled input, and still emits Change
// through the normal edit path. Recording is off meanwhile, so push_history stores nothing.
void InputState::set_value(std::string_view text, gui::Window& window, gui::Context<InputState>& cx) {
  history::History& history = engage().history;
  history.set_recording(false);
  const bool disabled = disabled_;
  // Lifted for this one edit, because replace_text_in_range returns at once when disabled; the
  // saved value is restored right after it.
  disabled_ = false;
  replace_text(text, window, cx);
  disabled_ = disabled;
  history.set_recording(true);
  // A new value starts a new history: older changes point at offsets of the previous text.
  history.clear();
  // The edit left the caret at the end of the new text; multi-line text is shown from its
  // beginning instead.
  if (mode_.is_single_line()) {
    selected_range_ = {text_.length(), text_.length()};
  } else {
    selected_range_ = {0, 0};
  }
  engaged_->scroll_handle.set_offset({0, 0});
  cx.notify();
}

// The explicit range covers the whole text, so any selection or composition is ignored. Unlike
// set_value, this respects the disabled flag and can be undone.
void InputState::replace_text(std::string_view text, gui::Window& window, gui::Context<InputState>& cx) {
  replace_text_in_range_silent(gui::Utf16Range{0, text_.summary().utf16}, text, window, cx);
  cx.notify();
}

// Inserts at the caret with an empty explicit range, so selected text stays in place instead of
// being replaced.
void InputState::insert(std::string_view text, gui::Window& window, gui::Context<InputState>& cx) {
  const size_t at = offset_to_utf16(cursor());
  replace_text_in_range_silent(gui::Utf16Range{at, at}, text, window, cx);
  // A successful edit has already collapsed the selection at the caret. After a refused one the
  // old selection is still there, and this collapses it to its end.
  selected_range_ = {selected_range_.end, selected_range_.end};
}

void InputState::replace(std::string_view text, gui::Window& window, gui::Context<InputState>& cx) {
  // Without a range, target_range picks the marked text if there is a composition, otherwise the
  // selection.
  replace_text_in_range_silent(std::nullopt, text, window, cx);
  selected_range_ = {selected_range_.end, selected_range_.end};
}

void InputState::set_placeholder(std::string text, gui::Window&, gui::Context<InputState>& cx) {
  placeholder_ = repaired(text);
  cx.notify();
}

void InputState::set_masked(bool masked, gui::Window&, gui::Context<InputState>& cx) {
  masked_ = masked;
  cx.notify();
}

void InputState::on_blur(gui::Window& window, gui::Context<InputState>& cx) {
  if (has_context_menu() && context_menu().read(cx.app()).is_open())
    return;  // the focus went to our own popup
  close_context_menu(window, cx);
  if (engaged_ && engaged_->blink_cursor)
    engaged_->blink_cursor->update(cx.app(), [](auto& blink, auto& bcx) { blink.stop(bcx); });
  if (const auto root = kit::root_of(window, cx.app()))
    root->update(cx.app(), [](kit::Root& r, gui::Context<kit::Root>&) { r.focused_input.reset(); });
  cx.emit(InputEvent{InputEvent::Blur{}});
  cx.notify();
}

void InputState::undo(gui::Window& window, gui::Context<InputState>& cx) {
  // In block mode the owner handles undo: the request goes out as an event and the input's own
  // history is not touched.
  if (block_mode_) {
    cx.emit(InputEvent{InputEvent::Undo{}});
    return;
  }
  history::History& history = engage().history;
  // The replacements below pass through push_history; with recording on, undoing would itself be
  // stored as new changes.
  history.set_recording(false);
  for (const auto& change : history.undo()) {
    // Converted inside the loop because each replacement shifts the text, and the next range must
    // be measured in the text as it then stands.
    replace_text_in_range_silent(range_to_utf16(change.new_range), change.old_text, window, cx);
  }
  history.set_recording(true);
}

void InputState::redo(gui::Window& window, gui::Context<InputState>& cx) {
  if (block_mode_) {
    cx.emit(InputEvent{InputEvent::Redo{}});
    return;
  }
  history::History& history = engage().history;
  history.set_recording(false);
  for (const auto& change : history.redo()) {
    // The mirror of undo: the range the change first replaced receives its new text again.
    replace_text_in_range_silent(range_to_utf16(change.old_range), change.new_text, window, cx);
  }
  history.set_recording(true);
}

bool InputState::is_valid_input(std::string_view text) const {
  // Empty text passes without being checked, so a field can be cleared whatever its rules.
  if (text.empty()) return true;
  if (!validation_) return true;
  const auto& validate = validation_->validate;
  const auto& pattern = validation_->pattern;
  if (validate && !validate(text)) return false;
  if (pattern) {
    try {
      // The search accepts a match anywhere, so a pattern meant for the whole text needs its own
      // anchors: \d+ accepts "a1b", ^\d+$ does not.
      if (!std::regex_search(text.begin(), text.end(), *pattern)) return false;
    } catch (const std::regex_error&) {
      return false;  // a pattern too complex to run accepts nothing
    }
  }
  return true;
}

// For "a", a four-byte emoji and "b", the byte range {1, 5} becomes {1, 3}: the emoji takes two
// UTF-16 units.
gui::Utf16Range InputState::range_to_utf16(Range range) const {
  return {offset_to_utf16(range.start), offset_to_utf16(range.end)};
}

Range InputState::range_from_utf16(gui::Utf16Range range) const {
  const size_t start = offset_from_utf16(range.start);
  const size_t end = offset_from_utf16(range.end);
  // The platform may give the ends in either order; inside, start is not greater than end.
  return {std::min(start, end), std::max(start, end)};
}

std::optional<std::string> InputState::text_for_range(gui::Utf16Range range,
                                                      std::optional<gui::Utf16Range>& adjusted) const {
  const Range bytes = range_from_utf16(range);
  // Reports the range actually read, after ordering and conversion, so the platform can match the
  // text to its offsets: a request for {5, 2} in plain ASCII text reports {2, 5}.
  adjusted = range_to_utf16(bytes);
  return text_.text_in(bytes);
}

// The flag is not consulted: a disabled input reports its selection too. The direction of the
// selection is not part of the answer.
std::optional<gui::Utf16Range> InputState::selected_text_range(bool) const {
  return range_to_utf16(selected_range_.range());
}

std::optional<gui::Utf16Range> InputState::marked_text_range() const {
  if (!marked_range_) return std::nullopt;
  return range_to_utf16(*marked_range_);
}

void InputState::unmark_text() {
  // Only the mark goes; the composed text stays in the rope as ordinary text.
  marked_range_.reset();
  // The composition ends here: later typing groups by time again.
  if (engaged_) engaged_->history.set_grouping(false);
}

// An explicit range wins, then the marked text, then the selection. A composition step or commit
// without a range therefore replaces what was composed so far.
Range InputState::target_range(std::optional<gui::Utf16Range> range) const {
  if (range) return range_from_utf16(*range);
  if (marked_range_) return range_from_utf16(range_to_utf16(*marked_range_));
  return selected_range_.range();
}

void InputState::pause_blink(gui::App& app) {
  if (!engaged_ || !engaged_->blink_cursor || !engaged_->blink_cursor->read(app).running()) return;
  engaged_->blink_cursor->update(app, [](auto& blink, auto& bcx) { blink.pause(bcx); });
}

void InputState::replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                       gui::Window& window, gui::Context<InputState>& cx) {
  if (disabled_) return;
  pause_blink(cx.app());
  const std::string new_text = repaired(text);
  const Range target = target_range(range);
  // The old text has three uses: putting the rope back after failed validation, giving the history
  // the replaced text, and building a wrapper that does not exist yet.
  const rope::Rope before = text_;
  const bool composing = marked_range_.has_value();
  rope_ext::RopeExt::replace(text_, target, new_text);
  // Replacing {6, 11} of "hello world" with "you" puts the caret at 6 + 3 = 9.
  const size_t caret = std::min(target.start + new_text.size(), text_.length());
  // Validation sees the whole resulting text and applies to single-line mode. It runs before
  // wrapper, selection, mark and history change, so putting the rope back is enough to refuse the
  // edit.
  if (mode_.is_single_line() && !is_valid_input(text_.to_string())) {
    text_ = before;
    return;
  }
  // A commit joins the group its composition began.
  history::History& history = engage().history;
  if (composing) history.set_grouping(true);
  push_history(before, target, new_text, cx.app());
  // Cleared right after the push, so the next edit groups by time and does not join this one.
  history.set_grouping(false);
  wrapper_for(window, before).update(text_, target, new_text, cx.app().text_system());
  selected_range_ = {caret, caret};
  marked_range_.reset();
  preferred_position_.reset();
  // The x comes from the painted layout; if the caret's line is not painted, the preferred
  // position stays empty. The column counts bytes from the line start: caret 9 on a line starting
  // at 6 gives 3.
  if (const auto position = position_in_line(caret)) {
    preferred_position_ =
        PreferredPosition{position->x, caret - text_.line_start(text_.line_of_offset(caret))};
  }
  // Must follow the wrapper's update, because row_count reads the wrapper.
  mode_.update_rows(row_count());
  cx.emit(InputEvent{InputEvent::Change{}});
  cx.notify();
}

void InputState::replace_text_in_range_silent(std::optional<gui::Utf16Range> range, std::string_view text,
                                              gui::Window& window, gui::Context<InputState>& cx) {
  silent_replace_ = true;
  replace_text_in_range(range, text, window, cx);
  silent_replace_ = false;
}

// Replaces the target with provisional text and marks it, so the next step or the commit replaces
// it in turn. It emits no Change; the commit through replace_text_in_range does.
void InputState::replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                                std::optional<gui::Utf16Range> new_selected_range,
                                                gui::Window& window, gui::Context<InputState>& cx) {
  if (disabled_) return;
  const std::string new_text = repaired(text);
  const Range target = target_range(range);
  const rope::Rope before = text_;
  // Read before the mark is rewritten below; it tells a later step of a composition from its
  // first.
  const bool continuing = marked_range_.has_value();
  rope_ext::RopeExt::replace(text_, target, new_text);
  if (mode_.is_single_line() && !is_valid_input(text_.to_string())) {
    text_ = before;
    return;
  }
  wrapper_for(window, before).update(text_, target, new_text, cx.app().text_system());
  // Empty text cancels the composition: the target has been deleted and the caret stays where it
  // began.
  if (new_text.empty()) {
    selected_range_ = {target.start, target.start};
    marked_range_.reset();
  } else {
    marked_range_ = Range{target.start, target.start + new_text.size()};
    if (new_selected_range) {
      // The input method's selection counts UTF-16 units within the new text, not the whole one.
      // With target start 4 and two three-byte characters, the mark is {4, 10}, and a selection of
      // {1, 1} becomes byte 4 + 3 = 7.
      const rope::Rope composed(new_text);
      const size_t a = target.start + composed.offset_from_utf16(new_selected_range->start);
      const size_t b = target.start + composed.offset_from_utf16(new_selected_range->end);
      selected_range_ = {std::min(a, b), std::max(a, b)};
    } else {
      selected_range_ = {marked_range_->end, marked_range_->end};
    }
  }
  mode_.update_rows(row_count());
  // The first step of a composition groups by time like any edit; its later steps and the commit
  // join that group.
  history::History& history = engage().history;
  history.set_grouping(continuing);
  push_history(before, target, new_text, cx.app());
  // A cancelled composition is over; while one goes on, the flag carries the group to the commit.
  history.set_grouping(!new_text.empty());
  cx.notify();
}

// The range is in offsets of `before`, so the removed text must be read from there: text_ already
// holds the result of the edit.
void InputState::push_history(const rope::Rope& before, Range range, std::string_view new_text,
                              gui::App& app) {
  history::History& history = engage().history;
  // Recording is off while undo, redo and set_value run their replacements.
  if (!history.recording()) return;
  history.push(change::Change::make(range, before.text_in(range), std::string(new_text)), app.clock().now());
}

std::optional<std::string> InputHandler::text_for_range(gui::Utf16Range range,
                                                        std::optional<gui::Utf16Range>& adjusted) {
  auto text = state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>&) {
    return self.text_for_range(range, adjusted);
  });
  // The outer optional is empty when the state is gone, the inner one when the state has no
  // answer; the platform sees both as no value. `adjusted` is left untouched in the first case.
  return text ? *text : std::nullopt;
}

std::optional<gui::Utf16Range> InputHandler::selected_text_range(bool ignore_disabled_input) {
  auto range = state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>&) {
    return self.selected_text_range(ignore_disabled_input);
  });
  return range ? *range : std::nullopt;
}

std::optional<gui::Utf16Range> InputHandler::marked_text_range() {
  auto range = state_.update(
      window_.app(), [&](InputState& self, gui::Context<InputState>&) { return self.marked_text_range(); });
  return range ? *range : std::nullopt;
}

void InputHandler::unmark_text() {
  // The result of the update is dropped: with the state gone there is nothing to unmark.
  state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>&) { self.unmark_text(); });
}

void InputHandler::replace_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text) {
  state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>& cx) {
    self.replace_text_in_range(range, text, window_, cx);
  });
}

void InputHandler::replace_and_mark_text_in_range(std::optional<gui::Utf16Range> range, std::string_view text,
                                                  std::optional<gui::Utf16Range> new_selected_range) {
  state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>& cx) {
    self.replace_and_mark_text_in_range(range, text, new_selected_range, window_, cx);
  });
}

std::optional<gui::Bounds> InputHandler::bounds_for_range(gui::Utf16Range range) {
  auto bounds = state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>&) {
    // Uses the text bounds stored when this handler was made, so the answer relates to that paint.
    return self.bounds_for_range(range, text_bounds_);
  });
  return bounds ? *bounds : std::nullopt;
}

std::optional<size_t> InputHandler::character_index_for_point(gui::Point point) {
  auto index = state_.update(window_.app(), [&](InputState& self, gui::Context<InputState>&) {
    return self.character_index_for_point(point);
  });
  return index ? *index : std::nullopt;
}

}  // namespace input::state
