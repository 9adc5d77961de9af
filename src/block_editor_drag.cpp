// Moving a block by dragging its handle.
#include "src/block_editor.h"

namespace block_editor {

gui::AnyElement BlockDrag::render(gui::Window&, gui::Context<BlockDrag>&) {
  return gui::AnyElement(gui::div());
}

std::optional<std::pair<std::string, bool>> insertion_target(
    const std::vector<std::pair<std::string, gui::Bounds>>&, float) {
  return std::nullopt;
}

void BlockEditor::update_drop_target(const gui::DragMoveEvent<BlockDrag>&, Cx&) {}
void BlockEditor::drop_block(const BlockDrag&, Window&, Cx&) {}

}  // namespace block_editor
