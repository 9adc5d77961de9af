// A tool call: the catalogue's checks, the group that runs the tool, and its value as a tree or text.
#include <span>
#include <variant>

#include "base/try.h"
#include "src/json_text.h"
#include "src/mcp.h"
#include "src/mcp_internal.h"

namespace mcp {
namespace {

// Runs a tool whose name and argument keys passed the catalogue checks.
Result<ToolValue> run_tool(store::Store& store, std::string_view name, const Json& arguments) {
  // The first match ends the search, and each table's handlers may return something different.
  // These handlers' results go back as they are, while the two loops below wrap a note.
  for (const auto& table : {note_tools(), presentation_tools()}) {
    for (const ToolHandler& tool : table) {
      if (tool.name == name) return tool.run(store, arguments);
    }
  }
  for (const NoteToolHandler& tool : note_record_tools()) {
    if (tool.name != name) continue;
    auto note = tool.run(store, arguments);
    TRY(note);
    // The wrapper type carries the choice of form: a NoteRecord is later written as the whole
    // note, a BlocksView as its blocks.
    return NoteRecord{std::move(*note)};
  }
  for (const BlockToolHandler& tool : block_tools()) {
    if (tool.name != name) continue;
    auto note = tool.run(store, arguments);
    TRY(note);
    return BlocksView{std::move(*note)};
  }
  // Reached when the catalogue lists a name that none of the handler tables holds.
  return fail("Unknown tool");
}

}  // namespace

Result<ToolValue> call_value(store::Store& store, std::string_view name, const Json& arguments) {
  const Json* descriptor = find_tool(name);
  if (!descriptor) return fail("Unknown tool");
  if (!arguments.is_object()) return fail("arguments must be an object");
  // Only argument names are compared with the schema here, not their types or whether a required
  // one is missing.
  const Json& properties = (*descriptor)["inputSchema"]["properties"];
  for (const auto& [key, value] : arguments.items()) {
    if (!properties.contains(key)) return fail("Unknown argument: " + key);
  }
  return run_tool(store, name, arguments);
}

Result<Json> call(store::Store& store, std::string_view name, const Json& arguments) {
  auto value = call_value(store, name, arguments);
  TRY(value);
  return tree_of(std::move(*value));
}

// Taken by value so that a Json alternative can be moved out instead of copied.
Json tree_of(ToolValue value) {
  if (auto* view = std::get_if<BlocksView>(&value)) return blocks(view->note);
  if (auto* record = std::get_if<NoteRecord>(&value)) return Json(record->note);
  return std::move(std::get<Json>(value));
}

// Mirrors the cases of tree_of as text, so a new ToolValue alternative needs a branch in both;
// without one, the final std::get throws.
void append_value(std::string& out, const ToolValue& value) {
  if (const auto* view = std::get_if<BlocksView>(&value)) return append_blocks(out, view->note);
  if (const auto* record = std::get_if<NoteRecord>(&value)) return append_note(out, record->note);
  json_text::append(out, std::get<Json>(value));
}

void append_note(std::string& out, const store::Note& note) {
  out += R"({"id":)";
  json_text::append_string(out, note.id);
  out += R"(,"title":)";
  json_text::append_string(out, note.title);
  out += R"(,"markdown":)";
  json_text::append_string(out, note.markdown);
  out += R"(,"parent_id":)";
  // A page without a parent still gets the key, with null as its value.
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

}  // namespace mcp
