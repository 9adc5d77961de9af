// The picker's drawing: tab bar, search row, tone row, the virtualised grid, status line, category
// bar and the upload tab.
#include <string>
#include <utility>
#include <vector>

#include "gui/div.h"
#include "gui/media.h"
#include "gui/text.h"
#include "gui/uniform_list.h"
#include "kit/scrollbar.h"
#include "src/app_theme.h"
#include "src/icon_picker.h"
#include "src/store.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/input.h"

namespace icon_picker {
namespace {

using tarvic_ui::button::Button;
using tarvic_ui::button::ButtonSize;
using tarvic_ui::button::ButtonVariant;

// The same gap separates the stacked parts of the picker, the tabs and the items of the search
// row.
constexpr float kGap = 8;
constexpr float kTabBarHeight = 34;
constexpr float kTabPaddingX = 4;
constexpr float kTabTextSize = 14;
constexpr float kTabUnderline = 2;
constexpr float kToneGap = 4;
constexpr float kSearchIconSize = 16;
// Serves as both the height and the line height of the status line, which centres its single line
// of text.
constexpr float kStatusHeight = 16;
constexpr float kStatusTextSize = 12;
constexpr float kHeadingTextSize = 12;
constexpr float kHeadingWeight = 500;
constexpr float kEmptyTextSize = 14;
constexpr float kCategoryBarHeight = 32;
constexpr float kCategoryGap = 2;
constexpr float kUploadExtraHeight = 40;
constexpr float kUploadGap = 12;
constexpr float kUploadNoteSize = 12;

constexpr std::uint32_t kBorder = 0x414141;
constexpr std::uint32_t kActiveText = 0xEEEEEE;
constexpr std::uint32_t kMutedText = 0xA3A3A3;
constexpr std::uint32_t kCurrentCell = 0x303030;
constexpr std::uint32_t kHoveredCell = 0x383838;

constexpr const char* kSearchIcon = "iconoir/regular/search.svg";
constexpr const char* kShuffleIcon = "iconoir/regular/shuffle.svg";
constexpr const char* kAllIcon = "iconoir/regular/clock.svg";
constexpr const char* kEmptyText = "Nenhum resultado";
// Fixed text, not derived from the limit that load_image_file enforces through
// store::kMaxImageBytes. A change to that limit has to be repeated here by hand.
constexpr const char* kUploadNote = "PNG, JPG, WebP, GIF ou SVG · até 10 MB";

struct TabInfo {
  Tab tab;
  const char* label;
};
// Order here is the order on screen. The labels double as element ids in render_tab_bar, so they
// must differ from one another.
constexpr TabInfo kTabs[] = {{Tab::Emoji, "Emoji"}, {Tab::Icons, "Ícones"}, {Tab::Upload, "Fazer upload"}};

gui::Hsla neutral(std::uint32_t rgb) {
  return app_theme::neutral(rgb);
}

// A click handler that updates the picker through its weak handle.
template <class F>
tarvic_ui::button::ClickHandler picker_click(gui::WeakEntity<IconPicker> self, F fn) {
  // The handler outlives the frame that built it, so it owns the weak handle and the callback. It
  // is not mutable, so fn must be callable as const.
  return [self = std::move(self), fn = std::move(fn)](const gui::ClickEvent&, gui::Window& window,
                                                      gui::App& app) {
    self.update(app, [&](IconPicker& picker, IconPicker::Cx& cx) { fn(picker, window, cx); });
  };
}

}  // namespace

// Builds the whole picker anew from its fields on each call. The order of the child calls is the
// order from top to bottom, and the tab decides which parts appear.
gui::AnyElement IconPicker::render(gui::Window& window, Cx& cx) {
  const gui::Size viewport = window.viewport_size();
  // The rows are cut to a number of columns, so a changed window width needs a rebuild. It happens
  // before the grid is made, so that rows.size(), the padding of short lines and the cell ids all
  // use the same column count in this frame.
  if (const std::size_t fitting = columns_for(viewport.width); fitting != columns) {
    columns = fitting;
    rebuild(cx);
  }
  // The same condition decides below whether the tone row is drawn, so the grid gives up height
  // only when that row really takes it. Keep the two conditions alike.
  const float height = grid_height(viewport.height, tone_open && tab == Tab::Emoji);

  auto root = gui::div()
                  .id("icon-picker")
                  .flex_col()
                  .w_full()
                  .min_w(0)
                  .flex_shrink()
                  .gap(kGap)
                  .font_family(app_theme::INTERFACE_FONT_FAMILY);
  root.child(render_tab_bar(window, cx));
  // The upload tab ends here: it has no search row, grid, status line or category bar.
  if (tab == Tab::Upload) {
    root.child(render_upload(height, window, cx));
    return gui::AnyElement(std::move(root));
  }
  root.child(render_search_row(window, cx));
  if (tab == Tab::Emoji && tone_open) root.child(render_tone_row(window, cx));
  root.child(render_grid(height, window, cx));
  // The line keeps its fixed height while hover_label is empty, so the parts below it do not jump
  // as the pointer enters and leaves cells.
  root.child(gui::div()
                 .id("picker-status")
                 .w_full()
                 .h(kStatusHeight)
                 .flex_shrink_0()
                 .text_size(kStatusTextSize)
                 .line_height(kStatusHeight)
                 .text_color(neutral(kMutedText))
                 .truncate()
                 .child(gui::text(hover_label)));
  if (tab == Tab::Emoji) root.child(render_category_bar(window, cx));
  return gui::AnyElement(std::move(root));
}

gui::AnyElement IconPicker::render_tab_bar(gui::Window& window, Cx& cx) {
  auto bar = gui::div()
                 .id("picker-tabs")
                 .w_full()
                 .h(kTabBarHeight)
                 .flex_shrink_0()
                 .flex_row()
                 .items_center()
                 .gap(kGap)
                 .border_bottom(1)
                 .border_color(neutral(kBorder));
  // The open tab differs in text colour and in its underline; every tab is clickable, the open one
  // included.
  for (const TabInfo& info : kTabs) {
    const bool open = tab == info.tab;
    auto item = gui::div()
                    .id(info.label)
                    .h(kTabBarHeight)
                    .flex_shrink_0()
                    .flex_row()
                    .items_center()
                    .padding_x(kTabPaddingX)
                    .cursor_pointer()
                    .text_size(kTabTextSize)
                    .text_color(neutral(open ? kActiveText : kMutedText));
    if (open) item.border_bottom(kTabUnderline).border_color(neutral(kActiveText));
    bar.child(gui::AnyElement(
        std::move(item)
            .on_click(cx.listener(
                [target = info.tab](IconPicker& self, const gui::ClickEvent&, gui::Window&, Cx& lcx) {
                  // A category belongs to the emoji list and the tone row to the emoji tab, so
                  // both are dropped on a switch. All three fields are set before rebuild, which
                  // makes the rows for the new state. The handler itself leaves the search query
                  // alone.
                  self.tab = target;
                  self.category.reset();
                  self.tone_open = false;
                  self.rebuild(lcx);
                  lcx.notify();
                }))
            .child(gui::text(info.label))));
  }
  // An empty stretching element takes up the free width and pushes the remove button to the right
  // edge.
  bar.child(gui::div().flex_1());
  // Choosing no value is how removal is expressed: it goes through the same choose as a click on a
  // cell, and is offered on all tabs.
  bar.child(Button::new_("picker-remove", "Remover")
                .size(ButtonSize::Sm)
                .variant(ButtonVariant::Ghost)
                .on_click(picker_click(
                    self_, [](IconPicker& self, gui::Window&, Cx& lcx) { self.choose(std::nullopt, lcx); }))
                .render(window, cx.app()));
  return gui::AnyElement(std::move(bar));
}

gui::AnyElement IconPicker::render_search_row(gui::Window& window, Cx& cx) {
  auto row = gui::div().id("picker-search-row").w_full().flex_shrink_0().flex_row().items_center().gap(kGap);
  // The zero minimum width lets the field shrink in a narrow window so the buttons beside it keep
  // their place. The text lives in the search entity, not in this element, and so survives the
  // rebuilding of the row in each frame.
  row.child(
      gui::div().flex_1().min_w(0).child(tarvic_ui::input::Input::new_(search)
                                             .clearable()
                                             .prefix(gui::AnyElement(gui::svg()
                                                                         .path(kSearchIcon)
                                                                         .size(kSearchIconSize)
                                                                         .flex_shrink_0()
                                                                         .text_color(neutral(kMutedText))))
                                             .into_element()));
  row.child(Button::icon("picker-random", kShuffleIcon)
                .size(ButtonSize::IconSm)
                .variant(ButtonVariant::Ghost)
                .on_click(picker_click(
                    self_, [](IconPicker& self, gui::Window&, Cx& lcx) { self.random_pick(lcx); }))
                .render(window, cx.app()));
  if (tab == Tab::Emoji) {
    row.child(Button::new_("picker-tone", tone_glyph(tone))
                  .size(ButtonSize::Sm)
                  .variant(ButtonVariant::Ghost)
                  .on_click(picker_click(self_,
                                         [](IconPicker& self, gui::Window&, Cx& lcx) {
                                           self.tone_open = !self.tone_open;
                                           // Opening or closing the row changes no choices, so a
                                           // new drawing is enough and no rebuild is needed. That
                                           // drawing also works out the grid height again.
                                           lcx.notify();
                                         }))
                  .render(window, cx.app()));
  }
  return gui::AnyElement(std::move(row));
}

gui::AnyElement IconPicker::render_tone_row(gui::Window& window, Cx& cx) {
  auto row = gui::div().id("picker-tones").flex_shrink_0().flex_row().items_center().gap(kToneGap);
  for (unsigned choice = 0; choice <= ALL_TONES; ++choice) {
    row.child(Button::new_(gui::ElementId("skin-tone", choice), tone_label(choice))
                  .size(ButtonSize::Sm)
                  .variant(choice == tone ? ButtonVariant::Secondary : ButtonVariant::Ghost)
                  .on_click(picker_click(self_,
                                         [choice](IconPicker& self, gui::Window&, Cx& lcx) {
                                           // The tone is stored before rebuild, since the emoji
                                           // values in the rows depend on it. Picking a tone also
                                           // closes the row, and the next drawing returns its
                                           // height to the grid.
                                           self.tone = choice;
                                           self.tone_open = false;
                                           self.rebuild(lcx);
                                           lcx.notify();
                                         }))
                  .render(window, cx.app()));
  }
  return gui::AnyElement(std::move(row));
}

gui::AnyElement IconPicker::render_grid(float height, gui::Window&, Cx&) {
  // The message fills the same height as the grid would, so a search without results does not move
  // the status line and category bar.
  if (rows.empty()) {
    return gui::AnyElement(gui::div()
                               .id("picker-empty")
                               .w_full()
                               .h(height)
                               .flex_shrink_0()
                               .flex_row()
                               .items_center()
                               .justify_center()
                               .text_size(kEmptyTextSize)
                               .text_color(neutral(kMutedText))
                               .child(gui::text(kEmptyText)));
  }
  // Only the lines in view are built, each from the picker as it is when the list lays out.
  auto lines = gui::uniform_list("picker-grid", rows.size(), LINE_HEIGHT,
                                 [self = self_](gui::ItemRange range, gui::Window& window, gui::App& app) {
                                   std::vector<gui::AnyElement> items;
                                   // The list holds only a weak handle, so it does not keep the
                                   // picker alive. When the picker is gone by layout time, the
                                   // list gets no items.
                                   const auto picker = self.upgrade();
                                   if (!picker) return items;
                                   const IconPicker& p = picker->read(app);
                                   items.reserve(range.end - range.start);
                                   for (std::size_t i = range.start; i < range.end && i < p.rows.size(); ++i)
                                     items.push_back(p.row(i, window, app));
                                   return items;
                                 })
                   .track_scroll(scroll)
                   .size_full();
  return gui::AnyElement(
      gui::div()
          .id("picker-grid-box")
          .relative()
          .w_full()
          .h(height)
          .flex_shrink_0()
          .overflow_hidden()
          .child(gui::AnyElement(std::move(lines)))
          .child(gui::AnyElement(kit::Scrollbar::vertical("icon-grid-scrollbar", scroll))));
}

// Draws one grid line, either a heading or a set of cells. The callbacks keep copies of what they
// need and the weak handle, because the row they were made from may be replaced by a rebuild
// before they run.
gui::AnyElement IconPicker::row(std::size_t index, gui::Window&, gui::App&) const {
  const Row& line = rows.at(index);
  // A heading is as tall as a line of cells, because the list is given one LINE_HEIGHT for all its
  // lines and places them by it.
  if (const auto* heading = std::get_if<Row::Heading>(&line.line)) {
    return gui::AnyElement(gui::div()
                               .w_full()
                               .h(LINE_HEIGHT)
                               .flex_row()
                               .items_center()
                               .text_size(kHeadingTextSize)
                               .font_weight(kHeadingWeight)
                               .text_color(neutral(kMutedText))
                               .child(gui::text(heading->text)));
  }
  // The variant has just two alternatives and the heading has returned above, so this get cannot
  // throw for a row that holds a value.
  const auto& choices = std::get<Row::Choices>(line.line).choices;
  const float icon_size = tab == Tab::Emoji ? EMOJI_CELL_ICON : ICON_CELL_ICON;
  auto cells = gui::div().w_full().h(LINE_HEIGHT).flex_row().items_center();
  for (std::size_t j = 0; j < choices.size(); ++j) {
    const Choice& choice = choices[j];
    auto cell = gui::div()
                    .id(gui::ElementId("icon-choice", index * columns + j))
                    .flex_1()
                    .h(CELL_HEIGHT)
                    .rounded(CELL_RADIUS)
                    .cursor_pointer()
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .overflow_hidden();
    // The comparison is by stored value, so a value that appears in several lines is marked in
    // each of them. With no current icon, nothing is marked.
    if (current && *current == choice.value) cell.bg(neutral(kCurrentCell));
    const gui::Hsla hovered = neutral(kHoveredCell);
    cells.child(gui::AnyElement(
        std::move(cell)
            .hover([hovered](gui::StyleBuilder b) { return std::move(b).bg(hovered); })
            .on_hover([self = self_, label = choice.label](bool entered, gui::Window&, gui::App& app) {
              self.update(app, [&](IconPicker& picker, Cx& cx) {
                // Leaving clears the label only if it is still this cell's own. When the pointer
                // moves from A to B and B's entry is reported first, the label is already B's, and
                // A's late exit must not wipe it.
                if (entered)
                  picker.hover_label = label;
                else if (picker.hover_label == label)
                  picker.hover_label.clear();
                cx.notify();
              });
            })
            .on_click(
                [self = self_, value = choice.value](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                  self.update(app, [&](IconPicker& picker, Cx& cx) { picker.choose(value, cx); });
                })
            .child(render_icon(choice.value, icon_size))));
  }
  // Empty cells keep the width of the cells of a short last line.
  for (std::size_t j = choices.size(); j < columns; ++j) cells.child(gui::div().flex_1().h(CELL_HEIGHT));
  return gui::AnyElement(std::move(cells));
}

gui::AnyElement IconPicker::render_category_bar(gui::Window& window, Cx& cx) {
  auto bar = gui::div()
                 .id("picker-categories")
                 .w_full()
                 .h(kCategoryBarHeight)
                 .flex_shrink_0()
                 .flex_row()
                 .items_center()
                 .gap(kCategoryGap)
                 .border_top(1)
                 .border_color(neutral(kBorder));
  // This button stands for the empty category: it looks selected when none is set, and clicking it
  // is the way within this bar to clear one.
  bar.child(Button::icon("picker-all", kAllIcon)
                .size(ButtonSize::IconSm)
                .variant(category ? ButtonVariant::Ghost : ButtonVariant::Secondary)
                .on_click(picker_click(self_,
                                       [](IconPicker& self, gui::Window&, Cx& lcx) {
                                         self.category.reset();
                                         self.rebuild(lcx);
                                         lcx.notify();
                                       }))
                .render(window, cx.app()));
  for (std::size_t c = 0; c < CATEGORY_COUNT; ++c) {
    // The catalogue holds bare icon names, and the asset path is put together here. A name such as
    // "x" becomes "iconoir/regular/x.svg", so each name must exist in the regular set.
    std::string icon = "iconoir/regular/";
    icon += CATEGORIES[c].icon;
    icon += ".svg";
    // An empty optional equals no index, so with no category set none of these buttons looks
    // selected and only the one for all does.
    bar.child(Button::icon(gui::ElementId("picker-category", c), std::move(icon))
                  .size(ButtonSize::IconSm)
                  .variant(category == c ? ButtonVariant::Secondary : ButtonVariant::Ghost)
                  .on_click(picker_click(self_,
                                         [c](IconPicker& self, gui::Window&, Cx& lcx) {
                                           // Clicking the selected category again sets the same
                                           // index; it does not toggle it off.
                                           self.category = c;
                                           self.rebuild(lcx);
                                           lcx.notify();
                                         }))
                  .render(window, cx.app()));
  }
  return gui::AnyElement(std::move(bar));
}

// Takes the grid height and adds a fixed amount, since this tab lacks the rows that surround the
// grid elsewhere. A grid height of 280 gives a box of 320.
gui::AnyElement IconPicker::render_upload(float height, gui::Window& window, Cx& cx) {
  auto box = gui::div()
                 .id("picker-upload-tab")
                 .w_full()
                 .h(height + kUploadExtraHeight)
                 .flex_shrink_0()
                 .flex_col()
                 .items_center()
                 .justify_center()
                 .gap(kUploadGap);
  // Only an image value gets a preview; an emoji or an Iconoir icon leaves the box with just the
  // button and the note. render_icon checks the file first, so one that has since vanished shows
  // the placeholder.
  if (current && current->starts_with(store::kIconImagePrefix))
    box.child(render_icon(*current, UPLOAD_PREVIEW));
  // The click only emits an event and changes nothing in the picker; current stays as it is until
  // the owner acts on it.
  box.child(Button::new_("picker-upload", "Escolher imagem")
                .size(ButtonSize::Sm)
                .on_click(picker_click(self_, [](IconPicker&, gui::Window&,
                                                 Cx& lcx) { lcx.emit(PickerEvent{PickerEvent::Upload{}}); }))
                .render(window, cx.app()));
  box.child(
      gui::div().text_size(kUploadNoteSize).text_color(neutral(kMutedText)).child(gui::text(kUploadNote)));
  return gui::AnyElement(std::move(box));
}

}  // namespace icon_picker
