// Copy, cut and paste of blocks as plain text, HTML and Markdown.
#include "src/block_editor.h"

namespace block_editor {

std::optional<BlockEditor::ClipboardRange> BlockEditor::clipboard_range(gui::App&) const {
  return std::nullopt;
}
bool BlockEditor::copy_rich(bool, Window&, Cx&) {
  return false;
}
bool BlockEditor::paste_clipboard(bool, Window&, Cx&) {
  return false;
}

}  // namespace block_editor
