// A vertical scrollbar bound to a `ScrollHandle`: a thumb sized by the visible share of the
// content, dragged with the pointer (the drag goes on anywhere in the window until the release),
// and a track that jumps the thumb's centre to a press. It shows nothing while the content fits.
#pragma once

#include <optional>
#include <utility>

#include "gui/element.h"
#include "gui/scroll.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace kit {

inline constexpr float SCROLLBAR_WIDTH = 10.0f;
inline constexpr float SCROLLBAR_MIN_THUMB = 20.0f;
// Room between the thumb and the track's edges.
inline constexpr float SCROLLBAR_PADDING = 2.0f;

// Where the thumb sits along a track of `track` pixels for a viewport of `viewport` pixels,
// content `max_offset` pixels longer, scrolled `scrolled` pixels.
struct ThumbGeometry {
  float top = 0;
  float length = 0;
  // Content pixels per thumb pixel.
  float ratio = 0;
};
ThumbGeometry thumb_geometry(float track, float viewport, float max_offset, float scrolled);

class Scrollbar final : public gui::Element, public gui::Styled<Scrollbar> {
 public:
  // Placed over the right edge of its (relatively positioned) parent, full height.
  static Scrollbar vertical(gui::ElementId id, const gui::ScrollHandle& handle);
  Scrollbar(Scrollbar&&) noexcept = default;
  Scrollbar& operator=(Scrollbar&&) noexcept = default;

  std::optional<gui::ElementId> element_id() const override { return id_; }
  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

 private:
  friend class gui::Styled<Scrollbar>;
  Scrollbar(gui::ElementId id, gui::ScrollHandle handle) : id_(std::move(id)), handle_(std::move(handle)) {}

  gui::Style style_;
  gui::ElementId id_;
  gui::ScrollHandle handle_;
  std::optional<gui::Hitbox> hitbox_;
};

}  // namespace kit
