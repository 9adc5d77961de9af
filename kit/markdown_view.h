// A read-only view of Markdown (GitHub flavour): headings, paragraphs with inline marks, links, lists
// and task lists, block quotes, tables, code (highlighted), footnotes; HTML shows as its source text and
// images as their alt text.
//
// The source is first turned into a flat description (`Document`), kept in a small per-app cache, and
// the elements are built from it at every frame, so an unchanged source is parsed and highlighted once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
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
  // The source is one part of a larger page whose footnotes may be defined in another part: a
  // reference the source holds no definition for shows as a footnote mark, numbered with the
  // source's other references, instead of as its literal text.
  bool footnotes_elsewhere = false;

  bool operator==(const MarkdownStyle&) const = default;
};

// The view of `source` with element id `id`, full width and as tall as its content.
gui::AnyElement markdown_view(std::string id, std::string_view source, const MarkdownStyle& style);

// ---- The description the view is built from ----

// The family of code, inline and in blocks.
inline constexpr std::string_view CODE_FONT_FAMILY = "JetBrains Mono";
// Quotes and lists deeper than this show their content at this depth.
inline constexpr int MAX_NESTING_SHOWN = 12;
// A line's container markers (">", "-", "1.") beyond this many are dropped before parsing, so that a
// hostile line of a million ">" costs no more than a shallow one.
inline constexpr int MAX_PARSED_NESTING = 64;
// Blocks and table cells shown at most; the rest of a longer document shows as one "…".
inline constexpr std::size_t MAX_SHOWN_ITEMS = 5000;
// Bytes of one block's text shown at most.
inline constexpr std::size_t MAX_SHOWN_TEXT_BYTES = 100'000;

// Inline marks of a stretch of text, as bits.
enum InlineMark : std::uint16_t {
  MARK_STRONG = 1 << 0,
  MARK_EMPHASIS = 1 << 1,
  MARK_STRIKE = 1 << 2,
  MARK_CODE = 1 << 3,
  MARK_LINK = 1 << 4,
  MARK_HTML = 1 << 5,
  MARK_IMAGE = 1 << 6,
  MARK_FOOTNOTE_REFERENCE = 1 << 7,
};

// The bytes [start, end) of a node's text carry `marks`; spans are sorted and disjoint.
struct InlineSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint16_t marks = 0;
  friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

// The bytes [start, end) of a code block's text in a syntax style.
struct CodeSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  HighlightStyle style;
};

enum class CellAlign : std::uint8_t { None, Left, Center, Right };

enum class NodeKind : std::uint8_t {
  // Leaves.
  Paragraph,
  Heading,
  CodeBlock,
  HtmlBlock,
  Rule,
  TableCell,
  // What was left out of a document too long to show.
  Ellipsis,
  // Containers: their content follows them up to the matching Close.
  Quote,
  List,
  Item,
  Table,
  TableRow,
  Footnotes,
  Close,
};

struct Node {
  NodeKind kind = NodeKind::Paragraph;
  // A heading's level (1 to 6).
  std::uint8_t level = 0;
  // A list whose items are not separated by blank lines.
  bool tight = true;
  // A table row of the header; a table cell in such a row.
  bool header = false;
  // A table cell's column.
  std::uint16_t column = 0;
  CellAlign align = CellAlign::None;
  // An item's marker: "•", "3.", "☐", "☑".
  std::string marker;
  // A leaf's text and its inline marks; a code block's language (registry name) in `language`.
  std::string text;
  std::vector<InlineSpan> spans;
  std::string language;
  std::vector<CodeSpan> code_spans;
  // A table's relative column widths.
  std::vector<float> column_weights;
};

// A document in document order: each container is followed by its content and a Close.
struct Document {
  std::vector<Node> nodes;
};

// The description of `source` (not cached): parsed, nesting capped, code highlighted with
// `style.highlight_theme`.
std::shared_ptr<const Document> parse(std::string_view source, const MarkdownStyle& style);

// The last descriptions built, by source and style, least recently used out.
class DocumentCache {
 public:
  static constexpr std::size_t MAX_ENTRIES = 64;
  // Sources kept at most in all; an entry larger than this alone is still kept.
  static constexpr std::size_t MAX_SOURCE_BYTES = 16u << 20;

  std::shared_ptr<const Document> get(std::string_view source, const MarkdownStyle& style);
  void clear();

  std::size_t size() const { return entries_.size(); }
  std::size_t hits() const { return hits_; }
  std::size_t misses() const { return misses_; }

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::string source;
    MarkdownStyle style;
    std::shared_ptr<const Document> document;
  };
  std::list<Entry> entries_;  // most recently used first
  std::size_t source_bytes_ = 0;
  std::size_t hits_ = 0;
  std::size_t misses_ = 0;
};

// The app's cache, made on first use.
DocumentCache& document_cache(gui::App& app);

// The elements of a description, coloured by `theme`.
gui::AnyElement build(std::string id, const Document& document, const MarkdownStyle& style,
                      const Theme& theme);

}  // namespace kit::markdown_view
