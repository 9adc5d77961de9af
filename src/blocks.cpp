#include "src/blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/utf8.h"
#include "src/markdown_positions.h"
#include "src/uuid.h"

namespace blocks {

namespace {

// Deeper inline nesting than this is kept as raw Markdown, which bounds the recursion of the walk.
constexpr size_t kMaxInlineDepth = 128;
constexpr std::string_view kNewBlockGap = "\n\n";
constexpr std::string_view kEscapeSet = "\\`*_[]<>~#|.!()+-=";
constexpr int kLinkLevel = 0;
constexpr int kCodeLevel = 5;
constexpr int kPlainLevel = 6;

// ---- UTF-8 -------------------------------------------------------------------------------------

// Decodes one code point at `i` and advances past it.
char32_t decode(std::string_view text, size_t& i) {
  const utf8::CodePoint point = utf8::decode(text, i);
  i += point.length;
  return point.value;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(decode(text, i));
  return out;
}

// The number of characters before byte `offset`.
size_t char_count(std::string_view text, size_t offset) {
  size_t count = 0;
  for (size_t i = 0; i < text.size() && i < offset;) {
    decode(text, i);
    ++count;
  }
  return count;
}

bool* flag(Marks& marks, std::string_view style) {
  if (style == kBold) return &marks.bold;
  if (style == kItalic) return &marks.italic;
  if (style == kStrike) return &marks.strike;
  if (style == kUnderline) return &marks.underline;
  return &marks.code;
}

bool flag(const Marks& marks, std::string_view style) {
  return *flag(const_cast<Marks&>(marks), style);
}

// ---- reading -----------------------------------------------------------------------------------

// Version-4 UUIDs for the blocks of one reading, drawn from the kernel's generator many at a time: one
// system call per block would cost a large page more than the parse itself.
class IdSource {
 public:
  std::string next() {
    if (used_ == kBatch) refill();
    return uuid::v4_from(std::span<const uint8_t, 16>(pool_ + 16 * used_++, 16));
  }

 private:
  static constexpr size_t kBatch = 256;
  void refill() {
    uuid::fill_random(pool_);
    used_ = 0;
  }
  uint8_t pool_[16 * kBatch];
  size_t used_ = kBatch;
};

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

// A link written as its own address (an autolink) is never a link by label.
bool is_autolink(cmark_node* link) {
  const char* url = cmark_node_get_url(link);
  cmark_node* child = cmark_node_first_child(link);
  if (!url || !child || cmark_node_next(child) || cmark_node_get_type(child) != CMARK_NODE_TEXT) return false;
  const std::string_view address(url), text = literal(child);
  return address == text || address == "mailto:" + std::string(text) ||
         address == "http://" + std::string(text);
}

class Reader {
 public:
  explicit Reader(const markdown_positions::Parsed& parsed) : parsed_(parsed) {}

