/*
 * Draws a popup menu and keeps its open, highlight and checked state in step with pointer,
 * keyboard and owner calls. Input handlers and the public operations funnel opening and closing
 * through `change_open`, which sets the flag, starts the tween and emits the event but leaves the
 * redraw to its caller. Rendering builds the trigger and, while the menu is open or fading, a
 * panel placed from bounds that an earlier prepaint recorded. Navigation runs on a list of
 * selectable flags parallel to the rows, so the index helpers know nothing about items. The
 * placement, chrome and keyboard-flag helpers stand apart from the class so other popups can use
 * them.
 */
#include "tarvic-ui/src/menu.h"

#include <algorithm>
#include <utility>

#include "gui/canvas.h"
#include "gui/media.h"
#include "gui/text.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/scroll_area.h"
#include "tarvic-ui/src/theme.h"

namespace tarvic_ui::menu {

namespace {

constexpr float ROW_RADIUS = 6;
constexpr float ICON_SIZE = 16;

// Alpha is a byte: 20 gives 20 / 255, about 0.08, and leaving it out gives an opaque colour.
gui::Hsla hex(std::uint32_t rgb, std::uint8_t alpha = 0xFF) {
  return gui::rgb(rgb).to_hsla().with_alpha(alpha / 255.0f);
}

struct Palette {
  gui::Hsla fill, border, text, destructive, highlight, shortcut, group_label;
};

Palette palette(bool light) {
  if (light)
    return {hex(0xFFFFFF),     hex(0x000000, 20),  hex(0x262626), hex(0xB91C1C),
            hex(0x000000, 10), hex(0x686868, 184), hex(0x686868)};
  return {hex(0x1D1D1D),     hex(0xFFFFFF, 15),  hex(0xF5F5F5), hex(0xF87171),
          hex(0xFFFFFF, 10), hex(0x818181, 184), hex(0x818181)};
}

}  // namespace

// ---- items ----

MenuItem MenuItem::of(MenuItemVariant variant, std::string label) {
  MenuItem item;
  item.variant = variant;
  item.label = std::move(label);
  return item;
}

MenuItem MenuItem::new_(std::string label) {
  return of({}, std::move(label));
}

MenuItem MenuItem::group_label(std::string label) {
  return of({ItemKind::GroupLabel}, std::move(label));
}

MenuItem MenuItem::radio(std::uint64_t group, std::string label, bool checked) {
  return of({ItemKind::Radio, checked, group}, std::move(label));
}

MenuItem MenuItem::separator() {
  return of({ItemKind::Separator}, "");
}

// The modifiers change the item in place and then move it out, so they chain on a temporary; a
// named item needs std::move and is left moved-from.
MenuItem MenuItem::icon(std::string path) && {
  icon_path = std::move(path);
  return std::move(*this);
}

MenuItem MenuItem::shortcut(std::string text) && {
  shortcut_text = std::move(text);
  return std::move(*this);
}

MenuItem MenuItem::destructive() && {
  is_destructive = true;
  return std::move(*this);
}

MenuItem MenuItem::close_on_click(bool close) && {
  closes_on_click = close;
  return std::move(*this);
}

// Labels and separators fail on kind, so navigation, `activate` and `choose_highlighted` all skip
// them through this one test.
bool MenuItem::selectable() const {
  const ItemKind k = variant.kind;
  return !disabled && (k == ItemKind::Normal || k == ItemKind::Checkbox || k == ItemKind::Radio);
}

// ---- navigation ----

std::optional<std::size_t> edge_index(const std::vector<bool>& selectable, bool last) {
  if (last) {
    // The test compares before the decrement takes effect, so the unsigned index stops at 0
    // instead of wrapping, and an empty list never enters the loop.
    for (std::size_t i = selectable.size(); i-- > 0;)
      if (selectable[i]) return i;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < selectable.size(); ++i)
    if (selectable[i]) return i;
  return std::nullopt;
}

// Walks in strides of `step` until a selectable row turns up, trying at most n positions. With
// flags {true, false, true}, a step of 1 from row 0 passes row 1 and returns 2; another step wraps
// to 0. A sole selectable row returns itself, because the last of the n single steps lands back on
// the start.
std::optional<std::size_t> step_index(std::optional<std::size_t> current, const std::vector<bool>& selectable,
                                      int step) {
  const auto n = static_cast<long long>(selectable.size());
  if (n == 0) return std::nullopt;
  // With no current row, moving down enters at the first selectable row and moving up at the last.
  if (!current) return edge_index(selectable, step < 0);
  // An index past the end is pulled back to the last row before stepping.
  long long index = std::min(static_cast<long long>(*current), n - 1);
  for (long long k = 0; k < n; ++k) {
    // C++ remainders keep the sign of the dividend, so n is added before the second remainder:
    // from 0 with step -1 and n = 3, -1 becomes 2.
    index = ((index + step) % n + n) % n;
    if (selectable[static_cast<std::size_t>(index)]) return static_cast<std::size_t>(index);
  }
  return std::nullopt;
}

// ---- placement and chrome ----

Placement place(Side side, Align align, gui::Bounds r, float g, float o) {
  const float x = r.left(), y = r.top(), w = r.size.width, h = r.size.height;
  const bool end = align == Align::End;
  switch (side) {
    case Side::Top:
      return end ? Placement{{x + w + o, y - g}, gui::Corner::BottomRight}
                 : Placement{{x + o, y - g}, gui::Corner::BottomLeft};
    case Side::Bottom:
      return end ? Placement{{x + w + o, y + h + g}, gui::Corner::TopRight}
                 : Placement{{x + o, y + h + g}, gui::Corner::TopLeft};
    case Side::Left:
      return end ? Placement{{x - g, y + h + o}, gui::Corner::BottomRight}
                 : Placement{{x - g, y + o}, gui::Corner::TopRight};
    case Side::Right:
      return end ? Placement{{x + w + g, y + h + o}, gui::Corner::BottomLeft}
                 : Placement{{x + w + g, y + o}, gui::Corner::TopLeft};
  }
  return {};
}

// For Top and Bottom the roomier of the two sides counts, whichever was asked for. With a viewport
// of 600 and a reference from 200 to 230, gap 4, there is 600 - 230 - 4 - 8 = 358 below and 188
// above, so the result is 358. Left and Right may use the viewport less both margins, here 584.
// The floor applies even when the window is smaller than that.
float available_height(Side side, gui::Bounds r, float gap, float viewport) {
  float available = viewport - 2 * WINDOW_MARGIN;
  if (side == Side::Top || side == Side::Bottom)
    available = std::max(viewport - r.bottom() - gap - WINDOW_MARGIN, r.top() - gap - WINDOW_MARGIN);
  return std::max(available, MIN_AVAILABLE);
}

std::vector<gui::BoxShadow> popup_shadow() {
  const gui::Rgba shade = hex(0x000000, 13).to_rgba();
  return {gui::BoxShadow{shade, {0, 10}, 15, -3}, gui::BoxShadow{shade, {0, 4}, 6, -4}};
}

// The inset of -1 matches the panel's 1 px border, so the line lies over the border. Light themes
// get a dark line at the bottom, dark themes a light one at the top.
gui::AnyElement bevel_overlay() {
  gui::Div bevel = gui::div().absolute().inset(-1).rounded(PANEL_RADIUS);
  if (theme::is_light())
    bevel.border_bottom(1).border_color(hex(0x000000, 10));
  else
    bevel.border_top(1).border_color(hex(0xFFFFFF, 30));
  return bevel;
}

// Centres the element by giving the wrapper the reference's extent along the aligned axis and
// letting the content overflow equally at both ends: a 200 px panel on an 80 px trigger sticks out
// 60 px each way. This relies on the content not shrinking. The minimum of 1 keeps a real extent
// when the reference is a bare point.
gui::AnyElement align_center_wrap(Side side, gui::Bounds r, gui::AnyElement element) {
  gui::Div wrap = gui::div().flex().flex_none().justify_center();
  if (side == Side::Top || side == Side::Bottom)
    wrap.flex_row().w(std::max(r.size.width, 1.0f));
  else
    wrap.flex_col().h(std::max(r.size.height, 1.0f));
  return std::move(wrap).child(std::move(element));
}

// The work happens in the prepaint callback; the 0 it returns is only the state a canvas hands to
// its paint step, which draws nothing. The layer is absolute and full size, so the parent has to
// be the positioned element whose bounds are wanted.
gui::AnyElement bounds_recorder(std::function<void(gui::Bounds, gui::Window&, gui::App&)> on_prepaint) {
  return gui::canvas(
             [on_prepaint = std::move(on_prepaint)](gui::Bounds b, gui::Window& w, gui::App& a) {
               on_prepaint(b, w, a);
               return 0;
             },
             [](gui::Bounds, int&, gui::Window&, gui::App&) {})
      .absolute()
      .top(0)
      .left(0)
      .size_full();
}

// The early return spares a window redraw on each further key press while the flag is already set.
void keyboard_on(gui::Window& window) {
  if (focus_ring::keyboard()) return;
  focus_ring::set_keyboard(true);
  window.refresh();
}

void keyboard_off(gui::Window& window) {
  if (focus_ring::take_keyboard()) window.refresh();
}

// ---- the menu ----

Menu Menu::new_(std::vector<MenuItem> items, gui::Context<Menu>& cx) {
  Menu m{gui::FocusHandle(cx.app()), cx.app().clock()};
  m.items_ = std::move(items);
  // The entity id goes into the element ids of the trigger, list and scroll area, which keeps
  // several menus in one window apart.
  m.id_ = cx.entity_id();
  return m;
}

Menu Menu::side(Side side) && {
  side_ = side;
  return std::move(*this);
}

Menu Menu::align(Align align) && {
  align_ = align;
  return std::move(*this);
}

Menu Menu::width(float pixels) && {
  width_ = pixels;
  return std::move(*this);
}

Menu Menu::motion(bool on) && {
  motion_ = on;
  return std::move(*this);
}

Menu Menu::scroll_area(bool on) && {
  scroll_area_ = on;
  return std::move(*this);
}

// The builder must hold a callable, because `render_trigger` calls it without testing it. It
// receives the open flag, so the face can show the open state.
Menu Menu::trigger(TriggerBuilder builder) && {
  trigger_ = {MenuTrigger::Kind::Custom, "", std::move(builder)};
  return std::move(*this);
}

Menu Menu::label_trigger(std::string label) && {
  trigger_ = {MenuTrigger::Kind::Label, std::move(label), {}};
  return std::move(*this);
}

Menu Menu::icon_trigger(std::string path) && {
  trigger_ = {MenuTrigger::Kind::Icon, std::move(path), {}};
  return std::move(*this);
}

// Built afresh on each call, so it follows changes to the items; entry i belongs to row i.
std::vector<bool> Menu::selectable() const {
  std::vector<bool> flags;
  flags.reserve(items_.size());
  for (const MenuItem& item : items_) flags.push_back(item.selectable());
  return flags;
}

// The flag and the tween change before the event is emitted. Closing drops the highlight, so a
// later opening does not start on an old row. It does not check for an unchanged state: callers do
// that, or a second event would go out.
void Menu::change_open(bool open, gui::Context<Menu>& cx) {
  open_ = open;
  tween_.set(motion::OPEN_CLOSE_MS, open ? 1.0f : 0.0f);
  if (!open) highlighted_.reset();
  cx.emit(MenuEvent::open_changed(open));
}

// Replaces a running fade with a zero-length tween resting at 0, so the panel goes at once. It
// must follow `change_open`, which would otherwise start the fade again.
void Menu::snap_closed(const gui::Clock& clock) {
  tween_.start = clock.now();
  tween_.duration = {};
  tween_.from = 0;
  tween_.to = 0;
}

void Menu::set_open(bool open, gui::Context<Menu>& cx) {
  if (open == open_) return;
  change_open(open, cx);
  cx.notify();
}

// Unlike `set_open(false)`, this skips the fade, and it also cuts short a fade already running on
// a closed menu. The event is emitted only if the menu was open.
void Menu::dismiss(gui::Context<Menu>& cx) {
  if (open_) change_open(false, cx);
  snap_closed(cx.app().clock());
  cx.notify();
}

// Shared by clicks, the enter and space keys and owner calls. Indexes out of range and rows that
// cannot be selected are ignored without an event.
void Menu::activate(std::size_t index, gui::Context<Menu>& cx) {
  if (index >= items_.size() || !items_[index].selectable()) return;
  MenuItem& item = items_[index];
  switch (item.variant.kind) {
    case ItemKind::Normal:
      cx.emit(MenuEvent::activated(index));
      break;
    case ItemKind::Checkbox:
      item.variant.checked = !item.variant.checked;
      cx.emit(MenuEvent::toggled(index, item.variant.checked));
      break;
    case ItemKind::Radio:
      // Choosing the radio row that is already checked emits nothing, but still goes on to the
      // closing rule below.
      if (!item.variant.checked) {
        select_radio(index, cx);
        cx.emit(MenuEvent::radio_selected(index, item.variant.group));
      }
      break;
    default:
      return;
  }
  // An explicit setting on the item wins; otherwise normal rows close the menu while checkbox and
  // radio rows leave it open for further choices.
  const bool close = item.closes_on_click.value_or(item.variant.kind == ItemKind::Normal);
  if (close) {
    // After a choice the panel vanishes without its fade, even in a menu with motion on. With
    // motion off the tween is not consulted for drawing, so there is nothing to snap.
    if (motion_) {
      if (open_) change_open(false, cx);
      snap_closed(cx.app().clock());
    } else if (open_) {
      change_open(false, cx);
    }
  }
  cx.notify();
}

void Menu::navigate(int step, gui::Context<Menu>& cx) {
  if (!open_) return;
  const std::optional<std::size_t> next = step_index(highlighted_, selectable(), step);
  // Scrolling comes before the comparison, so a row that stays highlighted is still brought back
  // into view if the list was scrolled away from it.
  if (next) scroll_highlight(*next);
  if (next == highlighted_) return;
  highlighted_ = next;
  cx.notify();
}

void Menu::set_items(std::vector<MenuItem> items, gui::Context<Menu>& cx) {
  items_ = std::move(items);
  // The highlight is an index into the old rows and could point at a different row, or past the
  // end, in the new list.
  highlighted_.reset();
  cx.notify();
}

// Keeps at most one row checked per group once it has made a change; rows of other groups are
// untouched. It emits no event, so an owner can set the choice silently; `activate` adds the event
// for user choices.
void Menu::select_radio(std::size_t index, gui::Context<Menu>& cx) {
  if (index >= items_.size()) return;
  MenuItem& chosen = items_[index];
  if (chosen.variant.kind != ItemKind::Radio || chosen.variant.checked) return;
  for (MenuItem& item : items_)
    if (item.variant.kind == ItemKind::Radio && item.variant.group == chosen.variant.group)
      item.variant.checked = false;
  chosen.variant.checked = true;
  cx.notify();
}

// With nothing highlighted it takes the first selectable row, whereas the enter key in an open
// menu does nothing in that case.
void Menu::choose_highlighted(gui::Context<Menu>& cx) {
  if (!open_) return;
  const std::optional<std::size_t> row = highlighted_ ? highlighted_ : edge_index(selectable(), false);
  if (row) activate(*row, cx);
}

void Menu::scroll_highlight(std::size_t index) {
  if (!scroll_area_) {
    scroll_.scroll_to_item(index);
    return;
  }
  // The offsets are computed from fixed heights, so these constants must agree with what
  // `render_item` and `render_row` draw.
  auto height = [&](std::size_t i) {
    return items_[i].variant.kind == ItemKind::Separator ? SEPARATOR_HEIGHT : ROW_HEIGHT;
  };
  if (index >= items_.size()) return;
  float top = 0;
  for (std::size_t i = 0; i < index; ++i) top += height(i);
  const gui::Point offset = scroll_.offset();
  // The scroll offset is zero or negative as the list moves up, hence the sign change here and
  // again when it is written back.
  const float visible_top = -offset.y;
  const float view = scroll_.bounds().size.height;
  // Moves only as far as needed. With 28 px rows, a visible top of 56 and a view of 112, row 6
  // spans 168 to 196 and ends below 168, so the position becomes 196 - 112 = 84. Row 1 starts at
  // 28, above the view, so the position becomes 28. A row already between the edges leaves it at
  // 56.
  float position = visible_top;
  if (top < visible_top)
    position = top;
  else if (top + height(index) > visible_top + view)
    position = top + height(index) - view;
  scroll_.set_offset({offset.x, -std::max(position, 0.0f)});
}

// Has two modes: closed, a few keys open the menu with a row already highlighted; open, keys move,
// choose or close. Other keys return before the keyboard flag or any state is touched.
void Menu::on_key(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<Menu>& cx) {
  const std::string& key = event.keystroke.key;
  if (!open_) {
    // An anchored menu has no trigger to open it from the keyboard, so it ignores keys while
    // closed.
    if (anchor_) return;
    std::optional<std::size_t> row;
    if (key == "up")
      row = edge_index(selectable(), true);
    else if (key == "down" || key == "enter" || key == "space")
      row = edge_index(selectable(), false);
    else
      return;
    keyboard_on(window);
    change_open(true, cx);
    // Set after `change_open` and before the notify, so the first open frame already shows the
    // highlight. The menu opens even when no row is selectable.
    highlighted_ = row;
    if (row) scroll_highlight(*row);
    cx.notify();
    return;
  }
  std::optional<std::size_t> row;
  if (key == "up" || key == "down") {
    row = step_index(highlighted_, selectable(), key == "up" ? -1 : 1);
  } else if (key == "home" || key == "end") {
    row = edge_index(selectable(), key == "end");
  } else if (key == "enter" || key == "space") {
    keyboard_on(window);
    if (highlighted_) activate(*highlighted_, cx);
    return;
  } else if (key == "escape") {
    keyboard_on(window);
    change_open(false, cx);
    cx.notify();
    return;
  } else {
    return;
  }
  if (!row) return;
  keyboard_on(window);
  scroll_highlight(*row);
  if (row != highlighted_) {
    highlighted_ = row;
    cx.notify();
  }
}

// ---- rendering ----

gui::AnyElement Menu::render_trigger(gui::Window& window, gui::Context<Menu>& cx) {
  gui::AnyElement face;
  switch (trigger_.kind) {
    case MenuTrigger::Kind::Label:
      face = button::Button::new_(gui::ElementId("menu-trigger", id_), trigger_.text)
                 .variant(button::ButtonVariant::Outline)
                 .size(button::ButtonSize::Md)
                 .focus(focus_)
                 .render(window, cx.app());
      break;
    case MenuTrigger::Kind::Icon:
      face = button::Button::icon(gui::ElementId("menu-trigger", id_), trigger_.text)
                 .variant(button::ButtonVariant::Outline)
                 .size(button::ButtonSize::Icon)
                 .focus(focus_)
                 .render(window, cx.app());
      break;
    case MenuTrigger::Kind::Custom:
      face = trigger_.builder(open_, window, cx.app());
      break;
  }
  gui::Div wrap = gui::div().id(gui::ElementId("menu-trigger-wrap", id_)).relative().flex().flex_none();
  wrap.child(std::move(face));
  wrap.child(bounds_recorder([weak = cx.weak_entity()](gui::Bounds b, gui::Window&, gui::App& app) {
    // Stores the bounds without a notify: asking for a redraw from each prepaint would keep the
    // window drawing.
    weak.update(app, [&](Menu& m, gui::Context<Menu>&) { m.trigger_bounds_ = b; });
  }));
  return std::move(wrap).on_click(
      cx.listener([](Menu& m, const gui::ClickEvent&, gui::Window& w, gui::Context<Menu>& c) {
        keyboard_off(w);
        m.change_open(!m.open_, c);
        c.notify();
      }));
}

gui::AnyElement Menu::render(gui::Window& window, gui::Context<Menu>& cx) {
  // Each frame of a fade asks for the next one, and the requests end when the tween stops moving.
  if (motion_ && tween_.moving()) window.request_animation_frame();
  gui::Div root = gui::div().id(gui::ElementId("menu", id_)).relative().flex().items_start();
  if (anchor_ || trigger_.kind == MenuTrigger::Kind::Custom)
    root = gui::Div(std::move(root).track_focus(focus_));
  root =
      gui::Div(std::move(root).on_key_down(cx.listener([](Menu& m, const gui::KeyDownEvent& e, gui::Window& w,
                                                          gui::Context<Menu>& c) { m.on_key(e, w, c); })));
  // An anchored menu draws no trigger: its reference is the area that opened it.
  if (!anchor_) root.child(render_trigger(window, cx));
  // The second condition keeps a closed menu's panel on screen until its fade-out ends.
  if (open_ || (motion_ && tween_.moving())) root.child(render_panel(window, cx));
  return root;
}

gui::AnyElement Menu::render_panel(gui::Window& window, gui::Context<Menu>& cx) {
  const Palette colors = palette(theme::is_light());
  // A pointer anchor acts as a reference of zero size, so the same placement code serves both
  // cases: an anchor at (300, 200), side Bottom and gap 4, gives a point at (300, 204).
  const gui::Bounds reference = anchor_ ? gui::Bounds{*anchor_, {0, 0}} : trigger_bounds_;
  const float available = available_height(side_, reference, gap_, window.viewport_size().height);
  const Placement at = place(side_, align_, reference, gap_, cross_offset_);

  std::vector<gui::AnyElement> rows;
  rows.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) rows.push_back(render_item(i, cx));

