// The flexbox algorithm of the layout engine, one function per step: the container, its items,
// their base sizes, the lines, the flexible lengths, the cross sizes, the container's size, and
// (when performing) the placement of the lines and of every item.

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/layout.h"
#include "gui/layout_axes.h"

namespace gui {

using namespace layout_axes;

namespace {

// How many rounds the flexible-length loop may take; each freezes at least one item, so a real
// layout ends long before.
constexpr int MAX_FLEX_ROUNDS = 64;

}  // namespace

// The container's resolved geometry, as every step reads it.
struct LayoutEngine::FlexContainer {
  LayoutId id = 0;
  // A copy: laying out children may grow the node vector.
  NodeStyle style{};
  // The children are the `child_count` entries of `children_` from `first_child` on, hidden and
  // absolute ones included, so an index here is not an index into the item list.
  std::uint32_t first_child = 0, child_count = 0;
  // `single_line` holds just for a container that does not wrap. One that may wrap is not
  // single-line even when all its items fit on one line, and its lines are then aligned by
  // `align_content`.
  bool is_row = true, reverse = false, single_line = true;
  int main = 0, cross = 1;
  float padding[4] = {}, border[4] = {};
  // Per axis: where the content box starts inside the border box, and padding plus border.
  float content_offset[2] = {}, padding_border[2] = {};
  // Per axis: the content box size when known, and the space available to it.
  std::optional<float> inner_known[2], inner_available[2];
  // The gaps stand between neighbors only: n items on a line use n - 1 main gaps.
  float main_gap = 0, cross_gap = 0;
};

// One in-flow child.
struct LayoutEngine::FlexItem {
  LayoutId id = 0;
  // An auto margin is 0 here and flagged in `auto_margin`; its share of the free space is known
  // only when the line is placed.
  float margin[4] = {};
  bool auto_margin[4] = {};
  // Border-box size per axis, already clamped to the item's minimum and maximum. None means that
  // the content or stretching decides, which includes a percentage of an unknown container size.
  std::optional<float> preferred[2];
  // `minimum` is at least the item's own padding and border, and `maximum` is at least `minimum`,
  // so a clamp between them has one answer.
  float minimum[2] = {}, maximum[2] = {};
  float grow = 0, shrink = 0;
  AlignItems align = AlignItems::Stretch;
  float main_margin = 0, cross_margin = 0;
  // The main size goes through three stages: `base` is unclamped, `hypothetical` is `base` within
  // the limits and decides how lines break, and `target` is the size after growing or shrinking.
  // With a base of 30 and a minimum of 50, the hypothetical size is 50.
  float base = 0, hypothetical = 0, target = 0, cross_size = 0;
  bool frozen = false;
  // What clamping added to the item in the current round: positive when the minimum raised it,
  // negative when the maximum cut it.
  float violation = 0;

