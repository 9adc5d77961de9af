// The agent server's pieces below the loop: the tool catalogue, the checks every tool call passes and the
// argument readers, on a real store.
#include "src/mcp.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/common/temp_dir.h"

namespace {
using mcp::Json;
using testing_support::TempDir;

// Walks the catalogue in order and returns the address of the matching entry, so the pointer is
// good only as long as the container behind mcp::tools() lives. An unknown name gives nullptr,
// which ToolsWithoutArguments turns into a fatal assertion that prints the name.
const Json* find_tool(const std::string& name) {
  for (const Json& descriptor : mcp::tools()) {
    if (descriptor["name"] == name) return &descriptor;
  }
  return nullptr;
}

// Collects keys in iteration order, so comparing the result with a vector checks order as well as
// presence. The expected orders are not alphabetical ("name" comes before "description"), so these
// checks need Json to keep insertion order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(McpCatalogue, OrderAndShape) {
  const auto& tools = mcp::tools();
  // Fatal, because front() and back() below need a list that is not empty.
  ASSERT_EQ(tools.size(), 25u);
  EXPECT_EQ(tools.front()["name"], "get_sidebar_tree");
  EXPECT_EQ(tools.back()["name"], "show_panel");
  // Gathers the names without repeats. The final size of 25 equals the list's own size only when
  // no two tools share a name.
  std::set<std::string> seen;
  for (const Json& descriptor : tools) {
    seen.insert(descriptor["name"].get<std::string>());
    EXPECT_EQ(keys_of(descriptor),
              (std::vector<std::string>{"name", "description", "inputSchema", "annotations"}));
    const Json& schema = descriptor["inputSchema"];
    EXPECT_EQ(keys_of(schema),
              (std::vector<std::string>{"type", "properties", "required", "additionalProperties"}));
    EXPECT_EQ(keys_of(descriptor["annotations"]),
              (std::vector<std::string>{"readOnlyHint", "destructiveHint", "openWorldHint"}));
    EXPECT_EQ(schema["type"], "object");
    EXPECT_EQ(schema["additionalProperties"], false);
    // With additionalProperties false, a required name missing from properties would make a schema
    // that no argument object can satisfy.
    for (const Json& required : schema["required"]) EXPECT_TRUE(schema["properties"].contains(required));
    // The right side is a comparison, so this one line demands true for delete_note and false for
    // the other tools.
    EXPECT_EQ(descriptor["annotations"]["destructiveHint"], descriptor["name"] == "delete_note");
    EXPECT_EQ(descriptor["annotations"]["openWorldHint"], false);
  }
  EXPECT_EQ(seen.size(), 25u);
}

TEST(McpCatalogue, ToolsWithoutArguments) {
  for (const char* name : {"get_sidebar_tree", "list_cover_presets", "get_preferences", "list_notes",
                           "list_sidebar_groups", "show_panel"}) {
    const Json* descriptor = find_tool(name);
    ASSERT_NE(descriptor, nullptr) << name;
    // Empty containers are expected here, not null: a tool without arguments still publishes an
    // object for properties and an array for required.
    EXPECT_EQ((*descriptor)["inputSchema"]["properties"], Json::object()) << name;
    EXPECT_EQ((*descriptor)["inputSchema"]["required"], Json::array()) << name;
  }
}

