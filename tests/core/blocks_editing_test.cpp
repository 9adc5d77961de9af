// Structural edits of a page: styling, Enter, Backspace at the start, removing and moving blocks,
// typing over and pasting into a selection, copying a selection; and what the page reads back as.
#include <gtest/gtest.h>

#include <functional>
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

std::string describe(const Kind& kind) {
  if (kind.is<Kind::Paragraph>()) return "p";
  if (auto* h = kind.get<Kind::Heading>()) return "h" + std::to_string(h->level);
  if (kind.is<Kind::Bullet>()) return "bullet";
  if (auto* n = kind.get<Kind::Numbered>()) return "n" + std::to_string(n->number);
  if (auto* t = kind.get<Kind::Task>()) return t->checked ? "task x" : "task";
  if (kind.is<Kind::Quote>()) return "quote";
  if (auto* c = kind.get<Kind::Code>()) return "code " + c->language;
  if (kind.is<Kind::Divider>()) return "divider";
  return "source";
}

std::string outline(const Document& doc) {
  std::string out;
  for (const Block& block : doc.blocks)
    out += (out.empty() ? "" : " | ") + describe(block.kind) + ": " + block.text();
  return out;
}

std::string gaps(const Document& doc) {
  std::string out;
  for (const Block& block : doc.blocks) {
    out += "[";
    for (char c : block.gap) out += c == '\n' ? "\\n" : std::string(1, c);
    out += "]";
  }
  return out;
}

Marks bold() {
  Marks m;
  m.bold = true;
  return m;
}

TEST(BlockFormat, TogglesStyleOverRange) {
  Block b = Block::new_(Kind::Paragraph{}, "abcd");
  b.format(1, 1, "bold");
  EXPECT_EQ(b.spans().size(), 1u);
  b.format(0, 2, "bold");
  EXPECT_EQ(b.spans(), (std::vector<Span>{{{0, 2}, bold()}, {{2, 4}, {}}}));
  b.format(0, 4, "bold");  // half bold: all of it becomes bold
  EXPECT_EQ(b.spans(), (std::vector<Span>{{{0, 4}, bold()}}));
  b.format(0, 4, "bold");  // all bold: bold goes
  EXPECT_EQ(b.spans(), (std::vector<Span>{{{0, 4}, {}}}));
  b.format(1, 3, "monospace");  // any other name is code
  Marks code;
  code.code = true;
  EXPECT_EQ(b.spans()[1], (Span{{1, 3}, code}));
  EXPECT_FALSE(b.source().has_value());
}

TEST(DocumentEditing, FromBlocks) {
  const Document empty = Document::from_blocks({});
  EXPECT_EQ(outline(empty), "p: ");
  EXPECT_EQ(empty.blocks[0].gap, "");
  Block a = Block::new_(Kind::Heading{1}, "T");
  const Document doc = Document::from_blocks({a, Block::new_(Kind::Paragraph{}, "x")});
  EXPECT_EQ(doc.markdown(), "# T\n\nx");
}

struct SplitCase {
  std::string markdown;
  size_t index, start, end;
  size_t result;
  std::string outline;
  std::string gaps;
};

TEST(DocumentEditing, Split) {
  const SplitCase cases[] = {
      {"- a\n- ", 1, 0, 0, 1, "bullet: a | p: ", "[][\\n]"},  // Enter in an empty item ends the list
      {"1. a\n2. ", 1, 0, 0, 1, "n1: a | p: ", "[][\\n]"},
      {"- [x] ", 0, 0, 0, 0, "p: ", "[]"},
      {"> x", 0, 1, 1, 1, "quote: x | quote: ", "[][\\n\\n]"},
      {"", 0, 0, 0, 1, "p:  | p: ", "[][\\n\\n]"},  // Enter in an empty paragraph adds one
      {"# ", 0, 0, 0, 1, "h1:  | p: ", "[][\\n\\n]"},
      {"4. abcd", 0, 2, 2, 1, "n4: ab | n5: cd", "[][\\n]"},
      {"- [x] done", 0, 4, 4, 1, "task x: done | task: ", "[][\\n]"},
      {"```py\nab\n```", 0, 1, 1, 1, "code py: a | code py: b", "[][\\n\\n]"},
      {"abcdef", 0, 1, 4, 1, "p: a | p: ef", "[][\\n\\n]"},  // the selection goes
      {"***", 0, 0, 0, 1, "divider:  | p: ", "[][\\n\\n]"},
      // A new item takes the column of the indented item it was split from.
      {"  * ab\n  * c", 0, 1, 1, 1, "bullet: a | bullet: b | bullet: c", "[  ][\\n  ][\\n  ]"},
      {"x\n\n 2. ab", 1, 1, 1, 2, "p: x | n2: a | n3: b", "[][\\n\\n ][\\n ]"},
  };
  for (const SplitCase& c : cases) {
    Document doc = Document::parse(c.markdown);
    EXPECT_EQ(doc.split(c.index, c.start, c.end), c.result) << c.markdown;
    EXPECT_EQ(outline(doc), c.outline) << c.markdown;
    EXPECT_EQ(gaps(doc), c.gaps) << c.markdown;
  }
}

