// Joined groups: elements in a row or a column that touch and share one outline. `Join` is one
// element's place in such a group; it decides its borders, corners and overlay insets.
#pragma once

#include <cstdint>

#include "gui/div.h"

namespace tarvic_ui::group {

struct Join {
  std::uint8_t leading_joined = 0;   // a neighbour before (left in a row, above in a column)
  std::uint8_t trailing_joined = 0;  // a neighbour after (right in a row, below in a column)
  std::uint8_t vertical = 0;         // the group is a column

  // 1-pixel borders on the cross sides, and on the leading and trailing sides unless joined there.
  static gui::Div borders(Join join, gui::Div element);
  static gui::StyleBuilder borders(Join join, gui::StyleBuilder element);
  // Corner radius r except at the joined ends, which are square.
  static gui::Div rounded(float r, Join join, gui::Div element);
  static gui::StyleBuilder rounded(float r, Join join, gui::StyleBuilder element);
  // An absolutely positioned block over the element: cross sides inset by a, the leading and
  // trailing sides by b where joined and by a elsewhere (negative insets reach outside), its
  // corners rounded by r as `rounded` does.
  static gui::Div overlay(float a, float b, float r, Join join);
};

}  // namespace tarvic_ui::group
