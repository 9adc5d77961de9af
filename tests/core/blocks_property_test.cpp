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

  // Words joined by blanks, tabs and line feeds, never starting or ending with white space. A styled
  // phrase starts and ends with a letter: around a cmark-gfm strikethrough, emphasis next to
  // punctuation does not always read back.
  std::string phrase(bool line_feeds, bool styled) {
    std::string out = styled && chance(70) ? letters() : word();
    const size_t n = below(4);
    for (size_t i = 0; i < n; ++i) {
      const size_t sep = below(10);
      out += sep < 6   ? " "
             : sep < 7 ? "  "
             : sep < 8 ? "\t"
                       : (line_feeds ? (chance(30) ? "\n\n" : "\n") : " ");
      out += word();
    }
    if (styled && chance(70)) out += " " + letters();
    // A line opening with "[" and holding "]:" may be a reference definition and reads as raw Markdown.
    for (size_t at; (at = out.find("]:")) != std::string::npos;) out.insert(at + 1, " ");
    return out;
  }

  Marks marks() {
    Marks m;
    if (chance(60)) return m;
    m.bold = chance(40);
    m.italic = chance(40);
    // cmark-gfm reads emphasis delimiters right next to a strikethrough delimiter unreliably: struck
    // runs carry no emphasis and stand apart (see `block`).
    m.strike = !m.bold && !m.italic && chance(25);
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
      if (i > 0 && (m == previous || previous.strike != m.strike || chance(50)))
        block.append_marked(chance(80) ? " " : ", ", {});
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
  for (int i = 0; i < 5000 && failures < 10; ++i) {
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

}  // namespace
