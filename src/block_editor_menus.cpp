// The editor's menus: the block-type table they share, the slash menu filtered by the typed query,
// the block-type menu and each code block's language menu.
#include <algorithm>
#include <memory>
#include <string>

#include "base/text_case.h"
#include "src/block_editor.h"
#include "tarvic-ui/src/button.h"

namespace block_editor {

using tarvic_ui::menu::Menu;
using tarvic_ui::menu::MenuEvent;
using tarvic_ui::menu::MenuItem;

namespace {

// The form a kind takes in the block-type table: list numbers, task states and code languages
// do not change which type a block is.
blocks::Kind table_form(const blocks::Kind& kind) {
  // Example: Numbered{7} becomes Numbered{1} and Task{true} becomes Task{false}, the exact values
  // in the table, so the equality test in kind_display finds their rows.
  if (kind.is<blocks::Kind::Numbered>()) return blocks::Kind::Numbered{1};
  if (kind.is<blocks::Kind::Task>()) return blocks::Kind::Task{false};
  if (kind.is<blocks::Kind::Code>()) return blocks::Kind::Code{};
  // A heading keeps its level, so Heading{4} equals no row and kind_display falls back to the
  // Markdown label.
  return kind;
}

}  // namespace

// Row order and labels both carry meaning: on_type_menu uses the activated index directly as a row
// number, and sync_slash_menu and type_menu_items recognise a type by its label. Keep labels
// unique, and add a row here rather than in one menu alone.
const std::vector<BlockType>& block_types() {
  static const std::vector<BlockType> table{
      {"Texto", blocks::Kind::Paragraph{}, "iconoir/regular/text.svg", ""},
      {"Título 1", blocks::Kind::Heading{1}, "iconoir/regular/text-size.svg", "#"},
      {"Título 2", blocks::Kind::Heading{2}, "iconoir/regular/text-size.svg", "##"},
      {"Título 3", blocks::Kind::Heading{3}, "iconoir/regular/text-size.svg", "###"},
      {"Lista", blocks::Kind::Bullet{}, "iconoir/regular/list.svg", "-"},
      {"Lista numerada", blocks::Kind::Numbered{1}, "iconoir/regular/numbered-list-left.svg", "1."},
      {"Checklist", blocks::Kind::Task{false}, "iconoir/regular/task-list.svg", "[]"},
      {"Citação", blocks::Kind::Quote{}, "iconoir/regular/quote.svg", ">"},
      {"Código", blocks::Kind::Code{}, "iconoir/regular/code-brackets.svg", "```"},
      {"Divisor", blocks::Kind::Divider{}, "iconoir/regular/minus.svg", "---"},
  };
  return table;
}

// Normalises the kind, then takes the first equal row. The views returned point into the static
// table or at constants, so they stay valid after the call.
std::pair<std::string_view, std::string_view> kind_display(const blocks::Kind& kind) {
  const blocks::Kind form = table_form(kind);
  for (const BlockType& type : block_types()) {
    if (type.kind == form) return {type.label, type.icon};
  }
  return {kMarkdownLabel, kMarkdownIcon};
}

// The builder holds the editor weakly and reads the active block each time it runs, so the label
// follows the current kind. With the editor gone or no block active it shows the Paragraph entry.
tarvic_ui::menu::TriggerBuilder block_kind_trigger(gui::WeakEntity<BlockEditor> editor) {
  return [editor = std::move(editor)](bool, gui::Window& window, gui::App& app) {
    blocks::Kind kind = blocks::Kind::Paragraph{};
    if (const auto entity = editor.upgrade()) {
      const BlockEditor& self = entity->read(app);
      if (const std::optional<size_t> index = self.active_index()) kind = self.document.blocks[*index].kind;
    }
    const auto [label, icon] = kind_display(kind);
    return tarvic_ui::button::Button::new_(gui::ElementId("block-kind-trigger"), std::string(label))
        .icon_before(std::string(icon))
        .icon_after(std::string(kMenuArrowIcon))
        .size(tarvic_ui::button::ButtonSize::Sm)
        .variant(tarvic_ui::button::ButtonVariant::Ghost)
        .render(window, app);
  };
}

// Makes one item per table row with no heading in front, so item i is row i. The check icon
// replaces the current type's own icon.
std::vector<MenuItem> type_menu_items(const blocks::Kind& kind) {
  const std::string_view current = kind_display(kind).first;
  std::vector<MenuItem> items;
  for (const BlockType& type : block_types()) {
    items.push_back(MenuItem::new_(std::string(type.label))
                        .icon(std::string(type.label == current ? kCheckIcon : type.icon)));
  }
  return items;
}

// The query stays empty unless the slash menu is open on an active block with no block selected,
// and an empty query matches every row. "/lis" gives "lis", which is found in "Lista", "Lista
// numerada" and "Checklist", because the search accepts a match anywhere in the label.
std::vector<std::pair<std::string_view, blocks::Kind>> BlockEditor::filtered_kinds() const {
  std::string query;
  if (const std::optional<size_t> index = active_index(); index && !selected && slash_open) {
    const std::string& text = document.blocks[*index].text();
    // For a text of slashes alone find_first_not_of returns npos; the min turns that into the
    // text's size, so substr yields an empty query instead of throwing.
    if (text.starts_with('/'))
      query = text_case::to_lower(
          std::string_view(text).substr(std::min(text.find_first_not_of('/'), text.size())));
  }
  std::vector<std::pair<std::string_view, blocks::Kind>> matches;
  for (const BlockType& type : block_types()) {
    if (text_case::to_lower(type.label).find(query) != std::string::npos)
      matches.emplace_back(type.label, type.kind);
  }
  return matches;
}

// Rebuilds the whole menu from the current query. on_slash_menu depends on this layout: the group
// label at 0, then the matches in table order, then the separator and the closing entry. Three
// matches take entries 1 to 3 and put the closing entry at 5.
void BlockEditor::sync_slash_menu(Cx& cx) {
  std::vector<MenuItem> items{MenuItem::group_label(std::string(kSlashGroupLabel))};
  const auto matches = filtered_kinds();
  for (const BlockType& type : block_types()) {
    const bool matched =
        std::ranges::any_of(matches, [&](const auto& match) { return match.first == type.label; });
    if (!matched) continue;
    MenuItem item = MenuItem::new_(std::string(type.label)).icon(std::string(kind_display(type.kind).second));
    if (!type.slash_hint.empty()) item = std::move(item).shortcut(std::string(type.slash_hint));
    items.push_back(std::move(item));
  }
  if (matches.empty()) items.push_back(MenuItem::group_label(std::string(kSlashNoMatchLabel)));
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::new_(std::string(kSlashCloseLabel)).shortcut(std::string(kSlashCloseShortcut)));
  const bool open = slash_open;
  slash_menu.update(cx.app(), [&](Menu& menu, gui::Context<Menu>& mcx) {
    menu.set_items(std::move(items), mcx);
    menu.set_open(open, mcx);
    // Every change of the query highlights the first entry again.
    if (open) menu.navigate(1, mcx);
  });
}

