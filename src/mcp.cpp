/*
 * Answers JSON-RPC messages, one per input line, and runs the named tools over the note store.
 * `serve` reads a line and hands it to `Server::respond`, which checks and parses it; `route` then
 * picks and runs the method, and `append_reply` writes the outcome as text. `dispatch` and `call`
 * share that routing but return JSON trees, so some answers exist in two forms that must stay
 * alike. A tool needs both a descriptor in `tools()` and a row in a handler table. A presence
 * session starts only after a successful `initialize` followed by the client's notification.
 */
#include "src/mcp.h"

#include <signal.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <unordered_map>
#include <variant>

#include "base/try.h"
#include "base/utf8.h"
#include "src/blocks.h"
#include "src/covers.h"
#include "src/icon_catalog.h"
#include "src/json_text.h"
#include "src/page_edit.h"
#include "src/preferences.h"
#include "src/uuid.h"

namespace mcp {
namespace {

// Compared exactly with a message's "jsonrpc" member and written by `success` and `error`. The
// literal openings in `append_reply` and `kInternalErrorReply` spell the same version out, so they
// have to change together with it.
constexpr const char* kJsonRpcVersion = "2.0";
// Offered when the client names a version that is not in the list below, or names none. It is also
// an entry of that list, so a client asking for it gets the same answer by either path.
constexpr const char* kLatestProtocolVersion = "2025-11-25";
constexpr const char* kSupportedProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
constexpr const char* kServerName = "velmora";
constexpr const char* kServerTitle = "Velmora";
constexpr const char* kServerVersion = "0.2.0";
constexpr const char* kInitializedNotification = "notifications/initialized";

// Sent as `instructions` in the `initialize` result. It mentions tools and arguments as plain
// words that nothing compares with `tools()`, so renaming a tool or an argument means editing this
// text by hand.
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

// Codes reserved by the JSON-RPC 2.0 specification. They are for messages that cannot be read or
// routed; once a known tool has been called, its failure travels inside a normal result instead.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// Page size of `search_page_icons`: the default, and the allowed range.
constexpr size_t kDefaultSearchLimit = 50;
// The descriptor of `search_page_icons` repeats this range as literals, and so does the message of
// its range check. All three places have to agree, since the schema itself is not enforced.
constexpr size_t kMinSearchLimit = 1;
constexpr size_t kMaxSearchLimit = 200;

// The window polls this setting and comes forward whenever its value changes.
constexpr std::string_view kPanelRequestKey = "panel_request";
// The page the window shows, as the window and `select_note` record it.
constexpr std::string_view kSelectedNoteKey = "selected_note";

// What one line may cost: deep nesting makes writing recursive, and the reader's member lookups grow
// with an object's size. Lines beyond these bounds are answered as parse errors before they reach the
// parser.
constexpr size_t kMaxNestingDepth = 128;
// Counted for each object separately and by its colons, so a repeated key counts again. The
// 50,001st colon of one object makes the line a parse error; arrays have no such count.
constexpr size_t kMaxObjectMembers = 50'000;

// The bytes asked for in one read, held on the stack of `LineReader::next`. It does not limit a
// line's length: a longer line is gathered in the reader's buffer over several reads.
constexpr size_t kReadChunk = 64 * 1024;

// A block view of a 2 MB page builds and frees tens of megabytes. Blocks up to this size come from the
// heap rather than fresh mappings, and the heap keeps up to this much free memory, so that the next
// large reply reuses pages instead of faulting every one of them in again.
constexpr int kLargestHeapBlockBytes = 32 << 20;
// The two values come to 33,554,432 and 134,217,728 bytes, which both fit the `int` that `mallopt`
// takes as its argument.
constexpr int kKeptFreeHeapBytes = 128 << 20;

// What the client reads when a reply cannot be written (only allocation can fail).
constexpr std::string_view kInternalErrorReply =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error"}})";

// --- Lines -----------------------------------------------------------------------------------------

// True when every character has the Unicode White_Space property (the text is valid UTF-8). ICU's
// decoder counts in 32 bits, so it is handed one character's bytes at a time.
bool is_blank(std::string_view line) {
  // ICU's macro expects unsigned bytes. Where `char` is signed, a byte from 0x80 up would read as
  // a negative number and break the decoding.
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  for (size_t at = 0; at < line.size();) {
    // Four bytes is the longest UTF-8 sequence. Near the end the window shrinks to what is left,
    // so the macro cannot read past the view: with 2 bytes remaining it is given 2.
    const int32_t window = static_cast<int32_t>(std::min<size_t>(line.size() - at, U8_MAX_LENGTH));
    int32_t length = 0;
    UChar32 c;
    U8_NEXT(bytes + at, length, window, c);
    // The macro sets `c` below zero for an ill-formed sequence. Such text counts as not blank, so
    // it is not silently dropped.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
    // The macro was given a pointer that already stands at `at`, so `length` is the size of this
    // one character and not a position in the line.
    at += static_cast<size_t>(length);
  }
  // An empty line skips the loop and ends here too, so `respond` leaves it without a reply instead
  // of reporting a parse error.
  return true;
}

// A linear pass over the line's structure (strings skipped) that refuses deep nesting and oversized
// objects. Malformed text passes: the parser rejects it.
bool within_bounds(std::string_view line) {
  // One bracket that is still open. `members` counts colons and stays at 0 for an array.
  struct Frame {
    bool object;
    size_t members;
  };
  std::vector<Frame> open;
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '{':
      case '[':
        // Tested before the push: 128 brackets may be open at once, and the one that would make
        // 129 refuses the line.
        if (open.size() == kMaxNestingDepth) return false;
        open.push_back({c == '{', 0});
        break;
      case '}':
      case ']':
        // The kind of bracket is not compared, so `[}` passes here and is left to the parser. The
        // test for an empty stack matters for a stray closing bracket, since popping an empty
        // vector is undefined.
        if (!open.empty()) open.pop_back();
        break;
      case ':':
        // Outside strings a colon only ever separates an object member's key from its value.
        if (!open.empty() && open.back().object && ++open.back().members > kMaxObjectMembers) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// Builds the parsed value from the parser's events. nlohmann's ordered object looks every key up
// linearly on insertion, which makes an object of many members quadratic; here each open object keeps
// an index of its keys, and a repeated key replaces the earlier value as the plain parser does.
class ValueBuilder : public nlohmann::json_sax<Json> {
 public:
  // The value events all end in `add`. Their return value steers the parser: true lets it go on,
  // false stops it and makes `sax_parse` return false.
  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  // The interface demands this event, but only the library's binary formats raise it; JSON text
  // has no binary values.
  bool binary(binary_t&) override { return false; }
  // The new object stays detached on the stack while its members are read, and joins its parent
  // only when `close` runs. The ignored parameter is the member count, which a text parser cannot
  // know in advance.
  bool start_object(std::size_t) override {
    open_.push_back({Json::object(), {}, {}});
    return true;
  }
  // Kept with the innermost open object until its value arrives. In `{"a":{"b":1}}` the key `a`
  // waits in the outer entry while `b` is stored in the inner one, so neither overwrites the
  // other.
  bool key(string_t& value) override {
    open_.back().key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open_.push_back({Json::array(), {}, {}});
    return true;
  }
  bool end_array() override { return close(); }
  // The position and the message are dropped. The false result reaches `parse` as a failed run,
  // and the client reads the same general parse error whatever was wrong.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // Moves the value out, so it is good for one call, made after the parse has succeeded.
  Json take() { return std::move(result_); }

 private:
  // A container whose closing bracket has not been read yet. The positions in `keys` stay right
  // because members are only appended or overwritten in place, never removed or reordered.
  struct Open {
    Json value;
    std::unordered_map<std::string, size_t> keys;  // objects: where each key stands
    std::string key;                               // objects: the key of the value being read
  };

  bool add(Json value) {
    // With nothing open, the value is the whole document: either a lone scalar or the outermost
    // container that `close` has just taken off the stack.
    if (open_.empty()) {
      result_ = std::move(value);
      return true;
    }
    Open& top = open_.back();
    if (top.value.is_array()) {
      top.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return true;
    }
    // The ordered map is a vector of pairs: appending to it skips its linear search for the key.
    auto& members =
        static_cast<std::vector<Json::object_t::value_type>&>(top.value.get_ref<Json::object_t&>());
    // For `{"a":1,"b":2,"a":3}` the index gives `a` position 0 and `b` position 1. The second `a`
    // is found at 0, so 3 replaces 1 and `a` keeps its first place. The index makes its own copy
    // of the key here, which is why the key may be moved into the member list afterwards.
    const auto [at, inserted] = top.keys.try_emplace(top.key, members.size());
    if (inserted)
      members.emplace_back(std::move(top.key), std::move(value));
    else
      members[at->second].second = std::move(value);
    return true;
  }

  // The container must leave the stack before `add` runs, because `add` works on the innermost
  // open entry. With the order reversed it would be added to itself instead of to its parent.
  bool close() {
    Json value = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(value));
  }

  // The innermost container is last. Since `parse` checks the bounds first, no more than
  // `kMaxNestingDepth` entries stand here at once.
  std::vector<Open> open_;
  Json result_;
};

// Gives nothing for each kind of failure alike: a NUL byte, a bound exceeded, bad syntax or an
// exception such as failed allocation. The caller cannot tell them apart and answers them the same
// way.
std::optional<Json> parse(std::string_view line) {
  // The parser reads a NUL byte as the end of its input; JSON text never holds one.
  if (line.find('\0') != std::string_view::npos || !within_bounds(line)) return std::nullopt;
  try {
    ValueBuilder builder;
    // By default `sax_parse` also fails when text follows the value, so two messages on one line
    // are refused as a whole and the first is not run.
    if (!Json::sax_parse(line, &builder)) return std::nullopt;
    return builder.take();
  } catch (...) {
    return std::nullopt;
  }
}

// The pointer leads into `object` and holds only while that value is alive and unchanged. It is
// null for a missing key and also when `object` is no object, so callers can use it on unchecked
// input. A member that holds JSON null gives a valid pointer, which is how handlers tell null from
// absent.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool member_is_string(const Json& object, std::string_view key, std::string_view expected) {
  const Json* value = member(object, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// The members are set in the order in which they are written, as this object type keeps insertion
// order. The literal text in `append_reply` relies on the same order.
Json success(Json id, Json result) {
  Json reply = Json::object();
  reply["jsonrpc"] = kJsonRpcVersion;
  reply["id"] = std::move(id);
  reply["result"] = std::move(result);
  return reply;
}

Json text_content(std::string text) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = std::move(text);
  return Json::array({std::move(item)});
}

// `params` may be null or of any other type here: `member` then finds nothing, and the client is
// answered with the latest version rather than an error.
Json initialize_result(const Json& params) {
  std::string requested;
  if (const Json* version = member(params, "protocolVersion"); version && version->is_string()) {
    requested = version->get<std::string>();
  }
  // A request for "2025-03-26" matches the list and is echoed back. One for a version not in the
  // list leaves `answered` at the latest, and the client has to decide whether it can go on with
  // that.
  std::string answered = kLatestProtocolVersion;
  for (const char* supported : kSupportedProtocolVersions) {
    if (requested == supported) answered = requested;
  }
  Json capabilities = Json::object();
  // The empty object says that tools are offered, without any optional feature such as notices
  // that the list has changed.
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

// Built on the first call and kept until the program ends. `reply_tree` copies it into its reply,
// so the shared value is never moved from.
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

// The result points into the static catalogue and stays valid for the rest of the run. Names are
// compared exactly, upper and lower case included.
const Json* find_tool(std::string_view name) {
  for (const Json& descriptor : tools()) {
    if (descriptor["name"].get_ref<const std::string&>() == name) return &descriptor;
  }
  return nullptr;
}

Json tool_result(Result<Json> outcome) {
  Json result = Json::object();
  if (outcome) {
    // The text has to be made before the next line moves the tree away; in the other order an
    // emptied value would be written.
    result["content"] = text_content(compact(*outcome));
    result["structuredContent"] = std::move(*outcome);
    result["isError"] = false;
  } else {
    // A failure has no `structuredContent` member at all. Its message is placed in the content
    // list as plain text, not as JSON.
    result["content"] = text_content(std::move(outcome.error().message));
    result["isError"] = true;
  }
  return result;
}

// A tool's value before it is written: a JSON tree, or a note that stands for its block view, written
// straight from the page's blocks without a tree.
struct BlocksView {
  // The Markdown is split into blocks only when this value is written or turned into a tree, which
  // is after the tool has finished its work on the store.
  store::Note note;
};
// A note as its record, written straight from its fields: most tools answer with one.
struct NoteRecord {
  store::Note note;
};
using ToolValue = std::variant<Json, BlocksView, NoteRecord>;

// Declared ahead because routing and reply writing come first, while the definitions depend on the
// handler tables near the end.
Result<ToolValue> call_value(store::Store& store, std::string_view name, const Json& arguments);
void append_blocks(std::string& out, const store::Note& note);
void append_note(std::string& out, const store::Note& note);

// Takes its argument by value so that a plain tree can be moved out. Once neither note form
// matches, the variant must hold `Json`, so the last `std::get` cannot throw.
Json tree_of(ToolValue value) {
  if (auto* view = std::get_if<BlocksView>(&value)) return blocks(view->note);
  if (auto* record = std::get_if<NoteRecord>(&value)) return Json(record->note);
  return std::move(std::get<Json>(value));
}

// Has to write what `compact(tree_of(value))` would give. A member added to a note's JSON
// conversion or to `blocks` must be added to `append_note` or `append_blocks` at the same
// position, or the two ways of calling a tool differ.
void append_value(std::string& out, const ToolValue& value) {
  if (const auto* view = std::get_if<BlocksView>(&value)) return append_blocks(out, view->note);
  if (const auto* record = std::get_if<NoteRecord>(&value)) return append_note(out, record->note);
  json_text::append(out, std::get<Json>(value));
}

// A message routed to its answer: a reply built as a tree, the catalogue, or a tool's outcome.
struct ToolsListReply {
  Json id;
};
// `outcome` may hold an error. That is still a reply with a `result`, and `append_reply` then
// builds it as a tree.
struct ToolCallReply {
  Json id;
  Result<ToolValue> outcome;
};
using Routed = std::variant<Json, ToolsListReply, ToolCallReply>;

// Routing also runs the method: by the time this returns, a tool's changes have been made and only
// the writing of the answer is left. An empty return means that the message gets no reply.
std::optional<Routed> route(store::Store& store, const Json& message) {
  const Json* method = member(message, "method");
  // A message that is no object ends here as well, because `member` finds nothing in it. An array
  // of requests is therefore answered with a single error whose `id` is null, and none of its
  // elements is run.
  if (!member_is_string(message, "jsonrpc", kJsonRpcVersion) || !method || !method->is_string()) {
    const Json* id = member(message, "id");
    return error(id ? *id : Json(nullptr), kInvalidRequest, "Invalid JSON-RPC request");
  }
  const Json* id_member = member(message, "id");
  // Without an `id` the message is a notification: nothing is answered and nothing is run, even if
  // the method is `tools/call`. An explicit `"id": null` counts as present and does get a reply.
  if (!id_member) return std::nullopt;
  const Json& id = *id_member;

  static const Json no_params;
  const Json* params_member = member(message, "params");
  // Both branches are constant objects that outlive this use, so the reference binds to one of
  // them without copying what may be a large set of arguments.
  const Json& params = params_member ? *params_member : no_params;
  const std::string& name = method->get_ref<const std::string&>();

  if (name == "initialize") return success(id, initialize_result(params));
  if (name == "ping") return success(id, Json::object());
  if (name == "tools/list") return ToolsListReply{id};
  if (name == "tools/call") {
    const Json* tool_name = member(params, "name");
    if (!tool_name || !tool_name->is_string()) return error(id, kInvalidParams, "Missing tool name");
    const std::string& tool = tool_name->get_ref<const std::string&>();
    // An unknown tool is an error of the protocol, with a code. An unknown or ill-typed argument
    // of a known tool is found later and comes back as a tool result with `isError` set.
    if (!find_tool(tool)) return error(id, kInvalidParams, "Unknown tool");
    static const Json no_arguments = Json::object();
    // Arguments left out count as an empty object. Arguments given as null are passed on as null,
    // and `call_value` refuses them.
    const Json* arguments = member(params, "arguments");
    return ToolCallReply{id, call_value(store, tool, arguments ? *arguments : no_arguments)};
  }
  return error(id, kMethodNotFound, "Method not found");
}

// The tree of a routed reply, as `dispatch` hands it out.
Json reply_tree(Routed routed) {
  if (auto* list = std::get_if<ToolsListReply>(&routed))
    return success(std::move(list->id), tools_list_result());
  if (auto* call = std::get_if<ToolCallReply>(&routed)) {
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
    // The literals here follow the member order of `success`, and those of the tool reply below
    // also that of `tool_result`. The `id` may be any JSON value the client sent, so it goes
    // through the general writer.
    out += R"({"jsonrpc":"2.0","id":)";
    json_text::append(out, list->id);
    out += R"(,"result":)";
    out += tools_list_text();
    out += '}';
    return;
  }
  // Only a successful call has a value to write this way; a failed one falls through to the tree
  // at the end.
  if (auto* call = std::get_if<ToolCallReply>(&routed); call && call->outcome) {
    // The buffer belongs to the server and may still hold the text of an earlier call. Without
    // this, that text would be sent again in front of the new value.
    scratch.clear();
    append_value(scratch, *call->outcome);
    out += R"({"jsonrpc":"2.0","id":)";
    json_text::append(out, call->id);
    out += R"(,"result":{"content":[{"type":"text","text":)";
    json_text::append_valid_string(out, scratch);  // written with ill-formed sequences replaced
    out += R"(}],"structuredContent":)";
    // For a value `{"deleted":true}` the text item above holds `"{\"deleted\":true}"` with its
    // quotes escaped, while the same characters stand here unescaped as an object.
    out += scratch;
    out += R"(,"isError":false}})";
    return;
  }
  // Serves what the two fast paths leave: plain reply trees and failed tool calls. It moves out of
  // `routed`, so the caller must not read it afterwards.
  json_text::append(out, reply_tree(std::move(routed)));
}

// --- Standard input and output ---------------------------------------------------------------------

// Lines of standard input, read straight from the descriptor so that a read error is seen as such.
class LineReader {
 public:
  // The next line without its "\n" or "\r\n"; none at the end of input.
  Result<std::optional<std::string>> next() {
    // Each turn hands out a buffered line, reports the end of input, or reads one more chunk and
    // searches again.
    for (;;) {
      // Resumes at `scanned_` rather than `begin_`. A line that arrives in ten chunks is thus
      // searched once in all, instead of from its start after every read.
      const size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(begin_, newline - begin_);
        // Both positions step over the line end. An empty line comes out as an empty string, which
        // differs from the empty optional that marks the end of input.
        begin_ = scanned_ = newline + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      // Tested only after the search has failed, so lines still in the buffer are handed out
      // before the end is reported.
      if (at_end_) {
        if (begin_ == buffer_.size()) return std::optional<std::string>();
        // Text after the last line end still counts as a line. Moving both positions to the
        // buffer's end makes the next call report the end of input.
        std::string last = buffer_.substr(begin_);
        begin_ = scanned_ = buffer_.size();
        return last;
      }
      // Lines already handed out are dropped once per read, not once per line.
      buffer_.erase(0, begin_);
      // The positions must follow the erased prefix. What remains is the start of an unfinished
      // line that was already searched without success, so the next search can begin where the new
      // chunk will be appended.
      begin_ = 0;
      scanned_ = buffer_.size();
      char chunk[kReadChunk];
      // Returns as soon as some bytes are there, so a short request is handled without waiting for
      // a full chunk. It blocks only while the input is open and empty.
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0) {
        // A signal interrupted the wait. Starting the turn again is harmless, as the prefix is
        // gone already and nothing was appended.
        if (errno == EINTR) continue;
        return fail(os_error_message(errno));
      }
      if (n == 0) {
        at_end_ = true;
      } else {
        buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
  }

 private:
  // Text before `begin_` has been handed out, and text from there on is still owed to the caller.
  // `begin_` never exceeds `scanned_`, and `scanned_` never exceeds the size.
  std::string buffer_;
  size_t begin_ = 0;    // start of the first line not yet handed out
  size_t scanned_ = 0;  // where the search for the next line end resumes
  bool at_end_ = false;
};

// Writes the whole text to standard output unbuffered, so the reply is flushed once this returns.
Result<void> write_out(std::string_view text) {
  while (!text.empty()) {
    // The system may take only part of the text. If it takes 65,536 of 100,000 bytes, the loop
    // drops those and tries again with the remaining 34,464; stopping early would cut the reply in
    // the middle.
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A closed reader ends up here as an ordinary error code, because `serve` ignores the signal
      // that would otherwise end the process.
      return fail(os_error_message(errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// --- Tools -----------------------------------------------------------------------------------------

Json string_type() {
  // This and the next few functions give the schema pieces used in `tools()`. Schemas only inform
  // the client: `call_value` checks argument names and nothing more, so a type or a bound stated
  // here has to be enforced by the code that runs the tool.
  return Json{{"type", "string"}};
}
Json nullable_identifier() {
  // Serves for IDs and also for the `value` of an icon or cover, where null asks for removal.
  return Json{{"type", Json::array({"string", "null"})}};
}
Json expected_revision() {
  // The minimum matches `revision`, which refuses 0 and negative numbers.
  return Json{{"type", "integer"}, {"minimum", 1}};
}
Json position() {
  return Json{{"type", "integer"}, {"minimum", 0}};
}
Json boolean() {
  return Json{{"type", "boolean"}};
}
Json boolean_default_false() {
  return Json{{"type", "boolean"}, {"default", false}};
}
Json integer_between(int minimum, int maximum) {
  return Json{{"type", "integer"}, {"minimum", minimum}, {"maximum", maximum}};
}
// Bounds are written as integers also where the values are numbers.
Json number_between(int minimum, int maximum) {
  // Unlike `integer_between`, this type admits fractions such as 62.5.
  return Json{{"type", "number"}, {"minimum", minimum}, {"maximum", maximum}};
}
Json unique_strings() {
  // `uniqueItems` tells the client what to send. `reorder_sidebar` looks for no duplicates itself
  // and hands the list to the store as it came.
  return Json{{"type", "array"}, {"items", string_type()}, {"uniqueItems", true}};
}
Json one_of(std::initializer_list<const char*> values) {
  Json list = Json::array();
  for (const char* value : values) list.push_back(value);
  return Json{{"enum", std::move(list)}};
}

}  // namespace

std::string compact(const Json& value) {
  try {
    // Local to the `try` block, so that a failure half-way discards what was written and the
    // caller gets either the whole text or the fixed error reply.
    std::string text;
    json_text::append(text, value);
    return text;
  } catch (...) {
    // Only allocation can fail here; the client then reads a generic internal error.
    return std::string(kInternalErrorReply);
  }
}

// The reply carries `error` in place of `result`. `respond` looks for that difference to tell
// whether an `initialize` was accepted.
Json error(Json id, int code, std::string_view message) {
  Json body = Json::object();
  body["code"] = code;
  body["message"] = message;
  Json reply = Json::object();
  reply["jsonrpc"] = kJsonRpcVersion;
  reply["id"] = std::move(id);
  reply["error"] = std::move(body);
  return reply;
}

// Works without a `Server`: no handshake is remembered and no presence session is started,
// whatever messages are passed in. An empty return means that no reply is due.
std::optional<Json> dispatch(store::Store& store, const Json& message) {
  std::optional<Routed> routed = route(store, message);
  if (!routed) return std::nullopt;
  return reply_tree(std::move(*routed));
}

// Returns the reply without a closing line end, which `serve` adds for itself when it calls
// `respond` directly. An empty optional means that the line needs no reply.
Result<std::optional<std::string>> Server::handle_line(std::string_view line) {
  std::string reply;
  auto written = respond(line, reply);
  TRY(written);
  if (!*written) return std::optional<std::string>();
  return reply;
}

// Appends a reply to `out` and returns true, or returns false with `out` untouched when none is
// due. The only error it returns is a presence session that could not be started; unreadable lines
// and failing tools are answered in `out` instead.
Result<bool> Server::respond(std::string_view line, std::string& out) {
  // The reply has a null `id`, because no `id` could be read from the line.
  const auto parse_error = [&] {
    out += compact(error(nullptr, kParseError, "Parse error"));
    return true;
  };
  // Not UTF-8 is not JSON: answered like any other unreadable line, and the server goes on.
  if (!utf8::is_valid(line)) return parse_error();
  // Must follow the UTF-8 check, which `is_blank` takes for granted. A blank line is skipped
  // without a reply.
  if (is_blank(line)) return false;
  const std::optional<Json> message = parse(line);
  if (!message) return parse_error();

  // The session is marked live only once the client confirms the handshake, and only once.
  if (handshake_done_ && !presence_ && member_is_string(*message, "jsonrpc", kJsonRpcVersion) &&
      member_is_string(*message, "method", kInitializedNotification) && !member(*message, "id")) {
    // Runs before the message is routed. The condition above demands that there be no `id`, so
    // this same message is then treated as a notification and gets no reply.
    auto session = mcp_presence::Session::start(store_.mcp_sessions_dir());
    TRY(session);
    // Once this holds a value, the condition above stays false, and a repeated notification does
    // not start a second session.
    presence_.emplace(std::move(*session));
  }

  std::optional<Routed> routed = route(store_, *message);
  if (!routed) return false;
  // An `initialize` with a wrong "jsonrpc" value is answered with `error`, and so does not open
  // the way for the presence session. Neither the catalogue nor a tool call can match here, as
  // they are routed as other types.
  if (const Json* reply = std::get_if<Json>(&*routed);
      reply && member_is_string(*message, "method", "initialize") && member(*reply, "result")) {
    handshake_done_ = true;
  }
  // `out` may hold text that the caller put there. If writing fails half-way, only what was added
  // after this point is removed before the fixed error is appended, so no broken JSON goes out.
  const size_t start = out.size();
  try {
    append_reply(out, scratch_, *routed);
  } catch (...) {
    out.resize(start);
    out += kInternalErrorReply;
  }
  return true;
}

// Changes the allocator for the whole process, and does nothing where the C library is not glibc.
// Setting these limits also turns off glibc's own habit of adjusting them as the program runs.
void keep_heap_for_reuse() {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlockBytes);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
#endif
}

// Handles lines strictly in order: the next one is read only after the reply to the last has been
// written. The end of input is a normal return; a failure to read, to write or to start the
// presence session ends the loop with an error.
Result<void> serve(store::Store store) {
  keep_heap_for_reuse();
  // A reader that went away must end the loop with an error like any other write failure, not kill the
  // process before the presence session removes its lock file.
  ::signal(SIGPIPE, SIG_IGN);
  Server server(store);
  LineReader input;
  std::string reply;  // kept across lines, so that a reply of a usual size needs no new memory
  for (;;) {
    auto line = input.next();
    TRY(line);
    if (!*line) return {};
    reply.clear();
    auto answered = server.respond(**line, reply);
    TRY(answered);
    // Nothing is written, not even a line end, since the client would read an empty line as a
    // message.
    if (!*answered) continue;
    // The line end marks where the reply stops, so the reply text must hold none of its own; JSON
    // requires line breaks inside strings to be escaped.
    reply.push_back('\n');
    if (auto written = write_out(reply); !written) return written;
  }
}

// Builds one catalogue entry. `properties` has a second use beyond informing the client:
// `call_value` accepts only the argument names found there, so an argument left out of it never
// reaches the handler.
Json tool(std::string_view name, std::string_view description, const Properties& properties,
          const std::vector<std::string_view>& required, bool read_only) {
  Json property_schemas = Json::object();
  for (const auto& [key, schema] : properties) property_schemas[key] = schema;
  Json required_list = Json::array();
  for (std::string_view key : required) required_list.push_back(key);

  Json input_schema = Json::object();
  input_schema["type"] = "object";
  input_schema["properties"] = std::move(property_schemas);
  input_schema["required"] = std::move(required_list);
  // States in the schema what `call_value` enforces: an argument that is not described is refused.
  input_schema["additionalProperties"] = false;

  Json annotations = Json::object();
  annotations["readOnlyHint"] = read_only;
  // Derived from the name, so `delete_note` alone is marked, and `delete_sidebar_group` gets
  // false. Renaming that tool without changing this line would drop the mark.
  annotations["destructiveHint"] = name == "delete_note";
  annotations["openWorldHint"] = false;

  Json descriptor = Json::object();
  descriptor["name"] = name;
  descriptor["description"] = description;
  descriptor["inputSchema"] = std::move(input_schema);
  descriptor["annotations"] = std::move(annotations);
  return descriptor;
}

const std::vector<Json>& tools() {
  // Built on first use and never changed, in the order the client will see. Each entry needs a row
  // with the same name in one of the handler tables below, or the call ends in "Unknown tool". A
  // row without an entry cannot be reached, because the catalogue is asked first.
  static const std::vector<Json> catalogue = {
      tool("get_sidebar_tree",
           "Read the complete ordered Velmora sidebar, including groups, root pages, descendants, icons, "
           "covers and selected note. Flat nodes with ordered child_ids avoid a depth limit. IDs in "
           "root_ids, group page_ids and child_ids are in display order.",
           {}, {}, true),
      tool("reorder_sidebar",
           "Reorder all siblings in one scope atomically. kind=groups orders root group headers; kind=notes "
           "orders ungrouped roots, a parent's children, or a group's root pages. Supply every current "
           "sibling ID exactly once; get_sidebar_tree first. Does not alter Markdown or revisions.",
           {{"kind", one_of({"notes", "groups"})},
            {"ids", unique_strings()},
            {"parent_id", nullable_identifier()},
            {"group_id", nullable_identifier()}},
           {"kind", "ids"}, false),
      tool("get_note_presentation",
           "Read a page's emoji, Iconoir icon or uploaded image, cover and root group membership. Does not "
           "load or alter Markdown.",
           {{"id", string_type()}}, {"id"}, true),
      tool("set_note_icon",
           "Set a page icon: kind=emoji with a full emoji sequence; kind=icon with an Iconoir asset path "
           "from search_page_icons; kind=image with an absolute local PNG/JPG/WebP/GIF/SVG path (max 10 MB), "
           "copied into owned storage. value=null removes the icon. Markdown and content revision are "
           "unchanged.",
           {{"id", string_type()},
            {"kind", one_of({"emoji", "icon", "image"})},
            {"value", nullable_identifier()}},
           {"id", "value"}, false),
      tool("set_note_cover",
           "Set a full-width cover: kind=preset with an ID from list_cover_presets; kind=image with an "
           "absolute local image path (max 10 MB), copied into owned storage. value=null removes the cover. "
           "Existing icon is preserved; Markdown and content revision are unchanged.",
           {{"id", string_type()}, {"kind", one_of({"preset", "image"})}, {"value", nullable_identifier()}},
           {"id", "value"}, false),
      tool("search_page_icons",
           "Search the same complete Unicode emoji and Iconoir catalogs as the desktop picker. Emoji search "
           "supports Portuguese and English. Paginated results contain the exact kind and value to pass to "
           "set_note_icon.",
           {{"kind", one_of({"emoji", "icon"})},
            {"query", string_type()},
            {"offset", position()},
            {"limit", integer_between(1, 200)}},
           {"kind"}, true),
      tool("list_cover_presets",
           "List available solid-color and gradient cover presets and their stable IDs.", {}, {}, true),
      tool("get_preferences",
           "Read Velmora appearance and window preferences. Percentages: opacity 25–100, content_width "
           "40–100; pixels: font_size 14–40, sidebar_width 180–420. Content fonts: sans (QX Legible Next), "
           "serif (Libron), mono (JetBrains Mono).",
           {}, {}, true),
      tool("update_preferences",
           "Atomically update supplied preferences; omit fields to preserve them. Updates the running app "
           "within its sync interval, or on next launch. Font choice changes content/title only. No note "
           "content is changed.",
           {{"opacity", number_between(25, 100)},
            {"content_width", number_between(40, 100)},
            {"font_size", number_between(14, 40)},
            {"sidebar_width", number_between(180, 420)},
            {"sidebar", boolean()},
            {"always_on_top", boolean()},
            {"theme", one_of({"dark", "light"})},
            {"content_font", one_of({"sans", "serif", "mono"})}},
           {}, false),
      tool("get_note_blocks",
           "Read native Markdown blocks with zero-based indices, type, visible text, Markdown and note "
           "revision. Block indices are valid only at this revision. Formatting, code, quotes, lists and "
           "task checkboxes use Markdown.",
           {{"id", string_type()}}, {"id"}, true),
      tool("edit_note_block",
           "Insert, update, delete or move a native block at expected_revision. Insert index is "
           "0..block_count; update/delete/move index is an existing block. insert/update require Markdown "
           "representing exactly one block. move requires target_index, the final zero-based index. "
           "Untouched blocks and inline formatting are preserved. Read again on conflict.",
           {{"id", string_type()},
            {"action", one_of({"insert", "update", "delete", "move"})},
            {"index", position()},
            {"target_index", position()},
            {"markdown", string_type()},
            {"expected_revision", expected_revision()}},
           {"id", "action", "index", "expected_revision"}, false),
      tool("list_notes", "List local notes, including IDs and revisions.", {}, {}, true),
      tool("list_sidebar_groups",
           "List root sidebar organizers and their root-page memberships. Groups are not pages and never "
           "contain Markdown or other groups.",
           {}, {}, true),
      tool("create_sidebar_group",
           "Create a root-only sidebar organizer, such as Favorites. Groups are manual folders, not dynamic "
           "views.",
           {{"title", string_type()}}, {"title"}, false),
      tool("rename_sidebar_group", "Rename a sidebar organizer without modifying its pages.",
           {{"id", string_type()}, {"title", string_type()}}, {"id", "title"}, false),
      tool("delete_sidebar_group",
           "Delete only the organizer. Its pages return to the ungrouped root; notes and descendants are "
           "preserved.",
           {{"id", string_type()}}, {"id"}, false),
      tool("move_note_to_group",
           "Move a page and its descendants to a root sidebar group, or ungroup it with null. Promotes child "
           "pages to root atomically. Groups cannot be nested.",
           {{"id", string_type()},
            {"group_id", nullable_identifier()},
            {"expected_revision", expected_revision()}},
           {"id", "group_id", "expected_revision"}, false),
      tool("get_note", "Read a note's Markdown and revision before editing.", {{"id", string_type()}}, {"id"},
           true),
      tool("create_note",
           "Create a Markdown note. Optional parent_id creates a child page; group_id creates a root page in "
           "a sidebar group. Do not combine parent_id and group_id. Child pages can themselves have children "
           "without a depth limit.",
           {{"title", string_type()},
            {"markdown", string_type()},
            {"parent_id", string_type()},
            {"group_id", string_type()}},
           {"title", "markdown"}, false),
      tool("update_note",
           "Replace title and Markdown. expected_revision prevents overwriting edits made in the panel or by "
           "other agents. Read again on conflict.",
           {{"id", string_type()},
            {"title", string_type()},
            {"markdown", string_type()},
            {"expected_revision", expected_revision()}},
           {"id", "title", "markdown", "expected_revision"}, false),
      tool("patch_note",
           "Replace exactly one occurrence of text in a note, preserving the rest. Fails on missing or "
           "ambiguous text or a revision conflict.",
           {{"id", string_type()},
            {"old_text", string_type()},
            {"new_text", string_type()},
            {"expected_revision", expected_revision()}},
           {"id", "old_text", "new_text", "expected_revision"}, false),
      tool("move_note",
           "Move a note under parent_id, or to the root with null. Preserves descendants and rejects cycles "
           "and revision conflicts.",
           {{"id", string_type()},
            {"parent_id", nullable_identifier()},
            {"expected_revision", expected_revision()}},
           {"id", "parent_id", "expected_revision"}, false),
      tool("delete_note",
           "Permanently delete a note at its current revision. include_children=true explicitly deletes its "
           "entire subtree atomically; false (default) rejects pages with children.",
           {{"id", string_type()},
            {"expected_revision", expected_revision()},
            {"include_children", boolean_default_false()}},
           {"id", "expected_revision"}, false),
      tool("select_note",
           "Choose the note displayed in the floating panel. Works when the app is running or next time it "
           "opens.",
           {{"id", string_type()}}, {"id"}, false),
      tool("show_panel", "Show the floating panel when the desktop app is running.", {}, {}, false),
  };
  return catalogue;
}

// --- Tools over the store ----------------------------------------------------------------------------

namespace {

// {key: true}: the answer of the tools whose only work is a change.
Json acknowledgement(std::string_view key) {
  Json answer = Json::object();
  answer[key] = true;
  return answer;
}

Json optional_text(const std::optional<std::string>& value) {
  // An absent value becomes null instead of being left out, so the member is there for the client
  // either way.
  return value ? Json(*value) : Json(nullptr);
}

template <class T>
Json array_of(const std::vector<T>& records) {
  // Starts as an array so that an empty vector is written as `[]`; a default value would be
  // written as null. `T` needs a conversion to `Json`.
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

// `move_note`'s `parent_id` and `move_note_to_group`'s `group_id`, read inline with each tool's own
// message: required, a string or null.
Result<std::optional<std::string>> destination(const Json& arguments, std::string_view key,
                                               std::string_view message) {
  // A missing key is an error here, unlike in `optional_id`. Moving a page to the root, or out of
  // its group, therefore takes an explicit null and cannot happen through a forgotten argument.
  const Json* value = member(arguments, key);
  if (value && value->is_null()) return std::optional<std::string>();
  if (value && value->is_string()) return std::optional<std::string>(value->get<std::string>());
  return fail(std::string(message));
}

// --- Notes, hierarchy and sidebar

Result<Json> get_sidebar_tree(store::Store& store, const Json&) {
  return sidebar_tree(store);
}

Result<Json> reorder_sidebar(store::Store& store, const Json& arguments) {
  auto kind = str_arg(arguments, "kind");
  TRY(kind);
  if (*kind != "notes" && *kind != "groups") return fail("kind must be notes or groups");
  const Json* ids_member = member(arguments, "ids");
  if (!ids_member || !ids_member->is_array()) return fail("ids must be an array");
  std::vector<std::string> ids;
  ids.reserve(ids_member->size());
  for (const Json& id : *ids_member) {
    // The whole list is checked before the store is called, so one bad element leaves the order as
    // it was.
    if (!id.is_string()) return fail("ids must contain strings");
    ids.push_back(id.get<std::string>());
  }
  auto parent = optional_id(arguments, "parent_id");
  TRY(parent);
  auto group = optional_id(arguments, "group_id");
  TRY(group);
  // Both scope arguments are passed on as read. Whether they fit together and whether `ids` names
  // each sibling once is not checked here.
  if (auto reordered = store.reorder_sidebar(ids, *kind == "groups", *parent, *group); !reordered) {
    return fail(std::move(reordered.error()));
  }
  // The tree is read again after the change, so the client gets the order as stored and not as
  // requested.
  return sidebar_tree(store);
}

Result<Json> list_notes(store::Store& store, const Json&) {
  auto notes = store.list();
  TRY(notes);
  Json result = Json::object();
  result["notes"] = array_of(*notes);
  return result;
}

Result<Json> list_sidebar_groups(store::Store& store, const Json&) {
  auto groups = store.list_groups();
  TRY(groups);
  auto summaries = store.list_summaries();
  TRY(summaries);
  Json memberships = Json::array();
  for (const store::NoteSummary& summary : *summaries) {
    // Pages without a group are left out. The others appear in the order of the summaries, each
    // with its own `group_id`.
    if (summary.group_id) memberships.push_back(Json(summary));
  }
  Json result = Json::object();
  result["groups"] = array_of(*groups);
  result["memberships"] = std::move(memberships);
  return result;
}

Result<Json> create_sidebar_group(store::Store& store, const Json& arguments) {
  auto title = str_arg(arguments, "title");
  TRY(title);
  return as_json(store.create_group(*title));
}

Result<Json> rename_sidebar_group(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto title = str_arg(arguments, "title");
  TRY(title);
  TRY(store.rename_group(*id, *title));
  return acknowledgement("renamed");
}

Result<Json> delete_sidebar_group(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  TRY(store.delete_group(*id));
  Json result = acknowledgement("deleted");
  result["notes_preserved"] = true;
  return result;
}

Result<Json> move_note_to_group(store::Store& store, const Json& arguments) {
  // Read before the other arguments, so when several are wrong the client is told about this one.
  auto group = destination(arguments, "group_id", "group_id must be a group ID or null");
  TRY(group);
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto expected = revision(arguments);
  TRY(expected);
  return as_json(store.move_to_group(*id, *group, *expected));
}

Result<store::Note> get_note(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  return store.get(*id);
}

Result<store::Note> create_note(store::Store& store, const Json& arguments) {
  std::optional<std::string> parent;
  if (const Json* value = member(arguments, "parent_id")) {
    // Null is refused, in contrast to `move_note`: for a page at the root the key has to be left
    // out.
    if (!value->is_string()) return fail("parent_id must be a string when creating a note");
    parent = value->get<std::string>();
  }
  std::optional<std::string> group;
  if (const Json* value = member(arguments, "group_id")) {
    // Comes before the type check, so sending both keys gives this message even if `group_id` is
    // null.
    if (parent) return fail("A page cannot have both parent_id and group_id");
    if (!value->is_string()) return fail("group_id must be a string");
    group = value->get<std::string>();
  }
  auto title = str_arg(arguments, "title");
  TRY(title);
  auto markdown = str_arg(arguments, "markdown");
  TRY(markdown);
  if (group) return store.create_in_group(*title, *markdown, *group);
  // When neither key was sent, `parent` is empty and the store is given no parent.
  return store.create_child(*title, *markdown, parent);
}

Result<store::Note> update_note(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto title = str_arg(arguments, "title");
  TRY(title);
  auto markdown = str_arg(arguments, "markdown");
  TRY(markdown);
  auto expected = revision(arguments);
  TRY(expected);
  return store.update(*id, *title, *markdown, *expected);
}

// Where the only non-overlapping occurrence of `needle` (counted from the start) begins; none when
// there is none or more than one.
std::optional<size_t> single_occurrence(std::string_view haystack, std::string_view needle) {
  const size_t first = haystack.find(needle);
  if (first == std::string_view::npos) return std::nullopt;
  // The second search starts behind the first match. "ab" in "abab" is found at 0 and again at 2,
  // so the result is none; "aa" in "aaa" is found at 0, the search from 2 fails, and the result is
  // 0. An empty needle matches again at once and gives none.
  if (haystack.find(needle, first + needle.size()) != std::string_view::npos) return std::nullopt;
  return first;
}

Result<store::Note> patch_note(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto note = store.get(*id);
  TRY(note);
  auto old_text = str_arg(arguments, "old_text");
  TRY(old_text);
  const std::optional<size_t> at =
      old_text->empty() ? std::nullopt : single_occurrence(note->markdown, *old_text);
  if (!at) return fail("old_text must match exactly one non-empty occurrence");
  auto new_text = str_arg(arguments, "new_text");
  TRY(new_text);
  std::string markdown = note->markdown;
  // Position and length are byte counts from the same string, so exactly the matched text is
  // replaced. An empty `new_text` deletes it.
  markdown.replace(*at, old_text->size(), *new_text);
  auto expected = revision(arguments);
  TRY(expected);
  // Passes the revision the client named, not the one just read. Using `note->revision` would hide
  // that the page has changed since the client last saw it.
  return store.update(note->id, note->title, markdown, *expected);
}

Result<store::Note> move_note(store::Store& store, const Json& arguments) {
  auto parent = destination(arguments, "parent_id", "parent_id must be a note ID or null");
  TRY(parent);
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto expected = revision(arguments);
  TRY(expected);
  return store.move_note(*id, *parent, *expected);
}

Result<Json> delete_note(store::Store& store, const Json& arguments) {
  bool include_children = false;
  if (const Json* value = member(arguments, "include_children")) {
    // Only a JSON boolean counts. A text "true" or the number 1 is an error and is not taken for
    // false, so the client learns that its wish was not understood.
    if (!value->is_boolean()) return fail("include_children must be a boolean");
    include_children = value->get<bool>();
  }
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto expected = revision(arguments);
  TRY(expected);
  // The two store calls differ in what happens to child pages, so the flag must be settled before
  // either is made.
  auto deleted = include_children ? store.delete_subtree(*id, *expected) : store.delete_(*id, *expected);
  TRY(deleted);
  return acknowledgement("deleted");
}

// --- Presentation, preferences, selection and window requests

Result<Json> get_note_presentation(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  return presentation(store, *id);
}

bool is_catalogue_emoji(std::string_view value) {
  const auto& entries = icon_catalog::emojis();
  // Compares the whole value byte by byte: one part of a longer emoji sequence does not match
  // unless it is an entry of its own.
  return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.value == value; });
}

bool is_catalogue_icon(std::string_view path) {
  const auto& paths = icon_catalog::icon_paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// An agent's image path is handed to the store's import, which alone opens it; this only refuses texts
// that cannot name a local file. A NUL byte would cut the path short where the system reads it, so the
// file opened would not be the one named.
bool is_local_absolute_path(std::string_view value) {
  // An absolute path opens with "/" on POSIX systems. A relative path does not, and neither does a
  // web address, so both are refused here.
  return value.find('\0') == std::string_view::npos && std::filesystem::path(value).is_absolute();
}

enum class Slot { Icon, Cover };

// The sequence `set_note_icon` and `set_note_cover` share: the page first, then the value, and the
// kind only for a value to set.
Result<Json> set_presentation(store::Store& store, const Json& arguments, Slot slot) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  // The note itself is not used. Reading it makes an unknown page fail before anything is said
  // about the value or the kind.
  TRY(store.get(*id));
  const Json* value_member = member(arguments, "value");
  // A missing `value` is an error, so an icon or cover is removed only by an explicit null.
  if (!value_member || !(value_member->is_null() || value_member->is_string())) {
    return fail("value must be a string or null");
  }
  const auto store_value = [&](std::optional<std::string_view> value) {
    return slot == Slot::Icon ? store.set_icon(*id, value) : store.set_cover(*id, value);
  };

  // Removal ends before `kind` is read, so a `kind` sent along with null has no effect, even an
  // invalid one.
  if (value_member->is_null()) {
    TRY(store_value(std::nullopt));
    return presentation(store, *id);
  }
  const std::string& value = value_member->get_ref<const std::string&>();
  auto kind = str_arg(arguments, "kind");
  TRY(kind);

  // Stands for success until a branch assigns it. The image branch never does, because its import
  // stores the picture itself and reports its own failure.
  Result<void> stored;
  // The slot is part of these tests, so "emoji" for a cover or "preset" for an icon matches no
  // branch and ends as an invalid kind. Only "image" is open to both.
  if (slot == Slot::Icon && *kind == "emoji") {
    if (!is_catalogue_emoji(value)) return fail("Choose one complete emoji sequence from search_page_icons");
    stored = store_value(value);
  } else if (slot == Slot::Icon && *kind == "icon") {
    if (!is_catalogue_icon(value)) return fail("Unknown Iconoir asset; search_page_icons first");
    // The client sends the bare catalogue path, and the prefix is added for storage. The joined
    // text is a temporary that lives until the end of this statement, which covers the view passed
    // to `store_value`.
    stored = store_value(std::string(store::kIconSvgPrefix) + value);
  } else if (*kind == "image") {
    if (!is_local_absolute_path(value)) {
      return fail("Image path must be absolute and local; download remote images first");
    }
    auto imported = slot == Slot::Icon ? store.import_icon(*id, value) : store.import_cover(*id, value);
    TRY(imported);
  } else if (slot == Slot::Cover && *kind == "preset") {
    const auto found = std::find_if(covers::PRESETS.begin(), covers::PRESETS.end(),
                                    [&](const covers::CoverPreset& preset) { return preset.id == value; });
    if (found == covers::PRESETS.end()) return fail("Unknown cover preset; list_cover_presets first");
    // The stored text is derived from the preset that was found; it is not the ID the client sent.
    stored = store_value(covers::stored_value(*found));
  } else {
    return fail("Invalid presentation kind");
  }
  TRY(stored);
  return presentation(store, *id);
}

Result<Json> set_note_icon(store::Store& store, const Json& arguments) {
  return set_presentation(store, arguments, Slot::Icon);
}

Result<Json> set_note_cover(store::Store& store, const Json& arguments) {
  return set_presentation(store, arguments, Slot::Cover);
}

Json emoji_item(const icon_catalog::Emoji& emoji) {
  Json item = Json::object();
  item["kind"] = "emoji";
  item["value"] = emoji.value;
  item["name"] = emoji.name;
  item["category"] = emoji.category;
  item["tone"] = emoji.tone;
  return item;
}

Json icon_item(std::string_view path) {
  Json item = Json::object();
  item["kind"] = "icon";
  item["value"] = path;
  return item;
}

Result<Json> search_page_icons(store::Store&, const Json& arguments) {
  size_t offset = 0;
  // Presence is tested first because `index_arg` treats a missing argument as an error, while here
  // it means the default.
  if (member(arguments, "offset")) {
    auto read = index_arg(arguments, "offset");
    TRY(read);
    offset = *read;
  }
  size_t limit = kDefaultSearchLimit;
  if (member(arguments, "limit")) {
    auto read = index_arg(arguments, "limit");
    TRY(read);
    limit = *read;
    // A limit of 0 or 201 is refused rather than moved into the range.
    if (limit < kMinSearchLimit || limit > kMaxSearchLimit) return fail("limit must be between 1 and 200");
  }
  std::string query;
  if (const Json* value = member(arguments, "query")) {
    if (!value->is_string()) return fail("query must be a string");
    query = value->get<std::string>();
  }
  // Both kinds are searched with the folded query. If it is empty, each entry matches, because an
  // empty text is found in any string.
  query = icon_catalog::fold(query);
  auto kind = str_arg(arguments, "kind");
  TRY(kind);
  if (*kind != "emoji" && *kind != "icon") return fail("kind must be emoji or icon");

  // Every match is collected first, so `total` is exact whatever the page.
  std::vector<Json> matches;
  if (*kind == "emoji") {
    for (const icon_catalog::Emoji& emoji : icon_catalog::emojis()) {
      // The second test finds an entry by the emoji itself, which its search text need not
      // contain.
      if (emoji.search.find(query) != std::string::npos || emoji.value == query) {
        matches.push_back(emoji_item(emoji));
      }
    }
  } else {
    std::string hyphenated = query;
    // A query "arrow left" is looked for as "arrow-left", anywhere in the path.
    std::replace(hyphenated.begin(), hyphenated.end(), ' ', '-');
    for (std::string_view path : icon_catalog::icon_paths()) {
      if (path.find(hyphenated) != std::string_view::npos) matches.push_back(icon_item(path));
    }
  }

  // `end` never passes `total`, so no sum here can overflow, whatever `offset` the agent sent.
  const size_t total = matches.size();
  // With 120 matches, offset 100 and limit 50, `begin` is 100 and `end` is 100 + min(50, 20) =
  // 120. An offset of 500 gives 120 for both, so the page is empty and no error is raised.
  const size_t begin = std::min(offset, total);
  const size_t end = begin + std::min(limit, total - begin);
  Json items = Json::array();
  for (size_t i = begin; i < end; ++i) items.push_back(std::move(matches[i]));
  Json result = Json::object();
  result["items"] = std::move(items);
  result["total"] = total;
  // The offset for the next call, or null on the last page. With 120 matches, offset 0 and limit
  // 50 it is 50.
  result["next_offset"] = end < total ? Json(end) : Json(nullptr);
  return result;
}

// "#" and six lower-case hexadecimal digits.
std::string colour_text(uint32_t colour) {
  // Holds "#", six digits and the closing zero byte, eight in all.
  char text[8];
  // The mask drops what lies above 24 bits; otherwise `%06x` could give more than six digits, as
  // its width is only a minimum. The value 0xff8 is written as "#000ff8".
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xffffff));
  return text;
}

Result<Json> list_cover_presets(store::Store&, const Json&) {
  Json presets = Json::array();
  for (const covers::CoverPreset& preset : covers::PRESETS) {
    Json entry = Json::object();
    entry["id"] = preset.id;
    entry["name"] = preset.name;
    entry["colors"] = Json::array({colour_text(preset.color_a), colour_text(preset.color_b)});
    entry["angle"] = static_cast<double>(preset.angle);
    presets.push_back(std::move(entry));
  }
  Json result = Json::object();
  result["presets"] = std::move(presets);
  return result;
}

Result<Json> get_preferences(store::Store& store, const Json&) {
  auto prefs = preferences::Preferences::read(store);
  TRY(prefs);
  return prefs->to_json();
}

Result<Json> update_preferences(store::Store& store, const Json& arguments) {
  // The arguments are passed on whole. So far only their names have been checked against the
  // catalogue, not their types or ranges.
  auto prefs = preferences::Preferences::update(store, arguments);
  TRY(prefs);
  return prefs->to_json();
}

Result<Json> select_note(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  return as_json(store.select(*id));
}

Result<Json> show_panel(store::Store& store, const Json&) {
  // A fresh random UUID makes the value differ on each request. With a fixed value the window
  // would see no change the second time and stay where it is.
  if (auto written = store.set_setting(kPanelRequestKey, uuid::v4()); !written) {
    return fail(std::move(written.error()));
  }
  return acknowledgement("requested");
}

// --- Blocks

constexpr std::string_view kBlockConflict = "Note changed externally (revision conflict)";
Json kind_json(const ::blocks::Kind& kind) {
  using K = ::blocks::Kind;
  // The tree form of what `append_kind` writes as text, with the same members in the same order. A
  // kind that neither function names falls into the last branch and is reported as "source".
  Json out = Json::object();
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, K::Paragraph>) {
          out["type"] = "paragraph";
        } else if constexpr (std::is_same_v<V, K::Heading>) {
          out["type"] = "heading";
          out["level"] = static_cast<unsigned>(value.level);
        } else if constexpr (std::is_same_v<V, K::Bullet>) {
          out["type"] = "bullet";
        } else if constexpr (std::is_same_v<V, K::Numbered>) {
          out["type"] = "numbered";
          out["number"] = value.number;
        } else if constexpr (std::is_same_v<V, K::Task>) {
          out["type"] = "task";
          out["checked"] = value.checked;
        } else if constexpr (std::is_same_v<V, K::Quote>) {
          out["type"] = "quote";
        } else if constexpr (std::is_same_v<V, K::Code>) {
          out["type"] = "code";
          out["language"] = value.language;
        } else if constexpr (std::is_same_v<V, K::Divider>) {
          out["type"] = "divider";
        } else {
          out["type"] = "source";
        }
      },
      kind.value);
  return out;
}

// The single block an agent's Markdown stands for; whether it still stands alone once in the page is
// for the page edit to check.
Result<::blocks::Block> one_block(const Json& arguments) {
  auto markdown = str_arg(arguments, "markdown");
  TRY(markdown);
  ::blocks::Document fragment = ::blocks::Document::parse(*markdown);
  // No block at all is refused with the same message as two or more.
  if (fragment.blocks.size() != 1) return fail(std::string(page_edit::kOneBlockMessage));
  return std::move(fragment.blocks.front());
}

Result<store::Note> get_note_blocks(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  // Returns the whole note. It becomes a block view only because `run_tool` finds this handler in
  // `kBlockTools`.
  return store.get(*id);
}

Result<store::Note> edit_note_block(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto note = store.get(*id);
  TRY(note);
  auto expected = revision(arguments);
  TRY(expected);
  // Compared before the index is judged, because an index means a block of one revision only: on a
  // changed page the same number could name another block. The revision goes to the store again
  // with the edit, so a change made in between can be noticed there.
  if (note->revision != *expected) return fail(std::string(kBlockConflict));
  ::blocks::Document doc = ::blocks::Document::parse(note->markdown);
  // With 3 blocks, an insertion takes an index from 0 to 3 and the other actions one from 0 to 2.
  const size_t n = doc.blocks.size();
  auto index = index_arg(arguments, "index");
  TRY(index);
  auto action = str_arg(arguments, "action");
  TRY(action);
  // Only an insertion may name the place after the last block; checked before the action is known.
  if (*index > n || (*index == n && *action != "insert")) return fail("Block index out of range");

  // These test presence and not content, so `"markdown": null` counts as given and makes a
  // deletion or a move fail.
  const bool has_markdown = member(arguments, "markdown") != nullptr;
  const bool has_target = member(arguments, "target_index") != nullptr;
  std::string page;
  if (*action == "insert" || *action == "update") {
    if (has_target) return fail("target_index is only valid for move");
    auto block = one_block(arguments);
    TRY(block);
    // Both functions may refuse the edit, so their result is checked before the text is taken.
    // `remove` and `move` below hand back the page text directly.
    auto edited = *action == "update" ? page_edit::update(std::move(doc), *index, std::move(*block))
                                      : page_edit::insert(std::move(doc), *index, std::move(*block));
    TRY(edited);
    page = std::move(*edited);
  } else if (*action == "delete") {
    if (has_markdown || has_target) return fail("delete does not accept markdown or target_index");
    page = page_edit::remove(std::move(doc), *index);
  } else if (*action == "move") {
    if (has_markdown) return fail("move does not accept markdown");
    auto target = index_arg(arguments, "target_index");
    TRY(target);
    // The target is the block's final place among the same `n` blocks, so `n` itself is out of
    // range, unlike for an insertion.
    if (*target >= n) return fail("target_index out of range");
    page = page_edit::move(std::move(doc), *index, *target);
  } else {
    return fail("Unknown block action");
  }

  // The title is sent back unchanged because the store replaces title and Markdown in one call.
  return store.update(note->id, note->title, page, *expected);
}

// --- Dispatch

using Handler = Result<Json> (*)(store::Store&, const Json&);

struct ToolHandler {
  std::string_view name;
  Handler run;
};

// Handlers that answer with a finished JSON tree. Rows are found by name, and as no name occurs
// twice in the tables, their order has no effect.
constexpr ToolHandler kNoteTools[] = {
    {"get_sidebar_tree", get_sidebar_tree},
    {"reorder_sidebar", reorder_sidebar},
    {"list_notes", list_notes},
    {"list_sidebar_groups", list_sidebar_groups},
    {"create_sidebar_group", create_sidebar_group},
    {"rename_sidebar_group", rename_sidebar_group},
    {"delete_sidebar_group", delete_sidebar_group},
    {"move_note_to_group", move_note_to_group},
    {"delete_note", delete_note},
};

constexpr ToolHandler kPresentationTools[] = {
    {"get_note_presentation", get_note_presentation},
    {"set_note_icon", set_note_icon},
    {"set_note_cover", set_note_cover},
    {"search_page_icons", search_page_icons},
    {"list_cover_presets", list_cover_presets},
    {"get_preferences", get_preferences},
    {"update_preferences", update_preferences},
    {"select_note", select_note},
    {"show_panel", show_panel},
};

// The note tools answer with the note's record.
struct NoteToolHandler {
  // The handler returns the note itself, and `run_tool` chooses how it is presented.
  std::string_view name;
  Result<store::Note> (*run)(store::Store&, const Json&);
};

constexpr NoteToolHandler kNoteRecordTools[] = {
    {"get_note", get_note},     {"create_note", create_note}, {"update_note", update_note},
    {"patch_note", patch_note}, {"move_note", move_note},
};

// The block tools answer with the page's block view at the note's revision.
struct BlockToolHandler {
  // Has the same shape as `NoteToolHandler`, but as a separate table it decides the form of the
  // answer: a row moved from one to the other still compiles and changes what the client receives.
  std::string_view name;
  Result<store::Note> (*run)(store::Store&, const Json&);
};

constexpr BlockToolHandler kBlockTools[] = {
    {"get_note_blocks", get_note_blocks},
    {"edit_note_block", edit_note_block},
};

// Runs a tool whose name and argument keys passed the catalogue checks.
Result<ToolValue> run_tool(store::Store& store, std::string_view name, const Json& arguments) {
  // The two tables are arrays of fixed size; viewing them as spans lets one loop run over both
  // even if their lengths come to differ.
  for (const auto& table :
       {std::span<const ToolHandler>(kNoteTools), std::span<const ToolHandler>(kPresentationTools)}) {
    for (const ToolHandler& tool : table) {
      if (tool.name == name) return tool.run(store, arguments);
    }
  }
  for (const NoteToolHandler& tool : kNoteRecordTools) {
    if (tool.name != name) continue;
    auto note = tool.run(store, arguments);
    TRY(note);
    return NoteRecord{std::move(*note)};
  }
  for (const BlockToolHandler& tool : kBlockTools) {
    if (tool.name != name) continue;
    auto note = tool.run(store, arguments);
    TRY(note);
    return BlocksView{std::move(*note)};
  }
  // `call_value` has found the name in the catalogue before this, so the end is reached only for a
  // descriptor that has no row in the tables.
  return fail("Unknown tool");
}

Result<ToolValue> call_value(store::Store& store, std::string_view name, const Json& arguments) {
  const Json* descriptor = find_tool(name);
  // A name coming from `route` has been checked already; one coming from `call` has not.
  if (!descriptor) return fail("Unknown tool");
  if (!arguments.is_object()) return fail("arguments must be an object");
  // On a constant value, `[]` requires the key to exist. `tool` sets both keys in each descriptor,
  // even when a tool takes no arguments.
  const Json& properties = (*descriptor)["inputSchema"]["properties"];
  for (const auto& [key, value] : arguments.items()) {
    // A misspelt optional argument such as `parentid` becomes an error, rather than a page created
    // at the root without a word.
    if (!properties.contains(key)) return fail("Unknown argument: " + key);
  }
  return run_tool(store, name, arguments);
}

void append_kind(std::string& out, const ::blocks::Kind& kind) {
  using K = ::blocks::Kind;
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, K::Paragraph>) {
          out += R"({"type":"paragraph"})";
        } else if constexpr (std::is_same_v<V, K::Heading>) {
          out += R"({"type":"heading","level":)";
          json_text::append_unsigned(out, value.level);
          out += '}';
        } else if constexpr (std::is_same_v<V, K::Bullet>) {
          out += R"({"type":"bullet"})";
        } else if constexpr (std::is_same_v<V, K::Numbered>) {
          out += R"({"type":"numbered","number":)";
          json_text::append_unsigned(out, value.number);
          out += '}';
        } else if constexpr (std::is_same_v<V, K::Task>) {
          out += value.checked ? R"({"type":"task","checked":true})" : R"({"type":"task","checked":false})";
        } else if constexpr (std::is_same_v<V, K::Quote>) {
          out += R"({"type":"quote"})";
        } else if constexpr (std::is_same_v<V, K::Code>) {
          out += R"({"type":"code","language":)";
          // The language comes from the page and has to be escaped. The rest of what this function
          // writes is fixed words, numbers and booleans.
          json_text::append_string(out, value.language);
          out += '}';
        } else if constexpr (std::is_same_v<V, K::Divider>) {
          out += R"({"type":"divider"})";
        } else {
          out += R"({"type":"source"})";
        }
      },
      kind.value);
}

