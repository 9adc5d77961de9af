// Geometry in logical pixels: points, sizes, bounds, edges and corner radii.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace gui {

// The rem size windows start with; text and spacing steps are multiples of it.
inline constexpr float DEFAULT_REM_SIZE = 16.0f;

struct Point {
  float x = 0;
  float y = 0;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Point, Point) = default;
};

struct Size {
  float width = 0;
  float height = 0;

  friend Size operator*(Size a, float s) { return {a.width * s, a.height * s}; }
  friend bool operator==(Size, Size) = default;
};

struct Bounds {
  Point origin;
  Size size;

  // The corners are not reordered or clamped: (2, 3) and (10, 7) give a size of 8 by 4, and
  // swapping them gives a negative size.
  static Bounds from_corners(Point top_left, Point bottom_right) {
    return {top_left, {bottom_right.x - top_left.x, bottom_right.y - top_left.y}};
  }

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  Point top_left() const { return origin; }
  Point top_right() const { return {right(), top()}; }
  Point bottom_left() const { return {left(), bottom()}; }
  Point bottom_right() const { return {right(), bottom()}; }
  Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }

  // Half-open: a point on the right or bottom edge lies outside, so adjacent bounds never both contain it.
  bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
  // Strict comparisons match the half-open edges: bounds spanning x 0 to 10 and 10 to 20 touch but
  // do not intersect.
  bool intersects(const Bounds& o) const {
    return left() < o.right() && o.left() < right() && top() < o.bottom() && o.top() < bottom();
  }
  // Disjoint bounds give a zero size, never a negative one: x 0 to 10 with 15 to 20 yields left 15
  // and width 0.
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, b - t)}};
  }
  // An empty operand still counts through its origin: a default Bounds joined with x 50 to 60
  // spans 0 to 60.
  Bounds union_with(const Bounds& o) const {
    return from_corners({std::min(left(), o.left()), std::min(top(), o.top())},
                        {std::max(right(), o.right()), std::max(bottom(), o.bottom())});
  }
  Bounds offset(Point by) const { return {origin + by, size}; }
  // Each side moves in, so the size shrinks by twice the amount: width 10 inset by 3 leaves 4, and
  // by 6 leaves -2, as nothing is clamped.
  Bounds inset(float by) const {
    return {{origin.x + by, origin.y + by}, {size.width - 2 * by, size.height - 2 * by}};
  }
  Bounds dilate(float by) const { return inset(-by); }
  // Negative sizes, which inset and from_corners can produce, count as empty too.
  bool empty() const { return size.width <= 0 || size.height <= 0; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The fields run clockwise from the top, which is the order a braced list such as {1, 2, 3, 4}
// fills them in.
template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};

  static Edges all(T v) { return {v, v, v, v}; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

// Clockwise from the top left, so the bottom right comes before the bottom left in a braced list.
template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};

  static Corners all(T v) { return {v, v, v, v}; }
  // The constraint limits only this method; Corners of a type that is not arithmetic can still be
  // used without it.
  bool any_nonzero() const requires std::is_arithmetic_v<T> {
    return top_left != 0 || top_right != 0 || bottom_right != 0 || bottom_left != 0;
  }
  friend bool operator==(const Corners&, const Corners&) = default;
};

using EdgesF = Edges<float>;
using CornersF = Corners<float>;

}  // namespace gui
