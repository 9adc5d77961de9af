/*
 * Creates focus identities and answers questions about them by asking the window; the two ancestry
 * tests differ only in which id is passed as the ancestor, and both are false when nothing is
 * focused.
 */
#include "gui/focus.h"

#include "gui/app.h"
#include "gui/window.h"

namespace gui {

FocusHandle::FocusHandle(App& app) : state_(std::make_shared<State>()) {
  state_->id = app.next_focus_id();
}

void FocusHandle::focus(Window& window) const {
  window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const {
  return window.is_focused(id());
}

bool FocusHandle::contains_focused(const Window& window) const {
  auto f = window.focused();
  return f && window.is_ancestor_or_self(id(), *f);
}

bool FocusHandle::within_focused(const Window& window) const {
  auto f = window.focused();
  return f && window.is_ancestor_or_self(*f, id());
}

}  // namespace gui
