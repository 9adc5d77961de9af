/*
 * Opens a test window with one block editor as its root and drives it either by direct updates
 * through with() or by input sent through the window. A subscription gathers the editor's events
 * in events_; the direct setters empty that list, while key and type add to it, so a test counts
 * what its own input caused. Caret, focus and text are read back from the input state of the block
 * concerned.
 */
#include "tests/ui/support/editor_harness.h"

#include <algorithm>

#include "input/actions.h"
#include "kit/popup_menu.h"

namespace ui_test {

using block_editor::BlockEditor;
using block_editor::EditorEvent;

EditorHarness::EditorHarness(std::string_view markdown) {
  input::state::init(app());
  kit::popup_menu::init(app());
  window_ = &cx_.open_window({800, 3000}, [&](gui::Window& window, gui::App& app) {
    editor_ = app.new_entity<BlockEditor>(
        [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
    return gui::AnyView(*editor_);
  });
  input_.emplace(cx_, *window_);
  subscription_ = app().subscribe<EditorEvent>(
      *editor_,
      [this](gui::Entity<BlockEditor>, const EditorEvent& event, gui::App&) { events_.push_back(event); });
  settle();
  if (!markdown.empty()) set_value(markdown);
}

void EditorHarness::set_value(std::string_view markdown) {
  with([&](BlockEditor& e, gui::Window& w, auto& c) { e.set_value(std::string(markdown), w, c); });
  // with() settles as it returns, so this also drops events that were raised only while the update
  // settled.
  events_.clear();
}

void EditorHarness::activate(size_t index, size_t offset) {
  with([&](BlockEditor& e, gui::Window& w, auto& c) { e.activate(index, offset, w, c); });
  events_.clear();
}

bool EditorHarness::key(std::string_view keystroke) {
  return input_->keystroke(keystroke);
}

void EditorHarness::type(std::string_view text) {
  input_->type(text);
}

std::optional<size_t> EditorHarness::caret() {
  const auto index = active_index();
  if (!index) return std::nullopt;
  return editor().state(*index).read(app()).cursor();
}

bool EditorHarness::input_focused(size_t index) {
  return editor().state(index).read(app()).focus_handle().is_focused(window());
}

std::string EditorHarness::input_text(size_t index) {
  return editor().state(index).read(app()).value();
}

size_t EditorHarness::count(EditorEvent event) const {
  return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
}

}  // namespace ui_test
