// The main view's element tree for now: the banner, the title field and the page in one scrolling
// column, inside the root element that holds the window's actions and focus.

#include "gui/div.h"
#include "gui/text.h"
#include "input/input.h"
#include "kit/theme.h"
#include "src/app_theme.h"
#include "src/ui.h"
#include "tarvic-ui/src/button.h"

namespace ui {

namespace {

constexpr float BANNER_PADDING = 12;
constexpr float BANNER_GAP = 8;
constexpr float BANNER_TEXT_SIZE = 14;
constexpr std::uint32_t BANNER_BACKGROUND = 0x482A27;
constexpr std::string_view RETRY_LABEL = "Tentar salvar";
constexpr std::string_view KEEP_COPY_LABEL = "Preservar como nova nota";

}  // namespace

float Panel::interaction(const std::string& key, bool active) {
  (void)key, (void)active;
  return 0;
}

gui::AnyElement Panel::render(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const auto& theme = kit::theme(app);

  auto root =
      gui::div()
          .id("velmora")
          .key_context(KEY_CONTEXT)
          .track_focus(focus_handle)
          .size_full()
          .flex_col()
          .bg(theme.color("background"))
          .text_color(theme.color("foreground"))
          .on_action<NewNote>(
              cx.listener([](Panel& self, const NewNote&, gui::Window& w, Cx& c) { self.new_note(w, c); }))
          .on_action<QuitApp>(cx.listener([](Panel& self, const QuitApp&, gui::Window&, Cx& c) {
            if (!self.save(c)) return;
            // Quitting runs the quit hooks, which update this panel: after this update.
            gui::App& a = c.app();
            a.executor().post([&a] { a.quit(); });
          }))
          .on_action<ReadMode>(
              cx.listener([](Panel& self, const ReadMode&, gui::Window& w, Cx& c) { self.read_mode(w, c); }))
          .on_action<HidePanel>(cx.listener(
              [](Panel& self, const HidePanel&, gui::Window& w, Cx& c) { self.visibility(false, w, c); }))
          .on_action<ToggleSidebar>(cx.listener(
              [](Panel& self, const ToggleSidebar&, gui::Window&, Cx& c) { self.toggle_sidebar(c); }));

  if (error) {
    // The builder calls change the element in place.
    std::move(root).child(
        gui::div()
            .id("save-banner")
            .flex_col()
            .flex_none()
            .gap(BANNER_GAP)
            .padding(BANNER_PADDING)
            .bg(app_theme::neutral(BANNER_BACKGROUND))
            .text_size(BANNER_TEXT_SIZE)
            .child(gui::text(*error))
            .child(
                gui::div()
                    .flex_row()
                    .gap(BANNER_GAP)
                    .child(tarvic_ui::button::Button::new_("retry-save", std::string(RETRY_LABEL))
                               .size(tarvic_ui::button::ButtonSize::Sm)
                               .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&,
                                                        Cx& c) { self.retry_save(c); })))
                    .child(tarvic_ui::button::Button::new_("keep-copy", std::string(KEEP_COPY_LABEL))
                               .size(tarvic_ui::button::ButtonSize::Sm)
                               .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w,
                                                        Cx& c) { self.keep_copy(w, c); })))));
  }

  // Until the full layout lands: the tree on the left, the page area beside it.
  const bool moving = step_tree_motion();
  const bool popup_moving = step_page_popup();
  auto body = gui::div().flex_1().min_h(0).flex_row();
  if (sidebar)
    std::move(body).child(
        gui::div().w(sidebar_width).h_full().flex_none().flex_col().child(render_tree(window, cx)));
  std::move(body).child(gui::div().flex_1().min_w(0).h_full().flex_col().child(render_page_area(window, cx)));
  if (moving || popup_moving) window.request_animation_frame();
  return std::move(root).child(std::move(body));
}

}  // namespace ui
