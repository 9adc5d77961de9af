/*
 * Translates an element's place in a joined group into per-side style values. Leading and trailing
 * are first resolved without regard to direction, then put into the slots that a row or a column
 * needs.
 */
#include "tarvic-ui/src/group.h"

#include <utility>

namespace tarvic_ui::group {

namespace {

constexpr float BORDER_WIDTH = 1;

// Widths go in the order top, right, bottom, left. A row element joined on both ends gets {1, 0,
// 1, 0}.
void apply_borders(Join join, gui::Style& s) {
  const float lead = join.leading_joined ? 0 : BORDER_WIDTH;
  const float trail = join.trailing_joined ? 0 : BORDER_WIDTH;
  if (join.vertical)
    s.border_widths = {lead, BORDER_WIDTH, trail, BORDER_WIDTH};
  else
    s.border_widths = {BORDER_WIDTH, trail, BORDER_WIDTH, lead};
}

// The first element of a row with r = 10 and a neighbour after it gets {10, 0, 0, 10}: its left
// end is round and its right end square.
void apply_corners(float r, Join join, gui::Style& s) {
  const gui::Length lead = gui::px(join.leading_joined ? 0 : r);
  const gui::Length trail = gui::px(join.trailing_joined ? 0 : r);
  // Corners in the order top-left, top-right, bottom-right, bottom-left.
  if (join.vertical)
    s.corner_radii = {lead, lead, trail, trail};
  else
    s.corner_radii = {lead, trail, trail, lead};
}

}  // namespace

gui::Div Join::borders(Join join, gui::Div element) {
  apply_borders(join, element.style());
  return element;
}

gui::StyleBuilder Join::borders(Join join, gui::StyleBuilder element) {
  apply_borders(join, element.style());
  return element;
}

gui::Div Join::rounded(float r, Join join, gui::Div element) {
  apply_corners(r, join, element.style());
  return element;
}

gui::StyleBuilder Join::rounded(float r, Join join, gui::StyleBuilder element) {
  apply_corners(r, join, element.style());
  return element;
}

// With a = -1 and b = -0.5, a row element joined only at its trailing end gets the insets {-1,
// -0.5, -1, -1}.
gui::Div Join::overlay(float a, float b, float r, Join join) {
  gui::Div d = gui::div().absolute();
  gui::Style& s = d.style();
  const float lead = join.leading_joined ? b : a;
  const float trail = join.trailing_joined ? b : a;
  if (join.vertical)
    s.rare_layout_to_set().inset = {gui::px(lead), gui::px(a), gui::px(trail), gui::px(a)};
  else
    s.rare_layout_to_set().inset = {gui::px(a), gui::px(trail), gui::px(a), gui::px(lead)};
  apply_corners(r, join, s);
  return d;
}

}  // namespace tarvic_ui::group
