// Text and style behaviour of the framework: truncation with an ellipsis, line clamps, hover and
// group-hover styles that recolour text, and the family an unknown or aliased name resolves to.
#include <gtest/gtest.h>

#include <variant>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "gui/text.h"
#include "tests/gui/support/test_view.h"

namespace {

using namespace gui;

// The shaped lines painted by an element, in order.
std::vector<const TextLine*> lines_of(const Window& window, std::string_view id) {
  // The pointers lead into the window's current scene, so the tests call this again after each
  // input event instead of keeping a result across a redraw. An id that is not in the scene gives
  // an empty vector.
  std::vector<const TextLine*> out;
  const auto el = test::SceneQuery(window.scene()).find(id);
  if (!el) return out;
  // The range is half-open and takes in what the element's children painted: the tests look up a
  // div's id and get the line of the text inside it.
  for (std::size_t i = el->first; i < el->last; ++i)
    if (const auto* line = std::get_if<TextLine>(&window.scene().primitives()[i])) out.push_back(line);
  return out;
}

// TRANSPARENT stands for an element with no painted line or no decorations, so a missing label
// fails the colour comparison instead of reading from an empty vector. Only the first decoration
// counts; text with several coloured stretches needs lines_of.
Rgba first_colour(const Window& window, std::string_view id) {
  const auto lines = lines_of(window, id);
  if (lines.empty() || lines.front()->line->decorations.empty()) return TRANSPARENT;
  return lines.front()->line->decorations.front().color;
}

// The test text system draws every character 0.5 em wide: 8 px at the default 16 px.
TEST(Truncate, CutsWithAnEllipsisThatFitsTheBoxAndClips) {
  test::TestAppContext cx;
  struct Case {
    float width;
    const char* text;
    const char* painted;
  };
  // Widths count characters, cuts are made in bytes. In the accented case 40 px minus 8 for the
  // ellipsis leaves room for four characters, which are six bytes; a cut after four bytes would
  // split the second accented letter.
  const Case cases[] = {
      {100, "abcdefghijklmnopqrstuvwxyz", "abcdefghijk\u2026"},              // 11 x 8 + 8 = 96 <= 100
      {104, "abcdefghijklmnopqrstuvwxyz", "abcdefghijkl\u2026"},             // exactly 104
      {200, "short", "short"},                                               // fits: untouched
      {40, "\u00e9t\u00e9 d\u00e9j\u00e0 l\u00e0", "\u00e9t\u00e9 \u2026"},  // cut on a character boundary
      {6, "abc", "\u2026"},                                                  // not even one character fits
  };
  for (const Case& c : cases) {
    // The window is wider than the widest case, so the label's own width decides where the text is
    // cut.
    Window& window = gui_test::open(cx, {400, 100}, [&](Window&, Context<gui_test::ClosureView>&) {
      return AnyElement(div().flex_row().child(div().id("label").w(c.width).truncate().child(text(c.text))));
    });
    const auto lines = lines_of(window, "label");
    // One line even where 26 letters need 208 px: truncated text does not wrap.
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0]->line->text, c.painted) << c.width;
    // Wrapping the literals in string_view compares contents, not pointers. The lone ellipsis is
    // left out because its 8 px are wider than its 6 px box.
    if (std::string_view(c.painted) != c.text && std::string_view(c.painted) != "\u2026") {
      EXPECT_LE(lines[0]->line->width(), c.width);
    }
    // The text is clipped to its box.
    bool clipped = false;
    // A clip counts wherever it sits in the scene, but it must be no wider than the box, so one as
    // wide as the window would not pass.
    for (const auto& p : window.scene().primitives())
      if (const auto* clip = std::get_if<PushClip>(&p))
        clipped = clipped || clip->bounds.size.width <= c.width;
    EXPECT_TRUE(clipped) << c.width;
  }
}

