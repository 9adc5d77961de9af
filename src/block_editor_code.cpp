// Code blocks: highlighting, indentation with Tab, the language menu and the copy button.
#include <algorithm>
#include <chrono>

#include "kit/theme.h"
#include "src/block_editor.h"
#include "src/macos.h"
#include "tarvic-ui/src/button.h"

namespace block_editor {

using input::state::InputState;

namespace {

// Tab inserts, and shift-Tab takes away at most, this many blanks.
constexpr std::string_view kIndent = "  ";
// How long the copy button shows that the code was copied.
constexpr std::chrono::milliseconds kCopiedDuration{1'500};
constexpr std::string_view kCheckedLanguageIcon = "iconoir/regular/check.svg";
constexpr std::string_view kLanguageTriggerId = "code-language-trigger";

// One change of a code text: `removed` bytes taken away at `at`, then `inserted` put there.
struct Edit {
  size_t at = 0;
  size_t removed = 0;
  std::string_view inserted;
};

// Where `offset` lands once `edits` (in text order) are applied.
size_t map_offset(size_t offset, const std::vector<Edit>& edits) {
  // Signed, because removals can take the running shift below zero.
  long shift = 0;
  for (const Edit& edit : edits) {
    // An edit exactly at the offset still counts, so a caret at a line's start moves right with
    // the indent put there: offset 0 with two blanks inserted at 0 becomes 2.
    if (edit.at > offset) break;
    // An offset inside the removed blanks has no place of its own any more and falls back to where
    // they began: with bytes 4 and 5 removed, offset 5 becomes 4, plus the shift of earlier edits.
    if (edit.removed > 0 && offset < edit.at + edit.removed) {
      return static_cast<size_t>(static_cast<long>(edit.at) + shift);
    }
    shift += static_cast<long>(edit.inserted.size()) - static_cast<long>(edit.removed);
  }
  return static_cast<size_t>(static_cast<long>(offset) + shift);
}

// The blanks shift-Tab takes from the line at `start`: one tab, else up to two leading blanks.
size_t outdent_width(std::string_view text, size_t start) {
  // The bounds check matters for an empty last line, where start equals the text's size.
  if (start < text.size() && text[start] == '\t') return 1;
  size_t blanks = 0;
  while (blanks < kIndent.size() && start + blanks < text.size() && text[start + blanks] == ' ') ++blanks;
  return blanks;
}

// Holds the editor weakly, so the wait does not keep a closed editor alive. The handle and the
// instant are taken by value because they must outlive the first suspension.
gui::Task<void> end_copied_state(gui::WeakEntity<BlockEditor> weak, gui::App& app, gui::Instant copied_at) {
  co_await app.timer(kCopiedDuration);
  const auto editor = weak.upgrade();
  if (!editor) co_return;
  editor->update(app, [&](BlockEditor& self, gui::Context<BlockEditor>& cx) {
    // A later copy owns the state now, and its own timer ends it.
    if (!self.copied_code || self.copied_code->second != copied_at) return;
    self.copied_code.reset();
    cx.notify();
  });
}

}  // namespace

// Returns the new text and the selection moved along with it. A bare caret with Tab just gets the
// blanks inserted where it stands; a selection, or any outdent, works on whole lines. Indenting
// "ab\ncd" with 1 to 4 selected puts two blanks at 0 and at 3, and the selection becomes 3 to 8.
std::pair<std::string, input::Range> code_indent(std::string_view text, input::Range selection,
                                                 bool outdent) {
  const size_t start = std::min(selection.start, text.size());
  const size_t end = std::min(std::max(selection.end, start), text.size());
  if (start == end && !outdent) {
    std::string indented(text);
    indented.insert(start, kIndent);
    return {std::move(indented), {start + kIndent.size(), start + kIndent.size()}};
  }

  // A selection that ends right after a line feed does not touch the line that follows: in
  // "ab\ncd", 0 to 3 gives a last byte of 2, so only the first line changes.
  const size_t last = end > start ? end - 1 : end;
  std::vector<Edit> edits;
  // The search starts one byte before the selection, since a caret at a line's end has that line's
  // own feed at start. At 0 there is nothing before, and start - 1 would wrap round and search the
  // whole text.
  const size_t before = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
  for (size_t line = before == std::string_view::npos ? 0 : before + 1; line <= last;) {
    if (outdent) {
      if (const size_t width = outdent_width(text, line); width > 0) edits.push_back({line, width, {}});
    } else {
      edits.push_back({line, 0, kIndent});
    }
    const size_t feed = text.find('\n', line);
    if (feed == std::string_view::npos) break;
    line = feed + 1;
  }

  const input::Range mapped{map_offset(selection.start, edits), map_offset(selection.end, edits)};
  std::string result(text);
  // Edits hold offsets into the old text, so they are applied last to first: a change further on
  // leaves the earlier offsets valid.
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    result.replace(edit->at, edit->removed, edit->inserted);
  }
  return {std::move(result), mapped};
}

// Items keep the order of LANGUAGES with none left out, so an item's position is also its row
// there.
std::vector<tarvic_ui::menu::MenuItem> code_language_items(std::string_view language) {
  const std::string checked = code_highlight::canonical(language);
  std::vector<tarvic_ui::menu::MenuItem> items;
  items.reserve(code_highlight::LANGUAGES.size());
  for (const code_highlight::Language& row : code_highlight::LANGUAGES) {
    auto item = tarvic_ui::menu::MenuItem::new_(std::string(row.label));
    if (row.id == checked) item = std::move(item).icon(std::string(kCheckedLanguageIcon));
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::pair<input::Range, gui::TextStyleRefinement>> code_styles(
    code_highlight::CodeHighlight& cache, const blocks::Block& block, gui::App& app) {
  const auto* code = block.kind.get<blocks::Kind::Code>();
  const std::string_view language = code ? std::string_view(code->language) : std::string_view();
  const auto runs = cache.styles(language, block.text(), kit::theme(app).highlight_theme());
  std::vector<std::pair<input::Range, gui::TextStyleRefinement>> styles;
  styles.reserve(runs.size() * 2 + 1);
  // The input draws its runs only when they cover the text without a gap, and the highlighter leaves
  // unstyled bytes out: those get runs with nothing set.
  size_t covered = 0;
  // Runs at 2 to 4 and 6 to 8 in a text of 10 bytes give five entries: 0 to 2, 2 to 4, 4 to 6, 6
  // to 8 and 8 to 10. That is the reserved bound, one gap before each run and one after the last.
  for (const auto& [range, style] : runs) {
    if (range.start > covered) styles.push_back({{covered, range.start}, gui::TextStyleRefinement{}});
    covered = std::max(covered, range.end);
    gui::TextStyleRefinement refinement;
    if (style.color) refinement.color = style.color->to_rgba();
    refinement.font_weight = style.font_weight;
    refinement.font_style = style.font_style;
    styles.push_back({{range.start, range.end}, std::move(refinement)});
  }
  // With no runs at all the list stays empty instead of holding one bare run over the whole text.
  if (!styles.empty() && covered < block.text().size())
    styles.push_back({{covered, block.text().size()}, gui::TextStyleRefinement{}});
  return styles;
}

// The builder looks the block up by id each time it runs, so it shows the current language even
// after blocks have moved. The plain text label stands in when the editor or the code block is
// gone.
tarvic_ui::menu::TriggerBuilder code_language_trigger(gui::WeakEntity<BlockEditor> editor, std::string id) {
  return [editor = std::move(editor), id = std::move(id)](bool, gui::Window& window, gui::App& app) {
    std::string text(code_highlight::kPlainTextLabel);
    if (const auto entity = editor.upgrade()) {
      const BlockEditor& self = entity->read(app);
      for (const blocks::Block& block : self.document.blocks) {
        if (block.id != id) continue;
        if (const auto* code = block.kind.get<blocks::Kind::Code>())
          text = code_highlight::label(code->language);
        break;
      }
    }
    return tarvic_ui::button::Button::new_(gui::ElementId(std::string(kLanguageTriggerId)), std::move(text))
        .icon_after(std::string(kMenuArrowIcon))
        .size(tarvic_ui::button::ButtonSize::Xs)
        .variant(tarvic_ui::button::ButtonVariant::Ghost)
        .render(window, app);
  };
}

// Asks the inputs themselves for focus and does not rely on `active`; a block without an input is
// passed over.
std::optional<size_t> BlockEditor::focused_code_index(Window& window, Cx& cx) const {
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    const blocks::Block& block = document.blocks[i];
    if (!block.kind.is<blocks::Kind::Code>()) continue;
    const auto found = inputs.find(block.id);
    if (found != inputs.end() && found->second.input.read(cx.app()).focus_handle().is_focused(window))
      return i;
  }
  return std::nullopt;
}

// False means there was nothing to act on here: no focused code block, or a selection that spans
// blocks. Once a code block takes the key the answer is true, even if its text stays the same.
bool BlockEditor::indent_code(bool outdent, Window& window, Cx& cx) {
  const auto index = focused_code_index(window, cx);
  if (!index) return false;
  if (text_selection && text_selection->anchor.block != text_selection->focus.block) return false;
  const std::string id = document.blocks[*index].id;
  const gui::Entity<InputState> input = inputs.at(id).input;
  const InputState& state = input.read(cx.app());
  auto [text, range] = code_indent(state.value(), state.selection_range(), outdent);
  // Outdenting lines without leading blanks changes nothing, so it must leave before the
  // checkpoint.
  if (same_text(state.text(), text)) return true;

  checkpoint(cx);
  document.blocks[*index].edit(text);
  active = id;
  text_selection.reset();
  changed(window, cx);
  // The range counts bytes of the new text, so it is set only after the edit has gone through
  // changed.
  input.update(cx.app(), [&, range = range](InputState& target, gui::Context<InputState>& icx) {
    target.set_byte_selection(range.start, range.end, icx);
  });
  return true;
}

void BlockEditor::set_code_language(std::string_view id, std::string_view language, Window& window, Cx& cx) {
  const auto index = index_of(id);
  if (!index) return;
  blocks::Block& block = document.blocks[*index];
  if (!block.kind.is<blocks::Kind::Code>()) return;
  const auto found = inputs.find(block.id);
  // Read before anything changes, so that the caret can be put back at the end; a block without an
  // input starts at 0.
  const size_t caret = found != inputs.end() ? found->second.input.read(cx.app()).cursor() : 0;
  const blocks::Kind chosen = blocks::Kind::Code{std::string(language)};
  // Picking the language already set records no edit, but the block is still activated below.
  if (block.kind != chosen) {
    checkpoint(cx);
    block.kind = chosen;
    block.invalidate();
    changed(window, cx);
  }
  if (const auto now = index_of(id)) activate(*now, caret, window, cx);
}

void BlockEditor::copy_code(std::string_view id, Cx& cx) {
  const auto block =
      std::find_if(document.blocks.begin(), document.blocks.end(),
                   [&](const blocks::Block& b) { return b.id == id && b.kind.is<blocks::Kind::Code>(); });
  if (block == document.blocks.end()) return;
  const auto found = inputs.find(block->id);
  // The input's text is preferred, as it can be ahead of the block until its change event is
  // handled.
  const std::string text = found != inputs.end() ? found->second.input.read(cx.app()).value() : block->text();
  macos::write_plain_clipboard(text, cx.app());
  // This one instant is both stored and handed to the timer, which is how end_copied_state tells
  // its own copy from a later one.
  const gui::Instant now = cx.app().clock().now();
  copied_code = std::make_pair(block->id, now);
  cx.notify();
  // The lambda is no coroutine itself: it passes its capture on by value, so the waiting task does
  // not depend on the closure still existing.
  cx.spawn([now](gui::WeakEntity<BlockEditor> weak, gui::App& app) {
      return end_copied_state(std::move(weak), app, now);
    }).detach();
}

}  // namespace block_editor
