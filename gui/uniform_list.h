// A virtual list of items that all have one height: only the items in view are built. It scrolls
// through a `ScrollHandle` that its owner may share with a scrollbar.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/scroll.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace gui {

struct ItemRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Builds the items [start, end), in order.
using UniformListRenderer = std::function<std::vector<AnyElement>(ItemRange, Window&, App&)>;

class UniformList final : public Element, public Styled<UniformList> {
 public:
  UniformList(ElementId id, std::size_t item_count, float item_height, UniformListRenderer render)
      : id_(std::move(id)), count_(item_count), item_height_(item_height), render_(std::move(render)) {}
  UniformList(UniformList&&) noexcept = default;
  UniformList& operator=(UniformList&&) noexcept = default;

  UniformList&& track_scroll(const ScrollHandle& handle) && {
    handle_ = handle;
    return std::move(*this);
  }

  std::optional<ElementId> element_id() const override { return id_; }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

  // The items of a viewport `height` tall scrolled `scrolled` pixels down, overlapping ones included.
  static ItemRange visible_range(std::size_t count, float item_height, float scrolled, float height);

 private:
  friend class Styled<UniformList>;
  Style style_;
  ElementId id_;
  std::size_t count_;
  float item_height_;
  UniformListRenderer render_;
  std::optional<ScrollHandle> handle_;
  // Per-frame results.
  std::vector<AnyElement> items_;
  std::optional<Hitbox> hitbox_;
  ScrollHandle frame_handle_;
};

inline UniformList uniform_list(ElementId id, std::size_t item_count, float item_height,
                                UniformListRenderer render) {
  return UniformList(std::move(id), item_count, item_height, std::move(render));
}

}  // namespace gui