  gui::Div panel = gui::div()
                       .relative()
                       .occlude()
                       .flex()
                       .flex_col()
                       .flex_none()
                       .bg(colors.fill)
                       .border(1)
                       .border_color(colors.border)
                       .rounded(PANEL_RADIUS)
                       .shadow(popup_shadow());
  const float opacity = motion_ ? tween_.value() : 1.0f;
  if (opacity < 1) panel.opacity(std::max(opacity, 0.0f));
  if (width_)
    panel.w(*width_);
  else
    panel.min_w(MIN_PANEL_WIDTH);
  if (!open_) {
    // A fading panel still takes the presses that land on it.
    auto swallow =
        cx.listener([](Menu& m, const gui::MouseDownEvent& e, gui::Window&, gui::Context<Menu>& c) {
          // The bounds test limits this to presses on the panel, so presses elsewhere in the
          // window still reach their targets during the fade.
          if (m.panel_bounds_ && m.panel_bounds_->contains(e.position)) c.stop_propagation();
        });
    panel = gui::Div(std::move(panel).capture_mouse_down(gui::MouseButton::Left, swallow));
    panel = gui::Div(std::move(panel).capture_mouse_down(gui::MouseButton::Right, swallow));
  }

  if (scroll_area_) {
    // The scroll area gets a definite height, the smallest of three limits. Five rows ask for 5 *
    // 28 + 2 * 4 = 148; twenty ask for 568 and are capped at 360, or lower if the window has less
    // room.
    const float height = std::min(
        {static_cast<float>(items_.size()) * ROW_HEIGHT + 2 * LIST_PADDING, available, MAX_SCROLL_LIST});
    panel.child(
        scroll_area::ScrollArea::new_(gui::ElementId("menu-scroll", id_), scroll_)
            .edge_fades(false)
            .corner_radius(PANEL_RADIUS)
            .w_full()
            .h(height)
            .child(gui::div().flex().flex_col().w_full().padding(LIST_PADDING).children(std::move(rows)))
            .render(window, cx.app()));
  } else {
    gui::Div list = gui::div()
                        .id(gui::ElementId("menu-list", id_))
                        .flex()
                        .flex_col()
                        .w_full()
                        .padding(LIST_PADDING)
                        .max_h(available)
                        .overflow_y_scroll();
    list = gui::Div(std::move(list).track_scroll(scroll_));
    panel.child(std::move(list).children(std::move(rows)));
  }
  panel.child(bevel_overlay());
  panel = gui::Div(std::move(panel).on_mouse_down_out(
      cx.listener([](Menu& m, const gui::MouseDownEvent& e, gui::Window&, gui::Context<Menu>& c) {
        // A press on the trigger is left to the trigger's own click handler. Closing here would
        // make that click see a closed menu and open it again.
        if (!m.open_ || m.trigger_bounds_.contains(e.position)) return;
        m.change_open(false, c);
        c.notify();
      })));

