#include "gui/element.h"

#include <charconv>

#include "gui/window.h"

namespace gui {

std::string ElementId::to_string() const {
  std::string out;
  append_to(out);
  return out;
}

void ElementId::append_to(std::string& out) const {
  out += name;
  if (!index) return;
  out += '#';
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, *index).ptr;
  out.append(digits, end);
}

LayoutId AnyElement::request_layout_under_id(Window& window, App& app) {
  if (!element_) return 0;
  std::optional<ElementId> scratch;
  layout_id_ = window.with_element_id(element_->element_id_in(scratch),
                                      [&] { return element_->request_layout(window, app); });
  return layout_id_;
}

void AnyElement::prepaint(Window& window, App& app) {
  if (!element_) return;
  // Known for every child, culled or not: a scrolling parent reads where each one lies.
  bounds_ = window.layout_bounds(layout_id_);
  std::optional<ElementId> scratch;
  const ElementId* id = own_id(scratch);
  culled_ = window.cull(layout_id_, bounds_, id);
  if (!culled_) window.with_element_id(id, [&] { element_->prepaint(bounds_, window, app); });
}

void AnyElement::prepaint_outside(Bounds bounds, Window& window, App& app) {
  if (!element_) return;
  bounds_ = bounds;
  std::optional<ElementId> scratch;
  const ElementId* id = own_id(scratch);
  // One that holds the focus is drawn all the same.
  culled_ = window.cull_outside_mask(id);
  if (!culled_) window.with_element_id(id, [&] { element_->prepaint(bounds_, window, app); });
}

void AnyElement::prepaint_children(std::span<AnyElement> children, LayoutId parent, Window& window,
                                   App& app) {
  // A few children are asked one by one: a pass over them would cost more than it skips.
  constexpr std::size_t FEW = 8;
  if (children.size() < FEW) {
    for (auto& c : children) c.prepaint(window, app);
    return;
  }
  std::vector<Bounds>& bounds = window.child_bounds_;
  const std::size_t base = bounds.size();
  const auto [begin, end] = window.children_reaching_mask(parent, children.size());
  // The bounds are known only when the layout was asked for them.
  if (bounds.size() == base) {
    for (auto& c : children) c.prepaint(window, app);
    return;
  }
  prepaint_all_outside(children.first(begin), base, window, app);
  for (std::size_t i = begin; i < end; ++i) children[i].prepaint(window, app);
  prepaint_all_outside(children.subspan(end), base + end, window, app);
  bounds.resize(base);
}

void AnyElement::prepaint_all_outside(std::span<AnyElement> children, std::size_t first_bounds,
                                      Window& window, App& app) {
  // Read through the vector: prepainting one that holds the focus may grow it.
  const std::vector<Bounds>& bounds = window.child_bounds_;
  const Point offset = window.element_offset();
  // Most are culled on what is known of their id, decided once for all of them.
  Window::CullsAtOnce at_once = window.culls_outside_mask_at_once();
  bool culled_at_once = false;
  for (std::size_t i = 0; i < children.size(); ++i) {
    AnyElement& child = children[i];
    const Bounds child_bounds = bounds[first_bounds + i].offset(offset);
    if (child.known_id_ == KnownId::Held ? at_once.with_id
                                         : child.known_id_ == KnownId::None && at_once.without_id) {
      child.bounds_ = child_bounds;
      child.culled_ = true;
      culled_at_once = true;
      continue;
    }
    child.prepaint_outside(child_bounds, window, app);
    at_once = window.culls_outside_mask_at_once();
  }
  if (culled_at_once) window.note_culled();
}

void AnyElement::paint(Window& window, App& app) {
  if (!element_ || culled_) return;
  std::optional<ElementId> scratch;
  window.with_element_id(own_id(scratch), [&] { element_->paint(bounds_, window, app); });
}

void AnyElement::layout_as_root(Point origin, Size available, Window& window, App& app) {
  if (!element_) return;
  auto id = request_layout(window, app);
  window.compute_layout(id, available);
  window.with_element_offset(origin, [&] { prepaint(window, app); });
}

LayoutId ComponentElement::request_layout(Window& window, App& app) {
  child_ = render_(window, app);
  if (child_.empty()) return window.request_layout(Style{}, {});
  return child_.request_layout(window, app);
}

LayoutId ViewElement::request_layout(Window& window, App& app) {
  child_ = view_.render(window, app);
  if (child_.empty()) return window.request_layout(Style{}, {});
  return child_.request_layout(window, app);
}

}  // namespace gui
