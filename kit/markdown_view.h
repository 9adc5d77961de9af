// A read-only view of Markdown (GitHub flavour): headings, paragraphs with inline marks, links, lists
// and task lists, block quotes, tables, code (highlighted), footnotes; HTML shows as its source text and
// images as their alt text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gui/element.h"
#include "kit/theme.h"

namespace kit::markdown_view {

// The view's default base text size; headings and code scale from it.
inline constexpr float DEFAULT_BASE_SIZE = 14.0f;

struct MarkdownStyle {
  float base_size = DEFAULT_BASE_SIZE;
  // Empty: the inherited family.
  std::string font_family;
  // Colours of code in fenced and indented blocks; none: code is drawn in the text colour.
  std::shared_ptr<const HighlightTheme> highlight_theme;
  bool dark = false;

  bool operator==(const MarkdownStyle&) const = default;
};

// The view of `source` with element id `id`, full width and as tall as its content.
gui::AnyElement markdown_view(std::string id, std::string_view source, const MarkdownStyle& style);

}  // namespace kit::markdown_view
