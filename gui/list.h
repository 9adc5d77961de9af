// A list of equally tall items that renders only the rows in view.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/scroll.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace gui {

class UniformList final : public Element, public Styled<UniformList> {
 public:
  using RenderItems =
      std::function<std::vector<AnyElement>(std::size_t start, std::size_t end, Window&, App&)>;
  UniformList(ElementId id, std::size_t count, RenderItems render)
      : id_(std::move(id)), count_(count), render_(std::move(render)) {}

  UniformList&& track_scroll(const ScrollHandle& handle) && {
    handle_ = handle;
    return std::move(*this);
  }

  std::optional<ElementId> element_id() const override { return id_; }
  LayoutId request_layout(Window& window, App&) override { return window.request_layout(style_, {}); }
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;
  // The row height measured at the last prepaint.
  float item_height() const { return item_height_; }

 private:
  friend class Styled<UniformList>;
  Style style_;
  ElementId id_;
  std::size_t count_;
  RenderItems render_;
  std::optional<ScrollHandle> handle_;
  std::vector<AnyElement> items_;
  std::optional<Hitbox> hitbox_;
  float item_height_ = 0;
};

inline UniformList uniform_list(ElementId id, std::size_t count, UniformList::RenderItems render) {
  return UniformList(std::move(id), count, std::move(render));
}

}  // namespace gui
