#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/rope.h"

namespace input::indent {

// The indentation unit of a multi-line input: one tab with hard tabs, else `tab_size` blanks.
struct TabSize {
  size_t tab_size = 2;
  bool hard_tabs = false;

  std::string unit() const;
  // Columns of the line's leading indentation: a blank counts 1, a tab `tab_size`.
  size_t indent_count(std::string_view line) const;
  bool operator==(const TabSize&) const = default;
};

// One replacement of an indentation plan, at offsets of the text as it is when the edit runs (after
// the edits before it).
struct IndentEdit {
  size_t offset = 0;
  size_t remove = 0;
  std::string insert;
  bool operator==(const IndentEdit&) const = default;
};

// The edits of an indent or outdent, in order, and the selection afterwards.
struct IndentPlan {
  std::vector<IndentEdit> edits;
  Range selection;
};

// Line-wise (or with a selection): the unit goes in front of every line from the one holding the
// selection start to the selection end; otherwise it is inserted at the selection start.
IndentPlan plan_indent(const rope::Rope& text, Range selection, const std::string& unit, bool line_wise);
// Line-wise (or with a selection): every such line that begins with the unit loses it; otherwise the
// caret's line loses a leading unit.
IndentPlan plan_outdent(const rope::Rope& text, Range selection, const std::string& unit, bool line_wise);

}  // namespace input::indent