  // Content of `node` the model cannot hold, or nesting too deep to walk.
  bool unsupported_inline(cmark_node* node) const {
    cmark_iter* iter = cmark_iter_new(node);
    bool unsupported = false;
    size_t depth = 0;
    for (cmark_event_type event; !unsupported && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      cmark_node* current = cmark_iter_get_node(iter);
      if (event == CMARK_EVENT_EXIT) {
        --depth;
        continue;
      }
      if (cmark_node_first_child(current) && ++depth > kMaxInlineDepth) unsupported = true;
      switch (cmark_node_get_type(current)) {
        case CMARK_NODE_IMAGE:
        case CMARK_NODE_FOOTNOTE_REFERENCE:
          unsupported = true;
          break;
        case CMARK_NODE_HTML_INLINE:
          unsupported = !is_underline_tag(current, "<u>") && !is_underline_tag(current, "</u>");
          break;
        case CMARK_NODE_LINK:
          unsupported = is_link_by_label(current);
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

  // The parser resolves links by label without saying so. Where the input may define references, a
  // link counts as inline only when its text in the input visibly ends with the ")" of a destination.
  bool is_link_by_label(cmark_node* link) const {
    if (!parsed_.may_define_references() || is_autolink(link)) return false;
    const auto end = parsed_.end_offset(link);
    return !end || *end == 0 || parsed_.input()[*end - 1] != ')';
  }

  const markdown_positions::Parsed& parsed_;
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

uint32_t saturating_add(uint32_t a, size_t b) {
  const uint64_t sum = static_cast<uint64_t>(a) + b;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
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

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ---- writing -----------------------------------------------------------------------------------

// Whether `text` at `i` (an "&") would read as an entity or numeric character reference.
bool starts_reference(std::string_view text, size_t i) {
  size_t k = i + 1;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_hex = [&](char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (k < text.size() && text[k] == '#') {
    ++k;
    bool hex = false;
    if (k < text.size() && (text[k] == 'x' || text[k] == 'X')) hex = true, ++k;
    const size_t digits_start = k;
    while (k < text.size() && (hex ? is_hex(text[k]) : is_digit(text[k]))) ++k;
    const size_t digits = k - digits_start;
    return digits > 0 && digits <= (hex ? 6u : 7u) && k < text.size() && text[k] == ';';
  }
  const size_t name_start = k;
  while (k < text.size() && (is_alpha(text[k]) || (k > name_start && is_digit(text[k])))) ++k;
  return k > name_start && k < text.size() && text[k] == ';';
}

void escape_plain(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "  \n";
    } else if (c == '\r') {
      out += "&#13;";  // a raw carriage return would end the line
    } else if (kEscapeSet.find(c) != std::string_view::npos || (c == '&' && starts_reference(text, i))) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
}

std::string encode_link_destination(std::string_view destination) {
  std::string out;
  for (char c : destination) {
    if (c == ' ')
      out += "%20";
    else if (c == ')')
      out += "%29";
    else if (c == '(')
      out += "%28";  // an unbalanced parenthesis would end the destination
    else
      out += c;
  }
  return out;
}

void append_code_span(std::string_view inner, std::string& out) {
  size_t longest = 0, run = 0;
  for (char c : inner) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(longest + 1, '`');
  const bool all_white = std::all_of(inner.begin(), inner.end(), [](char c) { return c == ' '; });
  const bool pad = !inner.empty() && (inner.front() == '`' || inner.back() == '`' ||
                                      (inner.front() == ' ' && inner.back() == ' ' && !all_white));
  out += fence;
  if (pad) out += ' ';
  out += inner;
  if (pad) out += ' ';
  out += fence;
}

// A code run cannot hold a line break: each line is a code span of its own, joined by hard breaks.
void append_code(std::string_view inner, std::string& out) {
  size_t start = 0;
  while (true) {
    const size_t end = inner.find('\n', start);
    const std::string_view line = inner.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) append_code_span(line, out);
    if (end == std::string_view::npos) break;
    out += "  \n";
    start = end + 1;
  }
}

bool only_underline_tags(std::string_view line) {
  while (!line.empty()) {
    if (line.starts_with("<u>"))
      line.remove_prefix(3);
    else if (line.starts_with("</u>"))
      line.remove_prefix(4);
    else
      return false;
  }
  return true;
}

// Lines of encoded inline Markdown in a form that reads back as the same text: a blank at either end of
// a line (which a reader strips) becomes a character reference, an empty line, which would end the
// paragraph, becomes a backslash hard break, and a final line break is followed by an empty underline
// (which reads as nothing).
std::string express_lines(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size() + 16);
  size_t start = 0;
  while (true) {
    const size_t newline = encoded.find('\n', start);
    const bool last = newline == std::string_view::npos;
    std::string_view line = encoded.substr(start, last ? std::string_view::npos : newline - start);
    if (!last && line.ends_with("  ")) line.remove_suffix(2);  // the hard break written before the line feed
    const auto reference = [](char c) { return c == ' ' ? "&#32;" : "&#9;"; };
    if (line.empty()) {
      if (!last)
        out += '\\';
      else if (start > 0)
        out += "<u></u>";  // a hard break at the very end is dropped on reading unless something follows
    } else {
      // A line opening with "[" and holding "]:" (in a code span or a destination, where nothing is
      // escaped) may read as a reference definition: an empty underline before it reads as nothing.
      if (line.front() == '[' && markdown_positions::may_hold_definition(line)) out += "<u></u>";
      const bool lead = line.front() == ' ' || line.front() == '\t';
      const bool trail = line.size() > (lead ? 1u : 0u) && (line.back() == ' ' || line.back() == '\t');
      if (lead) out += reference(line.front());
      out += line.substr(lead ? 1 : 0, line.size() - (lead ? 1 : 0) - (trail ? 1 : 0));
      if (trail) out += reference(line.back());
      // A line of nothing but underline tags would open an HTML block; a backslash break after them
      // keeps it inline.
      if (!last) out += only_underline_tags(line) ? "\\" : "  ";
    }
    if (last) break;
    out += '\n';
    start = newline + 1;
  }
  return out;
}

std::string indent_lines(std::string_view text, std::string_view indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string code_markdown(const std::string& text, const std::string& language) {
  // A backtick in the language would end the info string of a backtick fence.
  const char fence_char = language.find('`') == std::string::npos ? '`' : '~';
  size_t longest = 0;
  size_t line_start = 0;
  while (line_start <= text.size()) {
    size_t i = line_start;
    while (i < text.size() && i - line_start < 3 && text[i] == ' ') ++i;
    size_t run = 0;
    while (i + run < text.size() && text[i + run] == fence_char) ++run;
    longest = std::max(longest, run);
    const size_t newline = text.find('\n', line_start);
    if (newline == std::string::npos) break;
    line_start = newline + 1;
  }
  const std::string fence(std::max<size_t>(longest, 2) + 1, fence_char);
  return fence + language + "\n" + text + "\n" + fence;
}

bool has_blank_line(std::string_view gap) {
  bool line_seen = false;
  bool content = false;
  for (size_t i = 0; i < gap.size(); ++i) {
    const char c = gap[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < gap.size() && gap[i + 1] == '\n') ++i;
      if (line_seen && !content) return true;
      line_seen = true;
      content = false;
    } else if (c != ' ' && c != '\t') {
      content = true;
    }
  }
  return false;
}

int list_family(const Kind& kind) {
  if (kind.is<Kind::Bullet>() || kind.is<Kind::Task>()) return 1;
  if (kind.is<Kind::Numbered>()) return 2;
  return 0;
}

bool is_all_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_blank);
}

}  // namespace

std::string separating_gap(const Block& previous, const Block& next, const std::string& gap) {
  if (has_blank_line(gap)) return gap;
  const int family = list_family(next.kind);
  if (family != 0 && family == list_family(previous.kind))
    return gap.find_first_of("\r\n") == std::string::npos ? std::string("\n") : gap;
  return std::string(kNewBlockGap);
}

namespace {

// Whether the Markdown `previous`, `gap`, `next` reads as exactly two blocks with those texts as their
// Markdown; a side that is blank counts as no block.
bool reads_as_two(std::string_view previous, std::string_view gap, std::string_view next) {
  // A block that writes nothing (an empty paragraph) cannot join anything.
  if (is_all_blank(previous) || is_all_blank(next)) return true;
  std::string page;
  page.reserve(previous.size() + gap.size() + next.size());
  page.append(previous).append(gap).append(next);
  const Document doc = Document::parse(page);
  return doc.blocks.size() == 2 && doc.trailing.empty() && doc.blocks[0].gap.empty() &&
         doc.blocks[0].source() == previous && doc.blocks[1].gap == gap && doc.blocks[1].source() == next;
}

}  // namespace

std::string safe_gap(const Block& previous, const Block& next, const std::string& gap) {
  if (reads_as_two(previous.markdown(), gap, next.markdown())) return gap;
  return separating_gap(previous, next, gap);
}

// ---- Block -------------------------------------------------------------------------------------

Block Block::new_(Kind kind, std::string_view text) {
  Block block;
  block.id = uuid::v4();
  block.kind = std::move(kind);
  block.gap = kNewBlockGap;
  block.content_ = std::make_shared<Content>(Content{std::string(text), {Span{{0, text.size()}, {}}}, {}});
  return block;
}

Block::Content& Block::content() {
  if (content_.use_count() != 1) content_ = std::make_shared<Content>(*content_);
  // Every content is made as a mutable object; only shared ones are left alone.
  return const_cast<Content&>(*content_);
}

CharMarks Block::chars() const {
  CharMarks out;
  const std::string& text = content_->text;
  const std::vector<Span>& spans = content_->spans;
  out.reserve(text.size());
  size_t span = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t first = i;
    const char32_t cp = decode(text, i);
    while (span < spans.size() && spans[span].range.end <= first) ++span;
    if (span < spans.size() && spans[span].range.start <= first)
      out.emplace_back(cp, spans[span].marks);
    else
      out.emplace_back(cp, Marks{});
  }
  return out;
}

void Block::assign(const CharMarks& chars) {
  Content& c = content();
  c.text.clear();
  c.spans.clear();
  c.source.reset();
  for (const auto& [cp, marks] : chars) {
    const size_t start = c.text.size();
    append_utf8(c.text, cp);
    if (!c.spans.empty() && c.spans.back().marks == marks)
      c.spans.back().range.end = c.text.size();
    else
      c.spans.push_back({{start, c.text.size()}, marks});
  }
}

void Block::edit(std::string_view text) {
  if (text == content_->text) return;
  const CharMarks old = chars();
  const std::vector<char32_t> now = code_points(text);
  size_t prefix = 0;
  while (prefix < old.size() && prefix < now.size() && old[prefix].first == now[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
         old[old.size() - 1 - suffix].first == now[now.size() - 1 - suffix])
    ++suffix;
  const Marks inherited = prefix < old.size() ? old[prefix].second
                          : prefix > 0        ? old[prefix - 1].second
                                              : Marks{};
  CharMarks next(old.begin(), old.begin() + static_cast<ptrdiff_t>(prefix));
  for (size_t i = prefix; i < now.size() - suffix; ++i) next.emplace_back(now[i], inherited);
  next.insert(next.end(), old.end() - static_cast<ptrdiff_t>(suffix), old.end());
  assign(next);
}

Block Block::slice(size_t start, size_t end) const {
  const CharMarks all = chars();
  const size_t from = char_count(content_->text, start);
  const size_t to = std::max(from, char_count(content_->text, end));
  Block piece = *this;
  piece.id = uuid::v4();
  piece.assign(
      CharMarks(all.begin() + static_cast<ptrdiff_t>(from), all.begin() + static_cast<ptrdiff_t>(to)));
  return piece;
}

void Block::invalidate() {
  if (content_->source) content().source.reset();
}

bool Block::is_formatted(size_t start, size_t end, std::string_view style) const {
  // For an empty range (a caret) this asks for spans strictly around it.
  bool any = false;
  for (const Span& span : content_->spans) {
    if (span.range.start >= end || span.range.end <= start) continue;
    if (!flag(span.marks, style)) return false;
    any = true;
  }
  return any;
}

void Block::append_marked(std::string_view text, const Marks& marks) {
  Content& c = content();
  c.source.reset();
  // Importers append many short runs to one block: extend the last span in place, in time of the
  // appended text, while the spans cover the text exactly and the run is valid UTF-8.
  if (!c.spans.empty() && c.spans.back().range.end == c.text.size() && utf8::is_valid(text)) {
    while (!c.spans.empty() && c.spans.back().range.start == c.spans.back().range.end) c.spans.pop_back();
    if (text.empty()) return;
    const size_t start = c.text.size();
    c.text += text;
    if (!c.spans.empty() && c.spans.back().marks == marks && c.spans.back().range.end == start)
      c.spans.back().range.end = c.text.size();
    else
      c.spans.push_back({{start, c.text.size()}, marks});
    return;
  }
  CharMarks all = chars();
  for (size_t i = 0; i < text.size();) all.emplace_back(decode(text, i), marks);
  assign(all);
}

void Block::format(size_t start, size_t end, std::string_view style) {
  if (start >= end) return;
  const bool on = !is_formatted(start, end, style);
  CharMarks all = chars();
  const std::string& text = content_->text;
  size_t offset = 0;
  for (auto& entry : all) {
    if (offset >= start && offset < end) *flag(entry.second, style) = on;
    decode(text, offset);
  }
  assign(all);
}

std::string Block::markdown() const {
  if (content_->source) return *content_->source;
  const std::string& text = content_->text;
  if (const auto* code = kind.get<Kind::Code>()) return code_markdown(text, code->language);
  if (kind.is<Kind::Source>()) return text;
  if (kind.is<Kind::Divider>()) return "---";

  if (const auto* heading = kind.get<Kind::Heading>()) {
    const bool multiline = text.find('\n') != std::string::npos;
    if (multiline && heading->level <= 2) {
      // Only a setext heading can hold a line break.
      return express_lines(encode_spans(text, content_->spans, 0)) +
             (heading->level == 1 ? "\n===" : "\n---");
    }
    std::string single = text;
    std::replace(single.begin(), single.end(), '\n', ' ');
    return std::string(heading->level, '#') + " " + express_lines(encode_spans(single, content_->spans, 0));
  }
  const std::string s = express_lines(encode_spans(text, content_->spans, 0));
  if (kind.is<Kind::Bullet>()) return "- " + indent_lines(s, "  ");
  if (const auto* numbered = kind.get<Kind::Numbered>()) {
    const std::string number = std::to_string(numbered->number);
    return number + ". " + indent_lines(s, std::string(number.size() + 2, ' '));
  }
  if (const auto* task = kind.get<Kind::Task>())
    return std::string(task->checked ? "- [x] " : "- [ ] ") + indent_lines(s, "  ");
  if (kind.is<Kind::Quote>()) {
    if (s.empty()) return "";
    std::string out = "> ";
    for (char c : s) {
      out += c;
      if (c == '\n') out += "> ";
    }
    return out;
  }
  return s;
}

// ---- encoding style runs ----------------------------------------------------------------------

std::string encode_spans_key(const Marks& marks, int level) {
  switch (level) {
    case 0:
      return marks.link.value_or("");
    case 1:
      return marks.bold ? "true" : "false";
    case 2:
      return marks.italic ? "true" : "false";
    case 3:
      return marks.strike ? "true" : "false";
    case 4:
      return marks.underline ? "true" : "false";
    default:
      return marks.code ? "true" : "false";
  }
}

namespace {

// Encoded inline Markdown with the places of its emphasis delimiters, so that a delimiter that would not
// count as one on reading (it must not sit between a letter outside and punctuation inside) can be
// mended once its neighbours are known.
struct Encoded {
  struct Delimiter {
    size_t at;
    size_t length;
    bool opening;
    char marker;
  };
  std::string text;
  std::vector<Delimiter> delimiters;

  void append(const Encoded& other) {
    for (Delimiter d : other.delimiters)
      delimiters.push_back({d.at + text.size(), d.length, d.opening, d.marker});
    text += other.text;
  }
  // The marker of the closing delimiter the text ends with, or 0.
  char closing_marker_at_end() const {
    if (delimiters.empty() || delimiters.back().opening ||
        delimiters.back().at + delimiters.back().length != text.size())
      return 0;
    return delimiters.back().marker;
  }
  void delimiter(std::string_view marker, bool opening) {
    delimiters.push_back({text.size(), marker.size(), opening, marker[0]});
    text += marker;
  }
};

bool is_ascii_punctuation(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Neither white space nor punctuation: a letter, digit or symbol for the flanking rules.
bool is_word_byte(unsigned char c) {
  return !is_blank(static_cast<char>(c)) && !is_ascii_punctuation(c);
}

void encode(std::string_view text, std::span<const Span> spans, int level, Encoded& out) {
  if (spans.empty()) return;
  const auto slice_of = [&](std::span<const Span> group) {
    const size_t start = std::min(group.front().range.start, text.size());
    const size_t end = std::clamp(group.back().range.end, start, text.size());
    return text.substr(start, end - start);
  };
  if (level >= kPlainLevel) {
    // The spans are consecutive: escaping their joined text sees references that cross spans.
    escape_plain(slice_of(spans), out.text);
    return;
  }
  for (size_t i = 0; i < spans.size();) {
    const std::string key = encode_spans_key(spans[i].marks, level);
    size_t j = i + 1;
    while (j < spans.size() && encode_spans_key(spans[j].marks, level) == key) ++j;
    const std::span<const Span> group = spans.subspan(i, j - i);
    i = j;
    const bool active = level == kLinkLevel ? !key.empty() : key == "true";
    if (!active) {
      encode(text, group, level + 1, out);
      continue;
    }
    if (level == kCodeLevel) {
      append_code(slice_of(group), out.text);
      continue;
    }
    Encoded inner;
    encode(text, group, level + 1, inner);
    switch (level) {
      case kLinkLevel:
        out.text += "[";
        out.append(inner);
        out.text += "](" + encode_link_destination(key) + ")";
        break;
      case 1:
      case 2:
      case 3: {
        const std::string& t = inner.text;
        const size_t first = std::find_if_not(t.begin(), t.end(), is_blank) - t.begin();
        if (first == t.size()) {
          out.append(inner);
          break;
        }
        const char closing = first == 0 ? out.closing_marker_at_end() : 0;
        const size_t last = t.size() - (std::find_if_not(t.rbegin(), t.rend(), is_blank) - t.rbegin());
        // Right after a closing "*" run, or around a "*" run of the inner text, an "*" marker would join
        // it into one run: use "_" instead.
        // One "*" pair around the whole inner text (bold italic) reads well as "***".
        size_t stars = 0;
        for (const Encoded::Delimiter& d : inner.delimiters) stars += d.marker == '*';
        const bool one_pair = stars == 2 && t[first] == '*' && t[last - 1] == '*' && first + 1 < last - 1;
        const bool inner_star = !one_pair && (t[first] == '*' || t[last - 1] == '*');
        const bool underscore = level < 3 && (closing == '*' || inner_star);
        // cmark-gfm does not see an emphasis delimiter right next to a strikethrough one; an empty
        // underline between them reads as nothing.
        if ((closing != 0 && (closing == '~') != (level == 3)) || (underscore && closing == '_'))
          out.text += "<u></u>";
        const std::string_view marker = level == 1   ? (underscore ? "__" : "**")
                                        : level == 2 ? (underscore ? "_" : "*")
                                                     : "~~";
        Encoded wrapped;
        wrapped.text = t.substr(0, first);
        wrapped.delimiter(marker, true);
        Encoded middle;
        middle.text = t.substr(first, last - first);
        for (Encoded::Delimiter d : inner.delimiters)
          middle.delimiters.push_back({d.at - first, d.length, d.opening, d.marker});
        wrapped.append(middle);
        wrapped.delimiter(marker, false);
        wrapped.text += t.substr(last);
        out.append(wrapped);
        break;
      }
      default:
        out.text += "<u>";
        out.append(inner);
        out.text += "</u>";
        break;
    }
  }
}

// The numeric character reference of the character that starts at `at`, and its byte length.
std::pair<std::string, size_t> reference_at(std::string_view text, size_t at) {
  size_t next = at;
  const char32_t cp = decode(text, next);
  return {"&#" + std::to_string(static_cast<uint32_t>(cp)) + ";", next - at};
}

// An opening delimiter after a letter and before punctuation does not open, and a closing one after
// punctuation and before a letter does not close: writing that letter as a character reference (which
// reads back as the same letter) puts punctuation on the outside.
std::string mend_delimiters(Encoded encoded) {
  std::string& t = encoded.text;
  auto& delimiters = encoded.delimiters;
  // A reference ends in ";", which changes the neighbourhood of the delimiter next to it: repeat until
  // nothing changes (each letter is replaced at most once, since a reference is punctuation at both ends).
  const auto replace = [&](size_t at) {
    const auto [reference, length] = reference_at(t, at);
    t.replace(at, length, reference);
    for (Encoded::Delimiter& d : delimiters)
      if (d.at > at) d.at += reference.size() - length;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t n = delimiters.size(); n-- > 0;) {
      const Encoded::Delimiter d = delimiters[n];
      const size_t before = d.at;
      const size_t after = d.at + d.length;
      // An "_" run neither opens nor closes inside a word.
      const bool intraword_fails = d.marker == '_';
      if (before == 0 || after >= t.size()) continue;
      if (d.opening) {
        if (!intraword_fails && !is_ascii_punctuation(static_cast<unsigned char>(t[after]))) continue;
        size_t start = before - 1;
        while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
        if (!is_word_byte(static_cast<unsigned char>(t[start]))) continue;
        replace(start);
      } else {
        if (!intraword_fails && !is_ascii_punctuation(static_cast<unsigned char>(t[before - 1]))) continue;
        if (!is_word_byte(static_cast<unsigned char>(t[after]))) continue;
        replace(after);
      }
      changed = true;
    }
  }
  return std::move(t);
}

// The spans with the marks the emphasis markers can express: white space at either end of a bold, italic
// or struck run is written outside its markers, so it loses that style. Clearing it first lets the runs
// on either side of such white space join (within equal outer styles), where otherwise the white space
// would split them and lose the styles of the enclosing run as well.
std::vector<Span> expressible_spans(std::string_view text, std::span<const Span> spans, int level) {
  std::vector<Span> out;
  for (const Span& span : spans) {
    // White space is ASCII: splitting at it keeps every piece whole UTF-8.
    size_t start = std::min(span.range.start, text.size());
    const size_t end = std::clamp(span.range.end, start, text.size());
    while (start < end) {
      const bool white = is_blank(text[start]);
      size_t next = start;
      while (next < end && is_blank(text[next]) == white) ++next;
      out.push_back({{start, next}, span.marks});
      start = next;
    }
  }
  const auto white = [&](const Span& span) {
    return std::all_of(text.begin() + span.range.start, text.begin() + span.range.end, is_blank);
  };
  for (int l = std::max(level, 1); l <= 3; ++l) {
    const auto flag = [l](Marks& m) -> bool& { return l == 1 ? m.bold : l == 2 ? m.italic : m.strike; };
    const auto outer = [l](const Marks& m) {
      return std::make_tuple(m.link.value_or(""), l > 1 && m.bold, l > 2 && m.italic);
    };
    for (size_t i = 0; i < out.size();) {
      if (!flag(out[i].marks)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < out.size() && flag(out[j].marks) && outer(out[j].marks) == outer(out[i].marks)) ++j;
      size_t first = i, last = j;
      while (first < last && white(out[first])) ++first;
      while (last > first && white(out[last - 1])) --last;
      for (size_t k = i; k < j; ++k)
        if (k < first || k >= last) flag(out[k].marks) = false;
      i = j;
    }
  }
  std::vector<Span> merged;
  for (const Span& span : out) {
    if (!merged.empty() && merged.back().marks == span.marks)
      merged.back().range.end = span.range.end;
    else
      merged.push_back(span);
  }
  return merged;
}

}  // namespace

std::string encode_spans(std::string_view text, std::span<const Span> spans, int level) {
  Encoded out;
  if (level <= 3) {
    const std::vector<Span> expressible = expressible_spans(text, spans, level);
    encode(text, expressible, level, out);
  } else {
    encode(text, spans, level, out);
  }
  return mend_delimiters(std::move(out));
}

// ---- Document ----------------------------------------------------------------------------------

Document Document::parse(std::string_view input) {
  const markdown_positions::Parsed parsed = markdown_positions::Parsed::parse(input);
  const Reader reader(parsed);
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
    size_t first = last_end;
    if (first == 0 && input.starts_with("\xEF\xBB\xBF")) first = 3;
    while (first < until && is_blank(input[first])) ++first;
    if (first >= until) return;
    size_t last = until;
    while (last > first && is_blank(input[last - 1])) --last;
    size_t start = first;
    while (start > last_end && input[start - 1] != '\n' && input[start - 1] != '\r') --start;
    size_t end = last;
    while (end < until && input[end] != '\n' && input[end] != '\r') ++end;
    push_source(start, end);
  };

  for (const markdown_positions::TopNode& top : parsed.top_nodes()) {
    keep_uncovered(top.start);
    const size_t start = std::max(top.start, last_end);
    const size_t end = std::max(top.end, start);
    const std::string_view source = input.substr(start, end - start);
    cmark_node* content = nullptr;
    std::optional<Kind> kind = classify(top.node, source, content);
    // A block that holds a reference definition would lose it when rewritten.
    if (kind && !kind->is<Kind::Code>() &&
        (top.guarded || markdown_positions::may_hold_definition(source) ||
         reader.unsupported_inline(content)))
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

std::string Document::markdown() const {
  std::string out;
  size_t size = trailing.size();
  for (const Block& block : blocks) size += block.gap.size() + (block.source() ? block.source()->size() : 0);
  out.reserve(size);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const bool changed_neighbour = i > 0 && (!block.is_untouched() || !blocks[i - 1].is_untouched());
    if (changed_neighbour)
      out += safe_gap(blocks[i - 1], block, block.gap);
    else
      out += block.gap;
    if (block.source())
      out += *block.source();
    else
      out += block.markdown();
  }
  out += trailing;
  return out;
}

// ---- editing ----------------------------------------------------------------------------------

namespace {

CharMarks chars_between(const CharMarks& all, size_t from, size_t to) {
  from = std::min(from, all.size());
  to = std::clamp(to, from, all.size());
  return CharMarks(all.begin() + static_cast<ptrdiff_t>(from), all.begin() + static_cast<ptrdiff_t>(to));
}

CharMarks concatenated(CharMarks a, const CharMarks& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A divider is written as "---" whatever it holds: one that holds text must become a paragraph to keep it.
void keep_text_visible(Block& block) {
  if (block.kind.is<Kind::Divider>() && !block.text().empty()) {
    block.kind = Kind::Paragraph{};
    block.invalidate();
  }
}

}  // namespace

Document Document::from_blocks(std::vector<Block> list) {
  Document doc;
  doc.blocks = std::move(list);
  if (doc.blocks.empty()) doc.blocks.push_back(Block::new_(Kind::Paragraph{}, ""));
  doc.blocks.front().gap.clear();
  return doc;
}

std::vector<Block> Document::fragment(Position a, Position b) const {
  const Position first = std::min(a, b), last = std::max(a, b);
  std::vector<Block> pieces;
  for (size_t i = first.block; i <= last.block && i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const size_t start = i == first.block ? first.offset : 0;
    const size_t end = i == last.block ? last.offset : block.text().size();
    if (first.block != last.block) {
      if (i == first.block && start == block.text().size()) continue;
      if (i == last.block && end == 0) continue;
    }
    pieces.push_back(block.slice(start, end));
  }
  return pieces;
}

size_t Document::split(size_t index, size_t start, size_t end) {
  Block& block = blocks[index];
  const Kind& kind = block.kind;
  const bool list_item = kind.is<Kind::Bullet>() || kind.is<Kind::Numbered>() || kind.is<Kind::Task>();
  if (block.text().empty() && (list_item || kind.is<Kind::Quote>())) {
    // Enter in an empty list item or quote ends the list or quote.
    block.kind = Kind::Paragraph{};
    block.invalidate();
    return index;
  }
  const CharMarks all = block.chars();
  const size_t from = char_count(block.text(), start);
  const size_t to = std::max(from, char_count(block.text(), end));
  Kind next_kind = kind;
  if (kind.is<Kind::Heading>() || kind.is<Kind::Divider>())
    next_kind = Kind::Paragraph{};
  else if (const auto* numbered = kind.get<Kind::Numbered>())
    next_kind = Kind::Numbered{saturating_add(numbered->number, 1)};
  else if (kind.is<Kind::Task>())
    next_kind = Kind::Task{false};
  Block next = Block::new_(std::move(next_kind), "");
  next.assign(chars_between(all, to, all.size()));
  next.gap = list_item ? "\n" : std::string(kNewBlockGap);
  block.assign(chars_between(all, 0, from));
  blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(index) + 1, std::move(next));
  return index + 1;
}

std::optional<Position> Document::merge_previous(size_t index) {
  if (index == 0 || index >= blocks.size()) return std::nullopt;
  const auto joinable = [](const Block& b) {
    return !b.kind.is<Kind::Divider>() && !b.kind.is<Kind::Source>();
  };
  if (!joinable(blocks[index]) || !joinable(blocks[index - 1])) return std::nullopt;
  const CharMarks removed = blocks[index].chars();
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(index));
  Block& previous = blocks[index - 1];
  const size_t caret = previous.text().size();
  previous.assign(concatenated(previous.chars(), removed));
  return Position{index - 1, caret};
}

void Document::remove(size_t index) {
  const std::string gap = blocks[index].gap;
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(index));
  if (index < blocks.size()) {
    // The follower takes the spacing before the removed block, unless that would join it to the
    // block before.
    blocks[index].gap = index > 0 ? safe_gap(blocks[index - 1], blocks[index], gap) : gap;
  }
  if (blocks.empty()) {
    blocks.push_back(Block::new_(Kind::Paragraph{}, ""));
    blocks.back().gap.clear();
  }
}

