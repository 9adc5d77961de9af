#include "gui/layout.h"

#include "gui/layout_axes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace gui {

using namespace layout_axes;

namespace {

// How many blur radii past its shape a box shadow may still show, for paint extents.
constexpr float SHADOW_BLUR_REACH = 2;

inline LayoutEngine::Dim to_dim(const Length& l, float rem) {
  // Without branches: a style has two dozen lengths and every node of every frame resolves them.
  using K = LayoutEngine::Dim::Kind;
  const bool is_auto = l.kind == Length::Kind::Auto, fraction = l.kind == Length::Kind::Fraction;
  const K kind = is_auto ? K::Auto : fraction ? K::Fraction : K::Px;
  const float scale = l.kind == Length::Kind::Rems ? rem : 1.0f;
  return {kind, is_auto ? 0.0f : l.value * scale};
}

bool same(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

void LayoutEngine::clear() {
  remember_frame();
  any_reused_ = false;
  computed_ = reused_ = 0;
  nodes_.clear();
  children_.clear();
  measures_.clear();
  absolute_.clear();
  extent_.clear();
  floats_.clear();
}

LayoutEngine::NodeStyle LayoutEngine::resolve_style(const Style& s, float rem) {
  NodeStyle n;
  std::memset(static_cast<void*>(&n), 0, sizeof n);  // for its key: no stray bytes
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
  // None, 0, negative and NaN ratios all mean none.
  n.aspect_ratio = s.aspect_ratio && *s.aspect_ratio > 0 ? *s.aspect_ratio : 0;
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

LayoutKey LayoutEngine::style_key(const NodeStyle& s) {
  // Every field is four bytes wide (no padding): the style compares and hashes as its words. Most
  // nodes of a frame repeat one of a few styles (every row of a list), so the last few keys are
  // kept and compared first.
  static_assert(sizeof(NodeStyle) % sizeof(std::uint64_t) == 0 && alignof(NodeStyle) == 4);
  for (std::size_t i = 0; i < recent_keys_.size(); ++i) {
    auto& recent = recent_keys_[(recent_next_ + i) % recent_keys_.size()];
    if (recent.key != 0 && std::memcmp(&recent.style, &s, sizeof s) == 0) return recent.key;
  }
  std::uint64_t words[sizeof(NodeStyle) / sizeof(std::uint64_t)];
  std::memcpy(words, &s, sizeof words);
  LayoutKeyBuilder k;
  for (std::uint64_t w : words) k.add(w);
  recent_next_ = (recent_next_ + recent_keys_.size() - 1) % recent_keys_.size();
  recent_keys_[recent_next_] = {s, k.key()};
  return k.key();
}

LayoutKey LayoutEngine::resolve_node_style(const Style& s, float rem, NodeStyle& out) {
  // The layout fields lie in two runs of four-byte words, display to max_size and margin to
  // overflow_y, with the aspect ratio (an optional, padded) between them: the style of every row
  // of a list compares as two blocks of bytes with one seen a moment ago. Shadows reach into the
  // node style too; a style with them is resolved in full.
  const auto* first = reinterpret_cast<const std::byte*>(&s.display);
  const auto first_size =
      static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&s.aspect_ratio) - first);
  const auto* second = reinterpret_cast<const std::byte*>(&s.margin);
  const auto second_size = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&s.overflow_y) +
                                                    sizeof s.overflow_y - second);
  // Padding between fields would hold stray bytes: then the blocks are not compared.
  constexpr std::size_t first_fields = sizeof s.display + sizeof s.position + sizeof s.inset + sizeof s.size +
                                       sizeof s.min_size + sizeof s.max_size;
  constexpr std::size_t second_fields = sizeof s.margin + sizeof s.padding + sizeof s.border_widths +
                                        sizeof s.gap + sizeof s.flex_direction + sizeof s.flex_wrap +
                                        sizeof s.align_items + sizeof s.align_self + sizeof s.align_content +
                                        sizeof s.justify_content + sizeof s.flex_grow + sizeof s.flex_shrink +
                                        sizeof s.flex_basis + sizeof s.overflow_x + sizeof s.overflow_y;
  const bool comparable = s.box_shadow.empty() && first_size == first_fields &&
                          second_size == second_fields && first_size + second_size <= LAYOUT_BYTES;
  if (comparable) {
    for (std::size_t i = 0; i < recent_styles_.size(); ++i) {
      const RecentStyle& r = recent_styles_[(recent_style_next_ + i) % recent_styles_.size()];
      if (r.key != 0 && r.rem_size == rem && r.aspect_ratio == s.aspect_ratio &&
          std::memcmp(r.fields.data(), first, first_size) == 0 &&
          std::memcmp(r.fields.data() + first_size, second, second_size) == 0) {
        out = r.style;
        return r.key;
      }
    }
  }
  out = resolve_style(s, rem);
  const LayoutKey key = style_key(out);
  if (comparable) {
    recent_style_next_ = (recent_style_next_ + recent_styles_.size() - 1) % recent_styles_.size();
    RecentStyle& r = recent_styles_[recent_style_next_];
    r.rem_size = rem;
    r.aspect_ratio = s.aspect_ratio;
    std::memcpy(r.fields.data(), first, first_size);
    std::memcpy(r.fields.data() + first_size, second, second_size);
    r.style = out;
    r.key = key;
  }
  return key;
}

