/*
 * Turns a pointer position over a sidebar row into the place where the dragged page would land,
 * without changing the tree or keeping state. The level that desired_depth reads from the
 * horizontal position is meant as input for plan, which climbs from the row to the ancestor at
 * that level, refuses drops that would put a page under itself, and derives parent, group, anchor
 * and indicator row. Tree rows and note_index results are used as indexes into the summaries, so
 * both must describe the same pages; an index out of range gives no drop.
 */
#include "src/sidebar_drag.h"

#include <algorithm>
#include <cmath>

namespace sidebar_drag {
namespace {

constexpr std::string_view kEmptyPrefix = "empty:";

// The prefix keeps a placeholder's key apart from that of the page or group it stands under, since
// both share one id.
std::string marker_key(bool placeholder, std::string_view id) {
  return placeholder ? std::string(kEmptyPrefix) + std::string(id) : std::string(id);
}

// The summary index of the page's parent; none for a root or a parent that is not listed.
std::optional<std::size_t> parent_of(const note_tree::NoteTree& tree, note_tree::Summaries summaries,
                                     std::size_t note) {
  const std::optional<std::string>& parent_id = summaries[note].parent_id;
  if (!parent_id) return std::nullopt;
  std::optional<std::size_t> parent = tree.note_index(*parent_id);
  if (!parent || *parent >= summaries.size()) return std::nullopt;
  return parent;
}

// Whether `page_id` is `start_id` or one of its ancestors. A chain with an unlisted link, or
// longer than there are pages (a cycle in a damaged file), counts as reaching it: no drop there.
bool reaches(const note_tree::NoteTree& tree, note_tree::Summaries summaries, std::string_view start_id,
             std::string_view page_id) {
  std::optional<std::string_view> current = start_id;
  for (std::size_t steps = 0; current; ++steps) {
    if (*current == page_id || steps > summaries.size()) return true;
    std::optional<std::size_t> note = tree.note_index(*current);
    if (!note || *note >= summaries.size()) return true;
    const std::optional<std::string>& parent = summaries[*note].parent_id;
    current = parent ? std::optional<std::string_view>(*parent) : std::nullopt;
  }
  return false;
}

}  // namespace

std::size_t desired_depth(std::size_t row_depth, float x) {
  double depth = static_cast<double>(row_depth);
  double indent = std::min(kIndentPerLevel * depth, static_cast<double>(kMaxIndent));
  // With row_depth 3 and x 25 the indentation is 36, the pointer is 19 px left of it and ceil(19 /
  // 12) is 2, so the result is 1. Asking for more levels than the row has gives 0, which keeps the
  // unsigned subtraction from wrapping.
  double levels_left = std::ceil(std::max(indent - (x - kIndentBase), 0.0) / kIndentPerLevel);
  return levels_left >= depth ? 0 : row_depth - static_cast<std::size_t>(levels_left);
}

std::optional<Destination> plan(const note_tree::NoteTree& tree, note_tree::Summaries summaries,
                                std::string_view dragged_id, const note_tree::TreeRow& row, float fraction,
                                std::size_t desired) {
  if (row.spacer) return std::nullopt;

  if (row.group) {
    // Groups hold root pages only: a page dropped on one becomes one of its roots.
    if (*row.group >= tree.groups.size()) return std::nullopt;
    const std::string& group_id = tree.groups[*row.group].id;
    return Destination{.key = marker_key(row.empty, group_id),
                       .parent_id = std::nullopt,
                       .group_id = group_id,
                       .anchor_id = std::nullopt,
                       .edge = Edge::Inside,
                       .depth = 0};
  }

  if (row.note >= summaries.size()) return std::nullopt;
  Edge edge = Edge::Inside;
  if (!row.empty && fraction < kBeforeBelow) edge = Edge::Before;
  if (!row.empty && fraction > kAfterAbove) edge = Edge::After;

  std::size_t target = row.note;
  std::size_t depth = 0;
  if (edge == Edge::Inside) {
    // A placeholder already sits one level below its page.
    depth = row.empty ? row.depth : row.depth + 1;
  } else {
    // Before and After may land beside an ancestor: over a row at depth 3 with desired 1, two
    // climbs make the grandparent the target. A desired depth below the row's own level is capped
    // to it.
    depth = std::min(desired, row.depth);
    for (std::size_t climb = row.depth - depth; climb > 0; --climb) {
      std::optional<std::size_t> parent = parent_of(tree, summaries, target);
      if (!parent) return std::nullopt;
      target = *parent;
    }
  }
  const store::NoteSummary& target_page = summaries[target];
  if (target_page.id == dragged_id) return std::nullopt;

  std::optional<std::string> parent_id = edge == Edge::Inside ? target_page.id : target_page.parent_id;
  if (parent_id && reaches(tree, summaries, *parent_id, dragged_id)) return std::nullopt;

  note_tree::TreeRow marker = row;
  if (edge == Edge::After) {
    // The line for After belongs under the target's last visible row, which may be a placeholder;
    // its own empty flag then decides the key.
    marker = tree.subtree_end(target).value_or(row);
  } else if (edge == Edge::Before) {
    marker.note = target;
    marker.empty = false;
  }
  if (marker.note >= summaries.size()) return std::nullopt;

  std::optional<std::string> group_id = parent_id ? std::nullopt : target_page.group_id;
  std::optional<std::string> anchor_id = edge == Edge::Inside ? std::nullopt : std::optional(target_page.id);
  return Destination{.key = marker_key(marker.empty, summaries[marker.note].id),
                     .parent_id = std::move(parent_id),
                     .group_id = std::move(group_id),
                     .anchor_id = std::move(anchor_id),
                     .edge = edge,
                     .depth = depth};
}

}  // namespace sidebar_drag
