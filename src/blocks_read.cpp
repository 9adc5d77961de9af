// Reading Markdown into blocks: the top-level nodes of the parse, their kinds, and their text with its
// inline marks; anything the model cannot hold stays raw.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "src/blocks.h"
#include "src/blocks_internal.h"
#include "src/markdown_positions.h"

namespace blocks {

namespace {

// Deeper inline nesting than this is kept as raw Markdown, which bounds the recursion of the walk.
constexpr size_t kMaxInlineDepth = 128;

std::string_view literal(cmark_node* node) {
  const char* value = cmark_node_get_literal(node);
  return value ? std::string_view(value) : std::string_view();
}

bool type_is(cmark_node* node, const char* name) {
  const char* type = cmark_node_get_type_string(node);
  return type && std::strcmp(type, name) == 0;
}

bool is_underline_tag(cmark_node* node, std::string_view tag) {
  return cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE && literal(node) == tag;
}

class Reader {
 public:
  // Content of `node` the model cannot hold, or nesting too deep to walk. `holds_link` tells whether
  // it holds a link, which may be a link by label (see `reads_alike_alone`, which needs the texts
  // read first: `read_texts`).
  bool unsupported_inline(cmark_node* node, bool read_texts, bool& holds_link) const {
    cmark_iter* iter = cmark_iter_new(node);
    bool unsupported = false;
    holds_link = false;
    size_t depth = 0;
    for (cmark_event_type event; !unsupported && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* current = cmark_iter_get_node(iter);
      // A node without children (an empty link) is entered and left without a level of its own.
      if (event == CMARK_EVENT_EXIT) {
        if (cmark_node_first_child(current)) --depth;
        continue;
      }
      if (cmark_node_first_child(current) && ++depth > kMaxInlineDepth) unsupported = true;
      if (read_texts) {
        literal(current);
        cmark_node_get_url(current);
        cmark_node_get_title(current);
      }
      switch (cmark_node_get_type(current)) {
        case CMARK_NODE_IMAGE:
        case CMARK_NODE_FOOTNOTE_REFERENCE:
          unsupported = true;
          break;
        case CMARK_NODE_HTML_INLINE:
          unsupported = !is_underline_tag(current, "<u>") && !is_underline_tag(current, "</u>");
          break;
        case CMARK_NODE_LINK:
          holds_link = true;
          break;
        default:
          break;
      }
    }
    cmark_iter_free(iter);
    return unsupported;
  }

  // Appends the text and style runs of `node` to `text` and `spans`.
  void walk(cmark_node* node, Marks marks, std::string& text, std::vector<Span>& spans) const {
    walk_marked(node, marks, text, spans);
  }

 private:
  // `walk` with the marks in effect changed in place and put back on the way out: a page holds a node
  // per emphasised word or link, and copying the marks (with their link address) for each child and
  // each run would cost more than the parse.
  void walk_marked(cmark_node* node, Marks& marks, std::string& text, std::vector<Span>& spans) const {
    const auto append = [&](std::string_view value) {
      const size_t start = text.size();
      text += value;
      spans.push_back({{start, text.size()}, marks});
      return start;
    };
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT: {
        const size_t start = append(literal(node));
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\n', ' ');
        return;
      }
      case CMARK_NODE_SOFTBREAK:
        append(" ");
        return;
      case CMARK_NODE_LINEBREAK:
        append("\n");
        return;
      case CMARK_NODE_CODE: {
        const bool code = std::exchange(marks.code, true);
        append(literal(node));
        marks.code = code;
        return;
      }
      default:
        break;
    }
    const bool bold = marks.bold, italic = marks.italic, strike = marks.strike,
               underline_before = marks.underline;
    std::optional<std::string> link;
    const bool is_link = cmark_node_get_type(node) == CMARK_NODE_LINK;
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_EMPH:
        marks.italic = true;
        break;
      case CMARK_NODE_STRONG:
        marks.bold = true;
        break;
      case CMARK_NODE_LINK: {
        const char* url = cmark_node_get_url(node);
        link = std::exchange(marks.link, std::string(url ? url : ""));
        break;
      }
      default:
        if (type_is(node, "strikethrough")) marks.strike = true;
        break;
    }
    int underline = marks.underline ? 1 : 0;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
      if (is_underline_tag(child, "<u>")) {
        ++underline;
      } else if (is_underline_tag(child, "</u>")) {
        underline = std::max(0, underline - 1);
      } else {
        marks.underline = underline > 0;
        walk_marked(child, marks, text, spans);
      }
    }
    marks.bold = bold, marks.italic = italic, marks.strike = strike, marks.underline = underline_before;
    if (is_link) marks.link = std::move(link);
  }
};