// Enter in an indented item adds an item at that item's column; the untouched items after it, indented
// as before, must not nest under it or under one another, nor start another list.
TEST(DocumentEditing, SplitIndentedItemKeepsTheItemsAfterItInTheList) {
  struct Case {
    std::string markdown;
    size_t index, at;
    std::string outline;  // read back from the written page
  };
  const Case cases[] = {
      {"  * one two\n  * three\n  * four\n", 0, 3,
       "bullet: one | bullet:  two | bullet: three | bullet: four"},
      {"# T\n\n  - a b\n  - c\n  - d\n  - e", 1, 1,
       "h1: T | bullet: a | bullet:  b | bullet: c | bullet: d | bullet: e"},
      {"   1. ab\n   2. c\n   3. d\n", 0, 1, "n1: a | n2: b | n3: c | n4: d"},
      // An item after the first, rewritten with another marker than the items after it.
      {"  * a\n  * b c\n  * d\n  * e\n\nafter\n", 1, 1,
       "bullet: a | bullet: b | bullet:  c | bullet: d | bullet: e | p: after"},
      {"  - [ ] a\n  - [ ] bc\n  - [ ] d\n  - [ ] e\n", 1, 1,
       "task: a | task: b | task: c | task: d | task: e"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.markdown);
    doc.split(c.index, c.at, c.at);
    const std::string written = doc.markdown();
    EXPECT_EQ(outline(Document::parse(written)), c.outline) << written;
  }
}

TEST(DocumentEditing, SplitEmptyQuoteEndsIt) {
  Document doc = Document::from_blocks({Block::new_(Kind::Paragraph{}, "a"), Block::new_(Kind::Quote{}, "")});
  EXPECT_EQ(doc.split(1, 0, 0), 1u);
  EXPECT_EQ(outline(doc), "p: a | p: ");
}

TEST(DocumentEditing, SplitNumberedSaturates) {
  Document doc = Document::from_blocks({Block::new_(Kind::Numbered{4294967295u}, "ab")});
  doc.split(0, 1, 1);
  EXPECT_EQ(outline(doc), "n4294967295: a | n4294967295: b");
}

// Enter on an empty list item, then typing: the paragraph must not glue onto the item before it.
TEST(DocumentEditing, ChangedBlockDoesNotJoinItsNeighbour) {
  Document doc = Document::parse("- a\n- ");
  doc.split(1, 0, 0);
  doc.blocks[1].edit("x");
  EXPECT_EQ(doc.markdown(), "- a\n\nx");
  EXPECT_EQ(outline(Document::parse(doc.markdown())), "bullet: a | p: x");

  // A gap that keeps both neighbours apart is written as it stands: a heading line ends its block, and
  // between items of one family a tight list stays tight; untouched gaps stay exact.
  Document list = Document::parse("# T\n- a\n* b\n\n\npara");
  list.blocks[1].edit("a2");
  EXPECT_EQ(list.markdown(), "# T\n- a2\n* b\n\n\npara");
  Document task = Document::parse("- a\n- b");
  task.blocks[1].kind = Kind::Task{true};
  task.blocks[1].invalidate();
  EXPECT_EQ(task.markdown(), "- a\n- [x] b");
}

TEST(DocumentEditing, MergePrevious) {
  Document doc = Document::parse("# Head\n\n**bold** tail");
  EXPECT_EQ(doc.merge_previous(1), (std::optional<Position>{{0, 4}}));
  EXPECT_EQ(outline(doc), "h1: Headbold tail");
  EXPECT_EQ(doc.blocks[0].spans(), (std::vector<Span>{{{0, 4}, {}}, {{4, 8}, bold()}, {{8, 13}, {}}}));

  for (const char* markdown : {"a\n\n***", "***\n\na", "a\n\n<div>x</div>", "<div>x</div>\n\na"}) {
    Document d = Document::parse(markdown);
    EXPECT_EQ(d.merge_previous(1), std::nullopt) << markdown;
    EXPECT_EQ(d.blocks.size(), 2u);
  }
  Document one = Document::parse("a\n\nb");
  EXPECT_EQ(one.merge_previous(0), std::nullopt);
  EXPECT_EQ(one.merge_previous(2), std::nullopt);
}

