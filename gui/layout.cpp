#include "gui/layout.h"

#include "gui/layout_axes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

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

}  // namespace

void LayoutEngine::clear() {
  remember_frame();
  any_reused_ = false;
  computed_ = reused_ = 0;
  nodes_.clear();
  geometries_.clear();
  children_.clear();
  measures_.clear();
  measure_fns_.clear();
  caches_.clear();
  laid_out_ = 0;
  style_sequence_.resize(styles_asked_);  // never shorter: each style asked for is in it
  styles_asked_ = 0;
  if (styles_.size() > MAX_STYLES) {
    styles_.clear();
    style_sequence_.clear();
    field_slots_.clear();
    key_slots_.clear();
    last_style_ = default_style_ = NONE;
  }
}

LayoutEngine::NodeStyle LayoutEngine::resolve_style(const Style& s, float rem) {
  NodeStyle n;
  std::memset(static_cast<void*>(&n), 0, sizeof n);  // for its key: no stray bytes
  const RareLayout& r = s.rare_layout();
  n.display = s.display;
  n.position = s.position;
  const Length* insets[4] = {&r.inset.top, &r.inset.right, &r.inset.bottom, &r.inset.left};
  const Length* margins[4] = {&r.margin.top, &r.margin.right, &r.margin.bottom, &r.margin.left};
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
  n.min_size[0] = to_dim(r.min_size.width, rem);
  n.min_size[1] = to_dim(r.min_size.height, rem);
  n.max_size[0] = to_dim(r.max_size.width, rem);
  n.max_size[1] = to_dim(r.max_size.height, rem);
  // None, 0, negative and NaN ratios all mean none.
  n.aspect_ratio = r.aspect_ratio && *r.aspect_ratio > 0 ? *r.aspect_ratio : 0;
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
  for (const BoxShadow& shadow :
       s.box_shadow ? std::span<const BoxShadow>(*s.box_shadow) : std::span<const BoxShadow>()) {
    // A blurred edge fades out within about one and a half blur radii of the shape.
    float reach = std::max(std::abs(shadow.offset.x), std::abs(shadow.offset.y)) + shadow.spread_radius +
                  SHADOW_BLUR_REACH * shadow.blur_radius + 1;
    n.visual_margin = std::max(n.visual_margin, reach);
  }
  return n;
}

LayoutKey LayoutEngine::style_key(const NodeStyle& s) {
  // No padding between fields (the kinds fill a word pair): the style hashes as its words.
  static_assert(sizeof(NodeStyle) % sizeof(std::uint64_t) == 0 && alignof(NodeStyle) == 4);
  std::uint64_t words[sizeof(NodeStyle) / sizeof(std::uint64_t)];
  std::memcpy(words, &s, sizeof words);
  LayoutKeyBuilder k;
  for (std::uint64_t w : words) k.add(w);
  return k.key();
}

namespace {

// The layout fields of a `Style` lie in one run without padding, the eight one-byte kinds to
// overflow_y; the rare ones, when the style has them, in a run of their own, inset to margin, and
// the aspect ratio (an optional, padded).
struct LayoutFields {
  static constexpr std::size_t MAIN_SIZE =
      sizeof(Style::display) + sizeof(Style::position) + sizeof(Style::flex_direction) +
      sizeof(Style::flex_wrap) + sizeof(Style::align_items) + sizeof(Style::align_self) +
      sizeof(Style::align_content) + sizeof(Style::justify_content) + sizeof(Style::size) +
      sizeof(Style::padding) + sizeof(Style::border_widths) + sizeof(Style::gap) + sizeof(Style::flex_grow) +
      sizeof(Style::flex_shrink) + sizeof(Style::flex_basis) + sizeof(Style::overflow_x) +
      sizeof(Style::overflow_y);
  static constexpr std::size_t RARE_SIZE = sizeof(RareLayout::inset) + sizeof(RareLayout::min_size) +
                                           sizeof(RareLayout::max_size) + sizeof(RareLayout::margin);
  static_assert(offsetof(RareLayout, inset) == 0 && offsetof(RareLayout, aspect_ratio) == RARE_SIZE);
  const std::byte* main;
  const RareLayout* rare;  // null while the style has none
  // Padding between fields would hold stray bytes, and shadows reach into the node style too: a
  // style that has either is resolved in full.
  bool comparable;

