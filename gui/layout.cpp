#include "gui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gui {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr int TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3;
// How many blur radii past its shape a box shadow may still show, for paint extents.
constexpr float SHADOW_BLUR_REACH = 2;

// The edge where an axis starts and where it ends: x runs left to right, y top to bottom.
int start_edge(int axis) {
  return axis == 0 ? LEFT : TOP;
}
int end_edge(int axis) {
  return axis == 0 ? RIGHT : BOTTOM;
}

float axis_of(Size s, int axis) {
  return axis == 0 ? s.width : s.height;
}
void set_axis(Size& s, int axis, float v) {
  (axis == 0 ? s.width : s.height) = v;
}
void set_axis(Point& p, int axis, float v) {
  (axis == 0 ? p.x : p.y) = v;
}

LayoutEngine::Dim to_dim(const Length& l, float rem) {
  using K = LayoutEngine::Dim::Kind;
  switch (l.kind) {
    case Length::Kind::Auto:
      return {K::Auto, 0};
    case Length::Kind::Px:
      return {K::Px, l.value};
    case Length::Kind::Rems:
      return {K::Px, l.value * rem};
    case Length::Kind::Fraction:
      return {K::Fraction, l.value};
  }
  return {};
}

float clamp_size(float v, float mn, float mx) {
  return std::max(mn, std::min(v, mx));
}

bool same(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

std::optional<float> minus(std::optional<float> v, float by) {
  if (!v) return std::nullopt;
  return std::max(0.0f, *v - by);
}

}  // namespace

void LayoutEngine::clear() {
  nodes_.clear();
  children_.clear();
  measures_.clear();
  absolute_.clear();
  extent_.clear();
  floats_.clear();
}

LayoutEngine::NodeStyle LayoutEngine::resolve_style(const Style& s, float rem) {
  NodeStyle n;
  n.display = s.display;
  n.position = s.position;
  const Length* insets[4] = {&s.inset.top, &s.inset.right, &s.inset.bottom, &s.inset.left};
  const Length* margins[4] = {&s.margin.top, &s.margin.right, &s.margin.bottom, &s.margin.left};
  const Length* paddings[4] = {&s.padding.top, &s.padding.right, &s.padding.bottom, &s.padding.left};
  float borders[4] = {s.border_widths.top, s.border_widths.right, s.border_widths.bottom,
                      s.border_widths.left};
  for (int i = 0; i < 4; ++i) {
    n.inset[i] = to_dim(*insets[i], rem);
    n.margin[i] = to_dim(*margins[i], rem);
    n.padding[i] = to_dim(*paddings[i], rem);
    n.border[i] = borders[i];
  }
  n.size[0] = to_dim(s.size.width, rem);
  n.size[1] = to_dim(s.size.height, rem);
  n.min_size[0] = to_dim(s.min_size.width, rem);
  n.min_size[1] = to_dim(s.min_size.height, rem);
  n.max_size[0] = to_dim(s.max_size.width, rem);
  n.max_size[1] = to_dim(s.max_size.height, rem);
  n.aspect_ratio = s.aspect_ratio;
  n.gap[0] = to_dim(s.gap.width, rem);
  n.gap[1] = to_dim(s.gap.height, rem);
  n.direction = s.flex_direction;
  n.wrap = s.flex_wrap;
  n.align_items = s.align_items;
  n.align_self = s.align_self;
  n.align_content = s.align_content;
  n.justify = s.justify_content;
  n.grow = s.flex_grow;
  n.shrink = s.flex_shrink;
  n.basis = to_dim(s.flex_basis, rem);
  n.clips[0] = s.overflow_x != Overflow::Visible;
  n.clips[1] = s.overflow_y != Overflow::Visible;
  n.visual_margin = 0;
  for (const BoxShadow& shadow : s.box_shadow) {
    // A blurred edge fades out within about one and a half blur radii of the shape.
    float reach = std::max(std::abs(shadow.offset.x), std::abs(shadow.offset.y)) + shadow.spread_radius +
                  SHADOW_BLUR_REACH * shadow.blur_radius + 1;
    n.visual_margin = std::max(n.visual_margin, reach);
  }
  return n;
}

