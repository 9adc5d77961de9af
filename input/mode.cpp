#include "input/mode.h"

#include <algorithm>
#include <utility>

namespace input::mode {

InputMode::InputMode() : variant_(PlainText{}) {}

InputMode InputMode::plain_text() {
  return InputMode();
}

InputMode InputMode::multi_line(size_t rows) {
  PlainText plain;
  plain.multi_line = true;
  plain.rows = rows;
  return InputMode(plain);
}

InputMode InputMode::auto_grow(size_t min_rows, size_t max_rows) {
  return InputMode(AutoGrow{min_rows, min_rows, max_rows});
}

InputMode InputMode::code_editor(std::string language) {
  CodeEditor editor;
  editor.language = std::move(language);
  return InputMode(std::move(editor));
}

bool InputMode::is_single_line() const {
  if (const auto* plain = std::get_if<PlainText>(&variant_)) return !plain->multi_line;
  if (const auto* grow = std::get_if<AutoGrow>(&variant_)) return grow->max_rows < 2;
  return !std::get<CodeEditor>(variant_).multi_line;
}

size_t InputMode::rows() const {
  return std::visit([](const auto& mode) { return mode.rows; }, variant_);
}

size_t InputMode::min_rows() const {
  if (const auto* grow = std::get_if<AutoGrow>(&variant_)) return grow->min_rows;
  return 1;
}

size_t InputMode::max_rows() const {
  if (const auto* grow = std::get_if<AutoGrow>(&variant_)) return grow->max_rows;
  return 1;
}

indent::TabSize InputMode::tab() const {
  if (const auto* plain = std::get_if<PlainText>(&variant_)) return plain->tab;
  if (const auto* editor = std::get_if<CodeEditor>(&variant_)) return editor->tab;
  return {};
}

void InputMode::update_rows(size_t wrapped_rows) {
  if (is_single_line()) return;
  if (auto* grow = std::get_if<AutoGrow>(&variant_)) {
    grow->rows = std::clamp(wrapped_rows, grow->min_rows, grow->max_rows);
  } else {
    std::visit([&](auto& mode) { mode.rows = wrapped_rows; }, variant_);
  }
}

}  // namespace input::mode
