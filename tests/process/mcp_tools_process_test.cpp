// Tool results as the real binary writes them: exact reply lines, numbers included, and changes that a
// later process reads back from the same database.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace {
using testing_support::ProcessOptions;
using testing_support::run_process;
using testing_support::TempDir;
using testing_support::velmora_executable;

std::string call(int id, const std::string& name, const std::string& arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
         name + R"(","arguments":)" + arguments + "}}\n";
}

// The success reply of a tool whose value is `value` (compact JSON text without quotes in it to escape
// beyond those of its keys and strings).
std::string success(int id, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"result":{"content":[{"type":"text","text":")" + escaped + R"("}],"structuredContent":)" +
         value + R"(,"isError":false}})" + "\n";
}

std::string failure(int id, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"result":{"content":[{"type":"text","text":")" + message + R"("}],"isError":true}})" + "\n";
}

TEST(McpToolsProcess, PreferenceNumbersOnTheWireAndAcrossProcesses) {
  TempDir dir;
  const ProcessOptions first{.env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}},
                             .input = call(1, "update_preferences", R"({"opacity":94,"font_size":25.1})") +
                                      call(2, "update_preferences", R"({"opacity":24})") +
                                      call(3, "list_cover_presets", R"({"x":1})")};
  const auto written = run_process({velmora_executable(), "mcp"}, first);
  const std::string prefs =
      R"({"opacity":94.0,"content_width":100.0,"font_size":25.100000381469727,"sidebar_width":206.0,)"
      R"("sidebar":true,"always_on_top":true,"theme":"dark","content_font":"sans"})";
  EXPECT_EQ(written.out, success(1, prefs) + failure(2, "opacity must be a number between 25 and 100") +
                             failure(3, "Unknown argument: x"));
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");

  ProcessOptions second = first;
  second.input = call(4, "get_preferences", "{}");
  EXPECT_EQ(run_process({velmora_executable(), "mcp"}, second).out, success(4, prefs));
}

// A number beyond a double's range reaches the tools as a number, and each refuses it with its own
// message rather than the whole line being answered as not JSON.
TEST(McpToolsProcess, NumbersBeyondADoubleAreRefusedByTheTools) {
  TempDir dir;
  const ProcessOptions options{
      .env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}},
      .input = call(1, "update_note", R"({"id":"a","title":"t","markdown":"","expected_revision":1e400})") +
               call(2, "update_preferences", R"({"opacity":1e400})") +
               call(3, "update_preferences", R"({"font_size":-1e400})") +
               call(4, "search_page_icons", R"({"kind":"icon","offset":)" + std::string(400, '1') + "}") +
               call(5, "reorder_sidebar", R"({"kind":"notes","ids":[1e400]})") +
               call(6, "get_note", R"({"id":"a","id":1E999})")};
  const auto result = run_process({velmora_executable(), "mcp"}, options);
  EXPECT_EQ(result.out, failure(1, "expected_revision must be a positive integer") +
                            failure(2, "opacity must be a number between 25 and 100") +
                            failure(3, "font_size must be a number between 14 and 40") +
                            failure(4, "offset must be a non-negative integer") +
                            failure(5, "ids must contain strings") +
                            failure(6, "Missing string argument: id"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// A block move or deletion that would nest a block in the item that comes before it is refused on the
// wire, and a later process reads the page as it was.
TEST(McpToolsProcess, RefusedBlockEditLeavesThePage) {
  struct Case {
    const char* name;
    std::string markdown;  // as a JSON string's text
    std::string edit;      // the edit's arguments after the id and revision
    std::string message;
  };
  const Case cases[] = {
      {"move", R"(# H\n\n  ```py\nx\n```\n\n- a)", R"("index":2,"action":"move","target_index":1)",
       "move would join or split the blocks around it; use update_note instead"},
      {"delete", R"(- a\n\n## H\n\n    code\n)", R"("index":1,"action":"delete")",
       "delete would join or split the blocks around it; use update_note instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProcessOptions options{
        .env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}},
        .input = call(1, "create_note", R"({"title":"P","markdown":")" + c.markdown + R"("})")};
    const auto created = run_process({velmora_executable(), "mcp"}, options);
    const std::string key = R"("structuredContent":{"id":")";
    const size_t at = created.out.find(key);
    ASSERT_NE(at, std::string::npos) << created.out;
    const std::string id = created.out.substr(at + key.size(), 36);

    options.input =
        call(2, "edit_note_block", R"({"id":")" + id + R"(","expected_revision":1,)" + c.edit + "}");
    EXPECT_EQ(run_process({velmora_executable(), "mcp"}, options).out, failure(2, c.message));

    options.input = call(3, "get_note", R"({"id":")" + id + R"("})");
    const std::string read = run_process({velmora_executable(), "mcp"}, options).out;
    EXPECT_NE(read.find(R"("markdown":")" + c.markdown + R"(","parent_id":null,"revision":1,)"),
              std::string::npos)
        << read;
  }
}

}  // namespace