cmark_node* only_paragraph(cmark_node* node) {
  cmark_node* child = cmark_node_first_child(node);
  if (!child || cmark_node_next(child) || cmark_node_get_type(child) != CMARK_NODE_PARAGRAPH) return nullptr;
  return child;
}

size_t item_index(cmark_node* item) {
  size_t index = 0;
  for (cmark_node* previous = cmark_node_previous(item); previous; previous = cmark_node_previous(previous))
    ++index;
  return index;
}

// Whether the box after a task item's marker holds an x. Read from the item's own Markdown: the
// parser's flag also turns on for an "[x]" later on the line.
bool task_box_checked(std::string_view item) {
  const size_t box = item.find('[');
  return box != std::string_view::npos && box + 1 < item.size() &&
         (item[box + 1] == 'x' || item[box + 1] == 'X');
}

// The kind of a top-level node (a list item, or a child of the root), or nothing when it is kept raw.
// `content` becomes the node whose inline content gives the text.
std::optional<Kind> classify(cmark_node* node, std::string_view source, cmark_node*& content) {
  content = node;
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_ITEM: {
      // An item of the writer's own empty form ("- ", "1. ", "- [ ] ") has no child at all.
      const bool empty = cmark_node_first_child(node) == nullptr;
      cmark_node* paragraph = only_paragraph(node);
      if (!paragraph && !empty) return std::nullopt;
      if (paragraph) content = paragraph;
      if (type_is(node, "tasklist")) return Kind::Task{task_box_checked(source)};
      cmark_node* list = cmark_node_parent(node);
      if (list && cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
        const int start = cmark_node_get_list_start(list);
        return Kind::Numbered{saturating_add(static_cast<uint32_t>(std::max(start, 0)), item_index(node))};
      }
      return Kind::Bullet{};
    }
    case CMARK_NODE_BLOCK_QUOTE:
      if (cmark_node* paragraph = only_paragraph(node)) {
        content = paragraph;
        return Kind::Quote{};
      }
      return std::nullopt;
    case CMARK_NODE_CODE_BLOCK: {
      const char* info = cmark_node_get_fence_info(node);
      std::string_view language = info ? std::string_view(info) : std::string_view();
      language = language.substr(0, language.find_first_of(" \t"));
      return Kind::Code{std::string(language)};
    }
    case CMARK_NODE_HEADING:
      return Kind::Heading{static_cast<uint8_t>(cmark_node_get_heading_level(node))};
    case CMARK_NODE_THEMATIC_BREAK:
      return Kind::Divider{};
    case CMARK_NODE_PARAGRAPH:
      return Kind::Paragraph{};
    default:
      return std::nullopt;
  }
}

bool same_c_string(const char* a, const char* b) {
  return (a ? std::string_view(a) : std::string_view()) == (b ? std::string_view(b) : std::string_view());
}

// Whether two inline trees read alike: the same nodes in the same shape, with the same texts and
// destinations.
bool same_inline_tree(cmark_node* a, cmark_node* b) {
  cmark_iter* in_a = cmark_iter_new(a);
  cmark_iter* in_b = cmark_iter_new(b);
  bool same = true;
  for (;;) {
    const cmark_event_type event = cmark_iter_next(in_a);
    if (event != cmark_iter_next(in_b)) {
      same = false;
      break;
    }
    if (event == CMARK_EVENT_DONE) break;
    if (event == CMARK_EVENT_EXIT) continue;
    cmark_node* x = cmark_iter_get_node(in_a);
    cmark_node* y = cmark_iter_get_node(in_b);
    if (cmark_node_get_type(x) != cmark_node_get_type(y) || literal(x) != literal(y) ||
        !same_c_string(cmark_node_get_url(x), cmark_node_get_url(y)) ||
        !same_c_string(cmark_node_get_title(x), cmark_node_get_title(y))) {
      same = false;
      break;
    }
  }
  cmark_iter_free(in_a);
  cmark_iter_free(in_b);
  return same;
}

// A code block's code: its lines joined by line feeds, without a final line break.
std::string code_text(cmark_node* node) {
  std::string code;
  const std::string_view value = literal(node);
  code.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      code += '\n';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      code += value[i];
    }
  }
  if (!code.empty() && code.back() == '\n') code.pop_back();
  return code;
}

