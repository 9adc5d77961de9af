#include "tarvic-ui/src/button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <variant>

#include "gui/test/test_platform.h"
#include "tarvic-ui/src/focus_ring.h"
#include "tarvic-ui/src/theme.h"
#include "tests/gui/support/test_view.h"

namespace {

using namespace std::chrono_literals;
using tarvic_ui::button::Button;
using tarvic_ui::button::ButtonSize;
using tarvic_ui::button::ButtonVariant;

// One window showing whatever buttons `make` returns, at the top-left corner with some room.
struct Harness {
  std::function<gui::AnyElement(gui::Window&, gui::App&)> make;
  gui::test::TestAppContext cx;
  gui::Window* window = nullptr;
  std::optional<gui::test::TestInput> input;

  explicit Harness(std::function<gui::AnyElement(gui::Window&, gui::App&)> m) : make(std::move(m)) {
    window = &gui_test::open(cx, {400, 200}, [this](gui::Window& w, gui::Context<gui_test::ClosureView>& c) {
      return gui::AnyElement(gui::div().padding(40).flex_row().gap(20).items_start().child(make(w, c.app())));
    });
    input.emplace(cx, *window);
  }
  gui::test::SceneQuery scene() const { return gui::test::SceneQuery(window->scene()); }
  gui::Bounds bounds(std::string_view id) const { return scene().find(id).value().bounds; }
  gui::Point centre(std::string_view id) const {
    const gui::Bounds b = bounds(id);
    return {b.left() + b.size.width / 2, b.top() + b.size.height / 2};
  }
  void advance(gui::Duration d) {
    cx.advance_clock(d);
    cx.draw(*window);
  }
  // The fill of the button's own quad (its first), or none when it paints no fill.
  std::optional<gui::Rgba> fill(std::string_view id) const {
    const auto quads = scene().quads_of(id);
    const gui::Bounds b = bounds(id);
    for (const gui::Quad& q : quads)
      if (q.bounds == b && !q.background.is_transparent()) return q.background.solid;
    return std::nullopt;
  }
  // Quads of the button drawn with a 2-pixel border all round: the focus and click rings.
  std::vector<gui::Quad> rings(std::string_view id) const {
    std::vector<gui::Quad> out;
    for (const gui::Quad& q : scene().quads_of(id))
      if (q.border_widths == gui::EdgesF::all(2)) out.push_back(q);
    return out;
  }
};

struct DarkMode {
  DarkMode() { tarvic_ui::theme::set_theme(tarvic_ui::theme::ThemeMode::Dark); }
  ~DarkMode() { tarvic_ui::theme::set_theme(tarvic_ui::theme::ThemeMode::Dark); }
};

TEST(ButtonSizes, MetricsTable) {
  struct Case {
    ButtonSize size;
    float height, width, radius;
  };
  // Width 0: from content.
  const Case cases[] = {{ButtonSize::Xs, 24, 0, 8},       {ButtonSize::Sm, 28, 0, 10},
                        {ButtonSize::Md, 32, 0, 10},      {ButtonSize::Lg, 36, 0, 10},
                        {ButtonSize::Xl, 40, 0, 10},      {ButtonSize::IconXs, 24, 24, 8},
                        {ButtonSize::IconSm, 28, 28, 10}, {ButtonSize::Icon, 32, 32, 10}};
  for (const Case& c : cases) {
    DarkMode dark;
    Harness h([&](gui::Window&, gui::App&) {
      return gui::AnyElement(Button::new_("b", "Salvar").size(c.size).variant(ButtonVariant::Outline));
    });
    const gui::Bounds b = h.bounds("b");
    EXPECT_EQ(b.size.height, c.height);
    if (c.width > 0) {
      EXPECT_EQ(b.size.width, c.width);
    }
    const auto quads = h.scene().quads_of("b");
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads.front().corner_radii.top_left, c.radius);
    EXPECT_EQ(quads.front().border_widths, gui::EdgesF::all(1));
  }
}

