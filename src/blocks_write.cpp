// Writing blocks as Markdown: a block's own Markdown, the inline marks as delimiters that read back as
// the same runs, and the gaps that keep neighbouring blocks apart.
#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "base/text_case.h"
#include "src/blocks.h"
#include "src/blocks_internal.h"
#include "src/markdown_positions.h"

namespace blocks {

namespace {

constexpr std::string_view kEscapeSet = "\\`*_[]<>~#|.!()+-=";
constexpr int kLinkLevel = 0;
constexpr int kCodeLevel = 5;
constexpr int kPlainLevel = 6;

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

// Whether the ":" at `colon` opens a web address that the reader links by itself: "://" after a
// scheme it knows, whose letters are the whole run of ASCII letters before the colon.
bool opens_web_address(std::string_view text, size_t colon) {
  if (text.substr(colon + 1, 2) != "//") return false;
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  size_t start = colon;
  while (start > 0 && is_letter(text[start - 1])) --start;
  const std::string scheme = text_case::ascii_lower(text.substr(start, colon - start));
  return scheme == "http" || scheme == "https" || scheme == "ftp";
}

// `in_link`: the text is written inside a link's brackets, where the reader links nothing by itself.
void escape_plain(std::string_view text, bool in_link, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "  \n";
    } else if (c == '\r') {
      out += "&#13;";  // a raw carriage return would end the line
    } else if (kEscapeSet.find(c) != std::string_view::npos || (c == '&' && starts_reference(text, i)) ||
               (c == ':' && !in_link && opens_web_address(text, i))) {
      // A web address the reader links would keep the escapes after its "://" (before its dots and
      // hyphens) as part of its text; an escaped colon keeps it plain text.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
}

std::string encode_link_destination(std::string_view destination) {
  std::string out;
  for (size_t i = 0; i < destination.size(); ++i) {
    const char c = destination[i];
    if (c == ' ') {
      out += "%20";
    } else if (c == ')') {
      out += "%29";
    } else if (c == '(') {
      out += "%28";  // an unbalanced parenthesis would end the destination
    } else if (c == '\\' || (c == '<' && i == 0)) {
      // A backslash would escape the character after it, and a destination opening with "<" would
      // need a closing ">": escaped, both read back as themselves.
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      // A control character (a tab) would end the destination.
      constexpr std::string_view kHex = "0123456789ABCDEF";
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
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

// The blanks a gap ends with after its last line break: the indentation of a list item's marker,
// which is kept in the gap. Empty for a gap without a line break.
std::string_view marker_indent(std::string_view gap) {
  const size_t line_end = gap.find_last_of("\r\n");
  if (line_end == std::string_view::npos) return {};
  const std::string_view tail = gap.substr(line_end + 1);
  return is_all_blank(tail) ? tail : std::string_view();
}

// What stands before a block's Markdown on its first line: the blanks its gap ends with, or the
// whole gap of a first block that is only blanks.
std::string_view first_line_prefix(std::string_view gap) {
  if (gap.find_first_of("\r\n") == std::string_view::npos)
    return is_all_blank(gap) ? gap : std::string_view();
  return marker_indent(gap);
}

}  // namespace

std::string taken_over_gap(std::string_view taken, std::string_view own) {
  std::string gap(taken.substr(0, taken.size() - first_line_prefix(taken).size()));
  return gap.append(first_line_prefix(own));
}

std::string separating_gap(const Block& previous, const Block& next, const std::string& gap) {
  // An item keeps its column, where the items around it expect it, unless it stands deeper than the
  // item before it, under which it would nest: then it moves to that item's column. Other blocks read
  // their indentation as their own Markdown, not as their gap: they get none.
  const auto is_item = [](const Block& block) {
    return list_family(block.kind) != 0 ||
           (block.kind.is<Kind::Source>() && markdown_positions::starts_with_list_marker(block.markdown()));
  };
  const std::string_view indent = marker_indent(gap);
  const std::string_view previous_indent = first_line_prefix(previous.gap);
  std::string_view kept = is_item(next) ? indent : std::string_view();
  if (is_item(previous) && kept.size() > previous_indent.size()) kept = previous_indent;
  const std::string_view lines = std::string_view(gap).substr(0, gap.size() - indent.size());
  std::string separated;
  if (has_blank_line(lines)) {
    separated = lines;
  } else {
    const int family = list_family(next.kind);
    if (family != 0 && family == list_family(previous.kind))
      separated = lines.find_first_of("\r\n") == std::string_view::npos ? "\n" : lines;
    else
      separated = kNewBlockGap;
  }
  return separated.append(kept);
}

std::string markdown_after(const Block& block, std::string_view gap) {
  if (block.source()) return *block.source();
  std::string markdown = block.markdown();
  const std::string_view column = first_line_prefix(gap);
  if (list_family(block.kind) == 0 || column.empty()) return markdown;
  return indent_lines(markdown, column);
}

namespace {

// Whether the Markdown `previous`, `gap`, `next` reads as exactly two blocks with those texts as their
// Markdown when `previous` stands after `prefix` on its line; a side that is blank counts as no block.
bool reads_as_two(std::string_view prefix, std::string_view previous, std::string_view gap,
                  std::string_view next) {
  // A block that writes nothing (an empty paragraph) cannot join anything.
  if (is_all_blank(previous) || is_all_blank(next)) return true;
  std::string page;
  page.reserve(prefix.size() + previous.size() + gap.size() + next.size());
  page.append(prefix).append(previous).append(gap).append(next);
  const Document doc = Document::parse(page);
  // The prefix is an item's gap, or the start of any other block's Markdown.
  return doc.blocks.size() == 2 && doc.trailing.empty() &&
         doc.blocks[0].gap.size() + doc.blocks[0].source()->size() == prefix.size() + previous.size() &&
         doc.blocks[1].gap == gap && doc.blocks[1].source() == next;
}

// `safe_gap`, and whether the two blocks read back as themselves with the gap it gives (no gap keeps
// some pairs apart): the previous block's Markdown is written, and the pair read, once for both.
struct CheckedGap {
  std::string gap;
  bool apart = false;
};
CheckedGap checked_gap(const Block& previous, const Block& next, const std::string& gap) {
  // The previous block is read at its own column: an indented item nests what an unindented one
  // would not.
  const std::string_view prefix = first_line_prefix(previous.gap);
  const std::string previous_markdown = markdown_after(previous, previous.gap);
  if (reads_as_two(prefix, previous_markdown, gap, markdown_after(next, gap))) return {gap, true};
  std::string separated = separating_gap(previous, next, gap);
  const bool apart = reads_as_two(prefix, previous_markdown, separated, markdown_after(next, separated));
  return {std::move(separated), apart};
}

}  // namespace

std::string safe_gap(const Block& previous, const Block& next, const std::string& gap) {
  return checked_gap(previous, next, gap).gap;
}

bool stand_apart(const Block& previous, const Block& next) {
  if (!previous.is_untouched() || !next.is_untouched()) return checked_gap(previous, next, next.gap).apart;
  return reads_as_two(first_line_prefix(previous.gap), markdown_after(previous, previous.gap), next.gap,
                      markdown_after(next, next.gap));
}

Beside write_beside(const Block& previous, const std::string* previous_gap, const Block& block) {
  std::optional<Block> as_written;
  if (previous_gap) {
    as_written = previous;
    as_written->gap = *previous_gap;
  }
  const Block& before = as_written ? *as_written : previous;
  CheckedGap checked = checked_gap(before, block, block.gap);
  std::string markdown = markdown_after(block, checked.gap);
  if (!checked.apart && block.is_untouched()) {
    // Kept as written it runs into its neighbour whatever the gap: written from its model, it may not.
    Block rewritten = block;
    rewritten.invalidate();
    std::string model = markdown_after(rewritten, checked.gap);
    if (reads_as_two(first_line_prefix(before.gap), markdown_after(before, before.gap), checked.gap, model))
      markdown = std::move(model);
  }
  return {std::move(checked.gap), std::move(markdown)};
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

// The reader's punctuation for the flanking rules: ASCII punctuation and the Unicode punctuation
// classes (a dash or a quotation mark counts as much as a hyphen-minus).
bool is_punctuation(char32_t c) {
  return c < 0x80 ? is_ascii_punctuation(static_cast<unsigned char>(c)) : u_ispunct(static_cast<UChar32>(c));
}

// The reader's white space for the flanking rules: ASCII blanks and the Unicode space separators (a
// no-break space among them).
bool is_flanking_space(char32_t c) {
  return c < 0x80 ? is_blank(static_cast<char>(c)) || c == '\v' || c == '\f'
                  : u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Neither white space nor punctuation: a letter, digit or symbol for the flanking rules.
bool is_word(char32_t c) {
  return !is_flanking_space(c) && !is_punctuation(c);
}

// The character that starts at `at`.
char32_t char_at(std::string_view text, size_t at) {
  return utf8::decode(text, at).value;
}

void encode(std::string_view text, std::span<const Span> spans, int level, Encoded& out,
            bool in_link = false) {
  if (spans.empty()) return;
  const auto slice_of = [&](std::span<const Span> group) {
    const size_t start = std::min(group.front().range.start, text.size());
    const size_t end = std::clamp(group.back().range.end, start, text.size());
    return text.substr(start, end - start);
  };
  if (level >= kPlainLevel) {
    // The spans are consecutive: escaping their joined text sees references that cross spans.
    escape_plain(slice_of(spans), in_link, out.text);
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
      encode(text, group, level + 1, out, in_link);
      continue;
    }
    if (level == kCodeLevel) {
      append_code(slice_of(group), out.text);
      continue;
    }
    Encoded inner;
    encode(text, group, level + 1, inner, in_link || level == kLinkLevel);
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
      // The start of the character just before the markers.
      const size_t previous = before > 0 ? utf8::floor_char_boundary(t, before - 1) : 0;
      // A space inside the markers keeps them from opening or closing, even at the text's ends; blanks
      // are written outside the markers already, so only a no-break or other Unicode space is left.
      if (d.opening ? after < t.size() : before > 0) {
        const size_t inside = d.opening ? after : previous;
        const char32_t c = char_at(t, inside);
        if (c >= 0x80 && is_flanking_space(c)) {
          replace(inside);
          changed = true;
          continue;
        }
      }
      if (before == 0 || after >= t.size()) continue;
      const char32_t last_before = char_at(t, previous), first_after = char_at(t, after);
      if (d.opening) {
        if (!intraword_fails && !is_punctuation(first_after)) continue;
        if (!is_word(last_before)) continue;
        replace(previous);
      } else {
        if (!intraword_fails && !is_punctuation(last_before)) continue;
        if (!is_word(first_after)) continue;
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

std::string Document::markdown() const {
  std::string out;
  size_t size = trailing.size();
  for (const Block& block : blocks) size += block.gap.size() + (block.source() ? block.source()->size() : 0);
  out.reserve(size);
  // A block written with another gap than its own may stand at another column (an item moved out to
  // the column of the one before it): the block after it is then checked against it as written.
  std::optional<std::string> moved;  // the gap the previous block was written with, when not its own
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    if (i > 0 && (moved || !block.is_untouched() || !blocks[i - 1].is_untouched())) {
      Beside written = write_beside(blocks[i - 1], moved ? &*moved : nullptr, block);
      moved.reset();
      out += written.gap;
      out += written.markdown;
      if (written.gap != block.gap) moved = std::move(written.gap);
    } else {
      out += block.gap;
      out += markdown_after(block, block.gap);
    }
  }
  out += trailing;
  return out;
}

}  // namespace blocks
