#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "src/mcp_presence.h"
#include "src/store.h"

// The agent server: JSON-RPC 2.0 over standard input and output, one message per line, speaking the
// Model Context Protocol with a fixed catalogue of tools over the note store.
namespace mcp {

// Key order is part of every reply, so every JSON object keeps its insertion order.
using Json = nlohmann::ordered_json;

// Serves until standard input ends (success) or reading, writing or starting the presence session fails.
Result<void> serve(store::Store store);

// Has this process's allocator keep freed memory for the next reply instead of handing it back to the
// system after every large one; `serve` calls it.
void keep_heap_for_reuse();

// The reply to one parsed message; none for a notification.
std::optional<Json> dispatch(store::Store& store, const Json& message);

// Compact JSON text, as every reply and tool result is written. Text read from the database may hold
// invalid UTF-8: each ill-formed sequence is written as U+FFFD, so writing never fails on it.
std::string compact(const Json& value);

// The JSON-RPC error envelope.
Json error(Json id, int code, std::string_view message);

// The state of one connection: the handshake and, after it, the presence session. `serve` feeds it the
// lines of standard input; it does no input or output of its own.
class Server {
 public:
  explicit Server(store::Store& store) : store_(store) {}

  // The reply line (compact JSON, without the line end) to one input line, none when nothing is to be
  // written; an error when the presence session cannot be started, which ends the server.
  Result<std::optional<std::string>> handle_line(std::string_view line);
  // The same reply appended to `out`, which the caller may keep from line to line; false when nothing
  // is to be written.
  Result<bool> respond(std::string_view line, std::string& out);

 private:
  store::Store& store_;
  std::string scratch_;  // a tool's value text, kept from call to call
  bool handshake_done_ = false;
  std::optional<mcp_presence::Session> presence_;
};

// The properties of a tool's input schema, in schema order.
using Properties = std::vector<std::pair<std::string, Json>>;

// One tool descriptor: name, description, input schema and behaviour hints.
Json tool(std::string_view name, std::string_view description, const Properties& properties,
          const std::vector<std::string_view>& required, bool read_only);

// The 25 tool descriptors in catalogue order.
const std::vector<Json>& tools();

// Runs one tool after the catalogue checks; the value becomes the tool result, the error's message its
// failure text.
Result<Json> call(store::Store& store, std::string_view name, const Json& arguments);

// The whole sidebar: root pages, groups with their pages, every page flat with its children's ids (all
// in sidebar order) and the selected page's id as stored.
Result<Json> sidebar_tree(store::Store& store);

// A page's icon, cover and (for a root page) group, with the id as given; "Note not found" for no page.
Result<Json> presentation(store::Store& store, std::string_view id);

// The blocks of a note's Markdown at its revision, numbered from 0, each with its kind, plain text and
// Markdown.
Json blocks(const store::Note& note);

// Argument readers shared by the tools; each fails with the message the agent sees.
Result<std::string> str_arg(const Json& arguments, std::string_view key);
Result<size_t> index_arg(const Json& arguments, std::string_view key);
Result<int64_t> revision(const Json& arguments);
Result<std::optional<std::string>> optional_id(const Json& arguments, std::string_view key);

}  // namespace mcp
