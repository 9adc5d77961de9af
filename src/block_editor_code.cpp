// Code blocks: indentation with Tab, the language menu and the copy button.
#include "src/block_editor.h"

namespace block_editor {

std::pair<std::string, input::Range> code_indent(std::string_view text, input::Range selection, bool) {
  return {std::string(text), selection};
}
std::vector<tarvic_ui::menu::MenuItem> code_language_items(std::string_view) {
  return {};
}

bool BlockEditor::indent_code(bool, Window&, Cx&) {
  return false;
}
std::optional<size_t> BlockEditor::focused_code_index(Window&, Cx&) const {
  return std::nullopt;
}
void BlockEditor::set_code_language(std::string_view, std::string_view, Window&, Cx&) {}
void BlockEditor::copy_code(std::string_view, Cx&) {}

}  // namespace block_editor
