// Blocks as an HTML fragment for other applications, and HTML from browsers, word processors and other
// editors back as blocks. Pure functions of their input: no clipboard access, no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/blocks.h"

struct GumboInternalNode;

namespace rich_clipboard {

// HTML longer than this gives no blocks.
inline constexpr size_t kMaxHtmlBytes = 10'485'760;
// Nodes deeper than this (the document node is at depth 0) are dropped with their content.
inline constexpr size_t kMaxDepth = 256;
// The parser's work grows with the square of the nesting depth and it frees its tree recursively, so
// input nested deeper than this (as a quick scan of its tags estimates it, counting the document,
// html and body levels) is not parsed at all and gives no blocks.
inline constexpr size_t kMaxParseDepth = 1'024;
// A list's counter stays here once it reaches it.
inline constexpr uint32_t kMaxListNumber = 4'294'967'295u;
// The smallest font weight read as bold, and the largest number a weight may be.
inline constexpr uint32_t kBoldWeight = 600;
inline constexpr uint32_t kMaxWeight = 65'535;

// The fragment: `<meta charset="utf-8"><div>`, one element per block (list items grouped into lists),
// then "</div>".
std::string to_html(std::span<const blocks::Block> blocks);
// The HTML of one block's spans, each wrapped in its marks and its (safe) link.
std::string inline_html(const blocks::Block& block);
// `&`, `<`, `>` and `"` as entities; nothing else.
std::string escape(std::string_view text);
// Whether a link address may be kept: http, https, mailto or an anchor.
bool safe_link(std::string_view address);

// The blocks of an HTML text; possibly none.
std::vector<blocks::Block> from_html(std::string_view html);

// An upper estimate of the element nesting depth the HTML parser would build for `html`, counting the
// document, html and body levels; scanning stops once it passes `limit`.
size_t nesting_depth(std::string_view html, size_t limit);

// The state of one HTML import.
struct Builder {
  std::vector<blocks::Block> finished;
  // Innermost last: none for an unordered list, else the number the next item takes.
  std::vector<std::optional<uint32_t>> lists;
  std::optional<blocks::Block> current;

  void visit(const GumboInternalNode* node, const blocks::Marks& marks, bool preformatted, size_t depth);
  void text(std::string_view text, const blocks::Marks& marks, bool preformatted);
  void flush(bool keep_empty);

 private:
  blocks::Block& current_block();
  void visit_element(const GumboInternalNode* node, const blocks::Marks& marks, bool preformatted,
                     size_t depth);
};

}  // namespace rich_clipboard
