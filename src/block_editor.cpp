#include "src/block_editor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "gui/div.h"
#include "input/actions.h"
#include "input/input.h"

namespace block_editor {

using input::state::InputEvent;
using input::state::InputState;

bool same_text(const input::rope::Rope& rope, std::string_view text) {
  if (rope.length() != text.size()) return false;
  if (text.empty()) return true;
  input::rope::ChunkCursor chunks(rope, 0);
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view piece = chunks.chunk().text;
    if (text.substr(at, piece.size()) != piece) return false;
    at += piece.size();
    if (at < text.size() && !chunks.next()) return false;
  }
  return true;
}

namespace {

// Gives each block of `now` that equals, in kind, text and marks, a block of `before` accepted by
// `reusable` that block's id; each block of `before` gives its id at most once. The blocks that took an
// id are marked.
std::vector<bool> take_over_inputs(const blocks::Document& before, blocks::Document& now,
                                   const std::function<bool(const blocks::Block&)>& reusable) {
  // The old blocks by their text, in page order, with the first one not yet taken.
  struct Candidates {
    std::vector<const blocks::Block*> blocks;
    size_t next = 0;
  };
  std::unordered_map<std::string_view, Candidates> by_text;
  by_text.reserve(before.blocks.size());
  for (const blocks::Block& block : before.blocks) by_text[block.text()].blocks.push_back(&block);

  std::vector<bool> kept(now.blocks.size(), false);
  std::unordered_set<const blocks::Block*> taken;
  for (size_t i = 0; i < now.blocks.size(); ++i) {
    blocks::Block& block = now.blocks[i];
    const auto found = by_text.find(block.text());
    if (found == by_text.end()) continue;
    Candidates& candidates = found->second;
    while (candidates.next < candidates.blocks.size() && taken.contains(candidates.blocks[candidates.next]))
      ++candidates.next;
    for (size_t c = candidates.next; c < candidates.blocks.size(); ++c) {
      const blocks::Block* old = candidates.blocks[c];
      if (taken.contains(old) || old->kind != block.kind || old->spans() != block.spans() || !reusable(*old))
        continue;
      taken.insert(old);
      block.id = old->id;
      kept[i] = true;
      break;
    }
  }
  return kept;
}

}  // namespace

BlockEditor BlockEditor::new_(Window& window, Cx& cx) {
  using tarvic_ui::menu::Align;
  using tarvic_ui::menu::Menu;
  using tarvic_ui::menu::MenuEvent;
  auto type_menu = cx.new_entity<Menu>([](gui::Context<Menu>& mcx) {
    return Menu::new_(type_menu_items(blocks::Kind::Paragraph{}), mcx)
        .motion(true)
        .align(Align::Start)
        .width(kTypeMenuWidth);
  });
  // The view places the slash menu itself, under the active row: its trigger only gives it a place.
  auto slash_menu = cx.new_entity<Menu>([](gui::Context<Menu>& mcx) {
    return Menu::new_({}, mcx)
        .motion(true)
        .scroll_area(true)
        .align(Align::Start)
        .width(kSlashMenuWidth)
        .trigger([](bool, gui::Window&, gui::App&) { return gui::AnyElement(gui::div().w(1).h(1)); });
  });
  BlockEditor editor{gui::FocusHandle(cx.app()), slash_menu, type_menu};
  editor.slash_subscription = cx.subscribe<MenuEvent>(
      slash_menu, [window = &window](BlockEditor& self, gui::Entity<Menu>, const MenuEvent& event, Cx& ecx) {
        self.on_slash_menu(event, *window, ecx);
      });
  editor.type_subscription = cx.subscribe<MenuEvent>(
      type_menu, [window = &window](BlockEditor& self, gui::Entity<Menu>, const MenuEvent& event, Cx& ecx) {
        self.on_type_menu(event, *window, ecx);
      });
  editor.document = blocks::Document::parse("");
  editor.sync_inputs(window, cx);
  return editor;
}

std::string BlockEditor::value() const {
  return document.markdown();
}