// Without an active block the menu keeps its previous items. Its open state is left alone either
// way.
void BlockEditor::sync_type_menu(Cx& cx) {
  const std::optional<size_t> index = active_index();
  if (!index) return;
  auto items = type_menu_items(document.blocks[*index].kind);
  type_menu.update(cx.app(),
                   [&](Menu& menu, gui::Context<Menu>& mcx) { menu.set_items(std::move(items), mcx); });
}

// The result says whether the key was used: false with the menu closed, so the caller can treat
// the key as usual.
bool BlockEditor::slash_menu_key(SlashKey key, Cx& cx) {
  if (!slash_open) return false;
  if (key == SlashKey::Escape) {
    dismiss_slash_menu(cx);
  } else {
    const int step = key == SlashKey::Down ? 1 : -1;
    slash_menu.update(cx.app(), [&](Menu& menu, gui::Context<Menu>& mcx) { menu.navigate(step, mcx); });
  }
  cx.notify();
  return true;
}

bool BlockEditor::close_menus(Cx& cx) {
  const auto close = [&](const gui::Entity<Menu>& menu) {
    if (!menu.read(cx.app()).is_open()) return false;
    menu.update(cx.app(), [](Menu& m, gui::Context<Menu>& mcx) { m.set_open(false, mcx); });
    return true;
  };
  bool closed = close(type_menu);
  for (const auto& [id, record] : inputs) {
    // close stands on the left of the || so that it runs for each menu; the other way round, one
    // closed menu would short-circuit the rest and leave them open.
    if (record.language_menu) closed = close(*record.language_menu) || closed;
  }
  if (closed) cx.notify();
  return closed;
}