// The compact text of `Json(note)`, member by member.
void append_note(std::string& out, const store::Note& note) {
  // The literals leave the quotes of text values to `append_string`. Numbers and null are written
  // bare.
  out += R"({"id":)";
  json_text::append_string(out, note.id);
  out += R"(,"title":)";
  json_text::append_string(out, note.title);
  out += R"(,"markdown":)";
  json_text::append_string(out, note.markdown);
  out += R"(,"parent_id":)";
  if (note.parent_id)
    json_text::append_string(out, *note.parent_id);
  else
    out += "null";
  out += R"(,"revision":)";
  json_text::append_integer(out, note.revision);
  out += R"(,"created_at":)";
  json_text::append_integer(out, note.created_at);
  out += R"(,"updated_at":)";
  json_text::append_integer(out, note.updated_at);
  out += '}';
}

// The compact text of `blocks(note)`, written block by block.
void append_blocks(std::string& out, const store::Note& note) {
  const ::blocks::Document doc = ::blocks::Document::parse(note.markdown);
  out += R"({"id":)";
  json_text::append_string(out, note.id);
  out += R"(,"revision":)";
  json_text::append_integer(out, note.revision);
  out += R"(,"blocks":[)";
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    const ::blocks::Block& block = doc.blocks[i];
    // The comma opens each entry but the first, so a page without blocks gives `"blocks":[]` with
    // nothing to trim.
    out += i == 0 ? R"({"index":)" : R"(,{"index":)";
    json_text::append_unsigned(out, i);
    out += R"(,"kind":)";
    append_kind(out, block.kind);
    out += R"(,"text":)";
    json_text::append_string(out, block.text());
    out += R"(,"markdown":)";
    // A source text that is still at hand is written as it is. It has to equal what `markdown()`
    // returns, because `blocks` uses that call for its tree.
    if (const auto& source = block.source()) {
      json_text::append_string(out, *source);
    } else {
      json_text::append_string(out, block.markdown());
    }
    out += '}';
  }
  out += "]}";
}

}  // namespace