bool Document::move_to(std::string_view id, std::string_view target, bool after) {
  const auto find = [&](std::string_view wanted) {
    return std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == wanted; });
  };
  const auto from_it = find(id), to_it = find(target);
  if (from_it == blocks.end() || to_it == blocks.end()) return false;
  const size_t from = static_cast<size_t>(from_it - blocks.begin());
  size_t destination = static_cast<size_t>(to_it - blocks.begin()) + (after ? 1 : 0);
  if (destination > from) --destination;
  if (destination == from) return false;
  std::vector<std::string> gaps;
  gaps.reserve(blocks.size());
  for (const Block& b : blocks) gaps.push_back(b.gap);
  Block moving = std::move(blocks[from]);
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(from));
  blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(destination), std::move(moving));
  // The page's leading text stays first; other gaps become one blank line, except text that is not
  // blank, which stays where it stood.
  for (size_t i = 0; i < blocks.size(); ++i)
    blocks[i].gap = i == 0 || !is_all_blank(gaps[i]) ? gaps[i] : std::string(kNewBlockGap);
  return true;
}

Position Document::replace_selection(Position a, Position b, std::string_view text) {
  const Position first = std::min(a, b), last = std::max(a, b);
  Block& head = blocks[first.block];
  const CharMarks head_chars = head.chars();
  const CharMarks tail_chars = blocks[last.block].chars();
  const size_t f = char_count(head.text(), first.offset);
  const size_t l = char_count(blocks[last.block].text(), last.offset);
  const Marks inherited = f < head_chars.size() ? head_chars[f].second
                          : f > 0               ? head_chars[f - 1].second
                                                : Marks{};
  CharMarks result = chars_between(head_chars, 0, f);
  for (size_t i = 0; i < text.size();) result.emplace_back(decode(text, i), inherited);
  result = concatenated(std::move(result), chars_between(tail_chars, l, tail_chars.size()));
  head.assign(result);
  if (last.block > first.block)
    blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(first.block) + 1,
                 blocks.begin() + static_cast<ptrdiff_t>(last.block) + 1);
  Block& edited = blocks[first.block];
  if (edited.text().empty() && !edited.kind.is<Kind::Code>()) edited.kind = Kind::Paragraph{};
  keep_text_visible(edited);
  return Position{first.block, first.offset + text.size()};
}