// The parser resolves links by label and takes out definitions without saying so, and only the page's
// definitions can resolve a link: the links of a block that reads the same parsed on its own are all
// written inline, and its text holds every definition-like line it has.
bool reads_alike_alone(cmark_node* content, std::string_view source) {
  // The parser copies a node's text or destination into its memory when first read, and that memory
  // is the innermost parse's alive on this thread: the page's were read before (see
  // `unsupported_inline`), so that they stay the page's.
  const auto alone = markdown_positions::Parsed::parse(source);
  const std::vector<markdown_positions::TopNode>& tops = alone.top_nodes();
  if (tops.size() != 1 || tops.front().guarded) return false;
  cmark_node* alone_content = nullptr;
  if (!classify(tops.front().node, source, alone_content)) return false;
  return same_inline_tree(content, alone_content);
}

// Definitions are told apart by reading candidate pieces on their own; a label or a title longer than
// this many lines is not looked for, which bounds that work.
constexpr size_t kMaxDefinitionLines = 32;

// The offset just past the line end of the line holding `i` (LF, CR or CRLF), or the text's end.
size_t next_line(std::string_view text, size_t i) {
  while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
  if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  return std::min(i + 1, text.size());
}

// The line at `i` after at most three blanks, as far as a definition's opening needs it.
std::string_view line_opening(std::string_view text, size_t i) {
  size_t blanks = 0;
  while (i + blanks < text.size() && blanks < 4 && text[i + blanks] == ' ') ++blanks;
  return blanks > 3 ? std::string_view() : text.substr(i + blanks);
}

// Whether a definition may start at `i`: a "[" after at most three blanks, and a "]:" close enough
// after it to end a label, so that most lines need no reading at all.
bool may_open_definition(std::string_view text, size_t i) {
  constexpr size_t kLabelReach = 4 * 1000 + 2;  // bytes of 999 characters, brackets and colon
  const std::string_view line = line_opening(text, i);
  return line.starts_with('[') && line.substr(0, kLabelReach).find("]:") != std::string_view::npos;
}

bool is_blank_line(std::string_view text, size_t i) {
  for (; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i)
    if (!is_blank(text[i])) return false;
  return true;
}

// Whether the text reads as link reference or footnote definitions alone: the parser builds no node.
bool only_definitions(std::string_view text) {
  if (is_all_blank(text)) return false;
  const auto alone = markdown_positions::Parsed::parse(text);
  return !alone.hides_text() && alone.top_nodes().empty();
}

// The definitions that `text` opens with, one range each (from its label to the end of its last line,
// line end excluded), and where the rest starts. `rest_known`: whether the rest is known not to open
// with a definition (none was too long to look for).
struct Definitions {
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t rest = 0;
  bool rest_known = true;
};

Definitions leading_definitions(std::string_view text) {
  Definitions found;
  size_t at = 0;
  while (true) {
    while (at < text.size() && is_blank_line(text, at)) at = next_line(text, at);
    found.rest = at;
    if (at >= text.size() || !may_open_definition(text, at)) return found;
    // The shortest run of lines that reads as definitions: a label or a destination may go on to the
    // next line.
    size_t end = 0;
    size_t line = at;
    for (size_t n = 0; n < kMaxDefinitionLines && line < text.size() && !end; ++n) {
      line = next_line(text, line);
      if (only_definitions(text.substr(at, line - at))) end = line;
    }
    if (!end) {
      found.rest_known = line >= text.size();  // every line was tried
      return found;
    }
    // A title on the lines after the destination, or a footnote's further lines, belong to it; a line
    // opening with "[" starts the next definition.
    line = end;
    for (size_t n = 0; n < kMaxDefinitionLines && line < text.size(); ++n) {
      if (line_opening(text, line).starts_with('[')) break;
      const bool blank = is_blank_line(text, line);
      line = next_line(text, line);
      if (!blank && only_definitions(text.substr(at, line - at))) end = line;
    }
    size_t last = end;
    while (last > at && is_blank(text[last - 1])) --last;
    size_t line_end = last;
    while (line_end < end && text[line_end] != '\n' && text[line_end] != '\r') ++line_end;
    found.ranges.emplace_back(at, line_end);
    at = end;
  }
}

}  // namespace