TEST(Truncate, LineClampKeepsRowsAndEndsTheLastInAnEllipsis) {
  test::TestAppContext cx;
  Window& window = gui_test::open(cx, {400, 300}, [](Window&, Context<gui_test::ClosureView>&) {
    return AnyElement(div().flex_col().child(
        div().id("para").w(80).line_clamp(2).child(text("one two three four five six seven eight"))));
  });
  const auto lines = lines_of(window, "para");
  ASSERT_EQ(lines.size(), 2u);
  // 80 px holds ten characters. "one two " takes eight and "three" would bring it to thirteen, so
  // the row breaks after the blank, which stays in the row's text.
  EXPECT_EQ(lines[0]->line->text, "one two ");
  // The ellipsis is three bytes in UTF-8. Without it the row could hold "three four", exactly 80
  // px, so letters have to give way to make room for it.
  EXPECT_EQ(lines[1]->line->text.substr(lines[1]->line->text.size() - 3), "\u2026");
  EXPECT_LE(lines[1]->line->width(), 80);
  const auto para = test::SceneQuery(window.scene()).find("para").value();
  // The eight words would wrap to more than two rows, so this height shows that the clamp shapes
  // the layout and not only the painting.
  EXPECT_EQ(para.bounds.size.height, 2 * lines[0]->line_height);
}

// Walks the link through rest, hover, press and leave, reading the colour from the scene after
// each event. While the button is down the pointer is still over the link, so the pressed colour
// has to win over the hovered one.
TEST(HoverStyles, HoverAndPressRecolourAndUnderlineText) {
  test::TestAppContext cx;
  const Rgba plain = rgb(0x333333), hovered = rgb(0xFF0000), pressed = rgb(0x0000FF);
  Window& window = gui_test::open(cx, {300, 100}, [&](Window&, Context<gui_test::ClosureView>&) {
    return AnyElement(div()
                          .id("link")
                          .w(120)
                          .text_color(plain)
                          .hover([&](StyleBuilder b) {
                            b.text_color(hovered).underline(UnderlineStyle{hovered, 1, false});
                            return b;
                          })
                          .active([&](StyleBuilder b) {
                            b.text_color(pressed);
                            return b;
                          })
                          .child(text("Abrir")));
  });
  test::TestInput input(cx, window);
  EXPECT_EQ(first_colour(window, "link"), plain);
  input.mouse_move({10, 10});
  EXPECT_EQ(first_colour(window, "link"), hovered);
  EXPECT_TRUE(lines_of(window, "link").front()->line->decorations.front().underline.has_value());
  input.mouse_down({10, 10});
  EXPECT_EQ(first_colour(window, "link"), pressed);
  input.mouse_up({10, 10});
  // After the release the pointer is still over the link. Only this move, to the right of the 120
  // px box, ends the hover, and the underline must go along with the colour.
  input.mouse_move({250, 90});
  EXPECT_EQ(first_colour(window, "link"), plain);
  EXPECT_FALSE(lines_of(window, "link").front()->line->decorations.front().underline.has_value());
}

// The highlight covers bytes 3 to 7, "dois", which splits the line into separate decorations: "um
// " follows the hover colour, the marked stretch does not.
TEST(HoverStyles, HighlightedStretchesKeepTheirOwnColour) {
  test::TestAppContext cx;
  const Rgba plain = rgb(0x333333), hovered = rgb(0xFF0000), mark = rgb(0x00AA00);
  Window& window = gui_test::open(cx, {300, 100}, [&](Window&, Context<gui_test::ClosureView>&) {
    TextStyleRefinement green;
    green.color = mark;
    return AnyElement(div()
                          .id("label")
                          .w(200)
                          .text_color(plain)
                          .hover([&](StyleBuilder b) {
                            b.text_color(hovered);
                            return b;
                          })
                          .child(text("um dois").with_highlights({{3, 7, green}})));
  });
  test::TestInput input(cx, window);
  input.mouse_move({10, 10});
  // Taken after the move so that it belongs to the hovered frame. The vector from lines_of is a
  // temporary, but the decorations live on in the scene until the next redraw.
  const auto& decorations = lines_of(window, "label").front()->line->decorations;
  ASSERT_GE(decorations.size(), 2u);
  EXPECT_EQ(decorations[0].color, hovered);
  EXPECT_EQ(decorations[1].color, mark);
}