  gui::Div wrapper = gui::div().relative().flex().flex_none().child(std::move(panel));
  wrapper.child(bounds_recorder([weak = cx.weak_entity()](gui::Bounds b, gui::Window&, gui::App& app) {
    weak.update(app, [&](Menu& m, gui::Context<Menu>&) { m.panel_bounds_ = b; });
  }));
  gui::AnyElement content = std::move(wrapper);
  // The wrapper takes its extent from the same reference that `place` used, so the two must stay
  // paired.
  if (align_ == Align::Center) content = align_center_wrap(side_, reference, std::move(content));
  gui::AnchoredElement overlay = gui::anchored().position(at.point).anchor(at.corner);
  // Only a menu with a trigger is shifted to stay inside the window margin; an anchored panel
  // stays at its computed point.
  if (!anchor_) overlay = std::move(overlay).snap_to_window_with_margin(WINDOW_MARGIN);
  return gui::deferred(std::move(overlay).child(std::move(content))).with_priority(OVERLAY_PRIORITY);
}

// The heights drawn here feed `scroll_highlight`: a label is 6 + 16 + 6 = 28, the same as
// ROW_HEIGHT, and a separator 4 + 1 + 4 = 9, the same as SEPARATOR_HEIGHT.
gui::AnyElement Menu::render_item(std::size_t index, gui::Context<Menu>& cx) {
  const MenuItem& item = items_[index];
  const Palette colors = palette(theme::is_light());
  switch (item.variant.kind) {
    case ItemKind::GroupLabel:
      return gui::div()
          .padding_left(item.inset ? 32 : 8)
          .padding_right(8)
          .padding_y(6)
          .text_size(12)
          .line_height(16)
          .font_weight(500.0f)
          .text_color(colors.group_label)
          .child(gui::text(item.label));
    case ItemKind::Separator:
      return gui::div().h(1).margin_x(8).margin_y(4).bg(colors.border);
    case ItemKind::Normal:
      return render_row(index, std::nullopt, cx);
    case ItemKind::Checkbox:
    case ItemKind::Radio:
      return render_row(index, item.variant.checked, cx);
  }
  return gui::div();
}

