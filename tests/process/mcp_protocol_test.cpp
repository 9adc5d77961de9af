// The agent server over real pipes: raw JSON-RPC lines in, exact reply lines out, and the session lock
// file that the handshake creates and the end of input removes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/process.h"
#include "tests/common/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using testing_support::ProcessOptions;
using testing_support::run_process;
using testing_support::TempDir;
using testing_support::velmora_executable;

// Compared byte for byte as part of the initialize reply. It is pasted into JSON without escaping,
// which works because it holds no quote, backslash or line break; text with one of these would
// need escaping in initialized_reply.
constexpr const char* kInstructions =
    "Velmora: minimal native Markdown notes with unlimited nested pages, root-only sidebar groups, manual "
    "sibling ordering, rich blocks, emoji/Iconoir/uploaded icons, image/color/gradient covers and appearance "
    "preferences. get_sidebar_tree reads the complete ordered hierarchy; create_note with parent_id makes a "
    "child or group_id makes a grouped root. move_note and move_note_to_group preserve descendants. "
    "reorder_sidebar requires every sibling ID exactly once. Read notes/blocks before modifying and use "
    "expected_revision to preserve concurrent edits. Presentation changes do not change content revisions. "
    "Catalog tools return exact supported icon and cover values; local images are copied into managed "
    "storage. update_preferences applies theme, content font/width/size, opacity, pinning and sidebar "
    "controls. select_note selects the page; show_panel reveals the app. All changes share the desktop "
    "SQLite database and sync while the app runs.";

// Both arguments are raw JSON text, so a string id brings its own quotes, as in
// initialize("\"x\"", ""). Empty params leave the key out altogether, which is a different input
// from "{}".
std::string initialize(const std::string& id, const std::string& params) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"initialize")" +
         (params.empty() ? "" : R"(,"params":)" + params) + "}\n";
}

// The version is the one the server settles on, not always the one asked for: the table expects
// 2025-03-26 and 2024-11-05 to come back unchanged, while 2026-01-01, a number or no version at
// all gives 2025-11-25. Key order matters, because replies are compared as text and not as parsed
// JSON.
std::string initialized_reply(const std::string& id, const std::string& version) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"protocolVersion":")" + version +
         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"velmora","title":"Velmora","version":"0.2.0"},)" +
         R"("instructions":")" + kInstructions + "\"}}\n";
}

// The id is pasted in unchecked, which lets the table send spellings such as 1E2, null, a whole
// object or a malformed number like 1.e400. In many cases a ping follows the line under test, to
// show whether the server is still reading.
std::string ping(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id +
         R"(,"method":"ping"})"
         "\n";
}
// The id must be spelled as the server echoes it, not as an equal value: ping("1.50") is answered
// by pong("1.50"), but a number inside an object id is rewritten, so {"a":2.50} comes back as
// {"a":2.5}, and -2e999 there becomes null.
std::string pong(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id +
         R"(,"result":{}})"
         "\n";
}

// Takes the whole params value as raw JSON, so a case can send an array, a numeric tool name or no
// arguments, none of which a helper with separate name and arguments could express.
std::string call(const std::string& id, const std::string& params) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}\n";
}

// A protocol error, carried in "error" instead of "result". A tools/call is answered this way when
// the tool name is not a string or names no tool (-32602). The message is not escaped, so it must
// not contain quotes or backslashes.
std::string failure(const std::string& id, int code, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
         R"(,"message":")" + message + "\"}}\n";
}

// A failure inside a known tool is a normal result with isError set, not a JSON-RPC error. The
// table fixes the order of the checks: arguments must be an object, then unknown names are
// refused, then types. So {"extra":1,"id":5} for get_note reports extra although id has the wrong
// type too.
std::string tool_failure(const std::string& id, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"content":[{"type":"text","text":")" + message +
         R"("}],"isError":true}})"
         "\n";
}

// Has no id, so it gets no reply. Sent after an answered initialize it starts the session and
// creates the sessions folder; sent before one it has no effect, and a later initialize does not
// make up for it.
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                                 "\n";
// The id is null because a line that did not parse has no id to echo. Such a line does not end the
// server: the cases that send another line after it expect that one to be answered.
const std::string kParseError = failure("null", -32700, "Parse error");
// For messages that are valid JSON but carry no id that could be echoed, such as [1] or 5. When
// the id can be read the same error keeps it, as in failure("7", -32600, ...).
const std::string kInvalid = failure("null", -32600, "Invalid JSON-RPC request");

