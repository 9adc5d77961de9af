// The tool catalogue: the 25 descriptors with their descriptions and input schemas.
#include <initializer_list>
#include <string>
#include <vector>

#include "src/mcp.h"
#include "src/mcp_internal.h"

namespace mcp {
namespace {

// This and the helpers below build small JSON Schema fragments. Each call returns a fresh value,
// so a descriptor can take it without sharing.
Json string_type() {
  return Json{{"type", "string"}};
}
// Used where null has a meaning of its own: the root for `parent_id`, no group for `group_id`, and
// removal for the `value` of an icon or cover. That last use means the string is not always an
// identifier.
Json nullable_identifier() {
  return Json{{"type", Json::array({"string", "null"})}};
}
Json expected_revision() {
  return Json{{"type", "integer"}, {"minimum", 1}};
}
// Zero-based, used for block indices and for the search offset. There is no upper bound here
// because it depends on the note or the result, which the schema cannot know.
Json position() {
  return Json{{"type", "integer"}, {"minimum", 0}};
}
Json boolean() {
  return Json{{"type", "boolean"}};
}
// In JSON Schema a default only informs the reader and fills in nothing, so the tool itself still
// has to handle the member being absent.
Json boolean_default_false() {
  return Json{{"type", "boolean"}, {"default", false}};
}
// Both bounds are inclusive: `integer_between(1, 200)` admits 1 and 200.
Json integer_between(int minimum, int maximum) {
  return Json{{"type", "integer"}, {"minimum", minimum}, {"maximum", maximum}};
}
// Bounds are written as integers also where the values are numbers.
Json number_between(int minimum, int maximum) {
  // The type "number" admits fractions, so an opacity of 62.5 fits `number_between(25, 100)`,
  // where `integer_between` would rule it out.
  return Json{{"type", "number"}, {"minimum", minimum}, {"maximum", maximum}};
}
// Used for the ids of `reorder_sidebar`. The schema can rule out duplicates, but not a missing
// sibling, which only the stored order can show.
Json unique_strings() {
  return Json{{"type", "array"}, {"items", string_type()}, {"uniqueItems", true}};
}
// The values alone define the fragment, so no type is given; anything but one of these exact,
// case-sensitive strings fails it.
Json one_of(std::initializer_list<const char*> values) {
  Json list = Json::array();
  for (const char* value : values) list.push_back(value);
  return Json{{"enum", std::move(list)}};
}

}  // namespace

// Builds one descriptor in the form that `tools/list` sends. Nothing here checks the parts against
// each other, so a misspelt key in `required` goes out as written.
Json tool(std::string_view name, std::string_view description, const Properties& properties,
          const std::vector<std::string_view>& required, bool read_only) {
  Json property_schemas = Json::object();
  // Assigning by key means that a key given twice keeps its last schema, without any error.
  for (const auto& [key, schema] : properties) property_schemas[key] = schema;
  Json required_list = Json::array();
  // Each name here must also be a key of `properties`. Since further members are ruled out below,
  // a required name missing there would make a schema that no arguments can meet.
  for (std::string_view key : required) required_list.push_back(key);

  Json input_schema = Json::object();
  // Arguments are described as an object even for tools that take none; with empty properties,
  // only `{}` then fits.
  input_schema["type"] = "object";
  input_schema["properties"] = std::move(property_schemas);
  input_schema["required"] = std::move(required_list);
  // Makes a misspelt argument a schema violation that a client can catch, instead of a member that
  // passes unnoticed.
  input_schema["additionalProperties"] = false;

  Json annotations = Json::object();
  // The annotations are hints by which a client may decide, for example, whether to ask its user
  // first; they enforce nothing on this side. `read_only` therefore has to be given correctly for
  // each tool below.
  annotations["readOnlyHint"] = read_only;
  // Decided by name, so renaming that tool or adding another that destroys notes means changing
  // this line. `delete_sidebar_group` gets false, in line with its description, which says that
  // its pages are preserved.
  annotations["destructiveHint"] = name == "delete_note";
  // False for the whole catalogue: the tools work on the local notes and not on an open set of
  // outside systems.
  annotations["openWorldHint"] = false;

  Json descriptor = Json::object();
  descriptor["name"] = name;
  descriptor["description"] = description;
  descriptor["inputSchema"] = std::move(input_schema);
  descriptor["annotations"] = std::move(annotations);
  return descriptor;
}

// The one list of tools, used both for the `tools/list` reply and by `find_tool`. It is built on
// the first call and then stays constant, which lets the reply text be cached and lets pointers to
// its entries be kept.
const std::vector<Json>& tools() {
  // Each entry gives name, description, properties, required names and the read-only flag. Names
  // must match the handler tables, and limits must match the handlers, such as 1 to 200 for
  // `search_page_icons`. `kind` is left out of the required names of `set_note_icon` and
  // `set_note_cover` because a null `value` needs none; with a string value the handler still
  // demands it. The order here is the order in which clients receive the tools.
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

// Returns a pointer into the static catalogue, which the caller must not free and which stays good
// until the program ends. `route` uses it only to learn whether a name exists.
const Json* find_tool(std::string_view name) {
  // A linear scan is enough for a list this short and needs no second index to keep in step.
  for (const Json& descriptor : tools()) {
    // The name must match exactly, including case. Reading the member without a check relies on
    // `tool()`, which sets a string name in each descriptor.
    if (descriptor["name"].get_ref<const std::string&>() == name) return &descriptor;
  }
  // Null is the normal answer for an unknown name; `route` turns it into the "Unknown tool" error.
  return nullptr;
}

}  // namespace mcp
