// Moving a block by dragging its handle.
#include <algorithm>

#include "gui/text.h"
#include "kit/theme.h"
#include "src/app_theme.h"
#include "src/block_editor.h"

namespace block_editor {

namespace {

// The drag view: the chip sits below and right of the pointer so it never hides what is under it.
constexpr float kDragViewTopGap = 24;
constexpr float kDragViewLeftGap = 20;
constexpr float kChipWidth = 240;
constexpr float kChipPaddingX = 8;
constexpr float kChipPaddingY = 4;
constexpr float kChipRadius = 6;
constexpr std::uint32_t kChipBackground = 0x2C2C2C;
constexpr float kChipTextSize = 16;

}  // namespace

gui::AnyElement BlockDrag::render(gui::Window&, gui::Context<BlockDrag>& cx) {
  // One line: the preview of a block of several lines (code, a line break) runs on, cut at the chip's end.
  std::string line = preview;
  std::replace(line.begin(), line.end(), '\n', ' ');
  // Drawn above the window's root, the chip inherits none of the page's text colour: it sets its own.
  return gui::AnyElement(gui::div()
                             .padding_top(kDragViewTopGap)
                             .padding_left(kDragViewLeftGap)
                             .child(gui::div()
                                        .w(kChipWidth)
                                        .padding_x(kChipPaddingX)
                                        .padding_y(kChipPaddingY)
                                        .rounded(kChipRadius)
                                        .bg(app_theme::neutral(kChipBackground))
                                        .text_size(kChipTextSize)
                                        .text_color(kit::theme(cx.app()).color("foreground"))
                                        .overflow_hidden()
                                        .truncate()
                                        .child(gui::text(std::move(line)))));
}

std::optional<std::pair<std::string, bool>> insertion_target(
    const std::vector<std::pair<std::string, gui::Bounds>>& rows, float y) {
  for (const auto& [id, bounds] : rows) {
    if (y < bounds.top() + bounds.size.height / 2) return std::make_pair(id, false);
  }
  if (rows.empty()) return std::nullopt;
  return std::make_pair(rows.back().first, true);
}

void BlockEditor::update_drop_target(const gui::DragMoveEvent<BlockDrag>& event, Cx& cx) {
  if (event.payload.editor != cx.entity_id()) return;
  std::vector<std::pair<std::string, gui::Bounds>> rows;
  rows.reserve(document.blocks.size());
  for (const blocks::Block& block : document.blocks) {
    if (const auto found = row_bounds->find(block.id); found != row_bounds->end()) {
      rows.emplace_back(block.id, found->second);
    }
  }
  const float x = event.event.position.x;
  std::optional<std::pair<std::string, bool>> target;
  if (x >= event.bounds.left() && x <= event.bounds.right())
    target = insertion_target(rows, event.event.position.y);
  if (target == drop_target) return;
  drop_target = std::move(target);
  cx.notify();
}

void BlockEditor::drop_block(const BlockDrag& drag, Window& window, Cx& cx) {
  if (drag.editor != cx.entity_id()) return;
  const auto target = std::move(drop_target);
  drop_target.reset();
  if (!target) return;
  Snapshot before = snapshot(cx);
  if (document.move_to(drag.id, target->first, target->second)) {
    undo.push_back(std::move(before));
    if (undo.size() > kUndoLimit) undo.erase(undo.begin());
    redo.clear();
    changed(window, cx);
  }
  select_block(drag.id, window, cx);
}

}  // namespace block_editor