// Opening brackets followed by as many closing ones: nested(3) is [[[]]]. The table accepts a
// depth of 100 and refuses 100000, so the server's limit may lie anywhere between without failing
// these tests.
std::string nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The keys are distinct, so the member count is not reduced by repeated ones: a count of 2 gives
// {"k0":0,"k1":0} and 0 gives {}. Objects of 600 and 10,000 members must be accepted and one of
// 100,000 refused.
std::string object_with_members(size_t count) {
  std::string text = "{";
  for (size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// What the session folder looks like once the server has ended.
enum class Sessions { Absent, Empty };

// The name becomes part of the test's name, so it must be unique in the table and use letters,
// digits and underscores. The sessions default suits cases that never complete a handshake; a case
// that does must say Empty.
struct ProtocolCase {
  const char* name;
  std::string input;
  std::string out;
  Sessions sessions = Sessions::Absent;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes, which says nothing about which case failed.
void PrintTo(const ProtocolCase& c, std::ostream* os) {
  *os << c.name;
}

// Built from the database's file name plus a suffix, so it sits beside the database. It must match
// the VELMORA_DB path that the tests pass, or the checks for an absent folder would pass without
// testing anything.
fs::path sessions_dir(const TempDir& dir) {
  return dir / "notes.sqlite3.mcp-sessions";
}

class ProtocolTable : public ::testing::TestWithParam<ProtocolCase> {};

// Runs one server per case in its own directory, so no database or session folder carries over.
// Status 0 is expected throughout, including for malformed lines and failed tools: such input is
// answered, not treated as a reason to stop.
TEST_P(ProtocolTable, RepliesLineByLine) {
  const ProtocolCase& c = GetParam();
  TempDir dir;
  const auto result =
      run_process({velmora_executable(), "mcp"},
                  {.env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}}, .input = c.input});
  EXPECT_EQ(result.status, 0) << result.err;
  // Comparing the whole output also catches extra replies, so a notification that was answered by
  // mistake fails here just as a missing or reordered reply does.
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
  if (c.sessions == Sessions::Absent) {
    EXPECT_FALSE(fs::exists(sessions_dir(dir)));
  } else {
    // The session was started (the folder exists) and its lock file went with the end of input.
    ASSERT_TRUE(fs::is_directory(sessions_dir(dir)));
    EXPECT_TRUE(fs::is_empty(sessions_dir(dir)));
  }
}

// The expected output joins the replies in input order and skips lines that get none: in
// notification_gets_no_reply two lines go in and one pong comes out. Inputs holding a NUL byte are
// built with an explicit length or by appending std::string(1, '\0'), because a plain literal
// would be cut at that byte. With a repeated key the last value wins, for the request's own id as
// well: "id":7,"id":2.0e1 is answered with 2.0e1. The closing lambda turns the case name into the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Mcp, ProtocolTable,
    ::testing::Values(
        // Lines without a message.
        ProtocolCase{"no_input", "", ""}, ProtocolCase{"blank_lines", "\n   \t\n\r\n" + ping("1"), pong("1")},
        ProtocolCase{"unicode_blank_line", "\u00a0\u3000\u2028\u205f \n" + ping("1"), pong("1")},
        ProtocolCase{"unicode_blank_around_json_is_not_json", "\u00a0" + ping("1"), kParseError},
        ProtocolCase{"crlf_line_end",
                     R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                     "\r\n",
                     pong("1")},
        ProtocolCase{"last_line_without_line_end", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", pong("1")},
        ProtocolCase{"ascii_blanks_around_json", "  \t" + ping("1"), pong("1")},

        // Lines that are not one JSON value.
        ProtocolCase{"opening_brace", "{\n" + ping("2"), kParseError + pong("2")},
        ProtocolCase{"two_values_on_one_line",
                     R"({"jsonrpc":"2.0","id":1,"method":"ping"} {"jsonrpc":"2.0","id":2,"method":"ping"})"
                     "\n",
                     kParseError},
        ProtocolCase{"plain_text", "hello\n", kParseError},
        ProtocolCase{"byte_order_mark_before_json", "\xEF\xBB\xBF" + ping("1") + ping("2"),
                     kParseError + pong("2")},
        ProtocolCase{"lone_surrogate_escape",
                     R"({"jsonrpc":"2.0","id":"\ud800","method":"ping"})"
                     "\n",
                     kParseError},
        ProtocolCase{"nul_byte", std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\0\"method\":\"ping\"}\n", 41),
                     kParseError},
        ProtocolCase{
            "nul_byte_after_the_value",
            R"({"jsonrpc":"2.0","id":1,"method":"ping"})" + std::string(1, '\0') + "garbage\n" + ping("2"),
            kParseError + pong("2")},
        ProtocolCase{"nul_byte_alone_after_the_value",
                     R"({"jsonrpc":"2.0","id":1,"method":"ping"})" + std::string(1, '\0') + "\n",
                     kParseError},
        ProtocolCase{"repeated_key_keeps_its_place_and_the_last_value",
                     R"({"jsonrpc":"2.0","id":{"a":1,"b":2,"a":3},"method":"ping"})"
                     "\n",
                     pong(R"({"a":3,"b":2})")},

        // Bounds on what one line may cost.
        ProtocolCase{"deep_id_within_bound",
                     R"({"jsonrpc":"2.0","id":)" + nested(100) +
                         R"(,"method":"ping"})"
                         "\n",
                     pong(nested(100))},
        ProtocolCase{"too_deep",
                     R"({"jsonrpc":"2.0","id":)" + nested(100000) +
                         R"(,"method":"ping"})"
                         "\n" +
                         ping("2"),
                     kParseError + pong("2")},
        ProtocolCase{"brackets_inside_strings_do_not_nest",
                     R"({"jsonrpc":"2.0","id":")" + std::string(1000, '[') +
                         R"(\"{:","method":"ping"})"
                         "\n",
                     pong("\"" + std::string(1000, '[') + "\\\"{:\"")},
        ProtocolCase{"object_within_member_bound",
                     R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + object_with_members(600) +
                         "}\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping","params":)" +
                         object_with_members(10'000) + "}\n",
                     pong("1") + pong("2")},
        ProtocolCase{"object_beyond_member_bound",
                     R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + object_with_members(100000) +
                         "}\n" + ping("2"),
                     kParseError + pong("2")},

        // Messages that are not JSON-RPC 2.0.
        ProtocolCase{"array_is_no_batch", "[1]\n", kInvalid}, ProtocolCase{"number", "5\n", kInvalid},
        ProtocolCase{"wrong_version_without_id",
                     R"({"jsonrpc":"1.0","method":"ping"})"
                     "\n",
                     kInvalid},
        ProtocolCase{"version_as_number_keeps_id",
                     R"({"jsonrpc":2.0,"id":7,"method":"ping"})"
                     "\n",
                     failure("7", -32600, "Invalid JSON-RPC request")},
        ProtocolCase{"missing_version",
                     R"({"id":"a","method":"ping"})"
                     "\n",
                     failure("\"a\"", -32600, "Invalid JSON-RPC request")},
        ProtocolCase{"method_not_a_string",
                     R"({"jsonrpc":"2.0","id":1,"method":5})"
                     "\n",
                     failure("1", -32600, "Invalid JSON-RPC request")},

        // Requests and notifications.
        ProtocolCase{"notification_gets_no_reply",
                     R"({"jsonrpc":"2.0","method":"ping"})"
                     "\n" +
                         ping("1"),
                     pong("1")},
        ProtocolCase{"null_id_is_a_request", ping("null"), pong("null")},
        ProtocolCase{"ids_are_echoed", ping(R"("abc")") + ping(R"({"b":[1,2.5],"a":null})") + ping("-0.5"),
                     pong(R"("abc")") + pong(R"({"b":[1,2.5],"a":null})") + pong("-0.5")},
        // A number id comes back as written; numbers inside an id object as the parsed value keeps them.
        ProtocolCase{"number_ids_are_echoed_as_written",
                     ping("12345678901234567890123") + ping("-9223372036854775809") + ping("1E2") +
                         ping("1.50") + ping("1e-400") + ping("-0") + ping("0") + ping(R"({"a":2.50})"),
                     pong("12345678901234567890123") + pong("-9223372036854775809") + pong("1E2") +
                         pong("1.50") + pong("1e-400") + pong("-0") + pong("0") + pong(R"({"a":2.5})")},
        // Numbers beyond a double's range are JSON like any other: read, not refused as text.
        ProtocolCase{"ids_beyond_a_double_are_echoed_as_written",
                     ping("1e400") + ping("-1E+400") + ping(std::string(400, '9')) + ping("0.00001e330") +
                         ping(R"({"b":"1e400","a":-2e999})") +
                         R"({"jsonrpc":"2.0","id":"x","method":"ping","params":[1e400,"\"",-1e400]})"
                         "\n",
                     pong("1e400") + pong("-1E+400") + pong(std::string(400, '9')) + pong("0.00001e330") +
                         pong(R"({"b":"1e400","a":null})") + pong(R"("x")")},
        ProtocolCase{"malformed_numbers_beyond_a_double_stay_parse_errors",
                     ping("-01e400") + ping("1.e400") + ping("1e400e1") + ping("1"),
                     kParseError + kParseError + kParseError + pong("1")},
        ProtocolCase{"error_replies_echo_a_number_id_as_written",
                     R"({"jsonrpc":"2.0","id":1.50,"method":"resources/list"})"
                     "\n" +
                         call("99999999999999999999", R"({"name":5})") +
                         call("2e0", R"({"name":"get_note","arguments":[]})") +
                         R"({"jsonrpc":"2.0","id":7,"id":2.0e1,"method":"ping"})"
                         "\n",
                     failure("1.50", -32601, "Method not found") +
                         failure("99999999999999999999", -32602, "Missing tool name") +
                         tool_failure("2e0", "arguments must be an object") + pong("2.0e1")},
        ProtocolCase{"unknown_method",
                     R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})"
                     "\n",
                     failure("1", -32601, "Method not found")},
        ProtocolCase{"unknown_notification",
                     R"({"jsonrpc":"2.0","method":"notifications/cancelled"})"
                     "\n",
                     ""},

        // Versions.
        ProtocolCase{"requested_version_kept", initialize("1", R"({"protocolVersion":"2025-03-26"})"),
                     initialized_reply("1", "2025-03-26")},
        ProtocolCase{"oldest_version_kept", initialize("1", R"({"protocolVersion":"2024-11-05"})"),
                     initialized_reply("1", "2024-11-05")},
        ProtocolCase{"unknown_version_gets_latest", initialize("1", R"({"protocolVersion":"2026-01-01"})"),
                     initialized_reply("1", "2025-11-25")},
        ProtocolCase{"number_version_gets_latest", initialize("1", R"({"protocolVersion":20250618})"),
                     initialized_reply("1", "2025-11-25")},
        ProtocolCase{"no_params_gets_latest", initialize("\"x\"", ""),
                     initialized_reply("\"x\"", "2025-11-25")},

        // Handshake and presence.
        ProtocolCase{"handshake_starts_a_session", initialize("1", "{}") + kInitialized + ping("2"),
                     initialized_reply("1", "2025-11-25") + pong("2"), Sessions::Empty},
        ProtocolCase{"initialized_before_initialize", kInitialized + initialize("1", "{}") + ping("2"),
                     initialized_reply("1", "2025-11-25") + pong("2")},
        ProtocolCase{"initialized_with_an_id",
                     initialize("1", "{}") +
                         R"({"jsonrpc":"2.0","id":2,"method":"notifications/initialized"})"
                         "\n",
                     initialized_reply("1", "2025-11-25") + failure("2", -32601, "Method not found")},
        ProtocolCase{"initialize_as_notification_is_no_handshake",
                     R"({"jsonrpc":"2.0","method":"initialize"})"
                     "\n" +
                         kInitialized,
                     ""},
        ProtocolCase{"second_initialized_changes_nothing",
                     initialize("1", "{}") + kInitialized + initialize("2", "{}") + kInitialized,
                     initialized_reply("1", "2025-11-25") + initialized_reply("2", "2025-11-25"),
                     Sessions::Empty},
        ProtocolCase{"methods_work_before_the_handshake",
                     R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})"
                     "\n",
                     failure("1", -32602, "Unknown tool")},

        // Tool calls.
        ProtocolCase{"tool_name_a_number", call("1", R"({"name":5})"),
                     failure("1", -32602, "Missing tool name")},
        ProtocolCase{"tool_call_without_params",
                     R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})"
                     "\n",
                     failure("1", -32602, "Missing tool name")},
        ProtocolCase{"tool_params_not_an_object", call("1", R"(["get_note"])"),
                     failure("1", -32602, "Missing tool name")},
        ProtocolCase{"unknown_tool", call("1", R"({"name":"get_notes","arguments":{}})"),
                     failure("1", -32602, "Unknown tool")},
        ProtocolCase{"arguments_an_array", call("1", R"({"name":"get_note","arguments":[]})"),
                     tool_failure("1", "arguments must be an object")},
        ProtocolCase{"arguments_null", call("1", R"({"name":"get_note","arguments":null})"),
                     tool_failure("1", "arguments must be an object")},
        ProtocolCase{"unknown_argument", call("1", R"({"name":"get_note","arguments":{"id":"a","extra":1}})"),
                     tool_failure("1", "Unknown argument: extra")},
        ProtocolCase{"unknown_argument_before_types",
                     call("1", R"({"name":"get_note","arguments":{"extra":1,"id":5}})"),
                     tool_failure("1", "Unknown argument: extra")},
        ProtocolCase{"tool_without_properties",
                     call("1", R"({"name":"list_notes","arguments":{"all":true}})"),
                     tool_failure("1", "Unknown argument: all")},
        ProtocolCase{"tool_failure_does_not_end_the_server",
                     call("1", R"({"name":"get_note","arguments":5})") + ping("2"),
                     tool_failure("1", "arguments must be an object") + pong("2")}),
    [](const auto& info) { return std::string(info.param.name); });

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string instead of an error, so the caller has to check the content.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(McpProtocol, ToolsListMatchesTheFixture) {
  TempDir dir;
  std::string fixture = read_file(fs::path(VELMORA_SOURCE_DIR) / "tests/process/fixtures/tools_list.json");
  // Also stops the test when the fixture is missing or empty, so pop_back below has a character to
  // remove.
  ASSERT_TRUE(fixture.ends_with("}\n"));
  // The fixture holds just the value of "result". Its final line end would otherwise land inside
  // the expected reply, before the closing brace.
  fixture.pop_back();
  const auto result =
      run_process({velmora_executable(), "mcp"}, {.env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}},
                                                  .input = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                                                           "\n"});
  EXPECT_EQ(result.status, 0);
  // An exact text comparison, so the fixture has to be compact JSON on one line with its keys in
  // the server's order. A change to a tool's name, description or schema needs a matching change
  // there.
  EXPECT_EQ(result.out, R"({"jsonrpc":"2.0","id":1,"result":)" + fixture + "}\n");
}

