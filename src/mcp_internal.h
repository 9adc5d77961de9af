// What the agent server's files share with one another; only src/mcp_*.cpp include it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/try.h"
#include "src/mcp.h"
#include "src/store.h"

namespace mcp {

inline constexpr const char* kJsonRpcVersion = "2.0";

// What the client reads when a reply cannot be written (only allocation can fail).
inline constexpr std::string_view kInternalErrorReply =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error"}})";

// ---- JSON-RPC framing (mcp_framing.cpp) ----

// One line read as JSON. `id_text` is the top-level `id` member as the client wrote it when that is a
// number the value does not keep as written (beyond 64-bit integers, a fraction, an exponent or -0), so that
// a reply can echo it unchanged.
struct Message {
  Json value;
  std::optional<std::string> id_text;
};
// Visits, in order, the bytes of a line of JSON that lie outside its strings (the quotes and what
// they enclose are skipped). `visit(i)` answers the index to go on from, i + 1 for the next byte, or
// std::string_view::npos to stop.
template <class Visit>
void scan_outside_strings(std::string_view line, Visit visit) {
  bool in_string = false;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      ++i;
    } else if (c == '"') {
      in_string = true;
      ++i;
    } else {
      i = visit(i);
    }
  }
}

// The parser refuses a number whose value is beyond the largest double (1e400, or an integer of 400
// digits), although the line is JSON. Such a line is read again with each of those numbers written as
// the largest double of its sign and taken as an infinity, as the number rounds to in a double: a tool
// then refuses it like any number out of its range, and an id still comes back as written.
struct WideNumber {
  size_t ordinal;  // where it stands among the numbers of the line, counted from 0
  bool negative;
  std::string written;
};
// The line with every number beyond a double's range written as the largest double of its sign, and
// those numbers appended to `wide` in line order; an empty text, and `wide` as it was, when the line
// holds none.
std::string tame_wide_numbers(std::string_view line, std::vector<WideNumber>& wide);

// The one JSON value of a line; none when it is not JSON or exceeds what one line may cost.
std::optional<Message> parse(std::string_view line);
// The JSON-RPC success envelope.
Json success(Json id, Json result);

// ---- The tool catalogue (mcp_schemas.cpp) ----

// The catalogue's descriptor of that tool; none for a name outside the catalogue.
const Json* find_tool(std::string_view name);

// ---- Argument reading (mcp_arguments.cpp) ----

// The member of that key; none when the value is no object or has no such member.
const Json* member(const Json& object, std::string_view key);
// `move_note`'s `parent_id` and `move_note_to_group`'s `group_id`, read inline with each tool's own
// message: required, a string or null.
Result<std::optional<std::string>> destination(const Json& arguments, std::string_view key,
                                               std::string_view message);

// ---- Tool values and the tools' dispatch (mcp_tools.cpp) ----

// A tool's value before it is written: a JSON tree, or a note that stands for its block view, written
// straight from the page's blocks without a tree.
struct BlocksView {
  store::Note note;
};
// A note as its record, written straight from its fields: most tools answer with one.
struct NoteRecord {
  store::Note note;
};
using ToolValue = std::variant<Json, BlocksView, NoteRecord>;

// Checks a call against the catalogue and runs the tool.
Result<ToolValue> call_value(store::Store& store, std::string_view name, const Json& arguments);
// The value as a JSON tree.
Json tree_of(ToolValue value);
// The value's compact text, as `compact(tree_of(value))` would write it.
void append_value(std::string& out, const ToolValue& value);
// The compact text of `Json(note)`, member by member.
void append_note(std::string& out, const store::Note& note);

// The tables each group of tools hands the dispatcher.
using Handler = Result<Json> (*)(store::Store&, const Json&);

struct ToolHandler {
  std::string_view name;
  Handler run;
};

// The note tools answer with the note's record.
struct NoteToolHandler {
  std::string_view name;
  Result<store::Note> (*run)(store::Store&, const Json&);
};

// The block tools answer with the page's block view at the note's revision.
struct BlockToolHandler {
  std::string_view name;
  Result<store::Note> (*run)(store::Store&, const Json&);
};

// ---- What the tool groups share ----

// {key: true}: the answer of the tools whose only work is a change.
inline Json acknowledgement(std::string_view key) {
  Json answer = Json::object();
  answer[key] = true;
  return answer;
}

// A JSON string, or null for none.
inline Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <class T>
Json array_of(const std::vector<T>& records) {
  Json list = Json::array();
  for (const T& record : records) list.push_back(Json(record));
  return list;
}

// A store call's value as JSON, or its error unchanged.
template <class T>
Result<Json> as_json(Result<T> outcome) {
  TRY(outcome);
  return Json(*outcome);
}

// ---- Note, hierarchy and sidebar tools (mcp_note_tools.cpp) ----

std::span<const ToolHandler> note_tools();
std::span<const NoteToolHandler> note_record_tools();

// ---- Presentation, preference, selection and window-request tools (mcp_presentation_tools.cpp) ----

std::span<const ToolHandler> presentation_tools();

// ---- Block tools (mcp_block_tools.cpp) ----

std::span<const BlockToolHandler> block_tools();
// The compact text of `blocks(note)`, written block by block.
void append_blocks(std::string& out, const store::Note& note);

}  // namespace mcp
