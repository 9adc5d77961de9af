#include "gui/scene.h"

#include <algorithm>

namespace gui {

namespace {

// A blurred shadow fades out within about one and a half blur radii of its shape.
constexpr float SHADOW_BLUR_REACH = 2;
// Glyphs may overhang their advance box (italics, accents, tall scripts) by this share of the line
// height on every side.
constexpr float GLYPH_OVERHANG = 0.5f;
// Antialiased edges of paths touch the pixel beyond their outline.
constexpr float EDGE_BLEED = 1;

}  // namespace

std::optional<Bounds> paint_extent(const Primitive& primitive) {
  if (const auto* quad = std::get_if<Quad>(&primitive)) return quad->bounds.dilate(EDGE_BLEED);
  if (const auto* shadow = std::get_if<Shadow>(&primitive))
    return shadow->bounds.dilate(SHADOW_BLUR_REACH * shadow->blur_radius + EDGE_BLEED);
  if (const auto* text = std::get_if<TextLine>(&primitive)) {
    if (!text->line) return std::nullopt;
    const float height = std::max(text->line_height, text->line->layout.ascent + text->line->layout.descent);
    return Bounds{text->origin, {text->line->width(), height}}.dilate(GLYPH_OVERHANG * height);
  }
  if (const auto* path = std::get_if<PathFill>(&primitive)) {
    if (path->points.empty()) return std::nullopt;
    Point low = path->points.front(), high = low;
    for (const Point& p : path->points) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return Bounds::from_corners(low, high).dilate(EDGE_BLEED);
  }
  if (const auto* svg = std::get_if<SvgMask>(&primitive)) return svg->bounds.dilate(EDGE_BLEED);
  if (const auto* image = std::get_if<Image>(&primitive)) return image->bounds.dilate(EDGE_BLEED);
  return std::nullopt;
}

void Scene::clear() {
  primitives_.clear();
  for (PaintedElement& element : elements_) spare_ids_.push_back(std::move(element.id));
  elements_.clear();
}

void Scene::end_element(std::string_view id, Bounds bounds, std::size_t first) {
  std::string kept;
  if (!spare_ids_.empty()) {
    kept = std::move(spare_ids_.back());
    spare_ids_.pop_back();
  }
  kept.assign(id);
  elements_.push_back({std::move(kept), bounds, first, primitives_.size()});
}

std::size_t Scene::begin_opacity(float opacity) {
  primitives_.push_back(PushOpacity{opacity, std::nullopt});
  return primitives_.size() - 1;
}

void Scene::end_opacity(std::size_t group) {
  std::optional<Bounds> covered;
  for (std::size_t i = group + 1; i < primitives_.size(); ++i) {
    auto extent = paint_extent(primitives_[i]);
    if (!extent) continue;
    covered = covered ? covered->union_with(*extent) : *extent;
  }
  // A group that painted nothing covers nothing.
  std::get<PushOpacity>(primitives_[group]).bounds = covered ? *covered : Bounds{};
  primitives_.push_back(PopOpacity{});
}

}  // namespace gui