TEST(Button, IconButtonIsA32SquareWithTheIconAt16) {
  DarkMode dark;
  Harness h([](gui::Window&, gui::App&) { return gui::AnyElement(Button::icon("i", "icons/check.svg")); });
  const gui::Bounds b = h.bounds("i");
  EXPECT_EQ(b.size, (gui::Size{32, 32}));
  int svgs = 0;
  for (const auto& p : h.window->scene().primitives())
    if (const auto* svg = std::get_if<gui::SvgMask>(&p)) {
      ++svgs;
      EXPECT_EQ(svg->path, "icons/check.svg");
      EXPECT_EQ(svg->bounds.size, (gui::Size{16, 16}));
      // Primary in dark mode draws its text in 262626, at opacity 0.8.
      EXPECT_NEAR(svg->color.a, 0.8f, 1e-4);
      EXPECT_NEAR(svg->color.r, 0x26 / 255.0f, 1e-3);
      // Centred in the square.
      EXPECT_EQ(svg->bounds.left() - b.left(), 8);
      EXPECT_EQ(svg->bounds.top() - b.top(), 8);
    }
  EXPECT_EQ(svgs, 1);
  EXPECT_EQ(h.scene().quads_of("i").front().corner_radii.top_left, 10);
}

TEST(Button, GhostHoverFadesInLinearlyOver180Ms) {
  DarkMode dark;
  Harness h([](gui::Window&, gui::App&) {
    return gui::AnyElement(Button::new_("ghost", "Menu").variant(ButtonVariant::Ghost));
  });
  EXPECT_EQ(h.fill("ghost"), std::nullopt);
  h.input->mouse_move(h.centre("ghost"));
  struct Step {
    gui::Duration after;
    float alpha;  // of the white hover fill, 10/255 when complete
  };
  const Step steps[] = {{90ms, 5 / 255.0f}, {90ms, 10 / 255.0f}, {500ms, 10 / 255.0f}};
  for (const Step& s : steps) {
    h.advance(s.after);
    const auto fill = h.fill("ghost");
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->a, s.alpha, 1e-4);
    EXPECT_NEAR(fill->r, 1, 1e-3);
  }
  // Leaving fades out from the full fill; halfway it is at half strength again.
  h.input->mouse_move({5, 5});
  h.advance(90ms);
  ASSERT_TRUE(h.fill("ghost"));
  EXPECT_NEAR(h.fill("ghost")->a, 5 / 255.0f, 1e-4);
  // Re-entering during the fade-out starts again from zero, not from the current value.
  h.input->mouse_move(h.centre("ghost"));
  h.advance(45ms);
  EXPECT_NEAR(h.fill("ghost")->a, 2.5f / 255.0f, 1e-4);
  h.advance(500ms);
  h.input->mouse_move({5, 5});
  h.advance(180ms);
  EXPECT_EQ(h.fill("ghost"), std::nullopt);
}

TEST(Button, SecondaryPressFlashAndClickRing) {
  DarkMode dark;
  int clicks = 0;
  Harness h([&](gui::Window&, gui::App&) {
    return gui::AnyElement(Button::new_("sec", "Copiar")
                               .variant(ButtonVariant::Secondary)
                               .on_click([&](const gui::ClickEvent&, gui::Window&, gui::App&) { ++clicks; }));
  });
  const float rest = 10 / 255.0f;
  const gui::Point p = h.centre("sec");
  h.input->mouse_move(p);
  h.advance(1s);  // the hover fade is over: rest x 0.9
  EXPECT_NEAR(h.fill("sec")->a, rest * 0.9f, 1e-4);
  EXPECT_TRUE(h.rings("sec").empty());
  h.input->click(p);
  EXPECT_EQ(clicks, 1);
  h.cx.draw(*h.window);
  // Right after the click the fill is the pressed colour (rest x 0.8) and the ring starts flush.
  EXPECT_NEAR(h.fill("sec")->a, rest * 0.8f, 1e-4);
  ASSERT_EQ(h.rings("sec").size(), 1u);
  const gui::Bounds b = h.bounds("sec");
  const gui::Bounds inside{{b.left() + 1, b.top() + 1}, {b.size.width - 2, b.size.height - 2}};
  EXPECT_EQ(h.rings("sec")[0].bounds, inside);
  EXPECT_NEAR(h.rings("sec")[0].border_color.a, 0.5f, 1e-3);

  h.advance(90ms);  // half of the flash
  EXPECT_NEAR(h.fill("sec")->a, rest * 0.85f, 1e-4);
  const gui::Quad ring = h.rings("sec").at(0);
  EXPECT_GT(ring.bounds.size.width, b.size.width);
  EXPECT_LT(ring.border_color.a, 0.5f);
  EXPECT_GT(ring.corner_radii.top_left, 10);

  h.advance(90ms);  // the flash is over
  EXPECT_NEAR(h.fill("sec")->a, rest * 0.9f, 1e-4);
  h.advance(370ms);  // 550 ms after the click the ring is gone
  EXPECT_TRUE(h.rings("sec").empty());
}