// Does not notify; slash_menu_key and the editor's Escape handler do that after calling it.
void BlockEditor::dismiss_slash_menu(Cx& cx) {
  slash_open = false;
  slash_menu.update(cx.app(), [](Menu& menu, gui::Context<Menu>& mcx) { menu.dismiss(mcx); });
}

void BlockEditor::close_type_menu(Cx& cx) {
  type_menu.update(cx.app(), [](Menu& menu, gui::Context<Menu>& mcx) { menu.set_open(false, mcx); });
}

void BlockEditor::on_slash_menu(const MenuEvent& event, Window& window, Cx& cx) {
  if (event.kind == MenuEvent::Kind::Activated) {
    // Entry 0 is the group label, so entry i is match i - 1.
    const auto matches = filtered_kinds();
    // The first test keeps index 0 from wrapping round in the subtraction. The closing entry lies
    // past the matches, so it fails the second test and only closes the menu.
    if (event.index >= 1 && event.index - 1 < matches.size()) {
      convert(matches[event.index - 1].second, window, cx);
      return;
    }
    slash_open = false;
    cx.notify();
  } else if (event.kind == MenuEvent::Kind::OpenChanged && !event.open) {
    slash_open = false;
    cx.notify();
  }
}

void BlockEditor::on_type_menu(const MenuEvent& event, Window& window, Cx& cx) {
  if (event.kind == MenuEvent::Kind::Activated) {
    if (event.index < block_types().size()) {
      const BlockType& type = block_types()[event.index];
      const std::optional<size_t> index = active_index();
      // Comparing labels instead of kinds makes picking the current type a no-op: a Numbered{4}
      // block is not reset to Numbered{1}, nor a checked task unchecked.
      if (!index || kind_display(document.blocks[*index].kind).first != type.label) {
        convert(type.kind, window, cx);
        sync_type_menu(cx);
      }
      focus_handle.focus(window);
    }
    cx.notify();
  } else if (event.kind == MenuEvent::Kind::OpenChanged) {
    // On closing, focus returns to the editor only if a block is selected and the menu still holds
    // the focus, so focus that has already moved elsewhere is not pulled back.
    const gui::FocusHandle menu_focus = type_menu.read(cx.app()).focus_handle();
    if (event.open) {
      menu_focus.focus(window);
    } else if (selected && menu_focus.is_focused(window)) {
      focus_handle.focus(window);
    }
    cx.notify();
  }
}

void BlockEditor::on_language_menu(std::string_view id, const MenuEvent& event, Window& window, Cx& cx) {
  if (event.kind == MenuEvent::Kind::Activated && event.index < code_highlight::LANGUAGES.size()) {
    set_code_language(id, code_highlight::LANGUAGES[event.index].id, window, cx);
  }
  if (event.kind == MenuEvent::Kind::OpenChanged) {
    // The record is looked up by id because the block may have no input or language menu by now.
    // On closing, the code input regains the focus only from the menu itself.
    const auto found = inputs.find(std::string(id));
    if (found != inputs.end() && found->second.language_menu) {
      const gui::FocusHandle menu_focus = found->second.language_menu->read(cx.app()).focus_handle();
      if (event.open) {
        menu_focus.focus(window);
      } else if (menu_focus.is_focused(window)) {
        found->second.input.update(
            cx.app(), [&](input::state::InputState& state, gui::Context<input::state::InputState>& icx) {
              state.focus(window, icx);
            });
      }
    }
  }
  cx.notify();
}

}  // namespace block_editor
