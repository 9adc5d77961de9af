// A view whose render is a closure, so tests can build any element tree.
#pragma once

#include <functional>

#include "gui/action.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"

namespace gui_test {

struct ClosureView {
  std::function<gui::AnyElement(gui::Window&, gui::Context<ClosureView>&)> build;
  gui::AnyElement render(gui::Window& window, gui::Context<ClosureView>& cx) { return build(window, cx); }
};

// Opens a window whose root view renders `build`; returns the window.
inline gui::Window& open(gui::test::TestAppContext& cx, gui::Size size,
                         std::function<gui::AnyElement(gui::Window&, gui::Context<ClosureView>&)> build) {
  return cx.open_window(size, [build = std::move(build)](gui::Window&, gui::App& app) {
    return gui::AnyView(
        app.new_entity<ClosureView>([&](gui::Context<ClosureView>&) { return ClosureView{build}; }));
  });
}

}  // namespace gui_test

// A test's own unit action with a registered name: UNIT_ACTION(Copy, "keys::Copy");
#define UNIT_ACTION(Type, Name)                    \
  struct Type : gui::UnitAction<Type> {            \
    static constexpr std::string_view NAME = Name; \
  }
