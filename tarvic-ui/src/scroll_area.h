// The component library's scroll container: a viewport over the caller's scroll handle, thin
// overlay bars that fade in while the content moves or the pointer is over it and fade out
// shortly after, and soft fades on the edges where content is hidden. The area is rebuilt every
// frame; what must outlive a frame lives in a per-thread map keyed by its id.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/clock.h"
#include "gui/color.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/scroll.h"
#include "gui/styled.h"

namespace tarvic_ui::scroll_area {

inline constexpr gui::Duration FADE_IN = std::chrono::milliseconds(100);
inline constexpr gui::Duration HOLD = std::chrono::milliseconds(300);
inline constexpr gui::Duration FADE_OUT = std::chrono::milliseconds(150);
// Above this many entries, idle ones are dropped from the state map.
inline constexpr std::size_t STATE_LIMIT = 512;
inline constexpr float DEFAULT_FADE_LENGTH = 24;
// The bar's distance from the area's edges, and its thickness.
inline constexpr float TRACK_MARGIN = 4;
inline constexpr float BAR_THICKNESS = 6;
inline constexpr float MIN_THUMB = 24;
inline constexpr float GUTTER = 10;
inline constexpr float THUMB_ALPHA = 0.2f;
// Overflow up to this many pixels counts as none.
inline constexpr float OVERFLOW_EPSILON = 0.5f;

enum class ScrollAxis : std::uint8_t { Vertical = 0, Horizontal = 1, Both = 2 };
enum class Edge : std::uint8_t { Top, Bottom, Left, Right };

struct ThumbDrag {
  // Pointer coordinate and scroll offset along the dragged axis at the press.
  float pointer = 0;
  float offset = 0;
  // Content pixels per thumb pixel.
  float ratio = 0;
  bool vertical = true;
};

struct ScrollState {
  gui::Instant phase_start;
  std::optional<ThumbDrag> drag;
  float last_x = 0;
  float last_y = 0;
  float base_opacity = 0;
  bool hovered = false;
  // A fade-in phase (true) or a hold and fade-out (false).
  bool visible = false;
};

// The bars' opacity at `now`, and whether that opacity is still changing.
float opacity(const ScrollState& state, gui::Instant now);
bool animating(const ScrollState& state, gui::Instant now);

// One bar's geometry for a viewport `viewport` long, `overflow` pixels of hidden content and
// `scrolled` pixels scrolled.
struct ThumbGeometry {
  float track = 0;
  float length = 0;
  float position = 0;
  float ratio = 0;
};
ThumbGeometry thumb_geometry(float viewport, float overflow, float scrolled);

// Whether an area on `axis` takes a wheel movement of `delta` pixels (so that enclosing scroll
// containers do not see it), given its offset before the movement and its maximum offset.
bool takes_wheel(ScrollAxis axis, gui::Point delta, gui::Point offset, gui::Size max_offset);

gui::AnyElement fade_edge(float length, gui::Hsla color, Edge edge);
gui::AnyElement scrollbar(float viewport, float overflow, float scrolled, float opacity, gui::ElementId id,
                          const gui::ScrollHandle& handle, bool vertical, gui::Hsla thumb);

// The entry of an id, if the map holds one, and how many entries the map holds.
std::optional<ScrollState> state_of(const gui::ElementId& id);
std::size_t state_entries();

class ScrollArea : public gui::Styled<ScrollArea> {
 public:
  static ScrollArea new_(gui::ElementId id, const gui::ScrollHandle& handle);
  ScrollArea(ScrollArea&&) noexcept = default;
  ScrollArea& operator=(ScrollArea&&) noexcept = default;

  ScrollArea&& fade_color(gui::Hsla color) &&;
  ScrollArea&& focus(const gui::FocusHandle& handle) &&;
  ScrollArea&& fade_length(float length) &&;
  ScrollArea&& corner_radius(float radius) &&;
  ScrollArea&& edge_fades(bool enabled) &&;
  // Keeps room beside the content for the bars.
  ScrollArea&& gutter(bool enabled) &&;
  // The content takes the viewport's full size.
  ScrollArea&& fill(bool enabled) &&;
  ScrollArea&& zero_min_width(bool enabled) &&;
  ScrollArea&& axis(ScrollAxis axis) &&;

  ScrollArea&& child(gui::AnyElement element) &&;
  ScrollArea&& extend(std::vector<gui::AnyElement> elements) &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;

 private:
  friend class gui::Styled<ScrollArea>;
  ScrollArea(gui::ElementId id, gui::ScrollHandle handle) : id_(std::move(id)), handle_(std::move(handle)) {}

  gui::Style style_;
  std::vector<gui::AnyElement> children_;
  std::optional<gui::FocusHandle> focus_;
  gui::ElementId id_;
  gui::ScrollHandle handle_;
  std::optional<gui::Hsla> fade_color_;
  float fade_length_ = DEFAULT_FADE_LENGTH;
  float corner_radius_ = 0;
  bool edge_fades_ = true;
  bool gutter_ = false;
  bool fill_ = false;
  bool zero_min_width_ = true;
  ScrollAxis axis_ = ScrollAxis::Vertical;
};

}  // namespace tarvic_ui::scroll_area
