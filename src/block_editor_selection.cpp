// The selection across blocks as the editing paths need it: its ranges per block, showing it in the
// inputs, ending it and replacing what it covers.
#include "src/block_editor.h"

#include <algorithm>

namespace block_editor {

using input::state::InputState;

namespace {

// While a selection drag holds the pointer this close to the column's top or bottom edge, the column
// scrolls by one step each frame.
constexpr float kSelectionScrollEdge = 24;
constexpr float kSelectionScrollStep = 12;

}  // namespace

std::pair<blocks::Position, blocks::Position> TextSelection::ordered() const {
  if (focus < anchor) return {focus, anchor};
  return {anchor, focus};
}

input::Range TextSelection::range(size_t index, size_t length) const {
  const auto [start, end] = ordered();
  if (index < start.block || index > end.block) return {0, 0};
  const size_t from = index == start.block ? std::min(start.offset, length) : 0;
  const size_t to = index == end.block ? std::min(end.offset, length) : length;
  return {from, std::max(from, to)};
}

void BlockEditor::clear_text_selections(std::optional<std::string_view> except, Cx& cx) {
  text_selection.reset();
  press.reset();
  press_unit.reset();
  drag_pointer.reset();
  for (auto& [id, record] : inputs) {
    if (except && id == *except) continue;
    if (record.input.read(cx.app()).selection_range().empty()) continue;
    record.input.update(cx.app(), [](InputState& input, gui::Context<InputState>& icx) {
      const size_t caret = input.cursor();
      input.set_byte_selection(caret, caret, icx);
    });
  }
}

void BlockEditor::apply_text_selection(TextSelection selection, Cx& cx) {
  text_selection = selection;
  selected.reset();
  slash_open = false;
  sync_slash_menu(cx);
  if (selection.anchor.block < document.blocks.size()) active = document.blocks[selection.anchor.block].id;
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    const auto found = inputs.find(document.blocks[i].id);
    if (found == inputs.end()) continue;
    const input::Range covered = selection.range(i, document.blocks[i].text().size());
    found->second.input.update(cx.app(), [&](InputState& input, gui::Context<InputState>& icx) {
      input.cancel_mouse_selection();
      input.set_byte_selection(covered.start, covered.end, icx);
    });
  }
  cx.notify();
}

void BlockEditor::replace_text_selection(std::string_view text, Window& window, Cx& cx) {
  if (!text_selection) return;
  checkpoint(cx);
  const auto [start, end] = text_selection->ordered();
  const blocks::Position caret = document.replace_selection(start, end, text);
  // A divider writes no text: one that now holds some becomes a Paragraph, or the text would be lost
  // on saving.
  blocks::Block& first = document.blocks[caret.block];
  if (first.kind.is<blocks::Kind::Divider>() && !first.text().empty()) {
    first.kind = blocks::Kind::Paragraph{};
    first.invalidate();
  }
  clear_text_selections(std::nullopt, cx);
  changed(window, cx);
  activate(caret.block, caret.offset, window, cx);
}

std::optional<blocks::Position> BlockEditor::point_in_document(gui::Point point, Window&, Cx& cx) const {
  std::optional<size_t> hit;
  std::optional<size_t> last_painted;
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    const auto bounds = row_bounds->find(document.blocks[i].id);
    if (bounds == row_bounds->end()) continue;
    last_painted = i;
    if (point.y < bounds->second.bottom()) {
      hit = i;
      break;
    }
  }
  if (!hit) hit = last_painted;
  if (!hit) return std::nullopt;
  const auto found = inputs.find(document.blocks[*hit].id);
  if (found == inputs.end()) return std::nullopt;
  return blocks::Position{*hit, found->second.input.read(cx.app()).byte_offset_for_point(point)};
}

TextSelection BlockEditor::selection_for_pointer(size_t anchor_block, size_t anchor_offset,
                                                 size_t focus_block, size_t focus_offset, Cx& cx) const {
  if (!press_unit) return {{anchor_block, anchor_offset}, {focus_block, focus_offset}};
  const auto [unit, clicks] = *press_unit;
  if (focus_block == anchor_block && unit.start <= focus_offset && focus_offset <= unit.end)
    return {{anchor_block, unit.start}, {anchor_block, unit.end}};
  // Past the unit the selection grows by whole units at the moving end and keeps the whole first one.
  const bool forward =
      blocks::Position{focus_block, focus_offset} >= blocks::Position{anchor_block, unit.start};
  input::Range at_focus{focus_offset, focus_offset};
  if (focus_block < document.blocks.size()) {
    if (const auto found = inputs.find(document.blocks[focus_block].id); found != inputs.end())
      at_focus = found->second.input.read(cx.app()).selection_unit_for_offset(focus_offset, clicks);
  }
  if (forward) return {{anchor_block, unit.start}, {focus_block, at_focus.end}};
  return {{anchor_block, unit.end}, {focus_block, at_focus.start}};
}

void BlockEditor::extend_document_selection(const gui::MouseMoveEvent& event, Window& window, Cx& cx) {
  if (!press || !event.dragging() || cx.app().has_active_drag()) return;
  const std::optional<blocks::Position> at = point_in_document(event.position, window, cx);
  if (!at) return;
  if (*at == *press && !text_selection) return;
  // From here on the editor owns the selection: no input under the pointer sees this move.
  apply_text_selection(selection_for_pointer(press->block, press->offset, at->block, at->offset, cx), cx);
  drag_pointer = event.position;
  advance_selection_scroll(window, cx);
  cx.stop_propagation();
}

