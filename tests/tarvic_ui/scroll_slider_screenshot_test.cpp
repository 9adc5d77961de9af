// A scrolled area with its bar and edge fades, and sliders at rest and keyboard-focused, in both
// modes with the real fonts.
#include <gtest/gtest.h>

#include <QColor>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/text.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/scroll_area.h"
#include "tarvic-ui/src/slider.h"
#include "tarvic-ui/src/theme.h"
#include "tests/tarvic_ui/support/screen.h"
#include "tests/tarvic_ui/support/theme_mode.h"

namespace {

using tarvic_test::brightness;
using tarvic_test::ink;
using tarvic_test::Mode;

using namespace std::chrono_literals;
using tarvic_ui::scroll_area::ScrollArea;
using tarvic_ui::slider::Slider;
using tarvic_ui::theme::ThemeMode;

// The same two greys are repeated as brightness values in the tests, 255 and 0x14, so a change
// here has to be made there too.
gui::Hsla page(bool light) {
  return gui::rgb(light ? 0xFFFFFF : 0x141414).to_hsla();
}

// Thirty rows of 28 px are 840 px in a 200 px viewport, so 640 px can be scrolled and the wheel
// step of 300 is applied in full. Three pictures are taken: at rest, on the first frame after the
// wheel, and once the bar has faded in.
TEST(ScrollSliderScreenshots, ScrolledAreaWithBarAndEdgeFades) {
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    // The id differs by mode, so the dark pass does not pick up scroll state kept under the light
    // one's id. It also names the pictures.
    const std::string id = light ? "notes-light" : "notes-dark";
    gui::ScrollHandle handle;
    tarvic_test::Screen screen({280, 240}, [&](gui::Window&, gui::App&) {
      std::vector<gui::AnyElement> rows;
      for (int i = 1; i <= 30; ++i)
        rows.push_back(gui::div().h(28).padding_x(12).flex_row().items_center().child(
            gui::text("Nota de reunião " + std::to_string(i))));
      return gui::AnyElement(
          gui::div()
              .size_full()
              .bg(page(light))
              .font_family("QX Legible Next")
              .text_size(14)
              .text_color(ink(light))
              .padding(20)
              .child(gui::div().w(240).h(200).child(ScrollArea::new_(id, handle).extend(std::move(rows)))));
    });
    screen.shoot(id + "-at-rest");
    gui::ScrollWheelEvent wheel;
    wheel.position = {120, 120};
    wheel.delta = gui::ScrollDelta{{0, -300}, true};
    screen.window().dispatch_event(gui::PlatformInput{wheel});
    screen.shoot(id + "-scrolling");
    // Longer than the bar's 100 ms fade-in, so the thumb is at full strength when its colour is
    // measured.
    screen.advance(150ms);
    const QImage image = screen.shoot(id);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(handle.offset().y, -300);

    // The thumb sits inside the right edge: darker than the page in light mode, lighter in dark.
    const gui::Bounds view = handle.bounds();
    // Pictures have two pixels per layout unit, hence the factor of 2 on each coordinate.
    const int bar_x = static_cast<int>((view.right() - 4 - 3) * 2);
    // Halfway down falls on the thumb at this offset: it is about 46 px long on a 192 px track and
    // starts 146 * 300 / 640, or about 69 px, along it. Another wheel distance or row count could
    // move it off this point.
    const int bar_y = static_cast<int>((view.top() + view.size.height / 2) * 2);
    const int page_value = light ? 255 : 0x14;
    const int thumb = brightness(image.pixelColor(bar_x, bar_y));
    if (light)
      EXPECT_LT(thumb, page_value - 20);
    else
      EXPECT_GT(thumb, page_value + 20);

    // The edge fades melt the rows into the page: along the very top and bottom pixel rows of the
    // viewport no text shows.
    for (float y : {view.top() + 0.5f, view.bottom() - 0.5f}) {
      // Counts the pixels that differ from the page by more than 24 levels, which tolerates a
      // faint remainder of text. The scan stops 12 px short of the right edge to keep the scroll
      // bar out of it.
      int off = 0;
      for (int x = static_cast<int>(view.left() * 2); x < static_cast<int>((view.right() - 12) * 2); ++x)
        off += std::abs(brightness(image.pixelColor(x, static_cast<int>(y * 2))) - page_value) > 24;
      EXPECT_EQ(off, 0) << "row " << y;
    }
  }
}