  // A cross size derived from the aspect ratio counts as preferred, so such an item keeps its
  // ratio instead of stretching. One auto margin on the cross axis is enough to turn stretching
  // off, as the margin takes that space.
  bool stretches(int cross) const {
    return align == AlignItems::Stretch && !preferred[cross] && !auto_margin[start_edge(cross)] &&
           !auto_margin[end_edge(cross)];
  }
};

// Items [begin, end) on one line, with the line's cross size and where it starts.
struct LayoutEngine::FlexLine {
  // Indices into the item vector, not into `children_`.
  std::size_t begin = 0, end = 0;
  // `cross_start` counts from the start of the content box, not of the border box.
  float cross_size = 0, cross_start = 0;
};

// The order of the steps matters: lines break on hypothetical sizes, flexing works within one
// line, and cross sizes are measured at the flexed main size, since text that got narrower gets
// taller. Without `perform` it returns the border-box size before placing anything.
Size LayoutEngine::compute_flex(LayoutId id, const Input& in, bool perform) {
  const FlexContainer container = resolve_flex_container(id, in);
  std::vector<FlexItem> items = collect_flex_items(container);
  determine_flex_base_sizes(container, items);
  std::vector<FlexLine> lines = collect_flex_lines(container, items);
  // With an unknown main size there is no free space to share out, so the items keep their
  // hypothetical sizes and the container takes its size from them.
  if (container.inner_known[container.main])
    for (const FlexLine& line : lines) resolve_flexible_lengths(container, line, items);
  determine_hypothetical_cross_sizes(container, items);
  determine_line_cross_sizes(container, items, lines);
  const Size out = flex_container_size(container, in, items, lines);
  if (!perform) return out;

  // The node's final size is decided by now (its own min and max were applied by the caller when
  // it was auto, and a caller performing a layout passes the size it decided as known).
  const int main = container.main, cross = container.cross;
  const float inner_main = std::max(0.0f, axis_of(out, main) - container.padding_border[main]);
  const float inner_cross = std::max(0.0f, axis_of(out, cross) - container.padding_border[cross]);
  // The line of a container that does not wrap fills its whole content box, also when that is
  // larger than the tallest item. Stretching and alignment across the line depend on it.
  if (container.single_line) lines[0].cross_size = inner_cross;
  align_flex_lines(container, inner_cross, lines);

  Size content_extent{};
  for (const FlexLine& line : lines)
    if (line.begin != line.end)
      place_flex_line(container, line, inner_main, inner_cross, items, content_extent);
  lay_out_out_of_flow_children(id, out);
  // Written last and from in-flow items alone: absolute children do not add to the content size.
  geometry(id).content = content_extent;
  return out;
}

LayoutEngine::FlexContainer LayoutEngine::resolve_flex_container(LayoutId id, const Input& in) const {
  FlexContainer c;
  c.id = id;
  c.style = style_of(id);
  c.first_child = nodes_[id].first_child;
  c.child_count = nodes_[id].child_count;
  const NodeStyle& s = c.style;
  c.is_row = s.direction == FlexDirection::Row || s.direction == FlexDirection::RowReverse;
  c.reverse = s.direction == FlexDirection::RowReverse || s.direction == FlexDirection::ColumnReverse;
  c.single_line = s.wrap == FlexWrap::NoWrap;
  c.main = c.is_row ? 0 : 1;
  c.cross = 1 - c.main;
  for (int edge = 0; edge < 4; ++edge) {
    // Percentage padding resolves against the parent's width on all four edges, top and bottom
    // too. With an unknown width it counts as 0.
    c.padding[edge] = s.padding[edge].resolve(in.parent[0]).value_or(0);
    c.border[edge] = s.border[edge];
  }
  for (int axis = 0; axis < 2; ++axis) {
    c.content_offset[axis] = c.padding[start_edge(axis)] + c.border[start_edge(axis)];
    c.padding_border[axis] = c.content_offset[axis] + c.padding[end_edge(axis)] + c.border[end_edge(axis)];
    // Known sizes are border-box sizes. A known width of 100 with 120 of padding and border leaves
    // a content box of 0, not -20.
    c.inner_known[axis] = minus(in.known[axis], c.padding_border[axis]);
    // A known size also bounds the content, and then takes the place of the space the parent
    // offered. When neither is given, the axis is unbounded.
    c.inner_available[axis] =
        c.inner_known[axis] ? c.inner_known[axis] : minus(in.available[axis], c.padding_border[axis]);
  }
  c.main_gap = s.gap[c.main].resolve(c.inner_known[c.main]).value_or(0);
  c.cross_gap = s.gap[c.cross].resolve(c.inner_known[c.cross]).value_or(0);
  return c;
}

std::vector<LayoutEngine::FlexItem> LayoutEngine::collect_flex_items(const FlexContainer& c) const {
  std::vector<FlexItem> items;
  items.reserve(c.child_count);
  const std::optional<float>* inner = c.inner_known;
  for (std::uint32_t i = 0; i < c.child_count; ++i) {
    const LayoutId child = children_[c.first_child + i];
    const NodeStyle& cs = style_of(child);
    // Hidden and absolute children take no space and no gap. `lay_out_out_of_flow_children`
    // handles them once the container's size is final.
    if (cs.display == Display::None || cs.position == Position::Absolute) continue;
    FlexItem item;
    item.id = child;
    for (int edge = 0; edge < 4; ++edge) {
      item.auto_margin[edge] = cs.margin[edge].kind == Dim::Kind::Auto;
      // Margins in percent resolve against the container's content width on both axes, as does the
      // padding below.
      item.margin[edge] = cs.margin[edge].resolve(inner[0]).value_or(0);
    }
    item.main_margin = item.margin[start_edge(c.main)] + item.margin[end_edge(c.main)];
    item.cross_margin = item.margin[start_edge(c.cross)] + item.margin[end_edge(c.cross)];
    for (int axis = 0; axis < 2; ++axis) {
      const float padding_border = cs.padding[start_edge(axis)].resolve(inner[0]).value_or(0) +
                                   cs.padding[end_edge(axis)].resolve(inner[0]).value_or(0) +
                                   cs.border[start_edge(axis)] + cs.border[end_edge(axis)];
      // A smaller `min_size` cannot cut into padding and border: with 24 of them and a minimum of
      // 10, the item's minimum is 24.
      item.minimum[axis] = std::max(padding_border, cs.min_size[axis].resolve(inner[axis]).value_or(0));
      // The minimum wins over a smaller maximum: a minimum of 80 with a maximum of 50 gives 80 for
      // both.
      item.maximum[axis] = std::max(item.minimum[axis], cs.max_size[axis].resolve(inner[axis]).value_or(INF));
      item.preferred[axis] = cs.size[axis].resolve(inner[axis]);
    }
    // The ratio fills in the one missing size and leaves two given sizes alone: a width of 200 at
    // a ratio of 2 gives a height of 100. It works on the sizes before the clamping below, which
    // then limits each axis on its own.
    if (cs.aspect_ratio > 0) {
      if (item.preferred[0] && !item.preferred[1]) item.preferred[1] = *item.preferred[0] / cs.aspect_ratio;
      if (item.preferred[1] && !item.preferred[0]) item.preferred[0] = *item.preferred[1] * cs.aspect_ratio;
    }
    for (int axis = 0; axis < 2; ++axis)
      if (item.preferred[axis])
        item.preferred[axis] = clamp_size(*item.preferred[axis], item.minimum[axis], item.maximum[axis]);
    item.grow = cs.grow;
    item.shrink = cs.shrink;
    // The cast relies on the order of both enums: past `Auto`, each `AlignSelf` value must be one
    // above its `AlignItems` counterpart. Inserting a value into just one of them would pick wrong
    // alignments without a compile error.
    item.align = cs.align_self == AlignSelf::Auto ? c.style.align_items
                                                  : static_cast<AlignItems>(int(cs.align_self) - 1);
    items.push_back(item);
  }
  return items;
}

void LayoutEngine::determine_flex_base_sizes(const FlexContainer& c, std::vector<FlexItem>& items) {
  const int main = c.main, cross = c.cross;
  for (FlexItem& item : items) {
    // The basis goes before the item's own size. A percentage basis of an unknown main size
    // resolves to none and falls through to that size, then to the content.
    std::optional<float> basis = style_of(item.id).basis.resolve(c.inner_known[main]);
    if (!basis) basis = item.preferred[main];
    if (!basis) {
      // Content-sized: measure the item, stretched across a known single line.
      Input measure;
      measure.known[cross] = item.preferred[cross];
      if (!measure.known[cross] && item.stretches(cross) && c.single_line && c.inner_known[cross])
        measure.known[cross] =
            clamp_size(*c.inner_known[cross] - item.cross_margin, item.minimum[cross], item.maximum[cross]);
      // The known main size stays unset, so that the item answers with what its content wants; the
      // available space only bounds that answer.
      measure.available[main] = minus(c.inner_available[main], item.main_margin);
      measure.available[cross] = minus(c.inner_available[cross], item.cross_margin);
      measure.parent[0] = c.inner_known[0];
      measure.parent[1] = c.inner_known[1];
      basis = axis_of(compute(item.id, measure, false), main);
    }
    // The base stays unclamped because flexing starts from it; the limits are applied again to
    // each flexed result.
    item.base = *basis;
    item.hypothetical = clamp_size(item.base, item.minimum[main], item.maximum[main]);
    item.target = item.hypothetical;
  }
}

std::vector<LayoutEngine::FlexLine> LayoutEngine::collect_flex_lines(const FlexContainer& c,
                                                                     const std::vector<FlexItem>& items) {
  std::vector<FlexLine> lines;
  // Without a bound on the main axis there is nothing to wrap against. A line is returned even
  // when there are no items, so callers may use `lines[0]`.
  if (c.single_line || !c.inner_available[c.main]) {
    lines.push_back({0, items.size()});
    return lines;
  }
  std::size_t begin = 0;
  float used = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const float outer = items[i].hypothetical + items[i].main_margin;
    // The first item of a line is taken whatever its size, so an item wider than the container
    // gets a line of its own and no line is empty between others. With 100 available, a gap of 10
    // and three items of 40, two items use 90, the third would need 140, and the lines are [0, 2)
    // and [2, 3).
    if (i > begin && used + c.main_gap + outer > *c.inner_available[c.main]) {
      lines.push_back({begin, i});
      begin = i;
      used = outer;
    } else {
      used += (i > begin ? c.main_gap : 0) + outer;
    }
  }
  lines.push_back({begin, items.size()});
  return lines;
}

