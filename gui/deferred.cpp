#include "gui/deferred.h"

namespace gui {

namespace {

// What the window's deferred pass lays out and draws: the child keeps the layout of the main
// pass, so this element asks only for an empty node of its own and replays the child's offset
// and element id path.
class InPlace final : public Element {
 public:
  InPlace(AnyElement child, Point element_offset, std::string path)
      : child_(std::move(child)), element_offset_(element_offset), path_(std::move(path)) {}

  LayoutId request_layout(Window& window, App&) override { return window.request_layout(Style{}, {}); }
  void prepaint(Bounds, Window& window, App& app) override {
    with_place(window, [&] { child_.prepaint(window, app); });
  }
  void paint(Bounds, Window& window, App& app) override {
    with_place(window, [&] { child_.paint(window, app); });
  }

 private:
  template <class F>
  void with_place(Window& window, F&& fn) {
    // The deferred pass runs at the window's origin: undo whatever offset it applies.
    Point shift = element_offset_ - window.element_offset();
    std::optional<ElementId> id;
    if (!path_.empty()) id = ElementId(path_);
    window.with_element_id(id, [&] { window.with_element_offset(shift, fn); });
  }

  AnyElement child_;
  Point element_offset_;
  std::string path_;
};

}  // namespace

void Deferred::prepaint(Bounds, Window& window, App&) {
  if (child_.empty()) return;
  window.defer_draw(AnyElement(InPlace(std::move(child_), window.element_offset(), window.element_path())),
                    {}, priority_);
}

}  // namespace gui
