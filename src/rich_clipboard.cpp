// Blocks to an HTML fragment, and an HTML document tree (gumbo) back to blocks.
#include "src/rich_clipboard.h"

#include <gumbo.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "base/text_case.h"
#include "base/utf8.h"

namespace rich_clipboard {

namespace {

using blocks::Block;
using blocks::Kind;
using blocks::Marks;

constexpr std::string_view kFragmentStart = "<meta charset=\"utf-8\"><div>";
constexpr std::string_view kFragmentEnd = "</div>";
constexpr std::string_view kLanguagePrefix = "language-";

// ---- text helpers ----

// The code point at `i`, moving `i` past it.
char32_t next_code_point(std::string_view text, size_t& i) {
  // Both loops that call this advance only by the decoded length, so they rely on it being at
  // least one byte for each position inside the text.
  const utf8::CodePoint point = utf8::decode(text, i);
  i += point.length;
  return point.value;
}

// An unsigned decimal number as a strict integer parse reads it: an optional "+", then digits only,
// within `max`.
std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t max) {
  // One plus sign is dropped and nothing else is tolerated: "+5" gives 5, while "", "+", "-5" and
  // "5 " give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit stops long input before it can wrap. With the largest `max` used
    // here, 4294967295, the value entering the multiplication is at most that, and ten times it
    // plus 9 still fits 64 bits.
    if (value > max) return std::nullopt;
  }
  return value;
}

// The white-space separated tokens of a class attribute.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0, start = 0;
  bool in_token = false;
  while (i < text.size()) {
    const size_t at = i;
    const bool blank = utf8::is_white_space(next_code_point(text, i));
    // `at` is where this blank began, so the token ends just before it, however many bytes the
    // blank takes.
    if (blank && in_token) out.push_back(text.substr(start, at - start));
    if (!blank && !in_token) start = at;
    in_token = !blank;
  }
  // A token that runs to the end of the text has no blank after it to close it, so it is added
  // here.
  if (in_token) out.push_back(text.substr(start));
  return out;
}

// ---- HTML out ----

enum class ListKind { None, Unordered, Ordered };

ListKind list_kind(const Kind& kind) {
  // Bullets and tasks share one kind, so a run that mixes them stays inside a single `ul`.
  if (kind.is<Kind::Bullet>() || kind.is<Kind::Task>()) return ListKind::Unordered;
  if (kind.is<Kind::Numbered>()) return ListKind::Ordered;
  return ListKind::None;
}

std::string_view list_tag(ListKind kind) {
  // None would also come out as "ul"; to_html asks for a tag only when a list is open.
  return kind == ListKind::Ordered ? "ol" : "ul";
}

// Writes the block's own element. List items come out as bare `li` elements, and to_html must put
// the surrounding `ul` or `ol` around them.
void append_block(std::string& out, const Block& block) {
  const Kind& kind = block.kind;
  if (const auto* heading = kind.get<Kind::Heading>()) {
    const std::string level = std::to_string(static_cast<unsigned>(heading->level));
    out += "<h" + level + ">" + inline_html(block) + "</h" + level + ">";
  } else if (kind.is<Kind::Bullet>() || kind.is<Kind::Numbered>()) {
    out += "<li>" + inline_html(block) + "</li>";
  } else if (const auto* task = kind.get<Kind::Task>()) {
    // The checked state is written twice, as an attribute of the item and as a disabled checkbox.
    // visit_element understands either one, so the item comes back as a task.
    out += "<li data-checked=\"";
    out += task->checked ? "true" : "false";
    out += "\"><input type=\"checkbox\" disabled";
    out += task->checked ? " checked" : "";
    out += ">" + inline_html(block) + "</li>";
  } else if (kind.is<Kind::Quote>()) {
    out += "<blockquote>" + inline_html(block) + "</blockquote>";
  } else if (const auto* code = kind.get<Kind::Code>()) {
    // Code takes the plain text instead of inline_html: line breaks stay real newlines inside
    // `pre`, and marks are not written.
    out += "<pre><code class=\"language-" + escape(code->language) + "\">" + escape(block.text()) +
           "</code></pre>";
  } else if (kind.is<Kind::Divider>()) {
    out += "<hr>";
  } else {
    const std::string inline_part = inline_html(block);
    // An empty paragraph gets a `br` as content. On the way back a `br` in an empty block adds
    // nothing, and the closing flush keeps the empty paragraph, so it survives the round trip.
    out += "<p>" + (inline_part.empty() ? std::string("<br>") : inline_part) + "</p>";
  }
}

// ---- HTML in ----