  explicit LayoutFields(const Style& s)
      : main(reinterpret_cast<const std::byte*>(&s.display)),
        rare(s.rare_layout_fields ? &*s.rare_layout_fields : nullptr) {
    const auto main_size = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&s.overflow_y) +
                                                    sizeof s.overflow_y - main);
    comparable = !s.box_shadow && main_size == MAIN_SIZE;
  }
  const std::byte* rare_bytes() const { return reinterpret_cast<const std::byte*>(rare); }
};

// Where the rare run of layout fields is kept in a style entry: on a 16-byte boundary, like the
// main one.
constexpr std::size_t RARE_FIELDS_AT = (LayoutFields::MAIN_SIZE + 15) / 16 * 16;

// Whether a run of N bytes is alike to one kept on a 16-byte boundary, sixteen at a time (the
// compiler unrolls a known length, and reads the kept run straight into the comparison): every
// styled node of every frame is compared so.
template <std::size_t N>
bool same_bytes(const std::byte* a, const std::byte* kept) {
  using Block = std::uint64_t __attribute__((vector_size(16)));
  const auto* b = static_cast<const std::byte*>(__builtin_assume_aligned(kept, 16));
  Block diff{};
  std::size_t i = 0;
#pragma GCC unroll 16
  for (; i + 16 <= N; i += 16) {
    Block x, y;
    std::memcpy(&x, a + i, 16);
    std::memcpy(&y, b + i, 16);
    diff |= x ^ y;
  }
  std::uint64_t rest = diff[0] | diff[1];
#pragma GCC unroll 2
  for (; i + 8 <= N; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    rest |= x ^ y;
  }
  static_assert(N % 8 == 0);
  return rest == 0;
}

std::uint32_t bits_of(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

std::uint64_t bits_of(const std::optional<float>& v) {
  return v ? std::uint64_t{1} << 32 | bits_of(*v) : 0;
}

// One multiply per word, mixed at the end: what the style table is searched by.
std::uint64_t hash_words(const std::byte* p, std::size_t size, std::uint64_t h) {
  constexpr std::uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ull;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * MULTIPLIER;
  }
  if (i < size) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, size - i);
    h = (h ^ w) * MULTIPLIER;
  }
  return h;
}

std::uint64_t finish_hash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 29);
}

// Open addressing over a table of indexes + 1: the slot holding an entry for which `is` holds, or
// the empty one where it would go.
template <class Is>
std::size_t probe(const std::vector<std::uint32_t>& slots, std::uint64_t hash, Is is) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  for (; slots[i] != 0 && !is(slots[i] - 1); i = (i + 1) & mask) {
  }
  return i;
}

// A bit per node: grown to cover `count` nodes (kept from frame to frame), then set one by one.
void cover_nodes(std::vector<std::uint64_t>& bits, std::size_t count) {
  if (bits.size() * 64 < count) bits.resize((count + 63) / 64, 0);
}

void set_bit(std::vector<std::uint64_t>& bits, LayoutId id) {
  bits[id / 64] |= std::uint64_t{1} << (id % 64);
}

template <class HashOf>
void grow_slots(std::vector<std::uint32_t>& slots, std::size_t count, HashOf hash_of) {
  // At most half the slots taken, so that probes stay short.
  if (slots.size() >= (count + 1) * 2) return;
  slots.assign(std::bit_ceil((count + 1) * 4), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t e = 0; e < count; ++e) {
    const std::uint64_t h = hash_of(e);
    if (h == 0) continue;  // not in this table
    std::size_t i = h & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = e + 1;
  }
}

}  // namespace

std::uint32_t LayoutEngine::resolved_style_index(const NodeStyle& style) {
  const LayoutKey key = style_key(style);
  // A key of 0 never comes out of style_key: it marks the entries this table does not hold.
  grow_slots(key_slots_, styles_.size(),
             [&](std::uint32_t e) { return styles_[e].comparable ? 0 : styles_[e].key; });
  const std::size_t slot = probe(key_slots_, key, [&](std::uint32_t e) {
    const StyleEntry& entry = styles_[e];
    return entry.key == key && std::memcmp(&entry.style, &style, sizeof style) == 0;
  });
  if (key_slots_[slot] != 0) return key_slots_[slot] - 1;
  StyleEntry& entry = styles_.emplace_back();
  entry.style = style;
  entry.key = key;
  key_slots_[slot] = static_cast<std::uint32_t>(styles_.size());
  return static_cast<std::uint32_t>(styles_.size() - 1);
}

