// The library's clickable element: a one-shot component with a label, icons, a colour scheme and
// a size. Its hover fade and press flash live in per-thread maps keyed by its element id.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/focus.h"
#include "gui/media.h"
#include "tarvic-ui/src/group.h"

namespace tarvic_ui::button {

enum class ButtonSize : std::uint8_t { Xs = 0, Sm, Md, Lg, Xl, IconXs, IconSm, Icon };

enum class ButtonVariant : std::uint8_t {
  Primary = 0,
  Secondary,
  Outline,
  Ghost,
  Link,
  Destructive,
  DestructiveOutline,
};

// The metrics of a size, in pixels.
struct SizeMetrics {
  float height;
  float padding_x;  // each side; 0 for the square sizes
  float gap;
  float text_size;
  float icon_size;
  float radius;
  bool square;
};
SizeMetrics metrics(ButtonSize size);

struct ButtonStyle {
  std::optional<gui::Hsla> background;
  std::optional<gui::Hsla> hover;
  std::optional<gui::Hsla> pressed;
  std::optional<gui::Hsla> border;
  std::optional<gui::Hsla> hover_border;
  std::optional<gui::Hsla> shadow;
  gui::Hsla text;
  bool highlight = false;
  bool edge = false;
  bool underline = false;
};

// The style of a variant in the current theme mode.
ButtonStyle style(ButtonVariant variant);

using ClickHandler = std::function<void(const gui::ClickEvent&, gui::Window&, gui::App&)>;

// Hover (0..1, linear over 180 ms) and press (1 decaying to 0 over 180 ms) values of an id now.
float hover_value(const gui::ElementId& id, gui::Instant now);
float press_value(const gui::ElementId& id, gui::Instant now);
// How many ids the hover and press maps hold (they are emptied when a write finds more than 512).
std::size_t hover_entries();
std::size_t press_entries();

class Button {
 public:
  static Button new_(gui::ElementId id, std::string label);
  // An icon-only square button.
  static Button icon(gui::ElementId id, std::string icon_path);

  Button icon_before(std::string path) &&;
  Button icon_after(std::string path) &&;
  Button on_click(ClickHandler handler) &&;
  Button size(ButtonSize size) &&;
  Button variant(ButtonVariant variant) &&;
  Button disabled(bool disabled) &&;
  Button focus(const gui::FocusHandle& handle) &&;

  gui::AnyElement render(gui::Window& window, gui::App& app) &&;

  // The icon at size x size, not flexing, in the colour at opacity 0.8.
  static gui::SvgElement render_icon(float size, std::string path, gui::Hsla colour);

 private:
  explicit Button(gui::ElementId id) : id_(std::move(id)) {}

  std::optional<std::string> label_;
  std::optional<std::string> icon_before_;
  std::optional<std::string> icon_after_;
  std::optional<float> icon_size_;
  std::optional<gui::FocusHandle> focus_;
  gui::ElementId id_;
  ClickHandler on_click_;
  bool disabled_ = false;
  bool full_width_ = false;
  group::Join join_;
  ButtonVariant variant_ = ButtonVariant::Primary;
  ButtonSize size_ = ButtonSize::Md;
};

}  // namespace tarvic_ui::button
