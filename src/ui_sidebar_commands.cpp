// The sidebar's commands: groups, new pages, moves, deletion with its confirmation, expansion and
// reloading the tree.

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.h"
#include "src/ui.h"

namespace ui {

namespace {

// Stored before the user has typed anything: create_group goes straight into the rename, and
// leaving the field blank keeps this title.
constexpr std::string_view NEW_GROUP_TITLE = "Novo grupo";
// Holds the ids in tree.expanded, pages and groups alike, as one JSON array.
constexpr std::string_view EXPANSION_KEY = "expanded_notes";
constexpr std::string_view SELECTED_NOTE_KEY = "selected_note";

// The entries of the page menus and of the group menu, by position.
enum NoteMenuEntry : std::size_t { RENAME_NOTE = 0, ADD_CHILD = 1, MOVE_TO_ROOT = 2, DELETE_NOTE = 4 };
enum GroupMenuEntry : std::size_t { RENAME_GROUP = 0, ADD_GROUP_NOTE = 1, DELETE_GROUP = 2 };

void focus_input(gui::Entity<input::state::InputState>& input, gui::Window& window, gui::App& app) {
  input.update(app, [&](input::state::InputState& s, auto& c) { s.focus(window, c); });
}

// The rest of creating a page once the store made it: it becomes the window's page, the tree shows
// it and its title takes the focus.
void open_created(Panel& panel, Result<store::Note> created, gui::Window& window, Panel::Cx& cx) {
  if (!created) {
    panel.show_error(created.error().message);
    cx.notify();
    return;
  }
  // The store's selection changes before the panel loads anything, so a refusal returns with the
  // previous page still open.
  if (auto selected = panel.store.select(created->id); !selected) {
    panel.show_error(selected.error().message);
    // The page exists all the same; the tree must not hide it until the next poll.
    panel.refresh_tree(cx);
    cx.notify();
    return;
  }
  panel.refresh_tree(cx);
  // The note is moved out of `created` here, so created->id must be read before this line.
  panel.load(std::move(*created), window, cx);
  panel.editor_focused = true;
  focus_input(panel.title_input, window, cx.app());
  cx.notify();
}

}  // namespace

// Maps a menu position to the panel's methods. Position 3 has no entry in NoteMenuEntry, so it
// reaches the default branch and does nothing.
void Panel::note_action(std::size_t index, const std::string& id, gui::Window& window, Cx& cx) {
  switch (index) {
    case RENAME_NOTE:
      select(id, window, cx);
      focus_input(title_input, window, cx.app());
      break;
    case ADD_CHILD:
      new_child(id, window, cx);
      break;
    case MOVE_TO_ROOT:
      move_note(id, std::nullopt, window, cx);
      break;
    case DELETE_NOTE:
      request_delete(id, window, cx);
      break;
    default:
      break;
  }
}

void Panel::group_action(std::size_t index, gui::Window& window, Cx& cx) {
  if (!group_menu_target) return;
  // Copied, so that the reference handed to the calls below does not depend on group_menu_target
  // staying as it is.
  const std::string id = *group_menu_target;
  switch (index) {
    case RENAME_GROUP:
      rename_group(id, window, cx);
      break;
    case ADD_GROUP_NOTE:
      new_group_note(id, window, cx);
      break;
    case DELETE_GROUP: {
      // A name being typed for a group about to go is dropped, not stored.
      if (renaming_group == id) renaming_group.reset();
      // The group goes at once, without the pending_delete step that a page passes through.
      if (auto deleted = store.delete_group(id); !deleted)
        show_error(deleted.error().message);
      else
        refresh_tree(cx);
      cx.notify();
      break;
    }
    default:
      break;
  }
}

void Panel::create_group(gui::Window& window, Cx& cx) {
  finish_group_rename(cx);
  auto created = store.create_group(NEW_GROUP_TITLE);
  if (!created) {
    show_error(created.error().message);
    cx.notify();
    return;
  }
  // Inserted before refresh_tree, so that the rows are built with the new group already open.
  tree.expanded.insert(created->id);
  refresh_tree(cx);
  persist_expansion();
  // Looks for the group's header row. The placeholder under an empty group carries the same group
  // index, which is why rows with `empty` set are passed over.
  for (std::size_t i = 0; i < tree.rows.size(); ++i) {
    const note_tree::TreeRow& row = tree.rows[i];
    if (row.group && !row.empty && *row.group < tree.groups.size() &&
        tree.groups[*row.group].id == created->id) {
      tree_list.scroll_to_reveal_item(i);
      break;
    }
  }
  rename_group(created->id, window, cx);
}

// Starts an edit and stores nothing itself: while renaming_group holds the id, the group's row
// shows group_name_input in place of its title, and finish_group_rename writes the result.
void Panel::rename_group(const std::string& id, gui::Window& window, Cx& cx) {
  finish_group_rename(cx);
  // Searched after finish_group_rename, because that call can replace tree.groups and would leave
  // an earlier iterator dangling.
  const auto group = std::find_if(tree.groups.begin(), tree.groups.end(),
                                  [&](const store::SidebarGroup& g) { return g.id == id; });
  if (group == tree.groups.end()) return;
  renaming_group = id;
  const std::string title = group->title;
  group_name_input.update(cx.app(), [&](input::state::InputState& s, auto& c) {
    s.set_value(title, window, c);
    s.focus(window, c);
  });
  cx.notify();
}

// Takes renaming_group out before doing anything else, so a second call returns at once;
// create_group relies on this, as rename_group calls it again.
void Panel::finish_group_rename(Cx& cx) {
  const std::optional<std::string> id = std::exchange(renaming_group, std::nullopt);
  if (!id) return;
  const std::string typed = group_name_input.read(cx.app()).value();
  // Blank as the store trims a group's title.
  if (!utf8::is_all_white_space(typed))
    if (auto renamed = store.rename_group(*id, typed); !renamed) show_error(renamed.error().message);
  // Runs after a blank or refused name too, so the row goes back to the stored title.
  refresh_tree(cx);
  cx.notify();
}

void Panel::new_child(std::optional<std::string> parent_id, gui::Window& window, Cx& cx) {
  // The open page is saved first because open_created replaces it; if the save fails, nothing is
  // created.
  if (!save(cx)) return;
  open_created(*this, store.create_child(NEW_NOTE_TITLE, "", parent_id), window, cx);
}

void Panel::new_group_note(const std::string& group_id, gui::Window& window, Cx& cx) {
  if (!save(cx)) return;
  open_created(*this, store.create_in_group(NEW_NOTE_TITLE, "", group_id), window, cx);
}

void Panel::move_note(const std::string& id, std::optional<std::string> parent_id, gui::Window& window,
                      Cx& cx) {
  // A move of the open page loads the store's copy over it, so unsaved text has to be stored
  // before that.
  if (!save(cx)) return;
  const auto summary = std::find_if(summaries.begin(), summaries.end(),
                                    [&](const store::NoteSummary& s) { return s.id == id; });
  if (summary == summaries.end()) return;
  // The revision the sidebar shows: a change made elsewhere since then is reported, not overridden.
  auto moved = store.move_note(id, parent_id, summary->revision);
  if (!moved) {
    show_error(moved.error().message);
    cx.notify();
    return;
  }
  refresh_tree(cx);
  reveal_note(id, cx);
  if (note && note->id == id) load(std::move(*moved), window, cx);
  cx.notify();
}

// Deletes nothing yet: it fills pending_delete, which confirm_delete later takes. The page is read
// after the save, so the recorded revision includes the panel's own last edit.
void Panel::request_delete(const std::string& id, gui::Window& window, Cx& cx) {
  if (!save(cx)) return;
  auto read = store.get(id);
  if (!read) return;
  const std::size_t count = tree.subtree_count(id);
  delete_focus.focus(window);
  pending_delete =
      PendingDelete{.id = read->id, .title = read->title, .revision = read->revision, .count = count};
  note_menu.update(cx.app(), [](tarvic_ui::menu::Menu& m, auto& c) { m.dismiss(c); });
  note_context_menu.update(cx.app(), [](tarvic_ui::menu::Menu& m, auto& c) { m.dismiss(c); });
  cx.notify();
}

void Panel::confirm_delete(gui::Window& window, Cx& cx) {
  // Emptied up front, so a repeated confirmation finds nothing; after a refusal the user has to
  // ask for the deletion again.
  const std::optional<PendingDelete> pending = std::exchange(pending_delete, std::nullopt);
  if (!pending) return;
  if (auto deleted = store.delete_subtree(pending->id, pending->revision); !deleted) {
    show_error(deleted.error().message);
    cx.notify();
    return;
  }
  refresh_tree(cx);
  if (note && !tree.index.contains(note->id)) {
    // The open page went with the subtree: the first page takes its place, or none.
    dirty = false;
    // Stays empty both when no page is left and when the store refuses to select the first one;
    // either way no page is open afterwards.
    std::optional<store::Note> next;
    if (!summaries.empty())
      if (auto selected = store.select(summaries.front().id)) next = std::move(*selected);
    if (next) {
      load(std::move(*next), window, cx);
    } else {
      note.reset();
      (void)store.set_setting(SELECTED_NOTE_KEY, "");
    }
  }
  note_menu_target.reset();
  tree_focus.focus(window);
  cx.notify();
}

// Also serves group headers, since page and group ids share tree.expanded.
void Panel::toggle_note(const std::string& id, Cx& cx) {
  tree.toggle(id, summaries);
  sync_tree_motion(true);
  persist_expansion();
  cx.notify();
}

void Panel::reveal_note(std::string_view id, Cx& cx) {
  (void)cx;
  const auto row = tree.reveal(id, summaries);
  if (!row) return;
  // The list has to know the new rows before it can scroll to one of them.
  sync_tree_motion(false);
  tree_list.scroll_to_reveal_item(*row);
  persist_expansion();
}

void Panel::persist_expansion() {
  // Starting from array() makes an empty set come out as [] and not null; a single id a gives
  // ["a"].
  nlohmann::json ids = nlohmann::json::array();
  for (const auto& id : tree.expanded) ids.push_back(id);
  (void)store.set_setting(EXPANSION_KEY, ids.dump());
}

void Panel::refresh_tree(Cx& cx) {
  (void)cx;
  // If the pages cannot be listed, the old summaries and tree stay together, as rows refer to
  // summaries by index. If just the groups fail, the tree is rebuilt without groups.
  if (auto listed = store.list_summaries()) {
    summaries = std::move(*listed);
    auto groups = store.list_groups();
    tree.groups = groups ? std::move(*groups) : std::vector<store::SidebarGroup>{};
    tree.set_notes(summaries);
  }
  sync_tree_motion(false);
  data_version.reset();
}

}  // namespace ui