TEST(Button, PrimaryLosesItsShadowWhilePressedAndOutlineKeepsIt) {
  DarkMode dark;
  Harness h([](gui::Window&, gui::App&) {
    return gui::AnyElement(gui::div()
                               .flex_row()
                               .gap(20)
                               .child(Button::new_("primary", "Ok"))
                               .child(Button::new_("outline", "Ok").variant(ButtonVariant::Outline)));
  });
  auto shadows = [&](std::string_view id) {
    const auto el = h.scene().find(id).value();
    int n = 0;
    for (std::size_t i = el.first; i < el.last; ++i)
      n += std::holds_alternative<gui::Shadow>(h.window->scene().primitives()[i]);
    return n;
  };
  EXPECT_EQ(shadows("primary"), 1);
  EXPECT_EQ(shadows("outline"), 1);
  for (const char* id : {"primary", "outline"}) {
    h.input->mouse_move(h.centre(id));
    h.input->mouse_down(h.centre(id));
    h.cx.draw(*h.window);
    EXPECT_EQ(shadows(id), std::string_view(id) == "primary" ? 0 : 1) << id;
    h.input->mouse_up(h.centre(id));
  }
}

TEST(Button, DisabledIsDimmedInertAndKeepsItsOverlays) {
  DarkMode dark;
  int clicks = 0;
  Harness h([&](gui::Window&, gui::App&) {
    return gui::AnyElement(Button::new_("off", "Excluir")
                               .variant(ButtonVariant::Destructive)
                               .disabled(true)
                               .on_click([&](const gui::ClickEvent&, gui::Window&, gui::App&) { ++clicks; }));
  });
  const gui::Rgba before = h.fill("off").value();
  h.input->mouse_move(h.centre("off"));
  h.advance(1s);
  h.input->click(h.centre("off"));
  h.cx.draw(*h.window);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(h.fill("off"), before);  // no hover or press colour
  EXPECT_TRUE(h.rings("off").empty());
  auto* test_window = static_cast<gui::test::TestWindow*>(&h.window->platform_window());
  EXPECT_NE(test_window->cursor(), gui::CursorStyle::PointingHand);
  bool dimmed = false;
  const auto el = h.scene().find("off").value();
  for (std::size_t i = el.first; i < el.last; ++i)
    if (const auto* o = std::get_if<gui::PushOpacity>(&h.window->scene().primitives()[i]))
      dimmed = dimmed || std::abs(o->opacity - 0.64f) < 1e-4;
  EXPECT_TRUE(dimmed);
  // The top highlight still draws: a quad with only a top border.
  bool highlight = false;
  for (const gui::Quad& q : h.scene().quads_of("off"))
    highlight = highlight || q.border_widths == gui::EdgesF{1, 0, 0, 0};
  EXPECT_TRUE(highlight);
}

