// Inline formatting of selected text, the style runs each input shows, and the floating toolbar.
#include "src/block_editor.h"

namespace block_editor {

std::vector<std::pair<input::Range, gui::TextStyleRefinement>> inline_styles(const blocks::Block&) {
  return {};
}
std::vector<std::pair<input::Range, std::string>> inline_fonts(const blocks::Block&) {
  return {};
}

void BlockEditor::format(std::string_view, Window&, Cx&) {}
gui::AnyElement BlockEditor::toolbar(bool, Cx&) {
  return gui::AnyElement(gui::div());
}

}  // namespace block_editor
