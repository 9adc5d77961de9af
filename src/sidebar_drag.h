// Where a page dragged in the sidebar would land: a pure function of the tree and the pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "src/note_tree.h"

namespace sidebar_drag {

// Indentation of the drop line: 8 px base, 12 px per level, at most 72 px.
inline constexpr float kIndentBase = 8;
inline constexpr float kIndentPerLevel = 12;
inline constexpr float kMaxIndent = 72;
// The pointer's vertical fraction in a page row: above the first band goes before the page,
// below the second after it, in between (both bounds included) inside it.
inline constexpr float kBeforeBelow = 0.25f;
inline constexpr float kAfterAbove = 0.75f;

enum class Edge {
  Before,  // just above the target, as its preceding sibling
  After,   // below the target and its visible subtree, as its following sibling
  Inside,  // the target page's last child, or into the target group
};

struct Destination {
  // The row the indicator is drawn on: its page or group id, "empty:" + that id on a placeholder.
  std::string key;
  std::optional<std::string> parent_id;
  // Only without a parent.
  std::optional<std::string> group_id;
  // The sibling placed against; none for Inside.
  std::optional<std::string> anchor_id;
  Edge edge = Edge::Inside;
  // The indicator's indentation level, which is the depth the page will have.
  std::size_t depth = 0;

  bool operator==(const Destination&) const = default;
};

// The level the pointer asks for over a row at `row_depth`, `x` px from the row's left edge:
// one level shallower for every 12 px (or part of them) left of the row's indentation.
std::size_t desired_depth(std::size_t row_depth, float x);

// The drop of page `dragged_id` over `row` with the pointer at `fraction` of the row's height (0
// at its top); none over a spacer, onto the page itself or into its own subtree, or for a row
// that no longer fits the tree and summaries.
std::optional<Destination> plan(const note_tree::NoteTree& tree, note_tree::Summaries summaries,
                                std::string_view dragged_id, const note_tree::TreeRow& row, float fraction,
                                std::size_t desired_depth);

}  // namespace sidebar_drag
