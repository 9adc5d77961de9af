// A virtual list of items of varying height. `ListState` keeps the item heights measured so far
// and the scroll position as an item index plus an offset into that item, so that inserting or
// removing items elsewhere never moves what is on screen. Only the visible items are built each
// frame, plus the unmeasured ones within the overdraw distance beyond them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace gui {

// Top: the list starts at its first item. Bottom: until scrolled, it shows its last items and
// follows new ones appended at the end.
enum class ListAlignment { Top, Bottom };

// A scroll position: the item at the top of the viewport and how far it is scrolled past.
struct ListOffset {
  std::size_t item_ix = 0;
  float offset_in_item = 0;
  friend bool operator==(const ListOffset&, const ListOffset&) = default;
};

class ListState {
 public:
  ListState(std::size_t item_count, ListAlignment alignment, float overdraw);

  std::size_t item_count() const;
  // Replaces every item with `count` unmeasured ones and scrolls back to the start.
  void reset(std::size_t count);
  // Replaces the items [start, end) with `count` unmeasured ones; the other items keep their
  // heights, and the item at the top of the viewport stays there.
  void splice(std::size_t start, std::size_t end, std::size_t count);

  ListOffset logical_scroll_top() const;
  void scroll_to(ListOffset offset);
  // Scrolls the least distance that shows the whole item (its top when it is taller than the
  // view); scrolling down to it takes effect at the next paint.
  void scroll_to_reveal_item(std::size_t ix);
  // Positive distances scroll towards the end; the position stays within the content.
  void scroll_by(float distance);
  // The item's bounds in window coordinates at the current position, from the heights measured
  // up to the last paint; none for an item never measured.
  std::optional<Bounds> bounds_for_item(std::size_t ix) const;
  // The list's bounds at the last paint.
  Bounds viewport_bounds() const;
  // The height of all items, with the average measured height standing in for unmeasured ones.
  float content_height() const;

  struct State;
  State& state() const { return *state_; }
  friend bool operator==(const ListState& a, const ListState& b) { return a.state_ == b.state_; }

 private:
  std::shared_ptr<State> state_;
};

using ListItemRenderer = std::function<AnyElement(std::size_t ix, Window&, App&)>;

class List final : public Element, public Styled<List> {
 public:
  List(ListState state, ListItemRenderer render_item)
      : state_(std::move(state)), render_(std::move(render_item)) {}
  List(List&&) noexcept = default;
  List& operator=(List&&) noexcept = default;

  List&& id(ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
  }

  std::optional<ElementId> element_id() const override { return id_; }
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  friend class Styled<List>;
  struct Placed {
    std::size_t ix;
    AnyElement element;
  };

  Style style_;
  std::optional<ElementId> id_;
  ListState state_;
  ListItemRenderer render_;
  // Per-frame results.
  std::vector<Placed> items_;
  std::optional<Hitbox> hitbox_;
};

inline List list(ListState state, ListItemRenderer render_item) {
  return List(std::move(state), std::move(render_item));
}

}  // namespace gui
