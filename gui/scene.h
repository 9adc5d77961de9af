// The painted scene: a display list of primitives in painting order, for the backend to rasterise.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/text_system.h"

namespace gui {

struct LinearColorStop {
  Rgba color;
  float percentage = 0;  // 0..1 along the gradient line
  friend bool operator==(const LinearColorStop&, const LinearColorStop&) = default;
};

// A solid colour or a two-stop linear gradient (angle in degrees: 0 points up, 90 right).
struct Background {
  enum class Kind { Solid, LinearGradient } kind = Kind::Solid;
  Rgba solid;
  float angle = 180;
  LinearColorStop from;
  LinearColorStop to;
  bool is_transparent() const {
    return kind == Kind::Solid ? solid.a <= 0 : from.color.a <= 0 && to.color.a <= 0;
  }
  friend bool operator==(const Background&, const Background&) = default;
};

inline Background solid_background(Rgba color) {
  Background b;
  b.solid = color;
  return b;
}
Background linear_gradient(float angle, LinearColorStop from, LinearColorStop to);

struct BoxShadow {
  Rgba color;
  Point offset;
  float blur_radius = 0;
  float spread_radius = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

struct Quad {
  Bounds bounds;
  CornersF corner_radii;
  Background background;
  EdgesF border_widths;
  Rgba border_color;
};

// A shadow painted under a quad of the given bounds and radii (offset and spread already applied).
struct Shadow {
  Bounds bounds;
  CornersF corner_radii;
  Rgba color;
  float blur_radius = 0;
};

// A shaped line drawn with its baseline at origin.y + the line's ascent + half the leading of
// `line_height`; its decoration runs give colours, backgrounds, underlines and strike-throughs.
struct TextLine {
  Point origin;
  float line_height = 0;
  std::shared_ptr<const ShapedLine> line;
};

// A closed polygon filled with one colour (selections, carets of odd shape).
struct PathFill {
  std::vector<Point> points;
  Rgba color;
};

// An SVG from the asset source, used as a mask filled with `color`.
struct SvgMask {
  Bounds bounds;
  std::string path;
  Rgba color;
  float rotation = 0;  // radians, clockwise around the centre of the bounds
};

enum class ObjectFit { Fill, Contain, Cover, ScaleDown, None };

struct Image {
  Bounds bounds;
  std::string source;  // a file path, or "asset:" + an asset path
  ObjectFit fit = ObjectFit::Contain;
  CornersF corner_radii;
  float grayscale = 0;
};

// Clips everything up to the matching PopClip to `bounds` with rounded corners.
struct PushClip {
  Bounds bounds;
  CornersF corner_radii;
};
struct PopClip {};
// Multiplies the alpha of everything up to the matching PopOpacity. `bounds` covers what the group
// paints (none: unknown, as far as the target reaches); the rasteriser composites only that area.
struct PushOpacity {
  float opacity = 1;
  std::optional<Bounds> bounds = std::nullopt;
};
struct PopOpacity {};

using Primitive = std::variant<Quad, Shadow, TextLine, PathFill, SvgMask, Image, PushClip, PopClip,
                               PushOpacity, PopOpacity>;

// Where an element with an id was painted: its bounds and its primitives [first, last).
struct PaintedElement {
  std::string id;  // the global element id path, "root/list/item-3"
  Bounds bounds;
  std::size_t first = 0;
  std::size_t last = 0;
};

// Where a primitive may leave paint: its bounds, grown by what shadows, glyphs and strokes reach
// past them. None for clips and groups.
std::optional<Bounds> paint_extent(const Primitive& primitive);

class Scene {
 public:
  void clear();
  void push(Primitive p) { primitives_.push_back(std::move(p)); }
  const std::vector<Primitive>& primitives() const { return primitives_; }
  std::size_t size() const { return primitives_.size(); }

  // Opens an opacity group and returns it, for `end_opacity`: that closes the group and records in
  // it the bounds of what was painted inside.
  std::size_t begin_opacity(float opacity);
  void end_opacity(std::size_t group);

  // Element records, kept so that tests and tools can find what an element painted.
  std::size_t begin_element() const { return primitives_.size(); }
  void end_element(std::string_view id, Bounds bounds, std::size_t first);
  const std::vector<PaintedElement>& elements() const { return elements_; }

 private:
  std::vector<Primitive> primitives_;
  std::vector<PaintedElement> elements_;
  // The last frames' id strings, emptied, for the next records: a frame records the same ids again,
  // and their paths are mostly too long to be kept in place.
  std::vector<std::string> spare_ids_;
};

}  // namespace gui