TEST(ScrollSliderScreenshots, SlidersAtRestAndFocused) {
  for (bool light : {true, false}) {
    Mode mode(light ? ThemeMode::Light : ThemeMode::Dark);
    const std::string name = light ? "sliders-light" : "sliders-dark";
    std::optional<gui::Entity<Slider>> resting, focused;
    tarvic_test::Screen screen({320, 150}, [&](gui::Window&, gui::App& app) {
      // The view function can run for several frames, so the sliders are created on the first one
      // and kept. Creating them each time would discard their values and the focus given below.
      if (!resting) {
        resting = app.new_entity<Slider>(
            [](gui::Context<Slider>& cx) { return Slider::new_(64, cx).step(0).bounds(40, 100); });
        focused = app.new_entity<Slider>([](gui::Context<Slider>& cx) {
          return Slider::range({25, 70}, cx);
        });
      }
      return gui::AnyElement(gui::div()
                                 .size_full()
                                 .bg(page(light))
                                 .padding(24)
                                 .flex_col()
                                 .gap(28)
                                 .child(gui::div().w(240).child(gui::AnyElement(*resting)))
                                 .child(gui::div().w(240).child(gui::AnyElement(*focused))));
    });
    screen.shoot(name + "-unfocused");
    // Focus and the keyboard flag are both needed for the ring, and the refresh makes the next
    // picture show them.
    focused->read(screen.app()).focus_handle().focus(screen.window());
    tarvic_ui::focus_ring::set_keyboard(true);
    screen.window().refresh();
    const QImage image = screen.shoot(name);
    // Reset before the assertion, which can leave the test early and would otherwise leave the
    // flag set for later tests.
    tarvic_ui::focus_ring::set_keyboard(false);
    ASSERT_FALSE(image.isNull());

    // The resting slider's fill reaches its thumb; the thumb face is white in both modes.
    const gui::Bounds track{{24, 24 + 6}, {240, 4}};
    // The thumb is 16 px wide and its centre stays 8 px inside each end. The value 64 in 40 to 100
    // is 24 / 60 of the way, so the centre is at 24 + 224 * 0.4 + 8 = 121.6.
    const float travel = 240 - 16;
    const float thumb_x = track.left() + travel * (64 - 40) / 60 + 8;
    const QColor face =
        image.pixelColor(static_cast<int>(thumb_x * 2), static_cast<int>((track.top() + 2) * 2));
    EXPECT_GT(brightness(face), 240);
    // Sampled 20 px into the track, well to the left of that thumb and therefore on the fill.
    const QColor fill =
        image.pixelColor(static_cast<int>((track.left() + 20) * 2), static_cast<int>((track.top() + 2) * 2));
    if (light)
      EXPECT_LT(brightness(fill), 80);
    else
      EXPECT_GT(brightness(fill), 200);

    // The focused slider's thumbs wear the keyboard ring: just outside the face, the ring's grey
    // differs from the page.
    const float second_top = track.top() + 4 + 6 + 28 + 6;
    const float first_x = track.left() + travel * 0.25f + 8;
    // The first thumb stands at 25 of 0 to 100, centred on x 88. Adding its 8 px radius and 2 px
    // more samples just beyond the face.
    const QColor ring =
        image.pixelColor(static_cast<int>((first_x + 8 + 2) * 2), static_cast<int>((second_top + 2) * 2));
    EXPECT_GT(std::abs(brightness(ring) - (light ? 255 : 0x14)), 20);
  }
}

}  // namespace
