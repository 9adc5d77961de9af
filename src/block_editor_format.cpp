// Inline formatting of selected text, the style runs each input shows, and the floating toolbar.
#include "src/block_editor.h"

#include <algorithm>
#include <array>

#include "gui/canvas.h"
#include "src/app_theme.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/theme.h"
#include "tarvic-ui/src/tooltip.h"

namespace block_editor {

using input::state::InputState;

namespace {

// Inline code in light and dark mode; used as they stand, not through the neutral greys.
constexpr std::uint32_t kCodeTextLight = 0x35764A;
constexpr std::uint32_t kCodeTextDark = 0x8FD7A3;
constexpr std::uint32_t kCodeBackgroundLight = 0xEDF5EE;
constexpr std::uint32_t kCodeBackgroundDark = 0x203128;
// Unlike the code colours, this grey goes through `app_theme::neutral` before it is used, as does
// the toolbar's own grey.
constexpr std::uint32_t kLinkGrey = 0xD4D4D4;
constexpr float kDecorationThickness = 1;
constexpr std::string_view kCodeFontFamily = "JetBrains Mono";

// The recorded bounds of the floating toolbar, read by the press handlers.
constexpr std::string_view kToolbarKey = "__toolbar";

// The toolbar: its box, and where it sits relative to its row.
constexpr float kToolbarHeight = 34;
// The gap and the padding are already counted in `kToolbarWidth`: 5 * 28 + 4 * 4 + 2 * 4 = 164. A
// change to either must be carried over there by hand, or the bar is centred and clamped with the
// wrong width.
constexpr float kToolbarGap = 4;
constexpr float kToolbarPadding = 4;
constexpr float kToolbarRadius = 6;
constexpr std::uint32_t kToolbarGrey = 0x2C2C2C;
// Five 28-px buttons, four gaps and the padding on both sides.
constexpr float kToolbarWidth = 164;
// Above the row's top edge when there is no selected line to follow.
constexpr float kToolbarRise = 38;
// Above the first selected line: the toolbar's bottom edge ends 8 px over it.
constexpr float kToolbarLineRise = 42;

// `style` is the name handed to `BlockEditor::format`; `id` serves both the tooltip and the button
// inside it. The click handlers keep `style` as a view after `toolbar` has returned, so it must
// point to text that lives as long as the program, such as a literal.
struct FormatButton {
  std::string_view id;
  std::string_view tooltip;
  std::string_view icon;
  std::string_view style;
};

// Drawn in this order. One more button would add 28 px and a 4 px gap to the width the placement
// counts on, making it 196.
constexpr std::array<FormatButton, 5> kFormatButtons{{
    {"bold", "Negrito (⌘B)", "iconoir/regular/bold.svg", "bold"},
    {"italic", "Itálico (⌘I)", "iconoir/regular/italic.svg", "italic"},
    {"underline", "Sublinhado (⌘U)", "iconoir/regular/underline.svg", "underline"},
    {"strike", "Riscado", "iconoir/regular/strikethrough.svg", "strike"},
    {"code", "Código (⌘E)", "iconoir/regular/code-brackets.svg", "code"},
}};

// The framework's small drop shadow.
std::vector<gui::BoxShadow> small_shadow() {
  return {gui::BoxShadow{gui::rgba(0x0000000D), {0, 1}, 2, 0}};
}

// The look shared by the formatting buttons and the block actions; the caller adds the click
// handler and, where needed, the disabled state.
tarvic_ui::button::Button tool_button(std::string_view id, std::string_view icon) {
  return tarvic_ui::button::Button::icon(gui::ElementId(std::string(id)), std::string(icon))
      .size(tarvic_ui::button::ButtonSize::IconSm)
      .variant(tarvic_ui::button::ButtonVariant::Ghost);
}

}  // namespace

// Gives either no runs at all or one for each span, unmarked spans included. Each run sets weight
// and slant outright, so in a heading "ab" with only "b" italic, "a" gets a bold upright run and
// "b" a bold italic one.
std::vector<std::pair<input::Range, gui::TextStyleRefinement>> inline_styles(const blocks::Block& block) {
  const bool light = tarvic_ui::theme::is_light();
  const bool heading = block.kind.is<blocks::Kind::Heading>();
  std::vector<std::pair<input::Range, gui::TextStyleRefinement>> runs;
  // Without marks the text is drawn in the row's own style, bold in a heading's row: it needs no run,
  // and most blocks of a page have none.
  const bool marked = std::any_of(block.spans().begin(), block.spans().end(),
                                  [](const blocks::Span& span) { return span.marks != blocks::Marks{}; });
  if (!marked) return runs;
  runs.reserve(block.spans().size());
  for (const blocks::Span& span : block.spans()) {
    const blocks::Marks& marks = span.marks;
    gui::TextStyleRefinement style;
    style.font_weight =
        gui::FontWeight{marks.bold || heading ? gui::FontWeight::BOLD : gui::FontWeight::NORMAL};
    style.font_style = marks.italic ? gui::FontStyle::Italic : gui::FontStyle::Normal;
    // Code wins over link for the colour, but a span with both marks still gets the link's
    // underline below.
    if (marks.code) {
      style.color = gui::rgb(light ? kCodeTextLight : kCodeTextDark);
      style.background = gui::rgb(light ? kCodeBackgroundLight : kCodeBackgroundDark);
    } else if (marks.link) {
      style.color = app_theme::neutral(kLinkGrey).to_rgba();
    }
    // A transparent decoration colour paints in the text's own colour.
    if (marks.underline || marks.link)
      style.underline = gui::UnderlineStyle{gui::TRANSPARENT, kDecorationThickness, false};
    if (marks.strike) style.strikethrough = gui::StrikethroughStyle{gui::TRANSPARENT, kDecorationThickness};
    runs.emplace_back(input::Range{span.range.start, span.range.end}, std::move(style));
  }
  return runs;
}

// Looks only at the last range found, so it relies on spans coming in text order. Code at 3 to 5
// followed by bold code at 5 to 9 gives one range, 3 to 9. A code block gives none, whatever its
// spans carry.
std::vector<std::pair<input::Range, std::string>> inline_fonts(const blocks::Block& block) {
  std::vector<std::pair<input::Range, std::string>> ranges;
  if (block.kind.is<blocks::Kind::Code>()) return ranges;
  for (const blocks::Span& span : block.spans()) {
    if (!span.marks.code) continue;
    // Neighbouring code spans are one range, so no padding falls between them.
    if (!ranges.empty() && ranges.back().first.end == span.range.start) {
      ranges.back().first.end = span.range.end;
      continue;
    }
    ranges.emplace_back(input::Range{span.range.start, span.range.end}, std::string(kCodeFontFamily));
  }
  return ranges;
}

// Without a text selection across the page, this works on the active block's own input selection;
// otherwise on each selected block's share. Code blocks are left alone either way.
void BlockEditor::format(std::string_view style, Window& window, Cx& cx) {
  if (!text_selection) {
    const std::optional<size_t> index = active_index();
    if (!index || document.blocks[*index].kind.is<blocks::Kind::Code>()) return;
    const gui::Entity<InputState> input = state(*index);
    const input::Range range = input.read(cx.app()).selection_range();
    // Leaving before the checkpoint matters: a press with nothing selected must neither add an
    // undo step nor clear the redo list.
    if (range.empty()) return;
    // Has to come before the edit, since the snapshot is taken from `document` as it stands.
    checkpoint(cx);
    document.blocks[*index].format(range.start, range.end, style);
    changed(window, cx);
    // Puts the same offsets back after `changed` and returns the focus, so another style can be
    // applied to the same text.
    input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
      state.set_byte_selection(range.start, range.end, icx);
      state.focus(window, icx);
    });
    return;
  }

  // A copy, so that the selection put back at the end is the one the marks were applied to,
  // whatever happens to the member in between.
  const TextSelection selection = *text_selection;
  const auto [start, end] = selection.ordered();
  // A selection that ends past the page is cut to its last block: an end in block 7 of a
  // five-block page gives 4.
  const size_t last = std::min(end.block, document.blocks.size() - 1);
  const auto share = [&](size_t i) { return selection.range(i, document.blocks[i].text().size()); };
  // Code blocks and empty shares have no say in whether the mark is added or removed.
  const auto counts = [&](size_t i) {
    return !document.blocks[i].kind.is<blocks::Kind::Code>() && !share(i).empty();
  };
  bool any = false;
  bool all = true;
  for (size_t i = start.block; i <= last; ++i) {
    if (!counts(i)) continue;
    any = true;
    const input::Range r = share(i);
    all = all && document.blocks[i].is_formatted(r.start, r.end, style);
  }
  // Nothing that can be formatted is selected: no undo step is made and the redo list survives.
  if (!any) return;
  checkpoint(cx);
  // Every part marked already: the mark goes from all of them; else it is added where it is missing
  // and the parts that had it keep their spans.
  for (size_t i = start.block; i <= last; ++i) {
    blocks::Block& block = document.blocks[i];
    if (block.kind.is<blocks::Kind::Code>()) continue;
    const input::Range r = share(i);
    // With one part bold and one plain, `all` is false, so only the plain part matches and gains
    // the mark. With both bold, `all` is true and both match and lose it.
    if (block.is_formatted(r.start, r.end, style) == all) block.format(r.start, r.end, style);
  }
  changed(window, cx);
  apply_text_selection(selection, cx);
}