void BlockEditor::advance_selection_scroll(Window& window, Cx& cx) {
  if (!drag_pointer || !scroll_handle || !press || scroll_frame_pending) return;
  const gui::Bounds viewport = scroll_handle->bounds();
  float step = 0;
  if (drag_pointer->y < viewport.top() + kSelectionScrollEdge) {
    step = kSelectionScrollStep;
  } else if (drag_pointer->y > viewport.bottom() - kSelectionScrollEdge) {
    step = -kSelectionScrollStep;
  } else {
    return;
  }
  const gui::Point offset = scroll_handle->offset();
  const float y = std::clamp(offset.y + step, -scroll_handle->max_offset().height, 0.0f);
  if (y == offset.y) return;
  scroll_handle->set_offset({offset.x, y});
  scroll_frame_pending = true;
  window.on_next_frame([editor = cx.weak_entity()](Window& next_window, gui::App& app) {
    editor.update(app, [&](BlockEditor& self, Cx& ecx) {
      self.scroll_frame_pending = false;
      if (!self.press || !self.drag_pointer) return;
      // The content moved under the pointer: what it points at now extends the selection.
      const std::optional<blocks::Position> at = self.point_in_document(*self.drag_pointer, next_window, ecx);
      if (!at) return;
      self.apply_text_selection(
          self.selection_for_pointer(self.press->block, self.press->offset, at->block, at->offset, ecx), ecx);
      self.advance_selection_scroll(next_window, ecx);
    });
  });
  cx.notify();
}

void BlockEditor::reveal_caret(std::string_view id, Window& window, Cx& cx) {
  // A held button or a selection across blocks scrolls with the pointer instead.
  if (!scroll_handle || press || text_selection) return;
  // A row that the last frame did not paint has no layout that tells where it is now.
  const auto record = inputs.find(std::string(id));
  if (record == inputs.end() || !row_bounds->contains(record->first)) return;
  const gui::Entity<InputState>& input = record->second.input;
  const InputState& state = input.read(cx.app());
  if (!state.focus_handle().is_focused(window) || !state.last_bounds()) return;
  // Measured on the input's last painted layout, so that a caret not painted yet (focus that has just
  // moved into a block) is found where it will be drawn.
  const size_t at = state.cursor();
  const std::optional<gui::Bounds> caret =
      state.bounds_for_range(state.range_to_utf16({at, at}), *state.last_bounds());
  if (!caret) return;
  const gui::Point offset = scroll_handle->offset();
  // The same input measured the same under the offset set for it: nothing was painted since, so the
  // caret is already shown.
  const RevealedCaret measured{input.entity_id(), *caret, offset.y};
  if (revealed_caret_ == measured) return;
  const gui::Bounds viewport = scroll_handle->bounds();
  float shift = 0;
  if (caret->top() < viewport.top()) {
    shift = viewport.top() - caret->top();
  } else if (caret->bottom() > viewport.bottom()) {
    shift = viewport.bottom() - caret->bottom();
  }
  if (shift == 0) return;
  scroll_handle->set_offset({offset.x, offset.y + shift});
  revealed_caret_ = RevealedCaret{measured.input, measured.caret, scroll_handle->offset().y};
}

bool BlockEditor::collapse_document_selection(bool to_end, Window& window, Cx& cx) {
  if (!text_selection) return false;
  const auto [start, end] = text_selection->ordered();
  const blocks::Position caret = to_end ? end : start;
  activate(caret.block, caret.offset, window, cx);
  cx.stop_propagation();
  return true;
}

void BlockEditor::select_document(Window& window, Cx& cx) {
  flush(window, cx);
  if (const std::optional<size_t> code = focused_code_index(window, cx)) {
    clear_text_selections(std::nullopt, cx);
    selected.reset();
    active = document.blocks[*code].id;
    slash_open = false;
    sync_slash_menu(cx);
    state(*code).update(cx.app(), [&](InputState& input, gui::Context<InputState>& icx) {
      input.set_byte_selection(0, input.text().length(), icx);
    });
    cx.emit(EditorEvent::Focused);
    cx.notify();
    return;
  }
  clear_text_selections(std::nullopt, cx);
  // Keys reach the selection through a focused input: a divider's row shows none, so the first
  // block that shows one takes the focus, and the editor itself only on a page of dividers.
  const auto shows_input =
      std::find_if(document.blocks.begin(), document.blocks.end(),
                   [](const auto& block) { return !block.kind.template is<blocks::Kind::Divider>(); });
  if (shows_input == document.blocks.end()) {
    focus_handle.focus(window);
  } else {
    state(static_cast<size_t>(shows_input - document.blocks.begin()))
        .update(cx.app(),
                [&](InputState& input, gui::Context<InputState>& icx) { input.focus(window, icx); });
  }
  const size_t last = document.blocks.size() - 1;
  apply_text_selection({{0, 0}, {last, document.blocks[last].text().size()}}, cx);
  cx.emit(EditorEvent::Focused);
}

std::optional<size_t> BlockEditor::selection_toolbar_index(Cx& cx) const {
  if (!text_selection) return std::nullopt;
  const auto [start, end] = text_selection->ordered();
  for (size_t i = start.block; i <= end.block && i < document.blocks.size(); ++i) {
    const blocks::Block& block = document.blocks[i];
    if (block.kind.is<blocks::Kind::Code>()) continue;
    const auto found = inputs.find(block.id);
    if (found != inputs.end() && !found->second.input.read(cx.app()).selection_range().empty()) return i;
  }
  return std::nullopt;
}

}  // namespace block_editor
