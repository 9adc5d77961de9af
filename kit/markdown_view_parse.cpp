// Markdown to the view's flat description: cmark-gfm's tree walked with its iterator (never by
// recursion, so any depth is safe), nesting capped, code blocks highlighted once.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/language_registry.h"
#include "kit/markdown_view.h"
#include "kit/syntax_highlighter.h"

namespace kit::markdown_view {

namespace {

constexpr const char* EXTENSIONS[] = {"table", "strikethrough", "autolink", "tasklist"};
constexpr std::string_view BULLETS[] = {"\u2022", "\u25E6", "\u25AA"};  // •, ◦, ▪ by depth
constexpr std::string_view UNCHECKED_BOX = "\u2610";                    // ☐
constexpr std::string_view CHECKED_BOX = "\u2611";                      // ☑
constexpr std::string_view ELLIPSIS = "\u2026";
// A table column's width follows its longest cell, within these many characters.
constexpr float MIN_COLUMN_WEIGHT = 3;
constexpr float MAX_COLUMN_WEIGHT = 30;
// Digits a list number may have (CommonMark's limit).
constexpr int MAX_LIST_NUMBER_DIGITS = 9;

struct ParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterFree {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Where the container marker at `i` of `line` ends, or none when no marker starts there.
std::optional<std::size_t> marker_end(std::string_view line, std::size_t i) {
  if (i >= line.size()) return std::nullopt;
  const char c = line[i];
  if (c == '>') return i + 1;
  const auto followed_by_blank = [&](std::size_t end) -> std::optional<std::size_t> {
    if (end < line.size() && is_blank(line[end])) return end;
    return std::nullopt;
  };
  if (c == '-' || c == '+' || c == '*') return followed_by_blank(i + 1);
  std::size_t end = i;
  while (end < line.size() && end - i < MAX_LIST_NUMBER_DIGITS && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == i || end >= line.size() || (line[end] != '.' && line[end] != ')')) return std::nullopt;
  return followed_by_blank(end + 1);
}

// `line` with its container markers beyond MAX_PARSED_NESTING dropped; none when it has no more.
std::optional<std::string> capped_line(std::string_view line) {
  std::size_t i = 0, cut = 0;
  int markers = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::optional<std::size_t> end = marker_end(line, i);
    if (!end) break;
    if (++markers == MAX_PARSED_NESTING) cut = *end;
    i = *end;
  }
  if (markers <= MAX_PARSED_NESTING) return std::nullopt;
  std::string out(line.substr(0, cut));
  out += ' ';
  out += line.substr(i);
  return out;
}

// The source with every line's container nesting capped; none when no line needs it.
std::optional<std::string> capped_source(std::string_view source) {
  std::optional<std::string> out;
  std::size_t start = 0;
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view line = source.substr(start, end - start);
    std::optional<std::string> capped = capped_line(line);
    if (capped && !out) out.emplace(source.substr(0, start));
    if (out) {
      *out += capped ? *capped : std::string(line);
      if (end < source.size()) *out += '\n';
    }
    if (end == source.size()) break;
    start = end + 1;
  }
  return out;
}

std::size_t char_boundary_at_most(std::string_view text, std::size_t i) {
  i = std::min(i, text.size());
  while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view literal(cmark_node* node) {
  const char* value = cmark_node_get_literal(node);
  return value ? std::string_view(value) : std::string_view();
}

std::string_view type_string(cmark_node* node) {
  const char* type = cmark_node_get_type_string(node);
  return type ? std::string_view(type) : std::string_view();
}

Node node_of(NodeKind kind) {
  Node node;
  node.kind = kind;
  return node;
}

bool is_inline(cmark_node* node) {
  return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

std::string_view without_final_line_feeds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first word of a fence's info string, as the registry names its language.
std::string fence_language(cmark_node* node) {
  const char* info = cmark_node_get_fence_info(node);
  std::string_view word = info ? std::string_view(info) : std::string_view();
  while (!word.empty() && is_blank(word.front())) word.remove_prefix(1);
  const std::size_t end = word.find_first_of(" \t{");
  if (end != std::string_view::npos) word = word.substr(0, end);
  return LanguageRegistry::global().resolve(lower_ascii(word));
}

CellAlign cell_align(std::uint8_t code) {
  switch (code) {
    case 'l':
      return CellAlign::Left;
    case 'c':
      return CellAlign::Center;
    case 'r':
      return CellAlign::Right;
    default:
      return CellAlign::None;
  }
}

class Describer {
 public:
  // The first `hidden_lines` lines of the parsed text are not the source's (see `outside_definitions`):
  // what they hold is not shown.
  Describer(const MarkdownStyle& style, int hidden_lines) : style_(style), hidden_lines_(hidden_lines) {}

  Document run(cmark_node* root) {
    std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root));
    for (cmark_event_type event; !stopped_ && (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event == CMARK_EVENT_ENTER && hidden(node)) {
        // A hidden definition still holds its footnote's number.
        if (cmark_node_get_type(node) == CMARK_NODE_FOOTNOTE_DEFINITION) ++footnotes_;
        cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
        continue;
      }
      if (event == CMARK_EVENT_ENTER)
        enter(node);
      else if (!hidden(node))
        exit(node);
    }
    while (!open_.empty()) close();
    if (stopped_) add_leaf(NodeKind::Ellipsis).text = ELLIPSIS;
    return std::move(document_);
  }

 private:
  struct ListInfo {
    bool ordered = false;
    int next_number = 1;
    bool paren = false;
    int depth = 0;
  };

  bool hidden(cmark_node* node) const {
    if (hidden_lines_ == 0 || cmark_node_parent(node) == nullptr) return false;
    // Top-level blocks only: the definitions and the line that ends them.
    if (cmark_node_get_type(cmark_node_parent(node)) != CMARK_NODE_DOCUMENT) return false;
    return cmark_node_get_start_line(node) <= hidden_lines_;
  }

  void enter(cmark_node* node) {
    if (collecting_ && is_inline(node)) return enter_inline(node);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE:
        return open_nested(NodeKind::Quote, node);
      case CMARK_NODE_LIST:
        return open_nested(NodeKind::List, node);
      case CMARK_NODE_ITEM:
        return open_item(node);
      case CMARK_NODE_PARAGRAPH:
        begin_inline(NodeKind::Paragraph);
        return;
      case CMARK_NODE_HEADING:
        if (begin_inline(NodeKind::Heading))
          document_.nodes.back().level =
              static_cast<std::uint8_t>(std::clamp(cmark_node_get_heading_level(node), 1, 6));
        return;
      case CMARK_NODE_CODE_BLOCK:
        return add_code(node);
      case CMARK_NODE_HTML_BLOCK:
        if (budget_left())
          add_leaf(NodeKind::HtmlBlock).text = shown_text(without_final_line_feeds(literal(node)));
        return;
      case CMARK_NODE_THEMATIC_BREAK:
        if (budget_left()) add_leaf(NodeKind::Rule);
        return;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        return open_footnote();
      default:
        break;
    }
    const std::string_view type = type_string(node);
    if (type == "table") return open_table(node);
    if (type == "table_header" || type == "table_row") return open_row(type == "table_header");
    if (type == "table_cell") return open_cell();
  }