// Whether a style entry holds the layout fields of a style at a rem size.
template <class Entry>
bool same_layout_fields(const Entry& e, const Style& s, float rem) {
  const LayoutFields fields(s);
  if (!(fields.comparable && e.comparable && bits_of(e.rem_size) == bits_of(rem) &&
        same_bytes<LayoutFields::MAIN_SIZE>(fields.main, e.fields.data())))
    return false;
  // A style whose rare fields were set back to their defaults still has them: it is another
  // entry, with the same node style.
  if (!fields.rare) return !e.has_rare;
  return e.has_rare && bits_of(e.aspect_ratio) == bits_of(fields.rare->aspect_ratio) &&
         same_bytes<LayoutFields::RARE_SIZE>(fields.rare_bytes(), e.fields.data() + RARE_FIELDS_AT);
}

__attribute__((always_inline)) inline std::uint32_t LayoutEngine::style_index(const Style& s, float rem) {
  // Views rebuild the same tree frame after frame: the style asked for at this point of the last
  // frame is compared first, and when it is the one, nothing else is done. The rest stays out of
  // line, so that this part is inlined where nodes are made.
  const std::size_t at = styles_asked_++;
  std::uint32_t compared = NONE;
  if (at < style_sequence_.size()) {
    compared = style_sequence_[at];
    if (same_layout_fields(styles_[compared], s, rem)) {
      last_style_ = compared;
      return compared;
    }
  }
  const std::uint32_t index = find_style_index(s, rem, compared);
  // What this frame asks for here is what the next one is likely to.
  if (at < style_sequence_.size())
    style_sequence_[at] = index;
  else
    style_sequence_.push_back(index);
  return index;
}

__attribute__((noinline)) std::uint32_t LayoutEngine::find_style_index(const Style& s, float rem,
                                                                       std::uint32_t compared) {
  // Rows of a list repeat their styles in order: the style that came after the last one the last
  // time is compared next, which finds the place again after rows came or went.
  if (last_style_ != NONE) {
    const std::uint32_t predicted = styles_[last_style_].next[0];
    if (predicted != NONE && predicted != compared && same_layout_fields(styles_[predicted], s, rem)) {
      last_style_ = predicted;
      return predicted;
    }
  }
  const LayoutFields fields(s);
  std::uint32_t index = NONE;
  constexpr std::size_t MAIN_SIZE = LayoutFields::MAIN_SIZE, RARE_SIZE = LayoutFields::RARE_SIZE;
  static_assert(RARE_FIELDS_AT + RARE_SIZE <= LAYOUT_BYTES);
  if (!fields.comparable) {
    index = resolved_style_index(resolve_style(s, rem));
  } else {
    auto same = [&](const StyleEntry& e) { return same_layout_fields(e, s, rem); };
    // The style that came after the last style the time before is compared next, without a
    // hash (the one of the last time was compared above).
    if (last_style_ != NONE) {
      const std::uint32_t predicted = styles_[last_style_].next[1];
      if (predicted != NONE && predicted != compared && same(styles_[predicted])) index = predicted;
    }
    if (index == NONE) {
      std::uint64_t h = hash_words(fields.main, MAIN_SIZE, bits_of(rem));
      if (fields.rare)
        h = hash_words(fields.rare_bytes(), RARE_SIZE, h ^ (bits_of(fields.rare->aspect_ratio) << 7) ^ 1);
      h = finish_hash(h) | 1;  // 0: not in this table
      grow_slots(field_slots_, styles_.size(),
                 [&](std::uint32_t e) { return styles_[e].comparable ? styles_[e].fields_hash : 0; });
      const std::size_t slot = probe(
          field_slots_, h, [&](std::uint32_t e) { return styles_[e].fields_hash == h && same(styles_[e]); });
      if (field_slots_[slot] != 0) {
        index = field_slots_[slot] - 1;
      } else {
        const NodeStyle resolved = resolve_style(s, rem);
        StyleEntry& entry = styles_.emplace_back();
        entry.style = resolved;
        entry.key = style_key(resolved);
        entry.fields_hash = h;
        entry.comparable = true;
        entry.rem_size = rem;
        std::memcpy(entry.fields.data(), fields.main, MAIN_SIZE);
        if (fields.rare) {
          entry.has_rare = true;
          entry.aspect_ratio = fields.rare->aspect_ratio;
          std::memcpy(entry.fields.data() + RARE_FIELDS_AT, fields.rare_bytes(), RARE_SIZE);
        }
        index = static_cast<std::uint32_t>(styles_.size() - 1);
        field_slots_[slot] = index + 1;
      }
    }
  }
  if (last_style_ != NONE) {
    auto& next = styles_[last_style_].next;
    if (next[0] != index) {
      next[1] = next[0];
      next[0] = index;
    }
  }
  last_style_ = index;
  return index;
}