LayoutId LayoutEngine::request_layout(const Style& style, float rem_size,
                                      std::span<const LayoutId> children) {
  Node node;
  node.style = resolve_style(style, rem_size);
  node.first_child = static_cast<std::uint32_t>(children_.size());
  node.child_count = static_cast<std::uint32_t>(children.size());
  children_.insert(children_.end(), children.begin(), children.end());
  nodes_.push_back(std::move(node));
  return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, float rem_size, MeasureFn measure) {
  Node node;
  node.style = resolve_style(style, rem_size);
  node.measure = static_cast<int>(measures_.size());
  measures_.push_back(std::move(measure));
  nodes_.push_back(std::move(node));
  return static_cast<LayoutId>(nodes_.size() - 1);
}

void LayoutEngine::compute_layout(LayoutId root, Size available) {
  Input in;
  in.available[0] = available.width;
  in.available[1] = available.height;
  in.parent[0] = available.width;
  in.parent[1] = available.height;
  compute(root, in, true);
  nodes_[root].location = {};
  if (absolute_.size() < nodes_.size()) {
    absolute_.resize(nodes_.size());
    extent_.resize(nodes_.size());
    floats_.resize(nodes_.size());
  }
  absolutize(root, {});
}

void LayoutEngine::absolutize(LayoutId id, Point parent_origin) {
  const Node& n = nodes_[id];
  absolute_[id] = parent_origin + n.location;
  const Bounds own{absolute_[id], n.size};
  Bounds extent = n.style.visual_margin > 0 ? own.dilate(n.style.visual_margin) : own;
  bool floats = n.floating;
  for (std::uint32_t i = 0; i < n.child_count; ++i) {
    const LayoutId child = children_[n.first_child + i];
    absolutize(child, absolute_[id]);
    if (floats_[child]) {
      floats = true;
      continue;
    }
    // What a child paints past a clipped axis is cut away.
    Bounds reach = extent_[child];
    bool shown = true;
    for (int a = 0; a < 2 && shown; ++a) {
      if (!n.style.clips[a]) continue;
      const float start = std::max(a == 0 ? reach.left() : reach.top(), a == 0 ? own.left() : own.top());
      const float end =
          std::min(a == 0 ? reach.right() : reach.bottom(), a == 0 ? own.right() : own.bottom());
      shown = start <= end;
      set_axis(reach.origin, a, start);
      set_axis(reach.size, a, std::max(0.0f, end - start));
    }
    if (shown) extent = extent.union_with(reach);
  }
  extent_[id] = extent;
  floats_[id] = floats;
}

