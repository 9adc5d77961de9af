// Whether the editor's page differs from a stored text, answered piece by piece: it must agree with
// writing the whole page out and comparing, after every kind of edit, against every kind of text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::PageMarkdown;
using block_editor::SharedDocument;
using ui_test::EditorHarness;

// Texts to compare a page of Markdown `value` with: itself, and texts that differ from it at the
// start, in the middle, at the end and in length, and `others` that earlier versions had.
std::vector<std::string> candidates(const std::string& value, const std::vector<std::string>& others) {
  std::vector<std::string> out{value, value + "x", "x" + value};
  if (!value.empty()) {
    out.push_back(value.substr(0, value.size() - 1));
    out.push_back(value.substr(1));
    for (const size_t at : {size_t{0}, value.size() / 2, value.size() - 1}) {
      std::string changed = value;
      changed[at] = changed[at] == 'q' ? 'w' : 'q';
      out.push_back(changed);
    }
  }
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

// A page of many short blocks of every kind, so that edits cross the shared page's chunks.
std::string long_page() {
  std::string page;
  for (int i = 0; i < 150; ++i) {
    switch (i % 6) {
      case 0:
        page += "## Title " + std::to_string(i) + "\n\n";
        break;
      case 1:
        page += "Text **bold** " + std::to_string(i) + "\n\n";
        break;
      case 2:
        page += "- one\n- two\n\n";
        break;
      case 3:
        page += "> quoted\n\n";
        break;
      case 4:
        page += "```\ncode " + std::to_string(i) + "\n```\n\n";
        break;
      default:
        page += "1. first\n2. second\n\n";
        break;
    }
  }
  return page + "trailing words";
}

// The long page with an indented code block after every quote: kept as written, such a block nests in
// an item that a change makes of the quote before it.
std::string long_page_with_indented_code() {
  std::string page = long_page();
  for (size_t at = 0; (at = page.find("> quoted\n\n", at)) != std::string::npos;) {
    at += std::string_view("> quoted\n\n").size();
    page.insert(at, "    indented\n\n");
  }
  return page;
}

// A text to compare with, held while the page changes under it, as the window holds its stored page.
struct Held {
  PageMarkdown pieces;
  std::string stored;
};

TEST(BlockEditorMarkdownTest, SharedPagesCompareAsTheirWholeMarkdownUnderRandomEdits) {
  std::mt19937 random(11);
  blocks::Document page = blocks::Document::parse(long_page_with_indented_code());
  SharedDocument shared = SharedDocument::share(page, SharedDocument());
  // The page as first read, the page some rounds ago, and that one with a letter changed: each
  // compared after every edit, with what the edits before left known.
  std::vector<Held> held(3);
  held[0].stored = page.markdown();
  blocks::Document kept = page;
  for (int round = 0; round < 1000; ++round) {
    if (round % 23 == 0) {
      kept = page;
      held[1].stored = page.markdown();
      held[2].stored = held[1].stored;
      held[2].stored[held[2].stored.size() / 2] ^= 1;
    }
    const size_t n = page.blocks.size();
    const size_t at = random() % n;
    switch (random() % 10) {
      case 0:
        page.blocks[at].edit(page.blocks[at].text() + "y");
        break;
      case 8:
      case 9: {
        // A letter for another: the page keeps its length.
        std::string text = page.blocks[at].text();
        if (!text.empty() && text.back() >= 'a' && text.back() <= 'z') {
          text.back() = text.back() == 'a' ? 'b' : 'a';
          page.blocks[at].edit(text);
        }
        break;
      }
      case 1:
        page.blocks.insert(page.blocks.begin() + static_cast<long>(random() % (n + 1)),
                           blocks::Block::new_(blocks::Kind::Paragraph{}, "new " + std::to_string(round)));
        break;
      case 2:
        if (n > 1) page.remove(at);
        break;
      case 3:
        page.split(at, 0, 0);
        break;
      case 4:
        // A heading, or an item that takes in an indented code block kept as written after it.
        page.blocks[at].kind =
            round % 2 ? blocks::Kind(blocks::Kind::Heading{2}) : blocks::Kind(blocks::Kind::Bullet{});
        page.blocks[at].invalidate();
        break;
      case 5:
        page.trailing = round % 2 ? "" : "\n\ntail " + std::to_string(round);
        break;
      case 6:
        // Back to the page of some rounds ago, as undo gives it back: the same block values.
        page = kept;
        break;
      default:
        if (const auto merged = page.merge_previous(at)) page.blocks[merged->block].edit("joined");
        break;
    }
    shared = SharedDocument::share(page, shared);
    const std::string value = page.markdown();
    for (Held& h : held)
      ASSERT_EQ(h.pieces.differs(shared, h.stored), value != h.stored) << "round " << round;
    // Written out from the pieces, the page is its Markdown.
    ASSERT_EQ(held[round % 3].pieces.text(shared), value) << "round " << round;
    // Texts seen once: the page itself and texts that differ from it in one place.
    if (round % 10 == 0) {
      PageMarkdown fresh;
      for (const std::string& stored : candidates(value, {}))
        ASSERT_EQ(fresh.differs(shared, stored), value != stored) << "round " << round;
    }
  }
}

// A changed item of an indented list is written piece by piece as the whole page writes it: with its
// continuation lines at its column, so that its text reads back unchanged.
TEST(BlockEditorMarkdownTest, AChangedIndentedItemIsWrittenAsTheWholePageWritesIt) {
  blocks::Document page = blocks::Document::parse("Intro\n\n  1. first\n  2. second\n");
  PageMarkdown pieces;
  const std::string stored = page.markdown();
  SharedDocument shared = SharedDocument::share(page, SharedDocument());
  ASSERT_FALSE(pieces.differs(shared, stored));
  page.blocks[2].edit("two\n\nlines");
  shared = SharedDocument::share(page, shared);
  EXPECT_TRUE(pieces.differs(shared, stored));
  const std::string written = pieces.text(shared);
  EXPECT_EQ(written, page.markdown());
  EXPECT_EQ(blocks::Document::parse(written).blocks[2].text(), "two\n\nlines") << written;
}

// What a comparison learnt about the stored text's start and end stops holding where the page then
// changes: a letter changed in one block, given back, and one changed in a block before or after it.
TEST(BlockEditorMarkdownTest, AChangeWhereTheStoredTextWasMatchedBeforeIsADifference) {
  struct Case {
    size_t first;
    size_t second;
  };
  for (const Case& c : std::vector<Case>{{10, 190}, {190, 10}, {0, 200}, {200, 0}, {120, 121}, {121, 120}}) {
    const blocks::Document read = blocks::Document::parse(long_page());
    const std::string stored = read.markdown();
    ASSERT_EQ(read.blocks.size(), 201u);
    const auto change_letter = [](blocks::Document page, size_t index) {
      std::string text = page.blocks[index].text();
      text.back() = text.back() == 'a' ? 'b' : 'a';
      page.blocks[index].edit(text);
      page.blocks[index].invalidate();
      return page;
    };
    PageMarkdown pieces;
    SharedDocument shared = SharedDocument::share(read, SharedDocument());
    EXPECT_FALSE(pieces.differs(shared, stored));
    blocks::Document page = change_letter(read, c.first);
    shared = SharedDocument::share(page, shared);
    ASSERT_EQ(page.markdown().size(), stored.size());
    EXPECT_TRUE(pieces.differs(shared, stored)) << c.first;
    page = read;
    shared = SharedDocument::share(page, shared);
    EXPECT_FALSE(pieces.differs(shared, stored)) << c.first;
    page = change_letter(read, c.second);
    shared = SharedDocument::share(page, shared);
    ASSERT_EQ(page.markdown().size(), stored.size());
    EXPECT_TRUE(pieces.differs(shared, stored)) << c.first << " then " << c.second;
  }
}

TEST(BlockEditorMarkdownTest, TypingAndUndoingAgreeWithTheWholePage) {
  const std::string stored = long_page();
  EditorHarness h(stored);
  std::mt19937 random(5);
  for (int round = 0; round < 150; ++round) {
    const size_t n = h.block_count();
    const size_t index = round % 10 == 0 ? 0 : round % 10 == 1 ? n - 1 : random() % n;
    switch (random() % 7) {
      case 0:
      case 1:
        h.activate(index, h.block(index).text().size());
        h.type("z");
        break;
      case 2:
        h.activate(index, 0);
        h.key("enter");
        break;
      case 3:
        h.activate(index, 0);
        h.key("backspace");
        break;
      case 4:
        h.activate(index, h.block(index).text().size());
        h.key("backspace");
        break;
      case 5:
        h.key("cmd-z");
        break;
      default:
        h.key("cmd-shift-z");
        break;
    }
    // The stored page, as the window compares with it after every edit; now and then other texts.
    const std::string value = h.value();
    ASSERT_EQ(h.editor().value_differs(stored), value != stored) << "round " << round;
    if (round % 25 == 24) {
      for (const std::string& text : candidates(value, {}))
        ASSERT_EQ(h.editor().value_differs(text), value != text) << "round " << round;
    }
  }
}

// Typing a character and deleting it gives the stored page back: clean again, as the whole page says.
TEST(BlockEditorMarkdownTest, AnEditThatRestoresTheStoredTextIsNoDifference) {
  const std::string stored = long_page();
  for (const size_t index : {size_t{0}, size_t{40}, size_t{0} - 1}) {
    EditorHarness h(stored);
    const size_t at = index == size_t{0} - 1 ? h.block_count() - 1 : index;
    h.activate(at, 2);
    h.type("k");
    EXPECT_TRUE(h.editor().value_differs(stored)) << at;
    h.key("backspace");
    EXPECT_EQ(h.value(), stored) << at;
    EXPECT_FALSE(h.editor().value_differs(stored)) << at;
    // And by undoing instead.
    h.type("k");
    h.key("cmd-z");
    EXPECT_FALSE(h.editor().value_differs(stored)) << at;
  }
}

}  // namespace
