// The sidebar's rows: the animated row wrapper, page, group and placeholder rows, and the tree's
// keyboard.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>

#include "gui/div.h"
#include "gui/media.h"
#include "gui/text.h"
#include "src/app_theme.h"
#include "src/icon_picker.h"
#include "src/ui.h"
#include "tarvic-ui/src/context_menu.h"
#include "tarvic-ui/src/input.h"
#include "tarvic-ui/src/menu.h"
#include "tarvic-ui/src/theme.h"

namespace ui {

namespace {

// Row geometry.
constexpr float ROW_SLOT = ui_motion::kRowHeight;
// The drawn box of a row; ROW_SLOT is the height the row takes up in the list.
constexpr float ROW_HEIGHT = 30;
constexpr float INDENT_STEP = 12;
constexpr float INDENT_CAP = 72;
constexpr float INDENT_BASE = 8;
// A placeholder's text lines up with the titles: the lead box (22) and its margin (8).
constexpr float PLACEHOLDER_LEAD = 30;
constexpr float ROW_PADDING_RIGHT = 8;
// Taken twice from ROW_HEIGHT this leaves 20, the height of the lead box and of the controls.
constexpr float ROW_PADDING_Y = 5;
constexpr float ROW_RADIUS = 6;
// PLACEHOLDER_LEAD is this plus LEAD_MARGIN, 22 + 8 = 30, so a change to either has to be carried
// over there.
constexpr float LEAD_WIDTH = 22;
constexpr float LEAD_HEIGHT = 20;
constexpr float LEAD_MARGIN = 8;
constexpr float CONTROL_SIZE = 20;
constexpr float CONTROL_RADIUS = 4;
constexpr float PAGE_ICON_SIZE = 18.2f;
constexpr float CHEVRON_SIZE = 12;
constexpr float ACTION_ICON_SIZE = 16;
constexpr float ACTIONS_GAP = 2;
constexpr float ACTIONS_PADDING_LEFT = 3;
constexpr float TITLE_TEXT_SIZE = 14;
constexpr float PLACEHOLDER_TEXT_SIZE = 14;
constexpr float GROUP_GAP = 4;
constexpr float GROUP_PADDING_X = 8;
constexpr float GROUP_TEXT_SIZE = 12;
constexpr float GROUP_WEIGHT = 500;
constexpr float GROUP_CHEVRON_BOX = 16;
constexpr float GROUP_INPUT_HEIGHT = 24;
constexpr float TITLE_WEIGHT = 400;

// The drop indicator.
constexpr float DROP_LINE_HEIGHT = 2;
constexpr float DROP_LINE_INSET = 8;
// An offset from the row's top, despite the name: the 2 px line covers 29 to 31, across the lower
// edge of the 30 px box.
constexpr float DROP_LINE_BOTTOM = 29;
constexpr float BADGE_RIGHT = 8;
constexpr float BADGE_TOP = 4;
constexpr float BADGE_PADDING_X = 4;
constexpr float BADGE_RADIUS = 2;
constexpr float BADGE_TEXT_SIZE = 10;
constexpr std::string_view INSIDE_BADGE = "Dentro";
constexpr std::string_view PLACEHOLDER_TEXT = "Vazio";
// The marker key of a drop at the very top of the tree, before any row.
constexpr std::string_view ROOT_START_KEY = "__root-start";
// The empty-area hit test looks at no more list items than this.
constexpr std::size_t MAX_HIT_ITEMS = 128;

// Colours, as their dark-mode greys.
constexpr std::uint32_t SELECTED_FILL = 0x232323;
constexpr std::uint32_t HOVER_FILL = 0x2A2A2A;
// The selected fill's light counterpart, which darkens as the dark one lightens.
constexpr std::uint32_t SELECTED_FILL_LIGHT = 0xEFEFEF;
// Each step adds 1 to every channel, so seven steps take 0x232323 to 0x2A2A2A, which is
// HOVER_FILL: a fully hovered row ends on the same grey whether it is selected or not.
constexpr int SELECTED_HOVER_STEPS = 7;
constexpr std::uint32_t CONTROL_HOVER = 0x414141;
constexpr std::uint32_t ICON_COLOUR = 0xA3A3A3;
constexpr std::uint32_t TITLE_SELECTED = 0xEEEEEE;
constexpr std::uint32_t TITLE_COLOUR = 0xBCBCBC;
constexpr std::uint32_t PLACEHOLDER_COLOUR = 0x858585;
constexpr std::uint32_t GROUP_TEXT = 0xA3A3A3;
constexpr std::uint32_t GROUP_CHEVRON = 0x858585;
constexpr std::uint32_t DROP_LINE = 0xC4C4C4;
constexpr std::uint32_t INSIDE_FILL = 0x303030;
constexpr std::uint32_t BADGE_TEXT = 0xBCBCBC;

constexpr std::string_view CHEVRON_ICON = "iconoir/regular/nav-arrow-right.svg";
constexpr std::string_view PAGE_ICON = "iconoir/regular/page.svg";
constexpr std::string_view PLUS_ICON = "iconoir/regular/plus.svg";

// In radians. A chevron is turned by its expand fade times this value, so it points right while
// closed and stands at 45 degrees halfway through.
constexpr float QUARTER_TURN = std::numbers::pi_v<float> / 2;

// Left padding for a depth: 8 at depth 0, 2 * 12 + 8 = 32 at depth 2, and 80 from depth 6 on,
// where the cap stops deep pages from squeezing out their titles. The drop line uses it too, so it
// lines up with rows of the planned depth.
float indent(std::size_t depth) {
  return std::min(INDENT_STEP * static_cast<float>(depth), INDENT_CAP) + INDENT_BASE;
}

// The selected row's fill: opaque, one step lighter per seventh of hover progress.
gui::Hsla selected_fill(float hover) {
  // Rounded down to whole steps: a hover of 0.5 gives floor(3.5) = 3, which is 0x262626 in dark
  // mode and 0xECECEC in light mode. The clamp comes before the result is used as unsigned, so a
  // value below 0 cannot wrap round.
  const auto steps = static_cast<std::uint32_t>(
      std::clamp(static_cast<int>(std::floor(hover * SELECTED_HOVER_STEPS)), 0, SELECTED_HOVER_STEPS));
  // The grey table knows only the two ends; in between, light mode walks its own range so that
  // the fade never passes through a dark grey.
  if (tarvic_ui::theme::is_light() && steps != 0 && steps != SELECTED_HOVER_STEPS)
    return gui::rgb(SELECTED_FILL_LIGHT - steps * 0x010101).to_hsla();
  // Reached in dark mode for each step, and in light mode for the two end greys that the table can
  // translate.
  return app_theme::neutral(SELECTED_FILL + steps * 0x010101);
}

gui::AnyElement icon(std::string_view path, float size, std::uint32_t colour, float turn = 0) {
  return gui::AnyElement(gui::svg()
                             .path(std::string(path))
                             .size(size)
                             .flex_shrink_0()
                             .text_color(app_theme::neutral(colour))
                             .rotate(turn));
}

// A 20 px square control with a hover fill.
gui::Div control_box() {
  // Comes without id or click handler; row_actions adds both for the plus button. A page's toggle
  // builds its own box, because its hover fill is added only while the row is hovered.
  return gui::div()
      .size(CONTROL_SIZE)
      .flex_none()
      .flex()
      .items_center()
      .justify_center()
      .rounded(CONTROL_RADIUS)
      .hover([](gui::StyleBuilder style) { return std::move(style).bg(app_theme::neutral(CONTROL_HOVER)); });
}

// Shift is not among them, so an arrow key pressed with Shift still moves through the tree.
bool has_blocking_modifier(const gui::Modifiers& modifiers) {
  return modifiers.platform || modifiers.control || modifiers.alt;
}

// The hover tools of a page or group row: the add button and, while it may show, the wrapper of
// the row's shared menu, which makes the row the menu's target on any press. A click on either
// stays there, so it neither opens nor toggles the row.
template <class OnAdd, class OnTarget>
gui::Div row_actions(std::string add_id, std::string menu_id, float opacity, bool show_menu,
                     gui::AnyElement menu, Panel::Cx& cx, OnAdd on_add, OnTarget on_target) {
  auto actions = gui::div()
                     .flex_none()
                     .flex_row()
                     .items_center()
                     .gap(ACTIONS_GAP)
                     .opacity(opacity)
                     .child(control_box()
                                .id(std::move(add_id))
                                .child(icon(PLUS_ICON, ACTION_ICON_SIZE, ICON_COLOUR))
                                .on_click(cx.listener([on_add](Panel& self, const gui::ClickEvent&,
                                                               gui::Window& w, Panel::Cx& c) {
                                  on_add(self, w, c);
                                  c.stop_propagation();
                                })));
  if (!show_menu) return actions;
  auto wrapper =
      gui::div()
          .id(std::move(menu_id))
          .flex_none()
          .child(std::move(menu))
          .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) { app.stop_propagation(); });
  // The capture phase comes before the menu inside the wrapper handles the press, so by the time
  // the menu opens its target is already this row.
  for (gui::MouseButton button : {gui::MouseButton::Left, gui::MouseButton::Right, gui::MouseButton::Middle})
    std::move(wrapper).capture_mouse_down(
        button, cx.listener([on_target](Panel& self, const gui::MouseDownEvent&, gui::Window&, Panel::Cx&) {
          on_target(self);
        }));
  // The call's result is dropped because child changes `actions` itself. The same pattern is used
  // below wherever an element gets optional parts.
  std::move(actions).child(gui::AnyElement(std::move(wrapper)));
  return actions;
}

}  // namespace