// `checked` carries two facts: unset means a normal row, which may show an icon and a shortcut,
// while a set value reserves the check column and tells whether the mark is drawn.
gui::AnyElement Menu::render_row(std::size_t index, std::optional<bool> checked, gui::Context<Menu>& cx) {
  const MenuItem& item = items_[index];
  const Palette colors = palette(theme::is_light());
  const bool highlighted = !item.disabled && highlighted_ == index;
  const gui::Hsla text = item.is_destructive ? colors.destructive : colors.text;
  gui::Div row = gui::div()
                     .id(gui::ElementId("menu-item", index))
                     .flex()
                     .flex_row()
                     .items_center()
                     .w_full()
                     .min_h(ROW_HEIGHT)
                     .padding_y(4)
                     .rounded(ROW_RADIUS)
                     .text_size(14)
                     .line_height(20)
                     .text_color(text);
  if (highlighted) row.bg(colors.highlight);
  if (item.disabled) row.opacity(DISABLED_OPACITY);
  if (!checked) {
    const bool icon = item.icon_path.has_value();
    // An icon row gives up 2 px of padding and 2 px of gap. Its label then starts at 6 + 16 + 6 =
    // 28, level with the labels of checkbox and radio rows.
    row.padding_left((item.inset ? 32.0f : 8.0f) - (icon ? 2.0f : 0.0f)).padding_right(8).gap(icon ? 6 : 8);
    if (icon) row.child(button::Button::render_icon(ICON_SIZE, *item.icon_path, text));
  } else {
    row.padding_left(6).padding_right(16).gap(6);
    // The box is added even when unchecked, so the label does not shift when the mark comes and
    // goes.
    gui::Div box = gui::div().size(ICON_SIZE).flex().flex_none().items_center().justify_center();
    if (*checked) box.child(gui::svg().path(CHECK_ICON).size(ICON_SIZE).flex_none().text_color(text));
    row.child(std::move(box));
  }
  row.child(gui::div().flex_1().child(gui::text(item.label)));
  if (!checked && item.shortcut_text)
    row.child(gui::div()
                  .flex_none()
                  .text_size(12)
                  .line_height(16)
                  .font_weight(500.0f)
                  .text_color(colors.shortcut)
                  .child(gui::text(*item.shortcut_text)));
  // Returning here leaves a disabled row without hover or click handlers, so the pointer cannot
  // highlight it.
  if (item.disabled) return row;
  row = gui::Div(
      std::move(row).on_hover([weak = cx.weak_entity(), index](bool hovered, gui::Window&, gui::App& app) {
        weak.update(app, [&](Menu& m, gui::Context<Menu>& c) {
          if (hovered && m.highlighted_ != index) {
            m.highlighted_ = index;
            c.notify();
          } else if (!hovered && m.highlighted_ == index) {
            // Leaving clears the highlight only if it is still on this row; otherwise a late leave
            // would wipe out one that the keyboard or another row has set since.
            m.highlighted_.reset();
            c.notify();
          }
        });
      }));
  return std::move(row).on_click(
      cx.listener([index](Menu& m, const gui::ClickEvent&, gui::Window& w, gui::Context<Menu>& c) {
        keyboard_off(w);
        m.activate(index, c);
      }));
}

}  // namespace tarvic_ui::menu
