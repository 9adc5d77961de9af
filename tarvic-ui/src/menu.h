// The library's popup menu: a long-lived view holding rows of five kinds, an open flag with an
// eased open and close, a highlighted row for keyboard and pointer navigation, and radio groups.
// Closed it draws only its trigger; open it adds a panel in a deferred overlay next to the trigger
// (or at the pointer, for a context menu). Owners drive it through the operations below and hear
// from it through `MenuEvent`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input_event.h"
#include "gui/overlay.h"
#include "gui/scene.h"
#include "gui/scroll.h"
#include "gui/window.h"
#include "tarvic-ui/src/motion.h"

namespace tarvic_ui::context_menu {
class ContextMenu;
}

namespace tarvic_ui::menu {

inline constexpr float DEFAULT_GAP = 4;
// Panels keep this far inside the window; the list never gets less room than MIN_AVAILABLE.
inline constexpr float WINDOW_MARGIN = 8;
inline constexpr float MIN_AVAILABLE = 96;
inline constexpr float ROW_HEIGHT = 28;
inline constexpr float SEPARATOR_HEIGHT = 9;
inline constexpr float LIST_PADDING = 4;
inline constexpr float MAX_SCROLL_LIST = 360;
inline constexpr float MIN_PANEL_WIDTH = 128;
inline constexpr float PANEL_RADIUS = 10;
inline constexpr float DISABLED_OPACITY = 0.64f;
inline constexpr int OVERLAY_PRIORITY = 1;
inline constexpr const char* CHECK_ICON = "icons/check.svg";

enum class Side : std::uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
enum class Align : std::uint8_t { Start = 0, Center = 1, End = 2 };

struct MenuItemVariant {
  enum class Kind : std::uint8_t { Normal = 0, Checkbox = 1, Radio = 2, GroupLabel = 3, Separator = 4 };
  Kind kind = Kind::Normal;
  bool checked = false;     // checkbox and radio rows
  std::uint64_t group = 0;  // radio rows
};
using ItemKind = MenuItemVariant::Kind;

struct MenuItem {
  std::string label;
  std::optional<std::string> icon_path;
  std::optional<std::string> shortcut_text;
  MenuItemVariant variant;
  bool is_destructive = false;
  bool inset = false;
  bool disabled = false;
  // Unset: choosing the row closes the menu only for normal rows.
  std::optional<bool> closes_on_click;

  static MenuItem of(MenuItemVariant variant, std::string label);
  static MenuItem new_(std::string label);
  static MenuItem group_label(std::string label);
  static MenuItem radio(std::uint64_t group, std::string label, bool checked);
  static MenuItem separator();

  MenuItem icon(std::string path) &&;
  MenuItem shortcut(std::string text) &&;
  MenuItem destructive() &&;
  MenuItem close_on_click(bool close) &&;

  bool selectable() const;
};

struct MenuEvent {
  enum class Kind : std::uint8_t { Activated = 0, Toggled = 1, RadioSelected = 2, OpenChanged = 3 };
  Kind kind = Kind::Activated;
  std::size_t index = 0;
  bool checked = false;     // Toggled
  std::uint64_t group = 0;  // RadioSelected
  bool open = false;        // OpenChanged
  friend bool operator==(const MenuEvent&, const MenuEvent&) = default;