// Needs a known main size, which is read without a check. Writes only `target`, `frozen` and
// `violation` of the line's items.
void LayoutEngine::resolve_flexible_lengths(const FlexContainer& c, const FlexLine& line,
                                            std::vector<FlexItem>& items) {
  const std::size_t begin = line.begin, end = line.end;
  // An empty line must leave here: the unsigned `end - begin - 1` below would wrap around to a
  // huge count of gaps.
  if (begin == end) return;
  const int main = c.main;
  const float gaps = c.main_gap * static_cast<float>(end - begin - 1);
  float hypothetical_sum = gaps;
  for (std::size_t i = begin; i < end; ++i) hypothetical_sum += items[i].hypothetical + items[i].main_margin;
  const float available = *c.inner_known[main];
  // Decided once from the hypothetical sizes and kept for all rounds: a line either grows or
  // shrinks, never both.
  const bool growing = hypothetical_sum < available;

  // Inflexible items freeze at their hypothetical size.
  for (std::size_t i = begin; i < end; ++i) {
    FlexItem& item = items[i];
    const float factor = growing ? item.grow : item.shrink;
    // Besides items with a zero factor, those already clamped against the direction freeze. When
    // growing, a base of 120 cut to a maximum of 100 stays at 100; when shrinking, a base of 30
    // raised to a minimum of 50 stays at 50.
    item.frozen = factor == 0 || (growing && item.base > item.hypothetical) ||
                  (!growing && item.base < item.hypothetical);
    item.target = item.hypothetical;
  }
  // Unfrozen items count with their base, not with the target of the last round, as each round
  // shares out the space anew.
  auto free_space = [&] {
    float used = gaps;
    for (std::size_t i = begin; i < end; ++i)
      used += (items[i].frozen ? items[i].target : items[i].base) + items[i].main_margin;
    return available - used;
  };
  const float initial_free_space = free_space();

  // With 300 available and two items of base 0 and grow 1, the first at most 100 wide, round one
  // gives 150 each and cuts the first by 50. Only that one freezes, and round two gives the
  // remaining 200 to the second.
  for (int round = 0; round < MAX_FLEX_ROUNDS; ++round) {
    bool any_unfrozen = false;
    for (std::size_t i = begin; i < end; ++i) any_unfrozen |= !items[i].frozen;
    if (!any_unfrozen) break;

    // Distribute the remaining free space by the unfrozen items' factors.
    float remaining = free_space();
    float factor_sum = 0, scaled_shrink_sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (items[i].frozen) continue;
      factor_sum += growing ? items[i].grow : items[i].shrink;
      scaled_shrink_sum += items[i].shrink * items[i].base;
    }
    // Factors that add up to less than 1 take only that part of the initial free space: two items
    // of grow 0.25 with 100 free get 25 each, and 50 stays empty. Magnitudes are compared because
    // the space is negative when shrinking.
    if (factor_sum < 1) {
      const float share = initial_free_space * factor_sum;
      if (std::abs(share) < std::abs(remaining)) remaining = share;
    }
    float total_violation = 0;
    for (std::size_t i = begin; i < end; ++i) {
      FlexItem& item = items[i];
      if (item.frozen) continue;
      float unclamped = item.base;
      if (growing) {
        if (factor_sum > 0) unclamped = item.base + remaining * item.grow / factor_sum;
      } else if (scaled_shrink_sum > 0) {
        // Shrinking is weighted by the base, so large items give up more: bases of 100 and 300
        // with equal factors in 300 of space lose 25 and 75, ending at 75 and 225.
        unclamped = item.base + remaining * (item.shrink * item.base) / scaled_shrink_sum;
      }
      const float clamped = clamp_size(unclamped, item.minimum[main], item.maximum[main]);
      item.violation = clamped - unclamped;
      item.target = clamped;
      total_violation += item.violation;
    }

    // Freeze the items whose clamping went the way of the total violation (all when it is 0).
    for (std::size_t i = begin; i < end; ++i) {
      FlexItem& item = items[i];
      if (item.frozen) continue;
      // A nonzero total has at least one violation of its own sign, and a total of 0 freezes the
      // rest, so no round passes without freezing an item.
      if (total_violation == 0 || (total_violation > 0 && item.violation > 0) ||
          (total_violation < 0 && item.violation < 0))
        item.frozen = true;
    }
  }
}

