/*
 * Plans how a block of text is indented or outdented without touching the text itself. Both
 * planners find the start of the selection's first line, split the text from there to the
 * selection end into lines, and emit one edit per affected line. Each offset already allows for
 * the edits before it, so a plan must be applied in order.
 */
#include "input/indent.h"

#include <algorithm>

namespace input::indent {

std::string TabSize::unit() const {
  return hard_tabs ? std::string("\t") : std::string(tab_size, ' ');
}

size_t TabSize::indent_count(std::string_view line) const {
  size_t count = 0;
  for (const char c : line) {
    if (c == ' ') {
      count += 1;
    } else if (c == '\t') {
      // A tab adds the full width wherever it stands: with a `tab_size` of 4, a blank and then a
      // tab count 5.
      count += tab_size;
    } else {
      break;
    }
  }
  return count;
}

}  // namespace input::indent

namespace input::indent {
namespace {

// The offset just after the last line feed before `offset` (0 when there is none).
size_t line_start_before(const rope::Rope& text, size_t offset) {
  return text.line_start(text.line_of_offset(std::min(offset, text.length())));
}

// The pieces of text between line feeds from `first` to `end`; a final empty piece counts.
std::vector<std::string> line_pieces(const rope::Rope& text, size_t first, size_t end) {
  // The larger bound keeps the range from running backwards when `end` lies before `first`.
  const std::string span = text.text_in({first, std::max(first, end)});
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    const size_t feed = span.find('\n', from);
    if (feed == std::string::npos) {
      pieces.push_back(span.substr(from));
      break;
    }
    pieces.push_back(span.substr(from, feed - from));
    from = feed + 1;
  }
  return pieces;
}

size_t saturating_sub(size_t a, size_t b) {
  return a > b ? a - b : 0;
}

}  // namespace

IndentPlan plan_indent(const rope::Rope& text, Range selection, const std::string& unit, bool line_wise) {
  IndentPlan plan;
  const bool empty = selection.start == selection.end;
  if (line_wise || !empty) {
    const size_t first = line_start_before(text, selection.start);
    size_t at = first;
    size_t total = 0;
    for (const auto& piece : line_pieces(text, first, selection.end)) {
      plan.edits.push_back({at, 0, unit});
      total += unit.size();
      // Steps over the inserted unit, the line and its line feed: with a two-blank unit on
      // "ab\ncd", the edits fall at 0 and 5.
      at += piece.size() + unit.size() + 1;
    }
    plan.selection =
        empty ? Range{selection.start + total, selection.end + total} : Range{first, selection.end + total};
    return plan;
  }
  plan.edits.push_back({selection.start, 0, unit});
  plan.selection = {selection.start + unit.size(), selection.start + unit.size()};
  return plan;
}

IndentPlan plan_outdent(const rope::Rope& text, Range selection, const std::string& unit, bool line_wise) {
  IndentPlan plan;
  const bool empty = selection.start == selection.end;
  if (line_wise || !empty) {
    const size_t first = line_start_before(text, selection.start);
    size_t at = first;
    size_t total = 0;
    for (const auto& piece : line_pieces(text, first, selection.end)) {
      size_t length = piece.size();
      // Every string starts with an empty unit, which a `tab_size` of 0 gives, so without the
      // first test each line would get an edit that removes nothing.
      if (!unit.empty() && piece.starts_with(unit)) {
        plan.edits.push_back({at, unit.size(), ""});
        total += unit.size();
        length -= unit.size();
      }
      // `length` is what remains of the line: for "  a\n  b" and two blanks, both removals count,
      // at 0 and 2.
      at += length + 1;
    }
    const size_t end = saturating_sub(selection.end, total);
    const size_t start = empty ? saturating_sub(selection.start, total) : first;
    plan.selection = {std::min(start, end), end};
    return plan;
  }
  const size_t line_start = line_start_before(text, selection.start);
  // Read past the caret, so a unit is found even when the caret stands inside it.
  const std::string rest = text.text_in({line_start, text.length()});
  plan.selection = selection;
  if (!unit.empty() && rest.starts_with(unit)) {
    plan.edits.push_back({line_start, unit.size(), ""});
    const size_t caret = saturating_sub(selection.start, unit.size());
    plan.selection = {caret, caret};
  }
  return plan;
}

}  // namespace input::indent
