// Write-then-read: a block written from its model (after an edit) reads back as the same kind, text and
// marks, over generated blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/blocks.h"

namespace {

using blocks::Block;
using blocks::Document;
using blocks::Kind;
using blocks::Marks;
using blocks::Position;
using blocks::Span;

std::string describe(const Block& block, const std::vector<Span>& spans) {
  std::string out;
  for (const Span& span : spans) {
    const Marks& m = span.marks;
    out += "{" + block.text().substr(span.range.start, span.range.end - span.range.start) + "}";
    out += std::string(m.bold ? "b" : "") + (m.italic ? "i" : "") + (m.strike ? "s" : "") +
           (m.underline ? "u" : "") + (m.code ? "c" : "") + (m.link ? "L" : "") + " ";
  }
  return out;
}

// A link destination as the writer writes it: blanks and parentheses percent-encoded (a reader keeps
// the encoding).
std::string written_destination(const std::string& destination) {
  std::string out;
  for (char c : destination)
    out += c == ' ' ? "%20" : c == '(' ? "%28" : c == ')' ? "%29" : std::string(1, c);
  return out;
}

// Spans without empty runs and with equal neighbours merged: the marks of the text, character by
// character, in a comparable form.
std::vector<Span> normalised(const Block& block) {
  std::vector<Span> out;
  for (Span span : block.spans()) {
    if (span.range.start == span.range.end) continue;
    if (span.marks.link) span.marks.link = written_destination(*span.marks.link);
    if (!out.empty() && out.back().marks == span.marks)
      out.back().range.end = span.range.end;
    else
      out.push_back(span);
  }
  return out;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

  // A word: letters, digits, punctuation of Markdown, references, non-ASCII text.
  std::string word() {
    static const std::vector<std::string> pieces = {"a",         "word",
                                                    "Zeta",      "42",
                                                    "1.",        "3)",
                                                    "#",         "##",
                                                    "-",         "+",
                                                    "*",         "_",
                                                    "`",         "``",
                                                    "~",         "~~",
                                                    "<",         ">",
                                                    "<u>",       "[",
                                                    "]",         "[x]",
                                                    "(",         ")",
                                                    "!",         "|",
                                                    "=",         "\\",
                                                    "&",         "&amp;",
                                                    "&#35;",     "&copy;",
                                                    "&x",        ".",
                                                    ":",         ";",
                                                    "'",         "\"",
                                                    "%",         "$",
                                                    "{",         "}",
                                                    "^",         "@",
                                                    "ação",      "\xF0\x9F\x98\x80",
                                                    "e\xCC\x81", "---",
                                                    "***",       "===",
                                                    "www",       "http",
                                                    "example",   "com",
                                                    "?",         ",",
                                                    "/"};
    std::string out;
    const size_t n = 1 + below(3);
    for (size_t i = 0; i < n; ++i) out += pieces[below(pieces.size())];
    return out;
  }

  std::string letters() {
    static const std::vector<std::string> pieces = {"a", "word", "Zeta", "ação", "x1", "\xF0\x9F\x98\x80"};
    return pieces[below(pieces.size())];
  }

  // Words joined by blanks, tabs and line feeds, never starting or ending with white space (the writer
  // puts white space at the edge of a style outside it). Styled phrases often start or end with a
  // letter, the common case next to a delimiter.
  std::string phrase(bool line_feeds, bool styled) {
    std::string out = styled && chance(30) ? letters() : word();
    const size_t n = below(4);
    for (size_t i = 0; i < n; ++i) {
      const size_t sep = below(10);
      out += sep < 6   ? " "
             : sep < 7 ? "  "
             : sep < 8 ? "\t"
                       : (line_feeds ? (chance(30) ? "\n\n" : "\n") : " ");
      out += word();
    }
    if (styled && chance(30)) out += " " + letters();
    // A line opening with "[" and holding "]:" may be a reference definition and reads as raw Markdown.
    for (size_t at; (at = out.find("]:")) != std::string::npos;) out.insert(at + 1, " ");
    return out;
  }

  // At most one style per run when `simple` (pages for the editing property: the operations, not the
  // inline writer, are under test there, and styling a range adds a second style).
  bool simple = false;

  Marks marks() {
    Marks m;
    if (chance(60)) return m;
    if (simple) {
      switch (below(6)) {
        case 0:
          m.bold = true;
          break;
        case 1:
          m.italic = true;
          break;
        case 2:
          m.strike = true;
          break;
        case 3:
          m.underline = true;
          break;
        case 4:
          m.code = true;
          break;
        default:
          m.link = "https://example.com/a b";
          break;
      }
      return m;
    }
    m.bold = chance(40);
    m.italic = chance(40);
    m.strike = chance(25);
    m.underline = chance(25);
    m.code = chance(20);
    if (chance(20)) m.link = chance(50) ? "https://example.com/a b" : "/path_(x)";
    return m;
  }

  Kind kind() {
    switch (below(7)) {
      case 0:
        return Kind::Paragraph{};
      case 1:
        return Kind::Heading{static_cast<uint8_t>(1 + below(2))};
      case 2:
        return Kind::Bullet{};
      case 3:
        return Kind::Numbered{static_cast<uint32_t>(below(2000))};
      case 4:
        return Kind::Task{chance(50)};
      case 5:
        return Kind::Quote{};
      default:
        return Kind::Paragraph{};
    }
  }

  // A block written from the model: runs of marked phrases, with leading blanks now and then.
  Block block() {
    Block block = Block::new_(kind(), "");
    if (chance(15)) block.append_marked(chance(50) ? "    " : " ", {});
    const size_t runs = 1 + below(4);
    Marks previous;
    for (size_t i = 0; i < runs; ++i) {
      Marks m = marks();
      if (i > 0 && (m == previous || chance(50))) block.append_marked(chance(80) ? " " : ", ", {});
      // Code runs cannot hold a line break, and only a paragraph, list item or quote can.
      const bool line_feeds = !m.code && !block.kind.is<Kind::Heading>() && chance(30);
      block.append_marked(phrase(line_feeds, m != Marks{}), m);
      previous = m;
    }
    if (chance(15)) block.append_marked(chance(50) ? " " : "\t", {});
    return block;
  }

 private:
  std::mt19937 rng_;
};

TEST(BlocksProperty, WrittenBlocksReadBackAsTheSameBlock) {
  Generator gen(20261215);
  int failures = 0;
  for (int i = 0; i < 10000 && failures < 10; ++i) {
    const Block block = gen.block();
    const std::string markdown = block.markdown();
    const Document doc = Document::parse(markdown);
    const bool same_kind = doc.blocks.size() == 1 && doc.blocks[0].kind == block.kind;
    const bool same =
        same_kind && doc.blocks[0].text() == block.text() && normalised(doc.blocks[0]) == normalised(block);
    if (!same) {
      ++failures;
      ADD_FAILURE() << "written: [" << markdown << "]\ntext: [" << block.text() << "]\nread: ["
                    << (doc.blocks.empty() ? "" : doc.blocks[0].text()) << "] blocks " << doc.blocks.size()
                    << (same_kind ? "" : " of another kind") << "\nwant "
                    << describe(block, normalised(block)) << "\ngot  "
                    << (doc.blocks.empty() ? "" : describe(doc.blocks[0], normalised(doc.blocks[0])));
    }
  }
}

TEST(BlocksProperty, CodeBlocksReadBackAsTheSameBlock) {
  Generator gen(7);
  for (int i = 0; i < 500; ++i) {
    std::string code;
    const size_t lines = 1 + gen.below(5);
    for (size_t l = 0; l < lines; ++l) {
      if (l) code += '\n';
      const size_t kind = gen.below(6);
      code += kind == 0   ? std::string(gen.below(3), ' ') + std::string(3 + gen.below(4), '`')
              : kind == 1 ? "~~~"
              : kind == 2 ? "    indented"
              : kind == 3 ? ""
                          : gen.word();
    }
    const Block block = Block::new_(Kind::Code{gen.chance(50) ? "python" : ""}, code);
    const Document doc = Document::parse(block.markdown());
    ASSERT_EQ(doc.blocks.size(), 1u) << block.markdown();
    EXPECT_EQ(doc.blocks[0].kind, block.kind) << block.markdown();
    EXPECT_EQ(doc.blocks[0].text(), block.text()) << block.markdown();
  }
}

// ---- documents after one editing operation ----------------------------------------------------

size_t char_offset(const Block& block, size_t chars) {
  const std::string& text = block.text();
  size_t offset = 0;
  for (size_t n = 0; n < chars && offset < text.size(); ++n) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
  }
  return offset;
}