const GumboVector* children_of(const GumboNode* node) {
  // The node's type tells which member of the union `v` is valid, so it has to be checked before
  // children are read. Text and comment nodes have none and give null.
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

std::string_view tag_name(const GumboNode* node) {
  // An unknown tag gets an empty name, which matches no rule in visit_element; its children are
  // still visited with the marks around it.
  if (node->v.element.tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(node->v.element.tag);
}

const char* attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  return found ? found->value : nullptr;
}

bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// The marks a `style` attribute turns on (or, for the font weight, off).
void apply_style(std::string_view style, Marks& marks) {
  size_t start = 0;
  // The last piece ends at size(), which sets `start` to size() + 1 and ends the loop. For "a:b",
  // `end` is 3 and `start` becomes 4. A trailing ";" gives one empty piece, skipped for lack of a
  // colon.
  while (start <= style.size()) {
    const size_t end = std::min(style.find(';', start), style.size());
    const std::string_view piece = style.substr(start, end - start);
    start = end + 1;
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = text_case::ascii_lower(utf8::trim_white_space(piece.substr(0, colon)));
    const std::string value = text_case::ascii_lower(utf8::trim_white_space(piece.substr(colon + 1)));
    if (property == "font-weight") {
      if (value == "normal" || value == "400") {
        marks.bold = false;
      } else if (value == "bold") {
        marks.bold = true;
      } else if (const auto weight = parse_unsigned(value, kMaxWeight); weight && *weight >= kBoldWeight) {
        marks.bold = true;
      }
    } else if (property == "font-style") {
      if (value == "italic") marks.italic = true;
    } else if (property == "text-decoration" || property == "text-decoration-line") {
      // The value may name several lines at once, so it is searched rather than compared:
      // "underline line-through" sets both marks.
      if (value.find("underline") != std::string::npos) marks.underline = true;
      if (value.find("line-through") != std::string::npos) marks.strike = true;
    } else if (property == "font-family") {
      if (value.find("monospace") != std::string::npos) marks.code = true;
    }
  }
}

// The language a `pre` element names: the rest of the first "language-" class token among its child
// elements.
std::string pre_language(const GumboNode* pre) {
  const GumboVector& children = pre->v.element.children;
  // Looks at direct children, not deeper ones. A bare "language-" token also ends the search, with
  // an empty language.
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (!is_element(child)) continue;
    const char* classes = attribute(child, "class");
    if (!classes) continue;
    for (std::string_view token : tokens(classes))
      if (token.starts_with(kLanguagePrefix)) return std::string(token.substr(kLanguagePrefix.size()));
  }
  return {};
}

// Kinds whose text a nested `p` or `div` carries on. Without this, `<li><p>x</p></li>` would lose
// its bullet and become a plain paragraph.
bool continues_into(const Kind& kind) {
  return kind.is<Kind::Bullet>() || kind.is<Kind::Numbered>() || kind.is<Kind::Task>() ||
         kind.is<Kind::Quote>();
}

struct GumboOutputDeleter {
  // The tree is freed with the same options it was parsed with, since those hold the matching
  // allocation functions.
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

// ---- HTML out ----

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is fine for UTF-8: bytes of a multi-byte character are 0x80 or above and
  // match none of the four cases.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool safe_link(std::string_view address) {
  // Trimming and lower-casing serve the comparison alone; callers keep the address as it was
  // written. Relative addresses such as "page.html" match no prefix and are refused.
  const std::string normal = text_case::ascii_lower(utf8::trim_white_space(address));
  return normal.starts_with("https://") || normal.starts_with("http://") || normal.starts_with("mailto:") ||
         normal.starts_with("#");
}

std::string inline_html(const Block& block) {
  const std::string& text = block.text();
  std::string out;
  for (const blocks::Span& span : block.spans()) {
    // Spans are cut to the text, since substr throws when its start lies past the end. With 5
    // bytes of text, a span 3 to 9 becomes 3 to 5, and 8 to 9 becomes an empty piece.
    const size_t start = std::min(span.range.start, text.size());
    const size_t end = std::clamp(span.range.end, start, text.size());
    std::string piece;
    // Newlines are replaced after escaping; the other way round the `<br>` itself would be
    // escaped.
    for (char c : escape(std::string_view(text).substr(start, end - start))) {
      if (c == '\n')
        piece += "<br>";
      else
        piece += c;
    }
    const Marks& marks = span.marks;
    // Wrapping goes from the inside out: code is innermost and the link outermost.
    if (marks.code) piece = "<code>" + piece + "</code>";
    if (marks.bold) piece = "<strong>" + piece + "</strong>";
    if (marks.italic) piece = "<em>" + piece + "</em>";
    if (marks.underline) piece = "<u>" + piece + "</u>";
    if (marks.strike) piece = "<s>" + piece + "</s>";
    // A refused address costs the piece its anchor, while the text and the other marks stay.
    if (marks.link && safe_link(*marks.link))
      piece = "<a href=\"" + escape(*marks.link) + "\">" + piece + "</a>";
    out += piece;
  }
  return out;
}