// Input is text: a line that is not UTF-8, alone or inside a string, is a read error that ends the
// server; what came before it was answered, and a live session's lock file goes with it.
TEST(McpProtocol, ALineThatIsNotUtf8EndsTheServerWithAnError) {
  // Unlike ProtocolCase, sessions has no default here, so each row states it.
  struct Case {
    const char* name;
    std::string input;
    std::string out;
    Sessions sessions;
  };
  // The bytes ff and fe never occur in UTF-8. The byte c3 opens a two-byte sequence, but here a
  // quote or the end of input follows it instead of a continuation byte. No row expects an answer
  // to ping("3"), which shows that reading stops at the bad line.
  const Case cases[] = {
      {"alone", ping("1") + "\xff\xfe\n" + ping("3"), pong("1"), Sessions::Absent},
      {"inside_a_string_of_a_live_session",
       initialize("1", "{}") + kInitialized + "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\xc3\"}\n" +
           ping("3"),
       initialized_reply("1", "2025-11-25"), Sessions::Empty},
      {"last_line_without_line_end", ping("1") + "\xc3", pong("1"), Sessions::Absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto result =
        run_process({velmora_executable(), "mcp"},
                    {.env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}}, .input = c.input});
    // This is where bad encoding differs from bad JSON: a parse error is answered on standard
    // output and the server ends with 0, while this one is reported on standard error and ends it
    // with 1.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "Error: stream did not contain valid UTF-8\n");
    // The folder is examined just for the row with a live session. That it exists proves the
    // handshake took effect, and that it is empty proves the lock file was removed although the
    // server ended with an error.
    if (c.sessions == Sessions::Empty) {
      ASSERT_TRUE(fs::is_directory(sessions_dir(dir)));
      EXPECT_TRUE(fs::is_empty(sessions_dir(dir)));
    }
  }
}

