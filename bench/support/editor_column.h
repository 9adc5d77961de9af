// The document column of the main view for the editor benchmarks: a scroll container with the editor
// inside, as the window places it.
#pragma once

#include "gui/app.h"
#include "gui/div.h"
#include "gui/window.h"
#include "src/block_editor.h"

namespace bench {

struct EditorColumn {
  gui::Entity<block_editor::BlockEditor> editor;
  gui::ScrollHandle scroll;
  gui::AnyElement render(gui::Window&, gui::Context<EditorColumn>&) {
    return gui::AnyElement(
        gui::div()
            .id("document")
            .size_full()
            .flex_col()
            .overflow_y_scroll()
            .track_scroll(scroll)
            .padding_x(40)
            .child(gui::AnyElement(gui::div().w_full().flex_shrink_0().child(gui::AnyElement(editor)))));
  }
};

}  // namespace bench
