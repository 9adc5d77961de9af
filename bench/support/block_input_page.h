// A page of block inputs, the shape the frame benchmarks draw: one auto-growing block-mode input per
// row, each under its own id in a scrolling column.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/window.h"
#include "input/input.h"
#include "input/state.h"

namespace bench {

inline std::string row_text(std::size_t ix) {
  return "Linha " + std::to_string(ix) + " de uma nota com algumas palavras e acentuação";
}

// `rows` block inputs holding `row_text` of their index.
template <class View>
std::vector<gui::Entity<input::state::InputState>> block_inputs(gui::Window& window, gui::Context<View>& cx,
                                                                std::size_t rows) {
  using input::state::InputState;
  std::vector<gui::Entity<InputState>> inputs;
  inputs.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    inputs.push_back(cx.app().template new_entity<InputState>([&](gui::Context<InputState>& c) {
      auto input = InputState::new_(window, c).block_mode(true).auto_grow(1, 1000);
      input.set_value(row_text(i), window, c);
      return input;
    }));
  }
  return inputs;
}

// The scrolling column of the inputs, 12 px of padding and 2 px between rows.
inline gui::Div block_input_column(const std::vector<gui::Entity<input::state::InputState>>& inputs) {
  auto list = gui::div().id("page").size_full().flex_col().overflow_y_scroll().padding(12).gap(2);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    list.child(
        gui::div()
            .id(gui::ElementId("block", i))
            .flex_shrink_0()
            .child(input::input::Input::new_(inputs[i]).appearance(false).bare_metrics().into_element()));
  }
  return list;
}

}  // namespace bench
