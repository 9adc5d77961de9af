// The selection across blocks as the editing paths need it: its ranges per block, showing it in the
// inputs, ending it and replacing what it covers.
#include "src/block_editor.h"

namespace block_editor {

using input::state::InputState;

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
  clear_text_selections(std::nullopt, cx);
  changed(window, cx);
  activate(caret.block, caret.offset, window, cx);
}

std::optional<blocks::Position> BlockEditor::point_in_document(gui::Point, Window&, Cx&) const {
  return std::nullopt;
}
TextSelection BlockEditor::selection_for_pointer(size_t anchor_block, size_t anchor_offset,
                                                 size_t focus_block, size_t focus_offset, Cx&) const {
  return {{anchor_block, anchor_offset}, {focus_block, focus_offset}};
}
void BlockEditor::extend_document_selection(const gui::MouseMoveEvent&, Window&, Cx&) {}
void BlockEditor::advance_selection_scroll(Window&, Cx&) {}
bool BlockEditor::collapse_document_selection(bool, Window&, Cx&) {
  return false;
}
void BlockEditor::select_document(Window&, Cx&) {}
std::optional<size_t> BlockEditor::selection_toolbar_index(Cx&) const {
  return std::nullopt;
}

}  // namespace block_editor