std::optional<Bounds> LayoutEngine::layout_extent(LayoutId id) const {
  if (id >= extent_.size() || floats_[id]) return std::nullopt;
  return extent_[id];
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const {
  Point origin = id < absolute_.size() ? absolute_[id] : Point{};
  return {origin, nodes_[id].size};
}

Size LayoutEngine::content_size(LayoutId id) const {
  return nodes_[id].content;
}

Size LayoutEngine::compute(LayoutId id, const Input& in, bool perform) {
  Node& n = nodes_[id];
  for (int i = 0; i < n.cache_len; ++i) {
    auto& e = n.cache[i];
    if ((perform && !e.performed) || !same(e.known[0], in.known[0]) || !same(e.known[1], in.known[1]) ||
        !same(e.available[0], in.available[0]) || !same(e.available[1], in.available[1]) ||
        !same(e.parent[0], in.parent[0]) || !same(e.parent[1], in.parent[1]))
      continue;
    return e.size;
  }
  Size size = compute_uncached(id, in, perform);
  Node& after = nodes_[id];
  if (perform) {
    // Only the latest performed layout matches the children's stored positions.
    for (int i = 0; i < after.cache_len; ++i) after.cache[i].performed = false;
  }
  CacheEntry entry{{in.known[0], in.known[1]},
                   {in.available[0], in.available[1]},
                   {in.parent[0], in.parent[1]},
                   size,
                   perform};
  after.cache[after.cache_next] = entry;
  after.cache_next = (after.cache_next + 1) % 4;
  after.cache_len = std::min<std::uint8_t>(after.cache_len + 1, 4);
  if (perform) after.size = size;
  return size;
}

Size LayoutEngine::compute_uncached(LayoutId id, const Input& in, bool perform) {
  Node& n = nodes_[id];
  const NodeStyle& s = n.style;
  if (s.display == Display::None) {
    if (perform) {
      n.size = {};
      n.content = {};
    }
    return {};
  }
  float pb[2];
  for (int a = 0; a < 2; ++a) {
    pb[a] = s.padding[start_edge(a)].resolve(in.parent[0]).value_or(0) +
            s.padding[end_edge(a)].resolve(in.parent[0]).value_or(0) + s.border[start_edge(a)] +
            s.border[end_edge(a)];
  }
  float mn[2], mx[2];
  std::optional<float> known[2];
  for (int a = 0; a < 2; ++a) {
    mn[a] = std::max(pb[a], s.min_size[a].resolve(in.parent[a]).value_or(0));
    mx[a] = std::max(mn[a], s.max_size[a].resolve(in.parent[a]).value_or(INF));
    known[a] = in.known[a] ? in.known[a] : s.size[a].resolve(in.parent[a]);
  }
  if (s.aspect_ratio && *s.aspect_ratio > 0) {
    if (known[0] && !known[1]) known[1] = *known[0] / *s.aspect_ratio;
    if (known[1] && !known[0]) known[0] = *known[1] * *s.aspect_ratio;
  }
  for (int a = 0; a < 2; ++a)
    if (known[a] && !in.known[a]) known[a] = clamp_size(*known[a], mn[a], mx[a]);

  if (n.measure >= 0 || n.child_count == 0) {
    Size content{};
    if (n.measure >= 0 && !(known[0] && known[1])) {
      content = measures_[n.measure](minus(known[0], pb[0]), minus(known[1], pb[1]),
                                     minus(in.available[0], pb[0]), minus(in.available[1], pb[1]));
    }
    Size out;
    for (int a = 0; a < 2; ++a)
      set_axis(out, a, known[a] ? *known[a] : clamp_size(axis_of(content, a) + pb[a], mn[a], mx[a]));
    if (perform) {
      nodes_[id].content = out;
    }
    return out;
  }
  Input resolved = in;
  resolved.known[0] = known[0];
  resolved.known[1] = known[1];
  Size out = compute_flex(id, resolved, perform);
  for (int a = 0; a < 2; ++a)
    if (!known[a]) set_axis(out, a, clamp_size(axis_of(out, a), mn[a], mx[a]));
  return out;
}

Size LayoutEngine::compute_flex(LayoutId id, const Input& in, bool perform) {
  const NodeStyle s = nodes_[id].style;  // a copy: recursion may grow the node vector's users
  const std::uint32_t first = nodes_[id].first_child, count = nodes_[id].child_count;
  const bool row = s.direction == FlexDirection::Row || s.direction == FlexDirection::RowReverse;
  const bool reverse =
      s.direction == FlexDirection::RowReverse || s.direction == FlexDirection::ColumnReverse;
  const int main = row ? 0 : 1, cross = 1 - main;

  float pad[4], border[4];
  for (int e = 0; e < 4; ++e) {
    pad[e] = s.padding[e].resolve(in.parent[0]).value_or(0);
    border[e] = s.border[e];
  }
  float pb[2], lead[2];
  for (int a = 0; a < 2; ++a) {
    lead[a] = pad[start_edge(a)] + border[start_edge(a)];
    pb[a] = lead[a] + pad[end_edge(a)] + border[end_edge(a)];
  }
  std::optional<float> inner_known[2], inner_avail[2];
  for (int a = 0; a < 2; ++a) {
    inner_known[a] = minus(in.known[a], pb[a]);
    inner_avail[a] = inner_known[a] ? inner_known[a] : minus(in.available[a], pb[a]);
  }
  const float gap_main = s.gap[main].resolve(inner_known[main]).value_or(0);
  const float gap_cross = s.gap[cross].resolve(inner_known[cross]).value_or(0);

  struct Item {
    LayoutId id;
    float margin[4];
    bool auto_margin[4];
    std::optional<float> size[2];
    float mn[2], mx[2];
    float grow, shrink;
    AlignItems align;
    float base = 0, hypothetical = 0, target = 0, cross_size = 0;
    bool frozen = false;
    float violation = 0;
    float outer_main() const { return target + margin_sum(0); }
    float margin_sum(int which) const { return which == 0 ? main_margin : cross_margin; }
    float main_margin = 0, cross_margin = 0;
    Point position;
  };
  std::vector<Item> items;
  items.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    LayoutId cid = children_[first + i];
    const NodeStyle& cs = nodes_[cid].style;
    if (cs.display == Display::None || cs.position == Position::Absolute) continue;
    Item it{};
    it.id = cid;
    for (int e = 0; e < 4; ++e) {
      it.auto_margin[e] = cs.margin[e].kind == Dim::Kind::Auto;
      it.margin[e] = cs.margin[e].resolve(inner_known[0]).value_or(0);
    }
    it.main_margin = it.margin[start_edge(main)] + it.margin[end_edge(main)];
    it.cross_margin = it.margin[start_edge(cross)] + it.margin[end_edge(cross)];
    float cpb[2];
    for (int a = 0; a < 2; ++a) {
      cpb[a] = cs.padding[start_edge(a)].resolve(inner_known[0]).value_or(0) +
               cs.padding[end_edge(a)].resolve(inner_known[0]).value_or(0) + cs.border[start_edge(a)] +
               cs.border[end_edge(a)];
      it.mn[a] = std::max(cpb[a], cs.min_size[a].resolve(inner_known[a]).value_or(0));
      it.mx[a] = std::max(it.mn[a], cs.max_size[a].resolve(inner_known[a]).value_or(INF));
      it.size[a] = cs.size[a].resolve(inner_known[a]);
    }
    if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
      if (it.size[0] && !it.size[1]) it.size[1] = *it.size[0] / *cs.aspect_ratio;
      if (it.size[1] && !it.size[0]) it.size[0] = *it.size[1] * *cs.aspect_ratio;
    }
    for (int a = 0; a < 2; ++a)
      if (it.size[a]) it.size[a] = clamp_size(*it.size[a], it.mn[a], it.mx[a]);
    it.grow = cs.grow;
    it.shrink = cs.shrink;
    it.align =
        cs.align_self == AlignSelf::Auto ? s.align_items : static_cast<AlignItems>(int(cs.align_self) - 1);
    items.push_back(it);
  }

  const bool single_line = s.wrap == FlexWrap::NoWrap;
  auto stretches = [&](const Item& it) {
    return it.align == AlignItems::Stretch && !it.size[cross] && !it.auto_margin[start_edge(cross)] &&
           !it.auto_margin[end_edge(cross)];
  };

  // Flex base sizes.
  for (auto& it : items) {
    const NodeStyle& cs = nodes_[it.id].style;
    std::optional<float> basis = cs.basis.resolve(inner_known[main]);
    if (!basis) basis = it.size[main];
    if (!basis) {
      Input ci;
      ci.known[cross] = it.size[cross];
      if (!ci.known[cross] && stretches(it) && single_line && inner_known[cross])
        ci.known[cross] = clamp_size(*inner_known[cross] - it.cross_margin, it.mn[cross], it.mx[cross]);
      ci.available[main] = minus(inner_avail[main], it.main_margin);
      ci.available[cross] = minus(inner_avail[cross], it.cross_margin);
      ci.parent[0] = inner_known[0];
      ci.parent[1] = inner_known[1];
      basis = axis_of(compute(it.id, ci, false), main);
    }
    it.base = *basis;
    it.hypothetical = clamp_size(it.base, it.mn[main], it.mx[main]);
    it.target = it.hypothetical;
  }

  // Lines.
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // [begin, end) into items
  if (single_line || !inner_avail[main]) {
    lines.push_back({0, items.size()});
  } else {
    std::size_t begin = 0;
    float used = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      float outer = items[i].hypothetical + items[i].main_margin;
      if (i > begin && used + gap_main + outer > *inner_avail[main]) {
        lines.push_back({begin, i});
        begin = i;
        used = outer;
      } else {
        used += (i > begin ? gap_main : 0) + outer;
      }
    }
    lines.push_back({begin, items.size()});
  }

  // Flexible lengths, per line, when the main size is known.
  if (inner_known[main]) {
    for (auto [b, e] : lines) {
      if (b == e) continue;
      float gaps = gap_main * static_cast<float>(e - b - 1);
      float sum_hyp = gaps;
      for (std::size_t i = b; i < e; ++i) sum_hyp += items[i].hypothetical + items[i].main_margin;
      const float avail = *inner_known[main];
      const bool grow = sum_hyp < avail;
      for (std::size_t i = b; i < e; ++i) {
        auto& it = items[i];
        float factor = grow ? it.grow : it.shrink;
        it.frozen =
            factor == 0 || (grow && it.base > it.hypothetical) || (!grow && it.base < it.hypothetical);
        it.target = it.hypothetical;
      }
      auto free_space = [&] {
        float used = gaps;
        for (std::size_t i = b; i < e; ++i)
          used += (items[i].frozen ? items[i].target : items[i].base) + items[i].main_margin;
        return avail - used;
      };
      const float initial_free = free_space();
      for (int round = 0; round < 64; ++round) {
        bool any = false;
        for (std::size_t i = b; i < e; ++i) any |= !items[i].frozen;
        if (!any) break;
        float remaining = free_space();
        float factors = 0, scaled = 0;
        for (std::size_t i = b; i < e; ++i) {
          if (items[i].frozen) continue;
          factors += grow ? items[i].grow : items[i].shrink;
          scaled += items[i].shrink * items[i].base;
        }
        if (factors < 1) {
          float candidate = initial_free * factors;
          if (std::abs(candidate) < std::abs(remaining)) remaining = candidate;
        }
        float total_violation = 0;
        for (std::size_t i = b; i < e; ++i) {
          auto& it = items[i];
          if (it.frozen) continue;
          float t = it.base;
          if (grow) {
            if (factors > 0) t = it.base + remaining * it.grow / factors;
          } else if (scaled > 0) {
            t = it.base + remaining * (it.shrink * it.base) / scaled;
          }
          float clamped = clamp_size(t, it.mn[main], it.mx[main]);
          it.violation = clamped - t;
          it.target = clamped;
          total_violation += it.violation;
        }
        for (std::size_t i = b; i < e; ++i) {
          auto& it = items[i];
          if (it.frozen) continue;
          if (total_violation == 0 || (total_violation > 0 && it.violation > 0) ||
              (total_violation < 0 && it.violation < 0))
            it.frozen = true;
        }
      }
    }
  }

  // Hypothetical cross sizes.
  auto cross_input = [&](const Item& it, float main_size) {
    Input ci;
    ci.known[main] = main_size;
    ci.known[cross] = it.size[cross];
    ci.available[main] = main_size;
    ci.available[cross] = minus(inner_avail[cross], it.cross_margin);
    ci.parent[0] = inner_known[0];
    ci.parent[1] = inner_known[1];
    return ci;
  };
  for (auto& it : items) {
    if (it.size[cross]) {
      it.cross_size = *it.size[cross];
    } else if (stretches(it) && single_line && inner_known[cross]) {
      it.cross_size = clamp_size(*inner_known[cross] - it.cross_margin, it.mn[cross], it.mx[cross]);
    } else {
      it.cross_size = clamp_size(axis_of(compute(it.id, cross_input(it, it.target), false), cross),
                                 it.mn[cross], it.mx[cross]);
    }
  }
  std::vector<float> line_cross(lines.size(), 0);
  for (std::size_t l = 0; l < lines.size(); ++l)
    for (std::size_t i = lines[l].first; i < lines[l].second; ++i)
      line_cross[l] = std::max(line_cross[l], items[i].cross_size + items[i].cross_margin);
  if (single_line && inner_known[cross]) line_cross[0] = *inner_known[cross];

  float content_main = 0, content_cross = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto [b, e] = lines[l];
    float sum = e > b ? gap_main * static_cast<float>(e - b - 1) : 0;
    for (std::size_t i = b; i < e; ++i) sum += items[i].target + items[i].main_margin;
    content_main = std::max(content_main, sum);
    content_cross += line_cross[l] + (l > 0 ? gap_cross : 0);
  }
  Size out;
  set_axis(out, main, in.known[main] ? *in.known[main] : content_main + pb[main]);
  set_axis(out, cross, in.known[cross] ? *in.known[cross] : content_cross + pb[cross]);
  if (!perform) return out;

  // The node's final size is decided by now (its own min and max were applied by the caller when
  // it was auto, and a caller performing a layout passes the size it decided as known).
  const float inner_main = std::max(0.0f, axis_of(out, main) - pb[main]);
  const float inner_cross = std::max(0.0f, axis_of(out, cross) - pb[cross]);
  if (single_line) line_cross[0] = inner_cross;

  // Lines along the cross axis.
  std::vector<float> line_start(lines.size(), 0);
  {
    float used = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) used += line_cross[l] + (l > 0 ? gap_cross : 0);
    float free = inner_cross - used;
    float offset = 0, between = gap_cross;
    const auto n_lines = static_cast<float>(lines.size());
    if (!single_line) {
      switch (s.align_content) {
        case AlignContent::Start:
          break;
        case AlignContent::End:
          offset = free;
          break;
        case AlignContent::Center:
          offset = free / 2;
          break;
        case AlignContent::Stretch:
          if (free > 0)
            for (auto& c : line_cross) c += free / n_lines;
          break;
        case AlignContent::SpaceBetween:
          if (free > 0 && lines.size() > 1) between += free / (n_lines - 1);
          break;
        case AlignContent::SpaceAround:
          if (free > 0) {
            offset = free / n_lines / 2;
            between += free / n_lines;
          } else {
            offset = free / 2;
          }
          break;
      }
    }
    float pos = offset;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      line_start[l] = pos;
      pos += line_cross[l] + between;
    }
  }

  Size content_extent{};
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto [b, e] = lines[l];
    if (b == e) continue;
    float used = gap_main * static_cast<float>(e - b - 1);
    int auto_margins = 0;
    for (std::size_t i = b; i < e; ++i) {
      used += items[i].target + items[i].main_margin;
      auto_margins += items[i].auto_margin[start_edge(main)] + items[i].auto_margin[end_edge(main)];
    }
    float free = inner_main - used;
    float offset = 0, between = gap_main, auto_share = 0;
    const auto n_items = static_cast<float>(e - b);
    if (free > 0 && auto_margins > 0) {
      auto_share = free / static_cast<float>(auto_margins);
    } else {
      switch (s.justify) {
        case JustifyContent::Start:
          break;
        case JustifyContent::End:
          offset = free;
          break;
        case JustifyContent::Center:
          offset = free / 2;
          break;
        case JustifyContent::SpaceBetween:
          if (free > 0 && e - b > 1) between += free / (n_items - 1);
          break;
        case JustifyContent::SpaceAround:
          if (free > 0) {
            offset = free / n_items / 2;
            between += free / n_items;
          } else {
            offset = free / 2;
          }
          break;
        case JustifyContent::SpaceEvenly:
          if (free > 0) {
            offset = free / (n_items + 1);
            between += free / (n_items + 1);
          } else {
            offset = free / 2;
          }
          break;
      }
    }
    float pos = offset;
    for (std::size_t i = b; i < e; ++i) {
      auto& it = items[i];
      float m_start = it.margin[start_edge(main)] + (it.auto_margin[start_edge(main)] ? auto_share : 0);
      float m_end = it.margin[end_edge(main)] + (it.auto_margin[end_edge(main)] ? auto_share : 0);
      float main_pos = pos + m_start;
      pos += m_start + it.target + m_end + between;
      if (reverse) main_pos = inner_main - main_pos - it.target;

      // Cross axis.
      if (stretches(it))
        it.cross_size = clamp_size(line_cross[l] - it.cross_margin, it.mn[cross], it.mx[cross]);
      float cfree = line_cross[l] - it.cross_size - it.cross_margin;
      float cross_pos = it.margin[start_edge(cross)];
      bool auto_start = it.auto_margin[start_edge(cross)], auto_end = it.auto_margin[end_edge(cross)];
      if (auto_start || auto_end) {
        if (auto_start && auto_end) {
          cross_pos += std::max(0.0f, cfree) / 2;
        } else if (auto_start) {
          cross_pos += std::max(0.0f, cfree);
        }
      } else {
        switch (it.align) {
          case AlignItems::End:
            cross_pos += cfree;
            break;
          case AlignItems::Center:
            cross_pos += cfree / 2;
            break;
          default:
            break;
        }
      }
      cross_pos += line_start[l];

      Point loc;
      set_axis(loc, main, lead[main] + main_pos);
      set_axis(loc, cross, lead[cross] + cross_pos);
      Size final_size;
      set_axis(final_size, main, it.target);
      set_axis(final_size, cross, it.cross_size);
      Input ci;
      ci.known[0] = final_size.width;
      ci.known[1] = final_size.height;
      ci.available[0] = final_size.width;
      ci.available[1] = final_size.height;
      // Percentages of an auto-sized parent stay unresolved while sizing; once the parent's size is
      // final (flexed or stretched) they resolve against it.
      ci.parent[0] = row ? inner_main : inner_cross;
      ci.parent[1] = row ? inner_cross : inner_main;
      compute(it.id, ci, true);
      nodes_[it.id].location = loc;
      content_extent.width = std::max(
          content_extent.width, loc.x + final_size.width + it.margin[RIGHT] + pad[RIGHT] + border[RIGHT]);
      content_extent.height = std::max(content_extent.height, loc.y + final_size.height + it.margin[BOTTOM] +
                                                                  pad[BOTTOM] + border[BOTTOM]);
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    LayoutId cid = children_[first + i];
    const NodeStyle& cs = nodes_[cid].style;
    if (cs.display == Display::None) {
      compute(cid, Input{}, true);
      nodes_[cid].location = {};
    } else if (cs.position == Position::Absolute) {
      place_absolute(id, cid, out);
    }
  }
  nodes_[id].content = content_extent;
  return out;
}