Result<Json> sidebar_tree(store::Store& store) {
  auto summaries = store.list_summaries();
  TRY(summaries);
  auto groups = store.list_groups();
  TRY(groups);
  auto covers = store.list_covers();
  TRY(covers);

  // One walk in sidebar order: a child goes to its parent, a grouped root page to its group, any other
  // page to the root list, so every list keeps sidebar order.
  std::unordered_map<std::string_view, Json> children;
  // The keys of both maps are views into the IDs held by `summaries`, so that list must stay alive
  // and unchanged while the maps are in use.
  std::unordered_map<std::string_view, Json> group_pages;
  Json root_ids = Json::array();
  for (const store::NoteSummary& summary : *summaries) {
    // The parent is tested first, so a page that had both a parent and a group would be listed
    // only as a child.
    if (summary.parent_id) {
      // `[]` creates a null value for a new key, and `push_back` turns null into an array with
      // this one element.
      children[*summary.parent_id].push_back(summary.id);
    } else if (summary.group_id) {
      group_pages[*summary.group_id].push_back(summary.id);
    } else {
      root_ids.push_back(summary.id);
    }
  }
  // Holds pointers into `covers` to avoid copying the texts. A page without an entry, and one
  // whose entry is empty, both end up with a null cover.
  std::unordered_map<std::string_view, const std::optional<std::string>*> cover_of;
  for (const auto& [note_id, cover] : *covers) cover_of[note_id] = &cover;

  Json pages = Json::array();
  for (const store::NoteSummary& summary : *summaries) {
    Json page = Json::object();
    page["id"] = summary.id;
    page["title"] = summary.title;
    page["parent_id"] = optional_text(summary.parent_id);
    page["group_id"] = optional_text(summary.group_id);
    page["revision"] = summary.revision;
    page["icon"] = optional_text(summary.icon);
    const auto cover = cover_of.find(summary.id);
    page["cover"] = cover == cover_of.end() ? Json(nullptr) : optional_text(*cover->second);
    auto own = children.find(summary.id);
    // The list can be moved out because each page is visited once. A page without children gets
    // `[]` and not null.
    page["child_ids"] = own == children.end() ? Json::array() : std::move(own->second);
    pages.push_back(std::move(page));
  }

  Json group_entries = Json::array();
  for (const store::SidebarGroup& group : *groups) {
    Json entry = Json::object();
    entry["id"] = group.id;
    entry["title"] = group.title;
    auto own = group_pages.find(group.id);
    // A group without pages is still listed, with an empty `page_ids`.
    entry["page_ids"] = own == group_pages.end() ? Json::array() : std::move(own->second);
    group_entries.push_back(std::move(entry));
  }

  auto selected = store.setting(kSelectedNoteKey);
  TRY(selected);

  Json tree = Json::object();
  tree["root_ids"] = std::move(root_ids);
  tree["groups"] = std::move(group_entries);
  tree["pages"] = std::move(pages);
  // Null when nothing has been recorded. The ID is returned as stored, without a check that it is
  // among `pages`.
  tree["selected_note_id"] = optional_text(*selected);
  return tree;
}

