// The page header: cover, page icon, the two page actions and the page popups (icon picker and
// cover gallery), with the file flows that import an icon or a cover.

#include "gui/div.h"
#include "input/input.h"
#include "src/ui.h"

namespace ui {

namespace {

constexpr float COLUMN_PADDING = 24;

}  // namespace

gui::Background cover_background(const covers::CoverPreset& preset) {
  (void)preset;
  return gui::Background{};
}

bool Panel::step_page_popup() {
  return false;
}

gui::AnyElement Panel::render_page_area(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  auto column = gui::div()
                    .id("document-scroll")
                    .flex_1()
                    .min_h(0)
                    .overflow_y_scroll()
                    .track_scroll(document_scroll)
                    .flex_col()
                    .padding(COLUMN_PADDING);
  if (note) {
    std::move(column)
        .child(gui::div()
                   .id("page-title")
                   .w_full()
                   .text_size(font_size * 1.5f)
                   .child(input::input::Input::new_(title_input).appearance(false)))
        .child(gui::AnyElement(editor));
  }
  return gui::AnyElement(gui::div().id("panel-body").flex_1().min_h(0).flex_col().child(std::move(column)));
}

gui::AnyElement Panel::render_cover(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

gui::AnyElement Panel::render_page_icon(bool with_cover, gui::Window& window, Cx& cx) {
  (void)with_cover, (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

gui::AnyElement Panel::render_page_actions(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

gui::AnyElement Panel::render_page_popup(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

void Panel::open_icon_picker(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::dismiss_page_popup(Cx& cx) {
  (void)cx;
}

void Panel::choose_icon(Cx& cx) {
  (void)cx;
}

void Panel::choose_cover(Cx& cx) {
  (void)cx;
}

void Panel::set_page_icon(std::optional<std::string> value, Cx& cx) {
  (void)value, (void)cx;
}

void Panel::set_page_cover(std::optional<std::string> value, Cx& cx) {
  (void)value, (void)cx;
}

void Panel::remember_icon(const std::optional<std::string>& value, Cx& cx) {
  (void)value, (void)cx;
}

}  // namespace ui