LayoutId LayoutEngine::request_layout(const Style& style, float rem_size,
                                      std::span<const LayoutId> children) {
  const std::uint32_t style_id = style_index(style, rem_size);
  const auto id = static_cast<LayoutId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.style = style_id;
  node.first_child = static_cast<std::uint32_t>(children_.size());
  node.child_count = static_cast<std::uint32_t>(children.size());
  // The subtree's key: its own style and its children's keys, in order; unknown if one is.
  LayoutKeyBuilder key;
  key.add(styles_[style_id].key).add(static_cast<std::uint64_t>(children.size()));
  bool known = true;
  for (LayoutId child : children) {
    children_.push_back(child);
    Node& c = nodes_[child];
    c.parent = id;
    known = known && c.key != 0;
    key.add(c.key);
  }
  nodes_[id].key = known ? key.key() : 0;
  return id;
}

// Inline where leaves are made, with the rare work out of line: a frame makes thousands of leaves.
inline void LayoutEngine::add_measure_call(MeasureCall call, void* object) {
  Measure& measure = measures_.emplace_back();
  measure.call = call;
  measure.object = object;
}

__attribute__((noinline)) void LayoutEngine::resolve_default_style() {
  // The default style holds no rems: one resolution serves every rem size.
  default_style_ = resolved_style_index(resolve_style(Style{}, DEFAULT_REM_SIZE));
  default_leaf_key_ = LayoutKeyBuilder().add(styles_[default_style_].key);
}

inline LayoutId LayoutEngine::add_measured_leaf(LayoutKey content_key) {
  if (default_style_ == NONE) [[unlikely]]
    resolve_default_style();
  const auto id = static_cast<LayoutId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.style = default_style_;
  node.measure = static_cast<int>(measures_.size() - 1);
  node.key = content_key != 0 ? LayoutKeyBuilder(default_leaf_key_).add(content_key).key() : 0;
  return id;
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, float rem_size, MeasureFn measure,
                                               LayoutKey content_key) {
  add_measure_fn(std::move(measure));
  return add_measured_node(style, rem_size, content_key);
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, float rem_size, MeasureCall call,
                                               void* object, LayoutKey content_key) {
  add_measure_call(call, object);
  return add_measured_node(style, rem_size, content_key);
}

LayoutId LayoutEngine::request_measured_layout(MeasureFn measure, LayoutKey content_key) {
  add_measure_fn(std::move(measure));
  return add_measured_leaf(content_key);
}

LayoutId LayoutEngine::request_measured_layout(MeasureCall call, void* object, LayoutKey content_key) {
  add_measure_call(call, object);
  return add_measured_leaf(content_key);
}

LayoutId LayoutEngine::add_measured_node(const Style& style, float rem_size, LayoutKey content_key) {
  const std::uint32_t style_id = style_index(style, rem_size);
  const auto id = static_cast<LayoutId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.style = style_id;
  node.measure = static_cast<int>(measures_.size() - 1);
  // Measured content is known only by the key its element gives.
  node.key = content_key != 0 ? LayoutKeyBuilder().add(styles_[style_id].key).add(content_key).key() : 0;
  return id;
}