Position Document::replace_fragment(Position a, Position b, std::vector<Block> pasted) {
  const Position first = std::min(a, b), last = std::max(a, b);
  if (pasted.empty()) return replace_selection(first, last, "");
  const Block& start_block = blocks[first.block];
  const Block& end_block = blocks[last.block];
  Block head = start_block.slice(0, first.offset);
  Block tail = end_block.slice(last.offset, end_block.text().size());
  IdSource ids;
  for (Block& block : pasted) {
    block.id = ids.next();
    block.invalidate();
  }
  const bool join_head = !head.text().empty() && pasted.front().kind.is<Kind::Paragraph>();
  const bool join_tail = !tail.text().empty() && pasted.back().kind.is<Kind::Paragraph>();
  std::vector<Block> list = std::move(pasted);
  if (join_head) {
    list.front().assign(concatenated(head.chars(), list.front().chars()));
    list.front().kind = start_block.kind;
    keep_text_visible(list.front());
  } else if (!head.text().empty()) {
    list.insert(list.begin(), std::move(head));
  }
  const Position caret{first.block + list.size() - 1, list.back().text().size()};
  if (join_tail)
    list.back().assign(concatenated(list.back().chars(), tail.chars()));
  else if (!tail.text().empty())
    list.push_back(std::move(tail));
  list.front().gap = start_block.gap;
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(first.block),
               blocks.begin() + static_cast<ptrdiff_t>(last.block) + 1);
  blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(first.block), std::make_move_iterator(list.begin()),
                std::make_move_iterator(list.end()));
  return caret;
}

}  // namespace blocks
