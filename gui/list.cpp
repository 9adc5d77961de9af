#include "gui/list.h"

#include <algorithm>

#include "gui/div.h"

namespace gui {

namespace {

// The room an item may take while it is measured: its height is its content's.
constexpr float MEASURE_HEIGHT = 1e7f;

// Prefix sums with point updates, so that finding the item at a pixel position costs a logarithm
// of the item count rather than a walk over the items.
class Fenwick {
 public:
  void assign(const std::vector<double>& values) {
    tree_.assign(values.size() + 1, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
      tree_[i + 1] += values[i];
      std::size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
      if (parent < tree_.size()) tree_[parent] += tree_[i + 1];
    }
  }
  void add(std::size_t i, double delta) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  // The sum of [0, n).
  double prefix(std::size_t n) const {
    double sum = 0;
    for (; n > 0; n -= n & (~n + 1)) sum += tree_[n];
    return sum;
  }

 private:
  std::vector<double> tree_;
};

}  // namespace

struct ListState::State {
  ListAlignment alignment;
  float overdraw;
  std::vector<float> heights;  // negative: not measured yet
  Fenwick measured_heights;
  Fenwick unmeasured;
  double measured_total = 0;
  std::size_t measured_count = 0;
  // None: at the start (top alignment) or following the end (bottom alignment).
  std::optional<ListOffset> top;
  Bounds viewport;
  float measured_width = -1;
  // An item to bring into view at the next paint, where its neighbours can be measured.
  std::optional<std::size_t> reveal;

  std::size_t count() const { return heights.size(); }
  float estimate() const { return measured_count ? static_cast<float>(measured_total / measured_count) : 0; }
  float height_of(std::size_t ix) const { return heights[ix] >= 0 ? heights[ix] : estimate(); }
  float prefix(std::size_t ix) const {
    return static_cast<float>(measured_heights.prefix(ix) + unmeasured.prefix(ix) * estimate());
  }
  float content_height() const { return prefix(count()); }
  float max_top_px() const { return std::max(content_height() - viewport.size.height, 0.0f); }

  void rebuild() {
    std::vector<double> h(heights.size()), u(heights.size());
    measured_total = 0;
    measured_count = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
      bool known = heights[i] >= 0;
      h[i] = known ? heights[i] : 0;
      u[i] = known ? 0 : 1;
      if (known) measured_total += heights[i], ++measured_count;
    }
    measured_heights.assign(h);
    unmeasured.assign(u);
  }
  void set_height(std::size_t ix, float h) {
    float old = heights[ix];
    if (old == h) return;
    if (old >= 0) {
      measured_heights.add(ix, h - old);
      measured_total += h - old;
    } else {
      measured_heights.add(ix, h);
      unmeasured.add(ix, -1);
      measured_total += h;
      ++measured_count;
    }
    heights[ix] = h;
  }