void LayoutEngine::add_measure_fn(MeasureFn fn) {
  measures_.push_back({nullptr, nullptr, static_cast<std::uint32_t>(measure_fns_.size())});
  measure_fns_.push_back(std::move(fn));
}

Size LayoutEngine::run_measure(const Measure& m, std::optional<float> known_width,
                               std::optional<float> known_height, AvailableSpace available_width,
                               AvailableSpace available_height) const {
  return m.call ? m.call(m.object, known_width, known_height, available_width, available_height)
                : measure_fns_[m.fn](known_width, known_height, available_width, available_height);
}

void LayoutEngine::compute_layout(LayoutId root, Size available) {
  Input in;
  in.available[0] = available.width;
  in.available[1] = available.height;
  in.parent[0] = available.width;
  in.parent[1] = available.height;
  // Nodes this pass lays out again may become reused: what was settled before is asked anew.
  ++pass_;
  compute(root, in, true);
  geometry(root).location = {};
  laid_out_ = std::max(laid_out_, nodes_.size());
  absolutize(root, {});
}

void LayoutEngine::absolutize(LayoutId id, Point parent_origin) {
  ensure_placed(id);
  Node& n = nodes_[id];
  Geometry& g = geometry(id);
  g.absolute = parent_origin + g.location;
  n.placed = true;
  n.pending = false;
  if (n.reused) {
    // Its children are not laid out yet: the extent is the one the last frame found.
    g.extent = g.reused_extent.offset(g.absolute);
    n.floats = false;
    return;
  }
  const NodeStyle& style = style_of(id);
  const Bounds own{g.absolute, g.size};
  Bounds extent = style.visual_margin > 0 ? own.dilate(style.visual_margin) : own;
  bool floats = n.floating;
  for (std::uint32_t i = 0; i < n.child_count; ++i) {
    const LayoutId child = children_[n.first_child + i];
    absolutize(child, own.origin);
    const Node& c = nodes_[child];
    if (c.floats) {
      floats = true;
      continue;
    }
    // What a child paints past a clipped axis is cut away.
    Bounds reach = geometry_of(child).extent;
    bool shown = true;
    for (int a = 0; a < 2 && shown; ++a) {
      if (!style.clips[a]) continue;
      const float start = std::max(a == 0 ? reach.left() : reach.top(), a == 0 ? own.left() : own.top());
      const float end =
          std::min(a == 0 ? reach.right() : reach.bottom(), a == 0 ? own.right() : own.bottom());
      shown = start <= end;
      set_axis(reach.origin, a, start);
      set_axis(reach.size, a, std::max(0.0f, end - start));
    }
    if (shown) extent = extent.union_with(reach);
  }
  geometry(id).extent = extent;
  nodes_[id].floats = floats;
}

LayoutEngine::Geometry& LayoutEngine::add_geometry(LayoutId id) {
  nodes_[id].geometry = static_cast<std::uint32_t>(geometries_.size());
  return geometries_.emplace_back();
}

inline void LayoutEngine::ensure_placed(LayoutId id) {
  Node& n = nodes_[id];
  if (!n.pending) return;
  // As a performed layout of the node that found it in the memo leaves it.
  const LayoutMemo::Placement& p = memo_.placement(n.placement);
  n.pending = false;
  Geometry& g = geometry(id);
  g.location = p.location;
  g.size = p.size;
  g.content = p.content;
  g.reused_extent = p.extent;
  n.memo = p.result;
  if (!nodes_[n.parent].placed) return;
  n.placed = true;
  g.absolute = geometry_of(n.parent).absolute + p.location;
  g.extent = p.extent.offset(g.absolute);
  n.floats = false;
}

inline void LayoutEngine::prepare(LayoutId id) {
  // Most nodes asked for are placed from a parent realised already: no walk up the tree.
  if (nodes_[id].settled != pass_) realize_ancestors(id);
  ensure_placed(id);
}

std::optional<Bounds> LayoutEngine::layout_extent(LayoutId id) {
  // A node in no tree laid out yet has no reused ancestor either.
  if (id >= laid_out_) return std::nullopt;
  if (!ready(id)) prepare(id);
  if (nodes_[id].floats) return std::nullopt;
  return geometry_of(id).extent;
}