void BlockEditor::set_value(std::string markdown, Window& window, Cx& cx) {
  clear_text_selections(std::nullopt, cx);
  blocks::Document previous = std::move(document);
  document = blocks::Document::parse(markdown);
  hovered_code.reset();
  row_bounds->clear();
  close_type_menu(cx);
  active.reset();
  selected.reset();
  drop_target.reset();
  slash_open = false;
  sync_slash_menu(cx);
  undo.clear();
  redo.clear();

  // A page read again after a small change holds mostly the blocks it held: each new block that shows
  // exactly what an idle input of the old page shows takes over that block's id, and so its input, and
  // only the others get inputs of their own. Building inputs is most of the cost of a reload.
  // An input in use (focused, composing, selecting, with a menu open) is left to go with its block.
  const auto idle = [&](const blocks::Block& old) {
    const auto found = inputs.find(old.id);
    if (found == inputs.end()) return false;
    const BlockInput& record = found->second;
    const InputState& input = record.input.read(cx.app());
    if (input.focus_handle().is_focused(window) || input.marked_range() || input.is_selecting() ||
        input.active_popup() != input::state::ActivePopup::None)
      return false;
    if (record.language_menu && record.language_menu->read(cx.app()).is_open()) return false;
    return same_text(input.text(), old.text());
  };
  const std::vector<bool> kept = take_over_inputs(previous, document, idle);
  const size_t n = document.blocks.size();
  std::vector<std::pair<const std::string, BlockInput>*> order(n);
  for (size_t i = 0; i < n; ++i) {
    const blocks::Block& block = document.blocks[i];
    if (kept[i]) {
      order[i] = &*inputs.find(block.id);
    } else {
      order[i] = &*inputs.emplace(block.id, make_input(block, window, cx)).first;
    }
    order[i]->second.index = i;
  }
  std::unordered_set<std::string_view> ids;
  ids.reserve(n);
  for (const blocks::Block& block : document.blocks) ids.insert(block.id);
  std::erase_if(inputs, [&](const auto& entry) { return !ids.contains(entry.first); });
  synced_order_ = std::move(order);
  synced_page = SharedDocument::share(document, SharedDocument());

  for (size_t i = 0; i < n; ++i) {
    if (!kept[i]) {
      sync_block(i, window, cx);
      continue;
    }
    // A taken-over input already shows the block's text and styles; what a new input starts with is
    // the caret at the start and the placeholder of its place.
    const std::string_view placeholder = i + 1 == n ? kPlaceholder : std::string_view();
    const InputState& current = synced_order_[i]->second.input.read(cx.app());
    const bool placeholder_differs = current.placeholder_text() != placeholder;
    const bool caret_moved = current.selection_range() != input::Range{0, 0};
    if (!placeholder_differs && !caret_moved) continue;
    synced_order_[i]->second.input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
      if (caret_moved) state.set_byte_selection(0, 0, icx);
      if (placeholder_differs) state.set_placeholder(std::string(placeholder), window, icx);
    });
  }
  cx.notify();
}

void BlockEditor::focus(Window& window, Cx& cx) {
  const size_t index = active_index().value_or(0);
  activate(index, document.blocks[index].text().size(), window, cx);
}

void BlockEditor::read_mode(Window& window, Cx& cx) {
  flush(window, cx);
  clear_text_selections(std::nullopt, cx);
  close_type_menu(cx);
  active.reset();
  selected.reset();
  drop_target.reset();
  slash_open = false;
  sync_slash_menu(cx);
  cx.notify();
}

void BlockEditor::refresh_theme(Cx& cx) {
  // Every input's runs are computed again: code under the new highlight theme, marks in the new colours.
  for (const blocks::Block& block : document.blocks) {
    const auto found = inputs.find(block.id);
    if (found == inputs.end()) continue;
    apply_inline_styling(found->second, block, cx);
  }
  cx.notify();
}

void BlockEditor::set_font_family(std::string family, Cx& cx) {
  if (family == font_family) return;
  font_family = std::move(family);
  cx.notify();
}

void BlockEditor::set_font_size(float pixels, Cx& cx) {
  if (pixels == font_size) return;
  font_size = pixels;
  cx.notify();
}

void BlockEditor::set_end_space(float pixels, Cx& cx) {
  if (std::abs(pixels - end_space) <= kEndSpaceTolerance) return;
  end_space = pixels;
  cx.notify();
}

