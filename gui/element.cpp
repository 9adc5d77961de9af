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

LayoutId AnyElement::request_layout(Window& window, App& app) {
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
  const ElementId* id = element_->element_id_in(scratch);
  culled_ = window.cull(layout_id_, bounds_, id);
  if (!culled_) window.with_element_id(id, [&] { element_->prepaint(bounds_, window, app); });
}

void AnyElement::prepaint_outside(Bounds bounds, Window& window, App& app) {
  if (!element_) return;
  bounds_ = bounds;
  std::optional<ElementId> scratch;
  const ElementId* id = element_->element_id_in(scratch);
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
  const Point offset = window.element_offset();
  for (std::size_t i = 0; i < begin; ++i)
    children[i].prepaint_outside(bounds[base + i].offset(offset), window, app);
  for (std::size_t i = begin; i < end; ++i) children[i].prepaint(window, app);
  for (std::size_t i = end; i < children.size(); ++i)
    children[i].prepaint_outside(bounds[base + i].offset(offset), window, app);
  bounds.resize(base);
}

void AnyElement::paint(Window& window, App& app) {
  if (!element_ || culled_) return;
  std::optional<ElementId> scratch;
  window.with_element_id(element_->element_id_in(scratch), [&] { element_->paint(bounds_, window, app); });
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
