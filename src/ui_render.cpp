// The main view's element tree: the window frame around the sidebar (header, page tree, agent
// indicator) and the main column (page area and footer), the banner above them, the window-drag
// areas, the button that brings a hidden sidebar back and the delete confirmation over everything;
// and the steps every frame runs before the tree is built.

#include <algorithm>
#include <string>

#include "gui/div.h"
#include "gui/media.h"
#include "gui/text.h"
#include "src/app_theme.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/resizable.h"

namespace ui {

namespace {

// Turns the panel's state into one element tree per render() call and wires the tree's events back
// to panel methods. Each call first advances the tweens and hands the editor its spacing and font,
// then adds children to a single root in layering order: banner, body, drag strip, button,
// confirmation. The body takes one of three forms, picked from the sidebar's target state and
// whether its tween still moves. Handlers that write panel fields directly call notify(), so that
// the next render() shows the change. Last, another frame is requested if some motion is still
// running.
constexpr std::uint64_t SIDEBAR_SLIDE_MS = 220;
// Used in both directions: interaction() passes the same duration when a control becomes active
// and when it stops being so.
constexpr std::uint64_t INTERACTION_FADE_MS = 120;

// The editor leaves room below the last block for half the page, less the footer.
constexpr float FOOTER_HEIGHT = 36;
constexpr float END_SPACE_SHARE = 0.5f;

constexpr float WINDOW_RADIUS = 12;
constexpr std::uint32_t WINDOW_BACKGROUND = 0x161616;
constexpr std::uint32_t WINDOW_BORDER = 0x414141;
constexpr std::uint32_t TEXT_COLOUR = 0xEEEEEE;
constexpr std::uint32_t MUTED_COLOUR = 0xA3A3A3;
constexpr std::uint32_t SIDEBAR_BACKGROUND = 0x1B1B1B;
constexpr std::uint32_t ICON_HOVER = 0x414141;
constexpr std::string_view INTERFACE_FAMILY = "QX Legible Next";

// Height of the strip along the window's top edge that drags the window. With the sidebar showing
// it must stay at 4: the sidebar toggle starts at SIDEBAR_PADDING + SIDEBAR_TOGGLE_TOP = 12 - 8 =
// 4 from the column's top, and the strip lies over the body, so with no banner a taller one would
// cover part of the button.
constexpr float DRAG_EDGE_WITH_SIDEBAR = 4;
// Taller, because the drag row and the draggable app name inside the sidebar are not there to
// grab. It still ends well above the button at SHOW_SIDEBAR_TOP.
constexpr float DRAG_EDGE_WITHOUT_SIDEBAR = 10;
constexpr float SHOW_SIDEBAR_TOP = 38;
constexpr float SHOW_SIDEBAR_LEFT = 12;
constexpr std::string_view SIDEBAR_ICON = "iconoir/regular/sidebar-collapse.svg";
constexpr std::string_view NEW_GROUP_ICON = "iconoir/regular/folder-plus.svg";
constexpr std::string_view NEW_NOTE_ICON = "iconoir/regular/plus.svg";

constexpr float SIDEBAR_GAP = 12;
constexpr float SIDEBAR_PADDING = 12;
constexpr float SIDEBAR_DRAG_ROW_HEIGHT = 24;
// Negative, so the 20 px toggle rises out of its 24 px row into the column's padding: it spans -8
// to 12 measured from the row's top.
constexpr float SIDEBAR_TOGGLE_TOP = -8;
constexpr float ICON_BOX = 20;
constexpr float ICON_BOX_RADIUS = 4;
constexpr float ICON_SIZE = 16;
constexpr float HEADING_HEIGHT = 30;
constexpr float HEADING_PADDING_X = 8;
constexpr float HEADING_RADIUS = 6;
constexpr float HEADING_GAP = 4;
constexpr float HEADING_TEXT_SIZE = 16;
constexpr float BOLD = 700;
constexpr std::string_view APP_NAME = "VelMora";

constexpr float AGENT_GAP = 8;
constexpr float AGENT_TEXT_SIZE = 12;
constexpr float AGENT_DOT = 6;
constexpr std::uint32_t AGENT_DOT_IDLE = 0x666666;
constexpr std::uint32_t AGENT_DOT_CONNECTED = 0xEEEEEE;
constexpr std::string_view AGENT_CONNECTED = "MCP conectado";
constexpr std::string_view AGENT_DISCONNECTED = "MCP desconectado";
constexpr std::string_view AGENT_UNAVAILABLE = "MCP indisponível";

constexpr std::string_view SPLIT_ID = "sidebar-content-split";
// Holds only in the split form of the body. While the sidebar slides or is hidden, the main column
// may shrink further, since its minimum width there is 0.
constexpr float MAIN_MIN_WIDTH = 240;

// 136 / 255, about 0.53, so the view stays visible, dimmed, behind the confirmation.
constexpr float VEIL_ALPHA = 0x88 / 255.0f;
constexpr float DIALOG_WIDTH = 380;
constexpr float DIALOG_PADDING = 20;
constexpr float DIALOG_RADIUS = 8;
constexpr float DIALOG_GAP = 12;
constexpr float DIALOG_BUTTON_GAP = 8;
constexpr float DIALOG_TITLE_SIZE = 18;
constexpr float DIALOG_TEXT_SIZE = 14;
constexpr std::uint32_t DIALOG_BACKGROUND = 0x202020;
constexpr std::uint32_t DIALOG_BORDER = 0x414141;
constexpr std::string_view CANNOT_UNDO = "Esta ação não pode ser desfeita.";

// The grey constants above are inputs to app_theme::neutral, so what reaches the screen is its
// result and not necessarily the literal value. Pass new greys through here too; the veil behind
// the confirmation is the exception and uses plain black.
gui::Hsla grey(std::uint32_t dark) {
  return app_theme::neutral(dark);
}

// A press that lets the window manager move the window (a double click zooms instead).
gui::ElementMouseListener<gui::MouseDownEvent> window_drag() {
  return [](const gui::MouseDownEvent& event, gui::Window& window, gui::App& app) {
    macos::start_drag(event, window, app);
  };
}

// The 20 px icon box of the sidebar's header rows.
gui::Div icon_box(std::string id, std::string_view icon) {
  return gui::div()
      .id(std::move(id))
      .size(ICON_BOX)
      .flex_none()
      .flex()
      .items_center()
      .justify_center()
      .rounded(ICON_BOX_RADIUS)
      .cursor_pointer()
      .hover([](gui::StyleBuilder style) { return std::move(style).bg(grey(ICON_HOVER)); })
      .child(
          gui::AnyElement(gui::svg().path(std::string(icon)).size(ICON_SIZE).text_color(grey(MUTED_COLOUR))));
}

// The count includes the note itself: 3 gives "suas 2 subpáginas", while 1 gives only the sentence
// that it cannot be undone. The test for more than 1 also keeps count - 1 from wrapping around on
// an unsigned 0.
std::string delete_description(std::size_t count) {
  if (count > 1)
    return "A nota e suas " + std::to_string(count - 1) + " subpáginas serão excluídas. " +
           std::string(CANNOT_UNDO);
  return std::string(CANNOT_UNDO);
}

}  // namespace

// Gives the fade position for one control, 0 when inactive and 1 when active, creating its tween
// on first use. The key is the control's identity from frame to frame: two controls sharing a key
// would pull one tween towards different targets. Entries stay in the map afterwards, and render()
// scans them to decide whether to draw again.
float Panel::interaction(const std::string& key, bool active) {
  auto found = interactions.find(key);
  if (found == interactions.end()) {
    // A copy of a tween of this panel carries its clock; put at rest on 0.
    tarvic_ui::motion::Tween rest = sidebar_tween;
    // The copy may come from a sidebar that is open or in mid-slide. Clearing the duration and
    // both ends drops that motion, so a control first seen while active fades in from 0 and does
    // not start at the sidebar's position.
    rest.duration = {};
    rest.from = 0;
    rest.to = 0;
    found = interactions.emplace(key, rest).first;
  }
  found->second.set(INTERACTION_FADE_MS, active ? 1.0f : 0.0f);
  return found->second.value();
}

// Builds the whole view from the current state. The order matters: tweens are set before they are
// read, the body is chosen from those readings, and the check for running fades comes after the
// tree is built.
gui::AnyElement Panel::render(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();

  // 1. Per-frame steps.
  sidebar_tween.set(SIDEBAR_SLIDE_MS, sidebar ? 1.0f : 0.0f);
  // Read only after set() has been given this frame's target. Read earlier, the first frame after
  // a toggle would still see the tween at rest, skip the sliding form and perhaps ask for no
  // further frame.
  const float slide = sidebar_tween.value();
  const bool sliding = sidebar_tween.moving();
  // Both steps run here as separate statements and only their results are kept. Called inside the
  // || chain at the end, the later one would be skipped whenever an earlier condition was already
  // true, and its motion would stall.
  const bool rows_moving = step_tree_motion();
  const bool popup_moving = step_page_popup();
  {
    const float viewport_height = window.viewport_size().height;
    // A viewport 800 high gives (800 - 36) * 0.5 = 382. One lower than the footer gives 0, as the
    // max() keeps the space from going negative.
    const float end_space = std::max(viewport_height - FOOTER_HEIGHT, 0.0f) * END_SPACE_SHARE;
    // font_index must be a valid index into CONTENT_FONTS by this point, as it is used directly.
    const std::string family(CONTENT_FONTS[font_index].family);
    const float size = font_size;
    editor.update(app, [&](block_editor::BlockEditor& e, auto& c) {
      e.set_end_space(end_space, c);
      e.set_font_size(size, c);
      e.set_font_family(family, c);
    });
  }

  // 2. The tree.
  auto root =
      gui::div()
          .id("velmora")
          .key_context(KEY_CONTEXT)
          .track_focus(focus_handle)
          .size_full()
          .relative()
          .flex_col()
          .overflow_hidden()
          .rounded(WINDOW_RADIUS)
          .bg(grey(WINDOW_BACKGROUND))
          .font_family(std::string(INTERFACE_FAMILY))
          .text_color(grey(TEXT_COLOUR))
          .border(1)
          .border_color(grey(WINDOW_BORDER))
          .on_action<NewNote>(
              cx.listener([](Panel& self, const NewNote&, gui::Window& w, Cx& c) { self.new_note(w, c); }))
          .on_action<QuitApp>(
              cx.listener([](Panel& self, const QuitApp&, gui::Window&, Cx& c) { self.quit(c); }))
          .on_action<ReadMode>(
              cx.listener([](Panel& self, const ReadMode&, gui::Window& w, Cx& c) { self.read_mode(w, c); }))
          .on_action<HidePanel>(cx.listener([](Panel& self, const HidePanel&, gui::Window& w, Cx& c) {
            // The order of the three cases is the rule: confirmation, then editor menus, then the
            // window. Each of the first two returns, so one press undoes one layer only.
            if (self.pending_delete) {
              // Escape answers the confirmation first; the window stays.
              self.pending_delete.reset();
              // The dialog tracks delete_focus and will be missing from the next tree, so keyboard
              // focus is handed to the page tree.
              self.tree_focus.focus(w);
              c.notify();
              return;
            }
            // Escape in one of the editor's menus closes that menu; the window stays.
            if (self.editor.update(c.app(),
                                   [](block_editor::BlockEditor& e, auto& ec) { return e.close_menus(ec); }))
              return;
            self.visibility(false, w, c);
          }))
          .on_action<ToggleSidebar>(cx.listener(
              [](Panel& self, const ToggleSidebar&, gui::Window&, Cx& c) { self.toggle_sidebar(c); }));

  // Here and below, std::move(root).child(...) stands as a statement with its result dropped, so
  // the code relies on child() adding to root in place. The call order is the child order: the
  // banner comes first and so sits above the body in the flex column.
  if (error) std::move(root).child(render_banner(window, cx));

  // The main column and the sidebar column.
  auto main_column = gui::div()
                         .size_full()
                         .min_w(0)
                         .min_h(0)
                         .flex_col()
                         .child(render_page_area(window, cx))
                         .child(render_footer(window, cx));

  // The sidebar column is built only while it shows.
  auto sidebar_column = [&]() {
    // occlude() keeps a press on the toggle from also reaching the drag layer that lies behind it
    // in the same row.
    auto sidebar_toggle = icon_box("sidebar", SIDEBAR_ICON)
                              .absolute()
                              .right(0)
                              .top(SIDEBAR_TOGGLE_TOP)
                              .occlude()
                              .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&,
                                                       Cx& c) { self.toggle_sidebar(c); }));
    // The drag listener sits on an absolute layer that is a sibling of the toggle, not on the row
    // itself, so the button is not nested inside a draggable element.
    auto drag_row = gui::div()
                        .id("sidebar-window-drag")
                        .relative()
                        .w_full()
                        .h(SIDEBAR_DRAG_ROW_HEIGHT)
                        .flex_none()
                        .child(gui::div()
                                   .absolute()
                                   .inset(0)
                                   .cursor(gui::CursorStyle::OpenHand)
                                   .on_mouse_down(gui::MouseButton::Left, window_drag()))
                        .child(std::move(sidebar_toggle));

    // The app name takes the width the two buttons leave, and it alone carries the drag and drop
    // handlers. Presses on the buttons are therefore clicks and do not move the window.
    auto heading =
        gui::div()
            .id("sidebar-heading")
            .h(HEADING_HEIGHT)
            .flex_none()
            .padding_x(HEADING_PADDING_X)
            .rounded(HEADING_RADIUS)
            .flex_row()
            .items_center()
            .gap(HEADING_GAP)
            .child(gui::div()
                       .id("sidebar-drag-handle")
                       .flex_1()
                       .min_w(0)
                       .cursor(gui::CursorStyle::OpenHand)
                       .text_size(HEADING_TEXT_SIZE)
                       .text_color(grey(TEXT_COLOUR))
                       .font_weight(BOLD)
                       .on_mouse_down(gui::MouseButton::Left, window_drag())
                       .on_drop<NoteDrag>(
                           cx.listener([](Panel& self, const NoteDrag& drag, gui::Window& w, Cx& c) {
                             // Ends the drop here, so that an enclosing drop target does not move
                             // the same note a second time.
                             c.stop_propagation();
                             // std::nullopt means no target note: dropping on the app name takes
                             // the note out from under any other.
                             self.move_note(drag.id, std::nullopt, w, c);
                           }))
                       .child(gui::text(std::string(APP_NAME))))
            .child(icon_box("new-group", NEW_GROUP_ICON)
                       .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                         self.create_group(w, c);
                       })))
            .child(icon_box("new-note", NEW_NOTE_ICON)
                       .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                         self.new_note(w, c);
                       })));

    // agent has three states but the dot has two: an empty value and false both show the idle
    // colour, and only the text tells them apart.
    const bool connected = agent.value_or(false);
    // The empty case must be tested first, since *agent may be read only when a value is present.
    const std::string_view agent_text = !agent   ? AGENT_UNAVAILABLE
                                        : *agent ? AGENT_CONNECTED
                                                 : AGENT_DISCONNECTED;
    auto agent_indicator = gui::div()
                               .id("agent-indicator")
                               .flex_none()
                               .flex_row()
                               .items_center()
                               .gap(AGENT_GAP)
                               .text_size(AGENT_TEXT_SIZE)
                               .text_color(grey(MUTED_COLOUR))
                               .child(gui::div()
                                          .id("agent-dot")
                                          .size(AGENT_DOT)
                                          .flex_none()
                                          .rounded_full()
                                          .bg(grey(connected ? AGENT_DOT_CONNECTED : AGENT_DOT_IDLE)))
                               .child(gui::text(std::string(agent_text)));

    return gui::AnyElement(gui::div()
                               .id("sidebar-column")
                               .size_full()
                               .min_w(0)
                               .min_h(0)
                               .flex_col()
                               .gap(SIDEBAR_GAP)
                               .padding(SIDEBAR_PADDING)
                               .bg(grey(SIDEBAR_BACKGROUND))
                               .child(std::move(drag_row))
                               .child(gui::AnyElement(note_context_menu))
                               .child(std::move(heading))
                               .child(render_tree(window, cx))
                               .child(std::move(agent_indicator)));
  };

  // 3. The body: sliding, hidden or split.
  if (sliding) {
    // Tested before the sidebar flag, because that flag already holds the target: on hiding it is
    // false while the column is still partly visible. Only the outer box changes width and clips;
    // the inner one keeps the full width, so the contents do not reflow. With a sidebar_width of
    // 240 and slide at 0.25, a 60 px slice of a 240 px column shows.
    std::move(root).child(
        gui::div()
            .id("panel-content")
            .flex_1()
            .min_w(0)
            .min_h(0)
            .flex_row()
            .child(gui::div()
                       .id("sidebar-slide")
                       .w(sidebar_width * slide)
                       .h_full()
                       .flex_none()
                       .overflow_hidden()
                       .child(gui::div().w(sidebar_width).h_full().flex_none().child(sidebar_column())))
            .child(gui::div().flex_1().h_full().min_w(0).child(std::move(main_column))));
  } else if (!sidebar) {
    std::move(root).child(
        gui::div().id("panel-content").flex_1().min_w(0).min_h(0).flex().child(std::move(main_column)));
  } else {
    // The callback holds the panel weakly, so the element tree does not keep it alive.
    auto resized = [weak = cx.weak_entity()](const tarvic_ui::resizable::Sizes& sizes, gui::Window&,
                                             gui::App& a) {
      if (sizes.empty()) return;
      // The sidebar is the first panel of the split, so its width is the first size. Clamping
      // before the assignment keeps both the field and the saved setting within the limits that
      // the split itself is given.
      const float width = std::clamp(sizes.front(), MIN_SIDEBAR_WIDTH, MAX_SIDEBAR_WIDTH);
      weak.update(a, [&](Panel& self, Cx& c) {
        self.sidebar_width = width;
        self.write_setting("sidebar_width", setting_number(width), c);
        c.notify();
      });
    };
    auto split = tarvic_ui::resizable::Resizable::horizontal(std::string(SPLIT_ID))
                     .child(tarvic_ui::resizable::ResizablePanel::new_()
                                .size(sidebar_width)
                                .min_size(MIN_SIDEBAR_WIDTH)
                                .max_size(MAX_SIDEBAR_WIDTH)
                                .child(sidebar_column()))
                     .child(tarvic_ui::resizable::ResizablePanel::new_()
                                .min_size(MAIN_MIN_WIDTH)
                                .child(gui::AnyElement(std::move(main_column))))
                     .on_resize(std::move(resized));
    std::move(root).child(gui::div()
                              .id("panel-content")
                              .flex_1()
                              .min_w(0)
                              .min_h(0)
                              .flex()
                              .child(std::move(split).into_element()));
  }

  // Added after the body so that it lies over the body's top edge. Its height follows the target
  // state, so it changes as soon as a slide begins.
  std::move(root).child(gui::div()
                            .id("window-drag-edge")
                            .absolute()
                            .top(0)
                            .left(0)
                            .right(0)
                            .h(sidebar ? DRAG_EDGE_WITH_SIDEBAR : DRAG_EDGE_WITHOUT_SIDEBAR)
                            .cursor(gui::CursorStyle::OpenHand)
                            .on_mouse_down(gui::MouseButton::Left, window_drag()));

  // Also keyed to the target state: the button appears when hiding starts, over the column still
  // sliding out, and goes when showing starts.
  if (!sidebar)
    std::move(root).child(
        gui::div()
            .id("show-sidebar")
            .absolute()
            .top(SHOW_SIDEBAR_TOP)
            .left(SHOW_SIDEBAR_LEFT)
            .occlude()
            .child(tarvic_ui::button::Button::icon("sidebar", std::string(SIDEBAR_ICON))
                       .variant(tarvic_ui::button::ButtonVariant::Ghost)
                       .size(tarvic_ui::button::ButtonSize::IconSm)
                       .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&, Cx& c) {
                         self.toggle_sidebar(c);
                       }))));

  // 6. The delete confirmation.
  if (pending_delete) {
    // The width is capped at that of the parent, so the card narrows in a window smaller than
    // DIALOG_WIDTH.
    auto card =
        gui::div()
            .id("delete-note-card")
            .w(DIALOG_WIDTH)
            .max_w(gui::relative(1))
            .padding(DIALOG_PADDING)
            .rounded(DIALOG_RADIUS)
            .bg(grey(DIALOG_BACKGROUND))
            .border(1)
            .border_color(grey(DIALOG_BORDER))
            .flex_col()
            .gap(DIALOG_GAP)
            .child(gui::div()
                       .id("delete-note-title")
                       .text_size(DIALOG_TITLE_SIZE)
                       .font_weight(BOLD)
                       .child(gui::text("Excluir “" + pending_delete->title + "”?")))
            .child(gui::div()
                       .id("delete-note-description")
                       .text_size(DIALOG_TEXT_SIZE)
                       .text_color(grey(MUTED_COLOUR))
                       .child(gui::text(delete_description(pending_delete->count))))
            .child(gui::div()
                       .flex_row()
                       .justify_end()
                       .gap(DIALOG_BUTTON_GAP)
                       .child(tarvic_ui::button::Button::new_("cancel-delete-note", "Cancelar")
                                  .variant(tarvic_ui::button::ButtonVariant::Ghost)
                                  .on_click(cx.listener(
                                      [](Panel& self, const gui::ClickEvent&, gui::Window&, Cx& c) {
                                        // Clearing pending_delete is what closes the dialog, and
                                        // nothing is deleted on this path. notify() is needed for
                                        // the next render to drop it.
                                        self.pending_delete.reset();
                                        c.notify();
                                      })))
                       .child(gui::div().relative().child(
                           tarvic_ui::button::Button::new_("confirm-delete-note", "Excluir")
                               .variant(tarvic_ui::button::ButtonVariant::Destructive)
                               .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w,
                                                        Cx& c) { self.confirm_delete(w, c); })))));
    // Last child of root and as large as root, so it covers the rest. occlude() stops the mouse
    // from reaching the controls under the veil.
    std::move(root).child(
        gui::div()
            .id("delete-note-dialog")
            .track_focus(delete_focus)
            .absolute()
            .inset(0)
            .flex()
            .items_center()
            .justify_center()
            .occlude()
            .bg(gui::rgb(0x000000).with_alpha(VEIL_ALPHA))
            .on_key_down(cx.listener([](Panel& self, const gui::KeyDownEvent& event, gui::Window&, Cx& c) {
              if (event.keystroke.key != "escape") return;
              self.pending_delete.reset();
              // The key has been used up here and must not go on to handlers further out.
              c.stop_propagation();
              c.notify();
            }))
            .child(std::move(card)));
  }

  // 4. Animation frames only while something moves.
  bool fading = false;
  // Runs after the tree is built, so a tween that interaction() started during this very frame is
  // counted.
  for (const auto& [key, tween] : interactions) fading = fading || tween.moving();
  // Without this request a motion would stop halfway, as nothing else here asks for the next
  // frame. Once everything is at rest no request is made, and drawing waits for the next change.
  if (sliding || rows_moving || popup_moving || fading) window.request_animation_frame();
  return gui::AnyElement(std::move(root));
}

}  // namespace ui
