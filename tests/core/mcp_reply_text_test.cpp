// The server's reply text, written straight from the answer, against the reply tree the same message
// dispatches to: byte for byte, key order included, for every reply shape, also when one buffer is
// reused from line to line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/mcp.h"
#include "tests/core/support/store_fixture.h"

namespace {
using mcp::Json;

class McpReplyText : public testing_support::StoreTest {};

std::string call_line(const Json& id, const std::string& tool, const Json& arguments) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}};
  message["params"] = {{"name", tool}, {"arguments", arguments}};
  return message.dump();
}

TEST_F(McpReplyText, EveryShapeIsWrittenAsItsTreeWouldBe) {
  // Every block kind, escapes, a page that is not valid UTF-8 and an empty page.
  auto rich =
      db().create("Rich",
                  "# Título \"1\"\n\n3. a\n4. *b*\n\n- [x] done\n- [ ] open\n\n- item\n\n```py\nx\t= 1\n```"
                  "\n\n---\n\n> q\\\n\n|a|\n|-|\n\n<div>raw</div>\n");
  ASSERT_TRUE(rich) << rich.error().message;
  auto broken = db().create("Broken", "caf\xc3 \xff\n\n- \x80 item\n");
  ASSERT_TRUE(broken) << broken.error().message;
  auto empty = db().create("Empty", "");
  ASSERT_TRUE(empty) << empty.error().message;
  auto child = db().create_child("Filha \"1\"", "sub\tpágina\n", rich->id);
  ASSERT_TRUE(child) << child.error().message;

  const std::vector<std::string> lines = {
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
      R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})",
      R"({"jsonrpc":"2.0","id":null,"method":"tools/list"})",
      R"({"jsonrpc":"2.0","id":{"nested":[1]},"method":"ping"})",
      R"({"jsonrpc":"2.0","id":3,"method":"nope"})",
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"missing_tool"}})",
      call_line(5, "get_note", {{"id", rich->id}}),
      call_line(6, "get_note", {{"id", "no such page"}}),
      call_line(6, "get_note", {{"id", broken->id}}),
      call_line(6, "get_note", {{"id", child->id}}),
      call_line(7, "get_note_blocks", {{"id", rich->id}}),
      call_line(8, "get_note_blocks", {{"id", broken->id}}),
      call_line(9, "get_note_blocks", {{"id", empty->id}}),
      call_line(10, "get_note_blocks", {{"id", rich->id}, {"extra", 1}}),
      call_line(11, "list_notes", Json::object()),
      call_line(12, "edit_note_block",
                {{"id", rich->id},
                 {"action", "move"},
                 {"index", 0},
                 {"target_index", 2},
                 {"expected_revision", 1}}),
  };

  // One server writes every reply into one buffer; each message is dispatched on a store of its own
  // moment, so the edit is dispatched only after its reply was written.
  mcp::Server server(db());
  std::string buffer;
  for (const std::string& line : lines) {
    const Json message = Json::parse(line);
    const bool edits = line.find("edit_note_block") != std::string::npos;
    std::string expected;
    if (!edits) expected = mcp::compact(*mcp::dispatch(db(), message));
    const size_t start = buffer.size();
    auto written = server.respond(line, buffer);
    ASSERT_TRUE(written && *written) << line;
    const std::string reply = buffer.substr(start);
    if (edits) {
      // The edit's reply shows the page it saved, as reading its blocks now does.
      const Json saved = Json::parse(reply)["result"]["structuredContent"];
      expected = mcp::compact(
          *mcp::dispatch(db(), Json::parse(call_line(12, "get_note_blocks", {{"id", rich->id}}))));
      EXPECT_EQ(saved["revision"], 2);
    }
    EXPECT_EQ(reply, expected) << line;
    buffer += '\n';
  }
}

TEST_F(McpReplyText, ToolTextIsTheCompactFormOfItsStructuredContent) {
  auto note = db().create("Página", "# T\n\nlinha \"um\"\\\n\n- x\n");
  ASSERT_TRUE(note) << note.error().message;
  mcp::Server server(db());
  for (const std::string tool : {"get_note", "get_note_blocks", "get_sidebar_tree"}) {
    const Json arguments = tool == "get_sidebar_tree" ? Json::object() : Json{{"id", note->id}};
    auto reply = server.handle_line(call_line(1, tool, arguments));
    ASSERT_TRUE(reply && *reply) << tool;
    const Json result = Json::parse(**reply)["result"];
    EXPECT_EQ(result["content"][0]["text"].get<std::string>(), mcp::compact(result["structuredContent"]))
        << tool;
    EXPECT_EQ(result["isError"], false);
  }
}

}  // namespace