void LayoutEngine::place_absolute(LayoutId id, LayoutId child, Size border_box) {
  const NodeStyle& ps = nodes_[id].style;
  const NodeStyle cs = nodes_[child].style;
  std::optional<float> cb[2] = {border_box.width - ps.border[LEFT] - ps.border[RIGHT],
                                border_box.height - ps.border[TOP] - ps.border[BOTTOM]};
  float margin[4];
  std::optional<float> inset[4];
  for (int e = 0; e < 4; ++e) {
    margin[e] = cs.margin[e].resolve(cb[0]).value_or(0);
    inset[e] = cs.inset[e].resolve(e == TOP || e == BOTTOM ? cb[1] : cb[0]);
  }
  Input ci;
  float mn[2], mx[2], cpb[2];
  for (int a = 0; a < 2; ++a) {
    cpb[a] = cs.padding[start_edge(a)].resolve(cb[0]).value_or(0) +
             cs.padding[end_edge(a)].resolve(cb[0]).value_or(0) + cs.border[start_edge(a)] +
             cs.border[end_edge(a)];
    mn[a] = std::max(cpb[a], cs.min_size[a].resolve(cb[a]).value_or(0));
    mx[a] = std::max(mn[a], cs.max_size[a].resolve(cb[a]).value_or(INF));
    auto size = cs.size[a].resolve(cb[a]);
    float margins = margin[start_edge(a)] + margin[end_edge(a)];
    if (!size && inset[start_edge(a)] && inset[end_edge(a)])
      size = *cb[a] - *inset[start_edge(a)] - *inset[end_edge(a)] - margins;
    if (size) size = clamp_size(*size, mn[a], mx[a]);
    ci.known[a] = size;
    ci.available[a] =
        std::max(0.0f, *cb[a] - margins - inset[start_edge(a)].value_or(0) - inset[end_edge(a)].value_or(0));
    ci.parent[a] = cb[a];
  }
  if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
    if (ci.known[0] && !ci.known[1]) ci.known[1] = *ci.known[0] / *cs.aspect_ratio;
    if (ci.known[1] && !ci.known[0]) ci.known[0] = *ci.known[1] * *cs.aspect_ratio;
  }
  Size size = compute(child, ci, false);
  ci.known[0] = size.width;
  ci.known[1] = size.height;
  compute(child, ci, true);
  Point loc;
  for (int a = 0; a < 2; ++a) {
    int s = start_edge(a), e = end_edge(a);
    float border_start = ps.border[s];
    float v;
    if (inset[s]) {
      v = border_start + *inset[s] + margin[s];
    } else if (inset[e]) {
      v = border_start + *cb[a] - *inset[e] - axis_of(size, a) - margin[e];
    } else {
      v = border_start + ps.padding[s].resolve(cb[0]).value_or(0) + margin[s];
    }
    set_axis(loc, a, v);
  }
  nodes_[child].location = loc;
}

}  // namespace gui