std::string to_html(std::span<const Block> blocks) {
  std::string out(kFragmentStart);
  ListKind open = ListKind::None;
  // The previous item's number, wide enough that the largest number has no successor.
  uint64_t previous_number = 0;
  for (const Block& block : blocks) {
    const ListKind kind = list_kind(block.kind);
    const auto* numbered = block.kind.get<Kind::Numbered>();
    // An ordered list goes on only while the numbers rise by one. Items 3, 4 and 7 give `<ol
    // start="3">` with two items, then `<ol start="7">` with one. `numbered` is non-null here
    // because the kind is Ordered.
    const bool continues = open != ListKind::None && kind == open &&
                           (kind == ListKind::Unordered || numbered->number == previous_number + 1);
    if (!continues) {
      if (open != ListKind::None) out += "</" + std::string(list_tag(open)) + ">";
      if (kind == ListKind::Unordered) out += "<ul>";
      if (kind == ListKind::Ordered) out += "<ol start=\"" + std::to_string(numbered->number) + "\">";
    }
    append_block(out, block);
    // A block that is no list item sets this to None, so a list item after it opens a new list.
    open = kind;
    if (numbered) previous_number = numbered->number;
  }
  if (open != ListKind::None) out += "</" + std::string(list_tag(open)) + ">";
  out += kFragmentEnd;
  return out;
}

// ---- HTML in ----

std::vector<Block> from_html(std::string_view html) {
  if (html.size() > kMaxHtmlBytes) return {};
  // This has to come before the parse: both the parser's work and the recursive freeing of its
  // tree depend on the depth. The scan stops soon after passing the limit, so an over-deep text is
  // cheap to turn down.
  if (nesting_depth(html, kMaxParseDepth) > kMaxParseDepth) return {};
  const std::unique_ptr<GumboOutput, GumboOutputDeleter> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  if (!output) return {};
  Builder builder;
  builder.visit(output->document, Marks{}, false, 0);
  // Text outside a block element, as in the input "hello", is still in `current` when the walk
  // ends and would be lost without this.
  builder.flush(false);
  // `finished` is a member, so without the move the whole vector would be copied.
  return std::move(builder.finished);
}

Block& Builder::current_block() {
  // Text that no block element introduced becomes a paragraph, made when first needed.
  if (!current) current = Block::new_(Kind::Paragraph{}, "");
  return *current;
}

void Builder::visit(const GumboNode* node, const Marks& marks, bool preformatted, size_t depth) {
  if (depth > kMaxDepth) return;
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      // Whitespace nodes go the same way as text: the blank between `<b>a</b>` and `<i>b</i>` is
      // what keeps the two words apart.
      text(node->v.text.text, marks, preformatted);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      visit_element(node, marks, preformatted, depth);
      return;
    default:
      break;
  }
  if (const GumboVector* children = children_of(node))
    for (unsigned i = 0; i < children->length; ++i)
      visit(static_cast<const GumboNode*>(children->data[i]), marks, preformatted, depth + 1);
}

