/*
 * Draws a scene's primitives, in list order, through QPainter. `paint` keeps a stack of opacity
 * groups and sends each shape, text line or picture to the painter of the innermost group that has
 * its own layer, or to the base painter. Clips are saved painter states counted per group, so
 * pushes and pops must nest for the output to be right. Shadows, tinted SVG masks and images are
 * rendered once into caches held by the ScenePainter and reused by later `paint` calls. Mask and
 * image pictures that fail to load are cached as null images, which draw nothing.
 */
#include "gui/qt/scene_painter.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <span>

#include "gui/qt/image_loading.h"
#include "gui/qt/primitive_painter.h"
#include "gui/qt/shadow.h"

namespace gui::qt {
namespace {

// Caches are dropped whole when they grow past this many entries; a frame needs far fewer.
constexpr std::size_t kMaxCacheEntries = 512;
constexpr std::string_view kAssetPrefix = "asset:";

// Clamps each component to the ordinary colour range first, so a red of 1.2 becomes 1 and a
// negative alpha becomes 0.
QColor qt_color(const Rgba& c) {
  return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                          std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
}

QRectF qt_rect(const Bounds& b) {
  return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

// The aggregate is filled by position: clockwise from the top left, so bottom right comes before
// bottom left.
CornerRadii qt_radii(const CornersF& c) {
  return {c.top_left, c.top_right, c.bottom_right, c.bottom_left};
}

// Transparency is tested before the kind, so a transparent solid or gradient alike becomes the
// empty alternative. A gradient keeps its two stops in from, to order, and its angle is passed on
// unchanged.
Fill qt_fill(const Background& background) {
  if (background.is_transparent()) return std::monostate{};
  if (background.kind == Background::Kind::Solid) return qt_color(background.solid);
  return GradientFill{background.angle,
                      {{background.from.percentage, qt_color(background.from.color)},
                       {background.to.percentage, qt_color(background.to.color)}}};
}

ImageFit qt_fit(ObjectFit fit) {
  switch (fit) {
    case ObjectFit::Fill:
      return ImageFit::Fill;
    case ObjectFit::Contain:
      return ImageFit::Contain;
    case ObjectFit::Cover:
      return ImageFit::Cover;
    case ObjectFit::ScaleDown:
      return ImageFit::ScaleDown;
    case ObjectFit::None:
      return ImageFit::None;
  }
  // Reached only by a value outside the enumerators.
  return ImageFit::Contain;
}

// Call this before inserting, never after: a clear would otherwise drop the entry just made. The
// test is "more than", so a cache can reach 513 entries and is emptied at the next miss. Clearing
// also invalidates pointers handed out from that cache earlier.
template <class Map>
void bound_cache(Map& cache) {
  if (cache.size() > kMaxCacheEntries) cache.clear();
}

// A view, not a copy: the string must outlive the span.
std::span<const std::byte> as_bytes(const std::string& data) {
  return std::as_bytes(std::span(data.data(), data.size()));
}

// Builds a wave from quadratic arcs that alternate above and below `y`, starting upwards. With
// left 0, right 5 and thickness 1 the arcs span 0 to 2, 2 to 4 and 4 to 5, the last one cut short
// at `right`. The amplitude is at least 1, which keeps the step at 2 or more, so the loop advances
// even for a zero thickness. When `right` is not beyond `left`, the path has no arcs.
QPainterPath wavy_line(qreal left, qreal right, qreal y, qreal thickness) {
  QPainterPath path;
  const qreal amplitude = std::max<qreal>(thickness, 1);
  const qreal step = amplitude * 2;
  path.moveTo(left, y);
  bool up = true;
  for (qreal x = left; x < right; x += step) {
    const qreal end = std::min(x + step, right);
    path.quadTo((x + end) / 2, y + (up ? -amplitude : amplitude), end, y);
    up = !up;
  }
  return path;
}

}  // namespace

ScenePainter::ScenePainter(const QtTextSystem& text_system, std::shared_ptr<const AssetSource> assets)
    : text_system_(text_system), assets_(std::move(assets)) {}

// `pixels` is in device pixels and `at` in the logical pixels of the target. The ratio is set
// before the painter begins, so that drawing into the layer uses logical coordinates too. A new
// QImage has undefined contents, hence the fill with transparency.
ScenePainter::Layer::Layer(QSize pixels, qreal ratio, QPointF at, float group_opacity)
    : image(pixels, QImage::Format_ARGB32_Premultiplied), origin(at), opacity(group_opacity) {
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  painter.begin(&image);
}

namespace {

// The size of a painter's target in its logical pixels.
QSizeF logical_size(const QPaintDevice& device) {
  // A picture reports its size in device pixels, other devices in logical ones.
  if (device.devType() == QInternal::Image) return static_cast<const QImage&>(device).deviceIndependentSize();
  return QSizeF(device.width(), device.height());
}

}  // namespace

void ScenePainter::paint(QPainter& base, const Scene& scene, float scale_factor) {
  base.setRenderHint(QPainter::Antialiasing);
  base.setRenderHint(QPainter::TextAntialiasing);
  // An opacity group paints into a layer of the group's size, composited when the group ends, so
  // that overlapping children inside a translucent group do not show through each other. A group
  // that shows nothing (opacity 0, or wholly clipped away) is skipped with everything in it.
  struct Group {
    std::unique_ptr<Layer> layer;  // none: the group paints straight into the one below
    int clip_depth = 0;
  };
  std::vector<Group> groups;
  int base_clip_depth = 0;
  int skipped_depth = 0;  // open groups inside a skipped one, the skipped one included
  // Groups without a layer are passed over, so their content lands in the nearest layer further
  // out, or in the base painter.
  const auto current = [&]() -> QPainter& {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
      if (it->layer) return it->layer->painter;
    return base;
  };
  // Counts only the clips opened inside the innermost group. A stray PopClip in a group therefore
  // cannot undo a clip that was pushed before the group began.
  const auto clip_depth = [&]() -> int& {
    return groups.empty() ? base_clip_depth : groups.back().clip_depth;
  };
  // Ends the innermost group and draws its layer into the one below at the group's opacity.
  const auto close_group = [&] {
    // The group leaves the stack first, so that `current()` below means the painter underneath it.
    Group group = std::move(groups.back());
    groups.pop_back();
    if (!group.layer) {
      // Without a layer, clips left open in the group were saved on the painter below and have to
      // be restored there. With a layer they disappear together with its own painter.
      for (; group.clip_depth > 0; --group.clip_depth) current().restore();
      return;
    }
    // The layer's painter must finish before its image is drawn elsewhere.
    group.layer->painter.end();
    QPainter& parent = current();
    parent.save();
    // The layer's origin is already a position on the target, with the scene's transform applied
    // to the content, so applying the transform again would misplace the picture. The parent's
    // clip and opacity still count.
    parent.resetTransform();
    parent.setOpacity(parent.opacity() * group.layer->opacity);
    parent.drawImage(group.layer->origin, group.layer->image);
    parent.restore();
  };
  for (const Primitive& primitive : scene.primitives()) {
    // Only opacity pushes and pops are tracked here. Pushing 0, pushing 0.5 and popping twice
    // takes the depth through 1, 2, 1 and 0, and drawing resumes after the last pop. Clips inside
    // are ignored on both push and pop, so the counts outside stay right.
    if (skipped_depth > 0) {
      if (std::holds_alternative<PushOpacity>(primitive)) ++skipped_depth;
      if (std::holds_alternative<PopOpacity>(primitive)) --skipped_depth;
      continue;
    }
    QPainter& painter = current();
    if (const auto* quad = std::get_if<Quad>(&primitive)) {
      paint_quad(painter, *quad);
    } else if (const auto* shadow = std::get_if<Shadow>(&primitive)) {
      paint_shadow(painter, *shadow, scale_factor);
    } else if (const auto* text = std::get_if<TextLine>(&primitive)) {
      paint_text(painter, *text);
    } else if (const auto* path = std::get_if<PathFill>(&primitive)) {
      QPolygonF polygon;
      for (const Point& p : path->points) polygon << QPointF(p.x, p.y);
      QPainterPath outline;
      outline.addPolygon(polygon);
      outline.closeSubpath();
      painter.fillPath(outline, qt_color(path->color));
    } else if (const auto* svg = std::get_if<SvgMask>(&primitive)) {
      paint_svg(painter, *svg, scale_factor);
    } else if (const auto* image = std::get_if<Image>(&primitive)) {
      paint_image(painter, *image);
    } else if (const auto* clip = std::get_if<PushClip>(&primitive)) {
      // The clip is part of the state saved here, so the matching PopClip brings back the previous
      // one with a plain `restore`. Intersecting makes a nested clip narrow the outer one rather
      // than replace it.
      painter.save();
      const CornerRadii radii = qt_radii(clip->corner_radii);
      // Square corners take the simpler rectangle clip; a path is built only for rounded ones.
      if (radii.is_zero())
        painter.setClipRect(qt_rect(clip->bounds), Qt::IntersectClip);
      else
        painter.setClipPath(rounded_rect_path(qt_rect(clip->bounds), radii), Qt::IntersectClip);
      ++clip_depth();
    } else if (std::holds_alternative<PopClip>(primitive)) {
      if (clip_depth() > 0) {
        painter.restore();
        --clip_depth();
      }
    } else if (const auto* opacity = std::get_if<PushOpacity>(&primitive)) {
      const float alpha = std::clamp(opacity->opacity, 0.0f, 1.0f);
      if (!(alpha > 0)) {
        skipped_depth = 1;
        continue;
      }
      if (alpha >= 1) {
        // Full opacity needs no compositing, but an entry is still pushed so that the matching
        // PopOpacity closes this group and not an outer one.
        groups.push_back({});
        continue;
      }
      // The layer covers the group's bounds where they meet the target and the clip, on whole
      // device pixels so that compositing does not resample it.
      QRectF area(QPointF(0, 0), logical_size(*painter.device()));
      const QTransform& transform = painter.transform();
      // The area is in the target's untransformed coordinates, while the group's bounds and the
      // clip are in the painter's, so both are mapped before they are intersected.
      if (opacity->bounds) area &= transform.mapRect(qt_rect(*opacity->bounds));
      if (painter.hasClipping()) area &= transform.mapRect(painter.clipBoundingRect());
      const qreal ratio = painter.device()->devicePixelRatioF();
      // Rounds outwards to whole device pixels. QRect's second corner is inclusive, hence the `-
      // 1`: at ratio 1.5, left 10.5 and right 20.2 give pixels 15 to 30, which is 16 wide.
      const QRect pixels(QPoint(static_cast<int>(std::floor(area.left() * ratio)),
                                static_cast<int>(std::floor(area.top() * ratio))),
                         QPoint(static_cast<int>(std::ceil(area.right() * ratio)) - 1,
                                static_cast<int>(std::ceil(area.bottom() * ratio)) - 1));
      if (area.isEmpty() || pixels.isEmpty()) {
        skipped_depth = 1;
        continue;
      }
      // Taken from the rounded pixels rather than from `area`: pixel 15 at ratio 1.5 gives 10,
      // which falls exactly on the target's pixel grid.
      const QPointF origin(pixels.left() / ratio, pixels.top() / ratio);
      // Held by pointer because the layer's painter refers to the image beside it, so a Layer must
      // stay where it was built while the group stack grows and moves its entries.
      auto layer = std::make_unique<Layer>(pixels.size(), ratio, origin, alpha);
      layer->painter.setRenderHints(painter.renderHints());
      // The shift comes after the scene's transform, so it is measured on the target and not
      // scaled or rotated with the content.
      layer->painter.setTransform(transform * QTransform::fromTranslate(-origin.x(), -origin.y()));
      // Must follow `setTransform`: the clip path is expressed in the painter's coordinates and is
      // read under the transform in force when it is set.
      if (painter.hasClipping()) layer->painter.setClipPath(painter.clipPath());
      groups.push_back({std::move(layer), 0});
    } else if (std::holds_alternative<PopOpacity>(primitive)) {
      if (!groups.empty()) close_group();
    }
  }
  // A scene that leaves groups or clips open still shows what it painted.
  while (!groups.empty()) close_group();
  // The base painter belongs to the caller, so each save made on it is matched before returning.
  for (; base_clip_depth > 0; --base_clip_depth) base.restore();
}

// The call is qualified because this member hides the free function of the same name. Border
// widths are passed in the order top, right, bottom, left.
void ScenePainter::paint_quad(QPainter& painter, const Quad& quad) {
  gui::qt::paint_quad(painter, {qt_rect(quad.bounds),
                                qt_radii(quad.corner_radii),
                                qt_fill(quad.background),
                                {quad.border_widths.top, quad.border_widths.right, quad.border_widths.bottom,
                                 quad.border_widths.left},
                                qt_color(quad.border_color)});
}

void ScenePainter::paint_shadow(QPainter& painter, const Shadow& shadow, float scale_factor) {
  if (shadow.bounds.empty() || shadow.color.a <= 0) return;
  const QColor color = qt_color(shadow.color);
  // Sizes are keyed in steps of 1/64 pixel, so widths of 100 and 100.004 both become 6400 and
  // share a picture. Anything else that changes the rendered pixels has to be in the key as well,
  // including the scale factor; the position is left out on purpose.
  const auto key = std::make_tuple(static_cast<int>(std::lround(shadow.bounds.size.width * 64)),
                                   static_cast<int>(std::lround(shadow.bounds.size.height * 64)),
                                   shadow.corner_radii.top_left, shadow.corner_radii.top_right,
                                   shadow.corner_radii.bottom_right, shadow.corner_radii.bottom_left,
                                   shadow.blur_radius, color.rgba(), scale_factor);
  // The picture is made for the shape at the origin and moved into place, so it is reused wherever a
  // shape of that size appears.
  auto it = shadows_.find(key);
  if (it == shadows_.end()) {
    bound_cache(shadows_);
    it = shadows_
             .emplace(key, render_box_shadow(QRectF(QPointF(0, 0), qt_rect(shadow.bounds).size()),
                                             qt_radii(shadow.corner_radii), QPointF(0, 0), shadow.blur_radius,
                                             0, color, scale_factor))
             .first;
  }
  if (it->second.image.isNull()) return;
  // The cached origin is the picture's offset from the shape's corner, so it is added to the
  // shape's position.
  painter.drawImage(QPointF(shadow.bounds.origin.x, shadow.bounds.origin.y) + it->second.origin,
                    it->second.image);
}

void ScenePainter::paint_text(QPainter& painter, const TextLine& text) {
  if (!text.line) return;
  const ShapedLine& line = *text.line;
  const LineLayout& layout = line.layout;
  const float ascent = layout.ascent, descent = layout.descent;
  // Centres the ascent and descent in the line height. With origin 10, line height 20, ascent 12
  // and descent 4, the spare 4 is split in two and the baseline falls at 10 + 12 + 2 = 24. A line
  // height smaller than the text gives a negative share and moves the baseline up.
  const float baseline = text.origin.y + ascent + (text.line_height - ascent - descent) / 2;
  const float top = text.origin.y;

  // Decoration runs as byte ranges, to look up the style of each glyph.
  struct Span {
    std::size_t start, end;
    const DecorationRun* run;
  };
  std::vector<Span> spans;
  std::size_t offset = 0;
  for (const DecorationRun& run : line.decorations) {
    spans.push_back({offset, offset + run.len, &run});
    offset += run.len;
  }
  // An index beyond the last span takes the last run's style. Null comes back only when the line
  // has no decorations, and such text is drawn black.
  const auto span_at = [&](std::size_t index) -> const DecorationRun* {
    for (const Span& s : spans)
      if (index >= s.start && index < s.end) return s.run;
    return spans.empty() ? nullptr : spans.back().run;
  };

  // Backgrounds go first so that the glyphs and lines drawn later lie on top of them.
  for (const Span& s : spans) {
    if (!s.run->background || s.start >= s.end) continue;
    const float x0 = text.origin.x + line.x_for_index(s.start);
    const float x1 = text.origin.x + line.x_for_index(s.end);
    painter.fillRect(QRectF(x0, top, x1 - x0, text.line_height), qt_color(*s.run->background));
  }

  // The loop changes the pen, which the caller gets back at the restore.
  painter.save();
  for (const ShapedRun& run : layout.runs) {
    if (run.glyphs.empty()) continue;
    // A run may carry its own font size; otherwise the layout's size applies.
    const QRawFont& font = text_system_.raw_font(run.font_id, run.font_size.value_or(layout.font_size));
    if (!font.isValid()) continue;
    // Consecutive glyphs of one decoration run are drawn together in its colour.
    std::size_t first = 0;
    while (first < run.glyphs.size()) {
      // Runs are compared by pointer, so neighbouring decoration runs are drawn separately even if
      // they look the same. `last` starts one past `first`, so each pass consumes at least one
      // glyph.
      const DecorationRun* style = span_at(run.glyphs[first].index);
      std::size_t last = first + 1;
      while (last < run.glyphs.size() && span_at(run.glyphs[last].index) == style) ++last;
      QList<quint32> ids;
      QList<QPointF> positions;
      ids.reserve(static_cast<qsizetype>(last - first));
      positions.reserve(static_cast<qsizetype>(last - first));
      for (std::size_t g = first; g < last; ++g) {
        ids.append(run.glyphs[g].id);
        // Glyph positions are relative to the line's start and baseline, so both are added here
        // and the glyph run itself is drawn at the zero point.
        positions.append(
            QPointF(text.origin.x + run.glyphs[g].position.x, baseline + run.glyphs[g].position.y));
      }
      QGlyphRun glyphs;
      glyphs.setRawFont(font);
      glyphs.setGlyphIndexes(ids);
      glyphs.setPositions(positions);
      painter.setPen(style ? qt_color(style->color) : QColor(Qt::black));
      painter.drawGlyphRun(QPointF(0, 0), glyphs);
      first = last;
    }
  }
  painter.restore();

  // Decorations, positioned from the first font's metrics at the layout's size.
  const QRawFont* metrics_font = nullptr;
  if (!layout.runs.empty())
    metrics_font = &text_system_.raw_font(layout.runs.front().font_id, layout.font_size);
  for (const Span& s : spans) {
    if (s.start >= s.end) continue;
    const float x0 = text.origin.x + line.x_for_index(s.start);
    const float x1 = text.origin.x + line.x_for_index(s.end);
    if (s.run->underline) {
      const UnderlineStyle& u = *s.run->underline;
      // Keeps the line's centre at least one thickness below the baseline. A font position of 0.5
      // with thickness 1 gives 1, so a straight line covers 0.5 to 1.5 below the baseline. Without
      // a valid font, half the descent is used.
      const qreal position = metrics_font && metrics_font->isValid()
                                 ? std::max<qreal>(metrics_font->underlinePosition(), u.thickness)
                                 : descent / 2;
      const qreal y = baseline + position;
      if (u.wavy) {
        QPen pen(qt_color(u.color), u.thickness);
        painter.strokePath(wavy_line(x0, x1, y, u.thickness), pen);
      } else {
        painter.fillRect(QRectF(x0, y - u.thickness / 2, x1 - x0, u.thickness), qt_color(u.color));
      }
    }
    if (s.run->strikethrough) {
      const StrikethroughStyle& st = *s.run->strikethrough;
      const qreal x_height = metrics_font && metrics_font->isValid() ? metrics_font->xHeight() : ascent / 2;
      // Half the x-height above the baseline, which is the middle of the lowercase letters.
      const qreal y = baseline - x_height / 2;
      painter.fillRect(QRectF(x0, y - st.thickness / 2, x1 - x0, st.thickness), qt_color(st.color));
    }
  }
}

void ScenePainter::paint_svg(QPainter& painter, const SvgMask& svg, float scale_factor) {
  if (svg.bounds.empty() || !assets_) return;
  // The picture is rendered in device pixels and rounded up: 16.5 logical pixels at scale 1.5 are
  // 24.75, so 25 are rendered. Drawing it into the bounds below fits it back to the exact size.
  const int width = static_cast<int>(std::ceil(svg.bounds.size.width * scale_factor));
  const int height = static_cast<int>(std::ceil(svg.bounds.size.height * scale_factor));
  const QColor tint = qt_color(svg.color);
  const auto key = std::make_tuple(svg.path, width, height, tint.rgba());
  auto it = svgs_.find(key);
  if (it == svgs_.end()) {
    bound_cache(svgs_);
    QImage picture;
    if (auto bytes = assets_->load(svg.path)) {
      if (auto rendered = render_svg(as_bytes(*bytes), QSize(width, height), &tint))
        picture = std::move(*rendered);
    }
    picture.setDevicePixelRatio(scale_factor);
    // Stored even when loading or rendering failed, so the asset is not tried again on each frame
    // while the entry lasts.
    it = svgs_.emplace(key, std::move(picture)).first;
  }
  if (it->second.isNull()) return;
  // The unrotated case needs no change to the painter's state, so it skips the save and restore.
  if (svg.rotation == 0) {
    painter.drawImage(qt_rect(svg.bounds), it->second);
    return;
  }
  const QRectF rect = qt_rect(svg.bounds);
  painter.save();
  // Moves the centre to the zero point, rotates there and moves back, so the picture turns about
  // its own middle. The rotation is in radians and QPainter takes degrees: pi / 2 becomes 90.
  painter.translate(rect.center());
  painter.rotate(svg.rotation * 180.0 / std::numbers::pi);
  painter.translate(-rect.center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, it->second);
  painter.restore();
}

// Loads `asset:` sources through the asset source, with the prefix removed, and other sources as
// files. Returns null when nothing could be decoded, and that result is cached too. The pointer
// refers to the cache entry, so use it before another lookup can clear the cache.
const QImage* ScenePainter::cached_image(const std::string& source) {
  auto it = images_.find(source);
  if (it == images_.end()) {
    bound_cache(images_);
    QImage picture;
    if (source.starts_with(kAssetPrefix)) {
      if (assets_) {
        if (auto bytes = assets_->load(std::string_view(source).substr(kAssetPrefix.size()))) {
          if (auto decoded = decode_image(as_bytes(*bytes))) picture = std::move(*decoded);
        }
      }
    } else if (auto loaded = load_image_file(source)) {
      picture = std::move(*loaded);
    }
    it = images_.emplace(source, std::move(picture)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

// Returns null for a source that is not an SVG file by its suffix, and for one that cannot be
// read, checked or rendered; `paint_image` then turns to `cached_image`. The pointer is into the
// cache, under the same limits as there.
const QImage* ScenePainter::svg_image(const std::string& source, const QRectF& bounds, ObjectFit fit,
                                      qreal ratio) {
  const std::string_view path =
      std::string_view(source).substr(source.starts_with(kAssetPrefix) ? kAssetPrefix.size() : 0);
  // The length test also protects the `substr` below, where a size under 4 would wrap around.
  if (fit == ObjectFit::None || path.size() < 4) return nullptr;
  std::string suffix(path.substr(path.size() - 4));
  // The cast to unsigned char is required, as `tolower` is undefined for negative values, which
  // non-ASCII bytes can have.
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (suffix != ".svg") return nullptr;
  QByteArray bytes;
  if (source.starts_with(kAssetPrefix)) {
    if (!assets_) return nullptr;
    auto loaded = assets_->load(path);
    if (!loaded) return nullptr;
    bytes = QByteArray(loaded->data(), static_cast<qsizetype>(loaded->size()));
  } else {
    auto loaded = read_image_file(source);
    if (!loaded) return nullptr;
    bytes = std::move(*loaded);
  }
  // Parsing alone makes the renderer open what an <image> names.
  if (!check_svg_self_contained(
          std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())))))
    return nullptr;
  // Used only to learn the document's own size, which the fit needs; `render_svg` gets the raw
  // bytes.
  const QSvgRenderer renderer(bytes);
  if (!renderer.isValid() || renderer.defaultSize().isEmpty()) return nullptr;
  // The fit is worked out in logical pixels and then scaled to device pixels. A fitted size of
  // 30.2 by 15 at ratio 2 makes a picture of 61 by 30.
  const QSizeF drawn = fitted_rect(bounds, QSizeF(renderer.defaultSize()), qt_fit(fit)).size() * ratio;
  const int width = static_cast<int>(std::ceil(drawn.width())),
            height = static_cast<int>(std::ceil(drawn.height()));
  const auto key = std::make_tuple(source, width, height);
  auto it = svg_images_.find(key);
  if (it == svg_images_.end()) {
    bound_cache(svg_images_);
    QImage picture;
    if (auto rendered =
            render_svg(std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
                       QSize(width, height), nullptr))
      picture = std::move(*rendered);
    it = svg_images_.emplace(key, std::move(picture)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

void ScenePainter::paint_image(QPainter& painter, const Image& image) {
  // SVG files are drawn at the size they take on screen, not decoded at their own size and scaled.
  const QImage* picture =
      svg_image(image.source, qt_rect(image.bounds), image.fit, painter.device()->devicePixelRatioF());
  if (!picture) picture = cached_image(image.source);
  if (!picture) return;
  if (image.grayscale > 0) {
    // The conversions produce new images, so the cached picture keeps its colours for other uses
    // of the same source.
    QImage grey = picture->convertToFormat(QImage::Format_Grayscale8)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.grayscale < 1) {
      // Draws the grey version over a copy of the original at the grayscale amount as opacity. At
      // 0.25, an opaque pixel's channel of 200 whose grey is 100 becomes 0.75 * 200 + 0.25 * 100 =
      // 175. At 1 or more the grey picture is used as it is.
      QImage mixed = picture->convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter blend(&mixed);
      blend.setOpacity(image.grayscale);
      blend.drawImage(0, 0, grey);
      // The painter has to let go of `mixed` before the image is moved from.
      blend.end();
      grey = std::move(mixed);
    }
    gui::qt::paint_image(painter, qt_rect(image.bounds), grey, qt_fit(image.fit),
                         qt_radii(image.corner_radii));
    return;
  }
  gui::qt::paint_image(painter, qt_rect(image.bounds), *picture, qt_fit(image.fit),
                       qt_radii(image.corner_radii));
}

}  // namespace gui::qt
