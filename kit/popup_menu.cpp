/*
 * Keeps a list of rows to show at a window point and turns a click on one into a dispatched
 * action. Opening stores the rows, the point and the owner's focus handle and takes the focus;
 * rendering builds the panel from that state, and its handlers lead back to the menu through a
 * weak handle. Dismissing and choosing share one private closing step that empties the rows and
 * emits the event, while each of them deals with the focus itself. Escape reaches the panel only
 * through the binding that start-up registers.
 */
#include "kit/popup_menu.h"

#include <utility>

#include "gui/div.h"
#include "gui/overlay.h"
#include "gui/text.h"
#include "kit/theme.h"

namespace kit::popup_menu {
namespace {

constexpr float kMinWidth = 160;
constexpr float kPanelPadding = 4;
constexpr float kPanelRadius = 6;
constexpr float kRowPaddingX = 8;
constexpr float kRowPaddingY = 4;
constexpr float kRowRadius = 4;
constexpr float kSeparatorMargin = 4;

GUI_REGISTER_ACTION(Cancel);

}  // namespace

std::vector<gui::KeyBinding> default_bindings() {
  return {gui::KeyBinding("escape", Cancel{}, kKeyContext)};
}

void init(gui::App& app) {
  app.bind_keys(default_bindings());
}

PopupMenu::PopupMenu(gui::App& app) : focus_handle_(app) {}

// An open menu is overwritten in place: the earlier rows and owner are dropped and no Closed is
// emitted for them.
void PopupMenu::open(std::vector<Row> rows, gui::Point position, gui::FocusHandle owner, gui::Window& window,
                     gui::Context<PopupMenu>& cx) {
  rows_ = std::move(rows);
  position_ = position;
  owner_ = std::move(owner);
  open_ = true;
  focus_handle_.focus(window);
  cx.notify();
}

void PopupMenu::dismiss(gui::Window& window, gui::Context<PopupMenu>& cx) {
  // Keeps a second dismissal from emitting Closed again.
  if (!open_) return;
  // Asked before closing, while the menu is still open. If the focus has moved elsewhere by then,
  // it stays there instead of being pulled back to the owner.
  const bool had_focus = focus_handle_.is_focused(window);
  close(window, cx);
  if (had_focus && owner_) owner_->focus(window);
}

// Leaves the focus to the callers. `position_` and `owner_` keep their old values, which is why
// `position()` looks at `open_` first.
void PopupMenu::close(gui::Window&, gui::Context<PopupMenu>& cx) {
  open_ = false;
  rows_.clear();
  cx.emit(Closed{});
  cx.notify();
}

// Works in two stages: the update checks the row and copies out what is needed, and the focus
// change and dispatch follow once it has ended. A handler of the action can therefore open or
// update this same menu without doing so inside a running update.
void PopupMenu::choose(const gui::Entity<PopupMenu>& menu, size_t index, gui::Window& window, gui::App& app) {
  std::shared_ptr<const gui::Action> action;
  std::optional<gui::FocusHandle> owner;
  menu.update(app, [&](PopupMenu& self, gui::Context<PopupMenu>& cx) {
    if (!self.open_ || index >= self.rows_.size()) return;
    const Row& row = self.rows_[index];
    if (row.is_separator() || !row.enabled) return;
    // Copied before closing, which clears `rows_` and leaves `row` dangling; the shared pointer
    // keeps the action alive until it is dispatched.
    action = row.action;
    owner = self.owner_;
    self.close(window, cx);
  });
  // Still null when a check above turned the row down; the menu and the focus are then unchanged.
  if (!action) return;
  // The action runs where the owner's own keys would send it.
  if (owner) owner->focus(window);
  window.dispatch_action(*action);
}

gui::AnyElement PopupMenu::render(gui::Window&, gui::Context<PopupMenu>& cx) {
  if (!open_) return {};
  const Theme& colors = theme(cx.app());
  // Held weakly so that the handlers in the drawn elements don't keep the menu alive.
  const auto weak = cx.weak_entity();

  auto panel =
      gui::div()
          .id("popup-menu")
          .key_context(kKeyContext)
          .track_focus(focus_handle_)
          .occlude()
          .flex_col()
          .min_w(kMinWidth)
          .padding(kPanelPadding)
          .rounded(kPanelRadius)
          .border(1)
          .border_color(colors.color("border"))
          .bg(colors.color("popover.background"))
          .text_color(colors.color("popover.foreground"))
          .shadow({gui::BoxShadow{gui::Rgba{0, 0, 0, 0.16f}, {0, 4}, 12, 0}})
          .on_mouse_down_out([weak](const gui::MouseDownEvent&, gui::Window& window, gui::App& app) {
            weak.update(app,
                        [&](PopupMenu& self, gui::Context<PopupMenu>& mcx) { self.dismiss(window, mcx); });
          })
          .on_action<Cancel>([weak](const Cancel&, gui::Window& window, gui::App& app) {
            weak.update(app,
                        [&](PopupMenu& self, gui::Context<PopupMenu>& mcx) { self.dismiss(window, mcx); });
          });

  // Separators count in the index, so it matches `rows_` as `choose` needs it: with an item, a
  // separator and an item, the last one is 2.
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (row.is_separator()) {
      panel.child(gui::div()
                      .id(gui::ElementId("popup-menu-separator", i))
                      .h(1)
                      .margin_y(kSeparatorMargin)
                      .bg(colors.color("border")));
      continue;
    }
    auto item = gui::div()
                    .id(gui::ElementId("popup-menu-item", i))
                    .flex_row()
                    .items_center()
                    .padding_x(kRowPaddingX)
                    .padding_y(kRowPaddingY)
                    .rounded(kRowRadius)
                    .child(gui::text(row.label));
    if (row.enabled) {
      const gui::Hsla hover = colors.color("list.hover.background");
      // The chained calls return `item` itself: move into a new value before assigning.
      gui::Div enabled = std::move(item)
                             .cursor_pointer()
                             .hover([hover](gui::StyleBuilder b) { return std::move(b).bg(hover); })
                             .on_click([weak, i](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                               // The rows may have changed since this was drawn, so `choose`
                               // checks the index and the row again.
                               if (auto menu = weak.upgrade()) choose(*menu, i, window, app);
                             });
      item = std::move(enabled);
    } else {
      item.text_color(colors.color("muted.foreground"));
    }
    panel.child(std::move(item));
  }

  return gui::deferred(gui::anchored()
                           .position(position_)
                           .snap_to_window_with_margin(kWindowMargin)
                           .child(std::move(panel)))
      .with_priority(kPriority);
}

}  // namespace kit::popup_menu