void LayoutEngine::determine_hypothetical_cross_sizes(const FlexContainer& c, std::vector<FlexItem>& items) {
  const int main = c.main, cross = c.cross;
  for (FlexItem& item : items) {
    if (item.preferred[cross]) {
      item.cross_size = *item.preferred[cross];
    } else if (item.stretches(cross) && c.single_line && c.inner_known[cross]) {
      item.cross_size =
          clamp_size(*c.inner_known[cross] - item.cross_margin, item.minimum[cross], item.maximum[cross]);
    } else {
      Input measure;
      // The flexed main size is passed as fixed, so wrapped text reports the height it has at that
      // width.
      measure.known[main] = item.target;
      measure.known[cross] = item.preferred[cross];
      measure.available[main] = item.target;
      measure.available[cross] = minus(c.inner_available[cross], item.cross_margin);
      measure.parent[0] = c.inner_known[0];
      measure.parent[1] = c.inner_known[1];
      item.cross_size = clamp_size(axis_of(compute(item.id, measure, false), cross), item.minimum[cross],
                                   item.maximum[cross]);
    }
  }
}

void LayoutEngine::determine_line_cross_sizes(const FlexContainer& c, const std::vector<FlexItem>& items,
                                              std::vector<FlexLine>& lines) {
  for (FlexLine& line : lines) {
    line.cross_size = 0;
    for (std::size_t i = line.begin; i < line.end; ++i)
      line.cross_size = std::max(line.cross_size, items[i].cross_size + items[i].cross_margin);
  }
  // A known cross size replaces the largest item's: a taller item then overflows the line instead
  // of making it larger.
  if (c.single_line && c.inner_known[c.cross]) lines[0].cross_size = *c.inner_known[c.cross];
}