Bounds LayoutEngine::layout_bounds(LayoutId id) {
  if (!ready(id)) prepare(id);
  const Geometry& g = geometry_of(id);
  return {g.absolute, g.size};
}

LayoutEngine::ChildRange LayoutEngine::children_reaching(LayoutId id, Point offset, const Bounds& region,
                                                         std::vector<Bounds>& bounds) {
  const std::uint32_t first = nodes_[id].first_child, count = nodes_[id].child_count;
  // The region where the children lie, a pixel larger than the rounding of moving each child by
  // `offset` could make a difference: a child found here may still lie outside, none found
  // outside can touch it (touching counts as inside, as for the content mask).
  const Bounds near = region.offset({-offset.x, -offset.y}).dilate(1);
  const float left = near.left(), top = near.top(), right = near.right(), bottom = near.bottom();
  // Down first: most long runs of children are columns, whose children lie above or below.
  const auto touches = [&](Point origin, Size size) {
    return origin.y <= bottom && origin.y + size.height >= top && origin.x + size.width >= left &&
           origin.x <= right;
  };
  // Past a few million pixels a pixel is within the rounding: every child is asked on its own.
  const bool exact = std::max({std::abs(left), std::abs(top), std::abs(right), std::abs(bottom)}) < 1e6f;
  const bool may_skip = exact && id < laid_out_;
  ChildRange range{count, count};
  const std::size_t base = bounds.size();
  bounds.resize(base + count);
  Bounds* out = bounds.data() + base;
  for (std::uint32_t i = 0; i < count; ++i) {
    const LayoutId child = children_[first + i];
    const Node* c = &nodes_[child];
    bool outside;
    if (c->pending && c->settled == pass_) {
      // Where `ensure_placed` would put it, worked out the same way without taking the rest.
      const LayoutMemo::Placement& p = memo_.placement(c->placement);
      const Point absolute = geometry_of(id).absolute + p.location;
      out[i] = {absolute, p.size};
      outside = !touches(p.extent.origin + absolute, p.extent.size) && !touches(absolute, p.size);
    } else {
      if (!ready(child)) prepare(child);
      const Geometry& g = geometry_of(child);
      out[i] = {g.absolute, g.size};
      outside =
          !nodes_[child].floats && !touches(g.extent.origin, g.extent.size) && !touches(g.absolute, g.size);
    }
    if (outside && may_skip) continue;
    if (range.begin == count) range.begin = i;
    range.end = i + 1;
  }
  if (range.begin == count) return {};
  return range;
}

Size LayoutEngine::content_size(LayoutId id) {
  realize_ancestors(id);
  ensure_placed(id);
  return geometry_of(id).content;
}

void LayoutEngine::realize_ancestors(LayoutId id) {
  if (!any_reused_ || id >= nodes_.size() || nodes_[id].settled == pass_) return;
  for (;;) {
    // The outermost reused ancestor first: laying it out may reuse nodes further down.
    LayoutId outermost = NO_PARENT;
    for (LayoutId p = nodes_[id].parent; p != NO_PARENT; p = nodes_[p].parent)
      if (nodes_[p].reused) outermost = p;
    if (outermost == NO_PARENT) break;
    // None above it is reused: the children it places from the memo have no reused ancestor.
    nodes_[outermost].settled = pass_;
    realize(outermost);
  }
  nodes_[id].settled = pass_;
}

void LayoutEngine::realize(LayoutId id) {
  ensure_placed(id);
  nodes_[id].reused = false;
  // Placed from the memo, its children take the extent the node has already.
  if (place_children_from_memo(id)) return;
  const Input in = performed_input(id);
  ++computed_;
  compute_uncached(id, in, true);
  Node& after = nodes_[id];
  after.memo = 0;
  if (!after.placed) return;
  const Geometry& g = geometry_of(id);
  absolutize(id, g.absolute - g.location);
}