class DocumentGenerator {
 public:
  explicit DocumentGenerator(unsigned seed) : gen_(seed) { gen_.simple = true; }
  Generator& gen() { return gen_; }

  Block block() {
    switch (gen_.below(10)) {
      case 0:
        return Block::new_(Kind::Code{gen_.chance(50) ? "py" : ""}, gen_.word() + "\n  " + gen_.word());
      case 1:
        return Block::new_(Kind::Divider{}, "");
      case 2:
        return Block::new_(Kind::Source{}, "| a | b |\n|---|---|\n| " + gen_.letters() + " | 2 |");
      default: {
        Block b = gen_.block();
        // Only levels 1 and 2 can hold the line break a join may bring into a heading.
        if (auto* h = b.kind.get<Kind::Heading>())
          b.kind = Kind::Heading{static_cast<uint8_t>(1 + h->level % 2)};
        return b;
      }
    }
  }

  // A page read from Markdown, so that every block starts untouched.
  Document page() {
    std::vector<Block> list;
    const size_t n = 1 + gen_.below(7);
    for (size_t i = 0; i < n; ++i) list.push_back(block());
    return Document::parse(Document::from_blocks(std::move(list)).markdown() + (gen_.chance(50) ? "\n" : ""));
  }

  Position position(const Document& doc) {
    const size_t index = gen_.below(doc.blocks.size());
    const Block& b = doc.blocks[index];
    return {index, char_offset(b, gen_.below(b.chars().size() + 1))};
  }