  void exit(cmark_node* node) {
    if (collecting_ && is_inline(node)) return exit_inline(node);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE:
      case CMARK_NODE_LIST:
      case CMARK_NODE_ITEM:
        return close_nested();
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_HEADING:
        return end_inline();
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        return close();
      case CMARK_NODE_DOCUMENT:
        if (footnotes_open_) close();
        return;
      default:
        break;
    }
    const std::string_view type = type_string(node);
    if (type == "table_cell") return end_inline();
    if (type == "table_header" || type == "table_row") return close_row();
    if (type == "table") return close();
  }

  // ---- containers ----

  void open(NodeKind kind) {
    document_.nodes.push_back(node_of(kind));
    open_.push_back({kind, document_.nodes.size() - 1});
  }

  void close() {
    if (open_.empty()) return;
    const auto [kind, index] = open_.back();
    open_.pop_back();
    if (kind == NodeKind::Table) finish_table(index);
    if (kind == NodeKind::Footnotes) footnotes_open_ = false;
    document_.nodes.push_back(node_of(NodeKind::Close));
  }

  // Quotes, lists and their items past the depth shown are left out; their content goes on in the
  // deepest container shown. Skipped containers are always the innermost, so a count is enough.
  void open_nested(NodeKind kind, cmark_node* node) {
    if (skipped_ > 0 || shown_depth_ >= MAX_NESTING_SHOWN) {
      ++skipped_;
      return;
    }
    ++shown_depth_;
    open(kind);
    if (kind == NodeKind::List) {
      document_.nodes.back().tight = cmark_node_get_list_tight(node) != 0;
      lists_.push_back({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST, cmark_node_get_list_start(node),
                        cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM, bullet_depth_++});
    }
  }

  void close_nested() {
    if (skipped_ > 0) {
      --skipped_;
      return;
    }
    if (open_.empty()) return;
    const NodeKind kind = open_.back().first;
    if (kind == NodeKind::Quote || kind == NodeKind::List) --shown_depth_;
    if (kind == NodeKind::List && !lists_.empty()) {
      lists_.pop_back();
      --bullet_depth_;
    }
    close();
  }

  void open_item(cmark_node* node) {
    if (skipped_ > 0 || lists_.empty()) {
      ++skipped_;
      return;
    }
    open(NodeKind::Item);
    ListInfo& list = lists_.back();
    std::string marker;
    if (type_string(node) == "tasklist")
      marker = cmark_gfm_extensions_get_tasklist_item_checked(node) ? CHECKED_BOX : UNCHECKED_BOX;
    else if (list.ordered)
      marker = std::to_string(list.next_number) + (list.paren ? ")" : ".");
    else
      marker = BULLETS[static_cast<std::size_t>(list.depth) % std::size(BULLETS)];
    ++list.next_number;
    document_.nodes.back().marker = std::move(marker);
    // A list's own tightness decides its items' spacing.
    document_.nodes.back().tight = document_.nodes[list_index()].tight;
  }

  std::size_t list_index() const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      if (it->first == NodeKind::List) return it->second;
    return 0;
  }

  // Definitions come last, in the order of their first reference: the n-th is footnote n.
  void open_footnote() {
    if (!footnotes_open_) {
      while (!open_.empty()) close();
      open(NodeKind::Footnotes);
      footnotes_open_ = true;
    }
    open(NodeKind::Item);
    document_.nodes.back().marker = std::to_string(++footnotes_) + ".";
  }

  void open_table(cmark_node* node) {
    open(NodeKind::Table);
    const std::uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
    const std::uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
    table_aligns_.assign(columns, CellAlign::None);
    for (std::uint16_t c = 0; aligns && c < columns; ++c) table_aligns_[c] = cell_align(aligns[c]);
  }

  void open_row(bool header) {
    open(NodeKind::TableRow);
    document_.nodes.back().header = header;
    row_header_ = header;
    next_column_ = 0;
  }

  void close_row() {
    // Short rows are filled with empty cells, so that the grid stays whole.
    while (next_column_ < table_aligns_.size() && budget_left()) add_cell();
    close();
  }

  Node& add_cell() {
    Node& cell = add_leaf(NodeKind::TableCell);
    cell.header = row_header_;
    cell.column = static_cast<std::uint16_t>(next_column_);
    cell.align = next_column_ < table_aligns_.size() ? table_aligns_[next_column_] : CellAlign::None;
    ++next_column_;
    return cell;
  }

  void open_cell() {
    if (!budget_left()) return;
    add_cell();
    start_collecting();
  }

  void finish_table(std::size_t index) {
    std::vector<float> weights(table_aligns_.size(), MIN_COLUMN_WEIGHT);
    for (std::size_t i = index + 1; i < document_.nodes.size(); ++i) {
      const Node& cell = document_.nodes[i];
      if (cell.kind != NodeKind::TableCell || cell.column >= weights.size()) continue;
      weights[cell.column] = std::max(weights[cell.column], static_cast<float>(code_points(cell.text)));
    }
    for (float& w : weights) w = std::min(w, MAX_COLUMN_WEIGHT);
    document_.nodes[index].column_weights = std::move(weights);
  }

  // ---- leaves ----

  // Whether another leaf may be shown; stops the walk when not.
  bool budget_left() {
    if (shown_items_ >= MAX_SHOWN_ITEMS) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  Node& add_leaf(NodeKind kind) {
    ++shown_items_;
    document_.nodes.push_back(node_of(kind));
    return document_.nodes.back();
  }

  std::string shown_text(std::string_view text) const {
    if (text.size() <= MAX_SHOWN_TEXT_BYTES) return std::string(text);
    std::string out(text.substr(0, char_boundary_at_most(text, MAX_SHOWN_TEXT_BYTES)));
    out += ELLIPSIS;
    return out;
  }

  void add_code(cmark_node* node) {
    if (!budget_left()) return;
    Node& code = add_leaf(NodeKind::CodeBlock);
    code.text = shown_text(without_final_line_feeds(literal(node)));
    // An indented block has no info string: plain text.
    code.language = fence_language(node);
    if (!style_.highlight_theme || code.text.empty()) return;
    std::optional<SyntaxHighlighter> highlighter = SyntaxHighlighter::create(code.language);
    if (!highlighter) return;
    highlighter->set_text(code.text);
    for (auto& [range, style] : highlighter->styles({0, code.text.size()}, *style_.highlight_theme))
      code.code_spans.push_back({range.start, range.end, style});
  }

  // ---- inline content ----

  bool begin_inline(NodeKind kind) {
    if (!budget_left()) return false;
    add_leaf(kind);
    start_collecting();
    return true;
  }

  void start_collecting() {
    collecting_ = true;
    target_ = document_.nodes.size() - 1;
    strong_ = emphasis_ = strike_ = link_ = image_ = 0;
    truncated_ = false;
  }

  void end_inline() {
    if (!collecting_) return;
    collecting_ = false;
    if (truncated_) document_.nodes[target_].text += ELLIPSIS;
  }

  std::uint16_t marks() const {
    std::uint16_t m = 0;
    if (strong_) m |= MARK_STRONG;
    if (emphasis_) m |= MARK_EMPHASIS;
    if (strike_) m |= MARK_STRIKE;
    if (link_) m |= MARK_LINK;
    if (image_) m |= MARK_IMAGE;
    return m;
  }

  void append(std::string_view text, std::uint16_t marks) {
    Node& node = document_.nodes[target_];
    if (node.text.size() + text.size() > MAX_SHOWN_TEXT_BYTES) {
      truncated_ = true;
      text =
          text.substr(0, char_boundary_at_most(
                             text, MAX_SHOWN_TEXT_BYTES - std::min(node.text.size(), MAX_SHOWN_TEXT_BYTES)));
    }
    if (text.empty()) return;
    const std::size_t start = node.text.size();
    node.text += text;
    if (marks == 0) return;
    if (!node.spans.empty() && node.spans.back().end == start && node.spans.back().marks == marks)
      node.spans.back().end = node.text.size();
    else
      node.spans.push_back({start, node.text.size(), marks});
  }

  void enter_inline(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
        return append(literal(node), marks());
      case CMARK_NODE_CODE:
        return append(literal(node), marks() | MARK_CODE);
      case CMARK_NODE_SOFTBREAK:
        return append(" ", marks());
      case CMARK_NODE_LINEBREAK:
        return append("\n", marks());
      case CMARK_NODE_HTML_INLINE:
        return append(literal(node), marks() | MARK_HTML);
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        return append("[" + std::string(literal(node)) + "]", marks() | MARK_FOOTNOTE_REFERENCE);
      case CMARK_NODE_STRONG:
        ++strong_;
        return;
      case CMARK_NODE_EMPH:
        ++emphasis_;
        return;
      case CMARK_NODE_LINK:
        ++link_;
        return;
      case CMARK_NODE_IMAGE:
        ++image_;
        return;
      default:
        if (type_string(node) == "strikethrough") ++strike_;
        return;
    }
  }

  void exit_inline(cmark_node* node) {
    const auto down = [](int& counter) { counter = std::max(0, counter - 1); };
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_STRONG:
        return down(strong_);
      case CMARK_NODE_EMPH:
        return down(emphasis_);
      case CMARK_NODE_LINK:
        return down(link_);
      case CMARK_NODE_IMAGE:
        return down(image_);
      default:
        if (type_string(node) == "strikethrough") down(strike_);
        return;
    }
  }

  const MarkdownStyle& style_;
  int hidden_lines_ = 0;
  Document document_;
  // The containers written and not yet closed: kind and index.
  std::vector<std::pair<NodeKind, std::size_t>> open_;
  std::vector<ListInfo> lists_;
  int skipped_ = 0;
  int shown_depth_ = 0;
  int bullet_depth_ = 0;
  std::size_t shown_items_ = 0;
  bool stopped_ = false;
  bool footnotes_open_ = false;
  int footnotes_ = 0;
  std::vector<CellAlign> table_aligns_;
  std::size_t next_column_ = 0;
  bool row_header_ = false;
  // The leaf whose inline content is being collected.
  bool collecting_ = false;
  std::size_t target_ = 0;
  int strong_ = 0, emphasis_ = 0, strike_ = 0, link_ = 0, image_ = 0;
  bool truncated_ = false;
};

}  // namespace

