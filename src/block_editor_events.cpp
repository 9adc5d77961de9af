// The editor's reaction to its block inputs' events, and the structural edits: add, remove, convert.
#include <array>
#include <string>
#include <string_view>

#include "src/block_editor.h"

namespace block_editor {

using input::state::InputEvent;
using input::state::InputState;

namespace {

// The whole texts of a Paragraph that turn it into another kind.
struct Shortcut {
  std::string_view trigger;
  blocks::Kind kind;
};

const std::array<Shortcut, 9>& shortcuts() {
  static const std::array<Shortcut, 9> table{{
      {"# ", blocks::Kind::Heading{1}},
      {"## ", blocks::Kind::Heading{2}},
      {"### ", blocks::Kind::Heading{3}},
      {"- ", blocks::Kind::Bullet{}},
      {"* ", blocks::Kind::Bullet{}},
      {"1. ", blocks::Kind::Numbered{1}},
      {"> ", blocks::Kind::Quote{}},
      {"[] ", blocks::Kind::Task{false}},
      {"- [ ] ", blocks::Kind::Task{false}},
  }};
  return table;
}

// Kinds that Backspace at their start turns into a Paragraph.
bool converts_on_backspace(const blocks::Kind& kind) {
  return kind.is<blocks::Kind::Heading>() || kind.is<blocks::Kind::Bullet>() ||
         kind.is<blocks::Kind::Numbered>() || kind.is<blocks::Kind::Task>() ||
         kind.is<blocks::Kind::Quote>() || kind.is<blocks::Kind::Divider>();
}

}  // namespace

void BlockEditor::input_event(std::string_view id, const InputEvent& event, Window& window, Cx& cx) {
  const std::optional<size_t> found = index_of(id);
  if (!found) return;
  const size_t index = *found;
  const gui::Entity<InputState> input = state(index);

  // Events handled on their own.
  if (const auto* down = event.get<InputEvent::MouseDown>()) {
    clear_text_selections(id, cx);
    press = blocks::Position{index, down->offset};
    if (down->click_count >= 2) {
      press_unit = std::pair{input.read(cx.app()).selection_unit_for_offset(down->offset, down->click_count),
                             down->click_count};
    }
    selected.reset();
    active = std::string(id);
    slash_open = false;
    sync_slash_menu(cx);
    cx.emit(EditorEvent::Focused);
    cx.notify();
    return;
  }
  if (event.is<InputEvent::Blur>()) {
    if (text_selection) return;
    input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
      if (!state.focus_handle().is_focused(window) && !state.selection_range().empty()) {
        const size_t caret = state.cursor();
        state.set_byte_selection(caret, caret, icx);
      }
    });
    cx.notify();
    return;
  }
  if (event.is<InputEvent::SelectionChange>()) {
    // Reported once the moved caret is painted, where its place on screen is known.
    reveal_caret(id, window, cx);
    cx.notify();
    return;
  }
  if (event.is<InputEvent::Focus>()) {
    if (!input.read(cx.app()).focus_handle().is_focused(window)) return;
    if (text_selection) {
      cx.notify();
      return;
    }
    on_focus(id, window, cx);
    reveal_caret(id, window, cx);
  }

  // The common step: a selection across blocks takes Enter and typing; a changed text is recorded.
  if (text_selection && event.is<InputEvent::BlockEnter>()) {
    replace_text_selection("\n", window, cx);
    return;
  }
  // An input whose own share of the selection is empty reports Backspace and Delete as edges of its
  // text: over a selection they still delete the whole of it.
  if (text_selection && (event.is<InputEvent::BackspaceAtStart>() || event.is<InputEvent::DeleteAtEnd>())) {
    replace_text_selection("", window, cx);
    return;
  }
  {
    const InputState& current = input.read(cx.app());
    const blocks::Block& block = document.blocks[index];
    if (!same_text(current.text(), block.text())) {
      const std::string typed = current.value();
      if (text_selection) {
        const input::Range covered = text_selection->range(index, block.text().size());
        const size_t kept_after = block.text().size() - covered.end;
        if (covered.start + kept_after <= typed.size()) {
          replace_text_selection(typed.substr(covered.start, typed.size() - kept_after - covered.start),
                                 window, cx);
          return;
        }
      }
      // The page is as the last sync left it, and this edit changes this block alone.
      checkpoint_synced(cx);
      blocks::Block& edited = document.blocks[index];
      edited.edit(typed);
      // Text typed into a divider makes it a paragraph, whose new kind the whole sync brings to its row.
      const bool was_divider = edited.kind.is<blocks::Kind::Divider>();
      edited.keep_text_visible();
      if (was_divider == edited.kind.is<blocks::Kind::Divider>()) edited_alone_ = index;
      changed(window, cx);
      if (active && *active == id) after_text_change(index, window, cx);
    }
  }

  // The block may have moved or gone with a shortcut's conversion; go on by id.
  const std::optional<size_t> now = index_of(id);
  if (!now) return;
  const size_t at = *now;
  const size_t count = document.blocks.size();
  if (event.is<InputEvent::BlockEnter>()) {
    on_enter(at, window, cx);
  } else if (event.is<InputEvent::BackspaceAtStart>()) {
    on_backspace_at_start(at, window, cx);
  } else if (event.is<InputEvent::DeleteAtEnd>()) {
    on_delete_at_end(at, window, cx);
  } else if (event.is<InputEvent::Undo>()) {
    history(false, window, cx);
  } else if (event.is<InputEvent::Redo>()) {
    history(true, window, cx);
  } else if (event.is<InputEvent::UpAtStart>()) {
    if (at > 0) activate(at - 1, document.blocks[at - 1].text().size(), window, cx);
  } else if (event.is<InputEvent::DownAtEnd>()) {
    if (at + 1 < count) activate(at + 1, 0, window, cx);
  }
}