 private:
  Generator gen_;
};

// What a reader gives back for the edited document: blocks that write nothing (an empty paragraph or
// quote) are gone, and the items of one numbered list count up from the first.
std::vector<const Block*> readable(const Document& doc) {
  std::vector<const Block*> out;
  for (const Block& b : doc.blocks) {
    const bool vanishes = (b.kind.is<Kind::Paragraph>() || b.kind.is<Kind::Quote>()) && b.text().empty() &&
                          b.source().value_or("").empty();
    if (!vanishes) out.push_back(&b);
  }
  return out;
}

// The marks as the writer can express them: white space at either end of a bold, italic or struck run
// is written outside its markers (within the runs of the outer levels: link, then bold, then italic).
std::vector<std::pair<char32_t, Marks>> expressible(const Block& b) {
  auto chars = b.chars();
  const auto is_space = [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  const auto outer_key = [](const Marks& m, int level) {
    return std::make_tuple(m.link.value_or(""), level > 1 && m.bold, level > 2 && m.italic);
  };
  for (int level = 1; level <= 3; ++level) {
    const auto flag = [&](Marks& m) -> bool& {
      return level == 1 ? m.bold : level == 2 ? m.italic : m.strike;
    };
    for (size_t i = 0; i < chars.size();) {
      if (!flag(chars[i].second)) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < chars.size() && flag(chars[j].second) &&
             outer_key(chars[j].second, level) == outer_key(chars[i].second, level))
        ++j;
      size_t first = i, last = j;
      while (first < last && is_space(chars[first].first)) ++first;
      while (last > first && is_space(chars[last - 1].first)) --last;
      for (size_t k = i; k < j; ++k)
        if (k < first || k >= last) flag(chars[k].second) = false;
      i = j;
    }
  }
  for (auto& entry : chars) {
    if (entry.second.link) entry.second.link = written_destination(*entry.second.link);
    if (entry.first == '\n') entry.second.code = false;  // a code span cannot hold a line break
  }
  return chars;
}

std::string describe_chars(const std::vector<std::pair<char32_t, Marks>>& chars) {
  std::string out;
  for (const auto& [c, m] : chars) {
    out += c < 128 ? std::string(1, static_cast<char>(c)) : "?";
    out += std::string(m.bold ? "b" : "") + (m.italic ? "i" : "") + (m.strike ? "s" : "") +
           (m.underline ? "u" : "") + (m.code ? "c" : "") + (m.link ? "L" : "") + " ";
  }
  return out;
}

// The number a reader gives the first item of a list: the one written before an untouched item.
uint32_t written_number(const Block& b, uint32_t model) {
  if (!b.source()) return model;
  const std::string& source = *b.source();
  size_t i = source.find_first_not_of(" ");
  uint64_t n = 0;
  bool digits = false;
  while (i < source.size() && source[i] >= '0' && source[i] <= '9')
    n = n * 10 + (source[i++] - '0'), digits = true;
  return digits ? static_cast<uint32_t>(n) : model;
}

