// The block model: its primitives, how Markdown is read into blocks and how blocks are written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/blocks.h"
#include "src/markdown_positions.h"

namespace {

using blocks::Block;
using blocks::Document;
using blocks::Kind;
using blocks::Marks;
using blocks::Span;
using namespace std::string_literals;

std::string describe(const Kind& kind) {
  if (kind.is<Kind::Paragraph>()) return "paragraph";
  if (auto* h = kind.get<Kind::Heading>()) return "heading " + std::to_string(h->level);
  if (kind.is<Kind::Bullet>()) return "bullet";
  if (auto* n = kind.get<Kind::Numbered>()) return "numbered " + std::to_string(n->number);
  if (auto* t = kind.get<Kind::Task>()) return t->checked ? "task x" : "task";
  if (kind.is<Kind::Quote>()) return "quote";
  if (auto* c = kind.get<Kind::Code>()) return "code " + c->language;
  if (kind.is<Kind::Divider>()) return "divider";
  return "source";
}

// "kind: text" per block, joined by " | ".
std::string outline(const Document& doc) {
  std::string out;
  for (const Block& block : doc.blocks) {
    if (!out.empty()) out += " | ";
    out += describe(block.kind) + ": " + block.text();
  }
  return out;
}

Marks bold() {
  Marks m;
  m.bold = true;
  return m;
}

// A block from runs of (text, marks).
Block marked(Kind kind, std::vector<std::pair<std::string, Marks>> runs) {
  Block block = Block::new_(std::move(kind), "");
  for (const auto& [text, marks] : runs) block.append_marked(text, marks);
  return block;
}

// ---- primitives --------------------------------------------------------------------------------

TEST(BlockPrimitives, NewBlockHasOneSpanAndDefaultGap) {
  const Block empty = Block::new_(Kind::Paragraph{}, "");
  ASSERT_EQ(empty.spans().size(), 1u);
  EXPECT_EQ(empty.spans()[0].range, (blocks::Range{0, 0}));
  EXPECT_EQ(empty.gap, "\n\n");
  EXPECT_FALSE(empty.source().has_value());
  EXPECT_EQ(empty.id.size(), 36u);
  EXPECT_NE(empty.id, Block::new_(Kind::Paragraph{}, "").id);
}

TEST(BlockPrimitives, EditKeepsMarksOfTheCharacterAfterTheChange) {
  Block b = marked(Kind::Paragraph{}, {{"a", bold()}, {"b", {}}});
  b.edit("axb");  // between bold and unmarked: takes the following character's marks
  EXPECT_EQ(b.spans(), (std::vector<Span>{{{0, 1}, bold()}, {{1, 3}, {}}}));
  b.edit("axbc");  // at the end: the last character's marks
  EXPECT_EQ(b.spans(), (std::vector<Span>{{{0, 1}, bold()}, {{1, 4}, {}}}));

  Block all = marked(Kind::Paragraph{}, {{"ab", bold()}});
  all.edit("xab");
  EXPECT_EQ(all.spans(), (std::vector<Span>{{{0, 3}, bold()}}));

  Block same = marked(Kind::Paragraph{}, {{"a", {}}, {"aa", bold()}});
  same.edit("aa");  // one of three equal characters goes: the others keep theirs
  EXPECT_EQ(same.spans(), (std::vector<Span>{{{0, 1}, {}}, {{1, 2}, bold()}}));
}

TEST(BlockPrimitives, EditToSameTextKeepsSourceOtherTextDropsIt) {
  Document doc = Document::parse("*a* b");
  Block& b = doc.blocks[0];
  b.edit("a b");
  EXPECT_TRUE(b.source().has_value());
  b.edit("a bc");
  EXPECT_FALSE(b.source().has_value());
}

TEST(BlockPrimitives, CharactersCountAsCodePoints) {
  // U+1F600 (four bytes) and e + combining acute (two code points).
  Block b = marked(Kind::Paragraph{}, {{"\xF0\x9F\x98\x80", bold()}, {"e\xCC\x81", {}}});
  ASSERT_EQ(b.chars().size(), 3u);
  b.edit("\xF0\x9F\x98\x80xe\xCC\x81");
  EXPECT_EQ(b.spans(), (std::vector<Span>{{{0, 4}, bold()}, {{4, 8}, {}}}));
  const Block piece = b.slice(4, 5);
  EXPECT_EQ(piece.text(), "x");
  const Block tail = b.slice(5, 8);
  EXPECT_EQ(tail.text(), "e\xCC\x81");
}

TEST(BlockPrimitives, SliceKeepsKindGapAndMarks) {
  Block b = marked(Kind::Heading{2}, {{"ab", bold()}, {"cd", {}}});
  b.gap = "\n";
  const Block empty = b.slice(0, 0);
  EXPECT_EQ(empty.text(), "");
  EXPECT_TRUE(empty.spans().empty());
  EXPECT_EQ(empty.kind, (Kind{Kind::Heading{2}}));
  EXPECT_EQ(empty.gap, "\n");
  EXPECT_NE(empty.id, b.id);
  const Block mid = b.slice(1, 3);
  EXPECT_EQ(mid.text(), "bc");
  EXPECT_EQ(mid.spans(), (std::vector<Span>{{{0, 1}, bold()}, {{1, 2}, {}}}));
}

// Spans read from Markdown may have equal neighbours (one per text node); appending rebuilds them all.
TEST(BlockPrimitives, AppendingToAReadBlockRebuildsItsSpans) {
  const Marks b = bold();
  const struct {
    std::string markdown;
    std::string appended;
    Marks marks;
    std::vector<Span> spans;
  } cases[] = {
      {"a\nb", "c", {}, {{{0, 4}, {}}}},
      {"a\nb", "", {}, {{{0, 3}, {}}}},
      {"**a** b\nc", "d", {}, {{{0, 1}, b}, {{1, 6}, {}}}},
      {"a [](/x)b", "c", {}, {{{0, 4}, {}}}},
  };
  for (const auto& c : cases) {
    Block block = Document::parse(c.markdown).blocks[0];
    block.append_marked(c.appended, c.marks);
    EXPECT_EQ(block.spans(), c.spans) << c.markdown;
    EXPECT_FALSE(block.source().has_value());
    // Appending again extends the rebuilt spans alike.
    block.append_marked("d", c.marks);
    EXPECT_EQ(block.spans().back().range.end, block.text().size());
    EXPECT_EQ(block.spans().size(), c.spans.size()) << c.markdown;
  }
}

TEST(BlockPrimitives, IsFormatted) {
  const Block b = marked(Kind::Paragraph{}, {{"ab", bold()}, {"cd", {}}});
  EXPECT_FALSE(b.is_formatted(2, 4, "bold"));
  EXPECT_TRUE(b.is_formatted(0, 2, "bold"));
  EXPECT_FALSE(b.is_formatted(1, 3, "bold"));
  EXPECT_TRUE(b.is_formatted(1, 1, "bold"));   // caret strictly inside a bold span
  EXPECT_FALSE(b.is_formatted(2, 2, "bold"));  // on a boundary
  EXPECT_FALSE(b.is_formatted(0, 0, "bold"));
  const Document parsed = Document::parse("**a*b*c**");  // three bold spans
  EXPECT_TRUE(parsed.blocks[0].is_formatted(0, 3, "bold"));
  EXPECT_FALSE(parsed.blocks[0].is_formatted(0, 3, "italic"));
  EXPECT_FALSE(Block::new_(Kind::Paragraph{}, "").is_formatted(0, 0, "bold"));
}

// ---- reading -----------------------------------------------------------------------------------

struct ReadCase {
  std::string markdown;
  std::string outline;
};

TEST(BlocksRead, ClassifiesBlocks) {
  const ReadCase cases[] = {
      {"", "paragraph: "},
      {"\n\n", "paragraph: \n\n"},
      {"# Title\n\nText\n", "heading 1: Title | paragraph: Text"},
      {"- a\n- b", "bullet: a | bullet: b"},
      {"1. a\n1. b", "numbered 1: a | numbered 2: b"},
      {"3. a\n4. b\n9. c", "numbered 3: a | numbered 4: b | numbered 5: c"},
      {"- [x] done\n- [ ] open", "task x: done | task: open"},
      {"> one\n> two", "quote: one two"},
      {"> one\n>\n> two", "source: > one\n>\n> two"},
      {"- a\n  - b", "source: - a\n  - b"},
      {"- a\n\n  b", "source: - a\n\n  b"},
      {"- ```\n  x\n  ```", "source: - ```\n  x\n  ```"},
      {"a ![i](x.png)", "source: a ![i](x.png)"},
      {"a <b>b</b>", "source: a <b>b</b>"},
      {"a [r]\n\n[r]: /u", "source: a [r] | source: [r]: /u"},
      {"a <u>b</u> c", "paragraph: a b c"},
      {"a  \nb\\\nc\nd", "paragraph: a\nb\nc d"},
      {"| a |\n|---|\n| 1 |", "source: | a |\n|---|\n| 1 |"},
      {"```python\nx = 1\n```", "code python: x = 1"},
      {"```python extra\nx\n```", "code python: x"},
      {"    code\n    more", "code : code\nmore"},
      {"***\n\n- - -", "divider:  | divider: "},
      {"Title\n===\n\nSub\n---", "heading 1: Title | heading 2: Sub"},
      {"###### six", "heading 6: six"},
      {"<div>\nx\n</div>", "source: <div>\nx\n</div>"},
      {"text[^1]\n\n[^1]: note", "source: text[^1] | source: [^1]: note"},
      {"~~gone~~ www.example.com", "paragraph: gone www.example.com"},
      // The writer's own empty items read back as empty items, not raw blocks.
      {"- ", "bullet: "},
      {"1. ", "numbered 1: "},
      {"- [ ] ", "task: "},
      {"- [x] ", "task x: "},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(outline(Document::parse(c.markdown)), c.outline) << c.markdown;
    EXPECT_EQ(Document::parse(c.markdown).markdown(), c.markdown);
  }
}

// A link by label is raw; a link written inline stays one wherever it stands, on a page that defines
// references too (where the parser's inline positions drift: after a hard break, on a deeper-indented
// line, after a code span over two lines).
TEST(BlocksRead, LinksByLabelAreRawAndInlineLinksAreNot) {
  const ReadCase cases[] = {
      {"a\\\nb [x](/i)\n\n[r]: /z", "paragraph: a\nb x | source: [r]: /z"},
      {"- a\n   b [x](/i)\n\n[r]: /z", "bullet: a b x | source: [r]: /z"},
      {"a `x\ny` [x](/i)\n\n[r]: /z", "paragraph: a x y x | source: [r]: /z"},
      {"foo\n    bar [x](/i \"t\")\n\n[r]: /z", "paragraph: foo bar x | source: [r]: /z"},
      {"> a [x](<b c>)\n\n[r]: /z", "quote: a x | source: [r]: /z"},
      // By label, also where the text reads as its address or the label runs over two lines.
      {"see [https://a.b][r]\n\n[r]: https://a.b", "source: see [https://a.b][r] | source: [r]: https://a.b"},
      {"[/u]\n\n[/u]: /u", "source: [/u] | source: [/u]: /u"},
      {"[foo\nbar]: /url\n\nsee [foo bar]", "source: [foo\nbar]: /url | source: see [foo bar]"},
      {"- a [b](/c)\n- d [e][]\n\n[e]: /s", "bullet: a b | source: - d [e][] | source: [e]: /s"},
      // Links that are not there: empty ones, and addresses the parser links by itself.
      {"[](/a) [](/b) [](/c) *x*", "paragraph:    x"},
      {"https://a.b <https://c.d> x@y.com\n\n[r]: /z",
       "paragraph: https://a.b https://c.d x@y.com | source: [r]: /z"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(outline(Document::parse(c.markdown)), c.outline) << c.markdown;
    EXPECT_EQ(Document::parse(c.markdown).markdown(), c.markdown);
  }
  // The link inline keeps its address.
  const Document doc = Document::parse("a\\\nb [x](/i)\n\n[r]: /z\n");
  ASSERT_EQ(doc.blocks[0].spans().back().marks.link, std::optional<std::string>("/i"));
}

TEST(BlocksRead, GapsSourcesAndTrailing) {
  const Document empty = Document::parse("");
  ASSERT_EQ(empty.blocks.size(), 1u);
  EXPECT_EQ(empty.blocks[0].gap, "");
  EXPECT_EQ(empty.blocks[0].source(), std::optional<std::string>(""));
  EXPECT_EQ(empty.trailing, "");

  const Document doc = Document::parse("# Title\n\nText\n");
  EXPECT_EQ(doc.blocks[0].gap, "");
  EXPECT_EQ(doc.blocks[1].gap, "\n\n");
  EXPECT_EQ(doc.trailing, "\n");

  const Document list = Document::parse("1. a\n1. b");
  EXPECT_EQ(list.blocks[1].gap, "\n");
  EXPECT_EQ(list.blocks[1].source(), std::optional<std::string>("1. b"));

  const Document loose = Document::parse("- a\n\n\n- b\n\nafter");
  EXPECT_EQ(loose.blocks[0].source(), std::optional<std::string>("- a"));
  EXPECT_EQ(loose.blocks[1].gap, "\n\n\n");
  EXPECT_EQ(loose.blocks[1].source(), std::optional<std::string>("- b"));
  EXPECT_EQ(loose.blocks[2].gap, "\n\n");

  // An item starts at its marker; the blanks before it are the gap's. Other blocks keep theirs.
  const Document indented = Document::parse("  * a\n   1. b\n\n    code");
  EXPECT_EQ(indented.blocks[0].gap, "  ");
  EXPECT_EQ(indented.blocks[0].source(), std::optional<std::string>("* a"));
  EXPECT_EQ(indented.blocks[1].gap, "\n   ");
  EXPECT_EQ(indented.blocks[1].source(), std::optional<std::string>("1. b"));
  const Document code = Document::parse("a\n\n    code");
  EXPECT_EQ(code.blocks[1].gap, "\n\n");
  EXPECT_EQ(code.blocks[1].source(), std::optional<std::string>("    code"));

  const Document table = Document::parse("a\n\n| x |\n|---|\n\nb");
  EXPECT_EQ(table.blocks[1].gap, "\n\n");
  EXPECT_EQ(table.blocks[1].text(), "| x |\n|---|");
  EXPECT_EQ(table.blocks[2].gap, "\n\n");
}

TEST(BlocksRead, ParsingTwiceGivesFreshIds) {
  EXPECT_NE(Document::parse("a").blocks[0].id, Document::parse("a").blocks[0].id);
}

TEST(BlocksRead, InlineMarks) {
  const Document doc = Document::parse("***both*** [*em*](https://x.y/a) `c` <u>u</u>");
  const Block& b = doc.blocks[0];
  EXPECT_EQ(b.text(), "both em c u");
  Marks both = bold();
  both.italic = true;
  Marks link;
  link.italic = true;
  link.link = "https://x.y/a";
  Marks code;
  code.code = true;
  Marks under;
  under.underline = true;
  const auto marks_at = [&](size_t offset) {
    for (const Span& span : b.spans())
      if (span.range.start <= offset && offset < span.range.end) return span.marks;
    return Marks{};
  };
  EXPECT_EQ(marks_at(0), both);
  EXPECT_EQ(marks_at(5), link);
  EXPECT_EQ(marks_at(8), code);
  EXPECT_EQ(marks_at(10), under);
}

TEST(BlocksRead, PositionsAreExactBytes) {
  struct Case {
    std::string markdown;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      {"a\r\nb\r\n\r\n- x\r\n- y\r\n", {"a\r\nb", "- x", "- y"}},
      {"a\rb\r\r# h\r", {"a\rb", "# h"}},
      {"\xEF\xBB\xBF# h\n\nx", {"# h", "x"}},
      {"a\0b *c*\n\n# \0\0"s, {"a\0b *c*"s, "# \0\0"s}},
      {"para\n\n    code\n\n\tcode2\n\n# x", {"para", "    code\n\n\tcode2", "# x"}},
      {"  ```\n  x\n  ```\n", {"  ```\n  x\n  ```"}},
      {"x[^1]\n\n[^1]: a\n    b\n\ny", {"x[^1]", "[^1]: a\n    b", "y"}},
      {"[^1]: first\n\nuse[^1]\n", {"[^1]: first", "use[^1]"}},
      {"- a\n\n- b\n\n\n", {"- a", "- b"}},
      {"Title\n===\n\nx", {"Title\n===", "x"}},
      {"```\nunclosed\n\n", {"```\nunclosed"}},
  };
  for (const Case& c : cases) {
    const Document doc = Document::parse(c.markdown);
    std::vector<std::string> sources;
    for (const Block& b : doc.blocks) sources.push_back(b.source().value_or("<none>"));
    EXPECT_EQ(sources, c.sources) << c.markdown;
    EXPECT_EQ(doc.markdown(), c.markdown);
  }
}

// Every block holds its whole Markdown: HTML blocks up to their closing line, setext headings up to
// their underline and no further, ATX headings with their closing sequence and trailing blanks.
TEST(BlocksRead, BlocksEndWhereTheirMarkdownEnds) {
  struct Case {
    std::string markdown;
    std::vector<std::string> sources;
    std::vector<std::string> gaps;
  };
  const Case cases[] = {
      {"<!-- x -->", {"<!-- x -->"}, {""}},
      {"<pre>\ncode\n</pre>", {"<pre>\ncode\n</pre>"}, {""}},
      {"<!--\nmulti\n-->\n\nImportant", {"<!--\nmulti\n-->", "Important"}, {"", "\n\n"}},
      {"<script>\nx\n</script>\ny", {"<script>\nx\n</script>", "y"}, {"", "\n"}},
      {"<style>a{}</style>\n\n# h", {"<style>a{}</style>", "# h"}, {"", "\n\n"}},
      {"<?php\necho 1;\n?>\n\np", {"<?php\necho 1;\n?>", "p"}, {"", "\n\n"}},
      {"<!DOCTYPE html>\np", {"<!DOCTYPE html>", "p"}, {"", "\n"}},
      {"<![CDATA[\nx\n]]>\r\n\r\np", {"<![CDATA[\nx\n]]>", "p"}, {"", "\r\n\r\n"}},
      {"<div>\nx\n</div>\n\nb", {"<div>\nx\n</div>", "b"}, {"", "\n\n"}},
      {"A\n===\nb\n\nc\n", {"A\n===", "b", "c"}, {"", "\n", "\n\n"}},
      {"A\nB\n---\n---", {"A\nB\n---", "---"}, {"", "\n"}},
      {"A\n  ===  \n\nb", {"A\n  ===  ", "b"}, {"", "\n\n"}},
      {"## A ##\n\nb", {"## A ##", "b"}, {"", "\n\n"}},
      {"# A  \n\nb", {"# A  ", "b"}, {"", "\n\n"}},
      {"### B ###   \r\nb", {"### B ###   ", "b"}, {"", "\r\n"}},
  };
  for (const Case& c : cases) {
    const Document doc = Document::parse(c.markdown);
    std::vector<std::string> sources, gaps;
    for (const Block& b : doc.blocks) {
      sources.push_back(b.source().value_or("<none>"));
      gaps.push_back(b.gap);
    }
    EXPECT_EQ(sources, c.sources) << c.markdown;
    EXPECT_EQ(gaps, c.gaps) << c.markdown;
    EXPECT_EQ(doc.markdown(), c.markdown);
  }
  // The heading's text leaves out the closing sequence; the heading keeps the closed comment it was
  // read with, so removing the first block cannot leave the paragraph inside an open comment.
  EXPECT_EQ(outline(Document::parse("## A ##\n\nb")), "heading 2: A | paragraph: b");
  Document comment = Document::parse("<!--\nmulti\n-->\n\nImportant");
  comment.remove(0);
  EXPECT_EQ(comment.markdown(), "Important");
  Document setext = Document::parse("A\n===\nb\n\nc\n");
  setext.remove(0);
  EXPECT_EQ(setext.markdown(), "b\n\nc\n");
}

TEST(BlocksRead, TextOutsideEveryNodeBecomesSource) {
  // Reference definitions and unused footnote definitions are no nodes of the parser's tree.
  const Document doc = Document::parse("[a]: /x\n\ntext\n\n[^n]: unused\n\n[b]: /y\n");
  EXPECT_EQ(outline(doc), "source: [a]: /x | paragraph: text | source: [^n]: unused | source: [b]: /y");
  EXPECT_EQ(doc.blocks[1].gap, "\n\n");
  EXPECT_EQ(doc.blocks[3].gap, "\n\n");
  EXPECT_EQ(doc.trailing, "\n");
  const Document only = Document::parse("[a]: /x");
  EXPECT_EQ(outline(only), "source: [a]: /x");
}

// Every definition is a block of its own, also where the parser takes it out of the start of a
// paragraph or a setext heading; definition-like lines further down a paragraph are its text.
TEST(BlocksRead, DefinitionsAreBlocksOfTheirOwn) {
  struct Case {
    std::string markdown;
    std::string outline;
    std::vector<std::string> gaps;
  };
  const Case cases[] = {
      {"[a]: /x\n[b]: /y", "source: [a]: /x | source: [b]: /y", {"", "\n"}},
      {"[a]: /x  \r\n\r\n[b]:\n  /y 'title'\n",
       "source: [a]: /x   | source: [b]:\n  /y 'title'",
       {"", "\r\n\r\n"}},
      {"[a]: /u\n\"t\nx\"\n[b]: /v", "source: [a]: /u\n\"t\nx\" | source: [b]: /v", {"", "\n"}},
      {"[^n]: one\n    two\n\n    three\n[b]: /y",
       "source: [^n]: one\n    two\n\n    three | source: [b]: /y",
       {"", "\n"}},
      {"[a]: /u\nfoo", "source: [a]: /u | paragraph: foo", {"", "\n"}},
      {"[a]: /u\n[b]: /v 't'\nfoo *x*",
       "source: [a]: /u | source: [b]: /v 't' | paragraph: foo x",
       {"", "\n", "\n"}},
      {"[a]: /u\n'bad' x\nfoo", "source: [a]: /u | paragraph: 'bad' x foo", {"", "\n"}},
      {"[a]: /u\nfoo\n===", "source: [a]: /u | heading 1: foo", {"", "\n"}},
      {"[a]: /u\n===", "source: [a]: /u | paragraph: ===", {"", "\n"}},
      {"[g\nh]: /n\nfoo", "source: [g\nh]: /n | paragraph: foo", {"", "\n"}},
      // The parser ends this heading on the first underline-like line: what follows the definition
      // does not read alone as the heading did, so it stays raw.
      {"[a]: /u\n---\nb\n---", "source: [a]: /u | source: --- | source: b\n---", {"", "\n", "\n"}},
      {"[a]: /u\nsee [a]", "source: [a]: /u | source: see [a]", {"", "\n"}},
      {"foo\n[a]: /u", "paragraph: foo [a]: /u", {""}},
      {"[x] foo\n[a]: /u", "paragraph: [x] foo [a]: /u", {""}},
      // In a container the definition stays with it.
      {"> [a]: /u\n> foo", "source: > [a]: /u\n> foo", {""}},
      {"- [a]: /u\n  foo", "source: - [a]: /u\n  foo", {""}},
      // A byte order mark stays in the first gap, as before any other first block.
      {"\xEF\xBB\xBF[a]: /u\n\nx", "source: [a]: /u | paragraph: x", {"\xEF\xBB\xBF", "\n\n"}},
      {"\xEF\xBB\xBF  [a]: /u", "source:   [a]: /u", {"\xEF\xBB\xBF"}},
  };
  for (const Case& c : cases) {
    const Document doc = Document::parse(c.markdown);
    EXPECT_EQ(outline(doc), c.outline) << c.markdown;
    std::vector<std::string> gaps;
    for (const Block& b : doc.blocks) gaps.push_back(b.gap);
    EXPECT_EQ(gaps, c.gaps) << c.markdown;
    EXPECT_EQ(doc.markdown(), c.markdown);
  }
  // So removing the definition keeps the mark.
  Document marked = Document::parse("\xEF\xBB\xBF[a]: /u\n\nx");
  marked.remove(0);
  EXPECT_EQ(marked.markdown(), "\xEF\xBB\xBFx");
}

// ---- writing -----------------------------------------------------------------------------------

std::string written(Block block) {
  block.invalidate();
  return block.markdown();
}

TEST(BlocksWrite, CanonicalForms) {
  Marks italic;
  italic.italic = true;
  Marks both = bold();
  both.italic = true;
  Marks linked_bold = bold();
  linked_bold.link = "https://x.y/a b)";
  Marks code;
  code.code = true;
  Marks under;
  under.underline = true;
  Marks under_bold = bold();
  under_bold.underline = true;
  Marks empty_link;
  empty_link.link = "";
  Marks linked_to_address;
  linked_to_address.link = "https://a.b";
  struct Case {
    Block block;
    std::string markdown;
  };
  const Case cases[] = {
      {Block::new_(Kind::Bullet{}, "a\nb"), "- a  \n  b"},
      {Block::new_(Kind::Numbered{10}, "a\nb"), "10. a  \n    b"},
      {Block::new_(Kind::Task{true}, "t"), "- [x] t"},
      {Block::new_(Kind::Task{false}, "t"), "- [ ] t"},
      {Block::new_(Kind::Code{"python"}, "x = 1"), "```python\nx = 1\n```"},
      {Block::new_(Kind::Code{""}, "````\nx"), "`````\n````\nx\n`````"},
      {Block::new_(Kind::Code{""}, ""), "```\n\n```"},
      {Block::new_(Kind::Divider{}, ""), "---"},
      {Block::new_(Kind::Paragraph{}, "a. b-c #d & e"), "a\\. b\\-c \\#d & e"},
      {Block::new_(Kind::Heading{2}, "Two"), "## Two"},
      {Block::new_(Kind::Quote{}, "a\nb"), "> a  \n> b"},
      {Block::new_(Kind::Quote{}, ""), ""},
      {marked(Kind::Paragraph{}, {{"bold ", bold()}, {"x", {}}}), "**bold** x"},
      {marked(Kind::Paragraph{}, {{"a", {}}, {"  ", bold()}, {"b", {}}}), "a  b"},
      {marked(Kind::Paragraph{}, {{"both", both}}), "***both***"},
      {marked(Kind::Paragraph{}, {{"x", linked_bold}}), "[**x**](https://x.y/a%20b%29)"},
      {marked(Kind::Paragraph{}, {{"a`b", code}}), "``a`b``"},
      {marked(Kind::Paragraph{}, {{"`a", code}}), "`` `a ``"},
      {marked(Kind::Paragraph{}, {{"x", empty_link}}), "x"},
      // A colon is escaped only where the reader would link a web address by itself.
      {Block::new_(Kind::Paragraph{}, "a://b xhttp://c ftps://d"), "a://b xhttp://c ftps://d"},
      {Block::new_(Kind::Paragraph{}, "1http://a Ftp://b"), "1http\\://a Ftp\\://b"},
      {marked(Kind::Paragraph{}, {{"https://a.b", linked_to_address}}), "[https://a\\.b](https://a.b)"},
      {marked(Kind::Paragraph{}, {{"u", under_bold}}), "**<u>u</u>**"},
      {marked(Kind::Paragraph{}, {{"u", under},
                                  {"c",
                                   [] {
                                     Marks m;
                                     m.underline = true;
                                     m.code = true;
                                     return m;
                                   }()}}),
       "<u>u`c`</u>"},
      {marked(Kind::Paragraph{}, {{"it", italic}}), "*it*"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.block), c.markdown) << c.block.text();
}

TEST(BlocksWrite, UnchangedDocumentIsWrittenAsRead) {
  const std::string markdown = "\n\n# A\n\n\n\npara   \n- x\n-   y\n\n\n***\n\n";
  EXPECT_EQ(Document::parse(markdown).markdown(), markdown);
  Document doc = Document::parse("***\n");
  doc.blocks[0].invalidate();
  EXPECT_EQ(doc.markdown(), "---\n");
}

// Changing one item of an indented list leaves the items nested around it where they were: the
// changed item is written at its old column, so what stood beside it does not nest under it.
TEST(BlocksWrite, AChangedIndentedItemKeepsItsNeighboursApart) {
  struct Case {
    std::string markdown;
    size_t changed;
    std::string expected;  // the outline read back after the change
  };
  const std::vector<Case> cases = {
      {"Intro\n\n   3. Then follow.\n\n   4. Optional:\n\n      * Bash\n", 1,
       "paragraph: Intro | numbered 3: changed | source: 4. Optional:\n\n      * Bash"},
      {"  * Add `.owl`\n  * Add types\n    - Remove `.woff`\n", 0,
       "bullet: changed | source: * Add types\n    - Remove `.woff`"},
      {"   1. Install:\n      ```sh\n      brew\n      ```\n   3. Then follow.\n\n   4. Optional:\n\n      * "
       "Bash\n",
       1,
       "source: 1. Install:\n      ```sh\n      brew\n      ``` | numbered 2: changed | source: 4. "
       "Optional:\n\n      * Bash"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.markdown);
    doc.blocks[c.changed].edit("changed");
    const std::string written = doc.markdown();
    EXPECT_EQ(outline(Document::parse(written)), c.expected) << written;
  }
}

// A changed item of a list that stands at a column writes its continuation lines at that column too:
// under it they would be lazy lines, and a lazy line after an empty one keeps the blanks it opens with.
TEST(BlocksWrite, AChangedIndentedItemKeepsTheLinesOfItsText) {
  struct Case {
    std::string markdown;
    std::string text;  // given to the second item
  };
  const std::vector<Case> cases = {
      {"  1. x\n  2. y\n", "a\n\nb"},       {"  - x\n  - y\n", "a\n\nb"},
      {" - [ ] x\n - [ ] y\n", "a\n\n\nb"}, {"   10. x\n   11. y\n", "a\n\n  b"},
      {"  * x\n\n  * y\n", "a\nb\n\n- c"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.markdown);
    ASSERT_EQ(doc.blocks.size(), 2u) << c.markdown;
    const Kind kind = doc.blocks[1].kind;
    doc.blocks[1].edit(c.text);
    const std::string written = doc.markdown();
    const Document back = Document::parse(written);
    ASSERT_EQ(back.blocks.size(), 2u) << written;
    EXPECT_EQ(back.blocks[0].source(), doc.blocks[0].source()) << written;
    EXPECT_EQ(back.blocks[1].kind, kind) << written;
    EXPECT_EQ(back.blocks[1].text(), c.text) << written;
  }
}

// Blocks written from their model read back as the same block, also where the plain form would not.
TEST(BlocksWrite, AwkwardTextReadsBackUnchanged) {
  const Block cases[] = {
      Block::new_(Kind::Paragraph{}, "a\n\nb"),  // an empty line would end the paragraph
      Block::new_(Kind::Paragraph{}, "\nleading line feed"),
      Block::new_(Kind::Paragraph{}, "    four blanks"),  // would be indented code
      Block::new_(Kind::Paragraph{}, " one blank\n\ttab after break "),
      Block::new_(Kind::Paragraph{}, "a\rb"),
      Block::new_(Kind::Heading{1}, "line\nfeed"),  // only a setext heading holds a line break
      Block::new_(Kind::Heading{2}, "a\n\nb"),
      Block::new_(Kind::Heading{3}, "  trailing #"),
      Block::new_(Kind::Bullet{}, "a\n\n  b"),
      Block::new_(Kind::Numbered{7}, "[x] not a task"),
      Block::new_(Kind::Quote{}, "x\n\ny "),
      Block::new_(Kind::Paragraph{}, "&amp; &#35; &copy; & &x"),  // typed references stay text
      Block::new_(Kind::Paragraph{}, "1986. 3) + - * # > = | ~ `"),
      // Typed web addresses: the reader must not take the escaped text for an address of its own.
      Block::new_(Kind::Paragraph{}, "see http://example.org/a_b(c). now"),
      Block::new_(Kind::Bullet{}, "HTTPS://x-y.z/ and ftp://a.b"),
      Block::new_(Kind::Paragraph{}, "1http://a.b _ftp://c-d.e (https://f.g)"),
      marked(Kind::Paragraph{}, {{"word", {}}, {"(x)", bold()}, {"y", {}}}),  // delimiter next to a letter
      marked(Kind::Paragraph{}, {{"a",
                                  [] {
                                    Marks m;
                                    m.italic = true;
                                    return m;
                                  }()},
                                 {"b", bold()}}),
      marked(Kind::Paragraph{}, {{"a\nb",
                                  [] {
                                    Marks m;
                                    m.link = "https://x.y/(a)";
                                    return m;
                                  }()}}),
  };
  for (const Block& block : cases) {
    const std::string markdown = block.markdown();
    const Document doc = Document::parse(markdown);
    ASSERT_EQ(doc.blocks.size(), 1u) << markdown;
    EXPECT_EQ(doc.blocks[0].kind, block.kind) << markdown;
    EXPECT_EQ(doc.blocks[0].text(), block.text()) << markdown;
  }
}

Marks with(std::string_view flags) {
  Marks m;
  for (char f : flags) {
    if (f == 'b') m.bold = true;
    if (f == 'i') m.italic = true;
    if (f == 's') m.strike = true;
    if (f == 'u') m.underline = true;
    if (f == 'c') m.code = true;
    if (f == 'L') m.link = "/u";
  }
  return m;
}

Marks link_to(std::string destination) {
  Marks m;
  m.link = std::move(destination);
  return m;
}

// Nested and adjacent marks, as partial styling leaves them, read back with the marks written.
TEST(BlocksWrite, NestedAndAdjacentMarksReadBack) {
  struct Case {
    const char* name;
    Block block;
    std::vector<std::pair<std::string, Marks>> read;  // the marks a reader finds
  };
  const Case cases[] = {
      // A style on white space alone is written outside its markers; it must not split the runs around it.
      {"bold blank inside italic",
       marked(Kind::Paragraph{}, {{"a", with("i")}, {" ", with("bi")}, {"a", with("i")}}),
       {{"a a", with("i")}}},
      {"italic blank between struck runs",
       marked(Kind::Paragraph{}, {{"a", with("s")}, {"\n", with("si")}, {"a", with("s")}}),
       {{"a\na", with("s")}}},
      // An italic run inside bold that does not span it: "***" would pair the wrong delimiters.
      {"plain middle of bold italic",
       marked(Kind::Paragraph{}, {{"a", with("bi")}, {"a", with("b")}, {"a", with("bi")}}),
       {{"a", with("bi")}, {"a", with("b")}, {"a", with("bi")}}},
      {"italic punctuation opening bold",
       marked(Kind::Paragraph{}, {{">", with("bi")}, {"a", with("b")}, {"a", {}}}),
       {{">", with("bi")}, {"a", with("b")}, {"a", {}}}},
      {"bold italic after underscore italic",
       marked(Kind::Paragraph{}, {{"a", with("b")}, {"a", with("i")}, {"a", with("bi")}}),
       {{"a", with("b")}, {"a", with("i")}, {"a", with("bi")}}},
      // Mending one delimiter with a reference ends in ";", which the next delimiter then sits against.
      {"struck punctuation then letters in italic",
       marked(Kind::Paragraph{}, {{"*", with("is")}, {"a", with("i")}, {"a", {}}}),
       {{"*", with("is")}, {"a", with("i")}, {"a", {}}}},
      // Unicode punctuation counts as punctuation for the reader's flanking rules, as ASCII does.
      {"bold ending on a dash before a letter",
       marked(Kind::Paragraph{}, {{"ab\u2013", with("b")}, {"cd", {}}}),
       {{"ab\u2013", with("b")}, {"cd", {}}}},
      {"bold opening on a quotation mark after a letter",
       marked(Kind::Paragraph{}, {{"ab", {}}, {"\u201Ccd", with("b")}}),
       {{"ab", {}}, {"\u201Ccd", with("b")}}},
      {"italic ending on a full-width stop before a letter",
       marked(Kind::Paragraph{}, {{"\u6587\u3002", with("i")}, {"\u5B57", {}}}),
       {{"\u6587\u3002", with("i")}, {"\u5B57", {}}}},
      // A no-break space is white space to the reader: next to a marker on the inside it keeps the
      // marker from opening or closing.
      {"bold ending on a no-break space",
       marked(Kind::Paragraph{}, {{"*\u00A0", with("b")}, {"a", {}}}),
       {{"*\u00A0", with("b")}, {"a", {}}}},
      {"italic opening on a no-break space",
       marked(Kind::Paragraph{}, {{"\u00A0& ab", with("i")}}),
       {{"\u00A0& ab", with("i")}}},
      // A destination is read with its backslash escapes: its own backslashes, a "<" it opens with
      // and a tab in it must not change it or end the link.
      {"destination with backslashes",
       marked(Kind::Paragraph{}, {{"a", link_to("https://x.y/\\[\\")}}),
       {{"a", link_to("https://x.y/\\[\\")}}},
      {"destination with an escaped star",
       marked(Kind::Paragraph{}, {{"a", link_to("/?find=\\*")}}),
       {{"a", link_to("/?find=\\*")}}},
      {"destination opening with <",
       marked(Kind::Paragraph{}, {{"a", link_to("<b")}}),
       {{"a", link_to("<b")}}},
      {"destination with a tab",
       marked(Kind::Paragraph{}, {{"a", link_to("b\tc")}}),
       {{"a", link_to("b%09c")}}},
      // Nothing is escaped in a code span or a destination: a line like "[a](/u)`]:`" may be a reference
      // definition, which a reader keeps as raw Markdown.
      {"code holding ]: after a link",
       marked(Kind::Paragraph{}, {{"a", with("L")}, {"]:", with("c")}}),
       {{"a", with("L")}, {"]:", with("c")}}},
      {"link around code holding ]:", marked(Kind::Bullet{}, {{"]:", with("cL")}}), {{"]:", with("cL")}}},
  };
  for (const Case& c : cases) {
    const std::string markdown = c.block.markdown();
    const Document doc = Document::parse(markdown);
    ASSERT_EQ(doc.blocks.size(), 1u) << c.name << ": " << markdown;
    EXPECT_EQ(doc.blocks[0].kind, c.block.kind) << c.name << ": " << markdown;
    EXPECT_EQ(doc.blocks[0].chars(), marked(c.block.kind, c.read).chars()) << c.name << ": " << markdown;
  }
}

TEST(BlocksWrite, EmptyListItemsReadBackAsEmptyItems) {
  for (const Kind& kind :
       {Kind{Kind::Bullet{}}, Kind{Kind::Numbered{3}}, Kind{Kind::Task{false}}, Kind{Kind::Task{true}}}) {
    const Document doc = Document::parse(Block::new_(kind, "").markdown());
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(doc.blocks[0].kind, kind);
    EXPECT_EQ(doc.blocks[0].text(), "");
  }
}

TEST(BlocksWrite, FenceOutgrowsIndentedBacktickRuns) {
  EXPECT_EQ(Block::new_(Kind::Code{""}, "   ````\nx").markdown(), "`````\n   ````\nx\n`````");
  EXPECT_EQ(Block::new_(Kind::Code{""}, "    ````").markdown(),
            "```\n    ````\n```");  // four blanks: code, no fence
  const Block code = Block::new_(Kind::Code{"sh"}, "  ```\necho");
  const Document doc = Document::parse(code.markdown());
  ASSERT_EQ(doc.blocks.size(), 1u);
  EXPECT_EQ(doc.blocks[0].text(), code.text());
}

// cmark-gfm is superlinear on some inline inputs; such runs are kept raw without asking it.
TEST(BlocksRead, PathologicalParagraphsBecomeSource) {
  std::string nested;
  while (nested.size() < 300'000) nested += "![[]()";
  const std::string markdown = "# Title\n\n" + nested + "\n\nafter\n";
  const Document doc = Document::parse(markdown);
  EXPECT_EQ(doc.markdown(), markdown);
  ASSERT_EQ(doc.blocks.size(), 3u);
  EXPECT_TRUE(doc.blocks[1].kind.is<Kind::Source>());
  EXPECT_EQ(doc.blocks[1].text(), nested);
  EXPECT_EQ(outline(Document::parse("# Title\n\nafter")), "heading 1: Title | paragraph: after");
  EXPECT_EQ(doc.blocks[2].text(), "after");

  std::string mails;
  while (mails.size() < 100'000) mails += "a@b.";
  EXPECT_EQ(Document::parse(mails).markdown(), mails);
}

// Runs made almost only of markers cost the parser a node per marker: a few are read as usual, one past
// its own floor or a page of them past its budget is kept raw, the page unchanged either way.
TEST(BlocksRead, DenseMarkerRunsAreReadUntilTheirBudget) {
  const std::string dense = "**a** **b** *c*";
  ASSERT_GT(static_cast<double>(markdown_positions::inline_marker_weight(dense)),
            markdown_positions::kDenseRunWeightPerByte * static_cast<double>(dense.size()));
  EXPECT_EQ(outline(Document::parse("# T\n\n" + dense + "\n\n" + dense + "\n")),
            "heading 1: T | paragraph: a b c | paragraph: a b c");

  std::string page;
  while (page.size() < 200'000) page += dense + "\n\n";
  const Document many = Document::parse(page);
  EXPECT_EQ(many.markdown(), page);
  EXPECT_TRUE(many.blocks.front().kind.is<Kind::Paragraph>());
  EXPECT_EQ(many.blocks.front().text(), "a b c");
  EXPECT_TRUE(many.blocks.back().kind.is<Kind::Source>());

  std::string run;
  while (markdown_positions::inline_marker_weight(run) <= markdown_positions::kDenseRunWeightFloor)
    run += "**a** ";
  run.pop_back();
  const Document one = Document::parse("x\n\n" + run + "\n\ny\n");
  EXPECT_EQ(outline(one), "paragraph: x | source: " + run + " | paragraph: y");
}

// The guard against pathological paragraphs leaves every written paragraph alone, however long.
TEST(BlocksRead, LongWrittenParagraphsStayParagraphs) {
  const auto words = [](const std::string& unit, size_t n, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? separator : "") + unit;
    return out;
  };
  const std::string cases[] = {
      words("*word*", 600, " "),
      words("*word*", 2000, " "),
      words("[a link](https://example.com/page_one)", 300, " "),
      words("[a link](https://example.com/page)", 1000, "\n"),
      words("**bold** and `code` and ~~gone~~ and <u>under</u>", 200, " "),
      words("write to ana@example.com or bo@example.org", 20, "\n"),
      words("snake_case_name", 500, " "),
  };
  for (const std::string& paragraph : cases) {
    const Document doc = Document::parse("# T\n\n" + paragraph + "\n");
    ASSERT_EQ(doc.blocks.size(), 2u) << paragraph.substr(0, 40);
    EXPECT_TRUE(doc.blocks[1].kind.is<Kind::Paragraph>()) << paragraph.substr(0, 40);
  }
}

}  // namespace
