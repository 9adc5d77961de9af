#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/indent.h"

namespace input::mode {

// How an input lays out its text and how many rows it shows: one line, plain multi-line, growing
// with its content between two row counts, or a code editor (never chosen by this application).
class InputMode {
 public:
  // A new input's mode: plain single line.
  InputMode() = default;
  static InputMode plain_text();
  static InputMode multi_line(size_t rows);
  // Starts at `min_rows`; the caller passes a minimum no greater than the maximum.
  static InputMode auto_grow(size_t min_rows, size_t max_rows);
  static InputMode code_editor(std::string language);

  bool is_single_line() const;
  bool is_multi_line() const { return !is_single_line(); }
  bool is_code_editor() const { return kind_ == Kind::CodeEditor; }
  bool is_auto_grow() const { return kind_ == Kind::AutoGrow; }

  size_t rows() const { return rows_; }
  // The auto-grow bounds, or 1..1 for the other modes.
  size_t min_rows() const;
  size_t max_rows() const;
  // The rows of text shown at once: an auto-grow input (maximum of 2 or more) its rows within its
  // bounds, any other mode one, scrolling or filling the height it is given.
  size_t visible_rows() const;
  // The indentation unit; the default one for auto-grow.
  indent::TabSize tab() const;
  // The code editor's language; empty for the other modes.
  std::string_view language() const { return language_ ? std::string_view(*language_) : std::string_view(); }

  // Follows the text wrapper's row count: multi-line plain text and the multi-line code editor take
  // it as it is, auto-grow (maximum of 2 or more) clamps it to its bounds; single-line modes keep theirs.
  void update_rows(size_t wrapped_rows);

 private:
  enum class Kind : std::uint8_t { PlainText, AutoGrow, CodeEditor };

  // Every input holds one, and a page holds thousands of inputs: the fields of the three modes share
  // one small record, the code editor's language apart.
  size_t rows_ = 1;
  size_t min_rows_ = 1;
  size_t max_rows_ = 1;
  std::uint32_t tab_size_ = indent::TabSize{}.tab_size;
  bool hard_tabs_ = false;
  Kind kind_ = Kind::PlainText;
  // Plain text and the code editor: whether the text may hold several lines.
  bool multi_line_ = false;
  std::shared_ptr<const std::string> language_;
};

}  // namespace input::mode
