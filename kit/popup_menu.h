// A small popup menu: rows of labelled actions and separators, opened at a window point and drawn
// above the whole window, kept inside it. A chosen row gives the focus back to the menu's owner and
// dispatches its action there; a press outside the menu or Escape closes it without choosing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/action.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/keymap.h"
#include "gui/window.h"

namespace kit::popup_menu {

// The key context the open menu declares.
inline constexpr std::string_view kKeyContext = "PopupMenu";
// Popup menus draw at this priority, above the content's own deferred elements.
inline constexpr int kPriority = 200;
// How far the menu keeps from the window's edges.
inline constexpr float kWindowMargin = 8;

// Closes the menu without choosing.
struct Cancel : gui::UnitAction<Cancel> {
  static constexpr std::string_view NAME = "popup_menu::Cancel";
};

// The menu's bindings ("escape" in "PopupMenu"); registered once at start-up.
std::vector<gui::KeyBinding> default_bindings();
void init(gui::App& app);

// One row: a labelled action (possibly disabled) or a separator.
struct Row {
  std::string label;
  std::shared_ptr<const gui::Action> action;  // none for a separator
  bool enabled = true;

  static Row item(std::string label, std::shared_ptr<const gui::Action> action, bool enabled) {
    return Row{std::move(label), std::move(action), enabled};
  }
  static Row separator() { return Row{"", nullptr, false}; }
  bool is_separator() const { return action == nullptr; }
};

// Emitted whenever an open menu closes, chosen or not, after the focus went back to its owner.
struct Closed {};

class PopupMenu {
 public:
  explicit PopupMenu(gui::App& app);

  bool is_open() const { return open_; }
  const std::vector<Row>& rows() const { return rows_; }
  std::optional<gui::Point> position() const { return open_ ? std::optional(position_) : std::nullopt; }
  const gui::FocusHandle& focus_handle() const { return focus_handle_; }

  // Opens with `rows` at `position` (window coordinates) and takes the focus; `owner` gets it back
  // when the menu closes and receives the chosen action.
  void open(std::vector<Row> rows, gui::Point position, gui::FocusHandle owner, gui::Window& window,
            gui::Context<PopupMenu>& cx);
  // Closes without choosing; the focus goes back to the owner while the menu still held it.
  void dismiss(gui::Window& window, gui::Context<PopupMenu>& cx);

  // Chooses row `index` of an open menu: closes it, focuses its owner and dispatches the row's
  // action along the owner's focus path. Nothing for a separator, a disabled row or a closed menu.
  static void choose(const gui::Entity<PopupMenu>& menu, size_t index, gui::Window& window, gui::App& app);

  gui::AnyElement render(gui::Window& window, gui::Context<PopupMenu>& cx);

 private:
  void close(gui::Window& window, gui::Context<PopupMenu>& cx);

  gui::FocusHandle focus_handle_;
  std::optional<gui::FocusHandle> owner_;
  std::vector<Row> rows_;
  gui::Point position_;
  bool open_ = false;
};

}  // namespace kit::popup_menu