void Builder::visit_element(const GumboNode* node, const Marks& outer, bool preformatted, size_t depth) {
  const std::string_view name = tag_name(node);
  if (one_of(name, {"script", "style", "head", "iframe", "object", "svg", "img"})) return;
  if (name == "br") {
    Block& block = current_block();
    // Leading breaks in an empty block are dropped. A `br` with no open block starts a paragraph,
    // which a later flush(false) discards if no text came.
    if (!block.text().empty()) block.append_marked("\n", outer);
    return;
  }
  if (name == "input") {
    const char* type = attribute(node, "type");
    // Changes the kind of the block already open, such as the bullet its `li` started; a checkbox
    // with no open block is ignored.
    if (type && std::string_view(type) == "checkbox" && current)
      current->kind = Kind::Task{attribute(node, "checked") != nullptr};
    return;
  }

  // The marks are a copy, so what this element turns on reaches its descendants but not its
  // siblings.
  Marks marks = outer;
  if (name == "b" || name == "strong") marks.bold = true;
  if (name == "i" || name == "em") marks.italic = true;
  if (name == "u") marks.underline = true;
  if (one_of(name, {"s", "del", "strike"})) marks.strike = true;
  if (name == "code" && !preformatted) marks.code = true;
  if (name == "a") {
    const char* href = attribute(node, "href");
    if (href && safe_link(href))
      marks.link = std::string(href);
    else
      marks.link.reset();
  }
  // Applied after the tag's own marks so that the style wins: `<b style="font-weight:normal">` is
  // not bold.
  if (const char* style = attribute(node, "style")) apply_style(style, marks);

  std::optional<Kind> starts;
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
    starts = Kind::Heading{static_cast<uint8_t>(name[1] - '0')};
  else if (name == "p")
    starts = Kind::Paragraph{};
  else if (name == "blockquote")
    starts = Kind::Quote{};
  else if (name == "pre")
    starts = Kind::Code{pre_language(node)};
  else if (name == "hr")
    starts = Kind::Divider{};
  else if (name == "li") {
    if (!lists.empty() && lists.back()) {
      uint32_t& next = *lists.back();
      starts = Kind::Numbered{next};
      // After `<ol start="3">` the items take 3, 4 and so on. At kMaxListNumber the counter stands
      // still instead of wrapping to 0, so later items repeat that number.
      if (next < kMaxListNumber) ++next;
    } else {
      starts = Kind::Bullet{};
    }
  }

  const bool block_element = starts || one_of(name, {"div", "section", "article", "ul", "ol"});
  // Tested before anything is flushed, because it asks about the block still open around this
  // element.
  const bool continues = (name == "p" || name == "div") && current && continues_into(current->kind);
  const bool breaks = block_element && !continues;
  if (breaks) {
    // Ends the text before this element. In `<li>a<ul><li>b`, the inner `ul` finishes item "a"
    // before "b" begins, so nested lists come out flat and in reading order.
    flush(false);
    if (starts) current = Block::new_(*starts, "");
  }
  if (name == "ul") lists.push_back(std::nullopt);
  if (name == "ol") {
    const char* start = attribute(node, "start");
    // A missing or unreadable start, such as "-2" or "abc", counts from 1. The limit passed here
    // makes the narrowing cast below lossless.
    const auto number = start ? parse_unsigned(start, kMaxListNumber) : std::nullopt;
    lists.push_back(static_cast<uint32_t>(number.value_or(1)));
  }
  // Must follow the creation of `current`, so that an `li` marks its own new block and not the one
  // before.
  if (const char* checked = attribute(node, "data-checked"); checked && current)
    current->kind = Kind::Task{std::string_view(checked) == "true"};

  const bool inner_preformatted = name == "pre" || preformatted;
  // Comes after apply_style because a monospace font would otherwise set the code mark on text
  // that is already in a code block.
  if (inner_preformatted) marks.code = false;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    visit(static_cast<const GumboNode*>(children.data[i]), marks, inner_preformatted, depth + 1);

  if ((name == "ul" || name == "ol") && !lists.empty()) lists.pop_back();
  // An element that starts a kind keeps its block even when empty, such as `<p></p>`; a bare `div`
  // or `section` does not. If nested blocks have already taken the text, `current` is empty and
  // nothing is added.
  if (breaks) flush(starts.has_value());
}

void Builder::text(std::string_view text, const Marks& marks, bool preformatted) {
  // Blanks between block elements, such as the indentation of the source, must not open a
  // paragraph.
  if (!current && utf8::trim_white_space(text).empty()) return;
  Block& block = current_block();
  if (preformatted) {
    block.append_marked(text, marks);
    return;
  }
  std::string run;
  run.reserve(text.size());
  const std::string& existing = block.text();
  // Whether the text so far (the block's and this run's) ends in a blank or is empty.
  bool after_blank = existing.empty() || existing.back() == ' ';
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    if (utf8::is_white_space(next_code_point(text, i))) {
      if (!after_blank) run += ' ';
      after_blank = true;
    } else {
      run.append(text.substr(at, i - at));
      after_blank = false;
    }
  }
  if (!run.empty()) block.append_marked(run, marks);
}

void Builder::flush(bool keep_empty) {
  if (!current) return;
  Block block = std::move(*current);
  // Moving out of an optional leaves it engaged, so it has to be reset before the next text can
  // start a fresh block.
  current.reset();
  // text() cannot know whether more will follow a collapsed space, so the one left at the end is
  // cut here. Code keeps its trailing spaces.
  if (!block.kind.is<Kind::Code>()) {
    const std::string& text = block.text();
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end != text.size()) block = block.slice(0, end);
  }
  if (!keep_empty && block.text().empty() && !block.kind.is<Kind::Divider>()) return;
  const bool list_item =
      block.kind.is<Kind::Bullet>() || block.kind.is<Kind::Numbered>() || block.kind.is<Kind::Task>();
  // List items are separated by a single newline so they sit on adjacent lines; other blocks get
  // an empty line between them.
  block.gap = list_item ? "\n" : "\n\n";
  finished.push_back(std::move(block));
}

}  // namespace rich_clipboard