TEST(Button, KeyboardFocusRingOnlyWhileTheKeyboardFlagIsSet) {
  DarkMode dark;
  std::optional<gui::FocusHandle> focus;
  Harness h([&](gui::Window&, gui::App& app) {
    if (!focus) focus.emplace(app);
    return gui::AnyElement(gui::div()
                               .flex_row()
                               .gap(20)
                               .child(Button::new_("xs", "Ok").size(ButtonSize::Xs).focus(*focus))
                               .child(Button::new_("other", "Outro")));
  });
  h.cx.draw(*h.window);
  h.window->focus(*focus);
  tarvic_ui::focus_ring::set_keyboard(true);
  h.window->refresh();
  h.cx.run_until_parked();
  h.cx.draw(*h.window);
  ASSERT_EQ(h.rings("xs").size(), 1u);
  const gui::Quad ring = h.rings("xs")[0];
  const gui::Bounds b = h.bounds("xs");
  // Overlay insets count from inside the 1-pixel border, as absolute boxes do: 3 px outside the
  // padding box is 2 px outside the border.
  EXPECT_EQ(ring.bounds.left(), b.left() + 1 - 3);
  EXPECT_EQ(ring.bounds.size.width, b.size.width - 2 + 6);
  EXPECT_EQ(ring.corner_radii.top_left, 11);
  EXPECT_EQ(ring.border_color, gui::rgb(0x737373));

  tarvic_ui::focus_ring::set_keyboard(false);
  h.window->refresh();
  h.cx.draw(*h.window);
  EXPECT_TRUE(h.rings("xs").empty());

  // A click on any button clears the flag, so every keyboard ring goes at once.
  tarvic_ui::focus_ring::set_keyboard(true);
  h.input->click(h.centre("other"));
  EXPECT_FALSE(tarvic_ui::focus_ring::keyboard());
  h.advance(1s);
  EXPECT_TRUE(h.rings("xs").empty());
}

TEST(Button, SameIdSharesAnimationAndTheMapEmptiesPast512) {
  DarkMode dark;
  Harness h([](gui::Window&, gui::App&) {
    return gui::AnyElement(
        gui::div()
            .flex_col()
            .gap(10)
            .child(gui::div().id("a").child(Button::new_("twin", "Um").variant(ButtonVariant::Ghost)))
            .child(gui::div().id("b").child(Button::new_("twin", "Dois").variant(ButtonVariant::Ghost))));
  });
  h.input->mouse_move(h.centre("a/twin"));
  h.advance(1s);
  EXPECT_TRUE(h.fill("a/twin"));
  EXPECT_TRUE(h.fill("b/twin"));  // hovered through its twin

  // Fill the map to one past its bound; the next hover change empties it.
  for (int i = 0; tarvic_ui::button::hover_entries() <= 512; ++i) {
    Harness other([i](gui::Window&, gui::App&) {
      return gui::AnyElement(Button::new_(gui::ElementId("filler", i), "x").variant(ButtonVariant::Ghost));
    });
    other.input->mouse_move(other.centre("filler#" + std::to_string(i)));
  }
  EXPECT_EQ(tarvic_ui::button::hover_entries(), 513u);
  h.input->mouse_move({5, 5});
  EXPECT_EQ(tarvic_ui::button::hover_entries(), 1u);
  h.advance(1s);
  EXPECT_EQ(h.fill("a/twin"), std::nullopt);
}

// A button that goes away under the pointer hears no leave; the next button of its id, drawn where the
// pointer is not, shows no hover, whether it comes in the same frame (moved to another place) or later.
TEST(Button, AButtonThatWentAwayUnderThePointerLeavesNoHoverBehind) {
  DarkMode dark;
  enum class Place { Left, Right, None };
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "shown again later" : "moved in one frame");
    Place place = Place::Left;
    Harness h([&place](gui::Window&, gui::App&) {
      const auto holder = [&](std::string id, Place here) {
        gui::Div box = gui::div().id(std::move(id)).w(120).h(40);
        if (place == here) box.child(Button::new_("roaming", "Negrito").variant(ButtonVariant::Ghost));
        return gui::AnyElement(std::move(box));
      };
      return gui::AnyElement(gui::div()
                                 .flex_row()
                                 .gap(40)
                                 .child(holder("left", Place::Left))
                                 .child(holder("right", Place::Right)));
    });
    h.input->mouse_move(h.centre("left/roaming"));
    h.advance(1s);
    ASSERT_TRUE(h.fill("left/roaming"));

    const auto show = [&](Place next) {
      place = next;
      h.window->refresh();
      h.advance(0ms);
    };
    if (later) show(Place::None);
    show(Place::Right);
    h.advance(16ms);
    EXPECT_EQ(h.fill("right/roaming"), std::nullopt);
    EXPECT_EQ(tarvic_ui::button::hover_value(gui::ElementId("roaming"), h.cx.clock().now()), 0.0f);
    // Coming back under the pointer, it is hovered again.
    show(Place::Left);
    h.input->mouse_move(h.centre("left/roaming"));
    h.advance(1s);
    EXPECT_TRUE(h.fill("left/roaming"));
  }
}

}  // namespace
