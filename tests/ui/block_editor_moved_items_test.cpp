// An edit that moves a list item to another column moves on every item after it that would otherwise
// nest under it. The editor writes its page piece by piece; it must move the same items, and no
// others, as writing the whole page does, or the saved page reads back with items nested or joined.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using ui_test::EditorHarness;

using Edit = std::function<void(blocks::Document&)>;

blocks::Block item(std::string_view text, size_t column) {
  blocks::Block block = blocks::Block::new_(blocks::Kind::Bullet{}, text);
  block.gap = "\n" + std::string(column, ' ');
  return block;
}

// Block `index` replaced by a fresh item at `column`.
Edit replace_with_item(size_t index, std::string text, size_t column) {
  return [=](blocks::Document& page) { page.blocks[index] = item(text, column); };
}

Edit insert_paragraph(size_t index, std::string text) {
  return [=](blocks::Document& page) {
    page.blocks.insert(page.blocks.begin() + static_cast<std::ptrdiff_t>(index),
                       blocks::Block::new_(blocks::Kind::Paragraph{}, text));
  };
}

Edit retype(size_t index, std::string text) {
  return [=](blocks::Document& page) { page.blocks[index].edit(text); };
}

void edit_page(EditorHarness& h, const Edit& edit) {
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    edit(e.document);
    e.changed(w, c);
  });
}

// The editor's value is the whole page's Markdown, and it reads back as the page's blocks: none
// nested under another item or folded into a raw block.
void expect_written_whole(EditorHarness& h) {
  const std::string value = h.value();
  const blocks::Document& held = h.editor().document;
  ASSERT_EQ(value, held.markdown());
  EXPECT_FALSE(h.editor().value_differs(value));
  const blocks::Document read = blocks::Document::parse(value);
  ASSERT_EQ(read.blocks.size(), held.blocks.size()) << value;
  for (size_t i = 0; i < read.blocks.size(); ++i) {
    EXPECT_EQ(read.blocks[i].kind, held.blocks[i].kind) << i;
    EXPECT_EQ(read.blocks[i].text(), held.blocks[i].text()) << i;
  }
}

// An indented tight list of `count` items, spread over several of the shared page's chunks.
std::string long_list(size_t count) {
  std::string page;
  for (size_t i = 0; i < count; ++i) page += "  * item " + std::to_string(i) + "\n";
  return page;
}

constexpr std::string_view kList = "  * a\n  * b\n  * c\n  * d\n  * e\n";
constexpr std::string_view kBrokenList = "  * a\n  * b\n  * c\n\nend\n\n  * d\n  * e\n";

TEST(BlockEditorMovedItemsTest, EditsThatMoveItemsWriteThePageAsTheWholePageDoes) {
  struct Case {
    std::string name;
    std::string page;
    std::vector<Edit> edits;
    // The value after the last edit, when the case pins it.
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"an item at column 0 moves every item after it",
       std::string(kList),
       {replace_with_item(1, "x", 0)},
       "  * a\n- x\n* c\n* d\n* e\n"},
      {"the move stops at a block that does not nest",
       std::string(kBrokenList),
       {replace_with_item(1, "x", 0)},
       "  * a\n- x\n* c\n\nend\n\n  * d\n  * e\n"},
      {"an item put back at its column ends the move",
       std::string(kList),
       {replace_with_item(1, "x", 0), replace_with_item(1, "y", 2)},
       "  * a\n  - y\n  * c\n  * d\n  * e\n"},
      {"a block that stopped the move becomes an item and the move goes on",
       std::string(kBrokenList),
       {replace_with_item(1, "x", 0), replace_with_item(3, "f", 0)},
       std::nullopt},
      {"typing in an item the move reached keeps the move",
       std::string(kList),
       {replace_with_item(1, "x", 0), retype(3, "dd")},
       std::nullopt},
      {"a move across the chunks of a long page, then typing further down",
       long_list(200),
       {replace_with_item(1, "x", 0), retype(150, "typed")},
       std::nullopt},
      {"a paragraph put in the middle of a long move stops it there",
       long_list(200),
       {replace_with_item(1, "x", 0), insert_paragraph(120, "stop")},
       std::nullopt},
      {"a long move ended at its start puts every item back at its column",
       long_list(200),
       {replace_with_item(1, "x", 0), retype(150, "typed"), replace_with_item(1, "y", 2)},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h(c.page);
    ASSERT_EQ(h.value(), c.page);
    for (size_t step = 0; step < c.edits.size(); ++step) {
      SCOPED_TRACE(step);
      edit_page(h, c.edits[step]);
      expect_written_whole(h);
    }
    if (c.expected) {
      EXPECT_EQ(h.value(), *c.expected);
    }
  }
}

