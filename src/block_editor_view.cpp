// The editor's drawing: the column of block rows with their tools, markers and inputs.
#include "src/block_editor.h"

#include "gui/div.h"
#include "input/actions.h"
#include "input/input.h"

namespace block_editor {

gui::AnyElement BlockEditor::render(Window&, Cx& cx) {
  // While the slash menu is open, Up, Down and Escape are its keys: caught before the input moves its
  // caret.
  const auto slash_key = [&cx](SlashKey key) {
    return cx.listener([key](BlockEditor& self, const auto&, Window&, Cx& lcx) {
      if (self.slash_menu_key(key, lcx)) lcx.stop_propagation();
    });
  };
  auto column = gui::div()
                    .id("block-editor")
                    .key_context("BlockEditor")
                    .capture_action<input::state::MoveUp>(slash_key(SlashKey::Up))
                    .capture_action<input::state::MoveDown>(slash_key(SlashKey::Down))
                    .capture_action<input::state::Escape>(slash_key(SlashKey::Escape))
                    .track_focus(focus_handle)
                    .flex_col()
                    .w_full()
                    .font_family(font_family)
                    .text_size(font_size);
  for (const blocks::Block& block : document.blocks) {
    const auto found = inputs.find(block.id);
    if (found == inputs.end()) continue;
    column.child(gui::div()
                     .id("block-" + block.id)
                     .w_full()
                     .child(input::input::Input::new_(found->second.input)
                                .appearance(false)
                                .bare_metrics()
                                .into_element()));
  }
  column.padding_bottom(end_space);
  return gui::AnyElement(std::move(column));
}

}  // namespace block_editor
