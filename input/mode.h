#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "input/indent.h"

namespace input::mode {

// How an input lays out its text and how many rows it shows: one line, plain multi-line, growing
// with its content between two row counts, or a code editor (never chosen by this application).
class InputMode {
 public:
  struct PlainText {
    bool multi_line = false;
    indent::TabSize tab;
    size_t rows = 1;
  };
  struct AutoGrow {
    size_t rows = 1;
    size_t min_rows = 1;
    size_t max_rows = 1;
  };
  struct CodeEditor {
    std::string language;
    indent::TabSize tab;
    size_t rows = 1;
    bool line_number = true;
    bool multi_line = true;
  };

  // A new input's mode: plain single line.
  InputMode();
  static InputMode plain_text();
  static InputMode multi_line(size_t rows);
  // Starts at `min_rows`; the caller passes a minimum no greater than the maximum.
  static InputMode auto_grow(size_t min_rows, size_t max_rows);
  static InputMode code_editor(std::string language);

  bool is_single_line() const;
  bool is_multi_line() const { return !is_single_line(); }
  bool is_code_editor() const { return std::holds_alternative<CodeEditor>(variant_); }
  bool is_auto_grow() const { return std::holds_alternative<AutoGrow>(variant_); }

  size_t rows() const;
  // The auto-grow bounds, or 1..1 for the other modes.
  size_t min_rows() const;
  size_t max_rows() const;
  // The indentation unit; the default one for auto-grow.
  indent::TabSize tab() const;

  // Follows the text wrapper's row count: multi-line plain text and the multi-line code editor take
  // it as it is, auto-grow (maximum of 2 or more) clamps it to its bounds; single-line modes keep theirs.
  void update_rows(size_t wrapped_rows);

  const std::variant<PlainText, AutoGrow, CodeEditor>& variant() const { return variant_; }

 private:
  explicit InputMode(std::variant<PlainText, AutoGrow, CodeEditor> variant) : variant_(std::move(variant)) {}

  std::variant<PlainText, AutoGrow, CodeEditor> variant_;
};

}  // namespace input::mode
