// Framed fields in both modes with the real fonts: empty with a placeholder, with text and the clear
// button, focused with its ring, and with a search-icon prefix.
#include <gtest/gtest.h>

#include <QColor>
#include <chrono>
#include <optional>
#include <vector>

#include "gui/div.h"
#include "gui/media.h"
#include "input/actions.h"
#include "input/state.h"
#include "kit/theme.h"
#include "tarvic-ui/src/input.h"
#include "tarvic-ui/src/theme.h"
#include "tests/tarvic_ui/support/screen.h"
#include "tests/tarvic_ui/support/theme_mode.h"

namespace {

using tarvic_test::Mode;

using namespace std::chrono_literals;
using tarvic_ui::input::Input;
using tarvic_ui::theme::ThemeMode;
using InputState = ::input::state::InputState;

// The field states are held outside the render closure and filled on its first run, because making
// one needs the window. Later frames find them there and keep their text and focus.
TEST(InputScreenshots, FieldsInBothModes) {
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    // Focus records are kept outside the window, by entity id, so they are dropped before each
    // pass. The dark pass then starts without the fades of the light one.
    tarvic_ui::input::forget_focus_transitions();
    std::vector<gui::Entity<InputState>> states;
    tarvic_test::Screen screen({360, 260}, [&](gui::Window& window, gui::App& app) {
      if (states.empty()) {
        ::input::state::init(app);
        // The input's text colours come from the ready-made views' theme of the same mode.
        kit::Theme::change(light ? kit::ThemeMode::Light : kit::ThemeMode::Dark, app);
        for (int i = 0; i < 4; ++i) states.push_back(tarvic_ui::input::single_line(window, app));
        const char* placeholders[] = {"Título da página", "", "Nome do grupo", "Buscar ícones"};
        for (int i = 0; i < 4; ++i)
          states[i].update(app, [&](InputState& s, gui::Context<InputState>& cx) {
            // The second field has an empty placeholder because it is given a value on the next
            // line.
            s.set_placeholder(placeholders[i], window, cx);
            if (i == 1) s.set_value("Notas de reunião", window, cx);
            if (i == 2) s.focus(window, cx);
          });
      }
      const gui::Hsla colour = light ? gui::rgb(0x71717A).to_hsla() : gui::rgb(0x9B9B9B).to_hsla();
      return gui::AnyElement(gui::div()
                                 .size_full()
                                 .bg(gui::rgb(light ? 0xFFFFFF : 0x161616).to_hsla())
                                 .font_family("QX Legible Next")
                                 .padding(24)
                                 .flex_col()
                                 .gap(16)
                                 .child(Input::new_(states[0]))
                                 .child(Input::new_(states[1]).clearable())
                                 .child(Input::new_(states[2]))
                                 .child(Input::new_(states[3]).clearable().prefix(gui::AnyElement(
                                     gui::svg().path("icons/search.svg").size(16).text_color(colour)))));
    });
    // One second is well past the 150 ms ring fade, so the picture shows the ring at rest.
    screen.advance(1s);
    const QImage image = screen.shoot(light ? "input-fields-light" : "input-fields-dark");
    ASSERT_FALSE(image.isNull());
    const auto& elements = screen.window().scene().elements();
    int frames = 0, rings = 0, clears = 0;
    // Element ids are paths, so a part is recognised by its ending, and each match adds 1 as a
    // bool.
    for (const auto& e : elements) {
      frames += e.id.ends_with("/frame");
      rings += e.id.ends_with("/focus-ring");
      clears += e.id.ends_with("/clear-button");
    }
    EXPECT_EQ(frames, 4);
    // Only the third field was given focus, so one ring is drawn for four frames.
    EXPECT_EQ(rings, 1);
    // The second and fourth fields are clearable, but the fourth holds no text and shows no
    // button, which leaves one.
    EXPECT_EQ(clears, 1);
  }
}

}  // namespace
