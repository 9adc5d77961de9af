// Hiding and showing the window, read mode and new root pages.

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

}  // namespace ui
