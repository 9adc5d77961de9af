// The block tools over a real store: which check wins, what each action writes, and that every block
// the edit does not name keeps its Markdown byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/blocks.h"
#include "src/mcp.h"
#include "tests/core/support/store_fixture.h"

namespace {
using mcp::Json;

class McpBlocks : public testing_support::StoreTest {
 protected:
  store::Note page(const std::string& markdown) {
    auto note = db().create_child("Page", markdown, std::nullopt);
    EXPECT_TRUE(note) << note.error().message;
    return note ? *note : store::Note{};
  }

  Result<Json> edit(const store::Note& note, Json arguments) {
    Json full = Json::object();
    full["id"] = note.id;
    full["expected_revision"] = note.revision;
    for (const auto& [key, value] : arguments.items()) full[key] = value;
    return mcp::call(db(), "edit_note_block", full);
  }

  std::string failure(const store::Note& note, const std::string& arguments) {
    auto result = edit(note, Json::parse(arguments));
    return result ? "(succeeded)" : result.error().message;
  }

  std::string stored(const store::Note& note) { return db().get(note.id)->markdown; }

  // The Markdown of each block as get_note_blocks shows it.
  std::vector<std::string> markdowns(const store::Note& note) {
    Json args = Json::object();
    args["id"] = note.id;
    auto view = mcp::call(db(), "get_note_blocks", args);
    EXPECT_TRUE(view) << view.error().message;
    std::vector<std::string> out;
    if (view)
      for (const Json& block : (*view)["blocks"]) out.push_back(block["markdown"].get<std::string>());
    return out;
  }
};

TEST_F(McpBlocks, ViewShowsKindsTextAndMarkdown) {
  const store::Note note =
      page("# Title\n\n3. a\n4. *b*\n\n- [x] done\n\n```py\nx\n```\n\n---\n\n> q\n\n|a|\n|-|\n");
  Json args = Json::object();
  args["id"] = note.id;
  const Json view = *mcp::call(db(), "get_note_blocks", args);
  EXPECT_EQ(view["id"], note.id);
  EXPECT_EQ(view["revision"], 1);
  std::vector<std::string> kinds;
  for (const Json& block : view["blocks"]) kinds.push_back(block["kind"].dump());
  EXPECT_EQ(kinds, (std::vector<std::string>{
                       R"({"type":"heading","level":1})", R"({"type":"numbered","number":3})",
                       R"({"type":"numbered","number":4})", R"({"type":"task","checked":true})",
                       R"({"type":"code","language":"py"})", R"({"type":"divider"})", R"({"type":"quote"})",
                       R"({"type":"source"})"}));
  EXPECT_EQ(view["blocks"][2].dump(),
            R"({"index":2,"kind":{"type":"numbered","number":4},"text":"b","markdown":"4. *b*"})");

  const Json empty = [&] {
    Json a = Json::object();
    a["id"] = page("").id;
    return *mcp::call(db(), "get_note_blocks", a);
  }();
  EXPECT_EQ(empty["blocks"].dump(), R"([{"index":0,"kind":{"type":"paragraph"},"text":"","markdown":""}])");
  Json missing = Json::object();
  missing["id"] = "nope";
  EXPECT_EQ(mcp::call(db(), "get_note_blocks", missing).error().message, "Note not found");
}

struct Precedence {
  std::string arguments;
  std::string expected;
};

// A page of two blocks (n = 2): each row is one call; the message shows which check comes first.
TEST_F(McpBlocks, ActionByIndexWithErrorPrecedence) {
  const store::Note note = page("a\n\nb\n");
  const std::vector<Precedence> cases = {
      // The index against n, before the action is recognised.
      {R"({"index":3,"action":"insert","markdown":"x"})", "Block index out of range"},
      {R"({"index":3,"action":"bogus"})", "Block index out of range"},
      {R"({"index":2,"action":"bogus"})", "Block index out of range"},
      {R"({"index":2,"action":"update","markdown":"x"})", "Block index out of range"},
      {R"({"index":2,"action":"delete"})", "Block index out of range"},
      {R"({"index":2,"action":"move","target_index":0})", "Block index out of range"},
      {R"({"index":1,"action":"bogus"})", "Unknown block action"},
      // Index and action are read before the range check.
      {R"({"index":-1,"action":"insert"})", "index must be a non-negative integer"},
      {R"({"index":1.5,"action":"insert"})", "index must be a non-negative integer"},
      {R"({"index":"2","action":"insert"})", "index must be a non-negative integer"},
      {R"({"index":9})", "Missing string argument: action"},
      // Per action.
      {R"({"index":2,"action":"insert","target_index":0,"markdown":"x"})",
       "target_index is only valid for move"},
      {R"({"index":0,"action":"update","target_index":null})", "target_index is only valid for move"},
      {R"({"index":0,"action":"update"})", "Missing string argument: markdown"},
      {R"({"index":0,"action":"insert","markdown":"x\n\ny"})", "markdown must represent exactly one block"},
      {R"({"index":0,"action":"delete","markdown":null})", "delete does not accept markdown or target_index"},
      {R"({"index":0,"action":"delete","target_index":1})",
       "delete does not accept markdown or target_index"},
      {R"({"index":0,"action":"move","markdown":"x","target_index":1})", "move does not accept markdown"},
      {R"({"index":0,"action":"move"})", "target_index must be a non-negative integer"},
      {R"({"index":0,"action":"move","target_index":2})", "target_index out of range"},
  };
  for (const Precedence& row : cases) EXPECT_EQ(failure(note, row.arguments), row.expected) << row.arguments;
  EXPECT_EQ(stored(note), "a\n\nb\n");
  EXPECT_EQ(revision_of(note.id), 1);
}

TEST_F(McpBlocks, RevisionIsCheckedBeforeLaterArgumentsAndAgainByTheStore) {
  store::Note note = page("a\n");
  ASSERT_TRUE(db().update(note.id, "Page", "a\n\nb\n", 1));
  // One below the stored revision: the tool's own message, before index and action are read.
  EXPECT_EQ(failure(note, R"({"index":"x"})"), "Note changed externally (revision conflict)");
  note.revision = 0;
  EXPECT_EQ(failure(note, R"({"index":0})"), "expected_revision must be a positive integer");
  Json missing = Json::object();
  missing["id"] = "nope";
  EXPECT_EQ(mcp::call(db(), "edit_note_block", missing).error().message, "Note not found");
}

struct ActionCase {
  std::string name;
  std::string page;
  std::string arguments;
  std::string expected;  // the stored Markdown after the edit
};

TEST_F(McpBlocks, EachActionWritesThePageWithUntouchedBytesKept) {
  const std::vector<ActionCase> cases = {
      {"insert at 0", "a  \n\n\n*b*\n", R"({"index":0,"action":"insert","markdown":"# New\n"})",
       "# New\n\na  \n\n\n*b*\n"},
      {"insert at n", "a\n\n\n*b*\n", R"({"index":2,"action":"insert","markdown":"- x"})",
       "a\n\n\n*b*\n\n- x\n"},
      {"update only to empty", "a\n", R"({"index":0,"action":"update","markdown":""})", "\n"},
      {"update keeps gap", "a\n\n\n\nb\n", R"({"index":1,"action":"update","markdown":"**B**"})",
       "a\n\n\n\n**B**\n"},
      {"update in tight list", "- a\n- b\n- c\n", R"({"index":1,"action":"update","markdown":"* [ ] t"})",
       "- a\n* [ ] t\n- c\n"},
      {"delete middle", "a\n\n\nb\n\nc\n", R"({"index":1,"action":"delete"})", "a\n\n\nc\n"},
      {"delete only", "only\n", R"({"index":0,"action":"delete"})", "\n"},
      {"move 0 to n-1", "a\n\nb\n\nc\n", R"({"index":0,"action":"move","target_index":2})", "b\n\nc\n\na\n"},
      {"move to 0", "\na\n\nb\n\nc\n", R"({"index":2,"action":"move","target_index":0})", "c\n\na\n\nb\n"},
      {"move onto itself", "a\n\n\nb\n", R"({"index":1,"action":"move","target_index":1})", "a\n\n\nb\n"},
      {"insert into empty page", "", R"({"index":0,"action":"insert","markdown":"first"})", "first\n\n"},
      {"insert after empty block", "", R"({"index":1,"action":"insert","markdown":"second"})", "\n\nsecond"},
      {"insert empty block", "A", R"({"index":1,"action":"insert","markdown":""})", "A\n\n"},
      {"update to empty", "A\n\nB", R"({"index":1,"action":"update","markdown":""})", "A\n\n"},
      {"update as itself", "0\n* i", R"({"index":1,"action":"update","markdown":"* i"})", "0\n* i"},
      {"move keeps follower gap", "a\n\nb\n\n\nc\n\nd", R"({"index":1,"action":"move","target_index":3})",
       "a\n\n\nc\n\nd\n\nb"},
  };
  for (const ActionCase& row : cases) {
    const store::Note note = page(row.page);
    auto result = edit(note, Json::parse(row.arguments));
    ASSERT_TRUE(result) << row.name << ": " << result.error().message;
    EXPECT_EQ(stored(note), row.expected) << row.name;
    EXPECT_EQ((*result)["revision"], 2) << row.name;
  }
}

// The fragment alone reads as one block, but in the page it would swallow or join its neighbours.
TEST_F(McpBlocks, OneBlockIsCheckedInThePage) {
  const store::Note note = page("a\n\nb\n\nc\n");
  EXPECT_EQ(failure(note, R"({"index":1,"action":"update","markdown":"```\nopen fence"})"),
            "markdown must represent exactly one block");
  EXPECT_EQ(failure(note, R"({"index":1,"action":"insert","markdown":"<!-- open comment"})"),
            "markdown must represent exactly one block");
  EXPECT_EQ(stored(note), "a\n\nb\n\nc\n");

  // A numbered item that does not start at 1 cannot interrupt a paragraph: the gap rule gives it a
  // blank line instead of the one line feed it took over.
  const store::Note list = page("p\n- a\n");
  ASSERT_TRUE(edit(list, Json::parse(R"({"index":1,"action":"update","markdown":"2. x"})")));
  EXPECT_EQ(stored(list), "p\n\n2. x\n");
  EXPECT_EQ(markdowns(list), (std::vector<std::string>{"p", "2. x"}));
}

// Moving an item out of a list: the follower takes the moved block's gap, so "2. b" does not become a
// continuation line of the paragraph.
TEST_F(McpBlocks, MoveLeavesNoGlueBehind) {
  const store::Note note = page("P\n\n1. a\n2. b\n");
  ASSERT_TRUE(edit(note, Json::parse(R"({"index":1,"action":"move","target_index":2})")));
  EXPECT_EQ(stored(note), "P\n\n2. b\n\n1. a\n");
  EXPECT_EQ(markdowns(note), (std::vector<std::string>{"P", "2. b", "1. a"}));
}

// A move that would nest the block behind its new place in it is refused, and the page stays as it was:
// written, the fence would open inside the item and the heading after it would read as code.
TEST_F(McpBlocks, MoveThatWouldJoinBlocksIsRefused) {
  const std::string markdown = "# H\n\n  ```py\nx\n```\n\n- a\n\n## End";
  const store::Note note = page(markdown);
  const std::vector<std::string> before = markdowns(note);
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(failure(note, R"({"index":2,"action":"move","target_index":1})"),
            "move would join or split the blocks around it; use update_note instead");
  EXPECT_EQ(stored(note), markdown);
  EXPECT_EQ(db().get(note.id)->revision, 1);
  EXPECT_EQ(markdowns(note), before);
  // Moves that keep every block apart still go through on the same page.
  ASSERT_TRUE(edit(note, Json::parse(R"({"index":3,"action":"move","target_index":0})")));
  EXPECT_EQ(markdowns(note), (std::vector<std::string>{"## End", "# H", before[1], "- a"}));
}

// A deletion that would nest the block after it in the item before it, or run two code blocks into one,
// is refused and leaves the page; a deletion that keeps the blocks apart goes through on the same page.
TEST_F(McpBlocks, DeleteThatWouldJoinBlocksIsRefused) {
  for (const std::string markdown : {"- a\n\n## H\n\n    code\n", "    one\n\n# H\n\n    two"}) {
    SCOPED_TRACE(markdown);
    const store::Note note = page(markdown);
    const std::vector<std::string> before = markdowns(note);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(failure(note, R"({"index":1,"action":"delete"})"),
              "delete would join or split the blocks around it; use update_note instead");
    EXPECT_EQ(stored(note), markdown);
    EXPECT_EQ(db().get(note.id)->revision, 1);
    ASSERT_TRUE(edit(note, Json::parse(R"({"index":0,"action":"delete"})")));
    EXPECT_EQ(markdowns(note), (std::vector<std::string>{before[1], before[2]}));
  }
}

// --- Property over generated pages

const std::vector<std::string> kPieces = {
    "para *one*",        "## Head", "- bullet",         "- [ ] task",    "1. first",
    "7. seventh",        "> quote", "```js\ncode\n```", "---",           "|t|\n|-|",
    "plain `code` text", "* star",  "<u>under</u>",     "![img](x.png)", "2) paren"};
const std::vector<std::string> kGaps = {"\n", "\n\n", "\n\n\n", "\n  \n"};

std::string generate(std::mt19937& random, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += kGaps[random() % kGaps.size()];
    out += kPieces[random() % kPieces.size()];
  }
  if (random() % 2) out += "\n";
  return out;
}

struct View {
  std::vector<std::string> markdown;
  std::vector<std::string> text;
  std::vector<std::string> type;
};

View view_of(const Json& result) {
  View view;
  for (const Json& block : result["blocks"]) {
    view.markdown.push_back(block["markdown"]);
    view.text.push_back(block["text"]);
    view.type.push_back(block["kind"]["type"]);
  }
  return view;
}

// After any accepted edit the view shows exactly the intended change: the other blocks in their order
// with byte-identical Markdown, text and type (a numbered item's number follows its list), and the
// edited block as the agent's Markdown reads.
TEST_F(McpBlocks, AcceptedEditsChangeOnlyTheNamedBlock) {
  std::mt19937 random(20261215);
  const std::vector<std::string> actions = {"insert", "update", "delete", "move"};
  int accepted = 0;
  for (int round = 0; round < 250; ++round) {
    const store::Note note = page(generate(random, 1 + random() % 6));
    Json args = Json::object();
    args["id"] = note.id;
    const View before = view_of(*mcp::call(db(), "get_note_blocks", args));
    const size_t n = before.markdown.size();
    const std::string action = actions[random() % actions.size()];
    const size_t index = action == "insert" ? random() % (n + 1) : random() % n;
    Json edit_args = Json::object();
    edit_args["index"] = index;
    edit_args["action"] = action;
    std::string fragment;
    size_t target = 0;
    if (action == "insert" || action == "update") {
      fragment = kPieces[random() % kPieces.size()];
      edit_args["markdown"] = fragment;
    }
    if (action == "move") {
      target = random() % n;
      edit_args["target_index"] = target;
    }
    auto result = edit(note, edit_args);
    if (!result) {
      EXPECT_EQ(result.error().message, "markdown must represent exactly one block");
      EXPECT_EQ(stored(note), note.markdown);
      continue;
    }
    ++accepted;
    const View after = view_of(*result);
    View expected = before;
    const auto at = [](size_t i) { return static_cast<ptrdiff_t>(i); };
    View single;
    if (!fragment.empty()) {
      store::Note alone;
      alone.markdown = fragment;
      single = view_of(mcp::blocks(alone));
    }
    if (action == "insert") {
      expected.markdown.insert(expected.markdown.begin() + at(index), single.markdown[0]);
      expected.text.insert(expected.text.begin() + at(index), single.text[0]);
      expected.type.insert(expected.type.begin() + at(index), single.type[0]);
    } else if (action == "update") {
      expected.markdown[index] = single.markdown[0];
      expected.text[index] = single.text[0];
      expected.type[index] = single.type[0];
    } else if (action == "delete") {
      expected.markdown.erase(expected.markdown.begin() + at(index));
      expected.text.erase(expected.text.begin() + at(index));
      expected.type.erase(expected.type.begin() + at(index));
      // A page left blank reads as one paragraph holding the blank text.
      if (expected.markdown.empty()) expected = View{{stored(note)}, {stored(note)}, {"paragraph"}};
    } else {
      const auto rotate = [&](std::vector<std::string>& list) {
        std::string moved = list[index];
        list.erase(list.begin() + at(index));
        list.insert(list.begin() + at(target), moved);
      };
      rotate(expected.markdown);
      rotate(expected.text);
      rotate(expected.type);
    }
    const std::string context = note.markdown + " | " + edit_args.dump() + " -> " + stored(note);
    EXPECT_EQ(after.markdown, expected.markdown) << context;
    EXPECT_EQ(after.text, expected.text) << context;
    EXPECT_EQ(after.type, expected.type) << context;
    EXPECT_EQ((*result)["revision"], 2);
  }
  EXPECT_GT(accepted, 180);
}

}  // namespace