Size LayoutEngine::flex_container_size(const FlexContainer& c, const Input& in,
                                       const std::vector<FlexItem>& items,
                                       const std::vector<FlexLine>& lines) {
  float content_main = 0, content_cross = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const FlexLine& line = lines[l];
    float line_main = line.end > line.begin ? c.main_gap * static_cast<float>(line.end - line.begin - 1) : 0;
    for (std::size_t i = line.begin; i < line.end; ++i) line_main += items[i].target + items[i].main_margin;
    content_main = std::max(content_main, line_main);
    content_cross += line.cross_size + (l > 0 ? c.cross_gap : 0);
  }
  Size out;
  // A known size is a border-box size already and is returned as given; only a size taken from the
  // content gets padding and border added.
  set_axis(out, c.main, in.known[c.main] ? *in.known[c.main] : content_main + c.padding_border[c.main]);
  set_axis(out, c.cross, in.known[c.cross] ? *in.known[c.cross] : content_cross + c.padding_border[c.cross]);
  return out;
}

void LayoutEngine::align_flex_lines(const FlexContainer& c, float inner_cross, std::vector<FlexLine>& lines) {
  float used = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) used += lines[l].cross_size + (l > 0 ? c.cross_gap : 0);
  // Negative when the lines overflow. `End` and `Center` then move the lines out past the start
  // edge, while the spacing and stretching modes add nothing between or to the lines.
  const float free_space = inner_cross - used;
  float offset = 0, between = c.cross_gap;
  const auto line_count = static_cast<float>(lines.size());
  if (!c.single_line) {
    switch (c.style.align_content) {
      case AlignContent::Start:
        break;
      case AlignContent::End:
        offset = free_space;
        break;
      case AlignContent::Center:
        offset = free_space / 2;
        break;
      case AlignContent::Stretch:
        if (free_space > 0)
          for (FlexLine& line : lines) line.cross_size += free_space / line_count;
        break;
      case AlignContent::SpaceBetween:
        if (free_space > 0 && lines.size() > 1) between += free_space / (line_count - 1);
        break;
      case AlignContent::SpaceAround:
        if (free_space > 0) {
          // Half a share goes before the first line and a full one between lines: three lines with
          // 60 free start at 10 and stand 20 further apart.
          offset = free_space / line_count / 2;
          between += free_space / line_count;
        } else {
          offset = free_space / 2;
        }
        break;
    }
  }
  float position = offset;
  for (FlexLine& line : lines) {
    line.cross_start = position;
    position += line.cross_size + between;
  }
}