// A row's hover or expand fade. The rows are built while the list lays out, after the frame's own
// check for moving fades, so a row whose fade moves asks for the next frame itself.
float Panel::row_fade(const std::string& key, bool active, gui::Window& window) {
  // interaction runs first because it is told the wanted state and may set the fade moving; the
  // lookup after it then shows whether more frames are needed. A fade at rest requests none, so
  // idle rows cause no redrawing.
  const float value = interaction(key, active);
  if (const auto found = interactions.find(key); found != interactions.end() && found->second.moving())
    window.request_animation_frame();
  return value;
}

// Brings tree_motion.rows, which the list draws from, into line with the tree. It has to follow a
// change to the tree's rows or to summaries, since the animated rows keep copies of the tree's
// rows and these point into summaries by index.
void Panel::sync_tree_motion(bool animate) {
  ui_motion::sync_list(tree_motion, tree_list, tree, summaries, animate);
}

bool Panel::step_tree_motion() {
  return ui_motion::step_list(tree_motion, tree_list);
}

// ---- The tree container ----

gui::AnyElement Panel::render_tree(gui::Window& window, Cx& cx) {
  (void)window;
  // The container holds the keyboard focus of the whole tree and takes the drags and drops that
  // fall outside the rows. The zero minimum sizes let it shrink below its content, so that the
  // list inside scrolls instead of pushing the layout apart.
  auto container =
      gui::div()
          .id("notes-tree")
          .relative()
          .flex_1()
          .min_w(0)
          .min_h(0)
          .track_focus(tree_focus)
          .on_key_down(cx.listener([](Panel& self, const gui::KeyDownEvent& event, gui::Window& w, Cx& c) {
            self.tree_key(event, w, c);
          }))
          .on_drag_move<NoteDrag>(
              cx.listener([](Panel& self, const gui::DragMoveEvent<NoteDrag>& event, gui::Window& w, Cx& c) {
                const gui::Point pointer = event.event.position;
                self.tree_drag_pointer = pointer;
                // Moves are reported for positions outside the container too. Leaving it drops the
                // plan, so a later release does not use a destination the user has moved away
                // from.
                if (!event.bounds.contains(pointer)) {
                  self.pending_drop.reset();
                  self.hover_expand.reset();
                  c.notify();
                } else {
                  // Over a row, that row plans the drop.
                  const std::size_t first = self.tree_list.logical_scroll_top().item_ix;
                  // Bounded by tree_motion.rows and not tree.rows, because the list's item
                  // positions refer to the animated rows, which can include rows still closing.
                  const std::size_t end = std::min(first + MAX_HIT_ITEMS, self.tree_motion.rows.size());
                  bool over_row = false;
                  for (std::size_t i = first; i < end && !over_row; ++i) {
                    const auto bounds = self.tree_list.bounds_for_item(i);
                    // An item the list has no bounds for counts as not being under the pointer.
                    over_row = bounds && bounds->contains(pointer);
                  }
                  if (!over_row) {
                    // Below the rows: after the end of the ungrouped root pages.
                    std::string key(ROOT_START_KEY);
                    // The marker goes to the last row of the last root page's subtree, so with
                    // open children the line shows below them and not between parent and child.
                    // Without a root page the key stays ROOT_START_KEY.
                    if (const auto last = self.tree.last_root())
                      if (const auto end_row = self.tree.subtree_end(*last))
                        key = ui_motion::drop_marker_key(self.tree, self.summaries, *end_row);
                    // Parent, group and anchor are left at their defaults, so commit_tree_drop
                    // passes on no particular place and the page lands at the root. Depth 0 puts
                    // the line at the root's indentation.
                    sidebar_drag::Destination destination;
                    destination.key = std::move(key);
                    destination.edge = sidebar_drag::Edge::After;
                    destination.depth = 0;
                    self.pending_drop = std::move(destination);
                    self.hover_expand.reset();
                    c.notify();
                  }
                }
                // Requested outside the tree as well: step_tree_drag is what scrolls near the
                // edges and clears the drag's state once it has ended. A request made while a
                // frame is already pending is ignored.
                self.schedule_drag_frame(w, c);
              }))
          .on_drop<NoteDrag>(cx.listener([](Panel& self, const NoteDrag& drag, gui::Window& w, Cx& c) {
            self.commit_tree_drop(drag.id, w, c);
            c.stop_propagation();
          }));

  // This key stands for no row, so no row would draw the line; the container draws it at its own
  // top edge.
  if (pending_drop && pending_drop->key == ROOT_START_KEY)
    std::move(container).child(gui::div()
                                   .id("tree-root-drop-line")
                                   .absolute()
                                   .top(0)
                                   .left(DROP_LINE_INSET)
                                   .right(DROP_LINE_INSET)
                                   .h(DROP_LINE_HEIGHT)
                                   .bg(app_theme::neutral(DROP_LINE)));

  // The list keeps this callback, so it holds the panel weakly and does not prolong its life. If
  // the panel is gone, the update does not run and the item is returned as it was constructed.
  auto items = [weak = cx.weak_entity()](std::size_t ix, gui::Window& w, gui::App& app) {
    gui::AnyElement item;
    weak.update(app, [&](Panel& self, Cx& c) { item = self.render_motion_row(ix, w, c); });
    return item;
  };
  return gui::AnyElement(
      std::move(container).child(gui::list(tree_list, std::move(items)).id("tree-list").size_full()));
}

