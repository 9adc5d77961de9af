// The page edits of the block tools: the exact page each edit writes. The gaps an edit gives stay as
// they are wherever the page reads back as the edited blocks; only where they would join or split
// blocks is a separating gap written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/blocks.h"
#include "src/page_edit.h"

namespace {

using blocks::Document;

enum class Action { Update, Insert, Delete, Move };

struct Case {
  const char* name;
  std::string page;
  Action action;
  size_t index;
  std::string argument;  // the Markdown of an update or insert, the target of a move
  std::string expected;  // the written page, or the refusal's message
};

std::string run(const Case& c) {
  const Document doc = Document::parse(c.page);
  const auto block = [&] { return Document::parse(c.argument).blocks.front(); };
  switch (c.action) {
    case Action::Update: {
      auto page = page_edit::update(doc, c.index, block());
      return page ? *page : page.error().message;
    }
    case Action::Insert: {
      auto page = page_edit::insert(doc, c.index, block());
      return page ? *page : page.error().message;
    }
    case Action::Delete: {
      auto page = page_edit::remove(doc, c.index);
      return page ? *page : page.error().message;
    }
    case Action::Move: {
      auto page = page_edit::move(doc, c.index, std::stoul(c.argument));
      return page ? *page : page.error().message;
    }
  }
  return {};
}

TEST(PageEdit, WritesTheGivenGapsWhereverThePageReadsBack) {
  const std::string refused(page_edit::kOneBlockMessage);
  const std::string move_refused(page_edit::kMoveJoinsMessage);
  const std::string delete_refused(page_edit::kDeleteJoinsMessage);
  const std::vector<Case> cases = {
      // An update with the block's own Markdown leaves the page as it was.
      {"own bullet after paragraph", "0\n* i", Action::Update, 1, "* i", "0\n* i"},
      {"own paragraph before list", "0\n* i", Action::Update, 0, "0", "0\n* i"},
      {"own heading before list", "# T\n- a\n- b\n", Action::Update, 0, "# T", "# T\n- a\n- b\n"},
      {"own item of tight list", "- a\n- b\n- c", Action::Update, 1, "- b", "- a\n- b\n- c"},
      {"own setext heading", "A\n===\nb\n\nc\n", Action::Update, 0, "A\n===", "A\n===\nb\n\nc\n"},
      {"own closed heading", "## A ##\n\nb", Action::Update, 0, "## A ##", "## A ##\n\nb"},
      {"own comment", "<!-- x -->\nb", Action::Update, 0, "<!-- x -->", "<!-- x -->\nb"},
      {"heading with line after it", "A\n===\nb\n\nc\n", Action::Update, 0, "# New", "# New\nb\n\nc\n"},
      // Where the gap would join the blocks, a blank line separates them.
      {"item that cannot interrupt", "p\n- a\n", Action::Update, 1, "2. x", "p\n\n2. x\n"},
      {"paragraph after paragraph", "- a\n- b", Action::Update, 1, "b", "- a\n\nb"},
      {"divider under paragraph", "a\n- b", Action::Update, 1, "***", "a\n***"},
      {"dashes under paragraph", "a\n- b", Action::Update, 1, "---", "a\n\n---"},
      {"open fence", "a\n\nb\n\nc\n", Action::Update, 1, "```\nx", refused},
      // Empty pages and empty blocks.
      {"insert first into empty page", "", Action::Insert, 0, "first", "first\n\n"},
      {"insert after the empty block", "", Action::Insert, 1, "second", "\n\nsecond"},
      {"insert empty block", "A", Action::Insert, 1, "", "A\n\n"},
      {"update to empty", "A\n\nB", Action::Update, 1, "", "A\n\n"},
      {"insert into tight list", "- a\n- c", Action::Insert, 1, "- b", "- a\n\n- b\n- c"},
      {"insert paragraph into list", "- a\n- c", Action::Insert, 1, "x", "- a\n\nx\n- c"},
      {"insert at start", "\n\na\n", Action::Insert, 0, "# h", "# h\n\na\n"},
      // The follower takes over a deleted block's gap when that keeps the blocks apart.
      {"delete keeps one line feed", "0\n* i\n* j", Action::Delete, 1, "", "0\n* j"},
      {"delete keeps wide gap", "a\n\n\n\nb\n\nc", Action::Delete, 1, "", "a\n\n\n\nc"},
      {"delete would glue paragraph", "- a\n- b\n\npara", Action::Delete, 1, "", "- a\n\npara"},
      {"delete closed comment", "<!--\nmulti\n-->\n\nImportant", Action::Delete, 0, "", "Important"},
      {"delete setext heading", "A\n===\nb\n\nc\n", Action::Delete, 0, "", "b\n\nc\n"},
      // A moved block's follower keeps its own gap.
      {"move keeps follower gap", "a\n\nb\n\n\nc\n\nd", Action::Move, 1, "3", "a\n\n\nc\n\nd\n\nb"},
      {"move out of tight list", "- a\n- b\n- c\n\np", Action::Move, 0, "3", "- b\n- c\n\np\n\n- a"},
      {"move would glue item", "P\n\n1. a\n2. b\n", Action::Move, 1, "2", "P\n\n2. b\n\n1. a\n"},
      {"move to start", "\na\n\nb\n\nc\n", Action::Move, 2, "0", "c\n\na\n\nb\n"},
      {"move onto itself", "a\n\n\nb\n", Action::Move, 1, "1", "a\n\n\nb\n"},
      // Indented items keep their column, so that the items nested around them stay where they were.
      {"update indented item", "  * a\n  * b\n    - c\n", Action::Update, 0, "- x",
       "  - x\n  * b\n    - c\n"},
      {"paragraph for indented item", "p\n\n * a\n * b\n", Action::Update, 1, "x", "p\n\nx\n * b\n"},
      {"delete between indented lists", "# A\n\n  * a\n\n# B\n\n  * b\n    - c\n  * d\n", Action::Delete, 2,
       "", "# A\n\n  * a\n\n  * b\n    - c\n  * d\n"},
      {"delete before indented list", "# A\n\n  * b\n    - c\n  * d\n", Action::Delete, 0, "",
       "  * b\n    - c\n  * d\n"},
      {"insert before indented list", "  * b\n    - c\n  * d\n", Action::Insert, 0, "# A",
       "# A\n\n  * b\n    - c\n  * d\n"},
      {"move first before indented list", "# A\n\n  * b\n    - c\n  * d\n", Action::Move, 0, "2",
       "  * b\n    - c\n  * d\n\n# A\n"},
      // Where no gap keeps them apart, a move is refused: an indented block would nest in the item
      // moved before it, becoming its paragraph or opening a fence that swallows the rest of the page.
      {"move item before indented code", "    code\n5) five\n\n", Action::Move, 1, "0", move_refused},
      {"move item before indented fence", "# H\n\n  ```py\nx\n```\n\n- a", Action::Move, 2, "1",
       move_refused},
      // So is a deletion that leaves such neighbours: the code after the heading would become a
      // paragraph of the item, or run on into the code before the heading.
      {"delete heading between item and indented code", "- a\n\n## H\n\n    code\n", Action::Delete, 1, "",
       delete_refused},
      {"delete heading between indented code blocks", "    one\n# H\n    two\n", Action::Delete, 1, "",
       delete_refused},
      {"delete heading before indented fence", "- a\n\n# H\n\n  ```py\nx\n```\n", Action::Delete, 1, "",
       delete_refused},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

}  // namespace
