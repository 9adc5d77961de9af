#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The CommonMark parser (cmark-gfm with its GFM extensions) under a layer that turns its line and column
// positions into exact byte ranges of the input, so that every byte can be given back.
namespace markdown_positions {

// The parser's inline pass grows faster than the text on some inputs (nested image brackets, runs of
// e-mail autolink candidates, unmatched delimiters): a paragraph-like run of lines whose weighted count
// of inline markers exceeds this bound is hidden from the parser and kept as raw Markdown. Far above
// what a written paragraph holds: 2,000 emphasised words or 1,000 links stay below it.
inline constexpr size_t kMaxInlineMarkersPerRun = 4096;

// The parser also builds a node for nearly every marker, so a run made of markers costs it far more
// per byte than written text (prose with markup stays near a third of a marker weight per byte). A run
// denser than `kDenseRunWeightPerByte` is hidden as well once its weight passes the floor below, or once
// the dense runs of the page so far weigh more than the page budget: a few dense lines (images, table
// rules) are read as usual, a page made of them is not.
inline constexpr double kDenseRunWeightPerByte = 0.6;
inline constexpr size_t kDenseRunWeightFloor = 1024;
inline constexpr size_t kDenseWeightPerPage = 16384;

// The weighted count of inline markers in `text` that the bounds above limit.
size_t inline_marker_weight(std::string_view text);

// A top-level node of the tree with its byte range in the input, half-open.
struct TopNode {
  cmark_node* node = nullptr;
  size_t start = 0;
  size_t end = 0;
  // The range touches input that was hidden from the parser to bound its work (see `Parsed::parse`).
  bool guarded = false;
};

// Whether `text` opens with a list item's marker: "-", "*" or "+", or one to nine digits and "." or
// ")", then a blank or the line's end.
bool starts_with_list_marker(std::string_view text);

// Whether `text` may hold a link reference or footnote definition: a line that, after blanks, quote
// markers and a list marker, opens with "[" and holds a "]:" whose bracket is not escaped.
bool may_hold_definition(std::string_view text);

// The memory of one parse: every node and buffer cmark-gfm allocates while a `Parsed` value lives comes
// from here and is given back all at once with it (a large page holds hundreds of thousands of them).
class ParseArena;

class Parsed {
 public:
  // Parses `input` with tables, strikethrough, autolinks, task lists and footnotes; no smart punctuation,
  // raw HTML kept. Paragraph-like runs of lines that would make the parser's inline pass superlinear are
  // hidden from it (their bytes blanked, line ends kept) and reported as guarded, so that a large note
  // never stalls its reader. The input must outlive this value.
  static Parsed parse(std::string_view input);

  Parsed(Parsed&&) noexcept;
  Parsed& operator=(Parsed&&) noexcept;
  ~Parsed();

  // The root's children in input order, every list replaced by its items, their ranges ordered, not
  // overlapping and inside the input: footnote definitions (which the parser moves to the end) are put back
  // in place, a start other than a list item's marker is moved back over the indentation before it, and an
  // end that the parser places on a following blank line is moved back to the end of the node's last line.
  // Null when the parser failed.
  const std::vector<TopNode>& top_nodes() const { return top_; }

  // False only when the input cannot define a link reference (it holds no "]:"), so that no link in it
  // can be a link by label.
  bool may_define_references() const { return may_define_references_; }

  // Whether some of the input was hidden from the parser (see `parse`).
  bool hides_text() const { return !hidden_.empty(); }

 private:
  Parsed() = default;
  size_t line_start(int line) const;
  size_t line_end(int line) const;  // before its line ending
  size_t column_offset(int line, int column) const;
  std::string_view line_text(int line) const;  // without its line ending
  // The end of `node` computed from the input where the parser's reported end is known to be wrong.
  std::optional<size_t> exact_end(cmark_node* node, int start_line, int end_line) const;

  std::string hidden_;  // the text the parser saw, when some of it had to be hidden
  std::string_view parsed_;
  std::vector<size_t> line_starts_;  // byte offset of the start of each line, line 1 first
  bool bom_ = false;
  bool may_define_references_ = false;
  bool has_nul_ = false;
  // Owns the parser and its tree: they are never freed node by node.
  std::unique_ptr<ParseArena> arena_;
  cmark_parser* parser_ = nullptr;
  cmark_node* root_ = nullptr;
  std::vector<TopNode> top_;
};

}  // namespace markdown_positions