// ---- The animated row ----

gui::AnyElement Panel::render_motion_row(std::size_t index, gui::Window& window, Cx& cx) {
  // The list counts its items apart from tree_motion.rows, so an index past the end gives an empty
  // box and no read out of range.
  if (index >= tree_motion.rows.size()) return gui::AnyElement(gui::div());
  const ui_motion::AnimatedRow& animated = tree_motion.rows[index];
  // A copy, because the drag listener below keeps the row after this call, when tree_motion.rows
  // may have been rebuilt.
  const note_tree::TreeRow row = animated.row;
  // The share of full height the row has reached. At 0.5 the item takes half of ROW_SLOT at half
  // opacity, while the content inside keeps its full height and is clipped.
  const float v = animated.height.value();
  const std::string marker = ui_motion::drop_marker_key(tree, summaries, row);
  // Points into pending_drop and is used just within this call. A row with an empty marker key is
  // ruled out first, so it cannot match a destination by accident.
  const sidebar_drag::Destination* drop =
      pending_drop && !marker.empty() && pending_drop->key == marker ? &*pending_drop : nullptr;

  // The element id is the list position and passes to another row when rows shift. The hover and
  // expand fades are keyed by page or group id instead, so they follow their row.
  auto item =
      gui::div()
          .id(gui::ElementId("tree-row", index))
          .relative()
          .w_full()
          .min_w(0)
          .h(v * ROW_SLOT)
          .overflow_hidden()
          .opacity(v)
          .child(render_tree_row(row, window, cx))
          .on_drag_move<NoteDrag>(
              cx.listener([row](Panel& self, const gui::DragMoveEvent<NoteDrag>& event, gui::Window&, Cx& c) {
                self.update_tree_drop(event.payload.id, row, event.bounds, event.event.position, c);
              }))
          .on_drop<NoteDrag>(cx.listener([](Panel& self, const NoteDrag& drag, gui::Window& w, Cx& c) {
            // The container has a drop handler of its own. Without the stop below,
            // commit_tree_drop would run a second time, with pending_drop already taken.
            self.commit_tree_drop(drag.id, w, c);
            c.stop_propagation();
          }));

  // An Inside drop gets a fill, the line at the lower edge and the badge; Before and After get
  // just the line, at the top or the bottom. The line starts at the depth the page is going to
  // have, which can differ from this row's.
  if (drop) {
    const bool inside = drop->edge == sidebar_drag::Edge::Inside;
    if (inside) std::move(item).bg(app_theme::neutral(INSIDE_FILL));
    std::move(item).child(gui::div()
                              .id("tree-drop-line")
                              .absolute()
                              .left(indent(drop->depth))
                              .right(DROP_LINE_INSET)
                              .top(drop->edge == sidebar_drag::Edge::Before ? 0 : DROP_LINE_BOTTOM)
                              .h(DROP_LINE_HEIGHT)
                              .bg(app_theme::neutral(DROP_LINE)));
    if (inside)
      std::move(item).child(gui::div()
                                .id("tree-drop-badge")
                                .absolute()
                                .right(BADGE_RIGHT)
                                .top(BADGE_TOP)
                                .padding_x(BADGE_PADDING_X)
                                .rounded(BADGE_RADIUS)
                                .text_size(BADGE_TEXT_SIZE)
                                .bg(app_theme::neutral(INSIDE_FILL))
                                .text_color(app_theme::neutral(BADGE_TEXT))
                                .child(gui::text(std::string(INSIDE_BADGE))));
  }

  // Spacers, placeholders and group headers end here, and so does a page whose index no longer
  // fits summaries; the rest is the right-click menu of a page.
  if (!row.is_page() || row.note >= summaries.size()) return gui::AnyElement(std::move(item));

  const std::string id = summaries[row.note].id;
  std::move(item).on_mouse_down(
      gui::MouseButton::Right,
      cx.listener([id](Panel& self, const gui::MouseDownEvent&, gui::Window&, Cx& c) {
        // The row that shows the button menu is chosen by note_menu_target. If that menu stayed
        // open here, it would jump to the row just pressed, so it is dismissed along with the page
        // popup.
        self.note_menu_target = id;
        self.note_menu.update(c.app(), [](tarvic_ui::menu::Menu& menu, auto& mc) { menu.dismiss(mc); });
        self.dismiss_page_popup(c);
        c.notify();
      }));
  // Every page row is a right-click area of the one shared menu; the sidebar column draws its
  // panel once, so no row draws it too.
  return tarvic_ui::context_menu::ContextMenu::new_(note_context_menu)
      .w_full()
      .detached()
      .child(gui::AnyElement(std::move(item)))
      .render(window, cx.app());
}