bool LayoutEngine::place_children_from_memo(LayoutId id) {
  Node& n = nodes_[id];
  // A node placed from its parent's memo looks up its own result when first asked for.
  LayoutMemo::Handle handle = n.memo;
  if (handle == 0 && n.key != 0) handle = memo_.find(n.key, performed_input(id), true);
  if (handle == 0) return false;
  const LayoutMemo::Result& result = memo_.result(handle);
  if (!result.performed || result.placement_count != n.child_count) return false;
  n.memo = handle;
  const bool settled = n.settled == pass_;
  cover_nodes(to_remember_, nodes_.size());
  for (std::uint32_t i = 0; i < n.child_count; ++i) {
    const LayoutId child = children_[n.first_child + i];
    Node& c = nodes_[child];
    // Its layout is taken from the placement when asked for (see ensure_placed).
    c.reused = true;
    c.pending = true;
    c.cache = NONE;
    c.placement = result.first_placement + i;
    set_bit(to_remember_, child);
    if (settled) c.settled = pass_;
  }
  reused_ += n.child_count;
  any_reused_ = true;
  return true;
}

LayoutEngine::Input LayoutEngine::performed_input(LayoutId id) const {
  const Node& n = nodes_[id];
  if (n.cache != NONE) return caches_[n.cache].performed;
  if (n.placement != NONE) return memo_.placement(n.placement).input;
  return {};
}

LayoutEngine::NodeCache& LayoutEngine::cache_of(LayoutId id) {
  Node& n = nodes_[id];
  if (n.cache == NONE) {
    n.cache = static_cast<std::uint32_t>(caches_.size());
    mark_to_remember(id);
    NodeCache& cache = caches_.emplace_back();
    if (n.placement != NONE) {
      // The one layout its parent's memo gave it.
      const LayoutMemo::Placement& p = memo_.placement(n.placement);
      cache.performed = p.input;
      cache.entries[0] = {p.input, p.size, true, 0};
      cache.len = cache.next = 1;
    }
    return cache;
  }
  return caches_[n.cache];
}

void LayoutEngine::remember_frame() {
  // Children come before their parents, which note where their children's results are: by id.
  for (std::size_t word = 0; word < to_remember_.size(); ++word) {
    for (std::uint64_t bits = std::exchange(to_remember_[word], 0); bits != 0; bits &= bits - 1) {
      const auto id = static_cast<LayoutId>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      // Most: placed from their parent's memo and kept as that frame left them (see remember_placed),
      // many never asked for.
      Node& n = nodes_[id];
      const LayoutMemo::Handle memo = n.pending ? memo_.placement(n.placement).result : n.memo;
      if (n.key != 0 && n.cache == NONE && n.placement != NONE && memo != 0 &&
          memo_.result(memo).placement_count == n.child_count) {
        memo_.keep(memo);
        n.remembered = memo;
        continue;
      }
      ensure_placed(id);
      remember_node(id);
    }
  }
  memo_.finish();
}

void LayoutEngine::remember_node(LayoutId id) {
  Node& n = nodes_[id];
  if (n.key == 0) return;
  if (n.cache != NONE) {
    const NodeCache& cache = caches_[n.cache];
    for (int i = 0; i < cache.len; ++i) {
      const CacheEntry& e = cache.entries[i];
      if (e.performed)
        nodes_[id].remembered = remember_performed(id, e.input, e.size);
      else
        remember_size(n, e);
    }
  } else if (n.placement != NONE) {
    n.remembered = remember_placed(id);
  }
}

void LayoutEngine::mark_to_remember(LayoutId id) {
  cover_nodes(to_remember_, id + 1);
  set_bit(to_remember_, id);
}

LayoutMemo::Handle LayoutEngine::remember_placed(LayoutId id) {
  const Node& n = nodes_[id];
  // Most nodes of a frame: placed from their parent's memo and kept as that frame left them, so
  // their placement (and its input) need not be read.
  if (n.memo != 0 && memo_.result(n.memo).placement_count == n.child_count) {
    memo_.keep(n.memo);
    return n.memo;
  }
  const LayoutMemo::Placement& p = memo_.placement(n.placement);
  const Input input = p.input;
  return remember_performed(id, input, p.size);
}

void LayoutEngine::remember_size(const Node& n, const CacheEntry& e) {
  // Found in the memo, it stays as it is.
  if (e.memo != 0) {
    memo_.keep(e.memo);
    return;
  }
  LayoutMemo::Result result;
  result.size = e.size;
  memo_.record(n.key, e.input, result);
}