LayoutId LayoutEngine::request_layout(const Style& style, float rem_size,
                                      std::span<const LayoutId> children) {
  const auto id = static_cast<LayoutId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  const LayoutKey own_key = resolve_node_style(style, rem_size, node.style);
  node.first_child = static_cast<std::uint32_t>(children_.size());
  node.child_count = static_cast<std::uint32_t>(children.size());
  children_.insert(children_.end(), children.begin(), children.end());
  // The subtree's key: its own style and its children's keys, in order; unknown if one is.
  LayoutKeyBuilder key;
  key.add(own_key).add(static_cast<std::uint64_t>(children.size()));
  bool known = true;
  for (LayoutId child : children) {
    Node& c = nodes_[child];
    c.parent = id;
    known = known && c.key != 0;
    key.add(c.key);
  }
  nodes_[id].key = known ? key.key() : 0;
  return id;
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, float rem_size, MeasureFn measure,
                                               LayoutKey content_key) {
  const auto id = static_cast<LayoutId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  const LayoutKey own_key = resolve_node_style(style, rem_size, node.style);
  node.measure = static_cast<int>(measures_.size());
  // Measured content is known only by the key its element gives.
  node.key = content_key != 0 ? LayoutKeyBuilder().add(own_key).add(content_key).key() : 0;
  measures_.push_back(std::move(measure));
  return id;
}