// ---- Row content ----

gui::AnyElement Panel::render_tree_row(const note_tree::TreeRow& row, gui::Window& window, Cx& cx) {
  if (row.spacer) return gui::AnyElement(gui::div().w_full().h(ROW_SLOT).flex_none());
  // Tested before row.group, because the placeholder of an empty group carries the group's index
  // as well and would otherwise be drawn as a second header.
  if (row.empty) {
    // The id of the page or group the placeholder stands under, which keeps the element ids of
    // several placeholders apart. An index out of range falls back to an empty key.
    std::string key = row.group && *row.group < tree.groups.size()
                          ? tree.groups[*row.group].id
                          : (row.note < summaries.size() ? summaries[row.note].id : std::string());
    return gui::AnyElement(gui::div()
                               .id("tree-empty-" + key)
                               .w_full()
                               .h(ROW_SLOT)
                               .flex_none()
                               .flex_row()
                               .items_center()
                               .padding_left(indent(row.depth) + PLACEHOLDER_LEAD)
                               .padding_right(ROW_PADDING_RIGHT)
                               .text_size(PLACEHOLDER_TEXT_SIZE)
                               .text_color(app_theme::neutral(PLACEHOLDER_COLOUR))
                               .child(gui::text(std::string(PLACEHOLDER_TEXT))));
  }
  if (row.group) return render_group_row(*row.group, window, cx);
  // A page index out of range keeps its slot but draws nothing, so the rows below do not shift.
  if (row.note >= summaries.size()) return gui::AnyElement(gui::div().w_full().h(ROW_SLOT));

  const store::NoteSummary& page = summaries[row.note];
  // Copied for the listeners below, which run after this call, when summaries may have been
  // replaced and `page` would dangle.
  const std::string id = page.id;
  const bool selected = note && note->id == id;
  const bool hovered = hovered_row == id;
  const bool menu_open = note_menu_open && note_menu_target == id;
  // Both fades are asked for on each build, also when inactive: a row that has just lost the
  // pointer has to report that for its fade to run back to 0. The prefixes keep a row's two fades
  // apart.
  const float hover = row_fade("hover:" + id, hovered, window);
  const float expand = row_fade("expand:" + id, tree.expanded.contains(id), window);

  gui::AnyElement lead;
  if (hovered)
    lead = icon(CHEVRON_ICON, CHEVRON_SIZE, ICON_COLOUR, expand * QUARTER_TURN);
  else if (page.icon)
    lead = icon_picker::render_icon(*page.icon, PAGE_ICON_SIZE);
  else
    lead = icon(PAGE_ICON, PAGE_ICON_SIZE, ICON_COLOUR);

  // The click works whichever picture the box shows. The chevron replaces the page's icon under
  // the pointer, so the user sees what the click will do.
  auto toggle = gui::div()
                    .id("tree-toggle-" + id)
                    .size(CONTROL_SIZE)
                    .flex()
                    .items_center()
                    .justify_center()
                    .rounded(CONTROL_RADIUS)
                    .child(std::move(lead))
                    .on_click(cx.listener([id](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                      self.tree_focus.focus(w);
                      self.toggle_note(id, c);
                      // Otherwise the click would go on to the row, whose own handler opens the
                      // page.
                      c.stop_propagation();
                    }));
  if (hovered)
    std::move(toggle).hover(
        [](gui::StyleBuilder style) { return std::move(style).bg(app_theme::neutral(CONTROL_HOVER)); });

  // A selected row has an opaque fill. The others use HOVER_FILL with the hover progress as alpha,
  // so at 0 nothing is drawn and at 0.5 the fill is half transparent.
  auto element = gui::div()
                     .id("tree-note-" + id)
                     .relative()
                     .w_full()
                     .h(ROW_HEIGHT)
                     .flex_none()
                     .min_w(0)
                     .flex_row()
                     .items_center()
                     .padding_left(indent(row.depth))
                     .padding_right(ROW_PADDING_RIGHT)
                     .padding_y(ROW_PADDING_Y)
                     .rounded(ROW_RADIUS)
                     .cursor_pointer()
                     .bg(selected ? selected_fill(hover) : app_theme::neutral(HOVER_FILL).with_alpha(hover))
                     .on_hover(cx.listener([id](Panel& self, const bool& entered, gui::Window&, Cx& c) {
                       // When the pointer passes to another row, that row may report its entry
                       // before this one reports the exit. The exit therefore clears hovered_row
                       // only if it still names this row.
                       if (entered)
                         self.hovered_row = id;
                       else if (self.hovered_row == id)
                         self.hovered_row.reset();
                       c.notify();
                     }))
                     .child(gui::div()
                                .w(LEAD_WIDTH)
                                .h(LEAD_HEIGHT)
                                .margin_right(LEAD_MARGIN)
                                .flex_none()
                                .flex()
                                .items_center()
                                .justify_center()
                                .child(gui::AnyElement(std::move(toggle))))
                     .child(gui::div()
                                .flex_1()
                                .min_w(0)
                                .text_size(TITLE_TEXT_SIZE)
                                .font_weight(TITLE_WEIGHT)
                                .text_color(app_theme::neutral(selected ? TITLE_SELECTED : TITLE_COLOUR))
                                .truncate()
                                .child(gui::text(page.title)));

  // Tests the fade and not `hovered`, so the tools stay while they fade out. At 0 they are left
  // out altogether and the title gets their width.
  if (hover > 0 || menu_open) {
    // The shared menu is drawn in one row only: while it is open for another page, a hovered row
    // shows no menu button (a second trigger would move the open menu to itself).
    const bool open_elsewhere = note_menu_open && note_menu_target != id;
    // With the menu open on page A and the pointer on page B, B shows just the plus button, while
    // A keeps both at full opacity although the pointer has left it. Once the menu closes, B gets
    // its menu button.
    std::move(element).child(
        gui::AnyElement(row_actions(
                            "tree-new-" + id, "tree-menu-" + id, menu_open ? 1 : hover,
                            menu_open || (hovered && !open_elsewhere), gui::AnyElement(note_menu), cx,
                            [id](Panel& self, gui::Window& w, Cx& c) { self.new_child(id, w, c); },
                            [id](Panel& self) { self.note_menu_target = id; })
                            .padding_left(ACTIONS_PADDING_LEFT)));
  }

  // NoteDrag carries its own copies of the id and title, so neither the preview nor the drop
  // depends on this row still being built when the list has scrolled.
  std::move(element)
      .on_click(cx.listener([id](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
        self.tree_focus.focus(w);
        self.select(id, w, c);
      }))
      .on_drag(NoteDrag{id, page.title},
               [](const NoteDrag& drag, gui::Point, gui::Window&, gui::App&) {
                 return [drag](gui::Window& w, gui::App& a) { return drag.render(w, a); };
               })
      .on_drag_start([weak = cx.weak_entity(), id](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
        // Clears the plan and hover timer of an earlier drag and sets dragged_note, which
        // step_tree_drag needs to plan again when the list scrolls under a still pointer.
        weak.update(app, [&](Panel& self, Cx& c) { self.start_tree_drag(id, c); });
        app.stop_propagation();
        return true;
      });

  // The outer box keeps the row's full slot in the list, while fill, hover and click belong to the
  // shorter box inside it.
  return gui::AnyElement(
      gui::div().w_full().h(ROW_SLOT).flex_none().child(gui::AnyElement(std::move(element))));
}