void BlockEditor::on_focus(std::string_view id, Window&, Cx& cx) {
  const auto kept_press = press;
  const auto kept_unit = press_unit;
  clear_text_selections(id, cx);
  const std::optional<size_t> index = index_of(id);
  if (kept_press && index && kept_press->block == *index) {
    press = kept_press;
    press_unit = kept_unit;
  }
  selected.reset();
  active = std::string(id);
  slash_open = false;
  sync_slash_menu(cx);
  cx.emit(EditorEvent::Focused);
  cx.notify();
}

void BlockEditor::after_text_change(size_t index, Window& window, Cx& cx) {
  blocks::Block& block = document.blocks[index];
  const std::string& text = block.text();
  slash_open = block.kind.is<blocks::Kind::Paragraph>() && text.starts_with('/') &&
               text.find('\n') == std::string::npos;
  sync_slash_menu(cx);
  if (!block.kind.is<blocks::Kind::Paragraph>()) return;
  for (const Shortcut& shortcut : shortcuts()) {
    if (text != shortcut.trigger) continue;
    block.edit("");
    convert(shortcut.kind, window, cx);
    return;
  }
}

void BlockEditor::on_enter(size_t index, Window& window, Cx& cx) {
  blocks::Block& block = document.blocks[index];
  active = block.id;
  const gui::Entity<InputState> input = state(index);
  if (block.kind.is<blocks::Kind::Code>()) {
    // The line feed comes back as a Change and is recorded then.
    input.update(cx.app(),
                 [&](InputState& state, gui::Context<InputState>& icx) { state.replace("\n", window, icx); });
    return;
  }
  if (block.kind.is<blocks::Kind::Source>()) {
    input.update(cx.app(),
                 [&](InputState& state, gui::Context<InputState>& icx) { state.insert("\n", window, icx); });
    return;
  }
  if (slash_open) {
    slash_menu.update(cx.app(), [](tarvic_ui::menu::Menu& menu, gui::Context<tarvic_ui::menu::Menu>& mcx) {
      menu.choose_highlighted(mcx);
    });
    return;
  }
  const input::Range selection = input.read(cx.app()).selection_range();
  checkpoint(cx);
  const size_t caret_block = document.split(index, selection.start, selection.end);
  changed(window, cx);
  activate(caret_block, 0, window, cx);
}

void BlockEditor::on_backspace_at_start(size_t index, Window& window, Cx& cx) {
  const blocks::Block& block = document.blocks[index];
  if (block.kind.is<blocks::Kind::Code>()) return;
  active = block.id;
  if (converts_on_backspace(block.kind)) {
    slash_open = false;
    sync_slash_menu(cx);
    convert(blocks::Kind::Paragraph{}, window, cx);
    return;
  }
  if (index == 0) return;
  checkpoint(cx);
  if (const auto joined = document.merge_previous(index)) {
    changed(window, cx);
    activate(joined->block, joined->offset, window, cx);
  }
}

void BlockEditor::on_delete_at_end(size_t index, Window& window, Cx& cx) {
  if (document.blocks[index].kind.is<blocks::Kind::Code>()) return;
  if (index + 1 >= document.blocks.size()) return;
  checkpoint(cx);
  if (const auto joined = document.merge_previous(index + 1)) {
    // The caret stays in this input, so no focus change closes a slash menu open on it: the joined
    // text is no query, and a choice from the menu would clear it.
    if (slash_open) dismiss_slash_menu(cx);
    changed(window, cx);
    activate(joined->block, joined->offset, window, cx);
  }
}

void BlockEditor::add_after(std::optional<std::string> id, Window& window, Cx& cx) {
  checkpoint(cx);
  const std::optional<size_t> named = id ? index_of(*id) : std::nullopt;
  const size_t at = named ? *named + 1 : document.blocks.size();
  document.blocks.insert(document.blocks.begin() + static_cast<std::ptrdiff_t>(at),
                         blocks::Block::new_(blocks::Kind::Paragraph{}, ""));
  changed(window, cx);
  activate(at, 0, window, cx);
}

void BlockEditor::remove(Window& window, Cx& cx) {
  const std::optional<size_t> index = active_index();
  if (!index) return;
  checkpoint(cx);
  document.remove(*index);
  sync_inputs(window, cx);
  cx.emit(EditorEvent::Changed);
  cx.notify();
}

void BlockEditor::convert(blocks::Kind kind, Window& window, Cx& cx) {
  const std::optional<size_t> found = active_index();
  if (!found) return;
  const size_t index = *found;
  checkpoint(cx);
  blocks::Block& block = document.blocks[index];
  if (slash_open && !selected && block.text().starts_with('/')) block.edit("");
  // A divider holds no text: what the block held moves into a Paragraph right after it, so that the
  // page written back still has it.
  if (kind.is<blocks::Kind::Divider>() && !block.text().empty()) {
    blocks::Block moved = block.slice(0, block.text().size());
    moved.kind = blocks::Kind::Paragraph{};
    moved.gap = blocks::Block::new_(blocks::Kind::Paragraph{}, "").gap;
    block.edit("");
    document.blocks.insert(document.blocks.begin() + static_cast<std::ptrdiff_t>(index + 1),
                           std::move(moved));
  }
  blocks::Block& converted = document.blocks[index];
  converted.kind = std::move(kind);
  converted.invalidate();
  dismiss_slash_menu(cx);
  changed(window, cx);
  if (!selected) activate(index, document.blocks[index].text().size(), window, cx);
}

}  // namespace block_editor