Result<Json> presentation(store::Store& store, std::string_view id) {
  // Also called at the end of `set_presentation`, so the tools that set an icon or cover answer
  // with what is stored and not with what was sent.
  auto metadata = store.page_metadata(id);
  TRY(metadata);
  Json result = Json::object();
  result["id"] = id;
  result["icon"] = optional_text(metadata->icon);
  result["cover"] = optional_text(metadata->cover);
  result["group_id"] = optional_text(metadata->group_id);
  return result;
}

Json blocks(const store::Note& note) {
  const ::blocks::Document doc = ::blocks::Document::parse(note.markdown);
  Json entries = Json::array();
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    const ::blocks::Block& block = doc.blocks[i];
    Json entry = Json::object();
    // Counts from 0 and is the number `edit_note_block` expects, valid together with the
    // `revision` set below.
    entry["index"] = i;
    entry["kind"] = kind_json(block.kind);
    entry["text"] = block.text();
    entry["markdown"] = block.markdown();
    entries.push_back(std::move(entry));
  }
  Json view = Json::object();
  view["id"] = note.id;
  view["revision"] = note.revision;
  view["blocks"] = std::move(entries);
  return view;
}

// Applies the same checks as a `tools/call` message, but returns the bare value or error, without
// the content list and the `isError` member.
Result<Json> call(store::Store& store, std::string_view name, const Json& arguments) {
  auto value = call_value(store, name, arguments);
  TRY(value);
  return tree_of(std::move(*value));
}