LayoutId LayoutEngine::request_measured_layout(MeasureFn measure, LayoutKey content_key) {
  if (default_style_key_ == 0) {
    // The default style holds no rems: one resolution serves every rem size.
    default_style_ = resolve_style(Style{}, DEFAULT_REM_SIZE);
    default_style_key_ = style_key(default_style_);
  }
  const auto id = static_cast<LayoutId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.style = default_style_;
  node.measure = static_cast<int>(measures_.size());
  node.key = content_key != 0 ? LayoutKeyBuilder().add(default_style_key_).add(content_key).key() : 0;
  measures_.push_back(std::move(measure));
  return id;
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
  Node& n = nodes_[id];
  absolute_[id] = parent_origin + n.location;
  n.placed = true;
  if (n.reused) {
    // Its children are not laid out yet: the extent is the one the last frame found.
    extent_[id] = n.reused_extent.offset(absolute_[id]);
    floats_[id] = false;
    return;
  }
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

std::optional<Bounds> LayoutEngine::layout_extent(LayoutId id) {
  realize_ancestors(id);
  if (id >= extent_.size() || floats_[id]) return std::nullopt;
  return extent_[id];
}

Bounds LayoutEngine::layout_bounds(LayoutId id) {
  realize_ancestors(id);
  Point origin = id < absolute_.size() ? absolute_[id] : Point{};
  return {origin, nodes_[id].size};
}

Size LayoutEngine::content_size(LayoutId id) {
  realize_ancestors(id);
  return nodes_[id].content;
}

void LayoutEngine::realize_ancestors(LayoutId id) {
  if (!any_reused_ || id >= nodes_.size()) return;
  for (;;) {
    // The outermost reused ancestor first: laying it out may reuse nodes further down.
    LayoutId outermost = NO_PARENT;
    for (LayoutId p = nodes_[id].parent; p != NO_PARENT; p = nodes_[p].parent)
      if (nodes_[p].reused) outermost = p;
    if (outermost == NO_PARENT) return;
    realize(outermost);
  }
}

void LayoutEngine::realize(LayoutId id) {
  Node& n = nodes_[id];
  n.reused = false;
  if (!place_children_from_memo(id)) {
    const Input in = n.performed;
    ++computed_;
    compute_uncached(id, in, true);
  }
  Node& after = nodes_[id];
  after.memo_result = nullptr;
  if (after.placed) absolutize(id, absolute_[id] - after.location);
}

bool LayoutEngine::place_children_from_memo(LayoutId id) {
  const Node& n = nodes_[id];
  // A node placed from its parent's memo looks up its own result when first asked for.
  const LayoutMemo::Result* result = n.memo_result;
  if (!result && n.key != 0) result = memo_.find(n.key, n.performed, true);
  if (!result || !result->performed) return false;
  const std::span<const LayoutMemo::Placement> placements = memo_.placements(*result);
  if (placements.size() != n.child_count) return false;
  for (std::uint32_t i = 0; i < n.child_count; ++i) {
    const LayoutMemo::Placement& p = placements[i];
    Node& c = nodes_[children_[n.first_child + i]];
    // As a performed layout of the child that found it in the memo leaves it.
    c.location = p.location;
    c.size = p.size;
    c.content = p.content;
    c.performed = p.input;
    c.reused = true;
    c.reused_extent = p.extent;
    c.memo_result = nullptr;
    c.cache[0] = CacheEntry{{p.input.known[0], p.input.known[1]},
                            {p.input.available[0], p.input.available[1]},
                            {p.input.parent[0], p.input.parent[1]},
                            p.size,
                            true};
    c.cache_len = 1;
    c.cache_next = 1 % 4;
    ++reused_;
  }
  any_reused_ = true;
  return true;
}

void LayoutEngine::remember_frame() {
  for (LayoutId id = 0; id < nodes_.size(); ++id) {
    const Node& n = nodes_[id];
    if (n.key == 0) continue;
    for (int i = 0; i < n.cache_len; ++i) {
      const CacheEntry& e = n.cache[i];
      LayoutMemo::Result result;
      result.size = e.size;
      const Input in{{e.known[0], e.known[1]}, {e.available[0], e.available[1]}, {e.parent[0], e.parent[1]}};
      // Only a placed layout knows where its subtree paints.
      if (!e.performed || !n.placed || id >= extent_.size() || floats_[id]) {
        memo_.record(n.key, in, result);
        continue;
      }
      result.performed = true;
      result.content = n.content;
      result.extent = extent_[id].offset({-absolute_[id].x, -absolute_[id].y});
      if (n.reused) {
        // Its children were not looked at: they stand where the last frame's layout put them.
        const LayoutMemo::Result* last = n.memo_result ? n.memo_result : memo_.find(n.key, n.performed, true);
        const auto placements = last ? memo_.placements(*last) : std::span<const LayoutMemo::Placement>{};
        if (placements.size() == n.child_count) {
          memo_.record(n.key, in, result, placements);
        } else {
          result.performed = false;
          memo_.record(n.key, in, result);
        }
        continue;
      }
      placements_.clear();
      for (std::uint32_t c = 0; c < n.child_count; ++c) {
        const LayoutId child = children_[n.first_child + c];
        const Node& cn = nodes_[child];
        placements_.push_back({cn.performed, cn.location, cn.size, cn.content,
                               extent_[child].offset({-absolute_[child].x, -absolute_[child].y})});
      }
      memo_.record(n.key, in, result, placements_);
    }
  }
  memo_.finish();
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
  const LayoutMemo::Result* reused = n.key != 0 ? memo_.find(n.key, in, perform) : nullptr;
  Size size;
  if (reused) {
    size = reused->size;
    if (perform) {
      n.reused = true;
      n.memo_result = reused;
      n.reused_extent = reused->extent;
      n.content = reused->content;
      any_reused_ = true;
      ++reused_;
    }
  } else {
    ++computed_;
    size = compute_uncached(id, in, perform);
  }
  Node& after = nodes_[id];
  if (perform) {
    if (!reused) {
      after.reused = false;
      after.memo_result = nullptr;
    }
    after.performed = in;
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
  if (s.aspect_ratio > 0) {
    if (known[0] && !known[1]) known[1] = *known[0] / s.aspect_ratio;
    if (known[1] && !known[0]) known[0] = *known[1] * s.aspect_ratio;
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
  if (cs.aspect_ratio > 0) {
    if (ci.known[0] && !ci.known[1]) ci.known[1] = *ci.known[0] / cs.aspect_ratio;
    if (ci.known[1] && !ci.known[0]) ci.known[0] = *ci.known[1] * cs.aspect_ratio;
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