void BlockEditor::clear_selection(Cx& cx) {
  clear_text_selections(std::nullopt, cx);
  selected.reset();
  cx.notify();
}

void BlockEditor::activate(size_t index, size_t offset, Window& window, Cx& cx) {
  if (index >= document.blocks.size()) return;
  selected.reset();
  active = document.blocks[index].id;
  clear_text_selections(std::nullopt, cx);
  sync_inputs(window, cx);
  state(index).update(cx.app(), [&](InputState& input, gui::Context<InputState>& icx) {
    input.set_byte_selection(offset, offset, icx);
    input.focus(window, icx);
  });
  cx.emit(EditorEvent::Focused);
  cx.notify();
}

void BlockEditor::select_block(std::string id, Window& window, Cx& cx) {
  if (!inputs.contains(id)) return;
  clear_text_selections(std::nullopt, cx);
  active = id;
  selected = std::move(id);
  drop_target.reset();
  slash_open = false;
  sync_slash_menu(cx);
  close_type_menu(cx);
  sync_type_menu(cx);
  focus_handle.focus(window);
  cx.emit(EditorEvent::Focused);
  cx.notify();
}

void BlockEditor::focus_document_end(Window& window, Cx& cx) {
  const blocks::Block& last = document.blocks.back();
  if (last.kind.is<blocks::Kind::Paragraph>() && last.text().empty()) {
    activate(document.blocks.size() - 1, 0, window, cx);
    return;
  }
  add_after(std::nullopt, window, cx);
}

void BlockEditor::changed(Window& window, Cx& cx) {
  sync_inputs(window, cx);
  cx.emit(EditorEvent::Changed);
  cx.notify();
}

void BlockEditor::flush(Window& window, Cx& cx) {
  // Ids first: a Change may restructure the page under the loop. A block whose input holds its text
  // would take nothing from the event, so only the others get one.
  std::vector<std::string> ids;
  for (const blocks::Block& block : document.blocks) {
    const auto found = inputs.find(block.id);
    if (found == inputs.end() || !same_text(found->second.input.read(cx.app()).text(), block.text()))
      ids.push_back(block.id);
  }
  for (const std::string& id : ids) input_event(id, InputEvent{InputEvent::Change{}}, window, cx);
}

BlockInput BlockEditor::make_input(const blocks::Block& block, Window& window, Cx& cx) {
  auto input = cx.new_entity<InputState>([&](gui::Context<InputState>& icx) {
    return InputState::new_(window, icx).auto_grow(kMinRows, kMaxRows).block_mode(true);
  });
  input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
    state.set_value(block.text(), window, icx);
  });
  BlockInput record{input, {}, std::nullopt, std::nullopt, 0, {}};
  record.subscription = cx.subscribe<InputEvent>(
      input,
      [id = block.id, window = &window](BlockEditor& self, gui::Entity<InputState>, const InputEvent& event,
                                        Cx& ecx) { self.input_event(id, event, *window, ecx); });
  return record;
}

