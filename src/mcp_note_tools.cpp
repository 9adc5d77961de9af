// The note, hierarchy and sidebar tools.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/try.h"
#include "src/mcp.h"
#include "src/mcp_internal.h"

namespace mcp {
namespace {

// The page the window shows, as the window and `select_note` record it.
constexpr std::string_view kSelectedNoteKey = "selected_note";

Result<Json> get_sidebar_tree(store::Store& store, const Json&) {
  return sidebar_tree(store);
}

// Checks the arguments fully before the store is touched, so a malformed call changes nothing. The
// answer is the whole tree read back after the change, which lets the client replace its picture
// of the sidebar without a second call.
Result<Json> reorder_sidebar(store::Store& store, const Json& arguments) {
  auto kind = str_arg(arguments, "kind");
  TRY(kind);
  // Past this check the kind is one of two words, so the single test against "groups" in the store
  // call below is enough: false can only mean notes.
  if (*kind != "notes" && *kind != "groups") return fail("kind must be notes or groups");
  const Json* ids_member = member(arguments, "ids");
  if (!ids_member || !ids_member->is_array()) return fail("ids must be an array");
  std::vector<std::string> ids;
  ids.reserve(ids_member->size());
  for (const Json& id : *ids_member) {
    // One entry of another type refuses the whole list rather than being skipped, since a
    // shortened list would ask for a different order. An empty array passes and reaches the store
    // as an empty list.
    if (!id.is_string()) return fail("ids must contain strings");
    ids.push_back(id.get<std::string>());
  }
  auto parent = optional_id(arguments, "parent_id");
  TRY(parent);
  auto group = optional_id(arguments, "group_id");
  TRY(group);
  if (auto reordered = store.reorder_sidebar(ids, *kind == "groups", *parent, *group); !reordered) {
    return fail(std::move(reordered.error()));
  }
  return sidebar_tree(store);
}

Result<Json> list_notes(store::Store& store, const Json&) {
  auto notes = store.list();
  TRY(notes);
  Json result = Json::object();
  result["notes"] = array_of(*notes);
  return result;
}

// Memberships are note summaries filtered to those with a group, in the order the store lists
// them. Pages outside a group are left out, and with no grouped page the member is an empty array,
// not null.
Result<Json> list_sidebar_groups(store::Store& store, const Json&) {
  auto groups = store.list_groups();
  TRY(groups);
  auto summaries = store.list_summaries();
  TRY(summaries);
  Json memberships = Json::array();
  for (const store::NoteSummary& summary : *summaries) {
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
  // A fixed statement about this tool, not a value taken from the store's answer.
  result["notes_preserved"] = true;
  return result;
}

// The destination is read first, so when several arguments are bad the client hears about
// group_id. Null is a valid destination and reaches the store as an empty optional, while leaving
// the member out is an error.
Result<Json> move_note_to_group(store::Store& store, const Json& arguments) {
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
    // A null parent_id is present but no string, so it is refused here, unlike in move_note, where
    // null is a valid destination. A page without a parent is asked for by leaving the member out.
    if (!value->is_string()) return fail("parent_id must be a string when creating a note");
    parent = value->get<std::string>();
  }
  std::optional<std::string> group;
  if (const Json* value = member(arguments, "group_id")) {
    // Tested before the type of group_id, so a parent_id of "a" with a null group_id reports the
    // conflict, not the type.
    if (parent) return fail("A page cannot have both parent_id and group_id");
    if (!value->is_string()) return fail("group_id must be a string");
    group = value->get<std::string>();
  }
  auto title = str_arg(arguments, "title");
  TRY(title);
  auto markdown = str_arg(arguments, "markdown");
  TRY(markdown);
  // A group here implies that no parent was given, so nothing is dropped by not passing the parent
  // on.
  if (group) return store.create_in_group(*title, *markdown, *group);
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
  // The second search starts behind the whole first match, so overlapping matches do not count. In
  // "aaa" the text "aa" is found at 0 and the search from 2 finds nothing, giving 0; in "aaaa" it
  // is found again at 2, giving none.
  if (haystack.find(needle, first + needle.size()) != std::string_view::npos) return std::nullopt;
  return first;
}

// Turns a text replacement into a full update: reads the note, edits a copy of its markdown and
// stores it under the title just read. The note is fetched before old_text is looked at, so a
// failed fetch is reported ahead of a bad match.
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
  // The offset and length are in bytes and fit because this is an unchanged copy of the text
  // searched. With "a b c", old text "b" and new text "xy", one byte at 2 is replaced, giving "a
  // xy c".
  markdown.replace(*at, old_text->size(), *new_text);
  auto expected = revision(arguments);
  TRY(expected);
  // The revision passed on is the one the caller named, not that of the note read above, so the
  // store judges the caller's knowledge of the page rather than this function's fresh read.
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
    // Only a missing member means false; null or the text "true" is refused, so an unclear request
    // never decides how much is deleted.
    if (!value->is_boolean()) return fail("include_children must be a boolean");
    include_children = value->get<bool>();
  }
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto expected = revision(arguments);
  TRY(expected);
  auto deleted = include_children ? store.delete_subtree(*id, *expected) : store.delete_(*id, *expected);
  TRY(deleted);
  return acknowledgement("deleted");
}