LayoutMemo::Handle LayoutEngine::remember_performed(LayoutId id, const Input& input, Size size) {
  const Node& n = nodes_[id];
  if (n.reused || n.memo != 0) {
    // Its children were not looked at, or were placed from the memo: they stand where the last
    // frame's layout put them, and that result stays.
    const LayoutMemo::Handle last = n.memo != 0 ? n.memo : memo_.find(n.key, input, true);
    if (last != 0 && memo_.result(last).placement_count == n.child_count) {
      memo_.keep(last);
      return last;
    }
  }
  LayoutMemo::Result result;
  result.size = size;
  // Only a placed layout knows where its subtree paints.
  if (n.reused || n.memo != 0 || !n.placed || id >= laid_out_ || n.floats) {
    memo_.record(n.key, input, result);
    return 0;
  }
  result.performed = true;
  const Geometry& g = geometry_of(id);
  result.content = g.content;
  result.extent = g.extent.offset({-g.absolute.x, -g.absolute.y});
  placements_.clear();
  for (std::uint32_t c = 0; c < n.child_count; ++c) {
    const LayoutId child = children_[n.first_child + c];
    ensure_placed(child);
    const Geometry& cg = geometry_of(child);
    placements_.push_back({performed_input(child), cg.location, cg.size, cg.content,
                           cg.extent.offset({-cg.absolute.x, -cg.absolute.y}), nodes_[child].remembered});
  }
  const LayoutMemo::Handle kept = memo_.record(n.key, input, result, placements_);
  return memo_.result(kept).performed ? kept : 0;
}

Size LayoutEngine::compute(LayoutId id, const Input& in, bool perform) {
  ensure_placed(id);
  const Node& n = nodes_[id];
  if (n.cache != NONE) {
    const NodeCache& cache = caches_[n.cache];
    for (int i = 0; i < cache.len; ++i) {
      const CacheEntry& e = cache.entries[i];
      if ((perform && !e.performed) || !(e.input == in)) continue;
      return e.size;
    }
  } else if (n.placement != NONE) {
    const LayoutMemo::Placement& p = memo_.placement(n.placement);
    if (p.input == in) return p.size;
  }
  const LayoutMemo::Handle found = n.key != 0 ? memo_.find(n.key, in, perform) : 0;
  Size size;
  if (found != 0) {
    const LayoutMemo::Result& reused = memo_.result(found);
    size = reused.size;
    if (perform) {
      Node& r = nodes_[id];
      r.reused = true;
      r.memo = found;
      Geometry& g = geometry(id);
      g.reused_extent = reused.extent;
      g.content = reused.content;
      any_reused_ = true;
      ++reused_;
    }
  } else {
    ++computed_;
    size = compute_uncached(id, in, perform);
  }
  NodeCache& cache = cache_of(id);
  if (perform) {
    Node& after = nodes_[id];
    if (found == 0) {
      after.reused = false;
      after.memo = 0;
    }
    geometry(id).size = size;
    cache.performed = in;
    // Only the latest performed layout matches the children's stored positions.
    for (int i = 0; i < cache.len; ++i) cache.entries[i].performed = false;
  }
  cache.entries[cache.next] = {in, size, perform, found};
  cache.next = static_cast<std::uint8_t>((cache.next + 1) % 4);
  cache.len = std::min<std::uint8_t>(cache.len + 1, 4);
  return size;
}

Size LayoutEngine::compute_uncached(LayoutId id, const Input& in, bool perform) {
  Node& n = nodes_[id];
  const NodeStyle& s = style_of(id);
  if (s.display == Display::None) {
    if (perform) {
      Geometry& g = geometry(id);
      g.size = {};
      g.content = {};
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
      content = run_measure(measures_[n.measure], minus(known[0], pb[0]), minus(known[1], pb[1]),
                            minus(in.available[0], pb[0]), minus(in.available[1], pb[1]));
    }
    Size out;
    for (int a = 0; a < 2; ++a)
      set_axis(out, a, known[a] ? *known[a] : clamp_size(axis_of(content, a) + pb[a], mn[a], mx[a]));
    if (perform) geometry(id).content = out;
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
  const NodeStyle& ps = style_of(id);
  const NodeStyle cs = style_of(child);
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
  geometry(child).location = loc;
}

}  // namespace gui
