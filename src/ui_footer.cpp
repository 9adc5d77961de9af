// The footer's appearance controls, the slider popovers, the save banner's buttons and the window
// actions' effects.

#include "gui/div.h"
#include "src/ui.h"

namespace ui {

namespace {

constexpr std::string_view COPY_SUFFIX = " (cópia)";

}  // namespace

gui::Entity<tarvic_ui::popover::Popover> slider_popover(gui::Entity<tarvic_ui::slider::Slider> slider,
                                                        std::string label, std::string icon,
                                                        gui::Context<Panel>& cx) {
  (void)slider, (void)label, (void)icon;
  return cx.new_entity<tarvic_ui::popover::Popover>(
      [](gui::Context<tarvic_ui::popover::Popover>& c) { return tarvic_ui::popover::Popover::new_(c); });
}

void Panel::toggle_sidebar(Cx& cx) {
  sidebar = !sidebar;
  write_setting("sidebar", sidebar ? "true" : "false", cx);
  cx.notify();
}

void Panel::retry_save(Cx& cx) {
  error.reset();
  save_failed = false;
  (void)save(cx);
  cx.notify();
}

void Panel::keep_copy(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const std::string title = title_input.read(app).value() + std::string(COPY_SUFFIX);
  auto created = store.create(title, editor.read(app).value());
  if (!created) {
    show_error(created.error().message);
    cx.notify();
    return;
  }
  (void)store.select(created->id);
  refresh_tree(cx);
  load(std::move(*created), window, cx);
}

void Panel::toggle_theme(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::toggle_pin(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
}

void Panel::step_font_size(float delta, Cx& cx) {
  (void)delta, (void)cx;
}

void Panel::choose_content_font(std::size_t index, Cx& cx) {
  (void)index, (void)cx;
}

void Panel::opacity_changed(const tarvic_ui::slider::SliderEvent& event, Cx& cx) {
  (void)event, (void)cx;
}

void Panel::width_changed(const tarvic_ui::slider::SliderEvent& event, Cx& cx) {
  (void)event, (void)cx;
}

void Panel::slider_popover_opened(bool opacity, Cx& cx) {
  (void)opacity, (void)cx;
}

void Panel::font_menu_opened(Cx& cx) {
  (void)cx;
}

gui::AnyElement Panel::render_footer(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

gui::AnyElement Panel::render_banner(gui::Window& window, Cx& cx) {
  (void)window, (void)cx;
  return gui::AnyElement(gui::div());
}

}  // namespace ui
