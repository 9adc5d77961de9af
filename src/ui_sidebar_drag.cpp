// Dragging a page in the sidebar: planning the drop as the pointer moves, edge scrolling, expanding
// what the pointer rests on, and the move on drop.

#include "gui/div.h"
#include "src/ui.h"

namespace ui {

gui::AnyElement NoteDrag::render(gui::Window& window, gui::App& app) const {
  (void)window, (void)app;
  return gui::AnyElement(gui::div());
}

void Panel::start_tree_drag(const std::string& id, Cx& cx) {
  (void)id, (void)cx;
}

void Panel::update_tree_drop(const std::string& dragged, const note_tree::TreeRow& row,
                             gui::Bounds row_bounds, gui::Point pointer, Cx& cx) {
  (void)dragged, (void)row, (void)row_bounds, (void)pointer, (void)cx;
}

void Panel::step_tree_drag(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::schedule_drag_frame(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::commit_tree_drop(const std::string& dragged, gui::Window& window, Cx& cx) {
  (void)dragged, (void)window, (void)cx;
}

}  // namespace ui