Document Document::parse(std::string_view input) {
  const markdown_positions::Parsed parsed = markdown_positions::Parsed::parse(input);
  const Reader reader;
  IdSource ids;
  Document doc;
  size_t last_end = 0;

  const auto push = [&](Kind kind, size_t start, size_t end, std::string text, std::vector<Span> spans) {
    Block block;
    block.id = ids.next();
    block.kind = std::move(kind);
    block.gap = std::string(input.substr(last_end, start - last_end));
    if (spans.empty()) spans.push_back({{0, text.size()}, {}});
    block.content_ = std::make_shared<Block::Content>(
        Block::Content{std::move(text), std::move(spans), std::string(input.substr(start, end - start))});
    doc.blocks.push_back(std::move(block));
    last_end = end;
  };
  const auto push_source = [&](size_t start, size_t end) {
    push(Kind::Source{}, start, end, std::string(input.substr(start, end - start)), {});
  };
  // Text that no node covers (link reference definitions, footnote definitions nothing refers to)
  // becomes a raw block, so that no later rewrite of the gap can lose it.
  const auto keep_uncovered = [&](size_t until) {
    // A byte order mark stays in the first gap, as before any other first block.
    const size_t floor = last_end == 0 && input.starts_with("\xEF\xBB\xBF") ? 3 : last_end;
    size_t first = floor;
    while (first < until && is_blank(input[first])) ++first;
    if (first >= until) return;
    size_t last = until;
    while (last > first && is_blank(input[last - 1])) --last;
    size_t start = first;
    while (start > floor && input[start - 1] != '\n' && input[start - 1] != '\r') --start;
    size_t end = last;
    while (end < until && input[end] != '\n' && input[end] != '\r') ++end;
    // Each definition is a block of its own; anything else stays one.
    const Definitions definitions = leading_definitions(input.substr(start, end - start));
    for (const auto& [from, to] : definitions.ranges) push_source(start + from, start + to);
    if (start + definitions.rest < end) push_source(start + definitions.rest, end);
  };

  for (const markdown_positions::TopNode& top : parsed.top_nodes()) {
    keep_uncovered(top.start);
    size_t start = std::max(top.start, last_end);
    const size_t end = std::max(top.end, start);
    std::string_view source = input.substr(start, end - start);
    cmark_node* content = nullptr;
    std::optional<Kind> kind = classify(top.node, source, content);
    // The parser takes the definitions a paragraph (or a setext heading) opens with out of it: they are
    // blocks of their own, and the paragraph starts after them. Inside a container they stay with it.
    bool may_define = markdown_positions::may_hold_definition(source);
    bool definitions_split = false;
    // A label may run over lines, so that no line holds both its "[" and its "]:".
    const bool may_open_with_definition =
        may_define || (parsed.may_define_references() && may_open_definition(source, 0));
    if (kind && may_open_with_definition && !top.guarded &&
        (kind->is<Kind::Paragraph>() || kind->is<Kind::Heading>())) {
      const Definitions definitions = leading_definitions(source);
      for (const auto& [from, to] : definitions.ranges) push_source(start + from, start + to);
      start += definitions.rest;
      source = input.substr(start, end - start);
      if (start >= end) continue;
      // The rest must read alone as the node did: the parser's end of a setext heading that follows
      // definitions may be off.
      may_define = !definitions.ranges.empty() || markdown_positions::may_hold_definition(source);
      definitions_split = definitions.rest_known;
    }
    // A block that holds a reference definition would lose it when rewritten: only a paragraph without
    // definitions at its start can be rewritten, when it reads the same on its own.
    bool holds_link = false;
    if (kind && !kind->is<Kind::Code>() &&
        (top.guarded || (may_define && !definitions_split) ||
         reader.unsupported_inline(content, parsed.may_define_references(), holds_link) ||
         (((holds_link && parsed.may_define_references()) || may_define) &&
          !reads_alike_alone(content, source))))
      kind.reset();
    if (!kind) {
      push_source(start, end);
      continue;
    }
    std::string text;
    std::vector<Span> spans;
    if (kind->is<Kind::Code>())
      text = code_text(top.node);
    else if (content != top.node || cmark_node_get_type(content) != CMARK_NODE_ITEM)
      reader.walk(content, Marks{}, text, spans);
    push(std::move(*kind), start, end, std::move(text), std::move(spans));
  }
  keep_uncovered(input.size());

  if (doc.blocks.empty()) {
    Block block = Block::new_(Kind::Paragraph{}, input);
    block.gap.clear();
    block.content().source = std::string(input);
    doc.blocks.push_back(std::move(block));
    last_end = input.size();
  }
  doc.trailing = std::string(input.substr(last_end));
  return doc;
}

}  // namespace blocks