std::string summary(const Block& b, std::optional<uint32_t> number) {
  std::string kind = std::to_string(b.kind.value.index());
  if (auto* n = b.kind.get<Kind::Numbered>()) kind += ":" + std::to_string(number.value_or(n->number));
  if (auto* h = b.kind.get<Kind::Heading>()) kind += ":" + std::to_string(h->level);
  if (auto* t = b.kind.get<Kind::Task>()) kind += t->checked ? ":x" : ":";
  if (auto* c = b.kind.get<Kind::Code>()) kind += ":" + c->language;
  if (b.kind.is<Kind::Code>() || b.kind.is<Kind::Source>() || b.kind.is<Kind::Divider>())
    return kind + " [" + b.text() + "]";
  return kind + " [" + b.text() + "] " + describe_chars(expressible(b));
}

std::vector<std::string> summaries(const std::vector<const Block*>& list) {
  std::vector<std::string> out;
  std::optional<uint32_t> number;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto* n = list[i]->kind.get<Kind::Numbered>();
    if (!n)
      number.reset();
    else
      number = number ? *number + 1 : written_number(*list[i], n->number);
    out.push_back(summary(*list[i], number));
  }
  return out;
}

TEST(BlocksProperty, EditedDocumentsReadBackAsEdited) {
  DocumentGenerator docs(99);
  Generator& gen = docs.gen();
  int failures = 0;
  for (int round = 0; round < 3000 && failures < 10; ++round) {
    Document doc = docs.page();
    const std::string before = doc.markdown();
    std::string op;
    const auto editable = [&](size_t i) { return !doc.blocks[i].kind.is<Kind::Source>(); };
    switch (gen.below(8)) {
      case 0: {
        const Position a = docs.position(doc);
        Block& b = doc.blocks[a.block];
        if (b.kind.is<Kind::Code>() || b.kind.is<Kind::Source>() || b.kind.is<Kind::Divider>()) continue;
        const size_t end = char_offset(b, gen.below(b.chars().size() + 1));
        static const char* const styles[] = {"bold", "italic", "underline", "code"};
        const char* style = styles[gen.below(4)];
        op = "format " + std::to_string(a.block) + " " + style;
        b.format(std::min(a.offset, end), std::max(a.offset, end), style);
        break;
      }
      case 1: {
        const Position a = docs.position(doc);
        if (!editable(a.block)) continue;
        const size_t end =
            char_offset(doc.blocks[a.block], gen.below(doc.blocks[a.block].chars().size() + 1));
        op = "split " + std::to_string(a.block);
        doc.split(a.block, std::min(a.offset, end), std::max(a.offset, end));
        break;
      }
      case 2:
        op = "merge";
        doc.merge_previous(gen.below(doc.blocks.size() + 1));
        break;
      case 3:
        op = "remove";
        doc.remove(gen.below(doc.blocks.size()));
        break;
      case 4:
        op = "move";
        doc.move_to(doc.blocks[gen.below(doc.blocks.size())].id, doc.blocks[gen.below(doc.blocks.size())].id,
                    gen.chance(50));
        break;
      case 5: {
        const Position a = docs.position(doc), b = docs.position(doc);
        if (!editable(std::min(a, b).block)) continue;
        op = "replace selection";
        doc.replace_selection(a, b, gen.chance(50) ? gen.word() : "");
        break;
      }
      default: {
        const Position a = docs.position(doc), b = docs.position(doc);
        if (!editable(std::min(a, b).block) || !editable(std::max(a, b).block)) continue;
        const Document other = docs.page();
        std::vector<Block> pasted = other.fragment(docs.position(other), docs.position(other));
        // A piece of raw Markdown is no longer the Markdown it was part of.
        std::erase_if(pasted, [](const Block& p) { return p.kind.is<Kind::Source>(); });
        op = "paste " + std::to_string(pasted.size());
        doc.replace_fragment(a, b, pasted);
        break;
      }
    }
    const std::string markdown = doc.markdown();
    const Document reread = Document::parse(markdown);
    auto expected = readable(doc);
    std::vector<const Block*> actual = readable(reread);
    if (expected.empty()) expected = {&reread.blocks[0]};
    if (actual.empty()) actual = {&reread.blocks[0]};
    bool same = summaries(expected) == summaries(actual);
    // Untouched blocks keep their bytes.
    for (size_t i = 0; same && i < expected.size(); ++i)
      if (expected[i]->source()) same = expected[i]->source() == actual[i]->source();
    if (!same) {
      ++failures;
      std::string want, got;
      for (const auto& line : summaries(expected)) want += "  " + line + "\n";
      for (const auto& line : summaries(actual)) got += "  " + line + "\n";
      ADD_FAILURE() << op << "\nbefore: [" << before << "]\nafter: [" << markdown << "]\nwant\n"
                    << want << "got\n"
                    << got;
    }
  }
}

}  // namespace