  ListOffset logical_top() const {
    if (top) return *top;
    if (alignment == ListAlignment::Bottom) return offset_at(max_top_px());
    return {};
  }
  float top_px() const {
    auto t = logical_top();
    if (t.item_ix >= count()) return content_height();
    return prefix(t.item_ix) + t.offset_in_item;
  }
  // The item that holds the pixel position `px` from the start, and how far into it.
  ListOffset offset_at(float px) const {
    if (count() == 0) return {};
    std::size_t lo = 0, hi = count() - 1;
    while (lo < hi) {
      std::size_t mid = (lo + hi + 1) / 2;
      if (prefix(mid) <= px) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return {lo, std::max(px - prefix(lo), 0.0f)};
  }
  void set_top_px(float px) {
    float max = max_top_px();
    px = std::clamp(px, 0.0f, max);
    if (alignment == ListAlignment::Bottom && px >= max) {
      top.reset();
    } else {
      top = offset_at(px);
    }
  }
};

ListState::ListState(std::size_t item_count, ListAlignment alignment, float overdraw)
    : state_(std::make_shared<State>()) {
  state_->alignment = alignment;
  state_->overdraw = overdraw;
  state_->heights.assign(item_count, -1);
  state_->rebuild();
}

std::size_t ListState::item_count() const {
  return state_->count();
}

void ListState::reset(std::size_t count) {
  state_->heights.assign(count, -1);
  state_->top.reset();
  state_->rebuild();
}

void ListState::splice(std::size_t start, std::size_t end, std::size_t count) {
  auto& s = *state_;
  end = std::min(end, s.count());
  start = std::min(start, end);
  if (s.top) {
    auto& t = *s.top;
    if (t.item_ix >= start && t.item_ix < end) {
      t = {start, 0};
    } else if (t.item_ix >= end) {
      t.item_ix = t.item_ix - (end - start) + count;
    }
  }
  s.heights.erase(s.heights.begin() + start, s.heights.begin() + end);
  s.heights.insert(s.heights.begin() + start, count, -1);
  s.rebuild();
}

ListOffset ListState::logical_scroll_top() const {
  return state_->logical_top();
}

void ListState::scroll_to(ListOffset offset) {
  auto& s = *state_;
  if (offset.item_ix >= s.count()) {
    if (s.alignment == ListAlignment::Bottom) {
      s.top.reset();
    } else {
      s.set_top_px(s.content_height());
    }
    return;
  }
  s.top = ListOffset{offset.item_ix, std::max(offset.offset_in_item, 0.0f)};
}

void ListState::scroll_to_reveal_item(std::size_t ix) {
  auto& s = *state_;
  if (ix >= s.count()) return;
  // Compared by position, not by pixels: right after a reset no item has a height yet, and every
  // item would seem to sit at the top of the view.
  const ListOffset top = s.logical_top();
  if (ix < top.item_ix || (ix == top.item_ix && top.offset_in_item > 0)) {
    s.top = ListOffset{ix, 0};
  } else {
    // Settled at the next paint, where the items from the top down to it can be measured; an item
    // already in full view leaves the position alone.
    s.reveal = ix;
  }
}

void ListState::scroll_by(float distance) {
  auto& s = *state_;
  if (distance == 0 || s.count() == 0) return;
  s.set_top_px(s.top_px() + distance);
}

std::optional<Bounds> ListState::bounds_for_item(std::size_t ix) const {
  auto& s = *state_;
  if (ix >= s.count() || s.heights[ix] < 0) return std::nullopt;
  float top = s.viewport.top() + s.prefix(ix) - s.top_px();
  return Bounds{{s.viewport.left(), top}, {s.viewport.size.width, s.heights[ix]}};
}

Bounds ListState::viewport_bounds() const {
  return state_->viewport;
}

float ListState::content_height() const {
  return state_->content_height();
}

// ---- the element ----

LayoutId List::request_layout(Window& window, App&) {
  return window.request_layout(style_, {});
}

namespace {

struct BuiltItem {
  AnyElement element;
  float height;
};

struct VisibleRow {
  std::size_t ix;
  AnyElement element;
  float y;  // from the viewport's top
  float height;
};

// The top position after a reveal request: the least scroll that shows the whole item, its bottom
// on the viewport's bottom, or its top on the viewport's top when it is taller than the viewport.
// Only ever forwards: an item already in full view stays where it is.
template <class Build>
ListOffset reveal_item(ListState::State& s, std::size_t target, ListOffset top, float height, Build& build) {
  if (target <= top.item_ix) return {target, 0};
  float below = build(target).height;
  std::size_t j = target;
  while (below < height && j > 0) below += build(--j).height;
  ListOffset wanted = below >= height ? ListOffset{j, below - height} : ListOffset{0, 0};
  if (s.height_of(target) > height) wanted = {target, 0};
  if (wanted.item_ix > top.item_ix ||
      (wanted.item_ix == top.item_ix && wanted.offset_in_item > top.offset_in_item))
    return wanted;
  return top;
}

// The visible items from the top item down; `next_ix` and `bottom` end past the last one built.
template <class Build>
std::vector<VisibleRow> build_rows_down(ListOffset top, std::size_t count, float height, Build& build,
                                        std::size_t& next_ix, float& bottom) {
  std::vector<VisibleRow> rows;
  bottom = -top.offset_in_item;
  next_ix = top.item_ix;
  while (next_ix < count && bottom < height) {
    auto built = build(next_ix);
    rows.push_back({next_ix, std::move(built.element), bottom, built.height});
    bottom += built.height;
    ++next_ix;
  }
  return rows;
}

// Short of the bottom at the end of the items: brings earlier items in rather than leave a gap.
template <class Build>
void fill_to_bottom(std::vector<VisibleRow>& rows, ListOffset& top, float deficit, Build& build) {
  while (deficit > 0) {
    if (top.offset_in_item > 0) {
      const float shift = std::min(deficit, top.offset_in_item);
      top.offset_in_item -= shift;
      deficit -= shift;
      for (auto& row : rows) row.y += shift;
      continue;
    }
    if (top.item_ix == 0) break;
    auto built = build(top.item_ix - 1);
    const float first_y = rows.empty() ? 0 : rows.front().y;
    rows.insert(rows.begin(),
                VisibleRow{top.item_ix - 1, std::move(built.element), first_y - built.height, built.height});
    top = {top.item_ix - 1, built.height};
  }
}

// An item scrolled wholly past the top gives its place to the next one; the top follows the first row.
void drop_rows_above(std::vector<VisibleRow>& rows, ListOffset& top) {
  while (rows.size() > 1 && rows.front().y + rows.front().height <= 0) {
    rows.erase(rows.begin());
    top = {rows.front().ix, -rows.front().y};
  }
  if (!rows.empty()) top = {rows.front().ix, -rows.front().y};
}

}  // namespace

void List::prepaint(Bounds bounds, Window& window, App& app) {
  auto& s = state_.state();
  items_.clear();
  hitbox_ = window.insert_hitbox(bounds, false);
  s.viewport = bounds;
  if (bounds.size.width != s.measured_width) {
    // Heights depend on the width: everything is measured again.
    std::fill(s.heights.begin(), s.heights.end(), -1.0f);
    s.rebuild();
    s.measured_width = bounds.size.width;
  }
  const std::size_t count = s.count();
  if (count == 0) return;
  const float width = bounds.size.width;
  const float height = bounds.size.height;

  auto build = [&](std::size_t ix) {
    AnyElement element(div().w(width).flex_col().child(render_(ix, window, app)));
    LayoutId id = element.request_layout(window, app);
    window.compute_layout(id, {width, MEASURE_HEIGHT});
    const float measured = window.layout_bounds(id).size.height;
    s.set_height(ix, measured);
    return BuiltItem{std::move(element), measured};
  };

  ListOffset top = s.logical_top();
  if (top.item_ix >= count) top = {count - 1, 0};
  if (s.reveal) {
    const std::size_t target = std::min(*s.reveal, count - 1);
    s.reveal.reset();
    top = reveal_item(s, target, top, height, build);
    s.top = top;
  }

  std::size_t ix = 0;
  float y = 0;
  std::vector<VisibleRow> rows = build_rows_down(top, count, height, build, ix, y);
  fill_to_bottom(rows, top, height - y, build);
  drop_rows_above(rows, top);
  const bool at_end = ix >= count && y <= height + 0.5f;
  if (s.top || !(top == ListOffset{})) {
    if (!(s.alignment == ListAlignment::Bottom && !s.top && at_end)) s.top = top;
  }
  // Beyond the bottom, within the overdraw distance, unmeasured items are measured (not drawn).
  while (ix < count && y < height + s.overdraw) {
    if (s.heights[ix] < 0) build(ix);
    y += s.height_of(ix);
    ++ix;
  }

  window.with_content_mask(bounds, [&] {
    for (auto& row : rows) {
      const Point origin{bounds.left(), bounds.top() + row.y};
      window.with_element_offset(origin - window.element_offset(),
                                 [&] { row.element.prepaint(window, app); });
      items_.push_back({row.ix, std::move(row.element)});
    }
  });
}

void List::paint(Bounds bounds, Window& window, App& app) {
  window.scene_push_clip(bounds);
  window.with_content_mask(bounds, [&] {
    for (auto& item : items_) item.element.paint(window, app);
  });
  window.scene_pop_clip();
  if (!hitbox_) return;
  window.on_mouse_event<ScrollWheelEvent>([hitbox = *hitbox_, state = state_](const ScrollWheelEvent& e,
                                                                              DispatchPhase phase, Window& w,
                                                                              App& a) mutable {
    if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
    float dy = e.delta.pixel_delta(w.line_height()).y;
    auto before = state.logical_scroll_top();
    state.scroll_by(-dy);
    if (!(state.logical_scroll_top() == before)) {
      w.refresh();
      a.stop_propagation();
    }
  });
}

}  // namespace gui
