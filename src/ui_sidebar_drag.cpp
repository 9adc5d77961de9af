// Dragging a page in the sidebar: planning the drop as the pointer moves, edge scrolling, expanding
// what the pointer rests on, and the move on drop.

#include <algorithm>
#include <chrono>
#include <utility>

#include "gui/div.h"
#include "gui/text.h"
#include "src/app_theme.h"
#include "src/ui.h"

namespace ui {

namespace {

// The preview sits below and to the right of the pointer.
constexpr float PREVIEW_OFFSET_TOP = 24;
constexpr float PREVIEW_OFFSET_LEFT = 20;
constexpr float PREVIEW_PADDING_X = 12;
constexpr float PREVIEW_PADDING_Y = 4;
constexpr float PREVIEW_RADIUS = 6;
constexpr float PREVIEW_TEXT_SIZE = 14;
constexpr std::uint32_t PREVIEW_BACKGROUND = 0x303030;
constexpr std::uint32_t PREVIEW_TEXT = 0xEEEEEE;

// Resting this long inside a collapsed page or group opens it.
constexpr std::chrono::milliseconds HOVER_EXPAND_DELAY{500};
// A frame's time step is kept in this range, so that a stalled frame does not jump the list.
constexpr double MIN_STEP_SECONDS = 0.001;
constexpr double MAX_STEP_SECONDS = 0.064;
// Within this distance of the list's top or bottom edge the list scrolls, faster nearer the edge.
constexpr float EDGE_ZONE = 36;
constexpr float MAX_EDGE_SPEED = 280;  // px per second, at the edge itself
// The most list items one frame looks at for the row under the pointer.
constexpr std::size_t REPLAN_ITEMS = 128;

// Where `dragged` lands with the pointer over `row`; none when the pointer is outside its bounds.
std::optional<sidebar_drag::Destination> plan_at(const Panel& panel, std::string_view dragged,
                                                 const note_tree::TreeRow& row, gui::Bounds bounds,
                                                 gui::Point pointer) {
  const std::size_t depth = sidebar_drag::desired_depth(row.depth, pointer.x - bounds.left());
  const float fraction = (pointer.y - bounds.top()) / std::max(bounds.size.height, 1.0f);
  return sidebar_drag::plan(panel.tree, panel.summaries, dragged, row, fraction, depth);
}

// The list's scroll speed for a pointer at `pointer` over `viewport`: upwards (negative) near the
// top edge, which wins when the list is short enough for both to apply.
float edge_speed(gui::Bounds viewport, gui::Point pointer) {
  const float top = pointer.y - viewport.top();
  const float bottom = viewport.bottom() - pointer.y;
  if (top < EDGE_ZONE) return -MAX_EDGE_SPEED * (EDGE_ZONE - top) / EDGE_ZONE;
  if (bottom < EDGE_ZONE) return MAX_EDGE_SPEED * (EDGE_ZONE - bottom) / EDGE_ZONE;
  return 0;
}

}  // namespace

gui::AnyElement NoteDrag::render(gui::Window& window, gui::App& app) const {
  (void)window, (void)app;
  return gui::AnyElement(gui::div()
                             .padding_top(PREVIEW_OFFSET_TOP)
                             .padding_left(PREVIEW_OFFSET_LEFT)
                             .child(gui::AnyElement(gui::div()
                                                        .padding_x(PREVIEW_PADDING_X)
                                                        .padding_y(PREVIEW_PADDING_Y)
                                                        .rounded(PREVIEW_RADIUS)
                                                        .bg(app_theme::neutral(PREVIEW_BACKGROUND))
                                                        .text_color(app_theme::neutral(PREVIEW_TEXT))
                                                        .text_size(PREVIEW_TEXT_SIZE)
                                                        .child(gui::AnyElement(gui::text(title))))));
}

void Panel::start_tree_drag(const std::string& id, Cx& cx) {
  pending_drop.reset();
  hover_expand.reset();
  dragged_note = id;
  drag_step_at = cx.app().clock().now();
  sync_tree_motion(false);
  cx.notify();
}

void Panel::update_tree_drop(const std::string& dragged, const note_tree::TreeRow& row,
                             gui::Bounds row_bounds, gui::Point pointer, Cx& cx) {
  tree_drag_pointer = pointer;
  // Every row hears every move of the drag; only the row under the pointer plans.
  if (row_bounds.contains(pointer)) {
    std::optional<sidebar_drag::Destination> planned = plan_at(*this, dragged, row, row_bounds, pointer);
    if (planned != pending_drop) {
      hover_expand.reset();
      if (planned && planned->edge == sidebar_drag::Edge::Inside) {
        const std::optional<std::string>& target =
            planned->parent_id ? planned->parent_id : planned->group_id;
        if (target) hover_expand.emplace(*target, cx.app().clock().now());
      }
      pending_drop = std::move(planned);
      cx.notify();
    }
  }
  with_window(cx, [&](gui::Window& window) { schedule_drag_frame(window, cx); });
}

void Panel::step_tree_drag(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  if (!app.has_active_drag()) {
    pending_drop.reset();
    hover_expand.reset();
    tree_drag_pointer.reset();
    dragged_note.reset();
    cx.notify();
    return;
  }
  const gui::Instant now = app.clock().now();
  bool another_frame = false;

  if (hover_expand) {
    if (now - hover_expand->second >= HOVER_EXPAND_DELAY) {
      const std::string id = std::move(hover_expand->first);
      hover_expand.reset();
      if (!tree.expanded.contains(id)) toggle_note(id, cx);
    } else {
      another_frame = true;
    }
  }

  const double dt = std::clamp(std::chrono::duration<double>(now - drag_step_at).count(), MIN_STEP_SECONDS,
                               MAX_STEP_SECONDS);
  drag_step_at = now;

  if (tree_drag_pointer) {
    const gui::Point pointer = *tree_drag_pointer;
    const gui::Bounds viewport = tree_list.viewport_bounds();
    if (!viewport.contains(pointer)) {
      pending_drop.reset();
      hover_expand.reset();
      cx.notify();
    } else if (const float speed = edge_speed(viewport, pointer); speed != 0) {
      tree_list.scroll_by(static_cast<float>(speed * dt));
      another_frame = true;
      cx.notify();
      // The rows moved under a still pointer: the one now under it decides the drop.
      if (dragged_note) {
        const std::size_t first = tree_list.logical_scroll_top().item_ix;
        const std::size_t end = std::min(first + REPLAN_ITEMS, tree_motion.rows.size());
        for (std::size_t ix = first; ix < end; ++ix) {
          const std::optional<gui::Bounds> bounds = tree_list.bounds_for_item(ix);
          if (!bounds) continue;
          if (bounds->top() > viewport.bottom()) break;
          if (!bounds->contains(pointer)) continue;
          pending_drop = plan_at(*this, *dragged_note, tree_motion.rows[ix].row, *bounds, pointer);
          break;
        }
      }
    }
  }

  if (another_frame) schedule_drag_frame(window, cx);
}

void Panel::schedule_drag_frame(gui::Window& window, Cx& cx) {
  if (drag_frame_scheduled) return;
  drag_frame_scheduled = true;
  window.on_next_frame([panel = cx.weak_entity()](gui::Window& next_window, gui::App& app) {
    panel.update(app, [&](Panel& self, Cx& c) {
      self.drag_frame_scheduled = false;
      self.step_tree_drag(next_window, c);
    });
  });
}

void Panel::commit_tree_drop(const std::string& dragged, gui::Window& window, Cx& cx) {
  const std::optional<sidebar_drag::Destination> drop = std::exchange(pending_drop, std::nullopt);
  hover_expand.reset();
  tree_drag_pointer.reset();
  if (!save(cx)) return;
  if (!drop) {
    cx.notify();
    return;
  }
  // The newest stored revision, not the sidebar's: a drop acts on the page as it is now, and the
  // store still refuses a destination that moved meanwhile.
  auto current = store.get(dragged);
  if (!current) return;
  auto moved = store.relocate_note(dragged, drop->parent_id, drop->group_id, drop->anchor_id,
                                   drop->edge == sidebar_drag::Edge::Before, current->revision);
  if (!moved) {
    show_error(moved.error().message);
  } else {
    refresh_tree(cx);
    reveal_note(dragged, cx);
    if (note && note->id == dragged) load(std::move(*moved), window, cx);
  }
  cx.notify();
}

}  // namespace ui