// Built like a page row, with the same fade keys, the shared hovered_row and the same tools, but
// driven by the group menu's state. A click on it opens or closes the group, as there is no page
// to select.
gui::AnyElement Panel::render_group_row(std::size_t group, gui::Window& window, Cx& cx) {
  if (group >= tree.groups.size()) return gui::AnyElement(gui::div().w_full().h(ROW_SLOT));
  const store::SidebarGroup& entry = tree.groups[group];
  const std::string id = entry.id;
  const bool renaming = renaming_group == id;
  const bool hovered = hovered_row == id;
  const bool menu_open = group_menu_open && group_menu_target == id;
  const float hover = row_fade("hover:" + id, hovered, window);
  const float expand = row_fade("expand:" + id, tree.expanded.contains(id), window);

  // The name field grows to fill the header. A plain title keeps its own width up to the space
  // there is, so the chevron follows directly after the text.
  auto label = gui::div().min_w(0);
  if (renaming)
    std::move(label)
        .flex_1()
        // Enter ends the edit and hands the focus to the tree while the key is still travelling: the
        // tree's own Enter (open the editor) must not act on it as well.
        .on_key_down(cx.listener([](Panel&, const gui::KeyDownEvent& event, gui::Window&, Cx& c) {
          if (event.keystroke.key == "enter") c.stop_propagation();
        }))
        .child(tarvic_ui::input::Input::new_(group_name_input)
                   .unstyled()
                   .pad_x(0)
                   .height(GROUP_INPUT_HEIGHT)
                   .text_size(GROUP_TEXT_SIZE)
                   .into_element());
  else
    std::move(label)
        .text_size(GROUP_TEXT_SIZE)
        .font_weight(GROUP_WEIGHT)
        .truncate()
        .child(gui::text(entry.title));

  // The chevron's opacity is the hover progress, so a header at rest shows just its title, whether
  // the group is open or closed.
  auto header =
      gui::div()
          .id("sidebar-group-" + id)
          .relative()
          .h(ROW_HEIGHT)
          .w_full()
          .min_w(0)
          .padding_x(GROUP_PADDING_X)
          .rounded(ROW_RADIUS)
          .flex_row()
          .items_center()
          .gap(GROUP_GAP)
          .text_color(app_theme::neutral(GROUP_TEXT))
          .cursor_pointer()
          .bg(app_theme::neutral(HOVER_FILL).with_alpha(hover))
          .on_hover(cx.listener([id](Panel& self, const bool& entered, gui::Window&, Cx& c) {
            if (entered)
              self.hovered_row = id;
            else if (self.hovered_row == id)
              self.hovered_row.reset();
            c.notify();
          }))
          .child(
              gui::div()
                  .flex_1()
                  .min_w(0)
                  .flex_row()
                  .items_center()
                  .gap(GROUP_GAP)
                  .child(gui::AnyElement(std::move(label)))
                  .child(gui::div()
                             .size(GROUP_CHEVRON_BOX)
                             .flex_none()
                             .flex()
                             .items_center()
                             .justify_center()
                             .opacity(hover)
                             .child(icon(CHEVRON_ICON, CHEVRON_SIZE, GROUP_CHEVRON, expand * QUARTER_TURN))));

  if (hover > 0 || menu_open) {
    // Compared with the group menu alone: an open page menu does not take the button away from a
    // group.
    const bool open_elsewhere = group_menu_open && group_menu_target != id;
    std::move(header).child(gui::AnyElement(row_actions(
        "group-new-" + id, "group-menu-" + id, menu_open ? 1 : hover,
        menu_open || (hovered && !open_elsewhere), gui::AnyElement(group_menu), cx,
        [id](Panel& self, gui::Window& w, Cx& c) { self.new_group_note(id, w, c); },
        [id](Panel& self) { self.group_menu_target = id; })));
  }

  // While the name is edited a press on the header keeps the focus where it is (in the field),
  // instead of the tree container taking it.
  std::move(header).on_mouse_down(
      gui::MouseButton::Left, cx.listener([id](Panel& self, const gui::MouseDownEvent&, gui::Window& w, Cx&) {
        if (self.renaming_group == id) w.prevent_default();
      }));
  std::move(header).on_click(cx.listener([id](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
    // Checked at the time of the click. While the name is being edited, a click on the header must
    // neither fold the group nor move the focus out of the field.
    if (self.renaming_group == id) return;
    self.tree_focus.focus(w);
    self.toggle_note(id, c);
  }));

  return gui::AnyElement(
      gui::div().w_full().h(ROW_SLOT).flex_none().child(gui::AnyElement(std::move(header))));
}

