// The sidebar's commands: groups, new pages, moves, deletion with its confirmation, expansion and
// reloading the tree.

#include <nlohmann/json.hpp>

#include "src/ui.h"

namespace ui {

void Panel::new_child(std::optional<std::string> parent_id, gui::Window& window, Cx& cx) {
  if (!save(cx)) return;
  auto created = store.create_child(NEW_NOTE_TITLE, "", parent_id);
  if (!created) {
    show_error(created.error().message);
    cx.notify();
    return;
  }
  if (auto selected = store.select(created->id); !selected) {
    show_error(selected.error().message);
    cx.notify();
    return;
  }
  refresh_tree(cx);
  load(std::move(*created), window, cx);
  editor_focused = true;
  title_input.update(cx.app(), [&](input::state::InputState& s, auto& c) { s.focus(window, c); });
  cx.notify();
}

void Panel::refresh_tree(Cx& cx) {
  (void)cx;
  if (auto listed = store.list_summaries()) {
    summaries = std::move(*listed);
    auto groups = store.list_groups();
    tree.groups = groups ? std::move(*groups) : std::vector<store::SidebarGroup>{};
    tree.set_notes(summaries);
  }
  sync_tree_motion(false);
  data_version.reset();
}

void Panel::reveal_note(std::string_view id, Cx& cx) {
  (void)cx;
  const note_tree::IdSet before = tree.expanded;
  const auto row = tree.reveal(id, summaries);
  if (!row) return;
  sync_tree_motion(false);
  tree_list.scroll_to_reveal_item(*row);
  // Writing back an unchanged set would only cost a write on every page load.
  if (tree.expanded != before) persist_expansion();
}

void Panel::persist_expansion() {
  nlohmann::json ids = nlohmann::json::array();
  for (const auto& id : tree.expanded) ids.push_back(id);
  (void)store.set_setting("expanded_notes", ids.dump());
}

void Panel::note_action(std::size_t index, const std::string& id, gui::Window& window, Cx& cx) {
  (void)index, (void)id, (void)window, (void)cx;
}

void Panel::group_action(std::size_t index, gui::Window& window, Cx& cx) {
  (void)index, (void)window, (void)cx;
}

void Panel::create_group(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::rename_group(const std::string& id, gui::Window& window, Cx& cx) {
  (void)id, (void)window, (void)cx;
}

void Panel::finish_group_rename(Cx& cx) {
  (void)cx;
}

void Panel::new_group_note(const std::string& group_id, gui::Window& window, Cx& cx) {
  (void)group_id, (void)window, (void)cx;
}

void Panel::move_note(const std::string& id, std::optional<std::string> parent_id, gui::Window& window,
                      Cx& cx) {
  (void)id, (void)parent_id, (void)window, (void)cx;
}

void Panel::request_delete(const std::string& id, gui::Window& window, Cx& cx) {
  (void)id, (void)window, (void)cx;
}

void Panel::confirm_delete(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::toggle_note(const std::string& id, Cx& cx) {
  (void)id, (void)cx;
}

}  // namespace ui