void BlockEditor::sync_inputs(Window& window, Cx& cx) {
  // Only the blocks changed since the last sync are visited, and the blocks whose placeholder may have
  // changed: a page of thousands of blocks syncs after every keystroke.
  input::Range changed;
  SharedDocument page = SharedDocument::share(document, synced_page, &changed);
  const size_t n = document.blocks.size();
  const size_t m = synced_page.size();
  if (synced_order_.size() != m) changed = {0, n};

  std::vector<std::pair<const std::string, BlockInput>*> order(n);
  for (size_t i = 0; i < changed.start; ++i) order[i] = synced_order_[i];
  for (size_t i = changed.end; i < n; ++i) order[i] = synced_order_[i + m - n];
  for (size_t i = changed.start; i < changed.end; ++i) {
    const blocks::Block& block = document.blocks[i];
    if (const auto found = inputs.find(block.id); found != inputs.end()) {
      order[i] = &*found;
    } else {
      order[i] = &*inputs.emplace(block.id, make_input(block, window, cx)).first;
    }
  }
  for (size_t i = changed.start; i < (n == m ? changed.end : n); ++i) order[i]->second.index = i;
  // Records of blocks that are gone, with their recorded bounds. Rows are drawn only for blocks with a
  // record, so bounds can outlive their block only where a record did.
  if (inputs.size() > n || row_bounds->size() > n) {
    std::unordered_set<std::string_view> ids;
    ids.reserve(n);
    for (const blocks::Block& block : document.blocks) ids.insert(block.id);
    std::erase_if(*row_bounds, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(inputs, [&](const auto& entry) { return !ids.contains(entry.first); });
  }
  synced_order_ = std::move(order);
  synced_page = std::move(page);

  for (size_t i = changed.start; i < changed.end; ++i) sync_block(i, window, cx);
  // The placeholder follows the last block: the new last one and the one that was last before.
  if (changed.end < n) sync_block(n - 1, window, cx);
  if (m > 0 && m - 1 < changed.start) sync_block(m - 1, window, cx);
}

void BlockEditor::sync_block(size_t index, Window& window, Cx& cx) {
  const blocks::Block& block = document.blocks[index];
  BlockInput& record = synced_order_[index]->second;
  const std::string_view placeholder =
      index + 1 == document.blocks.size() ? kPlaceholder : std::string_view();
  const bool is_code = block.kind.is<blocks::Kind::Code>();
  if (is_code && !record.language_menu) {
    using tarvic_ui::menu::Menu;
    using tarvic_ui::menu::MenuEvent;
    record.language_menu =
        cx.new_entity<Menu>([weak = cx.weak_entity(), id = block.id](gui::Context<Menu>& mcx) {
          return Menu::new_({}, mcx)
              .motion(true)
              .align(tarvic_ui::menu::Align::End)
              .width(kLanguageMenuWidth)
              .trigger(code_language_trigger(weak, id));
        });
    record.language_subscription = cx.subscribe<MenuEvent>(
        *record.language_menu,
        [id = block.id, window = &window](BlockEditor& self, gui::Entity<Menu>, const MenuEvent& event,
                                          Cx& ecx) { self.on_language_menu(id, event, *window, ecx); });
  }
  if (is_code) {
    record.language_menu->update(
        cx.app(), [&](tarvic_ui::menu::Menu& menu, gui::Context<tarvic_ui::menu::Menu>& mcx) {
          menu.set_items(code_language_items(block.kind.get<blocks::Kind::Code>()->language), mcx);
        });
  }
  if (!is_code && record.language_menu) {
    record.language_menu->update(cx.app(),
                                 [](tarvic_ui::menu::Menu& menu, gui::Context<tarvic_ui::menu::Menu>& mcx) {
                                   menu.set_open(false, mcx);
                                 });
  }

  const InputState& current = record.input.read(cx.app());
  const bool text_differs = !same_text(current.text(), block.text());
  const bool placeholder_differs = current.placeholder_text() != placeholder;
  if (text_differs || placeholder_differs) {
    record.input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
      if (text_differs) state.set_value(block.text(), window, icx);
      if (placeholder_differs) state.set_placeholder(std::string(placeholder), window, icx);
    });
  }
  apply_inline_styling(record, block, cx);
}

void BlockEditor::apply_inline_styling(BlockInput& record, const blocks::Block& block, Cx& cx) {
  // A code block's runs come from its highlighting, every other block's from its marks.
  auto runs = block.kind.is<blocks::Kind::Code>() ? code_styles(record.highlight, block, cx.app())
                                                  : inline_styles(block);
  record.input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
    state.set_inline_highlights(std::move(runs), icx);
    state.set_inline_font_ranges(inline_fonts(block), icx);
  });
}

gui::Entity<InputState> BlockEditor::state(size_t index) const {
  return inputs.at(document.blocks.at(index).id).input;
}

std::optional<size_t> BlockEditor::active_index() const {
  if (!active) return std::nullopt;
  return index_of(*active);
}

std::optional<size_t> BlockEditor::index_of(std::string_view id) const {
  if (const auto found = inputs.find(std::string(id)); found != inputs.end()) {
    const size_t hint = found->second.index;
    if (hint < document.blocks.size() && document.blocks[hint].id == id) return hint;
  }
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    if (document.blocks[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace block_editor
