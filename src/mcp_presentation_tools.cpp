// The presentation, preference, selection and window-request tools.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/try.h"
#include "src/covers.h"
#include "src/icon_catalog.h"
#include "src/mcp.h"
#include "src/mcp_internal.h"
#include "src/preferences.h"
#include "src/uuid.h"

namespace mcp {
namespace {

// Page size of `search_page_icons`: the default, and the allowed range.
constexpr size_t kDefaultSearchLimit = 50;
// A limit of 0 is refused because its page would be empty and `next_offset` would equal the offset
// just sent, so a client that follows it would never advance.
constexpr size_t kMinSearchLimit = 1;
// The bounds are repeated as literals in the error text of `search_page_icons` and in that tool's
// schema, `integer_between(1, 200)`; change all three together.
constexpr size_t kMaxSearchLimit = 200;

// The window polls this setting and comes forward whenever its value changes.
constexpr std::string_view kPanelRequestKey = "panel_request";

Result<Json> get_note_presentation(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  return presentation(store, *id);
}

// Compares the whole value, so an emoji followed by any other text is refused, as is a sequence
// the catalogue does not list in exactly that form.
bool is_catalogue_emoji(std::string_view value) {
  const auto& entries = icon_catalog::emojis();
  return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.value == value; });
}

// An exact match on the full path, unlike the substring match in `search_page_icons`: a fragment
// that finds icons there is not accepted here.
bool is_catalogue_icon(std::string_view path) {
  const auto& paths = icon_catalog::icon_paths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// An agent's image path is handed to the store's import, which alone opens it; this only refuses texts
// that cannot name a local file. A NUL byte would cut the path short where the system reads it, so the
// file opened would not be the one named.
bool is_local_absolute_path(std::string_view value) {
  return value.find('\0') == std::string_view::npos && std::filesystem::path(value).is_absolute();
}

// Says which of the two page fields `set_presentation` works on. It selects the store call and
// also the kinds allowed: emoji and icon for `Icon`, preset for `Cover`, image for both.
enum class Slot { Icon, Cover };

// The sequence `set_note_icon` and `set_note_cover` share: the page first, then the value, and the
// kind only for a value to set.
Result<Json> set_presentation(store::Store& store, const Json& arguments, Slot slot) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  // Only a failure matters here, the note itself is dropped. A failed lookup is thus returned
  // before `value` or `kind` is examined.
  TRY(store.get(*id));
  // Absent and null differ: a null value removes the icon or cover, while a missing member is an
  // error, so a forgotten argument cannot clear anything.
  const Json* value_member = member(arguments, "value");
  if (!value_member || !(value_member->is_null() || value_member->is_string())) {
    return fail("value must be a string or null");
  }
  // Captures by reference, so it must not outlive this call. An empty optional is what clears the
  // field.
  const auto store_value = [&](std::optional<std::string_view> value) {
    return slot == Slot::Icon ? store.set_icon(*id, value) : store.set_cover(*id, value);
  };

  // Returns before `kind` is read, which is why the schemas of both tools require only `id` and
  // `value`.
  if (value_member->is_null()) {
    TRY(store_value(std::nullopt));
    return presentation(store, *id);
  }
  // The check above leaves only a string here, which `get_ref` needs, as it throws on another
  // type. The reference points into `arguments` and is good for the whole call.
  const std::string& value = value_member->get_ref<const std::string&>();
  auto kind = str_arg(arguments, "kind");
  TRY(kind);

  // The emoji, icon and preset branches assign this and share the check at the end. The image
  // branch returns its own failure and leaves the default, which has to count as success.
  Result<void> stored;
  if (slot == Slot::Icon && *kind == "emoji") {
    if (!is_catalogue_emoji(value)) return fail("Choose one complete emoji sequence from search_page_icons");
    stored = store_value(value);
  } else if (slot == Slot::Icon && *kind == "icon") {
    if (!is_catalogue_icon(value)) return fail("Unknown Iconoir asset; search_page_icons first");
    // The agent sends the bare path that the search returned; the prefix is added only for storage
    // and marks the text as an icon asset.
    stored = store_value(std::string(store::kIconSvgPrefix) + value);
  } else if (*kind == "image") {
    if (!is_local_absolute_path(value)) {
      return fail("Image path must be absolute and local; download remote images first");
    }
    auto imported = slot == Slot::Icon ? store.import_icon(*id, value) : store.import_cover(*id, value);
    TRY(imported);
  } else if (slot == Slot::Cover && *kind == "preset") {
    // The agent names a preset by its id, but what is stored is `covers::stored_value` of the
    // entry found, not the id as sent.
    const auto found = std::find_if(covers::PRESETS.begin(), covers::PRESETS.end(),
                                    [&](const covers::CoverPreset& preset) { return preset.id == value; });
    if (found == covers::PRESETS.end()) return fail("Unknown cover preset; list_cover_presets first");
    stored = store_value(covers::stored_value(*found));
  } else {
    return fail("Invalid presentation kind");
  }
  TRY(stored);
  // Read back from the store rather than built from the arguments, so the reply shows what is
  // stored, for instance after an image import.
  return presentation(store, *id);
}

