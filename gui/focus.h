// Focus handles: the identity of something that can hold keyboard focus in a window.
#pragma once

#include <cstdint>
#include <memory>

namespace gui {

class App;
class Window;

using FocusId = std::uint64_t;

class FocusHandle {
 public:
  explicit FocusHandle(App& app);

  FocusId id() const { return state_->id; }
  // Tab stops take part in tab order: by `tab_index`, then in painting order.
  FocusHandle& tab_index(int index) {
    state_->tab_index = index;
    return *this;
  }
  FocusHandle& tab_stop(bool stop) {
    state_->tab_stop = stop;
    return *this;
  }
  int get_tab_index() const { return state_->tab_index; }
  bool is_tab_stop() const { return state_->tab_stop; }

  void focus(Window& window) const;
  // This handle holds focus itself.
  bool is_focused(const Window& window) const;
  // This handle or one of its descendants (in the painted tree) holds focus.
  bool contains_focused(const Window& window) const;
  // This handle or one of its ancestors holds focus.
  bool within_focused(const Window& window) const;

  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

 private:
  struct State {
    FocusId id = 0;
    int tab_index = 0;
    bool tab_stop = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace gui