// The line must hold at least one item, as the caller checks, or the count of gaps would wrap
// around. Sets the items' final cross sizes, lays out each item's subtree, and grows
// `content_extent` over all lines.
void LayoutEngine::place_flex_line(const FlexContainer& c, const FlexLine& line, float inner_main,
                                   float inner_cross, std::vector<FlexItem>& items, Size& content_extent) {
  const int main = c.main, cross = c.cross;
  const std::size_t begin = line.begin, end = line.end;

  // Main axis: auto margins take the free space first, else the container's justification.
  float used = c.main_gap * static_cast<float>(end - begin - 1);
  int auto_margin_count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    used += items[i].target + items[i].main_margin;
    auto_margin_count += items[i].auto_margin[start_edge(main)] + items[i].auto_margin[end_edge(main)];
  }
  const float free_space = inner_main - used;
  float offset = 0, between = c.main_gap, auto_margin_share = 0;
  const auto item_count = static_cast<float>(end - begin);
  // Each auto margin gets an equal share: with 60 free, an item with both main margins auto gets
  // 30 on each side and is centered. Justification is then skipped, as nothing is left to share.
  // On overflow auto margins stay 0 and justification applies.
  if (free_space > 0 && auto_margin_count > 0) {
    auto_margin_share = free_space / static_cast<float>(auto_margin_count);
  } else {
    switch (c.style.justify) {
      case JustifyContent::Start:
        break;
      case JustifyContent::End:
        offset = free_space;
        break;
      case JustifyContent::Center:
        offset = free_space / 2;
        break;
      case JustifyContent::SpaceBetween:
        // A single item has no neighbor to be spaced from and stays at the start; the check also
        // avoids dividing by 0.
        if (free_space > 0 && end - begin > 1) between += free_space / (item_count - 1);
        break;
      case JustifyContent::SpaceAround:
        if (free_space > 0) {
          offset = free_space / item_count / 2;
          between += free_space / item_count;
        } else {
          offset = free_space / 2;
        }
        break;
      case JustifyContent::SpaceEvenly:
        if (free_space > 0) {
          // The space before the first item, between items and after the last is the same: three
          // items with 80 free get four shares of 20.
          offset = free_space / (item_count + 1);
          between += free_space / (item_count + 1);
        } else {
          offset = free_space / 2;
        }
        break;
    }
  }

  float position = offset;
  for (std::size_t i = begin; i < end; ++i) {
    FlexItem& item = items[i];
    const float margin_start =
        item.margin[start_edge(main)] + (item.auto_margin[start_edge(main)] ? auto_margin_share : 0);
    const float margin_end =
        item.margin[end_edge(main)] + (item.auto_margin[end_edge(main)] ? auto_margin_share : 0);
    float main_position = position + margin_start;
    position += margin_start + item.target + margin_end + between;
    if (c.reverse) main_position = inner_main - main_position - item.target;

    // Cross axis: stretch, then auto margins or the item's alignment within its line.
    if (item.stretches(cross))
      item.cross_size =
          clamp_size(line.cross_size - item.cross_margin, item.minimum[cross], item.maximum[cross]);
    // Taken after stretching, so it is 0 for a stretched item unless its limits kept it from
    // filling the line. It is negative when the item is larger than the line.
    const float cross_free = line.cross_size - item.cross_size - item.cross_margin;
    float cross_position = item.margin[start_edge(cross)];
    const bool auto_start = item.auto_margin[start_edge(cross)], auto_end = item.auto_margin[end_edge(cross)];
    if (auto_start || auto_end) {
      if (auto_start && auto_end) {
        // Auto margins do not go below 0, so an overflowing item stays at the line's start. `End`
        // and `Center` below use the negative space as it is and let the item reach out before the
        // line.
        cross_position += std::max(0.0f, cross_free) / 2;
      } else if (auto_start) {
        cross_position += std::max(0.0f, cross_free);
      }
    } else if (item.align == AlignItems::End) {
      cross_position += cross_free;
    } else if (item.align == AlignItems::Center) {
      cross_position += cross_free / 2;
    }
    cross_position += line.cross_start;

    Point location;
    // Locations are relative to the container's border box, so its start padding and border are
    // added to the position in the content box.
    set_axis(location, main, c.content_offset[main] + main_position);
    set_axis(location, cross, c.content_offset[cross] + cross_position);
    Size final_size;
    set_axis(final_size, main, item.target);
    set_axis(final_size, cross, item.cross_size);
    Input final_input;
    // With both sizes fixed, the item's own layout cannot change what flexing and alignment
    // decided here.
    final_input.known[0] = final_size.width;
    final_input.known[1] = final_size.height;
    final_input.available[0] = final_size.width;
    final_input.available[1] = final_size.height;
    // Percentages of an auto-sized parent stay unresolved while sizing; once the parent's size is
    // final (flexed or stretched) they resolve against it.
    final_input.parent[0] = c.is_row ? inner_main : inner_cross;
    final_input.parent[1] = c.is_row ? inner_cross : inner_main;
    compute(item.id, final_input, true);
    // Looked up after `compute`: laying out the subtree may add geometries and move the vector, so
    // a reference taken earlier could dangle.
    geometry(item.id).location = location;
    // Measured from the border box's start, with the item's end margin and the container's end
    // padding and border: an item at 160, 50 wide, with 5 of margin, 8 of padding and 1 of border
    // reaches 224.
    content_extent.width = std::max(content_extent.width, location.x + final_size.width + item.margin[RIGHT] +
                                                              c.padding[RIGHT] + c.border[RIGHT]);
    content_extent.height =
        std::max(content_extent.height,
                 location.y + final_size.height + item.margin[BOTTOM] + c.padding[BOTTOM] + c.border[BOTTOM]);
  }
}

void LayoutEngine::lay_out_out_of_flow_children(LayoutId id, Size border_box) {
  const std::uint32_t first = nodes_[id].first_child, count = nodes_[id].child_count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const LayoutId child = children_[first + i];
    const NodeStyle& style = style_of(child);
    if (style.display == Display::None) {
      compute(child, Input{}, true);
      geometry(child).location = {};
    } else if (style.position == Position::Absolute) {
      // Absolute children need the container's final border box, which is why they come after the
      // flex steps.
      place_absolute(id, child, border_box);
    }
  }
}

}  // namespace gui