// For a source whose footnotes may be defined or referred to elsewhere on its page: a reference to
// every label the source defines ("[^label]:" at a line's start) and does not refer to, a
// definition of every label it refers to ("[^label]") and does not define, and a line that closes
// them, put before the source so that its references find a definition and its definitions are
// listed. `lines` is their count of lines; the parse hides what they hold. Empty when the source
// has nothing of the kind.
std::string outside_definitions(std::string_view source, int& lines) {
  lines = 0;
  const auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  std::vector<std::string> referred, defined;
  for (std::size_t at = source.find("[^"); at != std::string_view::npos; at = source.find("[^", at + 2)) {
    const std::size_t end = source.find_first_of("]\n[ \t", at + 2);
    if (end == std::string_view::npos || source[end] != ']' || end == at + 2) continue;
    std::string label = lower(source.substr(at + 2, end - at - 2));
    // A definition: the label at a line's start (after at most three blanks), followed by ":".
    std::size_t line_start = source.rfind('\n', at);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    const bool at_line_start =
        at - line_start <= 3 &&
        source.substr(line_start, at - line_start).find_first_not_of(' ') == std::string_view::npos;
    auto& list = at_line_start && end + 1 < source.size() && source[end + 1] == ':' ? defined : referred;
    if (std::find(list.begin(), list.end(), label) == list.end()) list.push_back(std::move(label));
  }
  std::string prefix;
  // The source's own definitions that nothing in it refers to are referred to from here, so that
  // they are listed, as they are on their page.
  for (const std::string& label : defined) {
    if (std::find(referred.begin(), referred.end(), label) != referred.end()) continue;
    prefix += "[^" + label + "]";
  }
  if (!prefix.empty()) {
    prefix += "\n\n";
    lines += 2;
  }
  for (const std::string& label : referred) {
    if (std::find(defined.begin(), defined.end(), label) != defined.end()) continue;
    prefix += "[^" + label + "]: .\n";
    ++lines;
  }
  if (prefix.empty()) return prefix;
  // An HTML comment line ends the definitions, so that an indented first line of the source is not
  // read as their continuation; then a blank line.
  prefix += "<!-- -->\n\n";
  lines += 2;
  return prefix;
}

std::shared_ptr<const Document> parse(std::string_view source, const MarkdownStyle& style) {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
  const std::optional<std::string> capped = capped_source(source);
  const std::string_view text = capped ? std::string_view(*capped) : source;

  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE));
  for (const char* name : EXTENSIONS)
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  int hidden_lines = 0;
  const std::string prefix = style.footnotes_elsewhere ? outside_definitions(text, hidden_lines) : "";
  if (!prefix.empty()) cmark_parser_feed(parser.get(), prefix.data(), prefix.size());
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, NodeFree> root(cmark_parser_finish(parser.get()));
  if (!root) return std::make_shared<const Document>();
  return std::make_shared<const Document>(Describer(style, hidden_lines).run(root.get()));
}

}  // namespace kit::markdown_view