// Enter at the end of an indented item makes an item at that item's column: the items after it stay
// where they were, the written page is the whole page's Markdown, and undoing gives the page back.
TEST(BlockEditorMovedItemsTest, EnterInAnIndentedListKeepsTheItemsAfterTheNewOne) {
  for (const std::string& page : {std::string(kList), long_list(200)}) {
    EditorHarness h(page);
    ASSERT_EQ(h.value(), page);
    h.activate(1, h.block(1).text().size());
    h.key("enter");
    ASSERT_EQ(h.block_count(), blocks::Document::parse(page).blocks.size() + 1);
    expect_written_whole(h);
    h.type("x");
    expect_written_whole(h);
    // The item split is written anew, with the usual marker.
    const size_t second_line = page.find('\n') + 1;
    const size_t second_line_end = page.find('\n', second_line) + 1;
    std::string expected = page.substr(0, second_line_end) + "  - x\n" + page.substr(second_line_end);
    expected[second_line + 2] = '-';
    EXPECT_EQ(h.value(), expected);
    for (int step = 0; step < 3 && h.value() != page; ++step) {
      h.key("cmd-z");
      expect_written_whole(h);
    }
    EXPECT_EQ(h.value(), page);
  }
}

// Random edits on small indented lists and on a long one: after each one the editor's value is the
// whole page's Markdown.
TEST(BlockEditorMovedItemsTest, RandomEditsOnIndentedListsAgreeWithTheWholePage) {
  const std::vector<std::string> pages{
      std::string(kList), std::string(kBrokenList), "- a\n  - b\n  - c\n\n  1. d\n  2. e\n  3. f\n",
      "  - [ ] a\n  - [x] b\n    * c\n    * d\n\npara\n\n  * e\n  * f\n", long_list(150)};
  std::mt19937 random(7);
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 40));
    EditorHarness h(page);
    blocks::Document kept = h.editor().document;
    for (int round = 0; round < 120; ++round) {
      SCOPED_TRACE(round);
      const size_t n = h.block_count();
      const size_t at = random() % n;
      const size_t column = 2 * (random() % 3);
      Edit edit;
      switch (random() % 7) {
        case 0:
        case 1:
          edit = replace_with_item(at, "r" + std::to_string(round), column);
          break;
        case 2:
          edit = [&](blocks::Document& d) {
            d.blocks.insert(d.blocks.begin() + static_cast<std::ptrdiff_t>(at), item("i", column));
          };
          break;
        case 3:
          edit = [&](blocks::Document& d) {
            if (d.blocks.size() > 1) d.remove(at);
          };
          break;
        case 4:
          edit = retype(at, h.block(at).text() + "t");
          break;
        case 5:
          // Back to an earlier page, as undo gives it: the same block values.
          edit = [&](blocks::Document& d) { d = kept; };
          break;
        default:
          edit = [&](blocks::Document& d) { d.split(at, 0, 0); };
          break;
      }
      if (round % 17 == 0) kept = h.editor().document;
      edit_page(h, edit);
      const std::string value = h.value();
      ASSERT_EQ(value, h.editor().document.markdown());
      ASSERT_FALSE(h.editor().value_differs(value));
    }
  }
}

}  // namespace