TEST(DocumentEditing, Remove) {
  Document only = Document::parse("# a");
  only.remove(0);
  EXPECT_EQ(outline(only), "p: ");
  EXPECT_EQ(only.blocks[0].gap, "");

  Document three = Document::parse("a\n\n\n\nb\n\nc");
  three.remove(1);
  EXPECT_EQ(outline(three), "p: a | p: c");
  EXPECT_EQ(three.blocks[1].gap, "\n\n\n\n");  // the removed block's gap

  Document last = Document::parse("a\n\nb\n");
  last.remove(1);
  EXPECT_EQ(last.markdown(), "a\n");

  // Removing the last item of a list must not let the paragraph after it continue the item before.
  Document list = Document::parse("- a\n- b\n\npara");
  list.remove(1);
  EXPECT_EQ(outline(Document::parse(list.markdown())), "bullet: a | p: para");
  Document tight = Document::parse("- a\n- b\n- c");
  tight.remove(1);
  EXPECT_EQ(tight.markdown(), "- a\n- c");
}

TEST(DocumentEditing, MoveTo) {
  Document doc = Document::parse("\n\n- a\n- b\n\nc");
  const std::string a = doc.blocks[0].id, b = doc.blocks[1].id, c = doc.blocks[2].id;
  EXPECT_FALSE(doc.move_to(a, a, false));
  EXPECT_FALSE(doc.move_to(b, a, true));  // after the block just before it
  EXPECT_FALSE(doc.move_to("missing", a, false));
  EXPECT_FALSE(doc.move_to(a, "missing", false));
  EXPECT_TRUE(doc.move_to(a, c, true));  // the first block to the end
  EXPECT_EQ(outline(doc), "bullet: b | p: c | bullet: a");
  EXPECT_EQ(gaps(doc), "[\\n\\n][\\n\\n][\\n\\n]");
  EXPECT_EQ(doc.markdown(), "\n\n- b\n\nc\n\n- a");
  EXPECT_TRUE(doc.move_to(a, b, false));  // up, before the first
  EXPECT_EQ(outline(doc), "bullet: a | bullet: b | p: c");
}

// The blanks a page opens with set its first item at a column; the block that comes first in its place
// does not take them, or an indented code block would read them as code.
TEST(DocumentEditing, MoveToTheFrontLeavesTheOldFirstItemsColumn) {
  struct Case {
    std::string markdown;
    size_t moved;          // to the front
    std::string expected;  // the outline read back
  };
  const std::vector<Case> cases = {
      {" -    one\n\n     two\n", 1, "code :  two | bullet: one"},
      {"  1. a\n\ntext\n\n    code\n", 2, "code : code | n1: a | p: text"},
      {"  - a\n\npara\n", 1, "p: para | bullet: a"},
      {"  - a\n  - b\n", 1, "bullet: b | bullet: a"},
      {"\n\n  - a\n\ntext\n\n    code\n", 2, "code : code | bullet: a | p: text"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.markdown);
    ASSERT_TRUE(doc.move_to(doc.blocks[c.moved].id, doc.blocks[0].id, false)) << c.markdown;
    const std::string written = doc.markdown();
    EXPECT_EQ(outline(Document::parse(written)), c.expected) << written;
  }
  // Leading lines stay first; the item keeps its column.
  Document doc = Document::parse("\n\n  - a\n\ntext\n\n    code\n");
  ASSERT_TRUE(doc.move_to(doc.blocks[2].id, doc.blocks[0].id, false));
  EXPECT_EQ(gaps(doc), "[\\n\\n][\\n\\n  ][\\n\\n]");
}

// A move gives every gap one blank line; the items of a list set at a column keep it, or a paragraph
// after the list at a column short of their text would nest in the last item.
TEST(DocumentEditing, MoveKeepsTheColumnOfIndentedItemsElsewhere) {
  Document doc = Document::parse("  1. a\n  2. b\n\n   para\n\nx\n\ny\n");
  ASSERT_TRUE(doc.move_to(doc.blocks[4].id, doc.blocks[3].id, false));
  EXPECT_EQ(gaps(doc), "[  ][\\n\\n  ][\\n\\n][\\n\\n][\\n\\n]");
  EXPECT_EQ(outline(Document::parse(doc.markdown())), "n1: a | n2: b | p: para | p: y | p: x");
}

