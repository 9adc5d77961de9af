// The Model Context Protocol over the framing: the handshake and its presence session, the methods,
// and the replies of tool calls.
#include <string>
#include <string_view>
#include <variant>

#include "base/try.h"
#include "base/utf8.h"
#include "src/json_text.h"
#include "src/mcp.h"
#include "src/mcp_internal.h"
#include "src/mcp_presence.h"

namespace mcp {
namespace {

// The answer to a client that asks for a version not in the list below, or for none.
constexpr const char* kLatestProtocolVersion = "2025-11-25";
// Versions that are echoed back when a client asks for them. They are compared as whole strings,
// so their order here has no effect.
constexpr const char* kSupportedProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
constexpr const char* kServerName = "velmora";
constexpr const char* kServerTitle = "Velmora";
constexpr const char* kServerVersion = "0.2.0";
constexpr const char* kInitializedNotification = "notifications/initialized";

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

// These codes are fixed by JSON-RPC 2.0 and cover faults in the message itself. A tool that runs
// and fails does not use them: its failure travels in a normal result with `isError` true.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// False when the member is missing, is not a string or differs. The type test must come before
// `get_ref`, which throws on a value of another type.
bool member_is_string(const Json& object, std::string_view key, std::string_view expected) {
  const Json* value = member(object, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

Json text_content(std::string text) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return Json::array({std::move(item)});
}

// Settles the protocol version. A client asking for "2025-03-26" gets that back; one asking for
// "2023-01-01", or sending no string at all, gets "2025-11-25" and must decide whether it can go
// on.
Json initialize_result(const Json& params) {
  std::string requested;
  if (const Json* version = member(params, "protocolVersion"); version && version->is_string()) {
    requested = version->get<std::string>();
  }
  std::string answered = kLatestProtocolVersion;
  for (const char* supported : kSupportedProtocolVersions) {
    if (requested == supported) answered = requested;
  }
  Json capabilities = Json::object();
  // The empty object is the announcement itself: its presence tells the client that tools are
  // offered, with no optional features.
  capabilities["tools"] = Json::object();
  Json server_info = Json::object();
  server_info["name"] = kServerName;
  server_info["title"] = kServerTitle;
  server_info["version"] = kServerVersion;

  Json result = Json::object();
  result["protocolVersion"] = answered;
  result["capabilities"] = std::move(capabilities);
  result["serverInfo"] = std::move(server_info);
  result["instructions"] = kInstructions;
  return result;
}

// Built on the first call and then shared, so callers must copy it and not move from it.
const Json& tools_list_result() {
  static const Json result = [] {
    Json list = Json::object();
    list["tools"] = Json(tools());
    return list;
  }();
  return result;
}

// The catalogue never changes, so its reply text is written once.
const std::string& tools_list_text() {
  static const std::string text = compact(tools_list_result());
  return text;
}

// Turns a tool's outcome into the result of a reply. A failure becomes ordinary content with
// `isError` set, so that the model behind the client can read the message and try again.
Json tool_result(Result<Json> outcome) {
  Json result = Json::object();
  if (outcome) {
    // The text has to be made before the next line moves the value away.
    result["content"] = text_content(compact(*outcome));
    result["structuredContent"] = std::move(*outcome);
    result["isError"] = false;
  } else {
    result["content"] = text_content(std::move(outcome.error().message));
    result["isError"] = true;
  }
  return result;
}

// A message routed to its answer: a reply built as a tree, the catalogue, or a tool's outcome.
struct ToolsListReply {
  // The id is a copy, so the reply does not depend on the message staying alive.
  Json id;
};
struct ToolCallReply {
  Json id;
  Result<ToolValue> outcome;
};
using Routed = std::variant<Json, ToolsListReply, ToolCallReply>;

// Decides what a message gets, running the tool if it is a call. An empty optional means that no
// reply may be sent. A message that fails the first check is answered even without an id, using
// null in its place.
std::optional<Routed> route(store::Store& store, const Json& message) {
  const Json* method = member(message, "method");
  if (!member_is_string(message, "jsonrpc", kJsonRpcVersion) || !method || !method->is_string()) {
    const Json* id = member(message, "id");
    return error(id ? *id : Json(nullptr), kInvalidRequest, "Invalid JSON-RPC request");
  }
  const Json* id_member = member(message, "id");
  // A well-formed message without an id is a notification, so nothing below runs for it, not even
  // a `tools/call`. An id that is present but null still counts as a request.
  if (!id_member) return std::nullopt;
  const Json& id = *id_member;

  // Stands in for absent `params` as a null value, in which the lookups below find no member. It
  // is static so that the reference stays good.
  static const Json no_params;
  const Json* params_member = member(message, "params");
  const Json& params = params_member ? *params_member : no_params;
  const std::string& name = method->get_ref<const std::string&>();

  if (name == "initialize") return success(id, initialize_result(params));
  if (name == "ping") return success(id, Json::object());
  if (name == "tools/list") return ToolsListReply{id};
  if (name == "tools/call") {
    const Json* tool_name = member(params, "name");
    if (!tool_name || !tool_name->is_string()) return error(id, kInvalidParams, "Missing tool name");
    const std::string& tool = tool_name->get_ref<const std::string&>();
    // Looked up before the call so that an unknown name is a protocol error, -32602, rather than a
    // tool result with `isError`.
    if (!find_tool(tool)) return error(id, kInvalidParams, "Unknown tool");
    // A call without `arguments` is run with an empty object, so handlers find members missing and
    // not a null in place of the object.
    static const Json no_arguments = Json::object();
    const Json* arguments = member(params, "arguments");
    return ToolCallReply{id, call_value(store, tool, arguments ? *arguments : no_arguments)};
  }
  return error(id, kMethodNotFound, "Method not found");
}

// The tree of a routed reply, as `dispatch` hands it out.
Json reply_tree(Routed routed) {
  // The id is owned by this routed value and can be moved; the catalogue is shared and is copied.
  if (auto* list = std::get_if<ToolsListReply>(&routed))
    return success(std::move(list->id), tools_list_result());
  if (auto* call = std::get_if<ToolCallReply>(&routed)) {
    // Converts a tool's value to a tree and carries a failure over unchanged, so that
    // `tool_result` shapes both.
    Result<Json> outcome = call->outcome ? Result<Json>(tree_of(std::move(*call->outcome)))
                                         : fail(std::move(call->outcome.error()));
    return success(std::move(call->id), tool_result(std::move(outcome)));
  }
  return std::move(std::get<Json>(routed));
}

// Writes a routed reply as `compact(reply_tree(routed))` would, without building the tree where the
// shape is fixed. A tool's value is written once into `scratch`; the text item is that same text as a
// JSON string.
void append_reply(std::string& out, std::string& scratch, Routed& routed) {
  if (const auto* list = std::get_if<ToolsListReply>(&routed)) {
    out += R"({"jsonrpc":"2.0","id":)";
    json_text::append(out, list->id);
    out += R"(,"result":)";
    out += tools_list_text();
    out += '}';
    return;
  }
  // Only a successful call is written directly. A failed one falls through to the tree at the end,
  // as do protocol errors and the answers to `initialize` and `ping`.
  if (auto* call = std::get_if<ToolCallReply>(&routed); call && call->outcome) {
    // The buffer is reused from call to call, so the previous tool's value must go first.
    scratch.clear();
    append_value(scratch, *call->outcome);
    out += R"({"jsonrpc":"2.0","id":)";
    json_text::append(out, call->id);
    // These literals repeat the members and order of `tool_result`; a change there has to be made
    // here too, or the two ways of replying drift apart.
    out += R"(,"result":{"content":[{"type":"text","text":)";
    json_text::append_valid_string(out, scratch);  // written with ill-formed sequences replaced
    out += R"(}],"structuredContent":)";
    out += scratch;
    out += R"(,"isError":false}})";
    return;
  }
  // Moves out of `routed`, so the caller must be done with inspecting it by now.
  json_text::append(out, reply_tree(std::move(routed)));
}

// Every reply begins with "jsonrpc" and then the id: where that id is the request's number as the
// value kept it, the number is put back as the client wrote it.
void echo_id_as_written(std::string& out, size_t start, const Json& id, std::string_view written) {
  // Must match the opening that `append_reply` writes. For example, if the client wrote 1e2 and
  // the parsed number prints as 100.0, the text 100.0 after this head is replaced by 1e2.
  constexpr std::string_view kHead = R"({"jsonrpc":"2.0","id":)";
  std::string kept;
  json_text::append(kept, id);
  // `out` may already hold earlier replies, so the comparison starts at this one.
  const std::string_view reply = std::string_view(out).substr(start);
  // If the reply does not open as expected, it is left as it is rather than having other bytes
  // overwritten.
  if (!reply.starts_with(kHead) || reply.substr(kHead.size(), kept.size()) != kept) return;
  out.replace(start + kHead.size(), kept.size(), written);
}

}  // namespace

// Answers a parsed message as a tree. It uses the same routing as `Server::respond` but keeps no
// state: no handshake is recorded and no presence session started.
std::optional<Json> dispatch(store::Store& store, const Json& message) {
  std::optional<Routed> routed = route(store, message);
  if (!routed) return std::nullopt;
  return reply_tree(std::move(*routed));
}

// Wraps `respond` for one line. An empty optional means nothing to send; an error means that the
// presence session could not be started.
Result<std::optional<std::string>> Server::handle_line(std::string_view line) {
  std::string reply;
  auto written = respond(line, reply);
  TRY(written);
  if (!*written) return std::optional<std::string>();
  return reply;
}

// Appends at most one reply to `out` and returns whether it did. Steps run in a fixed order: check
// the text, parse, start the presence session if due, route, note the handshake, then write.
Result<bool> Server::respond(std::string_view line, std::string& out) {
  // The id is null because text that cannot be parsed yields none to echo.
  const auto parse_error = [&] {
    out += compact(error(nullptr, kParseError, "Parse error"));
    return true;
  };
  // The server's own input never gets here unless it is UTF-8 (its reader ends the server first);
  // other text handed over is answered as not JSON.
  if (!utf8::is_valid(line)) return parse_error();
  // A blank line is skipped in silence; the parser would otherwise turn it into a parse error.
  if (utf8::is_all_white_space(line)) return false;
  const std::optional<Message> parsed = parse(line);
  if (!parsed) return parse_error();
  // Points into `parsed`, which has to stay alive until the reply is written.
  const Json* message = &parsed->value;

  // The session is marked live only once the client confirms the handshake, and only once.
  if (handshake_done_ && !presence_ && member_is_string(*message, "jsonrpc", kJsonRpcVersion) &&
      member_is_string(*message, "method", kInitializedNotification) && !member(*message, "id")) {
    // A failure here is returned before the message is routed and leaves `presence_` empty. On
    // success the session is held by the server, so its lock lasts as long as that member does.
    auto session = mcp_presence::Session::start(store_.mcp_sessions_dir());
    TRY(session);
    presence_.emplace(std::move(*session));
  }

  std::optional<Routed> routed = route(store_, *message);
  if (!routed) return false;
  // Must come before `append_reply`, which moves from the routed value. The method is checked
  // because `ping` also yields a tree with a result, and the result because a refused `initialize`
  // must not count as a handshake.
  if (const Json* reply = std::get_if<Json>(&*routed);
      reply && member_is_string(*message, "method", "initialize") && member(*reply, "result")) {
    handshake_done_ = true;
  }
  // Marks where this reply begins, for finding its id and for undoing it if writing fails.
  const size_t start = out.size();
  try {
    append_reply(out, scratch_, *routed);
    if (const Json* id = member(*message, "id"); id && parsed->id_text)
      echo_id_as_written(out, start, *id, *parsed->id_text);
  } catch (...) {
    // Drops the half-written reply but keeps what the caller had in `out` before, then puts a
    // fixed text in its place, so the client still gets one whole reply.
    out.resize(start);
    out += kInternalErrorReply;
  }
  return true;
}

}  // namespace mcp
