// The footer's appearance controls, the slider popovers, the save banner's buttons and the window
// actions' effects.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "gui/div.h"
#include "gui/text.h"
#include "src/app_theme.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tarvic-ui/src/button.h"

namespace ui {

namespace {

// Marks the page that `keep_copy` creates: "Ideias" becomes "Ideias (cópia)".
constexpr std::string_view COPY_SUFFIX = " (cópia)";

constexpr float POPOVER_WIDTH = 224;
constexpr float POPOVER_PADDING = 12;
constexpr float POPOVER_GAP = 8;
constexpr float POPOVER_LABEL_SIZE = 12;
constexpr std::uint32_t POPOVER_LABEL_COLOUR = 0xA3A3A3;

constexpr float FOOTER_HEIGHT = 36;
constexpr float FOOTER_PADDING_X = 12;
constexpr float FOOTER_GAP = 8;
constexpr std::uint32_t FOOTER_BORDER = 0x303030;
constexpr float FONT_SIZE_STEP = 2;

// Named after the theme in force, not the picture: the light theme shows the moon, the dark one
// the sun, so the button pictures the theme a click leads to.
constexpr std::string_view LIGHT_THEME_ICON = "iconoir/regular/half-moon.svg";
constexpr std::string_view DARK_THEME_ICON = "iconoir/regular/sun-light.svg";
constexpr std::string_view PINNED_ICON = "iconoir/solid/pin.svg";
constexpr std::string_view UNPINNED_ICON = "iconoir/regular/pin-slash.svg";
constexpr std::string_view QUIT_ICON = "iconoir/regular/log-out.svg";
// The escape is the true minus sign, not a hyphen.
constexpr std::string_view SMALLER_LABEL = "A\u2212";
constexpr std::string_view LARGER_LABEL = "A+";

constexpr float BANNER_PADDING = 12;
constexpr float BANNER_GAP = 8;
constexpr float BANNER_TEXT_SIZE = 14;
constexpr std::uint32_t BANNER_BACKGROUND = 0x482A27;
constexpr std::string_view RETRY_LABEL = "Tentar salvar";
constexpr std::string_view KEEP_COPY_LABEL = "Preservar como nova nota";

using tarvic_ui::button::Button;
using tarvic_ui::button::ButtonSize;
using tarvic_ui::button::ButtonVariant;

// Fills the popover's trigger while its popover is open, so the footer shows which button the
// panel above belongs to.
ButtonVariant open_variant(bool open) {
  return open ? ButtonVariant::Secondary : ButtonVariant::Ghost;
}

}  // namespace

// Splits the scientific form into sign, digits and exponent, then places the decimal point by
// hand. The value must be finite, since the split relies on the 'e' that only finite numbers have.
std::string Panel::setting_number(float value) {
  // The shortest digits that read back as the float, written out without an exponent.
  std::array<char, 64> buffer{};
  // Without a precision argument, `to_chars` gives the shortest text that reads back as the same
  // float, and it ignores the locale: 87.5 becomes "8.75e+01".
  const auto [end, failed] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  if (failed != std::errc()) return std::to_string(value);
  const std::string_view text(buffer.data(), end);
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // `from_chars` accepts a minus but not a plus, so a plus is stepped over: "+01" is read from
  // "01" as 1, while "-02" is read whole.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  std::string sign;
  // The sign is set aside so that the length of `digits` counts digits alone; the cases below
  // depend on that count.
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  // The digits stand for d.ddd × 10^exponent: the point goes after exponent + 1 of them.
  const int point = exponent + 1;
  std::string out = sign;
  if (point <= 0) {
    // Values below 1: 0.05 is "5e-02", so the point is at -1, and one zero goes between "0." and
    // "5".
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // Whole numbers: 100 is "1e+02", digit "1" with the point at 3, so two zeros are added. 94 has
    // both its digits already and gets none; zero is "0e+00" and comes out as "0".
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // The point falls inside the digits: for 87.5 they are "875" with the point at 2, giving "87"
    // and "5".
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// The slider stays an entity of its own, shared with the caller; the popover only shows it and
// reads its value. `label` serves both as the visible text and as the trigger button's element id.
gui::Entity<tarvic_ui::popover::Popover> slider_popover(gui::Entity<tarvic_ui::slider::Slider> slider,
                                                        std::string label, std::string icon,
                                                        gui::Context<Panel>& cx) {
  using tarvic_ui::popover::Popover;
  return cx.new_entity<Popover>([&](gui::Context<Popover>& c) {
    // The percentage follows the thumb: every slider event redraws the popover. The content
    // builder holds the subscription, so it lasts exactly as long as the popover.
    auto follow = std::make_shared<gui::Subscription>(c.subscribe<tarvic_ui::slider::SliderEvent>(
        slider, [](Popover&, auto, const tarvic_ui::slider::SliderEvent&, gui::Context<Popover>& pc) {
          pc.notify();
        }));
    return Popover::new_(c)
        .motion(true)
        .side(tarvic_ui::menu::Side::Top)
        .align(tarvic_ui::menu::Align::Start)
        .width(POPOVER_WIDTH)
        .padding(POPOVER_PADDING)
        .trigger([label, icon](bool open, gui::Window&, gui::App&) {
          return gui::AnyElement(
              Button::icon(gui::ElementId(label), icon).size(ButtonSize::IconSm).variant(open_variant(open)));
        })
        .content([slider, label, follow](gui::Window&, gui::App& app) {
          // Read each time the content is built, not captured once; otherwise the redraw on a
          // slider event would repeat the old number.
          const float value = slider.read(app).value();
          // Rounded for display only, halves away from zero: 87.5 shows as "88%", while the
          // setting keeps "87.5". The lower limit keeps a negative value from showing.
          const long percent = std::max(0L, std::lround(value));
          std::vector<gui::AnyElement> content;
          content.emplace_back(gui::div()
                                   .w_full()
                                   .flex_col()
                                   .gap(POPOVER_GAP)
                                   .child(gui::div()
                                              .id("slider-label")
                                              .flex_row()
                                              .justify_between()
                                              .text_size(POPOVER_LABEL_SIZE)
                                              .text_color(app_theme::neutral(POPOVER_LABEL_COLOUR))
                                              .child(gui::text(label))
                                              .child(gui::text(std::to_string(percent) + "%")))
                                   .child(gui::AnyElement(slider)));
          return content;
        });
  });
}

// The field flips before the write, so a failed write reports itself in the banner but does not
// undo the toggle here.
void Panel::toggle_sidebar(Cx& cx) {
  sidebar = !sidebar;
  write_setting("sidebar", sidebar ? "true" : "false", cx);
  cx.notify();
}

// A failed save keeps the application running with the edits still in the inputs and the reason in
// the banner.
void Panel::quit(Cx& cx) {
  if (!save(cx)) return;
  // Quitting runs the quit hooks, which update this panel: after this update.
  gui::App& app = cx.app();
  // The posted task captures only the application, not the panel or `cx`, because it runs after
  // this call has returned.
  app.executor().post([&app] { app.quit(); });
}

// The flag must be cleared before saving. If the failed edit has since been undone, nothing is
// dirty and `save` would answer with the old flag; cleared, the banner simply goes away. A new
// failure raises it again.
void Panel::retry_save(Cx& cx) {
  error.reset();
  save_failed = false;
  (void)save(cx);
  cx.notify();
}

// Takes the text from the inputs, not from `note`, and stores it as a new page. The original keeps
// its last stored version, and the panel moves to the copy.
void Panel::keep_copy(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const std::string title = title_input.read(app).value() + std::string(COPY_SUFFIX);
  auto created = store.create(title, editor.read(app).value());
  // Returning before `load` keeps the edits in the inputs, so the button can be pressed again.
  if (!created) {
    show_error(created.error().message);
    cx.notify();
    return;
  }
  (void)store.select(created->id);
  // `load` reveals the new page by its id, so the tree is refreshed first to contain it.
  refresh_tree(cx);
  load(std::move(*created), window, cx);
}

// The theme is applied before the editor and the popovers are told to redraw, so that they pick up
// the new colours. The same theme calls appear in `apply_preferences`, for a change made outside
// the window.
void Panel::toggle_theme(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  light = !light;
  app_theme::apply(light, app);
  editor.update(app, [](block_editor::BlockEditor& e, auto& c) { e.refresh_theme(c); });
  macos::appearance(window, light);
  write_setting("theme", light ? "light" : "dark", cx);
  // The popovers draw their own colours.
  opacity_popover.update(app, [](auto&, auto& c) { c.notify(); });
  width_popover.update(app, [](auto&, auto& c) { c.notify(); });
  cx.notify();
}

// The native window follows the field at once; the setting only carries the choice over to other
// readers and the next start.
void Panel::toggle_pin(gui::Window& window, Cx& cx) {
  pinned = !pinned;
  macos::set_pinned(window, pinned);
  write_setting("always_on_top", pinned ? "true" : "false", cx);
  cx.notify();
}

void Panel::step_font_size(float delta, Cx& cx) {
  // Only the limit in the direction of the step is checked: 39 plus 2 stops at 40, and 15 minus 2
  // stops at 14.
  font_size =
      delta < 0 ? std::max(font_size + delta, MIN_FONT_SIZE) : std::min(font_size + delta, MAX_FONT_SIZE);
  // A failed write of the size is not shown: the banner stays as it was.
  std::optional<std::string> kept_error = error;
  const bool kept_save_failed = save_failed;
  write_setting("font_size", setting_number(font_size), cx);
  // Text and flag go back together. `save_failed` holds back autosave and page switches, so it has
  // to keep matching the message on screen.
  error = std::move(kept_error);
  save_failed = kept_save_failed;
  cx.notify();
}

void Panel::choose_content_font(std::size_t index, Cx& cx) {
  // The index comes from outside and is used to subscript `CONTENT_FONTS`; one past the end is
  // ignored and nothing is written.
  if (index >= CONTENT_FONTS.size()) return;
  font_index = index;
  write_setting("content_font", std::string(CONTENT_FONTS[index].key), cx);
  cx.notify();
}

// Moves only change the window's look, while the commit alone writes the setting. A drag therefore
// does not write to the database at each step.
void Panel::opacity_changed(const tarvic_ui::slider::SliderEvent& event, Cx& cx) {
  if (event.values.empty()) return;
  const float value = event.values.front();
  if (event.kind == tarvic_ui::slider::SliderEvent::Kind::Commit) {
    // The setting holds the percentage, whereas the native window takes a fraction: 94 is stored
    // as "94" and applied as 0.94.
    write_setting("opacity", setting_number(value), cx);
    return;
  }
  // A burst of moves within one frame reaches the native window once, with the last value.
  pending_opacity = value / 100;
  if (opacity_frame_scheduled) return;
  // Moves to 80, 75 and 70 before the next frame schedule one callback, which finds 0.7. The
  // callback clears this flag first, so a later move can schedule again.
  opacity_frame_scheduled = true;
  with_window(cx, [&](gui::Window& w) {
    // The callback outlives this call, so it holds the panel weakly and does not keep it alive.
    w.on_next_frame([weak = cx.weak_entity()](gui::Window& frame_window, gui::App& app) {
      weak.update(app, [&](Panel& self, Cx& c) {
        self.opacity_frame_scheduled = false;
        // Takes the value and empties the field in one step. It is already empty when
        // `apply_preferences` set another opacity in the meantime, and then the window is left
        // alone.
        const std::optional<float> alpha = std::exchange(self.pending_opacity, std::nullopt);
        if (!alpha) return;
        macos::opacity(frame_window, *alpha);
        c.notify();
      });
    });
  });
}

// Same split as for opacity, but nothing native has to follow: a move only asks for a redraw, and
// the value stays in the slider until the commit stores it.
void Panel::width_changed(const tarvic_ui::slider::SliderEvent& event, Cx& cx) {
  if (event.values.empty()) return;
  if (event.kind == tarvic_ui::slider::SliderEvent::Kind::Commit)
    write_setting("content_width", setting_number(event.values.front()), cx);
  else
    cx.notify();
}

// Keeps one popup open at a time: whichever slider popover opens closes the page popup, the other
// popover and the font menu.
void Panel::slider_popover_opened(bool opacity, Cx& cx) {
  gui::App& app = cx.app();
  dismiss_page_popup(cx);
  // `opacity` names the popover that has just opened, so the one to dismiss is the opposite.
  const auto& other = opacity ? width_popover : opacity_popover;
  other.update(app, [](tarvic_ui::popover::Popover& p, auto& c) { p.dismiss(c); });
  font_menu.update(app, [](tarvic_ui::menu::Menu& m, auto& c) { m.dismiss(c); });
}

// The font menu's side of the same rule: both slider popovers and the page popup give way to it.
void Panel::font_menu_opened(Cx& cx) {
  gui::App& app = cx.app();
  dismiss_page_popup(cx);
  opacity_popover.update(app, [](tarvic_ui::popover::Popover& p, auto& c) { p.close(c); });
  width_popover.update(app, [](tarvic_ui::popover::Popover& p, auto& c) { p.close(c); });
}

gui::AnyElement Panel::render_footer(gui::Window& window, Cx& cx) {
  (void)window;
  // The row is rebuilt from `light` and `pinned` at each render, so the toggles only change those
  // fields and notify. The empty `flex_1` element takes up the spare width and pushes the size,
  // pin and quit buttons to the right end.
  auto row = gui::div()
                 .id("footer-controls")
                 .overflow_x_scroll()
                 .h(FOOTER_HEIGHT)
                 .flex_none()
                 .padding_x(FOOTER_PADDING_X)
                 .flex_row()
                 .items_center()
                 .gap(FOOTER_GAP)
                 .border_top(1)
                 .border_color(app_theme::neutral(FOOTER_BORDER))
                 // The popovers' own roots may shrink; in a narrow window the row scrolls instead.
                 .child(gui::div().flex_none().child(gui::AnyElement(opacity_popover)))
                 .child(gui::div().flex_none().child(gui::AnyElement(width_popover)))
                 .child(gui::div().relative().flex_none().child(gui::AnyElement(font_menu)))
                 .child(gui::div().relative().flex_none().child(
                     Button::icon("toggle-theme", std::string(light ? LIGHT_THEME_ICON : DARK_THEME_ICON))
                         .size(ButtonSize::IconSm)
                         .variant(ButtonVariant::Ghost)
                         .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w,
                                                  Cx& c) { self.toggle_theme(w, c); }))))
                 .child(gui::div().flex_1())
                 .child(Button::new_("smaller", std::string(SMALLER_LABEL))
                            .size(ButtonSize::Sm)
                            .variant(ButtonVariant::Ghost)
                            .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&,
                                                     Cx& c) { self.step_font_size(-FONT_SIZE_STEP, c); })))
                 .child(Button::new_("larger", std::string(LARGER_LABEL))
                            .size(ButtonSize::Sm)
                            .variant(ButtonVariant::Ghost)
                            .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&,
                                                     Cx& c) { self.step_font_size(FONT_SIZE_STEP, c); })))
                 .child(Button::icon("pin", std::string(pinned ? PINNED_ICON : UNPINNED_ICON))
                            .size(ButtonSize::IconSm)
                            .variant(pinned ? ButtonVariant::Secondary : ButtonVariant::Ghost)
                            .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w,
                                                     Cx& c) { self.toggle_pin(w, c); })))
                 .child(Button::icon("quit", std::string(QUIT_ICON))
                            .size(ButtonSize::IconSm)
                            .variant(ButtonVariant::Ghost)
                            .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&,
                                                     Cx& c) { self.quit(c); })));
  return gui::AnyElement(std::move(row));
}

gui::AnyElement Panel::render_banner(gui::Window& window, Cx& cx) {
  (void)window;
  // Both buttons appear whatever the message is about. When it is not a failed save and nothing is
  // dirty, the retry button just closes the banner.
  return gui::AnyElement(
      gui::div()
          .id("save-banner")
          .flex_col()
          .flex_none()
          .gap(BANNER_GAP)
          .padding(BANNER_PADDING)
          .bg(app_theme::neutral(BANNER_BACKGROUND))
          .text_size(BANNER_TEXT_SIZE)
          .child(gui::text(error.value_or(std::string())))
          .child(gui::div()
                     .flex_row()
                     .gap(BANNER_GAP)
                     .child(Button::new_("retry-save", std::string(RETRY_LABEL))
                                .size(ButtonSize::Sm)
                                .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&,
                                                         Cx& c) { self.retry_save(c); })))
                     .child(Button::new_("keep-copy", std::string(KEEP_COPY_LABEL))
                                .size(ButtonSize::Sm)
                                .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w,
                                                         Cx& c) { self.keep_copy(w, c); })))));
}

}  // namespace ui