Result<Json> set_note_icon(store::Store& store, const Json& arguments) {
  return set_presentation(store, arguments, Slot::Icon);
}

Result<Json> set_note_cover(store::Store& store, const Json& arguments) {
  return set_presentation(store, arguments, Slot::Cover);
}

// `kind` and `value` carry the names and contents `set_note_icon` expects, so an agent can pass
// them on unchanged. The other members only help it choose.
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

// Checks the arguments, collects all matches and cuts one page out of them. `offset`, `limit` and
// `query` may be left out, `kind` may not. If the folded query is empty, the substring test
// succeeds at position 0 for each entry, so the whole catalogue of that kind is paged.
Result<Json> search_page_icons(store::Store&, const Json& arguments) {
  size_t offset = 0;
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
    if (limit < kMinSearchLimit || limit > kMaxSearchLimit) return fail("limit must be between 1 and 200");
  }
  std::string query;
  if (const Json* value = member(arguments, "query")) {
    if (!value->is_string()) return fail("query must be a string");
    query = value->get<std::string>();
  }
  // Folding has to happen before both searches below, which compare bytes and do no case handling
  // of their own.
  query = icon_catalog::fold(query);
  auto kind = str_arg(arguments, "kind");
  TRY(kind);
  if (*kind != "emoji" && *kind != "icon") return fail("kind must be emoji or icon");

  // Every match is collected first, so `total` is exact whatever the page.
  std::vector<Json> matches;
  if (*kind == "emoji") {
    for (const icon_catalog::Emoji& emoji : icon_catalog::emojis()) {
      // The second test lets a query that is itself an emoji find its entry, even if the search
      // text does not contain it.
      if (emoji.search.find(query) != std::string::npos || emoji.value == query) {
        matches.push_back(emoji_item(emoji));
      }
    }
  } else {
    // Spaces become hyphens to fit the way icon paths are written: "arrow left" is looked up as
    // "arrow-left".
    std::string hyphenated = query;
    std::replace(hyphenated.begin(), hyphenated.end(), ' ', '-');
    for (std::string_view path : icon_catalog::icon_paths()) {
      if (path.find(hyphenated) != std::string_view::npos) matches.push_back(icon_item(path));
    }
  }

  // `end` never passes `total`, so no sum here can overflow, whatever `offset` the agent sent.
  const size_t total = matches.size();
  // With 120 matches, offset 100 and limit 50 give begin 100 and end 100 + min(50, 20) = 120, the
  // last page. Offset 500 is cut to 120 and gives an empty page, not an error.
  const size_t begin = std::min(offset, total);
  const size_t end = begin + std::min(limit, total - begin);
  Json items = Json::array();
  for (size_t i = begin; i < end; ++i) items.push_back(std::move(matches[i]));
  Json result = Json::object();
  result["items"] = std::move(items);
  result["total"] = total;
  // Null tells the client to stop; otherwise the number is the `offset` to send for the next page.
  result["next_offset"] = end < total ? Json(end) : Json(nullptr);
  return result;
}

// "#" and six lower-case hexadecimal digits.
std::string colour_text(uint32_t colour) {
  // Room for "#", six digits and the terminating NUL. The mask keeps the value within six digits,
  // so nothing is cut off: 0x00ff80 gives "#00ff80", with its leading zeros.
  char text[8];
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

// The whole arguments object is handed over, with no check here. The reply is built from the
// preferences the update returns, not from the arguments.
Result<Json> update_preferences(store::Store& store, const Json& arguments) {
  auto prefs = preferences::Preferences::update(store, arguments);
  TRY(prefs);
  return prefs->to_json();
}

Result<Json> select_note(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  return as_json(store.select(*id));
}

// A fresh UUID makes the setting differ from its last value on each call, so a repeated request is
// noticed too; a constant would work only once. "requested" means that the setting was written,
// not that a window has appeared.
Result<Json> show_panel(store::Store& store, const Json&) {
  if (auto written = store.set_setting(kPanelRequestKey, uuid::v4()); !written) {
    return fail(std::move(written.error()));
  }
  return acknowledgement("requested");
}

// Pairs each tool name with its handler. The names must equal those in the catalogue of `tools()`,
// since `route` refuses a name that `find_tool` does not know before any handler is reached.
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

}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const ToolHandler> presentation_tools() {
  return kPresentationTools;
}

// The common reply of `get_note_presentation`, `set_note_icon` and `set_note_cover`. All four
// members are set whether or not the page has an icon, cover or group, so a client can rely on the
// keys being there.
Result<Json> presentation(store::Store& store, std::string_view id) {
  auto metadata = store.page_metadata(id);
  TRY(metadata);
  Json result = Json::object();
  result["id"] = id;
  result["icon"] = optional_text(metadata->icon);
  result["cover"] = optional_text(metadata->cover);
  result["group_id"] = optional_text(metadata->group_id);
  return result;
}

}  // namespace mcp