// A block kept as it was written can read as one with a block it comes to stand beside: an indented
// code block nests in a list item before it, two indented code blocks become one, and an open fence
// takes in what follows; a block changed in place (a paragraph made a list item) takes in the indented
// code block after it. The page must read back as the edited blocks.
TEST(DocumentEditing, EditedPagesKeepUntouchedBlocksApartFromNewNeighbours) {
  struct Case {
    std::string markdown;
    std::function<void(Document&)> edit;
    std::string expected;  // the outline read back
  };
  const auto move = [](size_t from, size_t to, bool after) {
    return [=](Document& doc) { doc.move_to(doc.blocks[from].id, doc.blocks[to].id, after); };
  };
  const auto first_becomes = [](Kind kind) {
    return [=](Document& doc) {
      doc.blocks[0].kind = kind;
      doc.blocks[0].invalidate();
    };
  };
  const std::vector<Case> cases = {
      {"- item\n\ntext\n\n    code\n", move(2, 0, true), "bullet: item | code : code | p: text"},
      {"    one\n\ntext\n\n    two\n", move(1, 2, true), "code : one | code : two | p: text"},
      {"text\n\n```\nopen fence\n", move(1, 0, false), "code : open fence | p: text"},
      {"    one\n\ntext\n\n    two\n", [](Document& doc) { doc.remove(1); }, "code : one | code : two"},
      {"- item\n\ntext\n\n    code\n", [](Document& doc) { doc.remove(1); }, "bullet: item | code : code"},
      {"- item\n\ntext\n\n    code\n", [](Document& doc) { doc.merge_previous(1); },
       "bullet: itemtext | code : code"},
      {"- item\n\ntext\n\n    code\n",
       [](Document& doc) {
         doc.replace_selection({0, 4}, {1, 4}, "!");
       },
       "bullet: item! | code : code"},
      {"text\n\nmore\n\n    code\n",
       [](Document& doc) {
         doc.replace_fragment({1, 0}, {1, 4}, {Block::new_(Kind::Bullet{}, "pasted")});
       },
       "p: text | bullet: pasted | code : code"},
      {"text\n\n    code\n", first_becomes(Kind::Bullet{}), "bullet: text | code : code"},
      {"# Title\n\n    code\n", first_becomes(Kind::Numbered{1}), "n1: Title | code : code"},
      {"text\n\n    code\n\ntail\n", first_becomes(Kind::Task{false}), "task: text | code : code | p: tail"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.markdown);
    c.edit(doc);
    const std::string written = doc.markdown();
    EXPECT_EQ(outline(Document::parse(written)), c.expected) << c.markdown << "written:\n" << written;
  }
}

TEST(DocumentEditing, MoveKeepsTextInGaps) {
  Document doc =
      Document::from_blocks({Block::new_(Kind::Paragraph{}, "a"), Block::new_(Kind::Paragraph{}, "b"),
                             Block::new_(Kind::Paragraph{}, "c")});
  doc.blocks[2].gap = "\n\n<!-- note -->\n\n";
  EXPECT_TRUE(doc.move_to(doc.blocks[0].id, doc.blocks[2].id, true));
  EXPECT_NE(doc.markdown().find("<!-- note -->"), std::string::npos);
}

TEST(DocumentEditing, ReplaceSelection) {
  Document doc = Document::parse("one\n\ntwo start\n\nthree\n\nfour end\n\nfive");
  EXPECT_EQ(doc.replace_selection({3, 4}, {1, 3}, "X"), (Position{1, 4}));  // made backwards
  EXPECT_EQ(outline(doc), "p: one | p: twoX end | p: five");

  Document heading = Document::parse("# Title\n\nx");
  heading.replace_selection({0, 0}, {0, 5}, "");
  EXPECT_EQ(outline(heading), "p:  | p: x");
  Document code = Document::parse("```py\nx = 1\n```");
  code.replace_selection({0, 0}, {0, 5}, "");
  EXPECT_EQ(outline(code), "code py: ");

  Document marked = Document::parse("**ab**c");
  marked.replace_selection({0, 1}, {0, 1}, "x");
  EXPECT_EQ(marked.blocks[0].spans(), (std::vector<Span>{{{0, 3}, bold()}, {{3, 4}, {}}}));
  marked.replace_selection({0, 4}, {0, 4}, "y");  // at the end: the marks of the character before
  EXPECT_EQ(marked.blocks[0].spans().back(), (Span{{3, 5}, {}}));

  // Typing into a selection that starts in a divider keeps the text: the divider becomes a paragraph.
  Document divider = Document::parse("***\n\nabc");
  divider.replace_selection({0, 0}, {1, 1}, "typed ");
  EXPECT_EQ(outline(divider), "p: typed bc");
  EXPECT_EQ(outline(Document::parse(divider.markdown())), "p: typed bc");
}