// ---- Keyboard ----

void Panel::tree_key(const gui::KeyDownEvent& event, gui::Window& window, Cx& cx) {
  // Keys typed into the rename field also travel up through the container; the focus test leaves
  // them to the field. An empty tree or a held command key lets the event pass on as well.
  if (!tree_focus.is_focused(window) || tree.rows.empty() || has_blocking_modifier(event.keystroke.modifiers))
    return;
  // Positions in tree.rows of the page rows, so that moving up and down skips headers, spacers and
  // placeholders. Rows of header, page, placeholder, page give {1, 3}. A page is reached in three
  // steps: pages[k] is the row, its `note` is the index into summaries.
  std::vector<std::size_t> pages;
  for (std::size_t i = 0; i < tree.rows.size(); ++i)
    if (tree.rows[i].is_page() && tree.rows[i].note < summaries.size()) pages.push_back(i);
  if (pages.empty()) return;

  // The open page's place within `pages`. It stays 0 when no page is open or the open one is
  // hidden under a closed parent, so the keys then act as if the first visible page were open.
  std::size_t p = 0;
  if (note)
    for (std::size_t k = 0; k < pages.size(); ++k)
      if (summaries[tree.rows[pages[k]].note].id == note->id) {
        p = k;
        break;
      }
  const std::size_t last = pages.size() - 1;
  // Returns the id by value, so the string handed to select does not point into summaries, which
  // may be replaced while select runs.
  const auto page_at = [&](std::size_t k) { return summaries[tree.rows[pages[k]].note].id; };
  const store::NoteSummary& current = summaries[tree.rows[pages[p]].note];
  const bool expanded = tree.expanded.contains(current.id);
  const std::string& key = event.keystroke.key;

  if (key == "up") {
    // The test for 0 keeps the unsigned subtraction from wrapping. On the first page the key
    // selects that page again.
    select(page_at(p == 0 ? 0 : p - 1), window, cx);
  } else if (key == "down") {
    select(page_at(std::min(p + 1, last)), window, cx);
  } else if (key == "right") {
    // The first press opens a closed page, even one without children. The next goes to the
    // following page row, which is the first child, since children come directly after their
    // parent.
    if (!expanded) {
      toggle_note(current.id, cx);
    } else if (tree.rows[pages[p]].has_children) {
      select(page_at(std::min(p + 1, last)), window, cx);
    } else {
      // An open page without children has nowhere to go, so the key is left for outer handlers.
      return;
    }
  } else if (key == "left") {
    // An open page is closed first; a closed one hands the selection to its parent. On a closed
    // root page nothing changes, yet the key still counts as handled.
    if (expanded) {
      toggle_note(current.id, cx);
    } else if (current.parent_id) {
      for (std::size_t k = 0; k < pages.size(); ++k)
        if (page_at(k) == *current.parent_id) {
          select(page_at(k), window, cx);
          break;
        }
    }
  } else if (key == "enter") {
    // Passes the focus from the tree to the editor, so the next arrow keys no longer reach this
    // method's branches.
    editor_focused = true;
    editor.update(cx.app(), [&](block_editor::BlockEditor& e, auto& ec) { e.focus(window, ec); });
  } else {
    return;
  }
  // Reached just by the keys handled above; the early returns let the others travel on.
  cx.stop_propagation();
}

}  // namespace ui