  static MenuEvent activated(std::size_t i) { return {Kind::Activated, i}; }
  static MenuEvent toggled(std::size_t i, bool checked) { return {Kind::Toggled, i, checked}; }
  static MenuEvent radio_selected(std::size_t i, std::uint64_t group) {
    return {Kind::RadioSelected, i, false, group};
  }
  static MenuEvent open_changed(bool open) { return {Kind::OpenChanged, 0, false, 0, open}; }
};

using TriggerBuilder = std::function<gui::AnyElement(bool open, gui::Window&, gui::App&)>;

struct MenuTrigger {
  enum class Kind : std::uint8_t { Label = 0, Icon = 1, Custom = 2 };
  Kind kind = Kind::Label;
  std::string text = "Menu";  // the label, or the icon's asset path
  TriggerBuilder builder;
};

// The last (or first) selectable row.
std::optional<std::size_t> edge_index(const std::vector<bool>& selectable, bool last);
// The next selectable row `step` rows from `current`, wrapping at both ends.
std::optional<std::size_t> step_index(std::optional<std::size_t> current, const std::vector<bool>& selectable,
                                      int step);

// Where a panel goes next to a reference rectangle, and which of its corners lies there.
struct Placement {
  gui::Point point;
  gui::Corner corner = gui::Corner::TopLeft;
};
Placement place(Side side, Align align, gui::Bounds reference, float gap, float cross_offset);
// The height a panel may take beside the reference rectangle in a viewport `viewport` high.
float available_height(Side side, gui::Bounds reference, float gap, float viewport);

// The chrome shared by the menu and the popover.
std::vector<gui::BoxShadow> popup_shadow();
gui::AnyElement bevel_overlay();
gui::AnyElement align_center_wrap(Side side, gui::Bounds reference, gui::AnyElement element);
// An invisible layer over its parent whose prepaint reports the parent's bounds.
gui::AnyElement bounds_recorder(std::function<void(gui::Bounds, gui::Window&, gui::App&)> on_prepaint);
// Sets the keyboard flag, redrawing the window when it was clear; and the reverse.
void keyboard_on(gui::Window& window);
void keyboard_off(gui::Window& window);

class Menu {
 public:
  static Menu new_(std::vector<MenuItem> items, gui::Context<Menu>& cx);

  Menu side(Side side) &&;
  Menu align(Align align) &&;
  Menu width(float pixels) &&;
  Menu motion(bool on) &&;
  Menu scroll_area(bool on) &&;
  Menu trigger(TriggerBuilder builder) &&;
  Menu label_trigger(std::string label) &&;
  Menu icon_trigger(std::string path) &&;

  void set_open(bool open, gui::Context<Menu>& cx);
  void dismiss(gui::Context<Menu>& cx);
  bool is_open() const { return open_; }
  void activate(std::size_t index, gui::Context<Menu>& cx);
  void navigate(int step, gui::Context<Menu>& cx);
  void set_items(std::vector<MenuItem> items, gui::Context<Menu>& cx);
  void select_radio(std::size_t index, gui::Context<Menu>& cx);
  void choose_highlighted(gui::Context<Menu>& cx);
  gui::FocusHandle focus_handle() const { return focus_; }

  void on_key(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<Menu>& cx);
  void scroll_highlight(std::size_t index);

  const std::vector<MenuItem>& items() const { return items_; }
  std::optional<std::size_t> highlighted() const { return highlighted_; }
  const motion::Tween& tween() const { return tween_; }
  std::optional<gui::Point> anchor() const { return anchor_; }
  gui::Bounds trigger_bounds() const { return trigger_bounds_; }
  std::optional<gui::Bounds> panel_bounds() const { return panel_bounds_; }
  const gui::ScrollHandle& scroll_handle() const { return scroll_; }
  std::uint64_t menu_id() const { return id_; }

  gui::AnyElement render(gui::Window& window, gui::Context<Menu>& cx);
  gui::AnyElement render_item(std::size_t index, gui::Context<Menu>& cx);
  gui::AnyElement render_row(std::size_t index, std::optional<bool> checked, gui::Context<Menu>& cx);

 private:
  friend class tarvic_ui::context_menu::ContextMenu;
  Menu(gui::FocusHandle focus, const gui::Clock& clock)
      : tween_(motion::Tween::new_(0, clock)), focus_(std::move(focus)) {}
  std::vector<bool> selectable() const;
  // Opens or closes with the tween; emits OpenChanged. No notify.
  void change_open(bool open, gui::Context<Menu>& cx);
  void snap_closed(const gui::Clock& clock);
  gui::AnyElement render_trigger(gui::Window& window, gui::Context<Menu>& cx);
  gui::AnyElement render_panel(gui::Window& window, gui::Context<Menu>& cx);

  std::optional<std::size_t> highlighted_;
  MenuTrigger trigger_;
  std::vector<MenuItem> items_;
  std::optional<float> width_;
  motion::Tween tween_;
  gui::FocusHandle focus_;
  gui::ScrollHandle scroll_;
  gui::Bounds trigger_bounds_;
  std::uint64_t id_ = 0;
  std::optional<gui::Point> anchor_;
  std::optional<gui::Bounds> panel_bounds_;
  float gap_ = DEFAULT_GAP;
  float cross_offset_ = 0;
  bool scroll_area_ = false;
  bool motion_ = false;
  bool open_ = false;
  Align align_ = Align::Center;
  Side side_ = Side::Bottom;
};

}  // namespace tarvic_ui::menu