Result<std::string> str_arg(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  // A value of another type gives the same message as a missing one. An empty string is accepted
  // and left for the caller to judge.
  if (!value || !value->is_string()) return fail("Missing string argument: " + std::string(key));
  return value->get<std::string>();
}

// Integers only as written: the parser keeps 2.0 and 1e2 as floating-point numbers, so they fail here.
Result<size_t> index_arg(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  // The parser keeps a whole number without a minus sign as unsigned, so indices read from a
  // message are handled here. The upper bound matters where `size_t` is narrower than 64 bits.
  if (value && value->is_number_unsigned() && value->get<uint64_t>() <= std::numeric_limits<size_t>::max()) {
    return static_cast<size_t>(value->get<uint64_t>());
  }
  // Takes numbers kept as signed, such as those built in code from an `int`. A negative number in
  // a message also gets this far and fails the test.
  if (value && value->is_number_integer() && value->get<int64_t>() >= 0) {
    return static_cast<size_t>(value->get<int64_t>());
  }
  return fail(std::string(key) + " must be a non-negative integer");
}

Result<int64_t> revision(const Json& arguments) {
  const Json* value = member(arguments, "expected_revision");
  if (value && value->is_number_unsigned()) {
    const uint64_t number = value->get<uint64_t>();
    // The upper bound keeps the cast from turning negative: 9223372036854775807 is accepted and
    // the next number is refused.
    if (number > 0 && number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(number);
    }
  } else if (value && value->is_number_integer() && value->get<int64_t>() > 0) {
    return value->get<int64_t>();
  }
  return fail("expected_revision must be a positive integer");
}

Result<std::optional<std::string>> optional_id(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  // Leaving the key out and sending null mean the same here. An empty string does not: it is
  // passed on as an ID.
  if (!value || value->is_null()) return std::optional<std::string>();
  if (value->is_string()) return std::optional<std::string>(value->get<std::string>());
  return fail(std::string(key) + " must be an ID or null");
}

}  // namespace mcp