TEST(DocumentEditing, ReplaceFragment) {
  Document heading = Document::parse("# Title\n\nnext");
  const Document pasted = Document::parse("**in**");
  EXPECT_EQ(heading.replace_fragment({0, 2}, {0, 2}, pasted.blocks), (Position{0, 4}));
  EXPECT_EQ(outline(heading), "h1: Tiintle | p: next");
  EXPECT_NE(heading.blocks[0].id, pasted.blocks[0].id);

  Document para = Document::parse("abcd");
  EXPECT_EQ(para.replace_fragment({0, 2}, {0, 2}, Document::parse("```\ncode\n```").blocks),
            (Position{1, 4}));
  EXPECT_EQ(outline(para), "p: ab | code : code | p: cd");
  EXPECT_EQ(Document::parse(para.markdown()).blocks.size(), 3u);

  Document start = Document::parse("abcd");
  start.replace_fragment({0, 0}, {0, 0}, Document::parse("# h").blocks);
  EXPECT_EQ(outline(start), "h1: h | p: abcd");
  Document end = Document::parse("abcd");
  EXPECT_EQ(end.replace_fragment({0, 4}, {0, 4}, Document::parse("# h").blocks), (Position{1, 1}));
  EXPECT_EQ(outline(end), "p: abcd | h1: h");

  Document cross = Document::parse("# one\n\ntwo\n\nthree");
  cross.blocks[0].gap = "\n";
  EXPECT_EQ(cross.replace_fragment({0, 1}, {2, 2}, Document::parse("x\n\n- y").blocks), (Position{1, 1}));
  EXPECT_EQ(outline(cross), "h1: ox | bullet: y | p: ree");
  EXPECT_EQ(cross.blocks[0].gap, "\n");

  Document empty = Document::parse("abcd");
  EXPECT_EQ(empty.replace_fragment({0, 1}, {0, 3}, {}), (Position{0, 1}));
  EXPECT_EQ(outline(empty), "p: ad");
}

TEST(DocumentEditing, Fragment) {
  const Document doc = Document::parse("# one\n\n**two**\n\nthree");
  std::vector<Block> only = doc.fragment({2, 0}, {0, 3});
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].text(), "two");
  EXPECT_EQ(only[0].spans(), (std::vector<Span>{{{0, 3}, bold()}}));
  EXPECT_FALSE(only[0].source().has_value());
  EXPECT_NE(only[0].id, doc.blocks[1].id);
  const std::vector<Block> parts = doc.fragment({0, 1}, {2, 2});
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].text(), "ne");
  EXPECT_TRUE(parts[0].kind.is<Kind::Heading>());
  EXPECT_EQ(parts[2].text(), "th");
  EXPECT_EQ(doc.fragment({1, 1}, {1, 1}).size(), 1u);
  // Blocks without text at either end are whole blocks, not edges.
  const Document ruled = Document::parse("---\n\ntwo\n\n---");
  const std::vector<Block> all = ruled.fragment({0, 0}, {2, 0});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].kind.is<Kind::Divider>());
  EXPECT_TRUE(all[2].kind.is<Kind::Divider>());
}

// Undo snapshots share unchanged block text.
TEST(DocumentEditing, CopiesShareUnchangedText) {
  Document doc = Document::parse("# a\n\nlong paragraph text\n\nc");
  const Document snapshot = doc;
  EXPECT_EQ(snapshot.blocks[1].text().data(), doc.blocks[1].text().data());
  doc.blocks[1].edit("changed");
  EXPECT_EQ(snapshot.blocks[1].text(), "long paragraph text");
  EXPECT_EQ(snapshot.blocks[0].text().data(), doc.blocks[0].text().data());
  EXPECT_NE(snapshot.blocks[1].text().data(), doc.blocks[1].text().data());
}

}  // namespace
