/*
 * Builds input modes by setting fields on a default single-line record, then answers row and tab
 * questions from them. Auto-grow is judged single- or multi-line by its maximum, the other kinds
 * by a flag. Row updates change only the current count.
 */
#include "input/mode.h"

#include <algorithm>
#include <utility>

namespace input::mode {

InputMode InputMode::plain_text() {
  return InputMode();
}

InputMode InputMode::multi_line(size_t rows) {
  InputMode mode;
  mode.multi_line_ = true;
  mode.rows_ = rows;
  return mode;
}

InputMode InputMode::auto_grow(size_t min_rows, size_t max_rows) {
  InputMode mode;
  mode.kind_ = Kind::AutoGrow;
  mode.rows_ = min_rows;
  mode.min_rows_ = min_rows;
  mode.max_rows_ = max_rows;
  return mode;
}

InputMode InputMode::code_editor(std::string language) {
  InputMode mode;
  mode.kind_ = Kind::CodeEditor;
  mode.multi_line_ = true;
  mode.language_ = std::make_shared<const std::string>(std::move(language));
  return mode;
}

size_t InputMode::visible_rows() const {
  // Rows are raised to at least 1 here, so a minimum of 0 still shows one row.
  if (!is_auto_grow() || max_rows() < 2) return 1;
  return std::clamp<size_t>(rows(), 1, max_rows());
}

bool InputMode::is_single_line() const {
  if (kind_ == Kind::AutoGrow) return max_rows_ < 2;
  return !multi_line_;
}

size_t InputMode::min_rows() const {
  return kind_ == Kind::AutoGrow ? min_rows_ : 1;
}

size_t InputMode::max_rows() const {
  return kind_ == Kind::AutoGrow ? max_rows_ : 1;
}

indent::TabSize InputMode::tab() const {
  if (kind_ == Kind::AutoGrow) return {};
  return indent::TabSize{tab_size_, hard_tabs_};
}

void InputMode::update_rows(size_t wrapped_rows) {
  if (is_single_line()) return;
  if (kind_ == Kind::AutoGrow) {
    // The clamp needs minimum <= maximum; with bounds 2 and 5, 9 wrapped rows become 5.
    rows_ = std::clamp(wrapped_rows, min_rows_, max_rows_);
  } else {
    rows_ = wrapped_rows;
  }
}

}  // namespace input::mode