TEST(GroupHover, ADescendantRefinesWhileItsGroupIsHovered) {
  test::TestAppContext cx;
  const Rgba plain = rgb(0x777777), hovered = rgb(0x111111);
  Window& window = gui_test::open(cx, {300, 200}, [&](Window&, Context<gui_test::ClosureView>&) {
    // Both rows use the same group name, so the test also shows that the name means the row around
    // the label and not every group called that.
    auto row = [&](const char* id) {
      return div()
          .id(id)
          .group("row")
          .flex_row()
          .h(40)
          .w(200)
          .child(div().w(100))
          .child(div()
                     .id("name")
                     .text_color(plain)
                     .group_hover("row",
                                  [&](StyleBuilder b) {
                                    b.text_color(hovered);
                                    return b;
                                  })
                     .child(text("Nota")));
    };
    return AnyElement(div().flex_col().child(row("first")).child(row("second")));
  });
  test::TestInput input(cx, window);
  // Both rows hold a "name", so the lookup puts the row's id in front of it.
  EXPECT_EQ(first_colour(window, "first/name"), plain);
  // Over the first row's empty left half: its label changes, the other row's does not.
  input.mouse_move({20, 20});
  EXPECT_EQ(first_colour(window, "first/name"), hovered);
  EXPECT_EQ(first_colour(window, "second/name"), plain);
  // The rows are 40 px high and stacked, so y = 60 falls in the second one; the later move to
  // (250, 150) is right of and below both.
  input.mouse_move({20, 60});
  EXPECT_EQ(first_colour(window, "first/name"), plain);
  EXPECT_EQ(first_colour(window, "second/name"), hovered);
  input.mouse_move({250, 150});
  EXPECT_EQ(first_colour(window, "second/name"), plain);
}

TEST(FontFallback, UnknownFamiliesFallBackToTheFirstRegisteredAndAliasesResolve) {
  test::TestTextSystem system;
  // Added but not registered: although it comes first, it is neither the fallback nor listed among
  // the registered families below.
  system.add_family("System Sans");
  system.register_family("Embedded Sans");
  system.register_family("Embedded Mono");
  auto id = [&](const char* family) {
    Font f;
    f.family = family;
    return system.font_id(f);
  };
  const FontId embedded = id("Embedded Sans");
  EXPECT_EQ(id("No Such Family"), embedded);
  // The test system knows this family by itself, and a different id shows that it was found and
  // did not fall back.
  EXPECT_NE(id("Test Mono"), embedded);
  EXPECT_NE(id("Embedded Mono"), embedded);
  const std::vector<std::string> registered{"Embedded Sans", "Embedded Mono"};
  EXPECT_EQ(system.registered_families(), registered);

  // An alias answers for its family, also where it was looked up (and fell back) before.
  EXPECT_EQ(id("Our Mono"), embedded);
  system.add_family_alias("Our Mono", "Embedded Mono");
  EXPECT_EQ(id("Our Mono"), id("Embedded Mono"));
  // family_for gives an alias's target, and a name without an alias comes back unchanged.
  EXPECT_EQ(system.family_for("Our Mono"), "Embedded Mono");
  EXPECT_EQ(system.family_for("Embedded Sans"), "Embedded Sans");
}

// With no register_family call the fallback has no registered family to take, and an unknown name
// shares the id of the built-in "Test Mono".
TEST(FontFallback, WithoutRegisteredFontsTheFirstKnownFamilyServes) {
  test::TestTextSystem system;
  Font f;
  f.family = "Nothing";
  Font mono;
  mono.family = "Test Mono";
  EXPECT_EQ(system.font_id(f), system.font_id(mono));
}

}  // namespace