// Builds one of two bars: the style buttons, placed over the selected text, or the block actions,
// which stay at the default place. `left` and `top` are relative to the row.
gui::AnyElement BlockEditor::toolbar(bool formatting, Cx& cx) {
  float left = 0;
  float top = -kToolbarRise;
  if (formatting) {
    // The block given by the text selection goes first; the active block is the fallback. If
    // neither exists, or its line or row bounds are unknown, the default place stands.
    std::optional<size_t> anchor = selection_toolbar_index(cx);
    if (!anchor) anchor = active_index();
    if (anchor) {
      const blocks::Block& block = document.blocks[*anchor];
      const auto input = inputs.find(block.id);
      const auto row = row_bounds->find(block.id);
      const std::optional<gui::Bounds> line =
          input == inputs.end() ? std::nullopt
                                : input->second.input.read(cx.app()).selection_first_line_bounds();
      if (line && row != row_bounds->end()) {
        const gui::Bounds& r = row->second;
        const float centre = line->left() + line->size.width / 2;
        // Centres the bar on the line but keeps it within the row. In a row 700 wide starting at
        // 100, a line centred at 400 gives 218, one at 150 gives -32 and so 0, and one at 780
        // gives 598, cut to 536. A row narrower than the bar gives 0.
        left = std::min(std::max(centre - r.left() - kToolbarWidth / 2, 0.0f),
                        std::max(r.size.width - kToolbarWidth, 0.0f));
        // Turns the line's position into one relative to the row: a line at 300 in a row at 290
        // gives -32.
        top = line->top() - r.top() - kToolbarLineRise;
      }
    }
  }

  auto bar = gui::div()
                 .id("block-toolbar")
                 .absolute()
                 .left(left)
                 .top(top)
                 .h(kToolbarHeight)
                 .flex_row()
                 .items_center()
                 .gap(kToolbarGap)
                 .padding_x(kToolbarPadding)
                 .rounded(kToolbarRadius)
                 .bg(app_theme::neutral(kToolbarGrey))
                 .shadow(small_shadow())
                 .occlude()
                 // Neither the input's focus nor the selection moves for a press on the toolbar.
                 .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& window,
                                                           gui::App&) { window.prevent_default(); });
  // An element that draws nothing but covers the bar, to record its bounds. They go into the same
  // map as the rows' bounds, so no block may have `kToolbarKey` as its id. The callback holds its
  // own handle to the map because it runs after this method returns.
  bar.child(gui::canvas(
                [bounds = row_bounds](gui::Bounds painted, gui::Window&, gui::App&) {
                  (*bounds)[std::string(kToolbarKey)] = painted;
                  return true;
                },
                [](gui::Bounds, bool&, gui::Window&, gui::App&) {})
                .absolute()
                .top(0)
                .left(0)
                .size_full());

  if (formatting) {
    for (const FormatButton& button : kFormatButtons) {
      bar.child(tarvic_ui::tooltip::Tooltip::new_(gui::ElementId(std::string(button.id)),
                                                  std::string(button.tooltip))
                    .child(tool_button(button.id, button.icon)
                               .on_click(cx.listener(
                                   [style = button.style](BlockEditor& self, const auto&, Window& window,
                                                          Cx& lcx) { self.format(style, window, lcx); }))));
    }
    return gui::AnyElement(std::move(bar));
  }

  bar.child(gui::AnyElement(type_menu));
  bar.child(tarvic_ui::tooltip::Tooltip::new_("delete-tip", "Excluir bloco")
                .child(tool_button("block-delete", "iconoir/regular/trash.svg")
                           .on_click(cx.listener([](BlockEditor& self, const auto&, Window& window, Cx& lcx) {
                             self.remove(window, lcx);
                           }))));
  // Undo and redo are greyed out when their list is empty; `history` checks this again itself.
  bar.child(tarvic_ui::tooltip::Tooltip::new_("undo-tip", "Desfazer")
                .child(tool_button("block-undo", "iconoir/regular/undo.svg")
                           .disabled(undo.empty())
                           .on_click(cx.listener([](BlockEditor& self, const auto&, Window& window, Cx& lcx) {
                             self.history(false, window, lcx);
                           }))));
  bar.child(tarvic_ui::tooltip::Tooltip::new_("redo-tip", "Refazer")
                .child(tool_button("block-redo", "iconoir/regular/redo.svg")
                           .disabled(redo.empty())
                           .on_click(cx.listener([](BlockEditor& self, const auto&, Window& window, Cx& lcx) {
                             self.history(true, window, lcx);
                           }))));
  return gui::AnyElement(std::move(bar));
}

}  // namespace block_editor
