// The sidebar's rows: the animated row wrapper, page, group and placeholder rows, and the tree's
// keyboard.

#include "gui/div.h"
#include "src/ui.h"

namespace ui {

void Panel::sync_tree_motion(bool animate) {
  ui_motion::sync_list(tree_motion, tree_list, tree, summaries, animate);
}

bool Panel::step_tree_motion() {
  return ui_motion::step_list(tree_motion, tree_list);
}

gui::AnyElement Panel::render_tree(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  return gui::AnyElement(gui::div().id("notes-tree"));
}

gui::AnyElement Panel::render_motion_row(std::size_t index, gui::Window& window, Cx& cx) {
  (void)index, (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

gui::AnyElement Panel::render_tree_row(const note_tree::TreeRow& row, gui::Window& window, Cx& cx) {
  (void)row, (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

gui::AnyElement Panel::render_group_row(std::size_t group, gui::Window& window, Cx& cx) {
  (void)group, (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

void Panel::tree_key(const gui::KeyDownEvent& event, gui::Window& window, Cx& cx) {
  (void)event, (void)window, (void)cx;
}

}  // namespace ui
