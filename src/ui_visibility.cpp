// Hiding and showing the window, read mode, new pages and the sidebar data they refresh.

#include <nlohmann/json.hpp>

#include "src/macos.h"
#include "src/ui.h"

namespace ui {

void Panel::visibility(bool show, gui::Window& window, Cx& cx) {
  // A failed save does not keep the window up: the banner and the edits wait for its return.
  if (!show) (void)save(cx);
  visible = show;
  macos::visible(window, show);
  if (!show) {
    cx.notify();
    return;
  }
  cx.app().platform().activate(true);
  window.activate();
  if (editor_focused)
    editor.update(cx.app(), [&](block_editor::BlockEditor& e, auto& c) { e.focus(window, c); });
  else
    focus_handle.focus(window);
  cx.notify();
}

void Panel::read_mode(gui::Window& window, Cx& cx) {
  if (!save(cx)) return;
  editor_focused = false;
  editor.update(cx.app(), [&](block_editor::BlockEditor& e, auto& c) { e.read_mode(window, c); });
  focus_handle.focus(window);
  cx.notify();
}

void Panel::new_note(gui::Window& window, Cx& cx) {
  new_child(std::nullopt, window, cx);
}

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

void Panel::toggle_sidebar(Cx& cx) {
  sidebar = !sidebar;
  write_setting("sidebar", sidebar ? "true" : "false", cx);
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

void Panel::sync_tree_motion(bool animate) {
  ui_motion::sync_list(tree_motion, tree_list, tree, summaries, animate);
}

}  // namespace ui
