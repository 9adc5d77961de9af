/*
 * Styles diff text line by line from each line's first characters, with no parser and no state
 * carried from one line to the next. diff_styles backs up to the line holding the range's start,
 * walks to the range's end, and looks up each line's capture name in the theme. A line without a
 * name or a style gives no run.
 */
#include "kit/diff_highlight.h"

#include <algorithm>

namespace kit {

std::string_view diff_line_capture(std::string_view line) {
  if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("diff ") ||
      line.starts_with("index ")) {
    return "title";
  }
  if (line.starts_with("@@")) return "keyword";
  if (line.starts_with('+')) return "string";
  if (line.starts_with('-')) return "variable.special";
  if (line.starts_with('\\')) return "comment";
  return "";
}

std::vector<HighlightRun> diff_styles(std::string_view text, ByteRange range, const HighlightTheme& theme) {
  std::vector<HighlightRun> runs;
  range.end = std::min(range.end, text.size());
  range.start = std::min(range.start, range.end);
  // From the start of the line holding the range's start.
  std::size_t line_start = 0;
  if (range.start > 0) {
    // Searches from one before the start, so a feed at the start itself ends its line: in "+a\n-b"
    // a start of 4 finds the feed at 2 and backs up to 3.
    std::size_t feed = text.rfind('\n', range.start - 1);
    if (feed != std::string_view::npos) line_start = feed + 1;
  }
  while (line_start < range.end) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view capture = diff_line_capture(text.substr(line_start, line_end - line_start));
    const HighlightStyle* style = capture.empty() ? nullptr : theme.style(capture);
    std::size_t start = std::max(line_start, range.start);
    std::size_t end = std::min(line_end, range.end);
    if (style && end > start) runs.push_back({{start, end}, *style});
    line_start = line_end + 1;
  }
  return runs;
}

}  // namespace kit