TEST(McpCatalogue, SchemasThatDifferOnPurpose) {
  const Json& preferences = (*find_tool("update_preferences"))["inputSchema"];
  EXPECT_EQ(preferences["properties"].size(), 8u);
  // The schema lets an agent leave out each preference. That at least one is given is checked by
  // the tool when it runs, not by the schema.
  EXPECT_EQ(preferences["required"], Json::array());
  // Compared as text, which fixes the key order and the integer spelling of the limits. As Json
  // values 25 and 25.0 would be equal; as text they differ.
  EXPECT_EQ(preferences["properties"]["opacity"].dump(), R"({"type":"number","minimum":25,"maximum":100})");

  EXPECT_EQ((*find_tool("delete_sidebar_group"))["annotations"]["destructiveHint"], false);
  for (const auto& [tool, property] :
       std::vector<std::pair<std::string, std::string>>{{"reorder_sidebar", "kind"},
                                                        {"set_note_icon", "kind"},
                                                        {"set_note_cover", "kind"},
                                                        {"search_page_icons", "kind"},
                                                        {"update_preferences", "theme"},
                                                        {"update_preferences", "content_font"},
                                                        {"edit_note_block", "action"}}) {
    // These properties list their choices under "enum" and carry no "type" key.
    const Json& schema = (*find_tool(tool))["inputSchema"]["properties"][property];
    EXPECT_TRUE(schema.contains("enum")) << tool << "." << property;
    EXPECT_FALSE(schema.contains("type")) << tool << "." << property;
  }
  const Json& icon = (*find_tool("set_note_icon"))["inputSchema"];
  EXPECT_TRUE(icon["properties"].contains("kind"));
  // kind is declared but not required, because a null value removes the icon without one. value
  // has to be present even then.
  EXPECT_EQ(icon["required"], Json::parse(R"(["id","value"])"));
  EXPECT_EQ((*find_tool("create_note"))["inputSchema"]["properties"]["parent_id"].dump(),
            R"({"type":"string"})");
  // Here null is a real destination, the root, so the type is a pair. create_note above takes a
  // plain string, and a page for the root leaves the key out.
  EXPECT_EQ((*find_tool("move_note"))["inputSchema"]["properties"]["parent_id"].dump(),
            R"({"type":["string","null"]})");
  EXPECT_EQ((*find_tool("move_note_to_group"))["inputSchema"]["properties"]["group_id"].dump(),
            R"({"type":["string","null"]})");
  EXPECT_EQ((*find_tool("delete_note"))["inputSchema"]["properties"]["include_children"].dump(),
            R"({"type":"boolean","default":false})");
  // Two calls must give equal catalogues, so building or reading the list may not change it.
  EXPECT_EQ(mcp::tools(), mcp::tools());
}

class McpCall : public ::testing::Test {
 protected:
  // Declared before the store on purpose: members are built in this order and destroyed in
  // reverse, so the directory exists before the database opens and the store goes first at the
  // end.
  TempDir dir;
  store::Store store = std::move(*store::Store::open(dir / "notes.sqlite3"));

  // Returns the error message, or a fixed text on success, so that an unexpected success shows as
  // a plain mismatch. The arguments must be valid JSON, since Json::parse throws otherwise.
  std::string failure(const std::string& tool, const std::string& arguments) {
    const auto result = mcp::call(store, tool, Json::parse(arguments));
    return result ? "(succeeded)" : result.error().message;
  }
};

TEST_F(McpCall, ChecksBeforeAnyToolRuns) {
  EXPECT_EQ(failure("get_notes", "{}"), "Unknown tool");
  // One sample of each JSON kind that is not an object. get_note is a known tool, so the name
  // check has passed by then.
  for (const char* arguments : {"[]", "null", "5", "\"x\"", "true", "false"}) {
    EXPECT_EQ(failure("get_note", arguments), "arguments must be an object") << arguments;
  }
  EXPECT_EQ(failure("get_note", R"({"id":"a","extra":1})"), "Unknown argument: extra");
  // The id has the wrong type as well, yet the unknown key is reported: keys are checked before
  // values are read. In the next row a null value does not hide its unknown key either.
  EXPECT_EQ(failure("get_note", R"({"extra":1,"id":5})"), "Unknown argument: extra");
  EXPECT_EQ(failure("list_notes", R"({"x":null})"), "Unknown argument: x");
  EXPECT_EQ(failure("update_preferences", R"({"theme":"dark","zoom":2})"), "Unknown argument: zoom");
}

struct ReaderCase {
  std::string arguments;
  std::string expected;  // the value read, or the failure message
};

// The "=" prefix keeps a value apart from a message, and an empty string, read successfully, shows
// as a lone "=". The other readers below use the same form.
std::string read_str(const Json& arguments) {
  auto value = mcp::str_arg(arguments, "id");
  return value ? "=" + *value : value.error().message;
}
std::string read_index(const Json& arguments) {
  auto value = mcp::index_arg(arguments, "index");
  return value ? "=" + std::to_string(*value) : value.error().message;
}
std::string read_revision(const Json& arguments) {
  auto value = mcp::revision(arguments);
  return value ? "=" + std::to_string(*value) : value.error().message;
}
// Two levels are unwrapped: the outer result says whether the argument was acceptable, the inner
// optional whether an id was given.
std::string read_optional_id(const Json& arguments) {
  auto value = mcp::optional_id(arguments, "parent_id");
  if (!value) return value.error().message;
  return *value ? "=" + **value : "(none)";
}

