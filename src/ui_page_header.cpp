// The page header: cover, page icon, the two page actions and the page popups (icon picker and
// cover gallery), with the file flows that import an icon or a cover.

#include "gui/div.h"
#include "src/ui.h"

namespace ui {

gui::Background cover_background(const covers::CoverPreset& preset) {
  (void)preset;
  return gui::Background{};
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
