// SVG icons (drawn as masks in the text colour) and images.
#pragma once

#include <string>
#include <utility>

#include "gui/element.h"
#include "gui/styled.h"
#include "gui/window.h"

namespace gui {

class SvgElement final : public Element, public Styled<SvgElement> {
 public:
  // An asset path, looked up in the app's asset source by the backend.
  SvgElement&& path(std::string p) && {
    path_ = std::move(p);
    return std::move(*this);
  }
  // Turns the drawing clockwise by `radians` around its centre (a chevron pointing down: pi / 2).
  SvgElement&& rotate(float radians) && {
    rotation_ = radians;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App&) override { return window.request_layout(style_, {}); }
  void prepaint(Bounds, Window&, App&) override {}
  void paint(Bounds bounds, Window& window, App&) override;

 private:
  friend class Styled<SvgElement>;
  Style style_;
  std::string path_;
  float rotation_ = 0;
};

class ImageElement final : public Element, public Styled<ImageElement> {
 public:
  explicit ImageElement(std::string source) : source_(std::move(source)) {}
  ImageElement&& object_fit(ObjectFit fit) && {
    fit_ = fit;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App&) override { return window.request_layout(style_, {}); }
  void prepaint(Bounds, Window&, App&) override {}
  void paint(Bounds bounds, Window& window, App&) override;

 private:
  friend class Styled<ImageElement>;
  Style style_;
  std::string source_;
  ObjectFit fit_ = ObjectFit::Contain;
};

inline SvgElement svg() {
  return SvgElement();
}
// A file path, or "asset:" followed by an asset path.
inline ImageElement img(std::string source) {
  return ImageElement(std::move(source));
}

}  // namespace gui