// The failure is provoked at the initialized notification. The initialize before it is still
// answered, because the sessions folder is not needed until the handshake completes.
TEST(McpProtocol, PresenceFailureEndsTheServer) {
  TempDir dir;
  // Puts an ordinary file where the sessions folder belongs, so the folder cannot be created. The
  // temporary stream closes at the end of the statement, so the file is in place before the server
  // starts.
  std::ofstream(sessions_dir(dir)).put('x');
  const auto result =
      run_process({velmora_executable(), "mcp"}, {.env = {{"VELMORA_DB", (dir / "notes.sqlite3").string()}},
                                                  .input = initialize("1", "{}") + kInitialized + ping("2")});
  EXPECT_EQ(result.status, 1);
  // The notification that failed gets no reply and nothing after it is read.
  EXPECT_EQ(result.out, initialized_reply("1", "2025-11-25"));
  // Just the prefix is checked, so the test does not depend on the wording of the underlying file
  // system error.
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
}

// A reader that goes away after the handshake: the next reply fails to write, which must end the server
// with an error (not a signal) and still remove the session's lock file.
TEST(McpProtocol, ClosedOutputEndsWithAnErrorAndRemovesTheLockFile) {
  // The processes and pipes are handled by hand because the reading end of the output has to be
  // closed in mid-conversation, between two writes to the input.
  TempDir dir;
  int in[2], out[2], err[2];
  // Close-on-exec drops the original descriptors in the server, while the copies made by dup2 do
  // not inherit the flag and stay open. Otherwise the server would hold the writing end of its own
  // input and never see it end, and a spare reading end of its output would keep writes from
  // failing.
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  // Built before the fork, so the child allocates no memory between fork and execve, where another
  // thread of the parent might have held the allocator's lock.
  const std::string executable = velmora_executable();
  const std::string db = "VELMORA_DB=" + (dir / "notes.sqlite3").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's ends become standard input, output and error, in that order.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child starts with SIGPIPE at its default, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    // The casts are there because execve takes pointers to non-const char; it does not change the
    // strings.
    char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("mcp"), nullptr};
    // This is the server's entire environment: nothing is inherited from the test process, so
    // other variables cannot influence the result.
    char* envp[] = {const_cast<char*>(db.c_str()), nullptr};
    execve(argv[0], argv, envp);
    // Reached when execve fails. _exit skips the exit handlers and buffered output copied from the
    // test process, and 127 then fails the check for exit status 1.
    _exit(127);
  }
  // The parent gives up the child's ends. If it kept the writing ends of out and err, the read
  // loops below would never see end of file once the server has gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Should the server end early, a write to its input then fails with EPIPE and is reported by an
  // assertion, instead of the signal killing the whole test program. It comes after the fork, and
  // the child sets its own handling, because an ignored signal stays ignored across execve.
  signal(SIGPIPE, SIG_IGN);

  const std::string first = initialize("1", "{}");
  // The message is far smaller than a pipe's buffer, so a single write takes it whole and a short
  // count means a real failure.
  ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::string reply;
  // Read byte by byte up to the line end, so the test goes on only after the complete handshake
  // reply, or after end of file if the server died. The loop drops the line end, which is why the
  // comparison adds it back.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') reply.push_back(c);
  EXPECT_EQ(reply + "\n", initialized_reply("1", "2025-11-25"));
  // Closes the last reading end, so the server's next write fails. This must come before the ping
  // is sent; otherwise the pong could fit into the pipe's buffer and the write would succeed.
  close(out[0]);

  const std::string rest = kInitialized + ping("2");
  // The notification creates the lock file without writing a reply, so the pong is the first write
  // to meet the closed pipe, at a time when there is a session to clean up.
  ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  // Ends the input as well, so a server that ignored the failed write would still stop, and be
  // caught by its exit status, instead of hanging the test.
  close(in[1]);
  std::string errors;
  char buffer[4096];
  // Reads until the server has closed its standard error. Doing this before waitpid keeps the
  // server from blocking on a full pipe while the parent waits for it to end.
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    errors.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);

  // An exit status exists only after a normal exit, so this is checked before WEXITSTATUS. A
  // server killed by SIGPIPE would stop here with signal 13 in the message.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // 32 is EPIPE on Linux, so the text shows that the failed write itself was reported, not some
  // later error.
  EXPECT_EQ(errors, "Error: Broken pipe (os error 32)\n");
  // An existing folder shows that the session did start; without this check, an absent lock file
  // could simply mean that none was ever made.
  ASSERT_TRUE(fs::is_directory(sessions_dir(dir)));
  EXPECT_TRUE(fs::is_empty(sessions_dir(dir)));
}

}  // namespace