TEST(McpArguments, Readers) {
  const std::string no_string = "Missing string argument: id";
  // An empty string passes this reader; it is left to the tools to refuse it. A wrong type and a
  // missing key share one message.
  for (const ReaderCase& c : std::vector<ReaderCase>{{R"({"id":"x"})", "=x"},
                                                     {R"({"id":""})", "="},
                                                     {R"({"id":5})", no_string},
                                                     {R"({"id":null})", no_string},
                                                     {R"({"id":{}})", no_string},
                                                     {R"({})", no_string}}) {
    EXPECT_EQ(read_str(Json::parse(c.arguments)), c.expected) << c.arguments;
  }

  // 18446744073709551615 is the largest unsigned 64-bit value and is read; one more does not fit
  // and is refused. 2.0 and 1e2 are whole numbers but are written as floating point, so they are
  // refused too. -0 counts as 0.
  const std::string no_index = "index must be a non-negative integer";
  for (const ReaderCase& c :
       std::vector<ReaderCase>{{R"({"index":0})", "=0"},
                               {R"({"index":-0})", "=0"},
                               {R"({"index":7})", "=7"},
                               {R"({"index":18446744073709551615})", "=18446744073709551615"},
                               {R"({"index":18446744073709551616})", no_index},
                               {R"({"index":-1})", no_index},
                               {R"({"index":1.5})", no_index},
                               {R"({"index":2.0})", no_index},
                               {R"({"index":1e2})", no_index},
                               {R"({"index":"2"})", no_index},
                               {R"({"index":null})", no_index},
                               {R"({})", no_index}}) {
    EXPECT_EQ(read_index(Json::parse(c.arguments)), c.expected) << c.arguments;
  }

  // Revisions stop at 9223372036854775807, the largest signed 64-bit value, where an index may go
  // on to twice that. Zero is refused because revisions start at 1.
  const std::string no_revision = "expected_revision must be a positive integer";
  for (const ReaderCase& c :
       std::vector<ReaderCase>{{R"({"expected_revision":1})", "=1"},
                               {R"({"expected_revision":9223372036854775807})", "=9223372036854775807"},
                               {R"({"expected_revision":9223372036854775808})", no_revision},
                               {R"({"expected_revision":0})", no_revision},
                               {R"({"expected_revision":-3})", no_revision},
                               {R"({"expected_revision":3.0})", no_revision},
                               {R"({"expected_revision":1e2})", no_revision},
                               {R"({"expected_revision":"3"})", no_revision},
                               {R"({})", no_revision}}) {
    EXPECT_EQ(read_revision(Json::parse(c.arguments)), c.expected) << c.arguments;
  }

  // A missing key and an explicit null both mean no id. A value of another type is an error and is
  // not treated as absent, as the false row shows.
  const std::string not_an_id = "parent_id must be an ID or null";
  for (const ReaderCase& c : std::vector<ReaderCase>{{R"({})", "(none)"},
                                                     {R"({"parent_id":null})", "(none)"},
                                                     {R"({"parent_id":"p"})", "=p"},
                                                     {R"({"parent_id":7})", not_an_id},
                                                     {R"({"parent_id":false})", not_an_id},
                                                     {R"({"parent_id":["p"]})", not_an_id}}) {
    EXPECT_EQ(read_optional_id(Json::parse(c.arguments)), c.expected) << c.arguments;
  }
}

TEST(McpOutput, InvalidUtf8IsWrittenAsReplacementCharacters) {
  Json value = Json::object();
  // \xff can never start a character, and \xe2\x82 is a three-byte character cut after two bytes;
  // each becomes one replacement character. The literal is split before "b" because b is a hex
  // digit and would be taken into the escape.
  value["title"] = std::string(
      "a\xff"
      "b\xe2\x82");
  // Valid text beyond ASCII must come out unchanged, neither replaced nor written as an escape.
  value["ok"] = "\u00e9";
  EXPECT_EQ(mcp::compact(value),
            "{\"title\":\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\",\"ok\":\"\u00e9\"}");
}

TEST(McpOutput, ErrorEnvelope) {
  // The request id is given back as it came, here even as an array, and the text comparison also
  // fixes the order of the envelope's keys.
  EXPECT_EQ(mcp::compact(mcp::error(Json::array({1}), -32601, "Method not found")),
            R"({"jsonrpc":"2.0","id":[1],"error":{"code":-32601,"message":"Method not found"}})");
}

}  // namespace