// Handlers whose answer is already JSON. move_note_to_group belongs here although it changes a
// note, because as_json has converted its result; handlers returning a store::Note go in the table
// below.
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

// The note tools answer with the note's record.
constexpr NoteToolHandler kNoteRecordTools[] = {
    {"get_note", get_note},     {"create_note", create_note}, {"update_note", update_note},
    {"patch_note", patch_note}, {"move_note", move_note},
};

}  // namespace

// The span refers to a constant array of static lifetime, so callers may keep it.
std::span<const ToolHandler> note_tools() {
  return kNoteTools;
}

std::span<const NoteToolHandler> note_record_tools() {
  return kNoteRecordTools;
}

// Joins three store lists into one tree of ids plus a flat list of pages. The maps below hold
// views and pointers into these lists, so the lists must stay alive and unmodified until the tree
// is built.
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
  std::unordered_map<std::string_view, Json> group_pages;
  Json root_ids = Json::array();
  for (const store::NoteSummary& summary : *summaries) {
    if (summary.parent_id) {
      // A first use of the key creates a null value, which push_back turns into an array. For
      // pages A, B under A, C in group G and D under A, this walk yields root ids [A], children of
      // A [B, D] and pages of G [C]. The parent is tested first, so a page having both is listed
      // under its parent only.
      children[*summary.parent_id].push_back(summary.id);
    } else if (summary.group_id) {
      group_pages[*summary.group_id].push_back(summary.id);
    } else {
      root_ids.push_back(summary.id);
    }
  }
  // Points at the covers instead of copying them.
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
    // Null arises in two ways: the page has no entry in the cover list, or its entry holds no
    // cover.
    page["cover"] = cover == cover_of.end() ? Json(nullptr) : optional_text(*cover->second);
    auto own = children.find(summary.id);
    // Moving the list out is fine because each page id is looked up once. A page without children
    // gets an empty array, so clients can iterate without a null check.
    page["child_ids"] = own == children.end() ? Json::array() : std::move(own->second);
    pages.push_back(std::move(page));
  }

  Json group_entries = Json::array();
  for (const store::SidebarGroup& group : *groups) {
    Json entry = Json::object();
    entry["id"] = group.id;
    entry["title"] = group.title;
    auto own = group_pages.find(group.id);
    entry["page_ids"] = own == group_pages.end() ? Json::array() : std::move(own->second);
    group_entries.push_back(std::move(entry));
  }

  // The stored id is passed on as it is, without a lookup among the pages; no setting gives null.
  auto selected = store.setting(kSelectedNoteKey);
  TRY(selected);

  Json tree = Json::object();
  tree["root_ids"] = std::move(root_ids);
  tree["groups"] = std::move(group_entries);
  tree["pages"] = std::move(pages);
  tree["selected_note_id"] = optional_text(*selected);
  return tree;
}

}  // namespace mcp
